/*
 * Turns edits of a riff into undoable actions on one history and reports which ticks they changed.
 * An edit method checks its arguments, builds an action, copies the range it needs, and hands the
 * action to the history under the riffer's content lock. Edits that can move, resize or mute notes
 * go through performNote, which also relinks the string chains, while velocities, control points
 * and chord blocks go straight through perform. Undo and redo instead gather the ranges of a whole
 * entry, merge them and report them together. Actions join the entry that is open, so a caller
 * groups several edits by calling beginTransaction first.
 */
#include "riffer/RiffEditController.h"

#include "riffer/KQRiffer.h"

#include <algorithm>
#include <map>

namespace
{
TickRange spanOf (const KQRiffNote& note) noexcept { return TickRange::make (note.begin, note.end); }
// A note that is no tone yields the empty range, which is also the start value of the unions
// below, so it adds nothing to them.
TickRange toneSpan (const KQRiffNote& note) noexcept { return note.isTone() ? spanOf (note) : TickRange::emptyRange(); }

// The strict comparisons find real overlap only; the two equality tests add ranges that meet end
// to start. {0, 120} and {120, 240} count as touching, {0, 120} and {121, 240} do not.
bool touchesOrOverlaps (const TickRange& a, const TickRange& b) noexcept
{
    return (b.start < a.end && a.start < b.end) || a.end == b.start || b.end == a.start;
}
} // namespace

// Only addresses are kept, so the riffer must outlive this controller and must keep the same
// content object throughout.
RiffEditController::RiffEditController (KQRiffer& riffer) : owner (&riffer), content (&riffer.getContent()) {}

//==============================================================================
void RiffEditController::beginTransaction (const juce::String& name, bool force)
{
    // A repeated name keeps the current entry open, so the many small steps of one gesture are
    // undone together. With force, a new entry starts even under the same name.
    if (! force && name == lastTransactionName)
        return;
    history.beginNewTransaction (name);
    lastTransactionName = name;
}

int RiffEditController::getNumTransactions() const
{
    // Redoable entries count too, so the number stays the same while the user steps back and forth
    // through the history.
    return history.getUndoDescriptions().size() + history.getRedoDescriptions().size();
}

// The position is the number of entries that can be undone: 0 stands before the first edit, and
// getNumTransactions() stands after the last one.
int RiffEditController::getHistoryPosition() const { return history.getUndoDescriptions().size(); }

// Index 0 is the oldest entry. With B then C done and D undone, the undo list is {C, B} and the
// redo list {D}: index 0 gives done[1] = B, index 1 gives done[0] = C, and index 2 gives redo[0] =
// D. An index outside both lists gives an empty string.
juce::String RiffEditController::getTransactionName (int index) const
{
    const auto done = history.getUndoDescriptions();   // latest first
    if (index < done.size())
        return done[done.size() - 1 - index];
    return history.getRedoDescriptions()[index - done.size()];
}

void RiffEditController::clearHistory()
{
    history.clearUndoHistory();
    // Without this reset, an edit with the same name as the last one before the clearing would be
    // taken as its continuation and open no entry of its own.
    lastTransactionName = {};
}

bool RiffEditController::undo() { return undoOrRedo (true); }
bool RiffEditController::redo() { return undoOrRedo (false); }

// The history owns the action from this call on and may delete it before returning, for instance
// when the action reports failure. Whatever a caller needs from the action has to be copied
// beforehand.
bool RiffEditController::perform (juce::UndoableAction* action)
{
    // The lock is re-entrant, so methods that already hold it, such as performNote, can call this
    // one.
    const juce::ScopedLock edits (owner->getContentLock());
    return history.perform (action);
}

bool RiffEditController::undoOrRedo (bool isUndo)
{
    const juce::ScopedLock edits (owner->getContentLock());
    // Leaves before any state is touched: with nothing to undo or redo there is no notification
    // and the open entry keeps its name.
    if (isUndo ? ! history.canUndo() : ! history.canRedo())
        return false;

    // The list is emptied right before the history runs, so it holds nothing but the ranges of
    // this one step while collecting is set.
    changedRanges.clear();
    collecting = true;
    const bool done = isUndo ? history.undo() : history.redo();
    collecting = false;
    // An undo runs the entry's actions backwards; the ranges merge in entry order.
    if (isUndo)
        std::reverse (changedRanges.begin(), changedRanges.end());
    // Each range absorbs the later ones it touches, and j stays put after an erase because the
    // next range has moved into its place. A range that was passed over is not compared again
    // after the growth: {0, 10}, {20, 30}, {10, 20} ends as {0, 20} and {20, 30}. The outcome thus
    // depends on the order, which is why an undo reverses the list first.
    for (size_t i = 0; i < changedRanges.size(); ++i)
        for (size_t j = i + 1; j < changedRanges.size();)
        {
            if (touchesOrOverlaps (changedRanges[i], changedRanges[j]))
            {
                TickRange::unite (changedRanges[i], changedRanges[j]);
                changedRanges.erase (changedRanges.begin() + (std::ptrdiff_t) j);
            }
            else
            {
                ++j;
            }
        }
    // The history opens an unnamed entry after an undo or redo: the next named edit must open its own.
    lastTransactionName = {};

    if (done)
    {
        TickRange total = TickRange::emptyRange();
        for (const auto& range : changedRanges)
        {
            notifyRangeChanged (range);
            TickRange::unite (total, range);
        }
        // One relink over the union of all ranges replaces the relink per action that performNote
        // does for a fresh edit.
        relinkStrings (total);
    }
    changedRanges.clear();
    // Runs after a failed step as well, since the number of undoable entries may have changed
    // either way.
    updateModifiedState();
    return done;
}

//==============================================================================
bool RiffEditController::performNote (RiffAction* action)
{
    // Held across both the edit and the relink, so another thread that takes this lock cannot see
    // changed notes with chains that still belong to the old ones.
    const juce::ScopedLock edits (owner->getContentLock());
    // A copy, because the action may be gone once perform returns.
    const auto range = action->range;
    const bool stored = perform (action);
    // Relinks even when the history did not store the action, so the chains match the notes
    // whatever the action managed to do.
    relinkStrings (range);
    return stored;
}

void RiffEditController::relinkStrings (const TickRange& range)
{
    // The strings' chains follow every change of a note's place, length or mute state. A note of no length
    // still has a place in its chain, so its range counts as one tick.
    const juce::ScopedLock edits (owner->getContentLock());
    if (! range.isEmpty())
        content->relinkStringNotes ({ range.start, std::max (range.end, range.start + 1) });
}

void RiffEditController::notifyRangeChanged (const TickRange& range) const
{
    // The single callback runs before the registered listeners, so its work is finished when they
    // are told of the range.
    if (onRangeChanged)
        onRangeChanged (range.start, range.end);
    listeners.call ([&range] (Listener& l) { l.riffRangeChanged (range); });
}

void RiffEditController::updateModifiedState()
{
    // An empty history alone is not enough. If the riff is saved at 8 measures and the edits are
    // then undone back to 4, nothing is left to undo, yet 4 differs from savedMeasures and the
    // riff stays modified.
    if (! history.canUndo() && content->measures == content->savedMeasures)
    {
        content->clean = true;
        return;
    }
    content->clean = false;
    // Called at every edit that leaves the riff modified, not just at the first one, so the
    // receiver must cope with repeated calls.
    if (content->onModified)
        content->onModified();
}

//==============================================================================
template <int N>
void RiffEditController::setProperty (const RiffNotePtr& note, int value)
{
    // Setting the value a note already has would put an action into the history whose undo changes
    // nothing visible.
    if (note == nullptr || note->getProperty (N) == value)
        return;
    // Uses perform rather than performNote: the properties set through here leave begin, end and
    // mute state alone, so the string chains stay valid and no range is reported.
    perform (new NotePropertyChangeAction<N> (*owner, note, value));
    updateModifiedState();
}

void RiffEditController::setNoteVelocity (const RiffNotePtr& note, int velocity) { setProperty<RiffNoteProperty::velocity> (note, velocity); }
void RiffEditController::setNoteOffVelocity (const RiffNotePtr& note, int velocity) { setProperty<RiffNoteProperty::offVelocity> (note, velocity); }
void RiffEditController::setLegatoType (const RiffNotePtr& note, int type) { setProperty<RiffNoteProperty::legatoType> (note, type); }
void RiffEditController::setNoteSlideOutType (const RiffNotePtr& note, int type) { setProperty<RiffNoteProperty::slideOutType> (note, type); }
void RiffEditController::setNoteArticulation (const RiffNotePtr& note, int articulation) { setProperty<RiffNoteProperty::articulation> (note, articulation); }
void RiffEditController::setFXNoteArticulation (const RiffNotePtr& note, int articulation) { setProperty<RiffNoteProperty::fxArticulation> (note, articulation); }

void RiffEditController::setNoteFret (const RiffNotePtr& note, int fret)
{
    if (note == nullptr || ! note->isTone())
        return;
    // The index counts semitones from kRiffLowestNote. An open string 5 above it with fret 3 gives
    // index 8. A fret that leads outside the pitch lanes is refused, not clamped, since a clamped
    // pitch would no longer agree with string and fret.
    const int pitchIndex = owner->getOpenStringNote (note->string) + fret - kRiffLowestNote;
    if (pitchIndex < 0 || pitchIndex >= kRiffPitchLaneCount)
        return;
    setProperty<RiffNoteProperty::fret> (note, fret);
}

//==============================================================================
TickRange RiffEditController::addNote (const RiffNotePtr& note)
{
    auto* action = new NoteAddAction (*owner, note);
    const auto range = action->range;
    performNote (action);
    updateModifiedState();
    notifyRangeChanged (range);
    // The listeners hear of a note of any kind, but the returned range, which callers unite over
    // several notes, covers tones only.
    return note->isTone() ? range : TickRange::emptyRange();
}

TickRange RiffEditController::deleteNote (const RiffNotePtr& note)
{
    auto* action = new NoteDelAction (*owner, note);
    const auto range = action->range;
    // When the history does not take the action, the listeners are not called and the modified
    // state is left as it was.
    if (! performNote (action))
        return TickRange::emptyRange();
    updateModifiedState();
    notifyRangeChanged (range);
    return note->isTone() ? range : TickRange::emptyRange();
}

// Unlike addNote and deleteNote, this returns the range for notes of every kind; quantizeNote
// filters out the ones that are no tones itself. A delta of 0 is not caught here, so callers that
// may have one test for it first.
TickRange RiffEditController::moveNoteX (const RiffNotePtr& note, int delta)
{
    auto* action = new NoteMoveXAction (*owner, note, delta);
    const auto range = action->range;
    performNote (action);
    notifyRangeChanged (range);
    updateModifiedState();
    return range;
}

TickRange RiffEditController::setNoteBegin (const RiffNotePtr& note, int tick)
{
    // A note keeps at least one tick: its chain and lanes have no place for an empty or reversed one.
    if (note->begin == tick || tick >= note->end)
        return TickRange::emptyRange();
    // The last argument picks the edge that property 5 sets: true for begin here, false for end in
    // setNoteEnd.
    auto* action = new NotePropertyChangeAction<5> (*owner, note, tick, true);
    const auto range = action->range;
    performNote (action);
    notifyRangeChanged (range);
    updateModifiedState();
    return note->isTone() ? range : TickRange::emptyRange();
}

TickRange RiffEditController::setNoteEnd (const RiffNotePtr& note, int tick)
{
    // The mirror of the check in setNoteBegin: for a note that begins at 480, the smallest end
    // accepted is 481.
    if (note->end == tick || tick <= note->begin)
        return TickRange::emptyRange();
    auto* action = new NotePropertyChangeAction<5> (*owner, note, tick, false);
    const auto range = action->range;
    performNote (action);
    notifyRangeChanged (range);
    updateModifiedState();
    return note->isTone() ? range : TickRange::emptyRange();
}

TickRange RiffEditController::setNotePitch (const RiffNotePtr& note, int pitchIndex)
{
    if (! note->isTone() || note->pitchIndex == pitchIndex)
        return TickRange::emptyRange();
    // The test above compares the pitch as asked for, so clamping can still lead back to the old
    // one: a note in the top lane that is asked to go one higher ends where it is. The unique_ptr
    // frees the action in that case, before the history has seen it.
    auto action = std::make_unique<NotePropertyChangeAction<1>> (*owner, note, juce::jlimit (0, kRiffPitchLaneCount - 1, pitchIndex));
    if (action->changesNothing())
        return TickRange::emptyRange();
    performNote (action.release());
    // Taken from the note and not from the action, which belongs to the history by now. The pitch
    // change leaves begin and end alone, so the span is still right.
    const auto range = spanOf (*note);
    notifyRangeChanged (range);
    updateModifiedState();
    return range;
}

TickRange RiffEditController::setNoteMuted (const RiffNotePtr& note, bool muted)
{
    if (note->muted == muted)
        return TickRange::emptyRange();
    // Goes through performNote because the string chains depend on the mute state. This method
    // does not call notifyRangeChanged; the caller gets the span back instead.
    performNote (new NotePropertyChangeAction<0> (*owner, note, muted));
    updateModifiedState();
    return toneSpan (*note);
}

//==============================================================================
RiffNotePtr RiffEditController::addNewNote (int laneIndex, int tick)
{
    // Snaps down to the start of the grid cell that was hit: with a grid of 120, tick 370 becomes
    // 370 - 10 = 360. Testing the grid first also keeps the modulo from dividing by zero.
    const int grid = owner->getGridTicks();
    if (owner->snapToGrid && grid > 0)
        tick -= tick % grid;
    auto note = content->makeNoteForPitchIndex (*owner, tick, owner->getDefaultInsertVelocity(), laneIndex);
    if (note == nullptr)
        return nullptr;
    note->begin = tick;
    // One grid step long, or one tick when the grid is 0, because a note's end has to lie after
    // its begin.
    note->end = tick + std::max (1, grid);
    // Has to follow the changes of begin and end, or the messages would be built from the old
    // times.
    note->buildMidiMessages();
    addNote (note);
    return note;
}

RiffNotePtr RiffEditController::addNewToneNote (int string, int fret, int tick)
{
    const int grid = owner->getGridTicks();
    if (owner->snapToGrid && grid > 0)
        tick -= tick % grid;
    RiffNotePtr note = owner->makeToneNote (tick, owner->getDefaultInsertVelocity(), string, fret);
    // String and fret are free arguments, so the pitch they lead to may lie outside the lanes.
    // Such a note is dropped before it reaches the history.
    if (note == nullptr || note->pitchIndex < 0 || note->pitchIndex >= kRiffPitchLaneCount)
        return nullptr;
    note->end = tick + std::max (1, grid);
    note->buildMidiMessages();
    addNote (note);
    return note;
}

std::pair<int, TickRange> RiffEditController::addNoteAt (const RiffNotePtr& note, int begin)
{
    // The end moves first because it needs the old begin. A note 100..220 placed at 480 gets the
    // end 220 + 380 = 600 and then the begin 480, so its length stays 120. The note passed in is
    // itself changed.
    note->end += begin - note->begin;
    note->begin = begin;
    note->buildMidiMessages();
    return { note->end, addNote (note) };
}

std::pair<int, TickRange> RiffEditController::pasteNotes (const std::vector<RiffNotePtr>& notes, int begin)
{
    if (notes.empty())
        return { 0, TickRange::emptyRange() };
    // Copied before the loop, which overwrites the first note's begin. All offsets count from the
    // first note of the list: begins of 100 and 220 pasted at 480 become 480 and 600. The list
    // should therefore start with its earliest note, or some notes land before the paste position.
    const int first = notes.front()->begin;
    int latestEnd = 0;
    TickRange range = TickRange::emptyRange();
    for (const auto& note : notes)
    {
        const int length = note->end - note->begin;
        note->begin = begin + (note->begin - first);
        note->end = note->begin + length;
        note->buildMidiMessages();
        TickRange::unite (range, addNote (note));
        // A maximum rather than the last note's end, since a long note early in the list can
        // outlast all that follow it.
        latestEnd = std::max (latestEnd, note->end);
    }
    updateModifiedState();
    return { latestEnd, range };
}

TickRange RiffEditController::deleteNotes (const std::vector<RiffNotePtr>& notes)
{
    TickRange range = TickRange::emptyRange();
    // Each deletion is an action of its own that relinks and notifies by itself; the caller's open
    // entry is what makes them undo together.
    for (const auto& note : notes)
        TickRange::unite (range, deleteNote (note));
    return range;
}

TickRange RiffEditController::toggleNotesMuted (const std::vector<RiffNotePtr>& notes)
{
    TickRange range = TickRange::emptyRange();
    for (const auto& note : notes)
    {
        // Each note flips its own state, so a selection of muted and sounding notes stays mixed
        // after the call.
        performNote (new NotePropertyChangeAction<0> (*owner, note, ! note->muted));
        TickRange::unite (range, toneSpan (*note));
    }
    updateModifiedState();
    return range;
}

//==============================================================================
std::pair<std::vector<RiffNotePtr>, TickRange> RiffEditController::splitNotes (const std::vector<RiffNotePtr>& notes, int tick)
{
    const int grid = owner->getGridTicks();
    // Snaps to the nearest grid line, where adding a note snaps down: with a grid of 120, tick 370
    // gives 360, but 430 gives 480.
    if (owner->snapToGrid && grid > 0)
        tick = (int) std::lround ((double) tick / grid) * grid;

    std::vector<RiffNotePtr> result;
    TickRange range = TickRange::emptyRange();
    for (const auto& note : notes)
    {
        // The tick must lie strictly inside the note, as a cut at either edge would leave a piece
        // of no length. Notes that are not cut pass into the result unchanged.
        if (! (note->begin < tick && tick < note->end))
        {
            result.push_back (note);
            continue;
        }
        // Cloned before the cut, so the right piece still has the original end; only its begin
        // needs changing.
        auto right = note->clone (*owner);
        auto* cut = new NotePropertyChangeAction<5> (*owner, note, tick, false);
        if (note->isTone())
            TickRange::unite (range, cut->range);
        performNote (cut);
        right->begin = tick;
        right->buildMidiMessages();
        TickRange::unite (range, addNote (right));
        // Of a divided note only the right piece is returned; the left one is the original note
        // and is not part of the result.
        result.push_back (right);
    }
    updateModifiedState();
    return { result, range };
}

std::pair<std::vector<RiffNotePtr>, TickRange> RiffEditController::glueNotes (const std::vector<RiffNotePtr>& notes)
{
    std::vector<RiffNotePtr> result;
    TickRange range = TickRange::emptyRange();
    auto setEnd = [&] (const RiffNotePtr& note, int end)
    {
        // Skips notes that already end there, so glueing records no action without effect.
        if (note->end == end)
            return;
        auto* action = new NotePropertyChangeAction<5> (*owner, note, end, false);
        TickRange::unite (range, action->range);
        performNote (action);
    };

    for (int pitch = 0; pitch < kRiffPitchLaneCount; ++pitch)
    {
        // Notes are joined within one pitch only. A note that is no tone enters no group, and so
        // is missing from the result as well.
        std::vector<RiffNotePtr> group;
        for (const auto& note : notes)
            if (note->pitchIndex == pitch && note->isTone())
                group.push_back (note);
        if (group.empty())
            continue;

        // A single note is joined with the one after it in its pitch lane, selected or not. A note
        // 0..120 followed by one at 240..360 becomes 0..360, the gap included.
        if (group.size() == 1)
        {
            const auto& n = group.front();
            const auto& lane = content->getLane (pitch).getNotes();
            auto at = std::find (lane.begin(), lane.end(), n);
            if (at != lane.end() && std::next (at) != lane.end())
            {
                // Copied out of the lane, since deleteNote changes the list that `lane` and `at`
                // refer to.
                const auto following = *std::next (at);
                if (following->begin < content->getLengthInTicks())
                {
                    const int end = following->end;
                    // Deleting first keeps the longer note from overlapping the one it swallows.
                    TickRange::unite (range, deleteNote (following));
                    setEnd (n, end);
                }
            }
            result.push_back (n);
            continue;
        }

        // With several notes the earliest one stays and is stretched to the latest end, while the
        // others go: 0..120, 240..300 and 180..500 become 0..500. When two share the earliest
        // begin, the one that comes first in the group stays.
        auto first = group.front();
        int latest = first->end;
        for (const auto& note : group)
        {
            if (note->begin < first->begin)
                first = note;
            latest = std::max (latest, note->end);
        }
        for (const auto& note : group)
            if (note != first)
                TickRange::unite (range, deleteNote (note));
        setEnd (first, latest);
        result.push_back (first);
    }
    updateModifiedState();
    return { result, range };
}

TickRange RiffEditController::restrictSelectedNotes (const std::vector<RiffNotePtr>& notes)
{
    TickRange range = TickRange::emptyRange();
    if (notes.size() < 2)
        return range;
    bool changed = false;
    for (size_t i = 0; i + 1 < notes.size(); ++i)
    {
        // Shortens each note to the begin of the next one in the list that starts at another tick.
        // In a chord of two notes at 0..300 followed by a note at 240..400, both chord notes skip
        // each other and end at 240.
        const auto& a = notes[i];
        for (size_t j = i + 1; j < notes.size(); ++j)
        {
            const auto& b = notes[j];
            if (b->begin == a->begin)
                continue;
            if (b->begin > a->begin && a->begin < b->end && b->begin < a->end)
            {
                auto* action = new NotePropertyChangeAction<5> (*owner, a, b->begin, false);
                const auto r = action->range;
                performNote (action);
                TickRange::unite (range, r);
                notifyRangeChanged (r);
                changed = true;
            }
            // Only the first note with a different begin is looked at, so the list has to be
            // ordered by begin for the result to hold.
            break;
        }
    }
    if (changed)
        updateModifiedState();
    return range;
}

TickRange RiffEditController::expandSelectedNotes (const std::vector<RiffNotePtr>& notes)
{
    TickRange range = TickRange::emptyRange();
    const int m = owner->getTicksPerMeasure();
    for (const auto& note : notes)
    {
        if (! note->isTone() || m <= 0)
            continue;
        const int c = note->end;
        // Searches the lane of the string, not the pitch lane: a note on any fret of the same
        // string limits the growth.
        const auto next = content->getLane (kRiffFirstStringLane + note->string).nextNoteFrom (c, false, nullptr);
        // The next bar line strictly after the end. With 1920 ticks per measure, an end of 480
        // grows to 1920, and an end of 1920 already on the line grows to 3840.
        int target = c - (c % m) + m;
        if (next != nullptr)
        {
            // The following note is the limit, but the end goes no further than the second bar
            // line. For an end of 480 and measures of 1920, a note at 2400 gives 2400 and a note
            // at 5000 gives 3840. If that note begins right at the end, there is no room and the
            // note is skipped.
            target = std::min (next->begin, c - (c % m) + 2 * m);
            if (target <= c)
                continue;
        }
        auto* action = new NotePropertyChangeAction<5> (*owner, note, target, false);
        const auto r = action->range;
        performNote (action);
        TickRange::unite (range, r);
        notifyRangeChanged (r);
    }
    updateModifiedState();
    return range;
}

TickRange RiffEditController::quantizeNote (const RiffNotePtr& note, bool noteOn, const std::vector<int>& positions)
{
    TickRange range = TickRange::emptyRange();
    if (noteOn)
    {
        // Moves the whole note, so its length stays; quantizing the end below changes the length
        // instead. The lower limit keeps the note from starting before tick 0.
        const int t = std::max (owner->quantizeTick (note->begin, positions), 0);
        if (t != note->begin)
            range = moveNoteX (note, t - note->begin);
    }
    else
    {
        int t = owner->quantizeTick (note->end, positions);
        const int g = owner->getGridTicks();
        // An end that snaps back may leave a tiny note or none at all, so it goes one grid step
        // further. With a grid of 120, begin 100 and an end that snaps from 170 to 120, only 20
        // ticks would remain, which is under 60, so the end becomes 240.
        if (t < note->end && t - note->begin <= g / 2)
            t += g;
        if (t != note->end)
            range = setNoteEnd (note, t);
    }
    return note->isTone() ? range : TickRange::emptyRange();
}

TickRange RiffEditController::quantizeNotes (const std::vector<RiffNotePtr>& notes, bool noteOns, const std::vector<int>& positions)
{
    TickRange range = TickRange::emptyRange();
    if (noteOns)
        for (const auto& note : notes)
            TickRange::unite (range, quantizeNote (note, true, positions));
    else
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            TickRange::unite (range, quantizeNote (*it, false, positions));
    return range;
}

//==============================================================================
TickRange RiffEditController::addNotes (RiffNoteList notes)
{
    if (notes.empty())
        return TickRange::emptyRange();
    // One action adds the whole list, so relinking and the modified check run once, where
    // pasteNotes does both for each note. This method does not call notifyRangeChanged; the range
    // goes to the caller.
    auto* action = new GroupNoteAddAction (*owner, std::move (notes));
    const auto range = action->range;
    performNote (action);
    updateModifiedState();
    return range;
}

// The shared ending of the group edits. With report false the call to notifyRangeChanged is left
// out, as for the two edits that change strings, and the caller works with the returned range.
TickRange RiffEditController::performGroup (RiffAction* action, bool report)
{
    const auto range = action->range;
    performNote (action);
    if (report)
        notifyRangeChanged (range);
    updateModifiedState();
    return range;
}

TickRange RiffEditController::moveNotesX (const RiffNoteList& notes, int delta)
{
    if (notes.empty())
        return TickRange::emptyRange();
    return performGroup (new GroupNotesMoveXAction (*owner, notes, delta, false), true);
}

TickRange RiffEditController::humanizePositions (const RiffNoteList& notes, int amount)
{
    if (notes.empty())
        return TickRange::emptyRange();
    // The sign of the amount does not matter, so -10 and 10 build the same action. The true at the
    // end is what sets this apart from the plain shift in moveNotesX.
    return performGroup (new GroupNotesMoveXAction (*owner, notes, std::abs (amount), true), true);
}

TickRange RiffEditController::moveNotesXAndPitch (const RiffNoteList& notes, int pitchDelta, int delta)
{
    if (notes.empty())
        return TickRange::emptyRange();
    // Without a pitch change the plain time move does, the same action that moveNotesX builds.
    if (pitchDelta != 0)
        return performGroup (new GroupPitchNotesMoveAction (*owner, notes, pitchDelta, delta), true);
    return performGroup (new GroupNotesMoveXAction (*owner, notes, delta, false), true);
}

TickRange RiffEditController::moveNotesPitchOnStrings (const RiffNoteList& notes, std::vector<int> strings, int pitchDelta, int delta)
{
    if (notes.empty())
        return TickRange::emptyRange();
    return performGroup (new GroupPitchNotesMoveAction (*owner, notes, std::move (strings), pitchDelta, delta), true);
}

TickRange RiffEditController::moveNotesXAndFXType (const RiffNoteList& notes, int fxDelta, int delta)
{
    if (notes.empty())
        return TickRange::emptyRange();
    const auto range = performGroup (new GroupNotesMoveXAction (*owner, notes, delta, false), true);
    // The articulation changes follow the move as separate actions, one for each fx note; notes of
    // other kinds in the list are only moved in time.
    if (fxDelta != 0)
        for (const auto& n : notes)
            if (n->kind == KQRiffElementBase::fxKind)
                setFXNoteArticulation (n, n->getProperty (RiffNoteProperty::fxArticulation) + fxDelta);
    return range;
}

TickRange RiffEditController::moveNotesAcrossStrings (const RiffNoteList& notes, int stringOffset, int delta)
{
    if (notes.empty())
        return TickRange::emptyRange();
    return performGroup (new GroupStringNotesMoveAction (*owner, notes, stringOffset, delta), false);
}

TickRange RiffEditController::forceNotesStringAndFret (const RiffNoteList& notes, const std::vector<int>& strings, const std::vector<int>& frets)
{
    if (notes.empty())
        return TickRange::emptyRange();
    // Only the built action knows whether a note would really change. Until release() the
    // unique_ptr owns it, so an action without effect is freed and leaves no entry.
    auto action = std::make_unique<GroupStringNotesForceChangeStringAndFret> (*owner, notes, strings, frets);
    if (! action->changesAnything)
        return TickRange::emptyRange();
    return performGroup (action.release(), false);
}

TickRange RiffEditController::shiftNotesBegin (const RiffNoteList& notes, int delta)
{
    if (notes.empty() || delta == 0)
        return TickRange::emptyRange();
    if (notes.size() == 1)
    {
        const auto& n = notes.front();
        // setNoteBegin refuses a tick at or past the end, so the target is limited first and the
        // note shrinks as far as it can. A note 0..120 shifted by 200 gets min (200, 119) = 119.
        return setNoteBegin (n, std::min (n->begin + delta, n->end - 1));
    }
    return performGroup (new GroupNotesPropertyChangeAction<5> (*owner, notes, delta, true), true);
}

TickRange RiffEditController::shiftNotesEnd (const RiffNoteList& notes, int delta)
{
    if (notes.empty() || delta == 0)
        return TickRange::emptyRange();
    if (notes.size() == 1)
    {
        const auto& n = notes.front();
        // Likewise at the other edge: a note 0..120 shifted by -200 gets max (-80, 1) = 1 and
        // keeps one tick.
        return setNoteEnd (n, std::max (n->end + delta, n->begin + 1));
    }
    return performGroup (new GroupNotesPropertyChangeAction<5> (*owner, notes, delta, false), true);
}

void RiffEditController::humanizeVelocities (const RiffNoteList& notes, int amount)
{
    if (notes.empty() || amount == 0)
        return;
    perform (new GroupNotesPropertyChangeAction<4> (*owner, notes, std::abs (amount), true));
    updateModifiedState();
}

void RiffEditController::shiftNotesVelocity (const RiffNoteList& notes, int delta)
{
    if (notes.empty() || delta == 0)
        return;
    perform (new GroupNotesPropertyChangeAction<4> (*owner, notes, delta, false));
    updateModifiedState();
}

void RiffEditController::setNotesVelocities (const RiffNoteList& notes, std::vector<int> velocities)
{
    if (notes.empty())
        return;
    // Limits each value to the MIDI velocity range before the action takes over the list.
    for (auto& v : velocities)
        v = juce::jlimit (0, 127, v);
    perform (new GroupNotesPropertyChangeAction<4> (*owner, notes, std::move (velocities)));
    updateModifiedState();
}

void RiffEditController::setElementsVelocityRamp (const std::vector<KQRiffElementBase*>& items, float startTick, float endTick,
                                                  int firstVelocity, int lastVelocity, bool fixLevels)
{
    const float ticks[2] = { startTick, endTick };
    auto action = std::make_unique<GroupElementsVelocityChangeAction> (*owner, items, ticks, firstVelocity, lastVelocity, fixLevels);
    // The action picks the notes out of the items itself. If it finds none, it is freed here and
    // the history gets no empty entry.
    if (action->notes.empty())
        return;
    perform (action.release());
    updateModifiedState();
}

//==============================================================================
namespace
{
bool isLane (const RiffContent& content, int lane) { return content.getControllerLane (lane) != nullptr; }
} // namespace

// Takes ownership at once, so callers can pass a new action without checking the lane: if the lane
// does not exist, the action is freed here and nothing is recorded.
void RiffEditController::performCC (CCAction* action)
{
    std::unique_ptr<CCAction> owned (action);
    if (! isLane (*content, action->lane))
        return;
    perform (owned.release());
    updateModifiedState();
}

// Adding and deleting a point are one action type told apart by the last argument, true for
// adding.
void RiffEditController::addCCPoint (int lane, const ControlPointPtr& point) { performCC (new CCPointAddAction (*owner, lane, point, true)); }
void RiffEditController::deleteCCPoint (int lane, const ControlPointPtr& point) { performCC (new CCPointAddAction (*owner, lane, point, false)); }

void RiffEditController::deleteCCPoints (int lane, const ControlPointList& points)
{
    if (! points.empty())
        performCC (new CCPointsDelAction (*owner, lane, points));
}

void RiffEditController::deleteCCPointsInRange (int lane, TickRange range)
{
    if (auto* c = content->getControllerLane (lane))
        deleteCCPoints (lane, c->pointsInRange (range));
}

void RiffEditController::moveCCPoint (int lane, const ControlPointPtr& point, std::pair<int, float> target)
{
    // Checked here because performCC looks at the lane only after the action has been built; this
    // way none is built for a lane that does not exist.
    if (isLane (*content, lane))
        performCC (new CCPointMoveAction (*owner, lane, point, target));
}

void RiffEditController::moveCCAnchorPoint (int lane, const ControlPointPtr& point, std::pair<int, float> target)
{
    performCC (new CCAnchorPointMoveAction (*owner, lane, point, target));
}

void RiffEditController::moveCCPointsInTime (int lane, const ControlPointList& points, int delta)
{
    if (! points.empty())
        performCC (new CCPointsTickChangeAction (*owner, lane, points, delta));
}

void RiffEditController::changeCCPointsValue (int lane, const ControlPointList& points, float delta)
{
    if (! points.empty() && isLane (*content, lane))
        performCC (new CCPointsValueChangeAction (*owner, lane, points, delta));
}

void RiffEditController::resetCCPointsValue (int lane, const ControlPointList& points)
{
    if (! points.empty())
        performCC (new CCPointsValueResetAction (*owner, lane, points));
}

void RiffEditController::setCCPointsCurve (int lane, const ControlPointList& points, int curveType)
{
    if (! points.empty())
        performCC (new CCPointsCurveChangeAction (*owner, lane, points, curveType));
}

ControlPointList RiffEditController::addCCCurve (int lane, int curveType, int lastCurveType, const std::vector<std::pair<int, float>>& shape)
{
    if (shape.empty() || ! isLane (*content, lane))
        return {};
    auto* action = new CCCurveAddAction (*owner, lane, curveType, lastCurveType, shape);
    // Copied out before performCC, which may free the action. The caller gets the points of the
    // new curve.
    auto points = action->points;
    performCC (action);
    return points;
}

int RiffEditController::addCCPointAtTick (const ControlPointPtr& point, int tick)
{
    point->tick = tick;
    // The lane is read from the point, so pasteCCPoints has to set it on a point before calling
    // this.
    addCCPoint (point->lane, point);
    return tick;
}

int RiffEditController::pasteCCPoints (const ControlPointList& points, int begin, int lane)
{
    auto* target = content->getControllerLane (lane);
    if (points.empty() || target == nullptr)
        return 0;
    // Kept as a value because the loop below rewrites the first point's tick. The points are taken
    // to be in time order, the first being the earliest and the last the latest.
    const int first = points.front()->tick;
    // The stretch the paste will cover is emptied first: points from 100 to 340 pasted at 480
    // clear 480 to 480 + 240 = 720. Done after the adding, this would remove the pasted points as
    // well.
    const int targetEnd = begin + (points.back()->tick - first);
    deleteCCPointsInRange (lane, { begin, std::max (begin, targetEnd) });

    const int sourceLane = points.front()->lane;
    const auto from = controllerLaneRange (sourceLane);
    const auto to = controllerLaneRange (lane);
    int last = 0;
    for (const auto& p : points)
    {
        if (p->lane != lane)
        {
            // A lane without a range (equal ends) maps every value to the target's minimum.
            if (from != to)
                p->value = from.getLength() > 0.0f ? (p->value - from.getStart()) / from.getLength() * to.getLength() + to.getStart()
                                                   : to.getStart();
            p->lane = lane;
        }
        last = addCCPointAtTick (p, begin == first ? p->tick : p->tick + (begin - first));
    }
    return last;
}

void RiffEditController::quantizeControlPoints (const ControlPointList& points, const std::vector<int>& positions)
{
    if (points.empty())
        return;
    const int lane = points.front()->lane;
    auto* c = content->getControllerLane (lane);
    if (c == nullptr)
        return;
    std::vector<std::pair<ControlPointPtr, int>> kept;
    for (const auto& p : points)
    {
        // When neighbours land on the same tick, the later one wins. If points at 100 and 130 both
        // go to 120, the one at 100 is deleted and the one at 130 takes its place in the list.
        // Only the last kept point is compared, so the points must come in time order.
        const int t = owner->quantizeTick (p->tick, positions);
        if (kept.empty() || kept.back().second != t)
        {
            kept.push_back ({ p, t });
            continue;
        }
        perform (new CCPointAddAction (*owner, lane, kept.back().first, false));
        kept.back().first = p;
    }
    for (const auto& [p, t] : kept)
    {
        if (p->tick == t)
            continue;
        // Another point may already sit on the target tick without being selected. It is deleted
        // before the move, so the moved point does not share the tick with it.
        ControlPointList atTarget;
        for (const auto& q : c->pointsInRange ({ t, t }))
            if (q != p)
                atTarget.push_back (q);
        if (! atTarget.empty())
            perform (new CCPointsDelAction (*owner, lane, atTarget));
        perform (new CCPointMoveAction (*owner, lane, p, { t, p->value }));
    }
    updateModifiedState();
}

//==============================================================================
void RiffEditController::addChordBlock (const ChordBlockPtr& block)
{
    // Chord blocks are not part of the string chains, so the chord edits use perform and need no
    // relinking. The flag is true for adding and false for deleting.
    perform (new ChordBlockAddOrDeleteAction (*owner, block, true));
    updateModifiedState();
}

void RiffEditController::deleteChordBlock (const ChordBlockPtr& block)
{
    perform (new ChordBlockAddOrDeleteAction (*owner, block, false));
    updateModifiedState();
}

void RiffEditController::deleteChordBlocks (ChordBlockList blocks)
{
    if (blocks.empty())
        return;
    perform (new GroupChordBlockAddOrDeleteAction (*owner, std::move (blocks)));
    updateModifiedState();
}

void RiffEditController::moveChordBlock (const ChordBlockPtr& block, int delta)
{
    if (delta == 0)
        return;
    perform (new ChordBlockMoveAction (*owner, block, delta));
    updateModifiedState();
}

void RiffEditController::setChordBlockBegin (const ChordBlockPtr& block, int tick)
{
    // A chord block has a property number for each edge, 5 for begin and 6 for end, whereas a note
    // uses 5 for both edges with a flag.
    perform (new ChordBlockPropertyChangeAction (*owner, block, 5, tick));
    updateModifiedState();
}

void RiffEditController::setChordBlockEnd (const ChordBlockPtr& block, int tick)
{
    perform (new ChordBlockPropertyChangeAction (*owner, block, 6, tick));
    updateModifiedState();
}

void RiffEditController::updateChord (const ChordBlockPtr& block, const RiffChord& chord)
{
    perform (new ChordUpdateAction (*owner, block, chord));
    updateModifiedState();
}

int RiffEditController::pasteChordBlock (const ChordBlockPtr& block, int begin)
{
    // The end is shifted before begin is overwritten, as in addNoteAt, to keep the block's length.
    block->end += begin - block->begin;
    block->begin = begin;
    // Room is made before the block goes in; afterwards the clearing would find the new block
    // itself and delete it.
    clearChordBlocksInRange ({ block->begin, std::max (block->begin, block->end) });
    perform (new ChordBlockAddOrDeleteAction (*owner, block, true));
    updateModifiedState();
    return block->end;
}

void RiffEditController::clearChordBlocksInRange (TickRange range)
{
    for (const auto& block : content->chordBlocksInRange (range))
    {
        // For the range 480..960: a block 500..900 lies inside and is deleted, a block 900..1200
        // keeps its tail from 960 on, and a block 240..600 keeps its head up to 480. A block that
        // covers the whole range, such as 240..1200, also takes the last case and ends at 480.
        if (block->begin >= range.start && range.end >= std::max (block->begin, block->end))
            deleteChordBlock (block);
        else if (block->begin >= range.start)
            setChordBlockBegin (block, range.end);
        else
            setChordBlockEnd (block, range.start);
    }
}

//==============================================================================
namespace
{
int roundToFive (int v) noexcept
{
    // Adding 5 before the second modulo gives a remainder of 0..4 for negative values too, where %
    // alone would give a negative one. So 12 becomes 10, 13 becomes 15, and -4 has the remainder 1
    // and becomes -5.
    const int m = ((v % 5) + 5) % 5;
    return m <= 2 ? v - m : v - m + 5;
}

// Returns a separate list, so edits made while a caller walks through it cannot disturb the walk.
// The fx lane is included.
RiffNoteList allNotes (const RiffContent& content)
{
    RiffNoteList notes;
    for (int lane = 0; lane <= kRiffFxLane; ++lane)
        for (const auto& n : content.getLane (lane).getNotes())
            notes.push_back (n);
    return notes;
}
} // namespace

void RiffEditController::roundNotesVelocity (const RiffNoteList& notes)
{
    // Multiples of 5 are skipped and get no action. The top velocity 127 rounds down to 125, so
    // the result stays in the MIDI range.
    for (const auto& n : notes)
        if (n->velocity % 5 != 0)
            perform (new NotePropertyChangeAction<4> (*owner, n, roundToFive (n->velocity)));
    updateModifiedState();
}

void RiffEditController::roundAllVelocities() { roundNotesVelocity (allNotes (*content)); }

void RiffEditController::fixNotesVelocity (const RiffNoteList& notes)
{
    // A note already on the level that fixVelocityLevel gives is skipped, so running this twice
    // adds nothing the second time as long as levels map to themselves.
    for (const auto& n : notes)
        if (const int level = fixVelocityLevel (n->velocity); level != n->velocity)
            perform (new NotePropertyChangeAction<4> (*owner, n, level));
    updateModifiedState();
}

void RiffEditController::fixAllVelocities() { fixNotesVelocity (allNotes (*content)); }

void RiffEditController::roundNoteOnsInLane (int lane, TickRange& range)
{
    const auto notes = content->getLane (lane).getNotes();   // as the lane holds them when taken up
    for (const auto& n : notes)
    {
        if (n->begin % 5 == 0)
            continue;
        const int r = roundToFive (n->begin);
        // Rounding up can reach the end of a short note: for 13..15 the begin becomes 15, which
        // leaves no length, so the note is deleted. A note 12..14 simply starts at 10.
        if (r < n->end)
            TickRange::unite (range, setNoteBegin (n, r));
        else
            TickRange::unite (range, deleteNote (n));
    }
}

TickRange RiffEditController::roundAllNoteOns()
{
    TickRange range = TickRange::emptyRange();
    for (int lane = 0; lane <= kRiffFxLane; ++lane)
        if (! content->isLaneEmpty (lane))
            roundNoteOnsInLane (lane, range);
    return range;
}

void RiffEditController::roundNoteOffs (const RiffNoteList& selection, TickRange& range)
{
    const RiffNoteList notes = selection;   // the caller may hand over a lane that the deletions change
    for (const auto& n : notes)
    {
        if (n->end % 5 == 0)
            continue;
        const int r = roundToFive (n->end);
        // Rounding down can reach the begin: a note 11..12 would end at 10, so it is deleted,
        // while 11..13 gets the end 15.
        TickRange::unite (range, n->begin < r ? setNoteEnd (n, r) : deleteNote (n));
    }
}

TickRange RiffEditController::roundAllNoteOffs()
{
    TickRange range = TickRange::emptyRange();
    for (int lane = 0; lane <= kRiffFxLane; ++lane)
        if (! content->isLaneEmpty (lane))
        {
            const RiffNoteList notes = content->getLane (lane).getNotes();   // deletions change the lane
            roundNoteOffs (notes, range);
        }
    return range;
}

void RiffEditController::deoverlapLane (int lane, TickRange& range)
{
    const auto notes = content->getLane (lane).getNotes();
    // Each note is cut back to the begin of the next one in the lane: 0..300 followed by 240..400
    // becomes 0..240. Two notes with the same begin stay as they are, because setNoteEnd refuses
    // an end that is not after the begin.
    for (size_t i = 1; i < notes.size(); ++i)
        if (notes[i]->begin < notes[i - 1]->end)
            TickRange::unite (range, setNoteEnd (notes[i - 1], notes[i]->begin));
}

TickRange RiffEditController::deoverlapAll()
{
    TickRange range = TickRange::emptyRange();
    for (int lane = 0; lane <= kRiffFxLane; ++lane)
        deoverlapLane (lane, range);
    return range;
}

bool RiffEditController::timeStretchFits (int numerator, int denominator) const
{
    // Rules out a division by zero below, and factors that would turn time around or collapse it
    // to tick 0.
    if (numerator <= 0 || denominator <= 0)
        return false;
    // 64 bits, because a tick multiplied by the numerator can exceed the range of int.
    std::int64_t latest = 0;
    for (int lane = kRiffLegatoLane; lane < kRiffLaneCount; ++lane)
        for (const auto& n : content->getLane (lane).getNotes())
            latest = std::max<std::int64_t> (latest, std::max (n->begin, n->end));
    for (int lane = 0; lane < kControllerLaneCount; ++lane)
        if (const auto* c = content->getControllerLane (lane); c != nullptr && ! c->isEmpty())
            for (const auto& p : c->getPoints())
                latest = std::max<std::int64_t> (latest, p->tick);
    for (const auto& b : content->getChordBlocks())
        latest = std::max<std::int64_t> (latest, b->end);
    const auto limit = (std::int64_t) kRiffMaxMeasures * owner->getTicksPerMeasure();
    // The latest tick of notes, control points and chord blocks decides for the whole riff: 7680
    // stretched by 3/2 gives 11520, which may at most equal the limit. Multiplying before dividing
    // keeps the fraction from being lost.
    return latest * numerator / denominator <= limit;
}

TickRange RiffEditController::timeStretch (int numerator, int denominator)
{
    TickRange range = TickRange::emptyRange();
    // Checked before the first action, so a stretch that does not fit changes nothing, rather than
    // leaving notes and control points scaled differently.
    if (! timeStretchFits (numerator, denominator))
        return range;
    RiffNoteList notes;
    for (int lane = kRiffLegatoLane; lane < kRiffLaneCount; ++lane)
        for (const auto& n : content->getLane (lane).getNotes())
            notes.push_back (n);
    if (! notes.empty())
    {
        // All notes scale in one action, followed by one for each filled controller lane and one
        // for the chord blocks. They share the open entry, so one undo takes the whole stretch
        // back.
        auto* action = new GroupNotesMoveXAction (*owner, notes, numerator, denominator);
        range = action->range;
        performNote (action);
    }
    for (int lane = 0; lane < kControllerLaneCount; ++lane)
        if (auto* c = content->getControllerLane (lane); c != nullptr && ! c->isEmpty())
            perform (new CCPointsTickChangeAction (*owner, lane, c->getPoints(), numerator, denominator));
    if (! content->getChordBlocks().empty())
        perform (new GroupChordBlockMoveAction (*owner, content->getChordBlocks(), numerator, denominator));
    // The returned range comes from the notes alone, but points and chords have moved too, so the
    // editors are told of the whole riff.
    notifyWholeRiffChanged();
    updateModifiedState();
    return range;
}

TickRange RiffEditController::newRiff (std::function<void()> notify)
{
    // Covers the old riff however long it is, and at least 30720 ticks: a riff of 7680 ticks still
    // gives {0, 30720}. performNote relinks the strings over this same range.
    const TickRange range { 0, std::max (content->getLengthInTicks(), 30720) };
    performNote (new WholeRiffAction (*owner, WholeRiffAction::newRiff, range, std::move (notify)));
    notifyWholeRiffChanged();
    updateModifiedState();
    return range;
}

TickRange RiffEditController::clearRiff()
{
    const TickRange range { 0, std::max (content->getLengthInTicks(), 0) };
    performNote (new WholeRiffAction (*owner, WholeRiffAction::clearRiff, range, {}));
    notifyWholeRiffChanged();
    updateModifiedState();
    return range;
}

TickRange RiffEditController::loadRiff (const RiffContent& newContent, std::function<void()> notify)
{
    // Each riff in its own metre: a loaded riff in a longer measure is relinked to its end.
    const TickRange range { 0, std::max ({ 0, content->getLengthInTicks(), newContent.getLengthInTicks() }) };
    // The new content is passed by address, so it has to stay alive at least until this call
    // returns.
    performNote (new WholeRiffAction (*owner, WholeRiffAction::loadRiff, range, std::move (notify), &newContent));
    notifyWholeRiffChanged();
    updateModifiedState();
    return range;
}

void RiffEditController::setMeasureCount (int measures, std::function<void (int)> notify)
{
    if (measures == content->measures)
        return;
    // The fallback applies the count to the riffer. It is moved into the action and can run again
    // long after this call; capturing this is possible because the history is a member of the
    // controller.
    if (! notify)
        notify = [this] (int m) { owner->resizeMeasures (m); };
    perform (new ChangeRifferMeasuresAction (*owner, content->measures, measures, std::move (notify), std::nullopt, true));
    updateModifiedState();
}

TickRange RiffEditController::changeKey (int key, std::function<void (int)> notify)
{
    if (key == content->keyIndex)
        return TickRange::emptyRange();
    // A key change by itself moves no note, so perform is enough and the strings are not relinked.
    auto* action = new ChangeRifferKeyAction (*owner, key, std::move (notify));
    const auto range = action->range;
    perform (action);
    updateModifiedState();
    return range;
}

TickRange RiffEditController::transposeKey (int key, std::function<void (int)> notify)
{
    // Read before changeKey, which replaces the key in the content; afterwards the interval to
    // transpose by could not be told.
    const int oldKey = content->keyIndex;
    const auto range = changeKey (key, std::move (notify));
    if (key != oldKey)
        owner->transposeToKey (oldKey, key);
    return range;
}

void RiffEditController::setTimeSignature (int numerator, int denominator, std::function<void (std::pair<int, int>)> notify)
{
    if (! notify)
        notify = [this] (std::pair<int, int> t) { owner->setTimeSignature (t.first, t.second); };
    // The old metre is read from the riffer at this moment and stored next to the new one, so the
    // action knows both sides of the change.
    perform (new ChangeRifferTimeSignatureAction (*owner, { owner->getNumerator(), owner->getDenominator() }, { numerator, denominator },
                                                  std::move (notify), RiffPart::metre, false));
    updateModifiedState();
}

void RiffEditController::setTempo (float tempo, std::function<void (float)> notify)
{
    if (! notify)
        notify = [this] (float t) { owner->setTempo (t); };
    perform (new ChangeRifferTempoAction (*owner, content->tempo, tempo, std::move (notify), RiffPart::tempo, true));
    updateModifiedState();
}

void RiffEditController::setSyncState (bool sync, std::function<void (bool)> notify)
{
    // The old state is taken to be the opposite of the new one and is not read from anywhere. Call
    // this only for a real change, or undo would switch to a state that was not there before.
    perform (new ChangeRifferSyncStateAction (*owner, ! sync, sync, std::move (notify), RiffPart::tempoAndMetre, false));
    updateModifiedState();
}

void RiffEditController::setTuner (int tuner, int oldValue, int newValue, std::function<void (int)> notify)
{
    // Both values come from the caller, who has to know the old one; equal values would only add
    // an entry without effect.
    if (oldValue == newValue)
        return;
    perform (new TunerChangeAction (*owner, tuner, oldValue, newValue, std::move (notify)));
    updateModifiedState();
}
