// The editor's costs as a musician meets them: how long the window takes to open (built and drawn once,
// with the picture cache empty as at the first opening in a session, and again with it warm), and how much of
// one core the open window takes while a note sounds (the message thread's CPU time over wall time, with the
// audio rendered on a thread of its own at real-time pace). The idle figure needs a display: without
// DISPLAY the bench starts a private Xvfb when one is installed, else it skips itself.

#include "bench/BenchHome.h"
#include "core/Zev2AudioProcessor.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// A display of our own when none is set, so that the window really draws.
struct PrivateDisplay
{
    PrivateDisplay()
    {
        if (std::getenv ("DISPLAY") != nullptr && juce::String (std::getenv ("DISPLAY")).startsWith (":zev") == false)
            return;
        if (! juce::File ("/usr/bin/Xvfb").existsAsFile())
            return;
        int fds[2];
        if (pipe (fds) != 0)
            return;
        server = fork();
        if (server == 0)
        {
            dup2 (fds[1], 3);
            close (fds[0]);
            execl ("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   (char*) nullptr);
            _exit (127);
        }
        close (fds[1]);
        char buffer[32] = {};
        for (ssize_t got = 0; got < 31 && read (fds[0], buffer + got, 1) == 1 && buffer[got] != '\n'; ++got)
        {
        }
        close (fds[0]);
        if (juce::String (buffer).trim().isNotEmpty())
            setenv ("DISPLAY", (":" + juce::String (buffer).trim()).toRawUTF8(), 1);
    }
    ~PrivateDisplay()
    {
        if (server > 0)
        {
            kill (server, SIGTERM);
            waitpid (server, nullptr, 0);
        }
    }
    pid_t server = -1;
};

struct Session
{
    Session()
    {
        const auto folder = home.dir.getChildFile ("library");
        juce::String error;
        ok = zevlib::buildTestLibrary (folder, error);
        zev::test::writeLibrarySettings (folder, true, 1, 2048);
        processor = std::make_unique<Zev2AudioProcessor>();
        processor->waitForLoadingThread();
        processor->prepareToPlay (48000, 512);
    }
    zev::bench::BenchHome home { "zev_editor_bench" };
    bool ok = false;
    std::unique_ptr<Zev2AudioProcessor> processor;
};

void openAndDraw (Zev2AudioProcessor& p)
{
    auto editor = std::make_unique<Zev2AudioProcessorEditor> (p);
    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    benchmark::DoNotOptimize (image.getPixelAt (640, 320));
}

void BM_EditorOpen (benchmark::State& state, bool cold)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Session s;
    if (! s.ok)
    {
        state.SkipWithError ("the test library could not be built");
        return;
    }
    openAndDraw (*s.processor);   // fonts and the process-wide pieces, as a host has them after its first editor
    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();
        }
        openAndDraw (*s.processor);
    }
}
BENCHMARK_CAPTURE (BM_EditorOpen, cold, true)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_CAPTURE (BM_EditorOpen, warm, false)->Unit (benchmark::kMillisecond)->Iterations (10);

void BM_EditorIdleWithNoteSounding (benchmark::State& state)
{
    PrivateDisplay display;
    juce::ScopedJuceInitialiser_GUI juce;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display and no Xvfb");
        return;
    }
    Session s;
    auto& p = *s.processor;

    // The audio thread: a held note, blocks at the pace of real time.
    std::atomic<bool> running { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 90), 0);
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            midi.clear();
            next += std::chrono::microseconds (10667);
            std::this_thread::sleep_until (next);
        }
    });

    auto editor = std::make_unique<Zev2AudioProcessorEditor> (p);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);   // first draw and settling

    double percent = 0.0;
    for (auto _ : state)
    {
        const double cpu0 = threadCpuSeconds();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        percent = 100.0 * (threadCpuSeconds() - cpu0) / wall;
    }
    state.counters["cpu_percent"] = percent;
    state.counters["strings_lit"] = editor->getInstrumentView()->getFretboard()->getString (1)->active
                                        || editor->getInstrumentView()->getFretboard()->getString (0)->active;

    editor.reset();
    running.store (false);
    audio.join();
}
BENCHMARK (BM_EditorIdleWithNoteSounding)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
