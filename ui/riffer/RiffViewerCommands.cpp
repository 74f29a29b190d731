// The riff viewer as a command target: its keys, the maps' menu commands, the clipboard, delete and clear,
// select all, stepping through controller points, quantize, setting controller values and dropped files.
// Every change is one named entry of the riffer's history; nothing is placed past the riff's last possible
// measure or before its start.

#include "ui/riffer/RiffViewer.h"

#include "riffer/RiffMidiImport.h"

#include <set>

namespace
{
/** "Start Part & Part & Part": each part only when its flag is set. */
juce::String entryName (const char* start, std::initializer_list<std::pair<bool, const char*>> parts, const char* end = nullptr)
{
    // Flags that are off leave no trace, separators included: "Paste" with notes on, points off
    // and chords on gives "Paste Notes & Chord". With no flag set the result is just the start
    // word, plus the end word when one is given.
    juce::String name (start);
    bool first = true;
    for (const auto& [on, word] : parts)
        if (on)
        {
            // The first word that is really written gets a plain space, later ones an ampersand,
            // so a skipped first part does not leave a stray "&".
            name << (first ? " " : " & ") << word;
            first = false;
        }
    if (end != nullptr)
        name << " " << end;
    return name;
}

// Both path tests expect text already in lower case; callers convert first, so "SONG.MID" passes
// only after toLowerCase.
bool isMidiPath (const juce::String& lower) { return lower.endsWith (".mid") || lower.endsWith (".midi"); }
bool isRiffPath (const juce::String& lower) { return lower.endsWith (".dorev") || lower.endsWith (".briff"); }

/** A dropped MIDI file larger than this is not read. */
constexpr juce::int64 kMaxDroppedMidiBytes = 16 * 1024 * 1024;
} // namespace

// An exclusive bound in ticks: an item must begin before it, while a note or chord block may end
// exactly on it. It is worked out on each call because it depends on the riffer's current ticks
// per measure.
int RiffViewer::tickLimit() const noexcept { return kRiffMaxMeasures * riffer.getTicksPerMeasure(); }

//==============================================================================
bool RiffViewer::clipToLimit (RiffNoteList& notes, std::vector<ControlPointList>& points, ChordBlockList& blocks, int offset) const
{
    const int limit = tickLimit();
    bool clipped = false;
    for (auto it = notes.begin(); it != notes.end();)
    {
        auto& n = **it;
        // The begin decides whether a note survives: one that would start before tick 0 or at the
        // limit is removed whole, never shifted to fit.
        if (n.begin + offset >= limit || n.begin + offset < 0)
        {
            it = notes.erase (it);
            clipped = true;
            continue;
        }
        if (n.end + offset > limit)
        {
            // The end is stored before the shift, so the offset is taken off again. With a limit
            // of 1000 and an offset of 300, an end of 800 becomes 700 and lands exactly on 1000.
            n.end = limit - offset;
            clipped = true;
        }
        ++it;
    }
    for (auto lane = points.begin(); lane != points.end();)
    {
        const auto before = lane->size();
        lane->erase (std::remove_if (lane->begin(), lane->end(),
                                     [&] (const ControlPointPtr& p) { return p->tick + offset >= limit || p->tick + offset < 0; }),
                     lane->end());
        // Keeps an earlier true; a lane counts as clipped only if its own size shrank, so a list
        // that came in empty does not set the flag.
        clipped = clipped || lane->size() != before;
        // Emptied lists are removed, which lets callers read front() of every list that is left
        // and treat an empty outer vector as "no points".
        if (lane->empty())
            lane = points.erase (lane);
        else
            ++lane;
    }
    for (auto it = blocks.begin(); it != blocks.end();)
    {
        auto& b = **it;
        if (b.begin + offset >= limit || b.begin + offset < 0)
        {
            it = blocks.erase (it);
            clipped = true;
            continue;
        }
        if (b.end + offset > limit)
        {
            b.end = limit - offset;
            clipped = true;
        }
        ++it;
    }
    return clipped;
}

// Grows the riff so that an edit ending at this tick is covered; it never shortens it. Paste and
// duplicate call it once, with the latest end of everything they placed.
void RiffViewer::extendMeasuresToCover (int end)
{
    if (end <= riffer.getRiffLengthTicks())
        return;
    // At least 1, so the division below cannot be by zero.
    const int perMeasure = juce::jmax (1, riffer.getTicksPerMeasure());
    // Integer division plus one: with 384 ticks per measure an end of 800 gives 800 / 384 + 1 = 3
    // measures. An end exactly on a bar line, such as 768, also gives 3. The result is capped at
    // the largest allowed count.
    const int measures = juce::jmin (kRiffMaxMeasures, end / perMeasure + 1);
    // At the cap the count may already be reached, and then no edit is made.
    if (measures == riffer.getContent().measures)
        return;
    auto handler = measureCountHandler;
    riffer.getEditController().setMeasureCount (measures, handler ? std::function<void (int)> (handler) : std::function<void (int)>());
}

//==============================================================================
void RiffViewer::performMenuCommand (int id)
{
    switch (id)
    {
        case undoCommand: undo(); break;
        case redoCommand: redo(); break;
        case cutCommand: cutSelection(); break;
        case copyCommand: copySelection(); break;
        case duplicateCommand: duplicateSelection(); break;
        case pasteCommand: pasteClipboard(); break;
        case deleteCommand: deleteSelection(); break;
        case clearCommand: clearRiff(); break;
        case selectAllCommand: selectAll(); break;
        default: break;
    }
}

// Returns false, with an alert sound, when the history has nothing to step back to; the selection
// and the view are then left alone.
bool RiffViewer::undo()
{
    if (! riffer.getEditController().undo())
    {
        playAlert();
        return false;
    }
    // The step may have taken away notes, points or blocks that are still selected, so these are
    // dropped before listeners hear of the selection and before afterEdit runs.
    pruneSelection();
    controllerMap->refreshHoverState();
    repaint();
    selection.sendSelectionChanged();
    afterEdit();
    return true;
}

// Mirrors undo: the same pruning, repaint and notices follow, because a redone delete can also
// remove selected items.
bool RiffViewer::redo()
{
    if (! riffer.getEditController().redo())
    {
        playAlert();
        return false;
    }
    pruneSelection();
    controllerMap->refreshHoverState();
    repaint();
    selection.sendSelectionChanged();
    afterEdit();
    return true;
}

// Brings the selection, the hover state and the open chord picker back in line with the riff's
// content after something else changed it.
void RiffViewer::pruneSelection()
{
    selection.removeMissing (riffer);
    controllerMap->refreshHoverState();
    if (chordSelector != nullptr)
    {
        const auto& blocks = riffer.getContent().getChordBlocks();
        // The picker edits one particular block, compared by pointer; once that block is no longer
        // in the riff the picker has to close.
        if (std::find (blocks.begin(), blocks.end(), chordSelector->getChordBlock()) == blocks.end())
            closeChordSelector();
    }
    repaint();
    if (rightPane != nullptr)
        rightPane->chordAtCursorChanged();
}

// An empty selection leaves the clipboard as it was instead of emptying it.
void RiffViewer::copySelection()
{
    if (! selection.isEmpty())
        selection.copyToClipboard (riffer);
}

// Copies, then deletes by kind: chord blocks, notes, controller points. All of it falls under one
// history entry, opened before the first deletion.
void RiffViewer::cutSelection()
{
    if (selection.isEmpty())
        return;
    auto& edits = riffer.getEditController();
    // Must come before the entry is opened and anything is deleted: the entry's name is read from
    // the fresh clipboard, and the deletions take away what would be copied.
    selection.copyToClipboard (riffer);
    edits.beginTransaction (entryName ("Cut", { { ! selection.getClipboardNotes().empty(), "Notes" },
                                                { ! selection.getClipboardPoints().empty(), "CC" },
                                                { ! selection.getClipboardChordBlocks().empty(), "Chords" } }),
                            true);
    chordLane->deleteSelectedChordBlocks();
    if (! selection.getSelectedNotes().isEmpty())
        getActiveMap().deleteSelectedNotes();

    // The five slots' lanes in slot order, then any other lane that still holds a selection.
    bool deleted = false;
    auto cutLane = [&] (int lane) {
        // A slot can hold a negative lane, the velocity lane, which has no controller points of
        // its own.
        if (lane < 0)
            return;
        auto& list = selection.getPointList (lane);
        if (list.isEmpty())
            return;
        // A copy of the list, so the deletion works on a stable set of points whatever happens to
        // the selection meanwhile.
        const ControlPointList points = list.getPoints();
        if (points.size() == 1)
            edits.deleteCCPoint (lane, points.front());
        else
            edits.deleteCCPoints (lane, points);
        // Clearing the lane's selection is also what makes a second visit harmless: a lane met in
        // a slot and again in the full pass is empty by then and is skipped.
        list.clear();
        deleted = true;
    };
    const auto& content = riffer.getContent();
    for (int s = 0; s < kControllerSlotCount; ++s)
        cutLane (content.getSlotLane (s));
    for (int lane = 0; lane < kControllerLaneCount; ++lane)
        cutLane (lane);
    // Points only; this is done once after all lanes rather than per lane.
    if (deleted)
    {
        edits.updateModifiedState();
        controllerMap->refreshHoverState();
        selection.sendSelectionChanged();
    }
    repaint();
}

// Places the clipboard so that its earliest item lands on the cursor and the rest keep their
// distances. It runs in stages: find the offset, clip or refuse, paste by kind, extend the
// measures, then select what was pasted.
void RiffViewer::pasteClipboard()
{
    if (selection.isClipboardEmpty())
        return;
    auto& edits = riffer.getEditController();
    auto& clipNotes = selection.getClipboardNotes();
    auto& clipPoints = selection.getClipboardPoints();
    auto& clipBlocks = selection.getClipboardChordBlocks();

    // The search for the earliest tick starts from the riff's length. Notes and points are read by
    // their first entry only, which relies on those lists being in tick order; chord blocks are
    // all compared.
    int anchor = riffer.getRiffLengthTicks();
    if (! clipNotes.empty())
        anchor = juce::jmin (anchor, clipNotes.front()->begin);
    for (const auto& list : clipPoints)
        if (! list.empty())
            anchor = juce::jmin (anchor, list.front()->tick);
    for (const auto& b : clipBlocks)
        anchor = juce::jmin (anchor, b->begin);
    // With the earliest note at 100, another at 150 and the cursor at 400, the offset is 300 and
    // they land at 400 and 450. It is negative when pasting to the left.
    const int offset = getCursorTick() - anchor;

    // What would land past the last measure is left out (or cut there); nothing at all is a refusal.
    {
        RiffNoteList n (clipNotes);
        auto p = clipPoints;
        ChordBlockList b (clipBlocks);
        // The lists above are copies, but their entries still point to the clipboard's own notes
        // and blocks. The ends are noted down so that a refusal can put them back.
        std::vector<std::pair<RiffNotePtr, int>> ends;
        for (const auto& note : n)
            ends.push_back ({ note, note->end });
        std::vector<std::pair<ChordBlockPtr, int>> blockEnds;
        for (const auto& block : b)
            blockEnds.push_back ({ block, block->end });
        const bool clipped = clipToLimit (n, p, b, offset);
        // Tested before the transaction is opened, so a refused paste makes no history entry.
        if (n.empty() && p.empty() && b.empty())
        {
            for (auto& [note, end] : ends)
                note->end = end;
            for (auto& [block, end] : blockEnds)
                block->end = end;
            notify (juce::translate ("__RiffPasteRefusedPastEnd"));
            return;
        }
        // The clipped lists replace the clipboard's, so everything below, the entry's name
        // included, deals only with what will really be placed.
        if (clipped)
        {
            clipNotes = std::move (n);
            clipPoints = std::move (p);
            clipBlocks = std::move (b);
            notify (juce::translate ("__RiffPasteClippedAtEnd"));
        }
    }

    edits.beginTransaction (entryName ("Paste", { { ! clipNotes.empty(), "Notes" },
                                                  { ! clipPoints.empty(), "CC" },
                                                  { ! clipBlocks.empty(), "Chord" } }),
                            true);
    int latestEnd = 0;
    TickRange notesRange = TickRange::emptyRange();
    if (! clipNotes.empty())
    {
        const auto [end, range] = edits.pasteNotes (clipNotes, clipNotes.front()->begin + offset);
        latestEnd = juce::jmax (latestEnd, end);
        notesRange = range;
    }
    const int current = laneShared.currentLane;
    // Points copied from a single lane, with no notes beside them, go to the current lane, so a
    // curve can be carried from one controller to another. Otherwise each list returns to the lane
    // it came from.
    const bool toCurrent = clipPoints.size() == 1 && clipNotes.empty() && current >= 0;
    for (const auto& list : clipPoints)
    {
        if (list.empty())
            continue;
        const int lane = toCurrent ? current : list.front()->lane;
        latestEnd = juce::jmax (latestEnd, edits.pasteCCPoints (list, list.front()->tick + offset, lane));
    }
    for (const auto& b : clipBlocks)
        latestEnd = juce::jmax (latestEnd, edits.pasteChordBlock (b, b->begin + offset));
    // Strings are linked again once, over the united range of the pasted notes; a paste without
    // notes leaves the range empty and skips this.
    if (notesRange.end > notesRange.start)
        relinkStrings (notesRange);
    extendMeasuresToCover (latestEnd);

    selection.clearNotes();
    selection.clearControlPoints();
    selection.deselectAllChordBlocks();
    // The pasted items become the selection, replacing the old one, and the clipboard is then
    // filled again from that selection.
    selection.selectClipboard();
    selection.copyToClipboard (riffer);

    getActiveMap().scrollToShowTick (getCursorTick());
    repaint();
    controllerMap->repaint();
    chordLane->repaint();
    selection.sendSelectionChanged();
    afterEdit();
}

// Puts copies of the selection straight after it, without touching the clipboard. All kinds move
// by one common shift, so notes, points and chords stay aligned with each other.
void RiffViewer::duplicateSelection()
{
    if (selection.isEmpty())
        return;
    auto& edits = riffer.getEditController();
    RiffNoteList notes;
    selection.cloneSelectedNotes (riffer, notes);
    std::vector<ControlPointList> points;
    selection.copyControlPoints (riffer, points);
    ChordBlockList blocks;
    selection.copyChordBlocks (riffer, blocks);

    // These become the earliest begin and the latest end over all selected kinds; for points both
    // are plain ticks.
    int t = riffer.getRiffLengthTicks(), f = 0;
    const auto& selected = selection.getSelectedNotes().getNotes();
    if (! selected.empty())
    {
        // The copies go after the latest end of any selected note, not only the last one's: a long note that
        // begins first would otherwise meet its own copy.
        t = juce::jmin (t, selected.front()->begin);
        for (const auto& n : selected)
            f = juce::jmax (f, n->end);
    }
    for (const auto& list : points)
        if (! list.empty())
        {
            t = juce::jmin (t, list.front()->tick);
            f = juce::jmax (f, list.back()->tick);
        }
    for (const auto& b : selection.getSelectedChordBlocks().getBlocks())
    {
        t = juce::jmin (t, b->begin);
        f = juce::jmax (f, b->end);
    }
    // The shift is the whole span: notes at 100-200 and 150-400 give 400 - 100 = 300, so the
    // copies lie at 400-500 and 450-700.
    const int shift = f - t;
    // A lone controller point spans no ticks, so its copy would fall on the point itself; nothing
    // is done.
    if (shift < 1)
        return;
    // The earliest copy begins at t + shift, which is f. If that is at or past the limit, no copy
    // could be placed at all.
    if (f >= tickLimit())
    {
        notify (juce::translate ("__RiffDuplicateRefusedPastEnd"));
        return;
    }
    if (clipToLimit (notes, points, blocks, shift))
        notify (juce::translate ("__RiffDuplicateClippedAtEnd"));

    // The name is read from the selection, which still holds the originals here; it is replaced
    // only after the copies are in.
    edits.beginTransaction (entryName ("Duplicate", { { ! selection.getSelectedNotes().isEmpty(), "Notes" },
                                                      { selection.hasSelectedPoints(), "CC" },
                                                      { ! selection.getSelectedChordBlocks().isEmpty(), "Chord" } }),
                            true);
    int latestEnd = 0;
    TickRange notesRange = TickRange::emptyRange();
    for (const auto& n : notes)
    {
        n->begin += shift;
        n->end += shift;
        // Built after both ticks are shifted and before the note is added, so the messages match
        // the note's new place.
        n->buildMidiMessages();
        TickRange::unite (notesRange, edits.addNote (n));
        latestEnd = juce::jmax (latestEnd, n->end);
    }
    if (! notes.empty())
        edits.updateModifiedState();
    // No test for empty lists is needed here, since clipToLimit has already removed them.
    for (const auto& list : points)
        latestEnd = juce::jmax (latestEnd, edits.pasteCCPoints (list, list.front()->tick + shift, list.front()->lane));
    for (const auto& b : blocks)
        latestEnd = juce::jmax (latestEnd, edits.pasteChordBlock (b, b->begin + shift));
    if (notesRange.end > notesRange.start)
        relinkStrings (notesRange);
    extendMeasuresToCover (latestEnd);

    selection.clearAll();
    selection.getSelectedNotes().addAll (notes);
    selection.setSelectedPoints (points);
    selection.selectChordBlocks (blocks);

    repaint();
    controllerMap->repaint();
    chordLane->repaint();
    selection.sendSelectionChanged();
    afterEdit();
}

void RiffViewer::deleteSelection()
{
    auto& edits = riffer.getEditController();
    // Closes the chord picker only if it is showing the very block it is given; a picker on
    // another block stays open.
    auto closePicker = [this] (const ChordBlockPtr& b) {
        if (chordSelector != nullptr && chordSelector->getChordBlock() == b)
            closeChordSelector();
    };
    const int lane = laneShared.currentLane;
    // Without a current controller lane the selection is just deleted; with one, the point after
    // the deleted ones becomes selected.
    if (lane < 0)
        deleteSelectedElements (selection, edits, closePicker);
    else
    {
        // Repeated presses walk forward through the lane.
        ControlPointPtr next;
        auto& list = selection.getPointList (lane);
        // The neighbour has to be looked up before the deletion, while the selected points are
        // still in the lane. nextPoint gives a raw pointer, so findPoint is used to get the shared
        // one that the selection needs.
        if (auto* c = riffer.getContent().getControllerLane (lane); c != nullptr && ! list.isEmpty())
            if (auto* raw = c->nextPoint (list.getPoints().back().get()))
                if (auto it = c->findPoint (raw); it != c->getPoints().end())
                    next = *it;
        deleteSelectedElements (selection, edits, closePicker);
        // With points at 10, 20 and 30 and the one at 10 selected, the first press deletes it and
        // selects 20, the next deletes 20 and selects 30. After the lane's last point nothing is
        // selected.
        if (next != nullptr)
            selection.getPointList (lane).add (next);
        controllerMap->refreshHoverState();
    }
    repaint();
    selection.sendSelectionChanged();
    afterEdit();
}

void RiffViewer::clearRiff()
{
    // Emptied first, so the selection does not go on holding items that the clearing removes.
    selection.clearAll();
    auto& edits = riffer.getEditController();
    edits.beginTransaction ("Clear Riff", true);
    const auto range = edits.clearRiff();
    relinkStrings (range);
    closeChordSelector();
    repaintActiveMap();
    repaintHead();
    controllerMap->refreshHoverState();
    controllerMap->repaint();
    chordLane->repaint();
    selection.sendSelectionChanged();
    afterEdit();
}

// Takes the notes, the chord blocks and the points of lanes shown in a visible slot. Points in
// hidden lanes stay unselected, so a following delete or cut does not reach data the user can't
// see.
void RiffViewer::selectAll()
{
    auto& content = riffer.getContent();
    selection.clearNotes();
    selection.selectAllNotes (content);
    selection.clearControlPoints();
    for (int s = 0; s < kControllerSlotCount; ++s)
    {
        if (! content.isSlotVisible (s))
            continue;
        const int lane = content.getSlotLane (s);
        if (lane < 0)
            continue;   // the velocity lane's bars are the notes, selected above
        if (auto* c = content.getControllerLane (lane))
            selection.getPointList (lane).setFrom (c->getPoints());
    }
    selection.deselectAllChordBlocks();
    selection.selectChordBlocks (content.getChordBlocks());
    repaint();
    selection.sendSelectionChanged();
    riffer.getEditController().beginTransaction ({}, true);
}

// Moves the selection to the neighbour outside it: left of its first point or right of its last.
void RiffViewer::stepCCPointSelection (bool left)
{
    const int lane = laneShared.currentLane;
    auto* c = riffer.getContent().getControllerLane (lane);
    auto& list = selection.getPointList (lane);
    if (c == nullptr || lane < 0 || list.isEmpty())
    {
        playAlert();
        return;
    }
    const auto& points = list.getPoints();
    auto* raw = left ? c->previousPoint (points.front().get()) : c->nextPoint (points.back().get());
    ControlPointPtr target;
    if (raw != nullptr)
        if (auto it = c->findPoint (raw); it != c->getPoints().end())
            target = *it;
    // When no neighbour exists, several selected points shrink to the one at that edge; a single
    // point already there only gives the alert. The edge point is copied before selectOnly,
    // because points refers to the list being rewritten.
    if (target != nullptr)
        list.selectOnly (target);
    else if (points.size() >= 2)
        list.selectOnly (left ? ControlPointPtr (points.front()) : ControlPointPtr (points.back()));
    else
    {
        playAlert();
        return;
    }
    selection.sendSelectionChanged();
    controllerMap->repaint();
    riffer.getEditController().beginTransaction ({}, true);
}

// Gives the grid tick for a position, kept within 0 and the riff's largest length.
int RiffViewer::quantizedTick (int tick, const std::vector<int>& positions) const
{
    // The nearest grid line may lie on or past the last measure's end: the last grid line before it is taken.
    const int limit = tickLimit();
    int t = juce::jmax (0, riffer.quantizeTick (tick, positions));
    // With a 96-tick grid and a limit of 768, tick 760 rounds to 768, which is not a valid begin,
    // so the grid line at or below 767 is taken: 672.
    if (t >= limit)
        t = riffer.floorToGrid (limit - 1);
    return t;
}

// Handles points first, then notes, under one entry. An empty positions list, as the Q key passes,
// goes to the same quantizeTick as swing positions do.
void RiffViewer::quantizeSelection (const std::vector<int>& positions)
{
    const bool notes = ! selection.getSelectedNotes().isEmpty();
    const bool points = selection.hasSelectedPoints();
    if (! notes && ! points)
        return;
    auto& edits = riffer.getEditController();
    edits.beginTransaction (entryName ("Quantize", { { notes, "Note" }, { points, "CC" } }, "Note Off"), true);

    if (points)
    {
        const auto& content = riffer.getContent();
        // Two slots may show the same lane; the set makes sure that each lane is quantized once.
        std::set<int> done;
        for (int s = 0; s < kControllerSlotCount; ++s)
        {
            const int lane = content.getSlotLane (s);
            if (lane < 0 || ! done.insert (lane).second)
                continue;
            auto& list = selection.getPointList (lane);
            if (list.isEmpty())
                continue;
            // A point whose grid line lies past the last measure stays where it is.
            ControlPointList kept;
            // The two results differ exactly when quantizedTick had to correct the tick, so the
            // comparison picks out the points whose grid line is within bounds.
            for (const auto& p : list.getPoints())
                if (quantizedTick (p->tick, positions) == riffer.quantizeTick (p->tick, positions))
                    kept.push_back (p);
            edits.quantizeControlPoints (kept, positions);
            // Points that are no longer in the lane after quantizing are dropped from the
            // selection.
            list.removeMissing (content);
        }
        controllerMap->refreshHoverState();
        controllerMap->repaint();
    }

    TickRange range = TickRange::emptyRange();
    // Walks over a copy of the selected notes, so moving them cannot disturb the loop. Notes
    // already on their grid tick are left out and add nothing to the range.
    if (notes)
        for (const auto& n : RiffNoteList (selection.getSelectedNotes().getNotes()))
        {
            const int begin = quantizedTick (n->begin, positions);
            if (begin != n->begin)
                TickRange::unite (range, edits.moveNoteX (n, begin - n->begin));
        }
    if (range.end > range.start)
        relinkStrings (range);
    repaintActiveMap();
    repaintHead();
    repaintVelocityLane();
    selection.sendSelectionChanged();
    afterEdit();
}

// Moves only the ends of the selected notes to the grid; their begins stay where they are.
void RiffViewer::quantizeNoteEnds()
{
    if (selection.getSelectedNotes().isEmpty())
        return;
    auto& edits = riffer.getEditController();
    edits.beginTransaction ("Quantize Notes Note Off", true);
    const int grid = juce::jmax (1, riffer.getGridTicks());
    const int limit = tickLimit();
    const RiffNoteList notes (selection.getSelectedNotes().getNotes());
    TickRange range = TickRange::emptyRange();
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
    {
        const auto& n = *it;
        int w = (int) std::lround ((double) n->end / grid) * grid;
        // Rounding down must not leave a note with next to nothing. With a grid of 96, a note at
        // 100-130 rounds to 96, before its begin, so it gets 192 instead. A note at 0-200 keeps
        // its rounded 192.
        if (w < n->end && w - n->begin <= grid / 2)
            w += grid;
        // Capping may undo the step up, so the check that the end still lies after the begin has
        // to follow it.
        w = juce::jmin (w, limit);
        if (w == n->end || w <= n->begin)
            continue;
        TickRange::unite (range, edits.setNoteEnd (n, w));
    }
    if (range.end > range.start)
        relinkStrings (range);
    repaintActiveMap();
    repaintHead();
    selection.sendSelectionChanged();
    afterEdit();
}

void RiffViewer::swingQuantize (int amount) { quantizeSelection (riffer.makeSwingPositions (amount)); }

// The value is meant for the first selected point; the others move by the same difference. With
// points at 40 and 60 and a value of 50, both are changed by +10, which keeps the curve's shape.
void RiffViewer::setSelectedCCValue (int value)
{
    const int lane = laneShared.currentLane;
    auto& list = selection.getPointList (lane);
    if (list.isEmpty())
        return;
    const auto points = list.getPoints();
    const float delta = (float) value - points.front()->value;
    if (delta == 0.0f)
        return;
    auto& edits = riffer.getEditController();
    edits.beginTransaction ("Change " + getControllerLaneName (lane) + " CC Value", false);
    edits.changeCCPointsValue (lane, points, delta);
    edits.updateModifiedState();
    controllerMap->repaint();
}

//==============================================================================
bool RiffViewer::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool ctrl = mods.isCommandDown() || mods.isCtrlDown();
    const int code = key.getKeyCode();
    const auto letter = juce::CharacterFunctions::toUpperCase (key.getTextCharacter());
    // Compares both the typed character and the key code, in upper and lower case, because with
    // Ctrl held the text character may not be the letter. It only works for capital letters, as 32
    // is the ASCII distance to the small one.
    auto is = [&] (char c) { return letter == (juce::juce_wchar) c || code == (int) c || code == (int) (c + 32); };

    // Alt is ruled out because AltGr arrives as Ctrl and Alt together on Windows.
    if (ctrl && ! mods.isAltDown())
    {
        if (is ('A')) { selectAll(); return true; }
        if (is ('C')) { copySelection(); return true; }
        if (is ('D')) { duplicateSelection(); return true; }
        if (is ('V')) { pasteClipboard(); return true; }
        if (is ('X')) { cutSelection(); return true; }
        if (is ('Z'))
        {
            if (mods.isShiftDown())
                redo();
            else
                undo();
            return true;
        }
    }
    if (is ('Q'))
    {
        if (mods.isAltDown())
            quantizeNoteEnds();
        else
            quantizeSelection ({});
        return true;
    }
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        // With Ctrl the whole riff is cleared, selected or not. Without it an empty selection does
        // nothing, yet the key still counts as handled.
        if (ctrl)
            clearRiff();
        else if (! selection.isEmpty())
            deleteSelection();
        return true;
    }

    // Tools by digit, on the top row or the number pad, whatever the modifiers.
    auto digit = [&]() -> int {
        if (code >= '0' && code <= '9')
            return code - '0';
        // Number pad digits are moved up by 100 to tell them apart: pad 6 gives 106, which is
        // split below into digit 6 and the pad flag. -1 means no digit and matches no case.
        if (code >= juce::KeyPress::numberPad0 && code <= juce::KeyPress::numberPad9)
            return code - juce::KeyPress::numberPad0 + 100;
        return -1;
    }();
    const int d = digit >= 100 ? digit - 100 : digit;
    const bool pad = digit >= 100;
    switch (d)
    {
        case 1: setEditTool (EditTool::Select); return true;
        case 3: setEditTool (EditTool::Split); return true;
        case 4: setEditTool (EditTool::Glue); return true;
        case 5: setEditTool (EditTool::Erase); return true;
        case 6: setEditTool (EditTool::Draw); return true;
        case 7: setEditTool (EditTool::Mute); return true;
        case 0:
            // Digits 0, 2, 8 and 9 go back to the select tool but are not used up, so the active
            // map still gets them. Pad 0 leaves the tool as it is.
            if (! pad)
                setEditTool (EditTool::Select);
            break;
        case 2: case 8: case 9: setEditTool (EditTool::Select); break;
        default: break;
    }

    const bool leftOrRight = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
    // Has to come before the active map gets the key, which could otherwise take the arrows. It
    // applies only while the note map lacks the focus and the current lane has selected points.
    if (leftOrRight && ! noteMapFocused && laneShared.currentLane >= 0
        && ! selection.getPointList (laneShared.currentLane).isEmpty())
    {
        stepCCPointSelection (code == juce::KeyPress::leftKey);
        return true;
    }
    if (getActiveMap().keyPressed (key))
        return true;

    if (mods.isAltDown())
    {
        // While the host drives playback the position is not moved from here.
        if (riffer.getPlayer().isHostDrivenPlaying())
            return false;
        if (code == juce::KeyPress::leftKey)
        {
            ruler->scrollToShowTick (0);
            ruler->locateTo (0, false);
            updateCursorMarker();
            return true;
        }
        if (code == juce::KeyPress::rightKey)
        {
            // The last tick inside the riff: a length of 768 gives 767. An empty riff gives 0
            // rather than -1.
            const int end = juce::jmax (0, riffer.getRiffLengthTicks() - 1);
            ruler->scrollToShowTick (end);
            ruler->locateTo (end, false);
            updateCursorMarker();
            return true;
        }
    }
    return false;
}

//==============================================================================
bool RiffViewer::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (*riffPlaying || files.isEmpty())
        return false;
    const auto lower = files[0].toLowerCase();
    return isMidiPath (lower) || isRiffPath (lower);
}

// Loads the first usable file and ignores the rest. Playback is checked again, as it may have
// started during the drag.
void RiffViewer::filesDropped (const juce::StringArray& files, int, int)
{
    if (*riffPlaying)
        return;
    for (const auto& path : files)
    {
        const auto lower = path.toLowerCase();
        const bool midi = isMidiPath (lower);
        if (! midi && ! isRiffPath (lower))
            continue;
        // A folder named like a riff is not a riff.
        if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
            continue;
        handleDroppedFile (path, midi);
        return;
    }
}

// Loads at once if the riff has no unsaved changes; otherwise the load waits in a callback until
// the question is answered.
void RiffViewer::handleDroppedFile (const juce::String& path, bool midi)
{
    if (riffer.getContent().isClean())
    {
        loadDroppedFile (path, midi);
        return;
    }
    // The answer can come after the viewer has been deleted; the safe pointer then reads as null
    // and the reply does nothing.
    juce::Component::SafePointer<RiffViewer> self (this);
    auto reply = [self, path, midi] (bool ok) {
        // The riff may have started playing while the question was open.
        if (! ok || self == nullptr || *self->riffPlaying)
            return;
        self->loadDroppedFile (path, midi);
    };
    // A handler set from outside takes over the question; the alert window below is used only
    // without one.
    if (askUnsaved)
    {
        askUnsaved (std::move (reply));
        return;
    }
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle (juce::translate ("Warning"))
                       .withMessage (juce::translate ("RiffUnsavedWarning"))
                       .withButton (juce::translate ("OK"))
                       .withButton (juce::translate ("Cancel"))
                       .withAssociatedComponent (this);
    // Result 1 is the first button, OK; Cancel or a dismissed window gives 0.
    juce::AlertWindow::showAsync (options, [reply] (int result) { reply (result == 1); });
}

void RiffViewer::loadDroppedFile (const juce::String& path, bool midi)
{
    // Riff files are left entirely to the callback; without one nothing happens.
    if (! midi)
    {
        if (loadRiffFileCallback)
            loadRiffFileCallback (path);
        return;
    }
    // Opened before the callback is tried, so the import falls under the same named entry whether
    // the callback or the code below does it.
    riffer.getEditController().beginTransaction ("Load New Riff From Midi", true);
    if (loadMidiFileCallback)
    {
        loadMidiFileCallback (path);
        return;
    }
    const juce::File file (path);
    // Checked before the file is read, so an oversized file is never brought into memory.
    if (file.getSize() > kMaxDroppedMidiBytes)
    {
        notify (juce::translate ("__RiffMidiFileTooLarge"));
        return;
    }
    juce::MemoryBlock bytes;
    juce::String error;
    auto made = std::make_unique<MidiFileRiff>();
    // Passed to both the building and the installing step, so that the two treat the metre alike.
    const bool keepMetre = riffer.followsHost();
    // The riff is built in a separate object and installed only if both steps succeed. If the file
    // cannot even be read, error stays empty and only the general message is shown.
    if (! file.loadFileAsData (bytes) || ! makeRiffFromMidiFile (riffer, bytes.getData(), bytes.getSize(), {}, keepMetre, *made, error))
    {
        notify (juce::translate ("__RiffMidiFileUnreadable") + (error.isNotEmpty() ? "\n" + error : juce::String()));
        return;
    }
    installMidiFileRiff (riffer, *made, file.getFileNameWithoutExtension(), keepMetre);
    refreshFromRiffer();
    refreshTimeline();
    afterEdit();
}
