// A soak run: three instruments share one streaming library and the process's disk thread, each rendered
// in real time on an audio thread of its own with up to 256 voices, while the message thread rebuilds one
// instrument's voices. No block may arrive late and the audio threads must not allocate once running.
// The run lasts a few seconds; ZEV_SOAK_SECONDS makes it longer (60 for the full run).

#include "engine/KQInstrument.h"
#include "tests/engine/instrument_test_fixtures.h"
#include "tests/support/AllocationGuard.h"
#include "tests/engine/StubHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

using zev::test::noteEvent;
using zev::test::StubHost;
using zev::test::TestLibrary;

namespace
{
using Clock = std::chrono::steady_clock;

double soakSeconds()
{
    if (const char* s = std::getenv ("ZEV_SOAK_SECONDS"))
        if (const double v = std::atof (s); v > 0.0)
            return v;
    return 3.0;
}

constexpr int kBlockFrames = 4096;     // small (85 ms of look-ahead at 48 kHz): rides out a busy machine's stalls
constexpr int kHostBlock = 512;
constexpr float kRate = 48000.0f;
constexpr int kLowNote = 40, kNoteCount = 30;
// ThreadSanitizer makes every thread several times slower, the disk thread's reads and conversions too: there
// the instruments play an eighth of the voices, so the disk thread keeps up with what they ask of it in real
// time as it does in a plain build, and the races the run is for still have every thread to meet on.
#if defined(__SANITIZE_THREAD__)
constexpr int kVoiceScale = 8;
#else
constexpr int kVoiceScale = 1;
#endif

struct AudioThread
{
    KQInstrument* instrument = nullptr;
    StubHost* processor = nullptr;
    std::uint32_t seed = 1;
    int notesPerBlock = 4;

    std::atomic<long> allocations { 0 };
    std::atomic<long> blocks { 0 };
    std::atomic<int> peakVoices { 0 };

    void run (const std::atomic<bool>& stop, Clock::time_point steadyFrom)
    {
        juce::AudioBuffer<float> buffer (2, kHostBlock);
        std::minstd_rand rng (seed);
        std::array<int, kNoteCount> held {};
        const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (kHostBlock / (double) kRate));
        auto deadline = Clock::now();

        while (! stop.load())
        {
            const bool steady = Clock::now() >= steadyFrom;
            {
                const juce::ScopedLock callback (processor->getCallbackLock());
                if (! processor->isSuspended())
                {
                    zev::test::AllocationGuard guard;
                    // The first blocks fill the voices, sixteen notes a block (a chord of hundreds of notes at
                    // one instant is no bass line); then notes keep turning over, steals included.
                    const int fill = std::min (16, instrument->getVoiceCount() - (int) blocks.load() * 16);
                    for (int n = 0; n < fill; ++n)
                    {
                        auto e = noteEvent (KQEventType::noteOn, kLowNote + n % kNoteCount, 59, 90);
                        instrument->dispatchEvent (e);
                    }
                    for (int n = 0; n < notesPerBlock; ++n)
                    {
                        const int k = (int) (rng() % kNoteCount);
                        auto on = noteEvent (held[(size_t) k] > 0 ? KQEventType::noteOff : KQEventType::noteOn,
                                             kLowNote + k, 59, 40 + (int) (rng() % 87));
                        held[(size_t) k] = held[(size_t) k] > 0 ? 0 : 1;
                        instrument->dispatchEvent (on);
                        // Chords on top: restarts of sounding notes pile voices up towards the limit.
                        auto extra = noteEvent (KQEventType::noteOn, kLowNote + (int) (rng() % kNoteCount), 59, 100);
                        instrument->dispatchEvent (extra);
                    }
                    instrument->renderBlock (buffer.getArrayOfWritePointers(), 2, kHostBlock);
                    if (steady)
                        allocations += guard.count();
                    peakVoices = std::max (peakVoices.load(), instrument->getActiveVoiceCount());
                    ++blocks;
                }
            }
            // A host that falls behind drops time rather than rendering faster to catch up.
            deadline = std::max (deadline + period, Clock::now());
            std::this_thread::sleep_until (deadline);
        }
    }
};

TEST (StreamSoak, ThreeInstrumentsStreamWithoutLateBlocksOrAllocation)
{
    std::vector<int> notes;
    for (int i = 0; i < kNoteCount; ++i)
        notes.push_back (kLowNote + i);
    // Two seconds of stereo per note, looping over most of it, so voices sound until released or stolen.
    TestLibrary library ({ { "Soak", notes, {}, 59, "Sustain", 96000, 2, 2, 8000, 90000 } }, kBlockFrames, true);
    auto& disk = KQDiskThread::forDatabase (library.db);

    const int voiceCounts[3] { 256 / kVoiceScale, 160 / kVoiceScale, 96 / kVoiceScale };
    std::array<StubHost, 3> processors;
    std::array<std::unique_ptr<KQInstrument>, 3> instruments;
    std::array<AudioThread, 3> audio;
    for (int i = 0; i < 3; ++i)
    {
        instruments[(size_t) i] = std::make_unique<KQInstrument> (2, kBlockFrames, &library.db, &processors[(size_t) i], nullptr);
        auto& inst = *instruments[(size_t) i];
        inst.setSampleRate (kRate);
        inst.setName ("Soak");
        inst.setStreaming (true);
        inst.setVoiceCount (voiceCounts[i]);
        disk.addInstrument (&inst);
        audio[(size_t) i].instrument = &inst;
        audio[(size_t) i].processor = &processors[(size_t) i];
        audio[(size_t) i].seed = 17u + (std::uint32_t) i;
        audio[(size_t) i].notesPerBlock = 6 - i;
    }

    const double seconds = soakSeconds();
    std::atomic<bool> stop { false };
    const auto start = Clock::now();
    const auto steadyFrom = start + std::chrono::milliseconds (300);
    std::vector<std::thread> threads;
    for (auto& a : audio)
        threads.emplace_back ([&a, &stop, steadyFrom] { a.run (stop, steadyFrom); });

    // The message thread meanwhile rebuilds the third instrument's voices, as a voice-count change does: its
    // host suspends it, the disk thread is kept away from it alone, and the other instruments keep streaming.
    int rebuilds = 0;
    const auto end = start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    while (Clock::now() < end)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (700));
        processors[2].suspendProcessing (true);
        {
            const KQDiskThread::ScopedExclusion keepOut (&disk, instruments[2].get());
            instruments[2]->rebuildVoices();
        }
        processors[2].suspendProcessing (false);
        ++rebuilds;
    }
    stop = true;
    for (auto& t : threads)
        t.join();

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (instruments[(size_t) i]->getLateStreamBlocks(), 0) << "stream blocks arrived late";
        EXPECT_EQ (audio[(size_t) i].allocations.load(), 0) << "the audio thread allocated in steady state";
        EXPECT_GT (audio[(size_t) i].blocks.load(), 20);   // it ran; the pace itself is the bench's business
    }
    EXPECT_GE (audio[0].peakVoices.load(), 200 / kVoiceScale);
    EXPECT_GT (disk.getPassCount(), 0);

    for (auto& inst : instruments)
        disk.removeInstrument (inst.get());
    instruments = {};
}
} // namespace
