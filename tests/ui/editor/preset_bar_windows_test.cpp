// The editor's global preset bar and the sample editor's set-up bar on a real processor with the test library,
// under a private X server: the set-up bar's load, save and step with its unsaved mark (a failed load or save
// keeps the mark and says so), and screenshots of both bars in English and Chinese
// (out/screens/preset_bar_*.png, sample_setup_bar_*.png).
#include "core/Zev2AudioProcessor.h"
#include "core/base/Language.h"
#include "engine/SampleDatabase.h"
#include "presets/KQPresetManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/AlertAnswers.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/KQSampleEditor.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"
#include "ui/kit/KQAlertWindow.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
// Registered during static initialisation, so gtest brings the X server up before the first test
// runs. Gtest owns the environment object from here on and deletes it itself. The screen size is
// the one shoot() clips to, so the two must change together.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment ("1400x900x24"));


bool shoot (const juce::File& file, juce::Rectangle<int> area)
{
    // The whole screen goes into the file first; the crop below then reads and overwrites the same
    // file, so no second image is left behind.
    if (! sharedXvfb()->screenshot (file))
        return false;
    // Clipping keeps the crop offsets from going negative: an area from x -140 with width 800
    // becomes x 0 with width 660.
    area = area.getIntersection ({ 0, 0, 1400, 900 });
    // A cropped PNG would otherwise remember its place on the old canvas; +repage drops that
    // offset.
    XvfbSession::run ({ "/usr/bin/convert", file.getFullPathName(), "-crop",
                        juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                            + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                        "+repage", file.getFullPathName() });
    return file.existsAsFile();
}

// Builds the test library once, on the first get(), and shares it between all cases of the
// program. A constructor cannot use the ASSERT macros, so a failed build leaves its message in
// error and each fixture's SetUp stops on it.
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
    LibraryHome()
    {
        const auto folder = home.home().getChildFile ("library");
        if (zevlib::buildTestLibrary (folder, error))
            writeLibrarySettings (folder, true, 1, 2048);
    }
    TempHome home;
};

struct CloseEditor
{
    void operator() (Zev2AudioProcessorEditor* e) const
    {
        // The processor remembers its active editor. It has to be told while the editor is still
        // alive, or it would keep a pointer to a deleted object.
        e->getAudioProcessor()->editorBeingDeleted (e);
        delete e;
    }
};

// Switches the program's language number and JUCE's translation table together. 1 takes the
// Chinese file, every other number the English one.
void useLanguage (int language)
{
    setLanguage (language);
    const auto file = sourceDir().getChildFile ("core/translations").getChildFile (language == 1 ? "Translation_CN.txt" : "Translation_EN.txt");
    // JUCE takes ownership of the table and deletes it when another is set, or when TearDown
    // passes nullptr. The false makes the keys case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));
}

// Gives each case its own processor and sample editor window on the shared library, starting with
// an empty folder and no unsaved mark. File choosers are answered at once with nextChoice, so the
// cases run without a native dialog.
class SetupBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        ASSERT_TRUE (LibraryHome::get().error.isEmpty()) << LibraryHome::get().error;
        useLanguage (0);
        processor = std::make_unique<Zev2AudioProcessor>();
        // The library loads on another thread; the status is final only once that thread has
        // ended.
        processor->waitForLoadingThread();
        ASSERT_EQ (processor->getStatusText(), "Success");
        auto& list = processor->getParameterList();
        // With no path and the saved flag set, the bar starts out showing plain "Default", which
        // the first case relies on.
        list.tunePath.clear();
        list.tuningSaved = true;
        window = std::make_unique<KQSampleEditorWindowV1> (&list, &processor->getInstrument(), &processor->getLibraryLifetime());
        window->centreWithSize (window->getWidth(), window->getHeight());
        window->addToDesktop();
        window->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window->isShowing(); }));
        auto* manager = bar().manager;
        ASSERT_NE (manager, nullptr);
        folder = juce::File (manager->getRootFolder());
        ASSERT_TRUE (folder.createDirectory());
        // The library's home is shared by the cases of the program: each starts with an empty set-up folder.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*" + extension()))
            f.deleteFile();
        // Comes after the deletions, so that the manager works from the emptied folder and not
        // from files of an earlier case.
        manager->loadRootFolder (folder.getFullPathName());
        // chooser() hands out a shared function by reference. The replacement captures this
        // fixture, so the old one is kept for TearDown to put back before the fixture is gone.
        savedChooser = SamplesComponent::chooser();
        SamplesComponent::chooser() = [this] (SamplesComponent&, bool, const juce::File&, const juce::String& pattern,
                                              std::function<void (const juce::File&)> done) {
            lastPattern = pattern;
            done (nextChoice);
        };
    }

    void TearDown() override
    {
        // Gtest runs TearDown even after a SetUp that skipped or stopped early. savedChooser is
        // then still empty and must not overwrite the chooser.
        if (savedChooser)
            SamplesComponent::chooser() = savedChooser;
        // Boxes left open by a failed case are cancelled, and the pump lets their callbacks run
        // while the window still exists.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        // The window was given pointers into the processor, so it has to go first.
        window.reset();
        processor.reset();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    SamplesComponent& bar() { return window->getEditor().getSetupBar(); }
    ZUNParameterList& list() { return processor->getParameterList(); }
    KQSampleRegion* firstRegion() { return bar().regions.empty() ? nullptr : bar().regions.front(); }
    juce::String extension() const { return "." + processor->getInstrument().getName(); }

    /** An edit as the sample editor makes one: a region's tune, and the mark. */
    void edit (int cents)
    {
        window->getEditor().setCellValue (cents, 0, KQSampleEditor::tuneColumn);
        // The name text is built from this flag, so it is cleared before the text is updated.
        list().tuningSaved = false;
        bar().updateNameText();
    }
    int editedTune() { return window->getEditor().getRows().front().region->tune(); }

    std::unique_ptr<Zev2AudioProcessor> processor;
    std::unique_ptr<KQSampleEditorWindowV1> window;
    juce::File folder;
    juce::File nextChoice;
    juce::String lastPattern;
    SamplesComponent::Chooser savedChooser;
};
} // namespace

TEST_F (SetupBar, SavesAndLoadsWithTheUnsavedMarkAndSaysWhenEitherFails)
{
    EXPECT_EQ (bar().getShownName(), "Default");
    edit (25);
    EXPECT_EQ (bar().getShownName(), "*Default");

    // A save where no file can be written: said, and the mark stays.
    nextChoice = folder.getChildFile ("missing folder").getChildFile ("Bright" + extension());
    // triggerClick only posts the click; the button acts when the message loop runs in the pump
    // below.
    bar().saveButton->triggerClick();
    pumpMessages (30);
    EXPECT_TRUE (answerBox (1).startsWith (translateKey ("SetupSaveFailed")));
    EXPECT_FALSE (list().tuningSaved);
    EXPECT_EQ (bar().getShownName(), "*Default");
    // The chooser was asked for files ending in the instrument's name, the same extension the
    // cases build their files with.
    EXPECT_EQ (lastPattern, "*" + extension());

    nextChoice = folder.getChildFile ("Bright" + extension());
    bar().saveButton->triggerClick();
    pumpMessages (30);
    ASSERT_TRUE (nextChoice.existsAsFile());
    EXPECT_TRUE (list().tuningSaved);
    EXPECT_EQ (list().tunePath, nextChoice.getFullPathName());
    EXPECT_EQ (bar().getShownName(), "Bright");

    // Edited again, then the saved file loaded back (after the question): its tune returns.
    edit (-40);
    ASSERT_EQ (editedTune(), -40);
    // Unsaved edits bring up a question before the chooser. Button 2 cancels and leaves everything
    // as it was; button 1 goes on to load nextChoice.
    bar().nameButton->triggerClick();
    EXPECT_EQ (answerBox (2), translateKey ("EditUnsavedWarning"));
    EXPECT_EQ (editedTune(), -40) << "Cancel keeps the edits";
    EXPECT_EQ (bar().getShownName(), "*Bright");
    bar().nameButton->triggerClick();
    answerBox (1);
    // 25 is the tune at the time of the save, so it can only have come from the file; the edit to
    // -40 is gone.
    EXPECT_EQ (editedTune(), 25);
    EXPECT_TRUE (list().tuningSaved);
    EXPECT_EQ (bar().getShownName(), "Bright");

    // A file the database cannot read: no load, said, mark and file in use unchanged.
    const auto broken = folder.getChildFile ("Broken" + extension());
    ASSERT_TRUE (broken.replaceWithText ("not a set-up"));
    // Called directly to check the return value, once for a file with unreadable contents and once
    // for a path that does not exist.
    EXPECT_FALSE (bar().loadSetupFile (broken.getFullPathName()));
    EXPECT_FALSE (bar().loadSetupFile (folder.getChildFile ("Gone" + extension()).getFullPathName()));
    edit (-40);
    nextChoice = broken;
    bar().nameButton->triggerClick();
    // Two boxes follow each other here: the unsaved question, then the notice that the load
    // failed.
    answerBox (1);
    EXPECT_TRUE (answerBox (1).startsWith (translateKey ("SetupLoadFailed")));
    EXPECT_FALSE (list().tuningSaved) << "a failed load keeps the mark";
    EXPECT_EQ (list().tunePath, nextChoice.getParentDirectory().getChildFile ("Bright" + extension()).getFullPathName());
    EXPECT_EQ (editedTune(), -40);
}

TEST_F (SetupBar, StepsThroughTheFolderAskingFirstWhenUnsaved)
{
    // A is saved with tune 10 and B with 20, so the tune alone tells which file a step has loaded.
    edit (10);
    ASSERT_TRUE (bar().saveSetupFile (folder.getChildFile ("A" + extension()).getFullPathName()));
    edit (20);
    ASSERT_TRUE (bar().saveSetupFile (folder.getChildFile ("B" + extension()).getFullPathName()));
    // Reloaded so that the manager knows the two new files. tunePath is B's, the last one saved,
    // which makes B the starting point.
    bar().manager->loadRootFolder (folder.getFullPathName());
    bar().manager->setCurrentPreset (list().tunePath, false);
    ASSERT_EQ (bar().manager->getCurrentPreset().name, "B");

    edit (30);
    bar().prevButton->triggerClick();
    EXPECT_EQ (answerBox (2), translateKey ("EditUnsavedWarning"));
    EXPECT_EQ (editedTune(), 30);
    EXPECT_EQ (bar().getShownName(), "*B");
    bar().prevButton->triggerClick();
    answerBox (1);
    EXPECT_EQ (editedTune(), 10);
    EXPECT_EQ (bar().getShownName(), "A");
    // A was just loaded and has no unsaved edits, so no question comes; the pump alone lets the
    // posted click run.
    bar().prevButton->triggerClick();
    pumpMessages (50);
    EXPECT_EQ (bar().getShownName(), "B") << "previous from the first wraps to the last";
    EXPECT_EQ (editedTune(), 20);
    bar().nextButton->triggerClick();
    pumpMessages (50);
    EXPECT_EQ (bar().getShownName(), "A") << "next from the last wraps to the first";

    // A file that stops loading: the step says so and nothing changes.
    ASSERT_TRUE (folder.getChildFile ("B" + extension()).replaceWithText ("broken"));
    // The step from A leads to B, whose contents were just spoiled, so A stays the set-up in use.
    bar().nextButton->triggerClick();
    EXPECT_TRUE (answerBox (1).startsWith (translateKey ("SetupLoadFailed")));
    EXPECT_EQ (bar().getShownName(), "A");
}

//==============================================================================
class BarScreens : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        ASSERT_TRUE (LibraryHome::get().error.isEmpty()) << LibraryHome::get().error;
        useLanguage (GetParam());
    }
    void TearDown() override
    {
        pumpMessages (50);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
    juce::File screen (const juce::String& name) const
    {
        return screensFolder().getChildFile (name + (GetParam() == 1 ? "_cn" : "_en") + ".png");
    }
};

TEST_P (BarScreens, TheMainPagesPresetBarAndTheSampleSetupBar)
{
    auto processor = std::make_unique<Zev2AudioProcessor>();
    processor->waitForLoadingThread();
    auto& list = processor->getParameterList();
    auto& manager = *list.getPresetManager (0);
    const juce::File root (manager.getRootFolder());
    root.getChildFile ("Walking Lines").createDirectory();
    ASSERT_TRUE (manager.saveGlobalPreset (root.getChildFile ("Walking Lines/Upright Walk.zevstate").getFullPathName(),
                                           "Ann", "Lead", "Jazz"));
    // Set by hand in place of a real riff edit; the name is expected to carry the star for it.
    list.riffModified = true;
    Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& owner) -> juce::AudioProcessorEditor* {
        return new Zev2AudioProcessorEditor (owner);
    });
    // The editor is declared after the processor, so it is destroyed first, through CloseEditor. A
    // factory result of another type gives null, which the assertion below catches.
    std::unique_ptr<Zev2AudioProcessorEditor, CloseEditor> editor (
        dynamic_cast<Zev2AudioProcessorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (60, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing(); }));
    auto* bar = editor->getPresetBar();
    ASSERT_NE (bar, nullptr);
    bar->refreshName();
    EXPECT_EQ (bar->getNameText(), "*Upright Walk");
    // The screenshot takes what is on the screen, so the window needs time to paint first.
    pumpMessages (400);
    const auto strip = bar->getScreenBounds().expanded (200, 11);
    EXPECT_TRUE (shoot (screen ("preset_bar"), strip));

    editor->getTabButton (4)->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return editor->getOpenSampleEditor() != nullptr && editor->getOpenSampleEditor()->isShowing(); }));
    auto& setup = editor->getOpenSampleEditor()->getEditor().getSetupBar();
    list.tuningSaved = false;
    setup.updateNameText();
    pumpMessages (400);
    EXPECT_TRUE (shoot (screen ("sample_setup_bar"), setup.getScreenBounds().expanded (120, 14)));
    list.tuningSaved = true;
    editor->closeSampleEditorWindow();
}

// Names the instances English and Chinese instead of 0 and 1. Gtest wants these suffixes unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Languages, BarScreens, ::testing::Values (0, 1),
                          [] (const auto& language) { return language.param == 1 ? std::string ("Chinese") : std::string ("English"); });
