// The echo page on a real processor with the test library, painted in software: the tap half-disc's geometry
// (rings by time step, angles by pan), choosing, dragging, adding and removing taps with the host's gestures,
// the tap row that follows the chosen tap, the note value and the tempo, the send lock, and the display feed
// that runs only while the page shows with the echo and the rack on, with its half-disc histories.
#include "core/Zev2AudioProcessor.h"
#include "core/base/Language.h"
#include "dsp/FxModule.h"
#include "tables/FontTables.h"
#include "tests/ui/fx/FxFixtures.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/fx/FXRackPage.h"

#include <gtest/gtest.h>

using namespace zev::test;

TEST (TapGrid, PlacesTapsOnTheirRingAtTheirPanAngle)
{
    const TapGrid grid;
    const struct { int step; float pan; juce::Point<int> at; } places[] = {
        { 0, -100.0f, { 177, 200 } },   // 24 px left of the centre, on the base line
        { 7, 0.0f, { 201, 0 } },        // 200 px straight up
        { 0, 100.0f, { 225, 200 } },
        { 3, 0.0f, { 201, 100 } },
        { 7, -50.0f, { 60, 59 } },      // 45 degrees up to the left: 200 / sqrt 2 = 141.4
        { 9, 0.0f, { 201, 0 } },        // past the last ring: the last ring
    };
    for (const auto& p : places)
        EXPECT_EQ (grid.positionOf (p.step, p.pan), p.at) << p.step << " " << p.pan;

    // Snapping: the nearest ring (halfway between rings rounds outwards), the pan from the angle.
    const struct { juce::Point<int> p; bool ok; int step; float pan; } snaps[] = {
        { { 201, 150 }, true, 1, 0.0f },     // straight above the centre: pan 0 exactly
        { { 390, 200 }, true, 7, 100.0f },   // along the base line to the right
        { { 10, 200 }, true, 7, -100.0f },   // 191 px
        { { 20, 200 }, true, 6, -100.0f },   // 181 px: ring 7
        { { 211, 200 }, true, 0, 100.0f },   // 10 px from the centre: the innermost ring
        { { 201, 200 }, true, 0, 0.0f },     // the centre itself
        { { 201, 163 }, true, 0, 0.0f },     // 37 px: ring 1
        { { 201, 162 }, true, 1, 0.0f },     // 38 px: ring 2
        { { 201, 13 }, true, 6, 0.0f },      // 187 px: still ring 7
        { { 201, 12 }, true, 7, 0.0f },      // 188 px: ring 8
        { { 201, -300 }, true, 7, 0.0f },    // far beyond: still the last ring
        { { 300, 201 }, false, 0, 0.0f },    // below the base line
    };
    for (const auto& s : snaps)
    {
        auto p = s.p;
        int step = -1;
        float pan = 1000.0f;
        ASSERT_EQ (grid.snap (p, step, pan), s.ok) << s.p.toString();
        if (! s.ok)
            continue;
        EXPECT_EQ (step, s.step) << s.p.toString();
        EXPECT_NEAR (pan, s.pan, 1e-4f) << s.p.toString();
        EXPECT_EQ (p, grid.positionOf (step, pan)) << "moved onto its ring: " << s.p.toString();
    }

    // Every ring and pan comes back from its own position, within the pixel's share of the pan.
    for (int step = 0; step < 8; ++step)
        for (float pan = -100.0f; pan <= 100.0f; pan += 12.5f)
        {
            auto p = grid.positionOf (step, pan);
            int s = -1;
            float back = 0.0f;
            ASSERT_TRUE (grid.snap (p, s, back));
            EXPECT_EQ (s, step);
            EXPECT_NEAR (back, pan, 200.0f / (juce::MathConstants<float>::pi * (float) grid.radii[(size_t) step]) + 0.01f);
        }
}

namespace
{
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { events.add ("begin " + juce::String (i)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { events.add ("end " + juce::String (i)); }
    juce::StringArray events;
};

class EchoPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (FxLibraryHome::get().error.isEmpty()) << FxLibraryHome::get().error;
        processor = std::make_unique<Zev2AudioProcessor>();
        processor->waitForLoadingThread();
        processor->prepareToPlay (48000, 512);
        set (ParamId::fxBypassed, 1.0f);
        set (ParamId::fxDelayToggle, 1.0f);
        wrapper = std::make_unique<FXPanelWrapped> (processor.get(), &list(), juce::Image());
        wrapper->setVisible (true);
        static_cast<juce::AudioProcessor&> (*processor).addListener (&host);
    }

    void TearDown() override
    {
        static_cast<juce::AudioProcessor&> (*processor).removeListener (&host);
        wrapper.reset();
        processor.reset();
    }

    ZUNParameterList& list() { return processor->getParameterList(); }
    KQFxModuleV1& rack() { return processor->getRack(); }
    KQFXPanelV1& panel() { return wrapper->getPanel(); }
    KQDelayUIV1& page() { return *panel().getEchoPage(); }
    PointsPanel& points() { return *page().points.get(); }
    float value (int index) { return list().getParameterValue (index); }
    float value (ParamId id) { return list().getParameterValue (id); }
    void set (ParamId id, float v) { processor->setParameterFromControl (paramIndex (id), v, nullptr); }
    void set (int index, float v) { processor->setParameterFromControl (index, v, nullptr); }
    void showEcho() { panel().buttonClicked (panel().getPageButton (2)); }
    int hostIndex (int index) { return list().getParameter (index)->hostParameter->getParameterIndex(); }
    juce::String gesturePair (int index)
    {
        return "begin " + juce::String (hostIndex (index)) + ", end " + juce::String (hostIndex (index));
    }

    /** A change from elsewhere (automation, a preset): the value, then the controller's refresh. */
    void hostSets (int index, float v)
    {
        set (index, v);
        list().refreshBoundControls();
        pumpMessages (30);
    }

    /** The centre of tap t's point, in the panel. */
    juce::Point<float> centreOf (int t) { return points().taps[(size_t) t].point->getBounds().getCentre().toFloat(); }
    /** The panel position of a grid position's point centre. */
    juce::Point<float> panelAt (juce::Point<int> grid) { return (grid + juce::Point<int> (9, 9)).toFloat(); }

    void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> to)
    {
        auto& p = points();
        p.mouseDown (mouseEvent (p, from, leftButton));
        for (auto q : to)
            p.mouseDrag (mouseEvent (p, q, leftButton, from));
        p.mouseUp (mouseEvent (p, *(to.end() - 1), {}, from));
    }

    static constexpr int kPan = 140, kTime = 128, kEnabled = 122, kActivated = 116;

    std::unique_ptr<Zev2AudioProcessor> processor;
    std::unique_ptr<FXPanelWrapped> wrapper;
    HostLog host;
};
} // namespace

TEST_F (EchoPage, TheTapRowEditsTheChosenTapAndNothingWithoutOne)
{
    showEcho();
    pumpMessages();
    auto& c = page();
    // Taps 1 and 2 exist by default; the highest is chosen.
    EXPECT_EQ (points().getSelectedTap(), 1);
    EXPECT_TRUE (points().taps[0].point->isVisible());
    EXPECT_FALSE (points().taps[2].point->isVisible());

    // Every tap in turn: the row binds to that tap's index of each block.
    for (int t = 2; t < 6; ++t)
        ASSERT_EQ (points().addTap (t, 0.0f), t);
    for (int t = 0; t < 6; ++t)
    {
        points().mouseMove (mouseEvent (points(), centreOf (t)));
        pumpMessages();
        ASSERT_EQ (points().getSelectedTap(), t);
        const struct { KQAutomationControl* control; int first; } row[] = {
            { c.tapOnOff.get(), 122 }, { c.pan.get(), 140 }, { c.feedback.get(), 134 }, { c.lowCutSwitch.get(), 158 },
            { c.lowCutFrequency.get(), 170 }, { c.highCutSwitch.get(), 152 }, { c.highCutFrequency.get(), 164 },
            { c.time.get(), 128 }, { c.volume.get(), 146 },
        };
        for (const auto& r : row)
        {
            EXPECT_EQ (r.control->getParameterIndex(), r.first + t) << "tap " << t;
            EXPECT_TRUE (dynamic_cast<juce::Component*> (r.control)->isEnabled());
        }
        EXPECT_EQ (c.tapName->getText(), points().getTapName (t));
        EXPECT_EQ (c.tapName->findColour (juce::Label::textColourId), juce::Colour (kEqBandColours[(size_t) t]));
        EXPECT_DOUBLE_EQ (c.pan->getValue(), value (kPan + t));
    }
    EXPECT_EQ (points().taps[0].point->getTooltip(), "L1: 4 x 1/16, " + translateKey ("DelayPan") + " -100");
    EXPECT_EQ (points().getTapName (0), "L1") << "pan -100";
    EXPECT_EQ (points().getTapName (1), "R2") << "pan 100";

    // A typed pan writes the chosen tap's parameter, moves its point at once and renames it.
    points().mouseMove (mouseEvent (points(), centreOf (3)));
    pumpMessages();
    const auto before = points().taps[3].position;
    c.pan->setValue (-20.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value (kPan + 3), -20.0f);
    EXPECT_FLOAT_EQ (rack().echo.getTap (3).panValue.load(), -20.0f) << "the echo itself";
    EXPECT_NE (points().taps[3].position, before);
    EXPECT_EQ (c.tapName->getText(), "L4");
    hostSets (kPan + 3, 0.5f);
    EXPECT_EQ (c.tapName->getText(), "R4") << "automation";
    c.pan->setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (c.tapName->getText(), "L4") << "0 counts as left";
    c.time->setValue (8.0, juce::sendNotificationSync);
    EXPECT_EQ (points().taps[3].position, points().grid.positionOf (7, 0.0f));

    // Removing taps: each time the highest remaining one is chosen; with none the row is disabled and unbound.
    for (int expected : { 5, 4, 2, 1, 0, -1 })
    {
        c.removeTap->triggerClick();
        pumpMessages();
        EXPECT_EQ (points().getSelectedTap(), expected);
    }
    EXPECT_EQ (points().getActiveTapCount(), 0);
    EXPECT_FALSE (c.tapName->isEnabled());
    for (KQAutomationControl* control : { (KQAutomationControl*) c.pan.get(), (KQAutomationControl*) c.tapOnOff.get(),
                                          (KQAutomationControl*) c.volume.get(), (KQAutomationControl*) c.time.get() })
    {
        EXPECT_EQ (control->getParameterIndex(), -1);
        EXPECT_FALSE (dynamic_cast<juce::Component*> (control)->isEnabled());
    }
    // With nothing chosen a click on the remove button or a switch of the row writes nothing.
    const float before3 = value (kActivated + 3);
    c.removeTap->triggerClick();
    c.lowCutSwitch->triggerClick();
    pumpMessages();
    EXPECT_FLOAT_EQ (value (kActivated + 3), before3);
}

TEST_F (EchoPage, DraggingAPointMovesItsTapOnTheRingsAsOneGesture)
{
    showEcho();
    pumpMessages();
    ASSERT_EQ (points().getSelectedTap(), 1);
    ASSERT_NE (list().getParameter (kPan)->hostParameter, nullptr);
    host.events.clear();

    // The press lands on tap 1 while tap 2 is chosen: the drag edits tap 1, not tap 2.
    const float panOf2 = value (kPan + 1);
    const auto from = centreOf (0);
    const auto up = panelAt ({ 201, 0 });
    drag (from, { from + juce::Point<float> (3, -4), up, up, up });
    EXPECT_EQ (points().getSelectedTap(), 0);
    EXPECT_FLOAT_EQ (value (kPan), 0.0f) << "straight above the centre";
    EXPECT_FLOAT_EQ (value (kTime), 8.0f) << "the outer ring";
    EXPECT_FLOAT_EQ (value (kPan + 1), panOf2);
    EXPECT_EQ (points().taps[0].position, juce::Point<int> (201, 0));
    // One gesture pair for the pan at the host (the time has no host parameter), whatever the steps.
    EXPECT_EQ (host.events.joinIntoString (", "), gesturePair (kPan));
    EXPECT_EQ (points().getDraggedTap(), -1);

    // Far outside the half-disc the values stay within their ranges; below the base line nothing moves.
    drag (centreOf (0), { { -400.0f, 150.0f }, { 900.0f, 40.0f } });
    EXPECT_FLOAT_EQ (value (kTime), 8.0f);
    EXPECT_GE (value (kPan), -100.0f);
    EXPECT_LE (value (kPan), 100.0f);
    EXPECT_GT (value (kPan), 60.0f) << "up and to the right";
    const auto at = points().taps[0].position;
    const float p = value (kPan);
    drag (centreOf (0), { { centreOf (0).x, 260.0f } });
    EXPECT_EQ (points().taps[0].position, at);
    EXPECT_FLOAT_EQ (value (kPan), p);

    // Along the base line to the right: pan 100.
    drag (centreOf (0), { panelAt ({ 201 + 100, 200 }) });
    EXPECT_FLOAT_EQ (value (kPan), 100.0f);
    EXPECT_FLOAT_EQ (value (kTime), 4.0f);

    // A press beside every point starts no drag and writes nothing.
    host.events.clear();
    drag ({ 5.0f, 5.0f }, { { 60.0f, 60.0f } });
    EXPECT_TRUE (host.events.isEmpty());

    // A tap removed under a drag (automation) ends that drag's gesture at once.
    const auto start = centreOf (0);
    points().mouseDown (mouseEvent (points(), start, leftButton));
    points().mouseDrag (mouseEvent (points(), start + juce::Point<float> (0, -30), leftButton, start));
    hostSets (kActivated, -1.0f);
    EXPECT_EQ (points().getDraggedTap(), -1);
    EXPECT_EQ (host.events.size(), 2) << host.events.joinIntoString (", ");
    points().mouseUp (mouseEvent (points(), start, {}, start));
    EXPECT_EQ (host.events.size(), 2);
}

TEST_F (EchoPage, ADoubleClickAddsATapWhereItLandsUpToSix)
{
    showEcho();
    auto& p = points();
    auto doubleClick = [&] (juce::Point<float> at) { p.mouseDoubleClick (mouseEvent (p, at, leftButton, at, 2)); };

    // 10 pixels right of the centre: the innermost ring, full right; the first free tap, written in full.
    doubleClick (panelAt ({ 211, 200 }));
    EXPECT_EQ (p.getSelectedTap(), 2);
    EXPECT_FLOAT_EQ (value (kTime + 2), 1.0f);
    EXPECT_FLOAT_EQ (value (kPan + 2), 100.0f);
    EXPECT_GT (value (kEnabled + 2), 0.5f);
    EXPECT_GT (value (kActivated + 2), 0.5f);
    EXPECT_TRUE (rack().echo.getTap (2).isSounding());
    EXPECT_TRUE (p.taps[2].point->isVisible());
    EXPECT_TRUE (p.taps[2].point->selected);
    EXPECT_FALSE (p.taps[1].point->selected);
    pumpMessages();
    EXPECT_EQ (page().pan->getParameterIndex(), kPan + 2) << "the row follows";

    // 190 pixels up: the outermost ring; on an existing point a double-click adds another one there.
    doubleClick (panelAt ({ 201, 10 }));
    EXPECT_FLOAT_EQ (value (kTime + 3), 8.0f);
    doubleClick (centreOf (0));
    doubleClick (panelAt ({ 100, 100 }));
    EXPECT_EQ (p.getActiveTapCount(), 6);
    EXPECT_EQ (p.getSelectedTap(), 5);
    EXPECT_EQ (p.taps[4].position, p.taps[0].position);

    // A seventh does nothing; below the base line neither.
    const float t5 = value (kTime + 5);
    doubleClick (panelAt ({ 201, 150 }));
    EXPECT_FLOAT_EQ (value (kTime + 5), t5);
    hostSets (kActivated + 5, -1.0f);
    doubleClick ({ 210.0f, 215.0f });
    EXPECT_EQ (p.getActiveTapCount(), 5);
}

TEST_F (EchoPage, TheNoteValueAndTheTempoShowWhatTheEchoFollows)
{
    showEcho();
    auto& c = page();
    ASSERT_FLOAT_EQ (value (ParamId::fxDelayGrid), 4.0f);
    EXPECT_EQ (c.noteValue->getText(), "1/16");
    EXPECT_EQ (c.noteValue->getNumItems(), 18);
    const char* texts[18] = { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/1T", "1/2T", "1/4T", "1/8T", "1/16T", "1/32T",
                              "1/1D", "1/2D", "1/4D", "1/8D", "1/16D", "1/32D" };
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (c.noteValue->getItemText (i), texts[i]);
    c.noteValue->setSelectedId (9, juce::sendNotificationSync);   // 1/4T
    pumpMessages();
    EXPECT_FLOAT_EQ (value (ParamId::fxDelayGrid), 8.0f);
    EXPECT_TRUE (points().taps[0].point->getTooltip().contains ("4 x 1/4T")) << "the points name it";

    // Synced (the default): the field shows the host's tempo rounded, disabled, and follows the host.
    ASSERT_GT (value (ParamId::fxDelayBpmSync), 0.5f);
    list().tempo = 97.6;
    wrapper->updateEchoTempoDisplay();
    EXPECT_DOUBLE_EQ (c.tempo->getValue(), 98.0);
    EXPECT_FALSE (c.tempo->isEnabled());
    EXPECT_TRUE (c.tempo->showValueWhenDisabled);

    // Sync off: the echo's own tempo, editable; typed values write it within its range.
    c.tempoSync->triggerClick();
    pumpMessages();
    EXPECT_LT (value (ParamId::fxDelayBpmSync), 0.5f);
    EXPECT_DOUBLE_EQ (c.tempo->getValue(), std::round (value (ParamId::fxDelayBpm)));
    EXPECT_TRUE (c.tempo->isEnabled());
    c.tempo->setValue (140.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value (ParamId::fxDelayBpm), 140.0f);
    EXPECT_DOUBLE_EQ (rack().echo.getTempo(), 140.0);
    list().tempo = 120.0;
    wrapper->updateEchoTempoDisplay();
    EXPECT_DOUBLE_EQ (c.tempo->getValue(), 140.0) << "not synced: the host's tempo does not show";

    // Synced again from elsewhere (a preset): disabled, the host's tempo.
    hostSets (paramIndex (ParamId::fxDelayBpmSync), 1.0f);
    EXPECT_FALSE (c.tempo->isEnabled());
    EXPECT_DOUBLE_EQ (c.tempo->getValue(), 120.0);
}

TEST_F (EchoPage, TheDisplayFeedRunsOnlyWhileThePageShowsWithTheEchoAndTheRackOn)
{
    auto& echo = rack().echo;
    EXPECT_FALSE (echo.meterFeedOn.load()) << "built while the equaliser page shows: no feed";
    showEcho();
    EXPECT_TRUE (echo.meterFeedOn.load());
    EXPECT_TRUE (page().isDisplayRunning());

    hostSets (paramIndex (ParamId::fxDelayToggle), -1.0f);
    EXPECT_FALSE (echo.meterFeedOn.load()) << "echo off from elsewhere";
    EXPECT_FALSE (page().isDisplayRunning());
    hostSets (paramIndex (ParamId::fxDelayToggle), 1.0f);
    EXPECT_TRUE (echo.meterFeedOn.load());
    page().bypass->triggerClick();
    pumpMessages();
    EXPECT_LE (value (ParamId::fxBypassed), 0.5f);
    EXPECT_FALSE (echo.meterFeedOn.load()) << "the rack off by its switch";
    page().bypass->triggerClick();
    pumpMessages();
    EXPECT_TRUE (echo.meterFeedOn.load());

    panel().buttonClicked (panel().getPageButton (3));
    EXPECT_FALSE (echo.meterFeedOn.load()) << "another page";
    showEcho();
    wrapper->hideAllPages();
    EXPECT_FALSE (echo.meterFeedOn.load()) << "the tab left";
    showEcho();
    wrapper.reset();
    EXPECT_FALSE (echo.meterFeedOn.load()) << "the editor closed";
}

TEST_F (EchoPage, AnEchoedNoteFillsTheMetersAndTheSendHalfDiscs)
{
    showEcho();
    auto& c = page();
    const auto area = c.historyArea();
    auto accentPixels = [&] {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintSoftware (g);
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (accentPixels(), 0) << "nothing drawn before data";

    juce::AudioBuffer<float> buffer (2, 512);
    float input = -60.0f, send = -60.0f, reverbSend = -60.0f;
    for (int i = 0; i < 200; ++i)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (i % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 120), 0);
        processor->processBlock (buffer, midi);
        c.timerCallback();
        input = juce::jmax (input, c.inputMeter->levelLeft);
        send = juce::jmax (send, c.sendMeter->levelLeft);
        reverbSend = juce::jmax (reverbSend, c.reverbSendMeter->levelLeft);
    }
    EXPECT_GT (input, -60.0f);
    EXPECT_GT (send, -60.0f);
    EXPECT_GT (reverbSend, -60.0f);
    float largest = 0.0f;
    for (int k = 0; k <= DelayGLCore::kSteps; ++k)
        largest = juce::jmax (largest, c.historyPixels (0, k));
    EXPECT_GT (largest, 30.0f) << "the left history rose above its base";
    EXPECT_LE (largest, 206.4f + 1e-3f);
    EXPECT_GT (accentPixels(), 200);

    // Leaving the page clears the histories, the meters and the rings.
    panel().buttonClicked (panel().getPageButton (0));
    EXPECT_TRUE (c.isCleared());
    EXPECT_FLOAT_EQ (c.historyPixels (0, DelayGLCore::kSteps), 24.0f);
    EXPECT_FLOAT_EQ (c.sendMeter->levelLeft, -60.0f);
    EXPECT_EQ (rack().echo.meters.inputLeft.getNumReady(), 0);
}

TEST_F (EchoPage, SendLevelsBecomeRadiiBetweenTheBaseAndTheRim)
{
    auto& c = page();
    const struct { float level, gain, radius; } rows[] = {
        { -100.0f, -100.0f, 24.0f },    // silence with the send off stays at the base (the correction alone lifts it)
        { -200.0f, -200.0f, 24.0f },    // an empty ring's floor
        { -95.0f, -10.0f, 24.0f },      // corrected below -80 dB
        { -10.0f, 0.0f, 176.0f },       // corrected to 0 dB
        { -8.4f, 0.0f, 206.4f },        // 1.6 dB and above: the limit
        { 20.0f, -20.0f, 206.4f },
        { -26.0f, 0.0f, 48.09f },       // corrected to -16 dB: 0.1585 of the range
        { -40.0f, -24.0f, 90.35f },     // -7.2 dB after the send's share is taken out
    };
    for (const auto& r : rows)
        EXPECT_NEAR (c.radiusPixels (r.level, r.gain), r.radius, 0.05f) << r.level << " " << r.gain;

    // The newest level enters at the right end of the arc and older ones move towards the left end.
    c.pushLevel (0, -10.0f, 0.0f);
    c.pushLevel (0, -200.0f, 0.0f);
    EXPECT_NEAR (c.historyPixels (0, DelayGLCore::kSteps - 1), 176.0f, 0.05f);
    EXPECT_NEAR (c.historyPixels (0, DelayGLCore::kSteps), 24.0f, 0.05f);
    EXPECT_NEAR (c.historyPixels (1, DelayGLCore::kSteps - 1), 24.0f, 0.05f) << "the right history untouched";
}

TEST_F (EchoPage, TheSendLockStartsOpenAndKeepsTheEchosSendsWhileClosed)
{
    auto& echo = rack().echo;
    echo.sendLocked.store (true);
    wrapper.reset();
    wrapper = std::make_unique<FXPanelWrapped> (processor.get(), &list(), juce::Image());
    showEcho();
    auto& c = page();
    EXPECT_FALSE (echo.sendLocked.load()) << "a new page opens the lock";
    EXPECT_FALSE (c.sendLock->getToggleState());

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    c.sendValue->setValue (-30.0, juce::sendNotificationSync);
    processor->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (value (ParamId::fxDelaySend), -30.0f);

    c.sendLock->triggerClick();
    pumpMessages();
    EXPECT_TRUE (echo.sendLocked.load());
    processor->processBlock (buffer, midi);
    const float gainBefore = echo.getSendGain();
    c.sendValue->setValue (0.0, juce::sendNotificationSync);
    processor->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (value (ParamId::fxDelaySend), 0.0f) << "the parameter moves";
    EXPECT_FLOAT_EQ (echo.getSendGain(), gainBefore) << "the echo's send does not";

    c.sendLock->triggerClick();
    pumpMessages();
    processor->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (echo.getSendGain(), gainBefore) << "opening the lock alone changes nothing";
    c.sendValue->setValue (-6.0, juce::sendNotificationSync);
    processor->processBlock (buffer, midi);
    EXPECT_GT (echo.getSendGain(), gainBefore);
}

TEST_F (EchoPage, ARowFieldDragIsOneGestureOnTheIndexItStartedOn)
{
    showEcho();
    pumpMessages();
    auto& c = page();
    ASSERT_EQ (points().getSelectedTap(), 1);
    host.events.clear();
    auto& fb = *c.feedback.get();
    const juce::Point<float> at (30.0f, 13.0f);
    fb.mouseDown (mouseEvent (fb, at, leftButton));
    fb.mouseDrag (mouseEvent (fb, at + juce::Point<float> (0, -10), leftButton, at));
    // The chosen tap changes under the drag (the pointer passes over another point).
    points().mouseMove (mouseEvent (points(), centreOf (0)));
    pumpMessages();
    fb.mouseDrag (mouseEvent (fb, at + juce::Point<float> (0, -20), leftButton, at));
    fb.mouseUp (mouseEvent (fb, at + juce::Point<float> (0, -20), {}, at));
    const int index = 134 + 1;
    EXPECT_EQ (host.events.joinIntoString (", "), gesturePair (index));
    EXPECT_GT (value (index), 50.0f) << "tap 2's feedback rose";
    EXPECT_FLOAT_EQ (value (134), 50.0f) << "tap 1's stayed";
    EXPECT_LE (value (index), 95.0f);
}

TEST_F (EchoPage, TheKeyboardChoosesMovesAddsAndRemovesTaps)
{
    showEcho();
    auto& p = points();
    EXPECT_TRUE (p.getWantsKeyboardFocus());
    auto press = [&] (int code, juce::ModifierKeys mods = {}) { return p.keyPressed (juce::KeyPress (code, mods, 0)); };
    ASSERT_EQ (p.getSelectedTap(), 1);
    host.events.clear();

    // Each key is one gesture of its own on the chosen tap; the values stay within their ranges.
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    EXPECT_FLOAT_EQ (value (kPan + 1), 95.0f);
    EXPECT_EQ (host.events.joinIntoString (", "), gesturePair (kPan + 1));
    EXPECT_TRUE (press (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FLOAT_EQ (value (kPan + 1), 96.0f);
    for (int i = 0; i < 3; ++i)
        press (juce::KeyPress::rightKey);
    EXPECT_FLOAT_EQ (value (kPan + 1), 100.0f);
    for (int i = 0; i < 6; ++i)
        press (juce::KeyPress::upKey);
    EXPECT_FLOAT_EQ (value (kTime + 1), 8.0f);
    EXPECT_EQ (p.taps[1].position, p.grid.positionOf (7, 100.0f));
    pumpMessages();
    EXPECT_DOUBLE_EQ (page().time->getValue(), 8.0) << "the row follows";

    // Page Down chooses the previous active tap, Insert adds one, Delete removes the chosen one.
    EXPECT_TRUE (press (juce::KeyPress::pageDownKey));
    EXPECT_EQ (p.getSelectedTap(), 0);
    EXPECT_TRUE (press (juce::KeyPress::insertKey));
    EXPECT_EQ (p.getSelectedTap(), 2);
    EXPECT_GT (value (kActivated + 2), 0.5f);
    EXPECT_TRUE (press (juce::KeyPress::deleteKey));
    EXPECT_LT (value (kActivated + 2), 0.5f);
    EXPECT_EQ (p.getSelectedTap(), 1);
    EXPECT_FALSE (press ('x'));
}
