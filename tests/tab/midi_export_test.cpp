// The tab's MIDI conversion and export: the conversion's timing, key switches, strokes, bends and ties; the
// file's tempo and time-signature bytes; where files go, and what a failed or empty export says.

#include "core/base/MusicHelpers.h"
#include "tab/KQTabMidiConverter.h"
#include "tab/KQTabPlayRun.h"
#include "tests/tab/readers/TabCorpus.h"

#include "tests/tab/TabBeatFixtures.h"

#include <gtest/gtest.h>

namespace
{
using zev::test::makeBeat;
using zev::test::makeNote;

// Builds a one-track song of a single bar. The bar's header is stored twice, in the song's list
// and in the measure itself, as independent copies, so a test that changes the metre has to choose
// which copy to change, or change both. An empty list of beats gives a bar with no beats at all,
// which is not the same as a bar holding one rest.
std::unique_ptr<TabSong> songOf (std::vector<TabBeat> beats, const juce::String& title = "tSong", int tempo = 120)
{
    auto song = std::make_unique<TabSong>();
    song->title = title;
    song->tempo = tempo;
    TabTrack track;
    // String 1 is the highest: the four get 43, 38, 33 and 28.
    for (int s = 1; s <= 4; ++s)
        track.strings.push_back ({ s, 43 - 5 * (s - 1) });
    TabMeasure measure;
    // Only the denominator is set; the numerator keeps its default, which the tests below rely on
    // being 4.
    measure.header.timeSignature.denominator.value = 4;
    measure.beats = std::move (beats);
    song->measureHeaders.push_back (measure.header);
    track.measures.push_back (measure);
    song->tracks.push_back (track);
    return song;
}

// One note-on or note-off, timed in the sequence's own ticks, 480 to the quarter.
struct Timed
{
    double tick;
    int note;
    bool on;
};

/** The note messages of a sequence, in order, without the string selects (100 to 103). */
std::vector<Timed> notesOf (const juce::MidiMessageSequence& seq, bool withSelects = false)
{
    std::vector<Timed> out;
    for (const auto* e : seq)
        if (e->message.isNoteOnOrOff() && (withSelects || e->message.getNoteNumber() < 100))
            out.push_back ({ e->message.getTimeStamp(), e->message.getNoteNumber(), e->message.isNoteOn() });
    return out;
}

// Converts the first track without writing a file. The pitches the tests expect come from the open
// strings passed here, lowest first, and not from the track's own string values: string 2 at fret
// 5 is 50 + 5 = 55.
juce::MidiMessageSequence convert (KQTabPlayRun& run, std::unique_ptr<TabSong> song)
{
    run.getPlayer().setSong (std::move (song));
    // The player owns the song from here on, so it is read back from the player; the converter,
    // the timeline and the player then all refer to the same song. The run keeps it afterwards,
    // and a test can go on to play what it has just converted.
    const auto* s = run.getPlayer().getSong();
    KQTabMidiConverter converter (*s, s->tracks[0], *run.getPlayer().getTimeline(), run.getPlayer(), { 40, 45, 50, 55 }, 0, 2);
    converter.convertTrack();
    return converter.getSequence();
}

// Reads the exported file back while the run is still alive, because a player deletes its files
// when it goes. A failed export returns an empty path, nothing is loaded and the block stays
// empty, which a caller can detect by its size.
juce::MemoryBlock exportBytes (KQTabPlayRun& run, std::unique_ptr<TabSong> song)
{
    run.getPlayer().setSong (std::move (song));
    juce::MemoryBlock bytes;
    juce::File (run.getPlayer().exportToFile (0, nullptr)).loadFileAsData (bytes);
    return bytes;
}

// Looks for the bytes anywhere in the block, in order and without gaps. A match shows that an
// event is present, not where it stands or how often it occurs.
bool contains (const juce::MemoryBlock& block, std::initializer_list<int> pattern)
{
    std::vector<char> p;
    // Both sides are compared as char, so a value such as 0xff matches its byte even where char is
    // signed.
    for (int b : pattern)
        p.push_back ((char) b);
    const auto* d = static_cast<const char*> (block.getData());
    return std::search (d, d + block.getSize(), p.begin(), p.end()) != d + block.getSize();
}
} // namespace

TEST (TabMidiConversion, BeatsStartAfterTheirStringSelectsAndAddUpTheirLengths)
{
    KQTabPlayRun run;
    const auto seq = convert (run, songOf ({ makeBeat ({ makeNote (4, 3) }), makeBeat ({ makeNote (2, 5) }, 8),
                                             makeBeat ({ makeNote (1, 0) }) }));
    // The first beat: its key switch (24) and string select (string 4: 100) at tick 0, its note (the open string 40 + 3: the note a fret-3 event sounds)
    // at tick 1; the next beats at 480 and 720.
    std::vector<std::pair<double, int>> ons;
    for (const auto& n : notesOf (seq, true))
        if (n.on)
            ons.push_back ({ n.tick, n.note });
    // A string select is 104 minus the string and comes one tick before its note: string 2 sends
    // 102 at 479 for the note at 480. Nothing can precede tick 0, so there the select stays at 0
    // and the note moves to 1. The key switch is not sent again while the articulation stays the
    // same.
    const std::vector<std::pair<double, int>> expected = {
        { 0, 24 }, { 0, 100 }, { 1, 43 }, { 479, 102 }, { 480, 55 }, { 719, 103 }, { 720, 55 },
    };
    EXPECT_EQ (ons, expected);
}

TEST (TabMidiConversion, KeySwitchesStrokesBendsAndTies)
{
    {
        SCOPED_TRACE ("hammer, hammer, plain, plain");
        KQTabPlayRun run;
        auto h = makeNote (3, 2);
        h.effect.hammer = true;
        const auto seq = convert (run, songOf ({ makeBeat ({ h }), makeBeat ({ h }), makeBeat ({ makeNote (3, 2) }),
                                                 makeBeat ({ makeNote (3, 2) }) }));
        std::vector<std::pair<double, int>> switches;
        for (const auto& n : notesOf (seq))
            if (n.on && n.note >= 24 && n.note <= 29)
                switches.push_back ({ n.tick, n.note });
        // The beats start at 0, 480, 960 and 1440, and a switch comes one tick early. The second
        // hammered beat sends none at 479. The third is plain but follows a hammered beat, and
        // still gets 29, at 959; 24 comes only before the fourth.
        EXPECT_EQ (switches, (std::vector<std::pair<double, int>> { { 0, 29 }, { 959, 29 }, { 1439, 24 } }));
    }
    {
        SCOPED_TRACE ("down stroke");
        KQTabPlayRun run;
        auto beat = makeBeat ({ makeNote (1, 0), makeNote (4, 0) });
        beat.strokeDirection = 2;
        beat.strokeDuration = 32;
        const auto seq = convert (run, songOf ({ beat }));
        std::vector<std::pair<double, int>> ons;
        for (const auto& n : notesOf (seq))
            if (n.on && n.note > 29)
                ons.push_back ({ n.tick, n.note });
        // The lowest string sounds first although the beat lists it last; the highest follows 32
        // ticks later, at 1 + 32 = 33.
        EXPECT_EQ (ons, (std::vector<std::pair<double, int>> { { 1, 40 }, { 33, 55 } }));
    }
    {
        SCOPED_TRACE ("bend 0 to 2 with range 2");
        KQTabPlayRun run;
        auto n = makeNote (2, 5);
        n.effect.bend = true;
        n.effect.bendPoints = { { 0, 0 }, { 1200, 2 } };
        const auto seq = convert (run, songOf ({ makeBeat ({ n }) }));
        std::vector<int> bends;
        for (const auto* e : seq)
            if (e->message.isPitchWheel())
                bends.push_back (e->message.getPitchWheelValue());
        // Fatal on a mismatch, because fixed indices are read below. The 151 values are 150 steps
        // of the curve and one final return to the centre.
        ASSERT_EQ (bends.size(), 151u);
        EXPECT_EQ (bends.front(), 8192);
        // The curve is 3 to the power x, minus 1, which rises from 0 to 2 as x goes from 0 to 1.
        // Step 75 of 150 is x = 0.5: 0.732 * 2048 is 1499 after truncation, so the wheel stands at
        // 9691. A straight line would give 10240 here.
        EXPECT_EQ (bends[75], 8192 + (int) ((std::pow (3.0, 0.5) - 1.0) * 4096 / 2));
        // The last value is left out, since it drops back to the centre and would break the rising
        // order.
        for (size_t i = 1; i + 1 < bends.size(); ++i)
            EXPECT_GE (bends[i], bends[i - 1]);
        // Step 149 is x = 149/150, just short of the full bend at 8192 + 4096 = 12288.
        EXPECT_LT (bends[149], 8192 + 4096);
        EXPECT_EQ (bends.back(), 8192) << "centred at the note's end";
    }
    {
        SCOPED_TRACE ("a tie sounds once");
        KQTabPlayRun run;
        auto first = makeNote (3, 7);
        // A tie is marked at both ends: the first note says it continues, the second that it is a
        // continuation.
        first.continuedByTie = true;
        auto second = makeNote (3, 7);
        second.tied = true;
        auto song = songOf ({ makeBeat ({ first }), makeBeat ({ second }) });
        // Two quarters fill a 2/4 bar exactly, so no empty time follows the tie.
        song->tracks[0].measures[0].header.timeSignature.numerator = 2;
        const auto seq = convert (run, std::move (song));
        std::vector<Timed> sounding;
        for (const auto& n : notesOf (seq))
            if (n.note > 29)
                sounding.push_back (n);
        ASSERT_EQ (sounding.size(), 2u);
        EXPECT_TRUE (sounding[0].on);
        EXPECT_FALSE (sounding[1].on);
        // The one note-off belongs to the end of the second beat: two quarters are 960 ticks, and
        // the note is released 2 ticks before that.
        EXPECT_EQ (sounding[1].tick, 960.0 - 2.0);
    }
}

TEST (TabMidiExport, TheFileHoldsTheSongsTempoAndTimeSignature)
{
    // The tempo is stored as microseconds per quarter in three bytes: 60000000 / 120 = 500000 is
    // 07 a1 20, and 90 gives 666666, truncated, 0a 2c 2a. A tempo of 0 is written as 120. The
    // signature holds the denominator as a power of two, so 8 becomes 3 and 16 becomes 4.
    const struct { int tempo, numerator, denominator; std::initializer_list<int> tempoBytes, signatureBytes; } cases[] = {
        { 120, 4, 4, { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }, { 0xff, 0x58, 0x04, 4, 2, 1, 0x60 } },
        { 90, 3, 4, { 0xff, 0x51, 0x03, 0x0a, 0x2c, 0x2a }, { 0xff, 0x58, 0x04, 3, 2, 1, 0x60 } },
        { 120, 6, 8, { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }, { 0xff, 0x58, 0x04, 6, 3, 1, 0x60 } },
        { 0, 7, 16, { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }, { 0xff, 0x58, 0x04, 7, 4, 1, 0x60 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numerator) + "/" + juce::String (c.denominator) + " at " + juce::String (c.tempo));
        KQTabPlayRun run;
        auto song = songOf ({ makeBeat ({ makeNote (4, 0) }) }, "tSong", c.tempo);
        // Only the song's header list is changed; the measure's own copy keeps 4/4, so the
        // signature bytes expected follow the list.
        song->measureHeaders[0].timeSignature.numerator = c.numerator;
        song->measureHeaders[0].timeSignature.denominator.value = c.denominator;
        const auto bytes = exportBytes (run, std::move (song));
        // A MIDI header chunk alone takes 14 bytes, so a file with any track data is longer. This
        // also stops the case when the export failed and the block is empty.
        ASSERT_GT (bytes.getSize(), 14u);
        // Header length 6, format 1, one track, and 0x01e0 = 480 ticks to the quarter.
        EXPECT_TRUE (contains (bytes, { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xe0 }));
        EXPECT_TRUE (contains (bytes, c.tempoBytes));
        EXPECT_TRUE (contains (bytes, c.signatureBytes));
    }
}

TEST (TabMidiExport, TheMetreChangesWhereThePlayOrderChangesIt)
{
    // 4/4, then a repeated 3/4 bar, then 4/4: the metre at 0, at the 3/4 bar's one start and back after it.
    auto song = songOf ({ makeBeat ({ makeNote (4, 0) }, 1) });
    auto& measures = song->tracks[0].measures;
    measures.resize (3, measures.front());
    measures[1].header.timeSignature.numerator = 3;
    measures[1].header.repeatOpen = true;
    // One repeat, so the bar is played twice in all.
    measures[1].header.repeatClose = 1;
    measures[1].beats = { makeBeat ({ makeNote (4, 1) }, 2), makeBeat ({ makeNote (4, 2) }) };
    // The song's list is rebuilt from the measures so that both copies of each header agree on
    // metre and repeats.
    song->measureHeaders.clear();
    for (const auto& m : measures)
        song->measureHeaders.push_back (m.header);

    KQTabPlayRun run;
    run.getPlayer().setSong (std::move (song));
    juce::MidiFile midi;
    ASSERT_FALSE (run.getPlayer().exportToFile (0, &midi).isEmpty());
    std::vector<std::pair<double, int>> metres;
    for (const auto* e : *midi.getTrack (0))
        if (e->message.isTimeSignatureMetaEvent())
        {
            int numerator = 0, denominator = 0;
            e->message.getTimeSignatureInfo (numerator, denominator);
            metres.push_back ({ e->message.getTimeStamp(), numerator });
        }
    // The whole note ends at 1920. The 3/4 bar lasts 960 + 480 = 1440 ticks and is played twice,
    // so 4/4 returns at 1920 + 2880 = 4800. The second pass keeps the metre and adds no event.
    EXPECT_EQ (metres, (std::vector<std::pair<double, int>> { { 0, 4 }, { 1920, 3 }, { 1920 + 2 * 1440, 4 } }));
}

TEST (TabMidiExport, FilesStayInThePlayersOwnFolderAndFailuresSaySo)
{
    KQTabPlayRun none;
    EXPECT_TRUE (none.getPlayer().exportToFile (0, nullptr).isEmpty()) << "no song";

    KQTabPlayRun rests;
    // One bar with an empty beat list.
    rests.getPlayer().setSong (songOf ({}));
    juce::MidiFile untouched;
    EXPECT_TRUE (rests.getPlayer().exportToFile (0, &untouched).isEmpty()) << "a track without beats converts to nothing";
    EXPECT_EQ (untouched.getNumTracks(), 0);

    juce::String firstPath;
    {
        // Held by pointer so that this player can be destroyed while the other lives on. Both
        // songs share one title, so the two exports would collide if the title alone decided the
        // path.
        auto a = std::make_unique<KQTabPlayRun>();
        KQTabPlayRun b;
        a->getPlayer().setSong (songOf ({ makeBeat ({ makeNote (4, 0) }) }, "t../../Same/Name"));
        b.getPlayer().setSong (songOf ({ makeBeat ({ makeNote (4, 1) }) }, "t../../Same/Name"));
        firstPath = a->getPlayer().exportToFile (0, nullptr);
        const juce::File second (b.getPlayer().exportToFile (0, nullptr));
        ASSERT_TRUE (juce::File (firstPath).existsAsFile());
        ASSERT_TRUE (second.existsAsFile());
        EXPECT_NE (juce::File (firstPath), second);
        // The title contains parent-directory steps; the file must still land directly in the
        // export folder.
        EXPECT_EQ (juce::File (firstPath).getParentDirectory(), a->getPlayer().getExportFolder()) << "a legal name inside the folder";

        juce::MidiFile riff;
        // Given a MidiFile to fill, the export returns a display name instead of a path: the title
        // without its first character, slashes and dots kept.
        EXPECT_EQ (b.getPlayer().exportToFile (0, &riff), "../../Same/Name");
        EXPECT_EQ (riff.getNumTracks(), 1);
        EXPECT_EQ (riff.getTimeFormat(), 480);

        a.reset();
        EXPECT_FALSE (juce::File (firstPath).exists()) << "a player takes its files with it";
        EXPECT_TRUE (second.existsAsFile()) << "and leaves another instance's alone";

        // A folder that cannot be made: the export says it failed instead of offering a path.
        KQTabPlayRun c;
        c.getPlayer().setSong (songOf ({ makeBeat ({ makeNote (4, 0) }) }));
        const auto folder = c.getPlayer().getExportFolder();
        folder.getParentDirectory().createDirectory();
        // A plain file now occupies the folder's path, so no directory can be made there. Its
        // parent has to exist first or this write would fail too.
        ASSERT_TRUE (folder.replaceWithText ("in the way"));
        juce::MidiFile kept;
        EXPECT_TRUE (c.getPlayer().exportToFile (0, nullptr).isEmpty());
        // Asking for the MidiFile fails in the same way, and the caller's object is left as it
        // was.
        EXPECT_TRUE (c.getPlayer().exportToFile (0, &kept).isEmpty());
        EXPECT_EQ (kept.getNumTracks(), 0);
        // Removes the blocking file, which the test made itself.
        folder.deleteFile();
    }
}

TEST (TabMidiExport, BarsWithoutNotesLastTheirTimeSignatureInTheFileAndInPlay)
{
    // A bar of one rest, a bar without beats, a 3/4 bar of one empty beat, then a note: 4 + 4 + 3 quarters.
    auto song = songOf ({ makeBeat ({}) });
    auto& measures = song->tracks[0].measures;
    measures.resize (4, measures.front());
    measures[1].beats.clear();
    measures[2].header.timeSignature.numerator = 3;
    measures[3].beats = { makeBeat ({ makeNote (2, 1) }) };
    // The song's list needs one header for each measure, with the 3/4 bar in the same place.
    song->measureHeaders.resize (4, song->measureHeaders.front());
    song->measureHeaders[2] = measures[2].header;

    KQTabPlayRun run;
    const auto seq = convert (run, std::make_unique<TabSong> (*song));
    std::vector<double> starts;
    for (const auto& n : notesOf (seq))
        if (n.on && n.note == 51)
            starts.push_back (n.tick);
    // String 2 at fret 1 is 50 + 1 = 51. The first bar lasts four quarters although its only rest
    // is a quarter long, so the note starts at 11 * 480 = 5280.
    EXPECT_EQ (starts, std::vector<double> { 11 * 480.0 });

    // Plays the song that convert left in this run's player, so the file and the playback are
    // checked on the same bars.
    run.play ({});
    std::vector<std::int64_t> played;
    for (const auto& e : run.getEvents())
        if (e.kind == KQTabPlayRun::Event::Kind::noteOn)
            played.push_back (e.sample);
    ASSERT_EQ (played.size(), 1u);
    // A quarter is 24000 samples, which puts the note at 264000, give or take one sample.
    EXPECT_NEAR ((double) played.front(), 11 * 24000.0, 1.0) << "at 120 BPM and 48 kHz";
}

TEST (TabMidiExport, ACorpusTrackHoldsTheNotesThePlayerPlaysWhereItPlaysThem)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    // A track tuned a whole step down; a bass that sits out its first sixteen bars (one empty beat each) under
    // tempo changes; a track through repeats with endings and a D.C. al Fine.
    const struct { const char* file; int track; int tempi; } cases[] = {
        { "guitarpro5/serenade.gp5", 2, 2 },
        { "guitarpro5/canon.gp5", 7, 22 },
        { "guitarpro8/timer.gp", 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = zev::test::gpCorpus().getChildFile (c.file);
        if (! file.existsAsFile())
        {
            GTEST_SKIP() << "corpus file missing";
        }

        KQTabPlayRun run;
        auto& player = run.getPlayer();
        ASSERT_TRUE (player.loadTabFile (file.getFullPathName()));
        ASSERT_TRUE (player.selectTrack (c.track));
        juce::MidiFile midi;
        ASSERT_FALSE (player.exportToFile (0, &midi).isEmpty());
        KQTabPlayRun::Options options;
        options.sampleRate = 48000.0;
        run.play (options);

        struct Note
        {
            double seconds;
            int pitch;
        };
        std::vector<Note> exported, played;
        int tempoEvents = 0;
        // Counted from the meta events; a track that never changes tempo still has one, for its
        // start.
        for (const auto* e : *midi.getTrack (0))
            tempoEvents += e->message.isTempoMetaEvent() ? 1 : 0;
        // From here on the time stamps are seconds, which is what the played notes and the song's
        // length are compared in.
        midi.convertTimestampTicksToSeconds();
        for (const auto* e : *midi.getTrack (0))
        {
            const auto& m = e->message;
            const int n = m.getNoteNumber();
            // Leaves out the key switches (24 to 29) and the string selects (100 to 103). The note
            // number means something only for note messages, so the note-on test has to hold as
            // well.
            if (m.isNoteOn() && n >= 30 && n < 89)
                exported.push_back ({ m.getTimeStamp(), n });
        }
        // The current tuning offset of each string in semitones, lowest string first. Events are
        // read in order, so a note uses the last offset sent before it.
        std::array<int, 4> tuner {};
        for (const auto& e : run.getEvents())
        {
            const auto id = static_cast<ParamId> (e.a);
            // The parameter carries the offset times 10000: a string tuned a whole step down
            // arrives as -20000 and becomes -2.
            if (e.kind == KQTabPlayRun::Event::Kind::parameter && isParamInFamily (id, ParamId::str4Tuner, 4))
                tuner[(size_t) paramOffset (id, ParamId::str4Tuner)] = (int) std::lround (e.b / 10000.0);
            if (e.kind == KQTabPlayRun::Event::Kind::noteOn)
                played.push_back ({ (double) e.sample / options.sampleRate, kOpenStringNotes[(size_t) e.a] + tuner[(size_t) e.a] + e.b });
        }
        EXPECT_EQ (tempoEvents, c.tempi) << "the file's tempo map, one event per change";
        EXPECT_GT (played.size(), 20u);
        // The notes are paired by index below, so a differing count has to stop the test here.
        ASSERT_EQ (exported.size(), played.size());
        for (size_t i = 0; i < played.size(); ++i)
        {
            EXPECT_EQ (exported[i].pitch, played[i].pitch) << "note " << i;
            // One tick at 120 BPM is about 1.04 ms, and a note at the very start is written one
            // tick late, so 2 ms leaves room for the tick grid. A timing mismatch ends the test at
            // the first note that is off.
            ASSERT_NEAR (exported[i].seconds, played[i].seconds, 0.002) << "note " << i;
        }
        EXPECT_LE (midi.getLastTimestamp(), player.getSongSeconds() + 0.001) << "nothing sounds past the song's end";
    }
}
