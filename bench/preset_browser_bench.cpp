// The global preset browser over 1,000 presets (whole plug-in states) in 40 folders: its rescan (the manager's
// scan of the tree, the rows of the selected folder and the folder tree built again), a sort of every preset
// by name and a filter of every preset by a search text. Sorting and filtering work on the copies the table
// holds and read no file. Targets: rescan under 1 s, sort and filter under 20 ms. JUCE's desktop, which every
// viewport asks for, opens a display: a private Xvfb when no real one is set.

#include "bench/BenchHome.h"
#include "core/StateTree.h"
#include "core/ZUNParameterList.h"
#include "presets/PresetFiles.h"
#include "tests/ui/kit/XvfbSession.h"
#include "ui/presets/PresetBrowsers.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kFolders = 40;
constexpr int kPresets = 1000;

bool writeTree (ZUNParameterList& list, const juce::File& root)
{
    auto state = zev::state::writeState (list, nullptr);
    const char* types[] = { "Lead", "Rhythm", "Strum", "Ambience", "Slap", "Other" };
    for (int i = 0; i < kPresets; ++i)
    {
        const auto folder = root.getChildFile ("Folder " + juce::String (i % kFolders).paddedLeft ('0', 2));
        if (! folder.createDirectory())
            return false;
        state->setAttribute ("Author", "Bench " + juce::String (i % 7));
        state->setAttribute ("Category", "Jazz");
        state->setAttribute ("Type", types[i % 6]);
        state->setAttribute ("Rating", i % 6);
        // Names in no sorted order, so the sort has work to do.
        const auto name = "Preset " + juce::String ((i * 7919) % kPresets);
        if (! zev::presets::writePresetFile (*state, folder.getChildFile (name + ".zevstate")))
            return false;
    }
    return true;
}

std::unique_ptr<zev::test::XvfbSession> privateDisplay()
{
    const juce::String current (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
    return current.isEmpty() ? std::make_unique<zev::test::XvfbSession> ("1280x800x24", false) : nullptr;
}

struct Session
{
    Session()
    {
        list = std::make_unique<ZUNParameterList> (nullptr, nullptr, nullptr,
                                                   ZUNParameterList::SettingsAccess {
                                                       [] (const juce::String&) { return juce::String ("KeyNotFound"); },
                                                       [] (const juce::String&, const juce::String&) {} });
        root = home.dir.getChildFile ("Presets");
        ok = writeTree (*list, root);
        list->getPresetManager (0)->loadRootFolder (root.getFullPathName());
        browser = std::make_unique<GlobalPresetContent> (nullptr, list.get());
    }

    // The display outlives JUCE's desktop, which closes it when the initialiser goes.
    const std::unique_ptr<zev::test::XvfbSession> display = privateDisplay();
    const juce::ScopedJuceInitialiser_GUI juce;
    const zev::bench::BenchHome home { "zev-bench-browser" };
    std::unique_ptr<ZUNParameterList> list;
    juce::File root;
    bool ok = false;
    std::unique_ptr<GlobalPresetContent> browser;
};

Session& session()
{
    static Session s;
    return s;
}
} // namespace

static void BM_PresetBrowserRescan (benchmark::State& state)
{
    auto& s = session();
    if (! s.ok)
    {
        state.SkipWithError ("cannot write the preset tree");
        return;
    }
    for (auto _ : state)
    {
        s.browser->rescanPresets (false);
        while (s.browser->isRescanning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    state.counters["presets"] = (double) s.list->getPresetManager (0)->getPresets().size();
    state.counters["folders"] = (double) s.list->getPresetManager (0)->getRoot().children.size();
}
BENCHMARK (BM_PresetBrowserRescan)->Unit (benchmark::kMillisecond);

static void BM_PresetTableSort (benchmark::State& state)
{
    auto& s = session();
    s.browser->searchLabel->setText ("*", juce::sendNotificationSync);
    bool forwards = true;
    for (auto _ : state)
    {
        s.browser->sortOrderChanged (1, forwards);
        forwards = ! forwards;
    }
    state.counters["rows"] = (double) s.browser->getRows().size();
    s.browser->searchLabel->setText ({}, juce::sendNotificationSync);
}
BENCHMARK (BM_PresetTableSort)->Unit (benchmark::kMillisecond);

static void BM_PresetTableFilter (benchmark::State& state)
{
    auto& s = session();
    int k = 0;
    for (auto _ : state)
    {
        // A text that matches a tenth of the names, then every preset again: each pass filters all 1,000.
        s.browser->searchLabel->setText (k++ % 2 == 0 ? "Preset 1" : "*", juce::sendNotificationSync);
    }
    state.counters["rows"] = (double) s.browser->getRows().size();
    s.browser->searchLabel->setText ({}, juce::sendNotificationSync);
}
BENCHMARK (BM_PresetTableFilter)->Unit (benchmark::kMillisecond);
