#pragma once

// The riff editor's scroll bars, drawn dark. RightPanelScrollBar is the plain vertical bar of the right-hand
// pages. RiffScrollBar is the bar of the riff viewer's maps: the ends of its thumb are handles that the user drags
// to zoom (the owner is told the dragged extent and sets the new ranges), a double click on the thumb and the
// arrow keys call back into the owner, and dragging the thumb while the riff plays switches automatic scrolling
// off. A wheel notch moves either bar by 50 range units. Message thread only.
//
// Positions are along the bar's axis; the thumb is where it is drawn: from V0 / T1 x length, (V1 - V0) / (T1 - T0)
// x length long, T and V being the total and the visible range.

#include "ui/riffer/RiffHorizontalComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class RightPanelScrollBar : public juce::ScrollBar
{
public:
    RightPanelScrollBar();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RightPanelScrollBar)
};

class RiffScrollBar : public juce::ScrollBar
{
public:
    /** Press position along the bar (rounded), the same as int, and the thumb's length in pixels. */
    using ThumbDoubleClick = std::function<void (int, int, int)>;
    /** The dragged thumb as fractions of the bar's length, and whether the start edge is the dragged one. */
    using EdgeDrag = std::function<void (juce::Range<float>, bool)>;
    /** How far the up and down keys move a horizontal bar. */
    using ArrowKeyStep = std::function<float (const juce::KeyPress&)>;

    /** A vertical bar. `playing` (the owner's playing flag) and `autoScroll` are not owned; either may be null. */
    RiffScrollBar (const bool* playing, AutoScrollSwitch* autoScroll, ThumbDoubleClick onThumbDoubleClick, EdgeDrag onEdgeDrag);
    /** A horizontal bar. */
    RiffScrollBar (const bool* playing, AutoScrollSwitch* autoScroll, ThumbDoubleClick onThumbDoubleClick, EdgeDrag onEdgeDrag,
                   ArrowKeyStep arrowKeyStep);

    /** The thumb's extent in pixels along the bar, as it is drawn. */
    juce::Range<int> getThumbExtent() const;
    bool isHighlighted() const { return isMouseOver() || pressed; }
    bool isNearStartEdge() const noexcept { return nearStartEdge; }
    bool isNearEndEdge() const noexcept { return nearEndEdge; }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    juce::MouseCursor getMouseCursor() override;

protected:
    int axisLength() const noexcept { return isVertical() ? getHeight() : getWidth(); }
    float axisPosition (const juce::MouseEvent& e) const noexcept { return isVertical() ? e.position.y : e.position.x; }

private:
    void setUp();

    const bool* playingFlag;
    AutoScrollSwitch* autoScrollSwitch;
    juce::MouseCursor normalCursor { juce::MouseCursor::NormalCursor };
    juce::MouseCursor resizeCursor;
    bool nearStartEdge = false, nearEndEdge = false, cursorIsNormal = true;
    bool draggingStartEdge = false, draggingEndEdge = false, draggingThumb = false, pressed = false;
    int thumbStartAtDown = 0, thumbSizeAtDown = 0, mouseDownPos = 0, lastMousePos = 0;
    float rangeStartAtDown = 0.0f;
    ThumbDoubleClick onThumbDoubleClick;
    EdgeDrag onEdgeDrag;
    ArrowKeyStep arrowKeyStep;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiffScrollBar)
};

/** Both bars' wheel: 50 range units a notch, back for a positive delta, whatever the delta's size. */
void moveScrollBarByWheel (juce::ScrollBar& bar, const juce::MouseWheelDetails& wheel);
