/*
 * Checks a tempo-based echo with six taps, from the delay arithmetic of one tap to whole blocks
 * through the module. The module tests set tempo, levels and taps and run the manual worker before
 * processing, since delay lines are prepared there and not in the processing call. Most then send
 * an impulse or a sine through and look for it at computed sample positions. Two tests count
 * allocations in the processing call alone while the tempo moves.
 */
#include "dsp/EchoModule.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Six zero-filled channels of equal length: input, echo output and reverb send. Blocks point
    // straight into them, so start + n must not pass that length.
    struct Buffers
    {
        explicit Buffers (size_t n) : inL (n), inR (n), wetL (n), wetR (n), sendL (n), sendR (n) {}
        std::vector<float> inL, inR, wetL, wetR, sendL, sendR;
    };

    /** One stereo block through the module at offset `start`. */
    void processBlock (KQEchoModule& echo, Buffers& b, size_t start, size_t n)
    {
        float* in[2] = { b.inL.data() + start, b.inR.data() + start };
        float* wet[2] = { b.wetL.data() + start, b.wetR.data() + start };
        float* send[2] = { b.sendL.data() + start, b.sendR.data() + start };
        juce::dsp::AudioBlock<float> x (in, 2, n), a (wet, 2, n), s (send, 2, n);
        echo.process (x, a, s);
    }

    // Calls beforeBlock with the block index ahead of each block, so settings can change between
    // blocks. The last block takes the remainder: 1000 samples make 512 and 488.
    template <typename F>
    void processAll (KQEchoModule& echo, Buffers& b, F&& beforeBlock)
    {
        for (size_t start = 0, k = 0; start < b.inL.size(); start += 512, ++k)
        {
            beforeBlock ((int) k);
            processBlock (echo, b, start, std::min<size_t> (512, b.inL.size() - start));
        }
    }

    void processAll (KQEchoModule& echo, Buffers& b) { processAll (echo, b, [] (int) {}); }

    // A tap sounds only when it is both activated and enabled, so both flags are set. The grid is
    // set on the module rather than per tap, so taps in one test share it.
    void soundTap (KQEchoModule& echo, int tap, int grid, int steps, float feedbackPercent)
    {
        echo.setGrid (grid);
        echo.setTapSteps (tap, steps);
        echo.setTapParameter (tap, 7, feedbackPercent);
        echo.setTapParameter (tap, 5, 0.0f);
        echo.setTapParameter (tap, 6, 0.0f);
        echo.setTapActivated (tap, true);
        echo.setTapEnabled (tap, true);
    }

    // The range excludes `to`, which must be greater than `from`, as an empty range would divide
    // by zero.
    float rms (const std::vector<float>& x, size_t from, size_t to)
    {
        double s = 0.0;

        for (size_t i = from; i < to; ++i)
            s += (double) x[i] * x[i];

        return (float) std::sqrt (s / (double) (to - from));
    }
}

TEST (EchoTap, DelayTimeFollowsTheGridAndGuardsItsInputs)
{
    // At 120 bpm and unit 4, a step is one beat of 0.5 s on grid 2, 0.25 s on grid 3 and 0.125 s
    // on grid 4. Three steps on grid 3 therefore make 0.75 s.
    struct Case { double bpm; int unit, grid, steps; double seconds; };
    const Case cases[] = {
        { 120.0, 4, 3, 3, 0.75 },       // 8th notes, 3 steps
        { 120.0, 4, 4, 4, 0.5 },        // 16th notes, 4 steps
        { 60.0, 1, 1, 2, 1.0 },         // construction values
        { 0.0, 4, 2, 1, KQEchoTap::kMaxSeconds },    // 0 bpm counts as 1: 60 s, capped
        { 120.9, 4, 2, 1, 0.5 },        // whole bpm only
        { 301.0, 4, 2, 1, 0.2 },        // 300 bpm at most
        { 120.0, 0, 2, 1, 0.5 },        // a denominator of 0 counts as 4
        { 120.0, -8, 2, 1, 0.5 },
        { std::nan (""), 4, 2, 1, 0.5 },
        { 1.0, 4, 12, 8, KQEchoTap::kMaxSeconds },  // 2880 s asked for
        { 120.0, 1 << 30, 0, 1 << 30, KQEchoTap::kMaxSeconds },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (KQEchoTap::delaySeconds (c.bpm, c.unit, c.grid, c.steps), c.seconds, 1e-9)
            << c.bpm << " " << c.unit << " " << c.grid << " " << c.steps;
        // Even the extreme rows must end up between one sample and the cap, so neither a zero
        // delay nor an integer overflow may come out.
        const int n = KQEchoTap::delaySamples (c.bpm, c.unit, c.grid, c.steps, 192000.0);
        EXPECT_GE (n, 1);
        EXPECT_LE (n, (int) (KQEchoTap::kMaxSeconds * 192000.0));
    }

    // 0.75 s x 44100 = 33075 samples.
    EXPECT_EQ (KQEchoTap::delaySamples (120.0, 4, 3, 3, 44100.0), 33075);
}

// The side panned towards keeps full gain while the other falls linearly: 50 leaves the left at 1
// - 0.5 = 0.5 and the right at 1. The centre keeps both at 1.
TEST (EchoTap, PanIsABalanceLaw)
{
    const float cases[][3] = { { -100.0f, 1.0f, 0.0f }, { 0.0f, 1.0f, 1.0f }, { 50.0f, 0.5f, 1.0f }, { 100.0f, 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        float l = -1.0f, r = -1.0f;
        KQEchoTap::makePanGains (c[0], l, r);
        EXPECT_FLOAT_EQ (l, c[1]) << c[0];
        EXPECT_FLOAT_EQ (r, c[2]) << c[0];
    }
}

TEST (EchoModule, RepeatsLandOnTheTempoGridAndHalvePerRepeat)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        KQFxWorker worker (KQFxWorker::manual);
        KQEchoModule echo (worker);
        echo.setSampleRate (rate);
        echo.setTempo (120.0, 4);
        echo.setSendLevelDb (0.0f);
        echo.setReverbSendDb (-6.0f);
        soundTap (echo, 0, 3, 3, 50.0f);
        worker.runPendingWork();

        const int length = (int) (0.75 * rate);
        // Five delay lengths plus 100 samples hold the fourth repeat and the sample after it.
        Buffers b ((size_t) length * 5 + 100);
        b.inL[10] = 1.0f;
        b.inR[10] = 1.0f;
        processAll (echo, b);
        EXPECT_EQ (echo.getTapLength (0), length);

        for (int k = 1; k <= 4; ++k)
        {
            const size_t at = 10 + (size_t) (k * length);
            // The first repeat comes back at full level and feedback applies from the second on:
            // 1, 0.5, 0.25, 0.125.
            const float expected = std::pow (0.5f, (float) (k - 1));
            EXPECT_FLOAT_EQ (b.wetL[at], expected) << "repeat " << k << " at " << rate;
            EXPECT_FLOAT_EQ (b.wetR[at], expected);
            EXPECT_NEAR (b.sendL[at], expected * std::pow (10.0f, -6.0f / 20.0f), 1e-6f);
            // Exact zeros on both sides of a repeat require a delay of whole samples.
            // Interpolating between samples would spread the impulse.
            EXPECT_EQ (b.wetL[at - 1], 0.0f);
            EXPECT_EQ (b.wetL[at + 1], 0.0f);
        }
    }
}

TEST (EchoModule, SendLevelsAreSharedBetweenTheSoundingTaps)
{
    struct Case { float db; int taps; float gain; };
    // The gain is 10^(dB / 20) divided by the number of sounding taps: -18 dB with two taps is
    // 0.1259 / 2 = 0.0629. At -100 dB the formula alone would give 0.00001, beyond the tolerance,
    // so that level has to count as fully off.
    const Case cases[] = { { 0.0f, 1, 1.0f }, { -6.0f, 2, 0.5f * std::pow (10.0f, -0.3f) },
                           { -18.0f, 2, 0.0629463f }, { 0.0f, 6, 1.0f / 6.0f }, { -100.0f, 1, 0.0f } };

    for (const auto& c : cases)
    {
        KQFxWorker worker (KQFxWorker::manual);
        KQEchoModule echo (worker);
        echo.setSendLevelDb (c.db);
        echo.setReverbSendDb (c.db);

        for (int t = 0; t < c.taps; ++t)
            soundTap (echo, t, 4, 1, 0.0f);

        // Enabled without activated does not count.
        if (c.taps < 6)
            echo.setTapEnabled (5, true);
        worker.runPendingWork();
        EXPECT_EQ (echo.getSoundingCount(), c.taps);

        Buffers b (512);
        processAll (echo, b);
        EXPECT_NEAR (echo.getSendGain(), c.gain, 1e-6f) << c.db << " dB, " << c.taps << " taps";
        EXPECT_NEAR (echo.getReverbSendGain(), c.gain, 1e-6f);
    }
}

TEST (EchoModule, WithTwoTapsTheRightInputArrivesSevenMillisecondsLate)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEchoModule echo (worker);
    echo.setTempo (120.0, 4);
    echo.setSendLevelDb (0.0f);
    soundTap (echo, 0, 4, 1, 0.0f);
    soundTap (echo, 1, 4, 1, 0.0f);
    echo.setTapParameter (1, 4, 1.0f);
    worker.runPendingWork();

    const int length = KQEchoTap::delaySamples (120.0, 4, 4, 1, 44100.0);
    Buffers b ((size_t) length + 1000);
    // Only the right input gets an impulse, so the left side cannot account for what the right
    // output shows. The expected lateness is 0.007 x 44100 = 308.7, cut to 308 samples.
    b.inR[0] = 1.0f;
    processAll (echo, b);

    // Two taps, each at half the send: 2 x 0.5 at length + 308 on the right.
    EXPECT_FLOAT_EQ (b.wetR[(size_t) length + 308], 1.0f);
    EXPECT_EQ (b.wetR[(size_t) length], 0.0f);
}

TEST (EchoModule, MonoChunksUseTheLeftSideOnly)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEchoModule echo (worker);
    echo.setTempo (120.0, 4);
    echo.setSendLevelDb (0.0f);
    soundTap (echo, 0, 5, 1, 0.0f);
    soundTap (echo, 1, 5, 1, 0.0f);
    echo.setTapParameter (1, 2, 100.0f);   // tap 2 fully right: silent in mono
    worker.runPendingWork();

    const int length = KQEchoTap::delaySamples (120.0, 4, 5, 1, 44100.0);
    // The whole length goes through in one call here, not in blocks of 512.
    std::vector<float> in ((size_t) length + 10), wet (in.size()), send (in.size());
    in[0] = 1.0f;
    float* x[1] = { in.data() };
    float* a[1] = { wet.data() };
    float* s[1] = { send.data() };
    juce::dsp::AudioBlock<float> xb (x, 1, in.size()), ab (a, 1, in.size()), sb (s, 1, in.size());
    echo.process (xb, ab, sb);
    // Two sounding taps take half the send each, and a pan of 100 has a left gain of 0, so only
    // the first tap adds its 0.5. The seven milliseconds concern the right input and do not shift
    // this impulse.
    EXPECT_FLOAT_EQ (wet[(size_t) length], 0.5f) << "only the left-panned tap, at half the send";
}

TEST (EchoModule, TapsThatAreOffGetNoDelayLineWhateverTheirSettings)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEchoModule echo (worker);
    echo.setSampleRate (192000.0);
    // One bpm, grid 12 and 8 steps ask for 2880 s, so a line made for a silent tap would have the
    // full capped size.
    echo.setTempo (1.0, 4);
    echo.setGrid (12);

    for (int t = 0; t < 6; ++t)
        echo.setTapSteps (t, 8);

    echo.setTapActivated (0, true);     // activated, not enabled
    echo.setTapEnabled (1, true);       // enabled, not activated
    worker.runPendingWork();

    for (int t = 0; t < 6; ++t)
        EXPECT_FALSE (echo.getTap (t).hasLine()) << t;

    soundTap (echo, 2, 12, 8, 50.0f);
    worker.runPendingWork();
    Buffers b (512);
    processAll (echo, b);
    EXPECT_TRUE (echo.getTap (2).hasLine());
    // The ring may exceed the longest delay by at most 65 samples, while the delay itself must
    // equal the cap.
    EXPECT_LE (echo.getTap (2).getCapacity(), (int) (KQEchoTap::kMaxSeconds * 192000.0) + 65);
    EXPECT_EQ (echo.getTapLength (2), (int) (KQEchoTap::kMaxSeconds * 192000.0));
}

TEST (EchoModule, TempoJitterNeitherClearsNorAllocatesOnTheAudioThread)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEchoModule echo (worker);
    echo.setTempo (120.0, 4);
    echo.setSendLevelDb (0.0f);
    soundTap (echo, 0, 4, 1, 60.0f);
    worker.runPendingWork();

    const int length = KQEchoTap::delaySamples (120.0, 4, 4, 1, 44100.0);
    Buffers b (512 * 100 + (size_t) length);

    // The signal ends after 2000 samples and returns about 5512 samples after it went in, from
    // block 10 on. The tempo has changed several times by then, so clearing the line in between
    // would lose the echo.
    for (int i = 0; i < 2000; ++i)
        b.inL[(size_t) i] = b.inR[(size_t) i] = std::sin ((float) i * 0.05f);

    // Warm up, then a host that reports 120.0 ... 120.9 bpm, one new value per block.
    processBlock (echo, b, 0, 512);
    long allocations = 0;

    for (int k = 1; k < 100; ++k)
    {
        echo.setTempo (120.0 + 0.009 * k, 4);
        // The guard starts after setTempo, so only allocations made while processing are counted.
        zev::test::AllocationGuard guard;
        processBlock (echo, b, (size_t) k * 512, 512);
        allocations += guard.count();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (echo.getTapLength (0), length);
    EXPECT_GT (rms (b.wetL, (size_t) length, (size_t) length + 2000), 0.1f) << "the echo kept its tail";
}

TEST (EchoModule, EchoKeepsSoundingThroughATempoRamp)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEchoModule echo (worker);
    echo.setTempo (140.0, 4);
    echo.setSendLevelDb (0.0f);
    soundTap (echo, 0, 3, 2, 70.0f);
    worker.runPendingWork();

    const size_t blocks = 600;
    Buffers b (blocks * 512);

    for (size_t i = 0; i < b.inL.size(); ++i)
        b.inL[i] = b.inR[i] = 0.3f * std::sin ((float) i * 0.03f);

    long allocations = 0;
    // Two steps on grid 3 are one beat: 18900 samples at 140 bpm and 33075 at 80 bpm. That is 1.75
    // times as long, so the later check for more than 1.5 times leaves a margin.
    const int startLength = KQEchoTap::delaySamples (140.0, 4, 3, 2, 44100.0);

    for (size_t k = 0; k < blocks; ++k)
    {
        // 140 down to 80 bpm: the delay grows past the first ring, which the worker enlarges.
        const double bpm = 140.0 - 60.0 * (double) k / (double) blocks;
        echo.setTempo (bpm, 4);
        // The worker runs before the guard exists, so enlarging the ring is not counted against
        // the processing call.
        worker.runPendingWork();
        zev::test::AllocationGuard guard;
        processBlock (echo, b, k * 512, 512);
        allocations += guard.count();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (echo.getTapLength (0), startLength * 3 / 2);

    // Once the input reaches back further than the longest delay, every block carries echo.
    const size_t longest = (size_t) KQEchoTap::delaySamples (80.0, 4, 3, 2, 44100.0);

    // 33075 / 512 + 1 is 65, and block 65 starts at sample 33280, past the longest delay. The sine
    // repeats about every 209 samples, so a block spans more than two periods and cannot be quiet
    // merely by falling near a zero crossing.
    for (size_t k = longest / 512 + 1; k < blocks; ++k)
        ASSERT_GT (rms (b.wetL, k * 512, (k + 1) * 512), 0.01f) << "silent block " << k;
}

TEST (EchoModule, AddTapActivatesTheFirstFreeTap)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEchoModule echo (worker);
    echo.setTapActivated (0, true);
    echo.setTapActivated (2, true);
    // Taps 0 and 2 are taken, so the gap at 1 is filled before anything after 2. With all six
    // activated the result is -1.
    EXPECT_EQ (echo.addTap(), 1);

    for (int t = 0; t < 6; ++t)
        echo.setTapActivated (t, true);

    EXPECT_EQ (echo.addTap(), -1);
}
