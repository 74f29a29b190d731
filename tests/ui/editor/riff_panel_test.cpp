// The editor's Riffer page on a real processor: the page over the whole window and its sizes, the layout, the
// key table, the note inspector for each kind of note and for control points, the history entry of every
// inspector, transport and settings edit, the edges the position editors keep, the metre text, and the file
// menu's round trips (save and open, MIDI import, MIDI and WAV export) with their failures.

#include "core/Zev2AudioProcessor.h"
#include "core/ZUNParameterList.h"
#include "riffer/KQRiffer.h"
#include "riffer/RiffDocument.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/KQRiffPanel.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"

#include <gtest/gtest.h>


namespace
{
// Holds the temporary home and the test library for all cases of this program, built on the first
// get(). A failed build is kept in error, as a constructor cannot use ASSERT; SetUp checks it
// before a processor is made.
class LibraryHome
{
public:
    static LibraryHome& get()
    {
        static LibraryHome home;
        return home;
    }
    juce::String error;
    // Only forms the path; a case that writes there creates the folder itself. The home is shared,
    // so each case uses a folder name of its own.
    juce::File folder (const juce::String& name) const { return home.home().getChildFile (name); }

private:
    LibraryHome()
    {
        const auto library = home.home().getChildFile ("library");
        if (zevlib::buildTestLibrary (library, error))
            zev::test::writeLibrarySettings (library, true, 1, 2048);
    }
    zev::test::TempHome home;
};

// Runs the message loop for the given time. Button clicks made with triggerClick are posted
// messages and have no effect until this runs.
void pump (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

struct CloseEditor
{
    void operator() (Zev2AudioProcessorEditor* e) const
    {
        // Must come before the delete: the processor keeps a pointer to its active editor and
        // would hand out the deleted one on the next createEditorIfNeeded().
        e->getAudioProcessor()->editorBeingDeleted (e);
        delete e;
    }
};
using EditorPtr = std::unique_ptr<Zev2AudioProcessorEditor, CloseEditor>;

// createEditorIfNeeded() returns the editor that is already open, if there is one. The old
// EditorPtr must therefore be reset before this is called again, or two owners would delete the
// same editor.
EditorPtr openEditor (Zev2AudioProcessor& p)
{
    Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& owner) -> juce::AudioProcessorEditor* {
        return new Zev2AudioProcessorEditor (owner);
    });
    return EditorPtr (dynamic_cast<Zev2AudioProcessorEditor*> (p.createEditorIfNeeded()));
}

juce::File midiTestData (const char* name)
{
    // With the variable set, the folder "midi" next to it is used: /data/gp gives /data/midi.
    // Otherwise it is shared/testdata/midi beside the source tree. Whether the file exists is for
    // the caller to check.
    const auto gp = juce::SystemStats::getEnvironmentVariable ("ZEV_GP_TESTDATA", {});
    const auto base = gp.isNotEmpty() ? juce::File (gp).getSiblingFile ("midi")
                                      : juce::File (ZEV_SOURCE_DIR).getParentDirectory().getChildFile ("shared/testdata/midi");
    return base.getChildFile (name);
}

/** The notes of a riff as comparable values. */
std::vector<std::array<int, 5>> notesOf (const KQRiffer& riffer)
{
    // Plain numbers are copied out, so a list taken earlier stays as it was when the notes are
    // edited or replaced. Comparing two lists also compares the order of the notes.
    std::vector<std::array<int, 5>> out;
    for (const auto& n : riffer.getContent().collectNotesFromLanes (true, false, true))
        out.push_back ({ n->kind, n->begin, n->end, n->getMidiNote(), n->velocity });
    return out;
}

// Opens the riff page of a real editor on a fresh processor for each case. Questions, notices and
// file choosers are replaced by recorders, so a case drives the panel directly and then checks the
// model, the history and what the panel asked or reported.
class RiffPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (LibraryHome::get().error.isEmpty()) << LibraryHome::get().error;
        processor = std::make_unique<Zev2AudioProcessor>();
        processor->waitForLoadingThread();
        // Rate and block size are set before prepareToPlay, as a host does; the cases that play
        // need a prepared processor.
        processor->setRateAndBufferSizeDetails (48000, 512);
        processor->prepareToPlay (48000, 512);
        editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        editor->showPage (1);
        ASSERT_NE (editor->getRiffPanel(), nullptr);
        answerPanel();
        // Whatever opening the page put into the history is dropped, so position 0 is the
        // untouched riff and undoing everything ends there.
        riffer().getEditController().clearHistory();
        pump();
    }

    void TearDown() override
    {
        // The editor works on the processor and its deleter calls it, so the editor has to go
        // first.
        editor.reset();
        processor.reset();
    }

    /** Questions get the answer in `answer`; notices and chooser requests are recorded. */
    void answerPanel()
    {
        // These callbacks belong to the panel and vanish with its editor; a case that reopens the
        // editor and needs them calls this again.
        auto& p = panel();
        p.askQuestion = [this] (const juce::String&, const juce::String& message, bool yesNo, std::function<void (int)> done)
        {
            // The flag tells a Yes/No question (true) from an OK/Cancel one (false).
            questions.push_back ({ message, yesNo });
            // The answer is given before askQuestion returns, so the command that asked has
            // finished by its next line in the test.
            done (answer);
        };
        p.showNotice = [this] (const juce::String&, const juce::String& message) { notices.add (message); };
        p.chooseFile = [this] (const juce::String& title, const juce::String&, bool, std::function<void (const juce::File&)> done)
        {
            chooserTitles.add (title);
            done (chosenFile);
        };
    }

    // Valid only while an editor with a riff panel is open; after editor.reset() use riffer() and
    // edits() alone.
    KQRiffPanel& panel() { return *editor->getRiffPanel(); }
    KQRiffer& riffer() { return processor->getRiffer(); }
    RiffEditController& edits() { return riffer().getEditController(); }
    RiffViewer& viewer() { return panel().getViewer(); }

    juce::String lastEntry()
    {
        // The position counts the entries in effect, so the newest has index position - 1. At 0
        // there is none and the name is empty.
        const int at = edits().getHistoryPosition();
        return at > 0 ? edits().getTransactionName (at - 1) : juce::String();
    }

    RiffNotePtr addTone (int string, int fret, int begin, int length = 480)
    {
        edits().beginTransaction ("test notes", true);
        auto note = riffer().makeToneNote (begin, 90, string, fret);
        // The length is set before the MIDI messages are built, so that they are made from the
        // final end; the note joins the riff only after that.
        note->end = begin + length;
        note->buildMidiMessages();
        edits().addNote (note);
        return note;
    }

    void select (std::initializer_list<RiffNotePtr> notes)
    {
        auto& selection = viewer().getSelection();
        selection.clearAll();
        for (const auto& n : notes)
            selection.selectNote (true, false, n);
        // The selection is changed here without the mouse, so the inspector is brought up to date
        // by hand before a case reads its controls.
        panel().updateInspector (true, false);
    }

    std::unique_ptr<Zev2AudioProcessor> processor;
    EditorPtr editor;
    // 1 accepts (OK or Yes) and 0 declines; set it before the action that asks.
    int answer = 1;
    std::vector<std::pair<juce::String, bool>> questions;
    juce::StringArray notices, chooserTitles;
    juce::File chosenFile;
};
} // namespace

//==============================================================================
TEST_F (RiffPanelTest, TheRiffTabCoversTheWindowAtTheStoredSizeAndLeavingItRestores1280x640)
{
    // The settings belong to the processor's parameter list, so this reference stays valid when
    // the editor is closed and opened again below.
    auto& ui = processor->getParameterList().uiSettings;
    EXPECT_EQ (editor->getWidth(), ui.riffPanelWidth);
    EXPECT_EQ (editor->getHeight(), ui.riffPanelHeight);
    EXPECT_EQ (panel().getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (editor->getCornerResizer()->isVisible());
    EXPECT_FALSE (editor->getInstrumentView()->isVisible());
    // The tab buttons stay in front of the whole-window page.
    EXPECT_GT (editor->getIndexOfChildComponent (editor->getTabButton (0)), editor->getIndexOfChildComponent (&panel()));

    // Resizing on the riff page writes the new size into the settings, which is where returning to
    // the page and a reopened editor get it from.
    editor->setSize (1400, 800);
    EXPECT_EQ (ui.riffPanelWidth, 1400);
    EXPECT_EQ (ui.riffPanelHeight, 800);
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 1400, 800));

    editor->showPage (0);
    // The other pages have a fixed size. Going there must not overwrite the stored riff size, or
    // the return to 1400 x 800 below would fail.
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_FALSE (panel().isVisible());
    EXPECT_FALSE (editor->getCornerResizer()->isVisible());
    EXPECT_TRUE (editor->getInstrumentView()->isVisible());

    editor->showPage (1);
    EXPECT_EQ (editor->getBounds().getWidth(), 1400);
    EXPECT_EQ (editor->getBounds().getHeight(), 800);
    // A reopened editor starts on the riff page at that size.
    editor.reset();
    editor = openEditor (*processor);
    EXPECT_EQ (editor->getCurrentPageName(), "riff");
    EXPECT_EQ (editor->getWidth(), 1400);
    EXPECT_EQ (editor->getHeight(), 800);
}

TEST_F (RiffPanelTest, ViewButtonsSetTheMinimumHeightAndLeavingFullSizeRestores1280x748)
{
    auto& ui = processor->getParameterList().uiSettings;
    auto& p = panel();
    editor->setSize (1280, 748);
    ASSERT_TRUE (p.showTopPaneBtn->getToggleState());
    // Showing the controller lane raises the minimum height by 164, from 748 to 912, and the
    // window, at 748, has to grow with it.
    p.showCCBtn->triggerClick();
    pump();
    EXPECT_TRUE (ui.riffControllerLanesVisible);
    EXPECT_EQ (editor->getHeight(), 912);
    EXPECT_EQ (editor->getConstrainer().getMinimumHeight(), 912);

    // Hiding the top pane gives back the same 164: 912 - 164 = 748, with the controller lane still
    // shown.
    p.showTopPaneBtn->triggerClick();
    pump();
    EXPECT_FALSE (ui.riffTopPaneVisible);
    EXPECT_EQ (editor->getConstrainer().getMinimumHeight(), 748);

    // With the right pane shown the button sits 190 from the right edge, without it 30, so the
    // pane takes 160.
    p.showRightPaneBtn->triggerClick();
    pump();
    EXPECT_EQ (p.autoScrollButton->getX(), p.getWidth() - 190);

    // Full size and back: 1280 x 748, top pane on, right pane and controller lane off.
    p.fullsizeBtn->triggerClick();
    pump();
    EXPECT_EQ (editor->getBounds().getWidth(), p.getFullSize().getWidth());
    EXPECT_TRUE (p.fullsizeBtn->getToggleState());
    EXPECT_TRUE (ui.riffFullSize);
    // The second click does not bring back the panes as they were before full size; it sets a
    // fixed state, whatever was chosen earlier.
    p.fullsizeBtn->triggerClick();
    pump();
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 748);
    EXPECT_TRUE (ui.riffTopPaneVisible);
    EXPECT_FALSE (ui.riffRightPaneVisible);
    EXPECT_FALSE (ui.riffControllerLanesVisible);
    // Without a screen larger than the page, 1280 x 748 is the full size itself.
    EXPECT_EQ (p.fullsizeBtn->getToggleState(), p.getFullSize() == juce::Rectangle<int> (0, 0, 1280, 748));
    EXPECT_EQ (p.autoScrollButton->getX(), p.getWidth() - 30);

    // The theme button switches only the viewer's colours.
    const int dark = viewer().getDarkMode();
    p.themeBtn->triggerClick();
    pump();
    EXPECT_NE (viewer().getDarkMode(), dark);
    EXPECT_EQ (ui.riffInDark, viewer().getDarkMode() == 1);
}

TEST_F (RiffPanelTest, TheBottomRowStartsFromTheWidth)
{
    auto& p = panel();
    struct Case
    {
        int width, fileX;
    };
    // The row is centred: the file button starts at half the width minus 524. That gives 640 - 524
    // = 116 and 800 - 524 = 276. At 1000 it is 500 - 524 = -24, so a narrow page pushes the row
    // past the left edge instead of squeezing it.
    for (const auto c : { Case { 1280, 116 }, Case { 1600, 276 }, Case { 1000, -24 } })
    {
        // The panel is resized on its own, so the size limits of the editor window play no part.
        p.setSize (c.width, 748);
        EXPECT_EQ (p.fileButton->getX(), c.fileX) << c.width;
        EXPECT_EQ (p.toolButtons[0]->getX(), c.fileX + 119);
        // Everything to the right of the tool buttons is placed from the sixth one, so these
        // offsets hold at any width.
        const int t = p.toolButtons[5]->getX();
        EXPECT_EQ (p.playButton->getBounds(), juce::Rectangle<int> (t + 346, 748 - 38, 26, 26));
        EXPECT_EQ (p.quantizeBox->getBounds(), juce::Rectangle<int> (t + 704, 748 - 38, 80, 26));
        EXPECT_EQ (p.keyBox->getBounds(), juce::Rectangle<int> (c.width - 70, 57, 60, 26));
        EXPECT_EQ (p.fullsizeBtn->getX(), c.width - 36);
        EXPECT_EQ (p.riffViewMode->getX(), c.width - 216);
        // The viewer starts 90 from the top and stops 50 above the bottom, which leaves room for
        // the row of buttons: 748 - 90 - 50 = 608.
        EXPECT_EQ (p.getViewer().getBounds(), juce::Rectangle<int> (0, 90, c.width, 748 - 140));
    }
}

TEST_F (RiffPanelTest, TheKeyTable)
{
    auto& p = panel();
    const auto note = addTone (1, 3, 0);
    select ({ note });
    // addTone gives velocity 90, so a 50 found later can only come from this slider.
    p.insertVelocitySlider->setValue (50, juce::sendNotificationSync);
    using K = juce::KeyPress;
    const auto ctrlShift = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);

    // F toggles following at once.
    const bool follow = p.isAutoScrollOn();
    EXPECT_TRUE (p.keyPressed (K ('f')));
    EXPECT_NE (p.isAutoScrollOn(), follow);
    EXPECT_EQ (p.autoScrollButton->getToggleState(), p.isAutoScrollOn());

    // Shift+V fixes the selected velocities; V alone is the viewer's.
    EXPECT_TRUE (p.keyPressed (K ('V', juce::ModifierKeys::shiftModifier, 'V')));
    pump (50);
    EXPECT_EQ (note->velocity, 50);
    EXPECT_EQ (lastEntry(), "Change Notes' Velocity");

    // J clicks the snap button.
    const bool snap = riffer().snapToGrid;
    p.keyPressed (K ('j'));
    pump (50);
    EXPECT_NE (riffer().snapToGrid, snap);

    // Ctrl+N alone reaches the viewer; Ctrl+Shift+N starts a new riff (modified: the OK/Cancel question).
    const int entries = edits().getHistoryPosition();
    p.keyPressed (K ('n', juce::ModifierKeys::ctrlModifier, 'n'));
    EXPECT_EQ (edits().getHistoryPosition(), entries);
    // Declining keeps the riff and its history; the same keys with the answer 1 then clear it.
    answer = 0;
    EXPECT_TRUE (p.keyPressed (K ('N', ctrlShift, 'N')));
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_FALSE (questions[0].second);
    EXPECT_EQ (edits().getHistoryPosition(), entries);
    answer = 1;
    p.keyPressed (K ('N', ctrlShift, 'N'));
    // Starting a new riff is itself a history entry, so it can be undone like an edit.
    EXPECT_EQ (lastEntry(), "New Riff");
    EXPECT_TRUE (notesOf (riffer()).empty());

    // Space clicks play.
    EXPECT_TRUE (p.keyPressed (K (K::spaceKey)));
    pump (50);
    EXPECT_TRUE (p.isRiffPlaying());
    // Playing is seen twice: in the panel's own state and in the processor's parameter, which is
    // on above 0.5.
    EXPECT_GT (processor->getParameterList().getParameterValue (paramIndex (ParamId::rPlayToggle)), 0.5f);
}

TEST_F (RiffPanelTest, TheInspectorShowsWhatEachKindOfNoteHas)
{
    auto& p = panel();
    const auto visible = [] (juce::Component* c) { return c->isVisible(); };

    const auto tone = addTone (2, 4, 0);
    select ({ tone });
    EXPECT_FALSE (p.titleLabel->isVisible());
    // The casts give all pointers one type, which the braced list needs.
    for (juce::Component* c : { (juce::Component*) p.noteBeginEditor.get(), (juce::Component*) p.noteEndEditor.get(),
                                (juce::Component*) p.pitchBox.get(), (juce::Component*) p.stringBox.get(),
                                (juce::Component*) p.offVelocitySlider.get(), (juce::Component*) p.articulationBox.get(),
                                (juce::Component*) p.slideOutBox.get(), (juce::Component*) p.velocitySlider.get() })
        EXPECT_TRUE (visible (c)) << c->getName();
    EXPECT_FALSE (p.fxArticulationBox->isVisible());
    EXPECT_FALSE (p.legatoTypeBox->isVisible());
    EXPECT_FALSE (p.curveTypeBox->isVisible());
    EXPECT_EQ (p.noteEndEditor->getValue(), 480);
    // The box counts from the other end than the model: item id = 4 - string, so string 0 is item
    // "4" and string 3 is item "1".
    EXPECT_EQ (p.stringBox->getSelectedId(), 2);          // item "2": string 2
    EXPECT_EQ (p.pitchBox->getNumItems(), 23);            // frets 0..22
    EXPECT_EQ (p.pitchBox->getSelectedItemIndex(), 4);
    EXPECT_EQ (juce::roundToInt (p.velocitySlider->getValue()), 90);
    EXPECT_EQ (p.stringBox->getX(), p.stringIcon->getRight() + 1);

    edits().beginTransaction ("test", true);
    const auto legato = edits().addNewNote (kRiffLegatoLane, 960);
    ASSERT_NE (legato, nullptr);
    select ({ legato });
    EXPECT_TRUE (p.legatoTypeBox->isVisible());
    // The legato box takes its own place after the velocity slider, while the controls that only a
    // tone note has are hidden.
    EXPECT_EQ (p.legatoTypeBox->getX(), p.velocitySlider->getRight() + 10);
    for (juce::Component* c : { (juce::Component*) p.pitchBox.get(), (juce::Component*) p.stringBox.get(),
                                (juce::Component*) p.offVelocitySlider.get(), (juce::Component*) p.articulationBox.get() })
        EXPECT_FALSE (visible (c));

    const auto fx = edits().addNewNote (kRiffFxLane, 1440);
    ASSERT_NE (fx, nullptr);
    select ({ fx });
    EXPECT_TRUE (p.fxArticulationBox->isVisible());
    // The effect list uses the place of the off-velocity control, which such a note does not show;
    // both visible at once would overlap.
    EXPECT_EQ (p.fxArticulationBox->getX(), p.offVelocityIcon->getX());
    EXPECT_FALSE (p.offVelocitySlider->isVisible());
    EXPECT_FALSE (p.legatoTypeBox->isVisible());

    // Natural harmonics: the pitch list of 40 notes and the strings that can sound the pitch.
    struct Harmonic
    {
        int pitchIndex;
        std::array<bool, 4> enabledIds;   // items "1".."4"
    };
    // Pitch index 14 can be played on items "3" and "4", that is strings 1 and 0; index 20 only on
    // item "4", string 0.
    for (const auto h : { Harmonic { 14, { false, false, true, true } }, Harmonic { 20, { false, false, false, true } } })
    {
        edits().beginTransaction ("test", true);
        const auto n = riffer().makeToneNote (3000, 90, 0, 0);
        n->end = 3480;
        // A harmonic is chosen by its index in the pitch list and not by a fret, so the index is
        // set directly, before the messages are built.
        n->pitchIndex = (std::int16_t) h.pitchIndex;
        asToneNote (n.get())->articulation = 2;
        n->buildMidiMessages();
        edits().addNote (n);
        select ({ n });
        EXPECT_EQ (p.pitchBox->getNumItems(), 40);
        EXPECT_EQ (p.pitchBox->getSelectedItemIndex(), h.pitchIndex);
        // The list keeps entries that cannot be chosen, so that an item's place still equals its
        // pitch index; they are only disabled.
        EXPECT_FALSE (p.pitchBox->isItemEnabled (2));
        EXPECT_TRUE (p.pitchBox->isItemEnabled (3));
        for (int id = 1; id <= 4; ++id)
            EXPECT_EQ (p.stringBox->isItemEnabled (id), h.enabledIds[(size_t) id - 1]) << h.pitchIndex << " item " << id;
        EXPECT_FALSE (p.slideOutBox->isEnabled());
    }

    // Nothing selected: the title and no inspector control.
    select ({});
    EXPECT_TRUE (p.titleLabel->isVisible());
    EXPECT_FALSE (p.noteBeginEditor->isVisible());
    EXPECT_FALSE (p.pointPositionEditor->isVisible());
}

TEST_F (RiffPanelTest, TheInspectorShowsAControlPointButNeverOneOfTheVelocityLane)
{
    auto& p = panel();
    edits().beginTransaction ("test", true);
    const int lane = viewer().getControllerLane();
    auto& selection = viewer().getSelection();
    // A viewer that shows no controller lane gives a negative number; then only the velocity part
    // below is checked.
    if (lane >= 0)
    {
        const auto point = riffer().makeControlPoint (lane, 600, 64.0f, 1);
        edits().addCCPoint (lane, point);
        selection.getPointList (lane).add (point);
        // With a point and no note selected, the inspector swaps the note controls for the point's
        // position, value and curve.
        p.updateInspector (false, false);
        EXPECT_TRUE (p.pointPositionEditor->isVisible());
        EXPECT_EQ (p.pointPositionEditor->getValue(), 600);
        EXPECT_EQ (p.curveTypeBox->getSelectedItemIndex(), 1);
        EXPECT_EQ (p.laneBox->getSelectedItemIndex(), lane);
        EXPECT_FALSE (p.laneBox->isEnabled());
        EXPECT_EQ (juce::roundToInt (p.pointValueSlider->getValue()), 64);
        EXPECT_FALSE (p.noteBeginEditor->isVisible());

        p.curveTypeBox->setSelectedItemIndex (0, juce::sendNotificationSync);
        EXPECT_EQ (point->curveType, 0);
        EXPECT_EQ (lastEntry(), "Change " + getControllerLaneName (lane) + " CC Curve Type");
        // Cleared so that the velocity point below is the only selected one and cannot be hidden
        // behind this one.
        selection.clearControlPoints();
    }
    // Lane -1 is the velocity lane. The point goes into the selection alone, not into the riff,
    // which is enough to see that the inspector ignores it.
    const auto velocityPoint = riffer().makeControlPoint (-1, 100, 30.0f, 0);
    selection.getPointList (-1).add (velocityPoint);
    p.updateInspector (false, false);
    EXPECT_FALSE (p.pointPositionEditor->isVisible());
}

TEST_F (RiffPanelTest, EveryEditNamesItsHistoryEntry)
{
    auto& p = panel();
    const auto a = addTone (1, 5, 0);
    const auto b = addTone (2, 5, 960);
    select ({ a, b });
    // Imitates a mouse drag. The component that holds the slider is its listener and is told of
    // the start and the end by hand, because setValue alone reports only the change in between.
    const auto drag = [] (juce::Slider& s, double value)
    {
        auto* l = dynamic_cast<juce::Slider::Listener*> (s.getParentComponent());
        l->sliderDragStarted (&s);
        s.setValue (value, juce::sendNotificationSync);
        l->sliderDragEnded (&s);
    };
    struct Case
    {
        const char* entry;
        std::function<void()> edit;
    };
    // The cases run in this order on the same two notes, each starting from what the one before
    // left. Every value must differ from the current one, or no entry would be made.
    const Case cases[] = {
        { "Change Note's Pitch", [&] { p.pitchBox->setSelectedItemIndex (7, juce::sendNotificationSync); } },
        { "Change Note Velocity", [&] { drag (*p.velocitySlider, 70); } },
        { "Change Note Off-Velocity", [&] { drag (*p.offVelocitySlider, 20); } },
        { "Change Notes Articulation", [&] { p.articulationBox->setSelectedItemIndex (1, juce::sendNotificationSync); } },
        { "Change Note's Legato Type", [&] { p.slideOutBox->setSelectedItemIndex (1, juce::sendNotificationSync); } },
        { "Change Notes' Velocity", [&] { p.fixVelocityButton->triggerClick(); pump (30); } },
        { "Move Notes", [&] { p.noteBeginEditor->stepField (NotePositionEditor::beatField, 1); } },
        { "Change Note's End", [&] { p.noteEndEditor->stepField (NotePositionEditor::sixteenthField, 1); } },
        { "Change Note's String", [&] { p.stringBox->setSelectedId (2, juce::sendNotificationSync); } },
        { "Update Note", [&] { p.actionListenerCallback ("0:7"); } },
        { "Change Riffer's Tempo", [&] { drag (*p.tempoSlider, 100); } },
        { "Change Number Of Bars", [&] { p.measuresSlider->setValue (12, juce::sendNotificationSync); } },
        { "Change Timesignature to 7/8", [&] { p.timeSignatureLabel->setText ("7/8", juce::sendNotificationSync); } },
        { "Change Sync State to true", [&] { p.syncButton->triggerClick(); pump (30); } },
        { "Change Key", [&] { answer = 0; p.keyBox->setSelectedItemIndex (3, juce::sendNotificationSync); } },
        { "Transpose Key", [&] { answer = 1; p.keyBox->setSelectedItemIndex (5, juce::sendNotificationSync); } },
    };
    // Exactly one more entry each time: none would mean a lost edit, two would make the user undo
    // twice for one action.
    for (const auto& c : cases)
    {
        const int before = edits().getHistoryPosition();
        c.edit();
        EXPECT_EQ (edits().getHistoryPosition(), before + 1) << c.entry;
        EXPECT_EQ (lastEntry(), c.entry);
    }

    // Settings without history: loop, snap, grid, metronome.
    const int before = edits().getHistoryPosition();
    p.snapButton->triggerClick();
    p.loopButton->triggerClick();
    p.metronomeButton->triggerClick();
    pump (30);
    p.quantizeBox->setSelectedItemIndex (2, juce::sendNotificationSync);
    // These settings still change the riffer, as the grid index shows, but undo does not touch
    // them.
    EXPECT_EQ (edits().getHistoryPosition(), before);
    EXPECT_EQ (riffer().getQuantizeIndex(), 2);

    // Undo takes every entry back, the panel following through getRiffPanel.
    while (edits().undo())
        ;
    // SetUp cleared the history, so undoing to its start restores the defaults: 4/4, key 0 and
    // tempo 120.
    EXPECT_EQ (riffer().getTimeSignatureText(), "4/4");
    EXPECT_EQ (riffer().getContent().keyIndex, 0);
    EXPECT_EQ (p.timeSignatureLabel->getText(), "4/4");
    EXPECT_EQ (juce::roundToInt (p.tempoSlider->getValue()), 120);
    // Compared with the model instead of a fixed number, as only the agreement of panel and riff
    // matters here.
    EXPECT_EQ (juce::roundToInt (p.measuresSlider->getValue()), riffer().getContent().measures);
}

TEST_F (RiffPanelTest, TheStringBoxMovesTheFreeNotesAndRefusesMovesOffTheStrings)
{
    auto& p = panel();
    const auto low = addTone (1, 5, 0);
    const auto high = addTone (2, 5, 480);
    select ({ low, high });
    // The first note goes from string 1 to 0 and the other moves by the same step, from 2 to 1, so
    // the shape of the selection is kept.
    p.stringBox->setSelectedId (4, juce::sendNotificationSync);   // "4": string 0
    EXPECT_EQ (low->string, 0);
    EXPECT_EQ (high->string, 1);
    EXPECT_TRUE (notices.isEmpty());

    // From string 0 and 1 to "1" (string 3) would put the second note on a fifth string.
    select ({ low, high });
    p.stringBox->setSelectedId (1, juce::sendNotificationSync);
    // The step would be +3, and 1 + 3 = 4 lies past string 3. The move is refused as a whole: the
    // first note could have gone to string 3 but stays too.
    EXPECT_EQ (low->string, 0);
    EXPECT_EQ (high->string, 1);
    EXPECT_EQ (notices.size(), 1);
}

TEST_F (RiffPanelTest, NoteEndsKeepATickAndGrowTheRiffUpTo256Measures)
{
    auto& p = panel();
    const auto longNote = addTone (1, 5, 0, 100);
    const auto shortNote = addTone (2, 5, 200, 50);
    select ({ longNote, shortNote });
    // Asks for end 20, a step of -80. The short note runs from 200 to 250 and must keep one tick,
    // so its end can go down to 201, a step of only -49. The same step gives the long note 100 -
    // 49 = 51, which is also the value returned to the editor.
    EXPECT_EQ (p.onNoteEndEdited (100 - 80), 51);
    EXPECT_EQ (longNote->end, 51);
    EXPECT_EQ (shortNote->end, 201);

    // Past the last measure the riff grows to the end's measure + 1.
    select ({ longNote });
    const int measure = riffer().getTicksPerMeasure();
    edits().setMeasureCount (4);
    // Six full measures and 10 ticks end inside the seventh measure, so the riff grows from 4 to
    // 7.
    p.onNoteEndEdited (6 * measure + 10);
    EXPECT_EQ (longNote->end, 6 * measure + 10);
    EXPECT_EQ (riffer().getContent().measures, 7);
    // Never past 256 measures.
    p.onNoteEndEdited (400 * measure);
    EXPECT_EQ (longNote->end, 256 * measure);
    EXPECT_EQ (riffer().getContent().measures, 256);
}

TEST_F (RiffPanelTest, PositionEditorsStopWhereTheSelectionWouldLeaveTheRiff)
{
    auto& p = panel();
    const auto note = addTone (1, 5, 200, 100);
    select ({ note });
    // The lane on show is used if there is one, otherwise lane 1; the point is selected by hand,
    // so it need not be visible.
    const int lane = viewer().getControllerLane() >= 0 ? viewer().getControllerLane() : 1;
    const auto point = riffer().makeControlPoint (lane, 100, 10.0f, 0);
    edits().addCCPoint (lane, point);
    viewer().getSelection().getPointList (lane).add (point);

    // Begin 0 would be a step of -200 and put the point, at tick 100, at -100. The step is cut to
    // -100: the point lands on 0 and the note on 100.
    EXPECT_EQ (p.onNoteBeginEdited (0), 100);
    EXPECT_EQ (note->begin, 100);
    EXPECT_EQ (point->tick, 0);
    // The entry is named after what moved: here points went along with the notes, which plain
    // "Move Notes" does not cover.
    EXPECT_EQ (lastEntry(), "Move Notes & CC");

    // Late in the riff: the note's end stops at the riff's end.
    const int length = riffer().getRiffLengthTicks();
    // The note is 100 long, so beginning one tick before the riff's end would carry it 99 ticks
    // past it; the whole move is shortened instead of the note.
    p.onNoteBeginEdited (length - 1);
    EXPECT_EQ (note->end, length);
    EXPECT_LE (point->tick, length);
}

TEST_F (RiffPanelTest, TheMetreTextIsCheckedAsTheModelChecksIt)
{
    auto& p = panel();
    // Covers unsuitable lower numbers, zero on either side, numbers that are too large, and text
    // with a part missing.
    for (const char* refused : { "3/3", "3/1", "0/4", "4/0", "200/4", "4/256", "7", "/8" })
    {
        const int before = edits().getHistoryPosition();
        p.timeSignatureLabel->setText (refused, juce::sendNotificationSync);
        EXPECT_EQ (edits().getHistoryPosition(), before) << refused;
        // A refused text must not stay in the label, or it would show a metre the riff does not
        // have.
        EXPECT_EQ (p.timeSignatureLabel->getText(), "4/4") << refused;
    }
    const int before = edits().getHistoryPosition();
    // Entering the metre that is already set is no edit and leaves no entry to undo.
    p.timeSignatureLabel->setText ("4/4", juce::sendNotificationSync);
    EXPECT_EQ (edits().getHistoryPosition(), before);
    p.timeSignatureLabel->setText ("12/16", juce::sendNotificationSync);
    EXPECT_EQ (riffer().getTimeSignatureText(), "12/16");
}

TEST_F (RiffPanelTest, ATempoDragIsOneEntryAndItsUndoShowsTheOldTempo)
{
    auto& p = panel();
    auto& s = *p.tempoSlider;
    const int before = edits().getHistoryPosition();
    // The panel is called as the slider's listener; everything between start and end belongs to
    // one drag.
    p.sliderDragStarted (&s);
    for (double v : { 122.0, 126.0, 130.0, 124.0 })
        s.setValue (v, juce::sendNotificationSync);
    p.sliderDragEnded (&s);
    EXPECT_EQ (edits().getHistoryPosition(), before + 1);
    EXPECT_FLOAT_EQ (riffer().getContent().tempo, 124.0f);
    // The player keeps its own copy of the tempo in an atomic, so the change has to reach it as
    // well as the riff.
    EXPECT_FLOAT_EQ (riffer().getPlayer().clock.tempo.load(), 124.0f);
    // One undo goes back to 120, the tempo before the drag, and not to 130, the value before the
    // last step.
    edits().undo();
    EXPECT_FLOAT_EQ (riffer().getContent().tempo, 120.0f);
    EXPECT_EQ (juce::roundToInt (s.getValue()), 120);
}

TEST_F (RiffPanelTest, LoopOnWithAnEmptyRangeLoopsTheWholeRiff)
{
    auto& p = panel();
    auto& content = riffer().getContent();
    // Start equal to end is an empty range, which could not be looped; turning the loop on has to
    // replace it.
    content.loopStart = content.loopEnd = 0;
    p.loopButton->triggerClick();
    pump (30);
    EXPECT_TRUE (content.loopEnabled);
    EXPECT_EQ (content.loopEnd, riffer().getRiffLengthTicks());
    EXPECT_EQ (viewer().getLoopRange().end, riffer().getRiffLengthTicks());
    // Both this click and the next are only posted and run in the pump below, off and then on. The
    // range is set by then, and as it is not empty it must be kept.
    p.loopButton->triggerClick();
    riffer().setLoopRange (480, 960);
    p.loopButton->triggerClick();
    pump (30);
    EXPECT_EQ (content.loopStart, 480);
    EXPECT_EQ (content.loopEnd, 960);
}

TEST_F (RiffPanelTest, SavingAndOpeningARiffRoundTrips)
{
    auto& p = panel();
    addTone (1, 5, 0);
    addTone (2, 7, 480);
    // Taken before the first save, to tell the two-note riff from the three-note one saved later.
    const auto notes = notesOf (riffer());
    pump();
    EXPECT_TRUE (p.titleLabel->getText().endsWith ("*"));

    // Never saved: Save asks for a file first.
    const auto folder = LibraryHome::get().folder ("riffs");
    folder.createDirectory();
    // Chosen without an extension; the panel adds .briff itself, as the file name checked below
    // shows.
    chosenFile = folder.getChildFile ("line");
    p.performFileMenuCommand (3);
    ASSERT_EQ (chooserTitles.size(), 1);
    const auto file = folder.getChildFile ("line.briff");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (riffer().getContent().isClean());
    EXPECT_EQ (p.titleLabel->getText(), "line");

    // Save again writes in place without asking.
    addTone (0, 3, 1440);
    p.performFileMenuCommand (3);
    // Still the single request of the first save: the riff now has a file, so the chooser was not
    // asked again.
    EXPECT_EQ (chooserTitles.size(), 1);
    EXPECT_FALSE (p.titleLabel->getText().endsWith ("*"));
    const auto saved = notesOf (riffer());

    // A new riff, then the file opened through the menu.
    p.performFileMenuCommand (1);
    EXPECT_TRUE (notesOf (riffer()).empty());
    chosenFile = file;
    p.performFileMenuCommand (2);
    // The file must hold the second save, with the note on string 0, and not the two notes of the
    // first.
    EXPECT_EQ (notesOf (riffer()), saved);
    EXPECT_NE (notesOf (riffer()), notes);
    EXPECT_EQ (riffer().getContent().name, "line");
    EXPECT_EQ (p.titleLabel->getText(), "line");
    EXPECT_TRUE (notices.isEmpty()) << notices.joinIntoString ("; ");
}

TEST_F (RiffPanelTest, WithoutChoosersTheMenuOpensTheRiffBrowserAndTheSaveWindow)
{
    auto& p = panel();
    // With no chooser set the panel uses its own windows, which the other cases avoid.
    p.chooseFile = nullptr;
    addTone (1, 5, 0);
    p.performFileMenuCommand (2);
    ASSERT_NE (p.getLoadWindow(), nullptr);
    p.performFileMenuCommand (4);
    // This pointer is only used up to the next Save As, which replaces the window; the checks
    // after that fetch the new one.
    auto* first = p.getSaveWindow();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isCurrentlyModal());
    // A second Save As replaces the open window.
    p.performFileMenuCommand (4);
    auto* window = p.getSaveWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_EQ (window->nameLabel->getText(), riffer().getContent().name);
    // Closed without a save: the riff stays unsaved.
    window->closeButton->triggerClick();
    // A modal window closes through the message loop, so this waits for it, for at most 20 rounds
    // of 20 ms.
    for (int i = 0; i < 20 && window->isCurrentlyModal(); ++i)
        pump();
    EXPECT_FALSE (window->isCurrentlyModal());
    EXPECT_FALSE (riffer().getContent().isClean());
    EXPECT_TRUE (p.titleLabel->getText().endsWith ("*"));
    EXPECT_EQ (chooserTitles.size(), 0);
}

TEST_F (RiffPanelTest, ASaveThatCannotBeWrittenKeepsTheStarAndTheFileItHad)
{
    auto& p = panel();
    const auto folder = LibraryHome::get().folder ("kept");
    folder.createDirectory();
    addTone (1, 5, 0);
    ASSERT_TRUE (p.saveRiffAs (folder.getChildFile ("kept.briff")));
    addTone (1, 7, 960);
    // The chosen folder went away meanwhile: nothing is written, the riff stays unsaved and keeps its file.
    EXPECT_FALSE (p.saveRiffAs (folder.getChildFile ("gone/other.briff")));
    EXPECT_FALSE (riffer().getContent().isClean());
    EXPECT_TRUE (p.titleLabel->getText().endsWith ("*"));
    // The failed Save As must not take over the new name, or the next plain Save would go to a
    // file that was never written.
    EXPECT_EQ (riffer().getContent().name, "kept");
    EXPECT_EQ (notices.size(), 1);
    // Writes to kept.briff without asking, since that is still the riff's file.
    p.saveRiff();
    EXPECT_TRUE (riffer().getContent().isClean());
    EXPECT_EQ (chooserTitles.size(), 0);
}

TEST_F (RiffPanelTest, ImportingAMidiBassLineAndExportingItAsMidiAndWav)
{
    auto& p = panel();
    const auto walking = midiTestData ("walking-4-4-mscore.mid");
    if (! walking.existsAsFile())
        GTEST_SKIP() << "the MIDI test files are not beside the source tree";
    chosenFile = walking;
    p.performFileMenuCommand (5);
    EXPECT_EQ (lastEntry(), "Load New Riff From Midi");
    const auto imported = notesOf (riffer());
    ASSERT_GE (imported.size(), 10u);
    EXPECT_EQ (juce::roundToInt (p.tempoSlider->getValue()), 132);
    // The import is one undoable step, so the riff counts as changed until it is saved.
    EXPECT_EQ (p.titleLabel->getText(), "walking-4-4-mscore*");

    // MIDI out, over an existing file of the user's.
    const auto out = LibraryHome::get().folder ("exports");
    out.createDirectory();
    const auto mid = out.getChildFile ("walking.mid");
    // Text that is no MIDI data: if the export did not replace it, readFrom below would fail.
    mid.replaceWithText ("an older file");
    chosenFile = mid;
    p.performFileMenuCommand (6);
    juce::FileInputStream in (mid);
    juce::MidiFile file;
    ASSERT_TRUE (file.readFrom (in));
    int noteOns = 0;
    // Counts over all tracks, as the notes may be on any of them. JUCE does not count a note-on
    // with velocity 0, which really ends a note. At least one per imported note is required; extra
    // ones are allowed.
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            noteOns += e->message.isNoteOn() ? 1 : 0;
    EXPECT_GE (noteOns, (int) imported.size());

    // The WAV at the tempo that plays: one measure at 132 BPM is 1.818 s.
    edits().setMeasureCount (1);
    const auto wav = out.getChildFile ("walking.wav");
    chosenFile = wav;
    p.performFileMenuCommand (7);
    ASSERT_TRUE (wav.existsAsFile()) << notices.joinIntoString ("; ");
    juce::WavAudioFormat format;
    // The reader takes over the stream and deletes it; the true has the stream deleted as well
    // when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    // Four beats of 60 / 132 s each, with 10 ms of tolerance. At the default 120 BPM it would be 2
    // s, so this also shows that the imported tempo is used.
    EXPECT_NEAR ((double) reader->lengthInSamples / reader->sampleRate, 4 * 60.0 / 132.0, 0.01);
    EXPECT_TRUE (notices.isEmpty()) << notices.joinIntoString ("; ");
}

TEST_F (RiffPanelTest, AnExportThatCannotBeCopiedLeavesTheOldFile)
{
    auto& p = panel();
    addTone (1, 5, 0);
    const auto folder = LibraryHome::get().folder ("blocked-exports");
    folder.createDirectory();
    const auto target = folder.getChildFile ("mine.mid");
    target.replaceWithText ("the user's own file");
    // Where the copy would be made is taken by a folder that cannot be replaced.
    const auto blocker = folder.getChildFile ("mine.mid.part");
    blocker.createDirectory();
    // A folder with something in it is not simply removed, so the name stays taken and the copy
    // fails.
    blocker.getChildFile ("inside").replaceWithText ("x");
    EXPECT_FALSE (p.exportToChosenFile (0, target));
    // The export is first written beside the target under the .part name, so a failure at that
    // point has not touched the target yet.
    EXPECT_EQ (target.loadFileAsString(), "the user's own file");
    EXPECT_EQ (notices.size(), 1);

    // An empty riff exports nothing and says so.
    p.startNewRiff();
    // Cleared so that the count below is only the notice for the empty riff.
    notices.clear();
    EXPECT_FALSE (p.exportToChosenFile (0, folder.getChildFile ("empty.mid")));
    EXPECT_FALSE (folder.getChildFile ("empty.mid").exists());
    EXPECT_EQ (notices.size(), 1);
}

TEST_F (RiffPanelTest, NothingIsLoadedWhileTheRiffPlaysEvenAfterTheQuestion)
{
    auto& p = panel();
    const auto folder = LibraryHome::get().folder ("playing");
    folder.createDirectory();
    addTone (1, 5, 0);
    const auto file = folder.getChildFile ("one.briff");
    ASSERT_TRUE (p.saveRiffAs (file));
    addTone (1, 7, 960);   // modified: the load asks first
    const auto before = notesOf (riffer());

    p.playButton->triggerClick();
    pump (50);
    ASSERT_TRUE (p.isRiffPlaying());
    // The question is answered with yes, and still nothing may load: playing has to be checked
    // apart from the question, as an answer can come much later.
    p.loadRiffPresetWithUnsavedCheck (file.getFullPathName());
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_TRUE (questions[0].second);   // Yes / No for a riff file
    EXPECT_EQ (notesOf (riffer()), before);
    const auto walking = midiTestData ("walking-4-4-mscore.mid");
    EXPECT_FALSE (p.importChosenMidiFile (walking));
    EXPECT_EQ (notesOf (riffer()), before);
    // One notice for each refusal, the riff file and the MIDI file.
    EXPECT_EQ (notices.size(), 2);

    // The same button stops playing; after that the same file loads without trouble.
    p.playButton->triggerClick();
    pump (50);
    EXPECT_TRUE (p.loadRiffPreset (file.getFullPathName()));
    // One note, as in the file; the second was added after the save.
    EXPECT_EQ (notesOf (riffer()).size(), 1u);
}

TEST_F (RiffPanelTest, UndoAfterTheEditorClosedReachesTheModelAlone)
{
    panel().timeSignatureLabel->setText ("3/4", juce::sendNotificationSync);
    ASSERT_EQ (riffer().getTimeSignatureText(), "3/4");
    // The history lives in the riffer and outlasts the editor, so an entry made through the panel
    // must not hold on to that panel.
    editor.reset();
    // Undo looks the panel up through this function; null means that only the model is changed.
    EXPECT_EQ (getRiffPanel (processor.get()), nullptr);
    EXPECT_TRUE (edits().undo());
    EXPECT_EQ (riffer().getTimeSignatureText(), "4/4");
    editor = openEditor (*processor);
    answerPanel();
    // The new panel takes its text from the riff, so it shows the undone metre although no panel
    // was open at the time.
    EXPECT_EQ (panel().timeSignatureLabel->getText(), "4/4");
}
