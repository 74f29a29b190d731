/*
 * Tests the whole effect rack, KQFxModuleV1, with its compressor, equalisers, echo and reverb
 * working together. Most tests give the rack a manual worker, prepare it, call runPendingWork and
 * then process noise, so that tables and filters arrive at a known block. The expected output
 * comes from a second rack, from a separate echo or from block counts. One test lets the worker
 * run on its own thread and counts allocations on the thread that processes.
 */
#include "dsp/FxModule.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    // Installs itself as JUCE's current logger and discards the messages. It is declared first in
    // each test so that it outlives the rack; on destruction it sets no logger rather than
    // restoring an earlier one.
    struct QuietLogger : juce::Logger
    {
        QuietLogger()  { juce::Logger::setCurrentLogger (this); }
        ~QuietLogger() override { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String&) override {}
    };

    juce::AudioBuffer<float> noise (int n, unsigned seed, float level = 0.3f)
    {
        std::mt19937 gen (seed);
        std::uniform_real_distribution<float> u (-level, level);
        juce::AudioBuffer<float> b (2, n);

        // The left channel is filled completely before the right one, so the channels differ, and
        // the same seed and length give the same buffer.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, u (gen));

        return b;
    }

    // Shared by the rack's echo and the separate twin, because the comparison holds only if both
    // have identical settings. The two taps get different steps and opposite values, so a swapped
    // tap or channel shows up.
    void configureEcho (KQEchoModule& echo)
    {
        echo.setTempo (120.0, 4);
        echo.setGrid (4);
        echo.setSendLevelDb (-3.0f);
        echo.setReverbSendDb (0.0f);

        for (int t : { 0, 1 })
        {
            echo.setTapSteps (t, t + 1);
            echo.setTapParameter (t, 7, 40.0f);
            echo.setTapParameter (t, 2, t == 0 ? -60.0f : 60.0f);
            echo.setTapActivated (t, true);
            echo.setTapEnabled (t, true);
        }
    }

    // Switches on all the stages with non-trivial settings, so a difference in any of them reaches
    // the output. Call it before runPendingWork, which prepares what is set here.
    void everythingOn (KQFxModuleV1& rack)
    {
        rack.setCompressorOn (true);
        rack.compressor.setThreshold (-24.0f);
        rack.compressor.setRatio (3.0f);
        rack.compressor.setSoftKnee (true);
        rack.compressor.setRmsDetection (true);
        rack.compressor.setAutoRelease (true);

        const int types[] = { eqLowCut, eqLowShelf, eqPeak, eqPeak, eqPeak, eqHighShelf, eqBandPass, eqHighCut };

        for (int b = 0; b < 8; ++b)
        {
            rack.mainEq.setBandParameter (b, eqParamType, (float) types[b]);
            // Set before the frequency, since band 6 is a band pass and its lower edge is limited
            // by the upper one.
            rack.mainEq.setBandParameter (b, eqParamUpperFrequency, 18000.0f);
            // One octave between bands: 40 Hz for band 0, 2560 Hz for band 6 and 5120 Hz for band
            // 7.
            rack.mainEq.setBandParameter (b, eqParamFrequency, 40.0f * std::pow (2.0f, (float) b));
            rack.mainEq.setBandParameter (b, eqParamGain, b % 2 == 0 ? 3.0f : -3.0f);
            rack.mainEq.setBandParameter (b, eqParamOrder, 4.0f);
            rack.mainEq.setBandParameter (b, eqParamActivated, 1.0f);
            rack.mainEq.setBandParameter (b, eqParamEnabled, 1.0f);
        }

        rack.mainEq.setOn (true);
        rack.setEchoOn (true);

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
        rack.reverb.setEnabled (true);
    }

    void processInBlocks (KQFxModuleV1& rack, juce::AudioBuffer<float>& b, int block)
    {
        for (int s = 0; s < b.getNumSamples(); s += block)
        {
            const int n = juce::jmin (block, b.getNumSamples() - s);
            rack.process (juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) s, (size_t) n));
        }
    }
}

TEST (FxRack, AnyBlockLengthRunsAsChunksOfAtMost512Samples)
{
    QuietLogger quiet;
    // Each rack has a manual worker that runs once before the audio, so both start from the same
    // state and nothing changes in one of them alone.
    KQFxModuleV1 whole (KQFxWorker::manual), chunked (KQFxWorker::manual);

    for (auto* rack : { &whole, &chunked })
    {
        everythingOn (*rack);
        rack->prepare (true);
        rack->runPendingWork();
    }

    auto a = noise (1300 * 4, 1);
    auto b = a;

    for (int k = 0; k < 4; ++k)
    {
        whole.process (juce::dsp::AudioBlock<float> (a).getSubBlock ((size_t) k * 1300, 1300));

        // 512 + 512 + 276 = 1300, the split that process is expected to make. Each call starts a
        // new split; the rest of 276 is not filled up from the next block.
        for (const auto& [start, length] : { std::pair { 0, 512 }, std::pair { 512, 512 }, std::pair { 1024, 276 } })
        {
            auto chunk = juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) (k * 1300 + start), (size_t) length);
            chunked.processChunk (juce::dsp::ProcessContextReplacing<float> (chunk));
        }
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << " " << i;

    auto big = noise (4096, 2);
    // 4096 samples in one call make eight chunks, and the reverb must still see no more than 512
    // at a time.
    whole.process (juce::dsp::AudioBlock<float> (big));
    EXPECT_EQ (whole.reverb.getMaximumBlockSize(), 512) << "the reverb never sees more than a chunk";

    auto none = noise (16, 3);
    const auto copy = none;
    // An empty block must pass through without touching the samples it points at.
    whole.process (juce::dsp::AudioBlock<float> (none).getSubBlock (0, 0));
    EXPECT_EQ (none.getSample (0, 0), copy.getSample (0, 0));
}

TEST (FxRack, EchoReverbSendIsHeardOnlyThroughTheReverb)
{
    QuietLogger quiet;
    juce::TemporaryFile file (".wav");
    {
        juce::WavAudioFormat wav;
        // The writer takes over the stream and must be destroyed before the rack loads the file,
        // since that completes the header and closes the file. The surrounding scope ensures this.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file.getFile()), 44100.0, 2, 24, {}, 0));
        // A response of a single sample turns the convolution into a plain gain without tail or
        // delay, so the output can be predicted sample by sample.
        juce::AudioBuffer<float> impulse (2, 1);
        impulse.setSample (0, 0, 0.5f);
        impulse.setSample (1, 0, 0.5f);
        writer->writeFromAudioSampleBuffer (impulse, 0, 1);
    }

    for (bool reverbOn : { false, true })
    {
        KQFxModuleV1 rack (KQFxWorker::manual);
        // The compressor would make the gain depend on the level, and the simple sum below would
        // no longer hold.
        rack.setCompressorOn (false);
        rack.setEchoOn (true);
        configureEcho (rack.echo);
        rack.reverb.setUserIrPath (file.getFile().getFullPathName());
        rack.reverb.setIrRow (4);
        rack.reverb.setSendDb (0.0f);
        rack.reverb.setVolumeDb (0.0f);
        rack.reverb.setEnabled (reverbOn);
        rack.prepare (true);
        rack.runPendingWork();

        // The twin echo runs on the same input and gives its direct output and its reverb send
        // separately, which the rack only delivers mixed.
        KQFxWorker twinWorker (KQFxWorker::manual);
        KQEchoModule twin (twinWorker);
        configureEcho (twin);
        twinWorker.runPendingWork();

        const int n = 44100;
        const auto dry = noise (n, 4);
        auto out = dry;
        processInBlocks (rack, out, 512);

        juce::AudioBuffer<float> wet (2, n), send (2, n);
        auto input = dry;

        for (int s = 0; s < n; s += 512)
        {
            const int k = juce::jmin (512, n - s);
            juce::dsp::AudioBlock<float> w = juce::dsp::AudioBlock<float> (wet).getSubBlock ((size_t) s, (size_t) k);
            juce::dsp::AudioBlock<float> b = juce::dsp::AudioBlock<float> (send).getSubBlock ((size_t) s, (size_t) k);
            twin.process (juce::dsp::AudioBlock<float> (input).getSubBlock ((size_t) s, (size_t) k), w, b);
        }

        double worst = 0.0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                // A one-sample response is normalised to 0.125 by the engine.
                const double reverb = reverbOn ? 0.125 * ((double) dry.getSample (c, i) + send.getSample (c, i)) : 0.0;
                // With the reverb on, dry 0.2, wet 0.1 and send 0.1 give 0.3 + 0.125 * 0.3 =
                // 0.3375. With it off the send must vanish completely, leaving 0.3.
                const double expected = (double) dry.getSample (c, i) + wet.getSample (c, i) + reverb;
                worst = std::max (worst, std::abs (out.getSample (c, i) - expected));
            }

        EXPECT_LT (worst, 1e-5) << (reverbOn ? "reverb on" : "reverb off");
    }
}

TEST (FxRack, KeepsRunningWhileTheMainEqualiserFadesOutAfterTheMasterSwitch)
{
    QuietLogger quiet;
    KQFxModuleV1 rack (KQFxWorker::manual);
    rack.setCompressorOn (false);
    rack.mainEq.setOn (true);
    rack.runPendingWork();
    // 8192 samples carry the equaliser past its switch-on fade, so the fade-out below starts from
    // a settled state.
    auto b = noise (8192, 5);
    processInBlocks (rack, b, 512);
    EXPECT_TRUE (rack.isActive());

    rack.setBypassed (true);
    // Asked before the worker has run: if the rack reported itself inactive here, its owner would
    // stop calling it and the fade would never be played.
    EXPECT_TRUE (rack.isActive()) << "the fade-out is about to start";
    rack.runPendingWork();
    int blocks = 0;

    // The limit of 100 keeps the test from hanging should the rack never become inactive.
    while (rack.isActive() && blocks < 100)
    {
        auto block = noise (512, (unsigned) blocks);
        rack.process (juce::dsp::AudioBlock<float> (block));
        ++blocks;
    }

    // 6615 / 512 = 12.9, so the thirteenth block completes the fade.
    EXPECT_EQ (blocks, 13) << "2205 samples of warm-up and 4410 of crossfade, then the rack stops";
}

TEST (FxRack, CompressorTablePreparedWhileOffIsTakenAtTheFirstChunkAfterSwitchingOn)
{
    QuietLogger quiet;
    KQFxModuleV1 rack (KQFxWorker::manual);
    rack.setCompressorOn (false);
    auto b = noise (512, 6);
    rack.process (juce::dsp::AudioBlock<float> (b));
    // A compressor that is off must not pick up its table during process; it stays pending until
    // it is needed.
    EXPECT_TRUE (rack.compressor.hasPendingTable()) << "the construction table waits while off";

    rack.compressor.setThreshold (-30.0f);
    rack.runPendingWork();
    rack.process (juce::dsp::AudioBlock<float> (b));
    EXPECT_TRUE (rack.compressor.hasPendingTable());

    rack.setCompressorOn (true);
    rack.process (juce::dsp::AudioBlock<float> (b));
    EXPECT_FALSE (rack.compressor.hasPendingTable());
    // Level 1.0 is 0 dB, 30 dB above the threshold. The factor 0.75 is 1 - 1/4, a ratio of 4, so
    // the gain is -22.5 dB or about 0.075. This shows that the new threshold is in use.
    EXPECT_NEAR (rack.compressor.gainForLevel (1.0), std::pow (10.0, -0.75 * 30.0 / 20.0), 1e-3);
}

TEST (FxRack, SteadyProcessingWithAutomationAllocatesNothingOnTheAudioThread)
{
    QuietLogger quiet;
    // Unlike the other tests, this rack gets no manual worker, so preparation goes on in the
    // background while audio is processed.
    KQFxModuleV1 rack;
    everythingOn (rack);
    rack.setEngineSampleRate (48000.0f);
    rack.prepare (false);
    rack.runPendingWork();

    auto b = noise (512, 7);
    const auto source = b;

    // Twenty blocks run outside the guard, so whatever happens only at the start is not counted.
    for (int k = 0; k < 20; ++k)
    {
        // process works in place, so the source is restored each time; the last argument keeps the
        // buffer's memory instead of allocating it anew.
        b.makeCopyOf (source, true);
        rack.process (juce::dsp::AudioBlock<float> (b));
    }

    long allocations = 0;
    bool finite = true;

    for (int k = 0; k < 600; ++k)
    {
        b.makeCopyOf (source, true);

        // Created after the copy and read right after process, so it covers just the parameter
        // changes and the processing of one block.
        zev::test::AllocationGuard guard;
        // Host automation and tempo arrive on the audio thread between blocks.
        rack.setHostTempo (120.0 + 0.009 * (k % 100), 4);
        rack.compressor.setThreshold (-24.0f - (float) (k % 10));
        rack.mainEq.setBandParameter (2, eqParamFrequency, 500.0f + (float) (k % 50) * 10.0f);
        rack.mainEq.setBandParameter (3, eqParamGain, (float) (k % 12) - 6.0f);
        rack.echo.setTapParameter (k % 6, 7, (float) (k % 90));
        rack.reverb.setVolumeDb (-(float) (k % 20));

        // Happens at k = 50, 150 and so on up to 550, so band 4 goes through all six types. The
        // 100 blocks in between leave time for each switch to finish.
        if (k % 100 == 50)
        {
            rack.mainEq.setBandParameter (4, eqParamType, (float) ((k / 100) % 6));
            rack.reverb.setSize (50 + k % 100);
            rack.echo.setGrid ((k / 100) % 18);
        }

        rack.process (juce::dsp::AudioBlock<float> (b));
        allocations += guard.count();

        for (int c = 0; c < 2; ++c)
            finite = finite && std::isfinite (b.getMagnitude (c, 0, 512));
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (finite);
}

TEST (FxRack, EqualiserParameterIndicesFollowTheTable)
{
    struct Case { int e, band, kind, index; };
    // Indices do not follow band * 8 + kind: in equaliser 0, band 3 kind 4 lies 11 after band 0
    // kind 0, not 28. An equaliser or kind outside the table gives -1.
    const Case cases[] = { { 0, 3, 4, 57 }, { 2, 0, 7, 308 }, { 0, 0, 0, 46 }, { 0, 7, 7, 109 },
                           { 1, 0, 0, 187 }, { 3, 2, 5, 359 }, { 4, 0, 0, -1 }, { 0, 0, 8, -1 }, { -1, 0, 0, -1 } };

    for (const auto& c : cases)
        EXPECT_EQ (KQFxModuleV1::eqParameterIndex (c.e, c.band, c.kind), c.index) << c.e << " " << c.band << " " << c.kind;
}

TEST (FxRack, PrepareUsesTheDefaultRateOrTheEngineRate)
{
    QuietLogger quiet;
    KQFxModuleV1 rack (KQFxWorker::manual);
    rack.setEngineSampleRate (48000.0f);
    // true selects the default rate of 44100 even though an engine rate is stored; false applies
    // the stored 48000.
    rack.prepare (true);
    EXPECT_EQ (rack.mainEq.getSampleRate(), 44100.0f);
    EXPECT_EQ (rack.reverb.getSampleRate(), 44100.0);
    // The same rack is prepared a second time, so the new rate must replace the old one in each of
    // the modules checked.
    rack.prepare (false);
    EXPECT_EQ (rack.mainEq.getSampleRate(), 48000.0f);
    EXPECT_EQ (rack.echo.getSampleRate(), 48000.0f);
    EXPECT_EQ (rack.channelEqs[2]->getSampleRate(), 48000.0f);
    EXPECT_EQ (rack.diDelay.getSampleRate(), 48000.0f);
}
