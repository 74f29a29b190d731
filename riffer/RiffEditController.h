#pragma once

// The riff's edit commands and history. Every change a musician makes to the riff is one call here: the call
// builds undo actions (RiffNoteActions.h), performs them through the history, reports the tick range that
// changed and keeps the riff's modified state. The editor names the history entry before it calls a command;
// repeated calls under the same name (a drag) join one entry.
//
// Message thread only.

#include "riffer/RiffChordActions.h"
#include "riffer/RiffControllerActions.h"
#include "riffer/RiffGroupActions.h"
#include "riffer/RiffWideActions.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>
#include <vector>

class KQRiffer;
class RiffContent;

class RiffEditController
{
public:
    explicit RiffEditController (KQRiffer& owner);

    //==============================================================================
    // History

    /** Opens a new entry named `name` at the next action, unless `force` is false and the last entry opened
        had the same name (the following actions join it). */
    void beginTransaction (const juce::String& name, bool force);
    bool undo();
    bool redo();
    bool canUndo() const { return history.canUndo(); }
    bool canRedo() const { return history.canRedo(); }
    int getNumTransactions() const;
    /** Entries before it are done; from it on they can be redone. */
    int getHistoryPosition() const;
    /** index in 0 .. getNumTransactions() - 1. */
    juce::String getTransactionName (int index) const;
    void addHistoryListener (juce::ChangeListener* listener) { history.addChangeListener (listener); }
    void removeHistoryListener (juce::ChangeListener* listener) { history.removeChangeListener (listener); }
    void clearHistory();

    //==============================================================================
    // Ranges and the modified state

    void setOnRangeChanged (std::function<void (int, int)> callback) { onRangeChanged = std::move (callback); }
    void notifyRangeChanged (const TickRange& range) const;

    /** Told of every range the range callback gets, after it: the editor's views follow the riff through it
        and keep no copy. Called on the thread that made the edit (the message thread, or a thread loading a
        state). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** (0, 0): the whole riff; start == end otherwise: a change without a place (every view refreshes). */
        virtual void riffRangeChanged (TickRange range) = 0;
    };
    /** Message thread; the listener outlives its registration. */
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    void notifyWholeRiffChanged() const { notifyRangeChanged ({ 0, 0 }); }
    /** The riff is saved exactly when nothing is left to undo and its measure count is the saved one;
        otherwise the content's modified callback is called. */
    void updateModifiedState();

    //==============================================================================
    // Single-note properties (no range reported)

    void setNoteVelocity (const RiffNotePtr& note, int velocity);
    void setNoteOffVelocity (const RiffNotePtr& note, int velocity);
    void setLegatoType (const RiffNotePtr& note, int type);
    void setNoteSlideOutType (const RiffNotePtr& note, int type);
    void setNoteArticulation (const RiffNotePtr& note, int articulation);
    void setFXNoteArticulation (const RiffNotePtr& note, int articulation);
    /** A fret that would put the note outside the playable pitches is refused. */
    void setNoteFret (const RiffNotePtr& note, int fret);

    //==============================================================================
    // Single notes

    TickRange addNote (const RiffNotePtr& note);
    TickRange deleteNote (const RiffNotePtr& note);
    TickRange moveNoteX (const RiffNotePtr& note, int delta);
    /** A begin at or after the end, or an end at or before the begin, is refused (empty range). */
    TickRange setNoteBegin (const RiffNotePtr& note, int tick);
    TickRange setNoteEnd (const RiffNotePtr& note, int tick);
    TickRange setNotePitch (const RiffNotePtr& note, int pitchIndex);
    TickRange setNoteMuted (const RiffNotePtr& note, bool muted);

    /** A note on piano-roll lane 0..39 (tone), 40 (legato) or 41 (FX) at `tick`, one grid step long, added;
        null when no string can play the pitch. */
    RiffNotePtr addNewNote (int laneIndex, int tick);
    RiffNotePtr addNewToneNote (int string, int fret, int tick);
    /** Moves `note` (not yet in the riff) to begin at `begin`, keeping its length, and adds it: its end and the
        range. */
    std::pair<int, TickRange> addNoteAt (const RiffNotePtr& note, int begin);
    /** Copies made by the editor, moved to start at `begin` in their spacing and added: the latest end and the
        range. */
    std::pair<int, TickRange> pasteNotes (const std::vector<RiffNotePtr>& notes, int begin);
    TickRange deleteNotes (const std::vector<RiffNotePtr>& notes);
    TickRange toggleNotesMuted (const std::vector<RiffNotePtr>& notes);

    //==============================================================================
    // Editing a selection

    /** Cuts the notes crossed by `tick`; the new selection: the right-hand parts and the notes not split. */
    std::pair<std::vector<RiffNotePtr>, TickRange> splitNotes (const std::vector<RiffNotePtr>& notes, int tick);
    /** Per pitch: several selected notes become the first of them reaching the latest end; a single one
        swallows its lane successor. */
    std::pair<std::vector<RiffNotePtr>, TickRange> glueNotes (const std::vector<RiffNotePtr>& notes);
    /** Each note ends where the next later-beginning note of the list begins, when they overlap. */
    TickRange restrictSelectedNotes (const std::vector<RiffNotePtr>& notes);
    /** Each tone note reaches the next note of its string, at most to the second bar line after its end, or to
        the next bar line when nothing follows. */
    TickRange expandSelectedNotes (const std::vector<RiffNotePtr>& notes);
    /** Note-ons, or note-offs (never shrinking a note to half a grid step or less), to the grid or to the
        nearest of `positions` within a beat. */
    TickRange quantizeNotes (const std::vector<RiffNotePtr>& notes, bool noteOns, const std::vector<int>& positions);
    TickRange quantizeNote (const RiffNotePtr& note, bool noteOn, const std::vector<int>& positions);

    //==============================================================================
    // Groups of notes (an empty list does nothing and reports the empty range)

    /** One entry adding every note (taken over); no range reported to the editor. */
    TickRange addNotes (RiffNoteList notes);
    TickRange moveNotesX (const RiffNoteList& notes, int delta);
    /** Each note by its own random offset in -amount .. amount, inside the riff. */
    TickRange humanizePositions (const RiffNoteList& notes, int amount);
    TickRange moveNotesXAndPitch (const RiffNoteList& notes, int pitchDelta, int delta);
    /** A target string per note (legato and FX notes: -1). */
    TickRange moveNotesPitchOnStrings (const RiffNoteList& notes, std::vector<int> strings, int pitchDelta, int delta);
    TickRange moveNotesXAndFXType (const RiffNoteList& notes, int fxDelta, int delta);
    TickRange moveNotesAcrossStrings (const RiffNoteList& notes, int stringOffset, int delta);
    TickRange forceNotesStringAndFret (const RiffNoteList& notes, const std::vector<int>& strings, const std::vector<int>& frets);
    /** Every note keeps at least one tick. */
    TickRange shiftNotesBegin (const RiffNoteList& notes, int delta);
    TickRange shiftNotesEnd (const RiffNoteList& notes, int delta);
    void humanizeVelocities (const RiffNoteList& notes, int amount);
    void shiftNotesVelocity (const RiffNoteList& notes, int delta);
    void setNotesVelocities (const RiffNoteList& notes, std::vector<int> velocities);
    /** Velocity-lane items ramped from firstVelocity to lastVelocity over ticks (start, end). */
    void setElementsVelocityRamp (const std::vector<KQRiffElementBase*>& items, float startTick, float endTick,
                                  int firstVelocity, int lastVelocity, bool fixLevels);

    //==============================================================================
    // Controller points of lane -1 (velocity), 0 (bend) or 1 + n (controller n); no range reported

    void addCCPoint (int lane, const ControlPointPtr& point);
    void deleteCCPoint (int lane, const ControlPointPtr& point);
    void deleteCCPoints (int lane, const ControlPointList& points);
    /** The points with range.start <= tick <= range.end. */
    void deleteCCPointsInRange (int lane, TickRange range);
    void moveCCPoint (int lane, const ControlPointPtr& point, std::pair<int, float> target);
    /** Makes the segment from the point a curve through the target. */
    void moveCCAnchorPoint (int lane, const ControlPointPtr& point, std::pair<int, float> target);
    void moveCCPointsInTime (int lane, const ControlPointList& points, int delta);
    void changeCCPointsValue (int lane, const ControlPointList& points, float delta);
    void resetCCPointsValue (int lane, const ControlPointList& points);
    void setCCPointsCurve (int lane, const ControlPointList& points, int curveType);
    /** One point per (tick, value); the last takes lastCurveType. The created points. */
    ControlPointList addCCCurve (int lane, int curveType, int lastCurveType, const std::vector<std::pair<int, float>>& shape);
    /** Copies (in tick order, from one lane) into `lane` from `begin`, replacing what the span held and mapping
        the values between the lanes' ranges: the tick of the last point added (0 for none). */
    int pasteCCPoints (const ControlPointList& points, int begin, int lane);
    int addCCPointAtTick (const ControlPointPtr& point, int tick);
    /** To the grid or the positions; of several points landing on one tick the last in the list stays. */
    void quantizeControlPoints (const ControlPointList& points, const std::vector<int>& positions);
    /** A swell-and-release curve in the modulation lane under each long fretted tone note of the list
        ("CC - Auto Mod"); neighbouring curves of one depth are varied at random. RiffAutoModulation.cpp. */
    void addAutoModulation (const RiffNoteList& notes);

    //==============================================================================
    // Chord blocks (no range reported)

    void addChordBlock (const ChordBlockPtr& block);
    void deleteChordBlock (const ChordBlockPtr& block);
    void deleteChordBlocks (ChordBlockList blocks);
    void moveChordBlock (const ChordBlockPtr& block, int delta);
    void setChordBlockBegin (const ChordBlockPtr& block, int tick);
    void setChordBlockEnd (const ChordBlockPtr& block, int tick);
    void updateChord (const ChordBlockPtr& block, const RiffChord& chord);
    /** Moves the block (not in the lane yet) to `begin`, clears its span and adds it: the block's end. */
    int pasteChordBlock (const ChordBlockPtr& block, int begin);
    /** Deletes the blocks inside the range and cuts those reaching into it. */
    void clearChordBlocksInRange (TickRange range);

    //==============================================================================
    // Whole riff and settings. `notify` applies a setting's value (done and undone); without one the riff's
    // own field is set.

    void roundAllVelocities();
    void roundNotesVelocity (const RiffNoteList& notes);
    void fixAllVelocities();
    void fixNotesVelocity (const RiffNoteList& notes);
    TickRange roundAllNoteOns();
    void roundNoteOnsInLane (int lane, TickRange& range);
    TickRange roundAllNoteOffs();
    void roundNoteOffs (const RiffNoteList& notes, TickRange& range);
    TickRange deoverlapAll();
    void deoverlapLane (int lane, TickRange& range);
    /** Notes, controller points and chord blocks scaled by numerator / denominator: the notes' range. A stretch
        that would put anything past the end of the 256th measure is refused: nothing changes, the empty range. */
    TickRange timeStretch (int numerator, int denominator);
    /** Whether timeStretch takes this factor: everything stays within 256 measures of the riff's metre. */
    bool timeStretchFits (int numerator, int denominator) const;
    TickRange newRiff (std::function<void()> notify);
    TickRange clearRiff();
    /** `notify` runs after the riff is put in place and after it is put back (the riffer follows the header). */
    TickRange loadRiff (const RiffContent& newContent, std::function<void()> notify = {});
    /** Without `notify` the riffer resizes the riff (KQRiffer::resizeMeasures). */
    void setMeasureCount (int measures, std::function<void (int)> notify = {});
    TickRange changeKey (int key, std::function<void (int)> notify = {});
    /** changeKey, then the riff's chords and notes follow from the old key to the new one (KQRiffer::
        transposeToKey) in the same entry, which the editor opens as "Transpose Key". */
    TickRange transposeKey (int key, std::function<void (int)> notify = {});
    void setTimeSignature (int numerator, int denominator, std::function<void (std::pair<int, int>)> notify = {});
    void setTempo (float tempo, std::function<void (float)> notify = {});
    void setSyncState (bool sync, std::function<void (bool)> notify);
    void setTuner (int tuner, int oldValue, int newValue, std::function<void (int)> notify = {});

    juce::UndoManager& getHistory() noexcept { return history; }
    const juce::UndoManager& getHistory() const noexcept { return history; }
    /** An action of the entry being undone or redone reports the range it changed. */
    void collectRange (const TickRange& range)
    {
        if (collecting)
            changedRanges.push_back (range);
    }

private:
    /** Performs `action` (taken over) and returns whether the history stored it. */
    /** Performs under the riffer's content lock. */
    bool perform (juce::UndoableAction* action);
    /** perform, then the string chains are relinked over the action's range. */
    bool performNote (RiffAction* action);
    /** Performs a point action on an existing lane (an action on no lane is dropped). */
    void performCC (CCAction* action);
    /** performNote, the range to the editor when `report`, the modified state; the action's range. */
    TickRange performGroup (RiffAction* action, bool report);
    void relinkStrings (const TickRange& range);
    template <int N>
    void setProperty (const RiffNotePtr& note, int value);
    bool undoOrRedo (bool isUndo);

    KQRiffer* owner;
    RiffContent* content;
    std::vector<TickRange> changedRanges;
    std::function<void (int, int)> onRangeChanged;
    // Edits come from the message thread and from a host thread restoring a state: the list has a lock.
    mutable juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    juce::String lastTransactionName;
    bool collecting = false;
    juce::UndoManager history { 30000, 30 };

    JUCE_DECLARE_NON_COPYABLE (RiffEditController)
};
