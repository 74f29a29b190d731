#pragma once

// The riffer: the riff document in memory with the pools its elements come from, its metre and grid, its
// player with the host transport operations, and the play request that the riff play switch sets and that
// the rendering thread takes over at the start of every slice.
//
// The play state is shared between the thread that switches the parameter and the rendering thread, so it
// is held in atomics; the play and transport calls neither allocate nor lock. The "Riffer Midi Generator"
// thread keeps the player's sequence and chase lists in step with the riff: edits raise dirty parts, the audio
// thread asks for chases it lacks, and the thread builds both aside and hands them over through the sequence.
// The content's writers and the generator's reads exclude each other through the content lock.
//
// The riffer owns the riff's metre, tempo and length: the content holds the riff's own, the player's clock
// what plays (the host's tempo and metre while the riff follows the host), and the riffer's setters are
// the only writers of either, so the player's length and its metronome always follow the riff.

#include "engine/KQPlayerLinks.h"
#include "riffer/ControllerLanes.h"
#include "riffer/ElementPool.h"
#include "riffer/KQMidiPlayerV1.h"
#include "riffer/RiffChord.h"
#include "riffer/RiffContent.h"
#include "riffer/RiffEditController.h"
#include "riffer/RiffScale.h"
#include "riffer/RifferNoteAllocators.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class KQRiffer : public RifferNoteAllocators, public KQRiffPlayback
{
public:
    /** The generator thread does not run yet: the most derived riffer starts it once it is complete. */
    KQRiffer();
    /** Stops the generator thread if it still runs (waiting at most 2 s). */
    virtual ~KQRiffer();

    /** Where the player plays (the instrument of the instance). Before playback starts. */
    void setOutput (KQRiffOutput* output) noexcept { player.setOutput (output); }

    /** Asks the player to start at the next slice. Any thread. */
    virtual void requestPlay() noexcept { player.requestPlay(); }

    /** Withdraws a play request; the player stops at the next slice. Any thread. */
    virtual void requestStop() noexcept { player.clearPlayRequest(); }

    /** The start of a rendered slice: takes over newly built sequence data and applies the play request.
        Rendering thread. */
    void resync() noexcept override { player.resyncPlayer(); }

    /** Applies the requested play state. Rendering thread. */
    void updatePlayState() noexcept { player.updatePlayState (false); }

    bool isPlayRequested() const noexcept { return player.isPlayRequested(); }
    /** The riff plays (from the slice that took the request over). Any thread. */
    bool isPlaying() const noexcept override { return player.isPlaying(); }

    /** The riff's length: its measure count (1 to 256) times the ticks of one measure of its metre.
        Any thread that owns the content, or the rendering thread while the content does not change. */
    virtual int getRiffLengthTicks() const noexcept;

    /** The riff was loaded or replaced: the player takes its length, its tempo and metre (unless the riff
        follows the host) and the MIDI is rebuilt. Message thread. */
    void contentChanged() noexcept
    {
        applyRiffTiming();
        markDirty (RiffPart::everything);
    }

    /** The editors' seek: the chase for `tick` is built here, the player moves at its next slice. Message
        thread. */
    void seekTo (int tick);

    /** The riff's length in measures, kept within 1..256 (the measure-count command's apply function). A
        play position past the new end moves to its last tick; a loop reaching past it is cut there, or
        cleared when it starts past it. Message thread. */
    void resizeMeasures (int measures);

    /** The player takes the riff's loop switch and range. Any thread that owns the content. */
    void applyRiffLoop() noexcept;

    /** The riff's loop range, kept within the riff with its end not before its start, for the player too (the
        ruler's loop row). No history. Message thread; the content lock. */
    void setLoopRange (int start, int end);

    /** The MIDI export mode, a position in kStringAssignModeNames: 1 keeps the string key switches, 2 puts
        each string on its own channel, anything else writes neither. Any thread. */
    void setExportMode (int mode) noexcept { exportMode.store (mode, std::memory_order_relaxed); }
    int getExportMode() const noexcept { return exportMode.load (std::memory_order_relaxed); }

    /** Rebuilds the chase lists for `tick` and hands them to the player (none for tick 0 or below): the key
        switches of the first note at or after it, the controller values in force. Not the audio thread. */
    void prepareChase (int tick);
    /** Rebuilds the chase of the loop's start (none while the loop is off or starts at 0) for the player's
        loop slot, so that the loop coming round finds it built. Not the audio thread. */
    void prepareLoopChase();

    //==============================================================================
    // Settings the parameter dispatcher hands over. Any thread; no allocation.

    void setMetronomeOn (bool on) noexcept { player.setMetronomeOn (on); }
    bool isMetronomeOn() const noexcept { return player.isMetronomeOn(); }

    /** The velocity of notes the editor inserts, kept within 1 to 127. */
    void setDefaultInsertVelocity (int velocity) noexcept { insertVelocity.store (juce::jlimit (1, 127, velocity), std::memory_order_relaxed); }
    int getDefaultInsertVelocity() const noexcept { return insertVelocity.load (std::memory_order_relaxed); }

    /** Asks the MIDI generator to rebuild the tempo and time-signature events, unless rebuilds are
        suppressed; true when the request was raised. Any thread; no allocation. */
    bool requestTempoMetreRebuild() noexcept
    {
        if (rebuildSuppressed.load (std::memory_order_acquire))
            return false;
        tempoMetreRebuild.exchange (true, std::memory_order_acq_rel);
        generatorFlags.markPart (RiffPart::tempoAndMetre);
        return true;
    }
    /** The generator's side: takes a raised request. Any thread. */
    bool takeTempoMetreRebuildRequest() noexcept { return tempoMetreRebuild.exchange (false, std::memory_order_acq_rel); }
    bool isTempoMetreRebuildRequested() const noexcept { return tempoMetreRebuild.load (std::memory_order_acquire); }
    /** While set, tempo and metre changes raise no rebuild (the generator is rebuilding everything). */
    void setTempoMetreRebuildSuppressed (bool suppressed) noexcept { rebuildSuppressed.store (suppressed, std::memory_order_release); }

    KQMidiPlayerV1& getPlayer() noexcept { return player; }
    const KQMidiPlayerV1& getPlayer() const noexcept { return player; }
    RiffContent& getContent() noexcept { return content; }
    /** The riff's edit commands and history. Message thread. */
    RiffEditController& getEditController() noexcept { return *editController; }
    const RiffContent& getContent() const noexcept { return content; }

    //==============================================================================
    // Strings and frets

    /** Open-string note of string 0 (lowest) to 3. Any thread; no allocation. */
    void setOpenStringPitch (int string, int note) noexcept override;
    /** The open-string note of string 0..3; 40 for any other string. Any thread. */
    int getOpenStringNote (int string) const noexcept;
    /** The sounding note of the natural harmonic at `fret` on `string`. */
    int naturalHarmonicNote (int string, int fret) const noexcept;
    /** The highest fret of a string, and whether a fret is playable (the instrument's range). */
    virtual int getMaxFret (int string, bool harmonic) const noexcept = 0;
    virtual bool isFretAllowed (int string, int fret, bool harmonic) const noexcept = 0;
    /** The note's chain predecessor slides or hammers into it. */
    bool isSlideTarget (const KQRiffToneNote& note) const noexcept;

    /** A legato note's type and its velocity may be coupled: the type a velocity calls for, and the velocity
        a type calls for. This instrument couples neither: both give back what they are given. */
    virtual int legatoTypeForVelocity (int type, int velocity) const noexcept;
    virtual int velocityForLegatoType (int type, int velocity) const noexcept;
    /** After a velocity change: a tone note's sustain becomes the accent from velocity 126, the accent sustain
        below it. Through the edit controller, in its current transaction; true when something changed.
        Message thread. */
    bool updateArticulationFromVelocity (const RiffNotePtr& note);
    /** After a velocity change: a legato note takes the type legatoTypeForVelocity gives. As above. */
    bool updateLegatoTypeFromVelocity (const RiffNotePtr& note);
    /** The rule that fits the note's kind (FX notes have none). */
    bool updateFromVelocity (const RiffNotePtr& note);

    /** Strings in the order a moved note tries them. Message thread. */
    std::vector<int> stringOrder { 0, 1, 2, 3 };

    //==============================================================================
    // Transformations that move many notes at once (RiffTransformations.cpp). Every change is an action
    // performed through the edit controller, so it joins the transaction the caller opened ("Transpose Key",
    // "Change Key", "Dice Generation"). Message thread.

    /** Chords and notes from one key to another (0..11 major, 12..23 minor; negative: the riff's key): chord
        blocks take the new root, kind and bass and the notes beginning under them follow; the other tone
        notes follow the key's scale. */
    void transposeToKey (int fromKey, int toKey);
    /** Tone notes from one chord (pitch-class root, kind) to another; a bass of -1 means no bass step. */
    void rebuildChordNotes (const RiffNoteList& notes, int oldRoot, int newRoot, int oldKind, int newKind, int oldBass,
                            int newBass);
    /** The tone notes beginning in the block (string lanes in order), marked as under a chord. */
    void collectNotesUnderChordBlock (RiffNoteList& out, const ChordBlock& block);
    /** The unmarked tone notes beginning in measure `measure`. */
    void collectFreeToneNotesInMeasure (RiffNoteList& out, int measure);
    void clearChordMarks();
    /** By `shift` semitones on planned strings; a note no string can take goes an octave the other way. */
    void moveNotesBySemitones (const RiffNoteList& notes, int shift);
    /** Natural harmonics; a shift leaving their range turns an octave to the other side, for the notes after
        too. */
    void moveHarmonicsBySemitones (const RiffNoteList& notes, int shift);
    /** On their own strings; false (nothing moved) when one does not fit, unless `force` plans that one. */
    bool moveNotesKeepingStrings (const RiffNoteList& notes, int shift, bool force);
    /** All onto strings one common offset away (an octave the other way when the first note needs it). */
    bool moveNotesAcrossStrings (const RiffNoteList& notes, int shift);
    /** A target string per note for a move by `shift` (-1: legato, FX, harmonic or unplayable). */
    std::vector<int> planStringAssignment (const RiffNoteList& notes, int shift) const;
    /** From startString along stringOrder, the first string that plays midiNote; -1 for none. */
    int findPlayableString (bool upwards, int startString, int midiNote) const;
    /** The nearest string offset (1..3 toward the shift's side) that plays the moved note; 0 for none. */
    int findStringOffset (const KQRiffNote& note, int shift) const;
    /** Deletes the measure's notes and its bend, modulation, hold and pan points (up to the next measure's
        first tick). */
    void clearMeasure (int measure);

    //==============================================================================
    // Factories (any thread; a pool's spin lock; allocate a control block)

    /** A one-tick tone note at `begin` on `string` and `fret` (open note 40 for a string outside 0..3),
        off-velocity 65, sustain; its messages are not built. */
    std::shared_ptr<KQRiffToneNote> makeToneNote (int begin, int velocity, int string, int fret);
    /** A point for `lane`, its value kept within the lane's range, both proportions 0.5. */
    ControlPointPtr makeControlPoint (int lane, int tick, float value, int curveType);
    ChordBlockPtr makeChordBlock (int base, int root, TickRange range);

    void* allocateControlPoint() { return controlPointPool.allocate(); }
    void* allocateChordBlock() { return chordBlockPool.allocate(); }
    void freeControlPoint (ControlPoint* point) noexcept { controlPointPool.free (point); }
    void freeChordBlock (ChordBlock* block) noexcept { chordBlockPool.free (block); }

    ElementPool<ControlPoint>& getControlPointPool() noexcept { return controlPointPool; }
    ElementPool<ChordBlock>& getChordBlockPool() noexcept { return chordBlockPool; }

    //==============================================================================
    // Timing: the riff's metre, tempo and grid as the editors, the reader and the player use them.
    // Message thread writes (the host's tempo: the audio thread).

    /** Takes a valid time signature (isValidTimeSignature; anything else is refused and changes nothing) for
        the riff, the player's length and, unless the riff follows the host, the clock and its metronome;
        returns the ticks of a measure. */
    int setTimeSignature (int numerator, int denominator);
    /** The riff's tempo, kept within kRiffMinTempo..kRiffMaxTempo, for the clock too unless the riff follows
        the host (the caller asks for the tempo event's rebuild). */
    void setTempo (float bpm);
    /** "3/4". Allocates. */
    juce::String getTimeSignatureText() const;
    /** The riff's own metre (never the host's); a metre the riff cannot build ticks from reads as 4/4. */
    int getNumerator() const noexcept;
    int getDenominator() const noexcept;
    int getTicksPerMeasure() const noexcept { return getNumerator() * getTicksPerBeat(); }
    int getTicksPerBeat() const noexcept { return kRiffTicksPerWhole / getDenominator(); }

    /** "R-Sync Toggle": while on, the clock plays the host's tempo and metre (given here), else the riff's
        own. Any thread; no allocation. */
    void setFollowsHost (bool follows, double hostBpm, int hostNumerator, int hostDenominator) noexcept;
    bool followsHost() const noexcept { return hostFollowed.load (std::memory_order_acquire); }
    /** The host's tempo and metre, for the clock while the riff follows the host. Audio thread included; no
        allocation. */
    void setHostTiming (double bpm, int hostNumerator, int hostDenominator) noexcept;
    /** The clock takes the riff's tempo and metre (unless the riff follows the host) and the player its
        length. Message thread. */
    void applyRiffTiming() noexcept;

    /** The riff panel's snap-to-grid switch: inserted notes and splits land on the grid. Message thread. */
    bool snapToGrid = false;

    /** The quantize name's grid, for the riff too. Allocates. */
    void setQuantize (int index);
    int getQuantizeIndex() const noexcept { return quantizeIndex; }
    int getGridTicks() const noexcept { return gridTicks; }
    bool isQuantizeTriplet() const noexcept { return quantizeTriplet; }
    int ceilToGrid (int tick) const noexcept;
    int floorToGrid (int tick) const noexcept;
    /** The nearest grid line, or with `positions` (ticks within a beat) the nearest of them. */
    int quantizeTick (int tick, const std::vector<int>& positions) const noexcept;
    /** Grid positions within a beat with every second one delayed by the swing. Allocates. */
    std::vector<int> makeSwingPositions (int swingPercent) const;

    int positionToTick (const RiffPosition& position) const noexcept;
    RiffPosition tickToPosition (int tick) const noexcept;
    /** "measure.beat.sixteenth.tick" (1-based but the tick) to a tick inside 256 measures: {false, -1}
        otherwise. Allocates. */
    std::pair<bool, int> parsePositionText (const juce::String& text) const;
    bool isTickInRange (int tick) const noexcept { return tick >= 0 && tick < kRiffMaxMeasures * getTicksPerMeasure(); }

    //==============================================================================
    // The MIDI generator

    /** Raises a rebuild of a part of the riff's MIDI (a controller lane through markLaneDirty). A pending
        full rebuild swallows the others. Any thread. */
    void markDirty (RiffPart part) noexcept;
    /** Raises a rebuild of the chord markers (swallowed by a pending full rebuild). Any thread. */
    void markChordsDirty() noexcept { markDirty (RiffPart::chords); }
    /** Queues a rebuild of one controller lane (-1 velocity, 0 bend, 1..128 controllers). Any thread. */
    void markLaneDirty (int lane);
    /** Takes a raised part (not a lane). Any thread. */
    bool takeDirtyPart (RiffPart part) noexcept;
    bool isDirtyPart (RiffPart part) const noexcept;
    /** Orders the content's readers and writers: the generator thread holds it over each turn, and every
        change of the content holds it from start to end (the edit controller's actions, undo and redo, a
        loaded document; any other writer takes it itself), so the generator never copies a note that is half
        changed. Recursive. Never the audio thread, which reads only the player's built lists. */
    juce::CriticalSection& getContentLock() const noexcept { return contentLock; }

    /** While held, the generator thread serves nothing (tests that look at raised flags). Any thread. */
    void setGeneratorHeld (bool held) noexcept { generatorHeld.store (held, std::memory_order_release); }

    /** Rebuilds one part on the caller's thread as the generator does (controllerLane: the lane `lane`).
        Not the audio thread. */
    void servePart (RiffPart part, int lane = 0);
    /** The controller values in force at tick, one message per lane that has a point before it. */
    void chaseControllers (int tick, KQSequenceEvents& out) const;

    /** The scale the riff generator uses. Message thread. */
    RiffScale generatorScale;

    /** The dice's choices on the MIDI tools page, as item indices of its boxes: note count (16 "Random"),
        style (kGenStyleNames) and velocity spread (kGenVelocityVariations). Kept for the session. Message
        thread. */
    struct DiceChoices
    {
        int noteCount = 16;
        int style = 0;
        int velocityVariation = 2;
    };
    DiceChoices diceChoices;

protected:
    /** Starts the generator thread; the most derived riffer calls it last in its constructor, so the thread
        never meets a riffer whose overrides are not in place. Message thread. */
    void startGenerator();
    /** Stops the generator thread (waiting at most 2 s); the most derived riffer calls it first in its
        destructor, before any part of the riffer goes. Message thread. */
    void stopGenerator();

    /** One turn of the generator: a chase the player waits for, else one raised part or queued lane; false
        when nothing was waiting (what the player swapped out is freed then). Generator thread. */
    bool serveGenerator();

    KQMidiPlayerV1 player;
    ElementPool<ControlPoint> controlPointPool;
    ElementPool<ChordBlock> chordBlockPool;
    RiffContent content;

private:
    std::unique_ptr<RiffEditController> editController;

    class Generator;

    std::array<std::atomic<int>, 4> tuning { 40, 45, 50, 55 };
    std::atomic<bool> hostFollowed { false };
    int quantizeIndex = 4;
    int gridTicks = 120;
    bool quantizeTriplet = false;
    KQMidiGeneratorFlags generatorFlags;
    std::atomic<bool> generatorHeld { false };
    mutable juce::CriticalSection contentLock;

    void rebuildToneNotes();
    void rebuildNoteLane (int lane);
    void rebuildChords();
    void rebuildControllerLane (int lane);
    void rebuildTempoAndMetre (bool tempo, bool metre);
    /** The chase lists and the chase map after a rebuild of notes, of controller lanes, or both. */
    void finishRebuild (bool notes, bool lanes);
    KQChaseSet buildChase (int tick);
    /** The chase of every tick for the player's jumps, its note starts or lanes renewed from the riff (any
        thread but the audio thread; the content lock; allocates). */
    KQChaseMap buildChaseMap (bool notes, bool lanes);
    void rebuildChaseNoteStarts();
    void rebuildChaseLanes();
    KQChaseMap chaseMapDraft;   // under contentLock

    std::atomic<int> insertVelocity { 80 };
    std::atomic<int> exportMode { 1 };
    std::atomic<bool> tempoMetreRebuild { false };
    /** The loop changed: the generator renews the loop's chase. */
    std::atomic<bool> loopChaseRequest { false };
    std::atomic<bool> rebuildSuppressed { false };
    std::unique_ptr<Generator> generator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRiffer)
};
