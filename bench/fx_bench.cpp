// The effect rack's cost per 512-sample block at 48 kHz: every effect on (compressor with RMS
// detection and auto release, eight equaliser bands, six echo taps with both filters, the longest
// built-in reverb with a shelf), then each effect alone. "budget %" is the share of one core's
// real-time budget for a block (512 / 48000 s); the target for everything on is under 10 %.

#include "dsp/FxModule.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace
{
    struct Quiet : juce::Logger
    {
        Quiet()  { juce::Logger::setCurrentLogger (this); }
        ~Quiet() override { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String&) override {}
    };

    enum Effects { compressorOnly = 1, equaliserOnly = 2, echoOnly = 4, reverbOnly = 8, everything = 15 };

    void configure (KQFxModuleV1& rack, int effects)
    {
        rack.setCompressorOn ((effects & compressorOnly) != 0);
        rack.compressor.setThreshold (-24.0f);
        rack.compressor.setRatio (4.0f);
        rack.compressor.setSoftKnee (true);
        rack.compressor.setRmsDetection (true);
        rack.compressor.setAutoRelease (true);

        const int types[] = { eqLowCut, eqLowShelf, eqPeak, eqPeak, eqPeak, eqHighShelf, eqPeak, eqHighCut };

        for (int b = 0; b < 8; ++b)
        {
            rack.mainEq.setBandParameter (b, eqParamType, (float) types[b]);
            rack.mainEq.setBandParameter (b, eqParamFrequency, 40.0f * std::pow (2.0f, (float) b));
            rack.mainEq.setBandParameter (b, eqParamGain, b % 2 == 0 ? 3.0f : -3.0f);
            rack.mainEq.setBandParameter (b, eqParamOrder, 4.0f);
            rack.mainEq.setBandParameter (b, eqParamActivated, 1.0f);
            rack.mainEq.setBandParameter (b, eqParamEnabled, 1.0f);
        }

        rack.mainEq.setOn ((effects & equaliserOnly) != 0);
        rack.setEchoOn ((effects & echoOnly) != 0);

        for (int t = 0; t < 6; ++t)
        {
            rack.echo.setTapSteps (t, t + 1);
            rack.echo.setTapParameter (t, 5, 1.0f);
            rack.echo.setTapParameter (t, 6, 1.0f);
            rack.echo.setTapActivated (t, true);
            rack.echo.setTapEnabled (t, true);
        }

        rack.reverb.setIrRow (3);
        rack.reverb.setBassEnabled (true);
        rack.reverb.setBassGainDb (3.0f);
        rack.reverb.setEnabled ((effects & reverbOnly) != 0);
    }

    void rackBlock (benchmark::State& state)
    {
        Quiet quiet;
        KQFxModuleV1 rack;
        configure (rack, (int) state.range (0));
        rack.setEngineSampleRate (48000.0f);
        rack.prepare (false);
        rack.runPendingWork();

        std::mt19937 gen (1);
        std::uniform_real_distribution<float> u (-0.3f, 0.3f);
        juce::AudioBuffer<float> source (2, 512), block (2, 512);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                source.setSample (c, i, u (gen));

        // Past every fade-in and glide, and the reverb's engine in place.
        for (int k = 0; k < 200; ++k)
        {
            block.makeCopyOf (source, true);
            rack.process (juce::dsp::AudioBlock<float> (block));
        }

        const auto start = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            block.makeCopyOf (source, true);
            rack.process (juce::dsp::AudioBlock<float> (block));
            benchmark::DoNotOptimize (block.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        // Wall time per block against the block's real-time budget (512 / 48000 s).
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const double perBlock = seconds / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
        state.counters["budget %"] = perBlock / (512.0 / 48000.0) * 100.0;
    }
}

BENCHMARK (rackBlock)->Arg (everything)->Arg (compressorOnly)->Arg (equaliserOnly)->Arg (echoOnly)->Arg (reverbOnly)
    ->Unit (benchmark::kMicrosecond)->UseRealTime();
