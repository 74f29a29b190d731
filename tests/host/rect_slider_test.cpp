// The host's numeric field in a real window under a private X server: its text, its drags measured from
// the press, and a click that opens an entry field typed into with real keys (Return and a loss of focus
// commit, Escape keeps the value).
#include "host/HostFonts.h"
#include "host/KQRectSlider.h"
#include "tests/host/HostFixtures.h"
#include "tests/ui/kit/XvfbSession.h"

#include <TessaryPictures.h>

#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::mouseAt;
using tessary::test::pumpMessages;
using tessary::test::pumpUntil;
using zev::test::sharedXvfb;
using zev::test::XvfbEnvironment;

namespace
{
// Initialising this constant registers the environment before the tests run, as GoogleTest
// requires. GoogleTest then owns the object and deletes it, so nothing here may.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment);

/** What the slider's own listener hears, in order: 's' drag started, 'v' value changed, 'e' drag ended. */
struct Recorder : juce::Slider::Listener
{
    // One letter is added per callback, so a whole gesture compares as a single string, and values
    // holds one entry for each "v".
    juce::String events;
    std::vector<double> values;
    void sliderValueChanged (juce::Slider* s) override
    {
        events << "v";
        values.push_back (s->getValue());
    }
    void sliderDragStarted (juce::Slider*) override { events << "s"; }
    void sliderDragEnded (juce::Slider*) override { events << "e"; }
};

/** Another listener of the slider, which hears only notifications the slider itself sends. */
struct Bystander : juce::Slider::Listener
{
    int changes = 0;
    void sliderValueChanged (juce::Slider*) override { ++changes; }
};

// Takes the press first and the current position second, the reverse of mouseAt, so the two points
// are swapped on the way through.
juce::MouseEvent dragTo (KQRectSlider& s, juce::Point<float> from, juce::Point<float> to)
{
    return mouseAt (s, to, from);
}

/** A window holding a slider and a second field that can take the focus away. */
struct Window : juce::Component
{
    Window (double minimum, double maximum, double interval)
        : slider (&recorder, minimum, maximum, interval, TessaryPictures::TempoIcon_png, TessaryPictures::TempoIcon_pngSize)
    {
        slider.addListener (&bystander);
        addAndMakeVisible (slider);
        addAndMakeVisible (other);
        slider.setBounds (20, 20, 180, 64);
        other.setBounds (20, 110, 180, 30);
        setBounds (100, 100, 240, 170);
        // A native window is needed before the component can hold the keyboard focus and receive
        // key presses from the X server.
        addToDesktop (0);
        setVisible (true);
        toFront (true);
    }
    ~Window() override { slider.removeListener (&bystander); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1e1e1e)); }

    // Declared before the slider, which is handed its address on construction. Members are
    // destroyed in reverse order, so the recorder also outlives the slider.
    Recorder recorder;
    Bystander bystander;
    KQRectSlider slider;
    juce::TextEditor other;
};

// Polls for up to 5 seconds in steps of 50 ms, because an X server grants focus asynchronously.
// Each pass tests first, then raises the window and asks again, so a request that came too early
// is repeated. It returns false on timeout instead of failing the test itself.
bool focused (juce::Component& c)
{
    for (int waited = 0; waited < 5000; waited += 50)
    {
        // Passing true also accepts focus held by a child of the component.
        if (c.isShowing() && c.hasKeyboardFocus (true))
            return true;
        if (auto* top = c.getTopLevelComponent(); top->isShowing())
            top->toFront (true);
        c.grabKeyboardFocus();
        pumpMessages (50);
    }
    return false;
}

// A failed assertion leaves this helper only and the calling test goes on. The short pump gives
// the key event time to arrive before the caller looks at the field.
void press (const juce::String& key)
{
    ASSERT_TRUE (sharedXvfb()->pressKey (key));
    pumpMessages (60);
}

/** Opens the entry field with a plain click, as the user does, and waits until it has the keys. */
juce::TextEditor* openEditor (KQRectSlider& s)
{
    // Press and release at one point with no drag between them, which the slider treats as a
    // click.
    s.mouseDown (mouseAt (s, { 40, 30 }));
    s.mouseUp (mouseAt (s, { 40, 30 }));
    // The label owns the editor, so the pointer is good only until editing ends. Tests call
    // openEditor again for each new edit instead of keeping the old pointer. Null means that no
    // field opened or that it never got the focus.
    auto* field = s.getValueLabel().getCurrentTextEditor();
    if (field == nullptr || ! focused (*field))
        return nullptr;
    return field;
}

class RectSlider : public ::testing::Test
{
protected:
    void SetUp() override { ZEV_REQUIRE_XVFB(); }
};
} // namespace

TEST_F (RectSlider, IsBuiltAsAQuietVerticalSliderWithAHiddenValueLabel)
{
    Recorder recorder;
    KQRectSlider s (&recorder, 1.0, 999.0, 1.0, nullptr, 0);
    EXPECT_EQ (s.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (s.getTextBoxWidth(), 1);
    EXPECT_EQ (s.getTextBoxHeight(), 1);
    EXPECT_TRUE (s.isTextBoxEditable());
    // The pixels of travel that cover the whole range: with 100, moving 1 pixel changes the value
    // by a hundredth of the range. The drag test below builds on this default.
    EXPECT_EQ (s.getMouseDragSensitivity(), 100);
    EXPECT_TRUE (s.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);
    EXPECT_DOUBLE_EQ (s.getValue(), 1.0) << "0 clamped into the range";
    // The listener is already attached during construction, yet clamping the initial value must
    // not notify it.
    EXPECT_TRUE (recorder.events.isEmpty());
    EXPECT_FLOAT_EQ (s.getTextHeight(), 16.0f);
    EXPECT_EQ (s.getEditorFont().getTypefaceName(), getValueFont (16.0f).getTypefaceName());
    EXPECT_FLOAT_EQ (s.getEditorFont().getHeight(), 16.0f);

    auto& label = s.getValueLabel();
    EXPECT_EQ (label.getName(), "vlabel");
    EXPECT_EQ (label.getParentComponent(), &s);
    EXPECT_FALSE (label.isVisible());
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_FALSE (label.isEditableOnDoubleClick());
    // Leaving the field therefore commits the typed text, and Escape is the way to drop it.
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());
    EXPECT_TRUE (label.isAlwaysOnTop());
    EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_EQ (label.getJustificationType().getFlags(), juce::Justification::centred);
    s.setBounds (0, 0, 120, 40);
    EXPECT_EQ (label.getBounds(), s.getLocalBounds());
}

TEST_F (RectSlider, ShowsWholeNumbersOrTheIntervalsDecimals)
{
    struct Case { double minimum, maximum, interval, value; int places; const char* shown; };
    // The decimals follow from the interval: 1 gives none, 0.5 one, 0.01 two and 0.001 three.
    // Trailing zeros are kept, so 1 at interval 0.01 reads "1.00".
    const Case cases[] = {
        { 20, 300, 1, 60, 0, "60" },        { 0, 2, 0.01, 1, 2, "1.00" },    { 0, 1, 0.01, 0.5, 2, "0.50" },
        { 0, 10, 0.5, 2.5, 1, "2.5" },      { 0, 1, 0.001, 0.125, 3, "0.125" }, { -10, 10, 1, -3, 0, "-3" },
        { 0, 100, 0.1, 99.9, 1, "99.9" },
    };
    for (const auto& c : cases)
    {
        KQRectSlider s (nullptr, c.minimum, c.maximum, c.interval, nullptr, 0);
        s.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (s.getDecimalPlaces(), c.places) << c.interval;
        EXPECT_EQ (s.getShownText(), c.shown) << c.interval;
    }
    KQRectSlider whole (nullptr, 0, 100, 1, nullptr, 0);
    // Truncation goes towards zero: 59.99 gives 59 and -2.7 gives -2, where rounding would give 60
    // and -3.
    EXPECT_EQ (whole.formatValue (59.99), "59") << "whole numbers are truncated";
    EXPECT_EQ (whole.formatValue (-2.7), "-2");
    whole.setValue (60, juce::dontSendNotification);
    // The suffix is set without a space; the shown text puts one between number and suffix.
    whole.setTextValueSuffix ("BPM");
    EXPECT_EQ (whole.getShownText(), "60 BPM");
}

TEST_F (RectSlider, PaintsItsValueInWhiteOverItsPicture)
{
    KQRectSlider s (nullptr, 20, 300, 1, TessaryPictures::TempoIcon_png, TessaryPictures::TempoIcon_pngSize);
    s.setBounds (0, 0, 180, 64);
    s.setValue (120, juce::dontSendNotification);
    const auto withValue = tessary::test::snapshot (s);
    s.setValue (20, juce::dontSendNotification);
    const auto lower = tessary::test::snapshot (s);
    int white = 0, differ = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 180; ++x)
        {
            // Each comparison adds 0 or 1. The first sum counts nearly white pixels in the picture
            // for 120, the second counts pixels that differ from the picture for 20.
            white += withValue.getPixelAt (x, y).getBrightness() > 0.95f;
            differ += withValue.getPixelAt (x, y) != lower.getPixelAt (x, y);
        }
    EXPECT_GT (white, 20);
    EXPECT_GT (differ, 20) << "the text follows the value";
}

TEST_F (RectSlider, ADragUpRaisesTheValueMeasuredFromThePress)
{
    Recorder recorder;
    Bystander bystander;
    KQRectSlider s (&recorder, 0.0, 1.0, 0.01, nullptr, 0);
    s.addListener (&bystander);
    s.setBounds (0, 0, 100, 40);
    s.setValue (0.5, juce::dontSendNotification);

    const juce::Point<float> press (50, 20);
    s.mouseDown (mouseAt (s, press));
    // An event at the press point itself starts nothing, so a still button can yet become a click.
    s.mouseDrag (dragTo (s, press, press)); // not moved yet
    EXPECT_TRUE (recorder.events.isEmpty());
    // Any movement starts the drag and sends "s", but under a whole pixel no value is sent.
    s.mouseDrag (dragTo (s, press, { 50.3f, 20.2f })); // moved, but not by a whole pixel
    EXPECT_EQ (recorder.events, "s");
    EXPECT_TRUE (s.isDragging());
    // From y 20 to -30 is 50 pixels up, half of the 100 that span the range: 0.5 + 0.5 = 1.0.
    s.mouseDrag (dragTo (s, press, { 50, -30 }));
    EXPECT_DOUBLE_EQ (s.getValue(), 1.0) << "50 px up from the middle, at 100 px for the range";
    // 150 pixels up would give 2.0, which is clamped to 1.0. The listener still hears a "v",
    // although the value has not changed.
    s.mouseDrag (dragTo (s, press, { 50, -130 }));
    EXPECT_DOUBLE_EQ (s.getValue(), 1.0) << "further on it stays at the top";
    // Now 10 pixels below the press: 0.5 - 0.1 = 0.4. Were the step taken from the previous event,
    // 160 pixels down from the clamped 1.0 would end at 0.
    s.mouseDrag (dragTo (s, press, { 50, 30 }));
    EXPECT_DOUBLE_EQ (s.getValue(), 0.4);
    s.mouseDrag (dragTo (s, press, press));
    EXPECT_DOUBLE_EQ (s.getValue(), 0.5) << "back at the press, back at the start";
    s.mouseUp (dragTo (s, press, press));
    // Four drags past a whole pixel give four "v", including the one that stayed at the top and
    // the return to the press.
    EXPECT_EQ (recorder.events, "svvvve");
    EXPECT_EQ (recorder.values, (std::vector<double> { 1.0, 1.0, 0.4, 0.5 }));
    EXPECT_FALSE (s.isDragging());
    EXPECT_FALSE (s.isEditing()) << "a release after a drag opens no entry field";
    EXPECT_EQ (bystander.changes, 0) << "drags notify the slider's own listener only";
    s.removeListener (&bystander);
}

TEST_F (RectSlider, AWideSensitivityMovesAboutOneUnitAPixel)
{
    Recorder recorder;
    KQRectSlider s (&recorder, 1.0, 999.0, 1.0, nullptr, 0);
    // Range 998 over 999 pixels makes one pixel worth just under one unit.
    s.setMouseDragSensitivity (999);
    s.setBounds (0, 0, 100, 40);
    const juce::Point<float> press (50, 20);
    s.mouseDown (mouseAt (s, press));
    for (const int up : { 1, 2, 10, 100, 500, 998, 999 })
    {
        s.mouseDrag (dragTo (s, press, press - juce::Point<float> (0, (float) up)));
        // For 500 pixels the exact result is 1 + 998 * 500 / 999 = 500.4995, which snaps to 500.
        // Snapping moves a value by at most half an interval, hence the tolerance of 0.5.
        EXPECT_NEAR (s.getValue(), 1.0 + 998.0 * up / 999.0, 0.5) << up;
        EXPECT_EQ (s.getValue(), std::round (s.getValue())) << "snapped to whole units";
    }
    s.mouseUp (dragTo (s, press, press - juce::Point<float> (0, 999)));
    EXPECT_DOUBLE_EQ (s.getValue(), 999.0);
}

TEST_F (RectSlider, ADisabledFieldShowsDashesAndIgnoresDragsAndClicks)
{
    juce::Component parent;
    Recorder recorder;
    KQRectSlider s (&recorder, 0.0, 1.0, 0.01, nullptr, 0);
    parent.addAndMakeVisible (s);
    s.setBounds (0, 0, 100, 40);
    s.setValue (0.3, juce::dontSendNotification);
    // Disabling the parent must work like disabling the slider, since a JUCE component counts as
    // enabled only when its parents are too. The cast gives both list entries one type.
    for (auto* off : { static_cast<juce::Component*> (&s), &parent })
    {
        off->setEnabled (false);
        EXPECT_EQ (s.getShownText(), "--");
        const juce::Point<float> press (50, 20);
        // A drag is tried first and a plain click after it, so neither path may change the value
        // or open the field.
        s.mouseDown (mouseAt (s, press));
        s.mouseDrag (dragTo (s, press, { 50, -20 }));
        s.mouseUp (dragTo (s, press, { 50, -20 }));
        s.mouseDown (mouseAt (s, press));
        s.mouseUp (mouseAt (s, press));
        EXPECT_DOUBLE_EQ (s.getValue(), 0.3);
        EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events;
        EXPECT_FALSE (s.isEditing());
        EXPECT_FALSE (s.getValueLabel().isVisible());
        // Enabled again so that the second pass tests the parent's state alone.
        off->setEnabled (true);
    }
    EXPECT_EQ (s.getShownText(), "0.30");
}

TEST_F (RectSlider, AClickOpensAFieldWhereReturnCommitsTheTypedValueClamped)
{
    Window w (1.0, 999.0, 1.0);
    ASSERT_TRUE (pumpUntil ([&] { return w.isShowing(); }));
    // Set silently, so the recorder is still empty when the edit begins.
    w.slider.setValue (120, juce::dontSendNotification);

    auto* field = openEditor (w.slider);
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (w.slider.isEditing());
    EXPECT_TRUE (w.slider.getValueLabel().isVisible());
    EXPECT_EQ (field->getText(), "120");
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 3)) << "the whole text is selected";
    EXPECT_EQ (field->getFont().getTypefaceName(), w.slider.getEditorFont().getTypefaceName());
    EXPECT_EQ (field->findColour (juce::TextEditor::textColourId).getARGB(), 0xffffffff);
    EXPECT_EQ (w.slider.getShownText(), "") << "the field shows the text meanwhile";
    const auto centre = field->getBounds().getCentre();
    EXPECT_NEAR (centre.x, w.slider.getWidth() / 2, 2);
    EXPECT_NEAR (centre.y, w.slider.getHeight() / 2, 2);

    // While editing, drags and releases on the slider do nothing.
    const juce::Point<float> at (40, 30);
    w.slider.mouseDown (mouseAt (w.slider, at));
    // 80 pixels up would move the value by most of its range if the drag were taken; it has to
    // stay at 120.
    w.slider.mouseDrag (dragTo (w.slider, at, { 40, -50 }));
    w.slider.mouseUp (dragTo (w.slider, at, { 40, -50 }));
    EXPECT_DOUBLE_EQ (w.slider.getValue(), 120.0);
    EXPECT_TRUE (w.recorder.events.isEmpty());

    // The names are X key names. The letters are dropped, the minus replaces the selected "120",
    // and the 5 follows it, leaving "-5".
    for (const auto* key : { "a", "minus", "x", "5", "q" })
        press (key);
    EXPECT_EQ (field->getText(), "-5") << "only digits, the point and the minus are taken";
    const auto grown = field->getBounds();
    EXPECT_NEAR (grown.getCentreX(), w.slider.getWidth() / 2, 2) << "it stays centred as the text changes";

    press ("Return");
    ASSERT_TRUE (pumpUntil ([&] { return ! w.slider.isEditing(); }));
    EXPECT_DOUBLE_EQ (w.slider.getValue(), 1.0) << "minus five, clamped";
    // A typed value is wrapped in a start and an end like a drag, so a listener sees one complete
    // gesture.
    EXPECT_EQ (w.recorder.events, "sve");
    EXPECT_EQ (w.recorder.values, std::vector<double> { 1.0 });
    // Here the count goes up, unlike in a drag, which leaves such listeners at 0.
    EXPECT_EQ (w.bystander.changes, 1) << "a typed value notifies every listener";
    EXPECT_FALSE (w.slider.getValueLabel().isVisible());
    EXPECT_EQ (w.slider.getShownText(), "1");
}

TEST_F (RectSlider, EscapeKeepsTheValueAndALossOfFocusCommits)
{
    Window w (0.0, 2.0, 0.01);
    ASSERT_TRUE (pumpUntil ([&] { return w.isShowing(); }));
    w.slider.setValue (0.5, juce::dontSendNotification);

    auto* field = openEditor (w.slider);
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "0.50");
    // The digit replaces the selected "0.50", so there is a real change for Escape to discard.
    press ("1");
    press ("Escape");
    ASSERT_TRUE (pumpUntil ([&] { return ! w.slider.isEditing(); }));
    EXPECT_DOUBLE_EQ (w.slider.getValue(), 0.5);
    // Discarding sends nothing at all, not even a start and an end.
    EXPECT_TRUE (w.recorder.events.isEmpty()) << w.recorder.events;
    EXPECT_FALSE (w.slider.getValueLabel().isVisible());
    EXPECT_EQ (w.slider.getValueLabel().getCurrentTextEditor(), nullptr);

    field = openEditor (w.slider);
    ASSERT_NE (field, nullptr);
    for (const auto* key : { "1", "period", "2", "5", "7" })
        press (key);
    EXPECT_EQ (field->getText(), "1.257");
    // Moving the focus to the other field is what commits here; no Return is pressed.
    ASSERT_TRUE (focused (w.other));
    ASSERT_TRUE (pumpUntil ([&] { return ! w.slider.isEditing(); }));
    // The typed text may be finer than the interval: 1.257 is 125.7 steps of 0.01, which snaps to
    // 126 steps.
    EXPECT_DOUBLE_EQ (w.slider.getValue(), 1.26) << "snapped to the interval";
    EXPECT_EQ (w.recorder.events, "sve");
    EXPECT_EQ (w.slider.getShownText(), "1.26");

    // Text that is no number reads as 0.
    field = openEditor (w.slider);
    ASSERT_NE (field, nullptr);
    press ("period");
    press ("Return");
    ASSERT_TRUE (pumpUntil ([&] { return ! w.slider.isEditing(); }));
    EXPECT_DOUBLE_EQ (w.slider.getValue(), 0.0);
}
