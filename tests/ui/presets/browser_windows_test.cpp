// The preset browsers in real windows under a private X server: the unsaved-changes question answered with
// OK, Cancel and its close button, a browser deleted while its question is open, and screenshots of the
// global and an effect browser in English and Chinese (out/screens/preset_browser_*.png).
#include "core/base/Language.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tests/ui/presets/PresetBrowserFixture.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQWindows.h"
#include "ui/presets/PresetWarning.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Last: Xlib's macros clash with other headers.
#include "tests/ui/kit/XdndSource.h"

using namespace zev::test;

namespace
{
using zev::test::pumpUntil;
// Registering in a static initialiser puts the environment in place before the test run starts.
// GoogleTest takes ownership of the pointer, so nothing here may delete it.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment ("1440x900x24"));

// Searches the open modal components from the topmost down and skips those of other types. The
// pointer is borrowed: it dangles once the box is dismissed, so a test that outlives the box needs
// a SafePointer. Null means no question is open.
KQAlertWindow* openQuestion()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* box = dynamic_cast<KQAlertWindow*> (modal->getModalComponent (i)))
            return box;
    return nullptr;
}

/** The loading window as the preset bars will show it: a white floating window that hosts one browser and is
    told of every load. */
struct BrowserWindow : KQWindowWhite,
                       juce::ChangeBroadcaster,
                       juce::ChangeListener
{
    BrowserWindow() : KQWindowWhite ("Presets")
    {
        // The window listens to itself: a browser gets the window as its broadcaster, and each
        // change message that arrives raises the load count.
        addChangeListener (this);
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
    }
    ~BrowserWindow() override
    {
        removeChangeListener (this);
        // The content is borrowed, so clearing it detaches a browser that is still there without
        // deleting it.
        clearContentComponent();
    }
    void show (PresetContent& content)
    {
        // The true makes the window take the browser's own size. The caller keeps ownership of the
        // browser.
        setContentNonOwned (&content, true);
        setTopLeftPosition (40, 60);
        setVisible (true);
        toFront (true);
    }
    // Counts callbacks, not calls to the broadcaster: JUCE merges asynchronous change messages
    // that are still pending. Tests therefore pump before they read the count.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++loads; }
    int loads = 0;
};

// The parameter is the language, 0 for English and 1 for Chinese. It selects the language setting,
// the translation file and the suffix of the screenshots.
struct Browser : public ::testing::TestWithParam<int>
{
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        setLanguage (GetParam());
        const auto file = sourceDir().getChildFile ("core/translations")
                              .getChildFile (GetParam() == 1 ? "Translation_CN.txt" : "Translation_EN.txt");
        // JUCE takes ownership of the new mappings and deletes the previous ones. The false keeps
        // key matching case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));

        // The five presets in Walking Lines carry the distinct numbers 5, 3, 4, 2 and 0, so the
        // sort in the screenshot test has no ties. Studio also holds a subfolder, which gives its
        // tree item something to open.
        t.write ({ { "Walking Lines/Upright Walk.zevstate", "Ann", "Jazz", "Lead", 5, 2024 },
                   { "Walking Lines/Two Feel.zevstate", "Ben", "Jazz", "Rhythm", 3, 2023 },
                   { "Walking Lines/Ballad.zevstate", "Ann", "Blues", "Ambience", 4, 2022 },
                   { "Walking Lines/Bebop Run.zevstate", "Cy", "Jazz", "Lead", 2, 2025 },
                   { "Walking Lines/Modal Vamp.zevstate", "Dee", "Funk", "Rhythm", 0, 2021 },
                   { "Slap and Pop/Thumb.zevstate", "Eve", "Funk", "Slap", 4, 2024 },
                   { "Rockabilly/Slapback.zevstate", "Fay", "Rock", "Slap", 3, 2020 },
                   { "Studio/Dry.zevstate", "Gus", "Pop", "Other", 1, 2019 },
                   { "Studio/Warm Room/Close.zevstate", "Gus", "Pop", "Other", 2, 2019 },
                   { "Ambient/Drone.zevstate", "Hal", "Other", "Ambience", 5, 2018 } });
        // The same layout for the effect presets, written under fxRoot. The Halls entries are
        // deliberately not in alphabetical order, so a sort by name has a visible result.
        t.write ({ { "Halls/Concert Hall.fxreverbstate", "Ann", "Jazz", "", 5, 2024 },
                   { "Halls/Small Hall.fxreverbstate", "Ben", "Pop", "", 3, 2023 },
                   { "Halls/Cathedral.fxreverbstate", "Cy", "Other", "", 4, 2022 },
                   { "Halls/Chamber.fxreverbstate", "Ann", "Classical", "", 2, 2024 },
                   { "Rooms/Studio A.fxreverbstate", "Dee", "Rock", "", 1, 2021 },
                   { "Plates/Bright Plate.fxreverbstate", "Eve", "Pop", "", 4, 2020 } },
                 t.fxRoot);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early, perhaps with its question still open. Cancelling is
        // completed through the message loop, so the pump below is needed before the next test
        // starts.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (50);
        // Null deletes the mappings installed in SetUp, so translations do not leak into later
        // tests.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    // The language suffix keeps the second run of a test from overwriting the pictures of the
    // first. The folder is created on demand.
    juce::File screen (const juce::String& name) const
    {
        const auto folder = sourceDir().getChildFile ("out").getChildFile ("screens");
        folder.createDirectory();
        return folder.getChildFile (name + (GetParam() == 1 ? "_cn" : "_en") + ".png");
    }

    /** Shows a folder in the browser as a click on its row would, and waits for the table. */
    static void showFolder (PresetContent& browser, const juce::String& name)
    {
        // Looks at the top-level folders alone. A name that is nested or unknown selects nothing,
        // and the table keeps what it showed, so callers check the rows they expect.
        auto* root = browser.folderTree.getRootPresetItem();
        for (int i = 0; i < root->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PresetTreeItem*> (root->getSubItem (i)); item != nullptr && item->displayName == name)
            {
                // Selecting from code is not a mouse click, so the click handler is called
                // separately. The second true deselects the other items.
                item->setSelected (true, true);
                browser.folderTree.onItemClicked (item);
            }
        settle();
    }

    PresetTree t;
};
} // namespace

TEST_P (Browser, TheUnsavedChangesQuestionLoadsOnlyAfterOK)
{
    // The file has to be on disk before the reload, or the list would not know it when its row is
    // activated.
    const auto loadable = t.writeLoadable ("Walking Lines/Loadable.zevstate", "Loadable");
    t.reload();

    // One row per way of closing the box. Only the first button may lead to a load; the close
    // button has to count as Cancel.
    const struct
    {
        const char* answer;
        std::function<void (KQAlertWindow&)> press;
        bool loads;
    } cases[] = {
        { "OK", [] (KQAlertWindow& box) { box.getButton1()->triggerClick(); }, true },
        { "Cancel", [] (KQAlertWindow& box) { box.getButton2()->triggerClick(); }, false },
        { "close button", [] (KQAlertWindow& box) { box.getCloseButton()->triggerClick(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // Set again for each case, because the OK case leaves Loadable as the current preset and
        // clears the unsaved changes.
        t.global().setCurrentPreset (t.path ("Walking Lines/Ballad.zevstate"), false);
        t.list->riffModified = true;
        BrowserWindow window;
        // Declared after the window, so it is destroyed first, while the window pointer it was
        // given is still valid.
        GlobalPresetContent browser (&window, t.list.get());
        window.show (browser);
        showFolder (browser, "Walking Lines");
        const int row = rowNames (browser).indexOf ("Loadable");
        // indexOf gives -1 for a missing name, which must not reach rowActivated.
        ASSERT_GE (row, 0);

        browser.rowActivated (row);
        ASSERT_TRUE (pumpUntil ([] { return openQuestion() != nullptr; }));
        auto* box = openQuestion();
        EXPECT_EQ (box->getMessageText(), translateKey ("PresetUnsavedWarning"));
        EXPECT_EQ (box->getName(), translateKey ("Warning"));
        EXPECT_EQ (t.global().getCurrentPresetInfo().name, "Ballad") << "nothing loads while the question is open";
        // A second activation while the box is open must not stack another one: the modal count
        // stays at 1.
        browser.rowActivated (row);
        pump (100);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1) << "one question at a time";

        c.press (*box);
        // triggerClick posts the click instead of running it at once, so the box goes away during
        // pumping. The settle that follows lets a load and its change message arrive before the
        // checks.
        ASSERT_TRUE (pumpUntil ([] { return openQuestion() == nullptr; }));
        settle();
        EXPECT_EQ (t.global().getCurrentPresetInfo().name, c.loads ? "Loadable" : "Ballad");
        EXPECT_EQ (window.loads, c.loads ? 1 : 0);
        EXPECT_EQ (t.list->hasUnsavedChanges(), ! c.loads) << "the unsaved work stays unless OK was pressed";
        t.list->riffModified = false;
    }

    // Without unsaved changes nothing is asked.
    BrowserWindow window;
    GlobalPresetContent browser (&window, t.list.get());
    window.show (browser);
    showFolder (browser, "Walking Lines");
    // Two Feel differs from the current preset, so the load count of 1 and the new name show that
    // the load went straight through.
    browser.rowActivated (rowNames (browser).indexOf ("Two Feel"));
    pump (100);
    EXPECT_EQ (openQuestion(), nullptr);
    EXPECT_EQ (window.loads, 1);
    EXPECT_EQ (t.global().getCurrentPresetInfo().name, "Two Feel");
    EXPECT_FALSE (browser.isAskingAboutUnsavedChanges());
    (void) loadable;
}

TEST_P (Browser, ABrowserDeletedWhileItsQuestionIsOpenLoadsNothing)
{
    t.writeLoadable ("Walking Lines/Loadable.zevstate", "Loadable");
    t.reload();
    t.global().setCurrentPreset (t.path ("Walking Lines/Ballad.zevstate"), false);
    t.list->riffModified = true;
    auto window = std::make_unique<BrowserWindow>();
    auto browser = std::make_unique<GlobalPresetContent> (window.get(), t.list.get());
    window->show (*browser);
    showFolder (*browser, "Walking Lines");
    browser->rowActivated (rowNames (*browser).indexOf ("Loadable"));
    ASSERT_TRUE (pumpUntil ([] { return openQuestion() != nullptr; }));
    // The SafePointer turns null when the box is deleted, which lets the test tell a closed box
    // from an open one after the browser has gone.
    juce::Component::SafePointer<KQAlertWindow> box (openQuestion());

    // Teardown runs from the inside out: detach the browser, delete it, then delete the window it
    // points to.
    window->clearContentComponent();
    browser.reset();
    window.reset();
    pump (50);
    // The box must outlive the browser that opened it, otherwise the press below would test
    // nothing.
    ASSERT_NE (box.getComponent(), nullptr);
    // OK is the answer that would normally load, so it is the one that shows the callback does not
    // act for a deleted browser.
    box->getButton1()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return box == nullptr; }));
    settle();
    EXPECT_EQ (t.global().getCurrentPresetInfo().name, "Ballad");
    EXPECT_TRUE (t.list->hasUnsavedChanges());
}

TEST_P (Browser, ARealDoubleClickAndARealReturnLoadTheRowsPreset)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "xdotool is not installed";
    // Saved through the effect itself, because these presets really get loaded below.
    for (const auto* name : { "Alpha", "Beta" })
        ASSERT_TRUE (t.reverb().saveFxPreset (t.fxRoot.getChildFile (juce::String (name) + ".fxreverbstate").getFullPathName(), "Ann", "Rock"));
    t.list->riffModified = true; // the effect browser asks nothing even so
    BrowserWindow window;
    FXPresetContent browser (&window, t.list.get(), 4);
    window.show (browser);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    rescanAndWait (browser, false);
    settle();
    ASSERT_EQ (rowNames (browser), juce::StringArray ({ "Alpha", "Beta" }));
    // Real input goes through the X server, so the window needs time to appear there, beyond JUCE
    // reporting it as showing.
    pump (300);

    // Gives screen coordinates, as xdotool moves the real pointer: 60 pixels in from the table's
    // left edge and 13 below the row's top. Row 1 lies at header height + one row height + 13.
    // Scrolling is not accounted for, so the table must be at its top.
    const auto rowCentre = [&browser] (int row) {
        const auto table = browser.getTable()->getScreenBounds();
        return juce::Point<int> (table.getX() + 60, table.getY() + KQTableListBoxV1::headerHeight + row * KQTableListBoxV1::rowHeight + 13);
    };
    // Both clicks come from one xdotool call, 60 ms apart, close enough for JUCE to join them into
    // a double-click.
    const auto click = [] (juce::Point<int> p, int times) {
        XvfbSession::run ({ "/usr/bin/xdotool", "mousemove", juce::String (p.x), juce::String (p.y), "click", "--repeat",
                            juce::String (times), "--delay", "60", "1" });
    };

    click (rowCentre (1), 2);
    ASSERT_TRUE (pumpUntil ([&] { return window.loads == 1; })) << "a double-click loads";
    EXPECT_EQ (t.reverb().getCurrentPresetInfo().name, "Beta");

    click (rowCentre (0), 1);
    // Beta was the last row used, so Return has to wait until the selection has reached row 0;
    // sent earlier, it could load Beta again.
    ASSERT_TRUE (pumpUntil ([&] { return browser.getTable()->getSelectedRow() == 0; }));
    ASSERT_TRUE (sharedXvfb()->pressKey ("Return"));
    ASSERT_TRUE (pumpUntil ([&] { return window.loads == 2; })) << "Return loads the selected row";
    EXPECT_EQ (t.reverb().getCurrentPresetInfo().name, "Alpha");
    // The wait above ends at the second load. This extra time would let a duplicate caused by the
    // same key press show up in the count.
    pump (200);
    EXPECT_EQ (window.loads, 2) << "one load for one Return";
    EXPECT_EQ (openQuestion(), nullptr);
}

TEST_P (Browser, MakeUnsavedPresetWarningAsksWithOKAndCancel)
{
    juce::Component owner;
    const auto options = makeUnsavedPresetWarning (&owner);
    EXPECT_EQ (options.getTitle(), translateKey ("Warning"));
    EXPECT_EQ (options.getMessage(), translateKey ("PresetUnsavedWarning"));
    EXPECT_EQ (options.getIconType(), juce::MessageBoxIconType::WarningIcon);
    // The order of the buttons matters as well as their number: index 0 is OK and index 1 is
    // Cancel, and the asserted count guards the lookups below.
    ASSERT_EQ (options.getNumButtons(), 2);
    EXPECT_EQ (options.getButtonText (0), translateKey ("OK"));
    EXPECT_EQ (options.getButtonText (1), translateKey ("Cancel"));
    EXPECT_EQ (options.getAssociatedComponent(), &owner);
}

TEST_P (Browser, ScreenshotsOfTheGlobalAndAnEffectBrowser)
{
    // Set before the browser exists, so the browser opens on this preset's folder; no folder is
    // clicked in this block.
    t.global().setCurrentPreset (t.path ("Walking Lines/Two Feel.zevstate"), false);
    {
        BrowserWindow window;
        GlobalPresetContent browser (&window, t.list.get());
        window.show (browser);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
        rescanAndWait (browser, false);
        settle();
        auto* studio = browser.folderTree.findItem (browser.folderTree.getRootPresetItem(), "Studio");
        ASSERT_NE (studio, nullptr);
        studio->setOpen (true);
        // Sorts column 6 in descending order, which gives 5, 4, 3, 2, 0 for the five files. Two
        // Feel has 3 and so lands on row 2, where the selection must have followed it.
        browser.getTable()->getHeader().setSortColumnId (6, false);
        settle();
        EXPECT_EQ (rowNames (browser), juce::StringArray ({ "Upright Walk", "Ballad", "Two Feel", "Bebop Run", "Modal Vamp" }));
        EXPECT_EQ (browser.getTable()->getSelectedRow(), 2) << "the current preset's row";
        // Gives the window time to repaint, since the screenshot is taken from the X server and
        // not from the component.
        pump (400);
        EXPECT_TRUE (sharedXvfb()->screenshot (screen ("preset_browser_global")));

        t.list->riffModified = true;
        browser.rowActivated (0);
        ASSERT_TRUE (pumpUntil ([] { return openQuestion() != nullptr; }));
        pump (400);
        EXPECT_TRUE (sharedXvfb()->screenshot (screen ("preset_browser")));
        // Cancel closes the question without a load, before the browser that asked it leaves
        // scope.
        openQuestion()->getButton2()->triggerClick();
        pump (100);
        t.list->riffModified = false;
    }
    {
        BrowserWindow window;
        FXPresetContent browser (&window, t.list.get(), 4);
        window.show (browser);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
        rescanAndWait (browser, false);
        settle();
        showFolder (browser, "Halls");
        // Column 1 ascending is the order by name, unlike the order in which SetUp wrote the
        // files.
        browser.getTable()->getHeader().setSortColumnId (1, true);
        settle();
        EXPECT_EQ (rowNames (browser), juce::StringArray ({ "Cathedral", "Chamber", "Concert Hall", "Small Hall" }));
        pump (400);
        EXPECT_TRUE (sharedXvfb()->screenshot (screen ("preset_browser_fx")));
    }
}

TEST_P (Browser, AFileDraggedFromTheFileManagerOntoAFolderRowMovesThere)
{
    const auto desktop = t.home.home().getChildFile ("Desktop");
    // The file starts outside the preset folders, so its arrival under Rockabilly can come from
    // the drop alone.
    const auto source = PresetTree::writeOne (desktop, { "Dropped.zevstate", "Zoe", "Rock", "Slap", 3 });
    BrowserWindow window;
    GlobalPresetContent browser (&window, t.list.get());
    window.show (browser);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    pump (300); // mapped by the window manager
    auto& tree = browser.folderTree;
    auto* rockabilly = tree.findItem (tree.getRootPresetItem(), "Rockabilly");
    ASSERT_NE (rockabilly, nullptr);
    // The true asks for the row's position relative to the visible tree, with scrolling included,
    // so it converts directly to the screen point the drop needs.
    const auto at = tree.localPointToGlobal (rockabilly->getItemPosition (true).getCentre());

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // On X11 the native handle is the window's id, carried in a pointer. It passes through a
    // pointer-sized integer to become the number the drag source expects.
    const auto target = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    std::atomic<bool> done { false };
    XdndSource::Outcome outcome;
    // The drag runs on its own thread because the drop is a dialogue with the window, whose
    // replies need this thread to keep pumping messages. A direct call would stall both sides.
    std::thread drag ([&] {
        XdndSource files (sharedXvfb()->getDisplay());
        outcome = files.dropFiles (target, at.x, at.y, { source.getFullPathName() });
        done = true;
    });
    while (! done)
        pump (10);
    // Joined before any ASSERT can return, since destroying a joinable thread ends the process.
    // The join also makes the thread's write to outcome visible here.
    drag.join();
    settle();

    ASSERT_TRUE (outcome.targetAware) << outcome.problem;
    EXPECT_TRUE (outcome.accepted);
    EXPECT_TRUE (outcome.finished) << outcome.problem;
    // The file must be gone from its old place as well as present in the new one: a move, not a
    // copy.
    EXPECT_FALSE (source.exists());
    EXPECT_TRUE (t.root.getChildFile ("Rockabilly/Dropped.zevstate").existsAsFile());
    EXPECT_EQ (tree.dropHighlight, nullptr);
    EXPECT_EQ (openQuestion(), nullptr) << "nothing to ask: no file of that name, none refused";
}

// Runs each test once per language and ends its name in English or Chinese instead of an index.
INSTANTIATE_TEST_SUITE_P (Languages, Browser, ::testing::Values (0, 1),
                          [] (const auto& p) { return p.param == 1 ? std::string ("Chinese") : std::string ("English"); });
