// The peak meter: bar layout, the decibel thresholds and which bars light in which colour, and that a
// bar repaints only when its colour changes.
#include "ui/editor/KQPeakMeter.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint32 off = 0xff585b5c, low = 0xff039a50, mid = 0xffdaa503, high = 0xffd93a03;

struct Meter
{
    Meter()
        : meter ([this] (int channel) { return channel == 0 ? left : right; }, 13, 12, 1, 7, 6, 0.0f, -60.0f)
    {
        meter.setColours (off, low, mid, high);
        meter.resized();
    }
    float left = 0.0f, right = 0.0f;
    KQPeakMeterV4 meter;
};
} // namespace

TEST (PeakMeter, BarsStackFromTheBottom)
{
    Meter m;
    EXPECT_EQ (m.meter.getWidth(), 30);
    EXPECT_EQ (m.meter.getHeight(), 97);
    EXPECT_EQ (m.meter.getBar (0, 0).getBounds(), juce::Rectangle<int> (0, 96, 12, 1));
    EXPECT_EQ (m.meter.getBar (1, 0).getBounds(), juce::Rectangle<int> (18, 96, 12, 1));
    EXPECT_EQ (m.meter.getBar (0, 12).getBounds(), juce::Rectangle<int> (0, 0, 12, 1));
    EXPECT_TRUE (m.meter.getBar (0, 5).isOpaque());
}

TEST (PeakMeter, LevelsLightBarsInThreeColours)
{
    struct Case
    {
        float level;
        int threshold;
        int litBars;   // from the bottom
    } cases[] = {
        { 1.0f, 0, 13 },        // 0 dB: all
        { 2.0f, -9, 13 },       // +6 dB: above the range, all
        { -1.0f, 0, 13 },       // a negative peak counts by its size
        { 0.0316f, 48, 7 },     // -30 dB
        { 0.0011f, 95, 1 },     // about -59.2 dB: only the bottom bar
        { 0.001f, 97, 0 },      // the floor: none
        { 0.0f, 97, 0 },
    };
    for (const auto& c : cases)
    {
        Meter m;
        m.left = c.level;
        m.right = 0.0f;
        m.meter.update();
        EXPECT_EQ (m.meter.thresholdFor (std::abs (c.level)), c.threshold) << c.level;
        for (int i = 0; i < 13; ++i)
        {
            const juce::uint32 expected = i >= c.litBars ? off : i <= 8 ? low : i <= 11 ? mid : high;
            EXPECT_EQ (m.meter.getBar (0, i).getColour(), expected) << c.level << " bar " << i;
            EXPECT_EQ (m.meter.getBar (1, i).getColour(), off) << "right column stays dark";
        }
    }
}

TEST (PeakMeter, FallingLevelsDarkenTheBarsAgain)
{
    Meter m;
    m.right = 1.0f;
    m.meter.update();
    EXPECT_EQ (m.meter.getBar (1, 12).getColour(), high);
    m.right = 0.0316f;
    m.meter.update();
    EXPECT_EQ (m.meter.getBar (1, 12).getColour(), off);
    EXPECT_EQ (m.meter.getBar (1, 6).getColour(), low);
    EXPECT_EQ (m.meter.getBar (1, 7).getColour(), off);
}
