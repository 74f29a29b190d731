// Every Guitar Pro 3 to 5 file of the corpus is read and its notes compared with what an independent reader
// found, through the comparison that the score documents share (CorpusComparison.h lists its rules).

#include "tab/model/TabTimeline.h"
#include "tests/tab/readers/CorpusComparison.h"

TEST (GuitarProRealFiles, EveryNoteMatchesTheIndependentReading)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    zev::test::compareWithCorpus (zev::test::gpBinaryFiles(), zev::test::CorpusRules::binary());
}

TEST (GuitarProRealFiles, EveryFilePlaysItsBarsInTheIndependentReadersOrder)
{
    // The two readings differ on one layout only (visual-tests/general/alternate-endings.gp): two groups of
    // endings, each with a repeat sign of four passes, a plain bar between them and no start sign after the
    // first. We read the second repeat sign as a repeat of its own, from the bar after the first repeat; the
    // other reader plays the song from its top again.
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    juce::StringArray differing;
    int compared = 0;
    for (const auto& file : zev::test::gpCorpusFiles ({ ".gp3", ".gp4", ".gp5", ".gpx", ".gp" }))
    {
        const auto json = juce::JSON::parse (file.getSiblingFile (file.getFileName() + ".json"));
        TabSong song;
        juce::String error;
        if (! json.isObject() || ! KQTabFileReading::readTabFile (file, song, error))
            continue;
        std::vector<int> theirs;
        for (const auto& bar : *json["playbackOrder"].getArray())
            theirs.push_back ((int) bar);
        ++compared;
        if (TabTimeline::playOrder (song.measureHeaders) != theirs)
            differing.add (file.getRelativePathFrom (zev::test::gpCorpus()));
    }
    EXPECT_GT (compared, 200);
    EXPECT_EQ (differing.joinIntoString (", "), "visual-tests/general/alternate-endings.gp");
}
