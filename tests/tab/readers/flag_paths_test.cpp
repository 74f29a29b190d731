// Small hand-made files for each place where real Guitar Pro files differ from a literal reading of their
// layout, and for the values and counts a crafted file could use to divide by zero or to exhaust memory.

#include "tab/readers/KQTabFileReading.h"
#include "tests/support/GuitarProWriter.h"

#include <gtest/gtest.h>

using zev::test::GpBeat;
using zev::test::GpBytes;
using zev::test::GpNote;
using zev::test::GpSong;
using zev::test::writeGuitarPro;

namespace
{
// The outcome of one parse. The reader's message travels with its verdict, so a failed assertion
// on ok can print why the file was refused.
struct Read
{
    bool ok = false;
    juce::String error;
    TabSong song;
};

// Parses a file held in memory. The song comes back even when ok is false, so a test asserts ok
// before it indexes into tracks, measures or beats.
Read read (const std::vector<juce::uint8>& bytes)
{
    Read r;
    r.ok = KQTabFileReading::readGuitarPro (bytes.data(), bytes.size(), r.song, r.error);
    return r;
}

/** Frets of voice 0 of a measure of a track, beat by beat. */
std::vector<int> frets (const TabSong& song, int track = 0, int measure = 0)
{
    std::vector<int> out;
    // The indexes are not checked here: the caller must know that the track and the measure exist.
    // Beats are flattened, so a rest leaves no trace in the list.
    for (const auto& b : song.tracks[(size_t) track].measures[(size_t) measure].beats)
        for (const auto& n : b.voices[0].notes)
            out.push_back (n.fret);
    return out;
}

/** Four quarter notes whose second carries the given beat or note bytes. */
GpSong withSecondBeat (int version, std::function<void (GpBeat&)> change)
{
    // The frets come out as 3, 4, 5, 6 on string 1, and only the beat with fret 4 is handed to
    // `change`. Frets 5 and 6 lie behind the changed bytes in the file, so they show whether the
    // reader took exactly as many bytes as were written.
    GpSong s;
    s.version = version;
    // The callback holds its own copy of `change`, since it runs after this function has returned.
    // It ignores its arguments, so each measure and track it is asked for gets the same four
    // beats.
    s.beats = [change] (int, int)
    {
        std::vector<GpBeat> beats;
        for (int b = 0; b < 4; ++b)
            beats.push_back ({ 0, { { 1, 3 + b } } });
        change (beats[1]);
        return beats;
    };
    return s;
}
} // namespace

// Each case gives the second beat one unusual layout. A reader that takes a byte too many or too
// few there starts the third beat at the wrong place, so the plain notes behind the special one
// are as much the test as the effect itself.
TEST (GuitarProFlagPaths, RealLayoutsKeepTheNotesAfterThem)
{
    const struct
    {
        const char* what;
        GpSong song;
        std::function<void (const TabSong&)> check;
    } cases[] = {
        { "GP3 tremolo bar: its kind byte, then only the depth",
          withSecondBeat (3, [] (GpBeat& b)
          {
              // Six bytes make up the whole effect: the flag 0x20, one kind byte and a four-byte
              // depth. No list of points follows in this version.
              b.extraFlags = 0x08;
              b.effects = [] (GpBytes& o) { o.u8 (0x20); o.u8 (0); o.i32 (-100); };
          }),
          [] (const TabSong& s)
          {
              const auto& beat = s.tracks[0].measures[0].beats[1];
              EXPECT_TRUE (beat.tremoloBar);
              EXPECT_EQ (beat.tremoloBarValue, -100);
              // The points are on a coarser scale than the stored depth: -100 / 25 = -4.
              EXPECT_EQ (beat.tremoloBarPoints[1].value, -4);
          } },
        { "GP4 tapped harmonic: no fret byte",
          withSecondBeat (4, [] (GpBeat& b)
          {
              // The first effect byte is 0 and the second, 0x10, announces a harmonic. Its kind 3
              // in the file becomes harmonicType 2 in the model.
              b.notes[0].extraFlags = 0x08;
              b.notes[0].effects = [] (GpBytes& o) { o.u8 (0); o.u8 (0x10); o.i8 (3); };
          }),
          [] (const TabSong& s)
          {
              const auto& n = s.tracks[0].measures[0].beats[1].voices[0].notes[0];
              EXPECT_TRUE (n.effect.harmonic);
              EXPECT_EQ (n.effect.harmonicType, 2);
          } },
        { "GP4 note flag 0x02: a heavy accent, as real Guitar Pro 4 songs mark it",
          withSecondBeat (4, [] (GpBeat& b) { b.notes[0].extraFlags = 0x02; }),
          [] (const TabSong& s)
          {
              const auto& beats = s.tracks[0].measures[0].beats;
              EXPECT_TRUE (beats[1].voices[0].notes[0].effect.heavyAccentuated);
              // The beat carries a summary of its notes' accents, which has to follow the note's
              // own flag. The first beat serves as the control: its note must stay unaccented.
              EXPECT_TRUE (beats[1].hasAccent);
              EXPECT_FALSE (beats[0].voices[0].notes[0].effect.heavyAccentuated);
          } },
        { "GP5 note flag 0x01: an eight-byte duration percentage",
          withSecondBeat (5, [] (GpBeat& b) { b.notes[0].extraFlags = 0x01; }),
          [] (const TabSong&) {} },
        { "GP5 note with a tapped harmonic: one fret byte",
          withSecondBeat (5, [] (GpBeat& b)
          {
              // The same three bytes as in the GP4 case, then the fret 12. Left unread, that 12
              // would be taken as the start of whatever comes next.
              b.notes[0].extraFlags = 0x08;
              b.notes[0].effects = [] (GpBytes& o) { o.u8 (0); o.u8 (0x10); o.i8 (3); o.i8 (12); };
          }),
          [] (const TabSong& s) { EXPECT_EQ (s.tracks[0].measures[0].beats[1].voices[0].notes[0].effect.harmonicType, 2); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = read (writeGuitarPro (c.song));
        ASSERT_TRUE (r.ok) << r.error;
        // This check is shared by all the cases, even the one whose own check is empty: there the
        // eight extra bytes must simply be stepped over.
        EXPECT_EQ (frets (r.song), (std::vector<int> { 3, 4, 5, 6 }));
        c.check (r.song);
    }
}

TEST (GuitarProFlagPaths, Gp5MeasureHeadersReadTheirFieldsInFileOrder)
{
    // Measure 2 changes only the denominator (its beam bytes follow all the same), measure 3 has a marker
    // and an ending: the beams come before the ending's byte.
    GpSong s;
    s.measures = 3;
    s.header = [] (GpBytes& o, int m)
    {
        // Flags 0x03 announce both halves of the time signature. Then come four beam bytes, a zero
        // where a measure with an ending has its ending byte, and last the triplet feel.
        if (m == 0)
        {
            o.u8 (0x03); o.i8 (4); o.i8 (4); o.zeros (4); o.u8 (0); o.i8 (0);
        }
        else if (m == 1)
        {
            // Only the denominator is given, so the numerator 4 must carry over from the first
            // measure and make this one 4/8. The final 1 is the triplet feel checked below.
            o.u8 (0x02); o.i8 (8); o.zeros (4); o.u8 (0); o.i8 (1);
        }
        else
        {
            // 0x31 is 0x01 for a numerator, 0x10 for an ending and 0x20 for a marker. The marker's
            // text is followed by four more bytes of its own, and the ending's 4 comes only after
            // the beams.
            o.u8 (0x31); o.i8 (3); o.sizedText ("Outro"); o.u8 (0); o.u8 (255); o.u8 (0); o.u8 (0);
            o.zeros (4); o.u8 (4); o.i8 (0);
        }
    };
    s.beats = [] (int m, int) { return std::vector<GpBeat> { { m == 1 ? 1 : 0, { { 1, 7 } } } }; };

    const auto r = read (writeGuitarPro (s));
    ASSERT_TRUE (r.ok) << r.error;
    const auto& h = r.song.measureHeaders;
    ASSERT_EQ (h.size(), 3u);
    EXPECT_EQ (h[1].timeSignature.numerator, 4);
    EXPECT_EQ (h[1].timeSignature.denominator.value, 8);
    EXPECT_EQ (h[1].tripletFeel, 1);
    EXPECT_EQ (h[2].timeSignature.numerator, 3);
    // One character stands before the text in the stored name, so the comparison starts at the
    // second.
    EXPECT_EQ (h[2].markerName.substring (1), "Outro");
    EXPECT_EQ (h[2].alternateEndings, 4);
    // Fret 7 in the last measure shows that the stream was still aligned after all three headers.
    EXPECT_EQ (frets (r.song, 0, 2), (std::vector<int> { 7 }));
}

TEST (GuitarProFlagPaths, Gp5TrackFlagsComeAfterThePadByte)
{
    GpSong s;
    s.tracks = { {}, {} };
    // Channel 3 is not the MIDI drum channel, so the flag is what has to make this track
    // percussion.
    s.tracks[0].flags = 0x01;
    s.tracks[0].channel = 3;
    s.tracks[0].tuning = { 64, 59, 55, 50, 45, 40 };
    const auto r = read (writeGuitarPro (s));
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_TRUE (r.song.tracks[0].percussion) << "the drum flag of the first track is read";
    EXPECT_FALSE (r.song.tracks[1].percussion);
    // The second track's name is right only if the first track was read to its exact end.
    EXPECT_EQ (r.song.tracks[1].name.substring (1), "Bass");
}

TEST (GuitarProFlagPaths, HeadersChooseTheirReaderByTheTextBeforeThePadding)
{
    const auto header = [] (const juce::String& text, const char* padding)
    {
        std::vector<juce::uint8> h (31, 0);
        // The length byte counts the text alone. The padding is written behind it but not counted,
        // which is what lets a case tell the two apart.
        h[0] = (juce::uint8) text.length();
        // The cut to 30 characters keeps the copy inside the 31-byte header, whose first byte is
        // the length.
        const auto full = (text + padding).substring (0, 30).toStdString();
        std::copy (full.begin(), full.end(), h.begin() + 1);
        return h;
    };
    // `chosen` is the version text of the reader picked, not that of the file: an exact match is
    // preferred, and "v5.2x" falls back to the general "v5". A null means that no reader takes the
    // file.
    const struct { juce::String text; const char* padding; const char* chosen; } cases[] = {
        { "FICHIER GUITAR PRO v3.00", "", "FICHIER GUITAR PRO v3.00" },
        { "FICHIER GUITAR PRO v4.06", "", "FICHIER GUITAR PRO v4.0" },      // its last 0 already matches
        { "FICHIER GUITAR PRO L4.06", "", "FICHIER GUITAR PRO L4.06" },
        { "FICHIER GUITAR PRO v4.00", "", "FICHIER GUITAR PRO v4.00" },
        { "FICHIER GUITAR PRO v5.00", "  60", "FICHIER GUITAR PRO v5.00" },   // padding never changes the layout
        { "FICHIER GUITAR PRO v5.10", "0", "FICHIER GUITAR PRO v5.10" },
        { "FICHIER GUITAR PRO v5.2x", "", "FICHIER GUITAR PRO v5" },
        { "FICHIER GUITAR PRO v2.00", "", nullptr },
        { "FICHIER GUITAR PRO v5.1", "0", "FICHIER GUITAR PRO v5" },          // the 0 after the length is padding
        { "", "FICHIER GUITAR PRO v5.10", nullptr },
        { "GUITAR PRO v5.10", "", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text + "|" + c.padding);
        const auto h = header (c.text, c.padding);
        // The buffer ends with the header, so the choice has to be made from these 31 bytes
        // without looking at a song body.
        const auto reader = KQTabFileReading::chooseReader (h.data(), h.size(), true);
        if (c.chosen == nullptr)
            EXPECT_EQ (reader, nullptr);
        else
        {
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->getVersionText(), c.chosen);
        }
    }
}

TEST (GuitarProFlagPaths, ValuesThatWouldBreakTimeAreRefusedOrMended)
{
    const auto headerWith = [] (int numerator, int denominator)
    {
        GpSong s;
        s.numerator = numerator;
        s.denominator = denominator;
        return s;
    };
    GpSong badValue = withSecondBeat (5, [] (GpBeat& b) { b.duration = -3; });
    GpSong tooLong = withSecondBeat (5, [] (GpBeat& b) { b.duration = 7; });
    GpSong zeroTempo;
    zeroTempo.tempo = 0;

    // Values that give a measure or a note no usable length are refused, while a tempo of 0 is
    // mended and the song still loads. 7/8 is the control that odd but valid signatures pass.
    const struct { const char* what; GpSong song; bool loads; } cases[] = {
        { "denominator 0", headerWith (4, 0), false },
        { "negative denominator", headerWith (4, -4), false },
        { "denominator 3", headerWith (4, 3), false },
        { "numerator 0", headerWith (0, 4), false },
        { "numerator -3", headerWith (-3, 4), false },
        { "7/8", headerWith (7, 8), true },
        { "a note value of -3 (no length)", badValue, false },
        { "a note value of 7", tooLong, false },
        { "tempo 0", zeroTempo, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = read (writeGuitarPro (c.song));
        EXPECT_EQ (r.ok, c.loads) << r.error;
        if (! r.ok)
            EXPECT_TRUE (r.error.isNotEmpty());
        else
            for (const auto& h : r.song.measureHeaders)
            {
                // Each measure must move time forward. With 960 ticks to a quarter, as the measure
                // starts in the GP3 endings test show, 7/8 gives 7 * 480 = 3360.
                EXPECT_GT (h.timeSignature.denominator.ticks() * h.timeSignature.numerator, 0);
                EXPECT_GE (h.tempo, 1);
            }
    }
}

TEST (GuitarProFlagPaths, AbsurdCountsAreRefusedBeforeTheyAllocate)
{
    GpSong measures;
    // The override changes only the number written in the file; the measures themselves are not
    // added.
    measures.measureCountOverride = 10001;
    GpSong manyMeasures;                      // within the limit but more than the file holds
    manyMeasures.measureCountOverride = 9000;
    GpSong strings;
    strings.tracks[0].stringCountOverride = 8;
    GpSong beats = withSecondBeat (5, [] (GpBeat&) {});
    // This replaces the beats that withSecondBeat set up. All 501 are really supplied, each
    // without notes, so here the count itself must be refused and not merely a file that ends too
    // soon.
    beats.beats = [] (int, int) { return std::vector<GpBeat> (501, GpBeat { 2, {} }); };
    GpSong bend = withSecondBeat (4, [] (GpBeat& b)
    {
        b.notes[0].extraFlags = 0x08;
        // Flag 0x01 announces a bend, and the last number is its count of points, 2147483647, with
        // none behind it. Reserving room for that count before checking it would ask for
        // gigabytes.
        b.notes[0].effects = [] (GpBytes& o) { o.u8 (0x01); o.u8 (0); o.i8 (1); o.i32 (100); o.i32 (0x7FFFFFFF); };
    });

    const struct { const char* what; GpSong song; } cases[] = {
        { "10001 measures", measures },
        { "9000 measures in a file of a few", manyMeasures },
        { "8 strings", strings },
        { "501 beats in a measure", beats },
        { "a bend of 2^31 points", bend },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = read (writeGuitarPro (c.song));
        EXPECT_FALSE (r.ok);
        EXPECT_TRUE (r.error.isNotEmpty());
    }

    // A track count is checked before any track is read.
    for (const int tracks : { 129, 0x7FFFFFFF })
    {
        GpSong s;
        s.trackCountOverride = tracks;
        const auto r = read (writeGuitarPro (s));
        EXPECT_FALSE (r.ok) << tracks;
    }
}

TEST (GuitarProFlagPaths, TracksReduceToFourStringsInBothVoicesOrStayAsRead)
{
    const auto song = [] (std::vector<int> tuning)
    {
        GpSong s;
        s.tracks[0].tuning = tuning;
        // One note goes on each string, with the string's number as its fret, so a note can be
        // traced to its origin after strings are dropped and renumbered. The size is captured by
        // value because the callback outlives `tuning`.
        s.beats = [n = (int) tuning.size()] (int, int)
        {
            std::vector<GpBeat> beats;
            for (int string = 1; string <= n; ++string)
                beats.push_back ({ 2, { { string, string } } });
            return beats;
        };
        return s;
    };
    // 43, 38, 33, 28 is the standard bass tuning. The five-string case loses its lowest string,
    // the six-string one loses a string at each end, and the seven-string guitar keeps all of its
    // strings.
    const struct { std::vector<int> tuning; std::vector<int> strings; std::vector<int> pitches; } cases[] = {
        { { 43, 38, 33, 28 }, { 1, 2, 3, 4 }, { 43, 38, 33, 28 } },
        { { 43, 38, 33, 28, 23 }, { 1, 2, 3, 4 }, { 43, 38, 33, 28 } },
        { { 48, 43, 38, 33, 28, 23 }, { 1, 2, 3, 4 }, { 43, 38, 33, 28 } },
        { { 64, 59, 55, 50, 45, 40, 35 }, { 1, 2, 3, 4, 5, 6, 7 }, { 64, 59, 55, 50, 45, 40, 35 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tuning.size());
        const auto r = read (writeGuitarPro (song (c.tuning)));
        ASSERT_TRUE (r.ok) << r.error;
        const auto& track = r.song.tracks[0];
        std::vector<int> pitches;
        for (const auto& s : track.strings)
            pitches.push_back (s.pitch);
        EXPECT_EQ (pitches, c.pitches);

        // Every note kept names a string the track has, with the pitch it had in the file.
        std::vector<int> strings;
        for (const auto& b : track.measures[0].beats)
            for (const auto& n : b.voices[0].notes)
            {
                strings.push_back (n.string);
                const int originalString = n.fret;   // each note's fret is its string in the file
                // In the six-string case the note from string 2 comes back as string 1 with fret
                // 2: strings[0] is 43, and so is tuning[1].
                EXPECT_EQ (track.strings[(size_t) n.string - 1].pitch, c.tuning[(size_t) originalString - 1]);
            }
        EXPECT_EQ (strings, c.strings);
    }
}

TEST (GuitarProFlagPaths, TiesAndSummariesFollowTheNotesTheReductionKeeps)
{
    GpSong s;
    s.tracks[0].tuning = { 64, 59, 55, 50, 45, 40 };
    s.beats = [] (int, int)
    {
        // The dead note is written first on purpose: the note on string 3 that the tie continues
        // has index 1 in the file and index 0 once the dead note's string is gone.
        GpNote dead { 1, 5 };
        dead.dead = true;
        GpNote tied { 3, 0 };
        tied.tied = true;
        return std::vector<GpBeat> { { 0, { dead, { 3, 7 } } }, { 0, { tied } }, { -1, { { 2, 9 } } } };
    };
    const auto r = read (writeGuitarPro (s));
    ASSERT_TRUE (r.ok) << r.error;
    const auto& beats = r.song.tracks[0].measures[0].beats;
    ASSERT_EQ (beats[0].voices[0].notes.size(), 1u);
    EXPECT_FALSE (beats[0].hasDeadNote) << "the dead note was on a string the bass does not have";
    const auto& tie = beats[1].voices[0].notes.at (0);
    EXPECT_TRUE (tie.tied);
    EXPECT_EQ (tie.fret, 7) << "the fret of the note it continues";
    EXPECT_EQ (tie.tiedBeat, 0);
    EXPECT_EQ (tie.tiedNote, 0) << "the source's index after the reduction";
    // The link is kept at both ends: the tied note names its source, and the source is marked as
    // continued.
    EXPECT_TRUE (beats[0].voices[0].notes[0].continuedByTie);

    // A tie across a rest or from another string continues nothing: the stored fret stands.
    GpSong gap;
    gap.beats = [] (int, int)
    {
        GpNote tied { 2, 4 };
        tied.tied = true;
        // Beat 2 is tied on string 2, but only string 1 sounded before it. Beat 4 has a note on
        // its own string two beats back, with a rest between them.
        return std::vector<GpBeat> { { 0, { { 1, 7 } } }, { 0, { tied } }, { 1, {} }, { 1, { tied } } };
    };
    const auto g = read (writeGuitarPro (gap));
    ASSERT_TRUE (g.ok) << g.error;
    for (const int b : { 1, 3 })
    {
        const auto& n = g.song.tracks[0].measures[0].beats[(size_t) b].voices[0].notes.at (0);
        EXPECT_EQ (n.fret, 4) << b;
        // A tiedMeasure of -1 marks a tie that found no source.
        EXPECT_EQ (n.tiedMeasure, -1) << b;
    }
}

TEST (GuitarProFlagPaths, Gp3EndingCountsBecomeTheEndingsNotYetUsed)
{
    // A repeat starts at measure 1; measure 3 has two endings, measure 4 the given count.
    const struct { int fourth; int mask; } cases[] = { { 2, 0 }, { 3, 0b100 } };
    for (const auto& c : cases)
    {
        GpSong s;
        s.version = 3;
        s.measures = 4;
        s.header = [fourth = c.fourth] (GpBytes& o, int m)
        {
            if (m == 0)
            {
                // 0x07 adds the repeat start, 0x04, to the two time signature flags. It is the
                // point from which used endings are counted.
                o.u8 (0x07); o.i8 (4); o.i8 (4);
            }
            else if (m == 2 || m == 3)
            {
                o.u8 (0x10); o.u8 (m == 2 ? 2 : fourth);
            }
            else
                o.u8 (0);
        };
        const auto r = read (writeGuitarPro (s));
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.song.measureHeaders[2].alternateEndings, 0b11);
        EXPECT_EQ (r.song.measureHeaders[3].alternateEndings, c.mask) << c.fourth;
        // The first measure starts at tick 960, not 0, and its four quarters last 4 * 960 = 3840.
        EXPECT_EQ (r.song.measureHeaders[1].start, 960 + 3840);
    }
}
