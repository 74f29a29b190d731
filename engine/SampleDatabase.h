#pragma once

// The process-wide sample library database: loads database descriptions ("<name>_DBConfig.cf") and their
// compact sample files, shares databases between plug-in instances by name with use counts, and answers the
// audio module's group and region questions.
//
// Loads and releases are serialised by gSampleDatabaseLock. A load builds its groups, cycle groups, regions
// and files aside and enters them only when it succeeds, so a failed load leaves nothing behind. The lists
// the audio thread searches are published as an immutable index through an atomic pointer; readers count
// themselves in, and a replaced index (and the groups of a released database) is freed by the loader only
// once no reader is inside. The audio thread therefore never locks and never sees a list grow.

#include "engine/SampleRegion.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <span>
#include <vector>

/** Result codes of KQSampleDatabase::loadInstrument. */
namespace kqload
{
inline constexpr int ok = 0;
inline constexpr int badRoot = 1;          // the root element is not DBConfigs
inline constexpr int missingSection = 2;   // CompactConfigs, GroupConfigs, CycleConfigs or SampleConfigs missing
inline constexpr int badContent = 3;       // a missing owner group or group, audio that cannot be opened, an
                                           // unsafe compact file name, or the instrument refused the database
inline constexpr int noName = 6;           // DBName empty
inline constexpr int noDocument = 7;       // missing file, a folder, or not the encoded XML of a description
inline constexpr int cancelled = 8;        // the client cancelled the load: not a fault, so nothing is printed
} // namespace kqload

/** Loop and cue positions that replace a description's values at load time, per group name (compared
    ignoring case) and sample. A negative value keeps the description's value. */
class KQSamplePositionOverrides
{
public:
    struct Entry
    {
        int rootNote = 0, velocityLayer = 0, cycle = 0;   // cycle 0-based
        std::int64_t loopStart = -1, loopEnd = -1, cueStart = -1;
    };

    /** Adds or replaces the entry of that sample. Any thread that owns the object; allocates. */
    void set (const juce::String& groupName, const Entry& entry);

    /** The entry of a sample, or none; searched by halving. */
    const Entry* find (const juce::String& groupName, int rootNote, int velocityLayer, int cycle) const noexcept;

    bool isEmpty() const noexcept { return groups.empty(); }

private:
    struct Group
    {
        juce::String name;
        std::vector<Entry> entries;   // by root note, then layer, then cycle
    };
    std::vector<Group> groups;        // by name, ignoring case
};

/** What a load needs of the instrument it loads for: whether its voices stream, and its configurator's
    answer once the samples are read. KQInstrument implements it. */
class KQSampleLoadClient
{
public:
    virtual ~KQSampleLoadClient() = default;
    /** The instrument's streaming flag at load time. */
    virtual bool isStreaming() const = 0;
    /** Asked after the last sample; false fails the load with code 3. Loader thread. */
    virtual bool onDatabaseLoaded (const juce::String& databaseName) { juce::ignoreUnused (databaseName); return true; }
    /** Asked before every sample; true ends the load with kqload::cancelled, which keeps nothing and prints
        nothing. Loader thread. */
    virtual bool isLoadCancelled() const { return false; }
};

/** The database's hold on its disk-streaming thread. Until a streaming thread is attached the database keeps
    only the pause flag. */
class KQDiskStreamControl
{
public:
    virtual ~KQDiskStreamControl() = default;
    /** Atomic store of the pause flag: while it is not 0 no refill runs. Any thread. */
    virtual void setPaused (int paused) noexcept = 0;
    virtual int isPaused() const noexcept = 0;
    /** Wakes the thread for a refill pass. Any thread, audio included; never blocks. */
    virtual void wake() noexcept = 0;
    /** Wait-for-disk rendering: wakes the thread, then waits until a refill pass has ended or `timeoutMs`
        has passed. Only a voice that waits for its block calls it. Here: wakes and sleeps for the timeout. */
    virtual void wakeAndWait (int timeoutMs) noexcept;
    /** A voice that waited for its block in an off-line render got nothing in the whole wait: the disk is
        not delivering. The streaming thread's watch writes the log line; here nothing. Audio thread; never
        blocks. */
    virtual void reportStarvedStream() noexcept {}
    /** Ends the thread; called once, by the database's destructor. */
    virtual void stop() noexcept = 0;
};

class KQSampleDatabase
{
public:
    /** A database without a streaming thread. Tests build their own; the process uses getSampleDatabase. */
    KQSampleDatabase();
    /** Stops the streaming thread, then frees every database. No other thread may use it any more. */
    ~KQSampleDatabase();

    //==============================================================================
    /** Loads the description at `path` as the database `name`, or adds one use when that name is loaded.
        Compact files are looked up in the instrument folder (setting "InstDir" of section "inst"); a file
        name that is not a plain name inside that folder fails the load. `client` may be null (a memory
        instrument whose configurator accepts everything). Returns a kqload code; on failure nothing of the
        load stays. Loader thread; locks gSampleDatabaseLock, allocates, reads files. */
    int loadInstrument (const juce::String& path, const juce::String& name, int blockFrames,
                        KQSampleLoadClient* client, const KQSamplePositionOverrides& overrides);

    /** Gives back one use of `name`; every database left without uses is freed (after no audio thread can
        still be searching it). Loader or message thread; locks gSampleDatabaseLock; may wait for readers. */
    void releaseInstrument (const juce::String& name);

    /** Adds `delta` to the use count of every loaded database of that name. Locks. */
    void addUseCount (const juce::String& name, int delta);

    bool isLoaded (const juce::String& name) const;
    /** The use count of a loaded database, 0 when it is not loaded. Locks. */
    int getUseCount (const juce::String& name) const;
    /** Names of the loaded databases in load order. Locks; allocates. */
    juce::StringArray getLoadedNames() const;

    /** Why the last failed load failed, in words (empty after a success). Loader or message thread. */
    juce::String getLastLoadMessage() const;

    //==============================================================================
    /** The first group of that id in a database, in load order. Any thread, audio included: lock-free,
        never allocates. The group lives as long as its database is loaded. */
    KQSampleGroup* findGroup (const juce::String& databaseName, int groupId) const noexcept;

    /** The first group of that name (exact) in a database. Any thread; lock-free. */
    KQSampleGroup* findGroupByName (const juce::String& databaseName, const juce::String& groupName) const noexcept;

    /** findGroup, then KQSampleGroup::selectRegion. Audio thread; lock-free, never allocates. */
    KQSampleRegion* selectRegion (const juce::String& databaseName, int groupId, int note, int velocity,
                                  std::span<const int> splits, int roundRobinMode, int& externalPosition,
                                  bool partnerFlag, const KQSampleRegion* partner) noexcept;

    /** The region of a sample by group name, root note, velocity layer and 0-based cycle. Message or loader
        thread; lock-free. */
    KQSampleRegion* findRegion (const juce::String& databaseName, const juce::String& groupName, int rootNote,
                                int velocityLayer, int cycle) const noexcept;

    /** Every region of the named databases, by group id descending, then root note, layer and cycle
        ascending. Message thread; allocates. */
    std::vector<KQSampleRegion*> collectRegions (const juce::StringArray& databaseNames) const;

    /** The first loaded compact file of that name, or empty. Locks. */
    std::shared_ptr<KQDBFile> findCompactFile (const juce::String& fileName) const;

    /** Every cycle group back to its first take. Any thread; lock-free. */
    void resetRoundRobin() noexcept;

    //==============================================================================
    // Sample tuning files (".<database name>", XML): tune in cents and gain per sample.

    /** Tune 0, gain 1 for every region of the databases named `name1` or `name2` (ignoring case; `name2`
        only when not empty). Message or loader thread, while the instruments are not playing. */
    void resetSampleInfo (const juce::String& name1, const juce::String& name2);

    /** Applies a tuning file: resets the database named by the file's extension and the common database,
        then sets the tune, sample id and gain of every listed sample, in its database and in the layer
        databases that follow it. False (nothing changed) when the file does not parse or its root is not
        "Infos". Message or loader thread; allocates, reads the file. */
    bool loadSampleInfo (const juce::File& path);
    /** The same for a path as text; false for an empty or relative path. */
    bool loadSampleInfo (const juce::String& path);

    /** Writes a tuning file of the regions whose tune or gain differ from the neutral values, by sample id.
        Returns false when it could not be written. Message thread; allocates, writes the file. */
    bool saveSampleInfo (std::vector<KQSampleRegion*> regions, const juce::File& path, const juce::String& author) const;

    //==============================================================================
    /** The streaming thread's pause flag and wake-up. Never null. Any thread. */
    KQDiskStreamControl& getDiskThread() noexcept { return *diskThread; }

    /** Hands the database its streaming thread; the previous one is stopped. Before any voice streams. */
    void attachDiskThread (std::unique_ptr<KQDiskStreamControl> thread);

private:
    struct LoadedDatabase;
    struct Index;
    class ReadScope;

    std::vector<std::unique_ptr<LoadedDatabase>> loaded;   // under gSampleDatabaseLock
    std::atomic<const Index*> published { nullptr };
    mutable std::atomic<int> readers { 0 };
    std::unique_ptr<KQDiskStreamControl> diskThread;
    juce::String lastLoadMessage;                          // under gSampleDatabaseLock

    int parseConfig (const juce::XmlElement& root, LoadedDatabase& target, int blockFrames,
                     KQSampleLoadClient* client, const KQSamplePositionOverrides& overrides);
    void publishIndexLocked();
    void waitForReaders() const noexcept;
    LoadedDatabase* findEntryLocked (const juce::String& name) const noexcept;

    // Process-wide and freed at library unload, after JUCE's leak counters: no leak detector.
    JUCE_DECLARE_NON_COPYABLE (KQSampleDatabase)
};

/** The process-wide database, built on first use under gSampleDatabaseCreationLock and freed when the
    library unloads; every call also raises the open-file limit to 8192. Message or loader thread (its first
    call allocates); later calls from any thread but audio. */
KQSampleDatabase* getSampleDatabase();

/** Decodes a description file's text (byte count, ".", JUCE base64) into the XML document it holds; empty
    when the text is not in that form or the byte count does not fit the text. Any thread; allocates. */
std::unique_ptr<juce::XmlElement> decodeDescriptionText (const juce::String& text);
/** The same, with a short sentence in `error` that says why there is no document. */
std::unique_ptr<juce::XmlElement> decodeDescriptionText (const juce::String& text, juce::String& error);

/** Reads a description file; none when the path is empty, not absolute, not an existing regular file, larger
    than kMaxDescriptionBytes, or does not decode, and then `error` says which. Loader thread; allocates and
    reads the file. */
std::unique_ptr<juce::XmlElement> readDescriptionFile (const juce::String& path);
std::unique_ptr<juce::XmlElement> readDescriptionFile (const juce::String& path, juce::String& error);

/** The sample editor's ranges of a sample's tune (cents, either way) and gain; a tuning file's values are
    limited to them. */
inline constexpr int kMaxSampleTuneCents = 100;
inline constexpr float kMaxSampleGain = 2.0f;
inline constexpr std::int64_t kMaxDescriptionBytes = 256 * 1024 * 1024;
/** The most compact files a description may name. */
inline constexpr int kMaxCompactFiles = 4096;
/** Streaming block lengths a load accepts; others are limited to this range. */
inline constexpr int kMinStreamBlockFrames = 64;
inline constexpr int kMaxStreamBlockFrames = 1 << 20;
