// The preset bars, save dialogs and riff windows as real windows under a private X server: the name rules,
// stepping through a folder (wrapping, skipping what does not load, asking first about unsaved changes),
// saving each kind with its metadata and reading it back, the question before a preset is replaced, a failed
// save, a dialog deleted while its question is open, the riff browser's filters and its load into the riffer,
// the name buttons' painting, and screenshots of a save dialog and the riff windows in both languages.
#include "core/base/Language.h"
#include "presets/PresetFiles.h"
#include "riffer/RiffDocument.h"
#include "tables/SharedVocabulary.h"
#include "ui/kit/KQLookAndFeels.h"
#include "riffer/ZUNRiffer.h"
#include "tests/ui/kit/AlertAnswers.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tests/ui/presets/PresetBrowserFixture.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/presets/PresetBars.h"
#include "ui/presets/RiffPresetWindows.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
// Registered during static initialisation, before main runs, and owned by GoogleTest from then on.
// The 1440 by 900 screen given here is the area DialogScreens::shoot clips its crops to, so the
// two sizes have to change together.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment ("1440x900x24"));

/** Answers a box (see AlertAnswers.h) and lets the tree and manager changes it started arrive. */
juce::String answer (int button) { return answerBox (button, [] { settle(); }); }

// Counts change callbacks so a test can check that a dialog or window told its listener exactly
// once. The tests declare it ahead of the dialogs that are given its address, so it outlives them.
struct ChangeCount : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Switches both the program's language setting and JUCE's translation table, since the tests
// compare text from translateKey as well as juce::translate. 1 loads the Chinese file; other
// values load the English one.
void useLanguage (int language)
{
    setLanguage (language);
    const auto file = sourceDir().getChildFile ("core/translations")
                          .getChildFile (language == 1 ? "Translation_CN.txt" : "Translation_EN.txt");
    // JUCE takes ownership of the new mappings and deletes the previous ones, so the nullptr
    // passed in each TearDown frees this object. The false keeps key lookup case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));
}

/** A riff document as the riff browser lists it. */
juce::File writeRiff (const juce::File& file, const juce::String& type, const juce::String& timeSignature, int tempo,
                      const juce::String& author = "Ann", int rating = 0, const juce::String& key = {},
                      const juce::String& category = {})
{
    juce::XmlElement e ("Riff");
    e.setAttribute ("Version", "2.1");
    // Name, Path and Ext deliberately disagree with where the file is written. A loader that
    // trusted the document would produce "Somebody Else", while the riff loading test expects the
    // name, folder and extension of the file itself.
    e.setAttribute ("Name", "Somebody Else");
    e.setAttribute ("Path", "/nowhere/at/all");
    e.setAttribute ("Ext", ".dorev");
    e.setAttribute ("Author", author);
    e.setAttribute ("Type", type);
    e.setAttribute ("Time-Signature", timeSignature);
    e.setAttribute ("Tempo", tempo);
    e.setAttribute ("Measures", 4);
    e.setAttribute ("Rating", rating);
    // Key decides for the whole group: without it Category and Inst are left out as well, so a
    // category passed with an empty key is dropped.
    if (key.isNotEmpty())
    {
        e.setAttribute ("Key", key);
        e.setAttribute ("Category", category);
        e.setAttribute ("Inst", "ZEV");
    }
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (zev::presets::writePresetFile (e, file));
    return file;
}

// Fixture for the tests that need real windows: a preset tree, a riffer attached to its parameter
// list, a root folder for riffs and a desktop component that holds the bars.
struct Bars : public ::testing::Test
{
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        useLanguage (0);
        riffRoot = t.home.home().getChildFile ("Riffs");
        riffRoot.createDirectory();
        // The list gets a plain pointer to a member of this fixture. TearDown clears it again,
        // because riffer is declared after t and is therefore destroyed before the list.
        t.list->riffer = &riffer;
        // PresetTree::reload reads the global and reverb roots but not the riff root, so the riff
        // manager is loaded by hand here and again in the tests that add riffs.
        riffs().loadRootFolder (riffRoot.getFullPathName());
        t.reload();
        host.setBounds (100, 100, 400, 60);
        host.addToDesktop (0);
        host.setVisible (true);
    }
    // Open boxes are cancelled first and the loop is then pumped, because JUCE delivers modal
    // results through messages. Their callbacks thus run while the list and the riffer still
    // exist.
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (50);
        t.list->riffer = nullptr;
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    // Preset managers are looked up by index: 9 holds the riffs, next to 0 for global presets and
    // 4 for the reverb in PresetTree.
    KQPresetManager& riffs() { return *t.list->getPresetManager (9); }

    /** Four loadable global presets in one folder, and one file that is no preset between them. */
    void writeStepFolder()
    {
        // The names leave a gap for C, so the broken file sits between B and D and a step in
        // either direction has to pass it.
        for (const auto* n : { "A", "B", "D" })
            t.writeLoadable ("Steps/" + juce::String (n) + ".zevstate", n);
        // A failed ASSERT in a helper returns from the helper alone; the calling test would carry
        // on without the reload.
        ASSERT_TRUE (writeText (t.root.getChildFile ("Steps/C.zevstate"), "not a preset"));
        t.reload();
    }

    /** Puts a bar on screen, as its page would. */
    template <class Bar>
    Bar& show (Bar& bar)
    {
        // The host does not own the bar. Tests keep bars as locals, and a JUCE component removes
        // itself from its parent when destroyed, so the bar may go before the host does.
        host.addAndMakeVisible (bar);
        bar.setTopLeftPosition (10, 10);
        return bar;
    }
    /** A dialog on screen, as its opener shows it. */
    static void show (PresetSaveDialog& dialog)
    {
        zev::presets::showCentredOnPrimaryDisplay (dialog, false, juce::ComponentPeer::windowHasCloseButton);
    }

    // Members are destroyed in reverse order: the host window first, then the riffer, and the
    // preset tree with its parameter list and temporary home last.
    PresetTree t;
    ZUNRiffer riffer;
    juce::File riffRoot;
    juce::Component host;
};
} // namespace

//==============================================================================
TEST (PresetNames, OnlyPlainNamesAreSaved)
{
    // The problem is a translation key, and an empty one means the name is accepted. A single
    // space passes, since only the empty string counts as empty, while a dot is refused even
    // inside a name, which covers ".." too.
    const struct
    {
        const char* name;
        const char* problem;
    } cases[] = {
        { "", "EmptyNameWarning" },        { "Upright Walk", "" },         { " ", "" },
        { "Walk 2 (soft)", "" },           { "a.b", "InvalidNameWarning" }, { "..", "InvalidNameWarning" },
        { "a/b", "InvalidNameWarning" },   { "../up", "InvalidNameWarning" }, { "a\\b", "InvalidNameWarning" },
        { "c:", "InvalidNameWarning" },    { "a*", "InvalidNameWarning" },   { "why?", "InvalidNameWarning" },
        { "\"q\"", "InvalidNameWarning" }, { "<a>", "InvalidNameWarning" },  { "a|b", "InvalidNameWarning" },
        { "line\nbreak", "InvalidNameWarning" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zev::presets::presetNameProblem (juce::String::fromUTF8 (c.name)), juce::String (c.problem)) << c.name;
    // Non-ASCII names are accepted. fromUTF8 is needed because juce::String's plain char
    // constructor expects ASCII.
    EXPECT_EQ (zev::presets::presetNameProblem (juce::String::fromUTF8 ("低音 行走")), "");
}

//==============================================================================
TEST (NameButtons, TheProgressStrokeFollowsThePlayerAroundThePill)
{
    using namespace zev::presets;
    // The length is the outline of a 200 by 26 pill: two straight edges of 200 - 26 = 174 plus the
    // two round ends, a circle of diameter 26, so 348 + 81.6814 = 429.6814.
    EXPECT_FLOAT_EQ (kNameButtonOutline, 429.6814f);
    EXPECT_FLOAT_EQ (progressLengthFor (0, 7680), 0.0f);
    // Position over length scales the outline, so 3840 of 7680 gives one half. A length of 0 has
    // to give 0 instead of a division by zero.
    EXPECT_FLOAT_EQ (progressLengthFor (3840, 7680), kNameButtonOutline / 2.0f);
    EXPECT_FLOAT_EQ (progressLengthFor (100, 0), 0.0f) << "a riff without length shows nothing";

    // A change of half a pixel or more in either direction is worth a repaint: 10 to 10.4 is not,
    // 10 to 10.5 is. Reaching either end counts even when the change is smaller, as in 0.3 to 0
    // and 429.4 to the full outline; otherwise a remnant or a gap would stay on screen.
    const struct
    {
        float shown, next;
        bool repaint;
    } steps[] = { { 10.0f, 10.4f, false }, { 10.0f, 10.5f, true }, { 0.3f, 0.0f, true }, { 429.4f, 429.6814f, true },
                  { 0.0f, 0.0f, false }, { 10.0f, 9.0f, true } };
    for (const auto& s : steps)
        EXPECT_EQ (isProgressWorthDrawing (s.shown, s.next), s.repaint) << s.shown << " -> " << s.next;

    // Paints the stroke alone into a transparent image of the pill's size. Unpainted pixels have
    // no blue, so the test below can tell stroke from background by that channel.
    auto strokeAt = [] (float length) {
        juce::Image image (juce::Image::ARGB, 200, 26, true);
        juce::Graphics g (image);
        PresetMenuButton::paintProgress (g, length);
        return image;
    };
    auto blue = [] (const juce::Image& i, int x, int y) { return i.getPixelAt (x, y).getBlue() > 0x40; };

    EXPECT_FALSE (blue (strokeAt (0.0f), 100, 0)) << "nothing at the riff's start";
    // The stroke starts at the middle of the top edge and runs clockwise. Half of it is 87 along
    // the top, 40.84 round the right end and 87 back along the bottom, 214.84 in total, which ends
    // at x = 100 on the bottom edge.
    const auto half = strokeAt (kNameButtonOutline / 2.0f);
    EXPECT_TRUE (blue (half, 150, 0)) << "the top edge's right half";
    EXPECT_TRUE (blue (half, 199, 13)) << "round the right end";
    EXPECT_TRUE (blue (half, 120, 25)) << "the bottom edge to its middle";
    EXPECT_FALSE (blue (half, 80, 25)) << "not past the bottom's middle";
    EXPECT_FALSE (blue (half, 50, 0)) << "nor the top edge's left half";
    const auto whole = strokeAt (kNameButtonOutline);
    // These points lie on the left half of the top, the left end and the right half of the bottom,
    // so a stroke that stopped early or ran the other way only part of the distance would miss
    // one.
    for (auto p : { juce::Point<int> (50, 0), juce::Point<int> (0, 13), juce::Point<int> (150, 25) })
        EXPECT_TRUE (blue (whole, p.x, p.y)) << "the whole outline at the end: " << p.x << "," << p.y;
}

TEST (NameButtons, AModifiedNameTooWideKeepsItsStarVisible)
{
    ZEV_REQUIRE_XVFB();
    // Renders the button off screen and returns the last column holding a bright, mostly opaque
    // pixel, or -1 if there is none. Columns are scanned from left to right, so the last hit is
    // the rightmost. The thresholds separate the light text from the darker pill.
    auto rightmostText = [] (juce::Button& b, const juce::String& text) {
        b.setButtonText (text);
        b.setSize (200, 26);
        juce::Image image (juce::Image::ARGB, 200, 26, true);
        juce::Graphics g (image);
        b.paintEntireComponent (g, true);
        int right = -1;
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 26; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.8f && image.getPixelAt (x, y).getAlpha() > 0x80)
                    right = x;
        return right;
    };
    PresetMenuButton menu (nullptr, nullptr);
    menu.setLookAndFeel (getLookAndFeelV1());
    const juce::String longName ("A Very Long Preset Name For The Walking Bass Line");
    // The long name has to be shortened in front of its star: text reaching column 185 of 200
    // shows that the mark was drawn at the right end. The short name ends before 150, so the star
    // is not simply pinned there.
    EXPECT_GE (rightmostText (menu, longName + "*"), 185) << "the * stands at the right end";
    EXPECT_LT (rightmostText (menu, "Short*"), 150);
    PresetLoadButton load;
    load.setLookAndFeel (getLookAndFeelV1());
    EXPECT_LT (rightmostText (load, longName), 199) << "an effect name ends in an ellipsis inside the pill";
    // A component does not own its look and feel, so the shared one is detached before the buttons
    // are destroyed.
    menu.setLookAndFeel (nullptr);
    load.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (Bars, StepsThroughTheFolderWrappingAndSkippingWhatDoesNotLoad)
{
    writeStepFolder();
    GlobalPresetComponent bar (t.list.get(), nullptr);
    show (bar);
    // An index of -1 means no preset is current, which is the starting point for the first step
    // below.
    ASSERT_EQ (t.global().getCurrentIndex(), -1);

    // The argument gives the direction: false steps to the next preset, true to the previous one.
    bar.step (false);
    EXPECT_EQ (t.global().getCurrentPreset().name, "A") << "with no current preset next loads the first";
    EXPECT_EQ (bar.getNameText(), "A");
    bar.step (true);
    EXPECT_EQ (t.global().getCurrentPreset().name, "D") << "previous from the first wraps to the last";
    bar.step (false);
    EXPECT_EQ (t.global().getCurrentPreset().name, "A") << "next from the last wraps to the first";
    bar.step (false);
    EXPECT_EQ (t.global().getCurrentPreset().name, "B");

    bar.step (false);
    EXPECT_EQ (t.global().getCurrentPreset().name, "D") << "the file that does not load is skipped";
    // The skip is reported after the step has finished: D is already current when this box is
    // answered. Its text starts with the translated message and names the skipped file.
    const auto notice = answer (1);
    EXPECT_TRUE (notice.startsWith (translateKey ("PresetStepSkipped"))) << notice;
    EXPECT_TRUE (notice.contains ("C.zevstate")) << notice;
    bar.step (true);
    EXPECT_EQ (t.global().getCurrentPreset().name, "B") << "and backwards too";
    EXPECT_TRUE (answer (1).contains ("C.zevstate"));

    // A folder of nothing loadable: the name stays, every file is named.
    for (const auto* n : { "A", "B", "D" })
        ASSERT_TRUE (writeText (t.root.getChildFile ("Steps/" + juce::String (n) + ".zevstate"), "broken"));
    t.reload();
    // With B current and its neighbours broken, the step tries C, D and then A after wrapping. It
    // has to stop after one lap, leave B current and name the three files in a single notice.
    t.global().setCurrentPreset (t.path ("Steps/B.zevstate"), false);
    bar.step (false);
    EXPECT_EQ (t.global().getCurrentPreset().name, "B");
    const auto all = answer (1);
    for (const auto* n : { "A.zevstate", "C.zevstate", "D.zevstate" })
        EXPECT_TRUE (all.contains (n)) << all;
}

TEST_F (Bars, TheGlobalBarAsksBeforeUnsavedChangesAreReplacedAndTheEffectBarNever)
{
    writeStepFolder();
    GlobalPresetComponent bar (t.list.get(), nullptr);
    show (bar);
    t.global().setCurrentPreset (t.path ("Steps/A.zevstate"), false);
    // The flag is a plain field and setting it notifies nobody, so the bar is told to refresh its
    // name. A global preset carries the mark in front, as "*A"; a riff name carries it at the end.
    t.list->riffModified = true;
    bar.refreshName();
    EXPECT_EQ (bar.getNameText(), "*A");

    // The step waits for the answer: nothing is loaded while the question is open. Button 1 is OK
    // and button 2 is Cancel, and answer returns the text of the box.
    bar.step (false);
    EXPECT_EQ (answer (2), translateKey ("PresetUnsavedWarning"));
    EXPECT_EQ (t.global().getCurrentPreset().name, "A") << "Cancel keeps the preset";
    EXPECT_EQ (bar.getNameText(), "*A") << "and the mark";

    bar.step (false);
    answer (1);
    EXPECT_EQ (t.global().getCurrentPreset().name, "B");
    EXPECT_EQ (bar.getNameText(), "B") << "a loaded preset has no unsaved changes";

    // The effect bar steps at once, whatever changed.
    for (const auto* n : { "Alpha", "Beta" })
        ASSERT_TRUE (t.reverb().saveFxPreset (t.fxRoot.getChildFile (juce::String (n) + ".fxreverbstate").getFullPathName(), "Ann", "Rock"));
    // Loading B cleared the flag, so it is set again; without that, the missing question would
    // prove nothing about the effect bar.
    t.list->riffModified = true;
    PresetComponent fx (t.list.get(), 4);
    show (fx);
    fx.step (false);
    // Gives a question time to appear before its absence is checked.
    pump (100);
    EXPECT_EQ (openBox(), nullptr);
    EXPECT_EQ (fx.getNameText(), t.reverb().getCurrentPreset().name);
    t.list->riffModified = false;
}

TEST_F (Bars, TheRiffPlayButtonSendsOneToStartAndMinusOneToStop)
{
    GlobalPresetComponent bar (t.list.get(), nullptr);
    std::vector<float> sent;
    // This handler takes the place of the list's own, so it stores the value itself as well as
    // recording it. Changes to other parameters are stored but not recorded.
    t.list->setChangeHandler ([&] (int index, float value) {
        if (index == 411)
            sent.push_back (value);
        t.list->storeValue (index, value);
    });
    // Parameter 411 counts as playing above 0.5, so both 0 and -1 are stopped states from which
    // the button sends 1; from 1 it sends -1.
    for (float start : { 0.0f, -1.0f, 1.0f })
    {
        t.list->storeValue (411, start);
        sent.clear();
        bar.toggleRiffPlay();
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (sent[0], start > 0.5f ? -1.0f : 1.0f) << "from " << start;
    }
    // The handler refers to locals of this test, while the list lives until the fixture is
    // destroyed, so it is taken off before they go.
    t.list->setChangeHandler ({});
}

//==============================================================================
TEST_F (Bars, EachKindSavesWithItsMetadataAndReadsBack)
{
    ChangeCount heard;
    {
        SCOPED_TRACE ("global");
        t.list->riffModified = true;
        GlobalPresetSaveDialog dialog (&heard, t.list.get());
        EXPECT_EQ (dialog.folder, t.root.getFullPathName()) << "no current preset: the root folder";
        dialog.nameLabel->setText ("Night Walk", juce::dontSendNotification);
        dialog.authorLabel->setText ("Ann", juce::dontSendNotification);
        // Combo box ids start at 1 because JUCE reserves 0 for no selection, so id 5 is entry 4 of
        // the genres.
        dialog.categoryBox->setSelectedId (5, juce::dontSendNotification);
        dialog.typeBox->setSelectedId (2, juce::dontSendNotification);
        show (dialog);
        dialog.save();
        // Saving reports to the listener and the manager through messages, so the count and the
        // current preset are checked after these are delivered.
        settle();
        EXPECT_TRUE (dialog.saved);
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (heard.count, 1);
        EXPECT_FALSE (t.list->hasUnsavedChanges());
        // The metadata is read back from the file on disk, so the checks cover what was written
        // and not what the dialog still holds.
        PresetInfo info;
        KQPresetManager::fillPresetInfo (info, t.path ("Night Walk.zevstate"));
        EXPECT_EQ (info.author, "Ann");
        EXPECT_EQ (info.category, kPresetGenres[4]);
        EXPECT_EQ (info.type, "Rhythm");
        EXPECT_EQ (t.global().getCurrentPreset().name, "Night Walk");
    }
    {
        SCOPED_TRACE ("effect, no category");
        FXPresetSaveDialog dialog (&heard, t.list.get(), 4);
        dialog.nameLabel->setText ("Big Room", juce::dontSendNotification);
        dialog.authorLabel->setText ("Ben", juce::dontSendNotification);
        // Id 0 leaves the box with nothing selected. The effect is still saved with a category,
        // Rock, as checked below.
        dialog.categoryBox->setSelectedId (0, juce::dontSendNotification);
        show (dialog);
        dialog.save();
        settle();
        EXPECT_TRUE (dialog.saved);
        PresetInfo info;
        KQPresetManager::fillPresetInfo (info, t.fxRoot.getChildFile ("Big Room.fxreverbstate").getFullPathName());
        EXPECT_EQ (info.author, "Ben");
        EXPECT_EQ (info.category, "Rock");
        EXPECT_EQ (t.reverb().getCurrentPreset().name, "Big Room");
    }
    {
        SCOPED_TRACE ("riff");
        auto& content = riffer.getContent();
        // A riff's category and type are plain indexes, unlike the box ids above: category 2 is
        // genre 2, and type 3 shows as "Strum". The trailing star is the unsaved mark and must not
        // reach the file name.
        content.name = "Groove*";
        content.category = 2;
        content.type = 3;
        content.setClean (false, false);
        KQRiffSaveWindowV1 window (t.list.get(), content);
        EXPECT_EQ (window.nameLabel->getText(), "Groove") << "the mark is not part of the name";
        EXPECT_EQ (window.categoryBox->getText(), juce::translate (kPresetGenres[2]));
        EXPECT_EQ (window.typeBox->getText(), "Strum");
        window.authorLabel->setText ("Cy", juce::dontSendNotification);
        show (window);
        window.save();
        settle();
        EXPECT_TRUE (window.saved);
        EXPECT_TRUE (content.isClean());
        const auto file = riffRoot.getChildFile ("Groove.briff");
        ASSERT_TRUE (file.existsAsFile());
        PresetInfo info;
        KQPresetManager::fillPresetInfo (info, file.getFullPathName(), t.list->getRiffPresetFiles());
        EXPECT_EQ (info.author, "Cy");
        EXPECT_EQ (riffs().getCurrentPreset().name, "Groove");
    }
}

TEST_F (Bars, RefusedNamesWriteNothingAndAnExistingPresetIsReplacedOnlyAfterOK)
{
    GlobalPresetSaveDialog dialog (nullptr, t.list.get());
    show (dialog);
    // One dialog serves the whole list, so each refusal has to leave it open and able to take
    // another name.
    for (const auto* bad : { "", "../Outside", "a.b", "sub/dir" })
    {
        dialog.nameLabel->setText (bad, juce::dontSendNotification);
        dialog.save();
        const auto message = answer (1);
        EXPECT_EQ (message, translateKey (juce::String (bad).isEmpty() ? "EmptyNameWarning" : "InvalidNameWarning")) << bad;
        EXPECT_FALSE (dialog.saved);
        EXPECT_TRUE (dialog.isVisible());
    }
    // The recursive search covers the preset root, but "../Outside" would land beside it, so that
    // place is checked separately.
    EXPECT_EQ (t.root.findChildFiles (juce::File::findFiles, true, "*").size(), 0) << "nothing was written";
    EXPECT_FALSE (t.root.getParentDirectory().getChildFile ("Outside.zevstate").exists());

    const auto existing = t.root.getChildFile ("Kept.zevstate");
    ASSERT_TRUE (writeText (existing, "<ZUN_STATE Author=\"Old\"/>"));
    t.reload();
    dialog.nameLabel->setText ("Kept", juce::dontSendNotification);
    dialog.save();
    EXPECT_EQ (answer (2), translateKey ("FileAlreadyExisted"));
    EXPECT_EQ (existing.loadFileAsString(), "<ZUN_STATE Author=\"Old\"/>") << "Cancel writes nothing";
    EXPECT_TRUE (dialog.isVisible()) << "and leaves the dialog open";

    // The new author tells the replaced file from the old one when it is read back.
    dialog.authorLabel->setText ("New", juce::dontSendNotification);
    dialog.save();
    answer (1);
    EXPECT_TRUE (dialog.saved);
    PresetInfo info;
    KQPresetManager::fillPresetInfo (info, existing.getFullPathName());
    EXPECT_EQ (info.author, "New");
}

TEST_F (Bars, AFailedSaveSaysSoAndKeepsTheDialogAndTheRiffUnsaved)
{
    // Browse to a folder outside the preset folder: the manager refuses to write there.
    const auto outside = t.home.home().getChildFile ("Elsewhere");
    outside.createDirectory();
    // browseChooser returns a reference to a shared function, so the current one is kept and put
    // back after the block; the replacement would otherwise reach later tests and refer to a
    // folder variable that is gone.
    auto saved = PresetSaveDialog::browseChooser();
    PresetSaveDialog::browseChooser() = [&] (PresetSaveDialog&, const juce::File&, const juce::String&,
                                             std::function<void (const juce::File&)> done) {
        done (outside.getChildFile ("Escape.zevstate"));
    };
    {
        GlobalPresetSaveDialog dialog (nullptr, t.list.get());
        show (dialog);
        // The chooser above answers at once, so the folder and the name without its extension are
        // already in the dialog when browse returns.
        dialog.browse();
        EXPECT_EQ (dialog.folder, outside.getFullPathName());
        EXPECT_EQ (dialog.nameLabel->getText(), "Escape");
        EXPECT_FALSE (outside.getChildFile ("Escape.zevstate").exists()) << "a browse writes nothing";
        dialog.save();
        EXPECT_EQ (answer (1), translateKey ("Failed2SavePreset"));
        EXPECT_FALSE (dialog.saved);
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_FALSE (outside.getChildFile ("Escape.zevstate").exists());
    }
    PresetSaveDialog::browseChooser() = saved;

    // A riff whose file cannot be written (a folder stands in its place) stays unsaved, and the window stays
    // modal, answering 0 only when it is closed.
    riffRoot.getChildFile ("Blocked.briff").createDirectory();
    t.reload();
    auto& content = riffer.getContent();
    content.name = "Blocked";
    content.setClean (false, false);
    // -1 means the modal callback has not run yet. Later 0 stands for a window closed without a
    // save and 1 for a saved riff.
    int result = -1;
    auto window = std::make_unique<KQRiffSaveWindowV1> (t.list.get(), content);
    window->addToDesktop (0);
    window->setVisible (true);
    // The last argument tells JUCE not to delete the window when it is dismissed, since the
    // unique_ptr owns it.
    window->enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);
    window->save();
    EXPECT_EQ (answer (1), translateKey ("FileAlreadyExisted"));
    EXPECT_EQ (answer (1), translateKey ("Failed2SavePreset"));
    EXPECT_FALSE (content.isClean()) << "a failed save leaves the riff unsaved";
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_EQ (result, -1);
    window->closeButton->triggerClick();
    // Both the click and the end of the modal state arrive as messages, so the loop runs until the
    // callback has set a result.
    pumpUntil ([&] { return result != -1; });
    EXPECT_EQ (result, 0) << "closed without a save";
    // Gone from the screen before it is deleted, as its opener would keep it hidden.
    window->removeFromDesktop();
    pump (100);
    window.reset();
    pump (100);

    content.name = "Fine";
    // The result still holds 0 from the first window, so the wait below is for 1 and not for just
    // some change.
    window = std::make_unique<KQRiffSaveWindowV1> (t.list.get(), content);
    window->addToDesktop (0);
    window->setVisible (true);
    window->enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);
    window->save();
    pumpUntil ([&] { return result == 1; });
    EXPECT_EQ (result, 1) << "saved";
    EXPECT_TRUE (content.isClean());
}

TEST_F (Bars, ASaveDialogDeletedWhenTheLoadingWindowOpensWritesNothingLater)
{
    const auto existing = t.root.getChildFile ("Kept.zevstate");
    ASSERT_TRUE (writeText (existing, "<ZUN_STATE Author=\"Old\"/>"));
    t.reload();
    GlobalPresetComponent bar (t.list.get(), nullptr);
    show (bar);
    bar.openSaveDialog();
    // A SafePointer turns null when its component is deleted, which lets the test observe the
    // replacement without touching freed memory.
    juce::Component::SafePointer<GlobalPresetSaveDialog> first (bar.saveDialog.get());
    ASSERT_NE (first.getComponent(), nullptr);
    EXPECT_TRUE (first->isShowing());
    bar.openSaveDialog();
    EXPECT_EQ (first.getComponent(), nullptr) << "the next dialog replaces the last";

    bar.saveDialog->nameLabel->setText ("Kept", juce::dontSendNotification);
    bar.saveDialog->save();
    // The question must be open before the loading window is asked for, or the test would not
    // delete a dialog that is still waiting for its answer.
    ASSERT_TRUE (pumpUntil ([] { return openBox() != nullptr; }));
    juce::Component::SafePointer<KQAlertWindow> box (openBox());

    bar.openLoadingWindow();
    EXPECT_EQ (bar.saveDialog, nullptr) << "the loading window deletes the dialog";
    pump (100);
    // The box may have gone together with its dialog. If it is still there, OK is the telling
    // answer: it asks for the replacement, and it must not reach the deleted dialog or change the
    // file.
    if (box != nullptr)
        box->getButton1()->triggerClick();
    pumpUntil ([&] { return box == nullptr; });
    settle();
    EXPECT_EQ (existing.loadFileAsString(), "<ZUN_STATE Author=\"Old\"/>");

    // The loading window is made once and shown again, in front.
    auto* window = bar.loadingWindow.get();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return window->isShowing(); }));
    EXPECT_EQ (window->getName(), "presetWindow");
    window->setVisible (false);
    bar.openLoadingWindow();
    EXPECT_EQ (bar.loadingWindow.get(), window);
    EXPECT_TRUE (window->isVisible());
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    EXPECT_EQ (window->getBounds().getCentre(), display->userArea.getCentre());
}

//==============================================================================
TEST_F (Bars, TheRiffBrowserFiltersByTypeAndSearchAndSortsByCodePoint)
{
    // The riffs differ just where the filters need it: ARP and Arp test letter case, "Ben 120"
    // lets one search match an author as well as a tempo, and three equal ratings test the order
    // of ties.
    writeRiff (riffRoot.getChildFile ("One.briff"), "ARP", "4/4", 120, "Ann", 3);
    writeRiff (riffRoot.getChildFile ("Two.briff"), "Arp", "3/4", 90, "Ben 120", 3);
    writeRiff (riffRoot.getChildFile ("Three.briff"), "Fill", "6/8", 140, "Cy", 5);
    writeRiff (riffRoot.getChildFile ("Four.briff"), "Riff", "4/4", 100, "*Dee", 3);
    riffs().loadRootFolder (riffRoot.getFullPathName());
    LoadWindow window;
    RiffPresetContent browser (&window, t.list.get());
    settle();
    EXPECT_EQ (rowNames (browser), strings ("Four", "One", "Three", "Two")) << "the folder's order";

    // Type id 1 shows every type; 2, 3 and 4 pick Riff, Fill and ARP here. A lone "*" filters
    // nothing, just like an empty search.
    const struct
    {
        int typeId;
        const char* search;
        juce::StringArray rows;
    } cases[] = {
        { 4, "", strings ("One", "Two") },             // ARP in any case
        { 1, "*", strings ("Four", "One", "Three", "Two") },
        { 1, "*Dee", strings ("Four") },                // a longer text is searched as written
        { 1, "4/4", strings ("Four", "One") },
        { 1, "120", strings ("One", "Two") },           // the tempo and the author
        { 3, "6/8", strings ("Three") },
        { 2, "", strings ("Four") },
    };
    for (const auto& c : cases)
    {
        // Neither setter sends a notification, so the list is rebuilt by the explicit refreshList
        // once both filters are in place.
        browser.typeBox->setSelectedId (c.typeId, juce::dontSendNotification);
        browser.searchLabel->setText (c.search, juce::dontSendNotification);
        browser.refreshList();
        EXPECT_EQ (rowNames (browser), c.rows) << c.typeId << " " << c.search;
    }

    browser.typeBox->setSelectedId (1, juce::dontSendNotification);
    browser.searchLabel->setText ("", juce::dontSendNotification);
    browser.refreshList();
    browser.sortOrderChanged (8, true);
    EXPECT_EQ (rowNames (browser), strings ("One", "Two", "Three", "Four")) << "ARP before Arp, then Fill, Riff";
    // Column 4 sorts by rating, here downwards: Three with 5 comes first. The others share 3 and
    // keep the order One, Two, Four that the sort by type left, not the folder's order, so sorting
    // has to be stable and build on the rows as they stand.
    browser.sortOrderChanged (4, false);
    EXPECT_EQ (rowNames (browser), strings ("Three", "One", "Two", "Four")) << "equal ratings keep their order";
    EXPECT_EQ (browser.getCellText (0, 7), "140");
    EXPECT_EQ (browser.getCellText (0, 6), "6/8");
    EXPECT_EQ (browser.getCellText (0, 4), "");
}

TEST_F (Bars, ARiffLoadsIntoTheRifferUnderItsFilesNameAndAsksFirstWhenUnsaved)
{
    const auto file = writeRiff (riffRoot.getChildFile ("Sub/Walking.briff"), "Riff", "3/4", 96);
    ASSERT_TRUE (writeText (riffRoot.getChildFile ("Broken.briff"), "no xml here"));
    riffs().loadRootFolder (riffRoot.getFullPathName());

    int called = 0;
    EXPECT_FALSE (loadRiffPresetFile (t.list.get(), riffRoot.getChildFile ("Broken.briff").getFullPathName(), [&] { ++called; }));
    EXPECT_EQ (called, 0) << "a file that is no XML loads nothing";

    auto& content = riffer.getContent();
    // With no unsaved edits the load asks nothing and calls back before it returns, so no messages
    // are pumped before the checks.
    EXPECT_TRUE (loadRiffPresetFile (t.list.get(), file.getFullPathName(), [&] { ++called; }));
    EXPECT_EQ (called, 1);
    EXPECT_EQ (content.name, "Walking") << "the file's name, not the document's";
    EXPECT_EQ (content.path, file.getParentDirectory().getFullPathName());
    EXPECT_EQ (content.extension, ".briff");
    EXPECT_TRUE (content.isClean());
    // The 3 comes from the "3/4" in the document, which shows that its content was read although
    // its name was ignored.
    EXPECT_EQ (content.numerator, 3);

    // Through the browser in its window: asks while the riff has unsaved edits.
    const auto other = writeRiff (riffRoot.getChildFile ("Other.briff"), "Fill", "4/4", 120);
    riffs().loadRootFolder (riffRoot.getFullPathName());
    ChangeCount heard;
    KQRiffLoadWindowV1 window (&heard, t.list.get());
    zev::presets::showCentredOnPrimaryDisplay (window, false, -1);
    auto& browser = window.getContent();
    browser.refreshList();
    // The row is looked up by name, so the test does not depend on the sort order. indexOf gives
    // -1 for a missing name, which must not be passed on as a row.
    const int row = rowNames (browser).indexOf ("Other");
    ASSERT_GE (row, 0);
    content.setClean (false, false);
    browser.rowActivated (row);
    EXPECT_EQ (answer (2), translateKey ("RiffUnsavedWarning"));
    EXPECT_EQ (content.name, "Walking") << "Cancel keeps the edited riff";
    EXPECT_FALSE (content.isClean());
    browser.rowActivated (row);
    answer (1);
    EXPECT_EQ (content.name, "Other");
    // The count is still 1 after two activations, so the cancelled one told the listener nothing.
    EXPECT_EQ (heard.count, 1) << "the window tells its listener";
    EXPECT_EQ (riffs().getCurrentPreset().name, "Other");
    (void) other;
}

//==============================================================================
class DialogScreens : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        // The test parameter is the language. It is set before any window is made, so texts
        // translated during construction come out in the right one.
        useLanguage (GetParam());
        riffRoot = t.home.home().getChildFile ("Riffs");
        t.list->riffer = &riffer;
        // These riffs have a key, so writeRiff also gives them a category and an instrument, and
        // the screenshots show fuller rows than the filter test needs.
        writeRiff (riffRoot.getChildFile ("Grooves/Walking Home.briff"), "Riff", "4/4", 96, "Ann", 5, "C", "Jazz");
        writeRiff (riffRoot.getChildFile ("Grooves/Slow Blues.briff"), "Fill", "12/8", 60, "Ben", 4, "Em", "Blues");
        writeRiff (riffRoot.getChildFile ("Grooves/Bebop Line.briff"), "ARP", "4/4", 220, "Cy", 3, "Bb", "Jazz");
        writeRiff (riffRoot.getChildFile ("Grooves/Two Beat.briff"), "Strum", "2/4", 110, "Dee", 2, "G", "Country");
        writeRiff (riffRoot.getChildFile ("Latin/Tumbao.briff"), "Riff", "4/4", 100, "Eve", 4, "Am", "Latin");
        t.list->getPresetManager (9)->loadRootFolder (riffRoot.getFullPathName());
        t.writeLoadable ("Walking Lines/Upright Walk.zevstate", "Upright Walk");
        t.reload();
        t.global().setCurrentPreset (t.path ("Walking Lines/Upright Walk.zevstate"), true);
    }
    void TearDown() override
    {
        t.list->riffer = nullptr;
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    // The language suffix keeps the two runs of the test from overwriting each other's pictures in
    // out/screens.
    juce::File screen (const juce::String& name) const
    {
        const auto folder = sourceDir().getChildFile ("out").getChildFile ("screens");
        folder.createDirectory();
        return folder.getChildFile (name + (GetParam() == 1 ? "_cn" : "_en") + ".png");
    }

    /** The screen cropped to a component's area (with its shadow margin). */
    bool shoot (const juce::String& name, juce::Component& c)
    {
        pumpUntil ([&] { return c.isShowing(); });
        // Being shown does not mean being painted yet; this leaves time for the contents to reach
        // the X server before the picture is taken.
        pump (400);
        const auto file = screen (name);
        if (! sharedXvfb()->screenshot (file))
            return false;
        // Clipping to the screen keeps the offsets from going negative. The crop text is width x
        // height + x + y, so an area of 600 by 400 at 420, 250 becomes "600x400+420+250". The
        // +repage then drops the old canvas offset, and the result replaces the full picture.
        const auto area = c.getScreenBounds().getIntersection ({ 0, 0, 1440, 900 });
        XvfbSession::run ({ "/usr/bin/convert", file.getFullPathName(), "-crop",
                            juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                                + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                            "+repage", file.getFullPathName() });
        return file.existsAsFile();
    }

    PresetTree t;
    ZUNRiffer riffer;
    juce::File riffRoot;
};

TEST_P (DialogScreens, SaveDialogAndRiffWindows)
{
    {
        GlobalPresetComponent bar (t.list.get(), nullptr);
        bar.openSaveDialog();
        ASSERT_NE (bar.saveDialog, nullptr);
        bar.saveDialog->authorLabel->setText ("Ann", juce::dontSendNotification);
        EXPECT_TRUE (shoot ("save_dialog", *bar.saveDialog));
    }
    {
        KQRiffLoadWindowV1 window (nullptr, t.list.get());
        auto& browser = window.getContent();
        // The rescan replaces the tree, so the root and its items are fetched after it has
        // finished; items taken earlier could be dangling.
        rescanAndWait (browser, false);
        auto* root = browser.folderTree.getRootPresetItem();
        for (int i = 0; i < root->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PresetTreeItem*> (root->getSubItem (i)); item != nullptr && item->displayName == "Grooves")
            {
                item->setSelected (true, true);
                // Selecting an item from code is not a click, so the tree's click handler is
                // called by hand to make the browser follow.
                browser.folderTree.onItemClicked (item);
            }
        settle();
        // Rating downwards puts the riffs of Grooves in the order Walking Home, Slow Blues, Bebop
        // Line, Two Beat, rated 5, 4, 3 and 2.
        browser.sortOrderChanged (4, false);
        zev::presets::showCentredOnPrimaryDisplay (window, false, -1);
        EXPECT_TRUE (shoot ("riff_load", window));
        window.setVisible (false);
    }
    {
        auto& content = riffer.getContent();
        content.name = "Walking Home*";
        content.category = 1;
        content.type = 0;
        KQRiffSaveWindowV1 window (t.list.get(), content);
        window.authorLabel->setText ("Ann", juce::dontSendNotification);
        zev::presets::showCentredOnPrimaryDisplay (window, false, juce::ComponentPeer::windowHasCloseButton);
        EXPECT_TRUE (shoot ("riff_save", window));
    }
}

// Runs the screenshots once for each language. The names become part of the test names, where
// GoogleTest wants letters, digits or underscores and no duplicates.
INSTANTIATE_TEST_SUITE_P (Languages, DialogScreens, ::testing::Values (0, 1),
                          [] (const auto& language) { return language.param == 1 ? std::string ("Chinese") : std::string ("English"); });
