/*
 * Draws two dark scroll bars and turns mouse and key input into range changes or calls to the
 * owner. The plain bar leaves paging and dragging to juce::ScrollBar and replaces only its look
 * and its wheel. The other bar runs its own press, drag and release: mouseMove notes which thumb
 * edge the pointer is near, mouseDown freezes that choice with the thumb and range of the moment,
 * and mouseDrag measures from those frozen values until mouseUp clears them. Painting, hit testing
 * and dragging take the thumb from getThumbExtent, so the user grabs exactly what is drawn.
 */
#include "ui/riffer/RiffScrollBars.h"

#include <cmath>

void moveScrollBarByWheel (juce::ScrollBar& bar, const juce::MouseWheelDetails& wheel)
{
    // A sideways swipe carries no vertical delta: its own direction counts then, and a wheel event that moves
    // neither way moves nothing.
    const float delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    if (delta == 0.0f)
        return;
    const double d = delta > 0.0f ? 50.0 : -50.0;
    const auto v = bar.getCurrentRange();
    const double start = v.getStart() - d;
    // Both ends move by the same amount, so the visible length is kept. setCurrentRange holds the
    // result inside the range limit, which makes a notch at either end stop there.
    bar.setCurrentRange ({ start, std::max (v.getEnd() - d, start) }, juce::sendNotificationSync);
}

//==============================================================================
RightPanelScrollBar::RightPanelScrollBar() : juce::ScrollBar (true)
{
    setAutoHide (true);
    setOpaque (true);
}

void RightPanelScrollBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
    const auto total = getRangeLimit();
    const auto visible = getCurrentRange();
    const double length = getHeight();
    // An empty total range would divide by zero below; only the background is drawn then.
    if (total.getEnd() <= 0.0 || total.getLength() <= 0.0)
        return;
    // With a total of 0..1000, 250..500 visible and a height of 400, a is 100 and b is 200.
    const double a = visible.getStart() / total.getEnd() * length;
    const double b = visible.getLength() / total.getLength() * length + a;
    const bool highlighted = isMouseOver() || pressed;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (highlighted ? 51 : 31)));
    g.fillRoundedRectangle (0.0f, (float) a, (float) getWidth(), (float) (std::max (a, b) - a), 3.0f);
}

void RightPanelScrollBar::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;
    juce::ScrollBar::mouseDown (e);
}

void RightPanelScrollBar::mouseUp (const juce::MouseEvent& e)
{
    // Cleared before the repaint, so the thumb loses its pressed colour unless the pointer is
    // still over it.
    pressed = false;
    juce::ScrollBar::mouseUp (e);
    repaint();
}

void RightPanelScrollBar::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    moveScrollBarByWheel (*this, wheel);
}

//==============================================================================
RiffScrollBar::RiffScrollBar (const bool* playing, AutoScrollSwitch* autoScroll, ThumbDoubleClick doubleClick, EdgeDrag edgeDrag)
    : juce::ScrollBar (true),
      playingFlag (playing),
      autoScrollSwitch (autoScroll),
      onThumbDoubleClick (std::move (doubleClick)),
      onEdgeDrag (std::move (edgeDrag))
{
    setUp();
}

RiffScrollBar::RiffScrollBar (const bool* playing, AutoScrollSwitch* autoScroll, ThumbDoubleClick doubleClick, EdgeDrag edgeDrag,
                              ArrowKeyStep step)
    : juce::ScrollBar (false),
      playingFlag (playing),
      autoScrollSwitch (autoScroll),
      onThumbDoubleClick (std::move (doubleClick)),
      onEdgeDrag (std::move (edgeDrag)),
      arrowKeyStep (std::move (step))
{
    setUp();
}

void RiffScrollBar::setUp()
{
    // The bar stays visible even when the whole range is shown, so the thumb's edges can still be
    // grabbed to zoom in.
    setAutoHide (false);
    setOpaque (true);
    resizeCursor = juce::MouseCursor (isVertical() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftRightResizeCursor);
}

juce::Range<int> RiffScrollBar::getThumbExtent() const
{
    const auto total = getRangeLimit();
    const auto visible = getCurrentRange();
    const double length = axisLength();
    if (total.getEnd() <= 0.0 || total.getLength() <= 0.0)
        return { 0, (int) length };
    const double a = visible.getStart() / total.getEnd() * length;
    const double b = visible.getLength() / total.getLength() * length + a;
    return { (int) std::round (a), (int) std::round (std::max (a, b)) };
}

void RiffScrollBar::paint (juce::Graphics& g)
{
    const auto thumb = getThumbExtent();
    if (isVertical())
    {
        g.fillAll (juce::Colour (0xff282828));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isHighlighted() ? 51 : 31)));
        g.fillRect (0, thumb.getStart(), getWidth(), thumb.getLength());
    }
    else
    {
        g.fillAll (findColour (juce::ScrollBar::backgroundColourId));
        g.setColour (juce::Colour (isHighlighted() ? 0xff636363 : 0xff3c3c3c));
        g.fillRoundedRectangle ((float) thumb.getStart(), 0.0f, (float) thumb.getLength(), 7.0f, 4.0f);
    }
}

void RiffScrollBar::mouseMove (const juce::MouseEvent& e)
{
    const int p = (int) axisPosition (e);
    const auto thumb = getThumbExtent();
    // An edge is caught within 4 pixels on either side. The start is tested first, so it wins on a
    // thin thumb: for 100..106, position 103 is near both ends and counts as the start.
    if (std::abs (p - thumb.getStart()) <= 4)
    {
        nearStartEdge = true;
        nearEndEdge = false;
        updateMouseCursor();
    }
    else if (std::abs (p - thumb.getEnd()) <= 4)
    {
        nearEndEdge = true;
        nearStartEdge = false;
        updateMouseCursor();
    }
    else
    {
        nearStartEdge = nearEndEdge = false;
        // getMouseCursor clears cursorIsNormal when it hands out the resize cursor, so leaving an
        // edge updates the cursor once and further moves away from the edges do not.
        if (! cursorIsNormal)
        {
            updateMouseCursor();
            cursorIsNormal = true;
        }
    }
}

// Picks the cursor from the edge flags, which is why mouseMove sets them before it calls
// updateMouseCursor.
juce::MouseCursor RiffScrollBar::getMouseCursor()
{
    if (nearStartEdge || nearEndEdge)
    {
        cursorIsNormal = false;
        return resizeCursor;
    }
    cursorIsNormal = true;
    return normalCursor;
}

void RiffScrollBar::mouseDown (const juce::MouseEvent& e)
{
    // The edge grabbed is the one the pointer was last shown the resize cursor for.
    draggingStartEdge = nearStartEdge;
    draggingEndEdge = nearEndEdge;
    draggingThumb = false;
    pressed = true;
    const auto thumb = getThumbExtent();
    // The drag is worked out from these pressed values, not from the previous move, so rounding
    // does not add up and a range changed by the owner in between does not shift the reference.
    thumbStartAtDown = thumb.getStart();
    thumbSizeAtDown = thumb.getLength();
    const float pos = axisPosition (e);
    mouseDownPos = lastMousePos = (int) pos;
    rangeStartAtDown = (float) getCurrentRangeStart();
    repaint();

    // An edge grab comes before everything else: it neither pages, nor starts a thumb drag, nor
    // counts as a double click.
    if (draggingStartEdge || draggingEndEdge)
        return;

    // The second press of a double click ends here, on or off the thumb, so it does not page and
    // does not start a drag.
    if (e.getNumberOfClicks() >= 2)
    {
        const int rounded = juce::roundToInt (pos);
        if (rounded >= thumb.getStart() && rounded <= thumb.getEnd() && onThumbDoubleClick)
            onThumbDoubleClick (rounded, (int) pos, thumb.getLength());
        return;
    }

    // A press outside the thumb moves one visible length towards the pointer; only a press on the
    // thumb starts a drag.
    if (mouseDownPos < thumb.getStart())
        moveScrollbarInPages (-1, juce::sendNotificationSync);
    else if (mouseDownPos >= thumb.getEnd())
        moveScrollbarInPages (1, juce::sendNotificationSync);
    else
        draggingThumb = true;
}

void RiffScrollBar::mouseDrag (const juce::MouseEvent& e)
{
    const float pos = axisPosition (e);
    const int length = axisLength();
    if (draggingStartEdge || draggingEndEdge)
    {
        if (length <= 0)
            return;
        const int d = juce::roundToInt (pos - (float) mouseDownPos);
        int s = thumbStartAtDown;
        int end = thumbStartAtDown + thumbSizeAtDown;
        if (draggingStartEdge)
        {
            s += d;
            // The start stays on the bar and at least 8 pixels before the end. For a thumb at
            // 100..200, a drag of 95 to the right gives 195, which is held at 192.
            s = s < 0 ? 0 : std::min (s, end - 8);
        }
        else
        {
            const int moved = end + d;
            if (moved >= s + 8)
                end = std::min (moved, length);
        }
        // The bar does not change its own range here. It reports fractions of its length, and the
        // thumb follows once the owner has set new ranges.
        const float fs = (float) s / (float) length;
        const float fe = std::max ((float) end / (float) length, fs);
        if (onEdgeDrag)
            onEdgeDrag ({ fs, fe }, draggingStartEdge);
        return;
    }

    // The length test also keeps the division below from being by zero when the thumb fills the
    // bar.
    if (draggingThumb && (int) pos != lastMousePos && length > thumbSizeAtDown)
    {
        if (playingFlag != nullptr && *playingFlag && autoScrollSwitch != nullptr && autoScrollSwitch->following)
            autoScrollSwitch->set (false);
        const auto total = getRangeLimit();
        const auto visible = getCurrentRange();
        // The free track stands for the part of the range that is not visible. With 250 of 1000
        // units visible, a bar of 400 and a thumb of 100, 30 pixels move the start by 750 * 30 /
        // 300 = 75 units.
        const double start = rangeStartAtDown
                           + (total.getLength() - visible.getLength()) * (pos - (float) mouseDownPos)
                                 / (double) (length - thumbSizeAtDown);
        setCurrentRangeStart (start, juce::sendNotificationSync);
    }
    lastMousePos = (int) pos;
}

void RiffScrollBar::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    if (draggingStartEdge || draggingEndEdge)
        draggingStartEdge = draggingEndEdge = false;
    else
        draggingThumb = false;
    repaint();
}

void RiffScrollBar::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    moveScrollBarByWheel (*this, wheel);
}

bool RiffScrollBar::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool up = key.getKeyCode() == juce::KeyPress::upKey, down = key.getKeyCode() == juce::KeyPress::downKey;
    if ((up || down) && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        // A vertical bar swallows the plain up and down keys without moving.
        if (isVertical())
            return true;
        // Without a step callback the step is 0: the range stays put, yet the key still counts as
        // handled.
        const double step = arrowKeyStep ? (double) arrowKeyStep (key) : 0.0;
        const auto total = getRangeLimit();
        const auto visible = getCurrentRange();
        double start = visible.getStart() + (up ? step : -step);
        // The last possible start leaves the visible length inside the total: 750 for 250 units
        // out of 0..1000.
        start = start < total.getStart() ? total.getStart() : std::min (start, total.getEnd() - visible.getLength());
        setCurrentRange ({ start, start + visible.getLength() }, juce::sendNotificationSync);
        return true;
    }
    return juce::ScrollBar::keyPressed (key);
}
