#pragma once

// The riff's player and its clock: the part of the riff sequencer that the processor drives from the host's
// transport and that the parameter list keeps in step with tempo and metre.
//
// The riff's MIDI events are published by the message thread and read by the rendering thread: the writer
// builds a new event list aside and swaps it in under a spin lock that the reader holds only while it walks
// one block's range, so neither side allocates or frees under the lock.

#include "platform/SpinLock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** Ticks of a quarter note in riff positions. */
inline constexpr int kRiffTicksPerQuarter = 480;

/** The riff's transport clock. The parameter list and the dispatcher write its fields directly; the
    rendering thread reads them. */
struct KQMidiPlayerClock
{
    int rate = 44100;
    std::atomic<float> tempo { 120.0f };
    double advance = 120.0 / 60.0 / 44100.0;
    std::atomic<int> numerator { 4 };
    std::atomic<int> denominator { 4 };
    bool metreChanged = false;
    int ticksPerBeatUnit = 480;
    int ticksPerMeasure = 1920;
    int quantizeIndex = 4;
    int gridTicks = 120;
    bool triplet = false;

    /** Beats per sample from the rate and the tempo. Any thread that owns the clock's writes. */
    void recomputeAdvance() noexcept;
    /** Takes a tempo that differs from the clock's (NaN counts as different) and recomputes the advance. */
    void updateTempo (float bpm) noexcept;
    /** Stores the metre and the tick sizes of a beat unit and a measure; a different metre sets metreChanged,
        which stays set until takeMetreChanged. A numerator or denominator below 1 is ignored. */
    void updateMetre (int newNumerator, int newDenominator) noexcept;
    /** Whether the metre changed since the last call. The thread that rebuilds the riff's metre events. */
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

/** One MIDI event of the riff at its tick. */
struct KQRiffEvent
{
    double tick = 0.0;
    std::uint8_t bytes[3] {};
    int size = 0;
};

class KQMidiPlayerV1
{
public:
    KQMidiPlayerV1() = default;

    //==============================================================================
    // Play state (flags any thread reads; changes on the rendering thread unless said otherwise)

    bool isPlaying() const noexcept { return running.load (std::memory_order_acquire); }
    bool isFollowingHost() const noexcept { return followingHost.load (std::memory_order_acquire); }
    bool wasStartedByHost() const noexcept { return hostStarted.load (std::memory_order_acquire); }

    /** The play switch's request: on, or off together with the second request flag. Any thread. */
    void requestPlay() noexcept;
    void clearPlayRequest() noexcept;
    bool isPlayRequested() const noexcept { return requestedState.load (std::memory_order_acquire) != 0; }
    bool hasSecondRequest() const noexcept { return secondRequest.load (std::memory_order_acquire); }
    void setSecondRequest (bool on) noexcept { secondRequest.store (on, std::memory_order_release); }

    /** Starts or stops the player as the request says. `fromBypass` marks the processor's bypassed blocks.
        Rendering thread; no allocation. */
    void updatePlayState (bool fromBypass) noexcept;

    //==============================================================================
    // Host transport (rendering thread; no allocation, no lock)

    /** Playback continues from `tick`: pending note state is dropped and the read position moves there. */
    void seekForHost (int tick) noexcept;
    /** Starts the player following the host from `tick`. */
    void startWithHost (int tick) noexcept;
    /** Stops a player that plays; afterwards it is stopped and no longer follows the host. */
    void stopWithHost() noexcept;

    /** Adds the riff's events of [startTick, endTick) to `midi` at their sample offsets (beatsPerSample
        quarter notes a sample), wrapping at the riff's length. Rendering thread; the event list's spin lock;
        MidiBuffer::addEvent only grows storage the host buffer has not reserved. */
    void renderNextBlock (juce::MidiBuffer& midi, double startTick, double endTick, double beatsPerSample) noexcept;

    //==============================================================================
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

    /** Rebuilds the click from a sound (outside 0 to 6 taken as 0) and a velocity (its low byte). Message
        thread while the player does not render (the state reader suspends processing); no allocation. */
    void setMetronome (int sound, int velocity) noexcept;
    const Metronome& getMetronome() const noexcept { return metronome; }

    double getPositionTicks() const noexcept { return positionTicks; }
    double getPositionQuarters() const noexcept { return positionQuarters; }
    bool hasPositionChanged() const noexcept { return positionChanged; }
    bool startedAfterZero() const noexcept { return startedAboveZero; }

    /** What the transport asked, for diagnostics and tests. */
    struct Counters
    {
        std::atomic<int> seeks { 0 }, starts { 0 }, stops { 0 }, blocksRendered { 0 };
        std::atomic<int> lastSeekTick { -1 }, lastStartTick { -1 };
    };
    const Counters& getCounters() const noexcept { return counters; }

    //==============================================================================
    // The riff's events and length

    /** Replaces the events (sorted by tick here). Message thread; allocates outside the lock. */
    void setEvents (std::vector<KQRiffEvent> events);
    /** The riff's length in ticks; positions wrap there. Any thread. */
    void setLengthTicks (int ticks) noexcept { lengthTicks.store (ticks > 0 ? ticks : 1, std::memory_order_release); }
    int getLengthTicks() const noexcept { return lengthTicks.load (std::memory_order_acquire); }

    KQMidiPlayerClock clock;
    double loopOffsetQuarters = 0.0;

private:
    void moveTo (int tick) noexcept;
    void addRange (juce::MidiBuffer& midi, double from, double to, double tickOffset, double samplesPerTick) noexcept;

    std::atomic<bool> running { false };
    std::atomic<bool> followingHost { false };
    std::atomic<bool> hostStarted { false };
    std::atomic<std::uint8_t> requestedState { 0 };
    std::atomic<bool> secondRequest { false };

    double positionTicks = 0.0;
    double positionQuarters = 0.0;
    bool positionChanged = false;
    bool startedAboveZero = false;

    Metronome metronome;

    std::atomic<int> lengthTicks { 4 * 1920 };
    KQSpinLock eventLock;
    std::unique_ptr<std::vector<KQRiffEvent>> events = std::make_unique<std::vector<KQRiffEvent>>();

    Counters counters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQMidiPlayerV1)
};
