// Frame-exact envelope stages and the vibrato and tremolo unit.

#include "engine/Modulator.h"
#include "engine/VoiceEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Steps a voice envelope and a modulator one frame at a time and compares the results with a
// closed formula or with a small copy of the same recurrence kept in the test. Envelope tests put
// the settings in place, let the sample rate turn seconds into frame counts, then tick through
// delay, attack, hold, decay and release. Many comparisons ask for exact float equality, so the
// expected value has to be rounded at the same points as the engine's. Modulator tests set
// parameters, call start and tick; a parameter changed after start serves to show a ramp.
constexpr float kRate = 44100.0f;

// The sample rate is set last because that step turns the times in the settings into frame counts
// and coefficients. With restartAttack before it, the returned envelope stands at the start of its
// attack.
KQVoiceEnvelope makeEnvelope (const KQVoiceEnvelope::Settings& s, float rate = kRate)
{
    KQVoiceEnvelope e;
    e.settings = s;
    e.restartAttack();
    e.setSampleRate (rate);
    return e;
}

/** Runs the attack to its end and returns the frames it took. */
int framesToFullLevel (KQVoiceEnvelope& e, int limit = 1000000)
{
    // Counting from 1 includes the tick that ends the attack, so a one-frame attack returns 1.
    for (int i = 1; i <= limit; ++i)
    {
        e.tick();
        if (! e.isAttacking())
            return i;
    }
    // No frame count can be negative, so an attack still running at the limit fails the caller's
    // comparison instead of looping for ever.
    return -1;
}

//==============================================================================
struct AttackCase
{
    const char* name;
    int curve;
    // Both are in seconds: 0.1 at 44100 Hz becomes 4410 frames.
    float attack, delay;
    std::function<float (double t, double T)> expected;   // level at t frames after the delay
};

// Walks each curve through its delay, its rise and its final frame. The ASSERT macros leave the
// test at the first wrong frame, so one error in a curve does not print thousands of failures.
TEST (EnvelopeAttack, CountedCurvesAreFrameExact)
{
    // Bend of the rational curve. Halfway through, h = 0.5 gives 3 * 0.5 / (0.5 * 2 + 1) = 0.75,
    // and h = 1 gives 3 / 3 = 1, so the curve meets full level at T.
    const float k = 2.0f;
    const std::vector<AttackCase> cases {
        { "linear", KQVoiceEnvelope::linear, 0.1f, 0.0f, [] (double t, double T) { return (float) (t / T); } },
        { "quadratic", KQVoiceEnvelope::quadratic, 0.05f, 0.0f,
          [] (double t, double T) { return (float) ((t / T) * (t / T)); } },
        { "rational", KQVoiceEnvelope::rationalAttack, 0.02f, 0.0f,
          [k] (double t, double T) { const float h = (float) (t / T); return (k + 1.0f) * h / (h * k + 1.0f); } },
        { "linear after delay", KQVoiceEnvelope::linear, 0.01f, 0.01f, [] (double t, double T) { return (float) (t / T); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KQVoiceEnvelope::Settings s;
        s.curveType = c.curve;
        s.attackTime = c.attack;
        s.delayTime = c.delay;
        auto e = makeEnvelope (s);
        // Kept as a double so that t / T is divided in double and narrowed to float once, which
        // the exact comparison below depends on.
        const auto T = (double) e.getAttackLength();
        const int delayFrames = e.getDelayLength();
        // The length is rounded to the nearest frame and leaves out the delay: 0.02 s gives 882
        // frames, whatever the delay time.
        ASSERT_EQ (T, std::round ((double) c.attack * kRate));

        // During the delay the envelope returns a small constant above zero. A case without delay
        // skips this loop.
        for (int i = 1; i <= delayFrames; ++i)
            ASSERT_EQ (e.tick(), 0.0001f) << "delay frame " << i;

        // Stops one short of T, because the last frame has its own checks below.
        for (int t = 1; t < (int) T; ++t)
        {
            ASSERT_EQ (e.tick(), c.expected (t, T)) << "frame " << t;
            ASSERT_TRUE (e.isAttacking());
        }
        // Frame T returns exactly 1 and ends the attack in the same tick, not one tick later.
        EXPECT_EQ (e.tick(), 1.0f);
        EXPECT_FALSE (e.isAttacking());
    }
}

// Ties the count to a plain number instead of the envelope's own getAttackLength, so a wrong
// length cannot agree with itself.
TEST (EnvelopeAttack, LinearTenthOfASecondTakes4410Frames)
{
    KQVoiceEnvelope::Settings s;
    s.curveType = KQVoiceEnvelope::linear;
    s.attackTime = 0.1f;
    auto e = makeEnvelope (s);
    EXPECT_EQ (framesToFullLevel (e), 4410);
    EXPECT_EQ (e.getLevel(), 1.0f);
}

TEST (EnvelopeAttack, ExponentialAimsAboveFullLevelAndStopsThere)
{
    KQVoiceEnvelope::Settings s;
    // The curve type stays at its default, which this test shows to be the exponential one.
    s.attackTime = 0.01f;
    auto e = makeEnvelope (s);
    // One-pole coefficient for a time constant of 441 frames, about 0.002265. It is worked out in
    // double and narrowed at the end, as the exact comparison needs.
    const float c = (float) (1.0 - std::exp (-1.0 / (0.01 * kRate)));
    EXPECT_EQ (e.getAttackCoefficient(), c);

    float level = 0.0f;
    int n = 0;
    // The model may pass 1 on its last step while the envelope must stop at 1, hence the min
    // below. The loop ends on that same frame, so the attack must be over right after it.
    while (level <= 1.0f)
    {
        level += (1.5873016f - level) * c;
        ++n;
        const float got = e.tick();
        ASSERT_EQ (got, std::min (level, 1.0f)) << "frame " << n;
    }
    EXPECT_FALSE (e.isAttacking());
    // Roughly ln(1.5873 / 0.5873) time constants.
    EXPECT_NEAR ((double) n, 0.01 * kRate * std::log (1.5873016 / 0.5873016), 2.0);
}

// A time of zero still gives a length of one frame, so no stage has a length of zero to divide by.
TEST (EnvelopeAttack, ZeroTimesTakeOneFrame)
{
    auto e = makeEnvelope ({});
    EXPECT_EQ (e.getAttackLength(), 1);
    EXPECT_EQ (e.getReleaseLength(), 1);
    EXPECT_EQ (e.getQuickLength(), 1);
    EXPECT_EQ (e.tick(), 1.0f);     // the group defaults play at once at full level
    EXPECT_EQ (e.tick(), 1.0f);     // sustain 0 dB with an instant decay
    // The release starts from full level here, because the default sustain is 0 dB.
    e.startRelease();
    EXPECT_LE (e.tick(), 0.0f);     // and end on the first release frame
}

//==============================================================================
TEST (EnvelopeSustain, HoldThenExponentialDecayToSustain)
{
    KQVoiceEnvelope::Settings s;
    s.holdTime = 0.002f;   // 88 frames
    s.decayTime = 0.05f;
    s.sustainDb = -6.0f;
    auto e = makeEnvelope (s);
    // 0.002 s is 88.2 frames, rounded to 88. The hold begins after the frame that ends the attack.
    ASSERT_EQ (e.getHoldLength(), 88);
    ASSERT_EQ (e.tick(), 1.0f);   // attack done

    for (int i = 0; i < 88; ++i)
        ASSERT_EQ (e.tick(), 1.0f) << "hold frame " << i;

    // About 0.501, the linear gain of -6 dB.
    const float g = std::pow (10.0f, -6.0f / 20.0f);
    const float c = e.getDecayCoefficient();
    float level = 1.0f;
    // 20000 frames are about nine times the 2205 frames of the decay time, so the level has
    // practically settled when it is compared with the sustain gain.
    for (int i = 0; i < 20000; ++i)
    {
        level += (g - level) * c;
        ASSERT_EQ (e.tick(), level);
    }
    EXPECT_NEAR (e.getLevel(), g, 0.01f);
}

// Checks both sides of the limit: -97.5 dB gives a gain of exactly zero, while -97 dB itself still
// gives a small positive one.
TEST (EnvelopeSustain, BelowMinus97DbIsSilence)
{
    KQVoiceEnvelope::Settings s;
    s.sustainDb = -97.5f;
    EXPECT_EQ (makeEnvelope (s).getSustainGain(), 0.0f);
    s.sustainDb = -97.0f;
    EXPECT_GT (makeEnvelope (s).getSustainGain(), 0.0f);
}

//==============================================================================
struct ReleaseCase
{
    const char* name;
    int curve;
    float release, delay;
    // Takes the level at which the release began as well, since the curves are scaled by it.
    std::function<float (double t, double T, float start)> expected;
};

// Releases from a sustain below full level, so a curve that fell from 1 instead of the current
// level would fail at once.
TEST (EnvelopeRelease, CurvesAfterTheirDelayAreFrameExact)
{
    const float k = 2.0f;
    const std::vector<ReleaseCase> cases {
        { "quadratic after 50 ms", KQVoiceEnvelope::quadratic, 0.1f, 0.05f,
          [] (double t, double T, float s) { return (float) (1.0 - (t / T) * (t / T)) * s; } },
        { "quadratic, second code", KQVoiceEnvelope::quadraticRelease, 0.02f, 0.0f,
          [] (double t, double T, float s) { return (float) (1.0 - (t / T) * (t / T)) * s; } },
        { "linear", KQVoiceEnvelope::linear, 0.03f, 0.0f,
          [] (double t, double T, float s) { return (float) (1.0 - t / T) * s; } },
        { "rational", KQVoiceEnvelope::rationalRelease, 0.03f, 0.01f,
          [k] (double t, double T, float s) {
              // Narrowed to float before the curve is worked out; leaving it in double could
              // change the last bit and break the equality.
              const float e = (float) (t / T);
              const float v = (1.0f - (k + 1.0f) * e / (e * k + 1.0f)) * s;
              // Rounding near the end can push the value just under zero, so it is cut to silence,
              // as it is for any time past the release length.
              return (v < 0.0f || e > 1.0f) ? 0.0f : v; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KQVoiceEnvelope::Settings s;
        s.curveType = c.curve;
        s.releaseTime = c.release;
        s.delayTime = c.delay;
        // About 0.708 as a gain. With the 1 ms decay the level has settled there long before the
        // 20000 ticks below are over.
        s.sustainDb = -3.0f;
        s.decayTime = 0.001f;
        auto e = makeEnvelope (s);
        // Through the delayed attack and well into the sustain.
        for (int i = 0; i < 20000; ++i)
            e.tick();
        // Read before startRelease, as the level that the hold keeps and the curve starts from.
        const float start = e.getLevel();
        e.startRelease();

        const int hold = e.getDelayLength();
        const auto T = (double) e.getReleaseLength();
        // The delay time also postpones the fall: for 0.05 s the start level is repeated for 2205
        // frames.
        for (int i = 0; i < hold; ++i)
            ASSERT_EQ (e.tick(), start) << "held frame " << i;

        // Runs up to and including T, where t / T is 1 and the curve reaches zero.
        for (int t = 1; t <= (int) T; ++t)
            ASSERT_EQ (e.tick(), c.expected (t, T, start)) << "frame " << t;
        EXPECT_LE (e.getLevel(), 0.0f);
    }
}

TEST (EnvelopeRelease, QuadraticAfterFiftyMsHolds2205Frames)
{
    KQVoiceEnvelope::Settings s;
    s.curveType = KQVoiceEnvelope::quadratic;
    s.delayTime = 0.05f;
    s.releaseTime = 0.1f;
    auto e = makeEnvelope (s);
    while (e.isAttacking())   // the delay holds the attack's start too
        e.tick();
    e.startRelease();
    int held = 0;
    // The tick that ends this loop is already the first falling frame. It lies (1 / 4410) squared,
    // about 5.1e-8, below 1, which still rounds to the float just under 1 and so differs from it.
    while (e.tick() == 1.0f)
        ++held;
    EXPECT_EQ (held, 2205);
    // Starts at 1 for the falling frame that the loop above consumed.
    int falling = 1;
    // The frame that reaches zero ends the loop uncounted, so falling stops at 4409 and the check
    // adds one.
    while (e.tick() > 0.0f)
        ++falling;
    EXPECT_EQ (falling + 1, 4410);   // reaches 0 exactly at the release length
}

TEST (EnvelopeRelease, ExponentialEndsInFiniteTime)
{
    KQVoiceEnvelope::Settings s;
    s.releaseTime = 0.2f;
    auto e = makeEnvelope (s);
    e.tick();
    e.startRelease();
    int n = 0;
    // The bound on n keeps a release that never reaches zero from hanging the test.
    while (e.tick() > 0.0f && n < 100000)
        ++n;
    // About 0.994 * 8820 = 8769 frames. The ratio is that of the attack: the fall matches an aim
    // of 0.5873016 below zero, so the level crosses zero instead of creeping toward it.
    EXPECT_NEAR ((double) n, 0.2 * kRate * std::log (1.5873016 / 0.5873016), 2.0);
}

// 90 s at 44100 Hz are 3969000 frames. Mode 0 brings back the length of the set time, and hold
// then selects the long release again.
TEST (EnvelopeRelease, LongReleaseModeLastsNinetySecondsWhateverTheTime)
{
    for (const float t : { 0.0f, 0.05f, 3.0f })
    {
        KQVoiceEnvelope::Settings s;
        s.releaseTime = t;
        s.longRelease = true;
        auto e = makeEnvelope (s);
        EXPECT_EQ (e.getReleaseLength(), (std::int64_t) (90.0 * kRate));
        EXPECT_EQ (e.getReleaseCoefficient(), KQVoiceEnvelope::coefficientFor (90.0f, kRate));

        e.setReleaseMode (0, kRate);
        EXPECT_EQ (e.getReleaseLength(), KQVoiceEnvelope::lengthFor (t, kRate));
        e.setHold (true, kRate);
        EXPECT_EQ (e.getReleaseLength(), (std::int64_t) (90.0 * kRate));
    }
}

TEST (EnvelopeRelease, RateChangeRestartsARunningReleaseFromItsLevel)
{
    KQVoiceEnvelope::Settings s;
    s.curveType = KQVoiceEnvelope::linear;
    s.releaseTime = 0.01f;
    auto e = makeEnvelope (s);
    e.tick();
    e.startRelease();
    // The release lasts 441 frames, so 100 ticks leave it partly fallen, at about 0.77.
    for (int i = 0; i < 100; ++i)
        e.tick();
    const float level = e.getLevel();
    // The new length is 0.01 * 48000 = 480 frames. The release begins again from the present level
    // with its counter at 1, so the change of length causes no jump in level.
    e.setSampleRate (48000.0f);
    EXPECT_EQ (e.getReleaseStartLevel(), level);
    EXPECT_EQ (e.getCounter(), 1.0);
    EXPECT_EQ (e.getReleaseLength(), 480);
}

TEST (EnvelopeRelease, QuickFadeAndCut)
{
    KQVoiceEnvelope::Settings s;
    s.releaseTime = 0.5f;
    s.quickTime = 0.05f;
    s.curveType = KQVoiceEnvelope::linear;

    {
        SCOPED_TRACE ("steal fade: 1 ms coefficients, release restarts");
        auto e = makeEnvelope (s);
        e.tick();
        e.startRelease();
        for (int i = 0; i < 50; ++i)
            e.tick();
        const float level = e.getLevel();
        // The fade ignores the set release and quick times: 1 ms is 44.1 frames, rounded to 44.
        e.beginQuickFade (kRate);
        EXPECT_EQ (e.getReleaseCoefficient(), KQVoiceEnvelope::coefficientFor (0.001f, kRate));
        EXPECT_EQ (e.getQuickCoefficient(), e.getReleaseCoefficient());
        EXPECT_EQ (e.getQuickLength(), 44);
        EXPECT_EQ (e.getReleaseStartLevel(), level);
    }
    {
        SCOPED_TRACE ("cut before the release: the quick release's length");
        auto e = makeEnvelope (s);
        e.tick();
        // No release is running yet, so just its length and coefficient change, from 22050 to 2205
        // frames.
        e.shortenReleaseToQuick();
        EXPECT_EQ (e.getReleaseLength(), KQVoiceEnvelope::lengthFor (0.05f, kRate));
        EXPECT_EQ (e.getReleaseCoefficient(), KQVoiceEnvelope::coefficientFor (0.05f, kRate));
    }
    {
        SCOPED_TRACE ("cut during a longer release: shortened and restarted");
        auto e = makeEnvelope (s);
        e.tick();
        e.startRelease();
        for (int i = 0; i < 100; ++i)
            e.tick();
        const float level = e.getLevel();
        // The running release has a new, shorter length, so it must also start again from the
        // level reached; the old start level would make the output jump.
        e.shortenReleaseToQuick();
        EXPECT_EQ (e.getReleaseLength(), KQVoiceEnvelope::lengthFor (0.05f, kRate));
        EXPECT_EQ (e.getReleaseStartLevel(), level);
    }
}

//==============================================================================
TEST (Modulator, ZeroAmountLeavesPitchAndGainAtOne)
{
    // The amount is left at its default of zero, in both the shaped and the plain mode. Pitch and
    // gain must then be exactly 1, not just close, through 20000 frames, far beyond the 441 of the
    // hold.
    for (const bool shaped : { true, false })
    {
        KQVoiceModulator m (kRate);
        m.setMode (shaped);
        m.setParameter (KQVoiceModulator::attackMs, 0.0f);
        m.setParameter (KQVoiceModulator::delayMs, 0.0f);
        m.setParameter (KQVoiceModulator::holdMs, 10.0f);
        m.start (kRate);
        for (int i = 0; i < 20000; ++i)
        {
            m.tick();
            ASSERT_EQ (m.getPitchFactor(), 1.0f);
            ASSERT_EQ (m.getGain(), 1.0f);
        }
    }
}

TEST (Modulator, ShapedTimelineDelayAttackHold)
{
    KQVoiceModulator m (kRate);
    m.setParameter (KQVoiceModulator::delayMs, 100.0f);    // 4410 frames
    m.setParameter (KQVoiceModulator::attackMs, 50.0f);    // 2205 frames
    m.setParameter (KQVoiceModulator::holdMs, 20.0f);      // 882 frames
    m.setParameter (KQVoiceModulator::pitchDepthCents, 100.0f);
    m.setParameter (KQVoiceModulator::gainDepthDb, 6.0f);
    m.setParameter (KQVoiceModulator::amountTarget, 1.0f);
    m.start (kRate);
    // The three ends are counted from the start and add up: 4410, 6615 and 7497 frames.
    EXPECT_EQ (m.getDelayEnd(), 4410);
    EXPECT_EQ (m.getAttackEnd(), 4410 + 2205);
    EXPECT_EQ (m.getHoldEnd(), 4410 + 2205 + 882);
    // The LFO begins at 98 % of its rate, here with the default period of 150 ms: about 6.53 Hz.
    EXPECT_FLOAT_EQ (m.getCurrentFrequency(), 0.98f * (1000.0f / 150.0f));

    for (int i = 0; i < 4410; ++i)
    {
        m.tick();
        ASSERT_EQ (m.getPitchFactor(), 1.0f);
        ASSERT_EQ (m.getGain(), 1.0f);
        ASSERT_EQ (m.getOscillator().getPhase(), 0.0);   // the LFO does not run during the delay
    }

    float amount = 0.0f;
    for (int n = 1; n <= 2205; ++n)
    {
        m.tick();
        // The amount is smoothed toward its target by half a percent a frame, beginning with the
        // first attack frame: 0.005, then 0.009975, and so on.
        amount = 1.0f * 0.005f + amount * 0.995f;
        // The attack is a linear ramp on top of that smoothing, so the first frame has 0.005 /
        // 2205 of the depth and frame 2205 has all of the smoothed amount.
        const float a = amount * (float) n / 2205.0f;
        // The pitch depth is given in semitones, so 100 cents count as 1.
        ASSERT_FLOAT_EQ (m.getPitchDepthOutput(), a * 1.0f) << "attack frame " << n;
        ASSERT_FLOAT_EQ (m.getGainDepthOutput(), a * 6.0f);
    }
    // The first attack frame reads the sine at phase 0: u = 0.5.
    KQVoiceModulator first (kRate);
    first.setParameter (KQVoiceModulator::delayMs, 0.0f);
    first.setParameter (KQVoiceModulator::attackMs, 0.0f);
    first.setParameter (KQVoiceModulator::gainDepthDb, 6.0f);
    first.setParameter (KQVoiceModulator::amountTarget, 1.0f);
    first.start (kRate);
    first.tick();
    EXPECT_FLOAT_EQ (first.getGainDepthOutput(), 0.005f * 6.0f);   // attack 0: full depth at once
    EXPECT_FLOAT_EQ (first.getGain(), std::pow (10.0f, 0.005f * 6.0f * 0.5f / 20.0f));
}

TEST (Modulator, AfterHoldTargets)
{
    KQVoiceModulator m (kRate);
    // A period of 250 ms is 4 Hz, and 80 cents are 0.8 semitones.
    m.setParameter (KQVoiceModulator::periodMs, 250.0f);
    m.setParameter (KQVoiceModulator::pitchDepthCents, 80.0f);
    m.setParameter (KQVoiceModulator::gainDepthDb, 4.0f);
    EXPECT_FLOAT_EQ (m.getLfoFrequency(), 4.0f);
    EXPECT_FLOAT_EQ (m.getAfterHoldFrequency(), 4.0f);       // 100 %: the LFO's own rate and depths
    EXPECT_FLOAT_EQ (m.getAfterHoldPitchDepth(), 0.8f);
    EXPECT_FLOAT_EQ (m.getAfterHoldGainDepth(), 4.0f);

    m.setParameter (KQVoiceModulator::afterHoldPercent, 50.0f);
    // At 50 % the depths are halved, but the rate is divided by 1.25 and becomes 3.2 Hz.
    EXPECT_FLOAT_EQ (m.getAfterHoldFrequency(), 4.0f / 1.25f);
    EXPECT_FLOAT_EQ (m.getAfterHoldPitchDepth(), 0.4f);
    EXPECT_FLOAT_EQ (m.getAfterHoldGainDepth(), 2.0f);

    // After the hold the rate glides toward the after-hold rate with the 2 s smoothing.
    m.setParameter (KQVoiceModulator::delayMs, 0.0f);
    m.setParameter (KQVoiceModulator::attackMs, 0.0f);
    m.setParameter (KQVoiceModulator::holdMs, 0.0f);
    // With delay, attack and hold at zero the glide begins on the first tick.
    m.start (kRate);
    const float s = (float) (1.0 - std::exp (-1.0 / (kRate * 2.0)));
    // Starts at 98 % of 4 Hz, 3.92. After 1000 of the 88200 frames in 2 s it has come down to just
    // about 3.912.
    float f = 0.98f * 4.0f;
    for (int i = 0; i < 1000; ++i)
    {
        m.tick();
        f += (3.2f - f) * s;
    }
    EXPECT_FLOAT_EQ (m.getCurrentFrequency(), f);
    EXPECT_FLOAT_EQ ((float) m.getOscillator().getFrequency(), f);
}

TEST (Modulator, PlainModeRampsOverATenthOfASecond)
{
    KQVoiceModulator m (kRate);
    m.setMode (false);
    m.setParameter (KQVoiceModulator::amountTarget, 1.0f);
    // Start comes before the depth changes, so the ramp has the default depth of one semitone to
    // leave from.
    m.start (kRate);
    m.setParameter (KQVoiceModulator::pitchDepthCents, 300.0f);   // from 1 to 3 semitones in 4410 frames
    float amount = 0.0f;
    for (int n = 1; n <= 4410; ++n)
    {
        m.tick();
        amount = 0.005f + amount * 0.995f;
        ASSERT_NEAR (m.getPitchDepthOutput(), (1.0f + 2.0f * (float) n / 4410.0f) * amount, 5e-4f) << n;
    }
    // One tick past the ramp the depth must be exactly 3, with no rest left from the steps.
    m.tick();
    amount = 0.005f + amount * 0.995f;
    EXPECT_FLOAT_EQ (m.getPitchDepthOutput(), 3.0f * amount);
}

TEST (Modulator, ResetAndStartTwice)
{
    KQVoiceModulator m (kRate);
    m.setParameter (KQVoiceModulator::amountTarget, 1.0f);
    m.setParameter (KQVoiceModulator::delayMs, 0.0f);
    m.start (kRate);
    // Brings the amount to about 0.92, so that the zero after the reset is a real change.
    for (int i = 0; i < 500; ++i)
        m.tick();
    const auto counter = m.getCounter();
    m.start (kRate);                      // already active: nothing restarts
    EXPECT_EQ (m.getCounter(), counter);
    // Leaves the shaped mode so that the check below can show reset returning to it.
    m.setMode (false);
    m.reset();
    EXPECT_FALSE (m.isActive());
    EXPECT_TRUE (m.isShaped());
    EXPECT_EQ (m.getAmount(), 0.0f);
    EXPECT_EQ (m.getGain(), 1.0f);
    EXPECT_EQ (m.getPitchFactor(), 1.0f);
}
} // namespace
