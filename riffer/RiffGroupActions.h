#pragma once

// Undo actions that change many notes at once: adding a list, moving in time (by an offset, a random offset
// or a stretch ratio), shifting begins or ends, velocities (offset, random, given values, a ramp), and the
// moves between strings, frets and pitches. A tone note lives in its pitch lane and its string lane; these
// actions take it out of the lanes it must leave and put it back in place, and the edit controller relinks
// the strings over their range.

#include "riffer/RiffNoteActions.h"

#include <array>
#include <set>
#include <utility>
#include <vector>

using RiffNoteList = std::vector<RiffNotePtr>;
using RiffTimes = std::vector<std::pair<int, int>>;

/** The candidate strings of a natural harmonic (articulation 2) of MIDI note 40..75: first, second (-1 none). */
int harmonicStringCandidate (int midiNote, int which) noexcept;

/** The notes of a group action and the kinds among them. */
struct GroupNotesActionBase
{
    explicit GroupNotesActionBase (RiffNoteList list);
    bool sameNotes (const GroupNotesActionBase& other) const noexcept { return notes == other.notes; }

    RiffNoteList notes;
    std::set<int> noteKinds;
};

/** Puts a note at a new pitch, string, fret and times, leaving and entering only the lanes it must. */
void relocateNote (KQRiffer& riffer, const RiffNotePtr& note, int pitchIndex, int string, int fret, int begin, int end);

//==============================================================================
class GroupNoteAddAction : public NoteMoveActionBase, public GroupNotesActionBase
{
public:
    GroupNoteAddAction (KQRiffer& riffer, RiffNoteList notes);
    void doAction (bool undo) override;
};

class GroupNotesMoveXAction : public NoteMoveActionBase, public GroupNotesActionBase
{
public:
    /** Each note moves by amount, or with random by its own draw in -amount .. amount (kept inside the riff and
        at least a tick long). The list must not be empty. */
    GroupNotesMoveXAction (KQRiffer& riffer, RiffNoteList notes, int amount, bool random);
    /** Time stretch by numerator / denominator; every note stays at least a tick long. */
    GroupNotesMoveXAction (KQRiffer& riffer, RiffNoteList notes, int numerator, int denominator);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    RiffTimes oldTimes, newTimes;

private:
    void setRange();
};

template <int N>
class GroupNotesPropertyChangeAction;

/** Velocities: by amount (0..127), by a random offset (1..127) or to given values. */
template <>
class GroupNotesPropertyChangeAction<4> : public RiffAction, public GroupNotesActionBase
{
public:
    GroupNotesPropertyChangeAction (KQRiffer& riffer, RiffNoteList notes, int amount, bool random);
    GroupNotesPropertyChangeAction (KQRiffer& riffer, RiffNoteList notes, std::vector<int> velocities);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    std::vector<int> oldValues, newValues;
};

/** Begins or ends moved by delta. The list must not be empty. */
template <>
class GroupNotesPropertyChangeAction<5> : public NoteMoveActionBase, public GroupNotesActionBase
{
public:
    GroupNotesPropertyChangeAction (KQRiffer& riffer, RiffNoteList notes, int delta, bool isBegin);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    std::vector<int> oldValues, newValues;
    bool isBegin;
};

/** The five levels a fixed velocity snaps to: [1, 32) 30, [32, 64) 60, [64, 96) 80, [96, 126) 100, [126, 127)
    127; other values stay. */
int fixVelocityLevel (int velocity) noexcept;

/** A velocity ramp over velocity-lane items: first .. last interpolated on each note's begin over the tick
    range. Equal ticks give every note the first velocity. */
class GroupElementsVelocityChangeAction : public RiffAction
{
public:
    GroupElementsVelocityChangeAction (KQRiffer& riffer, const std::vector<KQRiffElementBase*>& items,
                                       const float tickRange[2], int firstVelocity, int lastVelocity, bool fixLevels);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    RiffNoteList notes;
    std::vector<int> oldValues, newValues;
};

//==============================================================================
/** Transposes notes by semitones, onto given strings or keeping each note's string, and shifts them in time. */
class GroupPitchNotesMoveAction : public NoteMoveActionBase, public GroupNotesActionBase
{
public:
    GroupPitchNotesMoveAction (KQRiffer& riffer, RiffNoteList notes, std::vector<int> strings, int semitones, int tickDelta);
    GroupPitchNotesMoveAction (KQRiffer& riffer, RiffNoteList notes, int semitones, int tickDelta);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    std::vector<int> newPitch, oldPitch, newFret, oldFret, newString, oldString;
    RiffTimes oldTimes, newTimes;
    std::set<int> touchedPitchLanes;
    int tickDelta;

private:
    void build (const std::vector<int>* strings, int semitones);
};

/** Moves notes to a neighbouring string, keeping the pitch or, where the string cannot reach it, the pitch
    class; shifts them in time. */
class GroupStringNotesMoveAction : public NoteMoveActionBase, public GroupNotesActionBase
{
public:
    GroupStringNotesMoveAction (KQRiffer& riffer, RiffNoteList notes, int stringOffset, int tickDelta);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    std::vector<int> newString, oldString, newFret, oldFret;
    /** Kept so that an undo restores a pitch that did not follow the string and fret (a forced change). */
    std::vector<int> oldPitch;
    RiffTimes oldTimes, newTimes;
    int tickDelta;
};

/** Sets string and fret of tone notes without changing their pitch lane (a natural harmonic only onto one of
    its candidate strings). */
class GroupStringNotesForceChangeStringAndFret : public NoteMoveActionBase, public GroupNotesActionBase
{
public:
    /** Each list holds one entry for every note or one per note; a negative fret keeps the note's fret. */
    GroupStringNotesForceChangeStringAndFret (KQRiffer& riffer, RiffNoteList notes, const std::vector<int>& strings,
                                              const std::vector<int>& frets);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    std::vector<int> newString, oldString, newFret, oldFret;
    bool changesAnything = false;
};
