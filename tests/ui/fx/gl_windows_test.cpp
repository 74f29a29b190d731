// The effect rack page in a real window on a private X server, drawn through OpenGL on Mesa's driver: the GL
// frame of the compressor page read back into an image against its software painting, the frames it draws (none
// while idle, a bounded rate while a note plays, none once hidden), the reverb page's empty GL frame, and the
// fallback to software painting on a driver that rasterises in software.
#include "tests/support/Sanitizers.h"
#include "core/Zev2AudioProcessor.h"
#include "dsp/FxModule.h"
#include "tests/ui/fx/FxFixtures.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "ui/fx/ChannelEqualiser.h"
#include "ui/fx/FXRackPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace zev::test;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment);

juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

bool reddish (juce::Colour x) { return x.getRed() > x.getGreen() + 60 && x.getRed() > x.getBlue() + 40; }

template <class Condition>
bool waitFor (Condition condition, int ms = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (10);
    }
    return true;
}

class GLRackPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        ASSERT_TRUE (FxLibraryHome::get().error.isEmpty()) << FxLibraryHome::get().error;
        OpenGLComponent::setSoftwareDriverPolicy (OpenGLComponent::SoftwareDriverPolicy::keepGL);
        processor = std::make_unique<Zev2AudioProcessor>();
        processor->waitForLoadingThread();
        processor->prepareToPlay (48000, 512);
        for (auto id : { ParamId::fxBypassed, ParamId::fxCompToggle, ParamId::fxReverbToggle, ParamId::fxEqToggle })
            processor->setParameterFromControl (paramIndex (id), 1.0f, nullptr);
        processor->setParameterFromControl (paramIndex (ParamId::fxCompThres), -40.0f, nullptr);
        wrapper = std::make_unique<FXPanelWrapped> (processor.get(), &processor->getParameterList(), juce::Image());
        panel().buttonClicked (panel().getPageButton (0));
        wrapper->setTopLeftPosition (0, 0);
        wrapper->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        wrapper->setVisible (true);
        pumpMessages (200);
    }

    void TearDown() override
    {
        wrapper.reset();
        processor.reset();
        OpenGLComponent::setSoftwareDriverPolicy (OpenGLComponent::SoftwareDriverPolicy::paintInSoftware);
    }

    KQFXPanelV1& panel() { return wrapper->getPanel(); }

    bool attach()
    {
        panel().enableGL();
        GLDriverInfo info;
        return waitFor ([&] { return panel().getDriverInfo (info) && panel().getFramesRendered() > 0; });
    }

    juce::Image capture()
    {
        panel().captureNextFrame();
        for (int i = 0; i < 500 && ! panel().frameCaptured.wait (0); ++i)
            pumpMessages (10);
        return panel().takeCapturedFrame();
    }

    /** A note through the processor while the page's timer runs, as a host plays it. */
    void play (int ms)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        bool first = true;
        while (juce::Time::getMillisecondCounter() < end)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            if (first)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 120), 0);
            first = false;
            processor->processBlock (buffer, midi);
            pumpMessages (10);
        }
    }

    std::unique_ptr<Zev2AudioProcessor> processor;
    std::unique_ptr<FXPanelWrapped> wrapper;
};
} // namespace

TEST_F (GLRackPage, TheCompressorsGLFrameMatchesItsSoftwarePainting)
{
    ASSERT_TRUE (attach()) << "no GL context on this display";
    GLDriverInfo info;
    ASSERT_TRUE (panel().getDriverInfo (info));
    EXPECT_TRUE (info.version.isNotEmpty());
    auto& page = *panel().getCompressorPage();
    EXPECT_TRUE (page.isGLActive());
    play (1500);
    ASSERT_FALSE (page.wave.isCleared());

    const auto gl = capture();
    // The window as the X server shows it, GL frame and widgets composited: kept beside the pages' pictures.
    pumpMessages (200);
    sharedXvfb()->screenshot (screensFolder().getChildFile ("fx_compressor_gl.png"));
    if (auto* dump = std::getenv ("ZEV_DUMP_PAGES"))
    {
        const auto file = juce::File (dump).getChildFile ("compressor_gl.png");
        file.deleteFile();
        juce::PNGImageFormat().writeImageToStream (gl, *file.createOutputStream());
    }
    ASSERT_EQ (gl.getWidth(), 1280) << "the viewport of the panel at 100 %";
    ASSERT_EQ (gl.getHeight(), 310);
    // The same picture without GL: the page's own software path.
    page.setGLActive (false);
    const auto software = paintOf (page);
    page.setGLActive (true);

    // The background texture: the GL frame matches the software background away from the display and the widgets
    // (the preset bar included).
    for (auto p : { juce::Point<int> (60, 20), juce::Point<int> (330, 295), juce::Point<int> (1030, 30), juce::Point<int> (300, 150) })
        EXPECT_TRUE (near (gl.getPixelAt (p.x, p.y), software.getPixelAt (p.x, p.y), 6))
            << p.toString() << ": " << hex (gl.getPixelAt (p.x, p.y)) << " against " << hex (software.getPixelAt (p.x, p.y));
    // The level display: the red gain-reduction line drawn by both, to within a third.
    const int glRed = countPixels (gl, page.wave.area, reddish), softwareRed = countPixels (software, page.wave.area, reddish);
    EXPECT_GT (glRed, 50);
    EXPECT_NEAR ((double) glRed, (double) softwareRed, softwareRed / 3.0);
}

TEST_F (GLRackPage, TheEchosGLHalfDiscsMatchTheirSoftwarePaintingAndTheProgramGoesWithTheContext)
{
    processor->setParameterFromControl (paramIndex (ParamId::fxDelayToggle), 1.0f, nullptr);
    panel().buttonClicked (panel().getPageButton (2));
    ASSERT_TRUE (attach()) << "no GL context on this display";
    auto& page = *panel().getEchoPage();
    ASSERT_TRUE (page.isGLActive());
    for (int i = 0; i <= DelayGLCore::kSteps; ++i)
    {
        page.pushLevel (0, -20.0f + 8.0f * std::sin ((float) i * 0.1f), -24.0f);
        page.pushLevel (1, -26.0f, -24.0f);
    }
    page.requestFrame();
    const auto gl = capture();
    ASSERT_EQ (gl.getWidth(), 1280);
    ASSERT_EQ (gl.getHeight(), 310);
    page.setGLActive (false);
    const auto software = paintOf (page);
    page.setGLActive (true);

    // Left of the tap half-disc and above the tempo field no widget lies over either half-disc.
    const auto blueish = [] (juce::Colour x) { return x.getBlue() > x.getRed() + 25; };
    for (auto area : { juce::Rectangle<int> (140, 31, 270, 198), juce::Rectangle<int> (845, 31, 260, 198) })
    {
        const int glBlue = countPixels (gl, area, blueish), softwareBlue = countPixels (software, area, blueish);
        EXPECT_GT (glBlue, 3000) << area.toString();
        EXPECT_NEAR ((double) glBlue, (double) softwareBlue, softwareBlue * 0.15) << area.toString();
    }
    // The background texture away from the half-discs.
    for (auto p : { juce::Point<int> (60, 20), juce::Point<int> (626, 200), juce::Point<int> (1100, 290) })
        EXPECT_TRUE (near (gl.getPixelAt (p.x, p.y), software.getPixelAt (p.x, p.y), 6)) << p.toString();
    pumpMessages (200);
    sharedXvfb()->screenshot (screensFolder().getChildFile ("fx_echo_gl.png"));

    // Closing the context releases the page's program with it.
    EXPECT_TRUE (page.hasShader());
    panel().disableGL();
    EXPECT_TRUE (panel().waitForContextClosing());
    EXPECT_FALSE (page.hasShader());
}

TEST_F (GLRackPage, DrawsNoFrameWhileIdleAndABoundedRateWhileANotePlays)
{
    ASSERT_TRUE (attach());
    pumpMessages (400);
    const int settled = panel().getFramesRendered();
    pumpMessages (1000);
    EXPECT_EQ (panel().getFramesRendered(), settled) << "idle: nothing changed, nothing drawn";

    const int before = panel().getFramesRendered();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    play (zev::test::scaledWait (1000));
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const int drawn = panel().getFramesRendered() - before;
    EXPECT_GT (drawn, 5) << "the display moves";
    // The display asks at most about 26 times a second; the meters' repaints share those frames.
    EXPECT_LE (drawn, (int) (seconds * 45.0)) << drawn << " frames in " << seconds << " s";

    // Hidden (the tab left): the context goes and nothing more is drawn, with the note still sounding.
    wrapper->hideAllPages();
    panel().disableGL();
    EXPECT_FALSE (panel().isContextAttached());
    const int hidden = panel().getFramesRendered();
    play (500);
    EXPECT_EQ (panel().getFramesRendered(), hidden);
    EXPECT_FALSE (processor->getRack().compressor.meterFeedOn.load());
}

TEST_F (GLRackPage, TheReverbPageGetsAFrameWithoutATexture)
{
    panel().buttonClicked (panel().getPageButton (3));
    ASSERT_TRUE (attach());
    const auto gl = capture();
    ASSERT_TRUE (gl.isValid());
    // Only the clear colour: the page is painted by the components over the frame.
    std::set<juce::uint32> colours;
    for (int y = 0; y < gl.getHeight(); y += 9)
        for (int x = 0; x < gl.getWidth(); x += 9)
            colours.insert (gl.getPixelAt (x, y).getARGB());
    EXPECT_EQ (colours.size(), 1u);
}

TEST_F (GLRackPage, ASoftwareRasteriserSendsThePagesBackToSoftwarePainting)
{
    OpenGLComponent::setSoftwareDriverPolicy (OpenGLComponent::SoftwareDriverPolicy::paintInSoftware);
    panel().enableGL();
    GLDriverInfo info;
    ASSERT_TRUE (waitFor ([&] { return panel().getDriverInfo (info); }));
    if (! info.softwareRasteriser)
        GTEST_SKIP() << "the driver here draws on a GPU: " << info.renderer;
    EXPECT_TRUE (waitFor ([&] { return ! panel().isContextAttached(); }, 3000)) << info.renderer;
    EXPECT_FALSE (panel().getCompressorPage()->isGLActive());
    const auto software = paintOf (*panel().getCompressorPage());
    EXPECT_GT (software.getPixelAt (300, 150).getAlpha(), 0) << "its background painted again";
}

TEST_F (GLRackPage, TheEqualisersSpectrumDrawnInGLAsInSoftwareAndItsProgramGoesWithTheContext)
{
    panel().buttonClicked (panel().getPageButton (1));
    auto& page = *panel().getEqualiserPage();
    ASSERT_TRUE (attach());
    ASSERT_TRUE (waitFor ([&] { return page.hasProgram(); })) << "the spectrum's shaders";
    play (1500);
    ASSERT_FALSE (page.isPlotCleared());
    const auto gl = capture();
    pumpMessages (200);
    sharedXvfb()->screenshot (screensFolder().getChildFile ("fx_equaliser_gl.png"));
    page.setGLActive (false);
    const auto software = paintOf (page);
    page.setGLActive (true);
    // The spectrum lightens the dark plot: about as many pixels in both pictures.
    const auto lit = [] (juce::Colour c) { return c.getBrightness() > 0.12f; };
    const juce::Rectangle<int> plot { 131, 120, 1030, 134 };
    const int glLit = countPixels (gl, plot, lit), softwareLit = countPixels (software, plot, lit);
    EXPECT_GT (glLit, 2000);
    EXPECT_NEAR ((double) glLit, (double) softwareLit, softwareLit / 3.0);

    // The context closing releases the program on its own thread.
    panel().disableGL();
    EXPECT_TRUE (panel().waitForContextClosing());
    EXPECT_FALSE (page.hasProgram());
}

TEST_F (GLRackPage, AChannelWindowAttachesItsOwnContextAndLetsItGo)
{
    processor->setParameterFromControl (paramIndex (ParamId::fxChannelEq2Toggle), 1.0f, nullptr);
    auto window = std::make_unique<ChannelEQPanel> (processor.get(), &processor->getParameterList(), 1, "BODY");
    window->addToDesktop (window->getDesktopWindowStyleFlags());
    window->setTopLeftPosition (40, 340);
    window->setVisible (true);
    auto& view = window->getView();
    ASSERT_TRUE (window->glEnabled);
    ASSERT_TRUE (waitFor ([&] { return view.isContextAttached() && view.getFramesRendered() > 0 && view.hasProgram(); }));
    EXPECT_TRUE (view.isDisplayRunning());
    EXPECT_TRUE (processor->getRack().channelEqs[1]->analysisOn.load());
    // Moved off its screen area: the feed stops; back on, it runs again.
    window->setTopLeftPosition (-200, 340);
    EXPECT_FALSE (processor->getRack().channelEqs[1]->analysisOn.load());
    window->setTopLeftPosition (40, 340);
    EXPECT_TRUE (processor->getRack().channelEqs[1]->analysisOn.load());
    window.reset();
    EXPECT_FALSE (processor->getRack().channelEqs[1]->analysisOn.load());
}
