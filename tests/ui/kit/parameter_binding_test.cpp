// The binding of one widget to its parameter: what each kind of widget writes, drags as one gesture, the
// refresh from the parameter that writes nothing back, the panel's own write, and the reset, MIDI learn and
// automation window it offers.
#include "core/base/KQPluginExtAPI.h"
#include "tests/support/StubProcessor.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQParameterBinding.h"
#include "ui/kit/KQSliders.h"
#include "ui/kit/KQStateButtons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zev::test;

namespace
{
// Both calls go into one log, so a test can compare the order of begins and ends as well as their
// number.
struct GestureList : FakeParameterList
{
    void beginParameterGesture (int index) override { log.push_back ("begin " + std::to_string (index)); }
    void endParameterGesture (int index) override { log.push_back ("end " + std::to_string (index)); }
    std::vector<std::string> log;
};

/** The processor as a binding sees it: it records each write and stores the value. */
struct RecordingProcessor final : StubProcessorBase<KQPluginExtAPI>
{
    // The processor keeps only a reference, so the list has to outlive it.
    explicit RecordingProcessor (KQParameterList& l) : list (l) {}

    // `source` is kept for comparing addresses and is never dereferenced here.
    struct Write
    {
        int index;
        float value;
        const KQAutomationControl* source;
    };

    KQMidiKeyboardState* getKeyboardState() const noexcept override { return nullptr; }
    // Records the arguments as the binding passed them, then stores the value and marks the
    // parameter's listeners dirty with the writing widget as source. Marking moves no widget by
    // itself: the tests call `list.refreshBoundControls()` for that.
    void setParameterFromControl (int index, float value, KQAutomationControl* source) override
    {
        writes.push_back ({ index, value, source });
        list.setParameter (index, value);
        list.getParameter (index)->markListenersDirty (source);
    }
    // The overrides from here on do nothing and record nothing. A write that came by one of them
    // would be missing from `writes` and fail the size checks.
    void setParameterNotifyingHost (int, float, bool) override {}
    bool setSamplePath (juce::String) override { return false; }
    void saveStateToFile (juce::File) override {}
    bool loadStateFromFile (juce::File) override { return false; }
    void setProcessingSuspended (bool) override {}
    bool isNonRealtimeRender() override { return false; }
    void renderBlockWithMidi (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool applyStateTree (const juce::XmlElement&) override { return false; }
    KQFxPresetTarget* getFxPresetTarget() override { return nullptr; }

    KQParameterList& list;
    std::vector<Write> writes;
};

// Kept outside the fixture because the opener is a free function with no object of its own.
// `SetUp` puts it back to 0 for each test.
int windowsOpened = 0;
// Returns an empty component, so the widget gets a window that a test can check for without
// building a real one.
std::unique_ptr<juce::Component> countingOpener (KQBoundWidget&)
{
    ++windowsOpened;
    return std::make_unique<juce::Component>();
}

class ParameterBinding : public ::testing::Test
{
protected:
    // The shape arguments are index, lower limit, upper limit and default: parameter 2 runs from 0
    // to 100 and resets to 50. Parameter 1, which the -1/1 switch writes to, is left as the list
    // makes it.
    void SetUp() override
    {
        list.shape (2, 0, 100, 50);
        list.shape (3, 0, 2, 0);
        list.shape (4, 0, 3, 0);
        list.shape (5, 0, 1, 0);
        windowsOpened = 0;
        KQBoundWidget::setWindowOpener (countingOpener);
    }
    // The opener is static and would otherwise stay in place for every later test in the same
    // program.
    void TearDown() override { KQBoundWidget::setWindowOpener (nullptr); }

    // The order of these three members matters: the processor refers to the list and the bindings
    // point to the processor, so they are destroyed in reverse, bindings first. A test's widgets
    // are locals and are gone before any of them.
    GestureList list;
    RecordingProcessor processor { list };
    KQParameterBindings bindings { &processor };
};
} // namespace

TEST_F (ParameterBinding, EachKindOfWidgetWritesItsOwnValueAsItsSource)
{
    // The widget takes the binding's address as its listener, and `attach` then tells the binding
    // which widget is its own. These references stay in use while further bindings are added, so
    // `add` must not move the existing ones.
    auto& knobBinding = bindings.add();
    KQKnob knob (&knobBinding, 0.0, nullptr, 0, &list, 2);
    knobBinding.attach (knob);
    auto& toggleBinding = bindings.add();
    KQStateButton toggle (&toggleBinding, nullptr, 0, &list, 5, "", false);
    toggleBinding.attach (toggle);
    auto& switchBinding = bindings.add();
    // Replaces the values written for on and off: this button writes 1 and -1, where the toggle
    // above writes 1 and 0.
    switchBinding.setToggleValues (1.0f, -1.0f);
    KQStateButton offIsMinusOne (&switchBinding, nullptr, 0, &list, 1, "", false);
    switchBinding.attach (offIsMinusOne);
    auto& indexBinding = bindings.add();
    KQIndexButton steps (&indexBinding, nullptr, 0, &list, 3, juce::StringArray());
    indexBinding.attach (steps);
    auto& boxBinding = bindings.add();
    KQComboBoxV1 box (&boxBinding, nullptr, -1, &list, 4);
    // Item ids start at 1 and parameter values at 0, so the value written is the id less one:
    // choosing id 3 writes 2.
    for (int i = 1; i <= 4; ++i)
        box.addItem (juce::String (i), i);
    boxBinding.attach (box);

    knob.setValue (80.0, juce::sendNotificationSync);
    toggle.setToggleState (true, juce::sendNotificationSync);
    toggle.setToggleState (false, juce::sendNotificationSync);
    offIsMinusOne.setToggleState (true, juce::sendNotificationSync);
    offIsMinusOne.setToggleState (false, juce::sendNotificationSync);
    steps.triggerClick(); // asynchronous, as a click is
    // Runs the posted click before the box is touched. Without it the box's write would come first
    // and the sixth and seventh rows of the table would not match.
    pumpMessages();
    box.setSelectedId (3, juce::sendNotificationSync);

    // One row for each write, in the order of the actions above. The two buttons that are switched
    // on and off again have two rows each.
    const struct
    {
        int index;
        float value;
        const KQAutomationControl* source;
    } expected[] = { { 2, 80.0f, &knob }, { 5, 1.0f, &toggle }, { 5, 0.0f, &toggle }, { 1, 1.0f, &offIsMinusOne },
                     { 1, -1.0f, &offIsMinusOne }, { 3, 1.0f, &steps }, { 4, 2.0f, &box } };
    // This has to stop the test on a mismatch, since the loop below indexes `writes` by the size
    // of the table.
    ASSERT_EQ (processor.writes.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (processor.writes[i].index, expected[i].index);
        EXPECT_EQ (processor.writes[i].value, expected[i].value);
        EXPECT_EQ (processor.writes[i].source, expected[i].source) << "the widget does not refresh from its own write";
    }
    EXPECT_TRUE (list.log.empty()) << "only drags are gestures";
    EXPECT_EQ (bindings.find (&box), &boxBinding);
    EXPECT_EQ (bindings.find (nullptr), nullptr);
}

TEST_F (ParameterBinding, ADragIsOneGestureAroundItsWrites)
{
    auto& binding = bindings.add();
    KQKnob knob (&binding, 0.0, nullptr, 0, &list, 2);
    binding.attach (knob);
    knob.setBounds (0, 0, 40, 40);
    knob.setVisible (true);

    // Events are handed straight to the knob, so the point need not lie inside its 40 by 40
    // bounds. The drag runs from y = 60 up to y = 50.
    const juce::Point<float> down { 20, 60 };
    knob.mouseDown (mouseEvent (knob, down, leftButton));
    for (int dy = 1; dy <= 10; ++dy)
        knob.mouseDrag (mouseEvent (knob, down.translated (0, (float) -dy), leftButton, down));
    // Counted before the release, so that the two checks for 10 together show that `mouseUp` ends
    // the gesture without a write of its own.
    const auto writesDuringDrag = processor.writes.size();
    knob.mouseUp (mouseEvent (knob, down.translated (0, -10), leftButton, down));

    EXPECT_EQ (list.log, (std::vector<std::string> { "begin 2", "end 2" }));
    EXPECT_EQ (writesDuringDrag, 10u);
    EXPECT_EQ (processor.writes.size(), 10u);
}

TEST_F (ParameterBinding, ARefreshFromTheParameterReachesThePanelAndWritesNothing)
{
    auto& binding = bindings.add();
    KQKnob knob (&binding, 0.0, nullptr, 0, &list, 2);
    binding.attach (knob);
    int refreshes = 0;
    binding.onWidgetChanged = [&refreshes] { ++refreshes; };

    // Stands for a change from outside: store the value, mark it with no source so that no widget
    // counts as its writer, then refresh. The knob must show 30 after exactly one callback, and an
    // entry in `writes` would mean the change was echoed back to the parameter.
    list.setParameter (2, 30.0f);
    list.getParameter (2)->markListenersDirty (nullptr);
    list.refreshBoundControls();
    pumpMessages();

    EXPECT_EQ (knob.getValue(), 30.0);
    EXPECT_EQ (refreshes, 1);
    EXPECT_TRUE (processor.writes.empty());
}

TEST_F (ParameterBinding, APanelMayTakeTheUserChangeAndOtherWidgetsAreNotHeard)
{
    auto& binding = bindings.add();
    KQKnob knob (&binding, 0.0, nullptr, 0, &list, 2);
    binding.attach (knob);
    std::vector<float> taken;
    // With this callback set, the binding leaves writing to the panel. Adding 1 tells the two
    // values apart: the user's 40 is taken and 41 is written. A second write would mean the
    // binding also wrote by itself, and a second entry in `taken` that the panel's write came back
    // as a user change.
    binding.onUserChange = [&taken, &binding] (float v) {
        taken.push_back (v);
        binding.writeAndRefreshWidget (v + 1.0f);
    };
    knob.setValue (40.0, juce::sendNotificationSync);
    EXPECT_EQ (taken, std::vector<float> { 40.0f });
    ASSERT_EQ (processor.writes.size(), 1u);
    EXPECT_EQ (processor.writes[0].value, 41.0f);
    EXPECT_EQ (processor.writes[0].source, nullptr) << "written without a source, the widget shows the stored value";

    // The stranger shows the same parameter 2 but was never attached, so the binding has to tell
    // widgets apart by identity and not by parameter index.
    KQKnob stranger (nullptr, 0.0, nullptr, 0, &list, 2);
    binding.sliderValueChanged (&stranger);
    binding.sliderDragStarted (&stranger);
    EXPECT_EQ (taken.size(), 1u);
    EXPECT_TRUE (list.log.empty());
}

TEST_F (ParameterBinding, ResetMidiLearnAndTheAutomationWindow)
{
    auto& binding = bindings.add();
    KQKnob knob (&binding, 0.0, nullptr, 0, &list, 2);
    binding.attach (knob);
    // This is `writes[0]`, so the reset below is `writes[1]`.
    knob.setValue (90.0, juce::sendNotificationSync);

    binding.resetToDefault();
    ASSERT_EQ (processor.writes.size(), 2u);
    EXPECT_EQ (processor.writes[1].value, 50.0f);
    // With the knob as source, the refresh below would pass it over and it would stay at 90.
    EXPECT_EQ (processor.writes[1].source, nullptr);
    list.refreshBoundControls();
    EXPECT_EQ (knob.getValue(), 50.0) << "the widget follows at the next refresh";

    // The map goes from controller number to parameter index, with -1 for none. Controller 7
    // drives parameter 2 until learning starts, which clears that entry and makes 2 the learn
    // target.
    list.ccMap[7].store (2);
    binding.learnMidiController();
    EXPECT_EQ (list.learnTarget.load(), 2);
    EXPECT_EQ (list.ccMap[7].load(), -1) << "learning replaces the old assignment";

    binding.showAutomationWindow();
    EXPECT_EQ (windowsOpened, 1);
    EXPECT_NE (knob.getAutomationWindow(), nullptr);

    // A binding with no widget has index -1, and its calls must do nothing. The counts checked
    // below are still the 2 writes and 1 window from the steps above.
    KQParameterBinding unattached (&processor);
    unattached.resetToDefault();
    unattached.learnMidiController();
    unattached.showAutomationWindow();
    unattached.beginGesture();
    EXPECT_EQ (processor.writes.size(), 2u);
    EXPECT_EQ (windowsOpened, 1);
    EXPECT_EQ (unattached.getParameterIndex(), -1);
}
