// The audio thread in steady state: playing, stealing, releasing, control tasks and MIDI out allocate nothing,
// with memory voices and with streaming voices served by the disk thread, directly and through the rate
// converter; and the output stays finite.

#include "dsp/RateConverter.h"
#include "engine/KQDiskThread.h"
#include "engine/KQInstrument.h"
#include "tests/engine/instrument_test_fixtures.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using zev::test::AllocationGuard;
using zev::test::DirectControlModule;
using zev::test::noteOff;
using zev::test::noteOn;
using zev::test::TestLibrary;

namespace
{
// A control task that plays a string note from inside the instrument's own processing each time it
// fires. fired goes up before it is used, so the notes run 41, 42, 43, 44, 40 and round again. The
// instrument pointer has to be set before the task is added, as process uses it unchecked.
struct Repeater final : KQClock
{
    KQInstrument* instrument = nullptr;
    int fired = 0;

    bool process() override
    {
        ++fired;
        phase += 1.0;
        auto e = zev::test::noteEvent (KQEventType::noteOn, 40 + fired % 5);
        e.stringNote = true;
        instrument->dispatchEvent (e);
        return false;
    }
};

// Both databases cover notes 40 to 44, the same five that queueInput and Repeater play, so every
// note finds a sample.
const std::vector<TestLibrary::Database> kLibrary {
    { "Bass", { 40, 41, 42, 43, 44 }, {}, 59, "Sustain", 20000 },
    { "BassCom1", { 40, 41, 42, 43, 44 }, {}, 59, "Sustain", 20000, 2, 1, 2000, 15000 },
};

/** Queues a busy block of input: more notes than voices, so that voices are stolen, and note offs. */
void queueInput (KQInstrument& instrument, int block, int length)
{
    // The modulo keeps each offset inside the block. In short blocks it also mixes up the order:
    // with length 64 and k = 5, the note on falls at 185 % 64 = 57 and its note off at 276 % 64 =
    // 20.
    for (int k = 0; k < 6; ++k)
    {
        const int note = 40 + (block + k) % 5;
        instrument.addPendingInput (noteOn (note, (k * 37) % length, 90 + k));
        if (k % 2 == 1)
            instrument.addPendingInput (noteOff (note, (k * 53 + 11) % length));
    }
}

struct Run
{
    long allocations = 0;
    bool finite = true;
    double energy = 0.0;
};

Run play (KQInstrument& instrument, int blocks, KQRateConverter* converter = nullptr)
{
    DirectControlModule control;
    instrument.setControlModule (&control);
    Repeater repeater;
    repeater.instrument = &instrument;
    // The task is given a pointer to this value, so it has to live until removeTask below.
    const double increment = 1.0;
    instrument.addTask (&repeater, 700.0, 1.0, &increment, 0.0, false, false);

    const int sizes[] = { 512, 480, 1100, 64, 333 };
    // Sized for the longest block and allocated outside the guard, so the buffer itself is never
    // counted.
    juce::AudioBuffer<float> buffer (2, 1100);
    Run run;

    for (int b = 0; b < blocks; ++b)
    {
        const int n = sizes[b % 5];
        // Twenty blocks are four rounds of the five sizes, so every length has been rendered
        // before allocations count.
        const bool guarded = b >= 20;   // the first blocks warm up
        AllocationGuard guard;

        instrument.clearMidiOut();
        queueInput (instrument, b, n);
        if (converter != nullptr)
        {
            // The view refers to the buffer's own memory, so the converter writes straight into
            // the samples examined below.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            converter->process (view);
        }
        else
        {
            instrument.renderBlock (buffer.getArrayOfWritePointers(), 2, n);
        }

        // Read before the samples are examined, so the count covers just the queueing and
        // rendering of this block.
        if (guarded)
            run.allocations += guard.count();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = buffer.getSample (ch, i);
                run.finite = run.finite && std::isfinite (x);
                run.energy += (double) x * x;
            }
    }

    // The repeater and the control module live on this function's stack, so the instrument must
    // let go of both before it returns.
    instrument.removeTask (&repeater);
    instrument.setControlModule (nullptr);
    // Shows that the control task really ran; otherwise a count of zero would say nothing about
    // it.
    EXPECT_GT (repeater.fired, 10);
    return run;
}

void prepare (KQInstrument& instrument, bool streaming)
{
    instrument.setStreaming (streaming);
    instrument.setName ("Bass");
    instrument.setExtraLayers (1);
    instrument.setVoiceCount (8);
}
} // namespace

TEST (ModuleRealtime, MemoryVoicesAllocateNothingOnTheAudioThread)
{
    TestLibrary library (kLibrary);
    KQInstrument instrument (2, 1024, &library.db, nullptr, nullptr);
    prepare (instrument, false);

    const auto run = play (instrument, 300);
    EXPECT_EQ (run.allocations, 0);
    EXPECT_TRUE (run.finite);
    EXPECT_GT (run.energy, 1.0);
}

TEST (ModuleRealtime, StreamingVoicesAllocateNothingOnTheAudioThread)
{
    TestLibrary library (kLibrary, 256, true);
    KQInstrument instrument (2, 256, &library.db, nullptr, nullptr);
    prepare (instrument, true);
    auto& disk = KQDiskThread::forDatabase (library.db);
    disk.addInstrument (&instrument);

    const auto run = play (instrument, 300);
    // Taken off the disk thread before the instrument is destroyed at the end of the test, since
    // the thread would otherwise keep serving it.
    disk.removeInstrument (&instrument);
    EXPECT_EQ (run.allocations, 0);
    EXPECT_TRUE (run.finite);
    EXPECT_GT (run.energy, 1.0);
}

TEST (ModuleRealtime, ThroughTheRateConverterToo)
{
    TestLibrary library (kLibrary);
    KQInstrument instrument (2, 1024, &library.db, nullptr, nullptr);
    prepare (instrument, false);

    for (int hostRate : { 96000, 88200, 32000 })
    {
        KQRateConverter converter (hostRate, instrument);
        const auto run = play (instrument, 200, &converter);
        EXPECT_EQ (run.allocations, 0) << hostRate;
        EXPECT_TRUE (run.finite) << hostRate;
        // The same instrument serves all three rates, so its voices are stopped before the next
        // converter starts.
        instrument.stopAllVoices();
    }
}
