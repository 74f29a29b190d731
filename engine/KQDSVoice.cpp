/*
 * Plays a sample whose beginning is in memory and whose rest is read from disk while it sounds.
 * start works out where the stream begins and publishes the note under a new epoch; rendering then
 * moves position by step, and locate finds the preloaded or stream block that holds it. On the
 * disk thread, refillStep reads the blocks granted but not yet served, in order, and tags each
 * buffer. The sample data itself has no lock: it relies on the order of the atomic stores, with a
 * buffer granted again after the voice has left it and read after its tag matches.
 */
#include "engine/KQDSVoice.h"

#include "engine/SampleDatabase.h"

#include <chrono>
#include <cmath>
#include <thread>

KQDSVoice::KQDSVoice (KQVoiceHost& owner, Listener* voiceListener, int frames)
    : KQVoice (owner, voiceListener),
      channelCount (std::clamp (owner.streamChannels, 1, 2)),
      blockFrames (std::max (1, frames))
{
    for (auto& b : buffers)
        b.assign ((std::size_t) channelCount * (std::size_t) blockFrames, 0.0f);
    // The destructor subtracts the same figure, which holds because both sizes are const. Two
    // channels of 16384 frames give 2 x 2 x 16384 x 4 = 262144 bytes, or 0.25 MB.
    host.streamMemoryMB.fetch_add ((float) ((double) getBufferBytes() / 1048576.0));
}

KQDSVoice::~KQDSVoice()
{
    host.streamMemoryMB.fetch_sub ((float) ((double) getBufferBytes() / 1048576.0));
}

std::size_t KQDSVoice::getBufferBytes() const noexcept
{
    return 2 * (std::size_t) channelCount * (std::size_t) blockFrames * sizeof (float);
}

std::int64_t KQDSVoice::sourceAfter (std::int64_t source, std::int64_t streamFrames) const noexcept
{
    // Where the reader stands after `streamFrames` more frames of a looping read from `source`.
    if (streamFrames <= 0)
        return source;
    // A source past the loop end has left the loop, so it runs on in a straight line.
    if (! loops || source > loopEnd)
        return source + streamFrames;
    const auto from = source == loopEnd ? loopStart : source;
    const auto length = loopEnd - loopStart;
    if (from + streamFrames < loopEnd)
        return from + streamFrames;
    // With a loop from 100 to 500, 130 frames on from 450 overshoots the end by 80 and lands on
    // 180. Landing exactly on the end gives the loop start.
    return loopStart + (from + streamFrames - loopEnd) % length;
}

bool KQDSVoice::start (KQSampleRegion* r, const KQVoiceStartInfo& startInfo,
                       const KQVoiceEnvelope::Settings& envelopeSettings, int slot, int newLayer)
{
    // Checked before the base class starts, so a refused region leaves the voice's state as it
    // was.
    if (r == nullptr || r->getBlockFrames() != blockFrames || r->getChannelCount() > channelCount)
        return false;
    if (! KQVoice::start (r, startInfo, envelopeSettings, slot, newLayer))
        return false;

    regionChannels = std::max (1, r->getChannelCount());
    frameCount = r->getFrameCount();
    loopStart = r->getSettings().loopStart;
    loopEnd = r->getSettings().loopEnd;

    const auto B = (std::int64_t) blockFrames;
    std::int64_t source = r->getPreloadEnd();
    const int purge = r->getPurgeState();
    if (purge == KQSampleRegion::purged)
    {
        // Nothing of a purged region counts as preloaded, so the stream begins at source frame 0.
        preloadFrames = 0;
        source = 0;
    }
    else
    {
        if (purge == KQSampleRegion::firstBlockCached)
            r->setPurgeState (KQSampleRegion::cachedAndUsed);
        preloadFrames = B * (1 + (std::int64_t) r->getPreloadedBlockTotal());
    }

    // Voice positions count from the start block, stream frames from the start of the sample;
    // adding streamOrigin converts the first into the second.
    streamOrigin = (std::int64_t) std::max (0, info.startBlock) * B;
    info.preloadEnd = preloadFrames - streamOrigin;

    // A start beyond the preload streams from the block of the start, not from the preload's end.
    const auto first = streamOrigin + (std::int64_t) std::max (0.0, std::floor (info.startPosition));
    // With blocks of 1000 frames, 3000 preloaded and a start at 5400, stream block 0 begins at
    // 5000 and the source moves on 2000 frames from the preload's end, wrapping in the loop if
    // need be.
    streamBase = std::max (preloadFrames, first / B * B);
    source = sourceAfter (source, streamBase - preloadFrames);

    // Without this reset, locate could take the previous note's block for the current one and
    // return early.
    blockStart = -1;
    streamBlock = -1;
    blockData = nullptr;
    blockGuard = nullptr;
    blockReady = false;
    currentBuffer = -1;
    currentPreloadedBlock = std::max (0, info.startBlock);
    boundaryLeft = boundaryRight = 0.0f;

    // Publish the note to the disk thread: the odd epoch marks the record as being written.
    epoch = (epoch + 1) | 1u;
    // Each field is released after the odd epoch: a reader that sees a new field also sees that epoch.
    grant.store (tag (epoch, 0), std::memory_order_relaxed);
    startRegion.store (r, std::memory_order_release);
    startSource.store (source, std::memory_order_release);
    // The first stream block is the region's first block just when the region is purged and the
    // stream begins at frame 0; otherwise caching it would store the wrong data.
    startCaches.store (purge == KQSampleRegion::purged && streamBase == 0, std::memory_order_release);
    // A note that ends inside its preload never streams: nothing to read for it.
    const bool streams = loops || info.endPosition + streamOrigin > preloadFrames;
    // Two grants let the disk thread fill both buffers, blocks 0 and 1, before the voice needs
    // either.
    authorized = streams ? 2 : 0;
    ++epoch;   // even: a note the disk thread may serve
    grant.store (tag (epoch, authorized), std::memory_order_release);
    if (streams)
        host.announceDiskWork();

    // A note at a negative position has no frame to find yet; advance locates it once the position
    // reaches 0.
    if (position >= 0.0)
        locate();
    return true;
}

void KQDSVoice::onStopped() noexcept
{
    // Moves to a new odd number from either parity: 4 becomes 5, and 5 becomes 7. A block still
    // being read keeps its old epoch in the tag, so a later note won't accept it.
    epoch = (epoch + 1) | 1u;   // odd: nothing to serve
    grant.store (tag (epoch, 0), std::memory_order_release);
}

void KQDSVoice::requestRefill() noexcept
{
    ++authorized;
    // Adding to the low half leaves the epoch in the high half unchanged; authorized is the audio
    // thread's own copy of that count.
    grant.fetch_add (1, std::memory_order_release);
    host.announceDiskWork();
}

int KQDSVoice::getPendingRefillCount() const noexcept
{
    const auto g = grant.load (std::memory_order_acquire);
    const auto granted = (std::uint32_t) g;
    // served belongs to the note in servedEpoch. Until the disk thread takes up the current note,
    // its count is stale and nothing counts as done.
    const auto done = servedEpoch.load (std::memory_order_acquire) == (std::uint32_t) (g >> 32)
                          ? served.load (std::memory_order_acquire) : 0u;
    return granted > done ? (int) (granted - done) : 0;
}

void KQDSVoice::frameOf (const float* frames, std::int64_t j, float& left, float& right) const noexcept
{
    if (frames == nullptr)
    {
        left = right = 0.0f;
        return;
    }
    // A mono frame goes to both sides. j is not checked here, so callers must keep it inside the
    // block.
    if (regionChannels == 1)
        left = right = frames[j];
    else
    {
        left = frames[2 * j];
        right = frames[2 * j + 1];
    }
}

void KQDSVoice::keepBoundarySamples() noexcept
{
    // The buffer of a block that never arrived holds other data, so its last frame counts as
    // silence.
    if (blockStart >= 0 && blockReady)
        frameOf (blockData, blockFrames - 1, boundaryLeft, boundaryRight);
    else
        boundaryLeft = boundaryRight = 0.0f;
}

void KQDSVoice::waitForBlock() noexcept
{
    if (host.diskStream == nullptr)
        return;
    // Each wait ends with a pass (or after 30 ms), which serves every voice's grants at once.
    const bool starved = host.streamStarved.load (std::memory_order_relaxed);
    // Normally up to 3 s, but one 30 ms step while the host is starved, so that a stalled disk
    // doesn't cost the full wait at each block.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (starved ? kWaitMs : kMaxWaits * kWaitMs);
    while (! blockReady && std::chrono::steady_clock::now() < giveUp)
    {
        // The wake that follows covers the work announced so far, so the tally restarts.
        host.unannouncedDiskWork.store (0, std::memory_order_relaxed);
        host.diskStream->wakeAndWait (kWaitMs);
        blockReady = held[currentBuffer].load (std::memory_order_acquire) == tag (epoch, (std::uint64_t) streamBlock);
    }
    if (blockReady)
        host.streamStarved.store (false, std::memory_order_relaxed);
    else if (! host.streamStarved.exchange (true, std::memory_order_relaxed))
        host.diskStream->reportStarvedStream();
}

void KQDSVoice::enterStreamBlock (std::int64_t k) noexcept
{
    // Past the end of a note that does not loop: the voice ends before it reads again.
    if (! loops && position >= (double) info.endPosition)
    {
        blockStart = streamBlock = -1;
        blockData = nullptr;
        blockGuard = nullptr;
        blockReady = false;
        return;
    }

    const auto B = (std::int64_t) blockFrames;
    const auto newStart = streamBase + k * B;

    // The frame before the new block is the last frame of the block being left, when they are neighbours.
    if (blockStart >= 0 && blockStart + B == newStart)
        keepBoundarySamples();
    else
        boundaryLeft = boundaryRight = 0.0f;

    // Blocks up to k + 1 may be filled: the buffer just left takes the block after this one.
    if ((std::int64_t) authorized < k + 2)
    {
        const auto more = (std::uint32_t) (k + 2 - (std::int64_t) authorized);
        authorized += more;
        grant.fetch_add (more, std::memory_order_release);
        host.announceDiskWork();
    }

    // Even blocks live in buffer 0 and odd ones in buffer 1, the same rule refillStep fills by.
    currentBuffer = (int) (k & 1);
    streamBlock = k;
    blockStart = newStart;
    blockData = buffers[currentBuffer].data();
    blockGuard = guards[currentBuffer].data();
    blockReady = held[currentBuffer].load (std::memory_order_acquire) == tag (epoch, (std::uint64_t) k);
    if (blockReady && host.streamStarved.load (std::memory_order_relaxed))
        host.streamStarved.store (false, std::memory_order_relaxed);
    if (! blockReady && host.waitForDisk.load (std::memory_order_relaxed))
        waitForBlock();
    if (! blockReady)
    {
        // Counted once on entry, even if the block arrives while it is playing.
        lateBlocks.fetch_add (1, std::memory_order_relaxed);
        host.lateStreamBlocks.fetch_add (1, std::memory_order_relaxed);
    }
}

void KQDSVoice::locate() noexcept
{
    if (region == nullptr || position < 0.0)
        return;
    const auto B = (std::int64_t) blockFrames;
    const auto a = (std::int64_t) position + streamOrigin;
    // Still inside the current block: returning here keeps blockReady and the boundary frame
    // intact.
    if (blockStart >= 0 && a >= blockStart && a < blockStart + B)
        return;

    if (a < preloadFrames)
    {
        const auto m = a / B;
        const std::vector<float>* block = m == 0 ? &region->getFirstBlock() : region->getPreloadedBlock ((int) m);
        currentBuffer = -1;
        currentPreloadedBlock = (int) m;
        blockStart = m * B;
        // A missing or short block leaves the pointer null, which plays as silence.
        blockData = (block != nullptr && block->size() >= (std::size_t) (B * regionChannels)) ? block->data() : nullptr;
        blockGuard = region->getGuardFrames ((int) m);
        // Preloaded data has no tag to wait for.
        blockReady = true;

        boundaryLeft = boundaryRight = 0.0f;
        // The previous block is looked up in memory, so the boundary frame is right even when the
        // note starts in the middle of the preload.
        if (m > 0)
        {
            const auto* previous = m == 1 ? &region->getFirstBlock() : region->getPreloadedBlock ((int) m - 1);
            if (previous != nullptr && previous->size() >= (std::size_t) (B * regionChannels))
                frameOf (previous->data(), B - 1, boundaryLeft, boundaryRight);
        }
        return;
    }

    // Division gives the block number: with streamBase 5000 and blocks of 1000, frame 7300 is in
    // block 2.
    enterStreamBlock ((a - streamBase) / B);
}

double KQDSVoice::advance() noexcept
{
    position += step;
    if (position >= 0.0)
        locate();
    return position;
}

void KQDSVoice::guardFrame (int k, float& left, float& right) const noexcept
{
    if (blockGuard == nullptr || k < 0 || k > 1)
    {
        left = right = 0.0f;
        return;
    }
    if (regionChannels == 1)
        left = right = blockGuard[k];
    else
    {
        left = blockGuard[2 * k];
        right = blockGuard[2 * k + 1];
    }
}

void KQDSVoice::readFrame (double pos, float& left, float& right) noexcept
{
    // Reads happen at positions of 0 or more, where truncation is the floor.
    const auto whole = (std::int64_t) pos;
    const double fraction = pos - (double) whole;
    auto j = whole + streamOrigin - blockStart;
    // The position may lie outside the current block, so the block is located again, using the
    // voice's own position rather than pos. If pos is still outside, the frame is silent.
    if (blockStart < 0 || j < 0 || j >= blockFrames)
    {
        locate();
        j = whole + streamOrigin - blockStart;
        if (blockStart < 0 || j < 0 || j >= blockFrames)
        {
            left = right = 0.0f;
            return;
        }
    }
    if (! blockReady)
    {
        // A late block plays silence until it arrives.
        blockReady = held[currentBuffer].load (std::memory_order_acquire) == tag (epoch, (std::uint64_t) streamBlock);
        if (! blockReady)
        {
            left = right = 0.0f;
            return;
        }
    }

    // A fraction this small counts as a whole frame and needs no neighbours.
    if (std::abs (fraction) < 0x1p-52)
        frameAt (j, left, right);
    else
        interpolatedFrame (j, fraction, left, right);
}

void KQDSVoice::frameAt (std::int64_t j, float& left, float& right) noexcept
{
    if (j < 0 || j >= blockFrames || blockData == nullptr)
    {
        left = right = 0.0f;
        return;
    }
    // Hints at data 16 frames ahead; near the block's end that address lies past it, and a
    // prefetch does not fault.
    __builtin_prefetch (blockData + regionChannels * (j + 16));
    frameOf (blockData, j, left, right);
}

void KQDSVoice::frameBefore (float& left, float& right) const noexcept
{
    left = boundaryLeft;
    right = boundaryRight;
}

void KQDSVoice::interpolatedFrame (std::int64_t j, double fraction, float& left, float& right) noexcept
{
    const float f = (float) fraction;
    const auto B = (std::int64_t) blockFrames;
    const auto a = blockStart + j;

    // Inside the block and away from a sample end: the four frames are neighbours in the buffer.
    if (insideBlock (j))
    {
        interpolateFrames (blockData, regionChannels, j, f, left, right);
        return;
    }

    float lm = 0.0f, rm = 0.0f, l0, r0, l1, r1, l2, r2;
    if (j > 0)
        frameOf (blockData, j - 1, lm, rm);
    else if (a > 0)
        frameBefore (lm, rm);
    frameOf (blockData, j, l0, r0);

    if (j + 1 < B)
        frameOf (blockData, j + 1, l1, r1);
    else
        guardFrame (0, l1, r1);

    // The last two frames of a sample that does not loop: linear, then extrapolated, as in memory.
    if (! loops && a + 2 == frameCount)
    {
        left = l0 + (l1 - l0) * f;
        right = r0 + (r1 - r0) * f;
        return;
    }
    if (! loops && a + 1 == frameCount)
    {
        left = l0 + (l0 - lm) * f;
        right = r0 + (r0 - rm) * f;
        return;
    }

    // With blocks of 1000, frame 998 takes guard 0 as its second neighbour; frame 999 takes guard
    // 0 as its first and guard 1 as its second.
    if (j + 2 < B)
        frameOf (blockData, j + 2, l2, r2);
    else
        guardFrame (j + 2 == B ? 0 : 1, l2, r2);

    if (regionChannels == 1)
        left = right = interpolate4 (f, lm, l0, l1, l2);
    else
    {
        left = interpolate4 (f, lm, l0, l1, l2);
        right = interpolate4 (f, rm, r0, r1, r2);
    }
}

inline void KQDSVoice::readInline (double pos, float& left, float& right) noexcept
{
    const auto whole = (std::int64_t) pos;
    const double fraction = pos - (double) whole;
    const auto j = whole + streamOrigin - blockStart;
    if (blockReady && blockStart >= 0 && fraction >= 0x1p-52 && insideBlock (j))
    {
        interpolateFrames (blockData, regionChannels, j, (float) fraction, left, right);
        return;
    }
    // The qualified name bypasses virtual dispatch. This path handles block edges, late blocks and
    // whole-frame positions.
    KQDSVoice::readFrame (pos, left, right);
}

inline void KQDSVoice::advanceInline() noexcept
{
    position += step;
    settleInline();
}

inline void KQDSVoice::settleInline() noexcept
{
    if (position < 0.0)
        return;
    const auto a = (std::int64_t) position + streamOrigin;
    // Repeats locate's range test so that a step inside the block costs no call.
    if (blockStart < 0 || a < blockStart || a >= blockStart + (std::int64_t) blockFrames)
        locate();
}

struct KQDSVoice::Frames
{
    KQDSVoice& voice;
    void read (double at, float& l, float& r) noexcept { voice.readInline (at, l, r); }
    void advance() noexcept { voice.advanceInline(); }
    void settle() noexcept { voice.settleInline(); }
    bool view (FrameView& v) noexcept
    {
        // The current block once it has arrived, away from its edges and from a sample end: readInline's
        // four-point case.
        if (! voice.blockReady || voice.blockStart < 0 || voice.blockData == nullptr)
            return false;
        // The largest j that insideBlock accepts, since j + 2 must stay in the block: 997 for
        // blocks of 1000. If a sample of 5500 frames ends in the block at 5000, the limit drops to
        // 497.
        auto hi = (std::int64_t) voice.blockFrames - 3;
        if (! voice.loops)
            hi = std::min (hi, voice.frameCount - 3 - voice.blockStart);
        v = { voice.blockData, voice.regionChannels, voice.streamOrigin - voice.blockStart, 1, hi };
        return true;
    }
};

bool KQDSVoice::renderOne (float& l, float& r) noexcept { return renderOneWith (Frames { *this }, l, r); }

int KQDSVoice::renderFrames (float* l, float* r, int count, bool& lastAdded) noexcept
{
    return renderWith (Frames { *this }, l, r, count, lastAdded);
}

// Takes up a new note if the epoch has changed, then fills blocks until the grants are used up.
// Before the first start the epoch is 0 and servedEpoch is not, so a null region is taken up and
// the pass ends there.
void KQDSVoice::refillStep() noexcept
{
    auto g = grant.load (std::memory_order_acquire);
    const auto e = (std::uint32_t) (g >> 32);
    if ((e & 1u) != 0)
        return;   // no note, or its record is being written

    if (e != servedEpoch.load (std::memory_order_relaxed))
    {
        auto* r = startRegion.load (std::memory_order_acquire);
        const auto source = startSource.load (std::memory_order_acquire);
        const bool caches = startCaches.load (std::memory_order_acquire);
        // Region, source and cache flag are used together, so they are accepted only if the epoch
        // is unchanged after reading all three; otherwise they could come from two notes.
        if ((std::uint32_t) (grant.load (std::memory_order_relaxed) >> 32) != e)
            return;   // restarted while we read: the next pass takes the new note
        fillRegion = r;
        nextReadPosition = source;
        cachesFirstBlock = caches;
        // Reset before servedEpoch is released, so a reader that sees the new epoch can't pair it
        // with the old note's count.
        served.store (0, std::memory_order_relaxed);
        servedEpoch.store (e, std::memory_order_release);
    }
    if (fillRegion == nullptr)
        return;

    for (;;)
    {
        // Loaded again for each block, so grants made during a read are served in the same pass
        // and a restart or stop ends it.
        g = grant.load (std::memory_order_acquire);
        if ((std::uint32_t) (g >> 32) != e)
            return;
        const auto done = served.load (std::memory_order_relaxed);
        if (done >= (std::uint32_t) g)
            return;

        // done is both the number of blocks filled and the number of the next one.
        const int b = (int) (done & 1u);
        fillBuffer (b, done == 0);
        // The release store comes after the fill, so a voice that sees this tag also sees the
        // finished samples and guard frames.
        held[b].store (tag (e, done), std::memory_order_release);
        served.store (done + 1, std::memory_order_release);
    }
}

void KQDSVoice::fillBuffer (int b, bool firstOfNote) noexcept
{
    const auto readFrom = nextReadPosition;
    // readBlock returns where the next read begins, which makes successive blocks follow on, so
    // blocks can't be skipped or read out of order.
    nextReadPosition = fillRegion->readBlock (readFrom, blockFrames, buffers[b].data(), guards[b].data(), true);
    // The purge state is checked again because the region may have gained its first block since
    // this note started.
    if (cachesFirstBlock && firstOfNote && readFrom == 0 && fillRegion->getPurgeState() == KQSampleRegion::purged)
        fillRegion->cacheFirstBlock (buffers[b].data(), blockFrames, nextReadPosition);
}
