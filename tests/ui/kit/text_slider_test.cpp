// The text slider: decimals from the interval, linear and logarithmic drag maths, typed entry with its limits,
// Escape, the Ctrl reset, "--" while disabled, the wheel step, and a host change that waits for a drag's end.
#include "tests/ui/kit/KitFixtures.h"
#include "ui/kit/KQLookAndFeels.h"
#include "ui/kit/KQTextSlider.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
// Reads the slider's value during the callback, so `values` holds what a listener would see at
// each notification.
struct Listener : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override { values.push_back (s->getValue()); }
    void sliderDragStarted (juce::Slider*) override { ++begins; }
    void sliderDragEnded (juce::Slider*) override { ++ends; }
    std::vector<double> values;
    int begins = 0, ends = 0;
};

// Sliders are locals of the tests and are destroyed before the listener and the list they point
// to. Where a test builds several sliders, they all report to the same listener and its counts add
// up.
struct TextSliders : ::testing::Test
{
    FakeParameterList list;
    Listener listener;

    // A press at y = 50, dragged to y = 50 - up, released there.
    void drag (KQTextSlider& s, float up, juce::ModifierKeys mods = leftButton)
    {
        const juce::Point<float> down { 20, 50 };
        s.mouseDown (mouseEvent (s, down, mods));
        // A single event covers the whole distance, and the same modifiers are held from press to
        // release. Only y changes; a positive `up` means a smaller y.
        s.mouseDrag (mouseEvent (s, down.translated (0, -up), mods, down));
        s.mouseUp (mouseEvent (s, down.translated (0, -up), mods, down));
    }
};
} // namespace

TEST_F (TextSliders, DecimalsComeFromTheInterval)
{
    // The number of decimals follows the interval: 0.01 gives two, 0.5 gives one, 1 and 5 give
    // none. With no decimals the fraction is cut, so 3.9 reads "3", while with decimals the text
    // is rounded, so -0.06 at 0.1 reads "-0.1". A unit follows after a space, and an empty one
    // adds nothing.
    const struct { double interval, value; const char* unit; const char* text; } cases[] = {
        { 0.01, 3.5, "", "3.50" }, { 1.0, 3.9, "", "3" },   { 0.5, 2.0, "", "2.0" },      { 0.001, 0.25, "", "0.250" },
        { 1.0, -6.0, "dB", "-6 dB" }, { 0.1, -0.06, "ms", "-0.1 ms" }, { 5.0, 120.0, "", "120" },
    };
    for (const auto& c : cases)
    {
        KQTextSlider s (&listener, c.interval, nullptr, -1, nullptr, 0, "field", false);
        // Calls the base class's own `setRange` with interval 0, so the decimals have to come from
        // the interval given to the constructor.
        s.juce::Slider::setRange (-1000, 1000, 0.0);
        s.setLabelText (c.unit);
        EXPECT_EQ (s.valueText (c.value), c.text) << c.interval << " " << c.value;
    }
}

TEST_F (TextSliders, DragMathsLinearAndLogarithmic)
{
    list.shape (0, 20, 20000, 1000);
    list.shape (1, 0, 10, 5);
    // A drag of 100 pixels covers the whole range. Linear adds range * up / 100: from 5 in 0 to
    // 10, 10 pixels give 6. Logarithmic multiplies by (max / min) ^ (up / 100): from 20 in 20 to
    // 20000, 50 pixels give 20 * 1000 ^ 0.5 = 632.456. Results beyond a limit are held there, as 5
    // + 8 = 13 becomes 10 and 200 / 1000 = 0.2 becomes 20.
    const struct { int index; bool log; float startValue, up; double expected, tolerance; } cases[] = {
        { 0, true, 20, 100, 20000, 1e-3 },   { 0, true, 20, 50, 632.456, 0.01 }, { 0, true, 200, -100, 20, 1e-3 },
        { 0, true, 2000, 20, 7962.14, 0.5 },  { 1, false, 5, 10, 6, 1e-6 },       { 1, false, 5, 80, 10, 1e-6 },
        { 1, false, 5, -30, 2, 1e-6 },
    };
    for (const auto& c : cases)
    {
        // Set before the slider is built, which takes its starting value from the parameter.
        list.setParameter (c.index, c.startValue);
        KQTextSlider s (&listener, 0.0, nullptr, -1, &list, c.index, "f", c.log);
        s.setBounds (0, 0, 60, 20);
        s.setVisible (true);
        drag (s, c.up);
        EXPECT_NEAR (s.getValue(), c.expected, c.tolerance) << "index " << c.index << " from " << c.startValue << " up " << c.up;
    }
}

TEST_F (TextSliders, ADragIsOneGestureWhoseStepsReachTheListenerAndAHostChangeWaits)
{
    list.shape (2, 0, 100, 0);
    KQTextSlider s (&listener, 1.0, nullptr, -1, &list, 2, "f", false);
    s.setBounds (0, 0, 60, 20);
    s.setVisible (true);
    const juce::Point<float> down { 20, 50 };
    s.mouseDown (mouseEvent (s, down, leftButton));
    // With a range of 0 to 100 and an interval of 1, each pixel is one unit, so ten moves give ten
    // notifications and the value 10.
    for (int dy = 1; dy <= 10; ++dy)
        s.mouseDrag (mouseEvent (s, down.translated (0, (float) -dy), leftButton, down));
    EXPECT_EQ (s.getValue(), 10.0);
    EXPECT_EQ (listener.values.size(), 10u);

    // A change from elsewhere in the middle of the drag, marked with no source. The refresh below
    // must not move the slider, and the 77 is held back until the release.
    list.setParameter (2, 77.0f);
    list.getParameter (2)->markListenersDirty (nullptr);
    s.mouseDrag (mouseEvent (s, down.translated (0, -11), leftButton, down));
    list.refreshBoundControls();
    EXPECT_EQ (s.getValue(), 11.0) << "the user's drag goes on";
    s.mouseUp (mouseEvent (s, down.translated (0, -11), leftButton, down));
    EXPECT_EQ (s.getValue(), 77.0) << "the other change shows at the drag's end";
    EXPECT_EQ (listener.begins, 1);
    EXPECT_EQ (listener.ends, 1);
    // Despite its name this gives the change made by the last edit, here 11 - 0. The 77 that came
    // in afterwards does not count.
    EXPECT_NEAR (s.getSnappedValue(), 11.0, 1e-9) << "the drag's change, on the interval";
}

TEST_F (TextSliders, CtrlResetsAndTheRestOfThePressChangesNothing)
{
    list.shape (3, 0, 100, 40);
    list.setParameter (3, 90);
    KQTextSlider s (&listener, 1.0, nullptr, -1, &list, 3, "f", false);
    s.setBounds (0, 0, 60, 20);
    s.setVisible (true);
    // The press alone takes the value from 90 to the default 40. The 30 pixels that follow would
    // lead to 70 if they still counted, and would add a second entry to `values`.
    drag (s, 30, ctrlLeft);
    EXPECT_EQ (s.getValue(), 40.0);
    EXPECT_EQ (listener.begins, 1);
    EXPECT_EQ (listener.ends, 1);
    EXPECT_EQ (listener.values, (std::vector<double> { 40.0 }));
    EXPECT_FALSE (s.isEditing()) << "a handled press opens no editor";
}

TEST_F (TextSliders, TypedEntryEscapeAndLimits)
{
    list.shape (4, -60, 6, 0);
    list.setParameter (4, -6);
    KQTextSlider s (&listener, 1.0, nullptr, -1, &list, 4, "gain", false);
    s.setLabelText ("dB");
    s.setBounds (0, 0, 60, 20);
    s.setVisible (true);

    // A click opens the editor with the value and its unit, all selected.
    s.mouseDown (mouseEvent (s, { 20, 10 }, leftButton));
    // Released where it was pressed with no drag between, which is what makes it a click.
    s.mouseUp (mouseEvent (s, { 20, 10 }, leftButton));
    ASSERT_TRUE (s.isEditing());
    auto* editor = s.getEditorLabel()->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "-6 dB");
    EXPECT_EQ (editor->getHighlightedText(), "-6 dB");
    // The insertion replaces the selected "-6 dB", and the "x" is filtered out.
    editor->insertTextAtCaret ("3x");
    EXPECT_EQ (editor->getText(), "3") << "only digits, minus and point";
    // The argument says whether to discard the text: `false` takes it over, `true` drops it.
    s.getEditorLabel()->hideEditor (false); // Return
    EXPECT_EQ (s.getValue(), 3.0);
    EXPECT_FALSE (s.isEditing());
    // The change made by the entry, from -6 to 3, and not the value itself.
    EXPECT_NEAR (s.getSnappedValue(), 9.0, 1e-9);
    EXPECT_EQ (listener.begins, 1);
    EXPECT_EQ (listener.ends, 1);

    // Typed values are held to -60 and 6 and rounded to the interval of 1: 2.6 becomes 3, unlike
    // the display, which cuts the fraction.
    const struct { const char* typed; double value; } limits[] = { { "99", 6.0 }, { "-1000", -60.0 }, { "2.6", 3.0 }, { "-0.4", 0.0 } };
    for (const auto& c : limits)
    {
        // Each row needs a new click, because taking over the previous entry closed its editor.
        s.mouseDown (mouseEvent (s, { 20, 10 }, leftButton));
        s.mouseUp (mouseEvent (s, { 20, 10 }, leftButton));
        auto* ed = s.getEditorLabel()->getCurrentTextEditor();
        ASSERT_NE (ed, nullptr);
        ed->setText (c.typed, false);
        s.getEditorLabel()->hideEditor (false);
        EXPECT_DOUBLE_EQ (s.getValue(), c.value) << c.typed;
    }

    // Escape leaves the value and closes the editor.
    const double before = s.getValue();
    // `before` is 0, left by the last row. The -50 typed below is within the range, so it would
    // show as the value if Escape took it over.
    s.mouseDown (mouseEvent (s, { 20, 10 }, leftButton));
    s.mouseUp (mouseEvent (s, { 20, 10 }, leftButton));
    auto* ed = s.getEditorLabel()->getCurrentTextEditor();
    ASSERT_NE (ed, nullptr);
    ed->setText ("-50", false); // typed without focus here, so no change message
    ed->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (30);
    EXPECT_EQ (s.getEditorLabel()->getCurrentTextEditor(), nullptr);
    EXPECT_FALSE (s.isEditing());
    EXPECT_EQ (s.getValue(), before);
}

TEST_F (TextSliders, DisabledShowsDashesOrItsDimmedValue)
{
    KQTextSlider s (&listener, 1.0, nullptr, -1, nullptr, 0, "f", false);
    s.juce::Slider::setRange (0, 100, 1);
    s.setValue (42, juce::dontSendNotification);
    s.setTextColour (juce::Colours::white);
    s.setFont (juce::Font (16.0f));
    s.setBounds (2000, 2000, 60, 20);
    // Paints the slider and returns how many pixels are brighter than 0.05 and the brightness of
    // the brightest. The text is measured this way without relying on exact glyph shapes.
    auto ink = [&] {
        const auto im = paintInto (60, 20, [&] (juce::Graphics& g) { s.paint (g); });
        int count = 0;
        float brightest = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x)
                if (im.getPixelAt (x, y).getBrightness() > 0.05f)
                {
                    ++count;
                    brightest = std::max (brightest, im.getPixelAt (x, y).getBrightness());
                }
        return std::pair { count, brightest };
    };
    const auto enabled = ink();
    s.setEnabled (false);
    const auto dashes = ink();
    s.setShowValueWhenDisabled (true);
    const auto dimmed = ink();
    // The count tells digits from dashes and the brightness tells dimmed from full. The dimmed
    // count is only held to half the enabled one, since faint edge pixels can drop below the
    // threshold.
    EXPECT_GT (enabled.first, dashes.first * 2) << "two short dashes against two digits";
    EXPECT_GT (dimmed.first, enabled.first / 2) << "the value, not dashes";
    EXPECT_LT (dimmed.second, enabled.second * 0.6f);

    // The value's text is what a screen reader reads.
    EXPECT_EQ (s.getTextFromValue (42), "42");
}

TEST_F (TextSliders, TheWheelStepMovesByExactlyOneWithinTheRange)
{
    KQTextSlider s (&listener, 1.0, nullptr, -1, nullptr, 0, "f", false);
    s.juce::Slider::setRange (0, 3, 1);
    s.setWheelStep (1.0f);
    juce::MouseWheelDetails up {}, downWheel {};
    up.deltaY = 0.2f;
    downWheel.deltaY = -0.2f;
    std::vector<double> seen;
    // Four moves up and one down from 0: the wheel's 0.2 counts only by its direction, each move
    // being one whole step. The fourth stays at 3, so five moves give four notifications.
    for (auto* w : { &up, &up, &up, &up, &downWheel })
    {
        s.mouseWheelMove (mouseEvent (s, { 5, 5 }), *w);
        seen.push_back (s.getValue());
    }
    EXPECT_EQ (seen, (std::vector<double> { 1, 2, 3, 3, 2 }));
    EXPECT_EQ (listener.values, (std::vector<double> { 1, 2, 3, 2 })) << "no notification when held at the limit";
}

namespace
{
// Counts for one case at a time; the loop below sets it back to 0 before each slider is built.
int opened = 0;
std::unique_ptr<juce::Component> openWindow (KQBoundWidget&)
{
    ++opened;
    return std::make_unique<juce::Component>();
}
} // namespace

TEST_F (TextSliders, RightClickAndAltOpenTheAutomationWindowUnlessTheOwnerTurnedThemOff)
{
    KQBoundWidget::setWindowOpener (openWindow);
    list.shape (5, 0, 10, 5, true, true);
    // A press either opens the window or goes on as an ordinary click that opens the editor, never
    // both. The third row falls back because the parameter is not learnable, the fourth because
    // the owner turned automation clicks off, and the last is a plain left click.
    const struct { juce::ModifierKeys mods; bool learnable, automationClicks; int windows; bool editorOpens; } cases[] = {
        { rightButton, true, true, 1, false }, { altLeft, true, true, 1, false },   { rightButton, false, true, 0, true },
        { altLeft, true, false, 0, true },     { leftButton, true, true, 0, true },
    };
    for (const auto& c : cases)
    {
        opened = 0;
        // Shapes the parameter again with this row's learnable flag before the slider that reads
        // it exists.
        list.shape (5, 0, 10, 5, true, c.learnable);
        KQTextSlider s (&listener, 1.0, nullptr, -1, &list, 5, "f", false);
        s.automationClicks = c.automationClicks;
        s.setBounds (0, 0, 60, 20);
        s.setVisible (true);
        s.mouseDown (mouseEvent (s, { 20, 10 }, c.mods));
        s.mouseUp (mouseEvent (s, { 20, 10 }, c.mods));
        EXPECT_EQ (opened, c.windows);
        EXPECT_EQ (s.isEditing(), c.editorOpens);
        // There may be no label when no editor was opened. Passing `true` drops the text, so
        // closing changes no value before the slider goes.
        if (auto* label = s.getEditorLabel())
            label->hideEditor (true);
    }
    // The checks above use EXPECT, which carries on after a failure, so this line is still
    // reached. An ASSERT in the loop would return early and leave the static opener set for later
    // tests.
    KQBoundWidget::setWindowOpener (nullptr);
}
