// The tab player against a recording output: the play order through repeats and endings, beat onsets to the
// sample against an independent reader's ticks, what a beat sends, the note modules, host seeks, the user's
// settings around a run, and no allocation while playing.

#include "tab/KQTabPlayRun.h"
#include "tests/support/AllocationGuard.h"
#include "tests/tab/readers/TabCorpus.h"

#include "tests/tab/TabBeatFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using Event = KQTabPlayRun::Event;
using Kind = KQTabPlayRun::Event::Kind;

namespace
{
using zev::test::makeBeat;
using zev::test::makeNote;

/** A four-string bass track of `measures` measures, each `beatsPerMeasure` quarter-note beats on string 4 at
    fret m in a bar of as many quarter notes; a bar made without beats lasts what the beats a test gives it fill. */
std::unique_ptr<TabSong> makeSong (int measures, int beatsPerMeasure = 1)
{
    auto song = std::make_unique<TabSong>();
    song->tempo = 120;
    TabTrack track;
    // String 1 is the highest, so the pitches run 43, 38, 33, 28. Events number the strings the
    // other way round, as 4 - s: string 4 arrives as index 0 and string 1 as index 3, which is
    // what the expected events further down are written in.
    for (int s = 1; s <= 4; ++s)
        track.strings.push_back ({ s, 43 - 5 * (s - 1) });
    for (int m = 0; m < measures; ++m)
    {
        TabMeasure measure;
        measure.header.number = m + 1;
        // Bars start 3840 ticks apart whatever their meter, also where a test gives them shorter
        // or longer beats. The expected onsets in these tests are therefore summed from the beats'
        // durations and never taken from this field.
        measure.header.start = 960 + m * 3840;
        measure.header.timeSignature.numerator = beatsPerMeasure;
        measure.header.timeSignature.denominator.value = 4;
        for (int b = 0; b < beatsPerMeasure; ++b)
            measure.beats.push_back (makeBeat ({ makeNote (4, m % 20) }));
        // The header is stored twice, by value. A test that later edits `track.measures[m].header`
        // leaves the copy in `song->measureHeaders` as it was here, so the play orders expected
        // below rest on the track's own headers.
        song->measureHeaders.push_back (measure.header);
        track.measures.push_back (measure);
    }
    song->tracks.push_back (track);
    return song;
}

std::vector<int> measuresPlayed (const KQTabPlayRun& run)
{
    // A beat event carries its measure in `a` and its beat index in `b`. Counting only beat 0
    // gives one entry per pass of a bar, however many beats it has; a bar without beats leaves no
    // entry.
    std::vector<int> order;
    for (const auto& e : run.getEvents())
        if (e.kind == Kind::beat && e.b == 0)
            order.push_back (e.a);
    return order;
}

template <typename Predicate>
std::vector<Event> eventsWhere (const KQTabPlayRun& run, Predicate p)
{
    // The matches are copied in the order they were recorded, so a result stays valid when the run
    // plays again or its events are cleared.
    std::vector<Event> out;
    for (const auto& e : run.getEvents())
        if (p (e))
            out.push_back (e);
    return out;
}

/** The tick a beat is due at: the first sample whose start reaches its time. */
std::int64_t predictedSample (double quarters, double bpm, double rate)
{
    // Quarter notes per sample. At 120 BPM and 48000 Hz this is 1/24000, so the beat at quarter 1
    // is due at sample 24000; at 97 BPM and 44100 Hz a quarter lasts 27278.35 samples and the beat
    // falls on 27279. The 1.0e-6 taken off below, about 0.024 samples in the first case, keeps a
    // sum such as three triplet thirds that comes out a hair over a whole number from being
    // rounded up to the next sample.
    const double increment = bpm / 60.0 / rate;
    return std::max<std::int64_t> (0, (std::int64_t) std::ceil ((quarters - 1.0e-6) / increment));
}
} // namespace

//==============================================================================
TEST (TabPlayer, RepeatsEndingsAndEmptyMeasuresSetThePlayOrder)
{
    struct Case
    {
        // `shape` edits the plain song before the player gets it, and `order` lists the bars whose
        // first beat must sound, counted from 0.
        const char* name;
        int measures;
        std::function<void (TabTrack&)> shape;
        bool loop;
        std::vector<int> order;
    };
    // The return type has to be spelled out as a reference: a plain `auto` return would hand back
    // a copy, and the cases could not change the track's header through it.
    const auto header = [] (TabTrack& t, int m) -> TabMeasureHeader& { return t.measures[(size_t) m].header; };
    const Case cases[] = {
        { "plain", 3, [] (TabTrack&) {}, false, { 0, 1, 2 } },
        { "repeat", 4, [&] (TabTrack& t) { header (t, 1).repeatOpen = true; header (t, 2).repeatClose = 1; }, false,
          { 0, 1, 2, 1, 2, 3 } },
        { "two endings", 5, [&] (TabTrack& t) {
              // The endings are bits, 1 for the first pass and 2 for the second. Bars 1 and 2
              // play, bar 2 closes the repeat, and on the second pass bar 2 is passed over for bar
              // 3: 0, 1, 2, 1, 3, 4.
              header (t, 1).repeatOpen = true;
              header (t, 2).alternateEndings = 1;
              header (t, 2).repeatClose = 1;
              header (t, 3).alternateEndings = 2; }, false, { 0, 1, 2, 1, 3, 4 } },
        { "loop", 2, [] (TabTrack&) {}, true, { 0, 1, 0, 1, 0, 1 } },
        { "empty measures pass", 4, [] (TabTrack& t) { t.measures[1].beats.clear(); t.measures[3].beats.clear(); },
          false, { 0, 2 } },
        { "an empty bar's repeat sign counts", 3, [&] (TabTrack& t) {
              // Bar 1 has no beats, so it leaves no entry, but its closing sign must still send
              // the player back: 0, (1), 0, (1), 2 is recorded as 0, 0, 2.
              header (t, 0).repeatOpen = true;
              header (t, 1).repeatClose = 1;
              t.measures[1].beats.clear(); }, false, { 0, 0, 2 } },
        { "D.S. al Fine", 4, [&] (TabTrack& t) {
              // The Fine on bar 1 must be ignored the first time through. Only after the jump from
              // bar 3 back to the segno does it end the song, so bar 1 is heard once more and bar
              // 2 is not.
              header (t, 1).directions = TabDirection::segno | TabDirection::fine;
              header (t, 3).directions = TabDirection::daSegnoAlFine; }, false, { 0, 1, 2, 3, 1 } },
        { "empty to the end", 5, [] (TabTrack& t) { for (int m = 1; m < 5; ++m) t.measures[(size_t) m].beats.clear(); },
          false, { 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KQTabPlayRun run;
        auto song = makeSong (c.measures);
        c.shape (song->tracks[0]);
        // `setSong` takes the song over, so the shaping has to come before this line; afterwards
        // the local pointer is empty.
        run.getPlayer().setSong (std::move (song));
        KQTabPlayRun::Options options;
        options.loop = c.loop;
        // A looping run has no end of its own and needs a limit. Each bar is one quarter, 24000
        // samples, so six bars start at 0 to 120000 and the seventh would start at 144000;
        // stopping one sample short records exactly six.
        options.maxSamples = c.loop ? (std::int64_t) (6 * 24000 - 1) : options.maxSamples;
        run.play (options);
        EXPECT_EQ (measuresPlayed (run), c.order);
        if (! c.loop)
        {
            EXPECT_EQ (run.getEvents().back().kind, Kind::end);
        }
    }

    // With no beat anywhere there is nothing to wait for, and a player that kept looking for the
    // next beat would hang or run to the sample limit. The returned sample count shows that it
    // gives up immediately.
    KQTabPlayRun run;
    auto song = makeSong (2);
    for (auto& m : song->tracks[0].measures)
        m.beats.clear();
    run.getPlayer().setSong (std::move (song));
    EXPECT_LT (run.play ({}), 2) << "a track without beats ends at once";
}

TEST (TabPlayer, BeatsLandOnTheSampleTheTempoPredicts)
{
    // Quarter, eighth, dotted quarter, a triplet of eighths and a sixteenth: a bar of 17/16.
    auto song = makeSong (2, 0);
    // In quarters the beats are 1, 0.5, 1.5, three times 1/3, and 0.25, together 4.25, which is 17
    // sixteenths. The second bar therefore begins at quarter 4.25, or sample 102000 at 120 BPM and
    // 48000 Hz.
    for (auto& m : song->tracks[0].measures)
    {
        m.header.timeSignature.numerator = 17;
        m.header.timeSignature.denominator.value = 16;
        for (int value : { 4, 8, 4, 8, 8, 8, 16 })
            m.beats.push_back (makeBeat ({ makeNote (3, 2) }, value));
        m.beats[2].voices[0].duration.dotted = true;
        for (int i = 3; i < 6; ++i)
        {
            // Three in the time of two: an eighth of 0.5 quarters becomes 0.5 * 2 / 3 = 1/3. These
            // thirds have no exact binary value, which is why the prediction needs its small
            // tolerance.
            m.beats[(size_t) i].voices[0].duration.tupletEnters = 3;
            m.beats[(size_t) i].voices[0].duration.tupletTimes = 2;
        }
    }
    // Onsets in quarter notes from the start of the song, each the sum of the durations before it.
    // They do not depend on tempo or sample rate, so one list serves every case below.
    std::vector<double> starts;
    double t = 0.0;
    for (int m = 0; m < 2; ++m)
        for (const auto& b : song->tracks[0].measures[(size_t) m].beats)
        {
            starts.push_back (t);
            t += b.quarterNotes();
        }

    // The first two cases give whole samples per quarter, 24000 and 22050. The other two do not,
    // so a player that rounded each beat's length and added the rounded values up would drift from
    // the prediction.
    const struct { double bpm, rate; } cases[] = { { 120, 48000 }, { 120, 44100 }, { 97, 44100 }, { 133.3, 48000 } };
    for (const auto& c : cases)
        for (bool skip : { false, true })
        {
            SCOPED_TRACE (juce::String (c.bpm) + " BPM at " + juce::String (c.rate) + (skip ? ", skipping" : ""));
            KQTabPlayRun run;
            // Each run gets its own copy because the player takes ownership, and the original is
            // needed again for the next case. Both settings of `skipQuietTicks` are held to the
            // same samples, so skipping may not move an onset.
            run.getPlayer().setSong (std::make_unique<TabSong> (*song));
            KQTabPlayRun::Options options;
            options.bpm = c.bpm;
            options.sampleRate = c.rate;
            options.skipQuietTicks = skip;
            run.play (options);
            const auto beats = eventsWhere (run, [] (const Event& e) { return e.kind == Kind::beat; });
            // The sizes must agree before the loop indexes both lists, hence an assertion that
            // stops the test rather than an expectation.
            ASSERT_EQ (beats.size(), starts.size());
            for (size_t i = 0; i < beats.size(); ++i)
                EXPECT_EQ (beats[i].sample, predictedSample (starts[i], c.bpm, c.rate)) << "beat " << i;
        }
}

TEST (TabPlayer, CorpusFilesPlayInTheIndependentReadersOrderAndTime)
{
    // Files whose repeats the player follows as the independent reader does, at one tempo throughout.
    const struct { const char* file; int track; } cases[] = {
        { "guitarpro5/repeat-close.gp5", 0 },
        { "guitarpro5/repeat-close-multi.gp5", 0 },
        { "guitarpro5/bends.gp5", 0 },
        { "guitarpro5/slides.gp5", 0 },
        { "guitarpro5/trills.gp5", 0 },
        { "guitarpro5/tremolo.gp5", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = zev::test::gpCorpus().getChildFile (c.file);
        // The reference lies beside the tab with `.json` added after the full name: `bends.gp5`
        // becomes `bends.gp5.json`. Parsing a missing file gives a value that is not an object,
        // which the next check turns into a skip of the whole test, remaining cases included.
        const auto json = juce::JSON::parse (file.withFileExtension (file.getFileExtension().substring (1) + ".json"));
        if (! file.existsAsFile() || ! json.isObject())
            GTEST_SKIP() << "corpus file missing";

        KQTabPlayRun run;
        auto& player = run.getPlayer();
        ASSERT_TRUE (player.loadTabFile (file.getFullPathName())) << player.getLastLoadError();
        ASSERT_TRUE (player.selectTrack (c.track));
        KQTabPlayRun::Options options;
        options.sampleRate = 44100.0;
        run.play (options);
        // No tempo was set in the options, so the predictions below hold only if the run plays at
        // the song's own tempo.
        const double bpm = player.getSongTempo();

        // The independent reader's beats with notes: (bar, beat) -> ticks from the bar's start.
        std::map<std::pair<int, int>, int> offsets;
        const auto* bars = json["masterBars"].getArray();
        for (const auto& n : *json["tracks"][c.track]["notes"].getArray())
            if ((int) n["voice"] == 0 && (int) n["staff"] == 0)
            {
                // Offsets are kept relative to the bar because a repeated bar sounds at several
                // places; the start of each pass is added later. The notes of a chord share one
                // beat index and write the same entry again.
                const int bar = n["bar"];
                offsets[{ bar, (int) n["beatIndexInBar"] }] = (int) n["startTick"] - (int) (*bars)[bar]["startTick"];
            }

        const auto* order = json["playbackOrder"].getArray();
        const auto* orderStarts = json["playbackOrderStartTicks"].getArray();
        // `entry` is the position in the reader's play order, -1 until the first beat arrives.
        // `checked` and `expected` count the compared beats and those that should have been
        // compared.
        int entry = -1, checked = 0, expected = 0;
        for (const auto& e : run.getEvents())
        {
            if (e.kind != Kind::beat)
                continue;
            // A change of bar number moves on to the next entry, so this walk needs an order that
            // never holds the same bar twice in a row. The bound is asserted before the entry is
            // read, in case the player plays more bars than the reader lists.
            if (entry < 0 || (int) (*order)[entry] != e.a)
            {
                ++entry;
                ASSERT_LT (entry, order->size());
                ASSERT_EQ ((int) (*order)[entry], e.a) << "play order entry " << entry;
            }
            // The offsets hold only beats with notes. A rest also sends a beat event, but there is
            // no reference time to compare it with.
            const auto found = offsets.find ({ e.a, e.b });
            if (found == offsets.end())
                continue;
            // Ticks run at 960 to the quarter. A beat 960 ticks into a pass that starts at 3840 is
            // at 4800, which is quarter 5, or sample 110250 at 120 BPM and 44100 Hz.
            const int ticks = (int) (*orderStarts)[entry] + found->second;
            EXPECT_EQ (e.sample, predictedSample (ticks / 960.0, bpm, 44100.0)) << "bar " << e.a << " beat " << e.b;
            ++checked;
        }
        EXPECT_EQ (entry + 1, order->size()) << "every bar of the play order is played";
        // Each beat with notes is due once for every time its bar occurs in the order. Without
        // this count, a beat the player left out or numbered differently would simply not be found
        // above and the test would still pass.
        for (const auto& bar : *order)
            for (const auto& [key, offset] : offsets)
                expected += key.first == (int) bar ? 1 : 0;
        EXPECT_EQ (checked, expected) << "every beat with notes is played once per pass";
    }
}

TEST (TabPlayer, EveryCorpusTrackPlaysToItsEndAndLeavesNothingSounding)
{
    const auto files = zev::test::gpBinaryFiles();
    if (files.empty())
        GTEST_SKIP() << "corpus missing";
    int played = 0;
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        KQTabPlayRun run;
        auto& player = run.getPlayer();
        // Files that do not load and tracks that cannot be selected are passed over. The minimum
        // of tracks played at the end of the test keeps these skips from leaving it with nothing
        // to check.
        if (! player.loadTabFile (file.getFullPathName()))
            continue;
        for (int t = 0; t < player.getNumTracks(); ++t)
        {
            if (! player.selectTrack (t))
                continue;
            SCOPED_TRACE (t);
            KQTabPlayRun::Options options;
            // The low rate keeps the number of samples small over so many songs. The limit is 20
            // minutes, 9600000 samples, and a run that reaches it counts as one that never ended.
            options.sampleRate = 8000.0;
            options.maxSamples = 8000LL * 60 * 20;
            const auto samples = run.play (options);
            ASSERT_LT (samples, options.maxSamples) << "the song ends";
            ASSERT_FALSE (run.getEvents().empty());
            EXPECT_EQ (player.getNumRunningModules(), 0);
            // The end releases everything still held by the sustain, and the parameters it changed are back.
            const auto& last = run.getEvents();
            bool sustainedRelease = false;
            // Walks back from the last event through those at the same sample, since the release
            // need not be the very last event sent there.
            for (auto it = last.rbegin(); it != last.rend() && it->sample == last.back().sample; ++it)
                sustainedRelease = sustainedRelease || it->kind == Kind::releaseSustained;
            EXPECT_TRUE (sustainedRelease);
            EXPECT_EQ (run.parameter (ParamId::bendRange), 2.0f);
            // The same player goes on to the next track, so the position is put back to the start
            // first.
            player.seekTo (0, 0);
            ++played;
        }
    }
    EXPECT_GT (played, 50) << "tracks played";
}

//==============================================================================
TEST (TabPlayer, ABeatSendsItsSwitchesThenItsNotesAndTheNextBeatEndsThem)
{
    KQTabPlayRun run;
    auto song = makeSong (1, 0);
    auto& beats = song->tracks[0].measures[0].beats;
    beats.push_back (makeBeat ({ makeNote (1, 3), makeNote (4, 5) }));
    beats.push_back (makeBeat ({ makeNote (4, 5) }));
    beats.push_back (makeBeat ({ makeNote (2, 7) }));
    run.getPlayer().setSong (std::move (song));
    run.play ({});

    // Parameters are left out because the run also sets the tuning and the bend range at sample 0.
    // What remains must match in content and in order: the switch note on and off, then the notes,
    // and the beat event last.
    const auto firstBeat = eventsWhere (run, [] (const Event& e) { return e.sample == 0 && e.kind != Kind::parameter; });
    const std::vector<Event> expected = {
        { 0, Kind::midi, 0x90, 24, 80, 0 }, { 0, Kind::midi, 0x80, 24, 80, 0 },
        { 0, Kind::noteOn, 3, 3, 100, -1 }, { 0, Kind::noteOn, 0, 5, 100, -1 },
        { 0, Kind::beat, 0, 0, 0, 0 },
    };
    EXPECT_EQ (firstBeat, expected);

    // Beat 1 repeats string 4 fret 5, which sounds on, and ends string 1; beat 2 ends string 4.
    const auto offs = eventsWhere (run, [] (const Event& e) { return e.kind == Kind::noteOff && e.sample <= 48000; });
    const std::vector<Event> released = { { 24000, Kind::noteOff, 3, 3, -1, -1 }, { 48000, Kind::noteOff, 0, 5, -1, -1 } };
    EXPECT_EQ (offs, released);
}

TEST (TabPlayer, VelocitiesFollowAccentsMutesDeadNotesAndTheFretLimit)
{
    // A velocity of -1 stands for no note at all. The expected fret is capo plus written fret, so
    // with capo 3 fret 19 sounds as 22, the highest allowed, while fret 20 would be 23 and is
    // dropped.
    struct Case { const char* name; bool accent, palmMute, dead; int capo, fret, velocity; };
    const Case cases[] = {
        { "plain", false, false, false, 0, 5, 100 },
        { "accent", true, false, false, 0, 5, 126 },
        { "palm-muted accent", true, true, false, 0, 5, 126 },
        { "accented dead note", true, false, true, 0, 5, 63 },
        { "palm mute", false, true, false, 0, 5, 50 },
        { "capo 3 fret 19", false, false, false, 3, 19, 100 },
        { "capo 3 fret 20: above 22", false, false, false, 3, 20, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KQTabPlayRun run;
        auto song = makeSong (1, 0);
        auto note = makeNote (2, c.fret);
        note.effect.accentuated = c.accent;
        note.effect.palmMute = c.palmMute;
        note.effect.deadNote = c.dead;
        song->tracks[0].capo = c.capo;
        song->tracks[0].measures[0].beats.push_back (makeBeat ({ note }));
        run.getPlayer().setSong (std::move (song));
        run.play ({});
        const auto ons = eventsWhere (run, [] (const Event& e) { return e.kind == Kind::noteOn; });
        if (c.velocity < 0)
        {
            EXPECT_TRUE (ons.empty());
            continue;
        }
        ASSERT_EQ (ons.size(), 1u);
        EXPECT_EQ (ons[0].c, c.velocity);
        EXPECT_EQ (ons[0].b, c.capo + c.fret);
    }
}

TEST (TabPlayer, EveryHarmonicEndsByTheRoadItStartedOn)
{
    // kind, fret or harmonic data, capo
    const struct { int kind, fret, data, capo; } cases[] = {
        { 0, 12, 0, 0 }, { 0, 7, 0, 0 }, { 0, 4, 0, 0 }, { 0, 12, 0, 2 },
        { 1, 5, 12, 0 }, { 2, 3, 7, 0 }, { 3, 5, 5, 1 }, { 4, 2, 9, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("kind " + juce::String (c.kind) + " fret " + juce::String (c.fret) + " capo " + juce::String (c.capo));
        KQTabPlayRun run;
        auto song = makeSong (1, 0);
        auto note = makeNote (4, c.fret);
        note.effect.harmonic = true;
        note.effect.harmonicType = c.kind;
        note.effect.harmonicData = c.data;
        song->tracks[0].capo = c.capo;
        song->tracks[0].measures[0].beats.push_back (makeBeat ({ note }));
        // The empty beat gives the harmonic something to end at inside the song, so a missing
        // release shows up as a count that differs from the starts.
        song->tracks[0].measures[0].beats.push_back (makeBeat ({}));
        run.getPlayer().setSong (std::move (song));
        run.play ({});

        const auto starts = eventsWhere (run, [] (const Event& e) {
            // Harmonics may go out as MIDI notes or as instrument events, so both count as starts.
            // The range 30 to 88 leaves out switch notes such as the 24 a beat sends first.
            return e.kind == Kind::noteOn || (e.kind == Kind::midi && e.a == 0x90 && e.b > 29 && e.b < 89); });
        const auto ends = eventsWhere (run, [] (const Event& e) {
            return e.kind == Kind::noteOff || (e.kind == Kind::midi && e.a == 0x80 && e.b > 29 && e.b < 89); });
        // Of the natural harmonics listed, only fret 4 without a capo is expected to be silent; it
        // must then produce no release either.
        const bool sounds = c.kind != 0 || c.capo != 0 || c.fret != 4;
        ASSERT_EQ (starts.size(), sounds ? 1u : 0u);
        ASSERT_EQ (ends.size(), starts.size()) << "no hanging harmonic, no stray release";
        if (! sounds)
            continue;
        EXPECT_EQ (starts[0].kind == Kind::midi, ends[0].kind == Kind::midi) << "both MIDI or both instrument events";
        EXPECT_EQ (starts[0].b, ends[0].b) << "the same note or fret";
        if (starts[0].kind == Kind::midi)
        {
            // Semitones above the open string for each node. The base of 40 is the open string 4,
            // pitch 28, plus an octave: fret 12 gives 40 + 12 = 52, and 54 with capo 2. A natural
            // harmonic looks up its fret, the other kinds their harmonic data.
            std::map<int, int> above { { 12, 12 }, { 7, 19 }, { 5, 24 }, { 9, 28 } };
            EXPECT_EQ (starts[0].b, 40 + above[c.kind == 0 ? c.fret : c.data] + c.capo);
        }
    }
}

//==============================================================================
TEST (TabPlayer, BendsFollowTheirCurveAndStayInsideTheRange)
{
    // Point values are quarter tones, 4 being a whole tone, and the bend range during play is 12
    // semitones, or 24 quarter tones. A whole tone is therefore 4/24 of the full bend, and 100
    // quarter tones are held at 1.
    const struct { const char* name; std::vector<TabBendPoint> points; float last, extreme; } cases[] = {
        { "whole-tone rise", { { 0, 0 }, { 600, 4 }, { 1200, 4 } }, 4.0f / 24.0f, 4.0f / 24.0f },
        { "dip and back", { { 0, 0 }, { 600, -4 }, { 1200, 0 } }, 0.0f, -4.0f / 24.0f },
        { "far past the range", { { 0, 0 }, { 1200, 100 } }, 1.0f, 1.0f },
        { "far below", { { 0, 0 }, { 1200, -100 } }, -1.0f, -1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KQTabPlayRun run;
        auto song = makeSong (1, 0);
        auto note = makeNote (3, 5);
        note.effect.bend = true;
        note.effect.bendPoints = c.points;
        song->tracks[0].measures[0].beats.push_back (makeBeat ({ note }));
        song->tracks[0].measures[0].beats.push_back (makeBeat ({}));
        run.getPlayer().setSong (std::move (song));
        run.play ({});

        // Pitch-bend changes over the beat; the next beat, at the same sample as the curve's end, centres it.
        auto bends = eventsWhere (run, [] (const Event& e) { return e.kind == Kind::parameter && e.a == paramIndex (ParamId::mPitchBend) && e.sample > 0 && e.sample <= 24000; });
        ASSERT_GE (bends.size(), 2u);
        // The centring by the next beat shares sample 24000 with the end of the curve and must
        // come after it, or the next note would start bent. It is removed here so that the checks
        // below see the curve alone.
        EXPECT_EQ (bends.back().b, 0);
        bends.pop_back();
        // One value per eight steps makes about 150. The first case is flat over its second half,
        // so a count above 100 also means that values are sent while the bend holds still.
        ASSERT_GT (bends.size(), 100u) << "every eighth of 1200 steps";
        float extreme = 0.0f;
        for (const auto& b : bends)
        {
            const float v = (float) b.b / 10000.0f;
            EXPECT_LE (std::abs (v), 1.0f);
            // Keeps the sign of the value furthest from the centre, so the dip is compared as
            // -4/24 and not as its size.
            extreme = std::abs (v) > std::abs (extreme) ? v : extreme;
        }
        EXPECT_NEAR ((float) bends.back().b / 10000.0f, c.last, 1.0e-4f);
        EXPECT_NEAR (extreme, c.extreme, 1.0e-4f);
        EXPECT_EQ (bends.back().sample, 24000) << "the curve's last point lands as the beat ends";
    }
}

TEST (TabPlayer, TrillsAlternateAndTremoloPickingRestrikesByItsTable)
{
    KQTabPlayRun run;
    auto song = makeSong (1, 0);
    auto trill = makeNote (2, 5);
    trill.effect.trill = true;
    trill.effect.trillFret = 7;
    trill.effect.trillDuration.value = 16;
    auto tremolo = makeNote (4, 3);
    tremolo.effect.tremoloPicking = true;
    tremolo.effect.tremoloPickingDuration.value = 32;
    auto& beats = song->tracks[0].measures[0].beats;
    beats.push_back (makeBeat ({ trill }, 1));
    beats.push_back (makeBeat ({ tremolo }, 1));
    beats.push_back (makeBeat ({}));
    run.getPlayer().setSong (std::move (song));
    run.play ({});

    // A whole note: 16 trill steps, alternating 7 (string + 22) and 5 (string + 30), then fret 7 is ended.
    const int bar = 4 * 24000;
    // The beat's own strike at sample 0 is left out. The steps after it are 6000 samples apart,
    // and the first goes up to fret 7, which puts the upper fret at the even indices.
    const auto trillOns = eventsWhere (run, [&] (const Event& e) { return e.kind == Kind::noteOn && e.a == 2 && e.sample > 0 && e.sample <= bar; });
    ASSERT_GE (trillOns.size(), 15u);
    for (size_t i = 0; i < trillOns.size(); ++i)
    {
        EXPECT_EQ (trillOns[i].b, i % 2 == 0 ? 7 : 5);
        EXPECT_EQ (trillOns[i].d, i % 2 == 0 ? 2 + 22 : 2 + 30);
    }
    // An odd number of steps leaves fret 7 sounding, the fret the beat itself did not start, so it
    // needs a release of its own. An even number ends back on fret 5.
    if (trillOns.size() % 2 == 1)
    {
        const auto offs = eventsWhere (run, [&] (const Event& e) { return e.kind == Kind::noteOff && e.a == 2 && e.b == 7; });
        EXPECT_EQ (offs.size(), 1u) << "a trill left on its upper fret is ended";
    }

    const int table[] = { 60, 50, 40, 50, 30, 20, 10, 20, 50, 40, 50, 60, 70, 80, 90, 80 };
    const auto strikes = eventsWhere (run, [&] (const Event& e) { return e.kind == Kind::noteOn && e.a == 0 && e.sample >= bar; });
    // Strike 0 is outside the table, so strike 1 takes its first value, 60, and strike 17 takes it
    // again. At least 18 strikes are needed to see the table wrap.
    ASSERT_GE (strikes.size(), 18u);
    EXPECT_EQ (strikes[0].c, 100) << "the beat's own strike";
    for (size_t i = 1; i < strikes.size(); ++i)
        EXPECT_EQ (strikes[i].c, table[(i - 1) % 16]) << "strike " << i;
}

//==============================================================================
TEST (TabPlayer, HostPositionsSeekOnlyToBeats)
{
    auto song = makeSong (6, 4);
    auto& track = song->tracks[0];
    // Measure 4 in 6/8 with six eighths, measure 5 in 7/16 with seven sixteenths.
    track.measures[4].header.timeSignature.numerator = 6;
    track.measures[4].header.timeSignature.denominator.value = 8;
    track.measures[4].beats.clear();
    for (int i = 0; i < 6; ++i)
        track.measures[4].beats.push_back (makeBeat ({ makeNote (1, 1) }, 8));
    track.measures[5].header.timeSignature.numerator = 7;
    track.measures[5].header.timeSignature.denominator.value = 16;
    track.measures[5].beats.clear();
    for (int i = 0; i < 7; ++i)
        track.measures[5].beats.push_back (makeBeat ({ makeNote (1, 1) }, 16));

    KQTabPlayRun run;
    auto& player = run.getPlayer();
    player.setSong (std::move (song));
    // The whole part is the bar and the fraction its share of the bar's beats, matched within a
    // small tolerance. 3.999 is 3.996 beats into bar 3 and snaps to the start of bar 4; 1.3 is 1.2
    // beats in, too far from any beat. In the 6/8 bar 4.5 is beat 3. Positions outside bars 0 to 5
    // are refused, as are NaN and values too large for an index.
    const struct { double x; bool ok; int measure, beat; } cases[] = {
        { 3.999, true, 4, 0 }, { 3.5, true, 3, 2 }, { 2.003, true, 2, 0 }, { 1.3, false, 0, 0 },
        { 4.5, true, 4, 3 }, { 4.0 + 1.0 / 6.0, true, 4, 1 }, { 5.0 + 3.0 / 7.0, true, 5, 3 },
        { 6.5, false, 0, 0 }, { -0.5, false, 0, 0 }, { std::nan (""), false, 0, 0 }, { 1.0e300, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (player.seekToMeasurePosition (c.x), c.ok);
        if (c.ok)
        {
            EXPECT_EQ (player.getMeasureIndex(), c.measure);
            EXPECT_EQ (player.getBeatIndex(), c.beat);
            EXPECT_TRUE (player.isRestartPending());
        }
    }

    // The rows form a chain: each starts at the bar where the one before it ended, so their order
    // matters. The second 23 shows that a step back from bar 0 stays there.
    const struct { int type; int from, to; } transport[] = { { 24, 5, 5 }, { 23, 5, 4 }, { 21, 4, 0 }, { 23, 0, 0 }, { 26, 0, 5 } };
    player.seekTo (5, 0);
    for (const auto& t : transport)
    {
        SCOPED_TRACE (t.type);
        EXPECT_EQ (player.getMeasureIndex(), t.from);
        player.handleTransportCommand (t.type);
        EXPECT_EQ (player.getMeasureIndex(), t.to);
    }
}

TEST (TabPlayer, PlayingGivesTheUsersSettingsBack)
{
    // Pitches are listed from string 1 down, tuners from string 4 up. Drop D lowers string 4 from
    // 28 to 26, hence -2 in the first tuner.
    const struct { const char* name; std::array<int, 4> pitches; std::array<int, 4> tuners; } cases[] = {
        { "standard", { 43, 38, 33, 28 }, { 0, 0, 0, 0 } },
        { "drop D", { 43, 38, 33, 26 }, { -2, 0, 0, 0 } },          // tuners of strings 4, 3, 2, 1
        { "a whole step down", { 41, 36, 31, 26 }, { -2, -2, -2, -2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KQTabPlayRun run;
        auto song = makeSong (2);
        for (int s = 0; s < 4; ++s)
            song->tracks[0].strings[(size_t) s].pitch = c.pitches[(size_t) s];
        run.getPlayer().setSong (std::move (song));
        const ParamId indices[] = { ParamId::str4Tuner, ParamId::str3Tuner, ParamId::str2Tuner, ParamId::str1Tuner,
                                    ParamId::playMode,  ParamId::autoLegato, ParamId::bendRange };
        // The user's tuners are at -1, a value none of the tabs asks for, so both the change at
        // the start and the return at the end can be told apart.
        const float user[] = { -1, -1, -1, -1, 2, 1, 5 };
        for (int i = 0; i < 7; ++i)
            run.parameter (indices[i]) = user[i];

        run.play ({});
        const auto lastSet = [&] (ParamId id, std::int64_t before) {
            // NaN equals nothing, itself included, so a parameter that was never set fails the
            // comparison instead of passing as 0. A limit of 1 looks only at what was sent at
            // sample 0, before the restore at the end.
            float v = std::nanf ("");
            for (const auto& e : run.getEvents())
                if (e.kind == Kind::parameter && e.a == paramIndex (id) && e.sample < before)
                    v = (float) e.b / 10000.0f;
            return v;
        };
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ (lastSet (paramIdAt (ParamId::str4Tuner, s), 1), (float) c.tuners[(size_t) s]) << "tuner of string " << 4 - s;
        EXPECT_EQ (lastSet (ParamId::bendRange, 1), 12.0f);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (run.parameter (indices[i]), user[i]) << "parameter " << paramIndex (indices[i]) << " after stop";
    }
}

TEST (TabPlayer, ASeekWhilePlayingKeepsTheTracksTuning)
{
    KQTabPlayRun run;
    auto song = makeSong (3);
    song->tracks[0].strings[3].pitch = 26;   // drop D
    run.getPlayer().setSong (std::move (song));
    run.parameter (ParamId::str4Tuner) = -1.0f;
    // Stepping with `begin` and `advance` leaves the run in the middle of the first beat, where
    // `play` would have gone through to the end.
    run.begin ({});
    ASSERT_TRUE (run.advance (100));
    EXPECT_EQ (run.parameter (ParamId::str4Tuner), -2.0f);
    ASSERT_TRUE (run.getPlayer().seekTo (2, 0));
    EXPECT_TRUE (run.getPlayer().isRunning());
    EXPECT_EQ (run.parameter (ParamId::str4Tuner), -2.0f) << "the restarted clock keeps the tab's tuning";
    ASSERT_TRUE (run.advance (100));
    EXPECT_EQ (run.getPlayer().getPlayedMeasureIndex(), 2);
    run.getPlayer().stop();
    // The seek must not store the tab's -2 as if it were the user's setting. Had it done so,
    // stopping would leave the tuner at -2.
    EXPECT_EQ (run.parameter (ParamId::str4Tuner), -1.0f);
}

TEST (TabPlayer, PlayingBendsAndTrillsAllocatesNothing)
{
    KQTabPlayRun run;
    auto song = makeSong (4, 0);
    for (auto& m : song->tracks[0].measures)
        for (int i = 0; i < 16; ++i)
        {
            auto a = makeNote (1, 5);
            a.effect.bend = true;
            a.effect.bendPoints = { { 0, 0 }, { 600, 4 }, { 1200, 2 } };
            auto b = makeNote (3, 2);
            b.effect.trill = true;
            b.effect.trillFret = 4;
            b.effect.trillDuration.value = 64;
            auto c = makeNote (4, 3);
            c.effect.tremoloPicking = true;
            c.effect.tremoloPickingDuration.value = 64;
            c.effect.letRing = true;
            m.beats.push_back (makeBeat ({ a, b, c }, 16));
        }
    run.getPlayer().setSong (std::move (song));
    run.play ({});   // warms the event store

    // The guard is made only after the first run, so it counts just the second one, whose events
    // fit in storage that already exists.
    zev::test::AllocationGuard guard;
    run.play ({});
    EXPECT_EQ (guard.count(), 0);
    // Dropping events would be another way to avoid allocating, so none may be lost, and the event
    // count shows that the run did its full work.
    EXPECT_EQ (run.getDroppedEvents(), 0);
    EXPECT_GT (run.getEvents().size(), 1000u);
}

TEST (TabPlayer, AReloadDuringPlayLandsOnTheSoundingBarInItsPass)
{
    const auto demo = juce::File (ZEV_SOURCE_DIR).getChildFile ("examples/tab-demo.gp");
    KQTabPlayRun run;
    auto& player = run.getPlayer();
    ASSERT_TRUE (player.loadTabFile (demo.getFullPathName())) << player.getLastLoadError();
    // Copies: the reload frees the song they come from.
    const auto order = player.getTimeline()->getOrder();
    std::vector<bool> sounding;
    for (const auto& m : player.getSong()->tracks[(size_t) player.getTrackIndex()].measures)
        sounding.push_back (! m.beats.empty());

    // A bar on its second pass, followed by another bar: while its last beat sounds the cursor waits in the next.
    int entry = -1;
    // Looks for an entry whose bar already occurred earlier in the order and whose successor is a
    // different bar, both with beats. Only then do the sounding bar and the cursor's bar differ,
    // and only on a later pass can a reload land in the wrong one.
    for (int e = 1; e + 1 < (int) order.size() && entry < 0; ++e)
        if (std::find (order.begin(), order.begin() + e, order[(size_t) e]) != order.begin() + e
            && order[(size_t) e + 1] != order[(size_t) e] && sounding[(size_t) order[(size_t) e]]
            && sounding[(size_t) order[(size_t) e + 1]])
            entry = e;
    ASSERT_GE (entry, 0) << "the demo repeats a bar";

    KQTabPlayRun::Options options;
    run.begin (options);
    bool reached = false;
    // Up to two minutes in blocks of 64 samples. The wanted moment is when the cursor has moved to
    // beat 0 of the next entry while the play position still reports the repeated bar.
    for (int i = 0; i < 48000 * 120 / 64 && ! reached; ++i)
    {
        ASSERT_TRUE (run.advance (64));
        reached = player.getOrderIndex() == entry + 1 && player.getBeatIndex() == 0
                  && player.getPlayPosition().measure == order[(size_t) entry];
    }
    ASSERT_TRUE (reached);

    ASSERT_TRUE (player.reloadTabFile (demo.getFullPathName()));
    EXPECT_EQ (player.getMeasureIndex(), order[(size_t) entry]) << "the bar heard, not the one the cursor waited at";
    EXPECT_EQ (player.getOrderIndex(), entry) << "in the same pass of its repeat";
    EXPECT_EQ (player.getBeatIndex(), 0);
    EXPECT_EQ (player.getPlayPosition().measure, order[(size_t) entry]);

    // It plays on from there through the rest of the order, endings and all.
    run.clearEvents();
    for (int i = 0; i < 48000 * 30 / 64 && run.advance (64); ++i)
    {
    }
    std::vector<int> bars;
    for (const auto& e : run.getEvents())
        if (e.kind == Kind::beat && e.b == 0)
            bars.push_back (e.a);
    std::vector<int> expected;
    for (size_t e = (size_t) entry; e < order.size(); ++e)
        if (sounding[(size_t) order[e]])
            expected.push_back (order[e]);
    ASSERT_GE (bars.size(), 2u);
    // Thirty seconds may not reach the end of the song, so both lists are cut to the shorter
    // length and compared as far as they go. The check for two bars before this keeps the
    // comparison from being empty.
    bars.resize (juce::jmin (bars.size(), expected.size()));
    expected.resize (bars.size());
    EXPECT_EQ (bars, expected);
}
