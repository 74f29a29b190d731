#pragma once

// Sample regions (one playable sample each), their cycle groups (the round-robin takes of one note and
// velocity layer) and sample groups (one articulation of one database).
//
// Everything here is built on a loading thread and never changes shape afterwards: the audio thread reads
// regions and walks groups without locks. Round-robin positions, tune and gain are atomics because several
// instances' audio threads and the message thread touch them.

#include "engine/SampleFile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

/** The settings of one sample as the description gives them, copied into its region. */
struct KQSampleSettings
{
    int sampleId = 0;
    juce::String groupName;
    int groupId = 0;
    int rootNote = 0, lowNote = 0, highNote = 0;
    int velocityLayer = 0;
    std::int64_t startFrame = 0;   // first frame of the first block
    std::int64_t endFrame = 0;     // last frame; 0 means frame count - 1
    int useLoop = 0;               // loop mode of KQWaveReader::readFrames
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;      // 0 means the end frame
    std::int64_t cueStart = 0;
    int cueBlock = 0;
    int preloadedBlockCount = 0;
    int tune = 0;                  // cents
    int useCue = 0;
    int cycle = 0;                 // 0-based
    bool cycleSelection = true;    // false for the unpitched groups (see isCycleSelectionGroup)
    juce::String databaseName;
    float gain = 1.0f;
};

/** False for the groups whose takes do not follow the audio module's shared cycle counter:
    4, 13..22, 39..43, 48..51 and 60. */
bool isCycleSelectionGroup (int groupId) noexcept;

/** Megabytes (of 1048576 bytes) of region audio held in memory by the whole process. Any thread. */
float sampleMemoryMB() noexcept;
/** The same in bytes. Any thread. */
std::int64_t sampleMemoryBytes() noexcept;

/** Set by the processor from the setting "PurgeAtStart" before any database loads: streaming regions then
    preload nothing and cache their first block when a voice first streams it. */
extern std::atomic<bool> purgeAtStart;

/** One sample of the library as the voices play it. Memory regions hold the whole sample with its loop
    crossfade applied; streaming regions hold the first block and the blocks up to the cue. */
class KQSampleRegion
{
public:
    enum PurgeState { notPurged = 0, purged = 1, firstBlockCached = 2, cachedAndUsed = 3 };

    /** Checks the sample's header and preloads its audio (see the class comment). The region is usable only
        when isOpen() is true afterwards; nothing is counted or kept for a region whose header is refused.
        `groupGain` must outlive the region. Loader thread; allocates and reads the file. */
    KQSampleRegion (const KQSampleSettings& settings, std::shared_ptr<KQDBFile> file, std::uint64_t byteOffset,
                    bool streaming, int blockFrames, const float* groupGain);

    /** Closes the file handle if it is open and gives back the counted memory. Loader thread. */
    ~KQSampleRegion();

    /** Reads one block through the reader and zeroes whatever part of the block it could not fill, then
        reads the two frames after it into `guard` (2 frames x channels, zeroed where nothing follows).
        `buffer` holds `frames` x channels floats. Returns the frame the next block continues from.
        Loader or disk thread; file I/O. */
    std::int64_t readBlock (std::int64_t position, int frames, float* buffer, float* guard, bool followLoop) noexcept;

    /** One open or close of the compact file (only for an open region). Any thread; spin lock. */
    bool openFile() noexcept;
    void closeFile() noexcept;

    /** The frame at `frameIndex` of the first block (block index below 1), of preloaded block k (block
        index k >= 1), or of the alternate buffer (block index -2); 0 outside the buffer. A mono region gives
        the sample on both sides. Audio thread; never allocates or locks. */
    void frameAt (std::int64_t frameIndex, int blockIndex, float& left, float& right) const noexcept;

    /** Copies `frames` frames into an empty first block of a purged region, sets the preload end and the
        purge state 2. Disk thread; allocates. */
    void cacheFirstBlock (const float* samples, int frames, std::int64_t nextPosition);

    /** The two preload paths of the constructor; each replaces what the region held. Loader thread while
        no voice plays the region; allocates and reads the file. */
    void preloadStreamBlocks();
    void loadWholeSample();

    void setGain (float newGain) noexcept;
    float gain() const noexcept { return ownGain.load (std::memory_order_relaxed); }
    /** gain x the group's gain. */
    float effectiveGain() const noexcept { return combinedGain.load (std::memory_order_relaxed); }
    void updateGain() noexcept;

    int tune() const noexcept { return tuneCents.load (std::memory_order_relaxed); }
    void setTune (int cents) noexcept { tuneCents.store (cents, std::memory_order_relaxed); }
    int sampleId() const noexcept { return id.load (std::memory_order_relaxed); }
    void setSampleId (int newId) noexcept { id.store (newId, std::memory_order_relaxed); }

    /** The settings from the description, with the end and loop end filled in and the cue block counts. */
    const KQSampleSettings& getSettings() const noexcept { return settings; }
    const KQWaveReader& getReader() const noexcept { return reader; }

    bool isOpen() const noexcept { return openFlag; }
    bool isStreaming() const noexcept { return streamingFlag; }
    int getBlockFrames() const noexcept { return blockFrames; }
    int getChannelCount() const noexcept { return reader.getChannelCount(); }
    std::int64_t getFrameCount() const noexcept { return (std::int64_t) reader.getFrameCount(); }
    float getSampleRate() const noexcept { return reader.getSampleRate(); }

    /** The frame from which a voice must stream; 0 for memory regions and for purged regions until a voice
        cached the first block. Any thread. */
    std::int64_t getPreloadEnd() const noexcept { return preloadEnd.load (std::memory_order_acquire); }
    int getPurgeState() const noexcept { return purgeState.load (std::memory_order_acquire); }
    void setPurgeState (int state) noexcept { purgeState.store (state, std::memory_order_release); }
    std::int64_t getLastReadEnd() const noexcept { return lastReadEnd.load (std::memory_order_relaxed); }

    /** Audio as interleaved floats. The first block is the whole sample of a memory region; preloaded block k
        (k from 1) is the k-th block after the first. Valid while the region lives. */
    const std::vector<float>& getFirstBlock() const noexcept { return firstBlock; }
    int getPreloadedBlockTotal() const noexcept { return (int) preloadedBlocks.size(); }
    const std::vector<float>* getPreloadedBlock (int blockIndex) const noexcept;
    const std::vector<float>& getAlternateBuffer() const noexcept { return alternateBuffer; }

    /** The 2 frames x 2 channels after a block: block index below 1 gives the first block's guard, k the
        guard of preloaded block k; one past the last preloaded block gives a final guard of {1, 0, 0, 0}. */
    const float* getGuardFrames (int blockIndex) const noexcept;

    /** Bytes of audio this region has counted in sampleMemoryMB. */
    std::int64_t getCountedBytes() const noexcept { return countedBytes.load (std::memory_order_relaxed); }

private:
    using FrameFetcher = void (*) (const float* buffer, std::size_t frameIndex, float& left, float& right) noexcept;

    KQSampleSettings settings;
    KQWaveReader reader;
    FrameFetcher fetchFrame = nullptr;
    std::vector<float> firstBlock;
    std::vector<float> alternateBuffer;
    std::vector<std::vector<float>> preloadedBlocks;
    std::array<float, 4> firstGuard {};
    std::vector<std::array<float, 4>> preloadedGuards;
    bool openFlag = false;
    bool streamingFlag = false;
    int blockFrames = 0;
    std::atomic<std::int64_t> preloadEnd { 0 };
    std::atomic<std::int64_t> lastReadEnd { 0 };
    std::atomic<int> purgeState { notPurged };
    const float* groupGain = nullptr;
    std::atomic<float> ownGain { 1.0f };
    std::atomic<float> combinedGain { 1.0f };
    std::atomic<int> tuneCents { 0 };
    std::atomic<int> id { 0 };
    std::atomic<std::int64_t> countedBytes { 0 };

    void count (std::size_t floats) noexcept;
    void uncountAll() noexcept;
    void releaseAudio() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSampleRegion)
};

class KQSampleGroup;

/** The takes of one note and velocity layer of a group, chosen in turn, from the audio module's shared
    position, or at random. */
class KQCycleGroup
{
public:
    KQCycleGroup (int cycleGroupId, int rootNote, int velocityLayer, KQSampleGroup* owner) noexcept;

    /** Builds a region and keeps it when its header was accepted; false (and nothing kept) otherwise, with
        the reason in `refusal` when given. Loader thread; allocates and reads the file. */
    bool addRegion (const KQSampleSettings& settings, std::shared_ptr<KQDBFile> file, std::uint64_t byteOffset,
                    bool streaming, int blockFrames, const float* groupGain,
                    KQWaveReader::HeaderResult* refusal = nullptr);

    /** Keeps a region built elsewhere (one whose header was accepted) after the ones it has. Loader thread. */
    void adoptRegion (std::unique_ptr<KQSampleRegion> region);

    /** Round robin. With three or more takes each pass starts one take later than the one before. With the
        partner flag (the second voice of a note) and a partner: the take two after the partner's; without a
        partner the current take, not advancing. Audio thread; lock-free. */
    KQSampleRegion* nextRoundRobin (bool partnerFlag, const KQSampleRegion* partner) noexcept;

    /** The take at the audio module's shared position, which then advances; round robin instead for fewer
        than two takes or takes that do not follow the shared counter. Audio thread; lock-free. */
    KQSampleRegion* nextExternal (int& externalPosition) noexcept;

    /** A random take, never the same twice in a row, from the process-wide generator. Audio thread. */
    KQSampleRegion* nextRandom() noexcept;

    /** The take with the partner's cycle index (wrapped into this group's takes). Audio thread. */
    KQSampleRegion* regionForCycleIndex (int cycleIndex) const noexcept;

    void resetRoundRobin() noexcept;

    int size() const noexcept { return (int) regions.size(); }
    KQSampleRegion* getRegion (int index) const noexcept;
    int getId() const noexcept { return id; }
    int getNoteLow() const noexcept { return noteLow; }
    int getNoteHigh() const noexcept { return noteHigh; }
    int getVelocityLow() const noexcept { return velocityLow; }
    int getVelocityHigh() const noexcept { return velocityHigh; }
    int getVelocityLayer() const noexcept { return velocityLayer; }
    int getPosition() const noexcept { return position.load (std::memory_order_relaxed); }
    int getRotation() const noexcept { return rotation.load (std::memory_order_relaxed); }
    KQSampleGroup* getOwner() const noexcept { return owner; }
    bool containsNote (int note) const noexcept { return note >= noteLow && note <= noteHigh; }

private:
    std::vector<std::unique_ptr<KQSampleRegion>> regions;
    int id;
    int noteLow, noteHigh;
    int velocityLow = 0, velocityHigh = 0;
    int velocityLayer;
    std::atomic<int> position { 0 };
    std::atomic<int> rotation { 0 };
    KQSampleGroup* owner;

    KQSampleRegion* advanceRoundRobin() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQCycleGroup)
};

/** One articulation of one database: its cycle groups and the count of velocity layers per root note. */
class KQSampleGroup
{
public:
    KQSampleGroup (int groupId, juce::String name, juce::String databaseName);

    /** Appends a cycle group and counts it in the note map. Loader thread; allocates. */
    KQCycleGroup& addCycleGroup (int cycleGroupId, int rootNote, int velocityLayer);

    /** The first cycle group with that id, or none. Any thread. */
    KQCycleGroup* findCycleGroup (int cycleGroupId) const noexcept;

    /** The first cycle group whose notes contain `note` and whose layer is `velocityLayer`, or none. */
    KQCycleGroup* findCycleGroup (int note, int velocityLayer) const noexcept;

    /** The velocity layer a velocity chooses among `layerCount` layers with the instrument's splits. */
    static int chooseVelocityLayer (int velocity, int layerCount, std::span<const int> splits) noexcept;

    /** Chooses the region for a note: exact root note, velocity layer from the splits, then the take by
        round-robin mode (0 round robin, 1 the shared `externalPosition`, 2 random). In a layer database
        ("Com" in its name) a given partner fixes the take. None when nothing matches.
        Audio thread; lock-free, never allocates. */
    KQSampleRegion* selectRegion (int note, int velocity, std::span<const int> splits, int roundRobinMode,
                                  int& externalPosition, bool partnerFlag, const KQSampleRegion* partner) noexcept;

    void resetRoundRobin() noexcept;

    int getId() const noexcept { return groupId; }
    int getSelectionMode() const noexcept { return 1; }
    const juce::String& getName() const noexcept { return name; }
    const juce::String& getDatabaseName() const noexcept { return databaseName; }
    bool isLayerDatabase() const noexcept { return layerDatabase; }
    const std::vector<std::unique_ptr<KQCycleGroup>>& getCycleGroups() const noexcept { return cycleGroups; }
    const std::map<int, int>& getNoteMap() const noexcept { return noteMap; }
    /** Every region of the group refers to this gain; it stays 1. */
    const float* getGainReference() const noexcept { return &groupGain; }
    float getGain() const noexcept { return groupGain; }

private:
    const int groupId;
    const juce::String name, databaseName;
    const bool layerDatabase;
    std::vector<std::unique_ptr<KQCycleGroup>> cycleGroups;
    std::map<int, int> noteMap;
    float groupGain = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSampleGroup)
};
