// Nanoseconds per stereo frame for the rate converter at each host rate and for each filter kind.
// The ns_per_frame counter is the figure to read; the converter's is per host frame.

#include "dsp/Biquad.h"
#include "dsp/ButterworthBandFilters.h"
#include "dsp/RateConverter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    /** An engine that costs next to nothing: it copies a precomputed sine. */
    struct CopyEngine : KQRenderEngine
    {
        // The sine is computed once here, so no std::sin call falls inside the timed loop. The
        // step is 0.0713 radians per sample and the peak 0.5.
        CopyEngine()
        {
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = 0.5f * (float) std::sin (0.0713 * (double) i);
        }

        void setSampleRate (float) override {}
        void setRateRatio (float) override {}
        void scaleEventOffsets() override {}
        void advanceSampleClock (int) override {}

        // Each call starts again at source[0] and gives every channel the same samples, so
        // successive blocks do not join up as a continuous sine. numSamples must stay within the
        // 8192 samples held, as nothing here checks it.
        void renderBlock (float* const* channels, int numChannels, int numSamples) override
        {
            for (int c = 0; c < numChannels; ++c)
                std::copy (source.begin(), source.begin() + numSamples, channels[c]);
        }

        // This initialiser runs before the constructor's body, which relies on the size being 8192
        // already. The parentheses matter: braces would make a vector of one element.
        std::vector<float> source = std::vector<float> (8192);
    };

    // Call this after the timed loop, when state.iterations() is final. kIsRate divides the frames
    // by the measured time and kInvert turns that over, so the stored value is in seconds: 1000
    // iterations of 512 frames in 5.12 ms give 1e-8, which the console prints as 10n.
    void setFrameCounter (benchmark::State& state, int framesPerIteration)
    {
        const double frames = (double) state.iterations() * framesPerIteration;
        state.counters["ns_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // The fixed seed gives the same noise in every run, so results can be compared. Values lie
    // from -0.5 up to but not including 0.5, and the channels differ because one generator runs on
    // through both.
    void stereoNoise (juce::AudioBuffer<float>& b)
    {
        juce::Random random (1);
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, random.nextFloat() - 0.5f);
    }
}

static void BM_RateConverter (benchmark::State& state)
{
    const int hostRate = (int) state.range (0);
    const int block = 512;
    CopyEngine engine;
    KQRateConverter converter (hostRate, engine);
    juce::AudioBuffer<float> buffer (2, block);

    for (auto _ : state)
    {
        converter.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        // Makes the compiler treat the samples as read, so it cannot drop the writes to the
        // buffer.
        benchmark::ClobberMemory();
    }

    setFrameCounter (state, block);
}

BENCHMARK (BM_RateConverter)->ArgName ("host")
    ->Arg (32000)->Arg (44100)->Arg (48000)->Arg (64000)->Arg (88200)->Arg (96000)->Arg (176400)->Arg (192000)
    ->Arg (22050)->Arg (50000)->Arg (100000)->Arg (384000);

//==============================================================================
// Every iteration filters the same noise (restored by a copy that costs well under 1 ns per
// frame), with flush-to-zero on as in the processor's callback.
template <class MakeFilter>
static void runFilter (benchmark::State& state, MakeFilter make)
{
    const juce::ScopedNoDenormals noDenormals;
    const int block = 512;
    juce::AudioBuffer<float> source (2, block), buffer (2, block);
    stereoNoise (source);
    // Built and set up once before timing, so the figure leaves out the design made in make(). The
    // filter's state carries on from one iteration to the next.
    auto filter = make();

    for (auto _ : state)
    {
        // The filter works in place: without this copy each pass would filter the previous pass's
        // output.
        buffer.makeCopyOf (source, true);
        filter->process (block, buffer.getArrayOfWritePointers());
        benchmark::ClobberMemory();
    }

    setFrameCounter (state, block);
}

static void BM_Biquad (benchmark::State& state)
{
    runFilter (state, [&]
    {
        auto f = std::make_unique<BiquadFilter>();
        f->setup ((int) state.range (0), 48000.0f, 1000.0f, 1.0f, 6.0f);
        return f;
    });
}

// DenseRange includes both ends, so this registers five runs, types 0 to 4.
BENCHMARK (BM_Biquad)->ArgName ("type")->DenseRange (0, 4);

static void BM_ButterworthLowPass (benchmark::State& state)
{
    runFilter (state, [&]
    {
        auto f = std::make_unique<LowPassFilter>();
        f->setup (48000.0f, 2000.0f, (int) state.range (0), 1.0f);
        return f;
    });
}

static void BM_ButterworthHighPass (benchmark::State& state)
{
    runFilter (state, [&]
    {
        auto f = std::make_unique<HighPassFilter>();
        f->setup (48000.0f, 200.0f, (int) state.range (0), 1.0f);
        return f;
    });
}

static void BM_ButterworthBandPass (benchmark::State& state)
{
    runFilter (state, [&]
    {
        auto f = std::make_unique<BandPassFilter>();
        // The order comes second here, before the two frequencies, but third in the low-pass and
        // high-pass setups.
        f->setup (48000.0f, (int) state.range (0), 300.0f, 3000.0f);
        return f;
    });
}

BENCHMARK (BM_ButterworthLowPass)->ArgName ("order")->Arg (2)->Arg (6);
BENCHMARK (BM_ButterworthHighPass)->ArgName ("order")->Arg (2)->Arg (6);
BENCHMARK (BM_ButterworthBandPass)->ArgName ("order")->Arg (2)->Arg (6);

/** A smoothed filter while it ramps: one full design per sample. Each iteration starts a new
    2048-sample ramp and processes all of it. */
static void BM_ButterworthLowPassRamping (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    // This must match the ramp length: a shorter block would leave each ramp unfinished, a longer
    // one would mix in samples with no redesign.
    const int block = 2048;
    juce::AudioBuffer<float> source (2, block), buffer (2, block);
    stereoNoise (source);
    LowPassFilter f;
    f.setup (48000.0f, 2000.0f, 6, 1.0f);
    bool up = true;

    for (auto _ : state)
    {
        // The target alternates, 4000 Hz on the first pass and 2000 Hz on the second, so there is
        // a change to ramp over each time. This call is timed too.
        f.setup (48000.0f, up ? 4000.0f : 2000.0f, 6, 1.0f);
        up = ! up;
        buffer.makeCopyOf (source, true);
        f.process (block, buffer.getArrayOfWritePointers());
        benchmark::ClobberMemory();
    }

    setFrameCounter (state, block);
}

BENCHMARK (BM_ButterworthLowPassRamping);

/** The voices' filter: an unsmoothed low-pass of maximum order 2. */
static void BM_VoiceLowPass (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int block = 512;
    juce::AudioBuffer<float> source (2, block), buffer (2, block);
    stereoNoise (source);
    Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<2>> f;
    auto p = f.getDefaultParams();
    // Entries are set by position: sample rate, order, then cutoff. The order may not exceed the
    // template's maximum of 2.
    p[0] = 48000;
    p[1] = 2;
    p[2] = 3000;
    p[3] = 1;
    f.setAllParams (p);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        f.processBlock (block, buffer.getArrayOfWritePointers());
        benchmark::ClobberMemory();
    }

    setFrameCounter (state, block);
}

BENCHMARK (BM_VoiceLowPass);
