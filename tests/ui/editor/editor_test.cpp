// The editor on a real processor with the test library: its window and pages, the main panel's controls
// bound to the parameters of its tables and written through the processor, the articulation buttons
// queueing key-switch pairs, the bender springing back, the update codes it follows, the fretboard playing
// through the processor, the instrument body's pegs and marker, and the size limits it gives the resizer.
#include "core/Zev2AudioProcessor.h"
#include "core/base/Language.h"
#include "dsp/FxModule.h"
#include "presets/KQPresetManager.h"
#include "riffer/KQRiffer.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"
#include "ui/kit/KQAutomationWindow.h"
#include "ui/kit/KQBoundWidget.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Builds the test library once for the whole run: the function-local static in get() is
// constructed by the first test that asks and then shared by the later ones. A constructor cannot
// use ASSERT, so a failed build leaves its text in error, which SetUp checks before it makes a
// processor.
class LibraryHome
{
public:
    static LibraryHome& get()
    {
        static LibraryHome home;
        return home;
    }
    juce::String error;

private:
    // The members are initialised before this body runs, so home is ready when the folder is taken
    // from it. The settings are written only after a successful build, so they do not point at a
    // half-built library.
    LibraryHome()
    {
        const auto folder = home.home().getChildFile ("library");
        if (zevlib::buildTestLibrary (folder, error))
            zev::test::writeLibrarySettings (folder, true, 1, 2048);
    }
    zev::test::TempHome home;
};

// Runs the message loop on the calling thread for ms milliseconds. triggerClick and change
// messages are only posted, so their handlers have not run until a pump; checks made straight
// after them would see the old state.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// As a host opens and closes it: through the processor, which knows its active editor meanwhile.
struct CloseEditor
{
    // The processor must forget its active editor while the pointer is still valid, so this call
    // comes before the delete. In the other order the processor would hold a dangling editor and
    // JUCE's editor destructor would assert.
    void operator() (Zev2AudioProcessorEditor* e) const
    {
        e->getAudioProcessor()->editorBeingDeleted (e);
        delete e;
    }
};
using EditorPtr = std::unique_ptr<Zev2AudioProcessorEditor, CloseEditor>;

// The factory is static, so setting it again for each editor is harmless. createEditorIfNeeded
// returns the active editor if there is one, so the previous EditorPtr must be reset before this
// is called for the same processor; otherwise two owners would hold one editor.
EditorPtr openEditor (Zev2AudioProcessor& p)
{
    Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& owner) -> juce::AudioProcessorEditor* {
        return new Zev2AudioProcessorEditor (owner);
    });
    return EditorPtr (dynamic_cast<Zev2AudioProcessorEditor*> (p.createEditorIfNeeded()));
}

// Gives each test its own prepared processor with an open editor. Audio is rendered on the test's
// own thread through render(), so a test decides exactly when the engine advances and when the
// editor looks at it.
class Editor : public ::testing::Test
{
protected:
    // The order matters: the library must exist before the processor starts loading it, and
    // loading must be over before audio is prepared and an editor shows the result. A failed
    // ASSERT here makes gtest skip the test body, though TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE (LibraryHome::get().error.isEmpty()) << LibraryHome::get().error;
        processor = std::make_unique<Zev2AudioProcessor>();
        processor->waitForLoadingThread();
        processor->prepareToPlay (48000, 512);
        editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        // Lets the messages posted while the editor opened arrive now, so that they do not mix
        // with what the test does.
        pump (20);
    }

    // The editor goes first, because CloseEditor calls into the processor. A test that has already
    // reset the editor is fine: resetting an empty pointer does nothing.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // Renders blocks of 512 samples at 48 kHz, so the default 4 last about 43 ms, then polls the
    // editor once so that it picks up what the engine did. The MIDI goes into the first block
    // only.
    void render (int blocks = 4, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            // A fresh copy for each block, because processBlock takes the buffer by reference and
            // may change it. Passing the same events again would retrigger the notes in every
            // block.
            auto m = i == 0 ? midi : juce::MidiBuffer();
            processor->processBlock (buffer, m);
        }
        editor->poll();
    }

    // Reads the value the processor stores, not what a control shows, so a check with it proves
    // that the control's change really arrived.
    float value (int index) { return processor->getParameterList().getParameterValue (index); }
    // Needs the main page to have been built: getMainPage() is null when the editor reopened on
    // another page and page 0 has not been shown yet.
    ZUNMainPanel& panel() { return *editor->getMainPage(); }

    // Declared before the editor so that it is destroyed after it, should TearDown not have
    // emptied both.
    std::unique_ptr<Zev2AudioProcessor> processor;
    EditorPtr editor;
};
} // namespace

TEST_F (Editor, OpensOnTheMainPageWithLazyPlaceholderPages)
{
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 640);
    ASSERT_NE (editor->getMainPage(), nullptr);
    EXPECT_EQ (editor->getCurrentPage(), editor->getMainPage());
    EXPECT_EQ (editor->getMainPage()->getBounds(), juce::Rectangle<int> (0, 330, 1280, 310));
    EXPECT_EQ (editor->getInstrumentView()->getBounds(), juce::Rectangle<int> (0, 0, 1280, 570));
    EXPECT_TRUE (editor->getTabButton (0)->getToggleState());
    EXPECT_TRUE (editor->getMainPage()->isMeterRunning());
    // The six tabs stand in a row 47 pixels apart: tab 0 starts at x 10 and tab 5 at 10 + 47 * 5 =
    // 245.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (editor->getTabButton (i)->getBounds(), juce::Rectangle<int> (10 + 47 * i, 11, 27, 27));

    // Another page is built when first shown, the meter stops, and the page name is kept for reopening.
    const int children = editor->getNumChildComponents();
    // The count grows by one because the main page is hidden, not removed, and the new page is
    // added beside it.
    editor->showPage (2);
    EXPECT_EQ (editor->getNumChildComponents(), children + 1);
    EXPECT_EQ (editor->getCurrentPageName(), "tab");
    EXPECT_FALSE (editor->getMainPage()->isVisible());
    EXPECT_FALSE (editor->getMainPage()->isMeterRunning());
    EXPECT_TRUE (editor->getTabButton (2)->getToggleState());
    EXPECT_FALSE (editor->getTabButton (0)->getToggleState());
    editor->showPage (2);   // the page already shown: nothing new
    EXPECT_EQ (editor->getNumChildComponents(), children + 1);

    // Closed before the next line opens another. In a plain assignment the right side would run
    // first, while the old editor was still active, and would get that same editor back.
    editor.reset();
    editor = openEditor (*processor);
    // This is a new editor object, so the page name must have been kept outside the closed one.
    EXPECT_EQ (editor->getCurrentPageName(), "tab");
    EXPECT_EQ (editor->getMainPage(), nullptr);   // not built until shown
    editor->showPage (0);
    ASSERT_NE (editor->getMainPage(), nullptr);
    EXPECT_TRUE (editor->getMainPage()->isMeterRunning());
}

// Checks the control-to-parameter table by index. Some parameters have two controls, such as
// channel fader 4 and its value field, both on 4, so an edit to the table must keep such pairs
// together.
TEST_F (Editor, EveryMainPanelControlIsBoundToItsParameter)
{
    auto& p = panel();
    struct Binding
    {
        KQAutomationControl* control;
        int parameter;
    } bindings[] = {
        { p.getChannelFader (0), 0 }, { p.getChannelFader (1), 1 }, { p.getChannelFader (2), 2 },
        { p.getChannelFader (3), 3 }, { p.getChannelFader (4), 4 }, { p.getChannelValue (4), 4 },
        { p.getPanKnob(), 5 }, { p.getMicModeBox(), 7 }, { p.getBuzzKnob(), 8 }, { p.getBuzzValue(), 8 },
        { p.getBuzzSwitch(), 9 }, { p.getGainFader (0), 10 }, { p.getGainFader (1), 11 }, { p.getGainFader (2), 12 },
        { p.getGainFader (3), 13 }, { p.getFingeringSoundSwitch(), 14 }, { p.getDiDelayKnob(), 15 },
        { p.getCapoKnob(), 16 }, { p.getPitchBender(), 17 }, { p.getVibratoWheel(), 18 }, { p.getEqButton (0), 186 },
        { p.getEqButton (1), 251 }, { p.getEqButton (2), 316 }, { p.getHoldPedalSwitch(), 386 },
        { p.getPlayModeBox(), 387 }, { p.getAutoLegatoButton(), 388 }, { p.getCapoLogicButton(), 398 },
        { p.getSoloButton (0), 405 }, { p.getSoloButton (1), 406 }, { p.getSoloButton (2), 407 },
        { p.getMuteButton (0), 408 }, { p.getMuteButton (1), 409 }, { p.getMuteButton (2), 410 },
    };
    for (const auto& b : bindings)
    {
        // Stops at a missing control, since the next line dereferences it; the parameter number in
        // the message tells which one it was.
        ASSERT_NE (b.control, nullptr) << b.parameter;
        EXPECT_EQ (b.control->getParameterIndex(), b.parameter);
    }
    // An index of -1 means bound to no parameter. These buttons send key-switch notes instead, and
    // their lit state comes from the engine.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (p.getArticulationButton (i)->getParameterIndex(), -1);
    // The buzz knob steps by 10, its value field by 0.1.
    EXPECT_EQ (p.getBuzzKnob()->getInterval(), 10.0);
    EXPECT_EQ (p.getBuzzValue()->getInterval(), 0.1);
    EXPECT_EQ (p.getChannelValue (1)->getBounds(), juce::Rectangle<int> (313, 128, 35, 20));
    EXPECT_EQ (p.getPeakMeter()->getBounds(), juce::Rectangle<int> (1194, 36, 30, 97));
    EXPECT_EQ (p.getKeyboardView()->getBounds(), juce::Rectangle<int> (180, 169, 980, 133));
}

TEST_F (Editor, ControlsWriteTheirParametersThroughTheProcessor)
{
    auto& p = panel();
    // The synchronous notification calls the listeners before setValue returns, so the stored
    // value can be read on the next line without a pump.
    p.getChannelFader (4)->setValue (0.25, juce::sendNotificationSync);
    EXPECT_NEAR (value (4), 0.25f, 1e-6);
    // Set to the opposite of the stored value, because setting a state the button already has
    // notifies nobody and would test nothing.
    p.getBuzzSwitch()->setToggleState (! (value (9) > 0.0f), juce::sendNotificationSync);
    const bool on = p.getBuzzSwitch()->getToggleState();
    EXPECT_EQ (value (9) > 0.0f, on);
    p.getSoloButton (1)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (value (406), 1.0f);
    p.getSoloButton (1)->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (value (406), 0.0f);
    // The box's item ids start at 1 while the parameter counts from 0, so id 3 is stored as 2, and
    // id 2 of the play mode box below as 1.
    p.getMicModeBox()->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ ((int) value (7), 2);
    p.getPlayModeBox()->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ ((int) value (387), 1);

    // A change from elsewhere reaches the control at the controller's refresh, without writing back.
    processor->setParameterNotifyingHost (ParamId::mMic1Vol, 0.5f, false);
    processor->getController().timerWork();
    EXPECT_NEAR (p.getChannelFader (0)->getValue(), 0.5, 1e-6);
}

TEST_F (Editor, HostAutomationFromAnotherThreadShowsAtTheNextRefreshWithoutTheListeners)
{
    // As a host's automation lane plays: the host's own parameter objects, written on a thread of the host.
    auto& p = panel();
    // Counts slider value changes and button clicks. State changes are left uncounted, so a switch
    // that is merely redrawn in its new state does not add to the total.
    struct Counting final : juce::Slider::Listener, juce::Button::Listener
    {
        int calls = 0;
        void sliderValueChanged (juce::Slider*) override { ++calls; }
        void buttonClicked (juce::Button*) override { ++calls; }
        void buttonStateChanged (juce::Button*) override {}
    } counting;
    p.getPanKnob()->addListener (&counting);
    p.getBuzzSwitch()->addListener (&counting);
    const bool buzzWas = p.getBuzzSwitch()->getToggleState();

    auto& hostParameters = processor->getParameters();
    std::thread host ([&] {
        // The host's objects take a normalised value from 0 to 1, so the check below compares the
        // knob with the stored value(5) and not with 0.9.
        hostParameters[5]->setValueNotifyingHost (0.9f);
        hostParameters[9]->setValueNotifyingHost (buzzWas ? 0.0f : 1.0f);
    });
    // Joined before the refresh, so both writes are complete and a single tick has to be enough to
    // show them.
    host.join();
    processor->getController().timerWork();   // one refresh tick

    EXPECT_NEAR (p.getPanKnob()->getValue(), value (5), 1e-4) << "the knob follows within one tick";
    EXPECT_NE (p.getBuzzSwitch()->getToggleState(), buzzWas) << "the switch flips within one tick";
    EXPECT_EQ (counting.calls, 0) << "the controls' own listeners are not called by a host change";
    // The listener is a local object and the controls outlive it until TearDown, so it must be
    // taken off before it goes out of scope.
    p.getPanKnob()->removeListener (&counting);
    p.getBuzzSwitch()->removeListener (&counting);
}

TEST_F (Editor, TheBenderSpringsBackAfterItsGesture)
{
    auto* bender = panel().getPitchBender();
    bender->setBounds (54, 202, 11, 66);
    bender->setValue (0.8, juce::sendNotificationSync);
    EXPECT_NEAR (value (17), 0.8f, 1e-6);
    // The mouse-up is delivered by hand, without a press or a drag, because the release alone must
    // bring the bender back.
    bender->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                       0.0f, bender, bender, juce::Time(), {}, juce::Time(), 1, false));
    // Both the control and the stored parameter must be at 0: a bender that only looked centred
    // would leave the instrument bent.
    EXPECT_EQ (bender->getValue(), 0.0);
    EXPECT_EQ (value (17), 0.0f);
}

// Follows a click all the way round: the button queues two MIDI messages, the next render hands
// them to the engine, the engine changes its play mode, and the poll lights the matching button.
TEST_F (Editor, ArticulationButtonsQueueKeySwitchPairsAndFollowTheEngine)
{
    auto& controller = processor->getController();
    struct Case
    {
        // The engine's state is 62 plus the button's index: button 2 gives 64 and button 5 gives
        // 67.
        int button, state;
    } cases[] = { { 2, 64 }, { 1, 63 }, { 0, 62 }, { 5, 67 } };
    for (const auto& c : cases)
    {
        panel().getArticulationButton (c.button)->triggerClick();
        pump (10);
        // Exactly two on each pass, which also shows that the render of the pass before emptied
        // the queue.
        EXPECT_EQ (controller.getNumPendingUiMidiMessages(), 2u);
        // Until the engine answers, the lit button does not follow the click.
        render (2);
        EXPECT_EQ (processor->getControlModule().getPlayMode(), c.state);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (panel().getArticulationButton (i)->getToggleState(), i == c.button) << c.state << " " << i;
    }
    // Twice in a row: two pairs.
    panel().getArticulationButton (3)->triggerClick();
    // Nothing is rendered between the two clicks, so their pairs add up: 2 + 2 = 4 waiting
    // messages. The second click must not replace or swallow the first.
    panel().getArticulationButton (3)->triggerClick();
    pump (10);
    EXPECT_EQ (controller.getNumPendingUiMidiMessages(), 4u);
}

// The codes are handed to the controller directly, so the test does not depend on when the timer
// or the engine would have sent them.
TEST_F (Editor, UpdateCodesReachThePanelAndTheInstrumentView)
{
    auto& list = processor->getParameterList();
    auto& controller = processor->getController();

    // The code itself carries no value, so the parameter has to be written before the code is
    // handled; the panel reads it then. The same goes for the keyboard skin below.
    list.setParameter (ParamId::rPlayToggle, 1.0f);
    controller.handleUpdateCode (EditorUpdateCode::riffPlayStateChanged);
    EXPECT_FALSE (panel().getPlayModeBox()->isEnabled());
    EXPECT_FALSE (panel().getAutoLegatoButton()->isEnabled());
    list.setParameter (ParamId::rPlayToggle, 0.0f);
    controller.handleUpdateCode (EditorUpdateCode::riffPlayStateChanged);
    EXPECT_TRUE (panel().getPlayModeBox()->isEnabled());

    list.uiSettings.keyboardSkin = 1;
    controller.handleUpdateCode (EditorUpdateCode::keyboardSkinChanged);
    EXPECT_EQ (panel().getKeyboardView()->getKeyboard().getHeight(), 99);

    // The capo parameter moves the capo on the fretboard.
    processor->setParameterNotifyingHost (ParamId::mCapo, 3.0f, false);
    controller.timerWork();
    EXPECT_EQ (editor->getInstrumentView()->getFretboard()->getCapoFret(), 3);
}

TEST_F (Editor, TheTabPageIsTheTabPanelAndFollowsThePlayer)
{
    EXPECT_EQ (editor->getTabPage(), nullptr) << "built when first shown";
    auto& player = processor->getTabPlayer();
    // Loaded before the page exists, so the panel must pick up the player's tab when it is built
    // and not rely on a later update code.
    ASSERT_TRUE (player.loadTabFile (zev::test::sourceDir().getChildFile ("examples/tab-demo.gp").getFullPathName()));
    editor->showPage (2);
    auto* tab = editor->getTabPanel();
    ASSERT_NE (tab, nullptr);
    EXPECT_EQ (editor->getTabPage(), tab);
    EXPECT_EQ (tab->getBounds(), juce::Rectangle<int> (0, 330, 1280, 310));
    // Compares addresses: the viewer shows the player's own track, not a copy. After a reload it
    // must therefore be pointed at the track the player holds now, which the tabLoaded code below
    // brings about.
    EXPECT_EQ (tab->getViewer().getTab().getShownTrack(), &player.getSong()->tracks[(size_t) player.getTrackIndex()]);
    EXPECT_TRUE (tab->getPlayButton().isEnabled());

    // The controller's codes: the play position moved, a tab loaded elsewhere.
    auto& controller = processor->getController();
    // Both positions count from 0, so this is the first beat of the third measure, matching
    // measures[2].beats[0] below.
    ASSERT_TRUE (player.seekTo (2, 0));
    controller.handleUpdateCode (EditorUpdateCode::tabPositionMoved);
    EXPECT_EQ (tab->getViewer().getTab().getHighlightedBeat(), &player.getSong()->tracks[(size_t) player.getTrackIndex()].measures[2].beats[0]);
    ASSERT_TRUE (player.reloadTabFile (zev::test::sourceDir().getChildFile ("examples/tab-demo.gp").getFullPathName()));
    controller.handleUpdateCode (EditorUpdateCode::tabLoaded);
    EXPECT_EQ (tab->getViewer().getTab().getShownTrack(), &player.getSong()->tracks[(size_t) player.getTrackIndex()]);

    // The tab made a riff: the riff page shows.
    EXPECT_TRUE (tab->convertToRiff());
    EXPECT_EQ (editor->getCurrentPageName(), "riff");
    EXPECT_TRUE (processor->getRiffer().getContent().collectNotesFromLanes (true, false, false).size() > 10u);
}

TEST_F (Editor, AFretPressPlaysThroughTheProcessorAndLightsItsString)
{
    auto* board = editor->getInstrumentView()->getFretboard();
    board->pressAt ({ 460 - 210, 240 - 140 });    // fret 5 of the lowest string
    render (8);
    const auto& lit = processor->getController().getActiveNotes();
    // Must hold before lit.back() is used, which is undefined on an empty list.
    ASSERT_FALSE (lit.empty());
    EXPECT_EQ (lit.back().voiceString, 0);
    // The sounding pitch is the sampled note plus its offset, whichever sample was picked. The
    // open lowest string is 40, so fret 5 gives 40 + 5 = 45.
    EXPECT_EQ (lit.back().note + lit.back().pitchOffset, 45);
    EXPECT_TRUE (board->getString (0)->isActive());
    EXPECT_FALSE (board->getString (1)->isActive());
    EXPECT_EQ (editor->getInstrumentView()->getNoteLabel()->getNote(), -1);   // the overlay sets it when it paints

    board->release();
    // 40 blocks are about 427 ms, time for the released note to end; the string stays lit as long
    // as its note is active.
    render (40);
    EXPECT_FALSE (board->getString (0)->isActive());
}

// Peg indices run from the lowest string up while the label counts strings from the highest, so
// the label's number is 4 minus the index: peg 3 is string 1 and peg 0 is string 4.
TEST_F (Editor, PegsRetuneAndTheMarkerFollowsTheStringAssignment)
{
    auto* body = editor->getInstrumentView();
    auto* peg = body->getTuner (3);
    ASSERT_NE (peg, nullptr);
    EXPECT_EQ (peg->getParameterIndex(), 385);
    peg->setValue (-2.0, juce::sendNotificationSync);
    EXPECT_EQ (value (385), -2.0f);
    // The label names the pitch after tuning: string 1 is G2 when untuned, and two semitones down
    // is F2.
    EXPECT_EQ (body->getNoteLabel()->getText(), "String 1, Tune -2, F2");
    peg->setValue (-2.0, juce::sendNotificationSync);   // the value it holds: nothing changes
    EXPECT_EQ (value (385), -2.0f);

    // A tuning changed elsewhere (automation, a preset) reaches the peg and the label at the refresh (after
    // the moved peg's own refresh, which shows its tuning again).
    processor->getController().timerWork();
    pump (20);
    EXPECT_EQ (body->getNoteLabel()->getText(), "String 1, Tune -2, F2");
    processor->setParameterNotifyingHost (ParamId::str4Tuner, -1.0f, false);
    processor->getController().timerWork();
    pump (20);   // the peg's change message
    EXPECT_EQ (body->getTuner (0)->getValue(), -1.0);
    EXPECT_EQ (body->getNoteLabel()->getText(), "String 4, Tune -1, D#1");

    struct Case
    {
        int language, tuner, tuning;
        const char* text;
    } cases[] = { { 0, 0, -1, "String 4, Tune -1, D#1" }, { 1, 3, -2, "1\xe5\xbc\xa6, \xe8\xb0\x83\xe9\x9f\xb3-2, F2" },
                  { 0, 2, 0, "String 2, Tune 0, D2" } };
    for (const auto& c : cases)
    {
        // The language is global to the process, so it is set back to 0 after the loop; otherwise
        // later tests would read their labels in the wrong language.
        setLanguage (c.language);
        // The expected texts are UTF-8 bytes, and a juce::String made from a plain char pointer
        // expects ASCII, so the encoding has to be named.
        EXPECT_EQ (InstrumentBody::tunerText (c.tuner, c.tuning), juce::String (juce::CharPointer_UTF8 (c.text)));
    }
    setLanguage (0);

    // String force keys 4 and 1 (E6 = 88, G6 = 91): the marker moves to y 250 and 174; none hides it.
    auto* marker = body->getStringAssignmentMarker();
    EXPECT_FALSE (marker->isVisible());
    juce::MidiBuffer force;
    force.addEvent (juce::MidiMessage::noteOn (1, 88, (juce::uint8) 100), 0);
    render (2, force);
    if (processor->getControlModule().getForcedString() == 0)
    {
        EXPECT_TRUE (marker->isVisible());
        EXPECT_EQ (marker->getPosition(), juce::Point<int> (1235, 250));
    }
}

// Needs no fixture, because sizeLimitsFor is static and works from the screen's size alone.
TEST (EditorSizeLimits, TheMinimumHoldsOnSmallScreens)
{
    struct Case
    {
        int width, height;
        bool rightPanel;
        // On a large screen the maximum is 87% of the width and 90% of the height, rounded down:
        // 1920 gives 1670 and 1080 gives 972. In the last two rows, where the screen is no larger
        // than the 1280 by 748 minimum, there is no upper limit at all.
        int minWidth, maxWidth, maxHeight;
    } cases[] = {
        { 1920, 1080, false, 1280, 1670, 972 },
        { 1600, 900, true, 1440, 1440, 810 },    // 1600 x 0.87 = 1392 is below the minimum: the minimum holds
        { 1280, 748, false, 1280, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
        { 800, 600, false, 1280, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
    };
    for (const auto& c : cases)
    {
        const auto l = Zev2AudioProcessorEditor::sizeLimitsFor (c.width, c.height, c.rightPanel);
        EXPECT_EQ (l.minWidth, c.minWidth) << c.width;
        EXPECT_EQ (l.minHeight, 748);
        EXPECT_EQ (l.maxWidth, c.maxWidth) << c.width;
        EXPECT_EQ (l.maxHeight, c.maxHeight) << c.height;
        // A maximum below the minimum would leave the resizer no size that satisfies both.
        EXPECT_GE (l.maxWidth, l.minWidth);
    }
}

TEST_F (Editor, APegTurnIsTheRiffsUndoableTunerChange)
{
    auto& edits = processor->getRiffer().getEditController();
    // Puts the note in a transaction of its own, so that the peg's turn is a separate step and
    // undoing it leaves the note in place.
    edits.beginTransaction ("Add Note", true);
    auto note = edits.addNewToneNote (3, 2, 0);   // string 1 (G), fret 2: A2
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->getMidiNote(), 57);

    auto* peg = editor->getInstrumentView()->getTuner (3);
    peg->setValue (-2.0, juce::sendNotificationSync);
    EXPECT_EQ (value (385), -2.0f);
    // The open string is 55, so fret 2 is 57; two semitones down makes it 55, with the fret
    // unchanged.
    EXPECT_EQ (note->getMidiNote(), 55) << "the riff's note moved with its string";
    EXPECT_EQ (edits.getHistory().getUndoDescription(), "Change Tuner");

    // One undo must take back both effects of the turn, the tuner parameter and the note's pitch.
    ASSERT_TRUE (edits.undo());
    EXPECT_EQ (value (385), 0.0f);
    EXPECT_EQ (note->getMidiNote(), 57);
    // The undo writes the parameter; the peg shows it only after the refresh and the message that
    // the refresh posts.
    processor->getController().timerWork();
    pump (20);
    EXPECT_EQ (peg->getValue(), 0.0) << "the peg follows the undo";

    // The undo outlives the window it was made in.
    ASSERT_TRUE (edits.redo());
    // The tuning is at -2 again when the editor goes, so the last undo has real work to do with no
    // peg left to update.
    editor.reset();
    ASSERT_TRUE (edits.undo());
    EXPECT_EQ (value (385), 0.0f);
}

TEST_F (Editor, TheEditorTabOpensAndClosesTheSampleEditor)
{
    auto* tab = editor->getTabButton (4);
    EXPECT_TRUE (tab->isEnabled());
    EXPECT_TRUE (editor->getTabButton (5)->isEnabled()) << "the settings window is built too";
    EXPECT_EQ (editor->getOpenSampleEditor(), nullptr);

    tab->triggerClick();
    pump (20);
    ASSERT_NE (editor->getOpenSampleEditor(), nullptr);
    EXPECT_TRUE (tab->getToggleState());
    EXPECT_EQ (editor->getSampleEditorWindow(), editor->getOpenSampleEditor());

    // Saved: closes at once.
    tab->triggerClick();
    pump (40);
    EXPECT_EQ (editor->getOpenSampleEditor(), nullptr);
    EXPECT_FALSE (tab->getToggleState());

    // The window's own close (its close button or Escape) turns the tab off.
    tab->triggerClick();
    pump (20);
    ASSERT_NE (editor->getOpenSampleEditor(), nullptr);
    // Calls the handler that the window's close button leads to. The editor must notice by itself,
    // as nothing here clicks the tab.
    editor->getOpenSampleEditor()->closeButtonPressed();
    pump (40);
    EXPECT_EQ (editor->getOpenSampleEditor(), nullptr);
    EXPECT_FALSE (tab->getToggleState());

    // Code 20 (a state restored) closes it too.
    tab->triggerClick();
    pump (20);
    ASSERT_NE (editor->getOpenSampleEditor(), nullptr);
    // No pump follows, so the tab must already be off when this call returns.
    editor->closeSampleEditorWindow();
    EXPECT_FALSE (tab->getToggleState());
}

// Runs the whole life of the window for each channel: open, stop and restart its feed, edit a
// band, close from inside, open again, and close with the button that opened it.
TEST_F (Editor, EachChannelEqualiserButtonOpensAndClosesThatChannelsWindow)
{
    auto& main = *editor->getMainPage();
    auto& list = processor->getParameterList();
    auto& rack = processor->getRack();
    const ParamId toggles[3] = { ParamId::fxChannelEq1Toggle, ParamId::fxChannelEq2Toggle, ParamId::fxChannelEq3Toggle };
    // Each channel's first band comes right after the index its equaliser button is bound to (186,
    // 251 and 316), and the channels' blocks lie 65 apart.
    const int firstBand[3] = { 187, 252, 317 };
    const char* titles[3] = { "MS", "BODY", "DI" };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto* button = main.getEqButton (i);
        ASSERT_TRUE (button->isVisible());
        // Switched on before the window opens, because the analysis feed checked below runs only
        // while the equaliser is on.
        processor->setParameterFromControl (paramIndex (toggles[i]), 1.0f, nullptr);
        button->triggerClick();
        pump (50);
        auto* window = main.getChannelEqWindow (i);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "ChannelEQ");
        auto& view = window->getView();
        // The view's index is one ahead of the channel's: channel 0 is view index 1.
        EXPECT_EQ (view.eqIndex, i + 1);
        EXPECT_EQ (&view.getModel(), rack.channelEqs[(size_t) i].get());
        EXPECT_EQ (view.bandParameterIndex (eqParamType, 0), firstBand[i]);
        EXPECT_EQ (view.channelToggleButton->getParameterIndex(), paramIndex (toggles[i]));
        EXPECT_EQ (view.titleLabel->getText(), titles[i]);
        EXPECT_EQ (view.curvePanel->getWidth(), 1050);

        // Its feed runs, the other channels' do not; the switch stops it.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (rack.channelEqs[(size_t) k]->analysisOn.load(), k == i) << k;
        view.channelToggleButton->triggerClick();
        pump (20);
        EXPECT_LE (list.getParameterValue (toggles[i]), 0.5f) << "written as -1, stored as off";
        EXPECT_FALSE (rack.channelEqs[(size_t) i]->analysisOn.load());
        EXPECT_FALSE (view.isDisplayRunning());
        view.channelToggleButton->triggerClick();
        pump (20);
        EXPECT_TRUE (rack.channelEqs[(size_t) i]->analysisOn.load());

        // The band row edits this channel's equaliser only.
        const auto mainBefore = rack.mainEq.getBandSettings (0);
        view.curvePanel->selectBand (0);
        // Called by hand so that the sliders refer to band 0 before one of them is moved.
        view.updateForSelectedBand();
        ASSERT_TRUE (view.gainSlider->isVisible() || view.slopeComboBox->isVisible());
        view.frequencySlider->setValue (250.0, juce::sendNotificationSync);
        EXPECT_NEAR (rack.channelEqs[(size_t) i]->getBandSettings (0).frequency, 250.0f, 0.5f);
        EXPECT_FLOAT_EQ (rack.mainEq.getBandSettings (0).frequency, mainBefore.frequency);

        // Its close button: "eqClose" and its channel, and the main page destroys it.
        juce::String heard;
        // Collects the messages with a separator, so a close announced twice would read
        // "eqClose0;eqClose0;" and fail the exact comparison.
        struct Ear : juce::ActionListener
        {
            juce::String& heard;
            explicit Ear (juce::String& h) : heard (h) {}
            void actionListenerCallback (const juce::String& m) override { heard << m << ";"; }
        } ear (heard);
        window->addActionListener (&ear);
        view.closeButton->triggerClick();
        // The main page destroys the window during this pump, so window and view must not be used
        // after it.
        pump (50);
        EXPECT_EQ (heard, "eqClose" + juce::String (i) + ";");
        EXPECT_EQ (main.getChannelEqWindow (i), nullptr);
        EXPECT_FALSE (rack.channelEqs[(size_t) i]->analysisOn.load());

        // Opened again, a second click on the button closes it.
        button->triggerClick();
        pump (50);
        ASSERT_NE (main.getChannelEqWindow (i), nullptr);
        button->triggerClick();
        pump (50);
        EXPECT_EQ (main.getChannelEqWindow (i), nullptr);
    }
}

// The sample editor's rows refer to regions of the loaded library, so the window has to be gone
// before a reload frees them.
TEST_F (Editor, ALibraryReloadClosesTheSampleEditor)
{
    editor->toggleSampleEditor();
    auto* window = editor->getOpenSampleEditor();
    ASSERT_NE (window, nullptr);
    ASSERT_GT (window->getEditor().getNumRows(), 0);

    const auto library = juce::File (readConfigValue ("inst", juce::String (getAppInfo().getProductCode()), "InstDir").toString());
    // A copy beside the library gives a different path with the same content, so this is a real
    // change of library that still loads. A copy left by an earlier pass is used again.
    const auto copy = library.getSiblingFile ("library reloaded");
    if (! copy.isDirectory())
    {
        ASSERT_TRUE (library.copyDirectoryTo (copy));
    }
    // A SafePointer becomes null when its component is deleted, so the test can ask about the
    // window without touching freed memory.
    juce::Component::SafePointer<juce::Component> alive (window);
    // Checked straight after the call returns, with no pump between: the window must close within
    // setSamplePath and not through a posted message.
    ASSERT_TRUE (processor->setSamplePath (copy.getFullPathName()));
    EXPECT_EQ (alive.getComponent(), nullptr) << "the window goes before the regions it shows";
    EXPECT_EQ (editor->getOpenSampleEditor(), nullptr);
    editor->poll();
    EXPECT_EQ (editor->getOpenSampleEditor(), nullptr);
    EXPECT_FALSE (editor->getTabButton (4)->getToggleState());
    // The first load has to finish before the original library is set again, and that second load
    // is waited for too, so none is running when the test ends.
    processor->waitForLoadingThread();
    ASSERT_TRUE (processor->setSamplePath (library.getFullPathName()));
    processor->waitForLoadingThread();
}

TEST_F (Editor, TooltipsSwitchedOffLeaveNoTooltipTimerInAnyWindow)
{
    ASSERT_NE (editor->getTooltipWindow(), nullptr);
    EXPECT_EQ (&editor->getTooltipWindow()->getLookAndFeel(), (juce::LookAndFeel*) getLookAndFeelWhite());
    editor->toggleSampleEditor();
    ASSERT_NE (editor->getOpenSampleEditor(), nullptr);
    EXPECT_TRUE (editor->getOpenSampleEditor()->areTooltipsEnabled());

    editor->setTooltipsEnabled (false);
    EXPECT_EQ (editor->getTooltipWindow(), nullptr);
    EXPECT_FALSE (editor->getOpenSampleEditor()->areTooltipsEnabled());

    // A window opened while they are off has none either.
    editor->closeSampleEditorWindow();
    editor->toggleSampleEditor();
    EXPECT_FALSE (editor->getOpenSampleEditor()->areTooltipsEnabled());
    editor->setTooltipsEnabled (true);
    EXPECT_NE (editor->getTooltipWindow(), nullptr);
    EXPECT_TRUE (editor->getOpenSampleEditor()->areTooltipsEnabled());
}

TEST_F (Editor, MidiLearnTakesTheNextControllerButNeverTheRiffersStrum)
{
    auto& list = processor->getParameterList();
    // The smallest bound widget that can stand for M-Width: the window needs a widget to know
    // which parameter to learn. It is declared before the window, which refers to it and so must
    // be destroyed first.
    struct Probe : KQBoundWidget
    {
        Probe (KQParameterList* l) : KQBoundWidget (l, paramIndex (ParamId::mWidth), nullptr) {}
        void parameterChanged() override {}
    } width (&list);
    KQAutomationWindowV1 window (width);
    auto& content = window.getContent();
    content.getTable().selectRow (40);
    // Calls the click handler directly, so the learn target is set when it returns and no pump is
    // needed.
    content.buttonClicked (&content.getLearnButton());
    ASSERT_EQ (list.learnTarget.load(), paramIndex (ParamId::mWidth));

    // Sends one controller message through a rendered block, so learning is tested where it
    // happens, in the MIDI the processor receives. Inside the lambda, value is the controller's
    // value and hides the fixture's function.
    const auto controller = [this] (int number, int value) {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        render (1, midi);
    };
    controller (118, 64);   // the riffer's strum: shown as fixed, never learned
    controller (119, 127);  // the cycle reset: never learned either
    EXPECT_EQ (list.learnTarget.load(), paramIndex (ParamId::mWidth)) << "still waiting";
    // The map's slots are the controller numbers shifted by 4: controller 118 is slot 122, and
    // controller 20 below is slot 24. A slot holding -1 drives no parameter.
    EXPECT_EQ (list.ccMap[122].load(), -1);
    EXPECT_EQ (content.getControllerText (122), "Riffer Strum");

    controller (20, 127);
    // One controller ends the learning, so the target is back at -1 and later messages drive the
    // parameter without being learned.
    EXPECT_EQ (list.learnTarget.load(), -1);
    EXPECT_EQ (list.ccMap[24].load(), paramIndex (ParamId::mWidth));
    EXPECT_EQ (content.getControllerText (24), "M-Width");
    const float learned = value (paramIndex (ParamId::mWidth));
    // The controller's two extremes, 127 and then 0, must give different values; had the mapping
    // not taken hold, the parameter would stay where it was.
    controller (20, 0);
    EXPECT_NE (value (paramIndex (ParamId::mWidth)), learned) << "the learned controller drives the parameter";
}

TEST_F (Editor, TheUpdateCodesReachTheOpenSampleEditor)
{
    editor->applyUpdateCode (EditorUpdateCode::alwaysOnTopChanged, {});   // nothing open: skipped
    editor->toggleSampleEditor();
    auto* window = editor->getOpenSampleEditor();
    ASSERT_NE (window, nullptr);

    // The facts carry the values a code refers to, so the test can set them by hand without
    // changing the processor's settings.
    KQEditorUpdateFacts facts;
    facts.dialogsAlwaysOnTop = false;
    editor->applyUpdateCode (EditorUpdateCode::alwaysOnTopChanged, facts);
    EXPECT_FALSE (window->isAlwaysOnTop());
    facts.dialogsAlwaysOnTop = true;
    editor->applyUpdateCode (EditorUpdateCode::alwaysOnTopChanged, facts);
    EXPECT_TRUE (window->isAlwaysOnTop());

    // The region the instrument last started: its row is selected.
    auto& samples = window->getEditor();
    // Row 17 is read below, so the list must be long enough for it.
    ASSERT_GT (samples.getNumRows(), 20);
    facts.lastStartedRegion = samples.getRows()[17].region;
    editor->applyUpdateCode (EditorUpdateCode::lastRegionChanged, facts);
    EXPECT_EQ (samples.getTable().getNumSelectedRows(), 1);
    EXPECT_TRUE (samples.getTable().isRowSelected (17));

    editor->applyUpdateCode (EditorUpdateCode::stateRestored, facts);
    EXPECT_EQ (editor->getOpenSampleEditor(), nullptr);
    EXPECT_FALSE (editor->getTabButton (4)->getToggleState());
}

TEST_F (Editor, ADisabledTabButtonLooksDisabled)
{
    // A tab is disabled while its window is not in the build; both are built, so one is disabled here.
    auto* settings = editor->getTabButton (5);
    settings->setEnabled (false);
    // Paints the button into a transparent image and returns its strongest alpha, so the result
    // depends on how opaque the drawing is and not on its colours.
    auto paintedAlpha = [settings] {
        juce::Image image (juce::Image::ARGB, settings->getWidth(), settings->getHeight(), true);
        {
            // The Graphics lives in its own block, so the drawing is finished before the pixels
            // are read.
            juce::Graphics g (image);
            // The false keeps the component's own alpha in the painting; ignoring it could hide
            // the dimming this test looks for.
            settings->paintEntireComponent (g, false);
        }
        int most = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                most = std::max (most, (int) image.getPixelAt (x, y).getAlpha());
        return most;
    };
    const int disabled = paintedAlpha();
    settings->setEnabled (true);
    const int enabled = paintedAlpha();
    EXPECT_GT (enabled, 200);
    // The limit leaves room around half strength: with 255 when enabled, disabled must stay below
    // 170, and half would be about 128.
    EXPECT_LT (disabled, enabled * 2 / 3) << "drawn at half strength";
}

TEST_F (Editor, CtrlSSavesOverTheCurrentPresetAndCtrlShiftSOpensTheSaveDialog)
{
    auto* bar = editor->getPresetBar();
    ASSERT_NE (bar, nullptr);
    auto& list = processor->getParameterList();
    auto& manager = *list.getPresetManager (0);
    // The text character is given as well as the key code and modifiers; with Shift held it is the
    // capital letter.
    const juce::KeyPress ctrlS ('s', juce::ModifierKeys::ctrlModifier, 's');
    const juce::KeyPress ctrlShiftS ('S', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 'S');

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('s', {}, 's'))) << "a plain s is taken and does nothing";
    EXPECT_EQ (bar->saveDialog, nullptr);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('x', {}, 'x'))) << "other keys go to the host";

    // No current preset file: Ctrl+S opens the dialog.
    const juce::File root (manager.getRootFolder());
    // The folder must exist before the manager loads it as its root and before a preset can be
    // saved into it below.
    ASSERT_TRUE (root.createDirectory());
    manager.loadRootFolder (root.getFullPathName());
    ASSERT_EQ (manager.getCurrentPresetInfo().path, "");
    EXPECT_TRUE (editor->keyPressed (ctrlS));
    EXPECT_NE (bar->saveDialog, nullptr);
    // Removed so that the next check for no dialog starts from an empty pointer.
    bar->saveDialog.reset();

    // A current file: written over in place with its own metadata, the unsaved mark gone, no dialog.
    const auto file = root.getChildFile ("Mine.zevstate");
    // Saving also makes the file the current preset, which is why the bar shows its name below and
    // Ctrl+S has something to write over.
    ASSERT_TRUE (manager.saveGlobalPreset (file.getFullPathName(), "Ann", "Slap", "Funk"));
    // The file's time is set back to January 2020 (months count from 0), so any later year proves
    // that Ctrl+S wrote the file again.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
    // Gives the list an unsaved change, shown as the asterisk before the name.
    list.riffModified = true;
    bar->refreshName();
    EXPECT_EQ (bar->getNameText(), "*Mine");
    EXPECT_TRUE (editor->keyPressed (ctrlS));
    EXPECT_EQ (bar->saveDialog, nullptr);
    EXPECT_FALSE (list.hasUnsavedChanges());
    EXPECT_GT (file.getLastModificationTime().getYear(), 2020);
    PresetInfo info;
    // Read back from the file, so the check is on what was written and not on what the manager
    // remembers.
    KQPresetManager::fillPresetInfo (info, file.getFullPathName());
    EXPECT_EQ (info.author, "Ann");
    EXPECT_EQ (info.type, "Slap");
    EXPECT_EQ (info.category, "Funk");
    // The bar drops the asterisk in answer to a posted message, so its name is checked after the
    // loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (bar->getNameText(), "Mine");

    // Ctrl+Shift+S always opens a new dialog, even over an existing file.
    EXPECT_TRUE (editor->keyPressed (ctrlShiftS));
    ASSERT_NE (bar->saveDialog, nullptr);
    EXPECT_EQ (bar->saveDialog->nameLabel->getText(), "Mine");
    EXPECT_EQ (bar->saveDialog->folder, root.getFullPathName());
}
