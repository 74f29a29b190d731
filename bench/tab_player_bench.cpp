// The tab player's cost on the audio thread: one 512-sample block at 48 kHz while it plays dense sixteenths on
// two strings, each note bent, at 120 BPM (a bend step every few samples). Target: under 1 % of the block's
// 10.7 ms, that is 107 us.

#include "tab/KQTabPlayRun.h"

#include <benchmark/benchmark.h>

namespace
{
std::unique_ptr<TabSong> denseBends()
{
    auto song = std::make_unique<TabSong>();
    song->tempo = 120;
    TabTrack track;
    for (int s = 1; s <= 4; ++s)
        track.strings.push_back ({ s, 43 - 5 * (s - 1) });
    for (int m = 0; m < 8; ++m)
    {
        TabMeasure measure;
        measure.header.timeSignature.denominator.value = 4;
        for (int b = 0; b < 16; ++b)
        {
            TabBeat beat;
            beat.voices.resize (2);
            beat.voices[0].duration.value = 16;
            for (int s : { 1, 4 })
            {
                TabNote n;
                n.string = s;
                n.fret = (b + m) % 12;
                n.effect.bend = true;
                n.effect.bendPoints = { { 0, 0 }, { 600, 4 }, { 1200, 2 } };
                beat.voices[0].notes.push_back (n);
            }
            measure.beats.push_back (beat);
        }
        song->measureHeaders.push_back (measure.header);
        track.measures.push_back (measure);
    }
    song->tracks.push_back (track);
    return song;
}

void BM_TabPlayerBlockOfDenseBends (benchmark::State& state)
{
    KQTabPlayRun run;
    run.getPlayer().setSong (denseBends());
    KQTabPlayRun::Options options;
    options.loop = true;
    run.begin (options);
    for (auto _ : state)
    {
        if (! run.advance (512))
            run.begin (options);
        if (run.getEvents().size() > 500000)
            run.clearEvents();
    }
    state.counters["block_us_target"] = 107.0;
}
BENCHMARK (BM_TabPlayerBlockOfDenseBends)->Unit (benchmark::kMicrosecond);
} // namespace
