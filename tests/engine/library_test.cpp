/*
 * Generates the test library once per process and checks its size, that a second build gives the
 * same bytes, and what KQSampleDatabase makes of it in memory and in streaming mode. The generated
 * folder is shared by the tests, so they only read it and put their own files under a TempHome. A
 * test that loads sets the instrument folder first and releases what it loaded, and two of them
 * compare sampleMemoryBytes with a baseline taken before loading. The last test examines an
 * installed default library instead and is skipped when there is none.
 */
#include "tests/engine/sample_fixtures.h"
#include "tests/support/LibrarySettings.h"
#include "tools/libgen/TestLibrary.h"

#include <cstdlib>
#include <unistd.h>

using zev::test::setInstrumentFolderSetting;
using zev::test::TempHome;
using zev::test::TestLoadClient;
using namespace zevlib;

namespace
{
// The test library, made in the build folder by the first test of this process that needs it, and
// removed when the process ends.
class TestLibraryEnvironment : public ::testing::Environment
{
public:
    // The static local runs its initialiser on the first call only; later calls return the same
    // folder without building again.
    static juce::File folder()
    {
        static const juce::File made = []
        {
            // The process id keeps test processes that run side by side out of each other's
            // folder. Ids are reused, so a folder left by an earlier process is deleted first.
            const auto f = zev::test::binaryDir().getChildFile ("test-library").getChildFile (juce::String ((int) getpid()));
            f.deleteRecursively();
            f.createDirectory();
            juce::String error;
            if (! buildTestLibrary (f, error))
                ADD_FAILURE() << "the test library could not be made: " << error;
            // Set even when the build failed, so that TearDown removes a half-made folder too.
            built = true;
            return f;
        }();
        return made;
    }

    void TearDown() override
    {
        // Without this check, folder() would build the whole library just to delete it when no
        // test had asked for it.
        if (built)
            folder().deleteRecursively();
    }

private:
    static inline bool built = false;
};

// GoogleTest takes ownership of the environment. Registering it in a global initialiser puts it in
// place before the tests run.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new TestLibraryEnvironment());

// Counts the files directly in the folder, not those in subfolders.
std::int64_t folderBytes (const juce::File& f)
{
    std::int64_t total = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (f, false, "*", juce::File::findFiles))
        total += entry.getFileSize();
    return total;
}

int loadFrom (KQSampleDatabase& db, const juce::File& folder, const juce::String& name, KQSampleLoadClient* client, int block = 4096)
{
    return db.loadInstrument (descriptionFileFor (folder, name).getFullPathName(), name, block, client, {});
}
} // namespace

TEST (TestLibrary, IsSmallAndTheSameOnEveryBuild)
{
    const auto bytes = folderBytes (TestLibraryEnvironment::folder());
    EXPECT_GT (bytes, 500 * 1024);
    EXPECT_LT (bytes, 12 * 1024 * 1024) << "the test library should stay a few megabytes";

    TempHome home;
    // The second build goes to the temporary home, so the shared folder stays as it is for the
    // other tests.
    const auto again = home.home().getChildFile ("again");
    juce::String error;
    ASSERT_TRUE (buildTestLibrary (again, error)) << error;
    for (const auto& entry : juce::RangedDirectoryIterator (TestLibraryEnvironment::folder(), false, "*", juce::File::findFiles))
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (entry.getFile().loadFileAsData (a));
        // A file that the second build did not produce fails here, before the bytes are compared.
        ASSERT_TRUE (again.getChildFile (entry.getFile().getFileName()).loadFileAsData (b));
        EXPECT_TRUE (a == b) << entry.getFile().getFileName();
    }
}

TEST (TestLibrary, LoadsWithEveryGroupInBothModes)
{
    TempHome home;
    setInstrumentFolderSetting (TestLibraryEnvironment::folder().getFullPathName());
    const TestLibraryNames names;

    for (const bool streaming : { false, true })
    {
        SCOPED_TRACE (streaming ? "streaming" : "memory");
        KQSampleDatabase db;
        TestLoadClient client;
        client.streaming = streaming;
        // Taken before the first load of each mode, so the check after the releases shows whether
        // that mode gave all its sample memory back.
        const auto baseline = sampleMemoryBytes();
        ASSERT_EQ (loadFrom (db, TestLibraryEnvironment::folder(), names.common, &client), kqload::ok) << db.getLastLoadMessage();
        ASSERT_EQ (loadFrom (db, TestLibraryEnvironment::folder(), names.main, &client), kqload::ok) << db.getLastLoadMessage();
        ASSERT_EQ (loadFrom (db, TestLibraryEnvironment::folder(), names.layer(), &client), kqload::ok) << db.getLastLoadMessage();

        // Collects pairs of channel count and bytes per sample. One or two channels with two or
        // three bytes make the four distinct pairs expected below.
        std::set<std::pair<int, int>> formats;
        bool loop1 = false, loop2 = false, cue = false;
        for (const auto& g : instrumentGroups())
        {
            SCOPED_TRACE (g.name);
            auto* group = db.findGroup (names.main, g.id);
            ASSERT_NE (group, nullptr);
            EXPECT_EQ (group->getName(), g.name);
            for (int root : TestLibraryShape::roots (g))
            {
                ASSERT_EQ (group->getNoteMap().count (root), 1u) << "root " << root;
                // The note map holds the number of velocity layers for each root.
                EXPECT_EQ (group->getNoteMap().at (root), TestLibraryShape::layers (g, root));
                for (int layer = 0; layer < TestLibraryShape::layers (g, root); ++layer)
                {
                    auto* c = group->findCycleGroup (root, layer);
                    ASSERT_NE (c, nullptr);
                    EXPECT_EQ (c->size(), TestLibraryShape::cycles (g, root));
                    for (int i = 0; i < c->size(); ++i)
                    {
                        const auto* r = c->getRegion (i);
                        formats.insert ({ r->getChannelCount(), r->getReader().getSampleWidth() });
                        // These flags only ever turn on, so one region of each kind anywhere in
                        // the library is enough for the check after the loops.
                        loop1 |= r->getSettings().useLoop == 1;
                        loop2 |= r->getSettings().useLoop == 2;
                        cue |= r->getSettings().cueStart > 0;
                        EXPECT_EQ (r->isStreaming(), streaming);
                    }
                }
            }
        }
        EXPECT_EQ (formats.size(), 4u) << "16- and 24-bit, mono and stereo";
        EXPECT_TRUE (loop1 && loop2 && cue);

        // Every layer of the main sustain answers a velocity, and the layer database follows its take.
        const int splits[] { 95, 63, 31 };
        int external = 0;
        // The splits at 95, 63 and 31 cut the velocities into four bands, and each value falls
        // into its own: 127 above 95, 80 above 63, 40 above 31 and 10 below.
        for (int velocity : { 127, 80, 40, 10 })
        {
            auto* r = db.selectRegion (names.main, 59, 40, velocity, splits, 0, external, false, nullptr);
            ASSERT_NE (r, nullptr);
            // Passing r as the last argument ties the choice in the layer database to the take
            // just chosen in the main one.
            auto* partner = db.selectRegion (names.layer(), 59, 40, velocity, splits, 0, external, false, r);
            ASSERT_NE (partner, nullptr);
            // The partner's cycle is the main one's modulo 2: cycle 2 goes with 0, and cycle 3
            // with 1.
            EXPECT_EQ (partner->getSettings().cycle, r->getSettings().cycle % 2);
        }
        EXPECT_NE (db.findGroup (names.common, 18), nullptr);

        for (const auto& n : { names.common, names.main, names.layer() })
            db.releaseInstrument (n);
        EXPECT_EQ (sampleMemoryBytes(), baseline);
    }
}

TEST (TestLibrary, RepeatedLoadsAndAFailingLoadLeaveNothingBehind)
{
    TempHome home;
    setInstrumentFolderSetting (TestLibraryEnvironment::folder().getFullPathName());
    const TestLibraryNames names;
    KQSampleDatabase db;
    TestLoadClient client;
    client.streaming = true;
    const auto baseline = sampleMemoryBytes();

    // A copy of the main description whose compact file is missing fails only at its last samples.
    auto xml = readDescriptionFile (descriptionFileFor (TestLibraryEnvironment::folder(), names.main).getFullPathName());
    ASSERT_NE (xml, nullptr);
    // A name of its own lets the broken database be looked up without meeting the intact one.
    xml->setAttribute ("DBName", "Broken");
    auto* samples = xml->getChildByName ("SampleConfigs");
    // Only the last sample is spoiled, so the load has taken in the others by the time it fails,
    // and the baseline check below covers the clean-up of a partial load.
    samples->getChildElement (samples->getNumChildElements() - 1)->setAttribute ("CompactFileName", "missing.kqw");
    const auto broken = home.home().getChildFile ("Broken_DBConfig.cf");
    ASSERT_TRUE (writeDescriptionFile (broken, *xml));

    for (int round = 0; round < 3; ++round)
    {
        // Each round asks for another block size, 1024, 2048 and then 3072, and the next line
        // loads the same instrument again at 4096.
        ASSERT_EQ (loadFrom (db, TestLibraryEnvironment::folder(), names.main, &client, 1024 * (round + 1)), kqload::ok);
        ASSERT_EQ (loadFrom (db, TestLibraryEnvironment::folder(), names.main, &client), kqload::ok);
        EXPECT_EQ (db.loadInstrument (broken.getFullPathName(), "Broken", 2048, &client, {}), kqload::badContent);
        EXPECT_EQ (db.findGroup ("Broken", 59), nullptr);
        // Loads of one name are counted: after two loads the first release leaves the instrument
        // in place and only the second one frees it.
        db.releaseInstrument (names.main);
        EXPECT_TRUE (db.isLoaded (names.main));
        db.releaseInstrument (names.main);
        EXPECT_FALSE (db.isLoaded (names.main));
        EXPECT_EQ (sampleMemoryBytes(), baseline);
    }
}

TEST (DefaultLibrary, LoadsWhenInstalled)
{
    const auto folder = zev::test::defaultLibraryFromEnvironment();
    if (folder == juce::File())
        GTEST_SKIP() << "ZEV_DEFAULT_LIBRARY does not name a generated default library";

    TempHome home;
    setInstrumentFolderSetting (folder.getFullPathName());
    KQSampleDatabase db;
    TestLoadClient client;
    client.streaming = true;
    ASSERT_EQ (loadFrom (db, folder, "ZEVFg", &client, 8192), kqload::ok) << db.getLastLoadMessage();
    EXPECT_GT (folderBytes (folder), 50ll * 1024 * 1024);

    for (const auto& g : instrumentGroups())
    {
        SCOPED_TRACE (g.name);
        auto* group = db.findGroup ("ZEVFg", g.id);
        ASSERT_NE (group, nullptr);
        for (int root : rootNotes (g))
        {
            ASSERT_EQ (group->getNoteMap().count (root), 1u) << "root " << root;
            const int layers = group->getNoteMap().at (root);
            if (g.kind == Kind::sustain)
            {
                EXPECT_GE (layers, 3);
            }
            const auto* c = group->findCycleGroup (root, 0);
            // Checked on the lowest layer index only: every root needs at least two takes there,
            // so that a repeated note can alternate.
            ASSERT_NE (c, nullptr);
            EXPECT_GE (c->size(), 2);
        }
    }
    db.releaseInstrument ("ZEVFg");
}
