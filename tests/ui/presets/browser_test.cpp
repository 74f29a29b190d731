// The preset browsers without a display: the folder tree built lazily from the manager's tree, the table's
// columns, filtering and sorting of copies of the manager's entries, ratings written into the files, loading by
// double-click and Return, and files dropped on the tree's folders. No window is shown; the program still has
// an X server of its own, since JUCE's desktop (which every viewport asks for) opens the display.
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tests/ui/presets/PresetBrowserFixture.h"
#include "ui/kit/KQLabels.h"
#include "tables/PresetTables.h"
#include "tables/SharedVocabulary.h"
#include "ui/kit/KQStars.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
// Calling the registration in a static initialiser puts the environment in place before main()
// runs the tests. GoogleTest takes ownership of the object, so nothing here deletes it; the
// constant exists only so that the call can stand at namespace scope.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment);

// Looks at direct sub-items only and compares names with case. Null comes back both for a missing
// name and for a folder that is closed, since a closed folder has no sub-items to search. The
// pointer belongs to the tree and must be fetched again once the tree has been rebuilt.
PresetTreeItem* child (juce::TreeViewItem* item, const juce::String& name)
{
    // The null test sits in the loop condition, so a null item ends the loop before
    // getNumSubItems() is reached. That lets the result of one child() call be passed straight
    // into another.
    for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<PresetTreeItem*> (item->getSubItem (i)))
            if (sub->displayName == name)
                return sub;
    return nullptr;
}

// Keeps the tree's own order, so comparisons with the result check sorting as well as content. An
// empty list can mean no sub-folders, a closed folder or a null item; a test that needs to tell
// these apart also checks hasSubFolders or isOpen().
juce::StringArray childNames (juce::TreeViewItem* item)
{
    juce::StringArray names;
    for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<PresetTreeItem*> (item->getSubItem (i)))
            names.add (sub->displayName);
    return names;
}

/** The row's folder name; empty for none. */
juce::String nameOf (juce::TreeViewItem* item)
{
    // dynamic_cast on a null pointer gives null, so the result of getSelectedItem (0) can be
    // passed in even when nothing is selected.
    auto* p = dynamic_cast<PresetTreeItem*> (item);
    return p != nullptr ? p->displayName : juce::String();
}

// The tree wraps each row in a component of its own, and the TreeItemComponent is a direct child
// of that wrapper. Null means the tree has not made the row's component yet, so callers run
// settle() first.
TreeItemComponent* rowOf (PresetTreeComponent& tree, PresetTreeItem* item)
{
    auto* wrapper = tree.getItemComponent (item);
    if (wrapper == nullptr)
        return nullptr;
    for (auto* c : wrapper->getChildren())
        if (auto* row = dynamic_cast<TreeItemComponent*> (c))
            return row;
    return nullptr;
}

// Makes a single left press that has not been dragged: the press position equals the current one
// and both times are the same. The event is handed directly to mouseDown(), so x and y are in the
// component's own coordinates and no real pointer or hit test is involved.
juce::MouseEvent clickAt (juce::Component& c, float x, float y)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p (x, y);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, p, now, 1, false);
}

/** The tree of most cases: the root with Bass (holding Deep, which holds Deeper), Bassline and Drums. */
class Tree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Bass and Bassline share a prefix, so a lookup that compared plain text instead of whole
        // path components would confuse them. Deep and Deeper give two levels below Bass, enough
        // to have one folder with a row and another without one at the same time.
        t.write ({ { "Top.zevstate" }, { "Bass/Walk.zevstate" }, { "Bass/Deep/Low.zevstate" },
                   { "Bass/Deep/Deeper/Lowest.zevstate" }, { "Bassline/Line.zevstate" }, { "Drums/Kick.zevstate" } });
    }
    PresetTree t;
};
} // namespace

TEST_F (Tree, OnlyOpenFoldersHaveRowsAndOpeningReadsTheManagersTreeAsItIsNow)
{
    GlobalPresetContent browser (nullptr, t.list.get());
    auto& tree = browser.folderTree;
    auto* root = tree.getRootPresetItem();
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->isOpen());
    EXPECT_EQ (childNames (root), juce::StringArray ({ "Bass", "Bassline", "Drums" }));
    auto* bass = child (root, "Bass");
    ASSERT_NE (bass, nullptr);
    EXPECT_EQ (bass->getNumSubItems(), 0) << "a closed folder has no rows below it";
    // hasSubFolders is kept apart from the rows: Bass reports true while it has no sub-items at
    // all. Otherwise a closed folder could not show that there is something to open.
    EXPECT_TRUE (bass->hasSubFolders);
    EXPECT_FALSE (child (root, "Drums")->hasSubFolders);
    EXPECT_EQ (bass->getAccessibilityName(), "Folder Name:Bass");

    bass->setOpen (true);
    EXPECT_EQ (childNames (bass), juce::StringArray ({ "Deep" }));
    EXPECT_EQ (child (bass, "Deep")->getNumSubItems(), 0);

    // A folder made on disk behind the manager's back shows only after a rescan.
    ASSERT_TRUE (t.root.getChildFile ("Bass/Fresh").createDirectory());
    // Closing and opening again forces the rows to be built anew. The new folder still does not
    // appear, which shows that the rows come from the manager's tree and not from a fresh look at
    // the disk.
    bass->setOpen (false);
    EXPECT_EQ (bass->getNumSubItems(), 0) << "closing drops the rows";
    bass->setOpen (true);
    EXPECT_EQ (childNames (bass), juce::StringArray ({ "Deep" }));
    rescanAndWait (browser, true);
    // The row is looked up again because a rescan can replace the tree's items, and the pointer
    // taken before it must not be used afterwards.
    bass = child (tree.getRootPresetItem(), "Bass");
    ASSERT_NE (bass, nullptr);
    bass->setOpen (true);
    EXPECT_EQ (childNames (bass), juce::StringArray ({ "Deep", "Fresh" }));

    // A folder the manager makes while its parent is open shows at once, in its sorted place.
    t.writeLoadable ("Bass/Cool/New.zevstate", "New");
    // The file has to exist on disk before the manager is told of it. The settle() that follows
    // lets the manager's change reach the browser.
    t.global().addPresetFile (t.path ("Bass/Cool/New.zevstate"));
    settle();
    // Nobody opens Bass again here, so the list also proves that the folder stayed open through
    // the update; a closed one would give an empty list.
    EXPECT_EQ (childNames (child (tree.getRootPresetItem(), "Bass")), juce::StringArray ({ "Cool", "Deep", "Fresh" }));
}

TEST_F (Tree, CollapsingAFolderThatHoldsTheSelectionSelectsItAndTheTableStays)
{
    GlobalPresetContent browser (nullptr, t.list.get());
    auto& tree = browser.folderTree;
    auto* bass = child (tree.getRootPresetItem(), "Bass");
    bass->setOpen (true);
    auto* deep = child (bass, "Deep");
    ASSERT_NE (deep, nullptr);
    // Two separate states are set: onItemClicked() changes the folder the table shows,
    // setSelected() moves the tree's highlight. Selecting alone would leave the table on the old
    // folder.
    tree.onItemClicked (deep);
    deep->setSelected (true, true);
    settle();
    EXPECT_EQ (rowNames (browser), juce::StringArray ({ "Low" }));

    bass->setOpen (false);
    // The highlight moves up to Bass because the row of Deep no longer exists, while
    // selectedFolder keeps the hidden path. From here on the two states differ on purpose.
    EXPECT_TRUE (bass->isSelected());
    EXPECT_EQ (tree.selectedFolder, t.path ("Bass/Deep")) << "the browser still shows the hidden folder";
    // Waiting before the second look at the table gives a delayed reaction to the new selection
    // time to run. Were that selection taken for a click, the table would now show Walk instead of
    // Low.
    settle();
    EXPECT_EQ (rowNames (browser), juce::StringArray ({ "Low" }));
}

TEST_F (Tree, FoldersAreFoundByWholePathComponentsIgnoringCase)
{
    GlobalPresetContent browser (nullptr, t.list.get());
    auto& tree = browser.folderTree;
    auto* root = tree.getRootPresetItem();
    // Only Bass is opened, so Deep has a row and Deeper has none. The cases below depend on
    // exactly this state.
    child (root, "Bass")->setOpen (true);
    const auto sep = juce::String::charToString (juce::File::getSeparatorChar());

    struct Case
    {
        // The path is given relative to the root folder and uses the platform's separator, as
        // findItem() gets it together with the item to start from.
        juce::String relative;
        const char* expected; // display name, or null
    } cases[] = {
        { "bass", "Bass" },
        { "Bassline", "Bassline" },
        { "Bass" + sep + "deep", "Deep" },
        { "Bass" + sep + "Deep" + sep + "Deeper", nullptr }, // below a closed folder
        { "Bas", nullptr },
        { "Bassline" + sep + "Deep", nullptr },
    };
    for (const auto& c : cases)
    {
        // A null expected name turns into an empty juce::String, which is also what nameOf()
        // returns for a null item. One comparison therefore covers both found and not found.
        EXPECT_EQ (nameOf (tree.findItem (root, c.relative)), juce::String (c.expected)) << c.relative;
    }

    // Revealing a folder whose row does not exist changes only the folder the browser means.
    auto* selectedBefore = tree.getSelectedItem (0);
    tree.selectFolder (t.path ("Bass/Deep/Deeper"));
    // With no row to select, the old selection has to stay as it is. Choosing the nearest visible
    // parent instead, here Deep, would make this fail.
    EXPECT_EQ (tree.getSelectedItem (0), selectedBefore);
    EXPECT_EQ (tree.selectedFolder, t.path ("Bass/Deep/Deeper"));
    // A folder outside the root is never looked for below it, though it starts with the root's path.
    tree.selectFolder (t.root.getFullPathName() + "line");
    // The path tried has the form \".../Presetsline\": its text begins with the root's path, but
    // no separator follows. A plain prefix test would accept it and search below the root with the
    // leftover \"line\".
    EXPECT_EQ (tree.getSelectedItem (0), selectedBefore);

    // Both components differ in case from the folders on disk. The row is found because Bass is
    // still open; with Bass closed, selectFolder() would change the selection no more than it did
    // for Deeper.
    tree.selectFolder (t.path ("BASS/deep"));
    ASSERT_NE (tree.getSelectedItem (0), nullptr);
    EXPECT_EQ (dynamic_cast<PresetTreeItem*> (tree.getSelectedItem (0))->displayName, "Deep");
}

TEST_F (Tree, ARebuildSelectsTheCurrentPresetsFolderOnlyWhenItsRowExists)
{
    GlobalPresetContent browser (nullptr, t.list.get());
    auto& tree = browser.folderTree;
    // The order of the cases matters for the last one. Bass is selected when it starts, so an
    // empty result shows that the rebuild neither kept the earlier selection nor fell back to the
    // closed parent of Deep.
    struct Case
    {
        const char* preset;
        const char* selected; // display name of the selected row, or null
    } cases[] = { { "Top.zevstate", "Presets" }, { "Bass/Walk.zevstate", "Bass" }, { "Bass/Deep/Low.zevstate", nullptr } };
    for (const auto& c : cases)
    {
        t.global().setCurrentPreset (t.path (c.preset), false);
        rescanAndWait (browser, false);
        settle();
        EXPECT_EQ (nameOf (tree.getSelectedItem (0)), juce::String (c.selected)) << c.preset;
    }
}

TEST_F (Tree, AClickOnTheExpandButtonsPlaceNeverSelectsARowAndAClickBesideItShowsTheFolder)
{
    GlobalPresetContent browser (nullptr, t.list.get());
    auto& tree = browser.folderTree;
    settle();
    auto* drums = child (tree.getRootPresetItem(), "Drums");
    auto* row = rowOf (tree, drums);
    ASSERT_NE (row, nullptr) << "the tree made its row components";
    EXPECT_FALSE (row->getExpandButton()->isVisible()) << "Drums has no sub-folders";
    EXPECT_TRUE (rowOf (tree, child (tree.getRootPresetItem(), "Bass"))->getExpandButton()->isVisible());

    // At x = 10 the press lands where the expand button would be. Drums has no visible button
    // there, yet the strip still must not select, so that rows behave the same with and without
    // sub-folders.
    row->mouseDown (clickAt (*row, 10.0f, 10.0f));
    settle();
    EXPECT_FALSE (drums->isSelected());
    EXPECT_EQ (tree.selectedFolder, t.root.getFullPathName());

    // At x = 40 the press is beyond the button's strip, and one press both selects the row and
    // changes the shown folder.
    row->mouseDown (clickAt (*row, 40.0f, 10.0f));
    settle();
    EXPECT_TRUE (drums->isSelected());
    EXPECT_EQ (rowNames (browser), juce::StringArray ({ "Kick" }));

    // From the keyboard: the arrow keys move the selection only, Space shows the selected folder.
    tree.getRootPresetItem()->setSelected (true, true);
    settle();
    // The root is now highlighted but Drums is still the shown folder. Moving through the tree
    // with the keys therefore does not reload the table at each step.
    EXPECT_EQ (tree.selectedFolder, t.path ("Drums"));
    // The return value matters too: true tells JUCE that the key was used, so it is not passed on
    // to parent components.
    EXPECT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    settle();
    EXPECT_EQ (tree.selectedFolder, t.root.getFullPathName());
    EXPECT_EQ (rowNames (browser), juce::StringArray ({ "Top" }));

    // The expand button opens and closes its folder, and its picture follows.
    auto* bassRow = rowOf (tree, child (tree.getRootPresetItem(), "Bass"));
    // triggerClick() only posts the click, and the button acts on it when messages are next
    // handled. Without settle() the folder would still be closed at the checks.
    bassRow->getExpandButton()->triggerClick();
    settle();
    // Fetched again after the click instead of reusing an earlier pointer, since the messages
    // handled in between may have changed the tree.
    auto* bass = child (tree.getRootPresetItem(), "Bass");
    EXPECT_TRUE (bass->isOpen());
    EXPECT_EQ (childNames (bass), juce::StringArray ({ "Deep" }));
}

TEST_F (Tree, RowsPaintTheirHoverAndSelectionColoursAndTheFolderName)
{
    // All four combinations are listed because hovering and selection do not simply override each
    // other: a row that is both has a colour of its own, different from hovered only and from
    // selected only.
    const struct
    {
        bool hovered, selected;
        juce::uint32 colour;
    } cases[] = { { true, true, 0xff66d0f4 }, { true, false, 0xffd0f0fa }, { false, true, 0xffa2e2f6 }, { false, false, 0xffffffff } };
    for (const auto& c : cases)
        EXPECT_EQ (PresetTreeItem::rowColour (c.hovered, c.selected).getARGB(), c.colour);

    GlobalPresetContent browser (nullptr, t.list.get());
    settle();
    auto* root = browser.folderTree.getRootPresetItem();
    auto* row = rowOf (browser.folderTree, root);
    ASSERT_NE (row, nullptr);
    const auto image = browser.folderTree.createComponentSnapshot (browser.folderTree.getLocalBounds());
    // The sample lies 2 pixels from the left edge, so it also catches a selection colour that
    // starts only at the row's indented content.
    EXPECT_EQ (image.getPixelAt (2, 3).getARGB(), 0xffa2e2f6u) << "the selected root's row, its margin included";
    // Rows are 26 pixels high, so y = 26 + 3 = 29 is 3 pixels into the second row, which is Bass.
    // At x = 180 the sample is to the right of the area searched for text below.
    EXPECT_EQ (image.getPixelAt (180, 26 + 3).getARGB(), 0xffffffffu) << "the Bass row";
    // Counting dark pixels instead of comparing with a stored picture keeps the test independent
    // of the font and its smoothing. The area is 120 by 26 pixels, so more than 20 dark ones out
    // of 3120 are enough.
    int dark = 0;
    for (int x = 60; x < 180; ++x)
        for (int y = 26; y < 52; ++y)
            dark += image.getPixelAt (x, y).getBrightness() < 0.4f ? 1 : 0;
    EXPECT_GT (dark, 20) << "the folder name is written";
}

//==============================================================================
namespace
{
// Presets for the table tests. Values are chosen to collide: alpha and zeta share rating 2, Beta
// and Zulu share the year 2022, and names, authors and types mix upper and lower case. Changing
// one entry can alter the expected rows of several tests.
class Table : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each entry holds name, author, category, type, rating and year, in that order. The two
        // presets in Sub appear only when that folder is shown or a search covers all folders.
        t.write ({ { "zeta.zevstate", "Ann", "Rock", "Lead", 2, 2021 },
                   { "Zulu.zevstate", "bob", "rock", "Rhythm", 5, 2022 },
                   { "alpha.zevstate", "Cy", "Jazz", "lead", 2, 2023 },
                   { "Beta.zevstate", "Ann", "Funk", "Slap", 0, 2022 },
                   { "Sub/Deep Lead.zevstate", "Dee", "Rock", "Lead", 4, 2020 },
                   { "Sub/Pad.zevstate", "Eve", "Pop", "Ambience", 1, 2019 } });
        // The author \"Lead Author\" is deliberate: a search for \"lead\" can find Room through
        // its author, while no effect preset has a type that could match.
        t.write ({ { "Hall.fxreverbstate", "Ann", "Rock", "", 3, 2021 }, { "Room.fxreverbstate", "Lead Author", "Pop", "", 1, 2022 } },
                 t.fxRoot);
    }
    PresetTree t;
};

// Id 1 is the entry that filters nothing, and the values follow from id 2, so the value at index 0
// has id 2 and the one at index 3 has id 5. A value missing from the list gives -1 + 2 = 1 and
// thus quietly means no filter. The synchronous notification runs the box's listeners before the
// call returns.
void choose (juce::ComboBox& box, const juce::String& storedValue, const juce::StringArray& values)
{
    box.setSelectedId (storedValue.isEmpty() ? 1 : values.indexOf (storedValue) + 2, juce::sendNotificationSync);
}

// Used on both sides of a comparison when only the set of rows matters, as in the filter test,
// where the order across folders is not the subject. It works on its own copy.
juce::StringArray sorted (juce::StringArray a)
{
    a.sort (false);
    return a;
}
} // namespace

TEST_F (Table, TheColumnsOfBothBrowsers)
{
    GlobalPresetContent global (nullptr, t.list.get());
    FXPresetContent fx (nullptr, t.list.get(), 4);
    EXPECT_EQ (global.getWidth(), 1320);
    EXPECT_EQ (fx.getWidth(), 820);

    // Column ids start at 1 and the vectors at 0, hence the id - 1 further down. The two browsers
    // order their columns differently, so the rating column is 6 in one and 4 in the other.
    const struct
    {
        PresetContent* browser;
        std::vector<std::tuple<const char*, int, const char*>> columns; // header name, minimum width, caption
        int rating;
    } cases[] = {
        { &global, { { "Name", 130, "Preset Name" }, { "LMTime", 120, "Last Modified Time" }, { "Type", 80, "Type" },
                     { "Cat", 40, "Category" }, { "Author", 40, "Author" }, { "Rat", 85, "Rating" } }, 6 },
        { &fx, { { "Name", 130, "Reverb preset name" }, { "LMTime", 120, "Last Modified Time" }, { "Author", 40, "Author" },
                 { "Rat", 85, "Rating" }, { "Cat", 40, "Category" } }, 4 },
    };
    for (const auto& c : cases)
    {
        auto& header = c.browser->getTable()->getHeader();
        // This has to stop the test on failure, because the loop below takes its ids from the
        // expected list and would otherwise ask the header for columns it does not have.
        ASSERT_EQ (header.getNumColumns (true), (int) c.columns.size());
        EXPECT_EQ (c.browser->getRatingColumnId(), c.rating);
        EXPECT_EQ (header.getName(), "CenterLeft");
        for (int id = 1; id <= (int) c.columns.size(); ++id)
        {
            const auto& [name, minimum, caption] = c.columns[(size_t) id - 1];
            EXPECT_EQ (header.getColumnName (id), name);
            EXPECT_EQ (c.browser->getColumnTitle (id), caption);
            const auto width = header.getColumnWidth (id);
            EXPECT_GE (width, minimum) << name;
            // A column gets its share of the table's width, cut down to a whole pixel, unless that
            // is below its minimum. In a narrow table the minimum wins, so the shares no longer
            // describe the widths exactly.
            EXPECT_EQ (width, juce::jmax (minimum, (int) ((float) c.browser->getTable()->getWidth() * c.browser->columnWidthRatios[(size_t) id - 1])))
                << name;
        }
    }
    // The last constructor argument chooses the effect, and the caption of the name column follows
    // it: 4 gives Reverb, 2 gives Echo.
    EXPECT_EQ (FXPresetContent (nullptr, t.list.get(), 2).getColumnTitle (1), "Echo preset name");

    // The cells: texts in read-only labels named by their column, stars in the rating column.
    ASSERT_EQ (rowNames (global), juce::StringArray ({ "alpha", "Beta", "zeta", "Zulu" })) << "the root's presets in the manager's order";
    EXPECT_EQ (global.getCellText (0, 2), "03/01/2023 12:00");
    EXPECT_EQ (global.getCellText (0, 3), "lead");
    // The rating cell has no text because its value is shown by the stars component.
    EXPECT_EQ (global.getCellText (0, 6), "");
    // Only four rows exist, so row 9 is out of range. The answer is an empty text, as a table may
    // still ask for a row that has just gone.
    EXPECT_EQ (global.getCellText (9, 1), "");
    // With no existing component passed in, the browser makes a new one and the caller owns it,
    // hence the unique_ptr. In the running program the table takes that role.
    std::unique_ptr<juce::Component> label (global.refreshComponentForCell (1, 5, false, nullptr));
    ASSERT_NE (dynamic_cast<ReadonlyLabelAccessible*> (label.get()), nullptr);
    // The 10 is the gap between the buttons and the 26 the refresh button's width, so the two
    // right edges differ by 36 pixels.
    EXPECT_EQ (fx.folderButton->getRight() + 10 + 26, fx.refreshButton->getRight());
    EXPECT_LE (fx.refreshButton->getRight(), fx.getWidth() - 11) << "the refresh button stays inside the narrower panel";
    EXPECT_EQ (global.folderButton->getWidth(), 660);
    EXPECT_EQ (dynamic_cast<ReadonlyLabelAccessible*> (label.get())->getAccessibleText(), "Author:Ann");
    // release() gives the label up to the browser, following JUCE's rule that this method deletes
    // a component it does not reuse. Keeping ownership here would delete the label twice.
    std::unique_ptr<juce::Component> stars (global.refreshComponentForCell (3, 6, false, label.release()));
    ASSERT_NE (dynamic_cast<KQStarsV4*> (stars.get()), nullptr) << "a label in the rating column is replaced";
    EXPECT_EQ (dynamic_cast<KQStarsV4*> (stars.get())->getRating(), 5);
    EXPECT_EQ (dynamic_cast<KQStarsV4*> (stars.get())->row, 3);
}

TEST_F (Table, FiltersCombineTheBoxesWithASearchOfEveryFolder)
{
    GlobalPresetContent global (nullptr, t.list.get());
    FXPresetContent fx (nullptr, t.list.get(), 4);
    rescanAndWait (fx, false);
    juce::StringArray genres;
    // Copied into a StringArray because choose() needs indexOf() to turn a genre into its box id.
    for (const auto& g : kPresetGenres)
        genres.add (g);

    // Trace of the search \"lead\": alpha and zeta match by type, Deep Lead by name and type, and
    // Room by its author. For \"e\" with type Ambience, Pad matches through \"Pad\"'s author Eve,
    // while Room matches through \"Lead Author\" because the effect browser ignores the type; Hall
    // has no \"e\" in any of its texts.
    const struct
    {
        const char* category;
        const char* type;
        const char* search;
        juce::StringArray global, fx;
    } cases[] = {
        { "", "", "", { "alpha", "Beta", "zeta", "Zulu" }, { "Hall", "Room" } },
        { "Rock", "Lead", "", { "zeta" }, { "Hall" } },                 // only the selected folder without a search
        { "Rock", "Lead", "*", { "Deep Lead", "zeta" }, { "Hall" } },   // "*" passes every folder
        { "", "", "2022", { "Beta", "Zulu" }, { "Room" } },              // the year of the shown time
        { "", "", "funk", { "Beta" }, {} },                              // a category's name
        { "", "", "lead", { "alpha", "Deep Lead", "zeta" }, { "Room" } }, // types only in the global browser
        { "", "Ambience", "e", { "Pad" }, { "Room" } },       // the effect browser has no type box
        { "Pop", "", "*", { "Pad" }, { "Room" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.category) + "/" + c.type + "/" + c.search);
        choose (*global.categoryBox.get(), c.category, genres);
        choose (*global.typeBox.get(), c.type, kPresetStyleTags);
        global.searchLabel->setText (c.search, juce::sendNotificationSync);
        // The list is refreshed explicitly so that each comparison sees all the new filter values
        // together, whichever of the boxes and labels changed last.
        global.refreshList();
        EXPECT_EQ (sorted (rowNames (global)), sorted (c.global));
        choose (*fx.categoryBox.get(), c.category, genres);
        fx.searchLabel->setText (c.search, juce::sendNotificationSync);
        fx.refreshList();
        EXPECT_EQ (sorted (rowNames (fx)), sorted (c.fx));
    }

    // A folder clicked while a search text is set shows that folder's matches only; clearing the text shows
    // the folder again.
    choose (*global.categoryBox.get(), "", genres);
    choose (*global.typeBox.get(), "", kPresetStyleTags);
    global.searchLabel->setText ("lead", juce::sendNotificationSync);
    auto* sub = child (global.folderTree.getRootPresetItem(), "Sub");
    global.folderTree.onItemClicked (sub);
    settle();
    // The same text found three presets across all folders in the table of cases above. The click
    // narrows it to Sub, where Pad does not match.
    EXPECT_EQ (rowNames (global), juce::StringArray ({ "Deep Lead" }));
    global.searchLabel->setText ({}, juce::sendNotificationSync);
    // There is no settle() before this check: the synchronous notification has to update the rows
    // before setText() returns.
    EXPECT_EQ (rowNames (global), juce::StringArray ({ "Deep Lead", "Pad" }));
}

TEST_F (Table, SortingIsStableByCodePointWithCaseAndByNumbers)
{
    GlobalPresetContent global (nullptr, t.list.get());
    // Descending order must not be made by reversing the ascending one. By rating, ascending gives
    // Beta 0, alpha 2, zeta 2, Zulu 5; reversed, zeta would come before alpha. The expected Zulu,
    // alpha, zeta, Beta keeps the equal pair in the folder's order in both directions.
    const struct
    {
        int column;
        bool forwards;
        juce::StringArray expected;
    } cases[] = {
        { 1, true, { "Beta", "Zulu", "alpha", "zeta" } },  // upper case first
        { 1, false, { "zeta", "alpha", "Zulu", "Beta" } },
        { 6, false, { "Zulu", "alpha", "zeta", "Beta" } }, // 5, 2, 2, 0: equal ratings keep the list's order
        { 6, true, { "Beta", "alpha", "zeta", "Zulu" } },
        { 2, true, { "zeta", "Beta", "Zulu", "alpha" } },  // 2021, 2022, 2022, 2023
        { 3, true, { "zeta", "Zulu", "Beta", "alpha" } },  // "Lead", "Rhythm", "Slap", "lead"
        { 5, true, { "Beta", "zeta", "alpha", "Zulu" } },  // "Ann", "Ann", "Cy", "bob"
    };
    for (const auto& c : cases)
    {
        // Each case starts from the folder's own order: a sort keeps the order of equal rows as it finds them.
        global.sortColumnId = -1;
        global.refreshList();
        // The header reports a new sort column asynchronously, so the rows change only during
        // settle(). It also ignores a request for the sort it already has, so neighbouring cases
        // must differ in column or direction.
        global.getTable()->getHeader().setSortColumnId (c.column, c.forwards);
        settle();
        EXPECT_EQ (global.sortColumnId, c.column);
        EXPECT_EQ (rowNames (global), c.expected) << c.column << (c.forwards ? " up" : " down");
    }
}

TEST_F (Table, ARatingChangedInTheTableIsWrittenIntoTheFileAndSurvivesARescan)
{
    GlobalPresetContent global (nullptr, t.list.get());
    ASSERT_EQ (rowNames (global)[2], "zeta");
    // The path is copied from the row now, so the file can still be reached after the rows have
    // been replaced by later updates.
    const juce::File file (global.getRows()[2].path);
    // Line ends of another program: the rewrite gives the file ours.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZUN_STATE Author=\"Ann\" Category=\"Rock\" Type=\"Lead\" Rating=\"2\">\n"
                                       "  <Keep Value=\"as read\"/>\n</ZUN_STATE>\n"));

    std::unique_ptr<juce::Component> cell (global.refreshComponentForCell (2, 6, false, nullptr));
    auto* stars = dynamic_cast<KQStarsV4*> (cell.get());
    ASSERT_NE (stars, nullptr);
    // The rating is set directly and the listener called by hand, which stands for a click on the
    // stars and makes the write happen at once, without the message loop.
    stars->rating = 4;
    global.changeListenerCallback (stars);
    // Checked before any settle(): the browser's own copy of the entry changes immediately and
    // does not wait for the manager to read the file again.
    EXPECT_EQ (global.getRows()[2].rating, 4.0f);

    auto written = zev::presets::readPresetDocument (file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getIntAttribute ("Rating"), 4);
    EXPECT_EQ (written->getStringAttribute ("Author"), "Ann");
    EXPECT_EQ (written->getStringAttribute ("Type"), "Lead");
    // The added child element is unknown to the rating code, so its survival shows that the
    // document is changed in place and not built anew from the entry's fields.
    ASSERT_NE (written->getChildByName ("Keep"), nullptr) << "every child stays";
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    settle();
    EXPECT_EQ (global.getRows()[2].rating, 4.0f) << "the manager read the entry again";
    t.global().rescan();
    // This looks at the manager's entries, not at the browser's copies of them. The rating can
    // only have got there from the file, since the rescan reads it again.
    for (const auto& e : t.global().getPresets())
    {
        if (e.name == "zeta")
        {
            EXPECT_EQ (e.rating, 4.0f);
        }
    }
    rescanAndWait (global, true);
    settle();
    EXPECT_EQ (global.getRows()[2].rating, 4.0f);

    // A file that no longer reads keeps its bytes; the table shows the stars the user chose.
    ASSERT_TRUE (file.replaceWithText ("<ZUN_STATE Rating=\"4\" "));
    // The truncated document cannot be parsed, so there is nothing to put the new rating into.
    // Writing anyway would replace whatever the user could still rescue from the file.
    stars->rating = 1;
    global.changeListenerCallback (stars);
    EXPECT_EQ (file.loadFileAsString(), "<ZUN_STATE Rating=\"4\" ");
    // A missing file gives false and is not created, so a preset deleted while its row is still
    // shown does not come back as a nearly empty one.
    EXPECT_FALSE (PresetContent::writeRatingToFile (t.path ("missing.zevstate"), 3));
    EXPECT_FALSE (t.root.getChildFile ("missing.zevstate").exists());
}

TEST_F (Table, ADoubleClickOrReturnLoadsAndTellsTheWindow)
{
    const auto loadable = t.writeLoadable ("Loadable.zevstate", "Loadable");
    // The manager must know the new file before the browser is built, since the row is looked up
    // straight away without a rescan.
    t.reload();
    LoadWindow window;
    GlobalPresetContent global (&window, t.list.get());
    // The browser is declared after the window and so is destroyed first, leaving the window as a
    // child before the window itself goes.
    window.addAndMakeVisible (global);
    const int row = rowNames (global).indexOf ("Loadable");
    ASSERT_GE (row, 0);

    global.rowActivated (row);
    settle();
    EXPECT_EQ (window.loads, 1);
    EXPECT_EQ (t.global().getCurrentPresetInfo().path, loadable.getFullPathName());

    global.returnKeyPressed (row);
    settle();
    EXPECT_EQ (window.loads, 2);

    // Rows past the end and -1 have to be ignored, because the list can shrink between the click
    // and its handling.
    global.rowActivated (99);
    global.rowActivated (-1);
    const int broken = rowNames (global).indexOf ("zeta");
    // The file is broken after the browser has read it, so the row still looks valid and only the
    // load itself can fail. The window's count and the current preset must then both stay as they
    // were.
    ASSERT_TRUE (juce::File (global.getRows()[(size_t) broken].path).replaceWithText ("<ZUN_STATE"));
    global.rowActivated (broken);
    settle();
    EXPECT_EQ (window.loads, 2) << "stale rows and a file that does not load are not told";
    EXPECT_EQ (t.global().getCurrentPresetInfo().path, loadable.getFullPathName());

    // The effect browser loads at once, unsaved changes or not.
    t.list->riffModified = true;
    const auto saved = t.fxRoot.getChildFile ("Saved.fxreverbstate");
    // Saved by the reverb manager itself, so the file holds a state which that manager can load
    // again. The small files made in SetUp() serve only for listing and filtering.
    ASSERT_TRUE (t.reverb().saveFxPreset (saved.getFullPathName(), "Ann", "Rock"));
    LoadWindow fxWindow;
    FXPresetContent fx (&fxWindow, t.list.get(), 4);
    fxWindow.addAndMakeVisible (fx);
    rescanAndWait (fx, false);
    settle();
    const int row2 = rowNames (fx).indexOf ("Saved");
    ASSERT_GE (row2, 0);
    fx.rowActivated (row2);
    settle();
    EXPECT_EQ (fxWindow.loads, 1);
    // Loading an effect must neither ask about the riff's changes nor mark them as saved, so the
    // flag set earlier has to be still there.
    EXPECT_TRUE (t.list->hasUnsavedChanges()) << "nothing asked and nothing reset the riff's flag";
}

//==============================================================================
namespace
{
// Swaps the two questions a drop can raise for recorders, so no dialog opens. Refusals are
// collected in notices, and a question about replacing files is held in pendingAnswer until the
// test decides when and how to answer.
class Drops : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t.write ({ { "Keep/Lead.zevstate", "Old" }, { "Other/x.zevstate" } });
        desktop = t.home.home().getChildFile ("Desktop");
        desktop.createDirectory();
        // The original functions have to be copied before they are overwritten, because they are
        // shared by every tree in the process.
        questions = PresetTreeComponent::dropQuestions();
        PresetTreeComponent::dropQuestions().notifyRefused = [this] (juce::Component*, const juce::String& m) { notices.add (m); };
        // The callback is kept and not called, which leaves the drop waiting as it would while a
        // real dialog is open. Tests can thus look at the files before the answer, or let the
        // browser go first.
        PresetTreeComponent::dropQuestions().askReplace = [this] (juce::Component*, const juce::StringArray& c, std::function<void (int)> answer) {
            asked = c;
            pendingAnswer = std::move (answer);
        };
    }
    // The replacements capture this fixture. Left in place, they would be called on a destroyed
    // object by the next test that drops a file.
    void TearDown() override { PresetTreeComponent::dropQuestions() = questions; }

    // The default author \"New\" differs from the \"Old\" written into Keep/Lead, so reading the
    // author tells which of two files with the same name is in place.
    juce::File onDesktop (const char* name, const char* author = "New")
    {
        return PresetTree::writeOne (desktop, { name, author });
    }

    PresetTree t;
    juce::File desktop;
    PresetTreeComponent::DropQuestions questions;
    juce::StringArray notices, asked;
    // Set only once a drop has met a file of the same name. The value 1 means replace; 0 leaves
    // both files as they are.
    std::function<void (int)> pendingAnswer;
};
} // namespace

TEST_F (Drops, APresetFileDroppedOnAFolderMovesThereAndTheTableFollows)
{
    GlobalPresetContent global (nullptr, t.list.get());
    auto* keep = child (global.folderTree.getRootPresetItem(), "Keep");
    global.folderTree.onItemClicked (keep);
    settle();
    const auto source = onDesktop ("Bright.zevstate");
    const auto text = desktop.getChildFile ("notes.txt");
    text.replaceWithText ("not a preset");

    EXPECT_FALSE (keep->isInterestedInFileDrag ({ text.getFullPathName() }));
    EXPECT_FALSE (keep->isInterestedInFileDrag ({ desktop.getFullPathName() }));
    // One preset among the dragged files is enough for the folder to accept the drag. The others
    // are sorted out at the drop itself, as the next steps show.
    EXPECT_TRUE (keep->isInterestedInFileDrag ({ text.getFullPathName(), source.getFullPathName() }));

    // Started after the browser and the click, so that it records only what the drop causes.
    PresetLog log (t.global());
    keep->filesDropped ({ source.getFullPathName(), text.getFullPathName() }, 0);
    EXPECT_FALSE (source.exists());
    EXPECT_TRUE (t.root.getChildFile ("Keep/Bright.zevstate").existsAsFile());
    EXPECT_TRUE (text.existsAsFile()) << "a file of another kind stays where it was";
    EXPECT_EQ (notices.size(), 1);
    EXPECT_TRUE (notices[0].contains ("notes.txt"));
    EXPECT_TRUE (asked.isEmpty());
    // One message for each of the two folders that changed, the target first and then the folder
    // the file came from. This is read before settle(), so the messages are sent during the drop.
    EXPECT_EQ (log.take(), strings ("4:" + t.path ("Keep"), "4:" + desktop.getFullPathName()));
    settle();
    EXPECT_EQ (rowNames (global), juce::StringArray ({ "Bright", "Lead" }));
}

TEST_F (Drops, ASameNamedFileIsReplacedOnlyAfterAYes)
{
    GlobalPresetContent global (nullptr, t.list.get());
    auto* keep = child (global.folderTree.getRootPresetItem(), "Keep");
    const auto target = t.root.getChildFile ("Keep/Lead.zevstate");

    // No has to come before yes. After a 0 the target still says \"Old\", which the second round
    // checks again before answering; the other way round, the target would already hold
    // \"Dropped\" and that check would fail.
    for (const int answer : { 0, 1 })
    {
        SCOPED_TRACE (answer);
        const auto source = onDesktop ("Lead.zevstate", "Dropped");
        notices.clear();
        keep->filesDropped ({ source.getFullPathName() }, 0);
        // The question lists the dropped file's path, not the path of the file it would replace.
        EXPECT_EQ (asked, juce::StringArray (source.getFullPathName()));
        EXPECT_TRUE (source.existsAsFile()) << "nothing moves before the answer";
        EXPECT_EQ (zev::presets::readPresetDocument (target)->getStringAttribute ("Author"), "Old");
        ASSERT_TRUE (pendingAnswer);
        pendingAnswer (answer);
        // Cleared so that the check in the next round can only pass if that drop asks a question
        // of its own.
        pendingAnswer = nullptr;
        EXPECT_EQ (source.existsAsFile(), answer != 1);
        EXPECT_EQ (zev::presets::readPresetDocument (target)->getStringAttribute ("Author"), answer == 1 ? "Dropped" : "Old");
        EXPECT_TRUE (notices.isEmpty());
    }
}

TEST_F (Drops, AnAnswerArrivingAfterTheBrowserWentMovesNothing)
{
    const auto source = onDesktop ("Lead.zevstate", "Dropped");
    {
        GlobalPresetContent global (nullptr, t.list.get());
        child (global.folderTree.getRootPresetItem(), "Keep")->filesDropped ({ source.getFullPathName() }, 0);
        // The question must really be open when the block ends and destroys the browser; otherwise
        // the late answer below would test nothing.
        ASSERT_TRUE (pendingAnswer);
    }
    // The stored callback outlives the tree it came from. It has to notice that the tree has gone
    // and leave both files alone, even though the answer is yes.
    pendingAnswer (1);
    EXPECT_TRUE (source.existsAsFile());
    EXPECT_EQ (zev::presets::readPresetDocument (t.root.getChildFile ("Keep/Lead.zevstate"))->getStringAttribute ("Author"), "Old");
}

TEST_F (Drops, TheTreeHighlightsTheRowUnderADragOfPresetsOnly)
{
    GlobalPresetContent global (nullptr, t.list.get());
    auto& tree = global.folderTree;
    settle();
    const auto source = onDesktop ("Bright.zevstate");
    const auto text = desktop.getChildFile ("notes.txt");
    text.replaceWithText ("x");
    auto* keep = child (tree.getRootPresetItem(), "Keep");
    // Passing true gives the position relative to the tree view's visible top left, which is the
    // system the drag coordinates use.
    const int y = keep->getItemPosition (true).getCentreY();

    tree.fileDragEnter ({ text.getFullPathName() }, 60, y);
    EXPECT_EQ (tree.dropHighlight, nullptr);
    // The earlier enter carried no preset and made no highlight, so a move has to be able to
    // create one by itself.
    tree.fileDragMove ({ source.getFullPathName() }, 60, y);
    ASSERT_NE (tree.dropHighlight, nullptr);
    EXPECT_EQ (tree.dropHighlight->item, keep);
    EXPECT_EQ (tree.dropHighlight->getY(), keep->getItemPosition (true).getY());
    // The root, Keep and Other take three rows of 26 pixels and end at y = 78, so 400 is well
    // below the last one.
    tree.fileDragMove ({ source.getFullPathName() }, 60, 400);
    EXPECT_EQ (tree.dropHighlight->item, tree.getRootPresetItem()) << "below the rows the root is the target";
    tree.fileDragExit ({});
    EXPECT_EQ (tree.dropHighlight, nullptr);

    // The tree passes the drop on to the row at that height and also clears the highlight, as no
    // exit call follows a drop.
    tree.filesDropped ({ source.getFullPathName() }, 60, y);
    EXPECT_EQ (tree.dropHighlight, nullptr);
    EXPECT_TRUE (t.root.getChildFile ("Keep/Bright.zevstate").existsAsFile());
}

//==============================================================================
TEST_F (Table, TheTreeIsNeverNarrowerThan190NorWiderThanHalfThePanel)
{
    GlobalPresetContent global (nullptr, t.list.get());
    auto& tree = global.folderTree;
    // With the panel's 1320 pixels this is (1320 - 20) / 2 = 650, so the case half + 200 asks for
    // 850 and gets 650.
    const int half = (global.getWidth() - 20) / 2;
    const struct
    {
        int dragged, expected;
    } cases[] = { { 100, 190 }, { 250, 250 }, { half + 200, half }, { 190, 190 } };
    for (const auto& c : cases)
    {
        // Setting the size directly does what dragging the edge does. The limits and the new
        // layout must therefore take effect inside this call, as nothing is waited for.
        tree.setSize (c.dragged, tree.getHeight());
        EXPECT_EQ (tree.getWidth(), c.expected) << c.dragged;
        EXPECT_EQ (global.treeWidth, c.expected);
        // One pixel separates the tree from the table: a tree 250 wide puts the table 251 pixels
        // to the right of the tree's left edge. The table's right edge stays fixed, so it gives up
        // the width the tree gains.
        EXPECT_EQ (global.getTable()->getX(), tree.getX() + c.expected + 1) << "the table follows the tree's edge";
        EXPECT_EQ (global.getTable()->getRight(), global.getWidth() - 11);
        EXPECT_EQ (global.folderButton->getX(), global.getTable()->getX());
    }
}

TEST_F (Table, ANewRootFolderIsReadAndAChoiceCancelledChangesNothing)
{
    const auto other = t.home.home().getChildFile ("Other Presets");
    PresetTree::writeOne (other, { "Elsewhere.zevstate" });
    PresetTree::writeOne (other, { "Inner/Deeper.zevstate" });
    // The chooser is shared by all browsers, so the original is kept here and put back at the end;
    // the replacement refers to a local variable that dies with this test.
    auto saved = PresetContent::rootFolderChooser();
    juce::String answer;
    // Answers at once with whatever the variable holds at that moment. Capturing by reference lets
    // the same chooser play a cancelled dialog first and a chosen folder later.
    PresetContent::rootFolderChooser() = [&answer] (PresetContent&, std::function<void (const juce::String&)> done) { done (answer); };

    GlobalPresetContent global (nullptr, t.list.get());
    global.buttonClicked (global.folderButton.get());
    EXPECT_EQ (t.global().getRootFolder(), t.root.getFullPathName()) << "cancelled";
    EXPECT_EQ (rowNames (global), juce::StringArray ({ "alpha", "Beta", "zeta", "Zulu" }));

    answer = other.getFullPathName();
    global.buttonClicked (global.folderButton.get());
    settle();
    // Four things have to follow the choice together: the manager's root, the button's text, the
    // tree and the table. Deeper is not listed because it lies in Inner, and only the root's own
    // presets are shown.
    EXPECT_EQ (t.global().getRootFolder(), other.getFullPathName());
    EXPECT_EQ (global.folderButton->getButtonText(), other.getFullPathName());
    EXPECT_EQ (childNames (global.folderTree.getRootPresetItem()), juce::StringArray ({ "Inner" }));
    EXPECT_EQ (rowNames (global), juce::StringArray ({ "Elsewhere" }));
    PresetContent::rootFolderChooser() = saved;
}

TEST_F (Table, APresetSavedIntoTheShownFolderAppearsSortedAndSelected)
{
    GlobalPresetContent global (nullptr, t.list.get());
    global.getTable()->getHeader().setSortColumnId (1, true);
    settle();
    ASSERT_EQ (rowNames (global), juce::StringArray ({ "Beta", "Zulu", "alpha", "zeta" }));

    ASSERT_TRUE (t.global().saveGlobalPreset (t.path ("Mid.zevstate"), "Ann", "Lead", "Jazz"));
    settle();
    // Sorting compares code points with case, so \"M\" comes after \"B\" and before \"Z\", and the
    // lower-case names follow. The new entry lands in row 1 without the user sorting again.
    EXPECT_EQ (rowNames (global), juce::StringArray ({ "Beta", "Mid", "Zulu", "alpha", "zeta" }));
    EXPECT_EQ (global.getTable()->getSelectedRow(), 1) << "the saved preset is current";

    // A current preset in another folder moves the tree's selection there, and the table follows.
    t.global().setCurrentPreset (t.path ("Sub/Pad.zevstate"), true);
    settle();
    // Here no click takes place: the change of current preset alone moves the shown folder. The
    // sort by name stays in force, which puts Pad in row 1.
    EXPECT_EQ (global.folderTree.selectedFolder, t.path ("Sub"));
    EXPECT_EQ (rowNames (global), juce::StringArray ({ "Deep Lead", "Pad" }));
    EXPECT_EQ (global.getTable()->getSelectedRow(), 1);
}

TEST_F (Table, TheRescanRunsOnAWorkerAndKeepsTheRowsUntilItIsIn)
{
    GlobalPresetContent global (nullptr, t.list.get());
    const auto before = rowNames (global);
    // Written without telling the manager, so only a scan of the disk can bring it into the table.
    PresetTree::writeOne (t.root, { "Added.zevstate" });

    int answered = 0;
    t.global().rescanInBackground ([&answered] { ++answered; });
    global.rescanPresets (true); // a second request while the first runs: both are answered, once
    // These checks come before the first pump(), so the result of the scan has not yet been
    // handled on this thread and the old rows must still be in place.
    EXPECT_TRUE (global.isRescanning());
    EXPECT_TRUE (global.scanSpinner->isVisible());
    EXPECT_EQ (rowNames (global), before) << "the rows stay until the scan is in";
    // The number of rounds is limited, so a scan that never finishes ends in failed checks below
    // and not in a test that hangs.
    for (int i = 0; i < 500 && global.isRescanning(); ++i)
        pump (10);
    settle();
    // The manager's caller gets exactly one answer although two requests were made; joining the
    // running scan must not call the first callback again.
    EXPECT_EQ (answered, 1);
    EXPECT_FALSE (global.scanSpinner->isVisible());
    EXPECT_EQ (rowNames (global), juce::StringArray ({ "Added", "alpha", "Beta", "zeta", "Zulu" }));
    EXPECT_FALSE (t.global().isScanning());

    // A browser, and then the whole parameter list with its managers, deleted while a scan runs.
    {
        // The browser is destroyed at the end of the block with its request still open, so the end
        // of that scan must not reach back into it.
        GlobalPresetContent doomed (nullptr, t.list.get());
        doomed.rescanPresets (false);
    }
    t.global().rescanInBackground ([] { FAIL() << "a deleted manager answers nothing"; });
    t.list.reset();
    // Gives a late result the chance to be delivered. A callback that outlived its manager would
    // run here and fail the test.
    settle();
}

TEST_F (Table, TheBrowserPaintsItsPanelCaptionsAndRowsIntoAnImage)
{
    // Made current before the browser exists, so the constructor and the first updates have to
    // find and select the row without any change message.
    t.global().setCurrentPreset (t.path ("zeta.zevstate"), false);
    GlobalPresetContent global (nullptr, t.list.get());
    settle();
    ASSERT_EQ (global.getTable()->getSelectedRow(), 2) << "the current preset's row";
    const auto image = global.createComponentSnapshot (global.getLocalBounds());

    // The grey header band, the white body and the grey footer band of the white panel.
    EXPECT_LT (image.getPixelAt (700, 15).getBrightness(), 0.95f);
    // A small tolerance of 3 is allowed on the colour, where the bands above and below are only
    // required to be visibly darker than white.
    EXPECT_TRUE (zev::test::near (image.getPixelAt (900, 300), juce::Colours::white, 3));
    EXPECT_LT (image.getPixelAt (40, global.getHeight() - 20).getBrightness(), 0.95f);

    // The selected row in the table's selection colour, beside its name.
    const auto table = global.getTable()->getBoundsInParent();
    // Skips the header and two whole rows, then goes 13 pixels into the third, which is row 2 and
    // holds zeta.
    const int rowY = table.getY() + KQTableListBoxV1::headerHeight + 2 * KQTableListBoxV1::rowHeight + 13;
    const auto selected = image.getPixelAt (table.getX() + 200, rowY);
    // Asks only for clearly more blue than red, by over 40 steps, so a slight change of the
    // selection colour does not break the test while white or grey, with equal channels, still
    // fails.
    EXPECT_GT (selected.getBlue(), selected.getRed() + 40) << zev::test::hex (selected);

    // Dark caption text left of each filter box.
    const auto darkIn = [&image] (juce::Rectangle<int> r) {
        // Counts pixels below 0.3 brightness with the right and bottom edges left out, as in
        // JUCE's rectangles. The count shows that something is written there, not what it says.
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() < 0.3f ? 1 : 0;
        return n;
    };
    const auto category = global.categoryBox->getBounds();
    const auto type = global.typeBox->getBounds();
    // The area starts 70 pixels left of the box and is 60 wide, so it ends 10 pixels before the
    // box and cannot count the box's own outline or text. The area for the type caption, 40 wide
    // from 50 pixels left, keeps the same gap.
    EXPECT_GT (darkIn ({ category.getX() - 70, category.getY(), 60, 26 }), 10) << "\"Cat\"";
    EXPECT_GT (darkIn ({ type.getX() - 50, type.getY(), 40, 26 }), 10) << "\"Type\"";
    EXPECT_GT (darkIn ({ 58, 25, 80, 18 }), 10) << "the title";
}
