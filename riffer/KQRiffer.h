#pragma once

// The riff sequencer as the control module and the processor see it: the riff content's settings, its
// player with the host transport operations, and the play request that the riff play switch sets and that
// the rendering thread takes over at the start of every slice.
//
// The play state is shared between the thread that switches the parameter and the rendering thread, so it
// is held in atomics; nothing here allocates or locks.

#include "engine/KQPlayerLinks.h"
#include "riffer/KQMidiPlayerV1.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** The riff document's own settings that the parameter list and the state read. Message thread writes. */
struct RiffContent
{
    juce::String filePath, name { "Untitled" }, extension;
    float tempo = 120.0f;
    int numerator = 4;
    int denominator = 4;
    int quantizeIndex = 4;
    int measureCount = 4;
};

class KQRiffer : public KQRiffPlayback
{
public:
    KQRiffer() = default;
    virtual ~KQRiffer() = default;

    /** Asks the player to start at the next slice. Any thread. */
    virtual void requestPlay() noexcept { player.requestPlay(); }

    /** Withdraws a play request; the player stops at the next slice. Any thread. */
    virtual void requestStop() noexcept { player.clearPlayRequest(); }

    /** The start of a rendered slice: takes over newly built sequence data (none yet) and applies the play
        request. Rendering thread. */
    void resync() noexcept override { updatePlayState(); }

    /** Applies the requested play state. Rendering thread. */
    void updatePlayState() noexcept { player.updatePlayState (false); }

    bool isPlayRequested() const noexcept { return player.isPlayRequested(); }
    /** The riff plays (from the slice that took the request over). Any thread. */
    bool isPlaying() const noexcept override { return player.isPlaying(); }

    /** The riff's length: its measure count (1 to 256) times the ticks of one measure of its metre.
        Any thread. */
    virtual int getRiffLengthTicks() const noexcept;

    /** The measure count and metre changed: the player wraps at the new length. Message thread. */
    void contentChanged() noexcept { player.setLengthTicks (getRiffLengthTicks()); }

    //==============================================================================
    // Settings the parameter dispatcher hands over. Any thread; no allocation.

    void setMetronomeOn (bool on) noexcept { metronomeOn.store (on, std::memory_order_relaxed); }
    bool isMetronomeOn() const noexcept { return metronomeOn.load (std::memory_order_relaxed); }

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
        return true;
    }
    /** The generator's side: takes a raised request. Any thread. */
    bool takeTempoMetreRebuildRequest() noexcept { return tempoMetreRebuild.exchange (false, std::memory_order_acq_rel); }
    bool isTempoMetreRebuildRequested() const noexcept { return tempoMetreRebuild.load (std::memory_order_acquire); }
    /** While set, tempo and metre changes raise no rebuild (the generator is rebuilding everything). */
    void setTempoMetreRebuildSuppressed (bool suppressed) noexcept { rebuildSuppressed.store (suppressed, std::memory_order_release); }

    KQMidiPlayerV1& getPlayer() noexcept { return player; }
    RiffContent& getContent() noexcept { return content; }
    const RiffContent& getContent() const noexcept { return content; }

protected:
    KQMidiPlayerV1 player;
    RiffContent content;

private:
    std::atomic<bool> metronomeOn { true };
    std::atomic<int> insertVelocity { 80 };
    std::atomic<bool> tempoMetreRebuild { false };
    std::atomic<bool> rebuildSuppressed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRiffer)
};
