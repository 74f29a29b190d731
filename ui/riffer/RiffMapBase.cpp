/*
 * Implements what the note maps have in common: hover and hit state, the press-drag-release
 * gestures, commands on the selected notes, note previews and painting. A press settles which note
 * is held, drag steps recompute the edit from a snapshot taken at the first step, and the release
 * lets controller points and chords follow. The effective tool held by the shared tool manager
 * decides what a press or drag means, so hover state has to be updated before it is read. Edits go
 * through the edit controller and mostly return a tick range, over which the string lanes are
 * relinked before listeners are told. Painting puts a cached static layer under the notes and,
 * where the renderer allows it, blends prepared note stamps into an RGB frame.
 */
#include "ui/riffer/RiffMapBase.h"

#include "core/base/MusicHelpers.h"
#include "tables/RiffNoteTables.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"
#include "ui/riffer/RifferImages.h"

#include <cmath>

namespace
{
// Used for a selected note's outline, a playing note's fill and the split line.
const juce::Colour kHighlightColour { 0xffffffff };

// Halves round away from zero, so tick 180 on a grid of 120 snaps to 240, not 120.
int nearestInt (double v) noexcept { return (int) std::lround (v); }

juce::int64 nowMs() { return juce::Time::currentTimeMillis(); }

TickRange spanOf (const KQRiffNote& n) { return TickRange::make (n.begin, n.end); }


int fxArticulationOf (const KQRiffNote& n) { return n.getProperty (RiffNoteProperty::fxArticulation); }
} // namespace

// Rows are indexed by MIDI note minus 40 and cover 40 to 74. getNoteLabel reads a row as a sign,
// then a string and its number, then a second string and number, where -1 matches no string. Note
// 52 uses row 12, { 0, 1, 7, 0, 5 }: it is labelled 7 on string 1 and 5 on string 0. A positive
// sign appends "+", a negative one "-".
const std::array<std::array<int, 5>, 35> kNaturalHarmonicPositions { {
    { 0, 0, 12, -1, 0 },  { 1, 0, 12, -1, 0 },  { 2, 0, 12, -1, 0 },  { -2, 1, 12, -1, 0 }, { -1, 1, 12, -1, 0 },
    { 0, 1, 12, -1, 0 },  { -1, 0, 7, -1, 0 },  { 0, 0, 7, -1, 0 },   { -2, 2, 12, -1, 0 }, { -1, 2, 12, -1, 0 },
    { 0, 2, 12, -1, 0 },  { -1, 1, 7, -1, 0 },  { 0, 1, 7, 0, 5 },    { -2, 3, 12, -1, 0 }, { -1, 3, 12, -1, 0 },
    { 0, 3, 12, -1, 0 },  { 0, 0, 9, 0, 4 },    { 0, 2, 7, 1, 5 },    { -1, 0, 3, -1, 0 },  { 0, 0, 3, -1, 0 },
    { -1, 1, 9, -1, 0 },  { 0, 1, 9, 1, 4 },    { 0, 3, 7, 2, 5 },    { -1, 1, 3, -1, 0 },  { 0, 1, 3, -1, 0 },
    { -1, 2, 9, -1, 0 },  { 0, 2, 9, 2, 4 },    { 0, 3, 5, -1, 0 },   { -1, 2, 3, -1, 0 },  { 0, 2, 3, -1, 0 },
    { -1, 3, 9, -1, 0 },  { 0, 3, 9, 3, 4 },    { -2, 3, 3, -1, 0 },  { -1, 3, 3, -1, 0 },  { 0, 3, 3, -1, 0 },
} };

// Collapses a velocity to one level per band: 64 to 95 all become 80, 96 to 125 become 100. Values
// outside the bands, such as 0 and 127, come back unchanged.
int fixedVelocityLevel (int velocity) noexcept
{
    if (velocity >= 1 && velocity <= 31) return 30;
    if (velocity >= 32 && velocity <= 63) return 60;
    if (velocity >= 64 && velocity <= 95) return 80;
    if (velocity >= 96 && velocity <= 125) return 100;
    if (velocity == 126) return 127;
    return velocity;
}

int roundedVelocity (int velocity) noexcept
{
    // Rounds to the nearest multiple of 5: 62 has remainder 2 and drops to 60, 63 has remainder 3
    // and rises to 65. Both 126 and 127 end at 125.
    const int r = velocity % 5;
    if (r == 0)
        return velocity;
    const int v = r <= 2 ? velocity - r : velocity - r + 5;
    return juce::jmin (125, v);
}

juce::Colour velocityColour (int velocity) noexcept
{
    // The clamp keeps 2 * v within a byte. The colour runs from blue at 0 to red at 127; 64 gives
    // red 128 and blue 127.
    const int v = juce::jlimit (0, 127, velocity);
    return juce::Colour ((juce::uint8) (2 * v), (juce::uint8) 0x17, (juce::uint8) (255 - 2 * v), (juce::uint8) 0xff);
}

//==============================================================================
RiffMapBase::RiffMapBase (KQRiffer& r, RiffHorizontalScale& s, NoteMapShared& sh, NoteEditToolManager& t,
                          SortedSelectedElements& sel, MapHeadComponent* head, bool pianoRoll)
    : RiffHorizontalComponent (r, s), shared (sh), tools (t), selection (sel), ruler (head), content (r.getContent()),
      edits (r.getEditController()), isPianoRoll (pianoRoll)
{
    // -1 marks a slot without a key; sendNote ignores negative keys.
    previewKeys.fill (-1);
    pitchStepTime = nowMs();
    labelFont = getFont (kFontDinRegular16).withHeight (11.0f);
    // Stamped labels and those drawn as text must share one font, since either way may be used for
    // the same note.
    stamps->setLabelFont (labelFont);
    setOpaque (true);
    setWantsKeyboardFocus (true);
}

RiffMapBase::~RiffMapBase()
{
    // Running note-off timers stop without sending: the instrument is released with the editor anyway.
    for (int i = 0; i < (int) previewKeys.size(); ++i)
        stopTimer (i);
}

//==============================================================================
int RiffMapBase::viewX() const noexcept
{
    // Outside a viewport the map counts as fully visible: the offset is 0 and the view is as wide
    // as the map.
    auto* v = getViewport();
    return v != nullptr ? v->getViewPositionX() : 0;
}

int RiffMapBase::viewWidth() const noexcept
{
    auto* v = getViewport();
    return v != nullptr ? v->getWidth() : getWidth();
}

void RiffMapBase::applyWidth (int height)
{
    // Setting the zoom to itself applies a minimum that may have been raised since, and recomputes
    // pixelsPerTick, on which the width depends.
    scale.setZoom (scale.zoom);
    // The extra 20 pixels are the margins, 10 on each side. 1920 ticks at 0.125 pixels per tick
    // give 240 + 20 = 260.
    const int width = (int) std::ceil ((double) riffer.getRiffLengthTicks() * scale.pixelsPerTick) + 20;
    setBounds (getX(), getY(), width, height);
    if (auto* v = getViewport(); v != nullptr)
        if (auto* bar = v->getHorizontalScrollBar(); bar != nullptr)
        {
            const double barWidth = v->getWidth() > 0 ? v->getWidth() : bar->getWidth();
            // The limits are set silently, so the bar's listeners are told only after limits and
            // thumb fit the new width.
            bar->setRangeLimits (0.0, juce::jmax ((double) width, barWidth), juce::dontSendNotification);
            // The thumb is as long as the view is wide; where it starts is the viewer's.
            auto range = bar->getCurrentRange().withLength (juce::jmin ((double) width, barWidth));
            if (range.getEnd() > width)
                range = range.movedToStartAt (juce::jmax (0.0, width - range.getLength()));
            bar->setCurrentRange (range, juce::sendNotificationSync);
        }
    // Runs last, when the map's bounds and the scroll bar already have their new values.
    if (shared.onWidthChanged)
        shared.onWidthChanged();
}

void RiffMapBase::zoomIn()
{
    // Zooming in and out are inverse steps (1.2 and 0.8333333) and keep the play position, not the
    // pointer, in the middle of the view.
    scale.setZoom (juce::jmin (RiffHorizontalScale::maxZoom, scale.zoom * 1.2f));
    centerViewOnTick (true);
    repaint();
}

void RiffMapBase::zoomOut()
{
    scale.setZoom (juce::jmax (scale.minZoom, scale.zoom * 0.8333333f));
    centerViewOnTick (true);
    repaint();
}

void RiffMapBase::centerViewOnTick (bool onPlayPosition)
{
    // The tick at the view's centre is taken before the width follows the new zoom.
    const auto* v = getViewport();
    const int w = viewWidth();
    float tick = 0.0f;
    // With the play position as the target no old scale is needed, because the tick is known
    // directly.
    if (onPlayPosition)
        tick = (float) shared.playTick;
    else
    {
        // The scale may already hold the new zoom, so the old one is recovered from the map's
        // present width. A width of 1020 over 8000 ticks is 0.125 pixels per tick; a 400-pixel
        // view at 310 is then centred on (200 + 310 - 10) / 0.125 = tick 4000.
        const float oldScale = getWidth() > 20 ? (float) (getWidth() - 20) / (float) juce::jmax (1, riffer.getRiffLengthTicks())
                                               : scale.pixelsPerTick;
        tick = ((float) w / 2.0f + (float) viewX() - 10.0f) / juce::jmax (1.0e-6f, oldScale);
    }
    updateWidth();
    if (v != nullptr)
    {
        // The inverse step at the new scale: tick 4000 at 0.25 pixels per tick puts a 400-pixel
        // view at 1000 + 10 - 200 = 810. The clamp holds near either end of the riff, where the
        // tick cannot be centred.
        const int x = (int) (tick * scale.pixelsPerTick + 10.0f - (float) w / 2.0f);
        scrollToX (juce::jlimit (0, juce::jmax (0, getWidth() - w), x));
    }
}

void RiffMapBase::setZoomFromRange (float start, float end, bool keepEnd)
{
    const int length = juce::jmax (1, riffer.getRiffLengthTicks());
    // The negated test also stops NaN bounds before they reach the division.
    if (! (end > start))
        return;
    const int w = viewWidth();
    // The range is the visible fraction of the content: a 500-pixel view showing 0.25..0.75 wants
    // a map of 1000 pixels. The margins' 20 pixels do not scale, so only 980 are spread over the
    // riff's ticks.
    const double wanted = std::ceil ((double) w / (double) (end - start));
    const float zoom = juce::jlimit (scale.minZoom, RiffHorizontalScale::maxZoom,
                                     (float) ((wanted - 20.0) / length / RiffHorizontalScale::pixelsPerTickAtZoom1));
    if (zoom == scale.zoom)
        return;
    scale.setZoom (zoom);
    updateWidth();
    // The fraction of the map the view covers at the zoom actually set, which may have been
    // clamped. Using it instead of end - start keeps the chosen edge in place: the right edge with
    // keepEnd, the left one otherwise.
    const float f = (float) w / (float) (int) ((float) length * zoom * RiffHorizontalScale::pixelsPerTickAtZoom1 + 20.0f);
    const int mapWidth = getWidth();
    int x = keepEnd ? (int) ((end - f) * (float) mapWidth) : (int) ((start + f) * (float) mapWidth) - w;
    x = juce::jlimit (0, juce::jmax (0, mapWidth - w), x);
    scrollToX (x);
}

void RiffMapBase::scrollToShowTick (int tick)
{
    const int x = (int) scale.tickToX (tick);
    // Nothing scrolls while the tick is at least 40 pixels inside both edges of the view.
    const int v = x - viewX();
    const int w = viewWidth();
    if (w - v < 40)
    {
        // Normally the tick is brought to the middle: with a 400-pixel view at 0 in a long map, x
        // 380 is only 20 from the right edge and the view moves to 180. Near the end of the map
        // the tick goes to 40 pixels from the left instead.
        if (getWidth() - x < w / 2 + 40)
            scrollToX (x - 40);
        else
            scrollToX (x - w / 2);
    }
    else if (v < 40)
    {
        // Close to the riff's beginning the view returns to 0, since there is no room to centre
        // the tick.
        if (x < w / 2 + 40)
            scrollToX (0);
        else
            scrollToX (x - w / 2);
    }
}

//==============================================================================
bool RiffMapBase::isSelectedOnRow (const KQRiffNote& note, int row) const noexcept
{
    // In the piano roll a row is a lane. In the other map tone notes sit on their string's row,
    // and the remaining kinds on their lane's row.
    if (isPianoRoll)
        return note.getLane (false) == row;
    return note.isTone() ? note.string == row : note.getLane (false) == row;
}

void RiffMapBase::testNoteEnds (const RiffNotePtr& note, float x)
{
    // The result is left in the shared tool state: which note was tested, whether the pointer is
    // within 10 pixels of an end, and which end. Away from the ends edgeIsBegin keeps its former
    // value, so read it only when notOnNoteEdge is false.
    tools.edgeNote = note;
    if (note == nullptr)
    {
        tools.notOnNoteEdge = true;
        return;
    }
    const float beginX = (float) note->begin * scale.pixelsPerTick + 10.0f;
    const float endX = beginX + (float) (note->end - note->begin) * scale.pixelsPerTick;
    const float d = std::abs (x - beginX), e = std::abs (x - endX);
    // A short note can have both ends in reach. Drawn from 100 to 112 with the pointer at 104, the
    // distances are 4 and 8, so the begin is taken.
    if (d <= 10.0f && e <= 10.0f)
    {
        tools.notOnNoteEdge = false;
        tools.edgeIsBegin = e > d;   // the nearer end; a tie picks the end
    }
    else if (d <= 10.0f)
    {
        tools.notOnNoteEdge = false;
        tools.edgeIsBegin = true;
    }
    else if (e <= 10.0f)
    {
        tools.notOnNoteEdge = false;
        tools.edgeIsBegin = false;
    }
    else
        tools.notOnNoteEdge = true;
}

void RiffMapBase::updateHover (juce::Point<float> position)
{
    const auto p = position.toInt();
    // Outside the map the cell becomes an invalid one, which the checks below treat as no note.
    cellUnderMouse = getLocalBounds().contains (p) ? cellAt (p.x, p.y) : MapCell {};
    RiffNotePtr under;
    if (cellUnderMouse.isValid())
        under = content.getLane (laneOfRow (cellUnderMouse.row)).getNoteContaining (cellUnderMouse.tick);
    // Hovering repaints only when the note changes, except with the split tool, whose line follows
    // the pointer at each move.
    if (under != tools.noteUnderMouse)
    {
        tools.noteUnderMouse = under;
        repaint();
    }
    else if (tools.getEffectiveTool() == EditTool::Split)
        repaint();

    // The edge is worked out afresh each time, so a note left behind does not stay grabbable.
    tools.edgeNote = nullptr;
    bool found = false;
    if (cellUnderMouse.isValid() && ! selection.getSelectedNotes().isEmpty())
        for (const auto& n : selection.getSelectedNotes().getNotes())
            if (n->begin <= cellUnderMouse.tick && cellUnderMouse.tick <= n->end && isSelectedOnRow (*n, cellUnderMouse.row))
            {
                // A selected note wins over an unselected one drawn at the same place.
                testNoteEnds (n, position.x);
                tools.noteUnderMouse = n;
                found = true;
                break;
            }
    if (! found)
    {
        if (tools.noteUnderMouse != nullptr)
            testNoteEnds (tools.noteUnderMouse, position.x);
        else
            tools.notOnNoteEdge = true;
    }
    // Comes last because the effective tool is to be chosen from the note and edge just stored.
    tools.updateEffectiveTool();
}

//==============================================================================
void RiffMapBase::mouseMove (const juce::MouseEvent& e) { updateHover (e.position); }

void RiffMapBase::mouseEnter (const juce::MouseEvent& e)
{
    // Modifier keys may have changed while the pointer was elsewhere, so they are taken over
    // before the hover is evaluated.
    tools.setModifierKeys (e.mods);
    updateHover (e.position);
}

void RiffMapBase::mouseExit (const juce::MouseEvent& e)
{
    // Leaving ends a running gesture like a release. The cell is cleared afterwards because
    // releasePress may evaluate the hover again and set it.
    releasePress (e);
    cellUnderMouse = {};
    repaint();
}

void RiffMapBase::mouseDown (const juce::MouseEvent& e)
{
    // Per-press state is reset first: a copy drag may clone again, and the next transposition
    // opens its own transaction.
    copiesMade = false;
    shared.pressFlag = true;
    newPitchTransaction = true;
    pressPosition = e.position.roundToInt();
    // Panning works from this scroll position, so it has to be recorded before anything scrolls.
    scrollAtPress = getViewport() != nullptr ? getViewport()->getViewPosition() : juce::Point<int>();
    const bool wasPanning = panning;
    panning = e.mods.isMiddleButtonDown();
    if (panning != wasPanning)
        updateMouseCursor();
    // A middle-button press only pans; it changes neither selection nor undo history.
    if (panning)
        return;
    if (isShowing())
        grabKeyboardFocus();
    edits.beginTransaction ("", true);

    const int tool = tools.getEffectiveTool();
    // A second click adds a note on an empty cell with the select or draw tool and otherwise does
    // nothing. It uses the hover state from before this press and never starts a drag.
    if (e.getNumberOfClicks() >= 2)
    {
        if (cellUnderMouse.isValid() && tools.noteUnderMouse == nullptr && (tool == EditTool::Select || tool == EditTool::Draw))
            addNoteAt (pressPosition.x);
        return;
    }
    // The note, the edge and the tool are refreshed for the exact press position; everything below
    // relies on them.
    updateHover (e.position);
    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }
    const int effective = tools.getEffectiveTool();
    const bool ctrlOrShift = e.mods.isCtrlDown() || e.mods.isShiftDown();
    // A plain press on empty ground drops the selection, unless the draw tool is about to add a
    // note there. With Ctrl or Shift the selection is kept. The press can still grow into a drag
    // rectangle, which mouseDrag starts from pressPosition.
    if (! ctrlOrShift && (! cellUnderMouse.isValid() || (tools.noteUnderMouse == nullptr && effective != EditTool::Draw)))
    {
        if (! selection.isEmpty())
        {
            selection.clearAll();
            selection.sendSelectionChanged();
            repaint();
        }
        return;
    }
    if (effective == EditTool::Draw)
        addNoteAt (pressPosition.x);
    else if (tools.noteUnderMouse != nullptr)
        onNoteClicked (e);
}

void RiffMapBase::onNoteClicked (const juce::MouseEvent& e)
{
    // A copy of the pointer, because the hover note can change while the click is handled.
    const auto n = tools.noteUnderMouse;
    if (n == nullptr)
        return;
    const int tool = tools.getEffectiveTool();
    auto& notes = selection.getSelectedNotes();
    if (e.mods.isCtrlDown() && ! e.mods.isShiftDown())
    {
        if (n->selected)
        {
            // Ctrl toggles the note, but the last selected note is not removed, and removal needs
            // the select tool.
            if (notes.size() > 1 && tool == EditTool::Select)
                notes.remove (n);
        }
        else
            notes.add (n);
    }
    else if (tool == EditTool::Mute)
    {
        edits.beginTransaction ("Mute Note", true);
        const auto range = edits.setNoteMuted (n, ! n->muted);
        // Muting a tone note can change which notes link to each other, so its own span is
        // relinked in addition to the range the edit returned. Other kinds pass an empty range and
        // only notify.
        relinkAndNotify (n->isTone() ? TickRange::united (range, spanOf (*n)) : TickRange::emptyRange());
        notesChanged();
    }
    else if (! n->selected)
    {
        // When the edge in reach belongs to a different note, that note is dragged and the
        // selection stays as it is.
        if (! tools.notOnNoteEdge && tools.edgeNote != nullptr && tools.edgeNote != n)
        {
            dragNote = tools.edgeNote;
            return;
        }
        if (! e.mods.isShiftDown())
        {
            // A plain click on an unselected note selects it alone; on a selected note the group
            // is kept so that it can be dragged together.
            selection.clearAll();
            notes.add (n);
        }
    }
    dragNote = n;
    clickPosition = e.position.roundToInt();
    // The three tools below work on the whole selection, to which a plainly clicked note belongs
    // by now.
    if (tool == EditTool::Erase)
    {
        edits.beginTransaction ("Delete Selected Notes", true);
        deleteSelectedNotes();
    }
    else if (tool == EditTool::Split)
        splitSelectedNotes();
    else if (tool == EditTool::Glue)
        glueSelectedNotes();
    // Read after the tools have run, since splitting and gluing replace the selected notes.
    // applyMove uses this range to keep the whole group inside the riff.
    selectionRangeAtPress = selection.getTickRange();
    if (shared.previewOnClick && (tool == EditTool::Select || tool == EditTool::Move || tool == EditTool::CopyMove))
        previewNote (dragNote, false);
    // The held note is remembered by its place in the list as well, because a copy drag swaps the
    // originals for clones in the same order. Index 0 stands in if it is not in the list.
    dragNoteIndex = 0;
    const auto& list = notes.getNotes();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == dragNote)
            dragNoteIndex = (int) i;
    repaint();
    repaintRuler();
    selection.sendSelectionChanged();
}

void RiffMapBase::mouseDrag (const juce::MouseEvent& e)
{
    // Small movements within a click must not move notes or open a transaction.
    if (! e.mouseWasDraggedSinceMouseDown())
        return;
    auto* v = getViewport();
    const auto inViewport = [&] { return v != nullptr ? e.getEventRelativeTo (v).getPosition() : e.getPosition(); };
    if (panning)
    {
        // Screen coordinates are needed here: the map moves under the pointer while it scrolls, so
        // positions relative to the map would change by themselves.
        panTo (e.getScreenPosition() - e.getMouseDownScreenPosition());
        return;
    }
    const auto pos = e.position.roundToInt();
    if (dragNote != nullptr)
    {
        // A note added by this press is stretched first; after that come begin or end drags, and
        // last moves of the selection.
        if (drawDragActive)
        {
            stretchStep (pos - pressPosition);
            if (v != nullptr)
                v->autoScrollHorizontally (inViewport().x);
        }
        else if (tools.getEffectiveTool() == EditTool::Draw || tools.getEffectiveTool() == EditTool::LengthDrag)
        {
            beginEndStep (e.position.x);
            if (v != nullptr)
                v->autoScrollHorizontally (inViewport().x);
        }
        else
        {
            // Beyond the riff's end the move stops following the pointer, but the view still
            // scrolls.
            if ((float) pos.x < scale.tickToX (riffer.getRiffLengthTicks()))
            {
                // Stored before the step because the first applyMove compares it with the press
                // position to choose the direction Shift locks to.
                dragPosition = pos;
                const int tool = tools.getEffectiveTool();
                if (tool == EditTool::Select || tool == EditTool::CopyMove)
                    moveStep (pos - pressPosition);
                repaintRuler();
            }
            if (v != nullptr)
            {
                const auto p = inViewport();
                v->autoScroll (p.x, p.y);
            }
        }
        repaintSelectionBand();
        return;
    }
    const int tool = tools.getEffectiveTool();
    // No note is held, so a drag begun inside the map spans a rectangle. What it encloses is
    // selected or muted at the release.
    if ((tool == EditTool::Select || tool == EditTool::Mute) && getLocalBounds().contains (pressPosition))
    {
        const auto old = dragRect;
        setDragRect (pressPosition, pos, getLocalBounds());
        // Old and new rectangle are repainted together, with 2 pixels to spare, so the former
        // outline disappears.
        repaint (old.getUnion (dragRect).expanded (2));
    }
    if (v != nullptr)
    {
        const auto p = inViewport();
        v->autoScroll (p.x, p.y);
    }
}

void RiffMapBase::panTo (juce::Point<int> moved)
{
    auto* v = getViewport();
    if (v == nullptr)
        return;
    // Panning during playback turns following off; otherwise the view would be pulled back to the
    // play position.
    if (shared.playing && shared.follow != nullptr && shared.follow->following)
        shared.follow->set (false);
    if (auto* bar = v->getHorizontalScrollBar(); bar != nullptr)
    {
        // Measured from the scroll position at the press rather than step by step: 300 at the
        // press and 50 pixels to the right give 250, whatever came in between.
        const int x = juce::jlimit (0, juce::jmax (0, getWidth() - v->getWidth()), scrollAtPress.x - moved.x);
        bar->setCurrentRangeStart (x, juce::sendNotificationSync);
    }
    if (auto* bar = v->getVerticalScrollBar(); bar != nullptr)
    {
        const int y = juce::jlimit (0, juce::jmax (0, getHeight() - v->getHeight()), scrollAtPress.y - moved.y);
        bar->setCurrentRangeStart (y, juce::sendNotificationSync);
    }
}

void RiffMapBase::mouseUp (const juce::MouseEvent& e) { releasePress (e); }

void RiffMapBase::releasePress (const juce::MouseEvent& e)
{
    // Clearing the gesture makes the next begin or end drag open its own transaction.
    lastGesture = 0;
    dragNoteIndex = 0;
    drawDragActive = false;
    // Has to run before the selection changes below, because it compares the selected notes with
    // the drag's snapshot by position in the list.
    moveControllersAndChordsWithNotes();
    if (! dragRect.isEmpty())
    {
        // The tool is asked at the release, and only these two act on the rectangle.
        if (tools.getEffectiveTool() == EditTool::Select)
            selectElementsInside();
        else if (tools.getEffectiveTool() == EditTool::Mute)
            muteElementsInside();
        const auto old = dragRect;
        clearDragRect();
        repaint (old.expanded (2));
    }
    if (dragNote != nullptr)
    {
        // The key that sounded is released, whatever the drag did to the note and whether or not the riff plays.
        if (soundingPreviewKey >= 0)
        {
            // Tone notes are released with their own off velocity, other kinds with 80.
            const int offVelocity = dragNote->isTone() ? dragNote->getProperty (RiffNoteProperty::offVelocity) : 80;
            sendNote (false, soundingPreviewKey, offVelocity);
            soundingPreviewKey = -1;
        }
        dragNote = nullptr;
    }
    const bool wasPanning = panning;
    panning = false;
    if (wasPanning)
        updateMouseCursor();
    // Rebuilt after each release, so that the enabled items match the selection just made.
    buildContextMenu();
    if (getLocalBounds().contains (e.getPosition()))
        updateHover (e.position);
}

//==============================================================================
void RiffMapBase::fillSnapshot()
{
    // Records the selected notes in list order as they stood before the first step. Later steps
    // compute their targets from here, so rounding and clamping do not add up over a drag. String
    // and fret are filled for tone notes only; an FX note stores its articulation in the fret's
    // place.
    dragSnapshot.clear();
    for (const auto& n : selection.getSelectedNotes().getNotes())
    {
        NoteSnapshot s;
        s.lane = n->getLane (false);
        s.begin = n->begin;
        s.end = n->end;
        if (const auto* t = asToneNote (n.get()))
        {
            s.string = t->string;
            s.fretOrArticulation = t->fret;
            s.harmonic = t->articulation == 2;
        }
        else if (n->kind == KQRiffElementBase::fxKind)
            s.fretOrArticulation = fxArticulationOf (*n);
        dragSnapshot.push_back (s);
    }
}

void RiffMapBase::moveStep (juce::Point<int> delta)
{
    // Repeated events at the same offset are skipped.
    if (delta == lastAppliedDelta || selection.getSelectedNotes().isEmpty())
        return;
    const int dx = delta.x, dy = delta.y;
    // Truncation toward zero makes movement less than a full tick count as none in either
    // direction.
    const int tickDelta = (int) ((float) dx / scale.pixelsPerTick);
    const bool shift = tools.isShiftDown();
    const int noteHeight = juce::jmax (1, getNoteHeight());
    int rowDelta = 0;
    // Dragging up gives a positive row delta. The piano roll counts whole rows, or 20 pixels a
    // step with Shift. In the other map Shift counts string rows, while frets take 20 pixels each,
    // or 4 with Ctrl: 45 pixels up are 2 frets, or 11 with Ctrl.
    if (isPianoRoll)
        rowDelta = shift ? (int) (-dy / 20.0) : -(dy / noteHeight);
    else if (shift)
        rowDelta = -(dy / noteHeight);
    else
        rowDelta = tools.isCtrlDown() ? -(dy / 4) : -(dy / 20);
    // An empty snapshot means that nothing has moved yet. Whether the drag copies is fixed at the
    // first real step and stays so, even if the modifier keys change later.
    if (dragSnapshot.empty())
    {
        if (rowDelta == 0 && tickDelta == 0)
            return;
        copyMode = tools.getEffectiveTool() == EditTool::CopyMove;
    }
    applyMove (rowDelta, tickDelta);
    lastAppliedDelta = delta;
}

void RiffMapBase::copyStep()
{
    // Runs at most once per press and only in a copy drag. The originals stay where they are, and
    // the clones become both the selection and the things being moved.
    if (! copyMode || copiesMade)
        return;
    auto& notes = selection.getSelectedNotes();
    RiffNoteList clones;
    notes.cloneInto (riffer, clones);
    notes.clear();
    // The clones' MIDI messages are built before edits.addNotes puts them into the riff.
    for (const auto& c : clones)
        c->buildMidiMessages();
    notes.addAll (clones);
    // The drag goes on with the clones: the pressed note is the clone at the same place in the list.
    if (dragNoteIndex < (int) clones.size())
        dragNote = clones[(size_t) dragNoteIndex];
    edits.addNotes (clones);
    copiesMade = true;
}

void RiffMapBase::applyMove (int rowDelta, int tickDelta)
{
    auto& sel = selection.getSelectedNotes();
    // Both deltas are counted from the press, not from the previous step. The first call takes the
    // snapshot and opens the one transaction that later steps belong to.
    const bool first = dragSnapshot.empty();
    if (first)
    {
        fillSnapshot();
        const auto d = dragPosition - pressPosition;
        // The larger component of the movement decides the direction, with a tie going to
        // horizontal. The lock is used only in later steps while Shift is held.
        horizontalLock = std::abs (d.y) <= std::abs (d.x);
        // The name lists what is selected, for instance "Copy-Move Notes & Chords".
        juce::String name = copyMode ? "Copy-Move" : "Move";
        bool appended = false;
        auto append = [&] (const char* part)
        {
            name << (appended ? " & " : " ") << part;
            appended = true;
        };
        if (! sel.isEmpty())
            append ("Notes");
        if (! selection.getSelectedChordBlocks().isEmpty())
            append ("Chords");
        if (selection.hasSelectedPoints())
            append ("CC");
        edits.beginTransaction (name, true);
    }
    else if (tools.isShiftDown())
    {
        if (horizontalLock)
            rowDelta = 0;
        else
            tickDelta = 0;
    }

    const auto& list = sel.getNotes();
    // The index is clamped because the pressed note may not have been found in the selection.
    const int index = juce::jlimit (0, (int) dragSnapshot.size() - 1, dragNoteIndex);
    const auto& snap = dragSnapshot[(size_t) index];
    const int g = gridTicks();
    const int length = riffer.getRiffLengthTicks();
    if (tickDelta != 0 && dragNote != nullptr)
    {
        const int r = snap.begin;
        // The pressed note is the one that snaps, and the others keep their distance to it. Begin
        // 130 dragged by 100 on a grid of 120 gives 230, snapped to 240, so the whole group moves
        // by 110. With snapping it can start no later than one grid step before the riff's end.
        int t = juce::jmax (0, r + tickDelta);
        t = juce::jmin (t, riffer.snapToGrid ? length - g : length - 1);
        if (riffer.snapToGrid)
            t = nearestInt ((double) t / g) * g;
        tickDelta = t - r;
        const int s = selectionRangeAtPress.start, e = selectionRangeAtPress.end;
        if (s >= 0)
        {
            // The group's first note may not go below tick 0. If it begins at 100 and the pressed
            // note at 250 on a grid of 120, stopping at -100 would leave the pressed note at 150.
            // The remainder 30 turns the delta into 120 - 100 - 30 = -10, which puts the notes at
            // 90 and 240.
            if (tickDelta + s < 0)
            {
                tickDelta = -s;
                if (riffer.snapToGrid && index != 0)
                    if (const int m = (r - s) % g; m != 0)
                        tickDelta = g - s - m;
            }
            else if (length < e + tickDelta)
            {
                // At the other end the group stops at the riff's length and then backs up to a
                // grid line for the pressed note. Length 1920, group end 1800 and pressed begin
                // 1450 allow 120; 1570 is 10 past a line on a grid of 120, so 110 remain.
                tickDelta = length - e;
                if (const int m = (tickDelta + r) % g; m != 0)
                    tickDelta -= m;
            }
        }
    }
    if (list.empty() || index >= (int) list.size())
        return;
    const auto pressed = list[(size_t) index];
    // Turns the distance from the snapshot into what is still missing from the note's present
    // place, since earlier steps have already moved it.
    const int b = tickDelta + snap.begin - pressed->begin;
    bool changed = false;
    TickRange range = TickRange::emptyRange();

    auto common = [&] (const std::function<TickRange()>& action)
    {
        // Skips the edit if neither time nor row changes. copyStep has to come before the action
        // so that the clones move and not the originals; the actions therefore ask for the
        // selected notes anew.
        if (changed || b != 0)
        {
            copyStep();
            range = action();
            if (b != 0)
                refreshVelocityLane();
        }
    };

    if (tools.isShiftDown() && pressed->isTone())
    {
        // All strings must stay within 0..3. With notes on strings 1 and 3 the limits become -1
        // and 0, so the group can only go down, by one string.
        int lo = -3, hi = 3;
        for (const auto& s : dragSnapshot)
            if (s.string >= 0)
            {
                lo = juce::jmax (lo, -s.string);
                hi = juce::jmin (hi, 3 - s.string);
            }
        rowDelta = juce::jlimit (lo, hi, rowDelta);
        const int offset = snap.string + rowDelta - pressed->string;
        changed = offset != 0;
        common ([&] { return edits.moveNotesAcrossStrings (sel.getNotes(), offset, b); });
    }
    else if (pressed->isTone() && ! isPianoRoll)
    {
        // Each note limits the common fret step by its own fret below and its string's highest
        // fret above; harmonics have their own highest fret.
        int lo = -1000, hi = 1000;
        for (const auto& s : dragSnapshot)
            if (s.string >= 0)
            {
                lo = juce::jmax (lo, -s.fretOrArticulation);
                hi = juce::jmin (hi, riffer.getMaxFret (s.string, s.harmonic) - s.fretOrArticulation);
            }
        // Including 0 in the limits keeps a note that is already out of range from forcing a step.
        rowDelta = juce::jlimit (juce::jmin (lo, 0), juce::jmax (hi, 0), rowDelta);
        const int semitones = snap.fretOrArticulation + rowDelta - pressed->getProperty (RiffNoteProperty::fret);
        changed = semitones != 0;
        common ([&] { return edits.moveNotesXAndPitch (sel.getNotes(), semitones, b); });
    }
    else if (pressed->isTone())
    {
        // The pitch lanes run from 0 to 39, and the highest and lowest selected notes limit the
        // step for the group. Legato and FX notes are left out of the limits.
        int lo = -39, hi = 39;
        for (const auto& s : dragSnapshot)
            if (s.lane < kRiffLegatoLane)
            {
                lo = juce::jmax (lo, -s.lane);
                hi = juce::jmin (hi, 39 - s.lane);
            }
        rowDelta = juce::jlimit (juce::jmin (lo, 0), juce::jmax (hi, 0), rowDelta);
        const int c = snap.lane + rowDelta - pressed->getLane (false);
        changed = c != 0;
        common ([&]
                {
                    // Without a pitch change the notes keep their strings; otherwise a string is
                    // planned for each note at its new pitch before the edit.
                    if (c == 0)
                        return edits.moveNotesXAndPitch (sel.getNotes(), 0, b);
                    auto strings = riffer.planStringAssignment (sel.getNotes(), c);
                    return edits.moveNotesPitchOnStrings (sel.getNotes(), std::move (strings), c, b);
                });
    }
    else if (pressed->kind == KQRiffElementBase::fxKind)
    {
        // The sign is turned, so dragging down raises the articulation, which stays within 0..13
        // for each selected FX note.
        int a = -rowDelta;
        int lo = -13, hi = 13;
        for (const auto& s : dragSnapshot)
            if (s.lane == kRiffFxLane)
            {
                lo = juce::jmax (lo, -s.fretOrArticulation);
                hi = juce::jmin (hi, 13 - s.fretOrArticulation);
            }
        a = juce::jlimit (juce::jmin (lo, 0), juce::jmax (hi, 0), a);
        const int step = snap.fretOrArticulation + a - fxArticulationOf (*pressed);
        changed = step != 0;
        common ([&] { return edits.moveNotesXAndFXType (sel.getNotes(), step, b); });
    }
    else
    {
        // What is left, such as legato notes, moves in time only. The rest is measured on the
        // first selected note, read after copyStep so that it is a clone in a copy drag.
        copyStep();
        const auto& now = sel.getNotes();
        const int remaining = dragSnapshot.front().begin - now.front()->begin + tickDelta;
        if (remaining != 0)
        {
            range = edits.moveNotesX (now, remaining);
            refreshVelocityLane();
        }
        relinkAndNotify (range);
        selection.sendSelectionChanged();
        repaintRuler();
        return;
    }
    relinkAndNotify (range);
    // Sounds only when pitch, string, fret or articulation changed, not for a move in time. It is
    // timed, because many steps may follow before the button is released.
    if (shared.previewOnClick && changed && ! pressed->muted)
        previewNote (sel.getNotes()[(size_t) juce::jlimit (0, (int) sel.size() - 1, index)], true);
    selection.sendSelectionChanged();
    repaintRuler();
}

void RiffMapBase::beginEndStep (float x)
{
    if (dragNote == nullptr)
        return;
    const int length = riffer.getRiffLengthTicks();
    const int g = gridTicks();
    int t = nearestInt ((x - 10.0f) / scale.pixelsPerTick);
    t = juce::jlimit (0, length, t);
    auto& sel = selection.getSelectedNotes();
    // The loops below and list.front() need at least one note, so an empty selection takes the
    // held one.
    if (sel.isEmpty())
        sel.add (dragNote);
    const auto& list = sel.getNotes();
    const int m = minimumLength();
    if (tools.edgeIsBegin)
    {
        // The begin snaps to the nearest grid line, whereas the end, further down, snaps upwards.
        if (riffer.snapToGrid)
            t = nearestInt ((double) t / g) * g;
        int delta = t - dragNote->begin;
        for (const auto& n : list)
        {
            // One common delta serves all selected notes, cut down until each keeps the minimum
            // length. With a minimum of 30 a note from 0 to 240 allows at most 210. If a note
            // leaves no room, the step is dropped for all.
            if (n->end - m < n->begin + delta)
                delta = n->end - n->begin - m;
            if (delta == 0)
                return;
        }
        // The earliest selected note must not begin before tick 0.
        if (list.front()->begin + delta < 0)
            delta = -list.front()->begin;
        if (delta == 0)
            return;
        // The marker 5 makes all steps of one drag share a transaction; the release resets it.
        if (lastGesture != 5)
        {
            lastGesture = 5;
            edits.beginTransaction ("Change Notes' Begin", true);
        }
        relinkAndNotify (edits.shiftNotesBegin (list, delta));
        refreshVelocityLane();
    }
    else
    {
        // Rounding up extends the note to the end of the cell under the pointer: tick 130 on a
        // grid of 120 gives 240.
        if (riffer.snapToGrid)
            t = (int) std::ceil ((double) t / g) * g;
        if (t == dragNote->end)
            return;
        int delta = t - dragNote->end;
        for (const auto& n : list)
        {
            // When shortening, the delta is raised again until each note keeps its minimum length.
            if (n->end + delta < n->begin + m)
                delta = n->begin + m - n->end;
            if (delta == 0)
                return;
        }
        if (lastGesture != 5)
        {
            lastGesture = 5;
            edits.beginTransaction ("Change Notes' End", true);
        }
        relinkAndNotify (edits.shiftNotesEnd (list, delta));
    }
    selection.sendSelectionChanged();
    repaintRuler();
}

void RiffMapBase::stretchStep (juce::Point<int> delta)
{
    if (dragNote == nullptr)
        return;
    bool changed = false;
    // Vertical movement sets the velocity, one step per 14 pixels counted from the default: 28
    // pixels up add 2.
    const int velocity = juce::jlimit (0, 127, riffer.getDefaultInsertVelocity() - (int) (delta.y / 14.0));
    if (velocity != dragNote->velocity)
    {
        dragNote->velocity = velocity;
        changed = true;
    }
    const int length = riffer.getRiffLengthTicks();
    // The pointer's place is rebuilt as press plus delta, less the 10-pixel margin, and then
    // turned into a tick.
    int t = nearestInt ((float) (delta.x + pressPosition.x - 10) / scale.pixelsPerTick);
    t = juce::jlimit (0, length, t);
    if (riffer.snapToGrid)
        t = (int) std::ceil ((double) t / gridTicks()) * gridTicks();
    // An end at or before the begin is refused, so the note keeps its last valid length.
    if (t != dragNote->end && t > dragNote->begin)
    {
        // Part of the note's "Add Note" entry: undoing it takes the note away whatever its length became.
        const int oldEnd = dragNote->end;
        {
            // The length and the messages derived from it change under the content lock, so that
            // another thread taking that lock sees both or neither. The rebuild also picks up a
            // velocity changed above.
            const juce::ScopedLock lock (riffer.getContentLock());
            content.setNoteEnd (dragNote, t);
            dragNote->buildMidiMessages();
        }
        riffer.markDirty (dragNote->isTone() ? RiffPart::toneNotes : RiffPart::fxNotes);
        if (dragNote->isTone())
        {
            // Relinking reaches to the later of the old and new end, because shortening also
            // affects notes the old length touched.
            content.relinkStringLane (dragNote->string, TickRange::make (dragNote->begin, juce::jmax (oldEnd, t)));
            notesChanged();
        }
        selection.sendSelectionChanged();
    }
    else if (changed)
    {
        // Only the velocity changed: the messages are rebuilt, but no links need renewing.
        dragNote->buildMidiMessages();
        riffer.markDirty (dragNote->isTone() ? RiffPart::toneNotes : RiffPart::fxNotes);
        selection.sendSelectionChanged();
    }
}

void RiffMapBase::moveControllersAndChordsWithNotes()
{
    // Reset even if nothing moved, so that the next drag's first step is not mistaken for a
    // repeated one.
    lastAppliedDelta = {};
    if (dragSnapshot.empty())
        return;
    const auto& list = selection.getSelectedNotes().getNotes();
    if (! list.empty())
    {
        // The distance is read from the first selected note, not from the mouse, so points and
        // chords get the same snapped and limited move as the notes.
        const int delta = list.front()->begin - dragSnapshot.front().begin;
        int lastEnd = 0;
        for (const auto& n : list)
            lastEnd = juce::jmax (lastEnd, n->end);
        for (const auto& s : dragSnapshot)
            lastEnd = juce::jmax (lastEnd, s.end);
        // The range spans the places the notes left and those they reached, so links are renewed
        // at both.
        relinkAndNotify (TickRange::make (juce::jmin (list.front()->begin, dragSnapshot.front().begin), lastEnd));
        if (delta != 0 && selection.hasSelectedPoints())
        {
            for (int slot = 0; slot < kControllerSlotCount; ++slot)
            {
                const int lane = content.getSlotLane (slot);
                if (lane < 0)
                    continue;   // the velocity lane follows its notes by itself
                auto& points = selection.getPointList (lane);
                if (points.isEmpty())
                    continue;
                ControlPointList clones;
                // The order matters: clone the points, delete the originals unless copying, empty
                // the target range, then add the shifted clones. Emptying the range after adding
                // would remove the new points too.
                points.cloneInto (riffer, clones);
                if (! copyMode)
                    edits.deleteCCPoints (lane, points.getPoints());
                points.clear();
                const int firstTick = clones.front()->tick, lastTick = clones.back()->tick;
                // Points already lying in the target range are replaced by those that move in.
                edits.deleteCCPointsInRange (lane, { firstTick + delta, juce::jmax (firstTick, lastTick) + delta });
                for (const auto& c : clones)
                {
                    c->tick += delta;
                    edits.addCCPoint (lane, c);
                    points.add (c);
                }
            }
            selection.pointsChanged();
        }
        if (delta != 0 && ! selection.getSelectedChordBlocks().isEmpty())
        {
            auto& chords = selection.getSelectedChordBlocks();
            if (! copyMode)
            {
                // Moved chords keep their blocks, while copied ones are clones that take over the
                // selection from the originals.
                for (const auto& block : chords.getBlocks())
                    edits.moveChordBlock (block, delta);
            }
            else
            {
                ChordBlockList clones;
                selection.copyChordBlocks (riffer, clones);
                selection.deselectAllChordBlocks();
                for (const auto& c : clones)
                {
                    const int len = c->end - c->begin;
                    c->begin += delta;
                    c->end = c->begin + len;
                    // Clones without length are not added.
                    if (len > 0)
                    {
                        edits.addChordBlock (c);
                        selection.selectChordBlock (c);
                    }
                }
            }
            selection.chordBlocksChanged();
        }
    }
    repaint();
    repaintRuler();
    // An empty snapshot marks the drag as finished; the next moveStep then takes a new one and
    // opens a new transaction.
    dragSnapshot.clear();
}

//==============================================================================
void RiffMapBase::relinkAndNotify (TickRange range)
{
    // The relink covers each string and is skipped for an empty range. The notification goes out
    // in either case, so callers may pass an empty range just to announce a change.
    if (! range.isEmpty() && range.end > range.start)
        for (int s = 0; s < kRiffStringCount; ++s)
            content.relinkStringLane (s, range);
    notesChanged();
}

void RiffMapBase::deleteSelectedNotes()
{
    auto& notes = selection.getSelectedNotes();
    // Copied, because the selection is cleared while the notes are still being dealt with. The
    // caller opens the transaction.
    const RiffNoteList list = notes.getNotes();
    const auto range = edits.deleteNotes (list);
    notes.clear();
    relinkAndNotify (range);
    selection.sendSelectionChanged();
    repaint();
    refreshVelocityLane();
    repaintRuler();
}

void RiffMapBase::splitSelectedNotes()
{
    edits.beginTransaction ("Split Notes", true);
    // The cut is made at the hovered tick, rounded the same way as in paintSplitLine, so it falls
    // where the line was shown.
    int tick = cellUnderMouse.tick;
    if (riffer.snapToGrid)
        tick = nearestInt ((double) tick / gridTicks()) * gridTicks();
    auto [result, range] = edits.splitNotes (selection.getSelectedNotes().getNotes(), tick);
    relinkAndNotify (range);
    auto& notes = selection.getSelectedNotes();
    // The returned pieces replace the old selection, whose notes the edit may have taken out of
    // the riff.
    notes.clear();
    notes.addAll (result);
    selection.sendSelectionChanged();
    repaint();
    repaintRuler();
    refreshVelocityLane();
}

void RiffMapBase::glueSelectedNotes()
{
    edits.beginTransaction ("Glue Notes", true);
    auto [result, range] = edits.glueNotes (selection.getSelectedNotes().getNotes());
    relinkAndNotify (range);
    // As with splitting, the selection is refilled from the result, so it does not keep notes that
    // were merged away.
    auto& notes = selection.getSelectedNotes();
    notes.clear();
    notes.addAll (result);
    selection.sendSelectionChanged();
    repaint();
    repaintRuler();
    refreshVelocityLane();
}

void RiffMapBase::finishAddedNote (const RiffNotePtr& note)
{
    // A new note counts as held at its end, so that dragging on changes its length. The held note
    // comes from the hover state, so the caller must have stored the new note there.
    tools.notOnNoteEdge = false;
    tools.edgeIsBegin = false;
    dragNote = tools.noteUnderMouse;
    if (note != nullptr)
        selection.selectNote (true, ! tools.isCtrlOrShiftDown(), note);
    repaint();
    repaintRuler();
    selection.sendSelectionChanged();
}

bool RiffMapBase::stepFxArticulation (int mouseY)
{
    const int tool = tools.getEffectiveTool();
    auto& notes = selection.getSelectedNotes();
    // Applies with the draw tool, or with the select tool away from note ends. False tells the
    // caller that nothing was stepped.
    if (! (tool == EditTool::Draw || (tool == EditTool::Select && tools.notOnNoteEdge)) || notes.isEmpty())
        return false;
    // Steps are counted from the last reference height, upwards positive, at 20 pixels each or 4
    // with Command. Less than a full step returns without moving the reference, so slow movement
    // adds up.
    const int steps = (fxReferenceY - mouseY) / (tools.isCommandDown() ? 4 : 20);
    if (steps == 0)
        return false;
    const auto first = notes.first();
    if (first->kind == KQRiffElementBase::fxKind)
    {
        // The marker 6 joins successive steps into one transaction. It is set again after the call
        // because the property setter writes lastGesture itself.
        if (lastGesture != 6)
            edits.beginTransaction ("Update FX Note Articulation", true);
        setSelectedNotesProperty (RiffNoteProperty::fxArticulation, fxArticulationOf (*first) + steps, true);
        lastGesture = 6;
    }
    previewNote (first, true);
    fxReferenceY = mouseY;
    if (isPianoRoll)
        selection.sendSelectionChanged();
    return true;
}

//==============================================================================
juce::String RiffMapBase::getNoteLabel (const KQRiffNote& note) const
{
    const auto* t = asToneNote (&note);
    if (t == nullptr)
        return {};
    juce::String harmonic;
    bool hasHarmonic = false;
    if (t->articulation == 2)
    {
        hasHarmonic = true;
        const int midi = t->getMidiNote();
        // Only harmonics that are allowed and lie within the table's 40 to 74 get a number; the
        // others show "*". Note 46 on string 0 reads row 6 and shows "7-".
        if (riffer.isFretAllowed (0, t->pitchIndex, true) && midi >= 40 && midi <= 74)
        {
            const auto& row = kNaturalHarmonicPositions[(size_t) (midi - 40)];
            if (row[1] == t->string)
                harmonic = juce::String (row[2]);
            else if (row[3] == t->string)
                harmonic = juce::String (row[4]);
            if (row[0] > 0)
                harmonic << "+";
            else if (row[0] < 0)
                harmonic << "-";
        }
        else
            harmonic = "*";
    }
    const auto fretText = [&] { return hasHarmonic ? harmonic : juce::String (t->fret); };
    switch (shared.labelMode)
    {
        // Mode 0 shows the fret, 1 the note name, 2 both, 3 and 4 the on and off velocity, 5 the
        // position. Any other mode gives an empty text.
        case 0: return fretText();
        case 1: return getMidiNoteName (t->getMidiNote());
        case 2: return getMidiNoteName (t->getMidiNote()) + "," + fretText();
        case 3: return juce::String (t->velocity);
        case 4: return juce::String (t->offVelocity);
        case 5:
        {
            const int tpm = juce::jmax (1, riffer.getTicksPerMeasure()), tpb = juce::jmax (1, riffer.getTicksPerBeat());
            const int beats = juce::jmax (1, riffer.getNumerator());
            // The note's tick offset within its beat, modulo 120. With 480 ticks per beat and four
            // beats, tick 2430 is 510 into its measure and in beat 1, so the label is 510 - 480 =
            // 30.
            const int v = (t->begin % tpm - tpb * ((t->begin / tpb) % beats)) % 120;
            return juce::String (v);
        }
        default: return {};
    }
}

//==============================================================================
void RiffMapBase::performCommand (int id)
{
    auto& notes = selection.getSelectedNotes();
    switch (id)
    {
        case 10:
            if (shared.performMenuCommand)
                shared.performMenuCommand (10);
            newPitchTransaction = true;
            break;
        case 11:
        case 14:
        case 15:
        {
            // These commands act on the whole riff, so the selection is dropped first. The
            // returned range then relinks the strings once for all changes.
            notes.clear();
            edits.beginTransaction (id == 11 ? "Deoverlap All" : id == 14 ? "Rounding All Note's Note On" : "Rounding All Note's Note Off", true);
            const auto range = id == 11 ? edits.deoverlapAll() : id == 14 ? edits.roundAllNoteOns() : edits.roundAllNoteOffs();
            content.relinkStringNotes (range);
            if (id == 14)
                refreshVelocityLane();
            selection.sendSelectionChanged();
            notesChanged();
            break;
        }
        case 12:
        case 13:
        {
            notes.clear();
            edits.beginTransaction (id == 12 ? "Rounding All Note's Velocity" : "Fixing All Note's Velocity", true);
            RiffNoteList all;
            // Covers all lanes from 0 through the FX lane, so legato and FX velocities are
            // adjusted as well.
            for (int lane = 0; lane < kRiffFxLane + 1; ++lane)
                for (const auto& n : content.getLane (lane).getNotes())
                    all.push_back (n);
            RiffNoteList changedNotes;
            std::vector<int> values;
            // Only notes whose value really changes are passed on, with both lists kept in the
            // same order.
            for (const auto& n : all)
                if (const int v = id == 12 ? roundedVelocity (n->velocity) : fixedVelocityLevel (n->velocity); v != n->velocity)
                {
                    changedNotes.push_back (n);
                    values.push_back (v);
                }
            if (! changedNotes.empty())
                edits.setNotesVelocities (changedNotes, values);
            refreshVelocityLane();
            selection.sendSelectionChanged();
            break;
        }
        case 16:
        case 17:
        {
            edits.beginTransaction (id == 16 ? "Expand Selected Notes" : "Restrict Selected Notes", true);
            const auto range = id == 16 ? edits.expandSelectedNotes (notes.getNotes()) : edits.restrictSelectedNotes (notes.getNotes());
            content.relinkStringNotes (range);
            selection.sendSelectionChanged();
            notesChanged();
            break;
        }
        // Numbers 18 to 31 are also what keyPressed produces; an unknown number only repaints.
        case 18: transposeSelectedNotes (1); break;
        case 20: transposeSelectedNotes (-1); break;
        case 19: transposeSelectedNotes (12); break;
        case 21: transposeSelectedNotes (-12); break;
        case 22: moveSelectedNotesToString (1); break;
        case 23: moveSelectedNotesToString (-1); break;
        case 24: moveSelectedNotesByGrid (-1); break;
        case 25: moveSelectedNotesByGrid (1); break;
        case 26: changeSelectedVelocity (1); break;
        case 28: changeSelectedVelocity (-1); break;
        case 27: changeSelectedVelocity (10); break;
        case 29: changeSelectedVelocity (-10); break;
        case 30: selectAdjacentNote (true); break;
        case 31: selectAdjacentNote (false); break;
        default: break;
    }
    // Runs after the transposition, so the first selected note sounds at its new pitch.
    if (id >= 18 && id <= 21 && shared.previewOnClick && ! notes.isEmpty())
        previewNote (notes.first(), true);
    repaint();
    repaintRuler();
}

void RiffMapBase::changeSelectedVelocity (int delta)
{
    auto& notes = selection.getSelectedNotes();
    if (notes.isEmpty())
        return;
    // Every step keeps each note within 1..127: velocity 0 would turn the note into a note-off.
    const auto& list = notes.getNotes();
    std::vector<int> values;
    bool any = false;
    for (const auto& n : list)
    {
        // Each note is limited on its own: adding 10 to 100 and 125 gives 110 and 127, so
        // differences shrink at the limits.
        values.push_back (juce::jlimit (1, 127, n->velocity + delta));
        any = any || values.back() != n->velocity;
    }
    // With all notes already at the limit no transaction is opened, which keeps empty steps out of
    // the undo history.
    if (! any)
        return;
    if (list.size() == 1)
    {
        edits.beginTransaction ("Change Note's Velocity", true);
        edits.setNoteVelocity (list.front(), values.front());
    }
    else
    {
        edits.beginTransaction ("Change Group Notes' Velocity", true);
        edits.setNotesVelocities (list, values);
    }
    repaint();
    refreshVelocityLane();
    selection.sendSelectionChanged();
}

void RiffMapBase::transposeSelectedNotes (int a)
{
    auto& notes = selection.getSelectedNotes();
    if (notes.isEmpty())
        return;
    const auto& list = notes.getNotes();
    // All or nothing: if one tone note would leave pitches 0..39, none moves, so the intervals
    // between the notes are preserved.
    for (const auto& n : list)
        if (n->isTone() && (n->pitchIndex + a < 0 || n->pitchIndex + a > 39))
            return;
    const auto now = nowMs();
    // Steps less than two seconds apart share a transaction, so a run of key presses is undone
    // together. The time restarts with each step. A mouse press, a change to a neighbouring note
    // or command 10 forces a new transaction.
    if (newPitchTransaction || now - pitchStepTime >= 2000)
    {
        edits.beginTransaction ("Change Notes' Pitch", true);
        newPitchTransaction = false;
    }
    else
        edits.beginTransaction ("Change Notes' Pitch", false);
    pitchStepTime = now;
    auto strings = riffer.planStringAssignment (list, a);
    relinkAndNotify (edits.moveNotesPitchOnStrings (list, std::move (strings), a, 0));

    if (auto* v = getViewport(); isPianoRoll && v != nullptr && (getHeight() > v->getHeight() || v->getViewPositionY() != 0))
    {
        // The view follows by no more than the distance the notes moved, until the outermost row
        // in that direction stands 10 pixels inside. With rows of 12 pixels, a view at 100 and the
        // top row at 10, one semitone up wants 100 but is limited to 12, so the view goes to 88.
        const int y = (a > 0 ? getRowBounds (39).getStart() : getRowBounds (0).getEnd()) - v->getViewPositionY();
        const int h = v->getHeight();
        int shift = y <= 9 ? 10 - y : y >= h - 10 ? h - y - 10 : 0;
        const int limit = std::abs (a) * getNoteHeight();
        shift = juce::jlimit (-limit, limit, shift);
        scrollToY (v->getViewPositionY() - shift);
    }
    repaint();
    repaintRuler();
    selection.sendSelectionChanged();
}

void RiffMapBase::moveSelectedNotesByGrid (int steps)
{
    auto& notes = selection.getSelectedNotes();
    if (steps == 0 || notes.isEmpty())
        return;
    const auto& list = notes.getNotes();
    const auto first = list.front(), last = list.back();
    const int g = gridTicks(), length = riffer.getRiffLengthTicks();
    int delta = steps * g;
    // The first note stops at tick 0: begin 50 with one step of 120 to the left moves the group by
    // only -50.
    if (first->begin + delta < 0)
        delta = -first->begin;
    // The last note never begins later than one grid step before the end.
    if (delta > 0 && delta + last->begin > length - g)
        delta = juce::jmax (0, length - g - last->begin);
    if (delta == 0)
        return;
    TickRange range;
    if (list.size() == 1)
    {
        edits.beginTransaction ("Move Note", true);
        range = edits.moveNoteX (first, delta);
    }
    else
    {
        edits.beginTransaction ("Move Notes", true);
        range = edits.moveNotesX (list, delta);
    }
    relinkAndNotify (range);
    refreshVelocityLane();
    // Uses the first note's begin after the move, so the view follows it.
    scrollToShowTick (first->begin);
    repaint();
    repaintRuler();
}

void RiffMapBase::selectAdjacentNote (bool previous)
{
    auto& notes = selection.getSelectedNotes();
    // Choosing another note ends a run of transpositions; the next one gets its own transaction.
    newPitchTransaction = true;
    if (notes.isEmpty())
        return;
    const auto& list = notes.getNotes();
    // Looks backwards from the first selected note and forwards from the last, within that note's
    // lane.
    const auto from = previous ? list.front() : list.back();
    const auto& lane = content.getLane (displayLaneOf (*from));
    RiffNotePtr found;
    for (const auto& n : lane.getNotes())
    {
        // Relies on the lane being ordered by begin: going back, the last match wins; going
        // forward, the first one ends the loop. Notes with the same begin are passed over.
        if (previous && n->begin < from->begin)
            found = n;
        if (! previous && n->begin > from->begin)
        {
            found = n;
            break;
        }
    }
    if (found == nullptr)
    {
        // At the end of a lane a group shrinks to its outer note, while a single note stays
        // selected without any further effect.
        if (list.size() > 1)
        {
            const auto keep = from;
            notes.selectOnly (keep);
            selection.sendSelectionChanged();
            edits.beginTransaction ("", true);
            repaint();
            refreshVelocityLane();
        }
        return;
    }
    notes.selectOnly (found);
    scrollToShowTick (found->begin);
    repaint();
    selection.sendSelectionChanged();
    edits.beginTransaction ("", true);
    refreshVelocityLane();
}

void RiffMapBase::setSelectedNotesProperty (int property, int value, bool absolute)
{
    lastGesture = property;
    auto& notes = selection.getSelectedNotes();
    if (notes.isEmpty())
        return;
    // The edits below may alter the selection's list, so the loop runs over a copy.
    const RiffNoteList list = notes.getNotes();
    const auto& first = list.front();
    int delta = 0;
    // The value is meant for the first note, and the others move by the same amount. If the first
    // goes from pitch 10 to 12, a note at 20 goes to 22, each limited to its own range.
    if (property == 1)
        delta = value - first->pitchIndex;
    else if (property == 4 || property == 8 || property == 9)
        delta = value - first->getProperty (property);
    TickRange range = TickRange::emptyRange();
    for (const auto& n : list)
    {
        auto* t = asToneNote (n.get());
        switch (property)
        {
            case 1:
                if (t != nullptr)
                    TickRange::unite (range, edits.setNotePitch (n, juce::jlimit (0, 39, n->pitchIndex + delta)));
                break;
            case 4:
            {
                // Absolute gives all notes the same velocity; otherwise the differences to the
                // first note are kept.
                const int v = absolute ? juce::jlimit (0, 127, value) : juce::jlimit (0, 127, n->velocity + delta);
                edits.setNoteVelocity (n, v);
                riffer.updateFromVelocity (n);
                break;
            }
            case 6:
                if (n->kind == KQRiffElementBase::fxKind)
                    edits.setFXNoteArticulation (n, juce::jlimit (0, 13, value));
                break;
            case 7:
                if (n->kind == KQRiffElementBase::legatoKind)
                {
                    const int type = juce::jlimit (0, 2, value);
                    edits.setLegatoType (n, type);
                    // A legato note's type and velocity belong together, so the velocity is
                    // corrected to fit the new type. Listeners hear of it only for the first note.
                    const int v = riffer.velocityForLegatoType (type, n->velocity);
                    if (v != n->velocity)
                    {
                        edits.setNoteVelocity (n, v);
                        if (n == first)
                            selection.sendSelectionChanged();
                    }
                }
                break;
            case 8:
                if (t != nullptr)
                {
                    const int f = t->fret + delta;
                    // A plain note takes the new fret only if its string allows it and is
                    // otherwise left alone. A harmonic is moved as a pitch change by the same
                    // amount.
                    if (t->articulation != 2)
                    {
                        if (riffer.isFretAllowed (t->string, f, false))
                            edits.setNoteFret (n, f);
                    }
                    else
                        TickRange::unite (range, edits.moveNotesXAndPitch ({ n }, delta, 0));
                }
                break;
            case 9:
                edits.setNoteOffVelocity (n, juce::jlimit (0, 127, n->getProperty (RiffNoteProperty::offVelocity) + delta));
                break;
            case 10:
                edits.setNoteSlideOutType (n, value);
                TickRange::unite (range, spanOf (*n));
                break;
            case 11:
                if (t != nullptr)
                {
                    const int a = juce::jlimit (0, 4, value);
                    const bool wasHarmonic = t->articulation == 2;
                    edits.setNoteArticulation (n, a);
                    if (a == 2)
                    {
                        // Becoming a harmonic places the note anew: a candidate string is used if
                        // the pitch allows one, otherwise string 0, and the pitch index is passed
                        // as the fret. A slide-out is removed.
                        const int p = t->pitchIndex;
                        const int s = riffer.isFretAllowed (0, p, true) ? juce::jmax (0, harmonicStringCandidate (p + 38, 0)) : 0;
                        TickRange::unite (range, edits.forceNotesStringAndFret ({ n }, { s }, { p }));
                        edits.setNoteSlideOutType (n, 0);
                    }
                    else
                    {
                        // A former harmonic has to find an ordinary string and fret for its pitch;
                        // without one it stays where it is.
                        if (wasHarmonic)
                        {
                            const auto [s, f] = content.chooseStringAndFret (riffer, t->getMidiNote(), t->begin, n);
                            if (s >= 0)
                                TickRange::unite (range, edits.forceNotesStringAndFret ({ n }, { s }, { f }));
                        }
                        // Articulation 0 goes with velocities below 126 and articulation 1 with
                        // 126 and above, so a velocity on the wrong side is set to 80 or 127.
                        if (a == 0 && t->velocity >= 126)
                            edits.setNoteVelocity (n, 80);
                        else if (a == 1 && t->velocity < 126)
                            edits.setNoteVelocity (n, 127);
                    }
                }
                break;
            default: break;
        }
    }
    if (property == 4)
        selection.sendSelectionChanged();
    if (property == 10 || property == 1 || property == 11)
        content.relinkStringNotes (range);
    repaintRuler();
    repaint();
    notesChanged();
}

void RiffMapBase::setLoopFromSelection()
{
    const auto& notes = selection.getSelectedNotes();
    const auto& chords = selection.getSelectedChordBlocks();
    if (notes.isEmpty() && chords.isEmpty())
        return;
    // The loop covers notes and chord blocks together, from the earliest begin to the latest end;
    // a range shorter than one tick sets nothing.
    TickRange range = notes.getTickRange();
    TickRange::unite (range, chords.getTickRange());
    if (range.isEmpty() || range.length() < 1)
        return;
    riffer.setLoopRange (range.start, range.end);
    if (ruler != nullptr)
    {
        ruler->copyLoopRangeFromRiffer();
        ruler->repaint();
    }
}

//==============================================================================
bool RiffMapBase::keyPressed (const juce::KeyPress& key)
{
    // Keys are refused while a mouse button is down, so that no command changes the notes a drag
    // is working on.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return false;
    const auto mods = key.getModifiers();
    const bool ctrl = mods.isCommandDown() || mods.isCtrlDown();
    const bool shift = mods.isShiftDown();
    const bool alt = tools.isAltDown() || mods.isAltDown();
    const int code = key.getKeyCode();
    const auto letter = juce::CharacterFunctions::toUpperCase (key.getTextCharacter());
    // Compares the typed character and the key code in both cases, because with modifiers held the
    // character may not be the plain letter.
    auto is = [&] (char c) { return letter == (juce::juce_wchar) c || code == (int) c || code == (int) (c + 32); };

    if (is ('G'))
    {
        zoomOut();
        return true;
    }
    if (is ('H'))
    {
        zoomIn();
        return true;
    }
    if (is ('L'))
    {
        // Without Alt the key is reported as unused and can go on to other handlers.
        if (! alt)
            return false;
        performCommand (11);
        return true;
    }
    if (is ('P'))
    {
        setLoopFromSelection();
        return true;
    }
    // 0 stands for no command. Ctrl with left or right transposes, with up or down changes the
    // velocity; Shift enlarges those steps. Shift alone moves by the grid or, vertically, by an
    // octave in the piano roll and by a string in the other map.
    int id = 0;
    if (code == juce::KeyPress::leftKey)
        id = ctrl ? (shift ? 21 : 20) : shift ? 24 : (alt ? 0 : 30);
    else if (code == juce::KeyPress::rightKey)
        id = ctrl ? (shift ? 19 : 18) : shift ? 25 : (alt ? 0 : 31);
    else if (code == juce::KeyPress::upKey)
        id = ctrl ? (shift ? 27 : 26) : shift ? (isPianoRoll ? 19 : 22) : (isPianoRoll ? 18 : 0);
    else if (code == juce::KeyPress::downKey)
        id = ctrl ? (shift ? 29 : 28) : shift ? (isPianoRoll ? 21 : 23) : (isPianoRoll ? 20 : 0);
    if (id == 0)
        return false;
    performCommand (id);
    return true;
}

void RiffMapBase::buildContextMenu()
{
    menu.clear();
    menu.setLookAndFeel (getLookAndFeelV1());
    const bool notesSelected = ! selection.getSelectedNotes().isEmpty();
    const bool clipboard = ! selection.isClipboardEmpty();
    struct Entry
    {
        int id;
        const char* key;
        int icon;
        int enabled;   // 0 always, 1 notes selected, 2 clipboard
    };
    static constexpr Entry entries[] = {
        { 1, "__RiffUndo", 20, 0 },           { 2, "__RiffRedo", 21, 0 },         { 3, "__RiffCutWin", 22, 1 },
        { 4, "__RiffCopyWin", 23, 1 },        { 5, "__RiffDupWin", 24, 1 },       { 6, "__RiffPasteWin", 25, 2 },
        { 7, "__RiffDelWin", 26, 1 },         { 8, "__RiffClrAllWin", 27, 0 },    { 10, "__RiffSelAllWin", 29, 0 },
        { 11, "__RiffDeoverlapWin", 30, 0 },  { 12, "__RiffVelRound", 31, 0 },    { 13, "__RiffVelFixed", 32, 0 },
        { 14, "__RiffNoteOnRound", 33, 0 },   { 15, "__RiffNoteOffRound", 34, 0 }, { 16, "__RiffLegatoTool", 35, 0 },
        { 17, "__RiffRestrictTool", 36, 0 },
    };
    const auto& images = getRifferImages();
    for (const auto& e : entries)
    {
        juce::PopupMenu::Item item (juce::translate (e.key));
        item.itemID = e.id;
        // The rule comes from the entry: always on, only with selected notes, or only with
        // something in the clipboard.
        item.isEnabled = e.enabled == 0 || (e.enabled == 1 ? notesSelected : clipboard);
        if (const auto& image = images[(size_t) e.icon]; image.isValid())
        {
            auto drawable = std::make_unique<juce::DrawableImage>();
            drawable->setImage (image);
            item.image = std::move (drawable);
        }
        menu.addItem (std::move (item));
        if (e.id == 2 || e.id == 8)
            menu.addSeparator();
    }
}

void RiffMapBase::showContextMenu()
{
    if (const auto n = tools.noteUnderMouse; n != nullptr)
    {
        // With Ctrl or Shift a right click only toggles the note, and no menu appears.
        if (tools.isCtrlOrShiftDown())
        {
            selection.selectNote (! n->selected, false, n);
            selection.sendSelectionChanged();
            repaint();
            return;
        }
        // A plain right click on an unselected note selects it first, so the menu's commands apply
        // to the note under the pointer.
        if (! n->selected)
            selection.selectNote (true, true, n);
        selection.sendSelectionChanged();
        repaint();
    }
    buildContextMenu();
    // The menu answers later, when the map may already have been deleted; the pointer is then null
    // and the answer is dropped.
    juce::Component::SafePointer<RiffMapBase> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withStandardItemHeight (27)
                            .withMousePosition(),
                        [safe] (int result)
                        {
                            if (safe != nullptr)
                                safe->handleMenuResult (result);
                        });
}

void RiffMapBase::handleMenuResult (int id)
{
    // Numbers from 100 select an edit tool, 103 meaning tool 3. From 11 on the map handles the
    // command itself, and lower ones go to the shared handler, which also receives the 0 of a
    // dismissed menu.
    if (id >= 100)
    {
        if (shared.setEditTool)
            shared.setEditTool (id % 100);
    }
    else if (id >= 11)
        performCommand (id);
    else if (shared.performMenuCommand)
        shared.performMenuCommand (id);
    repaint();
    selection.sendSelectionChanged();
}

//==============================================================================
void RiffMapBase::sendNote (bool on, int key, int velocity)
{
    // Ignoring keys outside 0..127 lets callers pass -1 for no key.
    if (shared.controller == nullptr || key < 0 || key > 127)
        return;
    shared.controller->postUiMidiMessage (makeUiNoteMessage (on, key, juce::jlimit (0, 127, velocity), UiMidiSource::panelButton));
}

void RiffMapBase::previewNote (const RiffNotePtr& note, bool timed)
{
    if (note == nullptr || note->muted || ! shared.previewOnClick)
        return;
    const int v = note->velocity;
    if (note->kind == KQRiffElementBase::fxKind)
    {
        const int k = note->getKeyNumber();
        // Released first, so a key that still sounds from an earlier preview is struck again.
        sendNote (false, k, v);
        sendNote (true, k, v);
    }
    else if (note->kind == KQRiffElementBase::legatoKind)
    {
        const int k = note->getKeyNumber();
        // A legato key is pressed and released at once, without waiting for a timer or the mouse.
        sendNote (true, k, v);
        sendNote (false, k, v);
    }
    else if (auto* t = asToneNote (note.get()))
    {
        // The key still sounding from a press is released first (while the riff plays its own notes go on, and
        // the press's key is released at mouse-up instead).
        if (! shared.playing && soundingPreviewKey > 0)
        {
            sendNote (false, soundingPreviewKey, 80);
            soundingPreviewKey = -1;
        }
        // The articulation's key is held around the note: pressed before it and released after it
        // was struck. -1 means that the slot holds no note message.
        const auto& ks = t->messages[KQRiffToneNote::articulationOnSlot];
        const int ksKey = ks.isNoteOnOrOff() ? ks.getNoteNumber() : -1;
        const int ksVelocity = ks.isNoteOnOrOff() ? ks.getVelocity() : 0;
        if (ksKey >= 0)
            sendNote (true, ksKey, ksVelocity);
        // No slide-out leaves its slot on key 0, which is no key switch.
        const auto& slide = t->messages[KQRiffToneNote::slideOutOnSlot];
        if (t->articulation != 2 && t->slideOutType != 0 && slide.isNoteOnOrOff() && slide.getVelocity() != 0)
        {
            sendNote (true, slide.getNoteNumber(), slide.getVelocity());
            sendNote (false, slide.getNoteNumber(), slide.getVelocity());
        }
        const int n = t->getKeyNumber();
        // A timed preview ends by its timer; only the press's key waits for the release.
        if (! timed)
            soundingPreviewKey = n;
        sendNote (true, n, v);
        if (ksKey >= 0)
            sendNote (false, ksKey, ksVelocity);
    }
    // A timed preview takes the first free slot, so several keys can ring out independently, each
    // for 250 milliseconds.
    if (timed)
        for (int i = 0; i < (int) previewKeys.size(); ++i)
            if (! isTimerRunning (i))
            {
                previewKeys[(size_t) i] = note->getKeyNumber();
                startTimer (i, 250);
                break;
            }
}

void RiffMapBase::timerCallback (int id)
{
    if (id < 0 || id >= (int) previewKeys.size())
        return;
    // The timers repeat by nature, so the slot is stopped first and serves one note-off only.
    stopTimer (id);
    sendNote (false, previewKeys[(size_t) id], 80);
    previewKeys[(size_t) id] = -1;
}

//==============================================================================
juce::MouseCursor RiffMapBase::getMouseCursor()
{
    // Panning overrides the tool's cursor until the button is released.
    if (panning)
        return panCursor;
    return makeEditToolCursor (getEditToolImages(), tools.getEffectiveTool(), cursorScale);
}

std::unique_ptr<juce::AccessibilityHandler> RiffMapBase::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

//==============================================================================
juce::Rectangle<float> RiffMapBase::noteRect (const KQRiffNote& note) const
{
    const auto rows = getLaneNoteBounds (displayLaneOf (note));
    const float x = scale.tickToX (note.begin);
    // At least one pixel wide, so very short notes remain visible at a low zoom.
    const float w = juce::jmax (1.0f, (float) (note.end - note.begin) * scale.pixelsPerTick);
    return { x, (float) rows.getStart(), w, (float) rows.getLength() };
}

RiffMapBase::VisibleSpan RiffMapBase::visibleSpan (juce::Graphics& g) const
{
    const auto clip = g.getClipBounds();
    VisibleSpan s;
    // The clip is widened outwards to multiples of 10 horizontally and 12 vertically: 37..101
    // becomes 30..110. The extra tick at the right makes up for xToTick cutting off fractions.
    s.left = clip.getX() < 10 ? 0 : clip.getX() / 10 * 10;
    s.right = juce::jmin (getWidth(), (clip.getRight() + 9) / 10 * 10);
    s.top = clip.getY() / 12 * 12;
    s.bottom = juce::jmin (getHeight(), (clip.getBottom() + 11) / 12 * 12);
    s.tickStart = juce::jmax (0, scale.xToTick ((float) s.left));
    s.tickEnd = juce::jmin (riffer.getRiffLengthTicks(), scale.xToTick ((float) s.right) + 1);
    return s;
}

void RiffMapBase::paintStatic (juce::Graphics& g, const VisibleSpan& span)
{
    // The background, rows and grid change only with the scale, the view and the theme: a drag or the play
    // cursor repaints a band, which is taken from the cache of the whole view.
    const auto clip = g.getClipBounds();
    auto* v = getViewport();
    const juce::Rectangle<int> view = v != nullptr ? juce::Rectangle<int> (v->getViewPositionX(), v->getViewPositionY(), v->getWidth(), v->getHeight())
                                                           .getIntersection (getLocalBounds())
                                                     : getLocalBounds();
    // The cache holds only for the same scale, theme and map height, and only if it covers the
    // whole clip.
    const bool valid = staticCache.isValid() && staticCacheScale == scale.pixelsPerTick && staticCacheDark == shared.darkTheme
                       && staticCacheHeight == getHeight() && staticCacheArea.contains (clip);
    // A paint of the whole view (zoom, scroll) draws the layer itself: copying it from the cache would cost as much
    // as drawing it. The cache is made when a part of the view is painted first.
    if (! valid && view.contains (clip) && ! view.isEmpty() && clip != view)
    {
        // The picture is kept as long as the view's size stays the same, and just painted over.
        if (! staticCache.isValid() || staticCache.getBounds().getWidth() != view.getWidth()
            || staticCache.getBounds().getHeight() != view.getHeight())
            staticCache = juce::Image (juce::Image::RGB, view.getWidth(), view.getHeight(), false);
        juce::Graphics cg (staticCache);
        cg.setOrigin (-view.getPosition());
        cg.reduceClipRegion (view);
        juce::Image::BitmapData pixels (staticCache, juce::Image::BitmapData::readWrite);
        // While this is set, paintGridLines writes into the cache's pixels. It has to be cleared
        // before `pixels` goes out of scope, since it points to it.
        gridTarget = { &pixels, view.getPosition(), view };
        paintRows (cg, view.getX(), view.getRight(), view.getY(), view.getBottom());
        gridTarget = {};
        staticCacheArea = view;
        staticCacheScale = scale.pixelsPerTick;
        staticCacheDark = shared.darkTheme;
        staticCacheHeight = getHeight();
    }
    // Tested again because the cache may have been renewed just above.
    if (staticCache.isValid() && staticCacheArea.contains (clip) && staticCacheScale == scale.pixelsPerTick
        && staticCacheDark == shared.darkTheme && staticCacheHeight == getHeight())
    {
        g.drawImageAt (staticCache, staticCacheArea.getX(), staticCacheArea.getY());
        return;
    }
    // Drawn without the cache, but inside a stamping paint the grid lines can still go straight
    // into the frame.
    if (stamping)
        gridTarget = stampTarget;
    paintRows (g, span.left, span.right, span.top, span.bottom);
    gridTarget = {};
}

void RiffMapBase::paint (juce::Graphics& g)
{
    const auto span = visibleSpan (g);
    const auto area = g.getClipBounds().getIntersection (getLocalBounds());
    // A snapshot of a whole long riff paints as shapes rather than into a frame of that size.
    stamping = stampsAllowed && ! area.isEmpty() && (juce::int64) area.getWidth() * area.getHeight() <= 4096 * 2048
               && NoteStamps::canStamp (g);
    if (! stamping)
    {
        paintStatic (g, span);
        paintAboveStatic (g, span);
        return;
    }
    // The clip's part of the map is painted into a frame whose pixels the note stamps blend into, then drawn once.
    if (frame.getWidth() < area.getWidth() || frame.getHeight() < area.getHeight())
        frame = juce::Image (juce::Image::RGB, juce::jmax (frame.getWidth(), area.getWidth()), juce::jmax (frame.getHeight(), area.getHeight()), false);
    {
        juce::Graphics fg (frame);
        fg.setOrigin (-area.getPosition());
        fg.reduceClipRegion (area);
        juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);
        // Points to the local pixel access and is cleared at the end of the block; stamps may be
        // drawn only in between.
        stampTarget = { &pixels, area.getPosition(), area };
        paintStatic (fg, span);
        paintAboveStatic (fg, span);
        stampTarget = {};
    }
    // Reset so that a later call outside this paint does not try to stamp without a target.
    stamping = false;
    g.drawImageAt (frame, area.getX(), area.getY());
}

void RiffMapBase::paintDynamic (juce::Graphics& g, const VisibleSpan& span)
{
    notesPainted = 0;
    g.setFont (labelFont);
    // The order sets what lies on top: unselected notes, selected ones, overlap bands, the drag
    // rectangle and finally the split line. At a zoom of 0.2 or less the bands are left out.
    paintNotes (g, span.tickStart, span.tickEnd, span.top, span.bottom);
    paintSelectedNotes (g, span.tickStart, span.tickEnd);
    if (scale.zoom > 0.2f)
        paintOverlapBands (g, (float) span.tickStart, (float) span.tickEnd, span.top, span.bottom);
    paintRubberBand (g);
    paintSplitLine (g);
}

void RiffMapBase::paintGridLines (juce::Graphics& g, int yTop, int yBottom)
{
    if (ruler == nullptr || yTop >= yBottom)
        return;
    const bool dark = shared.darkTheme;
    const float h = (float) (yBottom - yTop);
    const auto draw = [&] (const std::vector<float>& xs, juce::uint32 colour)
    {
        if (gridTarget.pixels != nullptr)
        {
            // Straight into the RGB picture: the renderer fills a one-pixel column row by row.
            const auto pixel = juce::Colour (colour).getPixelARGB();
            // Writing pixels directly bypasses the renderer's clipping, so rows and columns are
            // limited here by hand.
            const int top = juce::jmax (yTop, gridTarget.clip.getY()), bottom = juce::jmin (yBottom, gridTarget.clip.getBottom());
            for (auto x : xs)
            {
                const int column = (int) std::floor (x);
                if (column < gridTarget.clip.getX() || column >= gridTarget.clip.getRight())
                    continue;
                auto* line = gridTarget.pixels->getPixelPointer (column - gridTarget.origin.x, top - gridTarget.origin.y);
                // The cast requires an RGB picture; the static cache and the frame are both
                // created in that format.
                for (int y = top; y < bottom; ++y, line += gridTarget.pixels->lineStride)
                    reinterpret_cast<juce::PixelRGB*> (line)->set (pixel);
            }
            return;
        }
        g.setColour (juce::Colour (colour));
        for (auto x : xs)
            g.fillRect (std::floor (x), (float) yTop, 1.0f, h);
    };
    // Grid first, then beats, then bars, so that where lines coincide the bar's colour remains.
    draw (ruler->getGridXs(), dark ? 0xff373737 : 0xffb8bec0);
    draw (ruler->getBeatMarkXs(), dark ? 0xff3c3c3c : 0xffa6abae);
    draw (ruler->getBarXs(), dark ? 0xff484848 : 0xff898f91);
}

void RiffMapBase::paintNotes (juce::Graphics& g, int tickStart, int tickEnd, int yTop, int yBottom)
{
    const auto clip = g.getClipBounds();
    for (int lane : shownLanes())
    {
        const auto rows = getLaneNoteBounds (lane);
        // Lanes outside the painted rows are passed over before their notes are searched.
        if (rows.getEnd() <= yTop || rows.getStart() >= yBottom || rows.getEnd() <= clip.getY() || rows.getStart() >= clip.getBottom())
            continue;
        content.getLane (lane).forEachNoteInRange ([&] (const RiffNotePtr& n)
                                                   {
                                                       // Selected notes are left for paintSelectedNotes,
                                                       // which draws them above their neighbours.
                                                       if (! n->selected)
                                                           paintNote (g, *n, rows);
                                                   },
                                                   TickRange { tickStart, juce::jmax (tickStart, tickEnd) }, true);
    }
}

void RiffMapBase::paintSelectedNotes (juce::Graphics& g, int tickStart, int tickEnd)
{
    const TickRange visible { tickStart, juce::jmax (tickStart + 1, tickEnd) };
    for (const auto& n : selection.getSelectedNotes().getNotes())
    {
        // The end counts as visible, and a note whose end lies before its begin is treated as a
        // point at its begin.
        if (! (n->begin < visible.end && visible.start <= juce::jmax (n->begin, n->end)))
            continue;
        if (! isPianoRoll && ! n->isTone())
        {
            paintNote (g, *n, getLaneNoteBounds (n->getLane (false)));
            continue;
        }
        const auto rows = getLaneNoteBounds (displayLaneOf (*n));
        paintNote (g, *n, rows);
        if (isPianoRoll)
            continue;
        // Only the map with string rows lightens overlaps here, limited to the selected note's own
        // span. In the piano roll paintOverlapBands does so for all lanes.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        const auto span = TickRange::make (n->begin, n->end);
        for (const auto& r : content.getLane (displayLaneOf (*n)).getOverlaps().getRanges())
        {
            const int s = juce::jmax (r.getStart(), span.start), e = juce::jmin (r.getEnd(), span.end);
            if (e > s)
                g.fillRect (scale.tickToX (s), (float) rows.getStart(), (float) (e - s) * scale.pixelsPerTick, (float) rows.getLength());
        }
    }
}

void RiffMapBase::paintOverlapBands (juce::Graphics& g, float tickStart, float tickEnd, int yTop, int yBottom)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    // String lanes are left out in the map with string rows, because their overlaps are marked on
    // the selected notes only.
    const int firstLane = isPianoRoll ? 0 : kRiffLegatoLane;
    for (int lane = firstLane; lane <= kRiffFxLane; ++lane)
    {
        const auto rows = getLaneNoteBounds (lane);
        if (rows.getEnd() <= yTop || rows.getStart() >= yBottom)
            continue;
        for (const auto& r : content.getLane (lane).getOverlaps().getRanges())
            if ((float) r.getEnd() >= tickStart && (float) r.getStart() <= tickEnd)
                g.fillRect (scale.tickToX (r.getStart()), (float) rows.getStart(), (float) r.getLength() * scale.pixelsPerTick,
                            (float) rows.getLength());
    }
}

void RiffMapBase::paintSplitLine (juce::Graphics& g)
{
    if (tools.getEffectiveTool() != EditTool::Split || cellUnderMouse.tick < 0)
        return;
    int tick = cellUnderMouse.tick;
    // Rounded as in splitSelectedNotes, so the line shows where the cut would fall.
    if (riffer.snapToGrid)
        tick = nearestInt ((double) tick / gridTicks()) * gridTicks();
    g.setColour (kHighlightColour);
    g.fillRect (scale.tickToX (tick), 0.0f, 1.0f, (float) getHeight());
}

void RiffMapBase::paintNote (juce::Graphics& g, const KQRiffNote& note, juce::Range<int> rows)
{
    const float x = scale.tickToX (note.begin);
    const float w = juce::jmax (1.0f, (float) (note.end - note.begin) * scale.pixelsPerTick);
    const juce::Rectangle<float> r (x, (float) rows.getStart(), w, (float) rows.getLength());
    // One pixel of tolerance lets an outline at the edge of the clip still be drawn.
    if (! g.getClipBounds().toFloat().intersects (r.expanded (1.0f)))
        return;
    ++notesPainted;
    paintNoteBody (g, note, r);
    if (note.isTone())
    {
        // Mode 6 hides the labels of tone notes; FX notes keep their abbreviation in any mode.
        if (shared.labelMode != 6)
        {
            g.setColour (juce::Colours::white);
            paintNoteLabel (g, getNoteLabel (note), r.getX(), r.getY(), r.getWidth(), r.getHeight());
        }
    }
    else if (note.kind == KQRiffElementBase::fxKind)
    {
        const int a = juce::jlimit (0, 13, fxArticulationOf (note));
        g.setColour (juce::Colours::white);
        paintNoteLabel (g, kFxNoteAbbrevs[a], r.getX(), r.getY(), r.getWidth(), r.getHeight());
    }
    else if (note.kind == KQRiffElementBase::legatoKind && r.getWidth() >= 8.0f)
    {
        const auto image = RifferImages::legatoType (note.getProperty (RiffNoteProperty::legatoType));
        if (image.isValid())
        {
            // The picture is drawn at half its pixel size.
            const int iw = image.getWidth() / 2, ih = image.getHeight() / 2;
            const int top = rows.getStart() + (rows.getLength() - ih / 2) / 2 > rows.getStart()
                                ? rows.getStart() + (rows.getLength() - ih) / 2
                                : rows.getStart();
            g.drawImage (image, (int) std::ceil (r.getX() + 1.0f), top, iw, ih, 0, 0, image.getWidth(), image.getHeight());
        }
    }
}

void RiffMapBase::paintNoteLabel (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h)
{
    // Below 6 pixels no label fits beside the 3-pixel inset.
    if (w < 6.0f || text.isEmpty())
        return;
    const juce::Rectangle<float> box (x + 3.0f, y + 1.0f, w - 3.0f, h - 2.0f);
    // A stamp is tried first; if it cannot be used, the text is drawn normally, no wider than the
    // note.
    if (! stamping || ! stamps->drawLabel (stampTarget, text, juce::Colours::white, box))
        g.drawText (text, box.withWidth (juce::jmin (labelFont.getStringWidthFloat (text), box.getWidth())), juce::Justification::centredLeft, false);
}

void RiffMapBase::paintNoteBody (juce::Graphics& g, const KQRiffNote& note, juce::Rectangle<float> r)
{
    const bool playingHighlight = shared.playing && shared.playTick >= note.begin && shared.playTick <= note.end;
    const bool glow = shared.darkTheme && (note.selected || playingHighlight);
    // Kept before the bar is shortened, so the glow surrounds the note's full length.
    const auto glowRect = r;
    bool rightLinked = false, leftLinked = false;
    if (const auto* t = asToneNote (&note); t != nullptr && r.getWidth() >= 16.0f)
    {
        const auto* next = t->nextLinked;
        // A link counts only if the next note begins inside this one and more than 2 ticks before
        // its end. A note from 0 to 480 is then drawn only up to a follower at 400, while one
        // beginning at 479 is ignored.
        if (next != nullptr && ! (next->begin > t->begin && next->begin < t->end - 2))
            next = nullptr;
        const auto* prev = t->prevLinked;
        if (prev != nullptr && ! (prev->begin <= t->begin && prev->end > t->begin + 2))
            prev = nullptr;
        if (next != nullptr)
        {
            rightLinked = true;
            r.setRight (juce::jmax (r.getX() + 1.0f, scale.tickToX (next->begin)));
        }
        // The left link needs an overlapping predecessor that has a slide-out as well.
        leftLinked = prev != nullptr && prev->slideOutType != 0;
    }
    NoteBarStyle style;
    // The first match wins: muted, playing, string colour in the piano roll, and otherwise the
    // velocity colour.
    if (note.muted)
        style.fill = juce::Colour (0xff787878);
    else if (playingHighlight)
        style.fill = kHighlightColour;
    else if (isPianoRoll && shared.colourByString && note.isTone() && note.string >= 0 && note.string < 4)
        style.fill = juce::Colour (kStringColours[(size_t) note.string]);
    else
        style.fill = velocityColour (note.velocity);
    style.outline = note.selected ? kHighlightColour : juce::Colours::black.withAlpha ((juce::uint8) 0x80);
    style.height = (int) r.getHeight();
    style.glow = glow;
    // Corners are rounded only if both radii and 2 more pixels fit into the width.
    style.rounded = r.getWidth() >= 2.0f * noteBarRadius (r.getHeight()) + 2.0f;
    style.leftLinked = leftLinked;
    style.rightLinked = rightLinked;
    style.slant = juce::jmin (8.0f, r.getWidth() / 3.0f);
    if (! stamping || ! stamps->drawBar (stampTarget, r, glowRect, style))
        paintNoteBar (g, r, glowRect, style);
}

void RiffMapBase::repaintSelectionBand()
{
    juce::Range<int> band;
    bool any = false;
    for (const auto& n : selection.getSelectedNotes().getNotes())
    {
        const auto r = noteRect (*n).getSmallestIntegerContainer();
        // The 8 pixels on either side leave room for what is drawn beyond the note's rectangle.
        const juce::Range<int> xr (r.getX() - 8, r.getRight() + 8);
        band = any ? band.getUnionWith (xr) : xr;
        any = true;
    }
    // The held note is added separately, as it need not be part of the selection.
    if (dragNote != nullptr)
    {
        const auto r = noteRect (*dragNote).getSmallestIntegerContainer();
        const juce::Range<int> xr (r.getX() - 8, r.getRight() + 8);
        band = any ? band.getUnionWith (xr) : xr;
        any = true;
    }
    // The previous band is included to wipe the notes from where they were: 92..208 before and
    // 142..258 now repaint 92..258, over the full height.
    const auto damage = lastSelectionBand.isEmpty() ? band : band.getUnionWith (lastSelectionBand);
    lastSelectionBand = band;
    if (! any && damage.isEmpty())
    {
        repaint();
        return;
    }
    repaint (damage.getStart(), 0, damage.getLength(), getHeight());
}
