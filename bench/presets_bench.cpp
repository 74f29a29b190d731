// Scanning a global preset tree of 1,000 presets, each a whole plug-in state as the parameter list writes
// it, in 20 folders: the scan reads each file's outer element only. One iteration is one full rescan of
// the tree (the files stay in the system's cache after the first). Target: under 1 s.

#include "bench/BenchHome.h"
#include "core/StateTree.h"
#include "core/ZUNParameterList.h"
#include "presets/KQPresetManager.h"
#include "presets/PresetFiles.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
constexpr int kFolders = 20;

/** The manager's plug-in side: only the root setting is asked for while scanning. */
struct ScanOwner final : KQPresetOwner
{
    juce::String root;
    juce::String readPresetSetting (const juce::String&) override { return root; }
    void writePresetSetting (const juce::String&, const juce::String&) override {}
    bool readState (const juce::XmlElement&) override { return false; }
    std::unique_ptr<juce::XmlElement> writeState() override { return nullptr; }
    bool loadFxPreset (const juce::File&, int) override { return false; }
    bool saveFxPreset (const juce::File&, int, const juce::String&, const juce::String&) override { return false; }
    KQRiffPresetFiles* getRiffPresetFiles() override { return nullptr; }
};

/** Writes `count` global presets under `root` through the preset writer; false when one fails. */
bool writeTree (const juce::File& root, int count)
{
    ZUNParameterList list (nullptr, nullptr, nullptr,
                           { [] (const juce::String&) { return juce::String ("KeyNotFound"); },
                             [] (const juce::String&, const juce::String&) {} });
    auto state = zev::state::writeState (list, nullptr);
    for (int i = 0; i < count; ++i)
    {
        const auto folder = root.getChildFile ("Folder " + juce::String (i % kFolders).paddedLeft ('0', 2));
        if (! folder.createDirectory())
            return false;
        state->setAttribute ("Name", "Preset " + juce::String (i));
        state->setAttribute ("Author", "Bench");
        state->setAttribute ("Category", "Jazz");
        state->setAttribute ("Type", "Lead");
        state->setAttribute ("Rating", i % 6);
        if (! zev::presets::writePresetFile (*state, folder.getChildFile ("Preset " + juce::String (i) + ".zevstate")))
            return false;
    }
    return true;
}
} // namespace

static void BM_ScanGlobalPresets (benchmark::State& state)
{
    static const juce::ScopedJuceInitialiser_GUI juce;
    static const zev::bench::BenchHome home ("zev-bench-presets");
    const int count = (int) state.range (0);
    const auto root = home.dir.getChildFile ("Presets " + juce::String (count));
    if (! root.isDirectory() && ! writeTree (root, count))
    {
        state.SkipWithError ("cannot write the preset tree");
        return;
    }

    ScanOwner owner;
    owner.root = root.getFullPathName();
    KQPresetManager manager (owner, "Bench", "Presets", "*.zevstate", KQPresetManager::kindGlobal);
    for (auto _ : state)
    {
        manager.rescan();
        benchmark::DoNotOptimize (manager.getPresets().data());
    }
    if ((int) manager.getPresets().size() != count)
        state.SkipWithError ("the scan did not list every preset");
    state.counters["presets"] = (double) manager.getPresets().size();
    state.counters["file_bytes"] = (double) root.getChildFile ("Folder 00").getChildFile ("Preset 0.zevstate").getSize();
}
BENCHMARK (BM_ScanGlobalPresets)->Arg (1000)->Unit (benchmark::kMillisecond);
