// The audio module on a small library of memory samples: stealing, releases, layers and dual mono.

#include "engine/KQInstrument.h"
#include "tests/engine/instrument_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using zev::test::noteEvent;
using zev::test::render;
using zev::test::soundingNotes;
using zev::test::TestLibrary;

namespace
{
using Notes = std::vector<int>;

Notes sorted (Notes n)
{
    std::sort (n.begin(), n.end());
    return n;
}

/** An instrument named Bass with memory voices over a library of the given databases. */
struct Player
{
    explicit Player (const std::vector<TestLibrary::Database>& databases, int voices = 8)
        : library (databases), instrument (2, 1024, &library.db, nullptr, nullptr)
    {
        instrument.setStreaming (false);
        instrument.setName ("Bass");
        instrument.setVoiceCount (voices);
    }

    void play (int type, int note, int articulation = 59)
    {
        auto e = noteEvent (type, note, articulation);
        instrument.dispatchEvent (e);
    }

    KQVoice* voiceOf (int note)
    {
        auto& m = instrument.getAudioModule();
        for (int i = 0; i < m.getNumActiveVoices(); ++i)
            if (m.getActiveVoice (i)->getNote() == note)
                return m.getActiveVoice (i);
        return nullptr;
    }

    TestLibrary library;
    KQInstrument instrument;
};

const std::vector<TestLibrary::Database> kBass { { "Bass", { 40, 41, 42, 43, 44 } } };
} // namespace

//==============================================================================
TEST (ModuleStealing, TheThirdNoteStealsTheFirstAfterAOneMillisecondFade)
{
    Player p (kBass, 2);
    p.play (KQEventType::noteOn, 40);
    render (p.instrument, 10);
    p.play (KQEventType::noteOn, 41);
    render (p.instrument, 10);

    p.play (KQEventType::noteOn, 42);
    ASSERT_NE (p.voiceOf (40), nullptr);
    EXPECT_TRUE (p.voiceOf (40)->isPending());
    EXPECT_FALSE (p.voiceOf (41)->isPending());

    render (p.instrument, 30);   // still fading
    EXPECT_EQ (sorted (soundingNotes (p.instrument)), (Notes { 40, 41 }));

    render (p.instrument, 30);   // 1 ms is 44 frames at 44100 Hz
    EXPECT_EQ (sorted (soundingNotes (p.instrument)), (Notes { 41, 42 }));
}

TEST (ModuleStealing, TwoStealsInOneMillisecondNeverLoseAPendingNote)
{
    Player p (kBass, 2);
    p.play (KQEventType::noteOn, 40);
    p.play (KQEventType::noteOn, 41);
    p.play (KQEventType::noteOn, 42);   // steals the voice of 40
    p.play (KQEventType::noteOn, 43);   // must steal the voice of 41, not take 42's place
    EXPECT_TRUE (p.voiceOf (40)->isPending());
    EXPECT_TRUE (p.voiceOf (41)->isPending());

    p.play (KQEventType::noteOn, 44);   // every voice is taken by a stolen note: dropped
    render (p.instrument, 100);
    EXPECT_EQ (sorted (soundingNotes (p.instrument)), (Notes { 42, 43 }));
}

TEST (ModuleStealing, ANoteOffReachesItsNoteWhileItWaitsForTheStolenVoice)
{
    Player p (kBass, 2);
    p.play (KQEventType::noteOn, 40);
    p.play (KQEventType::noteOn, 41);
    p.play (KQEventType::noteOn, 42);
    p.play (KQEventType::noteOff, 42);   // before the voice of 40 has faded
    render (p.instrument, 100);
    EXPECT_EQ (soundingNotes (p.instrument), (Notes { 41 }));

    p.play (KQEventType::noteOn, 43);
    p.play (KQEventType::noteOn, 44);    // steals 41's voice
    p.play (KQEventType::releaseAll, 0);
    render (p.instrument, 100);
    EXPECT_EQ (p.voiceOf (44), nullptr);   // a release of everything also reaches the waiting note
}

TEST (ModuleStealing, AVoiceWhoseWaitingNoteWasCancelledIsTakenAgainAtOnce)
{
    Player p (kBass, 2);
    p.play (KQEventType::noteOn, 40);
    p.play (KQEventType::noteOn, 41);
    p.play (KQEventType::noteOn, 42);    // waits in 40's voice
    p.play (KQEventType::noteOff, 42);   // cancelled: the voice fades out for nothing
    p.play (KQEventType::noteOn, 43);    // takes that voice rather than being dropped
    p.play (KQEventType::noteOn, 44);    // steals 41's
    render (p.instrument, 100);
    EXPECT_EQ (sorted (soundingNotes (p.instrument)), (Notes { 43, 44 }));
    EXPECT_EQ (p.instrument.getAudioModule().getDroppedNotes(), 0);
}

TEST (ModuleStealing, ADroppedNoteIsCountedAndItsNoteOffSparesALaterNoteOfThatPitch)
{
    Player p (kBass, 2);
    p.play (KQEventType::noteOn, 40);
    p.play (KQEventType::noteOn, 41);
    p.play (KQEventType::noteOn, 42);
    p.play (KQEventType::noteOn, 43);
    p.play (KQEventType::noteOn, 44);    // every voice waits for a stolen note: dropped
    EXPECT_EQ (p.instrument.getAudioModule().getDroppedNotes(), 1);
    render (p.instrument, 100);

    p.play (KQEventType::noteOff, 42);
    p.play (KQEventType::noteOn, 44);    // the key again, now with a voice
    p.play (KQEventType::noteOff, 44);   // the dropped note's note off
    render (p.instrument, 100);
    EXPECT_EQ (sorted (soundingNotes (p.instrument)), (Notes { 43, 44 }));
    p.play (KQEventType::noteOff, 44);   // its own
    render (p.instrument, 4000);
    EXPECT_EQ (soundingNotes (p.instrument), (Notes { 43 }));

    // A grouped release of a dropped note is its release too.
    p.play (KQEventType::noteOn, 40);
    p.play (KQEventType::noteOn, 41);    // steals 43's voice
    p.play (KQEventType::noteOn, 42);    // steals 40's
    p.play (KQEventType::noteOn, 45);    // dropped
    render (p.instrument, 100);
    p.play (KQEventType::groupedRelease, 45);
    p.play (KQEventType::noteOn, 45);
    p.play (KQEventType::noteOff, 45);
    render (p.instrument, 4000);
    EXPECT_EQ (p.voiceOf (45), nullptr) << "no drop is left to take this note off";
    p.play (KQEventType::releaseAll, 0);
    render (p.instrument, 4000);

    // A release of everything forgets the drops: the next note off of the pitch reaches its note.
    p.play (KQEventType::noteOn, 40);
    p.play (KQEventType::noteOn, 41);    // steals 43's voice
    p.play (KQEventType::noteOn, 42);    // steals 40's
    p.play (KQEventType::noteOn, 45);    // dropped
    p.play (KQEventType::releaseAll, 0);
    render (p.instrument, 4000);
    p.play (KQEventType::noteOn, 45);
    p.play (KQEventType::noteOff, 45);
    render (p.instrument, 4000);
    EXPECT_EQ (p.voiceOf (45), nullptr);
}

//==============================================================================
TEST (ModuleReleases, NoteOffReleasesAndAfterASlideOnlyMarksHeld)
{
    Player p (kBass);
    p.play (KQEventType::noteOn, 40);
    p.play (KQEventType::noteOn, 41);
    p.play (KQEventType::noteOn, 41);   // the same note twice: the first started is released first

    p.play (KQEventType::noteOff, 40);
    EXPECT_TRUE (p.voiceOf (40)->isReleased());

    auto& m = p.instrument.getAudioModule();
    KQVoice* first = m.getActiveVoice (1);
    KQVoice* second = m.getActiveVoice (2);
    first->setPitchRamp (0.9, 0.01, 1.0);   // the slide's ramp, which the release waits for
    p.play (KQEventType::noteOffMarkOnly, 41);
    EXPECT_TRUE (first->isHeld());
    EXPECT_FALSE (first->isReleased());
    EXPECT_FALSE (second->isHeld());

    // A note off of another articulation matches nothing.
    p.play (KQEventType::noteOff, 41, 58);
    EXPECT_FALSE (second->isReleased());
}

TEST (ModuleReleases, AGroupedReleaseCutsTheWholeArticulationOnceItsNoteSounds)
{
    Player p (kBass);
    p.play (KQEventType::noteOn, 40);
    p.play (KQEventType::noteOn, 41);

    p.play (KQEventType::groupedRelease, 44);   // 44 does not sound: nothing happens
    EXPECT_FALSE (p.voiceOf (40)->isReleased());

    p.play (KQEventType::groupedRelease, 40);
    for (int n : { 40, 41 })
    {
        EXPECT_TRUE (p.voiceOf (n)->isReleased()) << n;
        EXPECT_TRUE (p.voiceOf (n)->isSustainedReleased()) << n;
    }
}

TEST (ModuleReleases, ReleaseAllSustainedReleaseAndStopAll)
{
    Player p (kBass);
    p.play (KQEventType::noteOn, 40);
    auto e = noteEvent (KQEventType::noteOn, 41);
    e.sustainable = false;
    p.instrument.dispatchEvent (e);

    p.play (KQEventType::releaseSustained, 0);
    EXPECT_TRUE (p.voiceOf (40)->isReleased());
    EXPECT_FALSE (p.voiceOf (41)->isReleased());

    p.play (KQEventType::releaseAll, 0);
    EXPECT_TRUE (p.voiceOf (41)->isReleased());

    p.instrument.stopAllVoices();
    EXPECT_EQ (p.instrument.getAudioModule().getNumActiveVoices(), 0);
    for (int i = 0; i < p.instrument.getAudioModule().getNumAllocatedVoices(); ++i)
        EXPECT_FALSE (p.instrument.getAudioModule().getVoice (i)->isActive());
}

TEST (ModuleReleases, ReleasedVoicesEndAndLeaveTheActiveList)
{
    Player p (kBass);
    p.play (KQEventType::noteOn, 40);
    render (p.instrument, 100);
    p.play (KQEventType::noteOff, 40);
    render (p.instrument, 44100);   // the neutral configurator leaves the group's zero release time
    EXPECT_EQ (p.instrument.getAudioModule().getNumActiveVoices(), 0);
    EXPECT_EQ (p.instrument.getActiveVoiceCount(), 0);
}

//==============================================================================
TEST (ModuleLayers, EveryLayerLooksUpItsOwnDatabaseAndTheFirstDecides)
{
    Player p ({ { "Bass", { 40, 41 } }, { "BassCom1", { 40, 41, 42 } } });
    p.instrument.setExtraLayers (1);

    p.play (KQEventType::noteOn, 40);
    auto& m = p.instrument.getAudioModule();
    ASSERT_EQ (m.getNumActiveVoices(), 2);
    EXPECT_EQ (m.getActiveVoice (0)->getLayer(), 0);
    EXPECT_EQ (m.getActiveVoice (0)->getRegion()->getSettings().databaseName, "Bass");
    EXPECT_EQ (m.getActiveVoice (1)->getLayer(), 1);
    EXPECT_EQ (m.getActiveVoice (1)->getRegion()->getSettings().databaseName, "BassCom1");

    p.play (KQEventType::noteOn, 42);   // only BassCom1 has 42: nothing starts
    EXPECT_EQ (m.getNumActiveVoices(), 2);

    p.play (KQEventType::noteOff, 40);   // both layers release
    EXPECT_TRUE (m.getActiveVoice (0)->isReleased());
    EXPECT_TRUE (m.getActiveVoice (1)->isReleased());
}

TEST (ModuleLayers, TheOutputIsTheSumOfTheLayerBuffers)
{
    Player p ({ { "Bass", { 40 } }, { "BassCom1", { 40 } } });
    p.instrument.setExtraLayers (1);
    p.play (KQEventType::noteOn, 40);

    const auto out = render (p.instrument, 300);   // one slice
    const auto& l0 = p.instrument.getLayerBuffer (0);
    const auto& l1 = p.instrument.getLayerBuffer (1);
    int nonZero = 0;
    for (int i = 0; i < 300; ++i)
    {
        EXPECT_FLOAT_EQ (out.getSample (0, i), l0.left[i] + l1.left[i]) << i;
        EXPECT_FLOAT_EQ (out.getSample (1, i), l0.right[i] + l1.right[i]) << i;
        nonZero += l1.left[i] != 0.0f ? 1 : 0;
    }
    EXPECT_GT (nonZero, 200);
}

TEST (ModuleLayers, DualMonoPlaysTwoMonoVoicesOneToEachSide)
{
    Player p (kBass);
    p.instrument.setDualMono (true);
    p.play (KQEventType::noteOn, 40);

    auto& m = p.instrument.getAudioModule();
    ASSERT_EQ (m.getNumActiveVoices(), 2);
    EXPECT_EQ (m.getActiveVoice (0)->getChannelSlot(), 0);
    EXPECT_EQ (m.getActiveVoice (1)->getChannelSlot(), 1);

    // The ramp samples are positive on the left and negative on the right: both sides take the left.
    const auto out = render (p.instrument, 200);
    for (int i = 100; i < 200; ++i)
    {
        EXPECT_GT (out.getSample (0, i), 0.0f);
        EXPECT_FLOAT_EQ (out.getSample (0, i), out.getSample (1, i));
    }

    p.play (KQEventType::noteOff, 40);
    EXPECT_TRUE (m.getActiveVoice (0)->isReleased());
    EXPECT_TRUE (m.getActiveVoice (1)->isReleased());
}

TEST (ModuleLayers, TheLastSustainRegionIsKeptForTheEditor)
{
    Player p ({ { "Bass", { 40 } }, { "BassCom1", { 40 } } });
    p.instrument.setExtraLayers (1);
    p.play (KQEventType::noteOn, 40);
    ASSERT_NE (p.instrument.getLastSustainRegion(), nullptr);
    EXPECT_EQ (p.instrument.getLastSustainRegion()->getSettings().databaseName, "Bass");
}

//==============================================================================
TEST (ModuleRebuild, TheDiskThreadNeverWalksVoicesBeingRebuilt)
{
    Player p (kBass, 16);
    std::atomic<bool> running { true };
    std::thread disk ([&] {
        while (running.load())
            p.instrument.refillStreamingVoices();
    });

    for (int i = 0; i < 40; ++i)
    {
        p.play (KQEventType::noteOn, 40 + i % 5);
        p.instrument.setVoiceCount (i % 2 == 0 ? 4 : 64);
    }
    running.store (false);
    disk.join();
    EXPECT_EQ (p.instrument.getAudioModule().getNumAllocatedVoices(), 64);
}

//==============================================================================
TEST (OutputMeters, FollowTheOutputWhileReadAndRestartFromSilenceAfterAnIdleSecond)
{
    Player p (kBass);
    p.play (KQEventType::noteOn, 40);
    const int block = 512;
    // Never read: the render leaves the meters out.
    for (int b = 0; b < 4; ++b)
        render (p.instrument, block);
    EXPECT_FALSE (p.instrument.outputMetersRunning());
    EXPECT_EQ (p.instrument.getOutputPeak (0), 0.0f);

    // Read: from the next slice on they follow the output as a new follower would.
    KQOutputFollower expected[2];
    for (auto& f : expected)
        f.setSampleRate (p.instrument.getSampleRate());
    for (int b = 0; b < 4; ++b)
    {
        p.instrument.getOutputPeak (0);
        const auto out = render (p.instrument, block);
        ASSERT_GT (out.getMagnitude (0, block), 0.0f);
        KQOutputFollower::processPair (expected[0], expected[1], out.getReadPointer (0), out.getReadPointer (1), block);
        EXPECT_TRUE (p.instrument.outputMetersRunning());
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (p.instrument.getOutputFollower (c).getPeak(), expected[c].getPeak()) << "block " << b;
    }
    EXPECT_GT (p.instrument.getOutputPeak (1), 0.0f);

    // Unread for a second (and one slice): stopped and cleared.
    const int idle = (int) std::ceil (KQInstrument::kMeterIdleSeconds * p.instrument.getSampleRate() / block) + 1;
    for (int b = 0; b < idle; ++b)
        render (p.instrument, block);
    EXPECT_FALSE (p.instrument.outputMetersRunning());
    EXPECT_EQ (p.instrument.getOutputFollower (0).getPeak(), 0.0f);
    EXPECT_EQ (p.instrument.getOutputPeak (0), 0.0f);
}
