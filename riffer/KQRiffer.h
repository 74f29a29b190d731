#pragma once

// The riff sequencer as the control module and the processor see it: the riff content's settings, its
// player with the host transport operations, and the play request that the riff play switch sets and that
// the rendering thread takes over at the start of every slice.
//
// The "Riffer Midi Generator" thread keeps the player's sequence and chase lists in step with the riff: edits
// raise dirty parts, the audio thread asks for chases it lacks, and the thread builds both aside and hands
// them over through the sequence.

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
    /** Starts the generator thread. */
    KQRiffer();
    /** Stops the generator thread (waiting at most 2 s). */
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
        Any thread. */
    virtual int getRiffLengthTicks() const noexcept;

    /** The measure count and metre changed: the player wraps at the new length. Message thread. */
    void contentChanged() noexcept { player.setLengthTicks (getRiffLengthTicks()); }

    /** The editors' seek: the chase for `tick` is built here, the player moves at its next slice. Message
        thread. */
    void seekTo (int tick);

    /** Rebuilds the chase lists for `tick` and hands them to the player (none for tick 0 or below). Any
        thread but the audio thread. */
    virtual void prepareChase (int tick);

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
    const RiffContent& getContent() const noexcept { return content; }

protected:
    /** One turn of the generator: serves one waiting item; false when nothing was waiting. Generator thread
        (tests call it directly). */
    virtual bool serveGenerator();

    KQMidiPlayerV1 player;
    RiffContent content;

private:
    class Generator;

    std::atomic<int> insertVelocity { 80 };
    std::atomic<bool> tempoMetreRebuild { false };
    std::atomic<bool> rebuildSuppressed { false };
    std::unique_ptr<Generator> generator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRiffer)
};
