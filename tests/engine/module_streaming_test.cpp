// The instrument with disk-streaming voices and the process's disk thread: an offline render waits for its
// blocks and equals the render of the same library held in memory; voice-count changes pause the thread.

#include "engine/KQDSVoice.h"
#include "engine/KQDiskThread.h"
#include "engine/KQInstrument.h"
#include "tests/engine/instrument_test_fixtures.h"
#include "tests/engine/StubHost.h"

#include <gtest/gtest.h>

using zev::test::noteEvent;
using zev::test::StubHost;
using zev::test::TestLibrary;

namespace
{
// A library and the instrument that plays it are given this same size, while the phrase below is
// rendered in blocks both smaller and larger than it.
constexpr int kBlockFrames = 512;

// The main layer plays to its end; the extra layer loops.
const std::vector<TestLibrary::Database> kLayers {
    { "Bass", { 40, 41 }, {}, 59, "Sustain", 30000 },
    { "BassCom1", { 40, 41 }, {}, 59, "Sustain", 30000, 2, 1, 3000, 20000 },
};

// Gives the instruments the same name, layers and voice count, so a difference between two renders
// comes from how the samples are delivered and not from the setup.
void prepare (KQInstrument& instrument)
{
    instrument.setName ("Bass");
    instrument.setExtraLayers (1);
    instrument.setVoiceCount (8);
}

/** Plays the same little phrase on the instrument in blocks of varying sizes. */
std::vector<float> playPhrase (KQInstrument& instrument, int totalSamples)
{
    struct Step
    {
        int at;
        KQInstrumentEvent event;
    };
    auto transposed = noteEvent (KQEventType::noteOn, 41);
    transposed.pitchOffset = 3;   // a pitch ratio of 2^(3/12): fractional reads across block seams
    auto again = noteEvent (KQEventType::noteOn, 40);
    again.voiceVelocity = 60;
    // Must stay sorted by time, because the loop below looks no further than the next unsent step.
    std::vector<Step> steps { { 0, noteEvent (KQEventType::noteOn, 40) },
                              { 3000, transposed },
                              { 9000, noteEvent (KQEventType::noteOff, 40) },
                              { 20000, again },
                              { 41000, noteEvent (KQEventType::releaseAll, 0) } };

    std::vector<float> out;
    const int sizes[] = { 64, 500, 1024, 333, 7, 2048 };
    juce::AudioBuffer<float> block (2, 2048);
    size_t next = 0;
    for (int done = 0, k = 0; done < totalSamples; ++k)
    {
        // Events go out between blocks: the step at 3000 is not yet due at 1928 and is sent at the
        // next boundary, 3976. Both instruments get the same sequence of sizes, so their events
        // land on the same samples.
        while (next < steps.size() && steps[next].at <= done)
            instrument.dispatchEvent (steps[next++].event);

        // The last block is cut to fit: of 50000 samples, 49640 are done when a size of 2048 comes
        // up, so 360 are rendered.
        const int n = std::min (sizes[k % 6], totalSamples - done);
        instrument.renderBlock (block.getArrayOfWritePointers(), 2, n);
        for (int i = 0; i < n; ++i)
        {
            out.push_back (block.getSample (0, i));
            out.push_back (block.getSample (1, i));
        }
        done += n;
    }
    return out;
}
} // namespace

TEST (ModuleStreaming, AnOfflineRenderWaitsForItsBlocksAndEqualsTheMemoryRender)
{
    TestLibrary memoryLibrary (kLayers, kBlockFrames, false);
    TestLibrary streamLibrary (kLayers, kBlockFrames, true);

    KQInstrument memory (2, kBlockFrames, &memoryLibrary.db, nullptr, nullptr);
    memory.setStreaming (false);
    prepare (memory);

    StubHost host;
    KQInstrument streaming (2, kBlockFrames, &streamLibrary.db, &host, nullptr);
    prepare (streaming);
    ASSERT_TRUE (streaming.getAudioModule().hasStreamingVoices());
    EXPECT_GT (streaming.getStreamMemoryMB(), 0.0f);

    auto& disk = KQDiskThread::forDatabase (streamLibrary.db);
    disk.addInstrument (&streaming);

    // Rendered while the host is still in real time, to show that waiting for the disk follows the
    // host's mode and is not simply on for streaming voices.
    juce::AudioBuffer<float> silence (2, 16);
    streaming.renderBlock (silence.getArrayOfWritePointers(), 2, 16);
    EXPECT_FALSE (streaming.shouldWaitForDisk());
    host.setNonRealtime (true);

    const auto expected = playPhrase (memory, 50000);
    const auto actual = playPhrase (streaming, 50000);
    EXPECT_TRUE (streaming.shouldWaitForDisk());
    // Must come before the ASSERT below, which can leave the test early and destroy the instrument
    // while it is still registered with the thread.
    disk.removeInstrument (&streaming);

    ASSERT_EQ (expected.size(), actual.size());
    // Counting the mismatches gives one figure on failure instead of up to 100000 messages.
    int differing = 0, sounding = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        differing += expected[i] != actual[i] ? 1 : 0;
        sounding += expected[i] != 0.0f ? 1 : 0;
    }
    EXPECT_EQ (differing, 0);
    // Two silent renders would also be equal, so well over half of the 100000 values must be
    // nonzero.
    EXPECT_GT (sounding, 60000);
    EXPECT_EQ (streaming.getLateStreamBlocks(), 0);
}

TEST (ModuleStreaming, VoiceCountChangesPauseTheDiskThreadAroundTheRebuild)
{
    TestLibrary library (kLayers, kBlockFrames, true);
    KQInstrument instrument (2, kBlockFrames, &library.db, nullptr, nullptr);
    prepare (instrument);
    auto& disk = KQDiskThread::forDatabase (library.db);
    disk.addInstrument (&instrument);

    juce::AudioBuffer<float> block (2, 256);
    for (int round = 0; round < 30; ++round)
    {
        auto on = noteEvent (KQEventType::noteOn, 40 + round % 2);
        instrument.dispatchEvent (on);
        for (int i = 0; i < 4; ++i)   // the voices leave their preload and ask the thread for blocks
            instrument.renderBlock (block.getArrayOfWritePointers(), 2, 256);
        // The count goes from 8 to 3, then 40, then 3 again, so the voices are rebuilt in both
        // directions while notes sound.
        instrument.setVoiceCount (round % 2 == 0 ? 3 : 40);
        // A pause that the rebuild did not undo would leave this above 0.
        EXPECT_EQ (disk.getPauseCount(), 0);
    }
    disk.removeInstrument (&instrument);
    // Without a pass of the thread, the rounds above would have tested nothing against it.
    EXPECT_GT (disk.getPassCount(), 0);
}
