// The editor's child windows as real windows under a private X server, in English and in Chinese: the
// automation window of a widget, the envelope curve editors on a settings-style panel (a point dragged with
// the real mouse), and the sample editor opened from the editor's tab, asking before it closes with unsaved
// corrections. Screenshots of each go to out/screens.
#include "core/Zev2AudioProcessor.h"
#include "core/base/Language.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/KQEnvelopeCurves.h"
#include "ui/editor/KQSampleEditor.h"
#include "ui/editor/KQSettingsPanel.h"
#include "ui/editor/SettingsPages.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQAutomationWindow.h"
#include "ui/kit/KQFonts.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it. The 1400 by 900 size is repeated where screenshots are clipped.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment ("1400x900x24"));

// Runs xdotool, then pumps messages, because the resulting X events reach the widgets only when
// this thread handles its message queue.
void xdo (const juce::StringArray& args)
{
    juce::StringArray command { "/usr/bin/xdotool" };
    command.addArray (args);
    XvfbSession::run (command);
    pumpMessages (60);
}

// Expects screen coordinates, so callers convert component positions first.
void pointerTo (juce::Point<int> screen) { xdo ({ "mousemove", juce::String (screen.x), juce::String (screen.y) }); }

/** The screen, then only the window's area of it. */
bool shoot (const juce::File& file, juce::Rectangle<int> area)
{
    if (! sharedXvfb()->screenshot (file))
        return false;
    // Cuts off what hangs over the screen edge: an area at x 1200 that is 300 wide keeps 200.
    area = area.getIntersection ({ 0, 0, 1400, 900 });
    // Crops the file in place, with a geometry such as 560x372+300+200. The +repage option drops
    // the canvas offset that a crop would otherwise leave in the picture.
    XvfbSession::run ({ "/usr/bin/convert", file.getFullPathName(), "-crop",
                        juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                            + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                        "+repage", file.getFullPathName() });
    return file.existsAsFile();
}

// The smallest widget that can own an automation window. The unnamed namespace keeps it apart from
// the Probe of the other test file.
struct Probe : KQBoundWidget
{
    Probe (KQParameterList* l, ParamId id) : KQBoundWidget (l, paramIndex (id), nullptr) {}
    void parameterChanged() override {}
};

/** The settings window's panel as the Sample and System pages show the curves. */
struct CurvePanel : WhiteComponent
{
    // Each curve is bound to a run of five parameters, 399 to 403 and 421 to 425, the same ones
    // the envelope test sets to their defaults.
    CurvePanel (juce::Component* window, ZUNParameterList& list)
        : WhiteComponent (window, false),
          adsr (nullptr, &list, 399, 403),
          ahds (nullptr, &list, 421, 425)
    {
        setName ("settings");
        for (auto* c : { (juce::Component*) &adsr, (juce::Component*) &ahds })
            addAndMakeVisible (c);
        // Comes last because setting the size calls resized, which lays out both curves.
        setSize (560, 372);
    }
    void resized() override
    {
        WhiteComponent::resized();
        // The curves end at 76 + 130 = 206 and 226 + 130 = 356, inside the height of 372. The
        // captions drawn in paint start 14 pixels above each curve.
        adsr.setBounds (24, 76, 515, 130);
        ahds.setBounds (24, 226, 515, 130);
    }
    void paint (juce::Graphics& g) override
    {
        // The base paints first so that the texts land on top of its background.
        WhiteComponent::paint (g);
        g.setColour (juce::Colour (0xff3c3c3c));
        g.setFont (getLanguageTitleFont());
        g.drawText ("ADSR / AHDS", 24, 22, 300, 24, juce::Justification::centredLeft);
        g.setFont (getLanguageFont());
        g.drawText (translateKey ("GlobalEnvelope"), 30, 62, 400, 18, juce::Justification::centredLeft);
        g.drawText (translateKey ("AutoModC"), 30, 212, 500, 18, juce::Justification::centredLeft);
    }
    KQADSRCurve adsr;
    KQAHDSCurve ahds;
};

// Builds the sample library once per process and shares it between the tests, since each language
// run would otherwise build it again.
class LibraryHome
{
public:
    static LibraryHome& get()
    {
        // Created on the first call, which comes from SetUp, and kept until the process ends.
        static LibraryHome home;
        return home;
    }
    juce::String error;

private:
    LibraryHome()
    {
        const auto folder = home.home().getChildFile ("library");
        // The settings are written only when the build succeeds. On failure the text stays in
        // error, and SetUp fails each test with it.
        if (zevlib::buildTestLibrary (folder, error))
            writeLibrarySettings (folder, true, 1, 2048);
    }
    TempHome home;
};

// Deleter for the editors the tests hold in a unique_ptr.
struct CloseEditor
{
    void operator() (Zev2AudioProcessorEditor* e) const
    {
        // The processor keeps a pointer to its active editor and must drop it before the editor is
        // deleted.
        e->getAudioProcessor()->editorBeingDeleted (e);
        delete e;
    }
};

// The parameter is the language: 1 is Chinese, 0 is English. Each test runs once for each.
class ChildWindows : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        ASSERT_TRUE (LibraryHome::get().error.isEmpty()) << LibraryHome::get().error;
        setLanguage (GetParam());
        const auto file = sourceDir().getChildFile ("core/translations").getChildFile (GetParam() == 1 ? "Translation_CN.txt" : "Translation_EN.txt");
        // JUCE takes ownership of the mappings object. The false makes the lookup of keys
        // case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));
    }
    void TearDown() override
    {
        // Handles messages left over from the test while the translations are still installed.
        pumpMessages (50);
        // The mappings are global, so they are removed to keep one test's language from reaching
        // the next.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
    // The suffix keeps the two language runs from overwriting each other's pictures.
    juce::File screen (const juce::String& name) const
    {
        return screensFolder().getChildFile (name + (GetParam() == 1 ? "_cn" : "_en") + ".png");
    }
};
} // namespace

TEST_P (ChildWindows, TheAutomationWindowOfAWidget)
{
    TempHome home;
    ZUNParameterList list { nullptr, nullptr, nullptr };
    Probe vibrato (&list, ParamId::mVibrato);
    vibrato.showAutomationWindow();
    auto* window = dynamic_cast<KQAutomationWindowV1*> (vibrato.getAutomationWindow());
    ASSERT_NE (window, nullptr);
    // A real window appears only after messages have been exchanged with the X server, so the test
    // pumps until it shows.
    ASSERT_TRUE (pumpUntil ([&] { return window->isShowing(); }));
    EXPECT_EQ (window->getContent().getTable().getLastRowSelected(), 5) << "controller 1 drives it";
    pointerTo ({ 1390, 890 });   // out of the way
    pumpMessages (400);
    // Taken before the assignment, so the picture has the opening state with row 5 selected.
    EXPECT_TRUE (shoot (screen ("automation"), window->getScreenBounds()));

    // Assign with the real mouse: controller 7's row, then the assign button.
    auto& content = window->getContent();
    auto& table = content.getTable();
    table.selectRow (11);
    pointerTo (content.getAssignButton().getScreenBounds().getCentre());
    xdo ({ "click", "1" });
    // The click travels through the X server and arrives later, so the map is polled instead of
    // being read at once.
    ASSERT_TRUE (pumpUntil ([&] { return list.ccMap[11].load() == paramIndex (ParamId::mVibrato); }));
    EXPECT_EQ (list.ccMap[5].load(), -1);
}

TEST_P (ChildWindows, TheEnvelopeCurvesOnASettingsPanel)
{
    TempHome home;
    ZUNParameterList list { nullptr, nullptr, nullptr };
    // Puts all ten parameters at their defaults before the curves are built, so the points start
    // from known places.
    for (int first : { 399, 421 })
        for (int i = first; i < first + 5; ++i)
            list.setParameter (i, list.getParameter (i)->defaultValue);
    KQWindowWhite window ("Envelope");
    CurvePanel panel (&window, list);
    // The panel lives on the stack, so the window must not own it. The true sizes the window to
    // fit the panel.
    window.setContentNonOwned (&panel, true);
    window.setTopLeftPosition (300, 200);
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (pumpUntil ([&] { return panel.isShowing(); }));

    // Hover the sample envelope's sustain point: its range and field show.
    const int sustain = panel.adsr.getSustainPoint();
    // Point centres are relative to the curve and have to be converted to screen coordinates for
    // xdotool.
    pointerTo (panel.adsr.localPointToGlobal (panel.adsr.pointCentre (sustain).toInt()));
    ASSERT_TRUE (pumpUntil ([&] { return panel.adsr.getHoveredPoint() == sustain; }));
    pumpMessages (300);
    EXPECT_TRUE (shoot (screen ("envelope"), window.getScreenBounds()));

    // Drag the modulation envelope's attack point right with the real mouse.
    const float before = list.getParameterValue (422);
    const auto grip = panel.ahds.localPointToGlobal (panel.ahds.pointCentre (1).toInt());
    pointerTo (grip);
    // Waiting for the hover makes sure that the press lands on the point and not beside it.
    ASSERT_TRUE (pumpUntil ([&] { return panel.ahds.getHoveredPoint() == 1; }));
    xdo ({ "mousedown", "1" });
    // Moves the pointer left in five steps, from 6 to 30 pixels away from the grip. The offsets
    // count from the stored start, because the point itself moves along. The button stays down, so
    // the moves arrive as a drag.
    for (int step = 1; step <= 5; ++step)
        pointerTo (grip + juce::Point<int> (-6 * step, 0));
    xdo ({ "mouseup", "1" });
    EXPECT_LT (list.getParameterValue (422), before) << "a shorter attack";

    // A right-click on the sustain point opens the automation window of its parameter.
    const auto sustainAt = panel.adsr.localPointToGlobal (panel.adsr.pointCentre (sustain).toInt());
    pointerTo (sustainAt);
    // The pointer was last on the other curve, so the hover has to be awaited again before the
    // click.
    ASSERT_TRUE (pumpUntil ([&] { return panel.adsr.getHoveredPoint() == sustain; }));
    // Button 3 is the right button in X.
    xdo ({ "click", "3" });
    auto* point = panel.adsr.getPointComponent (sustain);
    // The window does not exist until the click is handled, so the null check has to come before
    // isShowing.
    ASSERT_TRUE (pumpUntil ([&] { return point->getAutomationWindow() != nullptr && point->getAutomationWindow()->isShowing(); }));
    auto* automation = dynamic_cast<KQAutomationWindowV1*> (point->getAutomationWindow());
    ASSERT_NE (automation, nullptr);
    EXPECT_EQ (automation->getContent().getParameterName (point->getParameterIndex()), "M-Sustain DB");
    EXPECT_EQ (automation->getContent().getTable().getNumSelectedRows(), 0) << "not assigned to any source";
    // The panel is declared after the window and is destroyed first, so the window has to let go
    // of it here.
    window.clearContentComponent();
}

TEST_P (ChildWindows, TheSampleEditorFromTheEditorTab)
{
    auto processor = std::make_unique<Zev2AudioProcessor>();
    // The loading has to be finished before the editor opens, as the test goes on to count and
    // select sample rows.
    processor->waitForLoadingThread();
    // The factory is static and must be set before createEditorIfNeeded, which builds the editor
    // through it.
    Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& owner) -> juce::AudioProcessorEditor* {
        return new Zev2AudioProcessorEditor (owner);
    });
    // Declared after the processor, so even a failed assertion that leaves the test early closes
    // the editor while the processor still exists.
    std::unique_ptr<Zev2AudioProcessorEditor, CloseEditor> editor (
        dynamic_cast<Zev2AudioProcessorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    editor->getTabButton (4)->triggerClick();
    // triggerClick only posts the click, so the sample editor opens later, while messages are
    // pumped.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getOpenSampleEditor() != nullptr; }));
    auto* window = editor->getOpenSampleEditor();
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return window->isShowing(); }));
    auto& samples = window->getEditor();
    // Makes sure that rows 1 and 2, used below, exist.
    ASSERT_GT (samples.getNumRows(), 10);
    samples.getTable().selectRow (1);
    // The last false keeps row 1 selected, so both rows are selected in the picture.
    samples.getTable().selectRow (2, false, false);
    pointerTo ({ 1390, 890 });
    pumpMessages (400);
    EXPECT_TRUE (shoot (screen ("sample_editor"), window->getScreenBounds()));

    // An edit, then the tab: the window asks and stays open.
    auto* cell = samples.getCellSlider (1, KQSampleEditor::tuneColumn);
    ASSERT_NE (cell, nullptr);
    // The synchronous notification makes the edit take effect before the tab is clicked. Otherwise
    // the window could close without asking.
    cell->getEditorLabel()->setText ("12", juce::sendNotificationSync);
    editor->getTabButton (4)->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return window->getOpenQuestion() != nullptr && window->getOpenQuestion()->isShowing(); }));
    // The tab stays on as long as the window is open, although it was just clicked to close it.
    EXPECT_TRUE (editor->getTabButton (4)->getToggleState());
    EXPECT_NE (editor->getOpenSampleEditor(), nullptr);
    pumpMessages (300);
    auto* question = dynamic_cast<KQAlertWindow*> (window->getOpenQuestion());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getMessageText(), translateKey ("EditUnsavedWarning"));
    EXPECT_TRUE (shoot (screen ("sample_editor_question"), window->getScreenBounds()));

    // OK discards the question's doubt: the window goes and the tab turns off.
    pointerTo (question->getButton1()->getScreenBounds().getCentre());
    xdo ({ "click", "1" });
    // The window closes only once the real click has been handled.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getOpenSampleEditor() == nullptr; }));
    EXPECT_FALSE (editor->getTabButton (4)->getToggleState());
    // After the corrections are dropped the list no longer counts as unsaved.
    EXPECT_TRUE (processor->getParameterList().tuningSaved);

    // The editor goes first because its deleter calls the processor.
    editor.reset();
    processor.reset();
}

TEST_P (ChildWindows, TheSettingsPagesShowTheEnvelopeCurves)
{
    auto processor = std::make_unique<Zev2AudioProcessor>();
    processor->waitForLoadingThread();
    Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& owner) -> juce::AudioProcessorEditor* {
        return new Zev2AudioProcessorEditor (owner);
    });
    std::unique_ptr<Zev2AudioProcessorEditor, CloseEditor> editor (
        dynamic_cast<Zev2AudioProcessorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    editor->getTabButton (5)->triggerClick();
    // The panel is created by the posted click, so the pointer is tested for null before it is
    // used.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getSettingsPanel() != nullptr && editor->getSettingsPanel()->isShowing(); }));
    auto* window = editor->getSettingsPanel();
    pointerTo ({ 1390, 890 });

    window->showPage (KQSettingsPanelV1::Page::sample);
    // The page pointer is checked first, as it can be null until the page has been built.
    ASSERT_TRUE (pumpUntil ([&] { return window->samplePage.get() != nullptr && window->samplePage->isShowing(); }));
    auto* adsr = window->samplePage->envelope.get();
    ASSERT_NE (adsr, nullptr);
    EXPECT_TRUE (adsr->isShowing());
    // The kind tells the two curve types apart: the sample page has the adsr curve and the system
    // page the ahds one.
    EXPECT_EQ (adsr->getKind(), KQEnvelopeCurve::Kind::adsr);
    pumpMessages (400);
    EXPECT_TRUE (shoot (screen ("settings_sample_page"), window->getScreenBounds()));

    // Switches pages within the same window, so the second page is tested after the first has been
    // shown.
    window->showPage (KQSettingsPanelV1::Page::system);
    ASSERT_TRUE (pumpUntil ([&] { return window->systemPage.get() != nullptr && window->systemPage->isShowing(); }));
    auto* ahds = window->systemPage->envelope.get();
    ASSERT_NE (ahds, nullptr);
    EXPECT_TRUE (ahds->isShowing());
    EXPECT_EQ (ahds->getKind(), KQEnvelopeCurve::Kind::ahds);
    pumpMessages (400);
    EXPECT_TRUE (shoot (screen ("settings_system_page"), window->getScreenBounds()));

    editor.reset();
    processor.reset();
}

// The function turns the parameter into the end of the test name, so a failure report shows the
// language instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P (Languages, ChildWindows, ::testing::Values (0, 1),
                          [] (const auto& p) { return p.param == 1 ? std::string ("Chinese") : std::string ("English"); });
