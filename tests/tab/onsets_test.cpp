// The tab plays what the file says: every corpus track of a bass or of four to six strings, played by the tab
// player and written by its MIDI export, against the independent reader's notes unrolled through its play
// order and tempo map (OnsetComparison.h says which notes count and what a match is).

#include "tests/tab/OnsetComparison.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace zev::test::onsets;

constexpr double kTolerance = 0.030;

struct Row
{
    juce::String file;
    int track = 0;
    int expected = 0, played = 0, exported = 0;
    double percentPlayed() const { return expected > 0 ? 100.0 * played / expected : 100.0; }
    double percentExported() const { return expected > 0 ? 100.0 * exported / expected : 100.0; }
};

juce::String describeMissed (const std::vector<const Note*>& missed)
{
    juce::String s;
    for (size_t i = 0; i < missed.size() && i < 8; ++i)
        s << juce::String (missed[i]->seconds, 3) << "s string " << missed[i]->string << " fret " << missed[i]->fret << "; ";
    return s;
}
} // namespace

TEST (TabOnsets, EveryCorpusTrackSoundsWhereTheIndependentReaderPlacesItsNotes)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    const auto files = zev::test::gpCorpusFiles ({ ".gp3", ".gp4", ".gp5", ".gpx", ".gp" });
    const bool detail = juce::SystemStats::getEnvironmentVariable ("ZEV_ONSET_DETAIL", {}).isNotEmpty();
    std::vector<Row> rows;
    for (const auto& file : files)
    {
        const auto json = expectedJson (file);
        const auto tracks = comparedTracks (json);
        if (tracks.empty())
            continue;
        const auto name = file.getRelativePathFrom (zev::test::gpCorpus());
        SCOPED_TRACE (name);

        KQTabPlayRun run;
        auto& player = run.getPlayer();
        ASSERT_TRUE (player.loadTabFile (file.getFullPathName())) << player.getLastLoadError();
        for (const int t : tracks)
        {
            if (t >= player.getNumTracks() || ! player.selectTrack (t))
                continue;
            const auto expected = expectedNotes (json, t, (int) json["tracks"][t]["capo"]);
            if (expected.empty())
                continue;

            Row row { name, t, (int) expected.size() };
            juce::MidiFile midi;
            player.exportToFile (0, &midi);
            const auto open = player.getPlayedOpenStrings();

            KQTabPlayRun::Options options;
            options.sampleRate = 8000.0;
            options.maxSamples = 8000LL * 60 * 30;
            run.play (options);

            std::vector<const Note*> missedPlayed, missedExported;
            row.played = countMatches (expected, playedNotes (run, options.sampleRate), kTolerance, nullptr, &missedPlayed);
            row.exported = countMatches (expected, exportedNotes (midi), kTolerance, &open, &missedExported);
            if (detail && (row.played < row.expected || row.exported < row.expected))
                std::cout << name << " track " << t << " missed by the player: " << describeMissed (missedPlayed)
                          << "\n    by the export: " << describeMissed (missedExported) << "\n";
            rows.push_back (row);
            player.seekTo (0, 0);
        }
    }
    ASSERT_FALSE (rows.empty());

    juce::String table ("| file | track | notes | player | export |\n|---|---|---|---|---|\n");
    int expected = 0, played = 0, exported = 0;
    for (const auto& r : rows)
    {
        table << "| `" << r.file << "` | " << r.track << " | " << r.expected << " | " << juce::String (r.percentPlayed(), 1)
              << " % | " << juce::String (r.percentExported(), 1) << " % |\n";
        expected += r.expected;
        played += r.played;
        exported += r.exported;
    }
    table << "| all | | " << expected << " | " << juce::String (100.0 * played / expected, 2) << " % | "
          << juce::String (100.0 * exported / expected, 2) << " % |\n";
    std::cout << table;
    const auto out = juce::SystemStats::getEnvironmentVariable ("ZEV_ONSET_TABLE", {});
    if (out.isNotEmpty())
        juce::File (out).replaceWithText (table);

    EXPECT_GE (100.0 * played / expected, 98.0);
    EXPECT_GE (100.0 * exported / expected, 98.0);
}
