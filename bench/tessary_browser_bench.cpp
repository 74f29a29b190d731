// Tessary's plug-in browser with the maker's whole catalogue installed (one library of every product and one
// the catalogue lacks): switching between the list and the thumbnails, which builds the view anew, with the
// browser painted once, as a click on a tab costs it. Files go to a temporary home.

#include "bench/BenchHome.h"
#include "host/KQPluginSelector.h"
#include "host/ProductTable.h"
#include "tests/support/LibraryFixtures.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

// Stands in for the browser's owner: it reports a current plug-in but ignores requests to load
// one.
struct NoOwner final : tessary::PluginBrowserOwner
{
    juce::String current;
    juce::String getCurrentPluginPath() const override { return current; }
    void loadPluginByName (const juce::String&) override {}
};

// Fills the plug-in folder with one small library per product row plus an unlisted one, then scans
// it. The wait runs the message loop until a scan is published, for at most 10 s.
struct Catalogue
{
    Catalogue()
    {
        const auto folder = home.dir.getChildFile (".vst");
        for (const auto& [key, row] : tessary::kProductTable)
            zev::test::writeLibrary (folder.getChildFile (key + ".so"), "Copyright (c) Quorl Dariv");
        zev::test::writeLibrary (folder.getChildFile ("Quorl Mystery.so"), "Copyright (c) Quorl Dariv");
        manager = std::make_unique<tessary::KQPluginManager>();
        manager->startScan();
        const auto start = Clock::now();
        while (manager->getPublishedScanCount() == 0 && Clock::now() - start < std::chrono::seconds (10))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        owner.current = manager->getFoundPaths()[0];
    }

    // Declared first, so the home exists before the manager is made and is removed only after the
    // manager is destroyed.
    zev::bench::BenchHome home { "tessary_browser_bench" };
    std::unique_ptr<tessary::KQPluginManager> manager;
    NoOwner owner;
};

void switchAndPaint (benchmark::State& state, bool toThumbnails)
{
    // JUCE must be up before the catalogue, whose constructor runs the message loop.
    juce::ScopedJuceInitialiser_GUI juce;
    Catalogue catalogue;
    tessary::KQPluginSelector browser (&catalogue.owner, *catalogue.manager);
    browser.setBounds (0, 0, tessary::KQPluginSelector::kWidth, 678);
    juce::Image image (juce::Image::ARGB, browser.getWidth(), browser.getHeight(), true);
    for (auto _ : state)
    {
        // The opposite view is set with the clock stopped, so that each timed call is a real
        // change of view and not a repeat of the one already shown.
        state.PauseTiming();
        browser.showThumbnails (! toThumbnails);
        state.ResumeTiming();
        browser.showThumbnails (toThumbnails);
        // Painting into an image includes the child components and needs no window.
        juce::Graphics g (image);
        browser.paintEntireComponent (g, false);
    }
    // The count must be the table's rows plus the unlisted library; otherwise the run is marked as
    // failed, since its times would belong to a different catalogue.
    state.counters["plugins"] = (double) catalogue.manager->getFoundPlugins().size();
    if (catalogue.manager->getFoundPlugins().size() != tessary::kProductTable.size() + 1)
        state.SkipWithError ("the catalogue was not found");
}

void BM_BrowserSwitchToThumbnails (benchmark::State& state) { switchAndPaint (state, true); }
void BM_BrowserSwitchToList (benchmark::State& state) { switchAndPaint (state, false); }
} // namespace

BENCHMARK (BM_BrowserSwitchToThumbnails)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BrowserSwitchToList)->Unit (benchmark::kMillisecond);
