/*
 * Runs the ruler above the note map: it works out which bar, grid and beat lines the view needs,
 * and lets the mouse move the play position and the loop range. Hovering sets flags for the row
 * and loop end under the mouse, and a later drag acts by those flags. Position changes reach the
 * owner during the drag, but the player is told to seek on release, which is also when the loop
 * range is written to the riffer. Timers scroll the view while a drag is held outside it, poll the
 * player's tick and watch for jumps.
 */
#include "ui/riffer/MapHeadComponent.h"

#include "ui/riffer/EditTools.h"

#include <cmath>

MapHeadComponent::MapHeadComponent (KQRiffer& r, RiffHorizontalScale& s, float threshold, const bool* autoScroll,
                                    AutoScrollSwitch* followSwitch, int* playPosition, std::function<void()> positionChanged)
    : RiffHorizontalComponent (r, s),
      markerZoomThreshold (threshold),
      autoScrollEnabled (autoScroll),
      follow (followSwitch),
      position (playPosition),
      onPositionChanged (std::move (positionChanged))
{
    setOpaque (true);
    setSize (getWidth(), headHeight);
    setTitle ("Ruler");
    setHelpText ("Loop row: drag to set the loop range; locate row: click or drag to move the play position");
}

MapHeadComponent::~MapHeadComponent()
{
    // The timers call back into this object, so they stop while its members still exist.
    stopTimer (dragScrollTimer);
    stopTimer (positionPollTimer);
    stopTimer (locateWatchTimer);
}

//==============================================================================
void MapHeadComponent::updateBarLines()
{
    const int ticksPerMeasure = std::max (1, riffer.getTicksPerMeasure());
    const int measures = riffer.getContent().measures;
    // An infinite, undefined or negative zoom counts as 0, which keeps the conversions to whole
    // pixels below defined.
    const float ppt = std::isfinite (scale.pixelsPerTick) ? std::max (0.0f, scale.pixelsPerTick) : 0.0f;
    // A bar narrower than a pixel still counts as one: the doubling below must end.
    int barPx = std::max (1, (int) ((float) ticksPerMeasure * ppt));

    // The bar holding the view's left edge, and the bar past its right edge.
    const int left = viewStart();
    const int width = viewportWidth();
    // With bars of 96 px and a view starting 200 px after the left margin, 200 / 96 gives bar 2,
    // the one cut by the edge.
    const int firstBar = std::max (0, (left - RiffHorizontalScale::leftMargin) / barPx);
    const int lastBar = (int) std::ceil ((double) (width + left - 20) / barPx) + 1;
    visibleStartTick = firstBar * ticksPerMeasure;
    // Never ends before it starts: when the view lies wholly past the last bar, the range is empty
    // and the loop below lists nothing.
    visibleEndTick = std::max (visibleStartTick, std::min (lastBar, measures) * ticksPerMeasure);

    // Bar labels need 14 px per beat of the metre, but 30 px is enough: 28 px for a numerator of
    // 2, 30 px for 4.
    const int minimumSpacing = std::min (14 * riffer.getNumerator(), 30);
    int step = 1;
    // Bars of 8 px with a minimum of 30 double twice to 32 px, so `step` becomes 4 and one bar in
    // four is listed.
    while (barPx < minimumSpacing)
    {
        barPx *= 2;
        step *= 2;
    }
    barLabelSpacing = barPx;

    barNumbers.clear();
    barXs.clear();
    const int stride = step * ticksPerMeasure;
    // Starts on a multiple of the stride so the same bars stay listed while the view scrolls: with
    // a step of 4 and bar 6 at the edge, the list runs 4, 8, 12.
    for (int t = visibleStartTick - visibleStartTick % stride; t < visibleEndTick; t += stride)
    {
        barNumbers.push_back (t / ticksPerMeasure);
        barXs.push_back ((float) t * ppt + RiffHorizontalScale::leftMargin);
    }
    // Adds the line that closes the last bar. It has no number, so `barXs` can be one entry longer
    // than `barNumbers`.
    if (visibleEndTick >= (measures - 1) * ticksPerMeasure)
    {
        const float endX = (float) measures * (float) ticksPerMeasure * ppt + RiffHorizontalScale::leftMargin;
        if (barXs.empty() || barXs.back() != endX)
            barXs.push_back (endX);
    }
    // Must come last, as the beat lines use the visible range and label spacing set above.
    updateBeatLines();
}

void MapHeadComponent::updateBeatLines()
{
    const int ticksPerMeasure = std::max (1, riffer.getTicksPerMeasure());
    const int ticksPerBeat = std::max (1, riffer.getTicksPerBeat());
    const float ppt = std::isfinite (scale.pixelsPerTick) ? std::max (0.0f, scale.pixelsPerTick) : 0.0f;
    int grid = std::max (1, riffer.getGridTicks());
    float gridPx = (float) grid * ppt;
    float perBar = (float) ticksPerBeat / (float) grid * (float) riffer.getNumerator();
    // Widens the grid until its lines are at least 14 px apart or a step fills a bar. At 0.05 px
    // per tick a grid of 120 goes from 6 to 12 to 24 px and ends at 480 ticks; 16 steps in a 4/4
    // bar of 480-tick beats become 4.
    while (gridPx < 14.0f && perBar > 1.0f)
    {
        gridPx *= 2.0f;
        grid *= 2;
        perBar *= 0.5f;
    }

    // Lines are listed for the visible bars, but not far outside the view: a bar of a long metre at a high
    // zoom is many views wide.
    int firstVisible = visibleStartTick, lastVisible = visibleEndTick;
    if (ppt > 0.0f)
    {
        const double left = viewStart() - RiffHorizontalScale::leftMargin;
        firstVisible = (int) juce::jlimit ((double) visibleStartTick, (double) visibleEndTick, std::floor (left / ppt));
        lastVisible = (int) juce::jlimit ((double) visibleStartTick, (double) visibleEndTick,
                                          std::ceil ((left + viewportWidth()) / ppt));
    }

    gridTicks.clear();
    gridXs.clear();
    // A scale of 0 pixels leaves gridPx below 14: no grid then, rather than an endless list.
    if (perBar >= 1.0f && gridPx >= 14.0f)
    {
        const int barStart = visibleStartTick / ticksPerMeasure * ticksPerMeasure;
        // Counts whole steps from the bar's start, and at least one. With the bar at 3840, a grid
        // of 480 and the view from 5000, two steps fit and the first line is at 4800, just left of
        // the view.
        int t = barStart + std::max (1, (firstVisible - barStart) / grid) * grid;
        const int last = std::min (visibleEndTick, lastVisible + grid);
        for (; t <= last; t += grid)
        {
            gridTicks.push_back (t);
            gridXs.push_back ((float) t * ppt + RiffHorizontalScale::leftMargin);
        }
    }

    beatMarkXs.clear();
    beatLabels.clear();
    if (gridTicks.empty())
    {
        showBeatLabels = false;
        repaint();
        return;
    }

    // A beat mark spans at least one grid step, three of a triplet grid.
    int beat = ticksPerBeat;
    const int stepsPerBeat = riffer.isQuantizeTriplet() ? 3 : 1;
    // Doubles the beat until it holds enough grid steps. With 480 ticks per beat, a grid of 960
    // gives a mark every 960; a triplet grid of 320 also needs 960, which is three steps.
    while (beat / grid < stepsPerBeat)
        beat *= 2;

    const float beatPx = (float) beat * ppt;
    // Beat labels need 36 px, and the bar labels must lie further apart than the beat marks.
    showBeatLabels = beatPx >= 36.0f && (float) barLabelSpacing > beatPx;
    const int beatEnd = std::min (visibleEndTick, lastVisible + beat);
    for (int t = std::max (visibleStartTick, firstVisible) / beat * beat; t < beatEnd; t += beat)
    {
        // A tick that starts a bar gets no beat mark.
        if (t % ticksPerMeasure == 0)
            continue;
        // Labels count beats from the start of the riff, beginning at 0. When shown they match
        // `beatMarkXs` entry for entry; otherwise the list stays empty.
        if (showBeatLabels)
            beatLabels.push_back (t / ticksPerBeat);
        beatMarkXs.push_back ((float) t * ppt + RiffHorizontalScale::leftMargin);
    }
    repaint();
}

//==============================================================================
int MapHeadComponent::snap (int tick) const noexcept
{
    if (! riffer.snapToGrid)
        return tick;
    const int grid = std::max (1, riffer.getGridTicks());
    // Rounds to the nearest grid line: 290 on a grid of 120 becomes 240, 310 becomes 360. The
    // result can lie before 0 or past the riff's end, so callers limit it where that matters.
    return (int) std::round ((float) tick / (float) grid) * grid;
}

int MapHeadComponent::viewportWidth() const noexcept
{
    if (auto* v = getViewport())
        return v->getWidth();
    return getWidth();
}

int MapHeadComponent::viewStart() const noexcept
{
    // Inside a viewport the component's x is the negated scroll offset: at x -300 the view starts
    // at 300.
    return getViewport() != nullptr ? -getX() : 0;
}

void MapHeadComponent::setViewStart (int x)
{
    auto* v = getViewport();
    auto* bar = v != nullptr ? v->getHorizontalScrollBar() : nullptr;
    if (bar == nullptr)
        return;
    // Moves the view through the scroll bar, whose listeners are told before this returns. The
    // left limit is applied here; the bar keeps its range within its own limits.
    bar->setCurrentRangeStart (std::max (0, x), juce::sendNotificationSync);
}

// While this holds, the mouse handlers leave position and loop range alone and the cursor stays an
// arrow.
bool MapHeadComponent::isLockedToHost() const noexcept { return riffer.getPlayer().isHostDrivenPlaying(); }

void MapHeadComponent::setFollowing (bool on)
{
    if (follow != nullptr)
        follow->set (on);
}

void MapHeadComponent::setPosition (int tick)
{
    // Stores the tick and tells the owner, but does not move the player; `locateTo` does that.
    if (position != nullptr)
        *position = tick;
    if (onPositionChanged)
        onPositionChanged();
}

int MapHeadComponent::getPositionX() const noexcept { return juce::roundToInt (scale.tickToX (getPlayTick())); }

void MapHeadComponent::refreshPosition()
{
    if (onPositionChanged)
        onPositionChanged();
    repaint();
}

//==============================================================================
void MapHeadComponent::locateTo (int tick, bool fromPlayer)
{
    setPosition (tick);
    // A move that came from the player stops here, so it is not sent back as a seek.
    if (fromPlayer)
        return;
    if (autoScrollAllowed())
        setFollowing (true);
    // The chase for the new position is built here; the player moves at its next slice.
    riffer.seekTo (tick);
}

void MapHeadComponent::pollPlayPosition()
{
    const int tick = riffer.getPlayer().getCurrentTick();
    if (tick == getPlayTick())
        return;
    if (position != nullptr)
        *position = tick;
    // When stopped, the view goes to the new tick in any case; during playback it does so only
    // while following. The owner hears of the change after the scroll.
    if (! riffer.isPlaying() || (follow != nullptr && follow->following))
        scrollToShowTick (tick);
    if (onPositionChanged)
        onPositionChanged();
}

void MapHeadComponent::scrollToShowTick (int tick)
{
    const int x = juce::roundToInt (scale.tickToX (tick));
    const int xv = x - viewStart();
    const int w = viewportWidth();
    const int half = w / 2;
    // Acts when the position is within 40 px of an edge or outside the view, and normally centres
    // it. In a view of 800 px starting at 220, x 1000 is 20 px from the right edge, so the view
    // moves to 600. Close to the content's end it aims to put the position 40 px from the left
    // edge instead, and close to the start it goes to 0.
    if (w - xv < 40)
        setViewStart (getWidth() - x < half + 40 ? x - 40 : x - half);
    else if (xv < 40)
        setViewStart (x < half + 40 ? 0 : x - half);
}

void MapHeadComponent::setPositionPolling (bool on)
{
    if (on)
    {
        if (! isTimerRunning (positionPollTimer))
            startTimer (positionPollTimer, 20);
    }
    else if (isTimerRunning (positionPollTimer))
    {
        stopTimer (positionPollTimer);
        // One last poll after the timer stops, so the tick the player ended on is shown.
        pollPlayPosition();
    }
}

void MapHeadComponent::setLocateWatching (bool on)
{
    if (on)
        startTimer (locateWatchTimer, 20);
    else
        stopTimer (locateWatchTimer);
}

void MapHeadComponent::setLoopStart (int tick)
{
    tick = snap (tick);
    // Limited by the current loop end, as `setLoopEnd` is by the start, so when both change the
    // order of the calls matters. The ends may meet, which leaves an empty range.
    loopStart = tick < 0 ? 0 : std::min (tick, loopEnd);
}

void MapHeadComponent::setLoopEnd (int tick)
{
    tick = snap (tick);
    // The limit comes after the snap, so the end can sit on the riff's last tick even when that is
    // off the grid.
    loopEnd = tick < loopStart ? loopStart : std::min (tick, riffer.getRiffLengthTicks());
}

void MapHeadComponent::copyLoopRangeFromRiffer()
{
    const auto& content = riffer.getContent();
    loopStart = content.loopStart;
    loopEnd = content.loopEnd;
    repaint();
}

void MapHeadComponent::writeLoopRangeToRiffer()
{
    const auto& content = riffer.getContent();
    // Every unlocked mouse release comes through here, so a plain click must not set an unchanged
    // range again.
    if (content.loopStart != loopStart || content.loopEnd != loopEnd)
        riffer.setLoopRange (loopStart, loopEnd);
}

//==============================================================================
void MapHeadComponent::updateHover (juce::Point<int> p)
{
    const bool inLocate = getLocateRowRange().contains (p.y);
    const bool inLoop = ! inLocate && getLoopRowRange().contains (p.y);
    if (inLocate != overLocateRow || inLoop != overLoopRow)
    {
        overLocateRow = inLocate;
        overLoopRow = inLoop;
        updateMouseCursor();
    }

    if (inLoop && loopEnd > loopStart)
    {
        const float startX = scale.tickToX (loopStart);
        // Kept inside the component so the end of a loop that reaches the right border can still
        // be grabbed.
        const float endX = std::min ((float) getWidth() - 1.0f, scale.tickToX (loopEnd));
        const float mx = (float) p.x;
        // The start wins when both ends are within reach, but only left of the end. With ends at
        // 100 and 104, x 102 takes the start and 105 takes the end, so a short loop can be dragged
        // either way.
        const bool nearStart = endX > mx && std::abs (startX - mx) <= 5.0f;
        const bool nearEnd = ! nearStart && std::abs (endX - mx) <= 5.0f;
        if (nearStart != nearLoopStart || nearEnd != nearLoopEnd)
        {
            nearLoopStart = nearStart;
            nearLoopEnd = nearEnd;
            updateMouseCursor();
        }
    }
    else
    {
        nearLoopStart = nearLoopEnd = false;
    }

    if (inLoop != loopRowHovered)
    {
        loopRowHovered = inLoop;
        repaint();
    }
}

void MapHeadComponent::mouseMove (const juce::MouseEvent& e)
{
    if (isLockedToHost())
        return;
    updateHover (e.getPosition());
}

void MapHeadComponent::mouseExit (const juce::MouseEvent&)
{
    if (isLockedToHost())
        return;
    overLocateRow = overLoopRow = nearLoopStart = nearLoopEnd = false;
    if (loopRowHovered)
    {
        loopRowHovered = false;
        repaint();
    }
}

void MapHeadComponent::mouseDown (const juce::MouseEvent& e)
{
    if (isLockedToHost())
        return;
    pressPoint = e.getPosition();
    draggedSinceDown = false;
    if (getLocateRowRange().contains (pressPoint.y))
    {
        pressedInLocateRow = true;
        // Snapped first, then limited: in a riff of 3840 ticks with a grid of 120, a click at 3830
        // snaps to 3840 and ends at 3839. The seek waits for the release.
        const int tick = juce::jlimit (0, std::max (0, riffer.getRiffLengthTicks() - 1), snap (tickAt ((float) pressPoint.x)));
        setPosition (tick);
        repaint();
    }
}

void MapHeadComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (isLockedToHost() || ! e.mouseWasDraggedSinceMouseDown())
        return;
    draggedSinceDown = true;
    // Adding the component's own position gives view coordinates: x 1000 in a ruler scrolled by
    // 300 is 700 in the view.
    dragPoint = e.getPosition() + Component::getPosition();

    if (dragPoint.x < 0 || dragPoint.x > viewportWidth())
    {
        // A mouse held still sends no drag events, so the timer carries on the movement. It is not
        // restarted while running, which would put off its next tick at each event.
        if (! isTimerRunning (dragScrollTimer))
            startTimer (dragScrollTimer, 20);
        return;
    }
    stopTimer (dragScrollTimer);

    const int length = riffer.getRiffLengthTicks();
    if (pressedInLocateRow)
    {
        // Clamped before the snap, so a drag can reach the riff's end tick and a click cannot.
        setPosition (snap (juce::jlimit (0, std::max (0, length - 1), tickAt ((float) e.x))));
    }
    else if (getLoopRowRange().contains (pressPoint.y))
    {
        const int tick = tickAt ((float) e.x);
        if (nearLoopStart)
            setLoopStart (tick);
        else if (nearLoopEnd)
            setLoopEnd (tick);
        else
        {
            // A new range between the press and the mouse, whichever side the mouse is on.
            const int downTick = tickAt ((float) pressPoint.x);
            const int lo = snap (std::min (tick, downTick)), hi = snap (std::max (tick, downTick));
            // Keeps 0 <= start <= end <= riff length. With a grid of 120, a press at 1000 and the
            // mouse at 490 give 480 to 960. A very short drag can snap both ends together and
            // leave the range empty.
            loopStart = std::max (0, lo);
            loopEnd = juce::jlimit (loopStart, std::max (loopStart, length), hi);
        }
    }
    repaint();
}

void MapHeadComponent::mouseUp (const juce::MouseEvent& e)
{
    // Stopped before the host check, so the scrolling ends even if the host took over during the
    // drag.
    stopTimer (dragScrollTimer);
    if (isLockedToHost())
        return;
    const bool inLoopRow = getLoopRowRange().contains (pressPoint.y) && ! pressedInLocateRow;
    if (pressedInLocateRow)
        locateTo (getPlayTick(), false);

    // After a release outside the view, the dragged position or loop end is brought 10 px inside
    // the edge it left by.
    if (draggedSinceDown && (pressedInLocateRow || inLoopRow))
    {
        const int w = viewportWidth();
        const int length = riffer.getRiffLengthTicks();
        if (dragPoint.x > w)
        {
            const int tick = inLoopRow ? std::min (length, loopEnd) : getPlayTick();
            setViewStart (juce::roundToInt (scale.tickToX (tick)) - w + 10);
        }
        else if (dragPoint.x < 0)
        {
            const int tick = inLoopRow ? loopStart : getPlayTick();
            setViewStart (juce::roundToInt (scale.tickToX (tick)) - 10);
        }
    }
    draggedSinceDown = false;
    writeLoopRangeToRiffer();

    overLocateRow = overLoopRow = pressedInLocateRow = nearLoopStart = nearLoopEnd = false;
    if (loopRowHovered)
    {
        loopRowHovered = false;
        repaint();
    }
    juce::ignoreUnused (e);
}

juce::MouseCursor MapHeadComponent::getMouseCursor()
{
    if (isLockedToHost())
        return arrowCursor;
    // The pictures are fetched when a cursor is first needed, then the made cursors are kept.
    if (! toolCursorsMade)
    {
        auto& images = getEditToolImages();
        moveCursor = makeEditToolCursor (images, EditTool::Move, cursorScale);
        drawCursor = makeEditToolCursor (images, EditTool::Draw, cursorScale);
        toolCursorsMade = true;
    }
    if (overLocateRow)
        return moveCursor;
    if (overLoopRow)
        return nearLoopStart || nearLoopEnd ? resizeCursor : drawCursor;
    return arrowCursor;
}

//==============================================================================
void MapHeadComponent::keepXVisible (int x)
{
    auto* v = getViewport();
    auto* bar = v != nullptr ? v->getHorizontalScrollBar() : nullptr;
    if (bar == nullptr)
        return;
    // Scrolls no further than needed and leaves 10 px to spare: with a view of 800 px showing 600
    // to 1400, x 1500 moves the start to 710 and lands at 790.
    const auto range = bar->getCurrentRange();
    const int w = viewportWidth();
    if ((double) x > range.getEnd())
        setViewStart (x - w + 10);
    else if ((double) x < range.getStart())
        setViewStart (x - 10);
}

void MapHeadComponent::dragScrollStep()
{
    if (! draggedSinceDown)
        return;
    const int w = viewportWidth();
    if (dragPoint.x >= 0 && dragPoint.x <= w - 1)
        return;
    const float ppt = scale.pixelsPerTick;
    // Written as a negation so that an undefined zoom also returns, before the division below.
    if (! (ppt > 0.0f))
        return;
    // Moves at least 25 px, or a grid step plus one pixel, so that snapping does not put a loop
    // end back where it was. At 0.5 px per tick a grid of 120 gives 61 px, or 122 ticks.
    const int px = std::max (25, (int) ((float) riffer.getGridTicks() * ppt + 1.0f));
    const int step = (int) ((float) (dragPoint.x > w - 1 ? px : -px) / ppt);
    const int length = riffer.getRiffLengthTicks();

    if (pressedInLocateRow)
    {
        const int moved = juce::jlimit (0, std::max (0, length - 1), getPlayTick() + step);
        if (moved != getPlayTick())
        {
            setPosition (moved);
            keepXVisible (juce::roundToInt (scale.tickToX (moved)));
        }
    }
    else if (getLoopRowRange().contains (pressPoint.y))
    {
        // Following is switched off so that playback does not pull the view away from the loop end
        // being dragged.
        if (autoScrollAllowed())
            setFollowing (false);
        int movedTick;
        if (nearLoopStart)
        {
            setLoopStart (loopStart + step);
            movedTick = loopStart;
        }
        else if (nearLoopEnd)
        {
            setLoopEnd (loopEnd + step);
            movedTick = loopEnd;
        }
        else
        {
            const int downTick = tickAt ((float) pressPoint.x);
            // The press stays as the fixed end and the side of the mouse decides which end moves.
            // With a press at 2000, a grid of 480, a loop of 960 to 1920 and a step of -500, 1420
            // lies before the press, so the start goes to 460, snapped to 480, and the end stays
            // at 1920.
            if (loopEnd + step < downTick)
            {
                setLoopStart (loopStart + step);
                setLoopEnd (downTick);
                movedTick = loopStart;
            }
            else
            {
                setLoopStart (downTick);
                setLoopEnd (loopEnd + step);
                movedTick = loopEnd;
            }
        }
        keepXVisible (juce::roundToInt (scale.tickToX (movedTick)));
    }
    repaint();
}

void MapHeadComponent::timerCallback (int timerID)
{
    switch (timerID)
    {
        case dragScrollTimer: dragScrollStep(); break;
        case positionPollTimer:
            // While the locate row is being dragged, a poll would overwrite the dragged position
            // with the player's tick.
            if (! (pressedInLocateRow && isMouseButtonDown()) && riffer.isPlaying())
                pollPlayPosition();
            break;
        case locateWatchTimer:
            if (riffer.getPlayer().takePositionJumped())
            {
                // Polled whether or not the riff plays, so a jump also shows while stopped.
                pollPlayPosition();
                if (autoScrollAllowed())
                    setFollowing (true);
            }
            break;
        default: break;
    }
}

//==============================================================================
namespace
{
/** The ruler reads out the play position and the loop range; the locate keys of the viewer move them. */
class RulerValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit RulerValue (MapHeadComponent& r) : ruler (r) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override
    {
        // Measure, beat and sixteenth count from 0 and are read out from 1, so the start of the
        // riff is "1.1.1". The loop is added only when it is not empty, as in ", loop 1.1 - 3.1".
        const auto p = ruler.getRiffer().tickToPosition (ruler.getPlayTick());
        juce::String text = juce::String (p.measure + 1) + "." + juce::String (p.beat + 1) + "." + juce::String (p.sixteenth + 1);
        if (ruler.getLoopEnd() > ruler.getLoopStart())
        {
            const auto a = ruler.getRiffer().tickToPosition (ruler.getLoopStart());
            const auto b = ruler.getRiffer().tickToPosition (ruler.getLoopEnd());
            text << ", loop " << (a.measure + 1) << "." << (a.beat + 1) << " - " << (b.measure + 1) << "." << (b.beat + 1);
        }
        return text;
    }
    void setValueAsString (const juce::String&) override {}

private:
    MapHeadComponent& ruler;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> MapHeadComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText, juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<RulerValue> (*this) });
}
