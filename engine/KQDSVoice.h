#pragma once

#include "engine/KQVoice.h"

#include <vector>

/** The voice of streaming instruments. It plays the data its region preloaded (the first block and the
    blocks up to the cue) and continues from two stream buffers of one block each, which the disk thread
    fills in turn while the voice plays the other. Positions are frames of the streamed sample (loops
    unrolled), so blocks simply follow each other; interpolation across block seams uses the last frame of
    the previous block and two guard frames after each block.

    Hand-over without locks: each start opens a new epoch; the voice grants the disk thread one block more
    each time it leaves a buffer, and the disk thread tags each filled buffer with (epoch, block). The voice
    reads a buffer only once its tag is the block it plays, so a late block is silence (counted as late in
    the host's lateStreamBlocks) rather than a half-written buffer, and a restarted voice never plays a block
    read for its previous note. In the host's waitForDisk mode the audio thread instead waits, in steps of at
    most 30 ms, each waking the disk thread and ending with its next pass, until the block is there; grants
    then wake nobody by themselves (KQVoiceHost::announceDiskWork). A wait gives up after 3 s: the block
    plays as silence, the disk thread's watch logs it, and until a block arrives again the host's waits
    take one step (KQVoiceHost::streamStarved). A note that ends inside its preload grants nothing. */
class KQDSVoice : public KQVoice
{
public:
    /** Allocates and zeroes two buffers of the host's streamChannels x blockFrames floats and counts them in
        the host's streamMemoryMB. Message thread (voice-count change). */
    KQDSVoice (KQVoiceHost& host, Listener* listener, int blockFrames);
    ~KQDSVoice() override;

    /** Refuses a region whose streaming block length differs from this voice's or that has more channels
        than the buffers. Audio thread; no allocation; wakes the disk thread. */
    bool start (KQSampleRegion* region, const KQVoiceStartInfo& info,
                const KQVoiceEnvelope::Settings& envelopeSettings, int channelSlot, int layer) override;

    /** position += step, then the block switch (and in waitForDisk mode the wait). Audio thread. */
    double advance() noexcept override;
    void readFrame (double position, float& left, float& right) noexcept override;
    /** `index` counts frames inside the current block. */
    void frameAt (std::int64_t index, float& left, float& right) noexcept override;
    void interpolatedFrame (std::int64_t index, double fraction, float& left, float& right) noexcept override;
    /** Guard frame 0 or 1 after the current block. */
    void guardFrame (int k, float& left, float& right) const noexcept;

    int renderFrames (float* left, float* right, int count, bool& lastAdded) noexcept override;

    /** Fills every block granted and not yet filled. Disk thread; file I/O, may allocate once when it caches
        a purged region's first block. */
    void refillStep() noexcept override;
    bool isStreaming() const noexcept override { return true; }

    /** Grants the disk thread one more block (the buffer just left) and wakes it. Audio thread. */
    void requestRefill() noexcept;
    /** Keeps the last frame of the current block as the frame before the next one. Audio thread. */
    void keepBoundarySamples() noexcept;

    /** -1 while playing preloaded data, else the stream buffer 0 or 1. */
    int getCurrentBuffer() const noexcept { return currentBuffer; }
    /** The preloaded block playing (0 the first block); meaningful while getCurrentBuffer() is -1. */
    int getCurrentPreloadedBlock() const noexcept { return currentPreloadedBlock; }
    /** Blocks granted to the disk thread and not yet filled for the current note. Any thread. */
    int getPendingRefillCount() const noexcept;
    /** Late blocks of this voice since it was built. Any thread. */
    std::int64_t getLateBlockCount() const noexcept { return lateBlocks.load (std::memory_order_relaxed); }
    int getBlockFrames() const noexcept { return blockFrames; }
    int getChannelCount() const noexcept { return channelCount; }
    /** Bytes of both stream buffers. */
    std::size_t getBufferBytes() const noexcept;

protected:
    void onStopped() noexcept override;
    bool renderOne (float& left, float& right) noexcept override;

private:
    static constexpr int kMaxWaits = 100;   // 3 s for one block: a stopped disk thread must not hang a render
    static constexpr int kWaitMs = 30;

    const int channelCount;
    const int blockFrames;
    std::vector<float> buffers[2];
    std::array<float, 4> guards[2] {};

    // Audio thread.
    int regionChannels = 1;
    std::int64_t frameCount = 0;
    std::int64_t loopStart = 0, loopEnd = 0;
    std::int64_t streamOrigin = 0;    // stream frame of voice position 0
    std::int64_t preloadFrames = 0;   // stream frames the region holds in memory
    std::int64_t streamBase = 0;      // stream frame where stream block 0 begins
    std::int64_t blockStart = -1;     // stream frame where the current block begins; -1 none
    std::int64_t streamBlock = -1;    // the current stream block
    const float* blockData = nullptr;
    const float* blockGuard = nullptr;
    bool blockReady = false;
    int currentBuffer = -1;
    int currentPreloadedBlock = 0;
    float boundaryLeft = 0.0f, boundaryRight = 0.0f;
    std::uint32_t epoch = 0;
    std::uint32_t authorized = 0;

    // Written by the audio thread, read by the disk thread; on a cache line of their own, away from what the
    // audio thread touches every frame.
    alignas (64) std::atomic<std::uint64_t> grant { 0 };    // epoch << 32 | blocks granted
    std::atomic<KQSampleRegion*> startRegion { nullptr };
    std::atomic<std::int64_t> startSource { 0 };
    std::atomic<bool> startCaches { false };
    std::atomic<std::int64_t> lateBlocks { 0 };

    // Written by the disk thread.
    alignas (64) std::atomic<std::uint64_t> held[2] { { ~0ull }, { ~0ull } };   // epoch << 32 | block in the buffer
    std::atomic<std::uint32_t> servedEpoch { ~0u };
    std::atomic<std::uint32_t> served { 0 };
    KQSampleRegion* fillRegion = nullptr;
    std::int64_t nextReadPosition = 0;
    bool cachesFirstBlock = false;
    alignas (64) char endOfDiskSide = 0;

    static std::uint64_t tag (std::uint32_t e, std::uint64_t block) noexcept { return ((std::uint64_t) e << 32) | (block & 0xffffffffu); }
    std::int64_t sourceAfter (std::int64_t source, std::int64_t streamFrames) const noexcept;
    void locate() noexcept;
    void enterStreamBlock (std::int64_t k) noexcept;
    void frameOf (const float* frames, std::int64_t j, float& left, float& right) const noexcept;
    void frameBefore (float& left, float& right) const noexcept;
    void waitForBlock() noexcept;
    /** The frame source of the shared frame loop (KQVoice::renderWith). */
    struct Frames;
    /** Whether the four frames around block frame j are neighbours in the buffer, away from a sample end. */
    bool insideBlock (std::int64_t j) const noexcept
    {
        return j >= 1 && j + 2 < (std::int64_t) blockFrames && blockData != nullptr
            && (loops || blockStart + j + 2 < frameCount);
    }
    /** readFrame and advance with the common case inlined: four frames inside a block that has arrived,
        and a step that stays inside the block. */
    void readInline (double position, float& left, float& right) noexcept;
    void advanceInline() noexcept;
    /** advance after the position moved: the block switch when it left the block. */
    void settleInline() noexcept;
    /** Reads the next block of the note into buffer `b`; the first block of a purged region's note is
        also cached in the region. Disk thread. */
    void fillBuffer (int b, bool firstOfNote) noexcept;
};
