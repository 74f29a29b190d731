#pragma once

// The riff's player and its clock: plays the rendered sequence into the instrument, either free-running as a
// clock task of the instrument (one tick of 480 a quarter note whenever the clock reaches it) or driven by the
// host's transport (the processor asks for each block's events at sample offsets).
//
// The audio thread owns the play position and the applied sequence. Other threads only post requests through
// atomics (play, stop, seek, tempo, loop, metronome) that the audio thread takes at the start of a slice, and
// build chase lists and sequence content aside for the sequence's hand-over. A chase (a host jump, a loop, a
// stop) comes from the chase map handed over with the notes, so it goes out at once at any tick; before the
// generator built a map, the audio thread asks for a chase it does not have and sends it when it arrives.

#include "core/base/UiMidiMessage.h"
#include "engine/KQClock.h"
#include "riffer/KQMidiMessageSequence.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

class KQInstrument;

/** Ticks of a quarter note in riff positions. */
inline constexpr int kRiffTicksPerQuarter = 480;

/** The riff's tempo, rate and metre. The parameter list and the dispatcher write it (message thread); the
    player reads `advance` and the metre atomically. */
struct KQMidiPlayerClock
{
    int rate = 44100;
    std::atomic<float> tempo { 120.0f };
    /** Quarter notes per engine sample. */
    std::atomic<double> advance { 120.0 / 60.0 / 44100.0 };
    std::atomic<int> numerator { 4 };
    std::atomic<int> denominator { 4 };
    bool metreChanged = false;
    int ticksPerBeatUnit = 480;
    int ticksPerMeasure = 1920;
    int quantizeIndex = 4;
    int gridTicks = 120;
    bool triplet = false;

    /** Beats per sample from the rate and the tempo. */
    void recomputeAdvance() noexcept;
    /** Takes a tempo that differs from the clock's (NaN counts as different) and recomputes the advance. */
    void updateTempo (float bpm) noexcept;
    /** Stores the metre and the tick sizes of a beat unit and a measure; a different metre sets metreChanged,
        which stays set until takeMetreChanged. A metre the riff could not hold (isValidTimeSignature) is ignored. */
    void updateMetre (int newNumerator, int newDenominator) noexcept;
    bool takeMetreChanged() noexcept;
    /** The quantize setting (a position in kNoteValueNames) and its grid. Message thread; allocates. */
    void setQuantize (int index);
};

/** The grid of a quantize setting: ticks between grid lines, and whether it is a triplet grid. */
struct QuantizeGrid
{
    int ticks = 120;
    bool triplet = false;
};

/** The grid of quantize name `index` of kNoteValueNames: 1920 / d for "1/d", two thirds of that (truncated)
    and triplet for "1/dTri". An index outside the list gives the "1/16" grid. Any thread; allocates. */
QuantizeGrid quantizeGridFromIndex (int index);

/** What the player does to the instrument. Audio thread; none of these may allocate or wait. */
class KQRiffOutput
{
public:
    virtual ~KQRiffOutput() = default;
    /** Lists the player as a task ticked once per engine sample (period 1 ms, 1/480 beats a ms, immediate). */
    virtual bool addPlayerTask (KQClock& player, const double* increment) noexcept = 0;
    virtual void removePlayerTask (KQClock& player) noexcept = 0;
    /** One message of the riff, now. */
    virtual void sendRiffMessage (const UiMidiMessage& message) noexcept = 0;
    /** Releases the notes the riff holds (a sustained release through the control module). */
    virtual void releaseRiffNotes() noexcept = 0;
    virtual void resetCycleCounters() noexcept = 0;
    /** The sample of the current slice that is being rendered. */
    virtual int getSampleInSlice() const noexcept = 0;
};

/** The player's output into an instrument. */
class KQInstrumentRiffOutput final : public KQRiffOutput
{
public:
    explicit KQInstrumentRiffOutput (KQInstrument& i) noexcept : instrument (i) {}
    bool addPlayerTask (KQClock& player, const double* increment) noexcept override;
    void removePlayerTask (KQClock& player) noexcept override;
    void sendRiffMessage (const UiMidiMessage& message) noexcept override;
    void releaseRiffNotes() noexcept override;
    void resetCycleCounters() noexcept override;
    int getSampleInSlice() const noexcept override;

private:
    KQInstrument& instrument;
};

class KQMidiPlayerV1 : public KQClock,
                       public KQMidiMessageSequence,
                       private KQSequenceTarget
{
public:
    KQMidiPlayerV1() = default;
    ~KQMidiPlayerV1() override = default;

    /** Where the player plays; null plays nothing. Before playback starts. */
    void setOutput (KQRiffOutput* newOutput) noexcept { output = newOutput; }

    //==============================================================================
    // Play state (flags any thread reads)

    bool isPlaying() const noexcept { return playing.load (std::memory_order_acquire); }
    bool isFollowingHost() const noexcept { return hostDriven.load (std::memory_order_acquire); }
    bool wasStartedByHost() const noexcept { return hostStarted.load (std::memory_order_acquire); }
    bool isHostDrivenPlaying() const noexcept { return isPlaying() && isFollowingHost(); }

    /** The play switch's request: on, or off together with the second request flag. Any thread; the audio
        thread takes it at the next slice. */
    void requestPlay() noexcept;
    void clearPlayRequest() noexcept;
    void requestStop() noexcept { clearPlayRequest(); }
    bool isPlayRequested() const noexcept { return requestedPlay.load (std::memory_order_acquire) != 0; }
    bool hasSecondRequest() const noexcept { return secondRequest.load (std::memory_order_acquire); }
    void setSecondRequest (bool on) noexcept { secondRequest.store (on, std::memory_order_release); }

    /** Starts or stops the player as the request says. Audio thread. */
    void updatePlayState (bool fromSlice) noexcept;

    /** The start of a rendered slice: takes hand-overs, an editor seek, a chase that arrived, then the play
        request. Audio thread. */
    void resyncPlayer() noexcept;

    //==============================================================================
    // Host transport (audio thread)

    /** Playback continues from `tick`: notes the riff holds are released and the read position moves there. */
    void seekForHost (int tick) noexcept;
    /** Starts the player following the host from `tick`. */
    void startWithHost (int tick) noexcept;
    /** Stops a playing player; afterwards it is stopped and no longer follows the host. */
    void stopWithHost() noexcept;

    /** Adds the riff's events of [startTick, endTick) to `midi` at their sample offsets (beatsPerSample
        quarter notes a sample), with the chase of a start or seek inside the range. */
    void renderNextBlock (juce::MidiBuffer& midi, double startTick, double endTick, double beatsPerSample) noexcept;

    //==============================================================================
    // Editor and parameters (any thread)

    /** Moves the play position at the next slice (the owner builds the chase for `tick` first). */
    void requestSeek (int tick) noexcept { seekRequest.store (std::max (0, tick), std::memory_order_release); }
    /** The riff was cut short: a position still at or past its end moves to its last tick at the next slice,
        and a start of playback before that stays where a stop returns to (the owner builds the chase for the
        last tick first). Any thread. */
    void requestPositionWithinLength() noexcept { clampRequest.store (true, std::memory_order_release); }
    /** 0: a stop returns to where playback started; 1: it stays where it stopped. */
    void setStopMode (int mode) noexcept { stopMode.store (mode, std::memory_order_relaxed); }
    int getStopMode() const noexcept { return stopMode.load (std::memory_order_relaxed); }
    void setLoopEnabled (bool on) noexcept { loopEnabled.store (on, std::memory_order_release); }
    void setLoopRange (int start, int end) noexcept;
    bool isLoopEnabled() const noexcept { return loopEnabled.load (std::memory_order_acquire); }
    int getLoopStart() const noexcept;
    int getLoopEnd() const noexcept;

    void setMetronomeOn (bool on) noexcept { metronomeOn.store (on, std::memory_order_relaxed); }
    bool isMetronomeOn() const noexcept { return metronomeOn.load (std::memory_order_relaxed); }
    /** Whether the click sounds at tick: on beats of the denominator's note value, counted from the riff's
        start: every beat in 1/x, every third beat when the numerator is a multiple of 3, otherwise the
        odd beats (of k mod N for an odd numerator N). */
    virtual bool isMetronomeTick (double tick) const noexcept;

    /** The metronome click: sound 0 to 6, its note, the velocity byte and the note-on message on channel 1
        (velocity capped at 127), with the position of the last click, -1 after every rebuild. */
    struct Metronome
    {
        int sound = 0;
        std::uint8_t note = 78;
        std::uint8_t velocity = 100;
        std::uint8_t message[3] { 0x90, 78, 100 };
        int lastClickTick = -1;
    };

    /** Rebuilds the click from a sound (outside 0 to 6 taken as 0; notes 78 to 82, 92, 93) and a velocity
        (its low byte). Any thread; no allocation. */
    void setMetronome (int sound, int velocity) noexcept;
    void setMetronomeSound (int sound) noexcept { setMetronome (sound, getMetronome().velocity); }
    void setMetronomeVelocity (int velocity) noexcept { setMetronome (getMetronome().sound, velocity); }
    Metronome getMetronome() const noexcept;

    /** The tick the player plays next (whole ticks). Any thread. */
    int getCurrentTick() const noexcept { return (int) currentTick.load (std::memory_order_relaxed); }
    /** Whether a host jump or a seek moved the position since the last call (the play head reads it). */
    bool takePositionJumped() noexcept { return positionJumped.exchange (false); }
    /** Whether playback stopped by itself (the riff's end, an instrument reset) since the last call; the
        owner then switches the play parameter off. */
    bool takePlaybackEnded() noexcept { return playbackEnded.exchange (false); }

    /** The chase the audio thread waits for (-1: none); taken by the thread that builds chases. */
    int takeChaseRequest() noexcept { return chaseRequest.exchange (-1); }
    /** A rebuild while playing leaves the chase lists for the next stop to renew. Any thread. */
    void setRegenerateOnStop() noexcept { regenerateOnStop.store (true, std::memory_order_release); }

    /** The riff's length in ticks; the player stops (free-running) or stays (host-driven) there. Any thread. */
    void setLengthTicks (int ticks) noexcept { lengthTicks.store (ticks > 0 ? ticks : 1, std::memory_order_release); }
    int getLengthInTicks() const noexcept override { return lengthTicks.load (std::memory_order_acquire); }

    /** What the transport asked, for diagnostics and tests. */
    struct Counters
    {
        std::atomic<int> seeks { 0 }, starts { 0 }, stops { 0 }, blocksRendered { 0 };
        std::atomic<int> lastSeekTick { -1 }, lastStartTick { -1 };
    };
    const Counters& getCounters() const noexcept { return counters; }

    KQMidiPlayerClock clock;

    //==============================================================================
    // KQClock (audio thread)
    bool tick() override;
    bool process() override;

protected:
    /** Releases what the riff holds. Audio thread. */
    void resetNoteState() noexcept;

private:
    void sendSequenceEvent (const KQSequenceEvent& event) noexcept override;
    void setPositionTicks (int tick) noexcept;
    void moveForSeek (int tick) noexcept;
    void chaseTo (int tick) noexcept;
    void askForChase (int tick) noexcept;
    bool sendChaseNow() noexcept;
    void onStopped() noexcept;
    void publishPosition() noexcept { currentTick.store (phase, std::memory_order_relaxed); }

    KQRiffOutput* output = nullptr;

    // Written by any thread, taken by the audio thread.
    std::atomic<std::uint8_t> requestedPlay { 0 };
    std::atomic<bool> secondRequest { false };
    std::atomic<int> seekRequest { -1 };
    std::atomic<bool> clampRequest { false };
    std::atomic<int> stopMode { 0 };
    std::atomic<bool> loopEnabled { false };
    std::atomic<std::int64_t> loopRange { 0 };
    std::atomic<bool> metronomeOn { false };
    std::atomic<std::uint32_t> metronomeWord { 78u | (100u << 8) };
    std::atomic<bool> regenerateOnStop { false };
    std::atomic<int> lengthTicks { 4 * 1920 };

    // Written by the audio thread, read anywhere.
    std::atomic<bool> playing { false };
    std::atomic<bool> hostDriven { false };
    std::atomic<bool> hostStarted { false };
    std::atomic<double> currentTick { 0.0 };
    std::atomic<bool> positionJumped { false };
    std::atomic<bool> playbackEnded { false };
    std::atomic<int> chaseRequest { -1 };

    // The audio thread's own.
    double beatsPerSample = 120.0 / 60.0 / 44100.0;
    int playStartTick = 0;
    int noteOffFilterTick = 0;
    bool seekPending = false;
    bool chasePending = false;
    int chaseWantedTick = -1;
    double lastBlockEndTick = -1.0;

    Counters counters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQMidiPlayerV1)
};
