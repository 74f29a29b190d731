// Load time and resident memory of the default sample library, in streaming and memory modes.
// The library is found through ZEV_DEFAULT_LIBRARY (the folder make_default_library.sh wrote); without it the
// benchmarks are skipped. Settings go to a temporary home, never to the user's own.

#include "bench/BenchHome.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "engine/SampleDatabase.h"
#include "engine/SampleLibraryWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
double residentMB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0.0;
}

bool pointSettingsAt (const juce::File& library)
{
    static const zev::bench::BenchHome home ("zev-bench-home");
    home.useLibrary (library);
    const auto app = juce::String (getAppInfo().getProductCode());
    return readConfigValue ("inst", app, "InstDir").toString() == library.getFullPathName();
}

struct Streaming final : KQSampleLoadClient
{
    explicit Streaming (bool s) : streaming (s) {}
    bool isStreaming() const override { return streaming; }
    bool streaming;
};

void loadDefaultLibrary (benchmark::State& state, bool streaming)
{
    const auto library = zev::test::defaultLibraryFromEnvironment();
    if (library == juce::File())
    {
        state.SkipWithError ("skipped: ZEV_DEFAULT_LIBRARY does not name a default library");
        return;
    }
    if (! pointSettingsAt (library))
    {
        state.SkipWithError ("cannot write the temporary settings");
        return;
    }

    const auto path = descriptionFileFor (library, "ZEVFg").getFullPathName();
    const int blockFrames = (int) state.range (0);
    Streaming client (streaming);
    // Freed memory stays with the allocator, so the growth shows in the first load; the process's resident
    // size while the library is loaded is reported too.
    double audioMB = 0.0, residentGrowthMB = 0.0, residentLoadedMB = 0.0;
    for (auto _ : state)
    {
        KQSampleDatabase db;
        const double before = residentMB();
        const int result = db.loadInstrument (path, "ZEVFg", blockFrames, &client, {});
        state.PauseTiming();
        if (result != kqload::ok)
        {
            state.SkipWithError (("load failed: " + db.getLastLoadMessage()).toRawUTF8());
            break;
        }
        audioMB = sampleMemoryMB();
        residentLoadedMB = residentMB();
        residentGrowthMB = std::max (residentGrowthMB, residentLoadedMB - before);
        db.releaseInstrument ("ZEVFg");
        state.ResumeTiming();
    }
    state.counters["audio_MB"] = audioMB;
    state.counters["growth_MB"] = residentGrowthMB;
    state.counters["resident_MB"] = residentLoadedMB;
}

void BM_DefaultLibraryStreaming (benchmark::State& state) { loadDefaultLibrary (state, true); }
void BM_DefaultLibraryMemory (benchmark::State& state) { loadDefaultLibrary (state, false); }
} // namespace

/** A description of `range(0)` groups, each with a cycle group: the tables the load looks entries up in
    must make its cost linear in the description's size. */
void BM_LargeDescriptionTables (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto folder = juce::File::createTempFile ("zev-bench-tables");
    folder.createDirectory();
    KQDescription d;
    d.dbName = "Tables";
    for (int i = 0; i < count; ++i)
    {
        d.groups.push_back ({ i + 1, "G" + juce::String (i) });
        d.cycleGroups.push_back ({ 1, i + 1, 40, 0 });
    }
    const auto file = descriptionFileFor (folder, "Tables");
    if (! writeDescriptionFile (file, *d.toXml()))
    {
        state.SkipWithError ("cannot write the description");
        return;
    }
    for (auto _ : state)
    {
        KQSampleDatabase db;
        if (db.loadInstrument (file.getFullPathName(), "Tables", 1024, nullptr, {}) != kqload::ok)
        {
            state.SkipWithError ("the description did not load");
            break;
        }
        db.releaseInstrument ("Tables");
    }
    folder.deleteRecursively();
}

BENCHMARK (BM_DefaultLibraryStreaming)->Arg (8192)->Arg (16384)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_DefaultLibraryMemory)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_LargeDescriptionTables)->Arg (20000)->Arg (200000)->Unit (benchmark::kMillisecond)->Iterations (2);
