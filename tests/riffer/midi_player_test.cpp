// The riff player's schedule, free-running and host-driven: which message goes out on which sample, loops,
// chases, stops and seeks, and that no note is left sounding.
#include "riffer/KQMidiPlayerV1.h"
#include "tests/riffer/riffer_test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace zev::test;

namespace
{
// A player wired to a recording output, driven free-running by `run` or in host blocks by
// `hostBlock`. Both move the same counter, `out.sample`, so times from either way of driving can
// be compared directly.
struct PlayerRig
{
    /** `samplesPerTick` whole engine samples a tick at 48 kHz. */
    explicit PlayerRig (int samplesPerTick = 10, int length = 1920)
    {
        player.setOutput (&out);
        player.clock.rate = 48000;
        // Solves the tempo for the wanted tick length: a quarter of 480 ticks lasts samplesPerTick
        // * 480 samples, so 10 samples a tick gives 48000 * 60 / 4800 = 600 BPM and 8 gives 750.
        // Whole samples a tick let the tests expect exact sample numbers.
        player.clock.updateTempo (48000.0f * 60.0f / (float) (samplesPerTick * kRiffTicksPerQuarter));
        player.setLengthTicks (length);
    }

    void run (long samples) { runPlayer (player, out, samples); }

    /** Runs through the next slice boundary, where requests are taken. */
    void toNextSlice()
    {
        // From sample 5000 the first run covers 120 samples and ends just before 5120; the single
        // sample after it then plays 5120 itself, where the request is taken. When the counter
        // already stands on a boundary, that one sample is enough.
        if (out.sample % 512 != 0)
            run (512 - out.sample % 512);
        run (1);
    }

    /** One host block of `samples` from tick a, its events fed into the recorder at absolute samples. */
    std::vector<RecordingRiffOutput::Sent> hostBlock (double a, int samples, double bps)
    {
        juce::MidiBuffer midi;
        // `bps` is in quarter notes per sample, and the block's end tick is exclusive: 512 samples
        // at 1/3840 span 512 / 3840 * 480 = 64 ticks.
        player.renderNextBlock (midi, a, a + samples * bps * kRiffTicksPerQuarter, bps);
        std::vector<RecordingRiffOutput::Sent> got;
        for (const auto m : midi)
        {
            const auto* d = m.data;
            // A two-byte message has no third byte to read, so 0 is recorded in its place.
            got.push_back ({ out.sample + m.samplePosition, d[0], d[1], m.numBytes > 2 ? d[2] : (std::uint8_t) 0 });
            auto u = UiMidiMessage::fromBytes (d[0], d[1], m.numBytes > 2 ? d[2] : 0, 0);
            // `samplePosition` counts from the block's start. The counter is moved onto the event
            // for the call and then put back, or the next event's offset would be added on top of
            // this one's.
            const long keep = out.sample;
            out.sample += m.samplePosition;
            out.sendRiffMessage (u);
            out.sample = keep;
        }
        player.resyncPlayer();
        out.sample += samples;
        return got;
    }

    // Declared before the player and so destroyed after it: the player is given a pointer to this
    // output in the constructor.
    RecordingRiffOutput out;
    KQMidiPlayerV1 player;
};

// Builds a chase with events the tests can recognise: key 24 on and off as the key switch, and
// controller 7 at 99. The events' own ticks stay 0; `c.tick` says which position the chase belongs
// to.
KQChaseSet chaseAt (int tick)
{
    KQChaseSet c;
    c.tick = tick;
    c.keySwitches = { KQSequenceEvent::make (0, 0x90, 24, 30), KQSequenceEvent::make (0, 0x80, 24, 30) };
    c.controllers = { KQSequenceEvent::make (0, 0xB0, 7, 99) };
    return c;
}
} // namespace

TEST (RiffPlayer, FreeRunningPlaysEachTickOnItsSampleAndStopsAtTheEnd)
{
    PlayerRig rig;   // 10 samples a tick, one 4/4 measure
    rig.player.setPendingNotes (KQMidiMessageSequence::toneList,
                                notePairs ({ { 0, 240, 40, 0 }, { 480, 960, 41, 1 }, { 1900, 1919, 42, 0 } }));
    rig.player.requestPlay();
    // Runs 100 samples past the end at 1920 * 10 = 19200, so that the player's own stop falls
    // inside the run.
    rig.run (19300);

    // Each sample is the tick times ten. Key 42 ends on tick 1919, the last one before the end, so
    // its note-off must still go out at 19190, ahead of the stop at 19200.
    const struct { int status, key; long sample; } expected[] = {
        { 0x90, 40, 0 }, { 0x80, 40, 2400 }, { 0x90, 41, 4800 }, { 0x80, 41, 9600 }, { 0x90, 42, 19000 }, { 0x80, 42, 19190 },
    };
    for (const auto& e : expected)
        EXPECT_EQ (rig.out.sampleOf (e.status, e.key), e.sample) << e.status << " " << e.key;
    // The lookups above would not notice an extra message; the count does.
    EXPECT_EQ (rig.out.sent.size(), std::size (expected));
    EXPECT_EQ (rig.out.cycleResets, std::vector<long> { 0 });

    // The task ends on the sample that reaches tick 1920; the switch goes off, the position back to the start.
    EXPECT_FALSE (rig.player.isPlaying());
    EXPECT_EQ (rig.out.task, nullptr);
    EXPECT_EQ (rig.out.releases.back(), 19200);
    EXPECT_TRUE (rig.player.takePlaybackEnded());
    // Reading the flag clears it, so one ending is reported once.
    EXPECT_FALSE (rig.player.takePlaybackEnded());
    EXPECT_EQ (rig.player.getCurrentTick(), 0);
    EXPECT_TRUE (rig.out.sounding.empty());
}

TEST (RiffPlayer, ALoopSendsTheReleaseAndChaseOnItsEndTickAndPlaysItsStartNext)
{
    PlayerRig rig (10, 4 * 1920);
    rig.player.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 1920, 2000, 50, 0 }, { 3840, 3900, 60, 0 } }));
    rig.player.setPendingChase (chaseAt (1920));
    rig.player.setLoopRange (1920, 3840);
    rig.player.setLoopEnabled (true);
    rig.player.requestPlay();
    // The loop end is reached for the second time at sample 57600; ten samples more take in the
    // third start of key 50 at 57601.
    rig.run (38400 + 19200 + 10);

    EXPECT_EQ (rig.out.sampleOf (0x90, 60), -1) << "the loop end's own events are never sent";
    EXPECT_EQ (rig.out.sampleOf (0x90, 50, 0), 19200);
    // This looks up the first time controller 7 was sent. Finding it at the loop's end shows that
    // neither the start at tick 0 nor the first pass over tick 1920 sent the chase.
    EXPECT_EQ (rig.out.sampleOf (0xB0, 7), 38400);
    EXPECT_EQ (rig.out.sampleOf (0x90, 24), 38400);
    EXPECT_EQ (rig.out.sampleOf (0x80, 24), 38400);
    EXPECT_NE (std::find (rig.out.releases.begin(), rig.out.releases.end(), 38400), rig.out.releases.end());
    // Tick 3840 has taken sample 38400 for the release and the chase, so the loop's first tick is
    // played one sample later.
    EXPECT_EQ (rig.out.sampleOf (0x90, 50, 1), 38401);
    // The loop keeps the tick grid: its length is exactly 1920 ticks of 10 samples.
    EXPECT_EQ (rig.out.sampleOf (0x90, 50, 2), 38401 + 19200);
    EXPECT_TRUE (rig.player.isPlaying());
}

TEST (RiffPlayer, TheLoopsOwnChaseIsSentWhenTheLoopComesRoundWithoutAskingForIt)
{
    // Played from 300, so the other chase is 300's; the loop's start has its own, built beforehand.
    PlayerRig rig (10, 4 * 1920);
    rig.player.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 1920, 2000, 50, 0 } }));
    auto other = chaseAt (300);
    other.controllers = { KQSequenceEvent::make (0, 0xB0, 7, 11) };
    rig.player.setPendingChase (other);
    rig.player.setPendingLoopChase (chaseAt (1920));
    rig.player.setLoopRange (1920, 3840);
    rig.player.setLoopEnabled (true);
    rig.player.requestSeek (300);
    rig.player.requestPlay();
    // Playback begins on tick 300, so the loop's end at tick 3840 comes at sample (3840 - 300) *
    // 10 = 35400, written below as 38400 - 3000. The next time round would be 19200 samples later,
    // outside this run.
    rig.run (38400 + 1000);
    EXPECT_EQ (rig.out.sampleOf (0xB0, 7, 0), 0) << "the start's chase";
    EXPECT_EQ (rig.out.sampleOf (0xB0, 7, 1), 38400 - 3000) << "the loop's, on its first tick";
    EXPECT_EQ (rig.out.sampleOf (0x90, 24, 1), 38400 - 3000);
    // -1 means no request is waiting. Both chases were handed over before they were needed, so the
    // player had no tick to ask for.
    EXPECT_EQ (rig.player.takeChaseRequest(), -1) << "nothing was asked for";
}

TEST (RiffPlayer, StopModesReturnToTheStartOrStay)
{
    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        PlayerRig rig;
        rig.player.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 0, 1900, 40, 0 } }));
        rig.player.setStopMode (mode);
        rig.player.requestPlay();
        rig.run (5000);
        rig.player.requestStop();
        rig.toNextSlice();   // taken at sample 5120, after ticks 0..511
        EXPECT_FALSE (rig.player.isPlaying());
        EXPECT_TRUE (rig.out.sounding.empty());
        EXPECT_FALSE (rig.player.takePlaybackEnded()) << "a requested stop is no surprise to the switch";
        EXPECT_EQ (rig.player.getCurrentTick(), mode == 0 ? 0 : 512);
        // A start at tick 0 needs no chase, so mode 0 asks for none. Mode 1 will start again at
        // 512, in the middle of the riff, and asks for that tick as soon as it stops.
        EXPECT_EQ (rig.player.takeChaseRequest(), mode == 0 ? -1 : 512) << "a stop asks for the chase where it will start";

        rig.out.sent.clear();
        rig.player.requestPlay();
        // The counter stands at 5121, so the play request waits for the boundary at 5632. A run of
        // 1024 samples is sure to cross one, and leaves time for tick 0 to be played in mode 0.
        rig.run (1024);
        // Restarting inside the note: mode 0 plays it again; mode 1 cut it, so its note-off is filtered too.
        EXPECT_EQ (rig.out.sampleOf (0x90, 40) >= 0, mode == 0);
    }
}

TEST (RiffPlayer, TheMetronomeClicksLastInItsTick)
{
    PlayerRig rig;
    rig.player.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 480, 500, 41, 0 } }));
    rig.player.setMetronome (5, 90);
    rig.player.setMetronomeOn (true);
    rig.player.requestPlay();
    // Sample 15000 is tick 1500: past the fourth beat at 1440 and before the measure's end at
    // 1920.
    rig.run (15000);

    std::vector<std::pair<long, int>> clicks, order;
    for (const auto& s : rig.out.sent)
    {
        // A click is told from the riff's notes by its key, 92; the second value kept is its
        // velocity, the 90 passed to `setMetronome`.
        if (s.d1 == 92)
            clicks.push_back ({ s.sample, s.d2 });
        // Tick 480 holds both a note-on and a click, so the recorder's order at sample 4800 shows
        // which was sent first.
        if (s.sample == 4800)
            order.push_back ({ s.sample, s.d1 });
    }
    EXPECT_EQ (clicks, (std::vector<std::pair<long, int>> { { 4800, 90 }, { 14400, 90 } })) << "4/4 clicks on beats 2 and 4";
    EXPECT_EQ (order, (std::vector<std::pair<long, int>> { { 4800, 41 }, { 4800, 92 } }));
}

TEST (RiffPlayer, MetronomeTicksFollowTheMetre)
{
    KQMidiPlayerV1 player;
    player.setMetronomeOn (true);
    // Beats are numbered on through the measures. In 5/4 the second measure starts at beat 5, so
    // its first click is beat 6 and its next, beat 8, is outside the eight looked at. In 6/8 the
    // beat is an eighth of 240 ticks and a click comes every three, 720 ticks apart.
    const struct { int n, d; std::vector<int> clickBeats; } cases[] = {
        { 4, 4, { 1, 3, 5, 7 } }, { 3, 4, { 0, 3, 6 } }, { 6, 8, { 0, 3, 6 } }, { 5, 4, { 1, 3, 6 } }, { 1, 4, { 0, 1, 2, 3, 4, 5, 6, 7 } },
    };
    for (const auto& c : cases)
    {
        player.clock.updateMetre (c.n, c.d);
        const int perBeat = 1920 / c.d;
        std::vector<int> beats;
        for (int k = 0; k < 8; ++k)
            if (player.isMetronomeTick (k * perBeat))
                beats.push_back (k);
        EXPECT_EQ (beats, c.clickBeats) << c.n << "/" << c.d;
        // One tick beside a beat must not click; only exact beat positions count.
        EXPECT_FALSE (player.isMetronomeTick (perBeat + 1));
    }
    // The metre is still 1/4 from the last case, where tick 480 does click, so the false below
    // comes from the switch alone.
    player.setMetronomeOn (false);
    EXPECT_FALSE (player.isMetronomeTick (480));
}

TEST (RiffPlayer, AHostMetreTheRiffCannotHoldIsRefused)
{
    KQMidiPlayerV1 player;
    // A valid metre to fall back on, with a measure of 6 * 240 = 1440 ticks. A refused call has to
    // leave numerator, denominator and measure length as they are, since a partial update would
    // make them disagree.
    player.clock.updateMetre (6, 8);
    // -4/-4 has the same ratio as 4/4, so a check of the measure's length alone would let it
    // through. 129 is one more than the numerator accepted below, and 1920 / 256 = 7.5 is not a
    // whole number of ticks.
    for (const auto& [n, d] : std::vector<std::pair<int, int>> { { 3, 3 }, { 0, 4 }, { 4, 0 }, { 129, 4 }, { 4, 256 }, { 7, 1 }, { -4, -4 } })
    {
        player.clock.updateMetre (n, d);
        EXPECT_EQ (player.clock.numerator.load(), 6) << n << "/" << d;
        EXPECT_EQ (player.clock.denominator.load(), 8) << n << "/" << d;
        EXPECT_EQ (player.clock.ticksPerMeasure, 1440) << n << "/" << d;
    }
    // A beat of 1920 / 128 = 15 ticks is still whole, and 128 of them make 1920 again.
    player.clock.updateMetre (128, 128);
    EXPECT_EQ (player.clock.ticksPerMeasure, 1920);
}

TEST (RiffPlayer, AStartAfterZeroChasesAndAtZeroResetsTheCycles)
{
    PlayerRig rig;
    rig.player.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 100, 200, 40, 0 } }));
    rig.player.setPendingChase (chaseAt (50));
    // Seek and play are both requested before anything runs, so both are taken at sample 0 and
    // playback begins on tick 50. The note on tick 100 then comes (100 - 50) * 10 = 500 samples
    // later.
    rig.player.requestSeek (50);
    rig.player.requestPlay();
    rig.run (2000);
    EXPECT_EQ (rig.out.sampleOf (0xB0, 7), 0);
    EXPECT_EQ (rig.out.sampleOf (0x90, 24), 0);
    EXPECT_EQ (rig.out.sampleOf (0x90, 40), 500);
    // The cycle reset belongs to tick 0, which this start never plays.
    EXPECT_TRUE (rig.out.cycleResets.empty());
}

TEST (RiffPlayer, AChaseThatIsNotBuiltYetIsAskedForAndSentWhenItArrives)
{
    PlayerRig rig;
    rig.player.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 1000, 1100, 40, 0 } }));
    rig.player.requestSeek (700);
    rig.player.requestPlay();
    // The seek and the start are taken at sample 0, when no chase for tick 700 has been handed
    // over. The player leaves the tick to be collected through `takeChaseRequest`, and nothing is
    // sent in the meantime.
    rig.run (600);
    EXPECT_EQ (rig.player.takeChaseRequest(), 700);
    EXPECT_EQ (rig.out.sampleOf (0xB0, 7), -1);
    rig.player.setPendingChase (chaseAt (700));
    rig.toNextSlice();
    EXPECT_EQ (rig.out.sampleOf (0xB0, 7), 1024) << "sent at the slice that took it over";
    // The same chase is handed over again. The run crosses several slice boundaries where it could
    // be taken, but this start has already had its chase.
    rig.player.setPendingChase (chaseAt (700));
    rig.run (4000);
    EXPECT_EQ (rig.out.sampleOf (0xB0, 7, 1), -1) << "once";
}

TEST (RiffPlayer, ResetsAndAFullTaskListStopThePlayerAndTurnTheSwitchOff)
{
    PlayerRig rig;
    rig.player.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 0, 1900, 40, 0 } }));
    rig.player.requestPlay();
    rig.run (600);
    // Has to end the test on failure, because the next line follows `out.task`, which is null when
    // the player is not running.
    ASSERT_TRUE (rig.player.isPlaying());
    rig.out.task->stop();   // an instrument reset stops every task
    rig.toNextSlice();
    // The player finds its task gone at the next slice. It withdraws the play request as well and
    // reports the end, which a requested stop does not do.
    EXPECT_FALSE (rig.player.isPlaying());
    EXPECT_FALSE (rig.player.isPlayRequested());
    EXPECT_TRUE (rig.player.takePlaybackEnded());

    // The output now takes no task, so the start itself fails. The outcome must be the same as for
    // a lost task: not playing, no request left, and the end reported.
    rig.out.refuseTasks = true;
    rig.player.requestPlay();
    rig.toNextSlice();
    EXPECT_FALSE (rig.player.isPlaying());
    EXPECT_FALSE (rig.player.isPlayRequested());
    EXPECT_TRUE (rig.player.takePlaybackEnded());
}

//==============================================================================
TEST (RiffPlayerHost, BlocksPlaceEventsOnTheirSamplesAcrossSeams)
{
    PlayerRig rig (8);   // 8 samples a tick: 64 ticks a block of 512
    const double bps = 1.0 / (8.0 * kRiffTicksPerQuarter);
    rig.player.setPendingNotes (KQMidiMessageSequence::toneList,
                                notePairs ({ { 64, 100, 40, 0 }, { 129, 1915, 41, 1 } }));
    rig.player.queueTrack (2, { KQSequenceEvent::make (30, 0xB0, 1, 10), KQSequenceEvent::make (128, 0xB0, 1, 20) });
    // The order for host playback is content first, then `resyncPlayer`, then `startWithHost`,
    // then the blocks; the scripted host tests below keep to it.
    rig.player.resyncPlayer();
    rig.player.startWithHost (0);
    std::vector<RecordingRiffOutput::Sent> all;
    // Block b covers ticks b * 64 up to but not including (b + 1) * 64, so 31 blocks reach tick
    // 1984, past the riff's end at 1920.
    for (int b = 0; b < 31; ++b)
        for (const auto& s : rig.hostBlock (b * 64.0, 512, bps))
            all.push_back (s);

    // Each sample is the tick times eight. Ticks 64 and 128 lie exactly on a seam and belong to
    // the block that begins there, so they come once, at 512 and 1024, neither doubled nor lost.
    const struct { int status, key; long sample; } expected[] = {
        { 0xB0, 1, 240 }, { 0x90, 40, 512 }, { 0x80, 40, 800 }, { 0xB0, 1, 1024 }, { 0x90, 41, 1032 }, { 0x80, 41, 15320 },
    };
    // A wrong count ends the test here, since the loop below indexes `expected` by the number of
    // events received.
    ASSERT_EQ (all.size(), std::size (expected));
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ (all[i].status, expected[i].status) << i;
        EXPECT_EQ (all[i].d1, expected[i].key) << i;
        EXPECT_EQ (all[i].sample, expected[i].sample) << i;
    }
    EXPECT_EQ (rig.out.cycleResets, std::vector<long> { 0 }) << "a block holding tick 0";

    // Past the end nothing plays, and the player stays on (the host decides).
    EXPECT_TRUE (rig.hostBlock (1920.0, 512, bps).empty());
    EXPECT_TRUE (rig.player.isPlaying());
}

TEST (RiffPlayerHost, AChaseGoesInTheBlockThatHoldsItsTick)
{
    PlayerRig rig (8);
    const double bps = 1.0 / (8.0 * kRiffTicksPerQuarter);
    rig.player.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 1100, 1200, 40, 0 } }));
    rig.player.setPendingChase (chaseAt (1000));
    rig.player.resyncPlayer();
    rig.player.startWithHost (1000);

    // The block begins four ticks before the chase's, so the chase lands 4 * 8 = 32 samples in.
    // Its key-switch note-on comes before its controller on that same sample.
    const auto got = rig.hostBlock (996.0, 512, bps);
    ASSERT_EQ (got.size(), 3u);
    EXPECT_EQ (got[0].status, 0x90);
    EXPECT_EQ (got[0].sample, 32);
    EXPECT_EQ (got[1].status, 0xB0);
    EXPECT_EQ (got[1].sample, 32);
    EXPECT_EQ (got[2].status, 0x80);
    EXPECT_EQ (got[2].sample, 33) << "key-switch note-offs one sample later";
    // This block covers ticks 1060 to 1124: it holds the note-on at 1100 but not the note-off at
    // 1200.
    EXPECT_TRUE (rig.hostBlock (1060.0, 512, bps).size() == 1) << "the note; the chase went once";
}

TEST (RiffPlayerHost, AJumpBackInsideANoteReleasesItAndPlaysFromTheNewPosition)
{
    PlayerRig rig (8);
    const double bps = 1.0 / (8.0 * kRiffTicksPerQuarter);
    rig.player.setPendingNotes (KQMidiMessageSequence::toneList, notePairs ({ { 10, 400, 40, 0 } }));
    rig.player.resyncPlayer();
    rig.player.startWithHost (0);
    for (int b = 0; b < 3; ++b)
        rig.hostBlock (b * 64.0, 512, bps);
    // Three blocks reach tick 192, so the note from 10 to 400 is held when the jump comes. If it
    // were not, the release below would prove nothing.
    ASSERT_EQ (rig.out.sounding, std::set<int> { 40 });

    const long jumpAt = rig.out.sample;
    rig.player.seekForHost (0);
    EXPECT_EQ (rig.out.releases.back(), jumpAt);
    EXPECT_TRUE (rig.out.sounding.empty());
    EXPECT_TRUE (rig.player.takePositionJumped());
    const auto again = rig.hostBlock (0.0, 512, bps);
    ASSERT_EQ (again.size(), 1u);
    // The note starts afresh on tick 10, which is 10 * 8 = 80 samples after the jump.
    EXPECT_EQ (again[0].sample, jumpAt + 80);

    rig.player.stopWithHost();
    EXPECT_FALSE (rig.player.isPlaying());
    EXPECT_FALSE (rig.player.isFollowingHost());
    EXPECT_TRUE (rig.out.sounding.empty());
}

TEST (RiffPlayerHost, NoNoteOutlivesAStopOrSeekInAnyOrder)
{
    // Seeded walks over starts, stops, seeks, loops and both modes; after every stop and seek nothing the riff
    // started may still sound, and a stopped player sends nothing.
    for (unsigned seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE (seed);
        // The standard fixes the output of `mt19937` for a given seed, so a failing walk can be
        // repeated from the seed in the trace.
        std::mt19937 random (seed);
        PlayerRig rig (8, 2 * 1920);
        const double bps = 1.0 / (8.0 * kRiffTicksPerQuarter);
        KQSequenceEvents notes;
        // Notes start every 37 ticks and last 25 to 74, so neighbours often overlap and many
        // positions fall inside a note. A key comes back only after 20 notes, 740 ticks later, so
        // no key overlaps itself and the set of sounding keys stays exact.
        for (int t = 0; t < 3800; t += 37)
            KQMidiMessageSequence::addNotePair (notes, KQSequenceEvent::make (t, 0x90, (std::uint8_t) (40 + t % 20), 90, 0),
                                                KQSequenceEvent::make (t + 25 + t % 50, 0x80, (std::uint8_t) (40 + t % 20), 0, 0));
        rig.player.setPendingNotes (KQMidiMessageSequence::toneList, notes);
        rig.player.setLoopRange (500, 1700);

        double hostTick = 0.0;
        bool hostPlaying = false;
        for (int step = 0; step < 60; ++step)
        {
            // Ops 3 to 5 depend on the player's state. When the condition does not hold, the draw
            // ends in the last branch, as op 6 does, and just runs 512 samples.
            const int op = (int) (random() % 7);
            if (op == 0)
            {
                rig.player.setLoopEnabled (random() % 2 == 0);
                rig.player.requestPlay();
                rig.run (512 * (1 + random() % 8));
            }
            else if (op == 1)
            {
                rig.player.requestStop();
                // A stop request is taken at a slice boundary, so the check has to wait for it.
                // `stopWithHost` then ends playback that the host started.
                rig.toNextSlice();
                rig.player.stopWithHost();
                hostPlaying = false;
                EXPECT_TRUE (rig.out.sounding.empty());
                const auto before = rig.out.sent.size();
                rig.run (2048);
                EXPECT_EQ (rig.out.sent.size(), before) << "stopped";
            }
            else if (op == 2)
            {
                rig.player.requestSeek ((int) (random() % 3840));
                rig.toNextSlice();
            }
            else if (op == 3 && ! rig.player.isPlaying())
            {
                hostTick = random() % 3000;
                rig.player.startWithHost ((int) hostTick);
                hostPlaying = true;
            }
            else if (op == 4 && hostPlaying && rig.player.isPlaying())
            {
                // Renders one to six blocks. `hostTick` moves on by 64 with each and keeps its
                // value between steps, so a later op 4 carries on where this one ended, unless a
                // seek or a new start has moved it.
                for (int b = 0; b < 1 + (int) (random() % 6); ++b, hostTick += 64.0)
                    rig.hostBlock (hostTick, 512, bps);
            }
            else if (op == 5 && hostPlaying && rig.player.isPlaying())
            {
                hostTick = random() % 3000;
                rig.player.seekForHost ((int) hostTick);
                EXPECT_TRUE (rig.out.sounding.empty());
            }
            else
                rig.run (512);
        }
        rig.player.requestStop();
        rig.toNextSlice();
        rig.player.stopWithHost();
        EXPECT_TRUE (rig.out.sounding.empty());
    }
}
