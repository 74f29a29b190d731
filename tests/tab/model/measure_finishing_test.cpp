/*
 * Checks the step that completes a measure once its beats are laid out: which beats share a beam,
 * where each stands in a swung pair, and which form a tuplet. Small specs are turned into measures
 * with beats end to end, a copy of each measure is finished, and the resulting indices are
 * flattened into plain pairs and compared with literal ones. The last two tests need no measure:
 * they check the layout width of a beat and the flags it gathers from its notes.
 */
#include "tab/model/TabMeasureFinishing.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
// One beat in short form. The tuplet pair reads "enters in the time of times": 3 and 2 make a
// triplet, while 1 and 1 leave the length unchanged.
struct BeatSpec
{
    int value;
    bool note = true;
    int enters = 1;
    int times = 1;
    bool dotted = false;
};

/** A measure of `numerator`/`denominator` holding the beats in order, starting at tick 960. */
TabMeasure makeMeasure (int numerator, int denominator, std::initializer_list<BeatSpec> specs, int feel = 0)
{
    TabMeasure m;
    m.header.timeSignature.numerator = numerator;
    m.header.timeSignature.denominator.value = denominator;
    m.header.tripletFeel = feel;
    int t = m.header.start;
    for (const auto& s : specs)
    {
        TabBeat b;
        b.start = t;
        auto& d = b.voices[0].duration;
        d.value = s.value;
        d.dotted = s.dotted;
        d.tupletEnters = s.enters;
        d.tupletTimes = s.times;
        // A rest is a beat whose first voice holds no note.
        if (s.note)
            b.voices[0].notes.push_back ({});
        // The length is taken only after the value, dot and tuplet are set, because all of them
        // shape it; the next beat then starts exactly where this one ends.
        t += d.ticks();
        m.beats.push_back (b);
    }
    return m;
}

using Links = std::vector<std::pair<int, int>>;

// The links as pairs of beat indices, in the order the measure stores them, so the order is
// compared too.
Links linksOf (const TabMeasure& m)
{
    Links out;
    for (const auto& l : m.beamLinks)
        out.emplace_back (l.fromBeat, l.toBeat);
    return out;
}

// For each beat, 0 when it is not swung, 1 for the first of a swung pair and 2 for the second.
std::vector<int> feelOf (const TabMeasure& m)
{
    std::vector<int> out;
    for (const auto& b : m.beats)
        out.push_back (b.tripletFeelPosition);
    return out;
}
} // namespace

TEST (TabMeasureFinishing, BeamsFollowTheMetre)
{
    const BeatSpec e { 8 };
    const BeatSpec t { 8, true, 3, 2 };
    // A link joins two neighbouring beats, so a beam over three needs two: 6/8 gives 0-1 and 1-2,
    // then a gap between 2 and 3 where the second group starts. Swing still counts in pairs there,
    // 1 2 1 2 1 2, across that gap. An eighth followed by a rest stays alone.
    const struct
    {
        const char* what;
        TabMeasure measure;
        Links links;
        std::vector<int> feel;
    } cases[] = {
        { "eight eighths in 4/4", makeMeasure (4, 4, { e, e, e, e, e, e, e, e }),
          { { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 } }, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "swung eighths in 4/4", makeMeasure (4, 4, { e, e, e, e, e, e, e, e }, 1),
          { { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 } }, { 1, 2, 1, 2, 1, 2, 1, 2 } },
        { "six eighths in 6/8", makeMeasure (6, 8, { e, e, e, e, e, e }),
          { { 0, 1 }, { 1, 2 }, { 3, 4 }, { 4, 5 } }, { 0, 0, 0, 0, 0, 0 } },
        { "swung six eighths in 6/8", makeMeasure (6, 8, { e, e, e, e, e, e }, 1),
          { { 0, 1 }, { 1, 2 }, { 3, 4 }, { 4, 5 } }, { 1, 2, 1, 2, 1, 2 } },
        { "a rest breaks no search but ends a span", makeMeasure (4, 4, { e, { 8, false }, e, e, { 2 } }),
          { { 2, 3 } }, { 0, 0, 0, 0, 0 } },
        { "quarters are never linked", makeMeasure (4, 4, { { 4 }, { 4 }, { 4 }, { 4 } }), {}, { 0, 0, 0, 0 } },
        { "triplet eighths then quarters", makeMeasure (4, 4, { t, t, t, { 4 }, { 2 } }),
          { { 0, 1 }, { 1, 2 } }, { 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Finishing writes into the measure, and the cases are const.
        auto m = c.measure;
        finishMeasure (m);
        EXPECT_EQ (linksOf (m), c.links);
        EXPECT_EQ (feelOf (m), c.feel);
        for (size_t i = 0; i < m.beats.size(); ++i)
        {
            const auto& b = m.beats[i];
            // A negative index means the beat has no link.
            if (b.beamLink >= 0)
            {
                const auto& l = m.beamLinks[(size_t) b.beamLink];
                // In a beam of three the middle beat ends one link and starts the next, so either
                // end is accepted.
                EXPECT_TRUE (l.fromBeat == (int) i || l.toBeat == (int) i) << "beat " << i << " names its own link";
            }
            EXPECT_EQ (b.beamIn || b.beamOut, b.beamLink >= 0) << "beat " << i;
        }
    }
}

TEST (TabMeasureFinishing, TupletRunsResumeAfterEachRun)
{
    const BeatSpec t { 8, true, 3, 2 };
    const BeatSpec q { 16, true, 5, 4 };
    // Both ends of a run are included. The first case changes ratio at beat 3 without a plain beat
    // between, which must close the triplet at 2 and open the quintuplet at 3. A single tuplet
    // beat is a run whose first and last beat are the same.
    const struct { const char* what; TabMeasure measure; std::vector<std::pair<int, int>> runs; } cases[] = {
        { "a triplet then a quintuplet", makeMeasure (4, 4, { t, t, t, q, q, q, q, q, { 2 } }), { { 0, 2 }, { 3, 7 } } },
        { "a lone tuplet beat between plain ones", makeMeasure (4, 4, { { 4 }, t, { 4 }, { 4 } }), { { 1, 1 } } },
        { "no tuplets", makeMeasure (4, 4, { { 4 }, { 4 } }), {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto m = c.measure;
        finishMeasure (m);
        std::vector<std::pair<int, int>> runs;
        for (const auto& r : m.tupletRuns)
            runs.emplace_back (r.firstBeat, r.lastBeat);
        EXPECT_EQ (runs, c.runs);
    }
}

TEST (TabMeasureFinishing, BeatWidthsGrowWithLengthAndEffects)
{
    // Neighbouring lengths pin the steps: 2880 still gives 24 and 2881 gives 25; 960 gives 21 and
    // 961 gives 22. At 60 ticks and below the width stays at 13, even for 0.
    const struct { int ticks, width; } cases[] = {
        { 3840, 25 }, { 2881, 25 }, { 2880, 24 }, { 1961, 24 }, { 1920, 23 }, { 1440, 22 }, { 961, 22 },
        { 960, 21 }, { 480, 19 }, { 240, 17 }, { 120, 15 }, { 61, 14 }, { 60, 13 }, { 0, 13 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (beatLayoutWidth (c.ticks), c.width) << c.ticks;

    TabBeat beat;
    beat.hasBend = beat.hasGhostNote = beat.hasTrill = true;
    int x = 100;
    addBeatEffectWidth (beat, x);
    // The width is added to the running x and does not replace it: 100 + 19 for the three marks
    // together.
    EXPECT_EQ (x, 119);
}

TEST (TabMeasureFinishing, NotesSummariseIntoTheirBeat)
{
    TabBeat beat;
    TabNote slideShift, slideLegato, dead;
    slideShift.effect.slide = true;
    slideShift.effect.slideType = 0;
    slideShift.effect.heavyAccentuated = true;
    slideLegato.effect.slide = true;
    slideLegato.effect.slideType = 1;
    slideLegato.tied = true;
    dead.effect.deadNote = true;
    dead.velocity = 47;
    dead.effect.tremoloPicking = true;
    dead.effect.tremoloPickingDuration.value = 32;

    // The order matters for the slide type, which a later sliding note overwrites. The dead note
    // comes last and has no slide, and must leave both the type and the flags set before it alone.
    for (const auto* n : { &slideShift, &slideLegato, &dead })
        summariseNoteIntoBeat (*n, beat);

    EXPECT_TRUE (beat.hasSlide);
    EXPECT_EQ (beat.slideType, 1) << "the later note's slide type";
    // The heavy accent alone is enough to set the beat's accent flag.
    EXPECT_TRUE (beat.hasAccent);
    EXPECT_TRUE (beat.hasTiedNote);
    EXPECT_TRUE (beat.hasDeadNote);
    EXPECT_EQ (beat.deadNoteVelocity, 47);
    EXPECT_TRUE (beat.hasTremoloPicking);
    EXPECT_EQ (beat.tremoloPickingDuration.value, 32);
    // Flags that none of the three notes asks for stay off.
    EXPECT_FALSE (beat.hasBend);
    EXPECT_FALSE (beat.hasPalmMute);
}
