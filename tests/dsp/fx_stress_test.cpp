// Three threads drive the rack at once, as a host does: the audio thread processes (and receives
// automation and tempo between blocks), a second thread plays host automation, and a third plays
// the user interface (solo, meters, curves, spectrum, preset batches, user impulse responses).
// Run it in a -DZEV_SANITIZE=thread build to check the hand-over for races. ZEV_FX_STRESS_SECONDS
// lengthens it (2 s by default).

#include "dsp/FxModule.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
    struct QuietLogger : juce::Logger
    {
        // Replaces the process-wide logger, so the test declares it before the rack; locals are
        // destroyed in reverse order, and it therefore stays in place until the rack is gone.
        QuietLogger()  { juce::Logger::setCurrentLogger (this); }
        ~QuietLogger() override { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String&) override {}
    };

    double stressSeconds()
    {
        // Text that is not a number reads as 0 and is raised to 0.1 s, while 7200 is cut to 3600,
        // so the run always ends.
        const auto text = juce::SystemStats::getEnvironmentVariable ("ZEV_FX_STRESS_SECONDS", "2");
        return juce::jlimit (0.1, 3600.0, text.getDoubleValue());
    }

    juce::File writeImpulseFile (const juce::File& file, int frames)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
        juce::AudioBuffer<float> b (2, frames);

        // A repeatable pattern in place of random noise: the remainder less 2 lies between -2 and
        // 2, so the peak is at most 0.25, and the exponential brings the level down to about
        // 0.0025 of its start.
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, 0.5f * std::exp (-6.0f * (float) i / (float) frames) * ((i * 7 + c) % 5 - 2) * 0.25f);

        writer->writeFromAudioSampleBuffer (b, 0, frames);
        return file;
    }

    /** Random host automation over every setter of the rack. */
    void automate (KQFxModuleV1& rack, std::mt19937& gen)
    {
        // The generator comes from the caller because std::mt19937 must not be shared between
        // threads without a lock. The audio and automation threads each pass their own.
        std::uniform_real_distribution<float> u (0.0f, 1.0f);
        auto pick = [&] (float lo, float hi) { return lo + (hi - lo) * u (gen); };
        // Switches travel as floats like the other parameters, so on and off are sent as values
        // either side of zero.
        auto flag = [&] { return u (gen) > 0.5f ? 1.0f : -1.0f; };
        KQEQV1* eqs[] = { &rack.mainEq, rack.channelEqs[0].get(), rack.channelEqs[1].get(), rack.channelEqs[2].get() };

        // Each call makes one random change or a small group of them. Bands get three of the
        // sixteen draws and echo taps two, since they have the most parameters to cover.
        switch (gen() % 16)
        {
            case 0: rack.compressor.setThreshold (pick (-59.9f, 0.0f)); break;
            case 1: rack.compressor.setRatio (pick (1.0f, 8.0f)); rack.compressor.setSoftKnee (u (gen) > 0.5f); break;
            case 2:
                rack.compressor.setAttackTime (pick (0.1f, 100.0f));
                rack.compressor.setReleaseTime (pick (10.0f, 1000.0f));
                rack.compressor.setMakeupGain (pick (0.0f, 24.0f));
                rack.compressor.setRmsDetection (u (gen) > 0.5f);
                rack.compressor.setAutoRelease (u (gen) > 0.5f);
                rack.compressor.setAutoGain (u (gen) > 0.8f);
                break;
            case 3: case 4: case 5:
            {
                auto* eq = eqs[gen() % 4];
                const int band = (int) (gen() % 8), kind = (int) (gen() % 8);
                // The array is indexed by kind, so the order of its entries must follow the
                // parameter numbers. Every entry is drawn although one is used.
                const float values[] = { (float) (gen() % 6), pick (0.1f, 40.0f), pick (-18.0f, 18.0f), (float) (1 + gen() % 6),
                                         pick (20.0f, 20000.0f), flag(), flag(), pick (20.0f, 20000.0f) };
                eq->setBandParameter (band, kind, values[kind]);
                break;
            }
            case 6: eqs[gen() % 4]->setOn (u (gen) > 0.3f); rack.mainEq.setMakeupGainDb (pick (-18.0f, 18.0f)); break;
            case 7: case 8:
            {
                const int kind = (int) (gen() % 10);
                const float values[] = { pick (20.0f, 800.0f), pick (1200.0f, 20000.0f), pick (-100.0f, 100.0f), pick (-60.0f, 6.0f),
                                         (float) (1 + gen() % 8), flag(), flag(), pick (0.0f, 95.0f), flag(), flag() };
                rack.echo.setTapParameter ((int) (gen() % 6), kind, values[kind]);
                break;
            }
            case 9: rack.echo.setGrid ((int) (gen() % 18)); rack.echo.setSendLevelDb (pick (-60.0f, 6.0f)); break;
            // The tempo range starts at 0 and the second argument can be 0, 4 or 8, so the echo
            // also meets the zero values a host might report.
            case 10: rack.echo.setTempo (pick (0.0f, 320.0f), (int) (gen() % 3) * 4); break;
            // Row 4, the user's response, can be drawn before the interface thread has loaded a
            // file for it.
            case 11: rack.reverb.setIrRow ((int) (gen() % 5)); rack.reverb.setSize (1 + (int) (gen() % 150)); break;
            case 12:
                rack.reverb.setPredelayMs ((int) (gen() % 500));
                rack.reverb.setBassEnabled (u (gen) > 0.5f);
                rack.reverb.setTrebleEnabled (u (gen) > 0.5f);
                break;
            case 13:
                rack.reverb.setBassGainDb (pick (-18.0f, 18.0f));
                rack.reverb.setTrebleGainDb (pick (-18.0f, 18.0f));
                rack.reverb.setVolumeDb (pick (-60.0f, 0.0f));
                rack.reverb.setSendDb (pick (-60.0f, 6.0f));
                break;
            // The odds favour on (80 %), and bypass below is drawn only 10 % of the time, so most
            // blocks do real processing.
            case 14: rack.reverb.setEnabled (u (gen) > 0.2f); rack.setEchoOn (u (gen) > 0.2f); break;
            default: rack.setBypassed (u (gen) > 0.9f); rack.setCompressorOn (u (gen) > 0.2f); break;
        }
    }
}

TEST (FxRackStress, ThreeThreadsDriveTheRackWhileItRuns)
{
    QuietLogger quiet;
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto goodIr = writeImpulseFile (folder.getFile().getChildFile ("good.wav"), 9000);
    const auto badIr = folder.getFile().getChildFile ("bad.wav");
    // Starts with the four letters of a real WAV header, so the file can be refused only by
    // looking further than those.
    badIr.replaceWithText ("RIFF but not really");

    KQFxModuleV1 rack;
    rack.setEngineSampleRate (48000.0f);
    rack.prepare (false);
    rack.setEchoOn (true);
    rack.reverb.setEnabled (true);
    rack.mainEq.setOn (true);
    // The analysis and meter feeds are switched on so that the interface thread reads data while
    // the audio thread is writing it.
    rack.mainEq.analysisOn = true;
    rack.compressor.meterFeedOn = true;
    rack.echo.meterFeedOn = true;
    rack.reverb.metersActive = true;

    for (int t = 0; t < 3; ++t)
    {
        rack.echo.setTapActivated (t, true);
        rack.echo.setTapEnabled (t, true);
    }

    // Apart from the rack, these atomics are the only state the threads write in common. No ASSERT
    // may stand between here and the joins: it would return early and destroy running std::thread
    // objects, which ends the program.
    std::atomic<bool> stop { false };
    std::atomic<long> audioAllocations { 0 }, blocks { 0 };
    std::atomic<bool> badSample { false };

    std::thread audio ([&]
    {
        std::mt19937 gen (1);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        // Allocated once, before any guard exists, and large enough for the longest block in the
        // list below.
        juce::AudioBuffer<float> block (2, 1024), channel (2, 512);
        const int lengths[] = { 512, 1024, 300, 1, 777 };
        long allocations = 0;

        while (! stop.load())
        {
            const int n = lengths[gen() % 5];

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, u (gen));

            {
                // The guard covers everything done on this thread for a block: tempo, automation,
                // the rack and a channel EQ. The setters called from here are therefore held to
                // the same rule as process(). Filling and checking the samples stay outside.
                zev::test::AllocationGuard guard;
                rack.setHostTempo (100.0 + (double) (gen() % 1000) * 0.05, 4);

                if (gen() % 4 == 0)
                    automate (rack, gen);

                if (rack.isActive())
                    rack.process (juce::dsp::AudioBlock<float> (block).getSubBlock (0, (size_t) n));

                juce::dsp::AudioBlock<float> channelBlock (channel);
                rack.processChannelEq ((int) (gen() % 3), juce::dsp::ProcessContextReplacing<float> (channelBlock));
                allocations += guard.count();
            }

            // Filters with feedback keep a NaN or infinity once they have one, so a single bad
            // coefficient change tends to show up here. A block that the inactive rack skipped is
            // just the noise and passes.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        badSample = true;

            ++blocks;
        }

        audioAllocations = allocations;
    });

    std::thread automation ([&]
    {
        std::mt19937 gen (2);

        while (! stop.load())
        {
            automate (rack, gen);
            // Limits this thread to at most 5000 changes a second, which leaves the other two time
            // to run between them.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread ui ([&]
    {
        std::mt19937 gen (3);
        // Sized for 501 points, the larger of the two display sizes set further down, so a change
        // of size between reads cannot overrun them.
        std::vector<float> before (2 * 501), after (2 * 501), w { 0.01f, 0.1f, 1.0f }, m;
        juce::AudioBuffer<float> ir;
        double rate = 0.0;

        for (int k = 0; ! stop.load(); ++k)
        {
            float in[2], out[2], gr;
            rack.compressor.readMeters (in, out, gr);
            (void) rack.compressor.getCurvePath();
            rack.mainEq.readSpectrumFrames (before.data(), after.data());
            rack.mainEq.getBandResponse ((int) (gen() % 8), w, m);
            rack.echo.meters.wetLeft.popPair();
            rack.reverb.meters[0].popValue();
            // Gives -2 to 7, so negative values are passed as well as the eight bands.
            rack.mainEq.setSoloBand ((int) (gen() % 10) - 2);

            if (k % 20 == 0)
                rack.reverb.getIrBuffer ((int) (gen() % 5), ir, rate);

            if (k % 50 == 0)
            {
                // Alternates the files: pass 0 takes the good one, pass 50 the bad one, pass 100
                // the good one again. Both the swap and the refusal thus happen while audio runs.
                rack.reverb.setUserIrPath ((k / 50) % 2 == 0 ? goodIr.getFullPathName() : badIr.getFullPathName());
                rack.reverb.reloadCurrentIr();
            }

            if (k % 70 == 0)
            {
                // A preset batch: values only, then one crossfade.
                rack.mainEq.beginBatch();

                for (int b = 0; b < 8; ++b)
                    rack.mainEq.setBandParameter (b, eqParamGain, (float) (gen() % 36) - 18.0f);

                rack.mainEq.rebuildFilters();
            }

            if (k % 90 == 0)
                rack.mainEq.setNumDisplayPoints (k % 180 == 0 ? 501 : 256);

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::this_thread::sleep_for (std::chrono::duration<double> (stressSeconds()));
    // The flag has to be set before the joins, because each thread loops until it sees it. Once
    // joined, the threads' final results can be read.
    stop = true;
    audio.join();
    automation.join();
    ui.join();

    // Without a minimum number of blocks, the two checks below would also pass if the audio thread
    // had hardly run.
    EXPECT_GT (blocks.load(), 10);
    EXPECT_FALSE (badSample.load());
    EXPECT_EQ (audioAllocations.load(), 0);
}
