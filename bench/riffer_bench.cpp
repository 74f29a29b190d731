// The riff model's base costs, on which the MIDI generator's speed rests: inserting 10,000 notes into one
// riff (string choice, both lanes, the chain relinked around each note), and querying every tick of a
// 256-measure riff (the note under the tick on each string lane and the value of a curved controller lane).
// No targets; the figures are reported.

#include "bench/BenchHome.h"
#include "riffer/ZUNRiffer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kMeasures = 256;

/** A riff of `count` notes at seeded random places over 256 measures. */
void fillRiff (ZUNRiffer& riffer, int count, juce::Random& random)
{
    auto& content = riffer.getContent();
    content.setMeasureCount (kMeasures);
    const int length = content.getLengthInTicks();
    for (int i = 0; i < count; ++i)
    {
        const int tick = random.nextInt (length);
        auto note = content.makeNoteForPitchIndex (riffer, tick, 90, 2 + random.nextInt (36));
        if (note == nullptr)
            continue;
        note->end = tick + 60 + random.nextInt (480);
        note->buildMidiMessages();
        content.addNote (note);
        content.relinkStringNotes ({ note->begin - 1, note->end + 1 });
    }
}

void BM_InsertNotes (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riffer-bench");
    const int count = (int) state.range (0);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto riffer = std::make_unique<ZUNRiffer>();
        juce::Random random (7);
        state.ResumeTiming();

        fillRiff (*riffer, count, random);
        benchmark::DoNotOptimize (riffer->getContent().getLane (42).size());

        state.PauseTiming();
        riffer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_InsertNotes)->Arg (10000)->Unit (benchmark::kMillisecond);

void BM_QueryEveryTick (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riffer-bench");
    ZUNRiffer riffer;
    juce::Random random (11);
    fillRiff (riffer, 4000, random);
    auto& content = riffer.getContent();
    auto* mod = content.getControllerLane (2);
    for (int m = 0; m < kMeasures; ++m)
        mod->insertPoint (riffer.makeControlPoint (2, m * 1920, (float) random.nextInt (128), m % 2));

    const int length = content.getLengthInTicks();
    for (auto _ : state)
    {
        long sum = 0;
        for (int t = 0; t < length; ++t)
        {
            for (int s = 0; s < kRiffStringCount; ++s)
                sum += content.findNoteAt (kRiffFirstStringLane + s, t) != nullptr ? 1 : 0;
            sum += mod->valueAt (t);
        }
        benchmark::DoNotOptimize (sum);
    }
    state.counters["ns_per_tick"] = benchmark::Counter ((double) length, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_QueryEveryTick)->Unit (benchmark::kMillisecond);
} // namespace
