// The equaliser page's drawing costs at its real size (1280 x 310) with four bands, their sum and both spectra
// filled from real frames: one frame in software (JUCE's renderer into an image: the whole page, and the plot and
// meter a spectrum update repaints) and through OpenGL on the display's driver (Mesa's llvmpipe here: a window on
// a private Xvfb, the wall time from a frame's request to its end, JUCE's compositing of the widgets included);
// the spectrum arrives 15 times a second and the page's frames are asked for at most 30 times a second. And the
// audio thread's part of the display: what collecting the spectrum frames and the output levels adds to a
// 512-sample block, as a share of one core at 44.1 kHz.

#include "bench/FxBenchSession.h"
#include "core/Zev2AudioProcessor.h"
#include "dsp/FxModule.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/fx/FXRackPage.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
zev::test::XvfbSession* privateDisplay() { return zev::bench::sharedPrivateDisplay(); }

[[maybe_unused]] const auto* const displayAtStart = privateDisplay();

using zev::bench::pump;

struct Session : zev::bench::FxBenchSession
{
    Session() : FxBenchSession ("zev_equaliser_bench", { ParamId::fxBypassed, ParamId::fxEqToggle })
    {
        // Four bands: a low cut, a low shelf, a peak and a high shelf.
        const struct { int type; float frequency, gain; } bands[] = {
            { eqLowCut, 40.0f, 0.0f }, { eqLowShelf, 150.0f, -3.0f }, { eqPeak, 900.0f, 5.0f }, { eqHighShelf, 6000.0f, 2.0f } };
        for (int b = 0; b < 8; ++b)
        {
            auto set = [&] (int kind, float v) {
                processor->setParameterFromControl (KQFxModuleV1::eqParameterIndex (0, b, kind), v, nullptr);
            };
            if (b >= 4)
            {
                set (eqParamActivated, -1.0f);
                continue;
            }
            set (eqParamType, (float) bands[b].type);
            set (eqParamFrequency, bands[b].frequency);
            set (eqParamGain, bands[b].gain);
            set (eqParamEnabled, 1.0f);
            set (eqParamActivated, 1.0f);
        }
        processor->getParameterList().refreshBoundControls();
    }
};

/** Plays noise through the processor's equaliser until the page has taken a frame of both spectra. */
void fillSpectrum (Session& s, KQEQUIV1& page)
{
    page.takePendingChanges();
    auto& eq = s.processor->getRack().mainEq;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (7);
    for (int i = 0; i < 400 && page.isPlotCleared(); ++i)
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 512; ++k)
                buffer.setSample (c, k, 0.3f * (random.nextFloat() * 2.0f - 1.0f) * (1.0f + std::sin ((float) k * 0.05f)));
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> ctx (block);
        if (eq.prepareToProcess())
            eq.process (ctx);
        page.timerCallback();
    }
    page.outputMeter->setLevels (-12.0f, -14.0f);
}

void BM_EqViewSoftwareFrame (benchmark::State& state, bool wholePage)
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
    panel.buttonClicked (panel.getPageButton (1));
    auto& page = *panel.getEqualiserPage();
    fillSpectrum (s, page);
    if (page.isPlotCleared())
    {
        state.SkipWithError ("no spectrum frame arrived");
        return;
    }
    // What a spectrum update repaints: the plot and the meter.
    juce::RectangleList<int> region;
    region.add (page.plotBounds);
    region.add (page.outputMeter->getBounds());
    juce::Image image (juce::Image::ARGB, 1280, 310, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (! wholePage)
            g.reduceClipRegion (region);
        wrapper.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (600, 150));
    }
}
BENCHMARK_CAPTURE (BM_EqViewSoftwareFrame, page, true)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_CAPTURE (BM_EqViewSoftwareFrame, spectrum_update, false)->Unit (benchmark::kMillisecond)->MinTime (0.5);

void BM_EqViewGLFrame (benchmark::State& state)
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
    panel.buttonClicked (panel.getPageButton (1));
    auto& page = *panel.getEqualiserPage();
    fillSpectrum (s, page);
    wrapper->addToDesktop (0);
    wrapper->setVisible (true);
    pump (300);
    panel.enableGL();
    for (int i = 0; i < 300 && (panel.getFramesRendered() < 2 || ! page.hasProgram()); ++i)
        pump (10);
    if (panel.getFramesRendered() < 1 || ! page.hasProgram())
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
        // A spectrum update as the page makes it: new data and the meter the same tick.
        page.outputMeter->setLevels (page.outputMeter->levelLeft > -13.0f ? -14.0f : -12.0f, -14.0f);
        panel.requestFrame();
        while (panel.getFramesRendered() == before)
            pump (1);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    wrapper.reset();
    OpenGLComponent::setSoftwareDriverPolicy (OpenGLComponent::SoftwareDriverPolicy::paintInSoftware);
}
BENCHMARK (BM_EqViewGLFrame)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (60);

/** The two spectrum feeds and the meters of one 512-sample stereo block, as the equaliser calls them while a
    page shows it; the equaliser's own filtering is not counted. */
void BM_EqDisplayFeed (benchmark::State& state)
{
    KQFxModuleV1 rack (KQFxWorker::manual);
    rack.prepare (true);
    auto& eq = rack.mainEq;
    const float rate = eq.getSampleRate();
    eq.setNumDisplayPoints (516);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 512; ++k)
            buffer.setSample (c, k, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
    juce::dsp::AudioBlock<float> block (buffer);
    std::vector<float> drain ((size_t) (4 * 516));
    int blocks = 0;
    double feedSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        eq.feedSpectrum (block, true);
        eq.feedSpectrum (block, false);
        feedSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // The reader takes the frames now and then, as the page's timer does; not counted.
        if (++blocks % 6 == 0)
        {
            eq.readSpectrumFrames (drain.data(), drain.data());
            while (eq.leftMeter.getNumReady() > 0)
            {
                eq.leftMeter.popValue();
                eq.rightMeter.popValue();
            }
        }
    }
    const double blockSeconds = 512.0 / (double) rate;
    state.counters["feed_percent"] = blocks > 0 ? 100.0 * feedSeconds / ((double) blocks * blockSeconds) : 0.0;
}
BENCHMARK (BM_EqDisplayFeed)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
} // namespace
