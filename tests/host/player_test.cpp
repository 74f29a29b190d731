// The host's player driven block by block as the device would: the plug-in's output through the volume,
// whole-block recording into memory allocated beforehand, a one-output device recorded into both channels,
// the fixed play head, the WAV file it writes, and no allocation on the audio thread.
#include "host/KQPluginProcessorPlayer.h"
#include "tests/host/HostAudioFixtures.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessary;
using tessary::test::FakeDevice;
using tessary::test::TestPlugin;

namespace
{
/** A player with a test plug-in on a stand-in device, and the output buffers of one block. */
struct Rig
{
    // Announces the device before the plug-in is set, so that its rate and block size are known by
    // then, and sizes the record buffer last. The outputs start at 99, far from what the tests
    // expect, so a sample that the player leaves unwritten is noticed.
    Rig (double rate, int block, int outputs, float level = 0.5f)
        : player (120.0), plugin (level), device (rate, block, outputs),
          storage ((size_t) juce::jmax (1, outputs), std::vector<float> ((size_t) block, 99.0f))
    {
        player.audioDeviceAboutToStart (&device);
        player.setProcessor (&plugin);
        player.prepareRecordBuffer (rate);
        // The pointers stay valid because storage is not resized after this.
        for (auto& s : storage)
            pointers.push_back (s.data());
    }
    // Members are destroyed in reverse order, so the plug-in goes before the player. Detaching it
    // first keeps the player from holding a pointer to a plug-in that is gone.
    ~Rig() { player.setProcessor (nullptr); }

    // Runs one device callback without inputs. A negative count means the device's full block; a
    // smaller count hands over the same buffers with fewer samples to fill.
    void block (int samples = -1)
    {
        const juce::AudioIODeviceCallbackContext context {};
        player.audioDeviceIOCallbackWithContext (nullptr, 0, pointers.data(), device.outputs,
                                                 samples < 0 ? device.block : samples, context);
    }

    float out (int channel, int sample = 0) const { return storage[(size_t) channel][(size_t) sample]; }

    KQPluginProcessorPlayer player;
    TestPlugin plugin;
    FakeDevice device;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};
} // namespace

TEST (HostPlayer, TheVolumeScalesEveryOutputSampleAndTheRecordingHoldsWhatThePlayerPlays)
{
    struct Case
    {
        float gain;
        float expected0, expected1;
    };
    // The plug-in puts out 0.5 on the left and -0.25 on the right. A gain of 0.5 gives 0.25 and
    // -0.125, and a gain of 0 gives silence.
    for (const auto c : { Case { 1.0f, 0.5f, -0.25f }, Case { 0.5f, 0.25f, -0.125f }, Case { 0.0f, 0.0f, 0.0f } })
    {
        Rig rig (1000.0, 128, 2);
        rig.player.outputGain = c.gain;
        rig.player.setRecording (true);
        rig.block();
        EXPECT_FLOAT_EQ (rig.out (0, 127), c.expected0) << "gain " << c.gain;
        EXPECT_FLOAT_EQ (rig.out (1, 0), c.expected1) << "gain " << c.gain;
        ASSERT_EQ (rig.player.getRecordedSamples(), 128);
        // The recording must hold the same figures as the outputs, which shows that it is taken
        // after the volume.
        EXPECT_FLOAT_EQ (rig.player.getRecordBuffer().getSample (0, 5), c.expected0);
        EXPECT_FLOAT_EQ (rig.player.getRecordBuffer().getSample (1, 127), c.expected1);
    }
}

TEST (HostPlayer, RecordingTakesWholeBlocksFromAnEmptyBufferOfTheDeviceRate)
{
    Rig rig (48000.0, 256, 2);
    EXPECT_EQ (rig.player.getRecordCapacity(), 25920000) << "540 s at 48 kHz";
    EXPECT_EQ (rig.player.getRecordSampleRate(), 48000.0);

    rig.block();
    EXPECT_EQ (rig.player.getRecordedSamples(), 0) << "nothing is kept while recording is off";
    rig.player.setRecording (true);
    for (int i = 0; i < 10; ++i)
        rig.block();
    rig.block (100); // a device may hand a shorter block
    // 10 blocks of 256 and one of 100 make 2660 samples: a short block adds its own length, not
    // the device's.
    EXPECT_EQ (rig.player.getRecordedSamples(), 10 * 256 + 100);

    // Starting again begins from an empty buffer.
    rig.plugin.level = 0.0f;
    rig.player.setRecording (true);
    EXPECT_EQ (rig.player.getRecordedSamples(), 0);
    // No block has run since the restart, so this zero comes from clearing the buffer and not from
    // the plug-in, which is now silent.
    EXPECT_EQ (rig.player.getRecordBuffer().getSample (0, 10), 0.0f) << "the old take is gone";
    rig.block();
    EXPECT_EQ (rig.player.getRecordedSamples(), 256);

    // A new rate discards the take and stops recording without saving.
    rig.player.prepareRecordBuffer (44100.0);
    EXPECT_FALSE (rig.player.isRecording());
    EXPECT_EQ (rig.player.getRecordedSamples(), 0);
    // The capacity follows the new rate: 540 s at 44,100 Hz are 23,814,000 samples.
    EXPECT_EQ (rig.player.getRecordCapacity(), 23814000);
}

TEST (HostPlayer, AFullBufferKeepsEverySampleUpToItsEndAndTakesNoMore)
{
    // 540 s at 100 Hz: 54,000 samples, which blocks of 128 do not divide.
    Rig rig (100.0, 128, 2);
    ASSERT_EQ (rig.player.getRecordCapacity(), 54000);
    rig.player.setRecording (true);
    // 54000 / 128 rounds down to 421, so 424 blocks run. The first 421 give 53,888 samples, the
    // next one has room for only 112 of its 128, and the last two find the buffer full.
    for (int i = 0; i < 54000 / 128 + 3; ++i)
        rig.block();
    EXPECT_EQ (rig.player.getRecordedSamples(), 54000) << "the last block fills the buffer to its end";
    EXPECT_TRUE (rig.player.isRecordBufferFull());
    EXPECT_TRUE (rig.player.isRecording()) << "recording stays on while full";
    // The last index lies in the block that fitted only in part, so its beginning was kept and not
    // dropped whole.
    EXPECT_FLOAT_EQ (rig.player.getRecordBuffer().getSample (0, 53999), 0.5f);
}

TEST (HostPlayer, AOneOutputDeviceIsRecordedIntoBothChannels)
{
    Rig rig (1000.0, 64, 1);
    rig.player.setRecording (true);
    rig.block();
    ASSERT_EQ (rig.player.getRecordedSamples(), 64);
    EXPECT_FLOAT_EQ (rig.player.getRecordBuffer().getSample (0, 3), rig.out (0, 3));
    // The second recorded channel is compared with output 0, the only one this device has.
    EXPECT_FLOAT_EQ (rig.player.getRecordBuffer().getSample (1, 3), rig.out (0, 3));
    // Makes sure that the comparisons above did not just match silence with silence.
    EXPECT_NE (rig.out (0, 3), 0.0f);
}

TEST (HostPlayer, WithoutAPlugInTheOutputsAreSilent)
{
    Rig rig (1000.0, 128, 2);
    rig.player.setProcessor (nullptr);
    // The buffers still hold 99 from the set-up, so the zeros below must have been written by the
    // player.
    rig.block();
    EXPECT_EQ (rig.out (0, 0), 0.0f);
    EXPECT_EQ (rig.out (1, 127), 0.0f);
}

TEST (HostPlayer, ThePlugInAlwaysReadsAStoppedSongIn44AtTheHostTempo)
{
    Rig rig (1000.0, 128, 2);
    // The player is itself the play head, so the plug-in reads its tempo and position from the
    // object that calls it.
    rig.plugin.setPlayHead (&rig.player);
    rig.player.tempo = 97.0;
    rig.block();
    EXPECT_EQ (rig.plugin.seenTempo.load(), 97.0);
    EXPECT_EQ (rig.plugin.seenMetre.load(), 404);
    EXPECT_FALSE (rig.plugin.seenPlaying.load());
    EXPECT_EQ (rig.plugin.seenPpq.load(), 0.0);

    const auto position = rig.player.getPosition();
    ASSERT_TRUE (position.hasValue());
    // Time in seconds, loop points and host time are left unset instead of being zero, so a reader
    // has to test for them before using them.
    EXPECT_FALSE (position->getTimeInSeconds().hasValue());
    EXPECT_FALSE (position->getLoopPoints().hasValue());
    EXPECT_FALSE (position->getHostTimeNs().hasValue());
    EXPECT_TRUE (position->getFrameRate().hasValue());
    EXPECT_EQ (*position->getTimeInSamples(), 0);
    EXPECT_EQ (*position->getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_FALSE (position->getIsRecording() || position->getIsLooping());
    rig.plugin.setPlayHead (nullptr);
}

TEST (HostPlayer, TheAudioCallbackDoesNotAllocateWhileItPlaysAndRecords)
{
    for (const int block : { 32, 128, 1024 })
    {
        Rig rig (1000.0, block, 2);
        rig.plugin.setPlayHead (&rig.player);
        rig.player.outputGain = 0.7f;
        rig.player.setRecording (true);
        rig.block(); // the first block may settle the player's own buffers
        // Counting starts only now, after the rig is built and the first block has run, because
        // both may allocate.
        zev::test::AllocationGuard guard;
        for (int i = 0; i < 50; ++i)
            rig.block();
        EXPECT_EQ (guard.count(), 0) << "block " << block;
        // One block before the guard and 50 under it. The largest case gives 51 * 1024 = 52,224
        // samples, well below the 540,000 that fit at this rate, so recording goes on through
        // every counted block.
        EXPECT_EQ (rig.player.getRecordedSamples(), 51 * block);
        rig.plugin.setPlayHead (nullptr);
    }
}

TEST (HostPlayer, ARecordingIsWrittenAsA16BitStereoWavOfTheDeviceRateWithTheRecordedLength)
{
    zev::test::TempHome home;
    ASSERT_TRUE (home.home().createDirectory() || home.home().isDirectory());
    const auto file = home.home().getChildFile ("take.wav");
    // With text already at this path, writing must replace the file. Samples added after the old
    // text would not open as a WAV file below.
    ASSERT_TRUE (file.replaceWithText ("an older file in the way"));

    Rig rig (48000.0, 128, 2, 0.5f);
    rig.player.outputGain = 0.5f;
    rig.player.setRecording (true);
    for (int i = 0; i < 7; ++i)
        rig.block();
    // The short last block brings the take to 933 samples, which is no multiple of 128, so a
    // length rounded to whole blocks would show.
    rig.block (37);
    ASSERT_EQ (rig.player.getRecordedSamples(), 7 * 128 + 37);
    ASSERT_TRUE (rig.player.writeRecording (file));

    juce::WavAudioFormat wav;
    // The stream is released to the reader, which deletes it. The true argument has it deleted as
    // well when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->lengthInSamples, 7 * 128 + 37);
    juce::AudioBuffer<float> back (2, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&back, 0, back.getNumSamples(), 0, true, true));
    // The tolerance is one step of a 16-bit sample, which allows for rounding on the way to the
    // file and back.
    EXPECT_NEAR (back.getSample (0, 100), 0.25f, 1.0f / 32768.0f) << "volume 0.5 halves the plug-in's 0.5";
    // The last sample comes from the short block, and -0.25 at volume 0.5 is -0.125.
    EXPECT_NEAR (back.getSample (1, back.getNumSamples() - 1), -0.125f, 1.0f / 32768.0f);

    // The parent folder does not exist, and the failure is reported through the return value.
    EXPECT_FALSE (rig.player.writeRecording (home.home().getChildFile ("no such folder/take.wav")));
}
