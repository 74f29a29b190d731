#pragma once

// The small stereo output meter of the main page: two columns of thin bars lit from the bottom up to the
// current peak on a decibel scale, in three colours. It polls its level source on a timer that its owner
// starts and stops; a bar repaints only when its colour changes. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** One bar of the meter: an opaque rectangle of one colour. */
class KQPeakMeterLine : public juce::Component
{
public:
    KQPeakMeterLine (int width, int height);

    /** Stores and repaints only when the colour differs. */
    void setColour (juce::uint32 argb);
    juce::uint32 getColour() const noexcept { return colour; }

    void paint (juce::Graphics&) override;

private:
    juce::uint32 colour = 0xff585b5c;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPeakMeterLine)
};

class KQPeakMeterV4 : public juce::Component,
                      public juce::Timer
{
public:
    /** The current output peak of channel 0 (left) or 1 (right) as a linear amplitude; read without a lock
        from values the audio thread publishes. */
    using LevelSource = std::function<float (int channel)>;

    KQPeakMeterV4 (LevelSource source, int barCount, int barWidth, int barHeight, int barGap, int columnGap,
                   float maxDb, float minDb);
    ~KQPeakMeterV4() override;

    /** Stores the colours; bars up to 8 take the low colour, above 11 the high one. */
    void setColours (juce::uint32 off, juce::uint32 low, juce::uint32 mid, juce::uint32 high);

    /** The y below which bars are lit for a level: the meter's height when nothing is lit, negative above
        the top of the range. */
    int thresholdFor (float level) const noexcept;

    /** One poll of the source (the timer's work; tests call it directly). */
    void update();

    int getMeterWidth() const noexcept { return meterWidth; }
    int getMeterHeight() const noexcept { return meterHeight; }
    KQPeakMeterLine& getBar (int channel, int index) const { return *(channel == 0 ? leftBars : rightBars)[(size_t) index]; }
    int getBarCount() const noexcept { return (int) leftBars.size(); }

    void paint (juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override { update(); }

private:
    void colourColumn (std::vector<std::unique_ptr<KQPeakMeterLine>>& bars, int threshold);

    LevelSource source;
    int barWidth, barHeight, barGap, columnGap;
    int meterWidth = 0, meterHeight = 0;
    juce::uint32 offColour = 0, lowColour = 0, midColour = 0, highColour = 0;
    std::vector<std::unique_ptr<KQPeakMeterLine>> leftBars, rightBars;
    float leftLevel = 0.0f, rightLevel = 0.0f;
    float maxDb, minDb, dbRange, floorGain;
    int leftThreshold = 0, rightThreshold = 0;
    bool bottomUp = true;
    int lowTop = 8, midTop = 11;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPeakMeterV4)
};
