// The widgets bound to a parameter (state, radio and index buttons, knobs and sliders, combo boxes) and the
// labels: parameter value to shown state, the Ctrl / right-click / Alt gestures, film strips, linked knobs,
// the tuner's hit test, the multi-handle editor, drags as one gesture that a host change does not interrupt,
// and what screen readers are told.
#include "tests/ui/kit/KitFixtures.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQLabels.h"
#include "ui/kit/KQSliders.h"
#include "ui/kit/KQStateButtons.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
// Counts the automation windows asked for, through countingOpener. SetUp clears it for each test
// and the gesture matrix clears it again for each case, so that a count belongs to one click.
int windowsOpened = 0;

// Takes the place of the function that opens the automation window. It hands back an empty
// component, so a widget gets something to own and nothing appears on the desktop.
std::unique_ptr<juce::Component> countingOpener (KQBoundWidget&)
{
    ++windowsOpened;
    return std::make_unique<juce::Component>();
}

/** A panel as the editor's are: it writes each user change to the parameter and brackets slider drags. */
struct Panel : juce::Button::Listener,
               juce::Slider::Listener,
               juce::ComboBox::Listener,
               juce::ChangeListener
{
    // The panel keeps a reference, so the list must outlive it.
    explicit Panel (FakeParameterList& l) : list (l) {}

    // A radio button's value comes from its group and not from its own on or off state: clicking
    // the button for 2 writes 2, not 1. The click is counted before the type is looked at, so
    // tests see every notification, also one from a button without a parameter.
    void buttonClicked (juce::Button* b) override
    {
        ++clicks;
        if (auto* radio = dynamic_cast<KQRadioButton*> (b))
            write (radio, (float) radio->group->selectedValue);
        else if (auto* state = dynamic_cast<KQStateButton*> (b))
            write (state, state->getToggleState() ? 1.0f : 0.0f);
        else if (auto* index = dynamic_cast<KQIndexButton*> (b))
            write (index, (float) index->currentIndex);
    }
    // Counts notifications and not movements: a refresh from the parameter moves the slider
    // without coming through here, and the refresh tests rely on the count staying at 0.
    void sliderValueChanged (juce::Slider* s) override
    {
        ++valueChanges;
        if (auto* c = dynamic_cast<KQAutomationControl*> (s))
            write (c, (float) s->getValue());
    }
    // Opens the gesture on the parameter itself; sliderDragEnded must close it. The drag test
    // checks both counts and that the parameter's gestureActive flag is down at the end.
    void sliderDragStarted (juce::Slider* s) override
    {
        ++gestureBegins;
        if (auto* c = dynamic_cast<KQAutomationControl*> (s))
            list.getParameter (c->getParameterIndex())->beginGesture();
    }
    void sliderDragEnded (juce::Slider* s) override
    {
        ++gestureEnds;
        if (auto* c = dynamic_cast<KQAutomationControl*> (s))
            list.getParameter (c->getParameterIndex())->endGesture();
    }
    void comboBoxChanged (juce::ComboBox* box) override
    {
        ++valueChanges;
        // Item ids start at 1, because 0 means "nothing selected" in JUCE, while parameter values
        // start at 0. The third item, id 3, therefore writes 2.
        if (auto* c = dynamic_cast<KQAutomationControl*> (box))
            write (c, (float) (box->getSelectedId() - 1));
    }

    // A radio group's reset arrives as the button's change message.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        // Change messages from other sources are ignored. An index button's reset does not need
        // this path: it arrives as a click.
        if (auto* radio = dynamic_cast<KQRadioButton*> (source))
            write (radio, (float) radio->group->selectedValue);
    }

    // A control without a parameter list is left alone, since its index refers to nothing.
    void write (KQAutomationControl* c, float v)
    {
        if (c->getParameterList() == nullptr)
            return;
        // The value goes in before the marks, so that a refresh set off by a mark reads the new
        // value. The control that made the change is passed along; hostSets passes null, because a
        // host change comes from no widget.
        list.setParameter (c->getParameterIndex(), v);
        list.getParameter (c->getParameterIndex())->markListenersDirty (c);
    }

    FakeParameterList& list;
    // valueChanges is shared by sliders and combo boxes, so a test that uses both would see their
    // sum.
    int clicks = 0, valueChanges = 0, gestureBegins = 0, gestureEnds = 0;
};

// Each test gets its own list and panel. The widgets are locals of the test body, so they are
// destroyed before the list and the panel they point to.
class BoundWidgets : public ::testing::Test
{
protected:
    // The window opener belongs to the class KQBoundWidget and not to one widget. It has to be set
    // before a click and put back in TearDown, or the counting opener would stay in place for
    // tests outside this fixture.
    void SetUp() override
    {
        windowsOpened = 0;
        KQBoundWidget::setWindowOpener (countingOpener);
    }
    void TearDown() override { KQBoundWidget::setWindowOpener (nullptr); }

    /** A host change: the value, then the dirty marks the controller's timer turns into refreshes. */
    void hostSets (int index, float v)
    {
        // The refresh is called directly instead of waiting for a timer, so the widgets show the
        // new value when this returns, unless one of them is holding it back during a drag.
        list.setParameter (index, v);
        list.getParameter (index)->markListenersDirty (nullptr);
        list.refreshBoundControls();
    }

    // Calls the mouse handlers directly, without a window or a pointer. The modifiers go with both
    // the press and the release.
    void click (juce::Component& c, juce::ModifierKeys mods = leftButton)
    {
        c.mouseDown (mouseEvent (c, { 5, 5 }, mods));
        c.mouseUp (mouseEvent (c, { 5, 5 }, mods));
    }

    FakeParameterList list;
    // Declared after the list it refers to, so it is built later and destroyed earlier.
    Panel panel { list };
};

// A combo box whose pop-up only counts: the pop-up itself is shown in the window tests.
template <class Box>
struct NoPopup : Box
{
    using Box::Box;
    void showPopup() override { ++popups; }
    int popups = 0;
};

// The first frame is red (off), the second blue (on). The PNG is encoded on the first call and
// kept until the program ends, so the data pointers that tests take from it stay valid.
const juce::MemoryBlock& twoFrames()
{
    static const auto png = stripPng (40, 40, { 0xffff0000, 0xff0000ff });
    return png;
}
} // namespace

//==============================================================================
TEST_F (BoundWidgets, ToggleAndClickThresholdsAndRefreshWithoutWritingBack)
{
    KQStateButton button (&panel, twoFrames().getData(), (int) twoFrames().getSize(), &list, 0, "Solo", true);
    // The switch point 0.5 itself counts as on, and a negative value as off. The rows go off, on,
    // on, off, on, so the refresh is seen to change the button in both directions.
    const struct { float value; bool on; } cases[] = { { 0.49f, false }, { 0.5f, true }, { 0.51f, true }, { -1.0f, false }, { 1.0f, true } };
    for (const auto& c : cases)
    {
        hostSets (0, c.value);
        EXPECT_EQ (button.getToggleState(), c.on) << c.value;
    }
    EXPECT_EQ (panel.clicks, 0) << "a refresh from the parameter never reaches the listener";
    EXPECT_EQ (button.getTitle(), "Parameter 0") << "screen readers get the parameter's name";
}

TEST_F (BoundWidgets, RadioGroupsLightTheButtonOfTheTruncatedValue)
{
    // `lit` lists the buttons for minimum, minimum + 1 and minimum + 2. 1.7 is cut to 1 and lights
    // the middle one. With a minimum of 1 the buttons stand for 1, 2 and 3, so the value 3 lights
    // the last. Outside the group, -1 puts every button out, whereas 3 leaves the group as it was.
    const struct { float minimum; float value; std::array<bool, 3> lit; } cases[] = {
        { 0, 2.0f, { false, false, true } },  { 0, 1.7f, { false, true, false } }, { 0, -1.0f, { false, false, false } },
        { 0, 3.0f, { false, true, false } }, // outside the group: unchanged from the set-up value 1
        { 1, 1.0f, { true, false, false } },  { 1, 3.0f, { false, false, true } },
    };
    for (const auto& c : cases)
    {
        // The default is the middle button's value. The row with 3.0 still finds that button lit,
        // so the parameter must be shaped before the buttons are built.
        list.shape (1, c.minimum, c.minimum + 2, c.minimum + 1);
        KQRadioGroup group;
        // The buttons are destroyed before the group they point to, because the vector is declared
        // after it. JUCE components can't be copied or moved, hence the pointers.
        std::vector<std::unique_ptr<KQRadioButton>> buttons;
        for (int v = 0; v < 3; ++v)
            buttons.push_back (std::make_unique<KQRadioButton> (&panel, &group, (int) c.minimum + v, nullptr, 0, &list, 1, ""));
        hostSets (1, c.value);
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ (buttons[(size_t) v]->getToggleState(), c.lit[(size_t) v]) << "min " << c.minimum << " value " << c.value << " button " << v;
    }
}

TEST_F (BoundWidgets, ARadioButtonClickedAgainStaysOnAndTheOthersGoOff)
{
    list.shape (0, 0, 2, 0);
    KQRadioGroup group;
    KQRadioButton a (&panel, &group, 0, nullptr, 0, &list, 0, "A"), b (&panel, &group, 1, nullptr, 0, &list, 0, "B");
    for (auto* r : { &a, &b })
        r->setVisible (true);
    click (b);
    // An ordinary toggle would go off with the second click; a radio button must not, or the group
    // would be left without a choice.
    click (b);
    EXPECT_TRUE (b.getToggleState());
    EXPECT_FALSE (a.getToggleState());
    EXPECT_EQ (group.selectedValue, 1);
    EXPECT_FLOAT_EQ (list.getParameterValue (0), 1.0f);
}

TEST_F (BoundWidgets, IndexButtonsStepWithWrapAndCtrlReturnsToTheDefault)
{
    list.shape (2, 0, 3, 2);
    // Set before the button exists, so the button starts at 0 and its first step gives 1 rather
    // than continuing from the default 2.
    hostSets (2, 0);
    KQIndexButton button (&panel, nullptr, 0, &list, 2, {});
    button.setVisible (true);
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i)
    {
        click (button);
        seen.push_back (button.currentIndex);
    }
    // From 0 the steps are 1, 2, 3; the next one passes the maximum 3 and returns to the minimum
    // 0, and the fifth gives 1. The check of the parameter below shows that the last step was also
    // written.
    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 3, 0, 1 }));
    EXPECT_FLOAT_EQ (list.getParameterValue (2), 1.0f);

    const int before = panel.clicks;
    click (button, ctrlLeft);
    EXPECT_EQ (button.currentIndex, 2);
    EXPECT_EQ (panel.clicks, before + 1) << "the reset tells the listener, which writes the default";
    EXPECT_FLOAT_EQ (list.getParameterValue (2), 2.0f);

    // 3.9 is cut to 3. Rounding would give 4, which lies outside the range 0 to 3.
    hostSets (2, 3.9f);
    EXPECT_EQ (button.currentIndex, 3);
}

TEST_F (BoundWidgets, TheCtrlRightClickAndAltMatrix)
{
    // The failure messages print the kind as a number, counted from 0 for `state` to 6 for
    // `comboV1`.
    enum Kind { state, radio, index, knob, slider, fxCombo, comboV1 };
    // Every parameter has the default 2 (1 for the toggle); what lands in it tells the outcome apart: the
    // default for a reset, the starting value when the automation window opened, and otherwise whatever the
    // widget's ordinary press does (a toggle or radio click, an index step; a knob click without a drag and
    // a combo box, whose pop-up opens, write nothing).
    struct Start { float value; float afterOrdinaryPress; };
    // The starting values are picked apart from the results. The toggle's 0.7 already shows as on
    // but is not 1, so a reset gives 1, a click gives 0 and an opened window leaves 0.7. For
    // knobs, sliders and combo boxes an ordinary press also leaves the starting value, and there
    // the count of opened windows tells the two outcomes apart.
    auto startOf = [] (Kind k) -> Start {
        switch (k)
        {
            case state: return { 0.7f, 0.0f };
            case radio: return { 0.0f, 1.0f };
            case index: return { 0.0f, 1.0f };
            default: return { 1.0f, 1.0f };
        }
    };
    enum Outcome { ordinary, reset, window };
    // The two flags work separately: without `resettable` a Ctrl click is an ordinary press,
    // without `learnable` a right or Alt click is. An index button that can't be reset still opens
    // its window. The FX combo box differs from the others: a right click on it stays ordinary
    // even when its parameter is learnable.
    const struct { Kind kind; juce::ModifierKeys mods; bool resettable, learnable; Outcome outcome; } cases[] = {
        { state, ctrlLeft, true, true, reset },        { state, ctrlLeft, false, true, ordinary },
        { state, rightButton, true, true, window },    { state, altLeft, true, false, ordinary },
        { radio, ctrlLeft, true, true, reset },        { radio, altLeft, true, true, window },
        { radio, ctrlLeft, false, false, ordinary },   { index, ctrlLeft, true, true, reset },
        { index, rightButton, false, true, window },   { index, altLeft, true, false, ordinary },
        { knob, ctrlLeft, true, true, reset },         { knob, ctrlLeft, false, true, ordinary },
        { knob, rightButton, true, true, window },     { knob, altLeft, true, false, ordinary },
        { slider, ctrlLeft, true, true, reset },       { slider, altLeft, true, true, window },
        { fxCombo, ctrlLeft, true, true, reset },      { fxCombo, rightButton, true, true, ordinary },
        { fxCombo, ctrlLeft, false, true, ordinary },  { comboV1, ctrlLeft, true, true, reset },
        { comboV1, altLeft, true, true, window },      { comboV1, rightButton, true, false, ordinary },
    };
    for (const auto& c : cases)
    {
        const auto start = startOf (c.kind);
        // The toggle's range ends at 1, so it can't have the default 2 that the other kinds use in
        // their range 0 to 3.
        const float defaultValue = c.kind == state ? 1.0f : 2.0f;
        list.shape (3, 0, c.kind == state ? 1.0f : 3.0f, defaultValue, c.resettable, c.learnable);
        // Shaped and set before the widget is built, so that the widget starts out from these
        // values.
        list.setParameter (3, start.value);
        windowsOpened = 0;

        // Declared before the containers of the widgets, so the group is still there when the
        // radio buttons are destroyed.
        KQRadioGroup group;
        std::unique_ptr<juce::Component> widget;
        std::vector<std::unique_ptr<juce::Component>> more;
        switch (c.kind)
        {
            case state: widget = std::make_unique<KQStateButton> (&panel, nullptr, 0, &list, 3, "", false); break;
            case radio:
                // A group needs its neighbours: the parameter starts at 0 and the click goes to
                // the button for 1, so an ordinary press shows as a change from 0 to 1.
                for (int v = 0; v < 4; ++v)
                    more.push_back (std::make_unique<KQRadioButton> (&panel, &group, v, nullptr, 0, &list, 3, ""));
                break;
            case index: widget = std::make_unique<KQIndexButton> (&panel, nullptr, 0, &list, 3, juce::StringArray()); break;
            case knob: widget = std::make_unique<KQKnob> (&panel, 1.0, nullptr, 0, &list, 3); break;
            case slider: widget = std::make_unique<KQSlider> (&panel, 1.0, nullptr, 0, &list, 3); break;
            case fxCombo: widget = std::make_unique<NoPopup<FXComboBox>> (&panel, nullptr, 0, &list, 3); break;
            case comboV1: widget = std::make_unique<NoPopup<KQComboBoxV1>> (&panel, nullptr, 0, &list, 3); break;
        }
        // The binding supplies no items, so the test adds them. Id 2 stands for the starting value
        // 1, and it is chosen without a notification, because the panel would otherwise write to
        // the parameter before the click.
        if (auto* box = dynamic_cast<juce::ComboBox*> (widget.get()))
        {
            box->addItemList ({ "a", "b", "c", "d" }, 1);
            box->setSelectedId (2, juce::dontSendNotification);
        }
        // Only the radio case leaves `widget` empty; its target is the button for the value 1.
        auto& target = widget != nullptr ? *widget : *more[1];
        target.setBounds (0, 0, 40, 40);
        target.setVisible (true);
        click (target, c.mods);
        // A menu that a click opened would stay active into the next case. The pump after it
        // delivers posted messages, so late writes and windows are in before the checks.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (30);

        const float expected = c.outcome == reset ? defaultValue : c.outcome == window ? start.value : start.afterOrdinaryPress;
        EXPECT_FLOAT_EQ (list.getParameterValue (3), expected) << "kind " << c.kind << " flags " << c.mods.getRawFlags();
        EXPECT_EQ (windowsOpened, c.outcome == window ? 1 : 0) << "kind " << c.kind << " flags " << c.mods.getRawFlags();
    }
}

TEST_F (BoundWidgets, UnboundWidgetsIgnoreTheGestures)
{
    // Without a parameter list there is nothing to reset or to automate, so Ctrl, right and Alt
    // clicks must act as plain ones. The toggle goes on, off, on. If one of the three were
    // swallowed, it would end off.
    KQStateButton button (&panel, nullptr, 0, nullptr, 0, "", false);
    KQKnob knob (&panel, 0.01, nullptr, 0, nullptr, 0);
    for (juce::Component* c : { (juce::Component*) &button, (juce::Component*) &knob })
    {
        c->setBounds (0, 0, 40, 40);
        c->setVisible (true);
        for (auto mods : { ctrlLeft, rightButton, altLeft })
            click (*c, mods);
    }
    pumpMessages (30);
    EXPECT_EQ (windowsOpened, 0);
    EXPECT_TRUE (button.getToggleState()) << "three ordinary clicks";
    EXPECT_EQ (knob.getValue(), 0.0);
}

//==============================================================================
TEST_F (BoundWidgets, AKnobDragIsOneGestureAndAHostChangeWaitsForItsEnd)
{
    // The knob starts at the default 50 in a range of 0 to 100, so with 100 pixels for the whole
    // range one pixel of the drag is worth exactly 1.
    list.shape (4, 0, 100, 50);
    KQKnob knob (&panel, 0.0, nullptr, 0, &list, 4);
    knob.setBounds (0, 0, 40, 40);
    knob.setVisible (true);

    // The drag is measured from this point. It lies below the 40-pixel knob, which does no harm
    // here because the handlers are called directly.
    const juce::Point<float> down { 20, 60 };
    knob.mouseDown (mouseEvent (knob, down, leftButton));
    // Twenty separate moves give twenty value changes, and the one after the host change makes 21,
    // the count expected at the end. The two host changes and the refresh on release add none.
    for (int dy = 1; dy <= 20; ++dy)
        knob.mouseDrag (mouseEvent (knob, down.translated (0, (float) -dy), leftButton, down));
    EXPECT_NEAR (knob.getValue(), 70.0, 1e-6) << "20 pixels up of 100 for the whole range";
    // The tolerance is wider than the knob's, because the parameter holds a float and the knob a
    // double.
    EXPECT_NEAR (list.getParameterValue (4), 70.0f, 1e-4f);

    hostSets (4, 10.0f);
    EXPECT_NEAR (knob.getValue(), 70.0, 1e-6) << "the knob stays under the user's hand";
    // The drag is 21 pixels from its start, so the value is 50 + 21 = 71. Had the knob taken up
    // the host's 10 in between, the move would go on from the wrong place.
    knob.mouseDrag (mouseEvent (knob, down.translated (0, -21), leftButton, down));
    EXPECT_NEAR (knob.getValue(), 71.0, 1e-6) << "the drag goes on from where the user had it";
    // The last move wrote 71 over the host's first 10. The host has to set its value again, or the
    // release would have no outside change to show.
    hostSets (4, 10.0f);
    knob.mouseUp (mouseEvent (knob, down.translated (0, -21), leftButton, down));
    EXPECT_NEAR (knob.getValue(), 10.0, 1e-6) << "the host's change shows once the drag is over";
    EXPECT_FALSE (knob.hasPendingRefresh());

    EXPECT_EQ (panel.gestureBegins, 1);
    EXPECT_EQ (panel.gestureEnds, 1);
    EXPECT_EQ (panel.valueChanges, 21);
    EXPECT_FALSE (list.getParameter (4)->gestureActive.load());
}

TEST_F (BoundWidgets, ARefreshMovesTheKnobAndItsLabelWithoutCallingTheListener)
{
    list.shape (5, -60, 6, 0);
    KQKnob knob (&panel, 0.1, nullptr, 0, &list, 5);
    KQLabel label (" dB", "");
    label.prefix = "Gain ";
    knob.valueLabel = &label;
    // With steps of 0.1 counted from -60, -6.26 lies between -6.3 and -6.2 and goes to the nearer
    // one, -6.3. The label puts its prefix and suffix around that number, while valueText keeps
    // the bare number.
    hostSets (5, -6.26f);
    EXPECT_NEAR (knob.getValue(), -6.3, 1e-9) << "snapped to the interval";
    EXPECT_EQ (label.getText(), "Gain -6.3 dB");
    EXPECT_EQ (label.valueText, "-6.3");
    EXPECT_EQ (panel.valueChanges, 0);
}

TEST (SliderValueText, DecimalsFollowTheInterval)
{
    // The number of decimals follows the step: 0.005 needs three, 0.05 two, 0.5 one. A step of 0
    // means a continuous slider and gets three. With a step of 1 the number is written with at
    // most six significant digits, which is why 1234567 comes out in exponent form.
    const struct { double interval, value; const char* text; } cases[] = {
        { 0.001, 0.5, "0.500" }, { 0.005, 1.0 / 3.0, "0.333" }, { 0.05, 0.5, "0.50" }, { 0.01, 3.5, "3.50" },
        { 0.5, 0.5, "0.5" },     { 1.0, 120.0, "120" },          { 1.0, 1234567.0, "1.23457e+06" }, { 0.0, 0.25, "0.250" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kqFormatSliderValue (c.value, c.interval), c.text) << c.interval << " " << c.value;
}

TEST_F (BoundWidgets, FilmStripFrames)
{
    // 24 frames of a 20-pixel knob: the strip is 48 knob heights high; frame k is grey level k.
    std::initializer_list<juce::uint32> greys = { 0xff000000, 0xff010101, 0xff020202, 0xff030303, 0xff040404, 0xff050505,
                                                   0xff060606, 0xff070707, 0xff080808, 0xff090909, 0xff0a0a0a, 0xff0b0b0b,
                                                   0xff0c0c0c, 0xff0d0d0d, 0xff0e0e0e, 0xff0f0f0f, 0xff101010, 0xff111111,
                                                   0xff121212, 0xff131313, 0xff141414, 0xff151515, 0xff161616, 0xff171717 };
    const auto strip = stripPng (40, 40, greys);
    list.shape (6, 0, 1, 0);
    KQKnob knob (&panel, 0.0, strip.getData(), (int) strip.getSize(), &list, 6);
    knob.setBounds (1000, 1000, 20, 20); // away from the pointer, so nothing shows hovered
    // A plain knob spreads its range over frames 0 to 23 and cuts off the fraction: 0.5 x 23 =
    // 11.5 gives 11, and so does 0 in the range -1 to 1. The two named knobs use a part of the
    // strip: the first shows frame 9 at 1 and frame 15 at 3, the second frame 12 when off and 18
    // when on.
    const struct { const char* name; double minimum, maximum, value; int frame; } cases[] = {
        { "", 0, 1, 0.0, 0 },   { "", 0, 1, 1.0, 23 }, { "", 0, 1, 0.5, 11 }, { "", -1, 1, 0.0, 11 },
        { "SVT4 Freq Select Knob", 1, 5, 3, 15 }, { "SVT4 Freq Select Knob", 1, 5, 1, 9 },
        { "JC120 Chorus Knob", 0, 1, 1, 18 },    { "JC120 Chorus Knob", 0, 1, 0, 12 },
    };
    for (const auto& c : cases)
    {
        // The name picks the frame mapping, so one knob can serve for all rows.
        knob.setName (c.name);
        // The range must come before the value, because a JUCE slider limits a value to its
        // current range: 3 would be cut to 1 under the range 0 to 1. The interval 0 keeps 0.5 from
        // being snapped.
        knob.setRange (c.minimum, c.maximum, 0.0);
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.currentFrame(), c.frame) << c.name << " " << c.value;
        const auto image = paintInto (20, 20, [&] (juce::Graphics& g) { knob.paint (g); });
        // The grey level equals the frame number, so one pixel shows which frame was painted. This
        // ties paint to currentFrame instead of testing the arithmetic alone.
        EXPECT_EQ (image.getPixelAt (10, 10).getRed(), c.frame) << c.name << " " << c.value;
    }
}

TEST_F (BoundWidgets, LinkedKnobsMoveTogetherAsFarAsTheTightestAllows)
{
    list.shape (0, -1, 1, 0);
    list.shape (1, -1, 1, 0);
    list.shape (2, -1, 1, 0);
    KQKnob lead (&panel, 0.0, nullptr, 0, &list, 0);
    KQKnob b (&panel, 0.0, nullptr, 0, &list, 1), c (&panel, 0.0, nullptr, 0, &list, 2);
    // Set without notification, so these are only starting positions and neither the listener nor
    // a link reacts to them.
    b.setValue (0.8, juce::dontSendNotification);
    c.setValue (-0.5, juce::dontSendNotification);
    lead.linkedSliders = { &b, &c };

    // The lead asks for +0.5, but b at 0.8 has only 0.2 left before its maximum 1. All three move
    // by that 0.2, so the distances between them are kept: the lead to 0.2, b to 1.0, c from -0.5
    // to -0.3.
    lead.setValue (0.5, juce::sendNotificationSync);
    pumpMessages (30);
    EXPECT_NEAR (lead.getValue(), 0.2, 1e-9) << "b could only go 0.2 further";
    EXPECT_NEAR (b.getValue(), 1.0, 1e-9);
    EXPECT_NEAR (c.getValue(), -0.3, 1e-9);

    // From 0.2 down to -0.6 is a step of -0.8. Now c at -0.3 is the tightest, with 0.7 left to its
    // minimum -1. The lead stops at 0.2 - 0.7 = -0.5 and b at 1.0 - 0.7 = 0.3.
    lead.setValue (-0.6, juce::sendNotificationSync);
    pumpMessages (30);
    EXPECT_NEAR (lead.getValue(), -0.5, 1e-9) << "then c could only go 0.7 down";
    EXPECT_NEAR (c.getValue(), -1.0, 1e-9);
    EXPECT_NEAR (b.getValue(), 0.3, 1e-9);
}

TEST_F (BoundWidgets, TheTunerReactsOnlyWhereItsPictureIsOpaque)
{
    // Two frames of 40 x 40, one above the other, at twice the size of the 20 x 20 component. The
    // image starts out fully transparent.
    juce::Image peg (juce::Image::ARGB, 40, 80, true);
    {
        // The block ends the drawing context before the image is encoded.
        juce::Graphics g (peg);
        g.setColour (juce::Colours::white);
        g.fillRect (20, 0, 20, 40); // opaque right half of the first frame
    }
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (peg, png);
    KQTuner tuner (&panel, 0.0, png.getData(), (int) png.getDataSize(), &list, 0);
    tuner.setBounds (0, 0, 20, 20);
    // A point is doubled to reach the picture: (12, 2) reads pixel (24, 4) in the opaque half, (9,
    // 19) reads (18, 38) in the clear half. Points outside the component, such as x 25 or -1, have
    // no pixel and must miss.
    const struct { int x, y; bool hit; } cases[] = { { 2, 2, false }, { 12, 2, true }, { 19, 19, true }, { 9, 19, false },
                                                    { 25, 5, false }, { -1, 5, false } };
    for (const auto& c : cases)
        EXPECT_EQ (tuner.hitTest (c.x, c.y), c.hit) << c.x << "," << c.y;

    // Without a picture no point is opaque, so the control takes no clicks at all.
    KQTuner bare (&panel, 0.0, nullptr, 0, nullptr, 0);
    bare.setBounds (0, 0, 20, 20);
    EXPECT_FALSE (bare.hitTest (5, 5));

    juce::Component helper;
    // The helper shows only between press and release. The tuner holds a bare pointer to it and
    // does not own it.
    tuner.shownWhilePressed[2] = &helper;
    tuner.setVisible (true);
    tuner.mouseDown (mouseEvent (tuner, { 15, 5 }, leftButton));
    EXPECT_TRUE (helper.isVisible());
    tuner.mouseUp (mouseEvent (tuner, { 15, 5 }, leftButton));
    EXPECT_FALSE (helper.isVisible());
}

TEST (MultipleSliders, CtrlResetsAndDragsKeepTheValuesStrictlyDecreasing)
{
    // Every default list falls strictly, so a reset keeps the order the drags must keep. The lists
    // are not cut from one another: three handles end with 31, not with the 47 that stands third
    // among four.
    EXPECT_EQ (KQMultipleSlidersV1::defaultValues (4), (std::vector<int> { 95, 63, 47, 31 }));
    EXPECT_EQ (KQMultipleSlidersV1::defaultValues (3), (std::vector<int> { 95, 63, 31 }));
    EXPECT_EQ (KQMultipleSlidersV1::defaultValues (1), (std::vector<int> { 63 }));

    // The editor works on this vector in place through the pointer, so the tests can read each
    // result directly from it.
    std::vector<int> values { 10, 9, 8, 7 };
    KQMultipleSlidersV1 sliders (&values);
    sliders.setBounds (0, 0, 142, 26); // D = 127: one pixel per value
    // The press is on no particular handle: with Ctrl, all values go back to their defaults, not
    // just one.
    sliders.mouseDown (mouseEvent (sliders, { 3, 3 }, ctrlLeft));
    EXPECT_EQ (values, (std::vector<int> { 95, 63, 47, 31 }));

    // The handle for the value 63 begins at x 127 - 63 = 64, so the mouse at 71 is 7 pixels into
    // it. That offset is kept for the drag, so that the handle does not jump to the pointer.
    sliders.mouseMove (mouseEvent (sliders, { 71, 7 }));
    EXPECT_EQ (sliders.selectedIndex, 1) << "hovering selects the handle under the mouse";
    EXPECT_EQ (sliders.grabOffset, 7);

    // Grabbed 7 pixels into the handle; the mouse x gives 127 + ((7 - x) * 126) / 127.
    const struct { int handle, mouseX, value; bool accepted; } cases[] = {
        { 1, 40, 63, false }, // 95: onto the first handle's value
        { 1, 41, 94, true },  { 0, 0, 95, false }, { 0, 7, 95, false }, { 0, 9, 95, false }, // 133, 127, 126
        { 0, 10, 125, true }, { 3, 134, 1, true }, { 3, 136, 1, false }, // 0 is refused
        { 2, 134, 47, false }, // 1 is not above the last handle
        { 2, 133, 2, true },  { 2, 150, 2, false }, // beyond the right edge
    };
    for (const auto& c : cases)
    {
        // These fields are normally left by an earlier hover or move. Setting them by hand gives
        // each row the same grab, whatever the row before it did.
        sliders.selectedIndex = c.handle;
        sliders.grabOffset = 7;
        sliders.lastMoveX = -1;
        const auto before = values;
        sliders.mouseDrag (mouseEvent (sliders, { (float) c.mouseX, 7 }, leftButton, juce::Point<float> (0, 7)));
        EXPECT_EQ (values[(size_t) c.handle], c.value) << "handle " << c.handle << " at " << c.mouseX;
        // A refused move must leave all handles where they were, not only the one being dragged.
        if (! c.accepted)
        {
            EXPECT_EQ (values, before);
        }
        // Two equal neighbours would already break the order, so the comparison is strict and is
        // made after every row.
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_GT (values[i - 1], values[i]);
    }

    // With no handles a hover selects nothing, shown by the index -1, and a reset must not put
    // default handles into the list.
    std::vector<int> none;
    KQMultipleSlidersV1 empty (&none);
    empty.setBounds (0, 0, 142, 26);
    empty.mouseMove (mouseEvent (empty, { 70, 7 }));
    EXPECT_EQ (empty.selectedIndex, -1);
    empty.mouseDown (mouseEvent (empty, { 3, 3 }, ctrlLeft));
    EXPECT_TRUE (none.empty());
}

//==============================================================================
TEST_F (BoundWidgets, ComboBoxesSelectTheTruncatedValuePlusOne)
{
    list.shape (7, -1, 5, 0);
    FXComboBox box (&panel, nullptr, 0, &list, 7);
    box.addItemList ({ "a", "b", "c", "d", "e" }, 1);
    // The value is cut, then 1 is added: 2.7 gives 2 and so id 3, 0.99 gives 0 and so id 1. The
    // value -1 would lead to id 0, which JUCE reads as no selection; the box shows the first item
    // instead.
    const struct { float value; int id; } cases[] = { { 2.7f, 3 }, { 0.0f, 1 }, { -1.0f, 1 }, { 4.0f, 5 }, { 0.99f, 1 } };
    for (const auto& c : cases)
    {
        hostSets (7, c.value);
        EXPECT_EQ (box.getSelectedId(), c.id) << c.value;
    }
    // A JUCE combo box can send its change message later through the queue, so the count is read
    // only after the queue has had time to run.
    pumpMessages (20);
    EXPECT_EQ (panel.valueChanges, 0);
    EXPECT_EQ (box.getTooltip(), "Parameter 7");
}

TEST (ComboBoxV1, TranslationKeysAndTheirWindowsForms)
{
    // JUCE takes ownership of the mappings and uses them for the whole process. They must be
    // cleared at the end, or later tests would get translated texts.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: test\n\"__shown\" = \"Shown\"\n\"__onlyWinWin\" = \"Windows form\"\n\"__bothWin\" = \"no\"\n\"__both\" = \"Plain\"\n", false));
    // A text beginning with "__" is looked up as it stands first, then with "Win" added. That is
    // why "__both" gives "Plain" although its Windows form exists too. If neither is found, the
    // longer key is shown. The bare "__" and ordinary text pass through unchanged.
    const struct { const char* text; const char* shown; } cases[] = {
        { "__shown", "Shown" }, { "__onlyWin", "Windows form" }, { "__both", "Plain" }, { "__missing", "__missingWin" },
        { "__", "__" },         { "Plain text", "Plain text" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KQComboBoxV1::shownText (c.text), c.shown) << c.text;
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (ComboBoxSkins, FrameCountsFollowTheSkinHeight)
{
    // The arrow strip takes the right W/2 pixels; three-frame skins draw an outline even when not hovered.
    const auto three = stripPng (40, 40, { 0xffff0000, 0xff00ff00, 0xff0000ff });
    // The frame size is the same as above, so the skins differ only in their height: 120 pixels
    // for three frames and 80 for two. The box has nothing else to tell the kinds apart.
    const auto two = stripPng (40, 40, { 0xffff0000, 0xff0000ff });
    for (auto* skin : { &three, &two })
    {
        KQSimpleComboBox box (nullptr, skin->getData(), (int) skin->getSize(), false);
        box.setBounds (2000, 2000, 100, 20); // the pointer is elsewhere
        // The ground is black, so a pixel that is still black shows that nothing was painted
        // there.
        const auto image = paintInto (100, 20, [&] (juce::Graphics& g) { box.paint (g); }, juce::Colours::black);
        if (skin == &three)
        {
            EXPECT_TRUE (near (image.getPixelAt (95, 10), juce::Colour (0xffff0000))) << "frame 0 of the arrow";
            EXPECT_TRUE (near (image.getPixelAt (50, 0), juce::Colour (0xffacacac), 40)) << hex (image.getPixelAt (50, 0));
        }
        else
        {
            EXPECT_EQ (image.getPixelAt (95, 10), juce::Colours::black) << "a two-frame skin is invisible until hovered";
            EXPECT_EQ (image.getPixelAt (50, 0), juce::Colours::black);
        }
    }
}

TEST (ComboBoxSkins, ADisabledCustomBoxShowsItsCustomTextOnlyWhenItHasText)
{
    KQSimpleCustomComboBox box (nullptr, nullptr, 0);
    box.setBounds (2000, 2000, 120, 24);
    // The custom text alone is not enough: the first picture has it but no selected item and must
    // stay blank, and the second differs only by the selection.
    box.setCustomText ("Legato");
    box.setEnabled (false);
    // A single pixel that is not exactly black makes the picture count as painted, so even a faint
    // line would be noticed.
    auto blank = [] (const juce::Image& im) {
        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = 0; x < im.getWidth(); ++x)
                if (im.getPixelAt (x, y) != juce::Colours::black)
                    return false;
        return true;
    };
    EXPECT_TRUE (blank (paintInto (120, 24, [&] (juce::Graphics& g) { box.paint (g); })));
    box.addItem ("Staccato", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    EXPECT_FALSE (blank (paintInto (120, 24, [&] (juce::Graphics& g) { box.paint (g); })));
}

TEST_F (BoundWidgets, ScreenReadersGetAComboBoxNameAndItsShownText)
{
    // One box has a parameter to take its name from and the other has none. Both must give a title
    // that is not empty, since a reader would otherwise announce a nameless control.
    FXComboBox bound (&panel, nullptr, 0, &list, 1);
    KQSimpleComboBox plain (nullptr, nullptr, 0, false);
    for (auto* box : { (KQSimpleComboBox*) &bound, &plain })
    {
        box->addItemList ({ "Pizzicato", "Slap" }, 1);
        box->setSelectedId (2, juce::dontSendNotification);
        // The handler is created directly, because JUCE's getAccessibilityHandler gives none for a
        // component that is not in a window on the desktop.
        auto handler = box->createAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
        EXPECT_FALSE (handler->getTitle().isEmpty());
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Slap");
        // A reader can hear the value but not set it here; the choice is made in the list, which
        // is why the state is expandable.
        EXPECT_TRUE (handler->getValueInterface()->isReadOnly());
        EXPECT_TRUE (handler->getCurrentState().isExpandable());
    }
    EXPECT_EQ (bound.createAccessibilityHandler()->getTitle(), "Parameter 1");
    plain.setTitle ("Articulation");
    EXPECT_EQ (plain.createAccessibilityHandler()->getTitle(), "Articulation");
}

//==============================================================================
TEST (Labels, ValueTextsBetweenPrefixAndSuffix)
{
    // The suffix goes in through the constructor and the prefix through a field that must be set
    // before the value, because the shown text is put together when the value is set.
    const struct { const char* prefix; const char* suffix; const char* shown; } cases[] = {
        { "", "", "120" }, { "Tempo ", " bpm", "Tempo 120 bpm" }, { "x", "y", "x120y" } };
    for (const auto& c : cases)
    {
        KQLabel label (c.suffix, "");
        label.prefix = c.prefix;
        label.setValueText ("120", juce::dontSendNotification);
        EXPECT_EQ (label.getText(), c.shown);
        EXPECT_EQ (label.valueText, "120");
    }
}

TEST (Labels, AnEditableLabelEditsTheBareNumber)
{
    KQLabel label (" Hz", "");
    label.prefix = "F ";
    label.setValueText ("440", juce::dontSendNotification);
    // One click is set to start the editing, a double click is not, and losing the focus keeps
    // what was typed.
    label.setEditable (true, false, false);
    label.setBounds (0, 0, 80, 20);
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The editor gets valueText and not the shown "F 440 Hz"; the refusal of letters would not let
    // a user type those parts again.
    EXPECT_EQ (editor->getText(), "440");
    editor->setHighlightedRegion ({ 0, 3 });
    // Inserting replaces the selected "440". The filter looks at single characters and not at the
    // number as a whole: digits, the minus and the point pass, even with the minus in the middle.
    editor->insertTextAtCaret ("4a4-0.b5");
    EXPECT_EQ (editor->getText(), "44-0.5") << "letters are refused";
    // Passing true throws the typed text away, so the half-made number never becomes the label's
    // value.
    label.hideEditor (true);
}

TEST (Labels, ScreenReadersHearTitleAndTextOrCaptionAndText)
{
    // The component name "name" must not turn up in what is read out; the title comes from
    // setTitle alone.
    KQSimpleLabel simple ("name", "40");
    simple.setTitle ("Pitch");
    auto handler = simple.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Pitch 40");
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::label);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "40");
    simple.setTitle ({});
    EXPECT_EQ (simple.createAccessibilityHandler()->getTitle(), "40") << "no leading blank, never empty";
    simple.setEditable (true);
    // A handler's role is given when it is built, so a new one has to be created after the label
    // has become editable.
    EXPECT_EQ (simple.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::editableText);

    ReadonlyLabelAccessible readonly (juce::Font (14.0f), juce::Colours::white, juce::Justification::centred);
    readonly.setText ("Pitch", "40");
    auto ro = readonly.createAccessibilityHandler();
    // The caption and the text are joined by a colon here, and the value and the title read the
    // same, unlike the simple label, whose value is only its text.
    EXPECT_EQ (ro->getValueInterface()->getCurrentValueAsString(), "Pitch:40");
    EXPECT_EQ (ro->getTitle(), "Pitch:40");
    // The label offers nothing to activate, so a reader must not announce it as something that can
    // be pressed.
    EXPECT_FALSE (ro->getActions().contains (juce::AccessibilityActionType::press));
}

TEST (Labels, AReadOnlyLabelPassesClicksToItsParent)
{
    // Records where each click arrives, in the parent's own coordinates.
    struct Parent : juce::Component
    {
        void mouseDown (const juce::MouseEvent& e) override { downs.push_back (e.getPosition()); }
        void mouseDoubleClick (const juce::MouseEvent& e) override { doubles.push_back (e.getPosition()); }
        std::vector<juce::Point<int>> downs, doubles;
    } parent;
    ReadonlyLabelAccessible label (juce::Font (14.0f), juce::Colours::white, juce::Justification::centred);
    parent.addAndMakeVisible (label);
    label.setBounds (30, 40, 60, 20);
    label.mouseDown (mouseEvent (label, { 5, 6 }, leftButton));
    label.mouseDoubleClick (mouseEvent (label, { 1, 2 }, leftButton));
    // The label sits at (30, 40), so its point (5, 6) must arrive as (35, 46). Passing the event
    // on unconverted would give (5, 6).
    EXPECT_EQ (parent.downs, (std::vector<juce::Point<int>> { { 35, 46 } }));
    EXPECT_EQ (parent.doubles, (std::vector<juce::Point<int>> { { 31, 42 } }));
}

TEST (Labels, ChineseTextIsPaintedInTheChineseFace)
{
    const juce::Font own (20.0f);
    ReadonlyLabelAccessible label (own, juce::Colours::white, juce::Justification::centredLeft);
    label.setBounds (0, 0, 120, 30);
    // Returns the rightmost column with clearly bright ink, or 0 when there is none. The limit 0.3
    // leaves out the faint edges of smoothed glyphs.
    auto inkWidth = [&] (const juce::String& text) {
        label.setText ("c", text);
        const auto im = paintInto (120, 30, [&] (juce::Graphics& g) { label.paint (g); });
        int right = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x)
                if (im.getPixelAt (x, y).getBrightness() > 0.3f)
                    right = std::max (right, x);
        return right;
    };
    EXPECT_GT (inkWidth (juce::String::fromUTF8 ("\xe9\x9f\xb3\xe9\xab\x98")), 10) << "ideographs are drawn, not boxes";
    label.setText ("c", {});
    const auto empty = paintInto (120, 30, [&] (juce::Graphics& g) { label.paint (g); });
    EXPECT_EQ (empty.getPixelAt (5, 15), juce::Colours::black);
}

//==============================================================================
TEST_F (BoundWidgets, StateButtonFramesDimmingAndHover)
{
    // Two frames: off red, on blue. Three frames: off red, hovered green, on blue.
    const auto two = stripPng (40, 40, { 0xffff0000, 0xff0000ff });
    const auto three = stripPng (40, 40, { 0xffff0000, 0xff00ff00, 0xff0000ff });
    const juce::Colour red (0xffff0000), green (0xff00ff00), blue (0xff0000ff);
    // With two frames there is no picture for hovering, so the lit frame is dimmed instead: to 75
    // percent when hovered and to 50 percent when disabled, the latter only if `dim` is set. With
    // three frames the hover picture shows only while the button is off; once it is on, the blue
    // frame wins.
    const struct { const juce::MemoryBlock* skin; bool on, over, enabled, dim; juce::Colour centre; } cases[] = {
        { &two, false, false, true, true, red },
        { &two, true, false, true, true, blue },
        { &two, true, true, true, true, blue.withMultipliedAlpha (0.75f) },
        { &two, true, false, false, true, blue.withMultipliedAlpha (0.5f) },
        { &two, true, false, false, false, blue },
        { &three, false, false, true, true, red },
        { &three, false, true, true, true, green },
        { &three, true, true, true, true, blue },
        { &three, true, false, false, true, blue }, // never dimmed
    };
    for (const auto& c : cases)
    {
        KQStateButton b (nullptr, c.skin->getData(), (int) c.skin->getSize(), nullptr, 0, "", c.dim);
        b.setBounds (0, 0, 20, 20);
        b.setToggleState (c.on, juce::dontSendNotification);
        b.setEnabled (c.enabled);
        // The hover state is passed in as an argument, so the pointer plays no part. The
        // transparent ground keeps the dimming visible as alpha instead of mixing it into a
        // background colour.
        const auto im = paintInto (20, 20, [&] (juce::Graphics& g) { b.paintButton (g, c.over, false); }, juce::Colours::transparentBlack);
        EXPECT_TRUE (near (im.getPixelAt (10, 10), c.centre)) << hex (im.getPixelAt (10, 10)) << " want " << hex (c.centre);
    }
}

TEST_F (BoundWidgets, ImageIndexRowGeometryAndPicking)
{
    // Frames of 40 x 32 appear at half size as items of 20 x 16.
    const auto skin = stripPng (40, 32, { 0xffff0000, 0xff0000ff });
    struct Changes : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } changes;
    list.shape (6, 0, 2, 0);
    KQImageIndexButton row ({ { skin.getData(), (int) skin.getSize() }, { skin.getData(), (int) skin.getSize() },
                              { skin.getData(), (int) skin.getSize() } },
                            &list, 6, &changes);
    // Three items of 20 with a gap of 1 between them: 3 x 20 + 2 = 62. The items therefore start
    // at 0, 21 and 42.
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 62, 16));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (row.getItem (i)->getBounds(), juce::Rectangle<int> (21 * i, 0, 20, 16));
    // The valid indices are 0 to 2, and one past the end gives an invalid image rather than a
    // wrong one. The top half of a 64-pixel strip is its first frame, 32 pixels high.
    EXPECT_FALSE (row.imageTopHalf (3).isValid());
    EXPECT_EQ (row.imageTopHalf (1).getHeight(), 32);

    row.showIndexRow (0);
    EXPECT_TRUE (row.isVisible());
    EXPECT_TRUE (row.getItem (0)->getToggleState());
    row.buttonClicked (row.getItem (0));
    // Change messages are delivered through the queue. Without the pump a count of 0 would prove
    // nothing, because a message could still be on its way.
    pumpMessages (30);
    EXPECT_EQ (changes.count, 0) << "the value already chosen";
    EXPECT_FALSE (row.isVisible()) << "but the row closes";

    // The first choice closed the row, so it has to be opened again before another item is picked.
    row.showIndexRow (0);
    row.buttonClicked (row.getItem (2));
    pumpMessages (30);
    EXPECT_EQ (row.currentIndex, 2);
    EXPECT_EQ (changes.count, 1);
    EXPECT_FALSE (row.isVisible());
}

TEST_F (BoundWidgets, APressButtonTellsOnThePressItself)
{
    KQDStateButton button (&panel, twoFrames().getData(), (int) twoFrames().getSize());
    button.setBounds (0, 0, 20, 20);
    button.mouseDown (mouseEvent (button, { 5, 5 }, leftButton));
    EXPECT_EQ (panel.clicks, 1) << "before any release";
    EXPECT_TRUE (button.pressed);
    // The release is at (60, 60), outside the 20 x 20 button. An ordinary JUCE button reports its
    // click on release; this one has already reported and must neither add a second click nor stay
    // pressed.
    button.mouseUp (mouseEvent (button, { 60, 60 }, leftButton, juce::Point<float> (5, 5)));
    EXPECT_EQ (panel.clicks, 1) << "a release off the button changes nothing";
    EXPECT_FALSE (button.pressed);
}

TEST_F (BoundWidgets, SliderThumbsAndBars)
{
    list.shape (7, 0, 10, 0);
    const auto thumb = stripPng (20, 30, { 0xffff0000, 0xff0000ff }); // 20 x 60: a 10 x 15 thumb on screen
    KQSlider slider (&panel, 0.0, thumb.getData(), (int) thumb.getSize(), &list, 7);
    slider.setBounds (0, 0, 10, 115);
    // The thumb travels 115 - 15 = 100 pixels and the value grows upwards: 2.5 of 10 is 25 pixels
    // from the bottom, so 75 from the top. The horizontal row has no travel, as the thumb is as
    // wide as the slider, and must give 0.
    const struct { bool vertical; double value; juce::Point<int> at; } cases[] = {
        { true, 0, { 0, 100 } }, { true, 10, { 0, 0 } }, { true, 2.5, { 0, 75 } }, { false, 5, { 0, 0 } } };
    for (const auto& c : cases)
    {
        slider.vertical = c.vertical;
        slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (slider.thumbPosition(), c.at) << c.value;
    }
    // Now the width leaves 110 - 10 = 100 pixels of travel, so the middle value 5 puts the thumb
    // at 50.
    slider.setBounds (0, 0, 110, 15);
    slider.vertical = false;
    slider.setValue (5, juce::dontSendNotification);
    EXPECT_EQ (slider.thumbPosition(), juce::Point<int> (50, 0));

    list.shape (1, 0, 1, 0);
    KQSliderH bar (&panel, 0.01f, &list, 1);
    bar.setBounds (2000, 2000, 100, 11);
    // A quarter of 100 pixels is filled, so x 10 lies in the filled part and x 60 in the empty
    // track. Row 1 stays black, since the bar does not fill the whole height of the component.
    bar.setValue (0.25, juce::dontSendNotification);
    const auto im = paintInto (100, 11, [&] (juce::Graphics& g) { bar.paint (g); });
    EXPECT_EQ (im.getPixelAt (10, 5), juce::Colour (0xff00b0ee));
    EXPECT_EQ (im.getPixelAt (60, 5), juce::Colour (0xffacacac));
    EXPECT_EQ (im.getPixelAt (60, 1), juce::Colours::black);
}
