// The effect rack page on a real processor with the test library, painted in software: the page buttons and
// the page kept in the rack, the compressor's and the reverb's controls against their parameters, the curve
// points' drags, the display feeds that run only while a page shows with its effect and the rack on, the
// displays fed by real audio, and the reverb's pairs that reach the reverb once per drag but at once without
// one.
#include "core/Zev2AudioProcessor.h"
#include "core/base/Language.h"
#include "dsp/FxModule.h"
#include "tests/ui/fx/FxFixtures.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/fx/FXRackPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace zev::test;

namespace
{
// The image starts fully transparent, so a pixel no component paints keeps alpha 0. Its
// coordinates are those of the component passed in, which is why tests can probe a page with that
// page's own areas.
juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// The area is in image coordinates with its right and bottom edges excluded: a width of 10 from x
// = 5 reads 5 to 14. Pixels outside the image read as transparent black and still go through the
// test.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Fixture for the pages without a desktop window: a real processor with the panel built on it.
// Tests call the page's handlers and timer callbacks directly, and pump messages only where a
// result arrives through the message loop.
class RackPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but still runs TearDown, where resetting the
        // empty pointers does nothing.
        ASSERT_TRUE (FxLibraryHome::get().error.isEmpty()) << FxLibraryHome::get().error;
        processor = std::make_unique<Zev2AudioProcessor>();
        processor->waitForLoadingThread();
        // The block size matches the buffers that render() passes to processBlock.
        processor->prepareToPlay (48000, 512);
        // The value reads the other way round from its name: 1 switches the rack on and 0 switches
        // it off, as the display feed test shows.
        set (ParamId::fxBypassed, 1.0f);
        set (ParamId::fxCompToggle, 1.0f);
        set (ParamId::fxReverbToggle, 1.0f);
        // Built after the switches are set, so the panel is created with the rack, the compressor
        // and the reverb already on.
        build();
    }

    void TearDown() override
    {
        // The panel holds raw pointers to the processor and its parameter list, so it has to go
        // first.
        wrapper.reset();
        processor.reset();
    }

    // Kept apart from SetUp so that a test can close the panel and open another on the same
    // processor. Reset the wrapper before calling it: make_unique builds the new panel before the
    // assignment drops the old one, and the two would briefly coexist.
    void build()
    {
        wrapper = std::make_unique<FXPanelWrapped> (processor.get(), &list(), juce::Image());
        wrapper->setVisible (true);
    }

    ZUNParameterList& list() { return processor->getParameterList(); }
    // The rack belongs to the processor, so references into it outlive the panel. Those from
    // panel(), compressor() and reverb() dangle once the wrapper is reset.
    KQFxModuleV1& rack() { return processor->getRack(); }
    KQFXPanelV1& panel() { return wrapper->getPanel(); }
    KQCompUIV1& compressor() { return *panel().getCompressorPage(); }
    KQReverbUIV1& reverb() { return *panel().getReverbPage(); }
    float value (ParamId id) { return list().getParameterValue (id); }
    // Writes the parameter with no control named as the source. It neither refreshes the bound
    // controls nor pumps messages itself; use hostSets() when the page has to follow.
    void set (ParamId id, float v) { processor->setParameterFromControl (paramIndex (id), v, nullptr); }

    /** A change from elsewhere (automation, a preset): the value, then the controller's refresh. */
    void hostSets (ParamId id, float v)
    {
        set (id, v);
        list().refreshBoundControls();
        pumpMessages (30);
    }

    // Calls the panel's click handler directly, so the page has changed on return. The indices are
    // 0 compressor, 1 equaliser, 2 echo and 3 reverb.
    void showPage (int page) { panel().buttonClicked (panel().getPageButton (page)); }

    // Runs audio as fast as it will go, without the message loop, so no page timer fires meanwhile
    // and tests tick the displays themselves. A block is 512 samples at 48 kHz, about 10.7 ms, so
    // 40 blocks make roughly 427 ms. The note starts at the first sample and gets no note-off.
    void render (int blocks, bool withNote)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < blocks; ++i)
        {
            // processBlock leaves its output in the buffer, so each block starts from silence
            // again.
            buffer.clear();
            juce::MidiBuffer midi;
            if (withNote && i == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 120), 0);
            processor->processBlock (buffer, midi);
        }
    }

    // Declared before the wrapper, so that even plain member destruction, which runs in reverse
    // order, removes the panel first.
    std::unique_ptr<Zev2AudioProcessor> processor;
    std::unique_ptr<FXPanelWrapped> wrapper;
};
} // namespace

TEST_F (RackPage, StartsOnTheEqualiserAndKeepsTheLastPageShown)
{
    EXPECT_EQ (rack().effectPage, 1) << "a new instance";
    EXPECT_EQ (wrapper->getWidth(), 1280);
    EXPECT_EQ (wrapper->getHeight(), 310);
    // Collects each page whose own visible flag is set, so a page left on by mistake shows up as
    // an extra entry. Both lambdas go through panel() on each call and therefore work on the
    // rebuilt panel too.
    auto visiblePages = [&] {
        std::vector<int> v;
        for (int p = 0; p < 4; ++p)
            if (panel().getPage (p)->isVisible())
                v.push_back (p);
        return v;
    };
    auto litButtons = [&] {
        std::vector<int> v;
        for (int p = 0; p < 4; ++p)
            if (panel().getPageButton (p)->getToggleState())
                v.push_back (p);
        return v;
    };
    EXPECT_EQ (visiblePages(), std::vector<int> { 1 });
    // Page 3 comes twice to check that a second click on the lit button does not switch its page
    // off. Ending on 0 matters for the reopening below, since a new instance starts on 1.
    for (int page : { 0, 3, 3, 2, 0 })
    {
        showPage (page);
        EXPECT_EQ (rack().effectPage, page);
        EXPECT_EQ (visiblePages(), std::vector<int> { page });
        EXPECT_EQ (litButtons(), std::vector<int> { page });
    }
    // Not a page button: nothing.
    juce::TextButton stranger;
    panel().buttonClicked (&stranger);
    EXPECT_EQ (rack().effectPage, 0);

    // Reopened: the page last shown.
    wrapper.reset();
    // The new panel can only know page 0 from the rack, which survived with the processor.
    build();
    EXPECT_EQ (visiblePages(), std::vector<int> { 0 });
    EXPECT_EQ (litButtons(), std::vector<int> { 0 });
}

TEST_F (RackPage, EveryPagePaintsAFinishedPictureInSoftware)
{
    for (int page = 0; page < 4; ++page)
    {
        showPage (page);
        // Paints the whole wrapper and not just the page, because the page buttons are sampled
        // below.
        const auto image = paintOf (*wrapper);
        if (auto* dump = std::getenv ("ZEV_DUMP_PAGES"))
        {
            const auto file = juce::File (dump).getChildFile ("page" + juce::String (page) + ".png");
            // An output stream on an existing file starts at its end, so without the delete the
            // new picture would be appended to the old one.
            file.deleteFile();
            juce::PNGImageFormat().writeImageToStream (image, *file.createOutputStream());
        }
        // Drawn, not blank: many distinct colours over the page.
        std::set<juce::uint32> colours;
        // A grid of 45 rows by 183 columns, 8235 samples, is enough to tell a picture from a flat
        // fill without reading each pixel.
        for (int y = 0; y < 310; y += 7)
            for (int x = 0; x < 1280; x += 7)
                colours.insert (image.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 20u) << "page " << page;
        // The lit page button shows its lower frame: it differs from the others'.
        EXPECT_NE (image.getPixelAt (30, 69 + 55 * page), image.getPixelAt (30, 69 + 55 * ((page + 1) % 4))) << page;
    }
}

TEST_F (RackPage, CompressorControlsAreBoundToTheirParameters)
{
    showPage (0);
    auto& c = compressor();
    // A knob or slider and its value field share one parameter, so several ids appear twice.
    const struct { KQAutomationControl* control; ParamId id; } table[] = {
        { c.onOff.get(), ParamId::fxCompToggle }, { c.bypass.get(), ParamId::fxBypassed },
        { c.attackKnob.get(), ParamId::fxCompAttackTime }, { c.releaseKnob.get(), ParamId::fxCompReleaseTime },
        { c.autoRelease.get(), ParamId::fxCompAutoRelease }, { c.autoGain.get(), ParamId::fxCompAutoGain },
        { c.softKnee.get(), ParamId::fxCompSoftKnee }, { c.peakRms.get(), ParamId::fxCompRmsDetection },
        { c.thresholdValue.get(), ParamId::fxCompThres }, { c.ratioValue.get(), ParamId::fxCompRatio },
        { c.attackValue.get(), ParamId::fxCompAttackTime }, { c.releaseValue.get(), ParamId::fxCompReleaseTime },
        { c.makeupSlider.get(), ParamId::fxCompMakeupGain }, { c.makeupValue.get(), ParamId::fxCompMakeupGain },
    };
    for (const auto& row : table)
        EXPECT_EQ (row.control->getParameterIndex(), paramIndex (row.id));

    // A typed threshold writes the parameter and moves the point and the curve with it.
    const auto before = c.pointPanel->thresholdCentre;
    // Synchronous notification runs the listeners before setValue returns, so the checks need no
    // message pumping.
    c.thresholdValue->setValue (-30.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value (ParamId::fxCompThres), -30.0f);
    EXPECT_FLOAT_EQ (rack().compressor.getThreshold(), -30.0f) << "the effect itself";
    // On the curve a lower threshold lies further left and further down, and y grows downwards:
    // -30 dB is half of the 60 dB range, near x = 114 and y = 113.
    EXPECT_LT (c.pointPanel->thresholdCentre.x, before.x);
    EXPECT_GT (c.pointPanel->thresholdCentre.y, before.y);

    // Automation of the ratio moves the ratio point through the field's change message.
    const auto ratioBefore = c.pointPanel->ratioCentre;
    hostSets (ParamId::fxCompRatio, 8.0f);
    EXPECT_DOUBLE_EQ (c.pointPanel->ratio, 8.0);
    EXPECT_GT (c.pointPanel->ratioCentre.y, ratioBefore.y);

    // Auto release disables both release controls; auto gain only the make-up field.
    hostSets (ParamId::fxCompAutoRelease, 1.0f);
    EXPECT_FALSE (c.releaseKnob->isEnabled());
    EXPECT_FALSE (c.releaseValue->isEnabled());
    hostSets (ParamId::fxCompAutoGain, 1.0f);
    EXPECT_FALSE (c.makeupValue->isEnabled());
    EXPECT_TRUE (c.makeupSlider->isEnabled());
    // triggerClick only posts a message, so the click takes effect in the pump that follows. Auto
    // release was on, so this click turns it off.
    c.autoRelease->triggerClick();
    pumpMessages();
    EXPECT_FLOAT_EQ (value (ParamId::fxCompAutoRelease), 0.0f);
    EXPECT_TRUE (c.releaseKnob->isEnabled());
}

TEST_F (RackPage, CurvePointsDragThresholdAndRatioWithinTheirLimits)
{
    showPage (0);
    set (ParamId::fxCompThres, -18.0f);
    set (ParamId::fxCompRatio, 4.0f);
    auto& p = *compressor().pointPanel.get();
    // set() does not refresh the controls, so both points are placed from the new values by hand
    // before their positions are used.
    p.updateThresholdPoint();
    p.updateRatioPoint();
    // 0 dB at pixel 9, -60 dB at pixel 218 (output); input 0 dB at 219, -60 at 10.
    EXPECT_NEAR (p.dbToPixel (0.0f, 0.0f).y, 9.0f, 1e-3);
    EXPECT_NEAR (p.dbToPixel (-60.0f, -60.0f).y, 218.0f, 1e-3);
    EXPECT_NEAR (p.dbToPixel (0.0f, 0.0f).x, 219.0f, 1e-3);
    EXPECT_NEAR (p.dbToPixel (-60.0f, -60.0f).x, 10.0f, 1e-3);

    // One press, one jump and one release. The start is taken by value because callers pass the
    // point's own centre, which moves during the drag; the drag event also carries the press
    // position.
    auto dragFrom = [&] (juce::Point<int> from, juce::Point<int> by) {
        const auto start = from.toFloat();
        p.mouseDown (mouseEvent (p, start));
        p.mouseDrag (mouseEvent (p, start + by.toFloat(), leftButton, start));
        p.mouseUp (mouseEvent (p, start + by.toFloat()));
    };
    // Sideways changes nothing; up by 3.4833 pixels per dB... 20 pixels up raises the threshold.
    dragFrom (p.thresholdCentre, { 40, 0 });
    EXPECT_FLOAT_EQ (value (ParamId::fxCompThres), -18.0f);
    dragFrom (p.thresholdCentre, { 0, -35 });
    // 35 pixels are 35 * 60 / 209 = 10.05 dB, giving about -7.95 dB. The tolerance is a little
    // over one pixel because the centres are whole pixels.
    EXPECT_NEAR (value (ParamId::fxCompThres), -18.0f + 35.0f * 60.0f / 209.0f, 0.35f) << "a pixel is 0.29 dB";
    // Past 0 dB: ignored.
    const float t = value (ParamId::fxCompThres);
    // The target lies far above the 0 dB row. The drag leaves the old value in place and is not
    // clamped to 0 dB.
    dragFrom (p.thresholdCentre, { 0, -300 });
    EXPECT_FLOAT_EQ (value (ParamId::fxCompThres), t);

    // The ratio point level with the threshold gives 8; at 0 dB gives 1; below the threshold is ignored.
    dragFrom (p.ratioCentre, { 0, p.thresholdCentre.y - p.ratioCentre.y });
    EXPECT_NEAR (value (ParamId::fxCompRatio), 8.0f, 0.01f);
    // Row 9 is 0 dB of output, the top of the curve. The distance is worked out from where the
    // previous drag left the point.
    dragFrom (p.ratioCentre, { 0, 9 - p.ratioCentre.y });
    EXPECT_NEAR (value (ParamId::fxCompRatio), 1.0f, 0.01f);
    const float r = value (ParamId::fxCompRatio);
    // 30 pixels below the threshold point is about 8.6 dB under it, so the ratio of 1 from the
    // drag before has to stay.
    dragFrom (p.ratioCentre, { 0, p.thresholdCentre.y + 30 - p.ratioCentre.y });
    EXPECT_FLOAT_EQ (value (ParamId::fxCompRatio), r);
    // No point stays grabbed after the release.
    EXPECT_EQ (p.dragIndex, -1);
    EXPECT_TRUE (p.thresholdTip.getTooltip().startsWith (translateKey ("Threshold") + ":"));
}

TEST_F (RackPage, DisplayFeedsRunOnlyWhileTheirPageShowsWithTheEffectAndTheRackOn)
{
    // Both effects live in the processor's rack, so their flags can still be read after the
    // wrapper is gone at the end.
    auto& comp = rack().compressor;
    auto& verb = rack().reverb;
    EXPECT_FALSE (comp.meterFeedOn.load()) << "the equaliser page shows";
    EXPECT_FALSE (verb.metersActive.load());
    showPage (0);
    EXPECT_TRUE (comp.meterFeedOn.load());
    EXPECT_TRUE (compressor().isDisplayRunning());
    showPage (3);
    EXPECT_FALSE (comp.meterFeedOn.load()) << "left the page";
    EXPECT_FALSE (compressor().isDisplayRunning());
    EXPECT_TRUE (verb.metersActive.load());

    // Switched off from elsewhere (automation): the feed stops with it, and starts again.
    hostSets (ParamId::fxReverbToggle, 0.0f);
    EXPECT_FALSE (verb.metersActive.load());
    hostSets (ParamId::fxReverbToggle, 1.0f);
    EXPECT_TRUE (verb.metersActive.load());
    hostSets (ParamId::fxBypassed, 0.0f);
    EXPECT_FALSE (verb.metersActive.load()) << "the rack off";
    hostSets (ParamId::fxBypassed, 1.0f);
    EXPECT_TRUE (verb.metersActive.load());

    // The page's own switch, and the tab left.
    showPage (0);
    compressor().onOff->triggerClick();
    pumpMessages();
    // The switch parameter is a float, read here as off at 0.5 or below.
    EXPECT_LE (value (ParamId::fxCompToggle), 0.5f);
    EXPECT_FALSE (comp.meterFeedOn.load());
    compressor().onOff->triggerClick();
    pumpMessages();
    EXPECT_TRUE (comp.meterFeedOn.load());
    wrapper->hideAllPages();
    EXPECT_FALSE (comp.meterFeedOn.load());
    EXPECT_FALSE (verb.metersActive.load());

    // Closing the editor stops them as well.
    showPage (3);
    showPage (0);
    EXPECT_TRUE (comp.meterFeedOn.load());
    wrapper.reset();
    EXPECT_FALSE (comp.meterFeedOn.load());
}

TEST_F (RackPage, ANotePlayedFillsTheCompressorDisplayAndMetersAndLeavingClearsThem)
{
    showPage (0);
    auto& c = compressor();
    // Low enough for the note to be compressed clearly, which the gain-reduction check relies on.
    set (ParamId::fxCompThres, -40.0f);
    // Painted before any audio, as the baseline for the pixel comparisons below.
    const auto quiet = paintOf (c);
    render (40, true);
    // The page's timer does not fire during render(), so its ticks are made by hand to carry the
    // measured levels into the wave and the meters.
    for (int i = 0; i < 40; ++i)
        c.timerCallback();
    EXPECT_FALSE (c.wave.isCleared());
    EXPECT_GT (c.wave.inputAt (c.wave.count - 1), -60.0f) << "the note's level";
    EXPECT_GT (c.inputMeter->levelLeft, -60.0f);
    EXPECT_LT (c.gainReduction, -0.5f) << "compressed below -40 dB";
    const auto loud = paintOf (c);
    if (auto* dump = std::getenv ("ZEV_DUMP_PAGES"))
    {
        juce::FileOutputStream out (juce::File (dump).getChildFile ("compressor_loud.png"));
        // The stream opens at the end of an existing file, so it is rewound and the old content
        // cut off.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (loud, out);
    }
    // The red gain-reduction line and the white level bands appear over the display area.
    auto reddish = [] (juce::Colour x) { return x.getRed() > x.getGreen() + 60 && x.getRed() > x.getBlue() + 40; };
    // Compared with the quiet picture, since the page may have reddish pixels of its own in that
    // area.
    EXPECT_GT (countPixels (loud, c.wave.area, reddish), countPixels (quiet, c.wave.area, reddish) + 50);
    EXPECT_NE (loud.getPixelAt (1156, 250), quiet.getPixelAt (1156, 250)) << "the input meter lit";

    showPage (3);
    EXPECT_TRUE (c.wave.isCleared());
    // The resting values differ: a level meter rests at its -60 dB floor, the gain meter at 0 dB,
    // meaning no reduction.
    EXPECT_FLOAT_EQ (c.inputMeter->levelLeft, -60.0f);
    EXPECT_FLOAT_EQ (c.gainMeter->levelLeft, 0.0f);

    // The reverb's meters from the same note.
    render (20, true);
    for (int i = 0; i < 10; ++i)
        reverb().timerCallback();
    EXPECT_GT (reverb().inputMeter->levelLeft, -60.0f);
    EXPECT_GT (reverb().outputMeter->levelLeft, -60.0f);
}

TEST_F (RackPage, ReverbRoomButtonsSetTheResponseAndItsPicture)
{
    showPage (3);
    auto& r = reverb();
    const struct { KQAutomationControl* control; ParamId id; } table[] = {
        { r.bypass.get(), ParamId::fxBypassed }, { r.onOff.get(), ParamId::fxReverbToggle },
        { r.sizeKnob.get(), ParamId::fxReverbSize }, { r.sizeValue.get(), ParamId::fxReverbSize },
        { r.preDelayKnob.get(), ParamId::fxReverbPreDelay }, { r.preDelayValue.get(), ParamId::fxReverbPreDelay },
        { r.bassKnob.get(), ParamId::fxReverbBassGain }, { r.bassValue.get(), ParamId::fxReverbBassGain },
        { r.trebleKnob.get(), ParamId::fxReverbTrebleGain }, { r.trebleValue.get(), ParamId::fxReverbTrebleGain },
        { r.bassSwitch.get(), ParamId::fxReverbBassGainEnabled }, { r.trebleSwitch.get(), ParamId::fxReverbTrebleGainEnabled },
        { r.volumeValue.get(), ParamId::fxReverbVolumeGain }, { r.sendSlider.get(), ParamId::fxReverbSend },
        { r.sendValue.get(), ParamId::fxReverbSend },
    };
    for (const auto& row : table)
        EXPECT_EQ (row.control->getParameterIndex(), paramIndex (row.id));
    EXPECT_EQ (r.sendLock->getParameterIndex(), -1) << "the lock is the reverb's own flag";
    // Calling the handler directly skips the button's own toggling, so the lit state checked below
    // is the page's doing.
    r.buttonClicked (r.roomButtons[2]);
    EXPECT_FLOAT_EQ (value (ParamId::fxReverbIrType), 2.0f);
    EXPECT_EQ (r.nameLabel->getText(), "Hall");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (r.roomButtons[i]->getToggleState(), i == 2);
    r.buttonClicked (r.roomButtons[2]);
    EXPECT_TRUE (r.roomButtons[2]->getToggleState()) << "clicked again, still lit";
    // Runs the rack's outstanding work on this thread before the picture is updated, so the checks
    // do not depend on timing.
    rack().runPendingWork();
    r.updateSpectrum();
    ASSERT_EQ (r.spectrum->getNumSpectra(), 9);
    EXPECT_GT (r.spectrum->getAnalysedRate(), 0.0);
    juce::AudioBuffer<float> ir;
    double rate = 0.0;
    // Fetches the response of the room type chosen above, with its rate, through the two reference
    // arguments.
    ASSERT_TRUE (rack().reverb.getIrBuffer (2, ir, rate));
    EXPECT_DOUBLE_EQ (r.spectrum->getAnalysedRate(), rate) << "the response's own rate";

    // Automation of the room type follows through the page's own binding.
    hostSets (ParamId::fxReverbIrType, 0.0f);
    EXPECT_EQ (r.nameLabel->getText(), "Room");
    EXPECT_TRUE (r.roomButtons[0]->getToggleState());

    // Pre-delay shifts the slices: 375 ms or more leaves three silent ones in front.
    hostSets (ParamId::fxReverbPreDelay, 400.0f);
    EXPECT_EQ (r.spectrum->silentSlices, 3);
    hostSets (ParamId::fxReverbPreDelay, 130.0f);
    EXPECT_EQ (r.spectrum->silentSlices, 1);
}

TEST_F (RackPage, ReverbPairsReachTheReverbOncePerDragAndAtOnceWithoutOne)
{
    showPage (3);
    auto& r = reverb();
    set (ParamId::fxReverbSize, 100.0f);
    // Brings the knob level with the parameter without telling the page, so that the drag starts
    // from a known 100 on both sides.
    r.sizeKnob->setValue (100.0, juce::dontSendNotification);

    // A drag: the field follows, the parameter waits for the drag's end.
    r.sliderDragStarted (r.sizeKnob.get());
    r.sizeKnob->setValue (60.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (r.sizeValue->getValue(), 60.0);
    EXPECT_FLOAT_EQ (value (ParamId::fxReverbSize), 100.0f);
    r.sizeKnob->setValue (50.0, juce::sendNotificationSync);
    r.sliderDragEnded (r.sizeKnob.get());
    EXPECT_FLOAT_EQ (value (ParamId::fxReverbSize), 50.0f);

    // Without a drag (the Ctrl reset, the wheel, a screen reader): written at once.
    const struct { juce::Slider* slider; ParamId id; double v; } cases[] = {
        { r.sizeKnob.get(), ParamId::fxReverbSize, 120.0 }, { r.preDelayKnob.get(), ParamId::fxReverbPreDelay, 200.0 },
        { r.bassKnob.get(), ParamId::fxReverbBassGain, -6.0 }, { r.trebleValue.get(), ParamId::fxReverbTrebleGain, 3.5 }
    };
    for (const auto& c : cases)
    {
        c.slider->setValue (c.v, juce::sendNotificationSync);
        EXPECT_NEAR (value (c.id), (float) c.v, 1e-4f) << paramIndex (c.id);
    }
    EXPECT_EQ (r.spectrum->silentSlices, 1) << "200 ms of pre-delay";

    // The Ctrl-click reset of a knob, as a user does it.
    r.sizeKnob->setBounds (945, 88, 54, 58);
    r.sizeKnob->mouseDown (mouseEvent (*r.sizeKnob.get(), { 20.0f, 20.0f }, ctrlLeft));
    r.sizeKnob->mouseUp (mouseEvent (*r.sizeKnob.get(), { 20.0f, 20.0f }));
    pumpMessages (50);
    // Compared with the parameter's own default, so a changed default does not break the test.
    EXPECT_FLOAT_EQ (value (ParamId::fxReverbSize), list().getParameter (paramIndex (ParamId::fxReverbSize))->defaultValue);

    // The send slider writes as it moves; with the lock on the reverb keeps its send gain.
    r.sendLock->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (rack().reverb.sendLocked.load());
    r.sendValue->setValue (-20.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value (ParamId::fxReverbSend), -20.0f);
    r.sendLock->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (rack().reverb.sendLocked.load());
}

TEST_F (RackPage, EveryEffectPageCarriesItsPresetBar)
{
    // The table below dereferences both pages, so a missing one has to end the test here.
    ASSERT_NE (panel().getEqualiserPage(), nullptr);
    ASSERT_NE (panel().getEchoPage(), nullptr);
    const struct
    {
        PresetComponent* bar;
        juce::Component* page;
        // The preset kind also picks the manager in the parameter list and is not the page index:
        // the echo is kind 2 on page 2, but the equaliser is kind 3 on page 1.
        int kind;
        const char* tooltip;
    } pages[] = { { compressor().presetBar.get(), &compressor(), 1, "CompLoad" },
                  { panel().getEchoPage()->presetBar.get(), panel().getEchoPage(), 2, "EchoLoad" },
                  { panel().getEqualiserPage()->presetBar.get(), panel().getEqualiserPage(), 3, "EQLoad" },
                  { reverb().presetBar.get(), &reverb(), 4, "RevLoad" } };
    for (const auto& p : pages)
    {
        ASSERT_NE (p.bar, nullptr) << p.kind;
        EXPECT_EQ (p.bar->getParentComponent(), p.page) << p.kind;
        // This is the bar's own flag, so it holds for the pages that are hidden at the moment too.
        EXPECT_TRUE (p.bar->isVisible()) << p.kind;
        EXPECT_EQ (p.bar->kind, p.kind);
        EXPECT_EQ (p.bar->manager, list().getPresetManager (p.kind));
        EXPECT_EQ (p.bar->getBounds(), juce::Rectangle<int> (5, 280, 284, 27));
        EXPECT_EQ (p.bar->nameButton->getTooltip(), translateKey (p.tooltip));
        EXPECT_EQ (p.bar->getNameText(), p.bar->manager->getCurrentPreset().name);
        EXPECT_EQ (p.bar->nameButton->getTitle(), p.bar->getNameText()) << "a screen reader reads the name";
    }

    // A preset saved from the page's bar becomes the bar's name and sets the effect's parameters back on load.
    auto& manager = *list().getPresetManager (1);
    const juce::File root (manager.getRootFolder());
    // The folder may not exist yet; it has to be there before the manager loads it and the preset
    // is saved into it.
    ASSERT_TRUE (root.createDirectory());
    manager.loadRootFolder (root.getFullPathName());
    set (ParamId::fxCompThres, -30.0f);
    ASSERT_TRUE (manager.saveFxPreset (root.getChildFile ("Tight.fxcompstate").getFullPathName(), "Ann", "Rock"));
    // Moves the threshold away from the saved -30, so that finding -30 again proves the preset was
    // loaded.
    set (ParamId::fxCompThres, -6.0f);
    compressor().presetBar->step (false);
    EXPECT_EQ (compressor().presetBar->getNameText(), "Tight");
    EXPECT_FLOAT_EQ (value (ParamId::fxCompThres), -30.0f);
}
