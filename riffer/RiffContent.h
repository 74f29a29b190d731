#pragma once

// The riff document in memory: the header (name, author, tempo, metre, key, measures, loop), 46 note lanes,
// 129 controller lanes, the velocity lane and the chord blocks.
//
// Every tone note is held twice, in its pitch lane (0..39, MIDI note - 38) and in its string lane (42 + string);
// legato notes live in lane 40 and FX notes in lane 41. Tone notes on one string form chains (legato and slide
// links) that relinkStringLane keeps. checkRiffInvariants (RiffInvariants.h) says whether all of this holds.
//
// The content is changed on the message thread; the MIDI generator reads lanes under their read locks.

#include "riffer/ControllerLanes.h"
#include "riffer/RiffChord.h"
#include "riffer/RiffElements.h"
#include "riffer/RiffNoteLane.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class KQRiffer;

inline constexpr int kRiffMinMeasures = 1;
inline constexpr int kRiffMaxMeasures = 256;
inline constexpr int kControllerSlotCount = 5;

class RiffContent
{
public:
    /** A riff with its defaults and empty lanes. Message thread; allocates. */
    RiffContent();
    RiffContent (const RiffContent& other);
    RiffContent (RiffContent&& other) noexcept;
    ~RiffContent();

    /** The same notes, points and blocks as `other` (shared), and its header; onModified is kept. The points
        take this riff's links; clearing either riff later leaves the other's notes and points linked. */
    RiffContent& assign (const RiffContent& other);
    RiffContent& operator= (const RiffContent& other) { return assign (other); }
    RiffContent& operator= (RiffContent&& other) noexcept;

    /** The header's defaults, fresh empty controller lanes and the default controller slots; notes, chord
        blocks and the velocity lane stay. Allocates. */
    void setDefaults();
    /** Empties every lane, controller lane, the chord blocks and the velocity lane; the header stays. Notes and
        points another holder keeps keep their links among themselves. */
    void clearElements();
    void resetControllerSlots() noexcept;
    /** Rebuilds the messages of every note. */
    void rebuildAllMidi (KQRiffer& riffer);

    //==============================================================================
    // Note placement (message thread; lane write locks; no history)

    /** Into lane pitchIndex and, for a tone note, lane 42 + string. A tone note without a string (0..3) or
        with a pitch index outside 0..39, and a legato or FX note outside its lane, is refused: false. */
    bool addNote (const RiffNotePtr& note);
    /** Out of its lanes; a tone note's chain links, and its neighbours' links to it, are cleared. */
    void removeNote (const RiffNotePtr& note);
    bool insertIntoLane (const RiffNotePtr& note, bool pitchLane);
    void removeFromLane (const RiffNotePtr& note, bool pitchLane);
    void setNoteBegin (const RiffNotePtr& note, int tick);
    void setNoteEnd (const RiffNotePtr& note, int tick);
    /** While one lives, the note lanes rebuild no index; when the outermost ends, each lane that changed
        rebuilds its index once. For edits that place many notes and ask no lane about overlaps meanwhile. */
    class IndexBatch
    {
    public:
        explicit IndexBatch (RiffContent& content);
        ~IndexBatch();

    private:
        RiffContent& content;
        JUCE_DECLARE_NON_COPYABLE (IndexBatch)
    };

    /** Relinks string s's chain over the notes touching `range` (muted notes are transparent). */
    void relinkStringLane (int string, TickRange range);
    /** relinkStringLane for every string; an empty or negative range does nothing. */
    void relinkStringNotes (TickRange range);
    /** String s's open note changed: its notes (not the natural harmonics) take their new pitch and every
        pitch lane is rebuilt. */
    void retuneString (KQRiffer& riffer, int string);

    /** Where a tone note of `midiNote` beginning at `tick` is played: continuing a string's line, the
        preferred string at the start of a measure, else closest to the fret last played. (-1, -1) when no
        string can play it. `exclude` is never taken as a neighbour. */
    std::pair<int, int> chooseStringAndFret (KQRiffer& riffer, int midiNote, int tick, const RiffNotePtr& exclude) const;
    /** A note for a piano-roll row: legato (40), FX "Slap Left" (41) or a tone note on its chosen string,
        one tick long, messages not built. Null when no string can play the pitch. */
    RiffNotePtr makeNoteForPitchIndex (KQRiffer& riffer, int tick, int velocity, int pitchIndex) const;

    //==============================================================================
    // Queries (no lock; see RiffNoteLane)

    RiffNoteLane& getLane (int index) noexcept { return lanes[(size_t) juce::jlimit (0, kRiffLaneCount - 1, index)]; }
    const RiffNoteLane& getLane (int index) const noexcept { return lanes[(size_t) juce::jlimit (0, kRiffLaneCount - 1, index)]; }
    bool isLaneEmpty (int index) const noexcept { return getLane (index).isEmpty(); }
    RiffNotePtr findNoteAt (int lane, int tick) const;
    /** Lanes 40..45 (toneOnly: 42..45) lane by lane; with sortByBegin stable-sorted by begin. Allocates. */
    std::vector<RiffNotePtr> collectNotesFromLanes (bool includeMuted, bool toneOnly, bool sortByBegin) const;

    /** The velocity lane for -1, controller lane 0..128, null otherwise. */
    MidiController* getControllerLane (int lane) noexcept;
    const MidiController* getControllerLane (int lane) const noexcept;
    NoteOnVelocityController& getVelocityLane() noexcept { return velocityLane; }

    bool isSlotVisible (int slot) const noexcept { return slot >= 0 && slot < kControllerSlotCount && ccSlotVisible[(size_t) slot]; }
    void setSlotVisible (int slot, bool visible) noexcept { if (slot >= 0 && slot < kControllerSlotCount) ccSlotVisible[(size_t) slot] = visible; }
    int getSlotLane (int slot) const noexcept { return slot >= 0 && slot < kControllerSlotCount ? ccSlotLane[(size_t) slot] : -1; }
    void setSlotLane (int slot, int lane) noexcept { if (slot >= 0 && slot < kControllerSlotCount) ccSlotLane[(size_t) slot] = lane; }
    int getTopSlot() const noexcept { return ccTopSlot; }
    void setTopSlot (int slot) noexcept { ccTopSlot = slot; }
    /** -1 when the top slot is outside 0..4. */
    int getTopSlotLane() const noexcept { return getSlotLane (ccTopSlot); }
    bool isVelocityLaneVisible() const noexcept;

    /** Root pitch class and mode of key `index` (negative: the riff's key). */
    int getKeyRoot (int index = -1) const noexcept { return (index < 0 ? keyIndex : index) % 12; }
    bool isMajorKey (int index = -1) const noexcept { return (index < 0 ? keyIndex : index) / 12 == 0; }

    //==============================================================================
    // Chord blocks (changes hold the chord lock for writing; queries are message-thread only, no lock)

    void addChordBlock (const ChordBlockPtr& block);
    void removeChordBlock (const ChordBlock* block);
    void sortChordBlocks();
    std::vector<ChordBlockPtr> chordBlocksInRange (TickRange range) const;
    ChordBlockPtr lowerBoundChordBlock (int tick) const;
    ChordBlockPtr chordBlockFrom (int tick) const;
    const std::vector<ChordBlockPtr>& getChordBlocks() const noexcept { return chordBlocks; }
    const juce::ReadWriteLock& getChordLock() const noexcept { return chordLock; }

    //==============================================================================
    // Length and modified state

    /** Within 1..256; a count other than the saved one marks the riff modified. */
    void setMeasureCount (int count);
    void setClean (bool isNowClean, bool markSaved);
    bool isClean() const noexcept { return clean; }
    /** measures times the ticks of one measure; the metre is checked, so this never overflows. */
    int getLengthInTicks() const noexcept;

    //==============================================================================
    juce::String path, name, extension;
    bool clean = true;
    juce::String author;
    std::int32_t category = 0;
    float tempo = 120.0f;
    std::int32_t type = 0;
    std::int32_t rating = 0;
    /** Set through KQRiffer::setTimeSignature, which checks them; getLengthInTicks does not trust them. */
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    std::int32_t quantizeIndex = 4;
    juce::String version, instrument;
    std::int32_t keyIndex = 0;
    /** The key the riff's file named: its index for a document of the current layout whose "Key" matched,
        -1 for a riff made here, an older layout or a key the file did not name. */
    std::int32_t documentKey = -1;
    std::function<void()> onModified;

    std::array<bool, kControllerSlotCount> ccSlotVisible {};
    std::array<std::int32_t, kControllerSlotCount> ccSlotLane {};
    std::int32_t ccTopSlot = 2;

    std::int32_t measures = 16;
    std::int32_t savedMeasures = 16;
    bool loopEnabled = false;
    std::int32_t loopStart = 0;
    std::int32_t loopEnd = 0;

private:
    void buildControllerLanes();
    void unlinkToneNote (KQRiffToneNote& note) noexcept;
    void markModified();

    std::array<RiffNoteLane, kRiffLaneCount> lanes;
    int indexBatchDepth = 0;
    std::vector<std::unique_ptr<MidiController>> controllerLanes;
    NoteOnVelocityController velocityLane;
    std::vector<ChordBlockPtr> chordBlocks;
    juce::ReadWriteLock chordLock;

    JUCE_LEAK_DETECTOR (RiffContent)
};
