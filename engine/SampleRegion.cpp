/*
 * Holds sample audio in memory and picks which recorded take a note plays. A region opens its
 * sample through the reader, then loads all of it, preloads the blocks up to the cue, or stays
 * empty until its first block is cached later. Cycle groups own the regions in the order they were
 * added and step through them by position, rotation or random draw; a sample group maps note and
 * velocity to a cycle group and hands the choice on. Region audio is also counted in one
 * process-wide total. Publication to other threads rests on storing the preload end and purge
 * state after the audio they describe.
 */
#include "engine/SampleRegion.h"

#include "core/base/MusicHelpers.h"

#include <algorithm>
#include <limits>
#include <new>

std::atomic<bool> purgeAtStart { false };

namespace
{
// Sum of the counted bytes of all live regions. Changes go through count and uncountAll, which
// keep it in step with each region's own counter.
std::atomic<std::int64_t> gSampleMemoryBytes { 0 };

int wrapIndex (std::int64_t value, int size) noexcept
{
    // The remainder takes the sign of the value in C++, so -1 with size 4 gives -1 and is lifted
    // to 3. The size must not be zero; callers test for an empty group first.
    const auto m = value % size;
    return (int) (m < 0 ? m + size : m);
}

// This and fetchStereo share one signature, so a region picks one of them at construction and
// frameAt need not test the channel count for each frame.
void fetchMono (const float* buffer, std::size_t frameIndex, float& left, float& right) noexcept
{
    left = right = buffer[frameIndex];
}

void fetchStereo (const float* buffer, std::size_t frameIndex, float& left, float& right) noexcept
{
    left = buffer[2 * frameIndex];
    right = buffer[2 * frameIndex + 1];
}
} // namespace

bool isCycleSelectionGroup (int id) noexcept
{
    const bool unpitched = id == 4 || (id >= 13 && id <= 22) || (id >= 39 && id <= 43)
                        || (id >= 48 && id <= 51) || id == 60;
    return ! unpitched;
}

// Relaxed order is enough because the number guards no other data.
std::int64_t sampleMemoryBytes() noexcept { return gSampleMemoryBytes.load (std::memory_order_relaxed); }

float sampleMemoryMB() noexcept { return (float) ((double) sampleMemoryBytes() / 1048576.0); }

//==============================================================================
KQSampleRegion::KQSampleRegion (const KQSampleSettings& s, std::shared_ptr<KQDBFile> file, std::uint64_t byteOffset,
                                bool streaming, int frames, const float* gainOfGroup)
    : settings (s), streamingFlag (streaming), blockFrames (std::max (1, frames)), groupGain (gainOfGroup)
{
    ownGain.store (settings.gain);
    tuneCents.store (settings.tune);
    id.store (settings.sampleId);
    // Needs both the group pointer and ownGain in place, since it multiplies them into the cached
    // product.
    updateGain();

    // A refused sample leaves openFlag false and fetchFrame null, so isOpen reports it and frameAt
    // yields silence.
    if (settings.startFrame < 0 || ! reader.openSample (std::move (file), byteOffset, (std::uint64_t) settings.startFrame))
        return;

    fetchFrame = reader.getChannelCount() == 1 ? &fetchMono : &fetchStereo;
    // The end frame must be filled in before the loop end, which falls back to it: with 1000
    // frames and both given as 0, both become 999.
    if (settings.endFrame == 0)
        settings.endFrame = (std::int64_t) reader.getFrameCount() - 1;
    if (settings.loopEnd == 0)
        settings.loopEnd = settings.endFrame;

    try
    {
        // The purge setting affects streaming regions only. A purged one is still open, with an
        // empty first block and a preload end of 0, the state cacheFirstBlock looks for.
        if (! streamingFlag)
            loadWholeSample();
        else if (purgeAtStart.load())
            purgeState.store (purged);
        else
            preloadStreamBlocks();
    }
    catch (const std::bad_alloc&)
    {
        // Drops whatever was loaded before memory ran out and takes it off the total; the region
        // then stays closed.
        releaseAudio();
        return;
    }

    openFlag = true;
}

KQSampleRegion::~KQSampleRegion()
{
    // The handle itself is closed by the compact file when its last region goes.
    releaseAudio();
}

// Called after the allocation has succeeded, so a failed one is never counted.
void KQSampleRegion::count (std::size_t floats) noexcept
{
    const auto bytes = (std::int64_t) (floats * sizeof (float));
    countedBytes.fetch_add (bytes);
    gSampleMemoryBytes.fetch_add (bytes);
}

void KQSampleRegion::uncountAll() noexcept
{
    // The exchange leaves the region's counter at zero, so a second call, such as the destructor's
    // after a failed load, subtracts nothing.
    gSampleMemoryBytes.fetch_sub (countedBytes.exchange (0));
}

// Swapping with an empty vector gives the memory back, where clear would keep the capacity. The
// purge state is not touched.
void KQSampleRegion::releaseAudio() noexcept
{
    uncountAll();
    std::vector<float>().swap (firstBlock);
    std::vector<std::vector<float>>().swap (preloadedBlocks);
    std::vector<std::array<float, 4>>().swap (preloadedGuards);
    firstGuard = {};
    preloadEnd.store (0);
}

void KQSampleRegion::preloadStreamBlocks()
{
    // Starts from nothing, so calling this again replaces the old blocks and does not count them
    // twice.
    releaseAudio();
    const auto channels = (std::size_t) reader.getChannelCount();
    const auto blockFloats = channels * (std::size_t) blockFrames;
    const auto frameCount = (std::int64_t) reader.getFrameCount();

    firstBlock.assign (blockFloats, 0.0f);
    count (blockFloats);

    reader.getFile()->open();
    auto next = readBlock (0, blockFrames, firstBlock.data(), firstGuard.data(), false);

    // Blocks up to the cue; a cue in the second half of its block takes that block too unless the sample
    // ends within one block of it. Never more blocks than the sample has.
    std::int64_t k = 0;
    const auto cue = std::max<std::int64_t> (0, settings.cueStart);
    if (cue != 0)
    {
        // With blocks of 1000 frames, a cue at 2600 gives k = 2 and lies 600 frames into that
        // block. That is past the middle, so k becomes 3 if more than 1000 frames remain from
        // frame 2000.
        k = cue / blockFrames;
        settings.cueBlock = (int) std::min<std::int64_t> (k, std::numeric_limits<int>::max());
        if (cue - k * blockFrames > blockFrames / 2 && frameCount - k * blockFrames > blockFrames)
            ++k;
    }
    // The upper bound is the number of blocks, rounded up, less the first: 2500 frames in blocks
    // of 1000 make 3 blocks, so k is at most 2.
    k = std::clamp<std::int64_t> (k, 0, std::max<std::int64_t> (0, (frameCount + blockFrames - 1) / blockFrames - 1));
    // Includes the first block, which is held apart from preloadedBlocks.
    settings.preloadedBlockCount = (int) k + 1;

    preloadedBlocks.reserve ((std::size_t) k);
    // One more than the blocks, for the closing guard added after the loop.
    preloadedGuards.reserve ((std::size_t) k + 1);
    for (std::int64_t i = 0; i < k; ++i)
    {
        preloadedBlocks.emplace_back (blockFloats, 0.0f);
        count (blockFloats);
        preloadedGuards.push_back ({});
        // Each block continues where the one before ended, so a loop resolved by a read carries on.
        next = readBlock (next, blockFrames, preloadedBlocks.back().data(), preloadedGuards.back().data(), false);
    }
    // Sits one place after the last preloaded block's guard, where getGuardFrames finds it; with
    // no further blocks that is index 1.
    preloadedGuards.push_back ({ 1.0f, 0.0f, 0.0f, 0.0f });
    // Stored after all blocks are filled. The release order pairs with the acquire load in
    // getPreloadEnd, so a thread that sees this value also sees the audio.
    preloadEnd.store (next, std::memory_order_release);
    reader.getFile()->close();
}

void KQSampleRegion::loadWholeSample()
{
    // Also sets the preload end to 0, and nothing below changes it.
    releaseAudio();
    const auto floats = (std::size_t) reader.getChannelCount() * (std::size_t) reader.getFrameCount();
    firstBlock.assign (floats, 0.0f);
    count (floats);

    // Unlike the streaming preload, this one passes true for followLoop and reads all frames in a
    // single call.
    reader.getFile()->open();
    reader.readFrames (firstBlock.data(), 0, reader.getFrameCount(), settings.useLoop, settings.loopStart,
                       settings.loopEnd, true);
    reader.getFile()->close();
    preloadedGuards.assign (1, { 1.0f, 0.0f, 0.0f, 0.0f });
}

std::int64_t KQSampleRegion::readBlock (std::int64_t position, int frames, float* buffer, float* guard, bool followLoop) noexcept
{
    const auto channels = (std::size_t) std::max (1, reader.getChannelCount());
    const auto total = (std::size_t) std::max (0, frames) * channels;
    // Stays 0 when the position is negative or no frames are asked for, so the fill below then
    // clears the whole buffer.
    std::uint64_t written = 0;
    std::int64_t next = position;
    if (position >= 0 && frames > 0)
        next = (std::int64_t) reader.readFrames (buffer, (std::uint64_t) position, (std::uint64_t) frames,
                                                 settings.useLoop, settings.loopStart, settings.loopEnd,
                                                 followLoop, &written);
    // A stereo block of 1000 frames with only 700 written has floats 1400 to 1999 zeroed, so no
    // old audio is left in a reused buffer.
    std::fill (buffer + (std::size_t) written * channels, buffer + total, 0.0f);
    lastReadEnd.store (next, std::memory_order_relaxed);

    if (guard != nullptr)
    {
        std::uint64_t guardWritten = 0;
        // Reads from where the block really ended, not from position + frames, so the guard
        // matches the block that follows even after a jump. A negative next leaves the guard all
        // zero.
        if (next >= 0)
            reader.readFrames (guard, (std::uint64_t) next, 2, settings.useLoop, settings.loopStart, settings.loopEnd,
                               followLoop, &guardWritten);
        std::fill (guard + (std::size_t) guardWritten * channels, guard + 2 * channels, 0.0f);
    }
    return next;
}

bool KQSampleRegion::openFile() noexcept
{
    return openFlag && reader.getFile() != nullptr && reader.getFile()->open();
}

void KQSampleRegion::closeFile() noexcept
{
    if (openFlag && reader.getFile() != nullptr)
        reader.getFile()->close();
}

const std::vector<float>* KQSampleRegion::getPreloadedBlock (int blockIndex) const noexcept
{
    // Block numbers start at 1 because 0 means the first block; block 1 is element 0 here.
    if (blockIndex < 1 || blockIndex > (int) preloadedBlocks.size())
        return nullptr;
    return &preloadedBlocks[(std::size_t) blockIndex - 1];
}

const float* KQSampleRegion::getGuardFrames (int blockIndex) const noexcept
{
    if (blockIndex < 1)
        return firstGuard.data();
    // With two preloaded blocks there are three guards: 1 and 2 belong to the blocks, 3 is the
    // closing one and 4 gives null.
    if (blockIndex <= (int) preloadedGuards.size())
        return preloadedGuards[(std::size_t) blockIndex - 1].data();
    return nullptr;
}

void KQSampleRegion::frameAt (std::int64_t frameIndex, int blockIndex, float& left, float& right) const noexcept
{
    // Set first, so each early return below means silence.
    left = right = 0.0f;
    if (fetchFrame == nullptr || frameIndex < 0)
        return;

    const std::vector<float>* buffer = nullptr;
    if (blockIndex == -2)
        buffer = &alternateBuffer;
    else if (blockIndex < 1)
    {
        // Must come before firstBlock is touched: while the state is purged, cacheFirstBlock may
        // be filling that vector on another thread.
        if (purgeState.load (std::memory_order_acquire) == purged)
            return;
        buffer = &firstBlock;
    }
    else
        buffer = getPreloadedBlock (blockIndex);

    const auto channels = (std::size_t) reader.getChannelCount();
    // Compares the end of the frame with the buffer size. A stereo block of 2000 floats accepts
    // frame 999, which ends at 2000, and rejects frame 1000.
    if (buffer == nullptr || ((std::size_t) frameIndex + 1) * channels > buffer->size())
        return;
    fetchFrame (buffer->data(), (std::size_t) frameIndex, left, right);
}

void KQSampleRegion::cacheFirstBlock (const float* samples, int frames, std::int64_t nextPosition)
{
    // Lets the fill happen once only. After it the block is not empty and the state is no longer
    // purged, so later calls leave the audio in place while voices read it.
    if (! firstBlock.empty() || getPreloadEnd() != 0 || getPurgeState() != purged || frames <= 0)
        return;
    const auto floats = (std::size_t) frames * (std::size_t) reader.getChannelCount();
    firstBlock.assign (samples, samples + floats);
    count (floats);
    // The order matters: audio, then preload end, then state. A reader that finds the state no
    // longer purged can rely on the other two.
    preloadEnd.store (nextPosition, std::memory_order_release);
    purgeState.store (firstBlockCached, std::memory_order_release);
}

void KQSampleRegion::setGain (float newGain) noexcept
{
    ownGain.store (newGain, std::memory_order_relaxed);
    updateGain();
}

void KQSampleRegion::updateGain() noexcept
{
    // No group gain counts as 1. The product is cached, so a change in either factor shows only
    // after this has run again.
    const float g = groupGain != nullptr ? *groupGain : 1.0f;
    combinedGain.store (ownGain.load (std::memory_order_relaxed) * g, std::memory_order_relaxed);
}

//==============================================================================
KQCycleGroup::KQCycleGroup (int cycleGroupId, int rootNote, int layer, KQSampleGroup* ownerGroup) noexcept
    : id (cycleGroupId), noteLow (rootNote), noteHigh (rootNote), velocityLayer (layer), owner (ownerGroup)
{
}

bool KQCycleGroup::addRegion (const KQSampleSettings& s, std::shared_ptr<KQDBFile> file, std::uint64_t byteOffset,
                              bool streaming, int frames, const float* groupGain,
                              KQWaveReader::HeaderResult* refusal)
{
    // The constructor does all the loading, so the audio is already in memory when isOpen is
    // tested; returning false destroys the region and releases it.
    auto region = std::make_unique<KQSampleRegion> (s, std::move (file), byteOffset, streaming, frames, groupGain);
    // Written for accepted regions too, before the test, so the caller can read it in either case.
    if (refusal != nullptr)
        *refusal = region->getReader().getHeaderResult();
    if (! region->isOpen())
        return false;
    regions.push_back (std::move (region));
    return true;
}

void KQCycleGroup::adoptRegion (std::unique_ptr<KQSampleRegion> region)
{
    // A null or closed region is destroyed on return, which keeps closed regions out of the group.
    if (region != nullptr && region->isOpen())
        regions.push_back (std::move (region));
}

KQSampleRegion* KQCycleGroup::getRegion (int index) const noexcept
{
    return index >= 0 && index < size() ? regions[(std::size_t) index].get() : nullptr;
}

KQSampleRegion* KQCycleGroup::advanceRoundRobin() noexcept
{
    const int c = size();
    if (c == 0)
        return nullptr;

    const int p = wrapIndex (position.load (std::memory_order_relaxed), c);
    const int next = (p + 1) % c;
    // Rotation would spoil a pair: a pass ending on take 1 would be followed by one starting on
    // take 1. One or two takes therefore simply alternate.
    if (c < 3)
    {
        position.store (next, std::memory_order_relaxed);
        return regions[(std::size_t) p].get();
    }

    // Three takes play 0 1 2, then 1 2 0, then 2 0 1. The rotation moves when the position wraps
    // to 0, and the take returned still uses the old rotation r.
    const int r = wrapIndex (rotation.load (std::memory_order_relaxed), c);
    position.store (next, std::memory_order_relaxed);
    if (next == 0)
        rotation.store ((r + 1) % c, std::memory_order_relaxed);
    return regions[(std::size_t) ((p + r) % c)].get();
}

KQSampleRegion* KQCycleGroup::nextRoundRobin (bool partnerFlag, const KQSampleRegion* partner) noexcept
{
    if (! partnerFlag)
        return advanceRoundRobin();

    const int c = size();
    if (c == 0)
        return nullptr;
    // Counts from the partner's cycle number and leaves position and rotation alone: with 4 takes,
    // a partner of cycle 3 gives 5, wrapped to take 1.
    if (c >= 3 && partner != nullptr)
        return regions[(std::size_t) wrapIndex ((std::int64_t) partner->getSettings().cycle + 2, c)].get();
    return regions[(std::size_t) wrapIndex (position.load (std::memory_order_relaxed), c)].get();
}

KQSampleRegion* KQCycleGroup::nextExternal (int& externalPosition) noexcept
{
    const int c = size();
    // The first region's flag decides for the whole group.
    if (c >= 2 && regions.front()->getSettings().cycleSelection)
    {
        const int p = externalPosition;
        // The position belongs to the caller and may not fit this group's size, so one out of
        // range plays the first take. The sum is made in 64 bits so that it cannot overflow.
        auto* r = (p >= 0 && p < c) ? regions[(std::size_t) p].get() : regions.front().get();
        externalPosition = wrapIndex ((std::int64_t) p + 1, c);
        return r;
    }
    return advanceRoundRobin();
}

KQSampleRegion* KQCycleGroup::nextRandom() noexcept
{
    const int c = size();
    // Must be handled apart: with one take the loop below could never find a different one, and
    // with none the remainder would divide by zero.
    if (c < 2)
    {
        position.store (0, std::memory_order_relaxed);
        return c == 0 ? nullptr : regions.front().get();
    }

    const int current = position.load (std::memory_order_relaxed);
    int chosen;
    // Draws again until the take differs from the last position, which is shared with the round
    // robin. The leading :: is needed because this method hides the global function of the same
    // name.
    do
        chosen = (int) (::nextRandom() % (std::uint32_t) c);
    while (chosen == current);
    position.store (chosen, std::memory_order_relaxed);
    return regions[(std::size_t) chosen].get();
}

KQSampleRegion* KQCycleGroup::regionForCycleIndex (int cycleIndex) const noexcept
{
    const int c = size();
    // The empty test comes first because wrapIndex divides by the size.
    return c == 0 ? nullptr : regions[(std::size_t) wrapIndex (cycleIndex, c)].get();
}

void KQCycleGroup::resetRoundRobin() noexcept
{
    position.store (0, std::memory_order_relaxed);
    rotation.store (0, std::memory_order_relaxed);
}

//==============================================================================
KQSampleGroup::KQSampleGroup (int id, juce::String groupName, juce::String dbName)
    : groupId (id), name (std::move (groupName)), databaseName (std::move (dbName)),
      layerDatabase (databaseName.contains ("Com"))
{
}

KQCycleGroup& KQSampleGroup::addCycleGroup (int cycleGroupId, int rootNote, int velocityLayer)
{
    // Groups are held by pointer, so the returned reference stays valid as the vector grows.
    cycleGroups.push_back (std::make_unique<KQCycleGroup> (cycleGroupId, rootNote, velocityLayer, this));
    // Each group added under a root note counts as one more velocity layer, the number
    // selectRegion passes to chooseVelocityLayer.
    ++noteMap[rootNote];
    return *cycleGroups.back();
}

KQCycleGroup* KQSampleGroup::findCycleGroup (int cycleGroupId) const noexcept
{
    for (const auto& c : cycleGroups)
        if (c->getId() == cycleGroupId)
            return c.get();
    return nullptr;
}

KQCycleGroup* KQSampleGroup::findCycleGroup (int note, int velocityLayer) const noexcept
{
    // Both ends of a cycle group's note range are set to its root note, so only that exact note
    // matches.
    for (const auto& c : cycleGroups)
        if (c->containsNote (note) && c->getVelocityLayer() == velocityLayer)
            return c.get();
    return nullptr;
}

int KQSampleGroup::chooseVelocityLayer (int velocity, int layerCount, std::span<const int> splits) noexcept
{
    // Two layers use the second split alone: with splits 100 and 60, velocity 61 gives layer 0 and
    // 60 gives layer 1.
    if (layerCount == 2 && splits.size() >= 2)
        return velocity <= splits[1] ? 1 : 0;
    if (layerCount < 2)
        return 0;

    int layer = 0;
    // Layer 0 is the loudest and the splits are read from the first on. With three layers and
    // splits 100 and 60, velocity 110 gives 0, 80 gives 1 and 60 gives 2. Too few splits end the
    // search early.
    while (layer < layerCount - 1 && layer < (int) splits.size() && ! (velocity > splits[(std::size_t) layer]))
        ++layer;
    return layer;
}

KQSampleRegion* KQSampleGroup::selectRegion (int note, int velocity, std::span<const int> splits, int roundRobinMode,
                                             int& externalPosition, bool partnerFlag,
                                             const KQSampleRegion* partner) noexcept
{
    // The map's value is the layer count, so an unmapped note ends here, before any round-robin
    // position has moved.
    const auto it = noteMap.find (note);
    if (it == noteMap.end())
        return nullptr;

    auto* cycleGroup = findCycleGroup (note, chooseVelocityLayer (velocity, it->second, splits));
    if (cycleGroup == nullptr)
        return nullptr;

    // Comes before the mode switch, so a partner's take is matched in every mode and no counter
    // advances.
    if (layerDatabase && partner != nullptr && cycleGroup->size() > 0)
        return cycleGroup->regionForCycleIndex (partner->getSettings().cycle);

    switch (roundRobinMode)
    {
        case 1:  return cycleGroup->nextExternal (externalPosition);
        case 2:  return cycleGroup->nextRandom();
        // Any mode other than 1 or 2 lands here, the only branch that uses the partner flag.
        default: return cycleGroup->nextRoundRobin (partnerFlag, partner);
    }
}

void KQSampleGroup::resetRoundRobin() noexcept
{
    // Resets the counters held in the groups only; a caller's external position is not touched.
    for (auto& c : cycleGroups)
        c->resetRoundRobin();
}
