/*
 * Loads sample libraries from encoded XML descriptions, keeps each one once with a use count, and
 * answers searches for groups and regions. A load decodes the description, then parseConfig builds
 * files, groups, cycle groups and regions in a database that stays private until all of it has
 * succeeded. publishIndexLocked then swaps in a new search index. Changes run under
 * gSampleDatabaseLock, while group searches go through a ReadScope on the published index, so an
 * old index and the groups it points to may be freed only after waitForReaders has returned.
 */
#include "engine/SampleDatabaseInternal.h"

#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "platform/XmlFiles.h"
#include "tables/ProcessStatics.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <system_error>
#include <unordered_map>
#include <thread>
#include <tuple>

namespace
{
// The bounds passed are those of int, for the cast that follows.
int attr32 (const juce::XmlElement& e, const char* name) noexcept
{
    return (int) kqdetail::parseLeadingInteger (e.getStringAttribute (name), std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max());
}

std::int64_t attr64 (const juce::XmlElement& e, const char* name) noexcept
{
    return kqdetail::parseLeadingInteger (e.getStringAttribute (name), std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max());
}

// The first match in document order counts, so a repeated section is ignored; null when there is
// none.
const juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& parent, const char* tag) noexcept
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

// The root folder serves only to run childOf's check on the name; an empty File as the result
// counts as a refusal.
bool isPlainFileName (const juce::String& name)
{
    return zev::platform::childOf (juce::File ("/"), { name }) != juce::File();
}

// Gives an empty File when the setting is missing or is no absolute path, since juce::File must be
// built from an absolute one.
juce::File instrumentFolder()
{
    const auto& app = getAppInfo();
    const auto reading = readConfigValue ("inst", juce::String (app.getProductCode()),
                                          juce::String (app.getInstrumentFolderKey()));
    const auto text = reading.toString();
    if (isConfigNotFound (reading) || ! juce::File::isAbsolutePath (text))
        return {};
    return juce::File (text);
}

void diagnose (const juce::String& line)
{
    std::fputs (("Sample database: " + line + "\n").toRawUTF8(), stdout);
    // stdout may be buffered in blocks when it is not a terminal; the flush brings each line out
    // at once.
    std::fflush (stdout);
}

// Keeps diskThread from being null while no real disk thread is attached, so its users need no
// test. It records the pause state and does nothing else.
class PauseFlagOnly final : public KQDiskStreamControl
{
public:
    void setPaused (int p) noexcept override { paused.exchange (p); }
    int isPaused() const noexcept override { return paused.load(); }
    void wake() noexcept override {}
    void stop() noexcept override {}

private:
    std::atomic<int> paused { 0 };
};
} // namespace

//==============================================================================
void KQSamplePositionOverrides::set (const juce::String& groupName, const Entry& entry)
{
    // Groups stay sorted by name without regard to case, and entries by root note, velocity layer
    // and cycle. find searches both by halves, so an insertion anywhere else would make it miss
    // entries.
    auto g = std::lower_bound (groups.begin(), groups.end(), groupName,
                               [] (const Group& a, const juce::String& n) { return a.name.compareIgnoreCase (n) < 0; });
    if (g == groups.end() || ! g->name.equalsIgnoreCase (groupName))
        g = groups.insert (g, Group { groupName, {} });

    const auto key = [] (const Entry& e) { return std::tie (e.rootNote, e.velocityLayer, e.cycle); };
    auto e = std::lower_bound (g->entries.begin(), g->entries.end(), entry,
                               [&] (const Entry& a, const Entry& b) { return key (a) < key (b); });
    // An entry with the same three keys is replaced, so the last one set counts.
    if (e != g->entries.end() && key (*e) == key (entry))
        *e = entry;
    else
        g->entries.insert (e, entry);
}

// Null when nothing matches. The pointer leads into the stored entries, so a later set can
// invalidate it. `cycle` counts from zero, as in KQSampleSettings, one less than the description's
// number.
const KQSamplePositionOverrides::Entry* KQSamplePositionOverrides::find (const juce::String& groupName, int rootNote,
                                                                         int velocityLayer, int cycle) const noexcept
{
    const auto g = std::lower_bound (groups.begin(), groups.end(), groupName,
                                     [] (const Group& a, const juce::String& n) { return a.name.compareIgnoreCase (n) < 0; });
    // lower_bound gives the first name that is not smaller, which may be a different one, hence
    // the test for equality.
    if (g == groups.end() || ! g->name.equalsIgnoreCase (groupName))
        return nullptr;

    const auto wanted = std::make_tuple (rootNote, velocityLayer, cycle);
    const auto e = std::lower_bound (g->entries.begin(), g->entries.end(), wanted,
                                     [] (const Entry& a, const std::tuple<int, int, int>& k)
                                     { return std::tie (a.rootNote, a.velocityLayer, a.cycle) < k; });
    if (e == g->entries.end() || std::tie (e->rootNote, e->velocityLayer, e->cycle) != wanted)
        return nullptr;
    return &*e;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> decodeDescriptionText (const juce::String& text, juce::String& error)
{
    // The text is a decimal byte count, a dot and the encoded characters. A dot in first place
    // leaves no count and is refused below.
    const int dot = text.indexOfChar ('.');
    const auto countText = dot > 0 ? text.substring (0, dot).trim() : juce::String();
    // Digits alone rule out a sign, and at most 12 of them fit a 64-bit integer with room to
    // spare.
    if (countText.isEmpty() || ! countText.containsOnly ("0123456789") || countText.length() > 12)
    {
        error = "it does not start with a byte count and a dot";
        return nullptr;
    }

    // toBase64Encoding writes six bits per character: a count the text cannot hold is not ours.
    const auto byteCount = countText.getLargeIntValue();
    const auto encodedChars = (std::int64_t) (text.length() - dot - 1);
    // Tested before decoding, because JUCE allocates the stated count up front. Six characters
    // hold 36 bits, so 6 * 6 / 8 allows 4 bytes; five characters allow only 3, and a count of 4 is
    // refused.
    if (byteCount <= 0 || byteCount > encodedChars * 6 / 8 || byteCount > kMaxDescriptionBytes)
    {
        error = "its byte count " + countText + " does not fit the text after it (cut short?)";
        return nullptr;
    }

    juce::MemoryBlock block;
    // JUCE's base64 form carries the count and the dot itself, so the trimmed count goes back in
    // front; substring (dot) still includes the dot.
    if (! block.fromBase64Encoding (countText + text.substring (dot)))
    {
        error = "its text is not base64";
        return nullptr;
    }

    // Libraries list hundreds of thousands of groups, and up to kMaxCompactFiles files on one element.
    zev::platform::XmlLimits limits;
    limits.maxBytes = kMaxDescriptionBytes;
    limits.maxDepth = 64;
    limits.maxNodes = 8'000'000;
    // Enough for kMaxCompactFiles names on one element and a few more; JUCE's lookups make the work square.
    limits.maxAttributeWork = (juce::int64) (kMaxCompactFiles + 8) * (kMaxCompactFiles + 7) / 2;
    auto reading = zev::platform::parseXmlBytes (block.getData(), block.getSize(), limits);
    // `error` is overwritten on success too, so callers judge by the returned document and not by
    // an old text.
    error = reading.error;
    // A member of a local object is not moved on return by itself, and a unique_ptr cannot be
    // copied.
    return std::move (reading.document);
}

std::unique_ptr<juce::XmlElement> decodeDescriptionText (const juce::String& text)
{
    juce::String error;
    return decodeDescriptionText (text, error);
}

std::unique_ptr<juce::XmlElement> readDescriptionFile (const juce::String& path, juce::String& error)
{
    // A relative path would depend on the process's working directory, which a plug-in host may
    // set to anything.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
    {
        error = "the path is not absolute";
        return nullptr;
    }
    juce::String text;
    if (! zev::platform::readTextFile (juce::File (path), kMaxDescriptionBytes, text, error))
        return nullptr;
    return decodeDescriptionText (text, error);
}

std::unique_ptr<juce::XmlElement> readDescriptionFile (const juce::String& path)
{
    juce::String error;
    return readDescriptionFile (path, error);
}

//==============================================================================
KQSampleDatabase::KQSampleDatabase()
    : published (new Index()), diskThread (std::make_unique<PauseFlagOnly>())
{
}

KQSampleDatabase::~KQSampleDatabase()
{
    // The disk thread stops before the databases are cleared, since they own the regions.
    diskThread->stop();
    const juce::ScopedLock sl (gSampleDatabaseLock);
    loaded.clear();
    delete published.exchange (nullptr);
}

// Sleeps for the whole time whether or not the work is done sooner; a negative timeout counts as
// 0.
void KQDiskStreamControl::wakeAndWait (int timeoutMs) noexcept
{
    wake();
    std::this_thread::sleep_for (std::chrono::milliseconds (std::max (0, timeoutMs)));
}

void KQSampleDatabase::attachDiskThread (std::unique_ptr<KQDiskStreamControl> thread)
{
    // The old thread is stopped before the assignment destroys it. Passing null detaches it and
    // leaves a control that only keeps the pause flag.
    diskThread->stop();
    diskThread = thread != nullptr ? std::move (thread) : std::make_unique<PauseFlagOnly>();
}

// The caller must hold gSampleDatabaseLock, and use the result only while holding it, since a
// release can destroy the entry. The name is the one given to loadInstrument, compared with regard
// to case, and not the description's DBName.
KQSampleDatabase::LoadedDatabase* KQSampleDatabase::findEntryLocked (const juce::String& name) const noexcept
{
    for (const auto& e : loaded)
        if (e->name == name)
            return e.get();
    return nullptr;
}

// Yields 64 times for readers that are nearly done, then sleeps 200 microseconds per try to spare
// the processor. It runs with gSampleDatabaseLock held, so code inside a ReadScope must never wait
// for that lock: each side would then wait for the other.
void KQSampleDatabase::waitForReaders() const noexcept
{
    for (int tries = 0; readers.load() != 0; ++tries)
    {
        if (tries < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}

void KQSampleDatabase::publishIndexLocked()
{
    // The new index is complete before anyone can see it. It holds raw group pointers, in load
    // order and then document order, so of two groups that match a search the one loaded first is
    // found.
    auto index = std::make_unique<Index>();
    for (const auto& db : loaded)
    {
        index->loadedNames.add (db->name);
        for (const auto& g : db->groups)
            index->entries.push_back ({ g->getId(), g->getDatabaseName(), g->getName(), g.get() });
    }
    // The order matters: after the exchange new readers get the new index, the wait lets those on
    // the old one finish, and only then may it be deleted.
    const Index* old = published.exchange (index.release());
    waitForReaders();
    delete old;
}

namespace
{
// Threads that build one load's regions, the loading thread among them.
constexpr int kMaxLoadHelpers = 8;

juce::String sampleText (const KQSampleSettings& s)
{
    return "sample " + juce::String (s.sampleId) + " (group \"" + s.groupName + "\")";
}
} // namespace

// Each successful call needs one releaseInstrument with the same name. The lock is held for the
// whole load, so other calls that take it wait until the load ends.
int KQSampleDatabase::loadInstrument (const juce::String& path, const juce::String& name, int blockFrames,
                                      KQSampleLoadClient* client, const KQSamplePositionOverrides& overrides)
{
    const juce::ScopedLock sl (gSampleDatabaseLock);
    lastLoadMessage.clear();

    // A name already loaded only gains a use: path, block size, client and overrides are ignored,
    // and the client hears no onDatabaseLoaded.
    if (auto* entry = findEntryLocked (name))
    {
        ++entry->useCount;
        return kqload::ok;
    }

    juce::String why;
    const auto document = readDescriptionFile (path, why);
    if (document == nullptr)
    {
        lastLoadMessage = "\"" + path + "\" is not a database description: " + why;
        diagnose (lastLoadMessage);
        return kqload::noDocument;
    }

    // Everything is built aside, so a failed load leaves `loaded` and the published index as they
    // were.
    auto pending = std::make_unique<LoadedDatabase>();
    const int result = parseConfig (*document, *pending,
                                    std::clamp (blockFrames, kMinStreamBlockFrames, kMaxStreamBlockFrames),
                                    client, overrides);
    if (result != kqload::ok)
    {
        // An instance that goes before its library has loaded cancels the load; that is no failure to report.
        if (result != kqload::cancelled)
            diagnose ("loading \"" + name + "\" failed (" + juce::String (result) + "): " + lastLoadMessage);
        return result;   // everything the load built goes with `pending`
    }

    // Loads that would play nothing say so: the instrument finds groups by the description's own name.
    if (pending->dbName != name)
        diagnose ("the description of \"" + name + "\" names its database \"" + pending->dbName
                  + "\": its samples are found under that name");
    if (pending->groups.empty() || std::none_of (pending->groups.begin(), pending->groups.end(),
                                                 [] (const auto& g) { return ! g->getCycleGroups().empty(); }))
        diagnose ("the description of \"" + name + "\" holds no groups with samples");

    // Two names live on: `name` is the one counted and released, while dbName, which the groups
    // carry, is the one searches ask for.
    pending->name = name;
    pending->useCount = 1;
    loaded.push_back (std::move (pending));
    // Must follow the push_back, as the index is built from `loaded`; from here on searches can
    // find the new groups.
    publishIndexLocked();
    return kqload::ok;
}

// Fills `target` in the order files, groups, cycle groups, samples, because each part looks up the
// ones before it. On failure it may leave `target` half filled, which the caller throws away. The
// caller holds the lock, which also guards lastLoadMessage.
int KQSampleDatabase::parseConfig (const juce::XmlElement& root, LoadedDatabase& target, int blockFrames,
                                   KQSampleLoadClient* client, const KQSamplePositionOverrides& overrides)
{
    const auto fail = [this] (int code, const juce::String& why)
    {
        lastLoadMessage = why;
        return code;
    };

    if (! root.getTagName().equalsIgnoreCase ("DBConfigs"))
        return fail (kqload::badRoot, "the root element is \"" + root.getTagName() + "\"");

    const auto dbName = root.getStringAttribute ("DBName");
    const auto* compactConfigs = firstChildIgnoringCase (root, "CompactConfigs");
    const auto* groupConfigs = firstChildIgnoringCase (root, "GroupConfigs");
    const auto* cycleConfigs = firstChildIgnoringCase (root, "CycleConfigs");
    const auto* sampleConfigs = firstChildIgnoringCase (root, "SampleConfigs");

    if (dbName.isEmpty())
        return fail (kqload::noName, "DBName is empty");
    if (compactConfigs == nullptr || groupConfigs == nullptr || cycleConfigs == nullptr || sampleConfigs == nullptr)
        return fail (kqload::missingSection, "a section is missing");

    target.dbName = dbName;
    const auto folder = instrumentFolder();

    // Each attribute lookup walks the element's attributes, so their number is bounded; a library has a few.
    const int fileCount = compactConfigs->getNumAttributes();
    if (fileCount > kMaxCompactFiles)
        return fail (kqload::badContent, "the description names " + juce::String (fileCount)
                                             + " compact files, more than " + juce::String (kMaxCompactFiles));
    // Lookups by tables built once, so a description's size costs linear time; the first of equal keys
    // counts, as a search in document order would find it.
    std::map<juce::String, std::shared_ptr<KQDBFile>> filesByName;
    // The attribute count sets how far the numbering is read, so names must run from
    // CompactFileName1 without gaps. With three attributes numbered 1, 2 and 4, number 3 gives an
    // empty name and number 4 is not reached.
    for (int k = 1; k <= fileCount; ++k)
    {
        const auto fileName = compactConfigs->getStringAttribute ("CompactFileName" + juce::String (k));
        // A name with a path in it could lead out of the instrument folder, so it ends the load.
        if (fileName.isNotEmpty() && ! isPlainFileName (fileName))
            return fail (kqload::badContent, "the compact file \"" + fileName + "\" is not a file of the instrument folder");
        const auto fullPath = fileName.isEmpty() ? juce::File() : zev::platform::childOf (folder, { fileName });
        target.files.push_back (std::make_shared<KQDBFile> (dbName, fileName, fullPath));
        filesByName.emplace (fileName, target.files.back());
    }

    // `target` holds the groups by unique_ptr, so these raw pointers stay good while its vector
    // grows.
    std::unordered_map<int, KQSampleGroup*> groupsById;
    std::map<juce::String, KQSampleGroup*> groupsByName;
    for (auto* g : groupConfigs->getChildIterator())
    {
        target.groups.push_back (std::make_unique<KQSampleGroup> (attr32 (*g, "GroupID"), g->getStringAttribute ("Name"), dbName));
        auto* group = target.groups.back().get();
        groupsById.emplace (group->getId(), group);
        groupsByName.emplace (group->getName(), group);
    }

    // The key includes the group, so cycle group ids need to be unique only within one group:
    // groups 10 and 20 may both have a cycle group 1. The stored addresses require that
    // addCycleGroup's references stay valid as more are added.
    std::map<std::pair<const KQSampleGroup*, int>, KQCycleGroup*> cycleGroupsById;
    for (auto* c : cycleConfigs->getChildIterator())
    {
        const int ownerId = attr32 (*c, "OwnerGroupID");
        const auto owner = groupsById.find (ownerId);
        // A cycle group without its owner ends the load, unlike a sample without its cycle group,
        // which is only skipped further down.
        if (owner == groupsById.end())
            return fail (kqload::badContent, "a cycle group names the missing group " + juce::String (ownerId));
        const int cycleGroupId = attr32 (*c, "CycleGroupID");
        auto& added = owner->second->addCycleGroup (cycleGroupId, attr32 (*c, "RootNote"), attr32 (*c, "VelLayer"));
        cycleGroupsById.emplace (std::make_pair (owner->second, cycleGroupId), &added);
    }

    // The description is read in order first; the regions, which read the samples' first blocks (most of
    // the load's time), are then built on several threads, and kept in document order.
    struct PendingRegion
    {
        // Holds what a thread needs to build one region without touching the XML or the lookup
        // tables.
        KQSampleSettings settings;
        std::shared_ptr<KQDBFile> file;
        juce::String fileName;
        std::uint64_t offset = 0;
        KQCycleGroup* cycleGroup = nullptr;
        const KQSampleGroup* group = nullptr;
        // Null until a thread has built it, and still null afterwards if the build threw.
        std::unique_ptr<KQSampleRegion> region;
    };
    std::vector<PendingRegion> pending;
    pending.reserve ((std::size_t) sampleConfigs->getNumChildElements());

    for (auto* s : sampleConfigs->getChildIterator())
    {
        // Asked for every sample, so a long description can be given up early.
        if (client != nullptr && client->isLoadCancelled())
            return fail (kqload::cancelled, "the load was cancelled");
        KQSampleSettings settings;
        settings.sampleId = attr32 (*s, "SampleID");
        settings.groupName = s->getStringAttribute ("GroupName");
        // The description gives only a root note here, so both ends of the note range start out
        // equal to it.
        settings.rootNote = settings.lowNote = settings.highNote = attr32 (*s, "RootNote");
        settings.velocityLayer = attr32 (*s, "VelLayer");
        // The description counts cycles from 1, the engine from 0: Cycle 1 becomes 0. The
        // subtraction runs in 64 bits because the smallest int minus 1 would overflow.
        settings.cycle = (int) std::max<std::int64_t> ((std::int64_t) attr32 (*s, "Cycle") - 1, std::numeric_limits<int>::min());
        settings.useLoop = attr32 (*s, "UseLoop");
        settings.loopStart = attr64 (*s, "LoopStartPos");
        settings.loopEnd = attr64 (*s, "LoopEndPos");
        settings.cueStart = attr64 (*s, "CueStartPos");
        settings.useCue = attr32 (*s, "UseCue");
        const int cycleGroupId = attr32 (*s, "CycleGroupID");
        const auto fileName = s->getStringAttribute ("CompactFileName");
        const auto offset = attr64 (*s, "Offset");

        // A negative position in an override keeps the description's value. This comes before the
        // crossfade shift, so overrides give loop starts on the same footing as the description.
        if (const auto* o = overrides.find (settings.groupName, settings.rootNote, settings.velocityLayer, settings.cycle))
        {
            if (o->loopStart >= 0) settings.loopStart = o->loopStart;
            if (o->loopEnd >= 0)   settings.loopEnd = o->loopEnd;
            if (o->cueStart >= 0)  settings.cueStart = o->cueStart;
        }
        // Only a start that can take the crossfade length without overflowing is moved; one too
        // close to the 64-bit limit stays where it is.
        if (settings.useLoop == 1 && settings.loopStart <= std::numeric_limits<std::int64_t>::max() - kqsample::kLoopCrossfadeFrames)
            settings.loopStart += kqsample::kLoopCrossfadeFrames;

        const auto fileEntry = filesByName.find (fileName);
        // An unknown file is not refused yet: the null pointer travels with the sample and is
        // reported after the build as a missing compact file.
        const auto file = fileEntry != filesByName.end() ? fileEntry->second : std::shared_ptr<KQDBFile>();
        const auto groupEntry = groupsByName.find (settings.groupName);
        auto* group = groupEntry != groupsByName.end() ? groupEntry->second : nullptr;
        // Samples find their group by name and then the cycle group by id within it, so a sample
        // must name the group that owns its cycle group.
        if (group == nullptr)
            return fail (kqload::badContent, sampleText (settings) + " names a missing group");

        const auto cycleEntry = cycleGroupsById.find (std::make_pair (group, cycleGroupId));
        auto* cycleGroup = cycleEntry != cycleGroupsById.end() ? cycleEntry->second : nullptr;
        if (cycleGroup == nullptr)
        {
            // Such a sample could never be chosen; the rest of the library still loads.
            diagnose (sampleText (settings) + " names the missing cycle group " + juce::String (cycleGroupId) + "; skipped");
            continue;
        }

        settings.groupId = group->getId();
        settings.cycleSelection = isCycleSelectionGroup (settings.groupId);
        settings.databaseName = dbName;
        settings.tune = 0;
        settings.gain = 1.0f;

        // The cast below would turn -1 into 18,446,744,073,709,551,615, an offset far past any
        // file.
        if (offset < 0)
            return fail (kqload::badContent, sampleText (settings) + " has a negative offset");

        pending.push_back ({ std::move (settings), file, fileName, (std::uint64_t) offset, cycleGroup, group, nullptr });
    }

    const bool streaming = client != nullptr && client->isStreaming();
    {
        // The shared counter hands out each index once, so every thread writes only its own
        // element. `pending` must not change size until all threads have joined.
        std::atomic<std::size_t> next { 0 };
        const auto build = [&] {
            for (auto i = next.fetch_add (1); i < pending.size(); i = next.fetch_add (1))
            {
                // Several threads ask this at once, so a client's isLoadCancelled must allow
                // concurrent calls.
                if (client != nullptr && client->isLoadCancelled())
                    return;
                auto& p = pending[i];
                // An exception leaving a std::thread's function would end the process, so a
                // failure is kept as a null region and reported by the loading thread.
                try
                {
                    p.region = std::make_unique<KQSampleRegion> (p.settings, p.file, p.offset, streaming, blockFrames,
                                                                 p.group->getGainReference());
                }
                catch (...)
                {
                    p.region.reset();   // said below as a region that did not open
                }
            }
        };
        // One thread per 64 samples, at most one per core and eight in all, less the loading
        // thread. 1000 samples on 16 cores give 15 - 1 = 14, limited to 7 helpers; 200 samples
        // give 2, and fewer than 128 none. hardware_concurrency may return 0, which also ends as
        // no helpers.
        const auto helpers = (std::size_t) juce::jlimit (0, kMaxLoadHelpers - 1,
                                                         juce::jmin ((int) std::thread::hardware_concurrency(),
                                                                     (int) (pending.size() / 64)) - 1);
        // Helpers must not take gSampleDatabaseLock: the loading thread holds it while it waits
        // for them, so both would stand still.
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < helpers; ++t)
        {
            try
            {
                threads.emplace_back (build);
            }
            catch (const std::system_error&)
            {
                break;   // fewer helpers: this thread builds the rest
            }
        }
        // The loading thread works too, so the load completes even if no helper could be started.
        build();
        // The join comes before `next` and `build` go out of scope, since the helpers use both by
        // reference, and before the regions are read.
        for (auto& t : threads)
            t.join();
    }
    if (client != nullptr && client->isLoadCancelled())
        return fail (kqload::badContent, "the load was cancelled");

    for (auto& p : pending)
    {
        // A region that was never made has no reader to ask; `ok` then leads to the memory message
        // below, unless the file itself was missing.
        const auto refusal = p.region != nullptr ? p.region->getReader().getHeaderResult() : KQWaveReader::HeaderResult::ok;
        if (p.region == nullptr || ! p.region->isOpen())
        {
            const juce::String why = p.file == nullptr ? juce::String ("no compact file \"" + p.fileName + "\"")
                                   : refusal == KQWaveReader::HeaderResult::ok ? juce::String ("not enough memory")
                                   : juce::String (KQWaveReader::describe (refusal));
            return fail (kqload::badContent, sampleText (p.settings) + " cannot be opened: " + why);
        }

        // A voice needs two frames to sound: a shorter sample loads but is never heard.
        const auto frames = p.region->getFrameCount();
        if (frames < 2)
            diagnose (sampleText (p.settings) + " has only " + juce::String (frames) + (frames == 1 ? " frame" : " frames")
                      + ", too few to be heard");
        // Done on one thread after the build, so the order within a cycle group follows the
        // document and not which thread finished first.
        p.cycleGroup->adoptRegion (std::move (p.region));
    }

    // The client has the last word, and a refusal discards the whole load. It is called with the
    // lock held and before the index is published, so searches cannot find the new groups yet.
    if (client != nullptr && ! client->onDatabaseLoaded (dbName))
        return fail (kqload::badContent, "the instrument refused the database");
    return kqload::ok;
}

// Takes one use away and frees what is no longer used. An unknown name lowers no count.
void KQSampleDatabase::releaseInstrument (const juce::String& name)
{
    const juce::ScopedLock sl (gSampleDatabaseLock);
    for (auto& e : loaded)
        if (e->name == name)
            --e->useCount;

    std::vector<std::unique_ptr<LoadedDatabase>> unused;
    // Looks at all databases and not just the named one, so those that addUseCount brought to zero
    // are freed here as well.
    for (auto it = loaded.begin(); it != loaded.end();)
    {
        if ((*it)->useCount <= 0)
        {
            // Moved aside and not destroyed yet, because the published index still points to their
            // groups.
            unused.push_back (std::move (*it));
            it = loaded.erase (it);
        }
        else
            ++it;
    }
    if (unused.empty())
        return;

    publishIndexLocked();   // no search can reach the released groups once this returns
    // Group and region pointers handed out earlier dangle from here on: waiting for readers covers
    // a running search, not the results its caller kept.
    unused.clear();
}

// A negative delta lowers the count but frees nothing, even at zero; that waits for the next
// releaseInstrument.
void KQSampleDatabase::addUseCount (const juce::String& name, int delta)
{
    const juce::ScopedLock sl (gSampleDatabaseLock);
    for (auto& e : loaded)
        if (e->name == name)
            e->useCount += delta;
}

bool KQSampleDatabase::isLoaded (const juce::String& name) const
{
    const juce::ScopedLock sl (gSampleDatabaseLock);
    return findEntryLocked (name) != nullptr;
}

// 0 when the name is not loaded, and also for a database whose count fell to zero but has not been
// released yet.
int KQSampleDatabase::getUseCount (const juce::String& name) const
{
    const juce::ScopedLock sl (gSampleDatabaseLock);
    const auto* e = findEntryLocked (name);
    return e != nullptr ? e->useCount : 0;
}

juce::StringArray KQSampleDatabase::getLoadedNames() const
{
    const juce::ScopedLock sl (gSampleDatabaseLock);
    juce::StringArray names;
    for (const auto& e : loaded)
        names.add (e->name);
    return names;
}

// Returned as a copy, since each loadInstrument clears the message first, even when it only adds a
// use.
juce::String KQSampleDatabase::getLastLoadMessage() const
{
    const juce::ScopedLock sl (gSampleDatabaseLock);
    return lastLoadMessage;
}

//==============================================================================
KQSampleGroup* KQSampleDatabase::findGroup (const juce::String& databaseName, int groupId) const noexcept
{
    // Names are compared with regard to case, and databaseName is the description's DBName. The
    // scope ends on return, so the result stays good only as long as its database remains loaded.
    const ReadScope scope (*this);
    if (scope.get() == nullptr)
        return nullptr;
    // The integer is compared first, so most entries are passed over without a string comparison.
    for (const auto& e : scope.get()->entries)
        if (e.groupId == groupId && e.databaseName == databaseName)
            return e.group;
    return nullptr;
}

KQSampleGroup* KQSampleDatabase::findGroupByName (const juce::String& databaseName, const juce::String& groupName) const noexcept
{
    const ReadScope scope (*this);
    if (scope.get() == nullptr)
        return nullptr;
    for (const auto& e : scope.get()->entries)
        if (e.groupName == groupName && e.databaseName == databaseName)
            return e.group;
    return nullptr;
}

// The database only finds the group; the choice among its regions, with the round-robin state, is
// made there. Null when the group is unknown.
KQSampleRegion* KQSampleDatabase::selectRegion (const juce::String& databaseName, int groupId, int note, int velocity,
                                                std::span<const int> splits, int roundRobinMode, int& externalPosition,
                                                bool partnerFlag, const KQSampleRegion* partner) noexcept
{
    auto* group = findGroup (databaseName, groupId);
    return group != nullptr ? group->selectRegion (note, velocity, splits, roundRobinMode, externalPosition,
                                                   partnerFlag, partner)
                            : nullptr;
}

KQSampleRegion* KQSampleDatabase::findRegion (const juce::String& databaseName, const juce::String& groupName,
                                              int rootNote, int velocityLayer, int cycle) const noexcept
{
    auto* group = findGroupByName (databaseName, groupName);
    if (group == nullptr)
        return nullptr;
    auto* cycleGroup = group->findCycleGroup (rootNote, velocityLayer);
    if (cycleGroup == nullptr)
        return nullptr;
    // Cycles count from zero here, so the description's Cycle 3 is asked for as 2; the first match
    // wins.
    for (int i = 0; i < cycleGroup->size(); ++i)
        if (cycleGroup->getRegion (i)->getSettings().cycle == cycle)
            return cycleGroup->getRegion (i);
    return nullptr;
}

// Copies out pointers to all regions of the named databases. They remain good only while those
// databases stay loaded.
std::vector<KQSampleRegion*> KQSampleDatabase::collectRegions (const juce::StringArray& databaseNames) const
{
    std::vector<KQSampleRegion*> result;
    const ReadScope scope (*this);
    if (scope.get() == nullptr)
        return result;

    for (const auto& e : scope.get()->entries)
        if (databaseNames.contains (e.databaseName))
            for (const auto& c : e.group->getCycleGroups())
                for (int i = 0; i < c->size(); ++i)
                    result.push_back (c->getRegion (i));

    // Group ids run downward and the other keys upward: group 20 comes before group 10, and within
    // a group note 48 before note 60. The stable sort keeps regions with equal keys in index
    // order.
    std::stable_sort (result.begin(), result.end(), [] (const KQSampleRegion* a, const KQSampleRegion* b)
    {
        const auto& x = a->getSettings();
        const auto& y = b->getSettings();
        if (x.groupId != y.groupId)
            return x.groupId > y.groupId;
        return std::tie (x.rootNote, x.velocityLayer, x.cycle) < std::tie (y.rootNote, y.velocityLayer, y.cycle);
    });
    return result;
}

std::shared_ptr<KQDBFile> KQSampleDatabase::findCompactFile (const juce::String& fileName) const
{
    // The index holds no files, so this walks `loaded` itself and needs the lock, which a load in
    // progress can hold for long. The shared pointer keeps the file object alive after its
    // database is released.
    const juce::ScopedLock sl (gSampleDatabaseLock);
    for (const auto& db : loaded)
        if (auto f = db->findFile (fileName))
            return f;
    return {};
}

// Affects the groups of every loaded database, not just those of one instrument.
void KQSampleDatabase::resetRoundRobin() noexcept
{
    const ReadScope scope (*this);
    if (scope.get() != nullptr)
        for (const auto& e : scope.get()->entries)
            e.group->resetRoundRobin();
}

//==============================================================================
KQSampleDatabase* getSampleDatabase()
{
    static std::unique_ptr<KQSampleDatabase> instance;   // freed when the library unloads
    KQSampleDatabase* db;
    {
        // Threads that ask at the same time must end up with one database, so the test and the
        // creation share this lock.
        const juce::ScopedLock sl (gSampleDatabaseCreationLock);
        if (instance == nullptr)
            instance = std::make_unique<KQSampleDatabase>();
        db = instance.get();
    }
    // Runs on each call, not only on the one that creates the database, and after the creation
    // lock is released.
    zev::platform::raiseOpenFileLimit (8192);
    return db;
}
