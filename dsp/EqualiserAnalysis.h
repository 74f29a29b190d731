#pragma once

// What the equaliser views show besides the band curves: two output meters and a spectrum of the
// signal before and after the equaliser (501 values from 20 Hz to 20 kHz, 15 frames per second,
// fast rise and slow fall). The audio thread only collects sample frames into lock-free rings;
// the reader (the views' timer) windows, transforms and smooths them, so no FFT, spline or
// allocation runs on the audio thread.

#include "dsp/DisplayHistory.h"
#include "dsp/EnvelopeFollowers.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** Windowed FFT of one channel, bin magnitudes below 5 kHz through a cubic B-spline. Reader side. */
class EQSpectrumAnalyser
{
public:
    EQSpectrumAnalyser();

    static int fftSizeForRate (float rate) noexcept;

    /** Reconfigure only when the value changes. Allocate. */
    void setSampleRate (float rate);
    void setNumPoints (int n);
    void configure();

    /** Analyses the first N samples of `samples` (which must hold 2N) in place; out gets one
        linear magnitude per point. Allocates. */
    void analyse (std::vector<float>& samples, std::vector<double>& out);

    float sampleRate = 44100.0f;
    int points = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::vector<float> displayFrequencies;
    std::vector<int> binIndices;
    int splineLimit = 5000;
    int splineBins = 0;
    float binsPerHz = 0.0f;
    float binWidth = 0.0f;
    int N = 2048;
};

/** Collects the last N samples of each hop period (audio thread). */
struct SpectrumFrameBuffer
{
    SpectrumFrameBuffer (float rate, int size);

    /** Feeds n samples; true when a frame completed (its samples are in `samples`). */
    bool feed (const float* x, int n) noexcept;

    std::vector<float> samples;
    float framesPerSecond = 15.0f;
    int hop = 0;
    int fill = 0;
    int N = 0;
};

/** Single-writer, single-reader ring of sample frames; a frame pushed into a full ring is dropped. */
class SpectrumFrameRing
{
public:
    SpectrumFrameRing (int capacity, int frameLength);

    /** Writer; no allocation. */
    void push (const std::vector<float>& frame) noexcept;
    /** Reader; copies the oldest frame into `out` (at least frameLength long). */
    bool pop (std::vector<float>& out) noexcept;
    int getNumReady() const noexcept;

private:
    int capacity, frameLength;
    std::atomic<int> readPosition { 0 }, writePosition { 0 };
    std::vector<std::vector<float>> frames;
};

class KQEQHistory
{
public:
    KQEQHistory();
    virtual ~KQEQHistory() = default;

    /** Prepare: not while processing. Restarts frame collection. Locks the reader side. */
    void setSampleRate (float rate);

    /** Audio thread; no allocation. Meters on the `after` feed only. */
    void feedSpectrum (const juce::dsp::AudioBlock<float>& block, bool before) noexcept;
    void feedMeters (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Reader (message thread): analyses the oldest collected frame of each side, smooths it and
        writes value j to position 2j + 1 of the buffers (each at least 2 x points long). True when
        either side delivered a frame. Locks; allocates. */
    bool readSpectrumFrames (float* before, float* after);

    /** Reader; safe while the audio thread feeds. */
    void setNumDisplayPoints (int n);
    int getNumDisplayPoints() const noexcept { return displayPoints.load(); }

    /** Reader, while the analysis switch is off: zeroes the current frame and empties the meters. */
    void clearDisplayData();

    float displayRate = 50.0f;
    std::atomic<bool> metersOn { true };
    std::atomic<bool> spectrumOn { true };
    float framesPerSecond = 15.0f;

    KQWaveHistory leftMeter { 50.0f, -70.0f, 44100.0f };
    KQWaveHistory rightMeter { 50.0f, -70.0f, 44100.0f };

private:
    struct Side
    {
        std::unique_ptr<SpectrumFrameBuffer> buffer;        // audio thread
        std::unique_ptr<SpectrumFrameRing> ring;            // audio -> reader
        std::vector<double> smoothed;                       // reader
    };

    bool readSide (Side& side, float* out);

    std::atomic<int> displayPoints { 0 };
    Side beforeSide, afterSide;
    EQSpectrumAnalyser analyser;
    EnvelopeDetectorV1 riseDetector { 44100.0 }, fallDetector { 44100.0 };
    std::vector<double> currentFrame;
    std::vector<float> work;
    std::mutex readerLock;
};
