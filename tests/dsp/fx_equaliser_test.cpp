/*
 * Checks KQEQV1 from outside: what it does to signals, which switch state it reports and which
 * band values it stores. Signal tests set up bands, let a manual KQFxWorker do the preparation in
 * runPendingWork, and then send audio through run in blocks of 512 samples. That order matters,
 * because a manual worker does its work only when told to. Results are compared with computed
 * curves, with a second equaliser left unchanged, or with the dry input. The timing checks count
 * blocks against a warm-up of 2205 samples and a crossfade of 4410.
 */
#include "dsp/Equaliser.h"
#include "tests/dsp/DspTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace
{
    // No test here passes a rate to KQEQV1, so this must equal the rate the equaliser starts with;
    // otherwise bins, curves and fade lengths no longer line up.
    constexpr double kRate = 44100.0;

    // The upper frequency goes in before the frequency because a band pass limits its lower edge
    // by the stored upper one. The two flags come last, so the band takes part only once its
    // values are complete.
    void setBand (KQEQV1& eq, int b, int type, float frequency, float gain, float q, int order, float upper = 20000.0f)
    {
        eq.setBandParameter (b, eqParamType, (float) type);
        eq.setBandParameter (b, eqParamUpperFrequency, upper);
        eq.setBandParameter (b, eqParamFrequency, frequency);
        eq.setBandParameter (b, eqParamGain, gain);
        eq.setBandParameter (b, eqParamQ, q);
        eq.setBandParameter (b, eqParamOrder, (float) order);
        eq.setBandParameter (b, eqParamActivated, 1.0f);
        eq.setBandParameter (b, eqParamEnabled, 1.0f);
    }

    struct Stereo
    {
        std::vector<float> l, r;
    };

    // Sums six one-pole filters of the same white noise plus a direct share, which approximates a
    // spectrum falling by 3 dB per octave. One generator fills the left channel and then the
    // right, so the channels differ, while the same seed repeats the same signal.
    Stereo pinkNoise (size_t n, unsigned seed)
    {
        std::mt19937 gen (seed);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        Stereo s { std::vector<float> (n), std::vector<float> (n) };

        for (auto* ch : { &s.l, &s.r })
        {
            float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

            for (auto& x : *ch)
            {
                const float w = u (gen);
                b0 = 0.99886f * b0 + w * 0.0555179f;
                b1 = 0.99332f * b1 + w * 0.0750759f;
                b2 = 0.96900f * b2 + w * 0.1538520f;
                b3 = 0.86650f * b3 + w * 0.3104856f;
                b4 = 0.55000f * b4 + w * 0.5329522f;
                b5 = -0.7616f * b5 - w * 0.0168980f;
                x = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f) * 0.1f;
                // Stored after x has been computed, so the next sample receives this white value
                // one step late.
                b6 = w * 0.115926f;
            }
        }

        return s;
    }

    // The phase is computed from the index in double precision rather than accumulated, so it does
    // not drift over long signals. Both channels carry the same samples.
    Stereo sine (size_t n, double f, float a = 0.5f)
    {
        Stereo s { std::vector<float> (n), std::vector<float> (n) };

        for (size_t i = 0; i < n; ++i)
            s.l[i] = s.r[i] = a * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / kRate);

        return s;
    }

    /** Processes in 512-sample blocks; calls `each` with the block index before each block. */
    template <typename F>
    void run (KQEQV1& eq, Stereo& s, F&& each)
    {
        // The last block may be shorter: 44100 samples make 86 full blocks and one of 68.
        for (size_t start = 0, index = 0; start < s.l.size(); start += 512, ++index)
        {
            // Runs before the audio of its block, so a change made in block k can act from sample
            // k * 512 on, and a state read here is the one left by block k - 1.
            each ((int) index);
            const size_t n = std::min<size_t> (512, s.l.size() - start);
            // The block points into the signal itself, so the output replaces the input; callers
            // keep a copy if they need the dry signal.
            float* ch[2] = { s.l.data() + start, s.r.data() + start };
            juce::dsp::AudioBlock<float> block (ch, 2, n);
            eq.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

    void run (KQEQV1& eq, Stereo& s) { run (eq, s, [] (int) {}); }

    /** |Sxy / Sxx| in dB at the given bins, Hann windows of 8192 with half overlap. */
    std::vector<double> transferDb (const std::vector<float>& x, const std::vector<float>& y, size_t from, const std::vector<int>& bins)
    {
        constexpr int order = 13, n = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<std::complex<double>> sxy (bins.size());
        std::vector<double> sxx (bins.size());
        // The real-only transform works in place and needs room for twice the FFT size, although
        // only the first n floats are input.
        std::vector<float> a ((size_t) n * 2), b ((size_t) n * 2);

        for (size_t start = from; start + n <= x.size(); start += n / 2)
        {
            for (int i = 0; i < n; ++i)
            {
                const float w = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) n);
                a[(size_t) i] = x[start + (size_t) i] * w;
                b[(size_t) i] = y[start + (size_t) i] * w;
            }

            // The upper half still holds results of the previous window's transform, so it is
            // cleared before the buffers are used again.
            std::fill (a.begin() + n, a.end(), 0.0f);
            std::fill (b.begin() + n, b.end(), 0.0f);
            fft.performRealOnlyForwardTransform (a.data(), true);
            fft.performRealOnlyForwardTransform (b.data(), true);

            for (size_t k = 0; k < bins.size(); ++k)
            {
                // The transform leaves real and imaginary parts interleaved, so bin k sits at 2k
                // and 2k + 1.
                const std::complex<double> X (a[(size_t) (2 * bins[k])], a[(size_t) (2 * bins[k] + 1)]);
                const std::complex<double> Y (b[(size_t) (2 * bins[k])], b[(size_t) (2 * bins[k] + 1)]);
                // Conjugating X removes the input's own phase, so each window adds |X|² times the
                // response and the windows add up coherently.
                sxy[k] += std::conj (X) * Y;
                sxx[k] += std::norm (X);
            }
        }

        std::vector<double> out;

        for (size_t k = 0; k < bins.size(); ++k)
            out.push_back (20.0 * std::log10 (std::abs (sxy[k] / sxx[k])));

        return out;
    }

    // Measures the running equaliser with noise and compares it with the sum of the curves it
    // reports for its bands. Bands must be set before the call; makeup, switching on and the
    // worker run are done here.
    void expectResponseMatchesBandCurves (KQEQV1& eq, KQFxWorker& worker, float makeupDb, double tolerance)
    {
        eq.setMakeupGainDb (makeupDb);
        eq.setOn (true);
        worker.runPendingWork();

        // Twelve seconds, of which the first is skipped in the measurement, so the switch-on fade
        // and the settling of the filters stay out. That leaves 117 half-overlapping windows to
        // average.
        const size_t n = (size_t) kRate * 12;
        const auto input = pinkNoise (n, 7);
        auto output = input;
        run (eq, output);

        std::vector<int> bins;
        std::vector<float> w;

        for (double f = 40.0; f < 14000.0; f *= 1.18)
        {
            // Frequencies are rounded to whole bins and the curve is evaluated at the bin, not at
            // f. For example, 40 Hz gives 7.43, so bin 7, which is 37.7 Hz; on a steep low cut
            // that difference would show.
            const int k = (int) std::lround (f * 8192.0 / kRate);
            bins.push_back (k);
            w.push_back ((float) (2.0 * juce::MathConstants<double>::pi * k / 8192.0));
        }

        // Makeup gain is the same at every frequency, so it is the starting value. Decibels of
        // filters in series add up, which is why the loop below can simply sum.
        std::vector<double> expected (bins.size(), (double) makeupDb);

        for (int b = 0; b < KQEQV1::kNumBands; ++b)
        {
            const auto s = eq.getBandSettings (b);

            // A band counts only with both flags set; the curve of any other band must not enter
            // the sum.
            if (! (s.activated && s.enabled))
                continue;

            std::vector<float> m;
            eq.getBandResponse (b, w, m);

            for (size_t k = 0; k < m.size(); ++k)
                expected[k] += m[k];
        }

        for (auto* ch : { &input.l, &input.r })
        {
            const auto& out = ch == &input.l ? output.l : output.r;
            const auto measured = transferDb (*ch, out, (size_t) kRate, bins);

            for (size_t k = 0; k < bins.size(); ++k)
            {
                // Deep cuts are left out: so little signal remains there that leakage from
                // neighbouring frequencies would weigh heavily against a tolerance in dB.
                if (expected[k] < -30.0)
                    continue;

                EXPECT_NEAR (measured[k], expected[k], tolerance) << "at " << bins[k] * kRate / 8192.0 << " Hz";
            }
        }
    }

    // Covers both channels over the half-open range from `from` to `to`, which must lie inside
    // both signals. A result of exactly 0 means the samples are equal, not merely close.
    float maxDifference (const Stereo& a, const Stereo& b, size_t from, size_t to)
    {
        float d = 0.0f;

        for (size_t i = from; i < to; ++i)
            d = std::max ({ d, std::abs (a.l[i] - b.l[i]), std::abs (a.r[i] - b.r[i]) });

        return d;
    }
}

// Five filter types and two orders overlap here, so a band that is missing, applied twice or given
// wrong coefficients shifts the measured sum by more than 0.3 dB somewhere.
TEST (Equaliser, PinkNoiseThroughMixedBandsMatchesTheSummedBandCurves)
{
    // The worker is declared before the equaliser that refers to it, so it is destroyed after it.
    // The other tests keep the same order.
    KQFxWorker worker (KQFxWorker::manual);
    KQEQV1 eq (worker);
    setBand (eq, 0, eqLowCut, 40.0f, 0.0f, 0.7071f, 2);
    setBand (eq, 1, eqLowShelf, 150.0f, 4.0f, 0.8f, 2);
    setBand (eq, 2, eqPeak, 1000.0f, -6.0f, 1.5f, 2);
    setBand (eq, 3, eqHighShelf, 6000.0f, 3.0f, 0.8f, 2);
    setBand (eq, 4, eqHighCut, 15000.0f, 0.0f, 0.7071f, 4);
    setBand (eq, 5, eqPeak, 3000.0f, 5.0f, 3.0f, 2);
    expectResponseMatchesBandCurves (eq, worker, 1.5f, 0.3);
}

TEST (Equaliser, PinkNoiseThroughABandPassMatchesItsCurve)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEQV1 eq (worker);
    // The pass band runs from 300 to 3000 Hz, and the peak at 800 Hz lies inside it, so both
    // curves are measured where signal gets through.
    setBand (eq, 0, eqBandPass, 300.0f, 0.0f, 1.0f, 4, 3000.0f);
    setBand (eq, 6, eqPeak, 800.0f, 6.0f, 1.0f, 2);
    expectResponseMatchesBandCurves (eq, worker, 0.0f, 0.3);
}

TEST (Equaliser, ChangingTheTypeOfASwitchedOffBandIsInaudible)
{
    KQFxWorker worker (KQFxWorker::manual);
    // Both equalisers share one worker, so a single runPendingWork serves the two.
    KQEQV1 changed (worker), reference (worker);

    for (auto* eq : { &changed, &reference })
    {
        setBand (*eq, 0, eqPeak, 1000.0f, 9.0f, 1.0f, 2);
        // Band 3 gets a frequency but neither flag, so it has settings without being part of the
        // sound.
        eq->setBandParameter (3, eqParamFrequency, 4000.0f);
        eq->setOn (true);
    }

    worker.runPendingWork();
    auto a = pinkNoise (44100, 3), b = a;
    run (changed, a, [&] (int block)
    {
        // Band 3 is neither activated nor enabled: low cut, high cut, order changes, band pass.
        if (block == 20) changed.setBandParameter (3, eqParamType, (float) eqLowCut);
        if (block == 30) changed.setBandParameter (3, eqParamOrder, 6.0f);
        if (block == 40) changed.setBandParameter (3, eqParamType, (float) eqHighCut);
        if (block == 50) changed.setBandParameter (3, eqParamType, (float) eqBandPass);
        worker.runPendingWork();

        // The switch-on fade lasts 4410 samples and ends in the ninth block, so from block 11 on a
        // state other than 0 could only come from the changes to band 3.
        if (block > 10)
        {
            EXPECT_EQ (changed.getSwitchState(), 0) << "no band switch for a band that takes no part";
        }
    });
    run (reference, b);
    // Exact equality is asked for, since even a crossfade between two equal filter sets could
    // leave rounding differences.
    EXPECT_EQ (maxDifference (a, b, 0, a.l.size()), 0.0f);
}

TEST (Equaliser, TypeChangeOfAWorkingBandWarmsUpThenCrossfades)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEQV1 changed (worker), reference (worker);

    for (auto* eq : { &changed, &reference })
    {
        setBand (*eq, 0, eqPeak, 1000.0f, 9.0f, 1.0f, 2);
        eq->setOn (true);
    }

    worker.runPendingWork();
    auto a = sine (44100, 200.0), b = a;
    int finishedInBlock = -1;
    const int startBlock = 20;
    // The worker runs right after the change and before block 20 is processed, so warm-up and
    // crossfade are counted from sample 20 * 512 = 10240.
    run (changed, a, [&] (int block)
    {
        if (block == startBlock)
        {
            changed.setBandParameter (0, eqParamType, (float) eqHighCut);
            worker.runPendingWork();
        }

        if (block > startBlock && finishedInBlock < 0 && changed.getSwitchState() == 0)
            finishedInBlock = block - 1;
    });
    run (reference, b);

    const size_t start = startBlock * 512;
    // During the first 2205 samples the new filters may run but must not be heard, so the output
    // still equals the unchanged equaliser exactly.
    EXPECT_EQ (maxDifference (a, b, 0, start + 2205), 0.0f) << "the old filtering is heard during the warm-up";
    EXPECT_GT (maxDifference (a, b, start + 6615, start + 8000), 0.1f) << "the new filtering is heard afterwards";
    // 2205 + 4410 = 6615 samples, and 6615 / 512 = 12.9, so the end falls in the block 12 after
    // the start.
    EXPECT_EQ (finishedInBlock, startBlock + 12) << "finished in the block holding sample 6615";
}

// The two directions differ on purpose: a band that joins is heard in the very next block, while a
// band that leaves is faded out.
TEST (Equaliser, EnablingJoinsAtOnceAndDisablingFadesOverATenthOfASecond)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEQV1 eq (worker);
    eq.setOn (true);
    worker.runPendingWork();
    // The band is activated but not enabled, so it stays silent until block 20 and only the
    // enabled flag is under test.
    eq.setBandParameter (2, eqParamFrequency, 3000.0f);
    eq.setBandParameter (2, eqParamGain, 12.0f);
    eq.setBandParameter (2, eqParamActivated, 1.0f);
    worker.runPendingWork();

    auto s = sine (44100, 3000.0, 0.1f);
    int fadeEnded = -1;
    run (eq, s, [&] (int block)
    {
        if (block == 20)
            eq.setBandParameter (2, eqParamEnabled, 1.0f);

        if (block == 40)
            eq.setBandParameter (2, eqParamEnabled, 0.0f);

        worker.runPendingWork();

        // By now block 40 has been processed, so the fade is under way and its state can be read.
        if (block == 41)
        {
            EXPECT_EQ (eq.getSwitchState(), 6);
        }

        if (block > 41 && fadeEnded < 0 && eq.getSwitchState() == 0)
            fadeEnded = block;
    });

    // Block 20 already carries the boost at full level; the fade after block 40 lasts 4410 samples.
    const float before = zev::test::peakFrom (std::vector<float> (s.l.begin() + 19 * 512, s.l.begin() + 20 * 512), 0);
    // The first 200 samples of block 20 are skipped while the new filter settles. The remaining
    // 312 hold about 21 periods of 3000 Hz, enough to catch the peak. 12 dB is a factor of 3.98.
    const float joined = zev::test::peakFrom (std::vector<float> (s.l.begin() + 20 * 512 + 200, s.l.begin() + 21 * 512), 0);
    EXPECT_NEAR (joined / before, std::pow (10.0f, 12.0f / 20.0f), 0.15f);
    // 4410 / 512 = 8.6, so the fade ends in block 48 and the state reads 0 for the first time
    // before block 49.
    EXPECT_EQ (fadeEnded, 40 + 9) << "4410 samples end in the ninth block";
}

TEST (Equaliser, SwitchingOffWarmsUpFadesToDryAndStopsSwitchingOnFadesInAtOnce)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEQV1 eq (worker);
    setBand (eq, 0, eqPeak, 1000.0f, -12.0f, 1.0f, 2);
    // While the equaliser is off, the owner is told there is nothing to process.
    EXPECT_FALSE (eq.prepareToProcess());
    eq.setOn (true);
    worker.runPendingWork();
    EXPECT_TRUE (eq.prepareToProcess());
    // State 7 is set before any audio has run, so switching on starts its fade with the first
    // block.
    EXPECT_EQ (eq.getSwitchState(), 7);

    auto s = sine (44100 * 2, 1000.0);
    const auto dry = s;
    bool stopped = false;
    run (eq, s, [&] (int block)
    {
        if (block == 30)
        {
            eq.setOn (false);
            // Checked before the worker runs: the fade must be announced at once, or an owner that
            // looks only at the on switch would stop calling and cut the sound off.
            EXPECT_TRUE (eq.isFadingOut()) << "the owner keeps running the equaliser for the fade";
            worker.runPendingWork();
        }

        if (block > 30 && ! stopped && ! eq.isFadingOut())
        {
            stopped = true;
            // Warm-up and crossfade need 6615 samples, so block 42 is still partly fading; an
            // earlier stop would mean a shortened fade.
            EXPECT_GE (block, 30 + 12);
        }
    });

    const size_t off = 30 * 512;
    // The sine has a peak of 0.5 and the band cuts by 12 dB, which leaves about 0.126. A limit of
    // 0.2 therefore separates filtered from dry, and 2000 samples stay within the 2205 of the
    // warm-up.
    EXPECT_LT (zev::test::peakFrom (std::vector<float> (s.l.begin() + (long) off, s.l.begin() + (long) off + 2000), 0), 0.2f)
        << "still filtered during the warm-up";
    EXPECT_TRUE (stopped);
    EXPECT_EQ (maxDifference (s, dry, off + 7000, s.l.size()), 0.0f) << "dry, and no longer processed, after the fade";
    // Starts at 4410, without the 2205 of a warm-up, because switching on fades in directly.
    EXPECT_LT (zev::test::peakFrom (std::vector<float> (s.l.begin() + 4410, s.l.begin() + 8000), 0), 0.2f)
        << "fully filtered once the fade-in has ended";
}

TEST (Equaliser, SoloCrossfadesToTheListeningFilterAndEndsWithTheBand)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEQV1 eq (worker);
    setBand (eq, 2, eqPeak, 1000.0f, 6.0f, 1.0f, 2);
    setBand (eq, 5, eqHighShelf, 5000.0f, 3.0f, 1.0f, 2);
    eq.setOn (true);
    worker.runPendingWork();
    // 8192 samples exceed the 4410 of the switch-on fade, so the steps below begin in state 0.
    auto s = pinkNoise (8192, 1);
    run (eq, s);

    struct Step { int solo; int expectedState; };
    // Covers entering solo (2), moving from one solo band to another (4), repeating the same band,
    // which must start nothing (-1 stands for an unchanged state), and leaving solo (3).
    const Step steps[] = { { 2, 2 }, { 5, 4 }, { 5, -1 }, { -1, 3 } };

    for (const auto& step : steps)
    {
        const int before = eq.getSwitchState();
        eq.setSoloBand (step.solo);
        worker.runPendingWork();
        // One block is enough to start the switch but far too short to finish it, so its state can
        // still be read afterwards.
        auto block = pinkNoise (512, 2);
        run (eq, block);
        EXPECT_EQ (eq.getSwitchState(), step.expectedState < 0 ? before : step.expectedState) << "solo " << step.solo;
        // Longer than the 6615 samples of warm-up and crossfade, so the next step does not run
        // into an unfinished switch.
        auto settle = pinkNoise (8192, 3);
        run (eq, settle);
        EXPECT_EQ (eq.getSwitchState(), 0);
    }

    eq.setSoloBand (2);
    worker.runPendingWork();
    auto block = pinkNoise (8192, 4);
    run (eq, block);
    // The solo must not outlive its band: disabling band 2 resets the solo to -1 and gives the
    // same state as leaving solo by hand.
    eq.setBandParameter (2, eqParamEnabled, 0.0f);
    worker.runPendingWork();
    EXPECT_EQ (eq.getSoloBand(), -1);
    auto one = pinkNoise (512, 5);
    run (eq, one);
    EXPECT_EQ (eq.getSwitchState(), 3) << "disabling the soloed band switches back to the working filters";
}

// Reads the settings back without running the worker or any audio, so limits must be applied in
// setBandParameter itself.
TEST (Equaliser, BandValuesAreMadeValidWhereTheyAreStored)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEQV1 eq (worker);

    eq.setBandParameter (1, eqParamFrequency, 10.0f);
    EXPECT_FLOAT_EQ (eq.getBandSettings (1).frequency, 20.0f);
    eq.setBandParameter (1, eqParamFrequency, 30000.0f);
    EXPECT_FLOAT_EQ (eq.getBandSettings (1).frequency, 20000.0f);

    eq.setBandParameter (2, eqParamType, (float) eqBandPass);
    eq.setBandParameter (2, eqParamUpperFrequency, 1100.0f);
    eq.setBandParameter (2, eqParamFrequency, 1000.0f);
    // The edges of a band pass keep a ratio of at least 1.2001, and the value being set gives way.
    // With the upper edge at 1100, a lower edge of 1000 becomes 1100 / 1.2001 = 916.6.
    EXPECT_NEAR (eq.getBandSettings (2).frequency, 1100.0f / 1.2001f, 1e-3f);

    eq.setBandParameter (3, eqParamType, (float) eqBandPass);
    eq.setBandParameter (3, eqParamFrequency, 1000.0f);
    eq.setBandParameter (3, eqParamUpperFrequency, 1100.0f);
    // The same rule from the other side: with the lower edge at 1000, an upper edge of 1100 is
    // raised to 1200.1.
    EXPECT_NEAR (eq.getBandSettings (3).upper, 1200.1f, 1e-3f);

    eq.setBandParameter (4, eqParamFrequency, 1000.0f);
    eq.setBandParameter (4, eqParamQ, 1.0f);
    // The edges are f * (sqrt (1 + 1 / (4Q²)) -/+ 1 / (2Q)). For Q = 1 that is 1000 * (1.118 -/+
    // 0.5), and for Q = 0.1 it is 1000 * (5.099 -/+ 5).
    EXPECT_NEAR (eq.getBandRange (4).first, 618.0f, 0.1f);
    EXPECT_NEAR (eq.getBandRange (4).second, 1618.0f, 0.1f);
    eq.setBandParameter (4, eqParamQ, 0.1f);
    EXPECT_NEAR (eq.getBandRange (4).first, 99.0f, 0.1f);
    EXPECT_NEAR (eq.getBandRange (4).second, 10099.0f, 1.0f);

    eq.setBandParameter (5, eqParamType, 9.0f);
    EXPECT_EQ (eq.getBandSettings (5).type, (int) eqBandPass) << "types are limited to 0 ... 5";
}

TEST (Equaliser, MakeupOfMinusOneHundredDbSilences)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEQV1 eq (worker);
    eq.setOn (true);
    eq.setMakeupGainDb (-100.0f);
    worker.runPendingWork();
    auto s = sine (2048, 440.0);
    run (eq, s);
    // Taken as a plain gain, -100 dB would leave a peak of 0.000005, so an exact 0 shows that this
    // value is handled as silence, from the first sample on.
    EXPECT_EQ (zev::test::peakFrom (s.l, 0), 0.0f);
}

TEST (EqualiserAnalysis, FftSizeFollowsTheRate)
{
    // Size does not simply grow with the rate: 64000 gets 8192 while 88200 and 96000 get 4096, so
    // plain thresholds would not reproduce it. 44100.05 must still count as 44100.
    const std::pair<float, int> cases[] = { { 22050.0f, 1024 }, { 32000.0f, 1024 }, { 44100.0f, 2048 }, { 44100.05f, 2048 },
                                            { 48000.0f, 2048 }, { 88200.0f, 4096 }, { 96000.0f, 4096 },
                                            { 64000.0f, 8192 }, { 176400.0f, 8192 }, { 192000.0f, 8192 } };

    for (const auto& [rate, size] : cases)
        EXPECT_EQ (EQSpectrumAnalyser::fftSizeForRate (rate), size) << rate;
}

TEST (EqualiserAnalysis, ASinePeaksAtItsDisplayFrequencyOnlyWhileAnalysisIsOn)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEQV1 eq (worker);
    eq.setOn (true);
    worker.runPendingWork();
    // Each frame holds 501 points of two floats; the level read below is the second float of a
    // pair.
    std::vector<float> before (1002, 0.0f), after (1002, 0.0f);

    auto s = sine (44100, 1000.0);
    run (eq, s);
    // With analysis off no frame may be offered, although a whole second of audio has passed.
    EXPECT_FALSE (eq.readSpectrumFrames (before.data(), after.data()));

    eq.analysisOn = true;
    s = sine (44100, 1000.0);
    run (eq, s);
    ASSERT_TRUE (eq.readSpectrumFrames (before.data(), after.data()));

    int best = 0;

    for (int i = 0; i < 501; ++i)
        if (after[(size_t) (2 * i + 1)] > after[(size_t) (2 * best + 1)])
            best = i;

    // The points are spaced evenly in log frequency over three decades, from 20 Hz to 20 kHz. For
    // 1000 Hz the nearest is point 283, at about 998 Hz; one step is 0.02 octaves, so the
    // tolerance allows about two points either way.
    const double f = std::pow (10.0, 1.30103 + best * 3.0 / 500.0);
    EXPECT_NEAR (std::log2 (f / 1000.0), 0.0, 0.05);
    // With N = 2048 and an amplitude of 0.5 that rule gives 512, so the limit of 100 leaves room
    // for smoothing that has not fully settled.
    EXPECT_GT (after[(size_t) (2 * best + 1)], 100.0f) << "about N/2 times the amplitude, once smoothed";
}
