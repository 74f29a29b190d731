#pragma once

// Turns instrument events into voice actions: chooses the sample region of a note on every sample layer,
// finds a free voice or steals one, starts, releases and stops voices, and performs the disk thread's
// refill step for its streaming voices. A member of KQInstrument.
//
// Stealing takes the voice whose note started (or was stolen) earliest, by the voices' start order (a
// sequence that never repeats, so two starts in one millisecond never tie), and never a voice that already
// fades out to play a stolen note: that note would be overwritten and lost. A voice whose waiting note was
// cancelled is taken first, as it fades out anyway. When every voice fades out for a waiting note the new
// note is dropped and counted, and its note off is kept from reaching a later note of the same pitch. A
// note off that finds its note still waiting in such a voice cancels it, and so does a release of all
// voices, so that no note starts after its release.
//
// The voices are built and destroyed only under the module's voice lock, which the disk thread's refill
// pass also takes (by try-lock, skipping the pass rather than waiting), so a pass never walks a voice that
// is being destroyed.

#include "core/base/InstrumentEvent.h"
#include "engine/KQVoice.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class KQInstrument;
class KQSampleDatabase;
class KQSampleRegion;

/** Where KQAudioModule::renderVoicesAhead adds the voices' frames: per layer 0..highestLayer the direct and
    the auxiliary bus, each a left and a right run of frames. The buses are added to, never cleared. */
struct KQVoiceMix
{
    static constexpr int kMaxLayers = 11;
    float* direct[kMaxLayers][2] {};
    float* aux[kMaxLayers][2] {};
    /** The instrument's extra layers: a voice's layer is clamped to 0..highestLayer, all on 0 without extras. */
    int highestLayer = 0;
    /** Dual mono: a voice adds its left channel to the side of its channel slot only. */
    bool dualMono = false;
};

class KQAudioModule : public KQVoice::Listener
{
public:
    static constexpr int kMaxVoices = 256;

    /** Builds the instrument's voices (its voice count, streaming or memory). Message thread; allocates. */
    KQAudioModule (KQInstrument& owner, KQSampleDatabase* sampleDatabase);
    ~KQAudioModule() override;

    //==============================================================================
    // Rendering thread; none allocates or waits.

    /** Note on, note offs, grouped, complete and sustained releases by the event's type; others ignored. */
    void handleEvent (const KQInstrumentEvent& event) noexcept;

    /** Starts one voice of the event's note on a layer; returns the chosen region, or null when the layer's
        database has no group or region for it, or no voice is free or can be stolen. `primary` is the region
        of the note's first start, so that the other layers pick the matching take. */
    const KQSampleRegion* startNote (const KQInstrumentEvent& event, int channelSlot, int layer,
                                     const KQSampleRegion* primary) noexcept;

    /** Releases the first matching voice (type 2 only marks it held), or, with `all`, cuts every voice of
        the event's articulation on that slot and layer once one matching voice exists. */
    void releaseNote (const KQInstrumentEvent& event, bool all, int channelSlot, int layer) noexcept;
    void releaseGroup (const KQInstrumentEvent& event) noexcept;
    void releaseAllVoices() noexcept;
    void releaseSustainedVoices() noexcept;

    /** Ends every active voice at once, pending stolen notes included, and empties the active list. */
    void stopAllVoices() noexcept;

    /** The round-robin position handed to the region choice. */
    void resetCycleCounter() noexcept { cycleCounter = 0; }
    int getCycleCounter() const noexcept { return cycleCounter; }

    //==============================================================================
    // The renderer's view of the active voices, in start order.

    int getNumActiveVoices() const noexcept { return activeCount; }
    KQVoice* getActiveVoice (int index) const noexcept { return voices[(size_t) activeList[(size_t) index]].get(); }
    /** Drops the voices that are no longer active from the active list, keeping the order. */
    void removeInactiveVoices() noexcept;

    /** The longest run renderVoicesAhead takes. */
    static constexpr int kMaxRunFrames = 512;

    /** Renders `count` frames of every active voice into `mix`, for a run of frames in which nothing but the
        voices acts (no event, no control task), as the instrument renders them one frame of each voice at a
        time. The voices placed `ahead` (KQVoice::runPlacement) render the run one after the other, in their
        order, so that while all are, every frame's sums are the very same; the voices placed `inStep` then
        go frame by frame, in their order, which changes a sum only by the rounding of its order. Refuses
        (false, rendering nothing) when a voice is placed `blocksRun` or the run is longer than kMaxRunFrames.
        Drops the voices that ended. Rendering thread; no allocation, no lock. */
    bool renderVoicesAhead (const KQVoiceMix& mix, int count) noexcept;

    /** One frame of every active voice, or of those `selected` marks (by place in the active list), in their
        order, added to `mix` at frame `at`. True when a voice ended; the caller drops the ended voices
        (removeInactiveVoices). Rendering thread; no allocation, no lock. */
    bool addFrame (const KQVoiceMix& mix, int at, const bool* selected = nullptr) noexcept;

    int getNumAllocatedVoices() const noexcept { return allocated; }
    KQVoice* getVoice (int index) const noexcept;
    bool hasStreamingVoices() const noexcept { return streamingVoices; }

    //==============================================================================
    // Building (message thread while nothing renders; allocates)

    /** stopAllVoices, destroyVoices, the configurator's clearReleasingVoices, allocateVoices. */
    void rebuildVoices();
    /** stopAllVoices, then frees every voice. */
    void destroyVoices();
    /** Builds min(voice count, 256) voices: disk-streaming ones when `streaming`, else memory ones. */
    void allocateVoices (bool streaming);

    //==============================================================================
    /** The disk thread's pass: every active streaming voice's refill step, then every voice closes the
        files of the regions it has finished with. Skipped while the voices are being rebuilt.
        Disk thread only. */
    void refillStreamingVoices() noexcept;

    /** A voice ended: tells the configurator (and the voice parameter updater). Rendering thread. */
    void onVoiceFinished (KQVoice& voice) override;

    /** Note starts (one per layer and channel slot) that found no voice to take, since construction.
        Any thread. */
    std::int64_t getDroppedNotes() const noexcept { return droppedNotes.load (std::memory_order_relaxed); }

private:
    /** A note start that found no voice, as its note off will name it. */
    struct DroppedNote
    {
        int articulation = -1, note = -1, transpose = 0, channelSlot = 0, layer = 0;
    };
    static constexpr int kDroppedMemory = 64;

    void rememberDropped (const DroppedNote& d) noexcept;
    /** Forgets the oldest drop that `d` names; false when none does. */
    bool forgetDropped (const DroppedNote& d) noexcept;

    KQVoice* findVoiceToStart (int& index) noexcept;
    /** Adds a voice's frames to its layer's bus (the clone picked by the loader: wider additions where
        the processor has them). */
    KQ_VOICE_SIMD_CLONES static void addToMix (const KQVoiceMix& mix, const KQVoice& voice, int at, const float* left,
                                               const float* right, int count) noexcept;
    KQVoice* findReleaseMatch (const KQInstrumentEvent& event, bool anyReleaseState, int channelSlot, int layer) const noexcept;
    void cutArticulation (int articulation, int channelSlot, int layer) noexcept;
    void appendActive (int index) noexcept;
    int firstLayer() const noexcept;

    KQInstrument& instrument;
    KQSampleDatabase* const database;

    std::array<std::unique_ptr<KQVoice>, kMaxVoices> voices;
    int allocated = 0;
    bool streamingVoices = false;
    int cycleCounter = 0;

    std::array<std::uint16_t, kMaxVoices> activeList {};
    int activeCount = 0;
    std::array<bool, kMaxVoices> listed {};
    /** The voices again as plain pointers, for the disk thread's pass. */
    std::array<KQVoice*, kMaxVoices> rawVoices {};

    std::mutex voiceLock;

    // The drops whose note off has not come yet, oldest first; past the memory's size the oldest is forgotten.
    std::array<DroppedNote, kDroppedMemory> dropped {};
    int droppedCount = 0;
    std::atomic<std::int64_t> droppedNotes { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQAudioModule)
};
