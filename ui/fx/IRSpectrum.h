#pragma once

// The reverb page's picture of the impulse response it plays: nine time slices of the response, each a
// 2048-point magnitude spectrum, drawn as a short waterfall of twelve staggered curves (silent slices at the
// front stand for the pre-delay). Also the frequency grid of the equaliser plots. Message thread only.

#include "dsp/InterpolatedTable.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

/** A 2048-point FFT behind a four-term Blackman-Harris window of mean 1: 2048 samples give 1025 magnitudes in
    dB (floor -130), looked up by frequency. */
class KQSpectrumAnalyser
{
public:
    static constexpr int kOrder = 11, kSize = 1 << kOrder, kBins = kSize / 2 + 1;

    explicit KQSpectrumAnalyser (double sampleRate);

    /** Analyses the first `available` of kSize samples, the rest taken as silence (a short response is
        padded, never read past). The result replaces the last one. */
    void analyse (const float* samples, int available);
    /** Bins are sampleRate / kSize apart. */
    void setSampleRate (double rate);
    double getSampleRate() const noexcept { return sampleRate; }

    /** Takes the last result out. */
    std::unique_ptr<KQInterpolatedTable> takeResult() { return std::move (result); }

    const std::vector<float>& getWindow() const noexcept { return window; }

private:
    juce::dsp::FFT fft { kOrder };
    std::vector<float> window, work;
    double sampleRate;
    std::unique_ptr<KQInterpolatedTable> result;
};

/** The level of a spectrum at a frequency: linear between bins, the end bins' values outside them. */
double spectrumLevelAt (const KQInterpolatedTable& spectrum, double frequency) noexcept;

class IRSpectrumUI : public juce::Component
{
public:
    static constexpr int kAnalysedSlices = 9, kDrawnSlices = 12, kFirstSliceHeight = 125;

    IRSpectrumUI();

    /** Analyses the first channel of a response at its own rate. */
    void setImpulse (const juce::AudioBuffer<float>& impulse, double sampleRate);
    /** The twelve curves from the stored spectra (once all nine exist), then a repaint. */
    void rebuildPaths();
    void paint (juce::Graphics&) override;

    int getNumSpectra() const noexcept { return (int) spectra.size(); }
    const KQInterpolatedTable& getSpectrum (int i) const { return *spectra[(size_t) i]; }
    double getLowest (int i) const { return lowest[(size_t) i]; }
    const juce::Path& getPath (int i) const { return paths[(size_t) i]; }
    double getAnalysedRate() const noexcept { return analysedRate; }
    /** The alpha of slice i for the current silent-slice count. */
    float sliceAlpha (int i) const noexcept;

    struct Slice
    {
        int startX, leftX, rightX, baseline;
    };
    static Slice sliceGeometry (int i) noexcept;

    /** The silent slices at the front, 0 to 3; written by the reverb page. */
    int silentSlices = 0;

private:
    KQSpectrumAnalyser analyser { 44100.0 };
    std::array<juce::Path, kDrawnSlices> paths;
    std::vector<std::unique_ptr<KQInterpolatedTable>> spectra;
    std::vector<double> lowest;
    double analysedRate = 44100.0;
};

/** The vertical lines at 20, 30 ... 100, 200 ... 1000, 2000 ... 10000 and 20000 Hz over a 1032 x 210 plot. */
class FrequencyLines : public juce::Component
{
public:
    FrequencyLines();
    void paint (juce::Graphics&) override;

    static constexpr int kNumLines = 28;
    static double xOf (double frequency) noexcept;

    std::array<juce::Path, kNumLines> paths;
};
