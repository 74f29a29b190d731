// The effect rack's cost at 48 kHz: every effect on (compressor with RMS detection and auto release, eight
// equaliser bands, six echo taps with both filters, the longest built-in reverb with a shelf) at host
// blocks of 64, 128, 512 and 2048 samples, each effect alone at 512, and the reverb alone at 64 and 2048.
// "budget %" is the share of one core's real-time budget for a block (block / 48000 s), by the thread's CPU
// time, so that other work on a shared machine does not count.

#include "dsp/FxModule.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <random>

namespace
{
    double threadCpuSeconds() noexcept
    {
        timespec t {};
        return clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t) == 0 ? (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec : 0.0;
    }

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
        const int size = (int) state.range (1);
        juce::AudioBuffer<float> source (2, size), block (2, size);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                source.setSample (c, i, u (gen));

        // Past every fade-in and glide, and the reverb's engine in place.
        for (int k = 0; k < 102400 / size; ++k)
        {
            block.makeCopyOf (source, true);
            rack.process (juce::dsp::AudioBlock<float> (block));
        }

        const double start = threadCpuSeconds();

        for (auto _ : state)
        {
            block.makeCopyOf (source, true);
            rack.process (juce::dsp::AudioBlock<float> (block));
            benchmark::DoNotOptimize (block.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        // CPU time per block against the block's real-time budget (block / 48000 s).
        const double seconds = threadCpuSeconds() - start;
        const double perBlock = seconds / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
        state.counters["budget %"] = perBlock / ((double) size / 48000.0) * 100.0;
    }
}

BENCHMARK (rackBlock)
    ->Args ({ everything, 64 })->Args ({ everything, 128 })->Args ({ everything, 512 })->Args ({ everything, 2048 })
    ->Args ({ compressorOnly, 512 })->Args ({ equaliserOnly, 512 })->Args ({ echoOnly, 512 })
    ->Args ({ reverbOnly, 64 })->Args ({ reverbOnly, 512 })->Args ({ reverbOnly, 2048 })
    ->Unit (benchmark::kMicrosecond)->UseRealTime();
