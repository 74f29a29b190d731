/*
 * Tests the reverb's impulse responses, the shaping applied to them, the loading of user files and
 * the audio that comes out. The helpers build the expected result by a separate route:
 * engineResponse resamples and scales a shaped response, and direct convolution with it gives the
 * reference that process() has to match. Each reverb test constructs a worker in manual mode
 * before the reverb that is given it, then sets parameters and mostly sends audio through
 * runReverb. Where changed settings must have reached the response, the test calls
 * runPendingWork() itself.
 */
#include "dsp/Reverb.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    /** Captures the log lines of one test. */
    struct CapturingLogger : juce::Logger
    {
        // The current logger is global to the process, so this object captures lines from its
        // construction on and must be declared before whatever it is to listen to. The destructor
        // sets null instead of the logger that was there before, so two of these should not
        // overlap.
        CapturingLogger()  { juce::Logger::setCurrentLogger (this); }
        ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
        // A line may be logged from another thread, so the array is changed under the lock, and
        // get() returns a copy made under the same lock.
        void logMessage (const juce::String& m) override { const juce::ScopedLock l (lock); lines.add (m); }
        juce::StringArray get() { const juce::ScopedLock l (lock); return lines; }
        juce::CriticalSection lock;
        juce::StringArray lines;
    };

    /** Writes a 16-bit WAV with the given channels. */
    juce::File writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate)
    {
        // juce::FileOutputStream appends to a file that exists. Without the delete, rewriting a
        // path would leave the old bytes in front of the new header.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer owns the stream and closes the file when it is destroyed on return, so
        // callers can read or patch the file straight away.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels.size(), 16, {}, 0));
        // The first channel sets the length for all of them, so there must be at least one channel
        // and none may be shorter than the first.
        juce::AudioBuffer<float> b ((int) channels.size(), (int) channels[0].size());

        for (int c = 0; c < b.getNumChannels(); ++c)
            b.copyFrom (c, 0, channels[(size_t) c].data(), b.getNumSamples());

        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        return file;
    }

    /** JUCE resamples and normalises each response it is handed (see juce_Convolution.cpp); the
        reference repeats those public steps. */
    juce::AudioBuffer<float> engineResponse (const juce::AudioBuffer<float>& ir, double irRate, double rate)
    {
        juce::AudioBuffer<float> out = ir;

        if (irRate != rate)
        {
            // The factor is the number of source samples consumed per output sample. Going from
            // 44100 to 48000 it is 0.91875, so 41895 samples become 45600, the same 0.95 s.
            const double factor = irRate / rate;
            // MemoryAudioSource needs a buffer it may refer to without const, and with copying off
            // it reads this one in place, so the copy has to outlive the resampler.
            juce::AudioBuffer<float> original = ir;
            juce::MemoryAudioSource source (original, false);
            juce::ResamplingAudioSource resampler (&source, false, ir.getNumChannels());
            const int size = juce::roundToInt (juce::jmax (1.0, ir.getNumSamples() / factor));
            resampler.setResamplingRatio (factor);
            resampler.prepareToPlay (size, irRate);
            out.setSize (ir.getNumChannels(), size);
            resampler.getNextAudioBlock ({ &out, 0, size });
        }

        // The channel with the most energy decides one gain for all channels, which keeps the
        // balance between left and right.
        float energy = 0.0f;

        for (int c = 0; c < out.getNumChannels(); ++c)
        {
            float e = 0.0f;

            for (int i = 0; i < out.getNumSamples(); ++i)
                e += out.getSample (c, i) * out.getSample (c, i);

            energy = juce::jmax (energy, e);
        }

        // After the gain the strongest channel has an energy of 0.125 squared: an energy of 4
        // gives a gain of 0.0625, and 4 * 0.0625 * 0.0625 = 0.015625. A nearly silent response
        // keeps a gain of 1, which avoids a division by zero.
        out.applyGain (energy < 1e-8f ? 1.0f : 0.125f / std::sqrt (energy));
        return out;
    }

    // Sends the input through in consecutive blocks, the last one shorter if needed: 2000 samples
    // make three blocks of 512 and one of 464. Both buffers need two channels and out must be at
    // least as long as in. The reverb keeps its state between calls, so a tail carries over from
    // one call to the next.
    void runReverb (KQIRReverb& reverb, juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, int block = 512)
    {
        for (int s = 0; s < in.getNumSamples(); s += block)
        {
            const int n = juce::jmin (block, in.getNumSamples() - s);
            const float* ip[2] = { in.getReadPointer (0, s), in.getReadPointer (1, s) };
            float* op[2] = { out.getWritePointer (0, s), out.getWritePointer (1, s) };
            juce::dsp::AudioBlock<const float> x (ip, 2, (size_t) n);
            juce::dsp::AudioBlock<float> y (op, 2, (size_t) n);
            reverb.process (x, y);
        }
    }
}

TEST (ImpulseResponses, BuiltInRoomsAreStereo24BitAndFitTheirNames)
{
    // Frames at 44.1 kHz, so the rooms last from 0.95 s (41895 / 44100) to 4.2 s (185220 / 44100).
    const int lengths[] = { 41895, 70560, 88201, 185220 };
    double previousDecay = 0.0;

    for (int row = 0; row < 4; ++row)
    {
        const auto image = getBuiltInImpulseResponse (row);
        juce::WavAudioFormat wav;
        // The stream reads the image's bytes in place because copying is off. The reader takes
        // over the stream, and the final true has it deleted if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (image.data, image.size, false), true));
        ASSERT_NE (reader, nullptr) << row;
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->lengthInSamples, lengths[row]);

        juce::AudioBuffer<float> b (2, lengths[row]);
        reader->read (&b, 0, lengths[row], 0, true, true);
        const int tail = lengths[row] / 10;
        double cross = 0, l2 = 0, r2 = 0, early = 0, late = 0;

        for (int i = 0; i < lengths[row]; ++i)
        {
            const double l = b.getSample (0, i), r = b.getSample (1, i);

            // The correlation leaves out the first 0.1 s (4410 samples), so an onset common to
            // both sides cannot decide it.
            if (i > 4410)
            {
                cross += l * r;
                l2 += l * l;
                r2 += r * r;
            }

            // Early and late are the energies of the first and last tenth of the left channel.
            // Both windows hold the same number of samples, so their ratio needs no scaling by
            // length.
            early += i < tail ? l * l : 0.0;
            late += i >= lengths[row] - tail ? l * l : 0.0;
        }

        // The normalised correlation is 1 for identical channels and -1 for inverted ones. Taking
        // the absolute value rejects both.
        EXPECT_LT (std::abs (cross / std::sqrt (l2 * r2)), 0.3) << "left and right are decorrelated";
        EXPECT_LT (10.0 * std::log10 (late / early), -50.0) << "the tail has died away by the end";

        // Bigger rooms ring longer: the time for the energy to fall 20 dB grows with the row.
        double total = 0.0;

        for (int i = 0; i < lengths[row]; ++i)
            total += b.getSample (0, i) * b.getSample (0, i);

        // Takes energy away sample by sample until 1 % of the total is left, which is 20 dB down.
        // The index reached is the decay time in samples, and the bound on it ends the loop even
        // if rounding keeps the remainder too high.
        double remaining = total;
        int at = 0;

        for (; at < lengths[row] && remaining > total * 0.01; ++at)
            remaining -= b.getSample (0, at) * b.getSample (0, at);

        EXPECT_GT (at / 44100.0, previousDecay) << image.label;
        previousDecay = at / 44100.0;
    }
}

TEST (Reverb, ImpulseOutputEqualsTheShapedResampledResponse)
{
    struct Case { double rate; int row; int size; bool bass, treble; int predelayMs; };
    // The first case needs no resampling and has neutral settings, so it tests the bare
    // convolution. The others add resampling to 48 and 96 kHz, a size on either side of 100,
    // shelving switches and a pre-delay.
    const Case cases[] = { { 44100.0, 0, 100, false, false, 0 }, { 48000.0, 0, 130, true, false, 10 },
                           { 96000.0, 1, 60, true, true, 25 } };

    for (const auto& c : cases)
    {
        KQFxWorker worker (KQFxWorker::manual);
        KQIRReverb reverb (worker);
        reverb.setIrRow (c.row);
        reverb.setSize (c.size);
        reverb.setBassEnabled (c.bass);
        reverb.setBassGainDb (6.0f);
        reverb.setTrebleEnabled (c.treble);
        reverb.setTrebleGainDb (-4.0f);
        reverb.setPredelayMs (c.predelayMs);
        reverb.setVolumeDb (-3.0f);
        reverb.setEnabled (true);
        reverb.setSampleRate (c.rate);

        // The shaped response, with the pre-delay in front at the response's own rate.
        juce::AudioBuffer<float> shaped;
        double irRate = 0.0;
        ASSERT_TRUE (reverb.getIrBuffer (c.row, shaped, irRate));
        const int predelay = KQIRReverb::predelaySamplesFor (c.predelayMs, c.rate);
        juce::AudioBuffer<float> withPredelay (2, shaped.getNumSamples() + predelay);
        withPredelay.clear();

        for (int ch = 0; ch < 2; ++ch)
            withPredelay.copyFrom (ch, predelay, shaped, ch, 0, shaped.getNumSamples());

        const auto h = engineResponse (withPredelay, irRate, c.rate);

        // An impulse and a short burst of noise, then silence for the whole response.
        const int n = h.getNumSamples() + 600;
        juce::AudioBuffer<float> in (2, n), out (2, n);
        in.clear();
        std::mt19937 gen (5);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        in.setSample (0, 0, 1.0f);
        in.setSample (1, 0, 1.0f);

        for (int i = 100; i < 132; ++i)
            for (int ch = 0; ch < 2; ++ch)
                in.setSample (ch, i, u (gen));

        runReverb (reverb, in, out);

        // engineResponse knows nothing of volume or send, so the reference has to apply the wet
        // gain itself.
        const double g = reverb.getWetGain();
        double error = 0.0, energy = 0.0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                double ref = 0.0;

                // Direct convolution, kept affordable by the sparse input: at most 33 samples are
                // non-zero (one impulse and 32 of noise), all below index 132.
                for (int k = 0; k < 132 && k <= i; ++k)
                    if (in.getSample (ch, k) != 0.0f && i - k < h.getNumSamples())
                        ref += g * in.getSample (ch, k) * h.getSample (ch, i - k);

                const double d = out.getSample (ch, i) - ref;
                error += d * d;
                energy += ref * ref;
            }

        // An error of -60 dB means its energy is below a millionth of the reference's.
        EXPECT_LT (10.0 * std::log10 (error / energy), -60.0) << "rate " << c.rate << " row " << c.row;
    }
}

TEST (Reverb, SizeEnvelopeShapesTheResponse)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQIRReverb reverb (worker);
    reverb.setIrRow (0);
    reverb.prepare (44100.0, 512);
    juce::AudioBuffer<float> plain, shaped;
    double rate = 0.0;
    // Read before any setSize and used as the divisor below, so the ratios come out right only if
    // the default size leaves the response unshaped.
    ASSERT_TRUE (reverb.getIrBuffer (0, plain, rate));
    const int n = plain.getNumSamples();

    // g (i) of the size envelope, written out from its definition.
    auto envelope = [n] (int size, int i)
    {
        // The gains are about 3.981 (+12 dB) and 0.063 (-24 dB). Dividing by n - 1 makes a ramp
        // reach its end value exactly on the last sample.
        const double gMax = std::pow (10.0, 0.6), gMin = std::pow (10.0, -1.2), last = n - 1;

        // Size 150 ramps up to gMax at the last sample, and size 125 gets half of the way, to
        // about 2.49.
        if (size > 100)
            return 1.0 + i * (size - 100) * (gMax - 1.0) / 50.0 / last;

        // Size 100 gives a flat 1, size 90 ends at about 0.625 and size 75 ends at gMin.
        if (size >= 75)
            return 1.0 + i * (100 - size) * (gMin - 1.0) / 25.0 / last;

        // Below 75 the ramp reaches gMin early and stays there. With n = 41895, size 20 gives
        // 0.3033 * n, so a = 12708. The lower limit of 2 keeps a - 1 from being zero.
        const int a = juce::jmin (n - 1, juce::jmax (2, (int) ((size * 0.95 / 75.0 + 0.05) * n)));
        return i < a ? 1.0 + i * (gMin - 1.0) / (a - 1) : gMin;
    };

    // Covers both ends of the range, the inside of each branch, and 75 and 74 on either side of
    // the change of formula.
    for (int size : { 150, 125, 90, 75, 74, 20, 1 })
    {
        reverb.setSize (size);
        // Does whatever the setter left for the worker before the response is read back, so the
        // ratio is taken at this size and not the previous one.
        worker.runPendingWork();
        ASSERT_TRUE (reverb.getIrBuffer (0, shaped, rate));

        for (int i = 0; i < n; i += 997)
        {
            // Dividing by a sample close to zero would magnify rounding errors beyond the
            // tolerance.
            if (std::abs (plain.getSample (0, i)) < 1e-4f)
                continue;

            ASSERT_NEAR (shaped.getSample (0, i) / plain.getSample (0, i), envelope (size, i), 1e-3) << "size " << size << " at " << i;
        }
    }
}

TEST (Reverb, UserFileLoadingRefusesBadFilesKeepsTheOldOneAndCanBeRetried)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQIRReverb reverb (worker);
    juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());

    EXPECT_FALSE (reverb.loadIrFile()) << "empty path";
    reverb.setUserIrPath (dir.getFullPathName());
    EXPECT_FALSE (reverb.loadIrFile()) << "a folder";

    const auto good = writeWav (dir.getChildFile ("good.wav"), { std::vector<float> (2000, 0.0f) }, 48000.0);
    {
        // An existing file is opened at its end, so the position is moved back to overwrite bytes
        // in place. The inner scope closes the stream before the reverb reads the file.
        juce::FileOutputStream s (good);
        s.setPosition (44 + 200);
        const juce::int16 v = 20000;
        s.write (&v, 2);
    }
    reverb.setUserIrPath (good.getFullPathName());
    EXPECT_TRUE (reverb.loadIrFile());
    EXPECT_EQ (reverb.getNumRows(), 5);
    juce::AudioBuffer<float> row4;
    double rate = 0.0;
    ASSERT_TRUE (reverb.getIrBuffer (4, row4, rate));
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (row4.getNumSamples(), 2000);
    EXPECT_EQ (row4.getSample (0, 100), row4.getSample (1, 100)) << "a mono file fills both channels";

    // Not a WAV: refused, row 4 stays the good response.
    const auto text = dir.getChildFile ("notes.wav");
    text.replaceWithText ("this is not a sound file");
    reverb.setUserIrPath (text.getFullPathName());
    EXPECT_FALSE (reverb.loadIrFile());
    // Reading the row again after the refusal shows what the reverb now holds, not what row4 had
    // from before.
    ASSERT_TRUE (reverb.getIrBuffer (4, row4, rate));
    EXPECT_EQ (row4.getNumSamples(), 2000);

    // The same path works once the file is fixed.
    writeWav (text, { std::vector<float> (3000, 0.1f), std::vector<float> (3000, -0.1f) }, 44100.0);
    // The path is not set again here, so this passes only if a failed load does not rule out the
    // same path later.
    EXPECT_TRUE (reverb.loadIrFile());
    ASSERT_TRUE (reverb.getIrBuffer (4, row4, rate));
    EXPECT_EQ (row4.getNumSamples(), 3000);

    // A header that claims two thousand million frames, and a real but overlong file.
    const auto liar = dir.getChildFile ("liar.wav");
    writeWav (liar, { std::vector<float> (16, 0.1f) }, 44100.0);
    {
        juce::FileOutputStream s (liar);
        s.setPosition (40);
        const juce::uint32 huge = 0xfffffff0u;
        s.write (&huge, 4);
    }
    reverb.setUserIrPath (liar.getFullPathName());
    EXPECT_TRUE (reverb.loadIrFile()) << "the reader trusts the file, not the header";
    ASSERT_TRUE (reverb.getIrBuffer (4, row4, rate));
    EXPECT_EQ (row4.getNumSamples(), 16);

    // That is 31 s of audio, 248000 frames. The low sample rate keeps such a long file small.
    const auto longFile = writeWav (dir.getChildFile ("long.wav"), { std::vector<float> ((size_t) (31 * 8000), 0.01f) }, 8000.0);
    reverb.setUserIrPath (longFile.getFullPathName());
    EXPECT_FALSE (reverb.loadIrFile());
    ASSERT_TRUE (reverb.getIrBuffer (4, row4, rate));
    EXPECT_EQ (row4.getNumSamples(), 16) << "row 4 keeps the last good response";
}

TEST (Reverb, SwitchingOffFadesOutAndSwitchingOnClearsTheOldTail)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQIRReverb reverb (worker);
    // Row 3 is the longest room at 4.2 s, so it still sounds at sample 40000, long after the input
    // stopped at 2000.
    reverb.setIrRow (3);
    reverb.setEnabled (true);
    reverb.prepare (44100.0, 512);

    juce::AudioBuffer<float> in (2, 44100), out (2, 44100);
    in.clear();

    for (int i = 0; i < 2000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            in.setSample (ch, i, 0.5f * std::sin (0.1f * (float) i));

    runReverb (reverb, in, out);
    ASSERT_GT (out.getMagnitude (0, 40000, 512), 1e-4f) << "the hall is still ringing";

    reverb.setEnabled (false);
    EXPECT_TRUE (reverb.isFading());
    juce::AudioBuffer<float> silent (2, 8192), faded (2, 8192);
    silent.clear();
    // The loop below stops once the fade is over, so the rest of this buffer must already be zero
    // for the check on silence to mean anything.
    faded.clear();

    // The rack runs a switched-off reverb only while it fades.
    for (int s = 0; s < 8192 && (reverb.isEnabled() || reverb.isFading()); s += 512)
    {
        const float* ip[2] = { silent.getReadPointer (0, s), silent.getReadPointer (1, s) };
        float* op[2] = { faded.getWritePointer (0, s), faded.getWritePointer (1, s) };
        juce::dsp::AudioBlock<const float> x (ip, 2, 512);
        juce::dsp::AudioBlock<float> y (op, 2, 512);
        reverb.process (x, y);
    }

    // At 44.1 kHz the fade takes 4410 samples, so it ends within the ninth block of 512 and the
    // loop leaves well before 8192.
    EXPECT_FALSE (reverb.isFading());
    EXPECT_EQ (faded.getMagnitude (4410, 8192 - 4410), 0.0f) << "silent after the 0.1 s fade";
    EXPECT_GT (faded.getMagnitude (0, 100), 0.0f);

    reverb.setEnabled (true);
    juce::AudioBuffer<float> quiet (2, 4096), after (2, 4096);
    quiet.clear();
    runReverb (reverb, quiet, after);
    // The input is silent, so any non-zero sample could only come from audio held since before the
    // switch-off.
    EXPECT_EQ (after.getMagnitude (0, 4096), 0.0f) << "no old tail after switching on";
}

TEST (Reverb, SendLockKeepsTheSendAndVolumeStillApplies)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQIRReverb reverb (worker);
    reverb.setIrRow (4);    // no user file: no row gain
    reverb.setSendDb (-6.0f);
    // The lock is set after the first send value, so the later 0 dB must be ignored. The expected
    // gain is then -6 - 4 = -10 dB, about 0.316; without the lock it would be -4 dB, about 0.631.
    reverb.sendLocked = true;
    reverb.setSendDb (0.0f);
    reverb.setVolumeDb (-4.0f);
    juce::AudioBuffer<float> in (2, 16), out (2, 16);
    in.clear();
    runReverb (reverb, in, out);
    EXPECT_NEAR (reverb.getWetGain(), std::pow (10.0f, -10.0f / 20.0f), 1e-6f);
}

TEST (Reverb, NewReverbLogsItsPreparationAndItsFirstResponse)
{
    // Comes first because the expected lines are logged while the reverb is being constructed; the
    // test makes no other call on it.
    CapturingLogger logger;
    KQFxWorker worker (KQFxWorker::manual);
    KQIRReverb reverb (worker);
    const auto lines = logger.get();
    EXPECT_TRUE (lines.contains ("prepare to play, sample rate:44100, max Samples per block:512")) << lines.joinIntoString ("|");
    EXPECT_TRUE (lines.contains ("load ir:2, predelay samples:0")) << lines.joinIntoString ("|");
}

TEST (Reverb, NewResponsesReachTheEngineWithoutAllocatingOnTheAudioThread)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQIRReverb reverb (worker);
    reverb.setEnabled (true);
    reverb.prepare (48000.0, 512);
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    in.clear();
    in.setSample (0, 0, 1.0f);
    runReverb (reverb, in, out);

    long allocations = 0;

    for (int k = 0; k < 40; ++k)
    {
        // Passes 0, 10, 20 and 30 select rows 0 to 3 with a new size and pre-delay. The worker
        // runs here, before the guard exists, so what it allocates is not counted.
        if (k % 10 == 0)
        {
            reverb.setIrRow ((k / 10) % 4);
            reverb.setSize (60 + k);
            reverb.setPredelayMs (k);
            worker.runPendingWork();
        }

        reverb.setVolumeDb ((float) -k * 0.1f);
        zev::test::AllocationGuard guard;
        runReverb (reverb, in, out);
        allocations += guard.count();
        // Spreads the blocks over at least 80 ms, so that work handed to another thread can arrive
        // while later blocks are being counted.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    EXPECT_EQ (allocations, 0);
}
