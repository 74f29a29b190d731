/*
 * Checks the small musical and numeric helpers: note names, harmonics, the random generator, the
 * oscillator, smoother and countdown, and the cents table. The random generator is one state
 * shared by the process, so its tests run in a fixture that restarts it before each test and
 * restores it afterwards. Many expected values are worked out independently, from a second
 * xorshift or from closed formulas.
 */
#include "core/base/MusicHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/resource.h>
#include <thread>
#include <vector>

TEST (MusicHelpers, NoteNames)
{
    // The octave is the note divided by 12, rounded down, minus 2: 60 gives 5 - 2, so C3. Rounding
    // down matters below zero, where -1 must be B-3 and not B-2.
    const struct
    {
        int note;
        const char* name;
    } cases[] = { { 0, "C-2" },  { 11, "B-2" }, { 12, "C-1" }, { 23, "B-1" }, { 24, "C0" },  { 36, "C1" },
                  { 40, "E1" },  { 60, "C3" },  { 99, "D#6" }, { 127, "G8" }, { -1, "B-3" }, { -12, "C-3" } };
    for (const auto& c : cases)
        EXPECT_EQ (getMidiNoteName (c.note), c.name) << "note " << c.note;

    EXPECT_EQ (getMidiNoteNameWithNumber (40), "E1(40)");
    EXPECT_EQ (getMidiNoteNameWithNumber (24), "C0(24)");
}

TEST (MusicHelpers, NaturalHarmonics)
{
    // The harmonic does not rise with the fret: on string 0, fret 12 gives 52 while fret 5 gives
    // 64. Strings -1 and 4 lie outside the four strings and give -1.
    const struct
    {
        int string, fret, note;
    } cases[] = { { 0, 12, 52 }, { 3, 3, 86 }, { 1, 7, 64 }, { 2, 4, 50 }, { 0, 5, 64 }, { 0, 9, 68 },
                  { 3, 0, 55 },  { -1, 12, -1 }, { 4, 12, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (getNaturalHarmonicNote (c.string, c.fret), c.note) << "string " << c.string << " fret " << c.fret;
}

//==============================================================================
namespace
{
// The published three-word xorshift, written out independently in 64-bit arithmetic.
struct ReferenceXorshift
{
    unsigned long long x = 123456789, y = 362436069, z = 521288629;

    unsigned long long next()
    {
        // The left shifts can push bits above the 32nd, which a 32-bit word would drop. Masking
        // has to come before the right shift, or those bits would move back down into the result.
        const unsigned long long mask = 0xffffffffULL;
        unsigned long long t = x;
        t = (t ^ (t << 16)) & mask;
        t = t ^ (t >> 5);
        t = (t ^ (t << 1)) & mask;
        x = y;
        y = z;
        z = (t ^ x ^ y) & mask;
        return z;
    }
};

// Runs a test from the start values and leaves the generator as it found it.
class RandomSequence : public ::testing::Test
{
protected:
    // Initialised when the fixture is constructed, before SetUp() runs, so it holds the state from
    // before the restart.
    KQRandomState saved = getRandomState();
    void SetUp() override { setRandomState ({}); }
    void TearDown() override { setRandomState (saved); }
};
} // namespace

TEST_F (RandomSequence, FollowsThePublishedXorshiftFromTheStartValues)
{
    // The first values of the sequence, computed apart from this code from the start words.
    EXPECT_EQ (nextRandom(), 1588437975u);
    EXPECT_EQ (nextRandom(), 2268752316u);
    EXPECT_EQ (nextRandom(), 3071397075u);

    // The three draws above have advanced the state, so it goes back to the start words before the
    // two sequences are compared from draw 0.
    setRandomState ({});
    ReferenceXorshift reference;
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ (nextRandom(), reference.next()) << "draw " << i;
}

TEST_F (RandomSequence, ReseedingRestartsTheSequence)
{
    setRandomState ({ 1u, 2u, 3u });
    ReferenceXorshift reference;
    reference.x = 1;
    reference.y = 2;
    reference.z = 3;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (nextRandom(), reference.next());

    const auto state = getRandomState();
    EXPECT_EQ (state.x, reference.x);
    EXPECT_EQ (state.y, reference.y);
    EXPECT_EQ (state.z, reference.z);

    // Xorshift maps zero to zero, so this request is replaced by a usable state, whose z is the
    // usual start word.
    setRandomState ({ 0u, 0u, 0u });
    const auto restarted = getRandomState();
    EXPECT_EQ (restarted.z, 521288629u) << "an all-zero state would only ever draw zeros";
    EXPECT_NE (nextRandom(), 0u);
}

TEST_F (RandomSequence, DrawsFromSeveralThreadsAreWholeSteps)
{
    // Whatever the interleaving, every draw is one complete step of the one sequence.
    constexpr int perThread = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([] {
            for (int i = 0; i < perThread; ++i)
                nextRandom();
        });
    for (auto& t : threads)
        t.join();

    ReferenceXorshift reference;
    // The threads make 4 * 20000 = 80000 draws. If two of them ever stepped from the same state, a
    // step would be lost and the final words would differ from the reference.
    for (int i = 0; i < 4 * perThread; ++i)
        reference.next();
    const auto state = getRandomState();
    EXPECT_EQ (state.x, reference.x);
    EXPECT_EQ (state.y, reference.y);
    EXPECT_EQ (state.z, reference.z);
}

TEST_F (RandomSequence, WeightedPick)
{
    // The weights add up to 4, so about 10000 draws should pick index 0 and 30000 index 2, a ratio
    // of 3. The fixture fixes the start state, so the counts are the same on each run.
    const int weights[] = { 1, 0, 3 };
    int counts[3] = {};
    for (int i = 0; i < 40000; ++i)
        ++counts[pickWeightedIndex (3, weights, 0)];
    EXPECT_EQ (counts[1], 0);
    EXPECT_NEAR ((double) counts[2] / counts[0], 3.0, 0.15);

    // The result counts from `start`, and every call draws exactly one number.
    const int shifted[] = { 9, 9, 0, 0, 5 };
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (pickWeightedIndex (5, shifted, 2), 2);

    setRandomState ({});
    ReferenceXorshift reference;
    pickWeightedIndex (3, weights, 0);
    pickWeightedIndex (3, weights, 3); // empty range
    const int zeros[] = { 0, 0 };
    EXPECT_EQ (pickWeightedIndex (2, zeros, 0), 0);
    // Three reference steps for the three calls above: a normal pick, an empty range and a range
    // whose weights are all zero each use up one number.
    reference.next();
    reference.next();
    reference.next();
    EXPECT_EQ (getRandomState().z, reference.z);
}

//==============================================================================
TEST (MusicHelpers, SineOscillator)
{
    // With no frequency set the phase never leaves 0, so each sample is exactly 0.
    SineOscillator silent;
    silent.setSampleRate (44100.0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (silent.nextSample(), 0.0f);

    SineOscillator quarter;
    quarter.setSampleRate (44100.0);
    // A quarter of the sample rate moves the phase by pi/2 per sample, so the output runs 0, 1, 0,
    // -1.
    quarter.setFrequency (11025.0);
    const double pi = juce::MathConstants<double>::pi;
    for (int i = 0; i < 4000; ++i)
    {
        // The angle is reduced before the cast to float. Near sample 4000 it would be about 6283,
        // where float spacing is far coarser than the tolerance.
        const auto expected = std::sin ((float) std::fmod (i * pi / 2.0, 2.0 * pi));
        ASSERT_NEAR (quarter.nextSample(), expected, 1.0e-5f) << "sample " << i;
        ASSERT_LT (quarter.getPhase(), 2.0 * pi);
        ASSERT_GE (quarter.getPhase(), 0.0);
    }

    quarter.reset();
    EXPECT_EQ (quarter.nextSample(), 0.0f);

    SineOscillator wild;
    wild.setSampleRate (1.0);
    // The step is about 1e15 whole turns, so taking off 2 pi once would not bring the phase back
    // into range.
    wild.setFrequency (1.0e15);
    wild.nextSample();
    wild.nextSample();
    EXPECT_LT (wild.getPhase(), 2.0 * pi) << "a huge increment still wraps at once";
}

TEST (MusicHelpers, OnePoleSmoother)
{
    OnePoleSmoother s;
    s.setTarget (1.0f);
    // Each step covers 0.005 of the remaining distance: first 0.005, then 0.005 + 0.005 * 0.995 =
    // 0.009975.
    EXPECT_FLOAT_EQ (s.next(), 0.005f);
    EXPECT_FLOAT_EQ (s.next(), 0.009975f);
    EXPECT_NEAR (s.next(), 0.014925f, 1.0e-6f);
    s.reset();
    EXPECT_EQ (s.getCurrent(), 0.0f);
    EXPECT_EQ (s.getTarget(), 0.0f);
}

TEST (MusicHelpers, SampleCountdown)
{
    SampleCountdown c;
    c.setTimeMs (10.0f);
    // 10 ms at the initial rate of 44100 is 441 samples. The time is kept, so the change to 48000
    // below gives 480.
    EXPECT_EQ (c.getLength(), 441);
    c.restart();
    // 441 calls return false and the 442nd returns true; after that the countdown stays finished
    // until it is restarted.
    for (int i = 0; i < 441; ++i)
        ASSERT_FALSE (c.advance()) << "step " << i;
    EXPECT_TRUE (c.advance());
    EXPECT_TRUE (c.advance());
    EXPECT_FLOAT_EQ (c.getProgress(), 1.0f);

    c.setSampleRate (48000);
    EXPECT_EQ (c.getLength(), 480);

    // A countdown that was never given a time has length 0; it counts as finished and reports full
    // progress.
    SampleCountdown empty;
    EXPECT_TRUE (empty.advance());
    EXPECT_FLOAT_EQ (empty.getProgress(), 1.0f);
}

TEST (MusicHelpers, Numbers)
{
    // The interpolation is logarithmic in x + 1, which allows 0 as an end point: sqrt(1 * 100) - 1
    // = 9.
    EXPECT_NEAR (logInterpolate (0.0, 99.0, 0.5), 9.0, 1.0e-9);
    EXPECT_NEAR (logInterpolate (3.0, 40.0, 0.0), 3.0, 1.0e-12);
    EXPECT_NEAR (logInterpolate (3.0, 40.0, 1.0), 40.0, 1.0e-12);
    EXPECT_EQ (signedLog1p (0.0), 0.0);
    EXPECT_NEAR (signedLog1p (-1.0), -std::log (2.0), 1.0e-12);

    const struct
    {
        double step;
        int places;
    } cases[] = { { 0.001, 3 }, { 0.01, 2 }, { 0.05, 2 }, { 0.1, 1 }, { 0.5, 1 }, { 1.0, 0 }, { 10.0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (decimalPlacesFor (c.step), c.places) << c.step;
}

//==============================================================================
TEST (MusicHelpers, CentsTableIsReadyAtLoad)
{
    ASSERT_TRUE (isCentsRatioTableFilled());
    const auto& table = centsRatioTable();
    // The index is the number of cents plus 2400, so 0 is two octaves down, 2400 is no change and
    // 4800 is two octaves up.
    EXPECT_EQ (table[0], 0.25f);
    EXPECT_EQ (table[1200], 0.5f);
    EXPECT_EQ (table[2400], 1.0f);
    EXPECT_EQ (table[3600], 2.0f);
    EXPECT_EQ (table[4800], 4.0f);
    EXPECT_EQ (table[2500], std::exp2 (100.0f / 1200.0f));

    // Filling the table again must leave its values as they were.
    const auto before = table[1234];
    fillCentsRatioTable();
    EXPECT_EQ (table[1234], before);
}

TEST (MusicHelpers, SemitonesToRatioTruncatesToWholeCents)
{
    const auto& table = centsRatioTable();
    // The fraction of a cent is cut off towards zero: 0.019 semitones is 1.9 cents and uses entry
    // 2401, and -0.019 uses 2399. Beyond 24 semitones either way the table has no entry, so the
    // ratio is expected to equal exp2 of the unrounded value.
    const struct
    {
        float semitones;
        float ratio;
    } cases[] = {
        { 0.0f, 1.0f },           { 12.0f, 2.0f },          { -12.0f, 0.5f },          { 24.0f, 4.0f },
        { -24.0f, 0.25f },        { 0.005f, 1.0f },         { -0.005f, 1.0f },         { 0.019f, table[2401] },
        { -0.019f, table[2399] }, { 0.999f, table[2499] },  { -0.999f, table[2301] },  { 1.0f, table[2500] },
        { 24.5f, std::exp2 (24.5f / 12.0f) },               { -30.0f, std::exp2 (-30.0f / 12.0f) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (semitonesToRatio (c.semitones), c.ratio) << c.semitones << " semitones";
}

TEST (MusicHelpers, RaisesTheOpenFileLimit)
{
    raiseOpenFileLimit();
    rlimit limit {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur != RLIM_INFINITY)
    {
        // The target is 8192, but a process cannot in general exceed its hard limit, so with a
        // hard limit of 4096 reaching 4096 is enough.
        EXPECT_GE (limit.rlim_cur, std::min<rlim_t> (8192, limit.rlim_max));
    }
}
