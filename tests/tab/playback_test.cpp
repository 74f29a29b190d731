// Small Guitar Pro files played by the tab player and written by its MIDI export: tempo changes at a bar and
// inside one, both voices of a bar, a short bar, repeats and jumps read from the file, and "T-Sync Toggle".

#include "tab/KQTabMidiConverter.h"
#include "tab/KQTabPlayRun.h"
#include "tab/readers/KQTabFileReading.h"
#include "tests/support/GuitarProWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using zev::test::GpBeat;
using zev::test::GpSong;
using zev::test::writeGuitarPro;

namespace
{
struct Onset
{
    double seconds;
    int string;   // 1 the highest
    int fret;
    bool operator== (const Onset& o) const { return std::abs (seconds - o.seconds) < 0.0005 && string == o.string && fret == o.fret; }
};

std::ostream& operator<< (std::ostream& os, const Onset& o)
{
    return os << "{" << o.seconds << " s, string " << o.string << ", fret " << o.fret << "}";
}

std::unique_ptr<TabSong> readSong (const GpSong& gp)
{
    const auto bytes = writeGuitarPro (gp);
    auto song = std::make_unique<TabSong>();
    juce::String error;
    EXPECT_TRUE (KQTabFileReading::readGuitarPro (bytes.data(), bytes.size(), *song, error)) << error;
    return song;
}

/** The note-ons of a run, in seconds. */
std::vector<Onset> played (KQTabPlayRun& run, std::unique_ptr<TabSong> song, KQTabPlayRun::Options options = {})
{
    run.getPlayer().setSong (std::move (song));
    run.play (options);
    std::vector<Onset> out;
    for (const auto& e : run.getEvents())
        if (e.kind == KQTabPlayRun::Event::Kind::noteOn)
            out.push_back ({ (double) e.sample / options.sampleRate, 4 - e.a, e.b });
    return out;
}

struct Exported
{
    std::vector<Onset> notes;                    // fret from the pitch on the instrument's open strings
    std::vector<std::pair<double, double>> tempi; // tick, BPM
};

Exported exported (std::unique_ptr<TabSong> song)
{
    KQTabPlayRun run;
    run.getPlayer().setSong (std::move (song));
    juce::MidiFile midi;
    EXPECT_FALSE (run.getPlayer().exportToFile (0, &midi).isEmpty());
    Exported out;
    for (const auto* e : *midi.getTrack (0))
        if (e->message.isTempoMetaEvent())
            out.tempi.push_back ({ e->message.getTimeStamp(), 60.0 / e->message.getTempoSecondsPerQuarterNote() });
    const auto open = run.getPlayer().getPlayedOpenStrings();
    midi.convertTimestampTicksToSeconds();
    std::vector<int> selected;   // the string selects not yet taken, each before its note
    for (const auto* e : *midi.getTrack (0))
    {
        const auto& m = e->message;
        if (m.isNoteOn() && m.getNoteNumber() >= 100 && m.getNoteNumber() <= 103)
            selected.push_back (104 - m.getNoteNumber());
        else if (m.isNoteOn() && m.getNoteNumber() >= 30 && m.getNoteNumber() < 89 && ! selected.empty())
        {
            const int string = selected.front();
            selected.erase (selected.begin());
            out.notes.push_back ({ m.getTimeStamp(), string, m.getNoteNumber() - open[(size_t) (4 - string)] });
        }
    }
    return out;
}

std::vector<GpBeat> quarters (int string, std::initializer_list<int> frets)
{
    std::vector<GpBeat> out;
    for (const int f : frets)
        out.push_back ({ 0, { { string, f } } });
    return out;
}
} // namespace

TEST (TabPlayback, TempoChangesAtABarAndInsideABarMoveTheBeatsThatFollow)
{
    // Bar 0 at 120; bar 1 changes to 60 on its first beat; bar 2 back to 120 on its third.
    for (const int version : { 3, 4, 5 })
    {
        SCOPED_TRACE (version);
        GpSong gp;
        gp.version = version;
        gp.measures = 3;
        gp.beats = [] (int m, int)
        {
            auto beats = quarters (1, { 0, 1, 2, 3 });
            if (m == 1)
                beats[0].tempo = 60;
            if (m == 2)
                beats[2].tempo = 120;
            return beats;
        };
        const std::vector<double> at = { 0, 0.5, 1, 1.5, 2, 3, 4, 5, 6, 7, 8, 8.5 };

        KQTabPlayRun run;
        const auto onsets = played (run, readSong (gp));
        ASSERT_EQ (onsets.size(), at.size());
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR (onsets[i].seconds, at[i], 0.0005) << "note " << i;
        EXPECT_DOUBLE_EQ (run.getPlayer().getSongSeconds(), 9.0);

        const auto file = exported (readSong (gp));
        ASSERT_EQ (file.notes.size(), at.size());
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR (file.notes[i].seconds, at[i], 0.002) << "exported note " << i;
        EXPECT_EQ (file.tempi, (std::vector<std::pair<double, double>> { { 0, 120 }, { 1920, 60 }, { 4800, 120 } }))
            << "at 480 ticks a quarter note";
    }
}

TEST (TabPlayback, TheTempoSyncScalesTheHostsTempoByTheFilesChanges)
{
    // The file: bar 0 at 120, bar 1 at 60. With the sync the host's 90 BPM stands for the tempo where playing
    // starts and the change halves it; without, the file's tempi play as written whatever the host's.
    GpSong gp;
    gp.measures = 2;
    gp.beats = [] (int m, int)
    {
        auto beats = quarters (1, { 0, 1, 2, 3 });
        beats[0].tempo = m == 1 ? 60 : 0;
        return beats;
    };
    const struct { bool sync; std::vector<double> at; } cases[] = {
        { true, { 0, 2 / 3.0, 4 / 3.0, 2, 8 / 3.0, 4, 16 / 3.0, 20 / 3.0 } },
        { false, { 0, 0.5, 1, 1.5, 2, 3, 4, 5 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sync ? "sync" : "no sync");
        KQTabPlayRun run;
        KQTabPlayRun::Options options;
        options.bpm = 90.0;
        options.tempoSync = c.sync;
        const auto onsets = played (run, readSong (gp), options);
        ASSERT_EQ (onsets.size(), c.at.size());
        for (size_t i = 0; i < c.at.size(); ++i)
            EXPECT_NEAR (onsets[i].seconds, c.at[i], 0.0005) << "note " << i;
    }
}

TEST (TabPlayback, BothVoicesOfABarSoundAtTheirOwnPlaces)
{
    // Voice 1: two halves on string 1; voice 2: a quarter, a dotted half on string 4, and a second bar of
    // voice 1 alone: the first voice's beats stay where its own durations put them.
    GpSong gp;
    gp.measures = 2;
    gp.beats = [] (int m, int) { return m == 0 ? std::vector<GpBeat> { { -1, { { 1, 1 } } }, { -1, { { 1, 2 } } } } : quarters (1, { 9 }); };
    gp.secondVoice = [] (int m, int)
    {
        if (m != 0)
            return std::vector<GpBeat>();
        GpBeat dotted { -1, { { 4, 6 } } };
        dotted.dotted = true;
        return std::vector<GpBeat> { { 0, { { 4, 5 } } }, dotted };
    };
    const std::vector<Onset> expected = { { 0, 1, 1 }, { 0, 4, 5 }, { 0.5, 4, 6 }, { 1, 1, 2 }, { 2, 1, 9 } };

    auto song = readSong (gp);
    ASSERT_EQ (song->tracks[0].measures[0].beats.size(), 3u) << "beats at 0 (both voices), 1 and 2 quarters";
    KQTabPlayRun run;
    auto onsets = played (run, std::move (song));
    std::stable_sort (onsets.begin(), onsets.end(), [] (const Onset& a, const Onset& b) { return a.seconds < b.seconds; });
    EXPECT_EQ (onsets, expected);

    // The second voice's dotted half ends at the bar's end, its quarter where the dotted half starts.
    std::vector<std::pair<double, int>> offs;
    for (const auto& e : run.getEvents())
        if (e.kind == KQTabPlayRun::Event::Kind::noteOff && e.a == 0)
            offs.push_back ({ (double) e.sample / 48000.0, e.b });
    EXPECT_EQ (offs, (std::vector<std::pair<double, int>> { { 0.5, 5 }, { 2.0, 6 } }));

    const auto file = exported (readSong (gp));
    auto notes = file.notes;
    std::stable_sort (notes.begin(), notes.end(), [] (const Onset& a, const Onset& b) { return a.seconds < b.seconds; });
    ASSERT_EQ (notes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR (notes[i].seconds, expected[i].seconds, 0.002) << "exported note " << i;
        EXPECT_EQ (notes[i].string, expected[i].string) << "exported note " << i;
        EXPECT_EQ (notes[i].fret, expected[i].fret) << "exported note " << i;
    }
}

TEST (TabPlayback, AShortBarLastsItsTimeSignature)
{
    // A 4/4 bar of one quarter note, then a bar of two: the next bar starts four quarter notes in.
    GpSong gp;
    gp.measures = 2;
    gp.beats = [] (int m, int) { return m == 0 ? quarters (2, { 3 }) : quarters (2, { 4, 5 }); };
    KQTabPlayRun run;
    const auto onsets = played (run, readSong (gp));
    EXPECT_EQ (onsets, (std::vector<Onset> { { 0, 2, 3 }, { 2, 2, 4 }, { 2.5, 2, 5 } }));
    const auto file = exported (readSong (gp));
    ASSERT_EQ (file.notes.size(), 3u);
    EXPECT_NEAR (file.notes[1].seconds, 2.0, 0.002);
}

TEST (TabPlayback, RepeatsEndingsAndJumpsReadFromTheFileSetThePlayOrder)
{
    // Bar 0 (segno) opens a repeat; bar 1 is ending 1 and closes it; bar 2 is ending 2 with "Da Coda";
    // bar 3 "D.S. al Coda"; bar 4 the coda. Each bar plays its own fret.
    GpSong gp;
    gp.measures = 5;
    gp.beats = [] (int m, int) { return quarters (1, { m, m, m, m }); };
    gp.header = [] (zev::test::GpBytes& out, int m)
    {
        const int flags = (m == 0 ? 0x03 | 0x04 : 0) | (m == 1 ? 0x08 : 0) | (m == 1 || m == 2 ? 0x10 : 0);
        out.u8 (flags);
        if (m == 0)
        {
            out.i8 (4);
            out.i8 (4);
        }
        if (m == 1)
            out.i8 (2);                               // played twice
        if (flags & 0x03)
            out.zeros (4);                            // beams
        if (flags & 0x10)
            out.u8 (m == 1 ? 1 : 2);                  // the ending's number as a bit
        else
            out.u8 (0);
        out.i8 (0);                                   // triplet feel
    };
    gp.directions = { { 2, 1 }, { 10, 4 }, { 17, 3 }, { 0, 5 } };   // segno, D.S. al Coda, Da Coda, coda

    auto song = readSong (gp);
    EXPECT_EQ (song->measureHeaders[0].directions, TabDirection::segno);
    EXPECT_EQ (song->measureHeaders[2].directions, TabDirection::daCoda);
    EXPECT_EQ (song->measureHeaders[3].directions, TabDirection::daSegnoAlCoda);
    EXPECT_EQ (song->measureHeaders[4].directions, TabDirection::coda);

    KQTabPlayRun run;
    std::vector<int> bars;
    for (const auto& o : played (run, std::move (song)))
        if (bars.empty() || o.fret != bars.back())
            bars.push_back (o.fret);
    EXPECT_EQ (bars, (std::vector<int> { 0, 1, 0, 2, 3, 0, 2, 4 }));
    EXPECT_DOUBLE_EQ (run.getPlayer().getSongSeconds(), 8 * 2.0) << "eight bars of 4/4 at 120";

    std::vector<int> exportedBars;
    for (const auto& o : exported (readSong (gp)).notes)
        if ((exportedBars.empty() || o.fret != exportedBars.back()))
            exportedBars.push_back (o.fret);
    EXPECT_EQ (exportedBars, bars);
}
