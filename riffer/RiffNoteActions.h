#pragma once

// The undoable edits of a riff. Every change the edit controller makes is one of these actions: it records at
// construction what it will change, applies the change in perform and reverts it in undo, and has the MIDI
// generator rebuild the parts it touched. Actions of one class on the same element, repeated within one
// history entry (a drag), merge into one that holds the first old state and the last new state.
//
// Message thread only, inside the history's perform, undo and redo.

#include "riffer/RiffElements.h"
#include "riffer/RiffNoteLane.h"

#include <juce_data_structures/juce_data_structures.h>

#include <set>
#include <type_traits>
#include <vector>

class KQRiffer;

//==============================================================================
class KQUndoableAction : public juce::UndoableAction
{
public:
    bool perform() override { doAction (false); return true; }
    bool undo() override { doAction (true); return true; }
    virtual void doAction (bool undo) { juce::ignoreUnused (undo); }
};

/** An action on the riff of `riffer`, with the tick range it affects. */
class RiffAction : public KQUndoableAction
{
public:
    RiffAction (KQRiffer& r, TickRange affected) noexcept : riffer (&r), range (affected) {}

    /** Also hands the range to the edit controller while it undoes or redoes an entry. */
    bool perform() override;
    bool undo() override;
    /** Note moves, and pitch changes (which can move a note to another string). */
    virtual bool reportsRange() const noexcept { return false; }

    KQRiffer* riffer;
    TickRange range;
};

/** Note actions whose tick range the history reports and relinks the strings over after an undo or redo. */
class NoteMoveActionBase : public RiffAction
{
public:
    using RiffAction::RiffAction;
    bool reportsRange() const noexcept override { return true; }
};

/** Has the generator rebuild the part of a note kind. */
void markNoteKindDirty (KQRiffer& riffer, int kind) noexcept;
/** markNoteKindDirty once for each kind, in ascending order. */
void markNoteKindsDirty (KQRiffer& riffer, const std::set<int>& kinds) noexcept;

namespace riff_actions
{
/** A merged action for the history to keep in place of `last` when `next` is the same class and `sameTarget`
    holds: a fresh copy of `next` that takes `last`'s old state. The history deletes `next` itself whenever a
    different object comes back, so the merge must never hand back `next` (or `last`). */
template <typename Action, typename SameTarget, typename TakeOld>
juce::UndoableAction* coalesce (const Action& last, juce::UndoableAction* next, SameTarget sameTarget, TakeOld takeOld)
{
    auto* following = dynamic_cast<Action*> (next);
    if (following == nullptr || ! sameTarget (last, *following))
        return nullptr;
    auto* merged = new Action (*following);
    takeOld (*merged, last);
    return merged;
}
} // namespace riff_actions

//==============================================================================
class NoteAddAction : public NoteMoveActionBase
{
public:
    NoteAddAction (KQRiffer& riffer, RiffNotePtr note);
    void doAction (bool undo) override;

    RiffNotePtr note;
};

class NoteDelAction : public NoteMoveActionBase
{
public:
    NoteDelAction (KQRiffer& riffer, RiffNotePtr note);
    void doAction (bool undo) override;

    RiffNotePtr note;
};

/** Puts a note into, or takes it out of, its lanes and the velocity lane (shared by add and delete). */
void placeNote (KQRiffer& riffer, const RiffNotePtr& note, bool add);

class NoteMoveXAction : public NoteMoveActionBase
{
public:
    NoteMoveXAction (KQRiffer& riffer, RiffNotePtr note, int delta);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    RiffNotePtr note;
    int oldBegin, oldEnd, newBegin, newEnd;
};

//==============================================================================
/** A change of one note property. N: 0 the mute flag, 1 pitch with string and fret, 5 begin or end, and the
    property numbers 4 velocity, 6 FX articulation, 7 legato type, 8 fret, 9 off-velocity, 10 slide-out type,
    11 articulation. */
template <int N>
class NotePropertyChangeAction : public std::conditional_t<N == 0 || N == 5, NoteMoveActionBase, RiffAction>
{
public:
    /** N = 0: the mute flag. */
    NotePropertyChangeAction (KQRiffer& riffer, RiffNotePtr note, bool newMuted) requires (N == 0);
    /** N = 1: a new pitch index; N = 4, 6..11: the property's new value. */
    NotePropertyChangeAction (KQRiffer& riffer, RiffNotePtr note, int value) requires (N != 0 && N != 5);
    /** N = 5: the begin (isBegin) or end moves to tick. */
    NotePropertyChangeAction (KQRiffer& riffer, RiffNotePtr note, int tick, bool isBegin) requires (N == 5);

    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    bool reportsRange() const noexcept override { return N == 0 || N == 1 || N == 5; }
    /** Only N = 1 can end up changing nothing (no string can play the pitch). */
    bool changesNothing() const noexcept;

    RiffNotePtr note;
    int oldValue = 0, newValue = 0;
    /** N = 1: string and fret of both sides; N = 10: the end of both sides. */
    int oldString = 0, newString = 0, oldFret = 0, newFret = 0;
    int oldEnd = 0, newEnd = 0;
    /** N = 8: the pitch index of both sides, kept so that an undo restores the pitch even where it did not
        follow the string and fret (a forced string and fret). */
    int oldPitch = 0, newPitch = 0;
    bool isBegin = true;
};

/** The note action whose range an undo or redo reports, or null. */
inline const NoteMoveActionBase* asNoteMoveAction (const juce::UndoableAction* action) noexcept
{
    return dynamic_cast<const NoteMoveActionBase*> (action);
}
