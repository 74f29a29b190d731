// The equaliser page on a real processor with the test library, painted in software: the curve's geometry and
// hit boxes, the summed curve against the equaliser's own filters run on an impulse, band edits from the curve
// (drags with and without modifier keys, their limits, the band pressed being the band dragged, one host
// gesture per drag or key step) and from the band row (filter type, slope, solo, remove, changes from
// elsewhere), and the page's display rule with its 516-point spectrum fed by real audio.
#include "core/Zev2AudioProcessor.h"
#include "core/base/KQParam.h"
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "dsp/FxModule.h"
#include "tests/ui/fx/FxFixtures.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/fx/ChannelEqualiser.h"
#include "ui/fx/FXRackPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

using namespace zev::test;

namespace
{
/** What a host hears: gestures per index, and changes made while no gesture of theirs was open. */
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (! open.count (index))
            outside.insert (index);
        changed.insert (index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins[index];
        open.insert (index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends[index];
        open.erase (index);
    }
    void clear() { *this = HostLog(); }
    /** Every gesture begun once and ended once, and nothing left open. */
    bool balancedOnce() const
    {
        for (const auto& [index, n] : begins)
            if (n != 1 || ends.count (index) == 0 || ends.at (index) != 1)
                return false;
        return open.empty() && begins.size() == ends.size();
    }
    std::map<int, int> begins, ends;
    std::set<int> open, outside, changed;
};

class EqPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (FxLibraryHome::get().error.isEmpty()) << FxLibraryHome::get().error;
        processor = std::make_unique<Zev2AudioProcessor>();
        processor->waitForLoadingThread();
        processor->prepareToPlay (48000, 512);
        set (ParamId::fxBypassed, 1.0f);
        set (ParamId::fxEqToggle, 1.0f);
        wrapper = std::make_unique<FXPanelWrapped> (processor.get(), &list(), juce::Image());
        wrapper->setVisible (true);
        wrapper->getPanel().buttonClicked (wrapper->getPanel().getPageButton (1));
        ASSERT_NE (wrapper->getPanel().getEqualiserPage(), nullptr);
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
    KQEQV1& eq() { return rack().mainEq; }
    KQEQUIV1& page() { return *wrapper->getPanel().getEqualiserPage(); }
    EQControlPanel& curve() { return *page().curvePanel.get(); }
    float value (ParamId id) { return list().getParameterValue (id); }
    /** The host's index of a parameter (the host numbers only those it sees). */
    int hostIndex (int index)
    {
        auto* p = list().getParameter (index);
        return p != nullptr && p->hostParameter != nullptr ? p->hostParameter->getParameterIndex() : -1000 - index;
    }
    float band (int kind, int b) { return list().getParameterValue (page().bandParameterIndex (kind, b)); }
    void set (ParamId id, float v) { processor->setParameterFromControl (paramIndex (id), v, nullptr); }
    void setBand (int kind, int b, float v) { processor->setParameterFromControl (page().bandParameterIndex (kind, b), v, nullptr); }

    /** A change from elsewhere (automation, a preset), then the controller's refresh and the page's follow-up. */
    void settle()
    {
        list().refreshBoundControls();
        pumpMessages (20);
        page().takePendingChanges();
    }

    void clearBands()
    {
        for (int b = 0; b < 8; ++b)
            setBand (eqParamActivated, b, -1.0f);
        settle();
    }

    void addBand (int b, int type, float frequency, float gain, float q = 1.0f, int order = 2, bool enabled = true)
    {
        setBand (eqParamType, b, (float) type);
        setBand (eqParamFrequency, b, frequency);
        setBand (eqParamGain, b, gain);
        setBand (eqParamQ, b, q);
        setBand (eqParamOrder, b, (float) order);
        setBand (eqParamEnabled, b, enabled ? 1.0f : -1.0f);
        setBand (eqParamActivated, b, 1.0f);
        settle();
    }

    juce::Point<int> centreOf (int b) { return { curve().bandPoints[(size_t) b].x, curve().bandPoints[(size_t) b].y }; }

    /** Press on `from`, drag by `by` with `mods`, release. */
    void drag (juce::Point<int> from, juce::Point<int> by, juce::ModifierKeys mods = leftButton)
    {
        auto& c = curve();
        const auto start = from.toFloat();
        c.mouseDown (mouseEvent (c, start, mods));
        c.mouseDrag (mouseEvent (c, start + by.toFloat(), mods, start));
        c.mouseUp (mouseEvent (c, start + by.toFloat(), mods, start));
    }

    std::unique_ptr<Zev2AudioProcessor> processor;
    std::unique_ptr<FXPanelWrapped> wrapper;
    HostLog host;
};
} // namespace

TEST_F (EqPage, TheCurveMapsFrequencyAndGainToItsPixelsAndHitsPointBoxes)
{
    auto& c = curve();
    EXPECT_EQ (c.getWidth(), 1050);
    EXPECT_EQ (c.getHeight(), 228);
    EXPECT_EQ (c.pointSize, 19);
    EXPECT_EQ (c.pointRadius, 9);
    EXPECT_EQ (c.zeroDbY, 114);
    const struct { float hz, x; } xs[] = { { 20.0f, 10.0f }, { 20000.0f, 1041.0f }, { 632.456f, 525.5f } };
    for (const auto& row : xs)
        EXPECT_NEAR (c.xOfFrequency (row.hz), row.x, 0.01f) << row.hz;
    const struct { float y, db; } ys[] = { { 9.0f, 18.0f }, { 219.0f, -18.0f }, { 114.0f, 0.0f }, { 218.0f, -17.829f } };
    for (const auto& row : ys)
        EXPECT_NEAR (c.gainOfY (row.y), row.db, 0.01f) << row.y;
    EXPECT_NEAR (c.frequencyOfX (9.0f), 20.0f, 0.01f);
    EXPECT_NEAR (c.frequencyOfX (1040.0f), 20000.0f, 1.0f);

    clearBands();
    addBand (0, eqPeak, 1000.0f, 6.0f);
    addBand (1, eqPeak, 1000.0f, 6.0f);
    const auto p = centreOf (0);
    EXPECT_EQ (p, centreOf (1));
    // The box is [centre - 9, centre + 10): the lower band wins where two overlap; an inactive band is never hit.
    const struct { juce::Point<int> at; int band; } hits[] = {
        { p, 0 }, { p + juce::Point<int> (-9, -9), 0 }, { p + juce::Point<int> (9, 9), 0 },
        { p + juce::Point<int> (10, 0), -1 }, { p + juce::Point<int> (0, -10), -1 },
    };
    for (const auto& h : hits)
        EXPECT_EQ (c.bandAt (h.at), h.band) << h.at.toString();
    setBand (eqParamActivated, 0, -1.0f);
    settle();
    EXPECT_EQ (c.bandAt (p), 1);

    // A shelf or peak sits at its gain; cuts and band passes on the 0 dB line; a band pass at its centre.
    addBand (2, eqLowCut, 100.0f, 12.0f);
    EXPECT_EQ (centreOf (2).y, 114);
    addBand (3, eqBandPass, 400.0f, 0.0f);
    setBand (eqParamUpperFrequency, 3, 1600.0f);
    settle();
    EXPECT_EQ (centreOf (3).x, juce::roundToInt (c.xOfFrequency (800.0f)));
    EXPECT_EQ (centreOf (1).y, juce::roundToInt (c.yOfGain (6.0f)));

    // No activated band: nothing painted at all.
    clearBands();
    juce::Image image (juce::Image::ARGB, 1050, 228, true);
    {
        juce::Graphics g (image);
        c.paint (g);
    }
    for (int y = 0; y < 228; y += 3)
        for (int x = 0; x < 1050; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST_F (EqPage, TheSummedCurveIsTheEqualisersOwnResponse)
{
    clearBands();
    addBand (0, eqPeak, 1000.0f, 6.0f, 1.0f);
    addBand (1, eqLowShelf, 150.0f, -4.0f, 0.7f);
    addBand (2, eqHighCut, 6000.0f, 0.0f, 0.707f, 2);
    addBand (3, eqPeak, 3000.0f, 9.0f, 2.0f, 2, false);   // activated but not heard: not in the sum
    auto& model = eq();
    rack().runPendingWork();
    model.rebuildNow();

    // The filters as the audio thread runs them, on an impulse once every crossfade has ended.
    const float rate = model.getSampleRate();
    juce::AudioBuffer<float> buffer (2, 512);
    auto run = [&] (juce::AudioBuffer<float>& b, int start) {
        juce::dsp::AudioBlock<float> block (b);
        auto piece = block.getSubBlock ((size_t) start, 512);
        juce::dsp::ProcessContextReplacing<float> ctx (piece);
        if (model.prepareToProcess())
            model.process (ctx);
    };
    for (int i = 0; i < 300; ++i)
    {
        buffer.clear();
        run (buffer, 0);
        if (i % 50 == 0)
            rack().runPendingWork();
    }
    constexpr int order = 15, n = 1 << order;
    juce::AudioBuffer<float> impulse (2, n);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    for (int s = 0; s < n; s += 512)
        run (impulse, s);
    std::vector<float> spectrum ((size_t) (2 * n), 0.0f);
    std::copy (impulse.getReadPointer (0), impulse.getReadPointer (0) + n, spectrum.begin());
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (spectrum.data());

    auto& c = curve();
    c.updateTotalCurve();
    const auto& total = c.getTotalResponse();
    const auto& w = c.getDisplayFrequencies();
    int compared = 0;
    float worst = 0.0f;
    for (size_t i = 0; i < total.size(); ++i)
    {
        const float hz = w[i] * rate / juce::MathConstants<float>::twoPi;
        if (hz < 30.0f || hz > 15000.0f)
            continue;
        const float bin = hz * (float) n / rate;
        const int k = (int) bin;
        const float frac = bin - (float) k;
        const float magnitude = spectrum[(size_t) k] * (1.0f - frac) + spectrum[(size_t) k + 1] * frac;
        const float measured = juce::Decibels::gainToDecibels (magnitude, -200.0f);
        worst = juce::jmax (worst, std::abs (measured - total[i]));
        ++compared;
    }
    EXPECT_GT (compared, 400);
    EXPECT_LT (worst, 0.3f) << "dB between the summed curve and the filters' response";
}

TEST_F (EqPage, DragsMoveTheBandWithinItsLimitsAsOneGesture)
{
    clearBands();
    auto& c = curve();
    const int f = paramIndex (ParamId::fxEqFreq1), g = paramIndex (ParamId::fxEqGain1), q = paramIndex (ParamId::fxEqQ1);

    // A peak: both axes; the point stops at the plot's edges (20 Hz, 20 kHz, +18 dB, -17.83 dB).
    const struct { juce::Point<int> by; float hz, db; } peakDrags[] = {
        { { 2000, -500 }, 20000.0f, 18.0f },
        { { -2000, 500 }, 20.0f, -17.829f },
    };
    for (const auto& row : peakDrags)
    {
        addBand (0, eqPeak, 1000.0f, 0.0f);
        host.clear();
        drag (centreOf (0), row.by);
        EXPECT_FLOAT_EQ (band (eqParamFrequency, 0), row.hz);
        EXPECT_NEAR (band (eqParamGain, 0), row.db, 0.01f);
        EXPECT_EQ (centreOf (0).x, row.hz > 1000.0f ? 1040 : 9);
        EXPECT_TRUE (host.balancedOnce());
        EXPECT_TRUE (host.begins.count (hostIndex (f)) && host.begins.count (hostIndex (g)) && host.begins.count (hostIndex (q)));
        EXPECT_TRUE (host.outside.empty()) << "every write inside its gesture";
    }

    // Shift: gain alone, 0.36 dB a pixel from the value at the press, whatever the sideways move.
    addBand (0, eqPeak, 1000.0f, 2.0f);
    drag (centreOf (0), { 37, 10 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (band (eqParamGain, 0), 2.0f - 3.6f, 1e-3f);
    EXPECT_NEAR (band (eqParamFrequency, 0), 1000.0f, 0.5f);
    addBand (0, eqPeak, 1000.0f, 0.0f);
    drag (centreOf (0), { 0, 200 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_FLOAT_EQ (band (eqParamGain, 0), -18.0f) << "only Shift reaches -18";

    // Ctrl: Q on its tenth-root scale from Q 1, limited at both ends; nothing else moves.
    const struct { int dy; float q; } qDrags[] = { { -31, 37.8f }, { -32, 40.0f }, { -200, 40.0f }, { 69, 0.1f } };
    for (const auto& row : qDrags)
    {
        addBand (0, eqPeak, 1000.0f, 3.0f, 1.0f);
        drag (centreOf (0), { 5, row.dy }, ctrlLeft);
        EXPECT_NEAR (band (eqParamQ, 0), row.q, 0.05f) << row.dy;
        EXPECT_NEAR (band (eqParamGain, 0), 3.0f, 1e-4f);
    }

    // A low cut keeps to the 0 dB line: an upward drag changes its frequency only.
    addBand (0, eqLowCut, 100.0f, 0.0f);
    drag (centreOf (0), { 60, -80 });
    EXPECT_GT (band (eqParamFrequency, 0), 100.0f);
    EXPECT_EQ (centreOf (0).y, 114);
    EXPECT_FLOAT_EQ (band (eqParamGain, 0), 0.0f);

    // A band pass keeps its width in decades; at the left edge its lower frequency stops at 20 Hz.
    addBand (0, eqBandPass, 400.0f, 0.0f);
    setBand (eqParamUpperFrequency, 0, 1600.0f);
    settle();
    host.clear();
    drag (centreOf (0), { -2000, 0 });
    EXPECT_FLOAT_EQ (band (eqParamFrequency, 0), 20.0f);
    EXPECT_NEAR (std::log10 (band (eqParamUpperFrequency, 0) / 20.0f), std::log10 (4.0f), 0.01f);
    EXPECT_NEAR (centreOf (0).x, (std::log10 (20.0f) + std::log10 (2.0f) - c.freqOffset) / c.freqScale + 1.0f, 1.01f)
        << "the centre stops half the width above 20 Hz";
    EXPECT_TRUE (host.balancedOnce());
    EXPECT_TRUE (host.outside.empty());
    drag (centreOf (0), { 2000, 0 });
    EXPECT_FLOAT_EQ (band (eqParamUpperFrequency, 0), 20000.0f);
    const float before = band (eqParamFrequency, 0);
    drag (centreOf (0), { 0, 0 }, ctrlLeft);
    drag (centreOf (0), { 0, -40 }, ctrlLeft);
    EXPECT_FLOAT_EQ (band (eqParamFrequency, 0), before) << "Ctrl changes nothing of a band pass";
}

TEST_F (EqPage, APressDragsTheBandUnderThePointerNotTheOneHoverSelected)
{
    clearBands();
    addBand (0, eqPeak, 200.0f, 0.0f);
    addBand (1, eqPeak, 5000.0f, 0.0f);
    auto& c = curve();
    // Hover chose band 0; band 1 then lies under the pointer when it is pressed (moved there by automation).
    c.mouseMove (mouseEvent (c, centreOf (0).toFloat()));
    ASSERT_EQ (c.selectedBand, 0);
    host.clear();
    const auto start = centreOf (1).toFloat();
    c.mouseDown (mouseEvent (c, start, leftButton));
    EXPECT_EQ (c.selectedBand, 1) << "the press selects the band it hit";
    // Automation moves the hovered band meanwhile: the drag stays on band 1.
    setBand (eqParamFrequency, 0, 300.0f);
    c.mouseDrag (mouseEvent (c, start + juce::Point<float> (0.0f, -30.0f), leftButton, start));
    c.mouseUp (mouseEvent (c, start + juce::Point<float> (0.0f, -30.0f), leftButton, start));
    EXPECT_GT (band (eqParamGain, 1), 4.0f);
    EXPECT_FLOAT_EQ (band (eqParamGain, 0), 0.0f);
    EXPECT_TRUE (host.open.empty());
    for (const auto& [index, n] : host.begins)
        EXPECT_EQ (host.ends[index], n) << index;
    EXPECT_FALSE (host.begins.count (hostIndex (paramIndex (ParamId::fxEqGain1)))) << "no gesture on the hovered band";
    EXPECT_TRUE (host.begins.count (hostIndex (paramIndex (ParamId::fxEqGain2))));
    EXPECT_FALSE (c.isDragging());
    pumpMessages();
    EXPECT_EQ (page().bandLabel->getText(), "Q2") << "the row follows the pressed band";
}

TEST_F (EqPage, DoubleClicksAddBandsAndKeysMoveTheSelectedOne)
{
    clearBands();
    auto& c = curve();
    const int y = juce::roundToInt (c.yOfGain (6.0f));
    const int x80 = juce::roundToInt (c.xOfFrequency (80.0f) - 1.0f);
    // At 80 Hz without a low cut: a low cut (gain 0); the second one a peak with the clicked gain.
    c.mouseDoubleClick (mouseEvent (c, juce::Point<int> (x80, y).toFloat(), leftButton, {}, 2));
    EXPECT_FLOAT_EQ (band (eqParamActivated, 0), 1.0f);
    EXPECT_EQ ((int) band (eqParamType, 0), eqLowCut);
    EXPECT_FLOAT_EQ (band (eqParamGain, 0), 0.0f);
    EXPECT_FLOAT_EQ (band (eqParamOrder, 0), 2.0f);
    EXPECT_NEAR (band (eqParamFrequency, 0), 80.0f, 1.0f);
    c.mouseDoubleClick (mouseEvent (c, juce::Point<int> (x80, y).toFloat(), leftButton, {}, 2));
    EXPECT_EQ ((int) band (eqParamType, 1), eqPeak);
    EXPECT_NEAR (band (eqParamGain, 1), 6.0f, 0.2f);
    EXPECT_EQ (c.selectedBand, 1);
    EXPECT_TRUE (eq().getBandSettings (1).activated && eq().getBandSettings (1).enabled) << "the model has the band";
    // Outside the inner area: nothing.
    c.mouseDoubleClick (mouseEvent (c, { 4.0f, 100.0f }, leftButton, {}, 2));
    EXPECT_LE (band (eqParamActivated, 2), 0.5f);

    // Keys: one pixel a step, one gesture a step; a cut does not move up or down.
    const float f = band (eqParamFrequency, 1), g = band (eqParamGain, 1);
    host.clear();
    EXPECT_TRUE (c.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_NEAR (std::log10 (band (eqParamFrequency, 1) / f), c.freqScale, c.freqScale * 0.6f);
    EXPECT_TRUE (host.balancedOnce());
    EXPECT_TRUE (host.outside.empty());
    EXPECT_TRUE (c.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (band (eqParamGain, 1), g + 36.0f / 210.0f, 0.2f);
    EXPECT_TRUE (c.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey)));
    EXPECT_EQ (c.selectedBand, 0);
    const float cutGain = band (eqParamGain, 0), cutFrequency = band (eqParamFrequency, 0);
    c.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (band (eqParamGain, 0), cutGain);
    EXPECT_FLOAT_EQ (band (eqParamFrequency, 0), cutFrequency);
    c.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_LT (band (eqParamFrequency, 0), cutFrequency);
    EXPECT_TRUE (c.getWantsKeyboardFocus());
}

TEST_F (EqPage, TheBandRowEditsTheSelectedBand)
{
    clearBands();
    auto& p = page();
    addBand (0, eqPeak, 1000.0f, 4.0f);
    curve().selectBand (0);
    p.updateForSelectedBand();
    auto choose = [&] (int type) {
        p.filterTypeButton->triggerClick();
        pumpMessages();
        EXPECT_TRUE (p.filterTypeSelector->isVisible());
        p.filterTypeSelector->getItem (type)->triggerClick();
        pumpMessages (40);
    };

    // Peak to band pass: gain 0, order 2, upper 1.2 x frequency, then the type; its controls show.
    host.clear();
    choose (eqBandPass);
    EXPECT_FALSE (p.filterTypeSelector->isVisible());
    EXPECT_EQ ((int) band (eqParamType, 0), eqBandPass);
    EXPECT_FLOAT_EQ (band (eqParamGain, 0), 0.0f);
    EXPECT_FLOAT_EQ (band (eqParamOrder, 0), 2.0f);
    EXPECT_NEAR (band (eqParamUpperFrequency, 0), 1200.0f, 0.5f);
    EXPECT_TRUE (p.upperFrequencySlider->isVisible());
    EXPECT_TRUE (p.slopeComboBox->isVisible());
    EXPECT_EQ (p.slopeComboBox->getText(), "12");
    EXPECT_FALSE (p.gainSlider->isVisible());
    EXPECT_FALSE (p.qSlider->isVisible());
    EXPECT_EQ (p.frequencySlider->getTooltip(), translateKey ("EQFreqLf"));
    EXPECT_TRUE (host.balancedOnce()) << "type, gain, order and upper frequency in one gesture";
    EXPECT_TRUE (host.outside.empty());
    EXPECT_TRUE (host.changed.count (hostIndex (page().bandParameterIndex (eqParamGain, 0))));

    // The type it has: the row only closes.
    host.clear();
    choose (eqBandPass);
    EXPECT_TRUE (host.changed.empty());

    // To a low cut; then a shelf takes 6 dB; a peak keeps the gain it has.
    const struct { int from, to; float gain; } choices[] = {
        { eqLowCut, eqHighShelf, 6.0f }, { eqLowCut, eqPeak, -2.5f }, { eqPeak, eqLowShelf, 6.0f },
    };
    for (const auto& row : choices)
    {
        addBand (0, row.from, 500.0f, -2.5f);
        p.updateForSelectedBand();
        choose (row.to);
        EXPECT_EQ ((int) band (eqParamType, 0), row.to);
        EXPECT_FLOAT_EQ (band (eqParamGain, 0), row.gain) << row.from << " to " << row.to;
    }

    // A low cut of order 1 has no Q; order 2 has.
    addBand (0, eqLowCut, 100.0f, 0.0f, 1.0f, 1);
    p.updateForSelectedBand();
    EXPECT_FALSE (p.qSlider->isVisible());
    p.slopeComboBox->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (band (eqParamOrder, 0), 2.0f);
    EXPECT_TRUE (p.qSlider->isVisible());

    // Solo: the model hears the band alone; gain and slope are disabled until solo is off.
    addBand (0, eqPeak, 1000.0f, 3.0f);
    p.updateForSelectedBand();
    p.soloButton->triggerClick();
    pumpMessages();
    EXPECT_EQ (eq().getSoloBand(), 0);
    EXPECT_FALSE (p.gainSlider->isEnabled());
    EXPECT_FALSE (p.slopeComboBox->isEnabled());
    EXPECT_GT (curve().soloRange.getWidth(), 0);
    p.soloButton->triggerClick();
    pumpMessages();
    EXPECT_EQ (eq().getSoloBand(), -1);
    EXPECT_TRUE (p.gainSlider->isEnabled());

    // The band switch writes 1 and -1 (stored as on and off) and the sum follows it.
    p.bandOnOffButton->triggerClick();
    pumpMessages();
    EXPECT_LE (band (eqParamEnabled, 0), 0.5f);
    EXPECT_NEAR (curve().getTotalResponse()[250], 0.0f, 1e-4f);

    // Remove: the highest remaining band is selected; with none left the row is disabled.
    addBand (3, eqPeak, 4000.0f, 1.0f);
    addBand (5, eqPeak, 8000.0f, 1.0f);
    curve().selectBand (5);
    p.updateForSelectedBand();
    p.removeButton->triggerClick();
    pumpMessages();
    EXPECT_LE (band (eqParamActivated, 5), 0.5f);
    EXPECT_EQ (curve().selectedBand, 3);
    EXPECT_EQ (p.bandLabel->getText(), "Q4");
    for (int b : { 3, 0 })
    {
        EXPECT_EQ (curve().selectedBand, b);
        p.removeButton->triggerClick();
        pumpMessages();
    }
    EXPECT_EQ (curve().selectedBand, -1);
    EXPECT_FALSE (p.frequencySlider->isEnabled());
    EXPECT_FALSE (p.removeButton->isEnabled());
    EXPECT_EQ (p.frequencySlider->getParameterIndex(), -1);

    // A preset that deactivates the selected band moves the selection to the highest one left.
    addBand (1, eqPeak, 300.0f, 1.0f);
    addBand (6, eqPeak, 6000.0f, 1.0f);
    curve().selectBand (6);
    setBand (eqParamActivated, 6, -1.0f);
    settle();
    EXPECT_EQ (curve().selectedBand, 1);
    EXPECT_EQ (p.frequencySlider->getParameterIndex(), paramIndex (ParamId::fxEqFreq2));
}

TEST_F (EqPage, TheSpectrumRunsOnlyWhileThePageShowsWithTheEqualiserAndTheRackOn)
{
    auto& p = page();
    auto& model = eq();
    EXPECT_EQ (p.pointCount, 516);
    EXPECT_EQ (model.getNumDisplayPoints(), 516) << "the spectrum is not squeezed into 501 points";
    EXPECT_TRUE (p.isDisplayRunning());
    EXPECT_TRUE (model.analysisOn.load());

    // A note: frames reach the plot and the meter.
    juce::AudioBuffer<float> buffer (2, 512);
    const auto quiet = [&] {
        juce::Image image (juce::Image::ARGB, 1280, 310, true);
        juce::Graphics g (image);
        p.paintEntireComponent (g, false);
        return image;
    }();
    bool got = false;
    for (int i = 0; i < 120 && ! got; ++i)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (i == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 120), 0);
        processor->processBlock (buffer, midi);
        p.timerCallback();
        got = ! p.isPlotCleared();
    }
    ASSERT_TRUE (got);
    float loudest = 0.0f;
    for (int j = 0; j < p.pointCount; ++j)
        loudest = juce::jmax (loudest, p.amplitudeAt (false, j));
    EXPECT_GT (juce::Decibels::gainToDecibels (loudest / (float) p.fftLength.load()), -80.0f);
    juce::Image lit (juce::Image::ARGB, 1280, 310, true);
    {
        juce::Graphics g (lit);
        p.paintEntireComponent (g, false);
    }
    if (auto* dump = std::getenv ("ZEV_DUMP_PAGES"))
    {
        const auto file = juce::File (dump).getChildFile ("equaliser_spectrum.png");
        file.deleteFile();
        juce::PNGImageFormat().writeImageToStream (lit, *file.createOutputStream());
    }
    int differing = 0;
    for (int y = 44; y < 255; y += 2)
        for (int x = 130; x < 1162; x += 2)
            differing += lit.getPixelAt (x, y) != quiet.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 500) << "the spectrum painted in software";

    // Off, rack off, hidden: stopped, the feed off, the plot and the meter cleared.
    const struct { ParamId id; float off; } switches[] = { { ParamId::fxEqToggle, 0.0f }, { ParamId::fxBypassed, 0.0f } };
    for (const auto& s : switches)
    {
        set (s.id, s.off);
        settle();
        EXPECT_FALSE (p.isDisplayRunning());
        EXPECT_FALSE (model.analysisOn.load());
        EXPECT_TRUE (p.isPlotCleared());
        EXPECT_FLOAT_EQ (p.outputMeter->levelLeft, -60.0f);
        set (s.id, 1.0f);
        settle();
        EXPECT_TRUE (p.isDisplayRunning());
        EXPECT_TRUE (p.isPlotCleared()) << "no spectrum until a new frame";
    }
    p.onOffButton->triggerClick();
    pumpMessages();
    EXPECT_LE (value (ParamId::fxEqToggle), 0.5f);
    EXPECT_FALSE (model.analysisOn.load());
    p.onOffButton->triggerClick();
    pumpMessages();
    EXPECT_TRUE (model.analysisOn.load());
    wrapper->getPanel().buttonClicked (wrapper->getPanel().getPageButton (0));
    EXPECT_FALSE (p.isDisplayRunning());
    EXPECT_FALSE (model.analysisOn.load());
    wrapper->getPanel().buttonClicked (wrapper->getPanel().getPageButton (1));
    EXPECT_TRUE (model.analysisOn.load());
    wrapper.reset();
    EXPECT_FALSE (model.analysisOn.load()) << "the editor closed";
}

TEST_F (EqPage, APressOutsideTheOpenFilterTypeRowClosesIt)
{
    auto& p = page();
    curve().selectBand (juce::jmax (0, curve().selectedBand));
    p.updateForSelectedBand();
    const struct { juce::Point<int> at; bool staysOpen; } presses[] = {
        { { 20, 20 }, false }, { { 600, 150 }, false }, { p.filterTypeSelector->getBounds().getCentre(), true },
    };
    for (const auto& row : presses)
    {
        p.filterTypeButton->triggerClick();
        pumpMessages();
        ASSERT_TRUE (p.filterTypeSelector->isVisible());
        auto* target = p.getComponentAt (row.at);
        ASSERT_NE (target, nullptr);
        const auto e = mouseEvent (*target, target->getLocalPoint (&p, row.at).toFloat(), leftButton);
        p.mouseDown (e);
        EXPECT_EQ (p.filterTypeSelector->isVisible(), row.staysOpen) << row.at.toString();
        p.filterTypeSelector->setVisible (false);
    }
}

TEST_F (EqPage, CompressorPointsMoveByKeysOneGestureAStep)
{
    wrapper->getPanel().buttonClicked (wrapper->getPanel().getPageButton (0));
    auto& c = *wrapper->getPanel().getCompressorPage()->pointPanel.get();
    set (ParamId::fxCompThres, -18.0f);
    set (ParamId::fxCompRatio, 4.0f);
    c.updateThresholdPoint();
    c.updateRatioPoint();
    EXPECT_TRUE (c.getWantsKeyboardFocus());
    host.clear();
    const int y = c.thresholdCentre.y;
    EXPECT_TRUE (c.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (value (ParamId::fxCompThres), c.outputDbOfPixelY ((float) (y - 1)), 1e-4f);
    EXPECT_TRUE (host.balancedOnce());
    EXPECT_TRUE (host.outside.empty());
    EXPECT_FALSE (c.keyPressed (juce::KeyPress ('a')));
    // Page Down: the ratio point; down toward the threshold raises the ratio.
    c.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey));
    EXPECT_TRUE (c.ratioPoint.selected);
    const float r = value (ParamId::fxCompRatio);
    c.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_GT (value (ParamId::fxCompRatio), r);
    EXPECT_LE (value (ParamId::fxCompRatio), 8.0f);
}

TEST_F (EqPage, OnlyAStoredFalseInAnyCaseKeepsAChannelWindowOffOpenGL)
{
    const juce::String app (getAppInfo().getProductCode());
    const auto file = getConfigFile ("info", app);
    ASSERT_NE (file, juce::File());
    const bool existed = file.existsAsFile();
    const auto before = file.loadFileAsString();
    if (! existed)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory() && file.replaceWithText (""));
    }
    EXPECT_TRUE (ChannelEQPanel::readGLEnabled()) << "no key: OpenGL";
    const struct { const char* stored; bool gl; } table[] = {
        { "false", false }, { "FALSE", false }, { "FaLsE", false }, { "true", true }, { "no", true }, { "", true },
    };
    for (const auto& row : table)
    {
        writeConfigValue ("info", app, "GLEnabled", row.stored);
        EXPECT_EQ (ChannelEQPanel::readGLEnabled(), row.gl) << '"' << row.stored << '"';
    }

    // Off: no context ever, the background and the controls painted in software; the band row still edits.
    writeConfigValue ("info", app, "GLEnabled", "False");
    {
        ChannelEQPanel window (processor.get(), &list(), 2, "DI");
        EXPECT_FALSE (window.glEnabled);
        pumpMessages (250);
        auto& view = window.getView();
        EXPECT_FALSE (view.isContextAttached());
        EXPECT_FALSE (view.isGLActive());
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, false);
        }
        EXPECT_EQ (image.getPixelAt (600, 20).getAlpha(), 255) << "the background";
        view.curvePanel->selectBand (0);
        view.updateForSelectedBand();
        view.frequencySlider->setValue (440.0, juce::sendNotificationSync);
        EXPECT_NEAR (rack().channelEqs[2]->getBandSettings (0).frequency, 440.0f, 0.5f);
    }
    if (existed)
        file.replaceWithText (before);
    else
        file.deleteFile();
}
