#pragma once

// The riff rendered as MIDI: one track per controller lane, the tone, FX and legato note lists, the chord
// names as markers and the tempo and time-signature meta events.
//
// Three threads meet here. The generator (or whoever rebuilds) builds new content aside and hands it over
// under the sequence lock; the audio thread takes hand-overs at the start of a slice with a try-lock (a busy
// lock only delays the hand-over to the next slice) and swaps the vectors, so it never waits, allocates or
// frees. What it swapped out stays in the hand-over slot until the building side frees it. Playback then
// reads the applied content without a lock: only the audio thread changes it.

#include "platform/SpinLock.h"
#include "riffer/RiffChaseMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

/** One MIDI event of the sequence at its tick (480 a quarter note). */
struct KQSequenceEvent
{
    double tick = 0.0;
    std::uint8_t bytes[3] {};
    std::uint8_t size = 0;
    /** The string 0..3 of the note the event belongs to, or -1. */
    std::int32_t stringIndex = -1;
    /** For a note list's note-off: the tick of its note-on (the restart filter reads it); -1 otherwise. */
    double noteOnTick = -1.0;

    static KQSequenceEvent make (double tick, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                                 int stringIndex = -1) noexcept;
    /** Two-byte messages (program change, channel pressure) keep size 2. */
    static KQSequenceEvent fromMessage (const juce::MidiMessage& m, int stringIndex = -1) noexcept;

    std::uint8_t status() const noexcept { return bytes[0]; }
    bool isNoteOn() const noexcept { return size == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0; }
    bool isNoteOff() const noexcept
    {
        return size == 3 && ((bytes[0] & 0xF0) == 0x80 || ((bytes[0] & 0xF0) == 0x90 && bytes[2] == 0));
    }
    juce::MidiMessage toMessage() const;
};

using KQSequenceEvents = std::vector<KQSequenceEvent>;

/** An event as the MIDI file export and the audio export collect it. */
struct KQExportEvent
{
    juce::MidiMessage message;   // its time stamp is the tick
    int stringIndex = -1;
};

/** The key switches and controller values that restore the riff's state at `tick` (-1: none built). */
struct KQChaseSet
{
    int tick = -1;
    KQSequenceEvents keySwitches;
    KQSequenceEvents controllers;
};

/** Where the free-running player sends a tick's events. */
class KQSequenceTarget
{
public:
    virtual void sendSequenceEvent (const KQSequenceEvent& event) noexcept = 0;

protected:
    ~KQSequenceTarget() = default;
};

class KQMidiMessageSequence
{
public:
    enum NoteList { toneList = 0, fxList = 1, legatoList = 2 };
    static constexpr int kNumNoteLists = 3;
    /** Lanes -1 (velocity) to 128: the track table never grows past this, so the audio thread never
        allocates when a track appears. */
    static constexpr int kMaxTracks = 130;

    KQMidiMessageSequence();
    virtual ~KQMidiMessageSequence() = default;

    //==============================================================================
    // Hand-over (any thread but the audio thread; each takes the sequence lock; allocates)

    /** New content for a note list: note pairs made with addNotePair (or any events), sorted stably by tick
        here. Frees what the audio thread swapped out of this list earlier. */
    void setPendingNotes (NoteList list, KQSequenceEvents events);
    /** New content for lane's controller track; empty removes the track. A second call for the same lane
        before the audio thread applies it replaces the first. */
    void queueTrack (int lane, KQSequenceEvents events);
    /** New chase lists, swapped in with the rest. */
    void setPendingChase (KQChaseSet chase);
    /** The chase of the loop's start, kept beside the other so that a loop coming round has it at once. */
    void setPendingLoopChase (KQChaseSet chase);
    /** The chase of every tick, for the content handed over with it (or before it). */
    void setPendingChaseMap (KQChaseMap map);
    void setMarkers (std::vector<juce::MidiMessage> markers);
    void setTempoEvent (const juce::MidiMessage& m);
    void setTimeSignatureEvent (const juce::MidiMessage& m);
    /** Frees content the audio thread has swapped out. The building thread, when idle. */
    void releaseRetired();

    /** Appends a note-on and its note-off, the note-off knowing its note-on's tick. */
    static void addNotePair (KQSequenceEvents& list, const KQSequenceEvent& on, const KQSequenceEvent& off);

    //==============================================================================
    // The audio thread (no allocation, no waiting)

    /** Takes over every pending list, track and chase set when the lock is free; true when anything was
        applied. A busy lock leaves everything pending for the next call. */
    bool applyPendingChanges() noexcept;

    /** Every source's next event becomes the first at or after tick (0 for tick <= 0; the last event when
        all are earlier, so that it is played once more). */
    void setPlayPosition (int tick) noexcept;
    void rewindIndices() noexcept;

    /** Sends every event due at or before tick: controller tracks, then the tone, FX and legato lists. A
        list's note-off whose note-on lies before noteOffFilterTick is skipped (a note cut by a restart). */
    void dispatchTick (KQSequenceTarget& target, int tick, int noteOffFilterTick) noexcept;

    /** Adds the events of [from, b) of the tone list, the tracks, the legato and the FX list to `midi` at
        sample (tick - a) / 480 / beatsPerSample (truncated, at least 0, at most lastSample), from each source's
        next event; events before `from` are passed over. */
    void renderRange (juce::MidiBuffer& midi, double from, double a, double b, double beatsPerSample,
                      int lastSample) noexcept;

    /** No track and all three lists empty (the applied content). */
    bool isEmpty() const noexcept;

    const KQChaseSet& getChase() const noexcept { return appliedChase; }
    const KQChaseSet& getLoopChase() const noexcept { return appliedLoopChase; }
    /** The applied chase built for `tick`, the loop's or the other, or null. */
    const KQChaseSet* findChase (int tick) const noexcept
    {
        return appliedChase.tick == tick ? &appliedChase : appliedLoopChase.tick == tick ? &appliedLoopChase : nullptr;
    }
    /** The chase of `tick`: from the applied chase map once one was built, which fits the applied notes at any
        tick, else the chase built for it, or null. The map's answer lives in a list of this sequence's own,
        valid until the next call. No allocation. */
    const KQChaseSet* chaseFor (int tick) noexcept;
    /** Whether chaseFor has an answer for `tick` (tick > 0). */
    bool hasChaseFor (int tick) const noexcept { return appliedChaseMap.isBuilt() || findChase (tick) != nullptr; }
    const KQChaseMap& getChaseMap() const noexcept { return appliedChaseMap; }

    //==============================================================================
    // Export (message thread)

    /** Copies of every track's events, the markers, then the tone, FX and legato lists, sorted stably by
        tick. Content waiting for the audio thread counts as applied, so an export never misses an edit
        because the host is not processing. */
    void collectEvents (std::vector<KQExportEvent>& out) const;
    juce::MidiMessage getTempoEvent() const;
    juce::MidiMessage getTimeSignatureEvent() const;
    bool hasToneNotes() const;

    /** The length the export pads to (the owner's riff length). */
    virtual int getLengthInTicks() const noexcept { return 0; }

    /** Writes the sequence as a standard MIDI file; false when the file cannot be written. */
    bool writeMidiFile (const juce::File& file, bool withStringKeySwitches, bool perStringChannels,
                        std::function<int (int)> stringToChannel);
    /** The same file's bytes. */
    juce::MemoryBlock makeMidiFileData (bool withStringKeySwitches, bool perStringChannels,
                                        const std::function<int (int)>& stringToChannel) const;

    // Read by tests and the player.
    int getNumTracks() const noexcept { return numTracks; }
    int getTrackLane (int index) const noexcept { return trackLanes[(size_t) index]; }
    const KQSequenceEvents& getTrackEvents (int index) const noexcept { return tracks[(size_t) index].events; }
    const KQSequenceEvents& getNoteList (NoteList list) const noexcept { return notes[list].events; }
    int getNextIndex (NoteList list) const noexcept { return notes[list].nextIndex; }
    int getTrackNextIndex (int index) const noexcept { return tracks[(size_t) index].nextIndex; }

private:
    struct Source
    {
        KQSequenceEvents events;
        int nextIndex = 0;
    };

    struct PendingTrack
    {
        int lane = 0;
        KQSequenceEvents events;
        bool retired = false;   // holds what the audio thread swapped out
    };

    void setTrack (PendingTrack& pending) noexcept;
    static void seek (Source& s, int tick) noexcept;
    template <typename Send>
    static void dispatchSource (Source& s, int tick, Send&& send) noexcept;

    mutable KQSpinLock sequenceLock;

    // Applied content: the audio thread's.
    std::vector<Source> tracks;        // kMaxTracks entries reserved; the first numTracks are in use
    std::vector<int> trackLanes;
    int numTracks = 0;
    Source notes[kNumNoteLists];
    KQChaseSet appliedChase, appliedLoopChase;
    KQChaseMap appliedChaseMap;
    KQChaseSet mapChase;   // chaseFor's answer, its lists reserved to the map's most

    // Under sequenceLock.
    KQSequenceEvents pendingNotes[kNumNoteLists];
    bool notesChanged[kNumNoteLists] {};
    std::vector<PendingTrack> pendingTracks;
    KQChaseSet pendingChase, pendingLoopChase;
    KQChaseMap pendingChaseMap;
    bool chaseChanged = false, loopChaseChanged = false, chaseMapChanged = false;
    std::vector<juce::MidiMessage> markers;
    juce::MidiMessage tempoEvent, timeSignatureEvent;

    JUCE_DECLARE_NON_COPYABLE (KQMidiMessageSequence)
};

/** The generator's dirty parts (0 everything, 1 tone notes, 2 FX notes, 3 markers, 4 tempo, 5 time signature,
    6 both) and its queue of controller lanes (part 7). Raising part 0 covers and clears the others. Any thread;
    no allocation but the lane queue's growth. */
/** A part of the riff's MIDI the generator rebuilds: everything (which swallows the others), the tone notes,
    the FX notes, the chord markers, the tempo event, the time-signature event, both of those, or one
    controller lane (queued with its lane number). */
enum class RiffPart : int
{
    everything = 0,
    toneNotes = 1,
    fxNotes = 2,
    chords = 3,
    tempo = 4,
    metre = 5,
    tempoAndMetre = 6,
    controllerLane = 7
};

class KQMidiGeneratorFlags
{
public:
    static constexpr int kNumParts = 7;

    void markPart (RiffPart part, int lane = 0);
    /** The first raised part (cleared as it is taken), else the front of the lane queue as controllerLane;
        false when nothing is waiting. */
    bool takePart (RiffPart& part, int& lane);
    /** Takes one raised part (not controllerLane); false when it was not raised. */
    bool takeFlag (RiffPart part) noexcept
    {
        const int p = static_cast<int> (part);
        std::uint8_t expected = 1;
        return p >= 0 && p < kNumParts && parts[p].compare_exchange_strong (expected, 0);
    }
    bool isPartRaised (RiffPart part) const noexcept
    {
        const int p = static_cast<int> (part);
        return p >= 0 && p < kNumParts && parts[p].load() != 0;
    }
    bool isLaneQueued (int lane) const;

private:
    std::atomic<std::uint8_t> parts[kNumParts] {};
    mutable KQSpinLock queueLock;
    std::deque<int> laneQueue;
};

namespace zev::smf
{
/** The standard MIDI file of format 1, one track, 480 ticks a quarter note, from events in order (time stamps
    in ticks): running status, variable-length deltas, the end-of-track meta event. */
juce::MemoryBlock writeSingleTrackFile (const std::vector<juce::MidiMessage>& events);
/** A variable-length quantity (7 bits a byte, most significant first). */
void appendVariableLength (juce::MemoryOutputStream& out, std::uint32_t value);
/** The tempo meta event of bpm quarter notes a minute (microseconds a quarter note, at tick 0). */
juce::MidiMessage makeTempoEvent (float bpm);
/** The time-signature meta event (the denominator as the smallest power of two at least as large). */
juce::MidiMessage makeTimeSignatureEvent (int numerator, int denominator);
} // namespace zev::smf
