/*
 * Turns two linear peak readings into columns of lit and unlit bars. update() reads the source for
 * both channels, thresholdFor() converts a level to a y coordinate, and colourColumn() compares it
 * with the y of each bar. The constructor creates the bars and fixes the meter's size, from which
 * resized() and the threshold are both computed. setColours() has to run before the first poll,
 * because the four colours start at 0.
 */
#include "ui/editor/KQPeakMeter.h"

#include <cmath>

KQPeakMeterLine::KQPeakMeterLine (int width, int height)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    setSize (width, height);
}

void KQPeakMeterLine::setColour (juce::uint32 argb)
{
    if (argb == colour)
        return;
    colour = argb;
    repaint();
}

void KQPeakMeterLine::paint (juce::Graphics& g) { g.fillAll (juce::Colour (colour)); }

//==============================================================================
KQPeakMeterV4::KQPeakMeterV4 (LevelSource levelSource, int count, int width, int height, int gap, int colGap,
                              float maximumDb, float minimumDb)
    : source (std::move (levelSource)),
      barWidth (width),
      barHeight (height),
      barGap (gap),
      columnGap (colGap),
      maxDb (maximumDb),
      minDb (minimumDb),
      dbRange (maximumDb - minimumDb),
      floorGain (minimumDb > -100.0f ? std::pow (10.0f, minimumDb / 20.0f) : 0.0f)
{
    setInterceptsMouseClicks (false, false);
    for (int i = 0; i < count; ++i)
    {
        leftBars.push_back (std::make_unique<KQPeakMeterLine> (barWidth, barHeight));
        rightBars.push_back (std::make_unique<KQPeakMeterLine> (barWidth, barHeight));
        addAndMakeVisible (*leftBars.back());
        addAndMakeVisible (*rightBars.back());
    }
    meterWidth = columnGap + 2 * barWidth;
    meterHeight = (count - 1) * barGap + count * barHeight;
    // setSize() calls resized() at once, so the bars, meterWidth and meterHeight must already be
    // set here.
    setSize (meterWidth, meterHeight);
}

KQPeakMeterV4::~KQPeakMeterV4() { stopTimer(); }

void KQPeakMeterV4::setColours (juce::uint32 off, juce::uint32 low, juce::uint32 mid, juce::uint32 high)
{
    offColour = off;
    lowColour = low;
    midColour = mid;
    highColour = high;
    lowTop = 8;
    midTop = 11;
}

void KQPeakMeterV4::resized()
{
    for (size_t i = 0; i < leftBars.size(); ++i)
    {
        // y grows downwards, so bar 0 sits at the bottom.
        const int y = meterHeight - (int) i * (barHeight + barGap) - barHeight;
        leftBars[i]->setTopLeftPosition (0, y);
        rightBars[i]->setTopLeftPosition (barWidth + columnGap, y);
    }
}

int KQPeakMeterV4::thresholdFor (float level) const noexcept
{
    // Written as a negated comparison so that a NaN level also counts as silence.
    if (! (level > floorGain))
        return meterHeight;
    const float db = level > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
    // With a range of 0 to -60 dB and a height of 60, -30 dB gives 30 and +6 dB gives -6.
    return (int) ((maxDb - db) / dbRange * (float) meterHeight);
}

void KQPeakMeterV4::colourColumn (std::vector<std::unique_ptr<KQPeakMeterLine>>& bars, int threshold)
{
    const int count = (int) bars.size();
    for (int i = 0; i < count; ++i)
    {
        auto& bar = *bars[(size_t) (bottomUp ? i : count - 1 - i)];
        const int y = meterHeight - i * (barHeight + barGap) - barHeight;
        juce::uint32 c = offColour;
        // Bars 3 high with gaps of 1 in a meter 55 high have y = 52 - 4i. A threshold of 30 lights
        // bars 0 to 5, and 55 lights none.
        if (y >= threshold)
            c = i <= lowTop ? lowColour : (i > midTop ? highColour : midColour);
        bar.setColour (c);
    }
}

void KQPeakMeterV4::update()
{
    leftLevel = source ? std::abs (source (0)) : 0.0f;
    rightLevel = source ? std::abs (source (1)) : 0.0f;
    leftThreshold = thresholdFor (leftLevel);
    rightThreshold = thresholdFor (rightLevel);
    colourColumn (leftBars, leftThreshold);
    colourColumn (rightBars, rightThreshold);
}
