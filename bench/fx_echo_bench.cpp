// The echo page's costs at its real size (1280 x 310): one frame of the whole page and of a display update (the
// send half-discs and the three meters with a new point) in software, JUCE's renderer into an image; the same
// update through OpenGL on the display's driver (a window on a private Xvfb, the wall time from the update to
// the end of its frame); and what the display feed adds to the echo on the audio thread, as a share of one
// core at 48 kHz.

#include "bench/FxBenchSession.h"
#include "core/Zev2AudioProcessor.h"
#include "dsp/FxModule.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/fx/FXRackPage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>

namespace
{
zev::test::XvfbSession* privateDisplay() { return zev::bench::sharedPrivateDisplay(); }

[[maybe_unused]] const auto* const displayAtStart = privateDisplay();

using zev::bench::pump;

struct Session : zev::bench::FxBenchSession
{
    Session() : FxBenchSession ("zev_fx_echo_bench", { ParamId::fxBypassed, ParamId::fxDelayToggle }) {}
};

/** Both half-discs filled with a moving level, the meters lit. */
void fillEchoDisplay (KQDelayUIV1& page, int from = 0)
{
    for (int i = from; i < from + DelayGLCore::kVertexCount; ++i)
    {
        page.pushLevel (0, -30.0f + 12.0f * std::sin ((float) i * 0.11f), -24.0f);
        page.pushLevel (1, -32.0f + 10.0f * std::sin ((float) i * 0.07f), -24.0f);
    }
    page.inputMeter->setLevels (-12.0f, -14.0f);
    page.sendMeter->setLevels (-30.0f, -31.0f);
    page.reverbSendMeter->setLevels (-24.0f, -26.0f);
}

void BM_EchoViewSoftwareFrame (benchmark::State& state, bool wholePage)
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
    panel.buttonClicked (panel.getPageButton (2));
    auto& page = *panel.getEchoPage();
    fillEchoDisplay (page);
    // What a timer tick with a new point repaints: the half-discs' area and the three meters.
    juce::RectangleList<int> region;
    for (auto r : { page.historyArea(), juce::Rectangle<int> (1150, 40, 35, 225), { 1196, 40, 35, 225 }, { 1242, 40, 35, 225 } })
        region.add (r);
    juce::Image image (juce::Image::ARGB, 1280, 310, true);
    int step = 0;
    for (auto _ : state)
    {
        if (! wholePage)
        {
            page.pushLevel (0, -30.0f + (float) (step % 7), -24.0f);
            page.pushLevel (1, -32.0f + (float) (step % 5), -24.0f);
            page.sendMeter->setLevels (-30.0f - (float) (step % 3), -31.0f);
        }
        ++step;
        juce::Graphics g (image);
        if (! wholePage)
            g.reduceClipRegion (region);
        wrapper.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (600, 150));
    }
}
BENCHMARK_CAPTURE (BM_EchoViewSoftwareFrame, page, true)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_CAPTURE (BM_EchoViewSoftwareFrame, update, false)->Unit (benchmark::kMillisecond)->MinTime (0.5);

void BM_EchoViewGLFrame (benchmark::State& state)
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
    panel.buttonClicked (panel.getPageButton (2));
    auto& page = *panel.getEchoPage();
    fillEchoDisplay (page);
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

    int step = 0;
    for (auto _ : state)
    {
        const int before = panel.getFramesRendered();
        const auto start = std::chrono::steady_clock::now();
        // A timer tick as the page makes it: a new point in each history, the meters the same tick.
        page.pushLevel (0, -30.0f + (float) (step % 7), -24.0f);
        page.pushLevel (1, -32.0f + (float) (step % 5), -24.0f);
        page.sendMeter->setLevels (-30.0f - (float) (step++ % 3), -31.0f);
        page.requestFrame();
        while (panel.getFramesRendered() == before)
            pump (1);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    wrapper.reset();
    OpenGLComponent::setSoftwareDriverPolicy (OpenGLComponent::SoftwareDriverPolicy::paintInSoftware);
}
BENCHMARK (BM_EchoViewGLFrame)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (60);

/** The echo alone on 512-sample stereo blocks with two taps sounding, its display feed on or off; the
    counter is the feed's share of one core: the extra time per block over the block's duration. */
void BM_EchoDisplayFeed (benchmark::State& state)
{
    KQFxWorker worker (KQFxWorker::manual);
    KQEchoModule echo (worker);
    echo.setSampleRate (48000.0);
    echo.setTempo (120.0, 4);
    for (int t = 0; t < 2; ++t)
    {
        echo.setTapActivated (t, true);
        echo.setTapEnabled (t, true);
        echo.setTapSteps (t, 2 + t);
    }
    constexpr int n = 512;
    juce::AudioBuffer<float> in (2, n), wet (2, n), send (2, n);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            in.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    juce::dsp::AudioBlock<float> input (in), wetBlock (wet), sendBlock (send);
    for (int i = 0; i < 200; ++i)   // lines in place, worker done
    {
        echo.process (input, wetBlock, sendBlock);
        worker.runPendingWork();
    }

    // Thread CPU time, the least of several alternating runs: a busy machine's preemptions count in neither.
    auto timeBlocks = [&] (bool feed, int blocks) {
        echo.meterFeedOn.store (feed);
        timespec t0 {}, t1 {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t0);
        for (int b = 0; b < blocks; ++b)
        {
            echo.process (input, wetBlock, sendBlock);
            // The page's timer empties the rings; here they simply stay full after a few points.
            if ((b & 3) == 0)
                echo.resetMeters();
        }
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t1);
        return ((double) (t1.tv_sec - t0.tv_sec) + (double) (t1.tv_nsec - t0.tv_nsec) * 1e-9) / blocks;
    };
    double off = 1.0e9, on = 1.0e9;
    for (auto _ : state)
        for (int round = 0; round < 4; ++round)
        {
            off = juce::jmin (off, timeBlocks (false, 200));
            on = juce::jmin (on, timeBlocks (true, 200));
        }
    const double blockSeconds = (double) n / 48000.0;
    state.counters["feed_percent"] = 100.0 * juce::jmax (0.0, on - off) / blockSeconds;
    state.counters["echo_percent"] = 100.0 * off / blockSeconds;
}
BENCHMARK (BM_EchoDisplayFeed)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
