/*
 * Drives a rate converter with a sine engine that notes what it is asked for, and compares pitch,
 * level, sample counts and event positions at many host rates. A test declares a SineEngine first,
 * builds a KQRateConverter on it and then pushes host blocks through; the converter calls back
 * into the engine, whose records the test reads afterwards. The RateStages tests work on single
 * stages without a converter. There the number of inputs a stage asks for depends on what it kept
 * from the call before, so counts and processing calls have to alternate in step.
 */
#include "dsp/RateConverter.h"
#include "tests/dsp/DspTestHelpers.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    /** Renders a sine at the engine rate and records what the converter asks of it. */
    struct SineEngine : KQRenderEngine
    {
        void setSampleRate (float r) override { rate = r; }
        void setRateRatio (float r) override  { ratio = r; }

        void scaleEventOffsets() override
        {
            // Offsets come in as host samples and leave as engine samples, with the fraction cut
            // off: 100 at a ratio of 0.25 becomes 25.
            for (auto& e : pendingEvents)
                e = (int) ((float) e * ratio);
        }

        void renderBlock (float* const* channels, int numChannels, int numSamples) override
        {
            // Recorded before the channel check, so even a call that renders nothing leaves a
            // trace for the tests.
            renderCalls.push_back (numSamples);
            lastChannelCount = numChannels;
            flushToZeroSeen = flushToZeroSeen && juce::FloatVectorOperations::areDenormalsDisabled();

            // Other channel counts return before the phase, the events and the sample count move.
            if (numChannels != 1 && numChannels != 2)
                return;

            for (int i = 0; i < numSamples; ++i)
            {
                // Both channels get the same value, so a difference between left and right in the
                // output can only arise in the converter. The phase lives in a member and runs on
                // across calls, which makes the sine independent of how a block is sliced.
                const float v = amplitude * (float) std::sin (phase);
                phase += juce::MathConstants<double>::twoPi * frequency / rate;

                for (int c = 0; c < numChannels; ++c)
                    channels[c][i] = v;
            }

            for (auto it = pendingEvents.begin(); it != pendingEvents.end();)
            {
                // An event inside this slice is stored as an absolute engine position. A later one
                // is moved back by the slice length, so that it counts from the start of the next
                // slice: with slices of 512 and 238, an event at 600 waits as 88 and is then
                // stored as 512 + 88 = 600.
                if (*it < numSamples)
                {
                    eventPositions.push_back (rendered + *it);
                    it = pendingEvents.erase (it);
                }
                else
                {
                    *it -= numSamples;
                    ++it;
                }
            }

            // Advanced after the event loop, because the positions stored there count from the
            // first sample of this slice.
            rendered += numSamples;
        }

        void advanceSampleClock (int n) override { clock += n; }

        float rate = 0.0f, ratio = 0.0f;
        double frequency = 1000.0, phase = 0.0;
        float amplitude = 0.5f;
        std::vector<int> renderCalls;
        std::vector<int> pendingEvents;
        std::vector<juce::int64> eventPositions;
        juce::int64 rendered = 0, clock = 0;
        int lastChannelCount = 0;
        // Once one render call has run with denormals enabled, this stays false.
        bool flushToZeroSeen = true;
    };

    /** Runs `total` host samples through the converter in blocks cycling through `blocks`. */
    void render (KQRateConverter& converter, int channels, int total, const std::vector<int>& blocks,
                 std::vector<float>& left, std::vector<float>& right)
    {
        left.clear();
        right.clear();
        // Sized for the largest block in use; the last argument of setSize below then lets smaller
        // blocks reuse the memory.
        juce::AudioBuffer<float> buffer (channels, 4096);

        for (size_t k = 0; (int) left.size() < total; ++k)
        {
            // The last block is cut so that exactly `total` samples come out. The list must not be
            // empty, as the index is taken modulo its size.
            const int n = juce::jmin (blocks[k % blocks.size()], total - (int) left.size());
            buffer.setSize (channels, n, false, false, true);
            buffer.clear();
            converter.process (buffer);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            // With one channel this reads channel 0 again, so a mono run fills both vectors with
            // the same samples.
            right.insert (right.end(), buffer.getReadPointer (channels - 1), buffer.getReadPointer (channels - 1) + n);
        }
    }

    struct RateCase
    {
        int host;
        int engine;
        int producedRate;   // the rate the output actually has
    };

    // The engine runs at 44100 for 44100 and its multiples and fractions, and at 48000 for the
    // other rates, even for one as close as 47999.
    const RateCase allRates[] = {
        { 32000, 48000, 32000 }, { 44100, 44100, 44100 }, { 48000, 48000, 48000 }, { 64000, 48000, 64000 },
        { 88200, 44100, 88200 }, { 96000, 48000, 96000 }, { 176400, 44100, 176400 }, { 192000, 48000, 192000 },
        // Rates without a fixed chain.
        { 22050, 44100, 22050 }, { 50000, 48000, 50000 }, { 100000, 48000, 100000 }, { 384000, 48000, 384000 },
        { 11025, 44100, 11025 }, { 352800, 44100, 352800 }, { 47999, 48000, 47999 }, { 8000, 48000, 8000 }
    };
}

TEST (RateConverter, EveryHostRateGetsItsEngineRateAndRatio)
{
    for (const auto& c : allRates)
    {
        SineEngine engine;
        KQRateConverter converter (c.host, engine);
        EXPECT_EQ (converter.getEngineRate(), c.engine) << c.host;
        EXPECT_EQ (engine.rate, (float) c.engine) << c.host;
        EXPECT_EQ (converter.isConverting(), c.host != c.engine) << c.host;
        // The ratio is engine samples per host sample: 48000 / 96000 gives 0.5, and 48000 / 32000
        // gives 1.5.
        EXPECT_FLOAT_EQ (engine.ratio, (float) c.engine / (float) c.host) << c.host;
    }

    SineEngine engine;
    EXPECT_FLOAT_EQ (KQRateConverter (96000, engine).getRateRatio(), 0.5f);
    EXPECT_FLOAT_EQ (KQRateConverter (192000, engine).getRateRatio(), 0.25f);
    EXPECT_FLOAT_EQ (KQRateConverter (32000, engine).getRateRatio(), 1.5f);

    // No usable rate: never rate 0, never a throw.
    for (int bad : { 0, -1, -48000 })
    {
        // Zero and negative rates fall back to 44100 without conversion, and the engine must be
        // told that rate too.
        SineEngine e;
        KQRateConverter converter (bad, e);
        EXPECT_EQ (converter.getEngineRate(), 44100);
        EXPECT_EQ (e.rate, 44100.0f);
        EXPECT_FALSE (converter.isConverting());
    }

    SineEngine low, high;
    // A positive rate outside the range is pulled to the nearer limit, unlike zero and negative
    // rates, which become 44100.
    EXPECT_EQ (KQRateConverter (1000, low).getChain().getHostRate(), SRCChain::minHostRate);
    EXPECT_EQ (KQRateConverter (2000000, high).getChain().getHostRate(), SRCChain::maxHostRate);
}

TEST (RateConverter, OneKilohertzStaysOneKilohertzAtEveryRateWithIdenticalChannels)
{
    // The sizes lie on both sides of the converter's slice of 1024 host samples: 2049 takes two
    // full slices and one more sample, and odd sizes can leave a sample held for the next block.
    const std::vector<int> oddBlocks { 1023, 1, 7, 513, 1500, 333, 2049 };

    for (const auto& c : allRates)
    {
        SineEngine engine;
        KQRateConverter converter (c.host, engine);
        std::vector<float> left, right;
        render (converter, 2, c.producedRate * 2, oddBlocks, left, right);

        ASSERT_EQ ((int) left.size(), c.producedRate * 2);
        // Compared bit for bit: equal input to both channels must go through equal arithmetic.
        EXPECT_EQ (left, right) << c.host;
        EXPECT_NEAR (zev::test::measureFrequency (left, c.producedRate, (size_t) c.producedRate / 4), 1000.0, 0.01) << c.host;

        // Level: the 32 kHz path's phase filters colour the pass band a little; the rest is flat.
        const float peak = zev::test::peakFrom (left, (size_t) c.producedRate / 2);
        // The tolerance accepts 0.45 to 0.55 at 32 and 64 kHz and 0.495 to 0.505 at the other
        // rates.
        EXPECT_NEAR (peak, 0.5f, c.host == 32000 || c.host == 64000 ? 0.05f : 0.005f) << c.host;
    }
}

TEST (RateConverter, MonoPathMatchesTheStereoPath)
{
    for (int host : { 32000, 64000, 96000, 192000, 50000, 22050 })
    {
        SineEngine e1, e2;
        // Each converter needs an engine of its own, as a shared one would carry its sine phase
        // from the first run into the second.
        KQRateConverter stereo (host, e1), mono (host, e2);
        std::vector<float> l1, r1, l2, r2;
        const std::vector<int> blocks { 511, 1025, 3 };
        render (stereo, 2, host / 2, blocks, l1, r1);
        render (mono, 1, host / 2, blocks, l2, r2);
        EXPECT_EQ (l1, l2) << host;
    }
}

TEST (RateConverter, BlockSizesDoNotChangeTheOutput)
{
    for (const auto& c : allRates)
    {
        SineEngine e1, e2;
        KQRateConverter a (c.host, e1), b (c.host, e2);
        std::vector<float> l1, r1, l2, r2;
        render (a, 2, 20000, { 4096 }, l1, r1);
        // 1 and 1023 fill one slice in two calls, while 1025 runs one sample into a second slice.
        // Exact equality holds only if filter history, phase and held samples survive each of
        // these borders.
        render (b, 2, 20000, { 1, 1023, 17, 1024, 1025, 99 }, l2, r2);
        EXPECT_EQ (l1, l2) << c.host;
        EXPECT_EQ (r1, r2) << c.host;
    }
}

TEST (RateConverter, EngineSampleCountsPerSlice)
{
    struct Case { int host; std::vector<int> blocks; std::vector<int> renders; };
    // At 96 kHz, 1500 host samples split into 1024 and 476, which need 512 and 238 engine samples.
    // Two blocks of 1023 need 512 and then 511: the first 512 inputs give 1024 outputs, and the
    // one left over serves the second block. At 44.1 kHz nothing is converted, so the block
    // reaches the engine whole.
    const Case cases[] = {
        { 96000, { 1500 }, { 512, 238 } },
        { 96000, { 1023, 1023 }, { 512, 511 } },
        { 88200, { 1024, 1024 }, { 512, 512 } },
        { 32000, { 2048 }, { 1536, 1536 } },
        { 64000, { 1024, 1024 }, { 768, 768 } },
        { 176400, { 1024 }, { 256 } },
        { 192000, { 1024, 100 }, { 256, 25 } },
        { 44100, { 1500 }, { 1500 } },
    };

    for (const auto& c : cases)
    {
        SineEngine engine;
        KQRateConverter converter (c.host, engine);
        juce::AudioBuffer<float> buffer (2, 4096);

        for (int n : c.blocks)
        {
            buffer.setSize (2, n, false, false, true);
            converter.process (buffer);
        }

        EXPECT_EQ (engine.renderCalls, c.renders) << c.host;
    }

    // The 64 kHz path's interpolator writes 1536 samples for a full slice; its buffer holds them.
    SineEngine engine;
    KQRateConverter converter (64000, engine);
    // 768 engine samples are doubled to 1536 and then reduced by 3:2 to the 1024 samples of the
    // slice.
    auto& chain = const_cast<SRCChain&> (converter.getChain());
    EXPECT_EQ (chain.getNumInputSamples (1024), 768);
    EXPECT_EQ (chain.getStageOutputLength (0), 1536);
    EXPECT_LE (chain.getStageOutputLength (0), SRCChain::intermediateCapacity);

    SineEngine e32;
    // A slice of 1024 host samples takes 1024 * 1.5 = 1536 engine samples here, more than the
    // slice itself could hold.
    EXPECT_EQ (KQRateConverter (32000, e32).getTemporaryCapacity(), 1536);
}

TEST (RateConverter, EventOffsetsScaleWithTheRate)
{
    struct Case { int host; juce::int64 engineOffset; };
    const Case cases[] = { { 96000, 50 }, { 32000, 150 }, { 192000, 25 }, { 44100, 100 }, { 48000, 100 }, { 50000, 96 } };

    for (const auto& c : cases)
    {
        SineEngine engine;
        KQRateConverter converter (c.host, engine);
        // Set after the converter is built and before the block, in host samples. At 32 kHz the
        // 100 turns into 150, which still lies within the 768 samples rendered for this block.
        engine.pendingEvents = { 100 };
        juce::AudioBuffer<float> buffer (2, 512);
        converter.process (buffer);
        ASSERT_EQ (engine.eventPositions.size(), 1u) << c.host;
        EXPECT_EQ (engine.eventPositions[0], c.engineOffset) << c.host;
    }
}

TEST (RateConverter, OtherChannelCountsAndSkippedBlocks)
{
    SineEngine engine;
    KQRateConverter converter (96000, engine);
    juce::AudioBuffer<float> quad (4, 256);
    // Each sample gets a different value, so a swapped channel or a shifted sample would show as
    // well as a changed one.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            quad.setSample (c, i, (float) (c * 1000 + i));

    juce::AudioBuffer<float> copy (quad);
    converter.process (quad);
    EXPECT_TRUE (engine.renderCalls.empty());
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (quad.getSample (c, i), copy.getSample (c, i));

    // Empty blocks render nothing.
    juce::AudioBuffer<float> empty (2, 0);
    converter.process (empty);
    EXPECT_TRUE (engine.renderCalls.empty());

    // Skipping moves the engine's clock by the block length in engine samples, 512 * 0.25 = 128 at
    // 192 kHz, without a render call.
    struct Case { int host; int block; int engineSamples; };
    for (const auto& c : { Case { 192000, 512, 128 }, Case { 96000, 512, 256 }, Case { 44100, 512, 512 }, Case { 32000, 512, 768 } })
    {
        SineEngine e;
        KQRateConverter k (c.host, e);
        k.skip (c.block);
        EXPECT_EQ (e.clock, c.engineSamples) << c.host;
        EXPECT_TRUE (e.renderCalls.empty());
    }
}

TEST (RateConverter, ProcessingRunsWithFlushToZeroAndNeverAllocates)
{
    for (const auto& c : allRates)
    {
        for (int channels : { 1, 2 })
        {
            SineEngine engine;
            // The engine's own push_back must not allocate while the guard counts.
            engine.renderCalls.reserve (1000);
            KQRateConverter converter (c.host, engine);
            // Built before the guard, since the buffers allocate. 3000 and 2999 span several
            // slices, 17 is a short remainder.
            std::vector<juce::AudioBuffer<float>> buffers;
            for (int n : { 3000, 17, 1024, 2999 })
                buffers.emplace_back (channels, n);

            long allocations = 0;
            {
                zev::test::AllocationGuard guard;
                for (auto& buffer : buffers)
                    converter.process (buffer);
                converter.skip (512);
                // Read inside the guard's scope and checked outside it, so that the test macros'
                // own allocations stay out of the count.
                allocations = guard.count();
            }

            EXPECT_EQ (allocations, 0) << c.host << " channels " << channels;
            EXPECT_TRUE (engine.flushToZeroSeen) << c.host << " channels " << channels;

            for (auto& buffer : buffers)
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }
    }
}

//==============================================================================
TEST (RateStages, InterpolatorImpulseStepAndHeldSample)
{
    TwoXInterpolator up;
    // An impulse at the input makes the six outputs the first six values of the filter's response.
    std::vector<float> in { 1, 0, 0 }, out (6);
    ASSERT_EQ (up.getNumInputSamples (6), 3);
    up.processMono (in.data(), 3, out.data(), 6);
    const float expected[] = { 0.0712222f, 0.323223f, 0.699927f, 0.846242f, 0.467463f, -0.162614f };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (out[(size_t) i], expected[i], 2e-6f) << i;

    TwoXInterpolator dc;
    std::vector<float> ones (200, 1.0f), dcOut (400);
    dc.processMono (ones.data(), 200, dcOut.data(), 400);
    // The last two outputs belong to the same input sample, one from each interpolation phase, so
    // both phases must have unity gain for a constant signal.
    EXPECT_NEAR (dcOut[398], 1.0f, 1e-5f);
    EXPECT_NEAR (dcOut[399], 1.0f, 1e-5f);

    // 3 outputs from 2 inputs hold one sample; the next 3 need 1 input... after the held one.
    TwoXInterpolator held;
    ASSERT_EQ (held.getNumInputSamples (3), 2);
    std::vector<float> o3 (3);
    held.processMono (ones.data(), 2, o3.data(), 3);
    // Two inputs make four outputs and three are taken. The held one plus the two from the next
    // input are exactly the next three, which leaves nothing pending.
    EXPECT_EQ (held.getPending (0), 1);
    EXPECT_EQ (held.getNumInputSamples (3), 1);
    held.processMono (ones.data(), 1, o3.data(), 3);
    EXPECT_EQ (held.getPending (0), 0);
}

TEST (RateStages, StereoInterpolatorKeepsPendingPerChannel)
{
    TwoXInterpolator stereo, mono;
    juce::Random random (11);
    std::vector<float> l (4000), out0 (8000), out1 (8000), ref (8000);
    for (auto& v : l)
        v = random.nextFloat() - 0.5f;

    int read = 0, written = 0;
    // The odd sizes switch the held sample on and off: after the 3, the block of 1 is served by
    // the held sample alone and needs no new input.
    for (int n : { 3, 1, 5, 1024, 7, 1023, 9 })
    {
        const int need = stereo.getNumInputSamples (n);
        ASSERT_EQ (need, mono.getNumInputSamples (n));
        float* in[2] = { l.data() + read, l.data() + read };
        float* out[2] = { out0.data() + written, out1.data() + written };
        // Set anew in each round just past the requested end, since the next round's output
        // overwrites it.
        out0[(size_t) (written + n)] = out1[(size_t) (written + n)] = 42.0f;    // guard sample
        stereo.processStereo (in, need, out, n);
        mono.processMono (l.data() + read, need, ref.data() + written, n);
        EXPECT_EQ (out0[(size_t) (written + n)], 42.0f);
        EXPECT_EQ (out1[(size_t) (written + n)], 42.0f);
        EXPECT_EQ (stereo.getPending (0), stereo.getPending (1));
        read += need;
        written += n;
    }

    // Cuts off the unused tail, where the last guard samples still stand in out0 and out1 but not
    // in ref.
    out0.resize ((size_t) written);
    out1.resize ((size_t) written);
    ref.resize ((size_t) written);
    EXPECT_EQ (out0, ref);
    EXPECT_EQ (out1, ref);
}

TEST (RateStages, DecimatorPhaseBookkeeping)
{
    PolyphaseDecimator d (std::make_shared<SRCFilter> (96000.0f, 18000.0f, 6));
    // Three inputs make two outputs, in steps of 2 and 1. From phase 0 one output needs 2 inputs,
    // two need 3, and 1024 need 512 * 3 = 1536.
    EXPECT_EQ (d.getPhaseOffsets(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (d.getInputSteps(), (std::vector<int> { 2, 1 }));
    EXPECT_EQ (d.getNumInputSamples (1), 2);
    EXPECT_EQ (d.getNumInputSamples (2), 3);
    EXPECT_EQ (d.getNumInputSamples (1024), 1536);

    std::vector<float> in (1536, 0.25f), out (1024);
    d.processMono (in.data(), 1536, out.data(), 1024);
    // An even number of outputs ends on the phase it began with; a single output leaves phase 1,
    // where the next one needs only 1 input.
    EXPECT_EQ (d.getPhaseIndex(), 0);

    d.processMono (in.data(), 2, out.data(), 1);
    EXPECT_EQ (d.getPhaseIndex(), 1);
    EXPECT_EQ (d.getNumInputSamples (1), 1);
    EXPECT_EQ (d.getNumInputSamples (2), 3);
}

TEST (RateStages, DirectFormTaps)
{
    // The first coefficient weighs the newest sample, so a 1 in third place delays the signal by
    // two samples.
    DirectForm pass ({ 1, 0, 0 }), delay ({ 0, 0, 1 });
    const float x[] = { 1, 2, 3, 4, 5 };
    std::vector<float> p, q;
    for (float v : x)
    {
        pass.process (v);
        delay.process (v);
        p.push_back (pass.getOutput());
        q.push_back (delay.getOutput());
    }
    EXPECT_EQ (p, (std::vector<float> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ (q, (std::vector<float> { 0, 0, 1, 2, 3 }));

    DirectFormO1 o1 (0.5f, 0.25f);
    // The second call gives 0.5 * 0 + 0.25 * 1 = 0.25, the weight of the previous input.
    o1.process (1.0f);
    o1.process (0.0f);
    EXPECT_EQ (o1.getOutput(), 0.25f);
}

TEST (RateStages, RationalResamplerCountsAreExact)
{
    // 48000 -> 50000: 24 inputs per 25 outputs, so 10^6 outputs take exactly 960000 inputs.
    RationalResampler r (48000, 50000);
    juce::int64 inputs = 0;
    std::vector<float> in (2048, 0.0f), out (1024);

    for (int k = 0; k < 1000000 / 1000; ++k)
    {
        // 1000 outputs take about 1000 * 24 / 25 = 960 inputs, well within the 2048 of the input
        // buffer.
        const int need = r.getNumInputSamples (1000);
        r.processMono (in.data(), need, out.data(), 1000);
        inputs += need;
    }

    // One sample of slack covers rounding at the ends; an error that grew with each of the 1000
    // calls would go far beyond it.
    EXPECT_NEAR ((double) inputs, 960000.0, 1.0);
    EXPECT_EQ (r.getTapCount() % 8, 0);
}
