// How overlapping notes on one string become hammer-ons, pull-offs and slides, how accents, down-tuned
// strings, repeated notes and buzz are played, when release, finger and string noises follow, and how the
// players' notes with string and fret are placed and released.
#include "tests/core/control_fixture.h"

#include "core/base/MusicHelpers.h"
#include "engine/StringAssignment.h"

#include <cmath>

using namespace zev::test;

namespace
{
using P = ParamId;
// Short names for the release kinds the tables below tell apart: in the expected rows a hammer-on
// or pull-off ends the note before with grouped, a slide ends it with markOnly, and a plain cut
// uses noteOff.
constexpr int noteOn = KQEventType::noteOn, noteOff = KQEventType::noteOff, markOnly = KQEventType::noteOffMarkOnly,
              grouped = KQEventType::groupedRelease;

/** The event of the played note itself (not its noises) among the events since `from`. */
const KQInstrumentEvent* lastNoteOn (const ControlRig& rig, int articulationFrom = 0, int articulationTo = 59)
{
    // Each match overwrites the one before, so the latest wins. The result points into the
    // recorded events instead of copying them, so read it before clearing the recorder or playing
    // on.
    const KQInstrumentEvent* found = nullptr;
    // Besides the range, the filter drops 13 to 17, 35 to 38, 39 and the buzz articulations. Among
    // these are the release fret noise 15, the string noise 17, the finger noise 37 and the slide
    // scratch 39, which are note-ons too and would otherwise pass for the played note.
    for (const auto& e : rig.events())
        if (e.event.type == noteOn && e.event.articulation >= articulationFrom && e.event.articulation <= articulationTo
            && ! (e.event.articulation >= 13 && e.event.articulation <= 17) && e.event.articulation != 39
            && ! (e.event.articulation >= 35 && e.event.articulation <= 38) && ! ZUNArticulation::isBuzz (e.event.articulation))
            found = &e.event;
    // Null when nothing matched, so the tests assert on the pointer before they read through it.
    return found;
}

// Builds an event placed by string and fret, as the players send it. The note field is left at its
// default, so the pitch has to be worked out from the position: string 1, fret 2 must come out as
// 45 + 2 = 47.
KQInstrumentEvent playerNote (int type, int string, int fret, int velocity = 90)
{
    KQInstrumentEvent e;
    e.type = type;
    e.string = string;
    e.fret = fret;
    e.velocity = velocity;
    return e;
}
} // namespace

// The first key is never released before the second goes down, so each row shows what the module
// does with the note that is still held. The open strings are 40, 45, 50 and 55 for strings 0 to
// 3; 47 is therefore fret 2 of string 1, and 52 is fret 2 of string 2.
TEST (LegatoRules, OverlappingNotesOnOneString)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<ParamId, float>> params;
        int first, second;
        std::vector<Ev> events; // after the second note-on, in order
        // Each of these patterns must match no event at all. This catches an extra noise or
        // release that the in-order check on the expected events would let through.
        std::vector<Ev> absent;
    };
    // A row reads type, articulation, note, string, fret, velocity, with the slide distance in the
    // last place. The sustain articulation goes with the string: 58 on string 1, 57 on string 2.
    // In the slide row the velocity is 80, that of the first note.
    const Case cases[] = {
        { "Auto Legato 1: 45 then 47 hammers on with articulation 25", { { P::autoLegato, 1 } }, 45, 47,
          { { grouped, 58, 45 }, { noteOn, 25, 47, 1, 2 } }, { { noteOn, 15 } } },
        { "Auto Legato 1: 47 then 45 pulls off with articulation 33", { { P::autoLegato, 1 } }, 47, 45,
          { { grouped, 58, 47 }, { noteOn, 33, 45, 1, 0 } } },
        { "Auto Legato 2: no slide from an open string", { { P::autoLegato, 2 } }, 45, 47,
          { { noteOff, 58, 45 }, { noteOn, 15, 47 }, { noteOn, 58, 47, 1, 2 } }, { { noteOn, 39 }, { markOnly } } },
        { "Auto Legato 2: a fretted note slides with the scratch", { { P::autoLegato, 2 } }, 47, 49,
          { { noteOn, 39, 0 }, { markOnly, 58, 47 }, { noteOn, 58, 49, 1, 4, 80, any, 2 } }, { { noteOn, 15 } } },
        { "Auto Legato 0 cuts the note before without legato", { { P::autoLegato, 0 } }, 47, 49,
          { { noteOff, 58, 47 }, { noteOn, 58, 49, 1, 4 } }, { { noteOn, 25 } } },
        { "keyboard mode lets both notes sound", { { P::playMode, 1 } }, 47, 49,
          { { noteOn, 58, 49, 1, 4 } }, { { noteOff }, { grouped } } },
        { "solo mode cuts a note on another string", { { P::playMode, 2 } }, 45, 52,
          { { noteOff, 58, 45 }, { noteOn, 57, 52, 2, 2 } }, { { noteOn, 24 } } },
        { "notes on different strings do not interact", {}, 45, 50,
          { { noteOn, 57, 50, 2, 0 } }, { { noteOff }, { grouped } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh rig for each row, because parameters and held notes would carry over into the
        // next one.
        ControlRig rig;
        for (const auto& [index, value] : c.params)
            rig.set (index, value);
        rig.noteOn (c.first, 80);
        // Drops the events of the first note, so that they can neither satisfy an expected row nor
        // trip an absent one.
        rig.recorder.clear();
        rig.noteOn (c.second);
        EXPECT_TRUE (containsInOrder (rig.events(), c.events)) << describe (rig.events());
        for (const auto& a : c.absent)
            EXPECT_EQ (countMatching (rig.events(), a), 0) << describe (rig.events());
    }

    // A hammer-on from a palm-muted note (sample note 0) plays the pitch of its key.
    ControlRig rig;
    // Key 26 sounds no pitch of its own here but switches to palm muting. The muted 47 is then
    // recorded as articulation 11 with note 0, so a hammer-on that took its pitch from the
    // previous event would go wrong; 48 must give note 48 on fret 45 + 3.
    rig.noteOn (26);
    rig.noteOn (47);
    rig.recorder.clear();
    rig.noteOn (48);
    EXPECT_TRUE (containsInOrder (rig.events(), { { grouped, 11, 0 }, { noteOn, 25, 48, 1, 3 } })) << describe (rig.events());
}

// The two velocities are far apart, 70 and 120, so the check shows plainly which of the notes the
// slide took its level from.
TEST (LegatoRules, ASlideTakesTheVelocityOfTheNoteItStartsFromAndMovesTheHand)
{
    ControlRig rig;
    rig.set (P::autoLegato, 2);
    rig.noteOn (47, 70);
    rig.recorder.clear();
    rig.noteOn (49, 120);

    const auto* slid = lastNoteOn (rig);
    ASSERT_NE (slid, nullptr);
    EXPECT_EQ (slid->velocity, 70);
    EXPECT_EQ (slid->slideFrets, 2);
    EXPECT_EQ (rig.module.getRangeOffset(), 2);
    // Two frets are two semitones, a frequency ratio of 2^(2/12), about 1.122.
    EXPECT_NEAR (rig.module.getSlideRamp().upRatio, std::pow (2.0, 2.0 / 12.0), 1e-3);

    // The scratch is released, grouped, once the slide time has passed.
    const double seconds = computeSlideRamp (2, 120, 44100.0).seconds;
    // The recorder is not cleared from here on, so the count adds up over both renders, and a
    // final value of 1 means released exactly once.
    const auto released = [&rig] { return countMatching (rig.events(), { grouped, 39 }); };
    // Stops two samples short of the slide's end, and the next render goes two beyond it. The
    // small window pins the release to the computed time while leaving room for rounding to whole
    // samples.
    rig.render ((int) (seconds * 44100.0) - 2);
    EXPECT_EQ (released(), 0);
    rig.render (4);
    EXPECT_EQ (released(), 1);
}

// One time is taken from each step of the level curve, from 1 dB above the plain level for a quick
// hammer-on to 4 dB below it after three seconds.
TEST (LegatoRules, TheHammerOnLevelFallsWithTheTimeSinceTheNoteBefore)
{
    struct Case
    {
        double seconds;
        double decibels;
    };
    for (const auto& c : { Case { 0.1, 1.0 }, Case { 0.375, 0.5 }, Case { 0.75, -0.5 }, Case { 1.25, -1.5 },
                           Case { 1.75, -3.0 }, Case { 3.0, -4.0 } })
    {
        SCOPED_TRACE (c.seconds);
        ControlRig rig;
        rig.noteOn (45);
        // Lets the first note sound for the wanted time while it stays held; for 0.1 s this
        // renders 4410 - 1 = 4409 samples.
        rig.render ((int) std::lround (c.seconds * 44100.0) - 1);
        rig.recorder.clear();
        rig.noteOn (47);
        const auto* h = lastNoteOn (rig);
        ASSERT_NE (h, nullptr);
        EXPECT_EQ (h->articulation, 25);
        EXPECT_FLOAT_EQ (h->attackMs, 10.0f);
        // The level is a linear gain, so the decibels are converted: +1 dB is about 1.122 and -4
        // dB about 0.631.
        EXPECT_NEAR (h->legatoLevel, std::pow (10.0, c.decibels / 20.0), 1e-4);
    }
}

// Both sides of the threshold are tried: 126 and 127 give the accent articulation 1, while 125
// still gives 57, the plain sustain of string 2. Each velocity gets its own rig, so no held note
// can turn the next into legato.
TEST (LegatoRules, AccentsFromVelocity126)
{
    for (const auto& [velocity, articulation] : { std::pair { 126, 1 }, std::pair { 127, 1 }, std::pair { 125, 57 } })
    {
        ControlRig rig;
        rig.noteOn (52, velocity);
        const auto* n = lastNoteOn (rig);
        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->articulation, articulation) << "velocity " << velocity;
    }
}

TEST (LegatoRules, DownTunedStringsPlayStandardTunedSamples)
{
    struct Case
    {
        int tuner, fret, limitArticulation, slide;
        // The three results hang together: note is 45 + voiceFret, and pitchOffset is tuner + fret
        // - voiceFret. For tuner -2 and fret 2 the sample is fret 1, note 46, with an offset of -2
        // + 2 - 1 = -1, which sounds 45.
        int voiceFret, note, pitchOffset;
    };
    // note = the sample's note; the sounding pitch is always base + tuner + fret.
    const Case cases[] = {
        { -2, 5, 58, 0, 3, 48, 0 },  // fret 5 of a string two semitones down: the fret-3 sample
        { -2, 1, 58, 0, 1, 46, -2 }, // below the limit: the same fret, transposed down
        { -2, 2, 58, 0, 1, 46, -1 }, // at the limit: one fret lower and one semitone down
        { -1, 2, 58, 0, 1, 46, 0 },
        { -1, 1, 58, 0, 1, 46, -1 },
        { -2, 3, 25, 0, 2, 47, -1 }, // a hammer-on moves the limit to fret 3
        { -2, 4, 58, 2, 3, 48, -1 }, // so does... a slide up to 4
        { -2, 4, 58, -2, 2, 47, 0 }, // a slide down keeps limit 3
        { 0, 5, 58, 0, 5, 50, 0 },
    };
    for (const auto& c : cases)
    {
        KQInstrumentEvent e;
        e.string = 1;
        e.fret = c.fret;
        e.articulation = c.limitArticulation;
        e.slideFrets = c.slide;
        // On the way in, note holds the sounding pitch. applyStringTuning replaces it with the
        // sample's note and puts the difference in pitchOffset, so the sum checked below has to
        // equal this value.
        e.note = 45 + c.tuner + c.fret;
        applyStringTuning (e, c.tuner);
        SCOPED_TRACE (describe (e));
        EXPECT_EQ (e.voiceFret, c.voiceFret);
        EXPECT_EQ (e.note, c.note);
        EXPECT_EQ (e.pitchOffset, c.pitchOffset);
        EXPECT_EQ (e.note + e.pitchOffset, 45 + c.tuner + c.fret) << "the pitch never changes";
    }

    // Through the module: string 0 tuned to D plays fret 5 (G) with the fret-3 sample.
    ControlRig rig;
    // This parameter moves string 0, whose open pitch drops from 40 to 38. The lowest playable key
    // has to follow, or key 38 would be turned away further down.
    rig.set (P::str4Tuner, -2);
    EXPECT_EQ (rig.module.getOpenString (0), 38);
    EXPECT_EQ (rig.module.getLowestPlayable(), 38);
    rig.noteOn (43);
    const auto* n = lastNoteOn (rig);
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (n->string, 0);
    EXPECT_EQ (n->fret, 5);
    EXPECT_EQ (n->voiceFret, 3);
    // 38 + 5 and 40 + 3 are both 43, so the fret-3 sample already has the right pitch.
    EXPECT_EQ (n->note, 43);
    // The riffer must see the same tuning as the module, or the two would place a pitch on
    // different frets.
    EXPECT_EQ (rig.players.riffer.getOpenStringPitch (0), 38);

    // Without this, lastNoteOn would still find the 43 from before if key 38 played nothing.
    rig.recorder.clear();
    rig.noteOn (38); // the lowered open string is playable
    ASSERT_NE (lastNoteOn (rig), nullptr);
    EXPECT_EQ (lastNoteOn (rig)->fret, 0);
}

// Repeats one key and records which fret's sample each stroke uses. The lists run past one full
// cycle, so they also show that it starts again from the true fret.
TEST (LegatoRules, CyclePlusAlternatesTheFretsOfARepeatedNote)
{
    struct Case
    {
        int key;
        std::vector<int> voiceFrets;
    };
    const Case cases[] = {
        { 47, { 2, 1, 3, 2, 1, 3 } }, // fret 2: true fret, one lower, one higher
        { 46, { 1, 2, 1, 2 } },       // fret 1 lies at the low limit: a cycle of two, going up
    };
    for (const auto& c : cases)
    {
        ControlRig rig;
        rig.set (P::mCapoLogicSwitch, 0);
        rig.set (P::cyclePlusTog, 1);
        std::vector<int> got;
        for (size_t i = 0; i < c.voiceFrets.size(); ++i)
        {
            rig.recorder.clear();
            rig.noteOn (c.key);
            const auto* n = lastNoteOn (rig);
            ASSERT_NE (n, nullptr);
            got.push_back (n->voiceFret);
            // The sample changes but the pitch may not: for key 47, the sample of fret 1 has to be
            // raised by a semitone and that of fret 3 lowered by one.
            EXPECT_EQ (n->note + n->pitchOffset, c.key) << "the alternation keeps the pitch";
            // The key is let go between strokes, so each one is a repeated note and not an overlap
            // with the last.
            rig.noteOff (c.key);
        }
        EXPECT_EQ (got, c.voiceFrets) << "key " << c.key;
    }
}

// Predicts the buzz by running the generator ahead from a fixed state, then plays the notes from
// that same state. This holds only while the instrument draws as often as the prediction does; one
// more draw from the shared generator, anywhere in the played notes, shifts the results after it.
TEST (LegatoRules, BuzzFollowsTheSharedGenerator)
{
    struct Case
    {
        int frequency, velocity;
        bool toggle;
    };
    // The rows cover a partial chance, a certain one, a velocity of 63, just below the smallest
    // that may buzz, and the switch turned off.
    for (const auto& c : { Case { 20, 100, true }, Case { 100, 64, true }, Case { 20, 63, true }, Case { 20, 100, false } })
    {
        SCOPED_TRACE (::testing::Message() << "frequency " << c.frequency << ", velocity " << c.velocity);
        ControlRig rig;
        rig.set (P::mBuzzToggle, c.toggle ? 1.0f : 0.0f);
        rig.set (P::mBuzzFreq, (float) c.frequency);

        setRandomState ({ 11u, 22u, 33u });
        std::vector<bool> expected;
        // Frequency 20 gives 20 / 10 = 2, so the draws 0 and 1 out of 0 to 9 buzz; 100 gives 10,
        // which every draw is below. The tests on toggle and velocity come first and skip the draw
        // when they fail.
        for (int i = 0; i < 40; ++i)
            expected.push_back (c.toggle && c.velocity > 63 && (int) (nextRandom() % 10u) < c.frequency / 10);
        // Winds the generator back, since the prediction has used up its numbers.
        setRandomState ({ 11u, 22u, 33u });

        std::vector<bool> got;
        for (int i = 0; i < 40; ++i)
        {
            rig.recorder.clear();
            rig.noteOn (52, c.velocity);
            got.push_back (countMatching (rig.events(), { noteOn, 6, 52 }) == 1);
            rig.noteOff (52);
        }
        EXPECT_EQ (got, expected);
        if (c.frequency == 100 && c.velocity > 63)
        {
            // Checks the certain case without the formula, so a mistake shared by the prediction
            // and the instrument would still show.
            EXPECT_EQ (std::count (got.begin(), got.end(), true), 40);
        }
    }
}

// Runs at two tempos because the delays are in milliseconds, not beats. At 44.1 kHz, 10 ms is 441
// samples and 50 ms is 2205, whatever the host's tempo.
TEST (LegatoRules, ReleaseNoisesFollowAt10And50MillisecondsAtEveryTempo)
{
    for (const double bpm : { 120.0, 60.0 })
    {
        SCOPED_TRACE (bpm);
        ControlRig rig;
        rig.params.setHostTempo (bpm, 4, 4);
        rig.noteOn (47, 100, 0, 1000);
        rig.recorder.clear();
        rig.noteOff (47);
        // With the recorder just cleared, the first event is the release itself, and both delays
        // are measured from its time.
        const std::int64_t releasedAt = rig.events().front().time;
        // 3000 samples reach past the later noise at 2205.
        rig.render (3000);

        // If a noise never comes, its time stays at -1 and the difference misses the expected
        // delay, so the check fails.
        std::int64_t finger = -1, stringNoise = -1;
        for (const auto& e : rig.events())
        {
            if (e.event.type == noteOn && e.event.articulation == 37)
                finger = e.time;
            if (e.event.type == noteOn && e.event.articulation == 17)
                stringNoise = e.time;
        }
        EXPECT_EQ (finger - releasedAt, 441) << describe (rig.events());
        EXPECT_EQ (stringNoise - releasedAt, 2205);
        EXPECT_TRUE (containsInOrder (rig.events(), { { noteOff, 58, 47 }, { noteOn, 15, 47 } }))
            << "a fretted sustain note sounds its release fret noise at once";
    }
}

TEST (LegatoRules, WhenNoReleaseNoiseFollows)
{
    struct Case
    {
        const char* name;
        std::function<void (ControlRig&)> play;
        // Whether the finger noise (articulation 37) and the string noise (17) are expected. They
        // are separate because some rows silence one and keep the other.
        bool finger, string;
    };
    const Case cases[] = {
        { "a new note on the string 5 ms later cancels both", [] (ControlRig& r) {
              // 220 samples are about 5 ms, so the new note arrives before even the finger noise
              // is due at 441.
              r.noteOn (47); r.noteOff (47); r.render (220); r.noteOn (49); }, false, false },
        { "the hold pedal keeps the string quiet", [] (ControlRig& r) {
              r.set (P::holdPedalTog, 1); r.noteOn (47); r.noteOff (47); }, false, false },
        { "an open string has no finger noise", [] (ControlRig& r) { r.noteOn (45); r.noteOff (45); }, false, true },
        { "a palm-muted note has neither", [] (ControlRig& r) { r.noteOn (26); r.noteOn (47); r.noteOff (47); }, false, false },
        { "without fret noises no string noise", [] (ControlRig& r) {
              r.set (P::mFretDariv, 0); r.noteOn (47); r.noteOff (47); }, true, false },
        { "another note still held on another string: only the finger", [] (ControlRig& r) {
              // Key 52 lies on string 2 and stays down while 47 on string 1 is released.
              r.noteOn (52); r.noteOn (47); r.noteOff (47); }, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlRig rig;
        c.play (rig);
        // Long enough for both noises to come if they were going to, so a count of zero means they
        // were cancelled or never planned.
        rig.render (3000);
        EXPECT_EQ (countMatching (rig.events(), { noteOn, 37 }) > 0, c.finger) << describe (rig.events());
        EXPECT_EQ (countMatching (rig.events(), { noteOn, 17 }) > 0, c.string);
    }
}

// These events name their string and fret, so the module must place them there, not choose a
// position from a key. Each block has its own rig, which keeps held notes and switches apart.
TEST (LegatoRules, NotesFromThePlayersWithStringAndFret)
{
    {
        SCOPED_TRACE ("placed on the given string and fret, its release followed by the noises");
        ControlRig rig;
        rig.external (playerNote (noteOn, 1, 2));
        EXPECT_TRUE (containsInOrder (rig.events(), { { noteOn, 58, 47, 1, 2, 90 } })) << describe (rig.events());
        EXPECT_TRUE (rig.instrument.getMidiOut().getNumEvents() > 0) << "the placed note goes to MIDI out";
        rig.recorder.clear();
        // The release is given 3000 samples, enough for the noises that follow it at 441 and 2205.
        rig.external (playerNote (noteOff, 1, 2), 3000);
        EXPECT_TRUE (containsInOrder (rig.events(), { { noteOff, 58, 47 }, { noteOn, 37 }, { noteOn, 17 } }))
            << describe (rig.events());
        EXPECT_TRUE (rig.module.getHeldNotes().isEmpty());
    }
    {
        SCOPED_TRACE ("the capo adds to the fret; the hand follows");
        ControlRig rig;
        rig.set (P::mCapo, 2);
        // Fret 9 with the capo at 2 becomes 11, and 50 + 11 = 61.
        rig.external (playerNote (noteOn, 2, 9));
        EXPECT_TRUE (containsInOrder (rig.events(), { { noteOn, 57, 61, 2, 11 } })) << describe (rig.events());
        EXPECT_EQ (rig.module.getRangeOffset(), 7);
    }
    {
        SCOPED_TRACE ("fret 23 is refused, 22 is played");
        ControlRig rig;
        rig.external (playerNote (noteOn, 3, 23));
        // Counted before fret 22 is played, so a zero here can only speak for fret 23. The highest
        // fret on string 3 sounds 55 + 22 = 77.
        EXPECT_EQ (countMatching (rig.events(), { noteOn }), 0);
        rig.external (playerNote (noteOn, 3, 22));
        EXPECT_TRUE (containsInOrder (rig.events(), { { noteOn, 56, 77, 3, 22 } }));
    }
    {
        SCOPED_TRACE ("a string outside 0..3 is refused");
        ControlRig rig;
        // One step beyond either end of the valid strings; neither may sound a note.
        rig.external (playerNote (noteOn, 4, 2));
        rig.external (playerNote (noteOn, -1, 2));
        EXPECT_EQ (countMatching (rig.events(), { noteOn }), 0);
    }
    {
        SCOPED_TRACE ("in harmonic mode only harmonic frets, played from their samples");
        ControlRig rig;
        // Key 25 switches to harmonics. Fret 4 is then refused although it is an ordinary fret,
        // while 5 is accepted.
        rig.noteOn (25);
        rig.external (playerNote (noteOn, 0, 4));
        EXPECT_EQ (countMatching (rig.events(), { noteOn }), 0);
        rig.external (playerNote (noteOn, 0, 5));
        // The event keeps the player's string 0 and fret 5, but its expected note is derived from
        // the harmonic at string 1, fret 7, an octave down.
        const int sounding = getNaturalHarmonicNote (1, 7) - 12;
        EXPECT_TRUE (containsInOrder (rig.events(), { { noteOn, 29, sounding, 0, 5, any, 7 } })) << describe (rig.events());
        // The release names only string and fret, and must still find the note in the separate
        // list of harmonics.
        rig.external (playerNote (noteOff, 0, 5));
        EXPECT_TRUE (rig.module.getHarmonicNotes().isEmpty());
    }
    {
        SCOPED_TRACE ("overlapping player notes on one string hammer on");
        ControlRig rig;
        rig.external (playerNote (noteOn, 1, 0));
        rig.external (playerNote (noteOn, 1, 2));
        EXPECT_TRUE (containsInOrder (rig.events(), { { grouped, 58, 45 }, { noteOn, 25, 47, 1, 2 } }))
            << describe (rig.events());
    }
    {
        SCOPED_TRACE ("in the hammer-on latch a second fret on the string continues the first");
        ControlRig rig;
        // With Auto Legato off, the legato can come only from the latch that key 29 sets. Going
        // from fret 4 down to fret 2 gives the pull-off articulation 33, so the latch follows the
        // direction of the step.
        rig.set (P::autoLegato, 0);
        rig.noteOn (29);
        rig.external (playerNote (noteOn, 1, 4));
        rig.external (playerNote (noteOn, 1, 2));
        EXPECT_TRUE (containsInOrder (rig.events(), { { grouped, 58, 49 }, { noteOn, 33, 47, 1, 2 } }))
            << describe (rig.events());
    }
    {
        SCOPED_TRACE ("a release of everything ends the module's notes too");
        ControlRig rig;
        rig.noteOn (45);
        rig.noteOn (52);
        KQInstrumentEvent all;
        all.type = KQEventType::releaseAll;
        rig.external (all);
        EXPECT_TRUE (rig.module.getHeldNotes().isEmpty());
        // The note-offs for the held keys have to come before the releaseAll that is passed on;
        // the order is part of the check.
        EXPECT_TRUE (containsInOrder (rig.events(), { { noteOff, 58, 45 }, { noteOff, 57, 52 }, { KQEventType::releaseAll } }));
        EXPECT_EQ (rig.recorder.shown.back().type, KQEventType::releaseAll);
    }
}

TEST (LegatoRules, HeldNotesAreShownAndCopiedToMidiOut)
{
    ControlRig rig;
    rig.noteOn (47, 90);
    // Stops the test here if nothing was shown, because back() on an empty list is undefined.
    ASSERT_FALSE (rig.recorder.shown.empty());
    EXPECT_EQ (rig.recorder.shown.back().type, noteOn);
    EXPECT_EQ (rig.recorder.shown.back().voiceString, 1);

    // The note itself makes one copy; its fret noise makes none.
    int copies = 0;
    // Counts note-ons in the whole MIDI output, so a copy made for the noise would raise the count
    // above one.
    for (const auto metadata : rig.instrument.getMidiOut())
    {
        const auto m = metadata.getMessage();
        if (m.isNoteOn())
        {
            ++copies;
            EXPECT_EQ (m.getNoteNumber(), 47);
            EXPECT_EQ (m.getVelocity(), 90);
        }
    }
    EXPECT_EQ (copies, 1);
}
