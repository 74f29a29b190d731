#pragma once

// The riff sequencer as the control module and the processor see it while the riff document, its MIDI
// sequence and its player are still to come: the play request that the riff play switch sets and that the
// rendering thread takes over at the start of every slice.
//
// The play state is shared between the thread that switches the parameter and the rendering thread, so it
// is held in atomics; nothing here allocates or locks.

#include <juce_core/juce_core.h>

#include <atomic>

class KQRiffer
{
public:
    KQRiffer() = default;
    virtual ~KQRiffer() = default;

    /** Asks the player to start at the next slice. Any thread. */
    virtual void requestPlay() noexcept { requestedPlay.store (true, std::memory_order_release); }

    /** Withdraws a play request; the player stops at the next slice. Any thread. */
    virtual void requestStop() noexcept { requestedPlay.store (false, std::memory_order_release); }

    /** The start of a rendered slice: takes over newly built sequence data (none yet) and applies the play
        request. Rendering thread. */
    virtual void resync() noexcept { updatePlayState(); }

    /** Applies the requested play state. Rendering thread. */
    void updatePlayState() noexcept { playing.store (requestedPlay.load (std::memory_order_acquire), std::memory_order_release); }

    bool isPlayRequested() const noexcept { return requestedPlay.load (std::memory_order_acquire); }
    /** The riff plays (from the slice that took the request over). Any thread. */
    bool isPlaying() const noexcept { return playing.load (std::memory_order_acquire); }

private:
    std::atomic<bool> requestedPlay { false };
    std::atomic<bool> playing { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRiffer)
};
