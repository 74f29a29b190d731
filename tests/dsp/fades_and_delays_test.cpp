/*
 * Tests the fades, the delay line, the interpolated table and the envelope followers, mostly with
 * inputs whose result can be worked out by hand. Fades are driven by a public position that runs
 * along precomputed curves and becomes -1 when the fade is over. The delay line splits a length
 * change in two: a setter announces it, and the processing side applies it later, passing samples
 * through until then. Many checks reuse the state left by the lines before them, so their order
 * matters.
 */
#include "dsp/CircularBuffer.h"
#include "dsp/EnvelopeFollowers.h"
#include "dsp/Fades.h"
#include "dsp/InterpolatedTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

namespace
{
    void fill (juce::AudioBuffer<float>& b, float v)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), v, b.getNumSamples());
    }

    // Passes only for a std::range_error with exactly this text. Another exception type is not
    // caught here and reaches the test framework as a failure.
    void expectRangeError (const std::function<void()>& f)
    {
        try
        {
            f();
            FAIL() << "no exception";
        }
        catch (const std::range_error& e)
        {
            EXPECT_STREQ (e.what(), "crossFade, the time is too small!");
        }
    }
}

TEST (Fades, LengthsFollowTheRate)
{
    struct Case { float rate; int length; };
    // The length is 0.1 s times the rate, and each curve holds one gain per sample of the fade.
    for (const auto& c : { Case { 44100, 4410 }, Case { 48000, 4800 }, Case { 96000, 9600 }, Case { 192000, 19200 } })
    {
        KQCrossFade f (0.1f);
        f.setSampleRate (c.rate);
        EXPECT_EQ (f.length, c.length) << c.rate;
        EXPECT_EQ ((int) f.fadeInCurve.size(), c.length);
        EXPECT_EQ ((int) f.fadeOutCurve.size(), c.length);
    }

    // 0.00002 s at the initial rate of 44100 is 0.88 samples, less than one.
    expectRangeError ([] { KQFadeOut f (0.00002f); });

    KQFadeOut f (0.1f);
    // 0.1 s at 10 Hz is a single sample, which is still refused. The curve keeps its 4410 entries
    // because the error comes before it is rebuilt.
    expectRangeError ([&] { f.setSampleRate (10.0f); });
    EXPECT_EQ (f.sampleRate, 10.0f);          // stored before the error
    EXPECT_EQ ((int) f.fadeOutCurve.size(), 4410);

    // The same rate again rebuilds the curves but keeps length and position.
    KQCrossFade x (0.1f);
    x.position = 1234;
    x.setSampleRate (44100.0f);
    EXPECT_EQ (x.length, 4410);
    EXPECT_EQ (x.position, 1234);
}

TEST (Fades, AFadeOutFallsLogarithmicallyAndACrossFadeKeepsTheLevel)
{
    KQFadeOut out (0.1f);
    EXPECT_EQ (out.fadeOutCurve.front(), 1.0f);
    // Halfway, 3.2e-5 is about -90 dB; the last value, under 2e-9, is below -170 dB.
    EXPECT_NEAR (out.fadeOutCurve[2205], 3.2e-5f, 0.1e-5f);
    EXPECT_LT (out.fadeOutCurve.back(), 2.0e-9f);

    // Two filterings of one signal cross at full level: the gains add up to one at every sample, so the
    // middle of a fade is no hole (log curves gave -90 dB there).
    for (float rate : { 44100.0f, 48000.0f })
    {
        KQCrossFade f (0.1f);
        f.setSampleRate (rate);
        EXPECT_EQ (f.fadeInCurve.front(), 0.0f);
        EXPECT_FLOAT_EQ (f.fadeInCurve.back(), 1.0f);
        EXPECT_EQ (f.fadeOutCurve.front(), 1.0f);
        EXPECT_EQ (f.fadeOutCurve.back(), 0.0f);
        for (size_t i = 0; i < f.fadeInCurve.size(); ++i)
            ASSERT_NEAR (f.fadeInCurve[i] + f.fadeOutCurve[i], 1.0f, 1.0e-6f) << i;
        for (size_t i = 1; i < f.fadeInCurve.size(); ++i)
            ASSERT_GT (f.fadeInCurve[i], f.fadeInCurve[i - 1]);
    }
}

TEST (Fades, CrossFadeMixesThenHandsOverToTheNewSignal)
{
    KQCrossFade f (0.1f);
    juce::AudioBuffer<float> next (2, 512), out (2, 512);
    fill (next, 1.0f);
    fill (out, 0.5f);
    juce::dsp::AudioBlock<float> nb (next), ob (out);

    // 4410 - 4000 leaves 410 samples of fade in a block of 512. The remaining 102 samples must be
    // a plain copy of the new signal.
    f.position = 4000;
    f.process (nb, ob, 0);
    EXPECT_EQ (f.position, -1);
    // The second block is both input and output: it holds the outgoing signal at 0.5 and receives
    // the mix.
    EXPECT_FLOAT_EQ (out.getSample (1, 0), f.fadeInCurve[4000] + f.fadeOutCurve[4000] * 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (0, 409), f.fadeInCurve[4409] + f.fadeOutCurve[4409] * 0.5f);
    for (int i = 410; i < 512; ++i)
        ASSERT_EQ (out.getSample (1, i), 1.0f);

    // An offset leaves the samples before it alone.
    fill (out, 0.5f);
    f.position = 0;
    f.process (nb, ob, 100);
    // Only the 512 - 100 = 412 samples after the offset advance the fade.
    EXPECT_EQ (f.position, 412);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (0, 100), f.fadeInCurve[0] * 1.0f + f.fadeOutCurve[0] * 0.5f);

    // Mono touches channel 0 only; a position past the end finishes at once.
    fill (out, 0.5f);
    f.position = 5000;
    f.processMono (nb, ob, 0);
    EXPECT_EQ (f.position, -1);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_EQ (out.getSample (1, 0), 0.5f);

    // Called while idle: treated as finished, no read before the curve.
    fill (out, 0.5f);
    // position is still -1 from the mono call above; used as an index it would read in front of
    // the curve.
    f.process (nb, ob, 0);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_EQ (f.position, -1);
}

TEST (Fades, FadeOutEndsInSilence)
{
    KQFadeOut f (0.1f);
    juce::AudioBuffer<float> b (2, 512);
    fill (b, 1.0f);
    juce::dsp::AudioBlock<float> block (b);

    // 110 samples of the fade are left, so index 109 gets the last gain of the curve and silence
    // starts at 110.
    f.position = 4300;
    f.process (block);
    EXPECT_EQ (f.position, -1);
    EXPECT_EQ (b.getSample (0, 0), f.fadeOutCurve[4300]);
    EXPECT_EQ (b.getSample (1, 109), f.fadeOutCurve[4409]);
    for (int i = 110; i < 512; ++i)
        ASSERT_EQ (b.getSample (1, i), 0.0f);

    fill (b, 1.0f);
    f.position = 0;
    f.processMono (block);
    EXPECT_EQ (f.position, 512);
    EXPECT_EQ (b.getSample (1, 511), 1.0f);
    EXPECT_EQ (b.getSample (0, 511), f.fadeOutCurve[511]);
}

TEST (CircularBuffers, DelayAndPendingLengthChanges)
{
    CircularBufferMono line (0.001f, 44100.0f);
    EXPECT_EQ (line.getLengthSamples(), 44);

    // Sends a single 1 into the line and returns the index at which it comes out, or -1 if that
    // takes longer than limit. A result of 0 would mean the line passes samples through. The line
    // must hold no other 1, or that one would be taken for the impulse.
    auto impulseDelay = [&] (int limit)
    {
        for (int i = 0; i < limit; ++i)
        {
            float x = i == 0 ? 1.0f : 0.0f;
            line.process (x);
            if (x == 1.0f)
                return i;
        }
        return -1;
    };

    EXPECT_EQ (impulseDelay (100), 44);

    // A new length passes samples through until the audio thread applies it.
    line.setLengthSamples (1);
    EXPECT_TRUE (line.isPassingThrough());
    float x = 0.75f;
    line.process (x);
    EXPECT_EQ (x, 0.75f);
    line.clear();
    // The new length takes effect only here. Until this call the line is bypassed, even though
    // clear has already run.
    line.applyPendingResize();
    EXPECT_FALSE (line.isPassingThrough());
    EXPECT_EQ (impulseDelay (10), 1);

    line.setLengthSeconds (0.003f);
    // 0.003 s * 44100 = 132.3, cut to 132. The getter reports the requested length before it has
    // been applied.
    EXPECT_EQ (line.getLengthSamples(), 132);
    line.applyPendingResize();
    EXPECT_EQ (line.getStorageSize(), 132);
    line.clear();
    EXPECT_EQ (impulseDelay (200), 132);

    // Shrinking keeps the storage; the rate follows without a pass-through phase.
    line.setLengthSamples (10);
    line.applyPendingResize();
    EXPECT_EQ (line.getStorageSize(), 132);
    // The length is kept as a time, so a new rate changes the sample count. Ten samples at 44100
    // are far less than one sample at 10 Hz, and the result is held at the minimum of 1.
    line.setSampleRate (10.0f);
    EXPECT_FALSE (line.isPassingThrough());
    EXPECT_EQ (line.getLengthSamples(), 1);
    line.setLengthSeconds (0.001f);
    EXPECT_EQ (line.getLengthSamples(), 1);
    line.setSampleRate (88200.0f);
    line.applyPendingResize();
    // The 0.001 s set at 10 Hz was not lost to the minimum: 0.001 * 88200 = 88.2 gives 88.
    EXPECT_EQ (line.getLengthSamples(), 88);
}

TEST (CircularBuffers, ARunDelaysAsSampleBySampleDoesAndPassesThroughWhilePending)
{
    CircularBufferMono one (0.0f, 44100.0f), run (0.0f, 44100.0f);
    for (auto* line : { &one, &run })
    {
        line->setLengthSamples (37);
        line->applyPendingResize();
    }
    // A rising ramp makes every sample different, so one that is delayed by the wrong amount
    // cannot go unnoticed.
    std::vector<float> a (200), b (200);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = b[i] = (float) i;
    for (auto& x : a)
        one.process (x);
    // Runs that end inside the ring and wrap around it.
    run.processBlock (b.data(), 50);
    run.processBlock (b.data() + 50, 150);
    EXPECT_EQ (a, b);

    // Runs of every length around the ring's: none, one, one short, exactly, one over, several rings.
    for (const int n : { 0, 1, 36, 37, 38, 74, 111, 5, 200 })
    {
        std::vector<float> c ((size_t) n), d ((size_t) n);
        for (int i = 0; i < n; ++i)
            c[(size_t) i] = d[(size_t) i] = (float) (1000 + i);
        for (auto& x : c)
            one.process (x);
        run.processBlock (d.data(), n);
        EXPECT_EQ (c, d) << "a run of " << n;
    }

    run.setLengthSamples (5);
    std::vector<float> passing { 1.0f, 2.0f, 3.0f };
    run.processBlock (passing.data(), 3);
    EXPECT_EQ (passing, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
}

TEST (CircularBuffers, GrowingReplaysOldSlotsAndClearZeroesEverything)
{
    CircularBufferMono line (0.0f, 44100.0f);
    line.setLengthSamples (4);
    line.applyPendingResize();

    for (float v : { 1.0f, 2.0f, 3.0f, 4.0f })
    {
        float x = v;
        line.process (x);
    }

    line.setLengthSamples (6);
    line.applyPendingResize();
    std::vector<float> out;
    for (int i = 0; i < 6; ++i)
    {
        float x = 0.0f;
        line.process (x);
        out.push_back (x);
    }
    // Growing from 4 to 6 keeps the four stored samples, oldest first, and the two added slots
    // deliver zeros.
    EXPECT_EQ (out, (std::vector<float> { 1, 2, 3, 4, 0, 0 }));

    line.setLengthSamples (2);
    line.applyPendingResize();
    // Clearing happens while only 2 slots are in use. The slots beyond them must be zeroed too, or
    // old samples would reappear when the line grows back to 6. The 9s fed in below cannot come
    // out within six samples.
    line.clear();
    line.setLengthSamples (6);
    line.applyPendingResize();
    for (int i = 0; i < 6; ++i)
    {
        float x = 9.0f;
        line.process (x);
        ASSERT_EQ (x, 0.0f);
    }
}

TEST (CircularBuffers, LengthSetFromAnotherThreadNeverCorruptsTheAudioSide)
{
    CircularBufferMono line (0.001f, 44100.0f);
    std::atomic<bool> stop { false };

    std::thread setter ([&]
    {
        // Requests lengths from 1 to 3000 as fast as it can, so changes arrive at arbitrary points
        // within the blocks of the other thread.
        for (int i = 0; ! stop.load(); ++i)
            line.setLengthSamples (1 + (i * 37) % 3000);
    });

    for (int block = 0; block < 2000; ++block)
    {
        line.applyPendingResize();
        for (int i = 0; i < 64; ++i)
        {
            float x = 1.0f;
            line.process (x);
            // The input is constantly 1 and a new line holds zeros, so any other value would come
            // from memory the line never wrote.
            ASSERT_TRUE (x == 0.0f || x == 1.0f);
        }
    }

    stop = true;
    setter.join();
}

TEST (InterpolatedTable, LookupInsideAndBeyondTheEnds)
{
    // The table starts at 0 with a spacing of 1. Outside it the nearest segment is extended, here
    // with slope -0.5: 1 + 0.5 = 1.5 at -1, and 1 - 1.5 = -0.5 at 3.
    KQInterpolatedTable t (0.0, 1.0);
    t.values = { 1.0, 0.5 };
    EXPECT_DOUBLE_EQ (t.lookup (-1.0), 1.5);
    EXPECT_DOUBLE_EQ (t.lookup (0.5), 0.75);
    EXPECT_DOUBLE_EQ (t.lookup (3.0), -0.5);

    KQInterpolatedTable g (-60.0, 0.05);
    for (int k = 0; k < 1201; ++k)
        g.values.push_back (std::sin (k * 0.01));
    // Index 1200 is the last entry, at -60 + 1200 * 0.05 = 0. It has no right-hand neighbour to
    // interpolate with.
    for (int k : { 0, 1, 600, 1199, 1200 })
        EXPECT_NEAR (g.lookup (-60.0 + k * 0.05), g.values[(size_t) k], 1e-12) << k;
    EXPECT_NEAR (g.lookup (-60.0 + 10.5 * 0.05), 0.5 * (g.values[10] + g.values[11]), 1e-12);
}

TEST (EnvelopeFollowers, CoefficientsFromTimes)
{
    struct Case { double rate, ms, c; };
    // The values follow 1 - exp(-2.2 / n) for a time of n samples. 1 ms at 44100 is 44.1 samples,
    // and 1 - exp(-0.049887) = 0.048663.
    for (const auto& c : { Case { 44100, 1, 0.048663 }, Case { 44100, 10, 0.0049762 }, Case { 44100, 50, 0.00099723 },
                           Case { 44100, 10000, 4.9886e-6 }, Case { 48000, 10, 0.0045728 } })
    {
        EnvelopeDetectorV1 d (c.rate);
        d.setTime (c.ms);
        EXPECT_NEAR (d.getCoefficient(), c.c, c.c * 1e-4) << c.ms;
    }

    EnvelopeDetectorV1 d (44100);
    // A time of zero would divide by zero in that formula; the coefficient is 1 instead, so the
    // follower jumps straight to its input.
    d.setTime (0);
    EXPECT_EQ (d.getCoefficient(), 1.0);
    d.setTimeInSamples (0);
    EXPECT_EQ (d.getCoefficient(), 1.0);
    d.setTimeInSamples (441);
    EXPECT_NEAR (d.getTime(), 10.0, 1e-9);
    EXPECT_NEAR (d.getCoefficient(), 0.0049762, 1e-6);

    d.setTime (10);
    // The time is what is kept. A new rate derives the coefficient again, and 10 ms now spans 480
    // samples instead of 441.
    d.setSampleRate (48000);
    EXPECT_EQ (d.getTime(), 10.0);
    EXPECT_NEAR (d.getCoefficient(), 0.0045728, 1e-6);

    CfAttRelEnvelope cf (44100);
    cf.setAttack (2);
    cf.setRelease (300);
    // This class does not store the times as given: 2 reads back as 8 and 300 as 750.
    EXPECT_EQ (cf.attack.getTime(), 8.0);
    EXPECT_EQ (cf.release.getTime(), 750.0);

    AttRelEnvelopeV1 ar (44100);
    ar.setAttack (1);
    ar.setRelease (100);
    EXPECT_DOUBLE_EQ (ar.step (0.5, 0.5), 0.5);          // equality uses release (no change here)
    // The first argument is the current envelope and the second the new input. From 0 towards 1, a
    // single step moves by exactly the attack coefficient.
    EXPECT_DOUBLE_EQ (ar.step (0.0, 1.0), ar.attack.getCoefficient());

    PeakAttRelEnvelope peak (44100);
    peak.setAttack (1);
    peak.setRelease (100);
    EXPECT_LT (peak.step (0.5, 0.5), 0.5);               // equality decays toward zero
}
