/*
 * Turns an impulse response into a waterfall picture and draws a fixed logarithmic frequency grid.
 * setImpulse passes stretches of the response to the analyser, takes each table of levels out of
 * it and shifts them all by one common amount; rebuildPaths turns the stored tables into curves
 * and paint strokes them. setImpulse draws nothing by itself, so rebuildPaths has to follow it. A
 * change of silentSlices needs rebuildPaths alone, as the stored spectra stay valid.
 */
#include "ui/fx/IRSpectrum.h"

#include <cmath>

namespace
{
constexpr double kFloorDb = -130.0;
constexpr double kLowestFrequencyLog = 1.699;   // 50 Hz
} // namespace

//==============================================================================
KQSpectrumAnalyser::KQSpectrumAnalyser (double rate)
    : window ((size_t) kSize), work ((size_t) (2 * kSize), 0.0f), sampleRate (rate)
{
    double sum = 0.0;
    for (int n = 0; n < kSize; ++n)
    {
        const double a = juce::MathConstants<double>::twoPi * n / (kSize - 1);
        const double w = 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2.0 * a) - 0.01168 * std::cos (3.0 * a);
        window[(size_t) n] = (float) w;
        sum += (float) w;
    }
    // Scaling by size over sum gives the window a mean of 1, so with the division by kSize in
    // analyse a constant input of 1.0 reads 0 dB in bin 0, and a full-scale sine centred on a bin
    // about -6 dB.
    const float scale = (float) (kSize / sum);
    for (auto& w : window)
        w *= scale;
}

void KQSpectrumAnalyser::setSampleRate (double rate)
{
    if (rate > 0.0 && std::isfinite (rate))
        sampleRate = rate;
}

void KQSpectrumAnalyser::analyse (const float* samples, int available)
{
    available = samples == nullptr ? 0 : juce::jlimit (0, kSize, available);
    // The transform works in place and leaves its output in the buffer, so all of it is cleared,
    // which also supplies the zeros after a short input.
    std::fill (work.begin(), work.end(), 0.0f);
    for (int n = 0; n < available; ++n)
        work[(size_t) n] = samples[n] * window[(size_t) n];
    fft.performRealOnlyForwardTransform (work.data(), true);

    result = std::make_unique<KQInterpolatedTable> (0.0, sampleRate / kSize);
    result->values.resize ((size_t) kBins);
    for (int k = 0; k < kBins; ++k)
    {
        const double m = std::hypot ((double) work[(size_t) (2 * k)], (double) work[(size_t) (2 * k + 1)]) / kSize;
        result->values[(size_t) k] = m > 0.0 ? std::max (20.0 * std::log10 (m), kFloorDb) : kFloorDb;
    }
}

double spectrumLevelAt (const KQInterpolatedTable& spectrum, double frequency) noexcept
{
    const auto n = spectrum.values.size();
    if (n == 0)
        return kFloorDb;
    const double last = spectrum.start + spectrum.step * (double) (n - 1);
    return spectrum.lookup (juce::jlimit (spectrum.start, last, frequency));
}

//==============================================================================
IRSpectrumUI::IRSpectrumUI()
{
    setInterceptsMouseClicks (false, false);
}

IRSpectrumUI::Slice IRSpectrumUI::sliceGeometry (int i) noexcept
{
    // Every slice is 357 pixels wide and lies 10 right of and 5 below the one before. Slice 0 runs
    // from x 11 to 368 on baseline 124, slice 11 from 121 to 478 on baseline 179, with a flat
    // lead-in from x 0.
    return { 11 - i, 11 + 10 * i, 478 - 10 * (11 - i), 124 + 5 * i };
}

void IRSpectrumUI::setImpulse (const juce::AudioBuffer<float>& impulse, double sampleRate)
{
    // The response's own rate places the bins; a response shorter than the windows reach is padded.
    analysedRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    analyser.setSampleRate (analysedRate);
    spectra.clear();
    lowest.clear();

    const int length = impulse.getNumChannels() > 0 ? impulse.getNumSamples() : 0;
    const float* first = length > 0 ? impulse.getReadPointer (0) : nullptr;
    // Slices start at 5% steps: 48000 samples give d = 2400 and starts from 2400 to 21600. Under
    // 20 samples d is 0 and all nine start at the first sample.
    const int d = (int) (length * 0.05);
    double loudest = -80.0;
    for (int j = 0; j < kAnalysedSlices; ++j)
    {
        const int start = d * (j + 1);
        const int available = juce::jlimit (0, KQSpectrumAnalyser::kSize, length - start);
        analyser.analyse (available > 0 ? first + start : nullptr, available);
        auto s = analyser.takeResult();
        for (auto v : s->values)
            loudest = std::max (loudest, v);
        spectra.push_back (std::move (s));
    }
    // One shift for all slices puts the loudest bin at -25 and keeps their relative levels. With a
    // peak of -20 dB the shift is 5, and a bin at the floor goes from -130 to -135.
    const double shift = loudest + 25.0;
    for (auto& s : spectra)
    {
        double low = 0.0;
        bool firstValue = true;
        for (auto& v : s->values)
        {
            v -= shift;
            low = firstValue ? v : std::min (low, v);
            firstValue = false;
        }
        lowest.push_back (low);
    }
}

void IRSpectrumUI::rebuildPaths()
{
    for (auto& p : paths)
        p.clear();
    if ((int) spectra.size() < kAnalysedSlices)
    {
        repaint();
        return;
    }
    const int s = juce::jlimit (0, 3, silentSlices);
    for (int i = 0; i < kDrawnSlices; ++i)
    {
        const auto g = sliceGeometry (i);
        auto& path = paths[(size_t) i];
        path.startNewSubPath ((float) g.startX, (float) g.baseline);
        // With s = 1 curve 0 is flat, curves 1 to 9 show spectra 0 to 8, and 10 and 11 are flat
        // again.
        if (i < s || i >= s + kAnalysedSlices)
        {
            path.lineTo ((float) g.rightX, (float) g.baseline);
            continue;
        }
        const auto& spectrum = *spectra[(size_t) (i - s)];
        const double low = lowest[(size_t) (i - s)];
        const int span = g.rightX - g.leftX;
        const int n = (int) (span * 0.5);
        // One point every 2 pixels, evenly spaced in log frequency from 50 Hz towards half the
        // rate: 357 pixels take 178 points.
        const double step = 2.0 / span * (std::log10 (analysedRate / 2.0) - kLowestFrequencyLog);
        const int h = (int) (std::pow (0.85, i - s) * kFirstSliceHeight);
        path.lineTo ((float) g.leftX, (float) g.baseline);
        bool started = false;
        for (int k = 0; k < n; ++k)
        {
            const int x = g.leftX + 2 * (k + 1);
            if (x < g.leftX + 35)
                continue;
            const double v = spectrumLevelAt (spectrum, std::pow (10.0, kLowestFrequencyLog + k * step));
            // Height is the share of the way from the slice's lowest level up to 0: low -135 and v
            // -25 in the first spectrum give 110 / 135 * 125, so 101 pixels.
            const int y = v > low && low < 0.0 ? g.baseline - (int) ((v - low) / std::abs (low) * h) : g.baseline;
            if (! started)
                path.quadraticTo ((float) (g.leftX + 17), (float) y, (float) x, (float) y);
            else
                path.lineTo ((float) x, (float) y);
            started = true;
        }
        path.lineTo ((float) g.rightX, (float) g.baseline);
    }
    repaint();
}

float IRSpectrumUI::sliceAlpha (int i) const noexcept
{
    const int s = juce::jlimit (0, 3, silentSlices);
    // Silent slices fade in at 0.1, 0.2, 0.3; the first spectrum is opaque and each later slice
    // loses about 0.08, down to 0.1 for slice 11 when s is 0.
    const float a = i < s ? (float) (i + 1) * 0.1f : 1.0f - 0.9f / 11.0f * (float) (i - s);
    return juce::jlimit (0.0f, 1.0f, a);
}

void IRSpectrumUI::paint (juce::Graphics& g)
{
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    for (int i = 0; i < kDrawnSlices; ++i)
    {
        const auto& path = paths[(size_t) i];
        if (path.isEmpty())
            break;
        g.setColour (juce::Colour (0x00b0ee).withAlpha ((juce::uint8) juce::roundToInt (sliceAlpha (i) * 255.0f)));
        g.strokePath (path, stroke);
    }
}

//==============================================================================
double FrequencyLines::xOf (double f) noexcept
{
    // The three decades share 1032 pixels, 344 each: 20 Hz is at 0, 200 Hz at 344, 2000 Hz at 688.
    return std::log10 (f / 20.0) / (std::log10 (20000.0) - std::log10 (20.0)) * 1032.0;
}

FrequencyLines::FrequencyLines()
{
    static constexpr double kFrequencies[kNumLines] = { 20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600,
                                                        700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000,
                                                        9000, 10000, 20000 };
    for (int i = 0; i < kNumLines; ++i)
    {
        const auto x = (float) xOf (kFrequencies[i]);
        paths[(size_t) i].startNewSubPath (x, 0.0f);
        paths[(size_t) i].lineTo (x, 210.0f);
    }
    setInterceptsMouseClicks (false, false);
}

void FrequencyLines::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x0fffffff));
    for (const auto& p : paths)
        g.strokePath (p, juce::PathStrokeType (1.0f));
}
