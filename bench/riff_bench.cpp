// The riff's MIDI after an edit and the riff player on the audio thread.
//
// BM_RiffRebuildAfterOneNoteEdit: a 64-measure riff of 2,000 notes; one note's velocity changes and the tone
// notes are rendered again and handed to the player (what the generator thread does after an edit). Target:
// well under 100 ms, so that an edit is heard within 100 ms (the thread looks every 5 ms).
// BM_RiffPlayerFreeRunningBlock, BM_RiffPlayerHostBlock: the audio thread's cost of a playing riff per block
// of 512 samples at 48 kHz and 120 bpm (resync, clock ticks or the host's block render).

#include "riffer/ZUNRiffer.h"

#include <benchmark/benchmark.h>

namespace
{
struct NullOutput final : KQRiffOutput
{
    bool addPlayerTask (KQClock& player, const double* increment) noexcept override
    {
        player.start (1.0, 1.0 / kRiffTicksPerQuarter, increment, 0.0, true, false);
        task = &player;
        return true;
    }
    void removePlayerTask (KQClock& player) noexcept override
    {
        player.stop();
        task = nullptr;
    }
    void sendRiffMessage (const UiMidiMessage& m) noexcept override { sent += m.data1; }
    void releaseRiffNotes() noexcept override {}
    void resetCycleCounters() noexcept override {}
    int getSampleInSlice() const noexcept override { return 0; }

    KQClock* task = nullptr;
    long sent = 0;
};

/** 2,000 notes over 64 measures of 4/4 on all four strings. */
std::vector<std::shared_ptr<KQRiffToneNote>> fill (ZUNRiffer& riffer)
{
    riffer.setGeneratorHeld (true);
    riffer.getContent().setMeasureCount (64);
    riffer.contentChanged();
    std::vector<std::shared_ptr<KQRiffToneNote>> notes;
    const int length = 64 * 1920;
    for (int i = 0; i < 2000; ++i)
    {
        const int begin = (int) ((long) i * length / 2000);
        auto note = riffer.makeToneNote (begin, 60 + i % 60, i % 4, (i * 7) % 12);
        note->end = begin + 50;
        note->articulation = i % 5 == 4 ? 3 : 0;
        note->buildMidiMessages();
        if (riffer.getContent().addNote (note))
            notes.push_back (note);
    }
    riffer.servePart (RiffPart::everything);
    riffer.getPlayer().applyPendingChanges();
    return notes;
}
} // namespace

static void BM_RiffRebuildAfterOneNoteEdit (benchmark::State& state)
{
    ZUNRiffer riffer;
    auto notes = fill (riffer);
    auto& player = riffer.getPlayer();
    int i = 0;
    for (auto _ : state)
    {
        notes[(size_t) (i++ % (int) notes.size())]->velocity ^= 1;
        riffer.servePart (RiffPart::toneNotes);
        player.applyPendingChanges();
        player.releaseRetired();
    }
    state.counters["notes"] = (double) notes.size();
}
BENCHMARK (BM_RiffRebuildAfterOneNoteEdit)->Unit (benchmark::kMillisecond);

static void BM_RiffPlayerFreeRunningBlock (benchmark::State& state)
{
    ZUNRiffer riffer;
    fill (riffer);
    auto& player = riffer.getPlayer();
    NullOutput out;
    player.setOutput (&out);
    player.clock.rate = 48000;
    player.clock.updateTempo (120.0f);
    player.setLoopRange (0, 64 * 1920);
    player.setLoopEnabled (true);
    player.requestPlay();
    for (auto _ : state)
    {
        player.resyncPlayer();
        for (int s = 0; s < 512; ++s)
            if (out.task != nullptr)
                out.task->tick();
    }
    benchmark::DoNotOptimize (out.sent);
    player.setOutput (nullptr);
}
BENCHMARK (BM_RiffPlayerFreeRunningBlock)->Unit (benchmark::kMicrosecond);

static void BM_RiffPlayerHostBlock (benchmark::State& state)
{
    ZUNRiffer riffer;
    fill (riffer);
    auto& player = riffer.getPlayer();
    NullOutput out;
    player.setOutput (&out);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const double bps = 120.0 / 60.0 / 48000.0;
    const double ticksPerBlock = 512 * bps * kRiffTicksPerQuarter;
    double tick = 0.0;
    player.startWithHost (0);
    for (auto _ : state)
    {
        midi.clear();
        player.renderNextBlock (midi, tick, tick + ticksPerBlock, bps);
        player.resyncPlayer();
        tick += ticksPerBlock;
        if (tick >= 64 * 1920)
        {
            tick = 0.0;
            player.seekForHost (0);
        }
    }
    player.stopWithHost();
    player.setOutput (nullptr);
}
BENCHMARK (BM_RiffPlayerHostBlock)->Unit (benchmark::kMicrosecond);
