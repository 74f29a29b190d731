// The editor's costs as a musician meets them: how long the window takes to open (built and drawn once,
// with the picture cache empty as at the first opening in a session, and again with it warm), the same for the
// settings window with its five pages drawn, and how much of
// one core the open window takes while a note sounds (the message thread's CPU time over wall time with the
// editor, less the same without it, with the audio rendered on a thread of its own at real-time pace). Both need
// a display: without a real one the bench starts a private Xvfb with a window manager when they are installed,
// else it skips itself.

#include "bench/BenchHome.h"
#include "core/Zev2AudioProcessor.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/KQSettingsPanel.h"
#include "ui/editor/KQEnvelopeCurves.h"
#include "ui/editor/KQSampleEditor.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// A display of our own (with a window manager, which JUCE's windows expect) unless a real one is set.
std::unique_ptr<zev::test::XvfbSession> privateDisplay()
{
    const juce::String current (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
    if (current.isNotEmpty() && ! current.startsWith (":zev"))
        return {};
    return std::make_unique<zev::test::XvfbSession>();
}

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
    // JUCE's windowing opens the display even for an editor that is only drawn into an image.
    const auto display = privateDisplay();
    if (display != nullptr && ! display->isRunning())
    {
        state.SkipWithError (display->getProblem().toRawUTF8());
        return;
    }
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

// The settings window as its tab builds it, with every page drawn once: each opening builds it anew.
void BM_SettingsWindowOpen (benchmark::State& state, bool cold)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Session s;
    if (! s.ok)
    {
        state.SkipWithError ("the test library could not be built");
        return;
    }
    auto& p = *s.processor;
    auto openAndDrawPages = [&p] {
        KQSettingsPanelV1 window (&p, &p.getParameterList(), &p.getInstrument(), &p.getController(), 4);
        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
        for (int page = 0; page < KQSettingsPanelV1::kNumPages; ++page)
        {
            window.showPage ((KQSettingsPanelV1::Page) page);
            juce::Graphics g (image);
            window.paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (image.getPixelAt (300, 300));
    };
    openAndDrawPages();
    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();
        }
        openAndDrawPages();
    }
}
BENCHMARK_CAPTURE (BM_SettingsWindowOpen, cold, true)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_CAPTURE (BM_SettingsWindowOpen, warm, false)->Unit (benchmark::kMillisecond)->Iterations (10);

// The sample editor's window as its tab opens it: the table of every sustained and harmonic sample of the
// library, built and drawn once.
void BM_SampleEditorOpen (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Session s;
    if (! s.ok)
    {
        state.SkipWithError ("the test library could not be built");
        return;
    }
    auto& p = *s.processor;
    for (auto _ : state)
    {
        KQSampleEditorWindowV1 window (&p.getParameterList(), &p.getInstrument(), &p.getLibraryLifetime());
        auto& editor = window.getEditor();
        auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        benchmark::DoNotOptimize (image.getPixelAt (400, 300));
        state.counters["rows"] = (double) editor.getNumRows();
    }
}
BENCHMARK (BM_SampleEditorOpen)->Unit (benchmark::kMillisecond)->Iterations (5);

// One paint of an envelope curve: its path of one vertex a pixel column, rebuilt from the values each time.
void BM_EnvelopeCurvePaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zev::bench::BenchHome home { "zev_envelope_bench" };
    ZUNParameterList list { nullptr, nullptr, nullptr };
    for (int i = 399; i <= 403; ++i)
        list.setParameter (i, list.getParameter (i)->maximum);
    KQADSRCurve curve (nullptr, &list, 399, 403);
    curve.setSize (515, 130);
    juce::Image image (juce::Image::ARGB, 515, 130, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        curve.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (100, 50));
    }
}
BENCHMARK (BM_EnvelopeCurvePaint)->Unit (benchmark::kMicrosecond);

void BM_EditorIdleWithNoteSounding (benchmark::State& state)
{
    const auto display = privateDisplay();
    if (display != nullptr && ! display->isRunning())
    {
        state.SkipWithError (display->getProblem().toRawUTF8());
        return;
    }
    juce::ScopedJuceInitialiser_GUI juce;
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

    // The message thread's share over a few seconds of the note, without the editor and then with it: the
    // processor's own work there (its refresh timer, note displays) is not the editor's.
    auto messageThreadPercent = [] {
        const double cpu0 = threadCpuSeconds();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        return 100.0 * (threadCpuSeconds() - cpu0) / wall;
    };
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    const double without = messageThreadPercent();

    auto editor = std::make_unique<Zev2AudioProcessorEditor> (p);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);   // first draw and settling

    double with = 0.0;
    for (auto _ : state)
        with = messageThreadPercent();
    state.counters["cpu_percent"] = with;
    state.counters["without_editor_percent"] = without;
    state.counters["editor_percent"] = with - without;
    state.counters["strings_lit"] = editor->getInstrumentView()->getFretboard()->getString (1)->isActive()
                                        || editor->getInstrumentView()->getFretboard()->getString (0)->isActive();

    editor.reset();
    running.store (false);
    audio.join();
}
BENCHMARK (BM_EditorIdleWithNoteSounding)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
