/*
 * Keeps the riff editor's selection of notes, controller points and chord blocks, together with a
 * clipboard of clones. Each element carries its own selected flag, and the lists set or clear that
 * flag along with their entry, so the flag answers whether an element is already in. Note and
 * point lists are put back in order when a method needs it, since keys can change while an element
 * is selected. The lists send no callbacks themselves; SortedSelectedElements does so in clearAll
 * and removeMissing, and otherwise the caller reports the change. Deleting runs through the edit
 * controller as one transaction.
 */
#include "ui/riffer/SortedSelectedElements.h"

#include <algorithm>

namespace
{
/** (begin, lane index, end): the order of the selected notes. */
bool noteKeyLess (const RiffNotePtr& a, const RiffNotePtr& b) noexcept
{
    if (a->begin != b->begin)
        return a->begin < b->begin;
    if (a->pitchIndex != b->pitchIndex)
        return a->pitchIndex < b->pitchIndex;
    return a->end < b->end;
}

bool pointTickLess (const ControlPointPtr& a, const ControlPointPtr& b) noexcept { return a->tick < b->tick; }

// The lists share their elements with the riff, so a begin or tick may change after insertion and
// break the order that the binary searches rely on. The check is linear and normally all that
// runs; the stable sort leaves elements with equal keys in their present order.
template <typename List, typename Less>
void restoreOrder (List& list, Less less)
{
    if (! std::is_sorted (list.begin(), list.end(), less))
        std::stable_sort (list.begin(), list.end(), less);
}
} // namespace

//==============================================================================
void SelectedNoteList::ensureSorted() const { restoreOrder (notes, noteKeyLess); }

// Returns true only when the selection changed; null and already selected notes are refused, which
// keeps duplicates out.
bool SelectedNoteList::add (const RiffNotePtr& note)
{
    if (note == nullptr || note->selected)
        return false;
    note->selected = true;
    insertSorted (note);
    return true;
}

void SelectedNoteList::insertSorted (const RiffNotePtr& note)
{
    ensureSorted();
    // lower_bound puts the note before those with an equal key. addAll reproduces this order, so
    // the two have to change together.
    notes.insert (std::lower_bound (notes.begin(), notes.end(), note, noteKeyLess), note);
}

bool SelectedNoteList::remove (const RiffNotePtr& note)
{
    if (note == nullptr || ! note->selected)
        return false;
    note->selected = false;
    ensureSorted();
    auto it = std::lower_bound (notes.begin(), notes.end(), note, noteKeyLess);
    // Notes can share begin, lane and end, so the search only finds the first of a run of equal
    // keys; the walk then compares pointers until the key grows.
    for (; it != notes.end() && ! noteKeyLess (note, *it); ++it)
        if (*it == note)
        {
            notes.erase (it);
            return true;
        }
    // A flag set by hand, not through this list, has no entry; an entry left anyway would outlive its flag.
    if (auto found = std::find (notes.begin(), notes.end(), note); found != notes.end())
        notes.erase (found);
    return true;
}

// The index refers to the list as it is stored now. Nothing is sorted here, so a loop that counts
// positions, such as removeMissing, can rely on them.
void SelectedNoteList::erase (size_t index)
{
    if (index >= notes.size())
        return;
    notes[index]->selected = false;
    notes.erase (notes.begin() + (std::ptrdiff_t) index);
}

void SelectedNoteList::clear()
{
    // The flags live on the notes, which may outlive this list, so they are reset before the
    // pointers go. A flag left set would make add refuse the note later.
    for (auto& n : notes)
        n->selected = false;
    notes.clear();
}

void SelectedNoteList::selectOnly (const RiffNotePtr& note)
{
    // Clearing first also resets the flag of the given note, so add accepts it even if it was
    // selected before.
    clear();
    add (note);
}

void SelectedNoteList::addAll (const RiffNoteList& others)
{
    RiffNoteList fresh;
    fresh.reserve (others.size());
    // Setting the flag inside the loop also drops a note that appears twice in the given list.
    for (const auto& n : others)
        if (n != nullptr && ! n->selected)
        {
            n->selected = true;
            fresh.push_back (n);
        }
    if (fresh.empty())
        return;
    // One by one, each note would go before the equal keys already there: reversed, a stable sort and a merge
    // that takes the new notes first give that order without one insertion per note.
    std::reverse (fresh.begin(), fresh.end());
    std::stable_sort (fresh.begin(), fresh.end(), noteKeyLess);
    ensureSorted();
    RiffNoteList merged;
    merged.reserve (notes.size() + fresh.size());
    // On equal keys merge takes from the first range. With X selected and A, then B added, all
    // with the same key, single insertions give B, A, X; here fresh is B, A and the merge puts X
    // after them.
    std::merge (fresh.begin(), fresh.end(), notes.begin(), notes.end(), std::back_inserter (merged), noteKeyLess);
    notes.swap (merged);
}

RiffNotePtr SelectedNoteList::first() const
{
    ensureSorted();
    return notes.empty() ? RiffNotePtr() : notes.front();
}

// The start is the first note's begin, muted or not, but the end needs a scan because the order
// does not follow it, and muted notes do not extend it. Notes at 0 to 480 and a muted one at 240
// to 960 give 0 to 480; a muted note at 240 alone gives 240 to 240.
TickRange SelectedNoteList::getTickRange() const
{
    if (notes.empty())
        return TickRange::emptyRange();
    ensureSorted();
    const int start = notes.front()->begin;
    int end = start;
    for (const auto& n : notes)
        if (! n->muted)
            end = std::max (end, (int) n->end);
    return { start, end };
}

// Replaces what out held with clones in key order; the selection and its flags stay as they are.
void SelectedNoteList::cloneInto (KQRiffer& riffer, RiffNoteList& out) const
{
    ensureSorted();
    out.clear();
    out.reserve (notes.size());
    for (const auto& n : notes)
        out.push_back (n->clone (riffer));
}

void SelectedNoteList::removeMissing (const RiffContent& content)
{
    // From the back, because erase moves the later entries down by one and a forward loop would
    // skip the next note. A note counts as present only if its lane holds this very object, not an
    // equal one.
    for (size_t i = notes.size(); i-- > 0;)
    {
        const auto& n = notes[i];
        const auto& lane = content.getLane (n->pitchIndex);
        if (n->pitchIndex < 0 || n->pitchIndex > kRiffFxLane || lane.find (n.get()) == lane.end())
            erase (i);
    }
}

//==============================================================================
void SelectedPointList::ensureSorted() const { restoreOrder (points, pointTickLess); }

bool SelectedPointList::add (const ControlPointPtr& point)
{
    if (point == nullptr || point->selected)
        return false;
    point->selected = true;
    ensureSorted();
    // Unlike a note, a new point goes after those at the same tick, so points at one tick keep the
    // order in which they were added.
    points.insert (std::upper_bound (points.begin(), points.end(), point, pointTickLess), point);
    return true;
}

bool SelectedPointList::remove (const ControlPointPtr& point)
{
    if (point == nullptr || ! point->selected)
        return false;
    point->selected = false;
    ensureSorted();
    auto it = std::lower_bound (points.begin(), points.end(), point, pointTickLess);
    // Several points may share a tick, so the walk compares pointers within that tick.
    for (; it != points.end() && (*it)->tick == point->tick; ++it)
        if (*it == point)
        {
            points.erase (it);
            return true;
        }
    if (auto found = std::find (points.begin(), points.end(), point); found != points.end())
        points.erase (found);
    return true;
}

// Adds to what is selected and does not replace it; a caller that wants a replacement clears
// first, as setSelectedPoints does.
void SelectedPointList::setFrom (const ControlPointList& given)
{
    // Into an empty list the points are appended in the given order without a search for each.
    // They need not be sorted, since the methods that depend on order call ensureSorted first.
    if (points.empty())
    {
        points.reserve (given.size());
        for (const auto& p : given)
            if (p != nullptr && ! p->selected)
            {
                p->selected = true;
                points.push_back (p);
            }
        return;
    }
    for (const auto& p : given)
        add (p);
}

void SelectedPointList::clear()
{
    for (auto& p : points)
        p->selected = false;
    points.clear();
}

void SelectedPointList::selectOnly (const ControlPointPtr& point)
{
    clear();
    add (point);
}

void SelectedPointList::erase (size_t index)
{
    if (index >= points.size())
        return;
    points[index]->selected = false;
    points.erase (points.begin() + (std::ptrdiff_t) index);
}

ControlPointPtr SelectedPointList::first() const
{
    ensureSorted();
    return points.empty() ? ControlPointPtr() : points.front();
}

// The index counts in tick order after any needed sort; an index outside the list gives null.
ControlPointPtr SelectedPointList::getAt (int index) const
{
    ensureSorted();
    return index >= 0 && index < (int) points.size() ? points[(size_t) index] : ControlPointPtr();
}

TickRange SelectedPointList::getTickRange() const
{
    if (points.empty())
        return TickRange::emptyRange();
    ensureSorted();
    // A point has only one tick, so in sorted order the first and last points bound the range and
    // no scan is needed.
    return TickRange::make (points.front()->tick, points.back()->tick);
}

void SelectedPointList::cloneInto (KQRiffer& riffer, ControlPointList& out) const
{
    ensureSorted();
    out.clear();
    out.reserve (points.size());
    for (const auto& p : points)
    {
        auto copy = riffer.makeControlPoint (p->lane, p->tick, p->value, p->curveType);
        // makeControlPoint takes only lane, tick, value and curve type, so the two proportions
        // have to be carried over separately or the copy would lose them.
        copy->tickProportion = p->tickProportion;
        copy->valueProportion = p->valueProportion;
        out.push_back (std::move (copy));
    }
}

void SelectedPointList::removeMissing (const RiffContent& content)
{
    for (size_t i = points.size(); i-- > 0;)
    {
        const auto& p = points[i];
        bool found = false;
        // Looks in the lane the point itself names and compares pointers among the points at its
        // tick. If the content has no such lane, the point counts as missing and is deselected.
        if (const auto* lane = content.getControllerLane (p->lane))
            for (auto it = lane->lowerBound (p->tick); it != lane->getPoints().end() && (*it)->tick == p->tick; ++it)
                if (*it == p)
                {
                    found = true;
                    break;
                }
        if (! found)
            erase (i);
    }
}

//==============================================================================
bool SelectedChordList::add (const ChordBlockPtr& block)
{
    if (block == nullptr || block->selected)
        return false;
    block->selected = true;
    // Blocks stay in the order they were selected and are not sorted, which is why getTickRange
    // below looks at every one.
    blocks.push_back (block);
    return true;
}

bool SelectedChordList::remove (const ChordBlockPtr& block)
{
    if (block == nullptr || ! block->selected)
        return false;
    block->selected = false;
    if (auto it = std::find (blocks.begin(), blocks.end(), block); it != blocks.end())
        blocks.erase (it);
    return true;
}

void SelectedChordList::clear()
{
    for (auto& b : blocks)
        b->selected = false;
    blocks.clear();
}

TickRange SelectedChordList::getTickRange() const
{
    if (blocks.empty())
        return TickRange::emptyRange();
    int start = blocks.front()->begin, end = blocks.front()->end;
    for (const auto& b : blocks)
    {
        start = std::min (start, (int) b->begin);
        end = std::max (end, (int) b->end);
    }
    return TickRange::make (start, end);
}

//==============================================================================
namespace
{
/** An empty part adds nothing; otherwise the smaller start and the larger end, the end never before the start. */
void uniteRanges (TickRange& total, const TickRange& part) noexcept
{
    if (part.isEmpty())
        return;
    if (total.isEmpty())
    {
        total = part;
        return;
    }
    // Ranges are joined into one span, gaps included: 0 to 100 and 300 to 400 give 0 to 400.
    total.start = std::min (total.start, part.start);
    total.end = std::max (total.end, part.end);
    total.end = std::max (total.end, total.start);
}
} // namespace

SortedSelectedElements::SortedSelectedElements (std::function<void()> notes, std::function<void()> chords,
                                                std::function<void()> points)
    : onNotesChanged (std::move (notes)), onChordBlocksChanged (std::move (chords)), onPointsChanged (std::move (points))
{
}

// Deselecting ignores the exclusive flag. Only clearAll sends callbacks, and only for what it
// removed; adding or removing the note itself is left for the caller to report.
void SortedSelectedElements::selectNote (bool select, bool exclusive, const RiffNotePtr& note)
{
    if (! select)
    {
        selectedNotes.remove (note);
        return;
    }
    if (exclusive)
        clearAll();
    selectedNotes.add (note);
}

void SortedSelectedElements::selectNoteOfElement (bool select, bool exclusive, KQRiffElementBase& element)
{
    // This test must come before the cast below, which is valid only for kinds above abstractKind
    // and up to toneKind.
    if (element.kind > KQRiffElementBase::toneKind || element.kind <= KQRiffElementBase::abstractKind)
        return;
    // Every note record with a kind is a KQRiffNote; one that no shared pointer owns any more selects nothing.
    if (auto note = static_cast<KQRiffNote&> (element).weak_from_this().lock())
        selectNote (select, exclusive, note);
}

void SortedSelectedElements::selectAllNotes (const RiffContent& content)
{
    // Lanes 40 to 45 hold every note once: legato, FX and the tone notes by string.
    RiffNoteList all;
    size_t count = 0;
    for (int lane = kRiffLegatoLane; lane < kRiffLaneCount; ++lane)
        count += (size_t) content.getLane (lane).size();
    all.reserve (count);
    for (int lane = kRiffLegatoLane; lane < kRiffLaneCount; ++lane)
    {
        const auto& notes = content.getLane (lane).getNotes();
        all.insert (all.end(), notes.begin(), notes.end());
    }
    // Notes already selected are skipped by their flag and stay in, and the rest go in through one
    // merge instead of an insertion per note.
    selectedNotes.addAll (all);
}

void SortedSelectedElements::selectChordBlocks (const ChordBlockList& blocks)
{
    for (const auto& b : blocks)
        selectedChordBlocks.add (b);
}

// Each inner list must hold points of a single lane, because its first point decides which
// selection list takes it. Clearing comes first: points still flagged as selected would be skipped
// by setFrom.
void SortedSelectedElements::setSelectedPoints (const std::vector<ControlPointList>& lists)
{
    clearControlPoints();
    for (const auto& list : lists)
        if (! list.empty() && list.front() != nullptr)
            getPointList (list.front()->lane).setFrom (list);
}

// Selects the clipboard's own objects, not copies, so they carry the selected flag and are shared
// between clipboard and selection afterwards. Each list is cleared before it is refilled, so
// clipboard elements selected earlier are accepted again. No callback is sent.
void SortedSelectedElements::selectClipboard()
{
    selectedNotes.clear();
    for (auto& list : selectedPoints)
        list.clear();
    selectedNotes.addAll (clipboardNotes);
    for (const auto& list : clipboardPoints)
        if (! list.empty() && list.front() != nullptr)
            getPointList (list.front()->lane).setFrom (list);
    selectedChordBlocks.clear();
    selectChordBlocks (clipboardChordBlocks);
}

bool SortedSelectedElements::clearNotes()
{
    const bool had = ! selectedNotes.isEmpty();
    selectedNotes.clear();
    return had;
}

bool SortedSelectedElements::clearControlPoints()
{
    bool had = false;
    for (auto& list : selectedPoints)
    {
        had = had || ! list.isEmpty();
        list.clear();
    }
    return had;
}

bool SortedSelectedElements::deselectAllChordBlocks()
{
    const bool had = ! selectedChordBlocks.isEmpty();
    selectedChordBlocks.clear();
    return had;
}

void SortedSelectedElements::clearAll()
{
    const bool notesCleared = clearNotes();
    if (notesCleared)
        notesChanged();
    // The clearing call stands first on purpose: with the operands swapped, cleared notes would
    // short-circuit it and leave the points selected. Listeners for points are told about cleared
    // notes too. The notes callback above runs while points and chord blocks are still selected.
    if (clearControlPoints() || notesCleared)
        pointsChanged();
    if (deselectAllChordBlocks())
        chordBlocksChanged();
}

bool SortedSelectedElements::isEmpty() const
{
    return selectedNotes.isEmpty() && selectedChordBlocks.isEmpty() && ! hasSelectedPoints();
}

bool SortedSelectedElements::hasSelectedPoints() const
{
    return std::any_of (selectedPoints.begin(), selectedPoints.end(), [] (const SelectedPointList& l) { return ! l.isEmpty(); });
}

bool SortedSelectedElements::isClipboardEmpty() const noexcept
{
    // Testing the outer point vector is enough after a copy, because copyControlPoints adds an
    // inner list only for a lane with selected points.
    return clipboardNotes.empty() && clipboardChordBlocks.empty() && clipboardPoints.empty();
}

// A negative lane means the velocity list. A lane past the last one is clamped to the last, so the
// index stays within the controller lanes.
SelectedPointList& SortedSelectedElements::getPointList (int lane)
{
    if (lane < 0)
        return selectedVelocityPoints;
    return selectedPoints[(size_t) std::min (lane, kControllerLaneCount - 1)];
}

TickRange SortedSelectedElements::getSelectedPointsTickRange() const
{
    TickRange total = TickRange::emptyRange();
    for (const auto& list : selectedPoints)
        uniteRanges (total, list.getTickRange());
    return total;
}

TickRange SortedSelectedElements::getTickRange() const
{
    auto total = getSelectedPointsTickRange();
    uniteRanges (total, selectedChordBlocks.getTickRange());
    uniteRanges (total, selectedNotes.getTickRange());
    return total;
}

// The point and chord block parts are emptied even when none are selected, so nothing of an
// earlier copy stays in them. Being clones, they do not follow later edits of the originals.
void SortedSelectedElements::copyToClipboard (KQRiffer& riffer)
{
    cloneSelectedNotes (riffer, clipboardNotes);
    copyControlPoints (riffer, clipboardPoints);
    copyChordBlocks (riffer, clipboardChordBlocks);
}

void SortedSelectedElements::copyControlPoints (KQRiffer& riffer, std::vector<ControlPointList>& out) const
{
    out.clear();
    for (const auto& list : selectedPoints)
        if (! list.isEmpty())
        {
            out.emplace_back();
            list.cloneInto (riffer, out.back());
        }
}

void SortedSelectedElements::copyChordBlocks (KQRiffer& riffer, ChordBlockList& out) const
{
    out.clear();
    for (const auto& b : selectedChordBlocks.getBlocks())
        out.push_back (b->clone (riffer));
}

void SortedSelectedElements::removeMissing (const KQRiffer& riffer)
{
    const auto& content = riffer.getContent();
    selectedNotes.removeMissing (content);
    for (auto& list : selectedPoints)
        list.removeMissing (content);
    const auto& blocks = content.getChordBlocks();
    // Walks over a copy, because remove erases from the list being read.
    for (const auto& b : ChordBlockList (selectedChordBlocks.getBlocks()))
        if (std::find (blocks.begin(), blocks.end(), b) == blocks.end())
            selectedChordBlocks.remove (b);
    // Sent on every call, even when nothing had gone missing.
    sendSelectionChanged();
}

//==============================================================================
juce::String deleteTransactionName (const SortedSelectedElements& selection)
{
    juce::String name ("Delete");
    bool first = true;
    auto append = [&] (const char* part)
    {
        // The first part follows a space and later ones an ampersand: notes and points give
        // "Delete Notes & CC", while an empty selection leaves just "Delete".
        name << (first ? " " : " & ") << part;
        first = false;
    };
    if (! selection.getSelectedNotes().isEmpty())
        append ("Notes");
    if (! selection.getSelectedChordBlocks().isEmpty())
        append ("Chords");
    if (selection.hasSelectedPoints())
        append ("CC");
    return name;
}

// Deletes notes, then points, then chord blocks, and returns the tick range reported for the notes
// only; without selected notes it is the empty range, whatever else was deleted.
TickRange deleteSelectedElements (SortedSelectedElements& selection, RiffEditController& edits,
                                  const std::function<void (const ChordBlockPtr&)>& beforeChordBlockDeleted)
{
    // The name is built from the selection, so this has to run before the steps below empty it.
    edits.beginTransaction (deleteTransactionName (selection), true);

    TickRange noteRange = TickRange::emptyRange();
    auto& notes = selection.getSelectedNotes();
    const bool hadNotes = ! notes.isEmpty();
    if (hadNotes)
    {
        // The commands take the list as it is; a copy, because deleting notes clears the list below.
        const RiffNoteList doomed = notes.getNotes();
        noteRange = doomed.size() == 1 ? edits.deleteNote (doomed.front()) : edits.deleteNotes (doomed);
        selection.clearNotes();
        selection.notesChanged();
    }

    bool hadPoints = false;
    for (int lane = 0; lane < kControllerLaneCount; ++lane)
    {
        auto& list = selection.getPointList (lane);
        if (list.isEmpty())
            continue;
        hadPoints = true;
        // A copy taken before the list is cleared. The lane passed on is that of the first point,
        // and the list is known not to be empty here.
        const ControlPointList doomed = list.getPoints();
        edits.deleteCCPoints (doomed.front()->lane, doomed);
        list.clear();
    }
    // Sent once after all lanes, and also when only notes were deleted, as in clearAll.
    if (hadPoints || hadNotes)
        selection.pointsChanged();

    auto& chords = selection.getSelectedChordBlocks();
    if (! chords.isEmpty())
    {
        // The blocks leave the selection first, so their flags are reset here one by one. The
        // callback sees each block already deselected but not yet handed to the delete command,
        // and it runs for all blocks before the first is deleted.
        auto blocks = chords.release();
        for (const auto& b : blocks)
        {
            b->selected = false;
            if (beforeChordBlockDeleted)
                beforeChordBlockDeleted (b);
        }
        edits.deleteChordBlocks (std::move (blocks));
        selection.chordBlocksChanged();
    }
    return noteRange;
}
