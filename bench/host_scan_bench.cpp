// The host's plug-in scan over a folder tree as an installation grows one: five plug-in folders listed in
// the folder setting, 1,000 files in all (libraries of other makers, libraries that borrow the maker's
// prefix without its copyright, presets, pictures, read-me files, sub-folders of sound data), among them
// 50 libraries of ours known by their name and their version note. Two figures: the scan itself on the
// calling thread, and the manager's scan as the host runs it, measured from the message thread, with the
// longest time the message thread went without handling a message while the scan ran and published.
// Files go to a temporary home, never to the user's own.

#include "bench/BenchHome.h"
#include "host/KQPluginManager.h"
#include "host/ProductTable.h"
#include "tests/support/LibraryFixtures.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 5;
constexpr int kFilesPerFolder = 200;
constexpr int kOurs = 50;

double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }

/** A library of some size: a real plug-in is megabytes of code before its note. */
bool writeElf (const juce::File& file, const juce::String& noteText, size_t filler)
{
    zev::test::ElfSpec spec;
    spec.noteText = noteText;
    spec.filler = filler;
    const auto bytes = zev::test::makeElf (spec);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

struct Tree
{
    Tree()
    {
        std::vector<juce::String> ours;
        for (const auto& [key, row] : tessary::kProductTable)
            ours.push_back (key);
        // The rest of our 50 are second installations of products in another folder.
        for (size_t i = 0; ours.size() < (size_t) kOurs; ++i)
            ours.push_back (ours[i]);

        const auto root = home.dir.getChildFile ("Audio Plug-ins");
        int ourIndex = 0, written = 0;
        for (int f = 0; f < kFolders; ++f)
        {
            const auto folder = root.getChildFile ("VST" + juce::String (f + 1));
            folder.createDirectory();
            folders.add (folder.getFullPathName());
            int inFolder = 0;
            auto add = [&] (bool ok) { written += ok ? 1 : 0; ++inFolder; };
            // Ours first: ten a folder.
            for (int k = 0; k < kOurs / kFolders; ++k)
            {
                const auto name = ours[(size_t) ourIndex++];
                add (writeElf (folder.getChildFile (name + ".so"),
                               "FileVersion=1.2.0\nCopyright=Copyright (c) Quorl Dariv\n", 64 * 1024));
            }
            // Libraries that share a prefix but are another maker's, and libraries of other makers.
            for (int k = 0; k < 10; ++k)
                add (writeElf (folder.getChildFile ("KQ Tool " + juce::String (f * 10 + k) + ".so"),
                               "FileVersion=3.0\nCopyright=Copyright (c) Kinetiq Audio\n", 16 * 1024));
            for (int k = 0; k < 30; ++k)
                add (writeElf (folder.getChildFile ("Synth " + juce::String (f * 30 + k) + ".so"),
                               "FileVersion=2.1\nCopyright=Another maker\n", 16 * 1024));
            // A sub-folder of sound data (not scanned: the scan looks at the folder itself), presets,
            // pictures and read-me files.
            const auto data = folder.getChildFile ("Data");
            data.createDirectory();
            for (int k = 0; inFolder < kFilesPerFolder; ++k)
            {
                const auto kind = k % 4;
                const auto file = kind == 0   ? data.getChildFile ("sample" + juce::String (k) + ".wav")
                                  : kind == 1 ? folder.getChildFile ("Preset " + juce::String (k) + ".fxp")
                                  : kind == 2 ? folder.getChildFile ("cover" + juce::String (k) + ".png")
                                              : folder.getChildFile ("readme" + juce::String (k) + ".txt");
                add (file.replaceWithText (juce::String::repeatedString ("data ", 200)));
            }
        }
        files = written;
        pluginsPath = folders.joinIntoString (";");
    }

    zev::bench::BenchHome home { "tessary_scan_bench" };
    juce::StringArray folders;
    juce::String pluginsPath;
    int files = 0;
};

Tree& tree()
{
    static Tree t;
    return t;
}

void BM_ScanFolderTree (benchmark::State& state)
{
    auto& t = tree();
    if (t.files != kFolders * kFilesPerFolder)
    {
        state.SkipWithError ("the folder tree was not written");
        return;
    }
    size_t found = 0;
    double worstMs = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const auto result = tessary::scanPluginFolders (t.folders);
        worstMs = std::max (worstMs, msSince (start));
        found = result.plugins.size();
        benchmark::DoNotOptimize (result.groups.size());
    }
    state.counters["files"] = t.files;
    state.counters["found"] = (double) found;
    state.counters["worst_ms"] = worstMs;
    if (found != (size_t) kOurs)
        state.SkipWithError ("the scan did not find the 50 plug-ins of ours");
    else if (worstMs >= 1000.0)
        state.SkipWithError ("a scan took a second or more");
}
BENCHMARK (BM_ScanFolderTree)->Unit (benchmark::kMillisecond)->Iterations (20);

/** The manager's scan as the host runs it: asked for on the message thread, run on the scan worker,
    published on the message thread, with a timer on the message thread measuring how long it ever went
    without handling a message. */
void BM_ManagerScanLeavesTheMessageThreadFree (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto& t = tree();
    double scanMs = 0.0, worstScanMs = 0.0, worstStallMs = 0.0;
    size_t found = 0;
    for (auto _ : state)
    {
        auto manager = std::make_unique<tessary::KQPluginManager>();
        const int published = manager->getPublishedScanCount();

        // A 2 ms timer: its callbacks are messages, so the longest gap between two of them is the longest
        // time the message thread was kept from its queue (less the timer's own 2 ms).
        struct Pulse : juce::Timer
        {
            Clock::time_point last = Clock::now();
            double longest = 0.0;
            void timerCallback() override
            {
                longest = std::max (longest, msSince (last));
                last = Clock::now();
            }
        } pulse;
        pulse.startTimer (2);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        pulse.longest = 0.0;

        const auto start = Clock::now();
        // The first run stores the folders; later runs find them in the settings file.
        if (manager->getPluginsPath() == t.pluginsPath)
            manager->startScan();
        else
            manager->setPluginsPath (t.pluginsPath);
        while (manager->getPublishedScanCount() == published && msSince (start) < 5000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        scanMs = msSince (start);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the published change message
        pulse.stopTimer();
        const double stall = pulse.longest;

        found = manager->getFoundPlugins().size();
        worstScanMs = std::max (worstScanMs, scanMs);
        worstStallMs = std::max (worstStallMs, stall);
        state.SetIterationTime (scanMs / 1000.0);
        manager.reset();
    }
    state.counters["found"] = (double) found;
    state.counters["worst_scan_ms"] = worstScanMs;
    state.counters["max_message_stall_ms"] = worstStallMs;
    if (found != (size_t) kOurs)
        state.SkipWithError ("the manager did not publish the 50 plug-ins of ours");
    else if (worstScanMs >= 1000.0)
        state.SkipWithError ("a scan took a second or more");
    else if (worstStallMs > 20.0)
        state.SkipWithError ("the message thread went more than 20 ms without handling a message");
}
BENCHMARK (BM_ManagerScanLeavesTheMessageThreadFree)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
} // namespace
