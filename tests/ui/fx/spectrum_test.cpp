// The impulse-response view: its spectra against an independent NumPy/SciPy analysis of the same responses
// (tools/filterref/irspectrum.py), a short response analysed without reading past its end, the response's own
// rate placing the bins, the waterfall's slices and the frequency grid.

#include "ui/fx/IRSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// The formula of the reference script.
juce::AudioBuffer<float> response (int length, double rate)
{
    juce::AudioBuffer<float> b (2, length);
    for (int n = 0; n < length; ++n)
    {
        const double x = std::exp (-n / (0.1 * rate))
                         * (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * n / rate)
                            + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 5000.0 * n / rate));
        b.setSample (0, n, (float) x);
        b.setSample (1, n, 0.0f);
    }
    return b;
}

struct Reference
{
    int length;
    double rate;
    std::map<std::pair<int, int>, double> levels;   // (slice, bin) -> dB
};

std::map<juce::String, Reference> readReference()
{
    std::map<juce::String, Reference> cases;
    const auto file = juce::File (ZEV_SOURCE_DIR).getChildFile ("tests/fixtures/fx/ir_spectra.csv");
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto f = juce::StringArray::fromTokens (lines[i], ",", "");
        if (f.size() < 6)
            continue;
        auto& c = cases[f[0]];
        c.length = f[1].getIntValue();
        c.rate = f[2].getDoubleValue();
        c.levels[{ f[3].getIntValue(), f[4].getIntValue() }] = f[5].getDoubleValue();
    }
    return cases;
}
} // namespace

TEST (IRSpectrum, BinsAgreeWithTheNumPyReference)
{
    const auto cases = readReference();
    ASSERT_EQ (cases.size(), 2u) << "tests/fixtures/fx/ir_spectra.csv";
    for (const auto& [name, c] : cases)
    {
        SCOPED_TRACE (name.toStdString());
        IRSpectrumUI view;
        view.setImpulse (response (c.length, c.rate), c.rate);
        ASSERT_EQ (view.getNumSpectra(), 9);
        EXPECT_DOUBLE_EQ (view.getAnalysedRate(), c.rate);
        int compared = 0;
        for (const auto& [key, db] : c.levels)
        {
            const auto& s = view.getSpectrum (key.first);
            ASSERT_EQ (s.values.size(), (size_t) KQSpectrumAnalyser::kBins);
            // Single-precision FFT noise sits far below what the view draws.
            if (db < -100.0)
                continue;
            EXPECT_NEAR (s.values[(size_t) key.second], db, 0.05) << "slice " << key.first << " bin " << key.second;
            ++compared;
        }
        EXPECT_GT (compared, 30);
    }
}

TEST (IRSpectrum, AShortResponseIsPaddedNotReadPast)
{
    // 3000 samples: from the second window on, 2048 samples reach past the end. The buffer is exactly that
    // long, so AddressSanitizer sees any read beyond it; the padded analysis equals one of an explicit copy
    // with silence after it.
    const int length = 3000;
    auto shortOne = response (length, 44100.0);
    juce::AudioBuffer<float> padded (1, 8192);
    padded.clear();
    padded.copyFrom (0, 0, shortOne, 0, 0, length);

    KQSpectrumAnalyser a (44100.0), b (44100.0);
    const int start = (int) (length * 0.05) * 5;   // the fifth window
    a.analyse (shortOne.getReadPointer (0) + start, length - start);
    b.analyse (padded.getReadPointer (0) + start, KQSpectrumAnalyser::kSize);
    const auto ra = a.takeResult(), rb = b.takeResult();
    for (int k = 0; k < KQSpectrumAnalyser::kBins; ++k)
        ASSERT_DOUBLE_EQ (ra->values[(size_t) k], rb->values[(size_t) k]) << k;

    // Nothing at all, or windows wholly past the end, give the floor.
    IRSpectrumUI view;
    view.setImpulse (juce::AudioBuffer<float> (2, 0), 44100.0);
    ASSERT_EQ (view.getNumSpectra(), 9);
    view.rebuildPaths();
    for (int i = 0; i < IRSpectrumUI::kDrawnSlices; ++i)
        EXPECT_EQ (view.getPath (i).getBounds().getHeight(), 0.0f) << "a silent response draws flat slices";
}

TEST (IRSpectrum, TheResponsesOwnRatePlacesTheBins)
{
    // The 1 kHz line of a response sampled at 96 kHz is found at 1 kHz, not at 1000 x 44100 / 96000 Hz.
    const double rate = 96000.0;
    IRSpectrumUI view;
    view.setImpulse (response (60000, rate), rate);
    const auto& s = view.getSpectrum (0);
    EXPECT_NEAR (s.step, rate / KQSpectrumAnalyser::kSize, 1e-9);
    const double atLine = spectrumLevelAt (s, 1000.0), between = spectrumLevelAt (s, 2500.0);
    EXPECT_GT (atLine, between + 30.0);
    // Above the last bin the last bin's value holds.
    EXPECT_DOUBLE_EQ (spectrumLevelAt (s, 200000.0), s.values.back());
    EXPECT_DOUBLE_EQ (spectrumLevelAt (s, -5.0), s.values.front());
}

TEST (IRSpectrum, TheWindowHasAMeanOfOne)
{
    KQSpectrumAnalyser a (44100.0);
    double sum = 0.0;
    for (auto w : a.getWindow())
        sum += w;
    EXPECT_NEAR (sum / KQSpectrumAnalyser::kSize, 1.0, 1e-5);
    EXPECT_NEAR (a.getWindow()[0], a.getWindow()[2047], 1e-7) << "symmetric";
}

TEST (IRSpectrum, SilentSlicesShiftTheSpectraAndFadeTheFront)
{
    IRSpectrumUI view;
    view.setImpulse (response (30000, 48000.0), 48000.0);
    const struct { int silent; int firstDrawn; } cases[] = { { 0, 0 }, { 1, 1 }, { 3, 3 } };
    for (const auto& c : cases)
    {
        view.silentSlices = c.silent;
        view.rebuildPaths();
        for (int i = 0; i < IRSpectrumUI::kDrawnSlices; ++i)
        {
            const bool drawn = i >= c.firstDrawn && i < c.firstDrawn + IRSpectrumUI::kAnalysedSlices;
            const auto bounds = view.getPath (i).getBounds();
            EXPECT_EQ (bounds.getHeight() > 0.0f, drawn) << "silent " << c.silent << " slice " << i;
            const auto g = IRSpectrumUI::sliceGeometry (i);
            EXPECT_FLOAT_EQ (bounds.getX(), (float) g.startX);
            EXPECT_FLOAT_EQ (bounds.getRight(), (float) g.rightX);
            EXPECT_FLOAT_EQ (bounds.getBottom(), (float) g.baseline);
        }
    }
    view.silentSlices = 3;
    EXPECT_NEAR (view.sliceAlpha (0), 0.1f, 1e-6);
    EXPECT_NEAR (view.sliceAlpha (2), 0.3f, 1e-6);
    EXPECT_NEAR (view.sliceAlpha (3), 1.0f, 1e-6);
    EXPECT_NEAR (view.sliceAlpha (11), 1.0f - 0.9f / 11.0f * 8.0f, 1e-6);
    // The first analysed slice is the tallest: at most 125 pixels above its baseline.
    view.silentSlices = 0;
    view.rebuildPaths();
    const auto first = view.getPath (0).getBounds();
    EXPECT_GE (first.getY(), (float) (IRSpectrumUI::sliceGeometry (0).baseline - 125));
    EXPECT_LT (first.getY(), (float) (IRSpectrumUI::sliceGeometry (0).baseline - 60));

    // Painted: the curves show in the accent colour; before any analysis nothing is drawn.
    view.setSize (479, 180);
    juce::Image image (juce::Image::ARGB, 479, 180, true);
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }
    int lit = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 479; ++x)
            lit += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (lit, 1000);
    IRSpectrumUI empty;
    empty.setSize (479, 180);
    juce::Image blank (juce::Image::ARGB, 479, 180, true);
    {
        juce::Graphics g (blank);
        empty.paintEntireComponent (g, false);
    }
    EXPECT_EQ (blank.getPixelAt (200, 120).getAlpha(), 0);
}

TEST (FrequencyLines, DecadesSpreadOverThePlot)
{
    FrequencyLines lines;
    EXPECT_NEAR (FrequencyLines::xOf (20.0), 0.0, 1e-9);
    EXPECT_NEAR (FrequencyLines::xOf (20000.0), 1032.0, 1e-9);
    EXPECT_NEAR (FrequencyLines::xOf (632.455532), 516.0, 1e-6);
    EXPECT_FLOAT_EQ (lines.paths[8].getBounds().getX(), (float) FrequencyLines::xOf (100.0));
    EXPECT_FLOAT_EQ (lines.paths[0].getBounds().getHeight(), 210.0f);
}
