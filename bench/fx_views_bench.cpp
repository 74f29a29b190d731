// The effect rack page's drawing costs at its real size (1280 x 310): one frame of the compressor and of the
// reverb page in software (JUCE's renderer into an image, the whole page and the region a display update
// repaints) and through OpenGL on the display's driver (Mesa's llvmpipe here: a window on a private Xvfb, the
// wall time from a frame's request to its end, JUCE's compositing of the widgets included); and the cost of the
// open effect tab in the editor: frames drawn and the message and GL threads' share of a core with no audio,
// and with a note sounding (the process's CPU time over wall time, less the audio thread's own and less the
// same run without the editor).

#include "bench/FxBenchSession.h"
#include "core/Zev2AudioProcessor.h"
#include "dsp/FxModule.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"
#include "ui/fx/FXRackPage.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <thread>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

zev::test::XvfbSession* privateDisplay() { return zev::bench::sharedPrivateDisplay(); }

// Before any benchmark: JUCE opens the display with its first window, whichever benchmark makes it.
[[maybe_unused]] const auto* const displayAtStart = privateDisplay();

using zev::bench::pump;

struct Session : zev::bench::FxBenchSession
{
    Session() : FxBenchSession ("zev_fx_views_bench", { ParamId::fxBypassed, ParamId::fxCompToggle, ParamId::fxReverbToggle })
    {
        processor->setParameterFromControl (paramIndex (ParamId::fxCompThres), -40.0f, nullptr);
    }
};

/** A full display: every history point filled, the meters lit. */
void fillCompressorDisplay (KQCompUIV1& page)
{
    for (int i = 0; i < page.wave.count; ++i)
        page.wave.push (-6.0f - 4.0f * std::sin (i * 0.05f), -20.0f + 8.0f * std::sin (i * 0.03f), -26.0f + 6.0f * std::sin (i * 0.04f));
    page.inputMeter->setLevels (-12.0f, -14.0f);
    page.outputMeter->setLevels (-18.0f, -19.0f);
    page.gainMeter->setLevels (-6.0f, -6.0f);
}

void BM_FxViewSoftwareFrame (benchmark::State& state, int pageIndex, bool wholePage)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Session s;
    if (! s.ok)
    {
        state.SkipWithError ("the test library could not be built");
        return;
    }
    FXPanelWrapped wrapper (s.processor.get(), &s.processor->getParameterList(), juce::Image());
    auto& panel = wrapper.getPanel();
    panel.buttonClicked (panel.getPageButton (pageIndex));
    if (auto* c = panel.getCompressorPage(); pageIndex == 0)
        fillCompressorDisplay (*c);
    // What a display update repaints, with a new point each time: the level display and the three meters
    // (compressor), the two meters (reverb).
    juce::RectangleList<int> region;
    if (pageIndex == 0)
        for (auto r : { juce::Rectangle<int> (341, 45, 666, 210), { 1148, 40, 35, 225 }, { 1191, 40, 35, 225 }, { 1234, 40, 35, 225 } })
            region.add (r);
    else
        for (auto r : { juce::Rectangle<int> (1196, 64, 35, 201), { 1242, 64, 35, 201 } })
            region.add (r);
    juce::Image image (juce::Image::ARGB, 1280, 310, true);
    int step = 0;
    for (auto _ : state)
    {
        if (pageIndex == 0 && ! wholePage)
            panel.getCompressorPage()->wave.push (-6.0f - (float) (step % 7), -20.0f + (float) (step % 5), -26.0f);
        ++step;
        juce::Graphics g (image);
        if (! wholePage)
            g.reduceClipRegion (region);
        wrapper.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (600, 150));
    }
}
BENCHMARK_CAPTURE (BM_FxViewSoftwareFrame, compressor_page, 0, true)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_CAPTURE (BM_FxViewSoftwareFrame, compressor_update, 0, false)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_CAPTURE (BM_FxViewSoftwareFrame, reverb_page, 3, true)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_CAPTURE (BM_FxViewSoftwareFrame, reverb_update, 3, false)->Unit (benchmark::kMillisecond)->MinTime (0.5);

void BM_FxViewGLFrame (benchmark::State& state, int pageIndex)
{
    const auto* display = privateDisplay();
    if (display != nullptr && ! display->isRunning())
    {
        state.SkipWithError (display->getProblem().toRawUTF8());
        return;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    Session s;
    OpenGLComponent::setSoftwareDriverPolicy (OpenGLComponent::SoftwareDriverPolicy::keepGL);
    auto wrapper = std::make_unique<FXPanelWrapped> (s.processor.get(), &s.processor->getParameterList(), juce::Image());
    auto& panel = wrapper->getPanel();
    panel.buttonClicked (panel.getPageButton (pageIndex));
    if (pageIndex == 0)
        fillCompressorDisplay (*panel.getCompressorPage());
    wrapper->addToDesktop (0);
    wrapper->setVisible (true);
    pump (300);
    panel.enableGL();
    for (int i = 0; i < 300 && panel.getFramesRendered() < 2; ++i)
        pump (10);
    if (panel.getFramesRendered() < 1)
    {
        state.SkipWithError ("no OpenGL frame on this display");
        return;
    }
    GLDriverInfo info;
    panel.getDriverInfo (info);
    state.SetLabel (info.renderer.toStdString());
    pump (300);

    for (auto _ : state)
    {
        const int before = panel.getFramesRendered();
        const auto start = std::chrono::steady_clock::now();
        // A display update as the page makes it: new data, and the meters the same tick.
        if (pageIndex == 0)
        {
            auto& page = *panel.getCompressorPage();
            page.wave.push (-6.0f, -20.0f, -26.0f);
            page.inputMeter->setLevels (page.inputMeter->levelLeft > -13.0f ? -14.0f : -12.0f, -14.0f);
            panel.requestFrame();
        }
        else
        {
            auto& page = *panel.getReverbPage();
            page.inputMeter->setLevels (page.inputMeter->levelLeft > -13.0f ? -14.0f : -12.0f, -14.0f);
        }
        while (panel.getFramesRendered() == before)
            pump (1);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    wrapper.reset();
    OpenGLComponent::setSoftwareDriverPolicy (OpenGLComponent::SoftwareDriverPolicy::paintInSoftware);
}
BENCHMARK_CAPTURE (BM_FxViewGLFrame, compressor, 0)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (60);
BENCHMARK_CAPTURE (BM_FxViewGLFrame, reverb, 3)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (60);

/** The open effect tab on `page` in the editor, idle or with a note sounding, with OpenGL as the editor
    chooses it on this display. */
void BM_FxTabLoad (benchmark::State& state, int pageIndex, bool noteSounding)
{
    const auto* display = privateDisplay();
    if (display != nullptr && ! display->isRunning())
    {
        state.SkipWithError (display->getProblem().toRawUTF8());
        return;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    Session s;
    auto& p = *s.processor;
    p.getRack().effectPage = pageIndex;

    std::atomic<bool> running { true };
    std::atomic<double> audioCpu { 0.0 };
    std::thread audio;
    if (noteSounding)
        audio = std::thread ([&] {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 110), 0);
            auto next = std::chrono::steady_clock::now();
            int blocks = 0;
            while (running.load())
            {
                buffer.clear();
                p.processBlock (buffer, midi);
                midi.clear();
                // A new note every two seconds keeps the meters moving.
                if (++blocks % 188 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 110), 0);
                audioCpu.store (threadCpuSeconds());
                next += std::chrono::microseconds (10667);
                std::this_thread::sleep_until (next);
            }
        });

    auto load = [&] {
        const double cpu0 = processCpuSeconds(), audio0 = audioCpu.load();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        pump (3000);
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        return 100.0 * ((processCpuSeconds() - cpu0) - (audioCpu.load() - audio0)) / wall;
    };
    pump (500);
    const double without = load();

    auto editor = std::make_unique<Zev2AudioProcessorEditor> (p);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->showPage (0);
    pump (1500);
    // The editor on its main page: what the window costs without the effect tab.
    const double mainPage = load();
    editor->showPage (3);
    pump (1500);   // first draw, the context attached after its delay, settling
    auto& panel = editor->getEffectTab()->getPanel();
    const int frames0 = panel.getFramesRendered();
    double with = 0.0;
    for (auto _ : state)
        with = load();
    state.counters["frames_per_second"] = (panel.getFramesRendered() - frames0) / 3.0;
    state.counters["cpu_percent"] = with - without;
    state.counters["effect_tab_percent"] = with - mainPage;
    state.counters["main_page_percent"] = mainPage - without;
    state.counters["gl_drawing"] = panel.isContextAttached() ? 1.0 : 0.0;
    editor.reset();
    running.store (false);
    if (audio.joinable())
        audio.join();
}
BENCHMARK_CAPTURE (BM_FxTabLoad, compressor_idle, 0, false)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (BM_FxTabLoad, compressor_note, 0, true)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (BM_FxTabLoad, reverb_note, 3, true)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
