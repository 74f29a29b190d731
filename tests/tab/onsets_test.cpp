// The tab plays what the file says: every corpus track of a bass or of four to six strings, played by the tab
// player and written by its MIDI export, against the independent reader's notes unrolled through its play
// order and tempo map (OnsetComparison.h says which notes count and what a match is). Every file reaches 98 %
// of its notes within 30 ms but those listed below, each with what keeps it under; ZEV_ONSET_TABLE=FILE writes
// the table of every track, ZEV_ONSET_DETAIL=1 prints the notes missed.

#include "tests/tab/OnsetComparison.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace
{
using namespace zev::test::onsets;

constexpr double kTolerance = 0.030;

/** The files where fewer than 98 % of the notes match, each for what it holds; every other file must reach it. */
const std::map<juce::String, const char*> kKnownBelow = {
    // A grace note sounds on the beat and its note after the grace's length (a sixty-fourth at 120 BPM is
    // 31 ms); the other reader places the grace before the beat. The export leaves grace notes out.
    { "guitarpro3/grace.gp3", "grace" }, { "guitarpro4/grace.gp4", "grace" }, { "guitarpro5/grace.gp5", "grace" },
    { "guitarpro6/grace.gpx", "grace" }, { "guitarpro7/grace.gp", "grace" },
    { "visual-tests/special-notes/grace-notes.gp", "grace" },
    { "visual-tests/special-notes/grace-notes-advanced.gp", "grace" },
    // A slide into a note starts on the fret next to it; the note itself follows.
    { "guitarpro4/slides.gp4", "slide in" }, { "guitarpro5/slides.gp5", "slide in" }, { "guitarpro6/slides.gpx", "slide in" },
    { "guitarpro7/slides.gp", "slide in" }, { "visual-tests/effects-and-annotations/slides.gp", "slide in" },
    // A natural harmonic at a fret that has none is no note of the export.
    { "guitarpro3/harmonics.gp3", "harmonic" }, { "guitarpro4/harmonics.gp4", "harmonic" },
    { "guitarpro5/harmonics.gp5", "harmonic" }, { "guitarpro6/harmonics.gpx", "harmonic" },
    { "guitarpro7/harmonics.gp", "harmonic" },
    // A 4/4 bar of ten quarter notes: a bar lasts its time signature, and the beats past its end sound at its
    // end; the other reader lets them run on over the next bars. And one grace, one slide, one harmonic.
    { "guitarpro3/effects.gp3", "overfull bar" }, { "guitarpro4/effects.gp4", "overfull bar" },
    { "guitarpro5/effects.gp5", "overfull bar" }, { "guitarpro6/effects.gpx", "overfull bar" },
    { "guitarpro7/effects.gp", "overfull bar" },
    // 3/4 bars of three whole-note triplets (eight quarter notes).
    { "visual-tests/effects-and-annotations/tuplets.gp", "overfull bar" },
    // Swung eighths: the second of a pair comes three quarters of the pair in; the other reader's notes stand
    // where the score writes them (its own playback swings them).
    { "visual-tests/effects-and-annotations/triplet-feel.gp", "triplet feel" },
    // Two groups of endings, each with a repeat sign, and a plain bar between (see the play-order test).
    { "visual-tests/general/alternate-endings.gp", "play order" },
};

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
    for (size_t i = 0; i < missed.size() && i < 64; ++i)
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

    // File by file, its tracks together.
    std::map<juce::String, Row> byFile;
    for (const auto& r : rows)
    {
        auto& f = byFile[r.file];
        f.expected += r.expected;
        f.played += r.played;
        f.exported += r.exported;
    }
    for (const auto& [name, f] : byFile)
    {
        const bool below = f.percentPlayed() < 98.0 || f.percentExported() < 98.0;
        const auto known = kKnownBelow.find (name);
        if (known == kKnownBelow.end())
            EXPECT_FALSE (below) << name << ": " << f.percentPlayed() << " % played, " << f.percentExported() << " % exported";
        else if (! below)
            std::cout << name << " reaches 98 % now (listed for: " << known->second << ")\n";
    }
}
