#pragma once

// The row marks beside the two rows both note maps keep under their pitch or string rows (the legato row and
// the FX row), in the maps' left panes. Its height follows the viewer's vertical zoom so that its rows line up
// with the map's. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>

class AuxComponent final : public juce::Component
{
public:
    /** The viewer's vertical zoom; read once here and at every setVerticalZoom. */
    explicit AuxComponent (const float* verticalZoom);

    /** The two rows share (int) (zoom x 48) pixels, the first taking an odd pixel; the component keeps its
        position and becomes 74 px wide and 5 px taller than its rows. */
    void setVerticalZoom (float zoom);

    /** Top and bottom of row 0 (legato) or 1 (FX). */
    juce::Range<int> getRow (int row) const noexcept { return rows[(size_t) juce::jlimit (0, 1, row)]; }

    void paint (juce::Graphics& g) override;

private:
    const float* verticalZoom;
    std::array<juce::Range<int>, 2> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuxComponent)
};
