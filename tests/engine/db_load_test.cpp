/*
 * Loads instrument descriptions and their sample files from a scratch folder and checks the result
 * codes, what can be searched afterwards and how much sample memory stays counted. A LoadBench
 * writes a good fixture; a test changes the description, writes it again and loads it by name
 * through a KQSampleDatabase. A name that is already loaded is shared and not read again, so a
 * test has to release it before a changed description can take effect. sampleMemoryBytes() is read
 * before a load and compared later, which shows whether a failed or released database gave its
 * audio back. Other tests cover a search thread running beside loads, very large tables and
 * mutated files.
 */
#include "tests/engine/sample_fixtures.h"
#include "tools/fuzz/Mutator.h"

#include <atomic>
#include <thread>

using zev::test::InstrumentFolder;
using zev::test::oneGroupDescription;
using zev::test::RampSpec;
using zev::test::TestLoadClient;
using zev::test::writeRampFile;

namespace
{
// One instrument folder with a good database "Good" (group 59, three takes of note 40) and helpers to
// write variants of its description.
class LoadBench
{
public:
    // The third number of each ramp is its length in frames. writeRampFile returns where the
    // samples start, and the description has to name these offsets exactly for the load to accept
    // them.
    LoadBench()
    {
        offsets = writeRampFile (lib.file ("good.kqs"), { { 1, 2, 3000 }, { 2, 3, 3000 }, { 1, 3, 3000 } });
        description = oneGroupDescription ("Good", "good.kqs", offsets);
        write ("Good", description);
    }

    // Replaces the description file of that stem. A failing ASSERT_TRUE leaves only this helper,
    // and the calling test runs on.
    void write (const juce::String& fileStem, const KQDescription& d)
    {
        ASSERT_TRUE (writeDescriptionFile (descriptionFileFor (lib.folder(), fileStem), *d.toXml()));
    }

    // For trees edited by hand, such as a renamed root or a removed section, that a KQDescription
    // is not used to express.
    void writeXml (const juce::String& fileStem, const juce::XmlElement& xml)
    {
        ASSERT_TRUE (writeDescriptionFile (descriptionFileFor (lib.folder(), fileStem), xml));
    }

    // The name serves both as the file stem and as the instrument name, and 1024 is the block size
    // in frames. Tests that need another path or block size call the database directly.
    int load (const juce::String& name, KQSampleLoadClient* client = nullptr,
              const KQSamplePositionOverrides& overrides = {})
    {
        return db.loadInstrument (lib.descriptionPath (name), name, 1024, client, overrides);
    }

    // Members are destroyed in reverse order, so the database goes before the folder its files lie
    // in.
    InstrumentFolder lib;
    std::vector<std::int64_t> offsets;
    KQDescription description;
    KQSampleDatabase db;
};
} // namespace

TEST (DatabaseLoad, ResultCodesFromSmallFixtures)
{
    struct Case
    {
        const char* what;
        // Changes the fixture on disk before the load. It gets a fresh bench for each case, so the
        // changes do not add up.
        std::function<void (LoadBench&)> prepare;
        int expected;
    };

    const std::vector<Case> cases = {
        { "a good description", [] (LoadBench&) {}, kqload::ok },
        { "root in lower case", [] (LoadBench& b)
          {
              auto xml = b.description.toXml();
              // The root tag is matched without regard to case, while the DBName attribute further
              // down is not.
              xml->setTagName ("dbconfigs");
              b.writeXml ("Good", *xml);
          }, kqload::ok },
        { "without AdditionalConfigs", [] (LoadBench& b)
          {
              b.description.withAdditionalConfigs = false;
              b.write ("Good", b.description);
          }, kqload::ok },
        { "another root", [] (LoadBench& b)
          {
              auto xml = b.description.toXml();
              xml->setTagName ("Configs");
              b.writeXml ("Good", *xml);
          }, kqload::badRoot },
        { "no SampleConfigs", [] (LoadBench& b)
          {
              auto xml = b.description.toXml();
              xml->removeChildElement (xml->getChildByName ("SampleConfigs"), true);
              b.writeXml ("Good", *xml);
          }, kqload::missingSection },
        { "no CompactConfigs", [] (LoadBench& b)
          {
              auto xml = b.description.toXml();
              xml->removeChildElement (xml->getChildByName ("CompactConfigs"), true);
              b.writeXml ("Good", *xml);
          }, kqload::missingSection },
        { "a cycle group of a missing group", [] (LoadBench& b)
          {
              // The values are id, group id, root note and velocity layer. Group 58 is not in the
              // description, which holds only group 59.
              b.description.cycleGroups.push_back ({ 2, 58, 41, 0 });
              b.write ("Good", b.description);
          }, kqload::badContent },
        { "a sample of a missing group", [] (LoadBench& b)
          {
              b.description.samples[1].groupName = "Nowhere";
              b.write ("Good", b.description);
          }, kqload::badContent },
        { "a sample whose header is wrong", [] (LoadBench& b)
          {
              // The offset now points two bytes past the sample's start, so what is read there is
              // not its header.
              b.description.samples[2].offset += 2;
              b.write ("Good", b.description);
          }, kqload::badContent },
        { "a compact file that does not exist", [] (LoadBench& b)
          {
              b.lib.file ("good.kqs").deleteFile();
          }, kqload::badContent },
        { "a compact file outside the folder", [] (LoadBench& b)
          {
              // The file is really written, so the case differs from the one above, where it is
              // missing. The list and the samples both name it, which keeps the description
              // consistent in itself.
              writeRampFile (b.lib.folder().getParentDirectory().getChildFile ("outside.kqs"), { { 1, 2, 3000 } });
              b.description.compactFiles.set (0, "../outside.kqs");
              for (auto& s : b.description.samples)
                  s.compactFileName = "../outside.kqs";
              b.write ("Good", b.description);
          }, kqload::badContent },
        { "DBName empty", [] (LoadBench& b)
          {
              b.description.dbName = {};
              b.write ("Good", b.description);
          }, kqload::noName },
        { "DBName spelled in lower case", [] (LoadBench& b)
          {
              auto xml = b.description.toXml();
              // Removed and set again under the other spelling, so the value is present but cannot
              // be found under the expected name.
              xml->removeAttribute ("DBName");
              xml->setAttribute ("dbname", "Good");
              b.writeXml ("Good", *xml);
          }, kqload::noName },
        { "no description file", [] (LoadBench& b)
          {
              descriptionFileFor (b.lib.folder(), "Good").deleteFile();
          }, kqload::noDocument },
        { "a folder in its place", [] (LoadBench& b)
          {
              auto f = descriptionFileFor (b.lib.folder(), "Good");
              f.deleteFile();
              // The path exists but cannot be read as a file, and the result is the same as for no
              // file at all.
              f.createDirectory();
          }, kqload::noDocument },
        { "plain XML, not encoded", [] (LoadBench& b)
          {
              descriptionFileFor (b.lib.folder(), "Good").replaceWithText (b.description.toXml()->toString());
          }, kqload::noDocument },
        { "a byte count the text cannot hold", [] (LoadBench& b)
          {
              const auto text = encodeDescriptionText (*b.description.toXml());
              // The text has the form "<byte count>.<base64>". Only the count is replaced: the
              // part from the dot on is kept, so the count no longer fits the data behind it.
              descriptionFileFor (b.lib.folder(), "Good").replaceWithText ("99999999" + text.fromFirstOccurrenceOf (".", true, false));
          }, kqload::noDocument },
        { "a negative byte count", [] (LoadBench& b)
          {
              const auto text = encodeDescriptionText (*b.description.toXml());
              descriptionFileFor (b.lib.folder(), "Good").replaceWithText ("-5" + text.fromFirstOccurrenceOf (".", true, false));
          }, kqload::noDocument },
        { "encoded text that is not XML", [] (LoadBench& b)
          {
              // The 14 bytes leave out the terminating zero. They are encoded correctly, so
              // decoding succeeds and the XML parser is what refuses them.
              juce::MemoryBlock block ("not xml at all", 14);
              descriptionFileFor (b.lib.folder(), "Good").replaceWithText (block.toBase64Encoding());
          }, kqload::noDocument },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoadBench bench;
        c.prepare (bench);
        // Read after the fixture is prepared and just before the load, so the difference below
        // belongs to the load alone.
        const auto baseline = sampleMemoryBytes();
        EXPECT_EQ (bench.load ("Good"), c.expected);
        EXPECT_EQ (bench.db.isLoaded ("Good"), c.expected == kqload::ok);
        if (c.expected != kqload::ok)
        {
            // A load can fail after some samples were already read, as with the broken header of
            // the third one; their memory has to be given back.
            EXPECT_EQ (sampleMemoryBytes(), baseline) << "a failed load keeps no audio";
            EXPECT_FALSE (bench.db.getLastLoadMessage().isEmpty());
        }
    }

    LoadBench bench;
    // An empty path and a relative one both count as no document, even though the bench holds a
    // good description.
    EXPECT_EQ (bench.db.loadInstrument ({}, "Good", 1024, nullptr, {}), kqload::noDocument);
    EXPECT_EQ (bench.db.loadInstrument ("relative/Good_DBConfig.cf", "Good", 1024, nullptr, {}), kqload::noDocument);
}

TEST (DatabaseLoad, TheInstrumentMayRefuseTheDatabase)
{
    LoadBench bench;
    TestLoadClient refusing;
    // The client is told the database name and may turn it down. The load then fails with
    // badContent and leaves nothing to search, although the files themselves are good.
    refusing.accept = false;
    EXPECT_EQ (bench.load ("Good", &refusing), kqload::badContent);
    EXPECT_EQ (refusing.told, juce::StringArray ("Good"));
    EXPECT_FALSE (bench.db.isLoaded ("Good"));
    EXPECT_EQ (bench.db.findGroup ("Good", 59), nullptr);
}

TEST (DatabaseLoad, AFailedLoadRollsBackAndARetrySucceeds)
{
    LoadBench bench;
    // Two good samples, then one whose header is broken: the first two regions were already built.
    bench.description.samples[2].offset += 1;
    bench.write ("Good", bench.description);

    const auto baseline = sampleMemoryBytes();
    // The same database is used three times, so leftovers of one failed attempt would show in the
    // next, as a group that can be found or as memory above the baseline.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        EXPECT_EQ (bench.load ("Good"), kqload::badContent);
        EXPECT_EQ (bench.db.findGroup ("Good", 59), nullptr) << "no partial group stays searchable";
        EXPECT_EQ (bench.db.findGroupByName ("Good", "Sustain"), nullptr);
        EXPECT_EQ (bench.db.findCompactFile ("good.kqs"), nullptr);
        EXPECT_TRUE (bench.db.collectRegions ({ "Good" }).empty());
        EXPECT_EQ (sampleMemoryBytes(), baseline);
    }

    // Undoes the shift by one, after which the same description loads.
    bench.description.samples[2].offset -= 1;
    bench.write ("Good", bench.description);
    ASSERT_EQ (bench.load ("Good"), kqload::ok);
    auto* group = bench.db.findGroup ("Good", 59);
    ASSERT_NE (group, nullptr);
    // One cycle group with three takes. A group left over from the failed attempts would be found
    // first and would hold fewer.
    ASSERT_EQ (group->getCycleGroups().size(), 1u) << "the retry's groups are not shadowed by leftovers";
    EXPECT_EQ (group->getCycleGroups()[0]->size(), 3);
    EXPECT_EQ (bench.db.collectRegions ({ "Good" }).size(), 3u);
    EXPECT_FALSE (bench.db.findCompactFile ("good.kqs")->isOpen()) << "no handle stays open after the load";
    bench.db.releaseInstrument ("Good");
    EXPECT_EQ (sampleMemoryBytes(), baseline);
}

TEST (DatabaseLoad, UseCountsAcrossTwoLoadsAndReleases)
{
    LoadBench bench;
    // Other uses the same sample file as Good but has its own group 56, so releasing one must not
    // take away what the other needs.
    auto second = oneGroupDescription ("Other", "good.kqs", { bench.offsets[0] }, 56, "Sus_G");
    bench.write ("Other", second);

    const auto baseline = sampleMemoryBytes();
    EXPECT_EQ (bench.load ("Good"), kqload::ok);
    const auto afterOne = sampleMemoryBytes();
    EXPECT_GT (afterOne, baseline);
    EXPECT_EQ (bench.load ("Good"), kqload::ok);
    EXPECT_EQ (sampleMemoryBytes(), afterOne) << "a second load of a loaded name shares it";
    EXPECT_EQ (bench.db.getUseCount ("Good"), 2);
    EXPECT_EQ (bench.load ("Other"), kqload::ok);
    // The names are listed in load order, and Good appears once although it was loaded twice.
    EXPECT_EQ (bench.db.getLoadedNames(), juce::StringArray ({ "Good", "Other" }));

    // Two loads need two releases: the first only lowers the count to 1, the second removes the
    // groups.
    bench.db.releaseInstrument ("Good");
    EXPECT_TRUE (bench.db.isLoaded ("Good"));
    EXPECT_EQ (bench.db.getUseCount ("Good"), 1);
    EXPECT_NE (bench.db.findGroup ("Good", 59), nullptr);

    bench.db.releaseInstrument ("Good");
    EXPECT_FALSE (bench.db.isLoaded ("Good"));
    EXPECT_EQ (bench.db.findGroup ("Good", 59), nullptr);
    EXPECT_NE (bench.db.findGroup ("Other", 56), nullptr) << "releasing one database leaves the other";

    // Raises the count to 2 without a load, so the first release below still leaves Other loaded.
    bench.db.addUseCount ("Other", 1);
    bench.db.releaseInstrument ("Other");
    EXPECT_TRUE (bench.db.isLoaded ("Other"));
    bench.db.releaseInstrument ("Other");
    EXPECT_FALSE (bench.db.isLoaded ("Other"));
    EXPECT_EQ (sampleMemoryBytes(), baseline);
    // Releasing a name that was never loaded has no effect to check; the call only has to return.
    bench.db.releaseInstrument ("Never loaded");
}

TEST (DatabaseLoad, CycleBaseLoopShiftAndOverrides)
{
    LoadBench bench;
    struct Loop
    {
        int useLoop;
        std::int64_t fileLoopStart, expectedLoopStart;
    };
    // Only useLoop 1 shifts the loop start, by 441 frames: 1000 becomes 1441. With 0 and 2 the
    // value from the file stays.
    const Loop loops[] = { { 0, 1000, 1000 }, { 1, 1000, 1441 }, { 2, 1000, 1000 } };
    for (std::size_t i = 0; i < 3; ++i)
    {
        bench.description.samples[i].useLoop = loops[i].useLoop;
        bench.description.samples[i].loopStart = loops[i].fileLoopStart;
        bench.description.samples[i].loopEnd = 2500;
        bench.description.samples[i].cueStart = 100;
    }
    bench.write ("Good", bench.description);
    ASSERT_EQ (bench.load ("Good"), kqload::ok);

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        // The file counts cycles from 1 and the database from 0, so the loop's index is also the
        // index into the expected values.
        auto* r = bench.db.findRegion ("Good", "Sustain", 40, 0, cycle);
        ASSERT_NE (r, nullptr) << "Cycle " << cycle + 1 << " in the file is cycle " << cycle;
        EXPECT_EQ (r->getSettings().cycle, cycle);
        EXPECT_EQ (r->getSettings().loopStart, loops[cycle].expectedLoopStart);
        EXPECT_EQ (r->getSettings().loopEnd, 2500);
        EXPECT_EQ (r->getSettings().databaseName, "Good");
        EXPECT_EQ (r->getSettings().groupId, 59);
        EXPECT_TRUE (r->getSettings().cycleSelection);
    }
    // Three takes give cycles 0 to 2, and Other is not loaded; both searches must return null.
    EXPECT_EQ (bench.db.findRegion ("Good", "Sustain", 40, 0, 3), nullptr);
    EXPECT_EQ (bench.db.findRegion ("Other", "Sustain", 40, 0, 0), nullptr);
    // Without this release the next load would share the loaded regions and the overrides would
    // not reach them.
    bench.db.releaseInstrument ("Good");

    // Overrides by group name (any case): negative values keep the description's.
    KQSamplePositionOverrides overrides;
    // The values are root note, velocity layer, cycle from 0, loop start, loop end and cue start.
    // The shift for useLoop 1 comes on top of an override: 2000 becomes 2441, while the -1 keeps
    // the loop end at 2500.
    overrides.set ("SUSTAIN", { 40, 0, 1, 2000, -1, 50 });
    overrides.set ("Sustain", { 40, 0, 2, -1, 2900, -1 });
    // This entry is for a group named Other, so cycle 0 of Sustain keeps its loop start of 1000.
    overrides.set ("Other", { 40, 0, 0, 10, 20, 30 });
    ASSERT_EQ (bench.load ("Good", nullptr, overrides), kqload::ok);
    auto* one = bench.db.findRegion ("Good", "Sustain", 40, 0, 1);
    EXPECT_EQ (one->getSettings().loopStart, 2441);
    EXPECT_EQ (one->getSettings().loopEnd, 2500);
    EXPECT_EQ (one->getSettings().cueStart, 50);
    auto* two = bench.db.findRegion ("Good", "Sustain", 40, 0, 2);
    EXPECT_EQ (two->getSettings().loopStart, 1000);
    EXPECT_EQ (two->getSettings().loopEnd, 2900);
    EXPECT_EQ (two->getSettings().cueStart, 100);
    EXPECT_EQ (bench.db.findRegion ("Good", "Sustain", 40, 0, 0)->getSettings().loopStart, 1000);
}

TEST (DatabaseLoad, DescriptionDetailsThatLoadLeniently)
{
    LoadBench bench;
    // CompactConfigs attributes count, whatever their names: three attributes mean files 1 to 3.
    auto xml = bench.description.toXml();
    // With three attributes the loader looks for file names 1 to 3. Only number 2 exists here, so
    // files 1 and 3 get an empty name and the values of Zebra and Alpha are never used.
    auto* compact = xml->getChildByName ("CompactConfigs");
    compact->removeAllAttributes();
    compact->setAttribute ("Zebra", "ignored.kqs");
    compact->setAttribute ("CompactFileName2", "good.kqs");
    compact->setAttribute ("Alpha", "ignored.kqs");
    // A sample of a cycle group that does not exist is skipped; the rest loads.
    auto* extra = xml->getChildByName ("SampleConfigs")->createNewChildElement ("Sample");
    extra->setAttribute ("SampleID", 99);
    extra->setAttribute ("GroupName", "Sustain");
    extra->setAttribute ("RootNote", 40);
    extra->setAttribute ("Cycle", 4);
    // Cycle group 77 does not exist, which drops just this sample. A sample that names a missing
    // group makes the whole load fail instead.
    extra->setAttribute ("CycleGroupID", 77);
    extra->setAttribute ("CompactFileName", "good.kqs");
    extra->setAttribute ("Offset", "0");
    // Numbers read like atoi: leading digits, a sign, blanks; garbage reads as 0.
    xml->getChildByName ("GroupConfigs")->getChildElement (0)->setAttribute ("GroupID", " +59xyz");
    bench.writeXml ("Good", *xml);

    ASSERT_EQ (bench.load ("Good"), kqload::ok) << bench.db.getLastLoadMessage();
    EXPECT_NE (bench.db.findCompactFile ("good.kqs"), nullptr);
    EXPECT_NE (bench.db.findCompactFile (""), nullptr) << "a missing attribute gives a file without a name";
    EXPECT_EQ (bench.db.findCompactFile ("ignored.kqs"), nullptr);
    auto* group = bench.db.findGroup ("Good", 59);
    ASSERT_NE (group, nullptr);
    // Still the three original takes; the extra sample must not have joined them.
    EXPECT_EQ (group->getCycleGroups()[0]->size(), 3);
}

TEST (DatabaseLoad, RegionsFollowTheInstrumentsStreamingFlag)
{
    LoadBench bench;
    TestLoadClient streaming;
    streaming.streaming = true;
    // Called directly to pass a block size of 256 frames, which the streaming region then reports.
    ASSERT_EQ (bench.db.loadInstrument (bench.lib.descriptionPath ("Good"), "Good", 256, &streaming, {}), kqload::ok);
    auto* r = bench.db.findRegion ("Good", "Sustain", 40, 0, 1);
    EXPECT_TRUE (r->isStreaming());
    EXPECT_EQ (r->getBlockFrames(), 256);
    // A streaming region counts one block, 256 frames * 2 channels * 4 bytes = 2048 bytes; in
    // memory the whole sample counts, 3000 * 2 * 4 = 24000 bytes.
    EXPECT_EQ (r->getCountedBytes(), 256 * 2 * 4);
    // Needed before the second load, which would otherwise share the streaming regions. It also
    // ends the use of `r`, which is looked up again below.
    bench.db.releaseInstrument ("Good");

    TestLoadClient memory;
    ASSERT_EQ (bench.load ("Good", &memory), kqload::ok);
    r = bench.db.findRegion ("Good", "Sustain", 40, 0, 1);
    EXPECT_FALSE (r->isStreaming());
    EXPECT_EQ (r->getCountedBytes(), 3000 * 2 * 4);
}

TEST (DatabaseLoad, CollectedRegionsAreSortedAndUnpitchedGroupsMarked)
{
    InstrumentFolder lib;
    // Six equal samples, but each has its own offset in the file, and each sample below takes the
    // next one.
    const auto offsets = writeRampFile (lib.file ("c.kqs"), std::vector<RampSpec> (6, RampSpec { 1, 2, 500 }));
    KQDescription d;
    d.dbName = "Sorted";
    d.compactFiles.add ("c.kqs");
    d.groups = { { 39, "Scratch" }, { 56, "Sus_G" } };
    d.cycleGroups = { { 1, 56, 57, 0 }, { 2, 56, 55, 1 }, { 3, 56, 55, 0 }, { 4, 39, 0, 0 } };
    // Listed out of order on purpose: roots, layers and cycles all appear reversed somewhere, so
    // keeping document order would fail the check.
    const struct { const char* group; int root, layer, cycle, cycleGroup; } samples[] = {
        { "Sus_G", 57, 0, 1, 1 }, { "Sus_G", 55, 1, 2, 2 }, { "Sus_G", 55, 1, 1, 2 },
        { "Sus_G", 55, 0, 1, 3 }, { "Scratch", 0, 0, 1, 4 }, { "Scratch", 0, 0, 2, 4 },
    };
    int id = 0;
    for (const auto& s : samples)
    {
        KQDescription::Sample x;
        x.sampleId = ++id;
        x.groupName = s.group;
        x.rootNote = s.root;
        x.velocityLayer = s.layer;
        x.cycle = s.cycle;
        x.cycleGroupId = s.cycleGroup;
        x.compactFileName = "c.kqs";
        // The id was already raised above, hence the - 1 to get the offset of this sample.
        x.offset = offsets[(std::size_t) id - 1];
        d.samples.push_back (x);
    }
    ASSERT_TRUE (writeDescriptionFile (descriptionFileFor (lib.folder(), "Sorted"), *d.toXml()));
    KQSampleDatabase db;
    ASSERT_EQ (db.loadInstrument (lib.descriptionPath ("Sorted"), "Sorted", 1024, nullptr, {}), kqload::ok);

    std::vector<int> ids;
    for (auto* r : db.collectRegions ({ "Sorted" }))
        ids.push_back (r->sampleId());
    // Within Sus_G the order is root note, then velocity layer, then cycle: 55 layer 0 (id 4), 55
    // layer 1 cycles 1 and 2 (ids 3 and 2), then 57 (id 1). The Scratch group with root 0 comes
    // last, although its id 39 is lower and it is listed first.
    EXPECT_EQ (ids, (std::vector<int> { 4, 3, 2, 1, 5, 6 }));
    EXPECT_FALSE (db.findRegion ("Sorted", "Scratch", 0, 0, 0)->getSettings().cycleSelection);
    EXPECT_TRUE (db.collectRegions ({ "sorted" }).empty()) << "names are matched exactly";
}

TEST (DatabaseLoad, SearchesStaySafeWhileAnotherInstanceLoads)
{
    LoadBench bench;
    auto second = oneGroupDescription ("Other", "good.kqs", bench.offsets, 56, "Sus_G");
    // The 40 extra groups have ids 100 to 139, among them the 130 that the search thread looks
    // for.
    for (int g = 0; g < 40; ++g)
        second.groups.push_back ({ 100 + g, "Filler" + juce::String (g) });
    bench.write ("Other", second);
    ASSERT_EQ (bench.load ("Good"), kqload::ok);

    // One "audio thread" keeps choosing regions of Good while another instance loads and releases Other.
    std::atomic<bool> stop { false };
    std::atomic<int> misses { 0 }, picks { 0 }, otherSeen { 0 };
    std::thread audio ([&]
    {
        const int splits[] { 95, 63, 31 };
        int external = 0;
        while (! stop.load())
        {
            auto* r = bench.db.selectRegion ("Good", 59, 40, 100, splits, 0, external, false, nullptr);
            // Good stays loaded throughout, so a null result or a region of another group means
            // that loading or releasing Other disturbed the search.
            if (r == nullptr || r->getSettings().groupId != 59)
                misses.fetch_add (1);
            picks.fetch_add (1);
            // Searching a database that comes and goes is safe; its groups are not ours to touch.
            if (bench.db.findGroup ("Other", 130) != nullptr)
                otherSeen.fetch_add (1);
        }
    });

    for (int i = 0; i < 30; ++i)
    {
        // EXPECT lets the test go on after a failure. An early return would destroy a thread that
        // was not joined, which ends the process.
        EXPECT_EQ (bench.load ("Other"), kqload::ok);
        bench.db.releaseInstrument ("Other");
    }
    // The loads may be over before the thread has done much, so this waits until at least 1000
    // searches have run.
    while (picks.load() < 1000)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ (misses.load(), 0);
    EXPECT_GT (picks.load(), 0);
}

TEST (DatabaseLoad, ProcessWideInstanceIsShared)
{
    auto* a = getSampleDatabase();
    auto* b = getSampleDatabase();
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a, b);
    // Pausing through one pointer and reading through the other shows that both reach the same
    // disk thread.
    a->getDiskThread().setPaused (1);
    EXPECT_EQ (b->getDiskThread().isPaused(), 1);
    // The instance lives on for the whole process, so the pause is undone for the tests that
    // follow.
    a->getDiskThread().setPaused (0);
}

TEST (DatabaseLoad, LargeTablesAreLookedUpByTableAndTheFirstOfEqualKeysCounts)
{
    // 200,000 groups, each with a cycle group, and samples naming the last ones: a search in document
    // order per entry made this take minutes.
    LoadBench b;
    auto d = b.description;
    const int extra = 200000;
    d.groups.reserve ((size_t) extra + 2);
    d.cycleGroups.reserve ((size_t) extra + 2);
    for (int i = 0; i < extra; ++i)
    {
        d.groups.push_back ({ 1000 + i, "G" + juce::String (i) });
        // Cycle group id 7 occurs in 200,000 groups, so an id identifies a cycle group only
        // together with its group.
        d.cycleGroups.push_back ({ 7, 1000 + i, 40, 0 });
    }
    // A second group named like the first and a second cycle group 1 of group 59 come too late to count.
    d.groups.push_back ({ 60, d.groups.front().name });
    // Repeats id 1 of group 59 with root note 52. If it replaced the first one, the search for
    // root note 40 below would find nothing.
    d.cycleGroups.push_back ({ 1, 59, 52, 0 });
    // A copy of the first sample moved to the last added group, which a search in document order
    // reaches only after all the others.
    auto last = d.samples.front();
    last.groupName = "G" + juce::String (extra - 1);
    last.cycleGroupId = 7;
    d.samples.push_back (last);
    b.write ("Big", d);

    ASSERT_EQ (b.load ("Big"), kqload::ok) << b.db.getLastLoadMessage();
    // The search uses the description's DBName and not the name Big that was loaded, because
    // regions are filed under the name in the description.
    EXPECT_NE (b.db.findRegion (d.dbName, "G" + juce::String (extra - 1), 40, 0, 0), nullptr);
    auto* first = b.db.findRegion (d.dbName, d.groups.front().name, 40, 0, 0);
    ASSERT_NE (first, nullptr) << "the samples stay with the first group of the name and its first cycle group 1";
    EXPECT_EQ (first->getSettings().groupId, 59);
}

TEST (DatabaseLoad, ADescriptionWithTooManyCompactFilesIsRefusedWithAMessage)
{
    LoadBench b;
    auto d = b.description;
    // The fixture already lists one file, so adding kMaxCompactFiles more goes past the limit.
    for (int i = 0; i < kMaxCompactFiles; ++i)
        d.compactFiles.add ("more" + juce::String (i) + ".kqs");
    b.write ("Many", d);
    EXPECT_EQ (b.load ("Many"), kqload::badContent);
    // The added files do not exist, which would give badContent as well. Only the message shows
    // that the number of files was the reason.
    EXPECT_TRUE (b.db.getLastLoadMessage().contains ("compact files")) << b.db.getLastLoadMessage();
}

TEST (DatabaseLoad, MutatedDescriptionsNeverCrashALoad)
{
    LoadBench b;
    const auto xml = b.description.toXml()->toString();
    const juce::MemoryBlock seed (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    const auto path = b.lib.descriptionPath ("Fuzz");
    const auto encoded = encodeDescriptionText (*b.description.toXml());
    // The fixed seed makes the mutations repeat from run to run.
    zev::test::Mutator mutator (5101);
    const int iterations = zev::test::fuzzIterations ("ZEV_LIBRARY_FUZZ_ITERATIONS", 600);
    int loaded = 0;
    for (int i = 0; i < iterations; ++i)
    {
        // Half the runs mutate the XML before it is encoded, half the encoded text itself.
        const auto bytes = mutator.mutate (seed);
        const auto text = bytes.toBase64Encoding();   // "<byte count>.<base64>", the description file's form
        auto fileBytes = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (i % 2 == 1)
            fileBytes = mutator.mutate (juce::MemoryBlock (encoded.toRawUTF8(), encoded.getNumBytesAsUTF8()));
        // An empty mutation writes nothing, so the load then meets a missing file and not the one
        // from the run before.
        juce::File (path).deleteFile();
        if (fileBytes.getSize() > 0)
        {
            ASSERT_TRUE (juce::File (path).replaceWithData (fileBytes.getData(), fileBytes.getSize()));
        }
        if (b.db.loadInstrument (path, "Fuzz", 1024, nullptr, {}) == kqload::ok)
        {
            ++loaded;
            // Without the release the next load would share the loaded database and would not read
            // the new file.
            b.db.releaseInstrument ("Fuzz");
        }
    }
    // If not one mutation loaded, the runs would all end in early refusals and the code behind
    // them would hardly be reached.
    EXPECT_GT (loaded, 0) << "some mutations still load";
}

TEST (DatabaseLoad, DescriptionFilesThatAreNoUtf8TextAreRefused)
{
    // Found by the mutation run: JUCE's conversion of broken UTF-8 wrote past its buffer.
    LoadBench b;
    const auto path = b.lib.descriptionPath ("Broken");
    const struct
    {
        const char* what;
        // The lengths are given explicitly because a string length would stop at the zero byte.
        // \xf0 opens a four-byte sequence that the end of the file cuts off, and \xc3 is followed
        // by a byte that cannot continue it.
        juce::MemoryBlock bytes;
    } cases[] = {
        { "a lead byte at the end", juce::MemoryBlock ("12.PERCQ29uZmln\xf0", 16) },
        { "a broken sequence", juce::MemoryBlock ("\xc3\x28\xe2\x82.PERC", 9) },
        { "a zero byte", juce::MemoryBlock ("12.PER\0Q29uZmln", 15) },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (juce::File (path).replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // The refusal has to come before the text is converted or decoded, and it counts as no
        // document.
        EXPECT_EQ (b.db.loadInstrument (path, "Broken", 1024, nullptr, {}), kqload::noDocument) << c.what;
    }
}

TEST (DatabaseLoad, LoadsThatWouldPlayNothingSaySo)
{
    struct Case
    {
        const char* what;
        std::function<void (LoadBench&)> prepare;
        const char* message;   // nullptr: the load says nothing
    };

    const std::vector<Case> cases = {
        { "a good description", [] (LoadBench&) {}, nullptr },
        { "a database name other than the instrument's",
          [] (LoadBench& b)
          {
              auto d = b.description;
              // The load succeeds, but the groups are filed under Other, so an instrument that
              // searches for Good finds none of them.
              d.dbName = "Other";
              b.write ("Good", d);
          },
          "names its database \"Other\"" },
        { "groups without samples",
          [] (LoadBench& b)
          {
              auto d = b.description;
              d.samples.clear();
              // The group itself stays in the description; only its samples and cycle groups are
              // gone.
              d.cycleGroups.clear();
              b.write ("Good", d);
          },
          "holds no groups with samples" },
        { "a sample of one frame",
          [] (LoadBench& b)
          {
              // The second ramp has a single frame. The message names the sample and its group, so
              // that it can be found in the description.
              const auto offsets = writeRampFile (b.lib.file ("short.kqs"), { { 1, 2, 3000 }, { 2, 2, 1 } });
              b.write ("Good", oneGroupDescription ("Good", "short.kqs", offsets));
          },
          "sample 2 (group \"Sustain\") has only 1 frame, too few to be heard" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoadBench bench;
        c.prepare (bench);
        // Only the load runs while output is captured. The capture ends before the checks, so
        // their failure messages still reach the console.
        testing::internal::CaptureStdout();
        const int result = bench.load ("Good");
        const auto printed = testing::internal::GetCapturedStdout();
        // These cases are warnings: the load still returns ok, and only the printed text tells
        // them from a good description.
        EXPECT_EQ (result, kqload::ok) << bench.db.getLastLoadMessage();
        if (c.message == nullptr)
            EXPECT_EQ (printed, "");
        else
            EXPECT_NE (printed.find (c.message), std::string::npos) << printed;
    }
}
