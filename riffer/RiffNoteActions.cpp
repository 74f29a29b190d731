/*
 * Carries out the note edits and takes them back. Each constructor reads the live note and stores
 * the old and the new side of the change as absolute values, so it has to run while the note still
 * holds its old state. doAction then only picks a side by its undo flag, which lets undo and redo
 * repeat. Notes change place through the content, which holds the lanes, and the generator's part
 * is marked dirty last, when the note is complete.
 */
#include "riffer/RiffNoteActions.h"

#include "riffer/KQRiffer.h"

#include <algorithm>

void markNoteKindDirty (KQRiffer& riffer, int kind) noexcept
{
    // The riffer's parts: 3 tone notes, 1 FX notes; a legato note changes how its neighbours play, so all.
    riffer.markDirty (kind == KQRiffElementBase::toneKind ? RiffPart::toneNotes
                     : kind == KQRiffElementBase::fxKind ? RiffPart::fxNotes
                                                         : RiffPart::everything);
}

void markNoteKindsDirty (KQRiffer& riffer, const std::set<int>& kinds) noexcept
{
    for (int kind : kinds)
        markNoteKindDirty (riffer, kind);
}

bool RiffAction::perform()
{
    doAction (false);
    // Handed over after the change. For a moved note the range spans both the old and the new
    // place, so one range serves both directions.
    if (reportsRange())
        riffer->getEditController().collectRange (range);
    return true;
}

bool RiffAction::undo()
{
    doAction (true);
    if (reportsRange())
        riffer->getEditController().collectRange (range);
    return true;
}

namespace
{
TickRange spanOf (const KQRiffNote& note) noexcept { return TickRange::make (note.begin, note.end); }

void markResort (KQRiffer& riffer) noexcept { riffer.getContent().getVelocityLane().resortPending = true; }

/** The string a note moved to MIDI note m plays on: -1 when it lies below the note's string and no lower
    string can play it; string 3 when nothing at or above the note's string can. */
int searchString (const KQRiffer& riffer, const KQRiffNote& note, int m)
{
    // A fret is m minus the open string's note. With an open note of 40 on s0, m = 38 gives -2, so
    // strings s0 - 1 down to 0 are tried, nearest first; m = 45 gives fret 5, which stays on s0 if
    // that fret is allowed.
    const int s0 = note.string;
    if (m - riffer.getOpenStringNote (s0) < 0)
    {
        for (int i = s0 - 1; i >= 0; --i)
            if (riffer.isFretAllowed (i, m - riffer.getOpenStringNote (i), false))
                return i;
        return -1;
    }
    if (riffer.isFretAllowed (s0, m - riffer.getOpenStringNote (s0), false))
        return s0;
    for (int i = s0 + 1; i <= 3; ++i)
        if (riffer.isFretAllowed (i, m - riffer.getOpenStringNote (i), false))
            return i;
    return 3;
}
} // namespace

//==============================================================================
void placeNote (KQRiffer& riffer, const RiffNotePtr& note, bool add)
{
    // The action holds on to the note while it is out of the lanes, so an undo puts back the same
    // object that other actions in the history refer to. The velocity lane gets a bare pointer, so
    // both removals must stay together.
    auto& content = riffer.getContent();
    if (add)
    {
        content.addNote (note);
        content.getVelocityLane().addItem (note.get());
    }
    else
    {
        content.removeNote (note);
        content.getVelocityLane().removeItem (note.get());
    }
    markNoteKindDirty (riffer, note->kind);
}

NoteAddAction::NoteAddAction (KQRiffer& r, RiffNotePtr n) : NoteMoveActionBase (r, spanOf (*n)), note (std::move (n)) {}
void NoteAddAction::doAction (bool undo) { placeNote (*riffer, note, ! undo); }

NoteDelAction::NoteDelAction (KQRiffer& r, RiffNotePtr n) : NoteMoveActionBase (r, spanOf (*n)), note (std::move (n)) {}
// Delete is add with the flag turned round: performing passes add = false, undoing passes true.
void NoteDelAction::doAction (bool undo) { placeNote (*riffer, note, undo); }

//==============================================================================
NoteMoveXAction::NoteMoveXAction (KQRiffer& r, RiffNotePtr n, int delta)
    : NoteMoveActionBase (r, {}), note (std::move (n)), oldBegin (note->begin), oldEnd (note->end),
      newBegin (note->begin + delta), newEnd (note->end + delta)
{
    // Spans both places: a note at 100 to 200 moved by 50 gives 100 to 250, moved by -50 it gives
    // 50 to 200.
    const int s = std::min (oldBegin, newBegin);
    range = { s, std::max (s, std::max (oldEnd, newEnd)) };
}

void NoteMoveXAction::doAction (bool undo)
{
    auto& content = riffer->getContent();
    content.setNoteBegin (note, undo ? oldBegin : newBegin);
    content.setNoteEnd (note, undo ? oldEnd : newEnd);
    markResort (*riffer);
    note->buildMidiMessages();
    markNoteKindDirty (*riffer, note->kind);
}

juce::UndoableAction* NoteMoveXAction::createCoalescedAction (juce::UndoableAction* next)
{
    // A drag from 100 to 120 and on to 150 becomes one action from 100 to 150: the copy of the
    // later action brings the new side, the earlier one gives its old side and its range.
    return riff_actions::coalesce (
        *this, next, [] (const NoteMoveXAction& a, const NoteMoveXAction& b) { return a.note == b.note; },
        [] (NoteMoveXAction& merged, const NoteMoveXAction& first)
        {
            merged.oldBegin = first.oldBegin;
            merged.oldEnd = first.oldEnd;
            TickRange::unite (merged.range, first.range);
        });
}

//==============================================================================
template <int N>
NotePropertyChangeAction<N>::NotePropertyChangeAction (KQRiffer& r, RiffNotePtr n, bool newMuted) requires (N == 0)
    : NoteMoveActionBase (r, n->isTone() ? spanOf (*n) : TickRange { 0, 0 }), note (std::move (n))
{
    oldValue = note->muted ? 1 : 0;
    newValue = newMuted ? 1 : 0;
}

template <int N>
NotePropertyChangeAction<N>::NotePropertyChangeAction (KQRiffer& r, RiffNotePtr n, int value) requires (N != 0 && N != 5)
    : RiffAction (r, spanOf (*n)), note (std::move (n))
{
    newValue = value;
    if constexpr (N == 1)
    {
        oldValue = note->pitchIndex;
        oldString = note->string;
        oldFret = note->getProperty (RiffNoteProperty::fret);
        const int m = value + kRiffLowestNote;
        const int found = searchString (r, *note, m);
        if (found < 0)
        {
            // No string can play the pitch: a tone note must keep a string, so the note stays as it is.
            newValue = oldValue;
            newString = oldString;
            newFret = oldFret;
        }
        else
        {
            newString = found;
            newFret = m - r.getOpenStringNote (newString);
        }
    }
    else
    {
        // N doubles as the property number, so the template arguments must match the numbers
        // getProperty knows.
        oldValue = note->getProperty (N);
    }

    if constexpr (N == 8)
    {
        oldPitch = note->pitchIndex;
        // The reverse of the fret sum for N = 1: open string plus fret is the MIDI note, and
        // taking off kRiffLowestNote gives the pitch index.
        newPitch = r.getOpenStringNote (note->string) + value - kRiffLowestNote;
    }

    if constexpr (N == 10)
    {
        oldEnd = newEnd = note->end;
        if (note->isTone() && note->string >= 0 && note->string < kRiffStringCount)
        {
            const auto& lane = r.getContent().getLane (kRiffFirstStringLane + note->string);
            const auto& notes = lane.getNotes();
            // upper_bound steps over the note itself and others with the same begin, so next
            // begins strictly later on this string.
            const auto next = std::upper_bound (notes.begin(), notes.end(), note->begin,
                                                [] (int tick, const RiffNotePtr& other) { return tick < other->begin; });
            if (next != notes.end())
            {
                // A slide-out has to reach at least 2 ticks into the next note. With that note at
                // 480, an end of 480 becomes 500, and so does an end of 300 that leaves a gap,
                // while 482 stays. Taking the slide-out away cuts an overlapping end back to the
                // next begin, 500 to 480.
                const int nextBegin = (*next)->begin;
                if (value > 0 && note->end - nextBegin < 2)
                    newEnd = nextBegin + 20;
                else if (value == 0 && nextBegin < note->end)
                    newEnd = nextBegin;
            }
        }
    }
}

template <int N>
NotePropertyChangeAction<N>::NotePropertyChangeAction (KQRiffer& r, RiffNotePtr n, int tick, bool begin) requires (N == 5)
    : NoteMoveActionBase (r, {}), note (std::move (n)), isBegin (begin)
{
    if (isBegin)
    {
        oldValue = note->begin;
        newValue = tick;
        const int s = std::min (tick, note->begin);
        this->range = { s, std::max (s, note->end) };
    }
    else
    {
        oldValue = note->end;
        newValue = tick;
        // Covers the ticks a shortened note gives up: with begin 100, an end dragged from 200 to
        // 150 still gives 100 to 200.
        this->range = { note->begin, std::max (note->begin, std::max (note->end, tick)) };
    }
}

template <int N>
bool NotePropertyChangeAction<N>::changesNothing() const noexcept
{
    if constexpr (N == 1)
        return oldValue == newValue && oldString == newString && oldFret == newFret;
    else
        return false;
}

template <int N>
void NotePropertyChangeAction<N>::doAction (bool undo)
{
    auto& r = *this->riffer;
    auto& content = r.getContent();
    const int v = undo ? oldValue : newValue;

    if constexpr (N == 0)
    {
        // Mute plays no part in the lane order, so no lane is touched; the dirty mark below has
        // the generator read the flag again.
        note->muted = v != 0;
    }
    else if constexpr (N == 1)
    {
        // In the lane calls true means the pitch lane and false the string lane. In both branches
        // the note leaves its lanes with the old pitch and string and goes back with the new ones.
        const int s = undo ? oldString : newString;
        if (oldString == newString)
        {
            // The string lane orders equal begins by pitch, so the note takes its new place there too.
            content.removeFromLane (note, true);
            content.removeFromLane (note, false);
            note->pitchIndex = (std::int16_t) v;
            note->string = (std::int16_t) s;
            content.insertIntoLane (note, true);
            content.insertIntoLane (note, false);
        }
        else
        {
            content.removeNote (note);
            note->pitchIndex = (std::int16_t) v;
            note->string = (std::int16_t) s;
            content.addNote (note);
        }
        note->propertyRef (RiffNoteProperty::fret) = undo ? oldFret : newFret;
        note->buildMidiMessages();
    }
    else if constexpr (N == 5)
    {
        if (isBegin)
        {
            // A new begin flags the velocity lane for sorting, as a new velocity does; a new end
            // does not.
            content.setNoteBegin (note, v);
            markResort (r);
        }
        else
        {
            content.setNoteEnd (note, v);
        }
        note->buildMidiMessages();
    }
    else if constexpr (N == 8)
    {
        note->propertyRef (N) = v;
        content.removeFromLane (note, true);
        content.removeFromLane (note, false);
        note->pitchIndex = (std::int16_t) (undo ? oldPitch : newPitch);
        content.insertIntoLane (note, true);
        content.insertIntoLane (note, false);   // same string; its place among equal begins follows the pitch
        note->buildMidiMessages();
        content.relinkStringNotes (TickRange::make (note->begin, note->end));
    }
    else if constexpr (N == 10)
    {
        // Read before setNoteEnd overwrites it, because the relinked range has to reach the later
        // of the two ends: an undo from 500 to 480 with begin 240 relinks 240 to 500.
        const int e0 = note->end;
        const int t = undo ? oldEnd : newEnd;
        note->propertyRef (N) = v;
        // Through the content, so that the lanes' overlap index follows the new end.
        content.setNoteEnd (note, t);
        note->buildMidiMessages();
        const TickRange changed { note->begin, std::max (note->begin, std::max (t, e0)) };
        if (changed.end - changed.start > 0)
            for (int s = 0; s < kRiffStringCount; ++s)
                content.relinkStringLane (s, changed);
    }
    else
    {
        note->propertyRef (N) = v;
        note->buildMidiMessages();
        if constexpr (N == 4)
            markResort (r);
    }
    markNoteKindDirty (r, note->kind);
}

template <int N>
juce::UndoableAction* NotePropertyChangeAction<N>::createCoalescedAction (juce::UndoableAction* next)
{
    // Begin and end drags of one note stay separate, as both kinds keep their tick in oldValue.
    // Old fields that N does not use are 0 in both actions, so they can all be copied.
    return riff_actions::coalesce (
        *this, next,
        [] (const NotePropertyChangeAction& a, const NotePropertyChangeAction& b)
        { return a.note == b.note && (N != 5 || a.isBegin == b.isBegin); },
        [] (NotePropertyChangeAction& merged, const NotePropertyChangeAction& first)
        {
            merged.oldValue = first.oldValue;
            merged.oldString = first.oldString;
            merged.oldFret = first.oldFret;
            merged.oldEnd = first.oldEnd;
            merged.oldPitch = first.oldPitch;
            if constexpr (N == 5)
                TickRange::unite (merged.range, first.range);
        });
}

// The members are defined in this source only, so other sources can link just the numbers listed
// here. A new property number needs its own line.
template class NotePropertyChangeAction<0>;
template class NotePropertyChangeAction<1>;
template class NotePropertyChangeAction<4>;
template class NotePropertyChangeAction<5>;
template class NotePropertyChangeAction<6>;
template class NotePropertyChangeAction<7>;
template class NotePropertyChangeAction<8>;
template class NotePropertyChangeAction<9>;
template class NotePropertyChangeAction<10>;
template class NotePropertyChangeAction<11>;
