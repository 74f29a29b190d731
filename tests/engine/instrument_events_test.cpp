// The instrument's event road: slicing, input positions, control tasks, MIDI out, the velocity table and the
// voice count; and the clock base of the control tasks.

#include "core/base/KQPluginController.h"
#include "engine/KQInstrument.h"
#include "tests/engine/StubHost.h"
#include "tests/engine/instrument_test_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using zev::test::DirectControlModule;
using zev::test::noteOff;
using zev::test::noteOn;

namespace
{
// Drives the instrument and its control clocks with small renders and checks at which sample
// things happen. A counting clock records its ticks and firings, and a rig joins an instrument to
// a control module that notes the slices and events it is given. Input is queued with a sample
// position, the render cuts the block into slices of at most 512 samples, and tasks are ticked
// once per sample or skipped over in quiet runs. Tasks may be owned by the instrument's list or by
// the test, which decides who deletes them. The later tests cover settings, voice count changes
// and the output follower.
struct CountingClock : KQClock
{
    int fired = 0;
    // Tick number of the first firing, counted from 1; -1 until then.
    int firedAtTick = -1;
    int ticks = 0;
    // When false the clock acts as a ramp: it stays running and fires again one period later.
    bool finishOnFire = true;
    std::function<void()> onFire;
    // Counter kept outside the clock, so a test can still read it after the list has deleted the
    // clock. It has to outlive the clock.
    int* destroyed = nullptr;

    ~CountingClock() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }

    bool tick() override
    {
        // Counted before the base class ticks, because that call may run process, which reads
        // ticks for the current sample. Afterwards the object may already be deleted.
        ++ticks;
        return KQClock::tick();
    }

    void skipQuietTicks (int count) noexcept override
    {
        // Skipped ticks count as ticks, so the totals match those of a clock ticked sample by
        // sample.
        ticks += count;
        KQClock::skipQuietTicks (count);
    }

    bool process() override
    {
        // Remembers the first firing alone; a ramp's later ones just raise the count.
        if (fired++ == 0)
            firedAtTick = ticks;
        // Copied to a local because the callback below may delete this object, after which no
        // member can be read.
        const bool finished = finishOnFire;
        if (! finishOnFire)
            phase += 1.0;
        // Last: the callback may remove (and so delete) this task.
        if (onFire)
        {
            // Runs a copy: if the callback deletes this task, the member onFire goes with it while
            // its code is still running.
            auto callback = onFire;
            callback();
        }
        return finished;
    }
};

// Members are built in this order and destroyed in reverse. The control module and the channel map
// therefore exist before the instrument that is given pointers to them, and outlive it.
struct Rig
{
    DirectControlModule control;
    // MIDI channels for strings 0 to 3, counted from 0. The last two are out of range on purpose,
    // one below and one above.
    int channelMap[4] { 3, 7, -2, 20 };
    KQInstrument instrument { 2, 1024, nullptr, nullptr, channelMap };

    Rig()
    {
        control.instrument = &instrument;
        // Room made in advance, so that recording up to 64 entries does not allocate during a
        // render.
        control.seen.reserve (64);
        control.sliceSizes.reserve (64);
        instrument.setControlModule (&control);
    }
};
} // namespace

//==============================================================================
TEST (Clock, FiresAfterItsPeriodAndNeverAfterStop)
{
    // 120 BPM: 0.002 beats per millisecond; one sample at 44100 Hz is 2 / 44100 beats.
    const double increment = 2.0 / 44100.0;
    CountingClock clock;
    // The period is 45 * 0.002 = 0.09 beats. The clock gets a pointer to the increment, not the
    // number, so that variable must outlive the run.
    clock.start (45.0, 0.002, &increment, 0.0, false, false);

    // 45 ms is 1984.5 samples: the first tick at or past it is the 1985th.
    for (int i = 0; i < 1984; ++i)
        EXPECT_FALSE (clock.tick()) << "tick " << i + 1;
    EXPECT_TRUE (clock.tick());
    EXPECT_EQ (clock.firedAtTick, 1985);

    CountingClock stopped;
    // An immediate clock with a period of zero would fire on its first tick; stopping it first
    // must prevent that.
    stopped.start (0.0, 0.002, &increment, 0.0, true, false);
    stopped.stop();
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE (stopped.tick());
    EXPECT_EQ (stopped.fired, 0);
}

TEST (Clock, ImmediateZeroPeriodFiresAtFirstTickAndARampFiresEveryPeriod)
{
    // One beat per tick and one beat per millisecond, so that periods, positions and tick counts
    // are the same numbers.
    const double increment = 1.0;
    CountingClock once;
    once.start (0.0, 1.0, &increment, 5.0, true, false);
    EXPECT_TRUE (once.tick());
    EXPECT_EQ (once.getStartTime(), 5.0);

    CountingClock ramp;
    ramp.finishOnFire = false;
    // The ten ticks stand at positions 1 to 10. The immediate firing is due at 0 and is found at
    // the first tick, and the later ones keep to multiples of 3 instead of counting from 1.
    ramp.start (3.0, 1.0, &increment, 0.0, true, false);   // fires at 0 (after the first tick), 3, 6, ...
    for (int i = 0; i < 10; ++i)
        ramp.tick();
    EXPECT_EQ (ramp.fired, 4);   // positions 1 (>= 0), 3, 6, 9
}

// countQuietTicks must say how many ticks can be skipped before the next firing, to the very tick.
// A reference clock is ticked one by one and compared, since a plain division would miss the
// rounding that repeated additions gather.
TEST (Clock, QuietTicksAreCountedAsTickingOneByOneWouldFindThem)
{
    // Near, far and exactly on the firing time, with steps whose sums round (a tenth, a tempo's beats per
    // sample) and at positions large enough that each addition loses bits.
    struct Case
    {
        // The step is the advance per tick and the start a position in beats.
        double step, start, periodMs;
        int limit;
    };
    // The clock fires at its start plus one period (in beats here: one beat a millisecond).
    const Case cases[] = {
        { 2.0 / 44100.0, 0.0, 45.0, 512 },                  // tick 992,250: every limit is quiet
        { 2.0 / 44100.0, 0.0, 300.5 * 2.0 / 44100.0, 512 }, // tick 301, inside the limit
        { 0.1, 0.0, 0.3, 8 },                               // 0.1 + 0.1 + 0.1 is 0.30000000000000004
        { 0.1, 0.0, 0.30000000000000004, 8 },               // reached exactly at the third addition
        // At 1e9 each addition of 1e-3 rounds up by 5e-8: the 512th reaches a time the exact sum misses.
        { 1.0e-3, 1.0e9, 0.512 + 1.0e-5, 512 },
        { 1.0e-3, 1.0e9, 0.7, 512 },
        { 0.0, 0.0, 10.0, 512 },                            // a stopped tempo never reaches it
        { 1.0, 0.0, 1.0e300, 512 },
    };
    for (const auto& c : cases)
        for (const double offset : { 0.0, 1.0, 300.25, 511.0 })
        {
            // Both clocks read the same increment through a pointer, so they advance by identical
            // steps.
            double increment = c.step;
            CountingClock counted, ticked;
            counted.start (c.periodMs, 1.0, &increment, c.start, false, false);
            ticked.start (c.periodMs, 1.0, &increment, c.start, false, false);
            // Start some ticks in, as a render does after a run.
            const int before = (int) offset;
            // Takes no more than the quiet ticks, so the skipping clock stays short of its firing
            // time.
            counted.skipQuietTicks (std::min (before, counted.countQuietTicks (before)));
            for (int i = 0; i < before && ticked.fired == 0; ++i)
                ticked.tick();
            // The clock is already due within the lead-in, so there is no quiet run left to
            // compare. With a period of 300.5 steps this happens for a lead-in of 511 ticks, but
            // not for one of 300.
            if (ticked.fired > 0)
                continue;
            // Exact equality: skipping has to leave the same rounded position as adding the step
            // again and again.
            ASSERT_EQ (counted.getPosition(), ticked.getPosition());

            const int quiet = counted.countQuietTicks (c.limit);
            int expected = 0;
            // Counts the ticks that do not fire. The firing tick itself is left out, so a clock
            // due at tick 301 gives 300, or 0 after a lead-in of 300.
            while (expected < c.limit && ! ticked.tick() && ticked.fired == 0)
                ++expected;
            EXPECT_EQ (quiet, expected) << "step " << c.step << ", start " << c.start << ", period " << c.periodMs
                                        << ", after " << before << " ticks";
        }
}

// The timer is not connected to the instrument, yet it follows the rate the instrument sets, so
// the rate is shared across the process. Tests that read timer lengths must set it first.
TEST (MillisecondTimer, FollowsTheEngineRateOfTheProcess)
{
    KQMillisecondTimer timer (10.0f);
    KQInstrument a (2, 1024, nullptr, nullptr, nullptr);
    a.setSampleRate (48000.0f);
    EXPECT_EQ (timer.getLengthSamples(), 480);
    a.setSampleRate (44100.0f);
    EXPECT_EQ (timer.getLengthSamples(), 441);
    timer.setTimeMs (2.5f);
    // 2.5 ms are 110.25 samples, cut to a whole number.
    EXPECT_EQ (timer.getLengthSamples(), 110);
}

//==============================================================================
TEST (InstrumentSlicing, ABlockOf1100RendersAs512And512And76WithInputAtItsSample)
{
    Rig rig;
    rig.instrument.addPendingInput (noteOn (60, 600));
    zev::test::render (rig.instrument, 1100);

    EXPECT_EQ (rig.control.sliceSizes, (std::vector<int> { 512, 512, 76 }));
    ASSERT_EQ (rig.control.seen.size(), 1u);
    // Slice index and sample inside it: 600 - 512 = 88 in the second slice.
    EXPECT_EQ (rig.control.seen[0], (std::pair<int, int> { 1, 88 }));
    EXPECT_EQ (rig.instrument.getNumPendingInput(), 0);
}

// Three rules for input: equal positions keep their list order, a follow-up is handled in the same
// sample before the next listed message, and input beyond the block is kept for a later call.
TEST (InstrumentSlicing, SameOffsetInListOrderFollowUpInTheSameSampleAndLaterInputKept)
{
    Rig rig;
    rig.control.supplyFollowUp = true;
    rig.control.followUpMessage = noteOn (70, 0);
    rig.instrument.addPendingInput (noteOn (61, 5));
    rig.instrument.addPendingInput (noteOn (62, 5));
    rig.instrument.addPendingInput (noteOn (63, 700));   // beyond this call: stays, 300 samples on
    zev::test::render (rig.instrument, 400);

    ASSERT_EQ (rig.control.seen.size(), 3u);   // 61, its follow-up, 62
    for (auto& s : rig.control.seen)
        EXPECT_EQ (s, (std::pair<int, int> { 0, 5 }));

    ASSERT_EQ (rig.instrument.getNumPendingInput(), 1);
    // The position is made relative to the next block: 700 - 400 = 300.
    EXPECT_EQ (rig.instrument.getPendingInput (0).samplePosition, 300);

    zev::test::render (rig.instrument, 400);
    ASSERT_EQ (rig.control.seen.size(), 4u);
    // The second block meets the kept note at its sample 300, so the wait has not shifted it.
    EXPECT_EQ (rig.control.seen[3].second, 300);
}

TEST (InstrumentSlicing, PendingInputIsCappedAndScaledByTheRateRatio)
{
    Rig rig;
    for (int i = 0; i < KQInstrument::kPendingInputCapacity; ++i)
        EXPECT_TRUE (rig.instrument.addPendingInput (noteOn (60, i)));
    // A full queue refuses the message and reports it, instead of dropping an older one.
    EXPECT_FALSE (rig.instrument.addPendingInput (noteOn (60, 0)));
    rig.instrument.clearPendingInput();

    rig.instrument.addPendingInput (noteOn (60, 441));
    rig.instrument.setRateRatio (48000.0f / 44100.0f);
    // Converts waiting positions to the new rate, so they keep their time: 441 samples at 44100 Hz
    // and 480 at 48000 Hz are both 10 ms.
    rig.instrument.scaleEventOffsets();
    EXPECT_EQ (rig.instrument.getPendingInput (0).samplePosition, 480);
}

TEST (InstrumentSlicing, ChannelCountsOtherThanOneOrTwoRenderNothing)
{
    Rig rig;
    rig.instrument.addPendingInput (noteOn (60, 0));
    juce::AudioBuffer<float> three (3, 64);
    three.clear();
    // A marker in the third channel. It must survive, which shows that the refused block is not
    // even cleared.
    three.setSample (2, 0, 0.5f);
    rig.instrument.renderBlock (three.getArrayOfWritePointers(), 3, 64);
    EXPECT_EQ (rig.control.translated, 0);
    EXPECT_EQ (three.getSample (2, 0), 0.5f);
}

//==============================================================================
TEST (InstrumentMidiOut, NotesGoOutAtTheirBlockSampleOnTheirStringChannel)
{
    Rig rig;
    // Notes made from this template belong to string 1, whose mapped channel is 7. The check for
    // status 0x90 below shows that the map is ignored until per-string channels are switched on.
    rig.control.templateEvent.voiceString = 1;
    rig.instrument.addPendingInput (noteOn (45, 600, 90));
    rig.instrument.addPendingInput (noteOff (45, 700));
    zev::test::render (rig.instrument, 1100);

    std::vector<std::pair<int, juce::MidiMessage>> out;
    for (const auto m : rig.instrument.getMidiOut())
        out.emplace_back (m.samplePosition, m.getMessage());
    ASSERT_EQ (out.size(), 2u);
    // The position counts from the start of the block, not of the slice, where it would be 88.
    EXPECT_EQ (out[0].first, 600);
    EXPECT_EQ (out[0].second.getRawData()[0], 0x90);
    EXPECT_EQ (out[0].second.getRawData()[1], 45);
    EXPECT_EQ (out[0].second.getRawData()[2], 90);
    EXPECT_EQ (out[1].first, 700);
    EXPECT_EQ (out[1].second.getRawData()[0], 0x80);   // channel 1 while per-string channels are off

    // Drops the two earlier messages, so that the loop below sees just the four new ones.
    rig.instrument.clearMidiOut();
    rig.instrument.setPerStringChannels (true);
    const int strings[] = { 0, 1, 2, 3 };
    const int expectedChannel[] = { 3, 7, 0, 15 };   // map 3, 7, -2 (none: 0), 20 (limited to 15)
    for (int s : strings)
    {
        auto e = zev::test::noteEvent (KQEventType::noteOn, 50);
        // Marks the note for copying to MIDI out; without the mark nothing would be sent.
        e.stringNote = true;
        e.voiceString = s;
        rig.instrument.dispatchEvent (e);
    }
    int i = 0;
    // JUCE counts channels from 1 and the map from 0, hence the subtraction.
    for (const auto m : rig.instrument.getMidiOut())
        EXPECT_EQ (m.getMessage().getChannel() - 1, expectedChannel[i++]);
    // Without this count the loop above would also pass with no output at all.
    EXPECT_EQ (i, 4);
}

TEST (InstrumentMidiOut, EmptyEventsAndUnmarkedNotesMakeNoCopy)
{
    Rig rig;
    KQInstrumentEvent none;
    // Ready but otherwise empty: being ready is not enough for an event to be copied.
    none.ready = true;
    rig.instrument.dispatchEvent (none);
    auto unmarked = zev::test::noteEvent (KQEventType::noteOn, 50);
    rig.instrument.dispatchEvent (unmarked);
    auto releaseAll = zev::test::noteEvent (KQEventType::releaseAll, 50);
    // Even with the mark a release of all notes stays inside, so the kind of event matters too.
    releaseAll.stringNote = true;
    rig.instrument.dispatchEvent (releaseAll);
    EXPECT_TRUE (rig.instrument.getMidiOut().isEmpty());
}

//==============================================================================
TEST (InstrumentTasks, FinishedTasksLeaveTheListAndOwnedOnesAreDeleted)
{
    Rig rig;
    int destroyed = 0;
    const double increment = 1.0;

    // Handed to the list as owned, so the list deletes it and the test must not.
    auto* owned = new CountingClock();
    owned->destroyed = &destroyed;
    CountingClock kept;
    kept.destroyed = &destroyed;
    CountingClock ramp;
    ramp.finishOnFire = false;

    ASSERT_TRUE (rig.instrument.addTask (owned, 10.0, 1.0, &increment, 0.0, false, true));    // fires at 10
    ASSERT_TRUE (rig.instrument.addTask (&kept, 20.0, 1.0, &increment, 0.0, false, false));   // fires at 20
    ASSERT_TRUE (rig.instrument.addTask (&ramp, 4.0, 1.0, &increment, 0.0, true, false));
    EXPECT_EQ (rig.instrument.getNumTasks(), 3);

    // Positions 1 to 15 pass the owned clock's time of 10 but not the other's 20.
    zev::test::render (rig.instrument, 15);
    EXPECT_EQ (destroyed, 1);
    // The object is gone by now; its former address serves as a key to look up and is not
    // followed.
    EXPECT_FALSE (rig.instrument.hasTask (owned));
    EXPECT_EQ (rig.instrument.getNumTasks(), 2);

    zev::test::render (rig.instrument, 10);
    EXPECT_EQ (kept.fired, 1);
    EXPECT_FALSE (kept.isRunning());
    EXPECT_EQ (destroyed, 1);   // not owned: stopped and unlinked only
    EXPECT_EQ (rig.instrument.getNumTasks(), 1);
    // The ramp is due at 0, 4, 8, 12, 16, 20 and 24 within these 25 samples.
    EXPECT_GE (ramp.fired, 6);

    // The ramp lives on the test's stack and is destroyed before the rig, so it has to leave the
    // list while it still exists.
    rig.instrument.removeTask (&ramp);
    rig.instrument.removeTask (&ramp);   // no longer listed: nothing
    EXPECT_EQ (rig.instrument.getNumTasks(), 0);
}

// Changes made from inside a firing must not upset the pass over the list that is under way.
TEST (InstrumentTasks, ATaskMayAddAndRemoveTasksWhileTheListTicks)
{
    Rig rig;
    int destroyed = 0;
    const double increment = 1.0;

    auto* self = new CountingClock();
    self->destroyed = &destroyed;
    // Returns unfinished from process, so the removal comes from the callback alone and not also
    // from the list's handling of finished tasks.
    self->finishOnFire = false;
    self->onFire = [&] { rig.instrument.removeTask (self); };   // removes and deletes itself

    CountingClock child;
    CountingClock parent;
    // Adds the child as an immediate task with a period of zero, so it fires once soon after the
    // parent does at sample 3.
    parent.onFire = [&] { rig.instrument.addTask (&child, 0.0, 1.0, &increment, 0.0, true, false); };

    rig.instrument.addTask (self, 2.0, 1.0, &increment, 0.0, false, true);
    rig.instrument.addTask (&parent, 3.0, 1.0, &increment, 0.0, false, false);
    zev::test::render (rig.instrument, 8);

    // Exactly one deletion: the list must not touch the task again once it has removed itself.
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (parent.fired, 1);
    EXPECT_EQ (child.fired, 1);
    EXPECT_EQ (rig.instrument.getNumTasks(), 0);
}

/** A task whose start, made by addTask under the list's lock, holds that lock until it is let go. */
struct HoldingClock : CountingClock
{
    // Atomic because two threads use them: the adding thread sets holding and waits for letGo,
    // while the test does the reverse.
    std::atomic<bool> holding { false }, letGo { false };

    void start (double periodMilliseconds, double beatsPerMillisecond, const double* inc, double startPosition,
                bool immediate, bool ownedByList) override
    {
        // Set before the wait, so the test knows that addTask has reached this point and has the
        // list's lock.
        holding = true;
        while (! letGo)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        CountingClock::start (periodMilliseconds, beatsPerMillisecond, inc, startPosition, immediate, ownedByList);
    }
};

// Plays two threads against each other: a helper thread sits inside addTask with the lock held
// while the test thread acts as the audio thread. If rendering, adding, removing or resetting
// waited for that lock, the test would hang, since the lock is released further down by the same
// thread.
TEST (InstrumentTasks, TheAudioThreadNeverWaitsForAnotherThreadsChangeOfTheList)
{
    Rig rig;
    const double increment = 1.0;
    CountingClock child, doomed, parent;
    doomed.finishOnFire = false;
    // Due after a single tick, but it is removed before the list ticks again, so it does not get
    // to fire.
    ASSERT_TRUE (rig.instrument.addTask (&doomed, 1.0, 1.0, &increment, 0.0, false, false));
    ASSERT_TRUE (rig.instrument.addTask (&parent, 1000.0, 1.0, &increment, 0.0, false, false));

    const auto holdTheList = [&] (HoldingClock& held)
    {
        std::thread message ([&] { rig.instrument.addTask (&held, 1000.0, 1.0, &increment, 0.0, false, false); });
        // Returns once the lock is known to be held, so the checks that follow do not depend on
        // how the threads are scheduled.
        while (! held.holding)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return message;
    };

    // While another thread holds the list, the audio thread renders without ticking the tasks, and its
    // changes wait in order; what it asks meanwhile follows its own changes.
    HoldingClock first;
    auto message = holdTheList (first);
    {
        // Marks this thread as the audio thread until the block ends. The lock is released and the
        // helper joined outside it.
        const KQPluginController::RealtimeScope audioThread;
        zev::test::render (rig.instrument, 16);
        EXPECT_EQ (parent.ticks, 0);
        // Accepted although the list is held: the change is queued, and true means it was taken.
        EXPECT_TRUE (rig.instrument.addTask (&child, 2.0, 1.0, &increment, 0.0, false, false));
        rig.instrument.removeTask (&doomed);
        // Queries take the queued changes into account, so the caller sees its own additions and
        // removals straight away.
        EXPECT_TRUE (rig.instrument.hasTask (&child));
        EXPECT_FALSE (rig.instrument.hasTask (&doomed));
        EXPECT_TRUE (rig.instrument.hasTask (&parent));
    }
    first.letGo = true;
    // The join makes sure the helper has left addTask and given up the lock before the next
    // render.
    message.join();
    zev::test::render (rig.instrument, 3);
    EXPECT_EQ (child.fired, 1);
    EXPECT_FALSE (rig.instrument.hasTask (&doomed));
    EXPECT_TRUE (rig.instrument.hasTask (&first));
    // Three and not nineteen: the 16 samples rendered while the list was held are not made up for.
    EXPECT_EQ (parent.ticks, 3);

    // A reset (the host stopped) while the list is held removes every task once the list is free.
    HoldingClock second;
    message = holdTheList (second);
    {
        const KQPluginController::RealtimeScope audioThread;
        // The reset must also wait, yet hasTask already answers as if the list were empty.
        rig.instrument.reset();
        EXPECT_FALSE (rig.instrument.hasTask (&parent));
    }
    second.letGo = true;
    message.join();
    zev::test::render (rig.instrument, 1);
    // This includes the second held clock, whose addition was under way when the reset was asked
    // for.
    EXPECT_EQ (rig.instrument.getNumTasks(), 0);
    EXPECT_FALSE (parent.isRunning());
}

// The clock to check is listed together with another single firing and a ramp, so that quiet runs
// are cut short by the nearest of three firing times.
TEST (InstrumentTasks, TasksFireAtTheirSampleWhileTheVoicesRenderRunsBetweenThem)
{
    // Between firings the ticks only count, so the voices render runs; every task must still fire at the
    // very sample it would reach when ticked one by one, across slices and with several tasks listed.
    struct Case { double period; double increment; int expectedTick; };
    // The expected tick is the first at or past the period. In the second case 0.09 / (2 / 44100)
    // = 1984.5 gives 1985; 513 and 1025 fall on the first sample of a slice.
    const Case cases[] = { { 700.0, 1.0, 700 }, { 45.0 * 0.002, 2.0 / 44100.0, 1985 }, { 513.0, 1.0, 513 },
                           { 1025.0, 1.0, 1025 } };
    for (const auto& c : cases)
    {
        Rig rig;
        CountingClock clock, early, ramp;
        int sampleAtFire = -1;
        // Reads the position at the moment of firing. A task fired late, after a whole run of
        // voices, would show another sample here.
        clock.onFire = [&] { sampleAtFire = rig.instrument.getSampleInSlice(); };
        ramp.finishOnFire = false;
        const double one = 1.0;
        ASSERT_TRUE (rig.instrument.addTask (&clock, c.period, 1.0, &c.increment, 0.0, false, false));
        ASSERT_TRUE (rig.instrument.addTask (&early, 100.0, 1.0, &one, 0.0, false, false));
        ASSERT_TRUE (rig.instrument.addTask (&ramp, 300.0, 1.0, &one, 0.0, false, false));

        zev::test::render (rig.instrument, 2100);
        EXPECT_EQ (clock.firedAtTick, c.expectedTick) << c.period;
        // Ticks count from 1 and samples from 0: tick 1985 is sample 1984, which is sample 448 of
        // the fourth slice.
        EXPECT_EQ (sampleAtFire, (c.expectedTick - 1) % KQInstrument::kMaxSliceSamples) << c.period;
        EXPECT_EQ (early.firedAtTick, 100);
        EXPECT_EQ (ramp.fired, 7);      // at 300, 600, ... 2100
        // Skipped and single ticks together must give one for each sample, with none lost or
        // doubled at the slice borders.
        EXPECT_EQ (ramp.ticks, 2100);
        rig.instrument.removeTask (&ramp);   // still listed, and it goes before the instrument
    }
}

TEST (InstrumentTasks, AddingAListedTaskAgainOnlyRestartsIt)
{
    Rig rig;
    int destroyed = 0;
    const double increment = 1.0;
    auto* owned = new CountingClock();
    owned->destroyed = &destroyed;

    rig.instrument.addTask (owned, 10.0, 1.0, &increment, 0.0, false, true);
    // Half the period passes, so a missing restart would show as a firing five samples too early.
    zev::test::render (rig.instrument, 5);
    rig.instrument.addTask (owned, 10.0, 1.0, &increment, 0.0, false, true);   // restarts at 0
    EXPECT_EQ (rig.instrument.getNumTasks(), 1);

    zev::test::render (rig.instrument, 9);
    // A second entry in the list would have ticked the clock twice per sample and fired it by now.
    EXPECT_EQ (destroyed, 0);
    zev::test::render (rig.instrument, 1);   // ticked once per sample: fires at the 10th after the restart
    EXPECT_EQ (destroyed, 1);                // and is deleted once
    EXPECT_EQ (rig.instrument.getNumTasks(), 0);
}

TEST (InstrumentTasks, ResetStopsEveryTaskAndReleasesEverything)
{
    Rig rig;
    int destroyed = 0;
    const double increment = 1.0;
    auto* owned = new CountingClock();
    owned->destroyed = &destroyed;
    CountingClock kept;
    // Neither task is near its time, so what follows is the work of the reset alone.
    rig.instrument.addTask (owned, 100.0, 1.0, &increment, 0.0, false, true);
    rig.instrument.addTask (&kept, 100.0, 1.0, &increment, 0.0, false, false);

    rig.instrument.reset();
    EXPECT_EQ (destroyed, 1);
    EXPECT_FALSE (kept.isRunning());
    EXPECT_EQ (rig.instrument.getNumTasks(), 0);
}

TEST (InstrumentTasks, AFullListRefusesTheTask)
{
    Rig rig;
    // The clocks stand still with a step of zero, so none can finish and free a place.
    const double increment = 0.0;
    std::vector<std::unique_ptr<CountingClock>> clocks;
    for (int i = 0; i < KQInstrument::kTaskCapacity; ++i)
    {
        clocks.push_back (std::make_unique<CountingClock>());
        ASSERT_TRUE (rig.instrument.addTask (clocks.back().get(), 1.0, 1.0, &increment, 0.0, false, false));
    }
    CountingClock extra;
    EXPECT_FALSE (rig.instrument.addTask (&extra, 1.0, 1.0, &increment, 0.0, false, false));
    // A refused task must not be left started, since nothing would tick or stop it.
    EXPECT_FALSE (extra.isRunning());
    // The clocks are destroyed before the rig, so the list has to let go of them here.
    rig.instrument.reset();
}

//==============================================================================
TEST (InstrumentSettings, VelocityTableFollowsTheSensitivity)
{
    KQInstrument instrument (2, 1024, nullptr, nullptr, nullptr);
    EXPECT_EQ (instrument.getVelocityGain (0), 0.0f);
    EXPECT_FLOAT_EQ (instrument.getVelocityGain (127), 1.0f);
    EXPECT_FLOAT_EQ (instrument.getVelocityGain (1), 1.0f / 127.0f);

    instrument.setVelocitySensitivity (0.0f);
    for (int v : { 1, 50, 127 })
        EXPECT_FLOAT_EQ (instrument.getVelocityGain (v), 1.0f);
    EXPECT_EQ (instrument.getVelocityGain (0), 0.0f);

    instrument.setVelocitySensitivity (0.5f);
    EXPECT_FLOAT_EQ (instrument.getVelocityGain (127), 1.0f);
    EXPECT_FLOAT_EQ (instrument.getVelocityGain (1), 0.5f + 0.5f / 127.0f);
    EXPECT_FLOAT_EQ (instrument.getVelocityGain (300), 1.0f);
}

TEST (InstrumentSettings, VoiceCountIsClampedAndLayerNamesFollowTheName)
{
    KQInstrument instrument (2, 1024, nullptr, nullptr, nullptr);
    instrument.setStreaming (false);
    EXPECT_EQ (instrument.getAudioModule().getNumAllocatedVoices(), 64);

    // Pairs of requested and resulting counts: the range is 2 to 256, and a count within it is
    // kept as it is.
    const std::pair<int, int> cases[] = { { 1, 2 }, { 1000, 256 }, { 100, 100 } };
    for (auto [asked, built] : cases)
    {
        instrument.setVoiceCount (asked);
        EXPECT_EQ (instrument.getVoiceCount(), built);
        EXPECT_EQ (instrument.getAudioModule().getNumAllocatedVoices(), built);
    }

    EXPECT_EQ (instrument.getName(), "unnamed");
    instrument.setName ("Bass");
    // Layer 0 has the plain name, and the higher layer tested here adds a suffix with its number.
    EXPECT_EQ (instrument.getDatabaseName (0), "Bass");
    EXPECT_EQ (instrument.getDatabaseName (2), "BassCom2");
    instrument.setExtraLayers (40);
    EXPECT_EQ (instrument.getExtraLayers(), KQInstrument::kMaxExtraLayers);
}

TEST (InstrumentSettings, TheHostIsReachedThroughThePlugInInterface)
{
    zev::test::StubHost host;
    KQInstrument instrument (2, 1024, nullptr, &host, nullptr);
    instrument.setStreaming (false);
    EXPECT_EQ (instrument.getHost(), &host);

    instrument.setVoiceCount (20);
    EXPECT_EQ (host.suspensions.load(), 1) << "a rebuild suspends the host it was built with";
    EXPECT_EQ (host.resumptions.load(), 1);
    EXPECT_FALSE (host.isSuspended());

    // The plug-in's own off-line render, which JUCE's flag does not show, makes streaming voices wait.
    zev::test::render (instrument, 64);
    // The answer is refreshed by a render, which is why each change of the host's flag is followed
    // by one before the check.
    EXPECT_FALSE (instrument.shouldWaitForDisk());
    host.offline = true;
    zev::test::render (instrument, 64);
    EXPECT_TRUE (instrument.shouldWaitForDisk());
    host.offline = false;
    zev::test::render (instrument, 64);
    EXPECT_FALSE (instrument.shouldWaitForDisk());
}

TEST (InstrumentSettings, AVoiceCountChangeFromInsideARenderWaitsForTheMessageThread)
{
    // Asks for a new voice count from inside translate, which the render calls while the voices
    // are in use. Rebuilding them at that point would pull them away under the render.
    struct Changer : DirectControlModule
    {
        void translate (KQInstrumentEvent& out, const UiMidiMessage& m) noexcept override
        {
            // The base class translates first, so the event is complete before the request is
            // made.
            DirectControlModule::translate (out, m);
            instrument->setVoiceCount (8);   // a controller assigned to "Max Voices"
        }
    } control;

    KQInstrument instrument (2, 1024, nullptr, nullptr, nullptr);
    instrument.setStreaming (false);
    control.instrument = &instrument;
    instrument.setControlModule (&control);
    instrument.addPendingInput (noteOn (60, 3));
    zev::test::render (instrument, 64);

    // The request is just noted: the 64 voices remain after the render too, until
    // applyDeferredVoiceCount runs.
    EXPECT_EQ (instrument.getAudioModule().getNumAllocatedVoices(), 64);
    EXPECT_TRUE (instrument.applyDeferredVoiceCount());
    EXPECT_EQ (instrument.getAudioModule().getNumAllocatedVoices(), 8);
    // The first call used up the request, so the second has nothing to do and says so.
    EXPECT_FALSE (instrument.applyDeferredVoiceCount());
}

TEST (InstrumentSettings, OutputFollowerRisesFastAndHoldsItsPeak)
{
    KQOutputFollower f;
    f.setSampleRate (44100.0f);
    for (int i = 0; i < 4410; ++i)   // 100 ms of full scale: ten attack times
        f.process (1.0f);
    EXPECT_GT (f.getLevel(), 0.99f);
    // While the level rises the peak moves along with it; they part when the signal falls.
    EXPECT_NEAR (f.getPeak(), f.getLevel(), 1e-6f);

    for (int i = 0; i < 441; ++i)   // 10 ms of silence
        f.process (0.0f);
    EXPECT_LT (f.getLevel(), 0.95f);
    // The level has dropped during the silence while the peak lags behind above it.
    EXPECT_GT (f.getPeak(), f.getLevel());
}

// processPair handles two channels over a run of samples and must leave the same state, to the
// last bit, as calling process for each sample.
TEST (InstrumentSettings, OutputFollowerOverARunMatchesItSampleBySample)
{
    // Bursts, decays and sign changes, so both branches and the falling flag are taken.
    juce::Random random (7);
    std::vector<float> signal (3000);
    // Runs of 300 samples alternate between noise from -1 to 1 and values of at most 0.006. The
    // fixed seed repeats the same signal each time.
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (i / 300) % 2 == 0 ? random.nextFloat() * 2.0f - 1.0f : 0.001f * (float) (i % 7);

    // Reversed, the ten runs swap places, so one channel is loud while the other is quiet and
    // mixed-up channels would show.
    std::vector<float> other (signal.rbegin(), signal.rend());

    KQOutputFollower one[2], run[2];
    for (auto* f : { &one[0], &one[1], &run[0], &run[1] })
        f->setSampleRate (48000.0f);
    // 517 does not divide 3000, so the last run has 415 samples, and the run borders fall inside
    // the bursts. State must carry over from one call to the next.
    for (size_t start = 0; start < signal.size(); start += 517)
    {
        const int n = (int) std::min<size_t> (517, signal.size() - start);
        for (int s = 0; s < n; ++s)
        {
            // process expects a magnitude, whereas processPair below is given the signed samples.
            one[0].process (std::abs (signal[start + (size_t) s]));
            one[1].process (std::abs (other[start + (size_t) s]));
        }
        KQOutputFollower::processPair (run[0], run[1], signal.data() + start, other.data() + start, n);
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ (run[c].getLevel(), one[c].getLevel()) << start;
            ASSERT_EQ (run[c].getPeak(), one[c].getPeak()) << start;
        }
    }
}
