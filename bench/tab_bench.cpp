// Reading Guitar Pro files into the tab song, from bytes in memory (the file read itself is left out):
// the largest song of the test corpus, and a generated 20-track, 300-bar Guitar Pro 5 song of eighth notes.
// Target for the generated song: under 100 ms.

#include "tab/readers/KQTabFileReading.h"
#include "tests/support/GuitarProWriter.h"

#include <benchmark/benchmark.h>

namespace
{
void readBytes (benchmark::State& state, const std::vector<juce::uint8>& bytes)
{
    if (bytes.empty())
    {
        state.SkipWithError ("no input");
        return;
    }
    for (auto _ : state)
    {
        TabSong song;
        juce::String error;
        if (! KQTabFileReading::readGuitarPro (bytes.data(), bytes.size(), song, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        benchmark::DoNotOptimize (song.tracks.data());
    }
    state.counters["bytes"] = (double) bytes.size();
}

void largestCorpusSong (benchmark::State& state)
{
    const auto corpus = juce::File (ZEV_SOURCE_DIR).getParentDirectory().getChildFile ("shared/testdata/gp");
    juce::File largest;
    for (const auto* pattern : { "*.gp3", "*.gp4", "*.gp5" })
        for (const auto& f : corpus.findChildFiles (juce::File::findFiles, true, pattern))
            if (f.getSize() > largest.getSize())
                largest = f;

    juce::MemoryBlock data;
    largest.loadFileAsData (data);
    const auto* p = static_cast<const juce::uint8*> (data.getData());
    state.SetLabel (largest.getFileName().toStdString());
    readBytes (state, { p, p + data.getSize() });
}

void generatedTwentyTracks (benchmark::State& state)
{
    zev::test::GpSong song;
    song.measures = 300;
    song.tracks.assign (20, {});
    song.beats = [] (int measure, int track)
    {
        std::vector<zev::test::GpBeat> beats;
        for (int b = 0; b < 8; ++b)
            beats.push_back ({ 1, { { 1 + (b + track) % 4, (measure + b) % 12 }, { 1 + (b + track + 2) % 4, b } } });
        return beats;
    };
    readBytes (state, zev::test::writeGuitarPro (song));
}
} // namespace

BENCHMARK (largestCorpusSong)->Unit (benchmark::kMillisecond);
BENCHMARK (generatedTwentyTracks)->Unit (benchmark::kMillisecond);
