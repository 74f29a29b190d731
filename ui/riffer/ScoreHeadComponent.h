#pragma once

// The riff editor's ruler as the user sees it: a top band with marks above the notes that slide or carry an
// articulation, the loop row and the locate row at the bottom, bar lines with bar numbers, beat marks and
// bar-beat labels. Everything is painted from the ruler's lists and the riff's lanes within the visible span.
// Message thread only.

#include "ui/riffer/MapHeadComponent.h"

#include <array>

class ScoreHeadComponent final : public MapHeadComponent
{
public:
    ScoreHeadComponent (KQRiffer& riffer, RiffHorizontalScale& scale, float markerZoomThreshold, const bool* autoScrollEnabled,
                        AutoScrollSwitch* follow, int* position, std::function<void()> onPositionChanged);

    /** [h - 30, h - 15). */
    juce::Range<int> getLoopRowRange() const override { return { getHeight() - 30, getHeight() - 15 }; }
    /** [h - 15, h). */
    juce::Range<int> getLocateRowRange() const override { return { getHeight() - 15, getHeight() }; }

    void paint (juce::Graphics& g) override;

private:
    void paintNoteMarks (juce::Graphics& g, juce::Rectangle<int> clip);

    juce::Font labelFont;
    /** The marks at the size they are drawn (10 x 10), made once: scaling 20-pixel pictures for every note of
        a dense view would cost more than the rest of the ruler. */
    std::array<juce::Image, 10> smallMarks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScoreHeadComponent)
};
