// Tab import speeds: the GPX decompressor's throughput on the largest corpus container (target: at least
// 20 MB/s of decompressed image), reading our default tab as a new instance does, and a new plug-in instance
// built with and without that tab in place (target: under 20 ms more with the tab).

#include "bench/BenchHome.h"
#include "core/Zev2AudioProcessor.h"
#include "core/base/LocalAppInfo.h"
#include "platform/Folders.h"
#include "tab/readers/KQGPXReader.h"
#include "tab/readers/KQTabFileReading.h"
#include "tools/tabgen/DefaultTab.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
const zev::bench::BenchHome& home()
{
    static const zev::bench::BenchHome h ("zev-bench-tab");
    return h;
}

juce::File defaultTabFile()
{
    home();
    return zev::platform::childOf (juce::File (getAppInfo().getTabFolder()), { zev::tabgen::kDefaultTabName });
}

void BM_GpxDecompress (benchmark::State& state)
{
    const auto file = juce::File (ZEV_BENCH_GP_TESTDATA).getChildFile ("conversion/full-song.gpx");
    juce::MemoryBlock container;
    if (! file.loadFileAsData (container))
    {
        state.SkipWithError ("no GPX corpus file");
        return;
    }
    size_t produced = 0;
    for (auto _ : state)
    {
        KQGPXReader reader (true);
        reader.setInput (static_cast<const char*> (container.getData()) + 4, container.getSize() - 4);
        std::vector<std::uint8_t> image;
        juce::String error;
        benchmark::DoNotOptimize (reader.decompressBcfz (image, error));
        produced += image.size();
    }
    state.SetBytesProcessed ((std::int64_t) produced);
}
BENCHMARK (BM_GpxDecompress)->Unit (benchmark::kMillisecond);

void BM_ReadDefaultTab (benchmark::State& state)
{
    const auto file = defaultTabFile();
    if (! file.getParentDirectory().createDirectory() || ! zev::tabgen::writeDefaultTab (file))
    {
        state.SkipWithError ("cannot write the default tab");
        return;
    }
    for (auto _ : state)
    {
        TabSong song;
        juce::String error;
        if (! KQTabFileReading::readTabFile (file, song, error))
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
        benchmark::DoNotOptimize (song.tracks.data());
    }
}
BENCHMARK (BM_ReadDefaultTab)->Unit (benchmark::kMillisecond);

/** A new instance, without (0) and with (1) the default tab in its tab folder. */
void BM_NewInstanceWithDefaultTab (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;   // shut down before the program's statics go
    const auto file = defaultTabFile();
    file.getParentDirectory().createDirectory();
    if (state.range (0) == 1)
        zev::tabgen::writeDefaultTab (file);
    else
        file.deleteFile();
    for (auto _ : state)
    {
        auto processor = std::make_unique<Zev2AudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_NewInstanceWithDefaultTab)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (20);
} // namespace
