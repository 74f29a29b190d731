/*
 * Paints a riff's chord blocks as a lane and turns mouse actions on them into edits. Mouse
 * movement records the hovered block in the tool manager, plus flags for a near begin or end edge;
 * a press reads both and, with the effective tool, decides whether to add, select, resize, erase,
 * split or glue. Edge drags go to the edit controller as they happen, while body drags change the
 * blocks' spans directly and mouse-up replays the net shift as edits. The free functions at the
 * end settle overlaps such a move would cause.
 */
#include "ui/riffer/ChordComponent.h"

#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <cmath>

namespace
{
const juce::Colour kLaneBackground { 0xff000000 };
const juce::Colour kBlockFill { 0xff323232 }, kBlockFillLit { 0xff4b4b4b };
const juce::Colour kBlockOutline { 0xff787878 }, kBlockOutlineLit { 0xffb4b4b4 }, kBlockOutlineSelected { 0xffecb000 };

/** Half away from zero, as the lane rounds to grid lines. */
int roundAway (double v) noexcept { return (int) std::lround (v); }
// Grid 120 takes 250 to 240. Negative ticks round towards zero, -50 to 0 and -130 to -120, and the
// callers clamp what is still below zero. The grid must not be 0.
int snapDown (int tick, int grid) noexcept { return tick - tick % grid; }
} // namespace

// The tool manager and the selection may be null: the lane then still paints, but hovering or
// pressing does nothing.
ChordComponent::ChordComponent (KQRiffer& r, RiffHorizontalScale& s, NoteEditToolManager* tm, SortedSelectedElements* sel)
    : RiffHorizontalComponent (r, s), content (r.getContent()), edits (r.getEditController()), toolManager (tm), selection (sel)
{
    contextMenu.setLookAndFeel (getLookAndFeelV1());
    // The ids 1 and 2 are what handleMenuResult tells apart; a menu closed without a choice gives
    // 0 and matches neither.
    contextMenu.addItem (1, juce::translate ("__RiffSelChords"), true, false);
    contextMenu.addItem (2, juce::translate ("__RiffApplyChordsToAllSelected"), true, false);
    setTitle (juce::translate ("__chordLane"));
    setOpaque (true);
}

ChordComponent::~ChordComponent() = default;

// Relies on the blocks being sorted by begin: the search ends at the first block that starts after
// the tick. In a gap the answer is null.
ChordBlockPtr ChordComponent::blockAtTick (int tick) const
{
    for (const auto& b : content.getChordBlocks())
    {
        if (b->begin > tick)
            break;
        if (b->contains (tick))
            return b;
    }
    return nullptr;
}

//==============================================================================
void ChordComponent::paint (juce::Graphics& g)
{
    const int x = getX();
    const int parentWidth = getParentComponent() != nullptr ? getParentComponent()->getWidth() : getWidth();
    // x is the lane's offset in its parent, negative when scrolled. The visible strip is widened
    // to whole tens: x = -237 in an 800 px parent gives start 230 and end 1040.
    int start = (-x / 10) * 10;
    if (start < 10)
        start = 0;
    const int end = juce::jmin (getWidth(), ((parentWidth - x) / 10 + 1) * 10);
    g.setColour (kLaneBackground);
    g.fillRect (start, 0, juce::jmax (0, end - start), getHeight());

    // The lower limit keeps the divisions below finite when the scale is 0.
    const float ppt = juce::jmax (1.0e-6f, scale.pixelsPerTick);
    // Tick 0 lies 10 px into the lane, so that margin comes off before pixels are turned into
    // ticks.
    const int t0 = (int) ((float) (start - 10) / ppt);
    const int t1 = juce::jmax (t0, (int) ((float) (end - 10) / ppt));
    const bool playing = riffer.isPlaying();
    const int playTick = riffer.getPlayer().getCurrentTick();
    blocksPainted = 0;
    for (const auto& b : content.getChordBlocks())
    {
        // The sort order allows a stop at the first block past the strip; blocks that end before
        // it have to be skipped one by one.
        if (b->begin >= t1)
            break;
        if (b->end <= t0)
            continue;
        // A block lights up under the mouse, or while the playing position is inside it. The end
        // tick is exclusive, so of two touching blocks the later one is lit at the border.
        const bool lit = (toolManager != nullptr && toolManager->chordBlockUnderMouse == b)
                         || (playing && b->begin <= playTick && playTick < juce::jmax (b->begin, b->end));
        paintBlock (g, *b, lit);
        ++blocksPainted;
    }
    paintRubberBand (g);
}

void ChordComponent::paintBlock (juce::Graphics& g, const ChordBlock& b, bool lit) const
{
    // The 10 px margin plus 1 and the 2 px off the width leave a pixel free on both sides. At 0.1
    // px a tick, a block from 0 to 960 spans 10 to 106 and is filled from 11 to 105.
    const float x0 = (float) b.begin * scale.pixelsPerTick + 11.0f;
    const float w = (float) (b.end - b.begin) * scale.pixelsPerTick - 2.0f;
    g.setColour (b.selected || lit ? kBlockFillLit : kBlockFill);
    g.fillRoundedRectangle (x0, 1.0f, juce::jmax (0.0f, w), 18.0f, 3.0f);
    g.setColour (b.selected ? kBlockOutlineSelected : lit ? kBlockOutlineLit : kBlockOutline);
    g.drawRoundedRectangle (x0 + 0.5f, 1.5f, juce::jmax (w - 1.0f, 0.0f), 17.0f, 3.0f, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (getFont (kFontDinRegular16));
    // In a block less than 2 px wide the inset takes up the whole width, and a negative width
    // cancels out to 0, so no name is drawn.
    const float inset = juce::jmin (w, 2.0f);
    const auto area = juce::Rectangle<float> (x0 + inset, 1.0f, juce::jmax (0.0f, w - inset), 18.0f);
    if (area.getWidth() > 0.0f)
        g.drawText (b.chord.getName(), area, juce::Justification::centredLeft, true);
}

//==============================================================================
void ChordComponent::updateHover (juce::Point<float> position)
{
    if (toolManager == nullptr)
        return;
    const int tick = tickAt (position.x);
    // Kept to compare with the new block at the end, so that moving within one block causes no
    // repaint.
    const auto old = toolManager->chordBlockUnderMouse;
    toolManager->chordBlockUnderMouse = blockAtTick (tick);
    const auto& b = toolManager->chordBlockUnderMouse;
    const int tool = toolManager->getEffectiveTool();
    const bool wasAtEdge = atBeginEdge || atEndEdge;
    bool edgesApply = false;
    atBeginEdge = atEndEdge = false;
    if (b != nullptr && (tool == EditTool::Select || tool == EditTool::Draw))
    {
        edgesApply = true;
        // An edge counts within 8 px of the mouse and the nearer one wins, a tie going to the
        // begin. On a block spanning 110 to 120, x = 115 is 5 px from both and takes the begin
        // edge.
        const float dEnd = std::abs (position.x - ((float) b->end * scale.pixelsPerTick + 10.0f));
        const float dBegin = std::abs (position.x - ((float) b->begin * scale.pixelsPerTick + 10.0f));
        if (dEnd < 8.0f && dEnd < dBegin)
            atEndEdge = true;
        else if (dBegin < 8.0f)
            atBeginEdge = true;
    }
    // Both edges show the same cursor, so it is refreshed on entering or leaving an edge zone, not
    // on passing from one edge to the other.
    if (edgesApply && wasAtEdge != (atBeginEdge || atEndEdge))
        updateMouseCursor();
    if (old != toolManager->chordBlockUnderMouse)
    {
        toolManager->updateEffectiveTool();
        repaint();
    }
}

void ChordComponent::mouseMove (const juce::MouseEvent& e) { updateHover (e.position); }

void ChordComponent::mouseExit (const juce::MouseEvent&)
{
    if (toolManager != nullptr && toolManager->chordBlockUnderMouse != nullptr)
    {
        toolManager->chordBlockUnderMouse = nullptr;
        repaint();
    }
}

juce::MouseCursor ChordComponent::getMouseCursor()
{
    const int tool = toolManager != nullptr ? toolManager->getEffectiveTool() : EditTool::Select;
    const bool edge = atBeginEdge || atEndEdge;
    switch (tool)
    {
        case EditTool::Draw:
            return edge ? juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor)
                        : makeEditToolCursor (getEditToolImages(), tool, cursorScale);
        // These tools act on whole blocks, so their cursor ignores the edges.
        case EditTool::Erase:
        case EditTool::CopyMove:
        case EditTool::Split:
        case EditTool::Glue:
            return makeEditToolCursor (getEditToolImages(), tool, cursorScale);
        default:
            return edge ? juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor) : juce::MouseCursor (juce::MouseCursor::NormalCursor);
    }
}

//==============================================================================
void ChordComponent::mouseDown (const juce::MouseEvent& e)
{
    if (toolManager == nullptr || selection == nullptr)
        return;
    mouseDownPos = e.position.roundToInt();
    const int tick = tickAt ((float) mouseDownPos.x);
    openPickerRequested = false;
    const int tool = toolManager->getEffectiveTool();
    const auto block = toolManager->chordBlockUnderMouse;

    // A second click adds a block on empty lane with Select or Draw, and does nothing at a block's
    // edge. It returns here so that the selection rules of a single press are not applied again.
    if (e.getNumberOfClicks() == 2)
    {
        if (block != nullptr)
        {
            if (! atBeginEdge && ! atEndEdge)
            {
                pressedBlock = block;
                openPickerRequested = true;
            }
        }
        else if (tool == EditTool::Select || tool == EditTool::Draw)
        {
            addChordBlockAt (tick);
        }
        return;
    }

    // With a tool other than Draw, a press on empty lane with Ctrl or Shift held returns from here
    // without clearing the selection, so a rectangle dragged afterwards adds to it.
    if (toolManager->isCtrlOrShiftDown() || block != nullptr)
    {
        if (tool == EditTool::Draw)
        {
            // At an edge the resize cursor shows: the press resizes that block, from this press's own anchor.
            if (block != nullptr && (atBeginEdge || atEndEdge))
            {
                pressedBlock = block;
                menuTargetBlock = block;
                prepareEdgeDrag (block);
            }
            else
            {
                addChordBlockAt (tick);
            }
        }
        else if (block != nullptr)
        {
            pressBlock (e, block, tool);
        }
        return;
    }

    if (tool == EditTool::Draw)
    {
        addChordBlockAt (tick);
        return;
    }
    if (! selection->isEmpty())
    {
        selection->clearAll();
        selection->sendSelectionChanged();
        repaint();
    }
}

// Stores the edge's tick at the press and the neighbour on that side. The edge drags measure from
// this anchor and stop at that neighbour; a press on a block's body leaves both neighbours null.
void ChordComponent::prepareEdgeDrag (const ChordBlockPtr& block)
{
    previousBlock = nullptr;
    nextBlock = nullptr;
    if (atBeginEdge)
    {
        anchorTick = block->begin;
        const auto& blocks = content.getChordBlocks();
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i] == block)
            {
                previousBlock = i > 0 ? blocks[i - 1] : nullptr;
                break;
            }
    }
    else if (atEndEdge)
    {
        anchorTick = block->end;
        nextBlock = content.lowerBoundChordBlock (block->end);
    }
}

void ChordComponent::pressBlock (const juce::MouseEvent& e, const ChordBlockPtr& block, int tool)
{
    const bool shift = toolManager->isShiftDown(), ctrl = toolManager->isCtrlDown();
    auto& chosen = selection->getSelectedChordBlocks();
    // Ctrl alone toggles a block, but the last selected one cannot be toggled off, and taking away
    // needs the Select tool.
    if (! shift && ctrl)
    {
        if (! block->selected)
            selection->selectChordBlock (block);
        else if (chosen.size() >= 2 && tool == EditTool::Select)
            selection->deselectChordBlock (block);
        repaint();
    }
    else if (! shift && ! ctrl)
    {
        // A block that is already selected keeps the whole selection, so that a drag can move the
        // group; an unselected one replaces it.
        if (! block->selected)
        {
            selection->clearAll();
            selection->selectChordBlock (block);
        }
        repaint();
    }
    else if (shift && ! block->selected && tool == EditTool::Select)
    {
        if (! chosen.isEmpty())
        {
            // Shift selects all from the outermost chosen blocks to this one: with 960 to 1920
            // chosen, a press on 3840 to 4800 takes the blocks in 960 to 4800. The start values
            // are neutral for the minimum and maximum.
            int lo = content.getLengthInTicks(), hi = 0;
            for (const auto& b : chosen.getBlocks())
            {
                lo = juce::jmin (lo, (int) b->begin);
                hi = juce::jmax (hi, (int) b->end);
            }
            const auto range = TickRange::make (juce::jmin ((int) block->begin, lo), juce::jmax (hi, (int) block->end));
            for (const auto& b : content.chordBlocksInRange (range))
                selection->selectChordBlock (b);
        }
        // Needed when nothing was chosen before, as there was no range to extend then.
        if (! block->selected)
            selection->selectChordBlock (block);
        repaint();
        return;
    }

    // Two references to one block, as they live for different times: mouse-up clears the pressed
    // block, while the menu answers later and still needs its target.
    pressedBlock = block;
    menuTargetBlock = block;
    if (tool == EditTool::Select)
        prepareEdgeDrag (block);

    switch (tool)
    {
        case EditTool::Erase:
            eraseChordBlock();
            break;
        case EditTool::Split:
        {
            const int g = gridTicks();
            // The split goes to the nearest grid line: with grid 120, tick 190 gives 240 and tick
            // 170 gives 120.
            const int t = (int) ((float) (e.position.roundToInt().x - 10) / scale.pixelsPerTick);
            splitChordBlockAt (g * roundAway ((double) t / (double) g));
            break;
        }
        case EditTool::Glue:
            glueChordBlocks();
            break;
        default:
            if (e.mods.isPopupMenu())
            {
                if (showMenuOverride)
                    showMenuOverride (contextMenu);
                else
                {
                    // The menu answers after this call has returned, when the lane may already be
                    // deleted.
                    juce::Component::SafePointer<ChordComponent> safe (this);
                    contextMenu.showMenuAsync (juce::PopupMenu::Options().withStandardItemHeight (27).withMousePosition(),
                                               [safe] (int result) {
                                                   if (safe != nullptr)
                                                       safe->handleMenuResult (result);
                                               });
                }
            }
            break;
    }
}

void ChordComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() || toolManager == nullptr)
        return;
    // A body drag that moves nothing also stops the scrolling, so the view does not run on while
    // the blocks are held at an end of the riff.
    bool scroll = true;
    if (pressedBlock != nullptr)
    {
        if (atBeginEdge)
            beginEdgeDrag (e.position.x);
        else if (atEndEdge)
            endEdgeDrag (e.position.x);
        else if (toolManager->getEffectiveTool() == EditTool::Select || toolManager->getChosenTool() == EditTool::Select)
            scroll = bodyDrag (e.position.x);
    }
    else
    {
        setDragRect (mouseDownPos, e.position.roundToInt(), getLocalBounds());
        repaint();
    }
    if (scroll)
        if (auto* v = getViewport())
            v->autoScrollHorizontally (e.getEventRelativeTo (v).getPosition().x);
}

void ChordComponent::mouseUp (const juce::MouseEvent&)
{
    pressedBlock = nullptr;
    openPickerRequested = false;
    // The rectangle is read for the selection first and cleared further down.
    selectElementsInside();
    if (! getDragRect().isEmpty())
        repaint();
    clearDragRect();
    // Saved ranges exist once a body drag has moved something. finishBodyDrag still reads them, so
    // they are cleared last.
    if (! savedRanges.empty())
    {
        finishBodyDrag();
        repaint();
        savedRanges.clear();
    }
}

void ChordComponent::selectElementsInside()
{
    const auto r = getDragRect();
    if (r.getWidth() <= 0 || r.getHeight() <= 0 || selection == nullptr)
        return;
    const int t0 = tickAt ((float) r.getX());
    const int t1 = juce::jmax (t0, tickAt ((float) r.getRight()));
    // Half-open spans: a block that just touches the rectangle's edge tick is not taken. Blocks
    // are added here, none are removed.
    for (const auto& b : content.getChordBlocks())
        if (t0 < b->end && b->begin < t1)
            selection->selectChordBlock (b);
    repaint();
}

void ChordComponent::handleMenuResult (int result)
{
    if (selection == nullptr || menuTargetBlock == nullptr)
        return;
    if (result == 1)
    {
        selection->clearAll();
        // Chords match by root, bass and kind, so the block the menu was opened on is selected
        // again along with its equals.
        const auto& c = menuTargetBlock->chord;
        for (const auto& b : content.getChordBlocks())
            if (b->chord.root == c.root && b->chord.bass == c.bass && b->chord.kind == c.kind)
                selection->selectChordBlock (b);
        selection->sendSelectionChanged();
        repaint();
    }
    else if (result == 2)
    {
        updateSelectedChords (menuTargetBlock);
    }
}

//==============================================================================
void ChordComponent::addChordBlockAt (int tick)
{
    // Fills the free part of the clicked measure. With 3840 ticks a measure, tick 5000 gives 3840
    // to 7680; if the block before ends at 4800 and the next begins at 6720, the new block runs
    // from 4800 to 6720.
    const int m = juce::jmax (1, riffer.getTicksPerMeasure());
    const int c = (tick / m) * m;
    const int measureEnd = (tick / m + 1) * m;
    const auto prev = content.chordBlockFrom (tick);
    const int start = prev != nullptr && prev->end > c ? (int) prev->end : c;
    nextBlock = content.lowerBoundChordBlock (start + 1);
    int end = juce::jmax (start, measureEnd);
    if (nextBlock != nullptr)
        end = juce::jmin ((int) nextBlock->begin, end);
    // No room is left, for instance when the block before reaches the measure's end; this returns
    // before the selection is touched.
    if (end <= start)
        return;
    selection->clearAll();
    // One index holds two values: 14 splits into 1 for the first argument and 2 for the second.
    const int key = content.keyIndex;
    auto block = riffer.makeChordBlock (key / 12 != 0 ? 1 : 0, key % 12, { start, end });
    pressedBlock = block;
    selection->selectChordBlock (block);
    edits.beginTransaction ("Add Chord Block", true);
    edits.addChordBlock (block);
    openPickerRequested = true;
    repaint();
}

void ChordComponent::eraseChordBlock()
{
    const auto block = toolManager != nullptr ? toolManager->chordBlockUnderMouse : nullptr;
    if (block == nullptr)
        return;
    const bool wasSelected = block->selected;
    // Opened before the branch because deleteSelectedChordBlocks begins no transaction of its own.
    edits.beginTransaction ("Delete Chord Block", true);
    // Erasing a selected block takes the whole selection with it; an unselected one goes alone and
    // the selection is dropped.
    if (wasSelected)
    {
        deleteSelectedChordBlocks();
        return;
    }
    closeChordPickerOf (block);
    edits.deleteChordBlock (block);
    toolManager->chordBlockUnderMouse = nullptr;
    selection->deselectAllChordBlocks();
    repaint();
}

void ChordComponent::deleteSelectedChordBlocks()
{
    if (selection == nullptr)
        return;
    auto& chosen = selection->getSelectedChordBlocks();
    for (const auto& b : chosen.getBlocks())
    {
        closeChordPickerOf (b);
        // The flag is cleared by hand, since release hands the list on as a whole instead of
        // deselecting block by block.
        b->selected = false;
        if (toolManager != nullptr && toolManager->chordBlockUnderMouse == b)
            toolManager->chordBlockUnderMouse = nullptr;
    }
    edits.deleteChordBlocks (chosen.release());
    edits.updateModifiedState();
    repaint();
}

void ChordComponent::splitChordBlockAt (int tick)
{
    const auto block = toolManager != nullptr ? toolManager->chordBlockUnderMouse : nullptr;
    const int g = gridTicks();
    // Both halves must be at least one grid step long: with grid 120, a block from 0 to 240 can be
    // split at 120 and nowhere else on the grid.
    if (block == nullptr || ! (block->begin <= tick && tick < block->end) || tick - block->begin < g || block->end - tick < g)
        return;
    // Read before the block is shortened, as the second half needs it. The first half is cut
    // before the clone is added, so the two do not overlap in the content.
    const int oldEnd = block->end;
    edits.beginTransaction ("Split Chord Block", true);
    edits.setChordBlockEnd (block, tick);
    auto clone = block->clone (riffer);
    clone->begin = tick;
    clone->end = oldEnd;
    edits.addChordBlock (clone);
    selection->deselectAllChordBlocks();
    selection->selectChordBlock (clone);
    // The second half takes over as selected, hovered and pressed block.
    toolManager->chordBlockUnderMouse = clone;
    pressedBlock = clone;
    repaint();
}

void ChordComponent::glueChordBlocks()
{
    const auto block = toolManager != nullptr ? toolManager->chordBlockUnderMouse : nullptr;
    if (block == nullptr)
        return;
    const auto next = content.lowerBoundChordBlock (block->end);
    if (next == nullptr || next == block)
        return;
    // The first block keeps its chord and grows over any gap: 0 to 960 glued to 1920 to 2880
    // becomes 0 to 2880. The end is read and the second block deleted before the first is
    // stretched, which avoids an overlap.
    edits.beginTransaction ("Glue Chord Blocks", true);
    closeChordPickerOf (next);
    const int nextEnd = next->end;
    if (next->selected)
        selection->deselectChordBlock (next);
    edits.deleteChordBlock (next);
    edits.setChordBlockEnd (block, nextEnd);
    selection->deselectAllChordBlocks();
    selection->selectChordBlock (block);
    repaint();
}

void ChordComponent::updateSelectedChords (const ChordBlockPtr& source)
{
    if (source == nullptr || selection == nullptr)
        return;
    edits.beginTransaction ("Update Chords", true);
    const auto chord = source->chord;
    // Goes through a copy of the list, so a change to the selection during an update cannot upset
    // the loop.
    for (const auto& b : ChordBlockList (selection->getSelectedChordBlocks().getBlocks()))
        if (b != source)
            edits.updateChord (b, chord);
    repaint();
}

//==============================================================================
void ChordComponent::beginEdgeDrag (float x)
{
    const int g = gridTicks();
    // Counts from the press, not from the last move. At 0.1 px a tick and grid 120, an edge at 960
    // dragged 31 px right comes to 1270 and snaps down to 1200. It stops at the previous block's
    // end, or 0, and one grid step before the block's own end.
    const float delta = (x - (float) mouseDownPos.x) / scale.pixelsPerTick;
    const int h = snapDown ((int) ((float) anchorTick + delta), g);
    const int lo = previousBlock != nullptr ? (int) previousBlock->end : 0;
    const int target = h < lo ? lo : juce::jmin ((int) pressedBlock->end - g, h);
    // Mouse moves within one grid step make no edit.
    if (target == pressedBlock->begin)
        return;
    edits.beginTransaction ("Change Chord Block Begin", false);
    edits.setChordBlockBegin (pressedBlock, target);
    repaint();
}

void ChordComponent::endEdgeDrag (float x)
{
    const int g = gridTicks();
    const float delta = (x - (float) mouseDownPos.x) / scale.pixelsPerTick;
    // The end snaps to the nearest line, where the begin snaps down: 1270 becomes 1320 with grid
    // 120. The block keeps at least one grid step and stops at the next block or the riff's end.
    const int f = g * roundAway ((double) (int) ((float) anchorTick + delta) / (double) g);
    const int lo = pressedBlock->begin + g;
    const int hi = nextBlock != nullptr ? (int) nextBlock->begin : content.getLengthInTicks();
    const int target = f < lo ? lo : juce::jmin (hi, f);
    if (target == pressedBlock->end)
        return;
    edits.beginTransaction ("Change Chord Block End", false);
    edits.setChordBlockEnd (pressedBlock, target);
    repaint();
}

// Moves blocks without the edit controller, for the preview during a drag. The write lock keeps
// other holders of the chord lock from seeing a half-written span. Blocks may have passed one
// another, so the list is sorted again; blockAtTick and paint depend on that order.
void ChordComponent::setSpansLive (const std::vector<std::pair<ChordBlockPtr, std::pair<int, int>>>& spans)
{
    {
        const juce::ScopedWriteLock sl (content.getChordLock());
        for (const auto& [b, span] : spans)
        {
            b->begin = span.first;
            b->end = span.second;
        }
    }
    content.sortChordBlocks();
    riffer.markChordsDirty();
}

// Shifts all selected blocks by one common step. The first call that yields a step saves the
// ranges and opens the transaction; later calls just move the live spans. Returns false when
// nothing moved, which mouseDrag takes as a reason not to scroll.
bool ChordComponent::bodyDrag (float x)
{
    const int g = gridTicks();
    const int length = content.getLengthInTicks();
    const auto blocks = selection->getSelectedChordBlocks().getBlocks();
    if (blocks.empty())
        return true;
    const float delta = (x - (float) mouseDownPos.x) / scale.pixelsPerTick;
    // Snaps a block's shifted begin down to the grid, holds the block inside the riff and hands
    // out the shift that results; false when the block would stay where it is.
    auto fit = [&] (float d, int b, int e, int current, int& out) {
        const int p = snapDown ((int) ((float) b + d), g);
        const int q = p < 0 ? 0 : juce::jmin (length - (e - b), p);
        if (q == current)
            return false;
        out = q - b;
        return true;
    };

    if (savedRanges.empty())
    {
        // Each block's shift becomes the request for the next, so the last value serves the group.
        // With grid 120, blocks at 240 and 960 and a request of -300, the first stops at 0 (-240)
        // and the second follows to 720. One block that cannot move stops them all.
        float d = delta;
        int step = 0;
        for (const auto& b : blocks)
        {
            if (! fit (d, b->begin, b->end, b->begin, step))
                return false;
            d = (float) step;
        }
        for (const auto& b : blocks)
            savedRanges.emplace_back (b->begin, juce::jmax (b->begin, b->end));
        // Alt is read once, at the first real step; pressing or releasing it later in the drag
        // changes nothing.
        copyOnDrag = toolManager->isAltDown();
        std::vector<std::pair<ChordBlockPtr, std::pair<int, int>>> spans;
        if (copyOnDrag)
        {
            ChordBlockList clones;
            // The originals stay in place; the clones become the selection and are what the rest
            // of the drag moves.
            selection->copyChordBlocks (riffer, clones);
            selection->deselectAllChordBlocks();
            edits.beginTransaction ("Copy Move Chord Blocks", true);
            for (const auto& c : clones)
            {
                c->begin += step;
                c->end += step;
                selection->selectChordBlock (c);
                edits.addChordBlock (c);
            }
        }
        else
        {
            // finishBodyDrag begins no transaction, so its edits follow the one opened here.
            edits.beginTransaction ("Move Chord Blocks", true);
            for (const auto& b : blocks)
                spans.push_back ({ b, { b->begin + step, b->end + step } });
            setSpansLive (spans);
        }
        repaint();
        return true;
    }

    // Later moves count from the saved ranges, not from the live ones, so rounding does not build
    // up. The two lists are paired by index, which relies on the selection keeping its order.
    float d = delta;
    int step = 0;
    for (size_t i = 0; i < savedRanges.size() && i < blocks.size(); ++i)
    {
        const auto [b, e] = savedRanges[i];
        if (! fit (d, b, e, blocks[i]->begin, step))
            return false;
        d = (float) step;
    }
    std::vector<std::pair<ChordBlockPtr, std::pair<int, int>>> spans;
    for (size_t i = 0; i < savedRanges.size() && i < blocks.size(); ++i)
        spans.push_back ({ blocks[i], { savedRanges[i].first + step, savedRanges[i].second + step } });
    setSpansLive (spans);
    repaint();
    return true;
}

void ChordComponent::finishBodyDrag()
{
    auto& chosen = selection->getSelectedChordBlocks();
    if (chosen.isEmpty())
        return;
    const auto blocks = chosen.getBlocks();
    // The first block's distance from its saved begin stands for the whole group, since all blocks
    // were given the same step.
    const int c = blocks.front()->begin, c0 = savedRanges.front().first;
    if (c != c0)
    {
        // The live spans are put back first, so that the edits below start from the positions
        // before the drag and carry the whole shift.
        std::vector<std::pair<ChordBlockPtr, std::pair<int, int>>> spans;
        for (size_t i = 0; i < savedRanges.size() && i < blocks.size(); ++i)
            spans.push_back ({ blocks[i], savedRanges[i] });
        setSpansLive (spans);
        std::vector<TickRange> targets;
        // This does more than compute targets: it already cuts or deletes blocks in the way. The
        // moves then get a copy of the selection, because they may deselect blocks while going
        // through it.
        fitChordBlockMoves (riffer, chosen, targets, c - c0);
        applyChordBlockMoves (riffer, *selection, SelectedChordList (chosen), targets);
    }
    else if (copyOnDrag)
    {
        // Copies dropped where they started would lie on top of their originals, so they are taken
        // out again.
        for (const auto& b : blocks)
        {
            b->selected = false;
            closeChordPickerOf (b);
        }
        edits.deleteChordBlocks (chosen.release());
    }
}

std::unique_ptr<juce::AccessibilityHandler> ChordComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

//==============================================================================
void fitChordBlockMoves (KQRiffer& riffer, const SelectedChordList& blocks, std::vector<TickRange>& targets, int delta)
{
    // Gives one target a block, in the blocks' order, as applyChordBlockMoves pairs them by index.
    targets.clear();
    const int g = juce::jmax (1, riffer.getGridTicks());
    const int length = riffer.getContent().getLengthInTicks();
    for (const auto& b : blocks.getBlocks())
    {
        const int c = b->begin;
        const int n = juce::jmax (c, (int) b->end) - c;
        // The new begin is snapped, not the shift: with grid 120, a block at 1000 moved by 240
        // lands on 1200 instead of 1240. The clamp then keeps its full length inside the riff.
        const int p = snapDown (delta + c, g);
        const int start = p < 0 ? 0 : juce::jmin (length - n, p);
        if (n <= 0)
            targets.push_back ({ 0, 0 });
        else
            targets.push_back (fitRangeAmongChordBlocks (riffer, { start, start + n }));
    }
}

TickRange fitRangeAmongChordBlocks (KQRiffer& riffer, TickRange r)
{
    auto& content = riffer.getContent();
    auto& edits = riffer.getEditController();
    // Makes room at the start by changing the block that lies there, but gives way at the end. For
    // a target of 960 to 1920, a block from 480 to 1440 is cut to end at 960, and one beginning at
    // 1680 shortens the target to 960 to 1680.
    const auto overlapping = content.chordBlocksInRange (r);
    if (overlapping.empty())
        return r;
    for (const auto& b : overlapping)
        if (b->begin <= r.start && r.start < juce::jmax (b->begin, b->end))
        {
            // A picker showing the block would edit a block cut short or gone.
            closeChordPickerOf (b);
            // Cut at the target's start, a block that begins right there would have no length
            // left, so it is deleted.
            if (b->begin == r.start)
                edits.deleteChordBlock (b);
            else
                edits.setChordBlockEnd (b, r.start);
            break;
        }
    // Asked again, because the edit above may have changed what lies in the range.
    for (const auto& b : content.chordBlocksInRange (r))
        if (b->begin >= r.start && b->begin < r.end)
            r.end = juce::jmin (r.end, (int) b->begin);
    return r;
}

void applyChordBlockMoves (KQRiffer& riffer, SortedSelectedElements& selection, const SelectedChordList& blocks,
                           const std::vector<TickRange>& targets)
{
    auto& edits = riffer.getEditController();
    // A separate list, so that deselecting a block below does not alter what the loop runs over.
    const auto list = blocks.getBlocks();
    for (size_t i = 0; i < list.size() && i < targets.size(); ++i)
    {
        const auto& b = list[i];
        const auto t = targets[i];
        // An unchanged length is a plain move. A shortened target, such as 960 to 1680 for a block
        // 960 ticks long, sets both ends instead, and an empty one removes the block.
        if (b->end - b->begin == t.end - t.start)
            edits.moveChordBlock (b, t.start - b->begin);
        else if (t.end - t.start <= 0)
        {
            closeChordPickerOf (b);
            edits.deleteChordBlock (b);
            selection.deselectChordBlock (b);
        }
        else
        {
            edits.setChordBlockBegin (b, t.start);
            edits.setChordBlockEnd (b, t.end);
        }
    }
}
