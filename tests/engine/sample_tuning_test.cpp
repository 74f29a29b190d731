/*
 * Checks saving, loading and resetting the tune, gain and id of single samples through
 * KQSampleDatabase. TuningBench loads three databases over the same three takes, so an effect on
 * one can be told from an effect on the others. A test changes regions or writes a tuning file,
 * loads it, and reads the values back from the regions. The extension of the file name takes part
 * in deciding which databases are reset before the entries are applied. Files that are refused
 * must leave the current values as they were.
 */
#include "tests/engine/sample_fixtures.h"
#include "tools/fuzz/Mutator.h"

#include <sys/stat.h>

using zev::test::InstrumentFolder;
using zev::test::oneGroupDescription;
using zev::test::writeRampFile;

namespace
{
// The product database, its common database and one layer database, each one group of three takes.
class TuningBench
{
public:
    TuningBench()
    {
        // One sample file serves the three databases, which differ only in name. Each description
        // has to be on disk before loadInstrument is given its path.
        const auto offsets = writeRampFile (lib.file ("t.kqs"), { { 1, 2, 200 }, { 1, 2, 200 }, { 1, 2, 200 } });
        for (const auto* name : { "ZEVFg", "ZEVCm", "ZEVFgCom1" })
        {
            auto d = oneGroupDescription (name, "t.kqs", offsets, 59, "Sus_E", 40);
            EXPECT_TRUE (writeDescriptionFile (descriptionFileFor (lib.folder(), name), *d.toXml()));
            EXPECT_EQ (db.loadInstrument (lib.descriptionPath (name), name, 1024, nullptr, {}), kqload::ok);
        }
    }

    KQSampleRegion& region (const char* dbName, int cycle)
    {
        auto* r = db.findRegion (dbName, "Sus_E", 40, 0, cycle);
        EXPECT_NE (r, nullptr);
        return *r;
    }

    // The samples text goes in unchanged and must consist of complete elements. An empty text
    // gives a SampleInfo that is present but has no entries, which shows the reset on its own.
    juce::File tuneFile (const juce::String& name, const juce::String& samples)
    {
        auto f = lib.folder().getChildFile (name);
        f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Infos><AuthorInfo Name=\"me\"/><SampleInfo>"
                           + samples + "</SampleInfo></Infos>");
        return f;
    }

    // The folder is declared before the database, so the database is destroyed first, while its
    // files are still in place.
    InstrumentFolder lib;
    KQSampleDatabase db;
};
} // namespace

TEST (SampleTuning, SavedFileHasTheWrittenFormat)
{
    TuningBench bench;
    auto& a = bench.region ("ZEVFg", 0);
    auto& b = bench.region ("ZEVFg", 2);
    a.setTune (-12);
    b.setGain (0.5f);
    // Take 0 already has id 1. With b first in the list, a sort that did not keep the order of
    // equal ids could write take 0 ahead of take 2.
    b.setSampleId (1);   // equal ids keep their list order

    const auto file = bench.lib.folder().getChildFile ("Mine.ZEVFg");
    // Take 1 is passed in but unchanged, so it gets no entry. A sample with one changed value is
    // written with both: take 2 has Tune 0 and take 0 has Gain 1.0.
    ASSERT_TRUE (bench.db.saveSampleInfo ({ &b, &bench.region ("ZEVFg", 1), &a }, file, "Tester"));
    EXPECT_EQ (file.loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<Infos>\r\n"
               "  <AuthorInfo Name=\"Tester\"/>\r\n"
               "  <SampleInfo>\r\n"
               "    <Sample ID=\"1\" DBName=\"ZEVFg\" Articulation=\"Sus_E\" RootNote=\"40\" VelLayer=\"0\" Cycle=\"2\" Tune=\"0\" Gain=\"0.5\"/>\r\n"
               "    <Sample ID=\"1\" DBName=\"ZEVFg\" Articulation=\"Sus_E\" RootNote=\"40\" VelLayer=\"0\" Cycle=\"0\" Tune=\"-12\" Gain=\"1.0\"/>\r\n"
               "  </SampleInfo>\r\n"
               "</Infos>\r\n");

    // Nothing changed: a SampleInfo without children.
    const auto neutral = bench.lib.folder().getChildFile ("Neutral.ZEVFg");
    // Having nothing to write is not a failure: the save returns true and the file can still be
    // parsed.
    ASSERT_TRUE (bench.db.saveSampleInfo ({ &bench.region ("ZEVFg", 1) }, neutral, "Tester"));
    const auto xml = juce::XmlDocument::parse (neutral);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("SampleInfo")->getNumChildElements(), 0);
}

TEST (SampleTuning, SaveAndLoadRoundTripIncludingLayerDatabases)
{
    TuningBench bench;
    bench.region ("ZEVFg", 1).setTune (7);
    bench.region ("ZEVFg", 1).setGain (1.25f);
    bench.region ("ZEVFgCom1", 2).setTune (-30);   // a layer sample of its own

    const auto file = bench.lib.folder().getChildFile ("Set.ZEVFg");
    ASSERT_TRUE (bench.db.saveSampleInfo (bench.db.collectRegions ({ "ZEVFg", "ZEVFgCom1" }), file, "Tester"));
    EXPECT_TRUE (file.loadFileAsString().contains ("DBName=\"ZEVFgCom1\"")) << "a layer sample keeps its database";

    // Without this reset the values set above would still be there, and the checks after the load
    // would pass even if it did nothing.
    bench.db.resetSampleInfo ("ZEVFg", "ZEVFgCom1");
    EXPECT_EQ (bench.region ("ZEVFg", 1).tune(), 0);
    ASSERT_TRUE (bench.db.loadSampleInfo (file));

    EXPECT_EQ (bench.region ("ZEVFg", 1).tune(), 7);
    EXPECT_FLOAT_EQ (bench.region ("ZEVFg", 1).gain(), 1.25f);
    EXPECT_FLOAT_EQ (bench.region ("ZEVFg", 1).effectiveGain(), 1.25f);
    // Take 1 of the layer was never tuned itself; its 7 comes from the entry for ZEVFg. Take 2 has
    // an entry of its own, and the main take 2 was unchanged and has none that could replace the
    // -30.
    EXPECT_EQ (bench.region ("ZEVFgCom1", 1).tune(), 7) << "the layer follows its main database";
    EXPECT_EQ (bench.region ("ZEVFgCom1", 2).tune(), -30);
    EXPECT_EQ (bench.region ("ZEVCm", 1).tune(), 0);
}

TEST (SampleTuning, ExtensionChoosesWhatIsReset)
{
    TuningBench bench;
    // Run again before each group of checks, so that a 0 left by an earlier reset is not taken for
    // a new one.
    const auto tuneAll = [&]
    {
        for (const auto* db : { "ZEVFg", "ZEVCm", "ZEVFgCom1" })
            bench.region (db, 0).setTune (5);
    };

    tuneAll();
    // The file has no entries, so a change can only come from the reset: it covers the database
    // named by the extension and ZEVCm.
    ASSERT_TRUE (bench.db.loadSampleInfo (bench.tuneFile ("Tune_Default.ZEVFg", "")));
    EXPECT_EQ (bench.region ("ZEVFg", 0).tune(), 0);
    EXPECT_EQ (bench.region ("ZEVCm", 0).tune(), 0);
    EXPECT_EQ (bench.region ("ZEVFgCom1", 0).tune(), 5) << "layer databases are not reset";

    tuneAll();
    // Without an extension no main database is named, so ZEVFg keeps its 5 while ZEVCm is still
    // reset.
    ASSERT_TRUE (bench.db.loadSampleInfo (bench.tuneFile ("NoExtension", "")));
    EXPECT_EQ (bench.region ("ZEVFg", 0).tune(), 5);
    EXPECT_EQ (bench.region ("ZEVCm", 0).tune(), 0);

    tuneAll();
    auto noSampleInfo = bench.lib.folder().getChildFile ("Empty.ZEVFg");
    noSampleInfo.replaceWithText ("<INFOS><AuthorInfo Name=\"x\"/></INFOS>");
    EXPECT_TRUE (bench.db.loadSampleInfo (noSampleInfo)) << "root compared ignoring case; no SampleInfo still resets";
    EXPECT_EQ (bench.region ("ZEVFg", 0).tune(), 0);

    // One call is enough for the three refused files below, because none of them may change a
    // value.
    tuneAll();
    auto wrongRoot = bench.lib.folder().getChildFile ("Wrong.ZEVFg");
    wrongRoot.replaceWithText ("<Other/>");
    EXPECT_FALSE (bench.db.loadSampleInfo (wrongRoot));
    auto notXml = bench.lib.folder().getChildFile ("Broken.ZEVFg");
    notXml.replaceWithText ("this is not xml <");
    EXPECT_FALSE (bench.db.loadSampleInfo (notXml));
    EXPECT_FALSE (bench.db.loadSampleInfo (bench.lib.folder().getChildFile ("Missing.ZEVFg")));
    EXPECT_EQ (bench.region ("ZEVFg", 0).tune(), 5) << "a file that is not applied changes nothing";
}

TEST (SampleTuning, EntriesApplyTheirValuesConservatively)
{
    TuningBench bench;
    // A gain of 3 tells the two cases apart: afterwards 1.0 means the reset was applied, 3.0 would
    // mean the old gain survived.
    bench.region ("ZEVFg", 0).setGain (3.0f);
    const auto file = bench.tuneFile ("Entries.ZEVFg",
        "<Sample ID=\"41\" DBName=\"ZEVFg\" Articulation=\"Sus_E\" RootNote=\"40\" VelLayer=\"0\" Cycle=\"0\" Tune=\"9\"/>"
        "<Sample ID=\"42\" DBName=\"ZEVFg\" Articulation=\"Sus_E\" RootNote=\"40\" VelLayer=\"0\" Cycle=\"1\" Tune=\"-4\" Gain=\"0.25\"/>"
        "<Sample ID=\"43\" DBName=\"ZEVFg\" Articulation=\"Sus_E\" RootNote=\"41\" VelLayer=\"0\" Cycle=\"0\" Tune=\"50\"/>"
        "<Sample ID=\"44\" DBName=\"Unknown\" Articulation=\"Sus_E\" RootNote=\"40\" VelLayer=\"0\" Cycle=\"2\" Tune=\"50\"/>");
    ASSERT_TRUE (bench.db.loadSampleInfo (file));

    auto& first = bench.region ("ZEVFg", 0);
    EXPECT_EQ (first.tune(), 9);
    EXPECT_EQ (first.sampleId(), 41);
    EXPECT_FLOAT_EQ (first.gain(), 1.0f) << "no Gain keeps the gain the reset gave (never silence)";
    EXPECT_FLOAT_EQ (bench.region ("ZEVFg", 1).gain(), 0.25f);
    EXPECT_EQ (bench.region ("ZEVFg", 1).tune(), -4);
    EXPECT_EQ (bench.region ("ZEVFg", 2).tune(), 0) << "entries that match nothing are skipped";
    EXPECT_EQ (bench.region ("ZEVFgCom1", 1).tune(), -4);
}

TEST (SampleTuning, ValuesAreLimitedToTheEditorsRangesAndSpecialFilesAreRefused)
{
    TuningBench bench;
    const auto file = bench.tuneFile ("Limits.ZEVFg",
        "<Sample ID=\"1\" DBName=\"ZEVFg\" Articulation=\"Sus_E\" RootNote=\"40\" VelLayer=\"0\" Cycle=\"0\" Tune=\"100000\" Gain=\"1e30\"/>"
        "<Sample ID=\"2\" DBName=\"ZEVFg\" Articulation=\"Sus_E\" RootNote=\"40\" VelLayer=\"0\" Cycle=\"1\" Tune=\"-2147483648\" Gain=\"-5\"/>"
        "<Sample ID=\"3\" DBName=\"ZEVFg\" Articulation=\"Sus_E\" RootNote=\"40\" VelLayer=\"0\" Cycle=\"2\" Tune=\"12\" Gain=\"nan\"/>");
    ASSERT_TRUE (bench.db.loadSampleInfo (file));
    // Values out of range are moved to the nearest limit and the entry still counts: 100000
    // becomes the highest tune, the lowest int the negative limit, and a gain of -5 becomes 0.
    EXPECT_EQ (bench.region ("ZEVFg", 0).tune(), kMaxSampleTuneCents);
    EXPECT_FLOAT_EQ (bench.region ("ZEVFg", 0).gain(), kMaxSampleGain);
    EXPECT_EQ (bench.region ("ZEVFg", 1).tune(), -kMaxSampleTuneCents);
    EXPECT_FLOAT_EQ (bench.region ("ZEVFg", 1).gain(), 0.0f);
    // A limit cannot be applied to nan, because its comparisons are false, so such a gain has to
    // be sorted out separately. The 1.0 is what the reset gave.
    EXPECT_FLOAT_EQ (bench.region ("ZEVFg", 2).gain(), 1.0f) << "no number keeps the gain";

    const auto pipe = bench.lib.folder().getChildFile ("Pipe.ZEVFg");
    // Opening a pipe for reading waits until something opens it for writing. The load therefore
    // has to refuse it by its file type, before it is opened.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (bench.db.loadSampleInfo (pipe)) << "a pipe would block the load for ever";
    const auto deep = bench.lib.folder().getChildFile ("Deep.ZEVFg");
    // The Sample tags are never closed, so they nest 30000 deep, which a parser that calls itself
    // for each level would pay for in stack space.
    ASSERT_TRUE (deep.replaceWithText ("<Infos><SampleInfo>" + juce::String::repeatedString ("<Sample>", 30000) + "</SampleInfo></Infos>"));
    EXPECT_FALSE (bench.db.loadSampleInfo (deep));
    EXPECT_EQ (bench.region ("ZEVFg", 0).tune(), kMaxSampleTuneCents) << "a refused file changes nothing";
}

TEST (SampleTuning, MutatedFilesNeverCrashTheLoad)
{
    TuningBench bench;
    const auto seedFile = bench.tuneFile ("Seed.ZEVFg",
        "<Sample ID=\"1\" DBName=\"ZEVFg\" Articulation=\"Sus_E\" RootNote=\"40\" VelLayer=\"0\" Cycle=\"0\" Tune=\"10\" Gain=\"0.5\"/>"
        "<Sample ID=\"2\" DBName=\"ZEVFg\" Articulation=\"Sus_E\" RootNote=\"40\" VelLayer=\"0\" Cycle=\"1\" Tune=\"-3\" Gain=\"1.5\"/>");
    juce::MemoryBlock seed;
    ASSERT_TRUE (seedFile.loadFileAsData (seed));
    zev::test::Mutator mutator (5107);
    const int iterations = zev::test::fuzzIterations ("ZEV_TUNING_FUZZ_ITERATIONS", 1500);
    const auto file = bench.lib.folder().getChildFile ("Fuzz.ZEVFg");
    for (int i = 0; i < iterations; ++i)
    {
        const auto bytes = mutator.mutate (seed);
        // An empty mutation has no bytes to write, so the result of the write is ignored for it
        // and the load runs all the same.
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()) || bytes.getSize() == 0);
        // The result is not checked, since a changed file may rightly be accepted or refused.
        // After a refusal the values of an earlier round remain, and they must be within the
        // limits too.
        bench.db.loadSampleInfo (file);
        // The seed names only takes 0 and 1, but a mutation can change the Cycle value, so take 2
        // is checked as well.
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            const auto& r = bench.region ("ZEVFg", cycle);
            ASSERT_LE (std::abs (r.tune()), kMaxSampleTuneCents);
            // Written as two comparisons that must hold, this also fails for nan.
            ASSERT_TRUE (r.gain() >= 0.0f && r.gain() <= kMaxSampleGain);
        }
    }
}
