// The settings window on a real processor with the test library, built as the editor builds it but off the
// desktop: its pages at their sizes, every control against the parameter or setting it stands for, what
// survives the window, a new instance and a saved project, the library-folder change (refused for a folder
// that holds no library, the old library playing on; accepted with a note sounding, with the windows told
// before the old regions go), and the pages painted in English and in Chinese.
#include "core/Zev2AudioProcessor.h"
#include "core/base/KQWarningPresenter.h"
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "engine/KQInstrument.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/KQSettingsPanel.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"

#include <gtest/gtest.h>

namespace
{
using Page = KQSettingsPanelV1::Page;

// Holds two complete libraries and one folder that is none, built once for the process on the
// first get(). The two libraries let a test change folders for real, and the third gives it a
// folder to be refused.
class LibraryHome
{
public:
    static LibraryHome& get()
    {
        static LibraryHome home;
        return home;
    }
    // Filled in the constructor's body rather than by initialisers, because `home` is declared
    // after them and wouldn't exist yet when their turn came.
    juce::File library, secondLibrary, notALibrary;
    juce::String error;
    zev::test::TempHome home;

private:
    LibraryHome()
    {
        library = home.home().getChildFile ("library");
        secondLibrary = home.home().getChildFile ("second library");
        notALibrary = home.home().getChildFile ("pictures");
        notALibrary.createDirectory();
        // The folder holds a file, so it is turned down for what it contains and not for being
        // empty.
        notALibrary.getChildFile ("holiday.png").replaceWithText ("not a sample");
        // The second build runs only if the first succeeds, so a first failure keeps its own
        // message. The settings name a library only when both exist.
        if (zevlib::buildTestLibrary (library, error) && zevlib::buildTestLibrary (secondLibrary, error))
            zev::test::writeLibrarySettings (library, true, 1, 2048);
        // Where this process looks for them (fixed by the first home it saw).
        for (int language : { 0, 1 })
        {
            const auto file = getTranslationFile (language);
            file.getParentDirectory().createDirectory();
            // The translation tables are copied from the source tree to the place the program
            // reads them from, which the tests in both languages need.
            zev::test::sourceDir().getChildFile ("core/translations").getChildFile (file.getFileName()).copyFileTo (file);
        }
    }
};

// Read once and kept: the product code is the section under which the tests read and write stored
// settings.
const juce::String& app()
{
    static const juce::String code (getAppInfo().getProductCode());
    return code;
}

// Reads the value back from the settings store, so a test can tell a stored choice from one that
// only the open window or the processor knows.
juce::String stored (const juce::String& key) { return readConfigValue ("info", app(), key).toString(); }

// Stands in for the warning dialogs: it keeps the message texts in the order they came and shows
// nothing, so a refused folder can't block the test run.
struct RecordedWarnings final : KQWarningPresenter
{
    void presentWarning (const juce::String&, const juce::String& message, juce::Component*) override { messages.add (message); }
    juce::StringArray messages;
};

// Starts each test from the same point: the first library, default settings, English, and a loaded
// processor with no window. Tests call open() for a window and startProcessor() to play the part
// of a new instance.
class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (LibraryHome::get().error.isEmpty()) << LibraryHome::get().error;
        // Written again for every test, because a test may have stored another folder or emptied
        // the stored path.
        zev::test::writeLibrarySettings (LibraryHome::get().library, true, 1, 2048);
        // An empty value stands for the default, so these keys must be cleared or the choices of
        // an earlier test would show up in the next.
        for (auto* key : { "DlgAlwaysOnTop", "AnimationEnabled", "TooltipEnabled", "GLEnabled", "KBSkin", "ScalingFactor",
                           "midiOut", "midiExportMode", "midiGuitarMode", "midiGuitarChannel1", "midiGuitarChannel2",
                           "midiGuitarChannel3", "midiGuitarChannel4" })
            writeConfigValue ("info", app(), key, "");
        setLanguage (0);
        SettingsStore::useProductSettings();
        // The presenter is set for the processor class as a whole and points at a member of this
        // fixture, so TearDown has to take it back.
        Zev2AudioProcessor::setWarningPresenter (&warnings);
        startProcessor();
    }

    void TearDown() override
    {
        // The window goes before the processor it points into, and the presenter is cleared last,
        // when nothing is left to warn through it.
        window.reset();
        processor.reset();
        Zev2AudioProcessor::setWarningPresenter (nullptr);
        setLanguage (0);
    }

    void startProcessor()
    {
        // The old window points into the old processor, so it goes first. The new processor is
        // built before the assignment destroys the old one, so the two exist together for a
        // moment. References a test took from the old processor or window are invalid afterwards.
        window.reset();
        processor = std::make_unique<Zev2AudioProcessor>();
        processor->waitForLoadingThread();
        processor->prepareToPlay (48000, 512);
    }

    KQSettingsPanelV1& open()
    {
        // A second call replaces the window, and references to the pages of the earlier one are
        // then invalid. The new window is complete before the old one is destroyed.
        window = std::make_unique<KQSettingsPanelV1> (processor.get(), &processor->getParameterList(), &processor->getInstrument(),
                                                      &processor->getController(), 4);
        return *window;
    }

    float value (ParamId id) { return processor->getParameterList().getParameterValue (id); }
    // Does the controller's timer work at once, so tests need not wait for a timer tick before
    // they look at the controls.
    void refresh() { processor->getController().timerWork(); }

    /** The peak of `blocks` blocks, with a note started in the first when asked. */
    float render (int blocks, int note = -1)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        float peak = 0.0f;
        for (int i = 0; i < blocks; ++i)
        {
            juce::MidiBuffer midi;
            // The note starts at the first sample of the first block and is never released here.
            // It goes on sounding into later render() calls, which several tests rely on.
            if (i == 0 && note >= 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            buffer.clear();
            processor->processBlock (buffer, midi);
            // The magnitude is the largest absolute sample over both channels, so the result
            // covers every block and either side.
            peak = std::max (peak, buffer.getMagnitude (0, 512));
        }
        return peak;
    }

    RecordedWarnings warnings;
    std::unique_ptr<Zev2AudioProcessor> processor;
    std::unique_ptr<KQSettingsPanelV1> window;
};

// triggerClick only posts a message, so the loop runs for 5 ms to let the click take effect. A
// null button fails the test but ends just this helper, and the calling test goes on.
void click (juce::Button* b)
{
    ASSERT_NE (b, nullptr);
    b->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// Takes the item's position, counted from 0, and not its id. In the channel boxes position 8 is
// channel 9.
void choose (juce::ComboBox* box, int itemIndex) { box->setSelectedItemIndex (itemIndex, juce::sendNotificationSync); }
} // namespace

//==============================================================================
TEST_F (Settings, TheWindowAndItsPagesStandWhereTheyBelong)
{
    auto& w = open();
    EXPECT_EQ (w.getBounds().getWidth(), 620);
    EXPECT_EQ (w.getBounds().getHeight(), 605);
    EXPECT_EQ (w.getName(), "settings");
    // The buttons are 27 wide and stand 47 apart, from 129 to 317, which leaves gaps of 20.
    const int buttonX[5] = { 129, 176, 223, 270, 317 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (w.getPageButton ((Page) i)->getBounds(), juce::Rectangle<int> (buttonX[i], 21, 27, 27));
        // Sharing one radio group makes the buttons exclusive: switching one on switches the
        // others off.
        EXPECT_EQ (w.getPageButton ((Page) i)->getRadioGroupId(), 10);
        // All pages start at the same corner, and the first is 30 taller than the others.
        EXPECT_EQ (w.getPage ((Page) i)->getBounds(), juce::Rectangle<int> (11, 60, 598, i == 0 ? 523 : 493));
    }
    EXPECT_EQ (w.getCloseButton()->getBounds(), juce::Rectangle<int> (578, 22, 26, 26));

    // The bounds are relative to the control's page and not to the window. The browse button at
    // (390, 27) stands at (401, 87) in the window, since the pages begin at (11, 60).
    struct Place
    {
        const char* name;
        juce::Component* control;
        juce::Rectangle<int> bounds;
    };
    auto& s = *w.systemPage;
    auto& m = *w.midiPage;
    auto& a = *w.samplePage;
    auto& d = *w.displayPage;
    const Place places[] = {
        { "browse", s.browseButton.get(), { 390, 27, 90, 20 } },
        { "path", s.pathLabel.get(), { 62, 24, 300, 26 } },
        { "tune slider", s.masterTuneSlider.get(), { 111, 54, 290, 26 } },
        { "tune field", s.masterTuneField.get(), { 410, 54, 30, 26 } },
        { "voices slider", s.maxVoicesSlider.get(), { 111, 84, 290, 26 } },
        { "voices field", s.maxVoicesField.get(), { 410, 84, 30, 26 } },
        { "voices read-out", s.voicesReadout.get(), { 93, 119, 25, 16 } },
        { "memory read-out", s.memoryReadout.get(), { 184, 119, 80, 16 } },
        { "bend slider", s.bendRangeSlider.get(), { 111, 174, 290, 26 } },
        { "bend field", s.bendRangeField.get(), { 410, 174, 30, 26 } },
        { "poly bend", s.polyBendBox.get(), { 32, 209, 15, 15 } },
        { "modulation envelope", s.envelope.get(), { 27, 294, 515, 140 } },
        { "mod time", s.modTimeField.get(), { 99, 443, 60, 26 } },
        { "mod pitch", s.modPitchField.get(), { 442, 443, 60, 26 } },
        { "mod gain", s.modGainField.get(), { 271, 443, 60, 26 } },
        { "auto mod", s.autoModBox.get(), { 458, 270, 15, 15 } },
        { "midi out", m.midiOutBox.get(), { 32, 29, 15, 15 } },
        { "by channel", m.byChannelBox.get(), { 124, 59, 15, 15 } },
        { "by key switch", m.byKeySwitchBox.get(), { 275, 59, 15, 15 } },
        { "midi guitar", m.midiGuitarBox.get(), { 32, 89, 15, 15 } },
        { "channel 0", m.channelBoxes[0], { 57, 114, 60, 26 } },
        { "channel 3", m.channelBoxes[3], { 267, 114, 60, 26 } },
        { "invert", m.invertButton.get(), { 56, 147, 90, 20 } },
        { "velocity layers", m.velocityLayerEditor.get(), { 56, 233, 412, 26 } },
        { "velocity slider", m.velocitySlider.get(), { 117, 264, 290, 26 } },
        { "velocity field", m.velocityField.get(), { 413, 264, 30, 26 } },
        { "auto off velocity", m.autoOffVelocityBox.get(), { 32, 299, 15, 15 } },
        { "extra cycles", a.extraCyclesBox.get(), { 32, 89, 15, 15 } },
        { "cycle reset", a.cycleResetButton.get(), { 356, 56, 90, 20 } },
        { "separate", a.cycleBoxes[0], { 56, 59, 15, 15 } },
        { "round robin", a.cycleBoxes[1], { 156, 59, 15, 15 } },
        { "random", a.cycleBoxes[2], { 256, 59, 15, 15 } },
        { "global envelope", a.envelope.get(), { 27, 174, 515, 140 } },
        { "on top", d.onTopBox.get(), { 32, 29, 15, 15 } },
        { "no animation", d.noAnimationBox.get(), { 32, 59, 15, 15 } },
        { "no OpenGL", d.noOpenGlBox.get(), { 32, 89, 15, 15 } },
        { "no tooltips", d.noTooltipBox.get(), { 32, 119, 15, 15 } },
        { "language", d.languageBox.get(), { 120, 144, 200, 26 } },
        { "skin", d.skinBox.get(), { 120, 174, 200, 26 } },
        { "scale", d.scaleBox.get(), { 120, 204, 200, 26 } },
        { "logo", w.aboutPage->links[5], { 454, 305, 107, 31 } },
        { "KVR", w.aboutPage->links[4], { 537, 263, 26, 26 } },
    };
    // isVisible() asks for the control's own flag and not its parents', so controls on pages that
    // aren't shown pass too. The null check stops the test before the pointer is used.
    for (const auto& p : places)
    {
        ASSERT_NE (p.control, nullptr) << p.name;
        EXPECT_EQ (p.control->getBounds(), p.bounds) << p.name;
        EXPECT_TRUE (p.control->isVisible()) << p.name;
    }
    // The envelopes' curve editors edit the modulation and the sample envelope.
    EXPECT_EQ (s.envelope->getFirstIndex(), 421);
    EXPECT_EQ (s.envelope->getLastIndex(), 425);
    EXPECT_EQ (s.envelope->getKind(), KQEnvelopeCurve::Kind::ahds);
    EXPECT_EQ (a.envelope->getFirstIndex(), 399);
    EXPECT_EQ (a.envelope->getLastIndex(), 403);
    EXPECT_EQ (a.envelope->getKind(), KQEnvelopeCurve::Kind::adsr);
}

TEST_F (Settings, PageButtonsSwitchPagesAndEscapeClosesLikeTheCloseButton)
{
    // A new window must open on the System page with that page's button on, before any click.
    auto& w = open();
    EXPECT_EQ (w.getCurrentPage(), w.getPage (Page::system));
    EXPECT_TRUE (w.getPage (Page::system)->isVisible());
    EXPECT_TRUE (w.getPageButton (Page::system)->getToggleState());

    click (w.getPageButton (Page::display));
    EXPECT_EQ (w.getCurrentPageIndex(), Page::display);
    EXPECT_FALSE (w.getPage (Page::system)->isVisible());
    EXPECT_TRUE (w.getPage (Page::display)->isVisible());
    EXPECT_FALSE (w.getPageButton (Page::system)->getToggleState());
    // The button of the page shown keeps it shown and stays on.
    click (w.getPageButton (Page::display));
    EXPECT_EQ (w.getCurrentPageIndex(), Page::display);
    EXPECT_TRUE (w.getPageButton (Page::display)->getToggleState());

    struct Closed final : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    } closed;
    // The window was built off the desktop and is made visible here, so that the check further
    // down can see Escape hide it.
    w.setVisible (true);
    w.addChangeListener (&closed);
    // An unused key must be reported as not handled, so that it can travel on to other components.
    EXPECT_FALSE (w.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The listener is told through the message loop, so the loop has to run before the count is
    // read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (closed.count, 1);
    EXPECT_FALSE (w.isVisible());
    // `closed` is a local that the window would otherwise keep as a listener after the test ends.
    w.removeChangeListener (&closed);

    // Each opening is a new window: it starts on the System page.
    EXPECT_EQ (open().getCurrentPageIndex(), Page::system);
}

TEST_F (Settings, EveryParameterControlWritesItsParameterThroughItsBinding)
{
    auto& w = open();
    auto& s = *w.systemPage;
    auto& m = *w.midiPage;
    auto& a = *w.samplePage;
    // Each row names a control, the parameter it must be bound to, an edit made through the
    // control and the value the parameter should hold right after it.
    struct Row
    {
        const char* name;
        KQAutomationControl* control;
        ParamId parameter;
        std::function<void()> change;
        float expected;
    };
    // The rows run in order on one window and build on each other. A slider and its field write
    // different values, 445 and then 432 for the master tune, so the second write can't pass on
    // the strength of the first. The last values, 5 for the bend range and 80 for the velocity,
    // are used again below.
    const Row rows[] = {
        { "master tune slider", s.masterTuneSlider.get(), ParamId::masterTune, [&] { s.masterTuneSlider->setValue (445.0, juce::sendNotificationSync); }, 445.0f },
        { "master tune field", s.masterTuneField.get(), ParamId::masterTune, [&] { s.masterTuneField->setValue (432.0, juce::sendNotificationSync); }, 432.0f },
        { "max voices slider", s.maxVoicesSlider.get(), ParamId::maxVoices, [&] { s.maxVoicesSlider->setValue (48.0, juce::sendNotificationSync); }, 48.0f },
        { "bend range slider", s.bendRangeSlider.get(), ParamId::bendRange, [&] { s.bendRangeSlider->setValue (7.0, juce::sendNotificationSync); }, 7.0f },
        { "bend range field", s.bendRangeField.get(), ParamId::bendRange, [&] { s.bendRangeField->setValue (5.0, juce::sendNotificationSync); }, 5.0f },
        { "poly bend", s.polyBendBox.get(), ParamId::polyBenderTog, [&] { click (s.polyBendBox.get()); }, 1.0f },
        { "mod time", s.modTimeField.get(), ParamId::sModTime, [&] { s.modTimeField->setValue (300.0, juce::sendNotificationSync); }, 300.0f },
        { "mod pitch", s.modPitchField.get(), ParamId::sModPitchRange, [&] { s.modPitchField->setValue (120.0, juce::sendNotificationSync); }, 120.0f },
        { "mod gain", s.modGainField.get(), ParamId::sModVolumeRange, [&] { s.modGainField->setValue (3.0, juce::sendNotificationSync); }, 3.0f },
        { "auto mod off", s.autoModBox.get(), ParamId::sAutoModToggle, [&] { click (s.autoModBox.get()); }, 0.0f },
        { "velocity slider", m.velocitySlider.get(), ParamId::velSensitivity, [&] { m.velocitySlider->setValue (60.0, juce::sendNotificationSync); }, 60.0f },
        { "velocity field", m.velocityField.get(), ParamId::velSensitivity, [&] { m.velocityField->setValue (80.0, juce::sendNotificationSync); }, 80.0f },
        { "auto off velocity off", m.autoOffVelocityBox.get(), ParamId::autoOffVelocity, [&] { click (m.autoOffVelocityBox.get()); }, 0.0f },
        { "extra cycles", a.extraCyclesBox.get(), ParamId::cyclePlusTog, [&] { click (a.extraCyclesBox.get()); }, 1.0f },
        { "random cycles", a.cycleBoxes[2], ParamId::cycleModeSwitch, [&] { click (a.cycleBoxes[2]); }, 2.0f },
        { "separate cycles", a.cycleBoxes[0], ParamId::cycleModeSwitch, [&] { click (a.cycleBoxes[0]); }, 0.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        ASSERT_NE (r.control, nullptr);
        // Checks the binding itself, so a control that moved the right value through a wrong index
        // would be caught.
        EXPECT_EQ (r.control->getParameterIndex(), paramIndex (r.parameter));
        r.change();
        // Switches read back as on (1) or off (0 or -1).
        if (r.expected == 0.0f)
            EXPECT_LE (value (r.parameter), 0.0f);
        else
            EXPECT_FLOAT_EQ (value (r.parameter), r.expected);
    }

    // The field beside a slider follows the slider at the controller's refresh; the radio boxes move as one.
    refresh();
    // The slider was set to 7 and the field then wrote 5. The slider shows 5 only once the refresh
    // has passed the parameter's value on.
    EXPECT_EQ (s.bendRangeSlider->getValue(), 5.0);
    EXPECT_EQ (m.velocitySlider->getValue(), 80.0);
    EXPECT_TRUE (a.cycleBoxes[0]->getToggleState());
    EXPECT_FALSE (a.cycleBoxes[1]->getToggleState());
    EXPECT_FALSE (a.cycleBoxes[2]->getToggleState());

    // Host automation of the cycle mode moves the tick (the processor marks the widgets while an editor is open).
    struct OpenEditor final : KQEditorUpdateSink
    {
        // The updates are ignored: this sink exists only so that the controller counts an editor
        // as open.
        void applyUpdateCode (EditorUpdateCode, const KQEditorUpdateFacts&) override {}
    } openEditor;
    // The sink is a local, so it is detached again before it goes out of scope.
    processor->getController().attachEditor (&openEditor);
    processor->setParameterNotifyingHost (ParamId::cycleModeSwitch, 1.0f, false);
    // The parameter has changed, but the tick moves when the controller's work reaches the marked
    // widgets.
    refresh();
    processor->getController().attachEditor (nullptr);
    EXPECT_TRUE (a.cycleBoxes[1]->getToggleState());
    EXPECT_FALSE (a.cycleBoxes[0]->getToggleState());

    // Unticking the boxes that write -1 for off.
    click (s.polyBendBox.get());
    // Off may be stored as 0 or as -1, so the test asks for "not above 0" and not for one exact
    // value.
    EXPECT_LE (value (ParamId::polyBenderTog), 0.0f);
    click (a.extraCyclesBox.get());
    EXPECT_LE (value (ParamId::cyclePlusTog), 0.0f);
    refresh();
    EXPECT_FALSE (a.extraCyclesBox->getToggleState());
}

TEST_F (Settings, OnlyTheBendRangeOfTheSystemSlidersOpensAHostGesture)
{
    // Counts the begin and end of host gestures for all parameters together. Value changes are
    // ignored, since the drags are free to change values without a gesture.
    struct Gestures final : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged (int, float) override {}
        // The conditional chooses which counter to raise, so a single expression serves both
        // begins and ends.
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    } gestures;
    // Listening to every parameter means that a gesture opened on a wrong one is counted as well.
    for (auto* p : processor->getParameters())
        p->addListener (&gestures);
    auto& s = *open().systemPage;
    // Presses at the slider's centre, drags 20 pixels to the right and releases there, which is a
    // whole gesture from the host's point of view.
    auto drag = [] (juce::Slider& slider) {
        using namespace zev::test;
        const juce::Point<float> at ((float) slider.getWidth() / 2, (float) slider.getHeight() / 2);
        slider.mouseDown (mouseEvent (slider, at, leftButton));
        slider.mouseDrag (mouseEvent (slider, at + juce::Point<float> (20, 0), leftButton));
        slider.mouseUp (mouseEvent (slider, at + juce::Point<float> (20, 0)));
    };
    drag (*s.masterTuneSlider);
    drag (*s.maxVoicesSlider);
    // The drags of master tune and of the voice count come first, so the count must still be 0
    // before the bend range adds its one.
    EXPECT_EQ (gestures.begins, 0);
    drag (*s.bendRangeSlider);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    // The listener is a local and the parameters live on until TearDown, so it is taken off each
    // of them.
    for (auto* p : processor->getParameters())
        p->removeListener (&gestures);
}

TEST_F (Settings, SettingsAreStoredAtOnceAndANewInstanceReadsThem)
{
    auto& w = open();
    auto& d = *w.displayPage;
    auto& m = *w.midiPage;
    // Refers into the present processor and is valid only until startProcessor() replaces it
    // further down.
    auto& ui = processor->getParameterList().uiSettings;

    // A fresh installation: the defaults each key stands for.
    EXPECT_TRUE (d.onTopBox->getToggleState());
    EXPECT_FALSE (d.noOpenGlBox->getToggleState());
    EXPECT_EQ (d.skinBox->getSelectedItemIndex(), 2);
    EXPECT_EQ (d.scaleBox->getText(), "100");
    EXPECT_EQ (d.languageBox->getSelectedItemIndex(), 0);
    EXPECT_TRUE (m.byKeySwitchBox->getToggleState());
    EXPECT_FALSE (m.byChannelBox->getToggleState());
    EXPECT_FALSE (m.midiOutBox->getToggleState());
    EXPECT_FALSE (m.midiGuitarBox->getToggleState());
    // Box 0 belongs to string 4 and box 3 to string 1. An id is the channel number, so the
    // defaults are channels 4, 3, 2 and 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (m.channelBoxes[i]->getSelectedId(), 4 - i);
    // Building a page stored nothing.
    EXPECT_EQ (stored ("DlgAlwaysOnTop"), "");

    // Each change is checked in two places: the text stored under its key and the copy the running
    // instance holds in memory.
    struct Row
    {
        const char* name;
        std::function<void()> change;
        const char* key;
        const char* text;
        // Tells whether the copy in memory follows. The OpenGL row has no such field to look at
        // and returns true, so only its stored text is tested.
        std::function<bool (const SavedUiSettings&)> field;
    };
    // Mind the senses: ticking "no animation" stores "false" under AnimationEnabled but sets
    // animationOff to true. Channels differ too: position 8 is stored as "9", while
    // midiChannelPerString keeps 8, counted from 0.
    const Row rows[] = {
        { "not on top", [&] { click (d.onTopBox.get()); }, "DlgAlwaysOnTop", "false", [] (auto& u) { return ! u.dialogsAlwaysOnTop; } },
        { "no animation", [&] { click (d.noAnimationBox.get()); }, "AnimationEnabled", "false", [] (auto& u) { return u.animationOff; } },
        { "no tooltips", [&] { click (d.noTooltipBox.get()); }, "TooltipEnabled", "false", [] (auto& u) { return u.tooltipsOff; } },
        { "no OpenGL", [&] { click (d.noOpenGlBox.get()); }, "GLEnabled", "false", [] (auto&) { return true; } },
        { "seaboard keys", [&] { choose (d.skinBox.get(), 1); }, "KBSkin", "Seaboard Keys", [] (auto& u) { return u.keyboardSkin == 1; } },
        { "scale 150", [&] { choose (d.scaleBox.get(), 4); }, "ScalingFactor", "150", [] (auto& u) { return u.interfaceScale == 4; } },
        { "midi out", [&] { click (m.midiOutBox.get()); }, "midiOut", "true", [] (auto& u) { return u.midiOut; } },
        { "midi guitar", [&] { click (m.midiGuitarBox.get()); }, "midiGuitarMode", "true", [] (auto& u) { return u.midiGuitarMode; } },
        { "by channel", [&] { click (m.byChannelBox.get()); }, "midiExportMode", "channel", [] (auto& u) { return u.midiExportByChannel; } },
        { "string 4 on channel 9", [&] { choose (m.channelBoxes[0], 8); }, "midiGuitarChannel4", "9", [] (auto& u) { return u.midiChannelPerString[0] == 8; } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        r.change();
        // Read straight after the change and with the window still open, because a choice must be
        // stored at once and not on closing.
        EXPECT_EQ (stored (r.key), r.text);
        EXPECT_TRUE (r.field (ui));
    }
    // The "by channel" choice has to reach the instrument as well, and it takes the tick from the
    // key switch box.
    EXPECT_TRUE (processor->getInstrument().usesPerStringChannels());
    EXPECT_FALSE (m.byKeySwitchBox->getToggleState());

    // A new instance and a new window show every choice.
    startProcessor();
    // Only this window may be used from here on: the earlier page references belonged to the
    // window that startProcessor() removed.
    auto& again = open();
    EXPECT_FALSE (again.displayPage->onTopBox->getToggleState());
    // The stored choice must act on the window itself and not just show in its box. The same goes
    // for the tooltips below.
    EXPECT_FALSE (again.isAlwaysOnTop());
    EXPECT_TRUE (again.displayPage->noAnimationBox->getToggleState());
    EXPECT_TRUE (again.displayPage->noTooltipBox->getToggleState());
    EXPECT_TRUE (again.displayPage->noOpenGlBox->getToggleState());
    EXPECT_EQ (again.displayPage->skinBox->getSelectedItemIndex(), 1);
    EXPECT_EQ (again.displayPage->scaleBox->getText(), "150");
    EXPECT_TRUE (again.midiPage->midiOutBox->getToggleState());
    EXPECT_TRUE (again.midiPage->midiGuitarBox->getToggleState());
    EXPECT_TRUE (again.midiPage->byChannelBox->getToggleState());
    EXPECT_EQ (again.midiPage->channelBoxes[0]->getSelectedId(), 9);
    EXPECT_FALSE (again.areTooltipsShown());
}

TEST_F (Settings, TheMidiPagesPairsInvertAndVelocityLayers)
{
    auto& m = *open().midiPage;
    // The export boxes act as a pair: a click on the ticked one moves the tick.
    click (m.byChannelBox.get());
    EXPECT_TRUE (m.byChannelBox->getToggleState());
    // This click falls on the ticked box. It doesn't leave both boxes empty but gives the tick to
    // the other one, and the stored mode goes from "channel" to "strman".
    click (m.byChannelBox.get());
    EXPECT_FALSE (m.byChannelBox->getToggleState());
    EXPECT_TRUE (m.byKeySwitchBox->getToggleState());
    EXPECT_EQ (stored ("midiExportMode"), "strman");
    EXPECT_FALSE (processor->getInstrument().usesPerStringChannels());
    click (m.byKeySwitchBox.get());
    EXPECT_TRUE (m.byChannelBox->getToggleState());
    EXPECT_EQ (stored ("midiExportMode"), "channel");

    for (int i = 0; i < 4; ++i)
        choose (m.channelBoxes[i], i);   // channels 1, 2, 3, 4
    // Channels 1, 2, 3, 4 become 4, 3, 2, 1. Box 0 is string 4 and now has channel 4, and box 3 is
    // string 1 with channel 1.
    click (m.invertButton.get());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (m.channelBoxes[i]->getSelectedId(), 4 - i);
    EXPECT_EQ (stored ("midiGuitarChannel4"), "4");
    EXPECT_EQ (stored ("midiGuitarChannel1"), "1");
    // Entry 3 is string 1, and the copy in memory counts channels from 0, so the stored "1" is a 0
    // here.
    EXPECT_EQ (processor->getParameterList().uiSettings.midiChannelPerString[3], 0);

    // A dragged layer handle reaches the instrument, which saves it with the state.
    auto& layers = *m.velocityLayerEditor;
    // The first threshold is read next, so an empty list has to end the test here.
    ASSERT_FALSE (m.getVelocityLayers().empty());
    const int before = m.getVelocityLayers()[0];
    using namespace zev::test;
    const float x = (float) layers.handleX (0) + 7.0f;
    // No mouseDown is sent. The move over the handle and the press point given with the drag are
    // all the editor has to tell which handle is meant.
    layers.mouseMove (mouseEvent (layers, { x, 13.0f }));
    layers.mouseDrag (mouseEvent (layers, { x + 40.0f, 13.0f }, leftButton, juce::Point<float> (x, 13.0f)));
    const int after = m.getVelocityLayers()[0];
    // The exact value isn't fixed by the test. It asks only that 40 pixels change the threshold
    // and that the instrument then holds the same number as the page.
    EXPECT_NE (after, before);
    EXPECT_EQ (processor->getInstrument().getVelocityThresholds()[0], after);
}

TEST_F (Settings, ParametersSurviveTheProjectAndShowInTheNextWindow)
{
    auto& w = open();
    w.systemPage->masterTuneSlider->setValue (443.0, juce::sendNotificationSync);
    w.systemPage->bendRangeField->setValue (9.0, juce::sendNotificationSync);
    click (w.samplePage->cycleBoxes[2]);
    w.midiPage->velocitySlider->setValue (70.0, juce::sendNotificationSync);
    juce::MemoryBlock state;
    // The state is taken while the first instance lives. startProcessor() then destroys that
    // instance and the window `w` refers to, so the values can come only from this block.
    processor->getStateInformation (state);

    startProcessor();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // Restoring a state may start loading again, so the window is opened after the loading thread
    // is done.
    processor->waitForLoadingThread();
    auto& again = open();
    EXPECT_EQ (again.systemPage->masterTuneSlider->getValue(), 443.0);
    // Bend range was written through the field and is read on the slider, and the velocity goes
    // the other way round, so both controls of a pair must show the restored value.
    EXPECT_EQ (again.systemPage->bendRangeSlider->getValue(), 9.0);
    EXPECT_TRUE (again.samplePage->cycleBoxes[2]->getToggleState());
    EXPECT_FALSE (again.samplePage->cycleBoxes[1]->getToggleState());
    EXPECT_EQ (again.midiPage->velocityField->getValue(), 70.0);
}

TEST_F (Settings, TheSystemPageShowsTheVoicesAndMemoryAndLocksTheVoiceCountWhileNotesSound)
{
    auto& s = *open().systemPage;
    // Called by hand so that the read-outs are fresh without waiting for a timer.
    s.refreshReadouts();
    EXPECT_EQ (s.voicesReadout->getText(), "0");
    EXPECT_TRUE (s.memoryReadout->getText().endsWith ("MB"));
    // Counts what follows the last point: two decimals and "MB" make four characters, as in
    // "12.00MB".
    EXPECT_EQ (s.memoryReadout->getText().fromLastOccurrenceOf (".", false, false).length(), 4) << s.memoryReadout->getText();
    EXPECT_TRUE (s.maxVoicesSlider->isEnabled());
    EXPECT_EQ (SystemPage::memoryText (0.0), "0.00MB");
    EXPECT_EQ (SystemPage::memoryText (12.0), "12.00MB");
    // Rounded and not cut off: 123.456 becomes 123.46.
    EXPECT_EQ (SystemPage::memoryText (123.456), "123.46MB");

    // The note gets no note-off, so its voices are still sounding when the read-outs are taken and
    // the voice count has to be locked.
    render (4, 45);
    s.refreshReadouts();
    EXPECT_GT (s.voicesReadout->getText().getIntValue(), 0);
    EXPECT_FALSE (s.maxVoicesSlider->isEnabled());
    EXPECT_FALSE (s.maxVoicesField->isEnabled());
    processor->getInstrument().stopAllVoices();
    // Two more blocks are processed after the stop, before the voices are counted again.
    render (2);
    s.refreshReadouts();
    EXPECT_TRUE (s.maxVoicesSlider->isEnabled());

    // The cycle reset is no parameter change.
    auto& a = *window->samplePage;
    // Remembered before the click, so the reset can be shown to leave the chosen mode alone
    // whatever that mode is.
    const float mode = value (ParamId::cycleModeSwitch);
    click (a.cycleResetButton.get());
    EXPECT_EQ (value (ParamId::cycleModeSwitch), mode);
}

TEST_F (Settings, BrowseStartsAtTheStoredFolderOrTheDocumentsFolder)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto library = LibraryHome::get().library;
    // A stored text is used only if it names an existing folder by its full path. Lookup messages,
    // an empty text, a relative path and a folder that is gone all lead to the documents folder.
    const struct
    {
        juce::String text;
        juce::File start;
    } rows[] = { { "KeyNotFound", documents },
                 { "FileNotFound", documents },
                 { "", documents },
                 { "relative/folder", documents },
                 { library.getChildFile ("gone").getFullPathName(), documents },
                 { library.getFullPathName(), library } };
    for (const auto& r : rows)
        EXPECT_EQ (folderChooserStart (r.text), r.start) << r.text;

    juce::File asked;
    // Replaces the folder dialog with a hook that notes the start folder and never answers, so no
    // folder is chosen. It holds a reference to `asked` and must be removed before the test ends.
    SystemPage::folderPicker() = [&] (const juce::File& start, auto) { asked = start; };
    auto& s = *open().systemPage;
    EXPECT_EQ (s.pathLabel->getText(), library.getFullPathName());
    click (s.browseButton.get());
    EXPECT_EQ (asked, library);

    // With the stored path emptied, a new window is opened so that its page starts from the empty
    // setting. `s` refers to the old window and isn't used after this.
    writeConfigValue ("inst", app(), "InstDir", juce::String());
    auto& empty = *open().systemPage;
    click (empty.browseButton.get());
    EXPECT_EQ (asked, documents);
    SystemPage::folderPicker() = nullptr;
}

TEST_F (Settings, AFolderWithoutALibraryIsRefusedAndTheOldLibraryPlaysOn)
{
    auto& s = *open().systemPage;
    const auto library = LibraryHome::get().library;
    // Called directly with the folder, as if the dialog had returned it.
    s.folderChosen (LibraryHome::get().notALibrary);
    // The count is asserted first because the next line reads the first message.
    ASSERT_EQ (warnings.messages.size(), 1);
    EXPECT_EQ (warnings.messages[0], translateKey ("SetPathError4"));
    EXPECT_EQ (s.pathLabel->getText(), library.getFullPathName());
    EXPECT_EQ (readConfigValue ("inst", app(), "InstDir").toString(), library.getFullPathName());
    // The folder must be turned down before any loading begins, since a load would mean the old
    // library had been given up.
    EXPECT_FALSE (processor->isLoading());
    // Eight blocks are 4096 samples, about 85 ms at 48 kHz, enough for the note to rise above the
    // 0.01 that counts as sound.
    EXPECT_GT (render (8, 45), 0.01f);

    // The folder in use: its own warning, nothing changed.
    s.folderChosen (library);
    // The list keeps the first warning, so the second refusal makes it two.
    ASSERT_EQ (warnings.messages.size(), 2);
    EXPECT_EQ (warnings.messages[1], translateKey ("SetPathError3"));
    // A cancelled dialog: nothing at all.
    s.folderChosen (juce::File());
    EXPECT_EQ (warnings.messages.size(), 2);
}

namespace
{
/** An editor that checks, when told the library goes, that the old library is still there. */
class WatchingEditor final : public Zev2AudioProcessorEditor
{
public:
    explicit WatchingEditor (Zev2AudioProcessor& p) : Zev2AudioProcessorEditor (p), owner (p) {}
    void closeSampleEditorWindow() override
    {
        ++calls;
        // Taken at the moment of the call, because afterwards the answer would be different. It is
        // true only if the instrument still has its name and no load has begun, so a notice that
        // came too late would leave it false.
        regionsWhenTold = owner.getInstrument().getName().isNotEmpty() && ! owner.isLoading();
    }
    Zev2AudioProcessor& owner;
    int calls = 0;
    bool regionsWhenTold = false;
};
} // namespace

TEST_F (Settings, ChangingTheFolderWithANoteSoundingTellsTheWindowsFirstAndPlaysTheNewLibrary)
{
    // The factory serves every processor of the class, so it is put back to null at the end or
    // later tests would get this editor too.
    Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& p) -> juce::AudioProcessorEditor* { return new WatchingEditor (p); });
    // The processor records this as its active editor while the unique_ptr owns it. The two have
    // to be parted in the right order at the end.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* watching = dynamic_cast<WatchingEditor*> (editor.get());
    ASSERT_NE (watching, nullptr);

    auto& s = *open().systemPage;
    EXPECT_GT (render (4, 45), 0.01f);   // sounding
    // The note must have left a region behind, or the check for null after the change would prove
    // nothing.
    EXPECT_NE (processor->getInstrument().getLastSustainRegion(), nullptr);
    const auto second = LibraryHome::get().secondLibrary;
    s.folderChosen (second);
    // Nothing points into the old library: the region the sample editor follows went with it.
    EXPECT_EQ (processor->getInstrument().getLastSustainRegion(), nullptr);
    EXPECT_TRUE (warnings.messages.isEmpty()) << warnings.messages.joinIntoString ("\n");
    // Told once and no more, even with a note sounding through the change.
    EXPECT_EQ (watching->calls, 1);
    EXPECT_TRUE (watching->regionsWhenTold);
    EXPECT_EQ (s.pathLabel->getText(), second.getFullPathName());
    EXPECT_EQ (readConfigValue ("inst", app(), "InstDir").toString(), second.getFullPathName());
    // The audio thread plays on while the new library loads.
    render (16);
    // The status and the sound of the new library mean something only after its load is complete.
    processor->waitForLoadingThread();
    render (2);
    EXPECT_EQ (processor->getStatusText().contains ("Error"), false) << processor->getStatusText();
    EXPECT_GT (render (8, 45), 0.01f);

    // The processor has to forget the editor while the pointer is still good. Deleting it first
    // would leave the processor with a pointer to a dead editor.
    processor->editorBeingDeleted (editor.get());
    editor.reset();
    Zev2AudioProcessor::setEditorFactory (nullptr);
}

TEST_F (Settings, EachAboutLinkOpensItsOwnAddress)
{
    juce::StringArray opened;
    // Collects the addresses in place of opening a browser. The hook refers to the local list, so
    // it mustn't outlive the test.
    AboutPage::linkOpener() = [&] (const juce::String& address) { opened.add (address); };
    auto& a = *open().aboutPage;
    for (int i = 0; i < AboutPage::kNumLinks; ++i)
        click (a.links[i]);
    // Removed before the assertion below, which could leave the test early with the hook still in
    // place.
    AboutPage::linkOpener() = nullptr;
    ASSERT_EQ (opened.size(), AboutPage::kNumLinks);
    juce::StringArray distinct (opened);
    // The comparison respects case. If two links shared an address the list would get shorter, and
    // the count below would show it.
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), AboutPage::kNumLinks);
    for (int i = 0; i < AboutPage::kNumLinks; ++i)
    {
        // Link i must open address i, so two links that had changed places would fail although all
        // addresses are distinct.
        EXPECT_EQ (opened[i], AboutPage::linkAddress (i));
        EXPECT_TRUE (opened[i].startsWith ("https://")) << opened[i];
    }
}

TEST_F (Settings, EveryPagePaintsItsCaptionsInEnglishAndInChinese)
{
    for (int language : { 0, 1 })
    {
        // Set before the window is made, so that its captions are built in this language. TearDown
        // goes back to English.
        setLanguage (language);
        SCOPED_TRACE (language == 1 ? "Chinese" : "English");
        auto& w = open();
        for (int p = 0; p < KQSettingsPanelV1::kNumPages; ++p)
        {
            w.showPage ((Page) p);
            // The page is painted into an image of the window's size, so no desktop window is
            // needed.
            juce::Image image (juce::Image::ARGB, w.getWidth(), w.getHeight(), true);
            {
                juce::Graphics g (image);
                w.paintEntireComponent (g, true);
            }
            // A caption at the top left of every page: dark text on the warm panel.
            int dark = 0;
            // The area is the page's corner (11, 60) plus an offset: x from 34 to 150 and y from
            // 82 to 141 in the window, 117 by 60 or 7020 pixels.
            for (int y = 60 + 22; y < 60 + 82; ++y)
                for (int x = 11 + 23; x < 11 + 140; ++x)
                    if (image.getPixelAt (x, y).getBrightness() < 0.4f)
                        ++dark;
            // More than 20 dark pixels are enough to show that some text was drawn, without tying
            // the test to a font or to either language's wording.
            EXPECT_GT (dark, 20) << "page " << p;
            // The group frame's top edge.
            EXPECT_LT (image.getPixelAt (11 + 200, 60 + 16).getBrightness(), 0.9f) << "page " << p;
        }
    }
    // The title follows the language: the Chinese title is not the English one.
    setLanguage (1);
    EXPECT_NE (translateKey ("Settings"), "Settings");
}
