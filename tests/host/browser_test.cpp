// The host's browser, product information, menu strip and settings page without windows: the sizes of the
// category blocks and views at two and three columns, the list and thumbnail tabs, the items' hover,
// selection and loading and the current plug-in's highlight, the product text and the place of its link,
// the menu strip's layout and fields, and the settings page's lists, layout, folder choice and update
// result.
#include "host/HostFonts.h"
#include "host/KQLookAndFeel.h"
#include "host/KQMenuBarModel.h"
#include "host/KQPluginSelector.h"
#include "host/KQProperty.h"
#include "host/MenuBar.h"
#include "host/PluginInfo.h"
#include "host/SettingsPanel.h"
#include "tests/host/HostAudioFixtures.h"
#include "tests/host/HostFixtures.h"
#include "tests/host/LoopbackHttpServer.h"
#include "tests/support/LibraryFixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::hex;
using tessary::test::mouseAt;
using tessary::test::near;
using tessary::test::pumpMessages;
using tessary::test::pumpUntil;
using tessary::test::snapshot;

namespace
{
constexpr const char* kMaker = "Copyright (c) Quorl Dariv";

// Plays both owner roles and records what the views and the settings page ask for. It keeps a
// reference and a pointer, so the manager and the devices must outlive it.
struct FakeOwner final : PluginBrowserOwner, SettingsPanelOwner
{
    explicit FakeOwner (KQPluginManager& m, juce::AudioDeviceManager* dm = nullptr) : manager (m), devices (dm) {}

    juce::String getCurrentPluginPath() const override { return current; }
    // Only notes the path. `current` stays as the test set it, so a load here does not move the
    // current plug-in's highlight.
    void loadPluginByName (const juce::String& path) override { loads.add (path); }
    KQPluginManager& getPluginManager() noexcept override { return manager; }
    juce::String changeAudioDevice (const juce::String& type, const juce::AudioDeviceManager::AudioDeviceSetup* setup) override
    {
        // Noted before the null check, so a request that is then refused still counts.
        deviceChanges.add (type);
        if (devices == nullptr)
            return "no devices";
        return openAudioDevice (*devices, type, setup);
    }

    KQPluginManager& manager;
    juce::AudioDeviceManager* devices;
    juce::String current;
    juce::StringArray loads, deviceChanges;
};

/** Five acoustic guitars, our bass and one of the maker's that the catalogue lacks, in ~/.vst. */
class HostBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The files are not listed by name within their category, so the sorted order the tests
        // expect (Ardent, Harrow, Lumen, Sable, Verano) has to come from the code under test.
        for (auto* name : { "Quorl Ardent", "Quorl Sable", "Quorl Lumen", "Quorl Harrow", "Quorl Verano", "Quorl Zev",
                            "Quorl Mystery" })
            ASSERT_TRUE (zev::test::writeLibrary (folder.getChildFile (juce::String (name) + ".so"), kMaker));
        manager = std::make_unique<KQPluginManager>();
        manager->startScan();
        // The result is published while the message loop runs, so the test pumps messages, for up
        // to 5 seconds, instead of just sleeping.
        ASSERT_TRUE (pumpUntil ([this] { return manager->getPublishedScanCount() > 0; }));
        ASSERT_EQ (manager->getFoundPlugins().size(), 7u) << manager->getFoundPaths().joinIntoString (", ");
        owner = std::make_unique<FakeOwner> (*manager);
    }

    juce::String pathOf (const juce::String& name) const { return folder.getChildFile (name + ".so").getFullPathName(); }

    // The order of these members matters: folder is derived from home, and destruction runs
    // backwards, so the owner goes before the manager it refers to and the temporary home goes
    // last.
    zev::test::TempHome home;
    juce::File folder = home.home().getChildFile (".vst");
    std::unique_ptr<KQPluginManager> manager;
    std::unique_ptr<FakeOwner> owner;
};

// triggerClick only posts a message; the button's action runs when the loop is pumped, which is
// why results are checked after this helper and not after a bare triggerClick.
void click (juce::Button& b)
{
    b.triggerClick();
    pumpMessages (30);
}
} // namespace

// The expected numbers follow from a few sizes. A tile is 129 pixels square with 6 between
// columns, and a block of tiles is 22 + 139 pixels per row high, so one, two and three rows give
// 161, 300 and 439.
TEST_F (HostBrowser, BlocksAndViewsTakeTheirSizesAtTwoAndThreeColumns)
{
    PluginsThumbnailView thumbs (owner.get(), *manager);
    ASSERT_EQ (thumbs.getNumBlocks(), 3);
    auto& guitars = thumbs.getBlock (0);
    EXPECT_EQ (guitars.getHeading(), "Acoustic Guitar");
    ASSERT_EQ (guitars.getNumItems(), 5);
    // Two tiles and one gap make the width: 2 * 129 + 6 = 264. Five items at two columns need
    // three rows: 22 + 3 * 139 = 439.
    EXPECT_EQ (guitars.getBounds(), juce::Rectangle<int> (9, 6, 264, 439)) << "3 rows of 2";
    EXPECT_EQ (guitars.getItem (0).getDisplayText(), "Ardent");
    // Index 4 at two columns is row 2, column 0, so y is 22 + 2 * 139 = 300.
    EXPECT_EQ (guitars.getItem (4).getBounds(), juce::Rectangle<int> (0, 300, 129, 129));
    EXPECT_EQ (thumbs.getBlock (1).getY(), 6 + 439 + 16);
    // A margin of 7, then each block with the 16 pixels after it: 455 + 177 + 177, which makes 816
    // in all.
    EXPECT_EQ (thumbs.getHeight(), 7 + (439 + 16) + (161 + 16) + (161 + 16));

    thumbs.setColumns (3);
    EXPECT_EQ (guitars.getWidth(), 399);
    EXPECT_EQ (guitars.getHeight(), 300) << "2 rows of 3";
    // At three columns index 4 moves to row 1, column 1: x is 129 + 6 = 135 and y is 22 + 139 =
    // 161.
    EXPECT_EQ (guitars.getItem (4).getBounds(), juce::Rectangle<int> (135, 161, 129, 129));
    EXPECT_EQ (thumbs.getWidth(), 399 + 9);
    // Asking for one column gives two, so the block returns to 264 wide and the view to 264 plus
    // its left margin of 9.
    thumbs.setColumns (1);
    EXPECT_EQ (guitars.getColumns(), 2) << "never fewer than 2";
    EXPECT_EQ (thumbs.getWidth(), 264 + 9);

    // Not in the catalogue: last, under "unknown type", by its file's name, with the default picture.
    auto& unknown = thumbs.getBlock (2);
    EXPECT_EQ (unknown.getHeading(), "unknown type");
    ASSERT_EQ (unknown.getNumItems(), 1);
    EXPECT_EQ (unknown.getItem (0).getDisplayText(), "Mystery");
    // 258 is twice the tile's 129 pixels, so the picture is held at double the size it is shown
    // at.
    EXPECT_EQ (unknown.getItem (0).getThumbnail().getWidth(), 258);

    PluginsListView list (owner.get(), *manager);
    ASSERT_EQ (list.getNumBlocks(), 3);
    // List rows and the heading are 20 pixels high each, so five items make 120. Item 2 sits under
    // the heading and two rows, at y 60.
    EXPECT_EQ (list.getBlock (0).getBounds(), juce::Rectangle<int> (14, 10, 250, 5 * 20 + 20));
    EXPECT_EQ (list.getBlock (0).getItem (2).getBounds(), juce::Rectangle<int> (0, 60, 250, 20));
    // A list row puts the category before the name, where the tile above showed "Ardent" alone.
    // The product without a category shows its bare name in both views.
    EXPECT_EQ (list.getBlock (0).getItem (0).getDisplayText(), "Acoustic Guitar Ardent");
    EXPECT_EQ (list.getBlock (1).getY(), 10 + 120 + 20);
    EXPECT_EQ (list.getBlock (2).getItem (0).getDisplayText(), "Mystery");
    // Margins of 10 above and below, and 20 after each block: 10 + 140 + 60 + 60 + 10 = 280.
    EXPECT_EQ (list.getHeight(), 10 + (120 + 20) + (40 + 20) + (40 + 20) + 10);
    EXPECT_EQ (list.getWidth(), 288);
}

TEST (HostBrowserEmpty, WithNothingFoundTheViewsAreEmpty)
{
    zev::test::TempHome home;
    KQPluginManager manager;
    FakeOwner owner (manager);
    PluginsListView list (&owner, manager);
    // With no blocks just the two margins of 10 are left, at the usual width of 288.
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 0, 288, 20));
    PluginsThumbnailView thumbs (&owner, manager);
    EXPECT_EQ (thumbs.getBounds(), juce::Rectangle<int> (0, 0, 288, 7));
    // Laying out again without blocks gives an empty rectangle, unlike the freshly built view,
    // which keeps its width and its 7-pixel margin.
    thumbs.setColumns (2);
    EXPECT_EQ (thumbs.getBounds(), juce::Rectangle<int> ());
    EXPECT_EQ (list.getNumChildComponents(), 0);
}

TEST_F (HostBrowser, TheTabsSwitchTheViewAndTheModeShownKeepsItsView)
{
    KQPluginSelector browser (owner.get(), *manager);
    browser.resized();
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (0, 0, 296, 678));
    EXPECT_TRUE (browser.isThumbnailMode());
    EXPECT_TRUE (browser.getThumbnailButton().getToggleState());
    EXPECT_FALSE (browser.getListButton().getToggleState());
    EXPECT_EQ (browser.getListButton().getBounds(), juce::Rectangle<int> (3, 3, 75, 30));
    EXPECT_EQ (browser.getThumbnailButton().getBounds(), juce::Rectangle<int> (80, 3, 75, 30));
    EXPECT_EQ (browser.getViewport().getBounds(), juce::Rectangle<int> (4, 40, 288, 634));
    ASSERT_NE (browser.getThumbnailView(), nullptr);
    // (288 - 21) / 135 is 1.98 and truncates to 1, which setColumns raises to its minimum of 2.
    // The view is then 273 wide and fits the 288 of the viewport, so no horizontal scroll bar
    // appears.
    EXPECT_EQ (browser.getThumbnailView()->getBlock (0).getColumns(), 2) << "(288 - 21) / 135 is 1";
    EXPECT_FALSE (browser.getViewport().isHorizontalScrollBarShown());

    // Kept to tell by its address whether the view was replaced.
    auto* thumbs = browser.getView();
    click (browser.getThumbnailButton());
    EXPECT_EQ (browser.getView(), thumbs) << "the mode shown keeps its view";
    EXPECT_TRUE (browser.getThumbnailButton().getToggleState());

    click (browser.getListButton());
    EXPECT_FALSE (browser.isThumbnailMode());
    ASSERT_NE (browser.getListView(), nullptr);
    EXPECT_TRUE (browser.getListButton().getToggleState());
    EXPECT_FALSE (browser.getThumbnailButton().getToggleState());
    auto* list = browser.getView();
    click (browser.getListButton());
    EXPECT_EQ (browser.getView(), list);

    // A finished scan builds the view anew, in the mode shown.
    const int scans = manager->getPublishedScanCount();
    manager->startScan();
    ASSERT_TRUE (pumpUntil ([&] { return manager->getPublishedScanCount() > scans; }));
    // The published count can rise before the browser has reacted to it; this gives the browser
    // time to rebuild.
    pumpMessages (30);
    // `list` is only compared here and must not be dereferenced, because the old view may already
    // be gone.
    EXPECT_NE (browser.getView(), list);
    EXPECT_NE (browser.getListView(), nullptr);

    click (browser.getThumbnailButton());
    EXPECT_NE (browser.getThumbnailView(), nullptr);

    // The frame around the viewport.
    const auto image = snapshot (browser);
    // The samples are taken at the outer corner, beside the tabs, on the viewport's frame and in
    // the band between the tabs and the viewport, which starts at y 40.
    EXPECT_EQ (hex (image.getPixelAt (0, 0)), hex (juce::Colour (0xff4b4b4b)));
    EXPECT_EQ (hex (image.getPixelAt (2, 20)), hex (juce::Colour (0xff3c3c3c)));
    EXPECT_EQ (hex (image.getPixelAt (3, 100)), hex (juce::Colour (0xff4b4b4b)));
    EXPECT_EQ (hex (image.getPixelAt (200, 37)), hex (juce::Colour (0xff1e1e1e)));
}

TEST_F (HostBrowser, ItemsHoverSelectOneAtATimeAndLoadOnADoubleClick)
{
    // Has to be set before the view is built, since the view takes its first selection from the
    // current path at that point.
    owner->current = pathOf ("Quorl Harrow");
    PluginsListView view (owner.get(), *manager);
    auto& selection = view.getSelection();
    ASSERT_EQ (selection.items.size(), 7u);
    // The selection numbers the items through all blocks in the order shown: the guitars by name
    // are 0 to 4, then Zev, then Mystery. Harrow is therefore 1 although its file was written
    // fourth.
    EXPECT_EQ (selection.paths[1], pathOf ("Quorl Harrow")) << "by name within the category";
    EXPECT_EQ (selection.selectedIndex, 1) << "a new view starts on the current plug-in";
    auto& ardent = view.getBlock (0).getItem (0);
    auto& harrow = view.getBlock (0).getItem (1);
    auto& zev = view.getBlock (1).getItem (0);
    EXPECT_TRUE (harrow.isSelected());

    // The mouse handlers are called directly with made-up events, so no window or real pointer is
    // needed.
    harrow.mouseEnter (mouseAt (harrow, { 5, 5 }));
    EXPECT_FALSE (harrow.isHovered()) << "a selected item takes no hover mark";
    ardent.mouseEnter (mouseAt (ardent, { 5, 5 }));
    EXPECT_TRUE (ardent.isHovered());
    // The press itself selects, without waiting for the release, and it clears the hover mark and
    // the former selection.
    ardent.mouseDown (mouseAt (ardent, { 5, 5 }));
    EXPECT_FALSE (ardent.isHovered());
    EXPECT_TRUE (ardent.isSelected());
    EXPECT_FALSE (harrow.isSelected());
    EXPECT_EQ (selection.selectedIndex, 0);
    ardent.mouseDown (mouseAt (ardent, { 5, 5 }));
    EXPECT_EQ (selection.selectedIndex, 0) << "pressing the selected item changes nothing";
    ardent.mouseExit (mouseAt (ardent, { 5, 5 }));

    // The double click loads first and selects after.
    bool selectedWhenLoaded = true;
    // The item's own handler is wrapped, not replaced, so the real load still happens. The flag
    // starts true, so finding it false also proves that the wrapper ran.
    auto load = zev.onDoubleClick;
    zev.onDoubleClick = [&] (PluginItem* item)
    {
        selectedWhenLoaded = item->isSelected();
        load (item);
    };
    zev.mouseDoubleClick (mouseAt (zev, { 5, 5 }));
    // Exactly one entry: a double click asks for a single load.
    EXPECT_EQ (owner->loads, juce::StringArray (pathOf ("Quorl Zev")));
    EXPECT_FALSE (selectedWhenLoaded);
    EXPECT_TRUE (zev.isSelected());
    EXPECT_FALSE (ardent.isSelected());

    // Return on a focused item loads it too.
    EXPECT_TRUE (ardent.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (owner->loads.size(), 2);
    EXPECT_EQ (owner->loads[1], pathOf ("Quorl Ardent"));

    // The file name is a known one but the folder is not, so this shows that whole paths are
    // compared. Ardent being selected afterwards also shows that Return had moved the selection
    // there from Zev.
    selection.selectByPath ("/nowhere/Quorl Zev.so");
    EXPECT_TRUE (ardent.isSelected()) << "an unknown path leaves the selection";
    selection.selectByPath (pathOf ("Quorl Verano"));
    EXPECT_TRUE (view.getBlock (0).getItem (4).isSelected());
    EXPECT_FALSE (ardent.isSelected());

    // The screen reader sees a selectable list item with the plug-in's name.
    const auto handler = zev.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    // The title carries the category as the list row does, so it is spoken in full and not just as
    // "Zev".
    EXPECT_EQ (handler->getTitle(), "Acoustic Bass Zev") << handler->getTitle();
    EXPECT_TRUE (handler->getCurrentState().isSelectable());
}

TEST_F (HostBrowser, TheCurrentPlugInIsBlueUnderTheSelectionMark)
{
    owner->current = pathOf ("Quorl Ardent");
    PluginsListView list (owner.get(), *manager);
    auto& ardent = list.getBlock (0).getItem (0);
    auto& sable = list.getBlock (0).getItem (1);
    // In order: the mark of the current plug-in, the mark of the selected item and the dot in
    // front of a list row.
    const auto blue = juce::Colour (0xff00b0ec), dark = juce::Colour (0xff006088), grey = juce::Colour (0xffb4b4b4);

    // The selection starts on the current plug-in: the darker mark covers the blue.
    EXPECT_EQ (hex (snapshot (ardent).getPixelAt (200, 10)), hex (dark));
    // Moving the selection to another row uncovers the blue, while `current` is unchanged. The
    // colours are read at x 200, in the right part of the 250-pixel row.
    list.getSelection().select (&sable);
    auto row = snapshot (ardent);
    EXPECT_EQ (hex (row.getPixelAt (200, 10)), hex (blue));
    EXPECT_EQ (hex (row.getPixelAt (3, 10)), hex (grey)) << "the row's dot";
    EXPECT_EQ (hex (snapshot (sable).getPixelAt (200, 10)), hex (dark));
    // Lumen is neither current nor selected, so its row leaves the black background of snapshot
    // showing.
    EXPECT_EQ (hex (snapshot (list.getBlock (0).getItem (2)).getPixelAt (200, 10)), hex (juce::Colours::black));

    PluginsThumbnailView thumbs (owner.get(), *manager);
    auto& tile = thumbs.getBlock (0).getItem (0);
    auto picture = snapshot (tile);
    // The two marks overlap at the edge: the selection covers pixel 0 and the wider ring still
    // shows at pixel 1. Once another tile is selected, pixel 0 turns blue too.
    EXPECT_EQ (hex (picture.getPixelAt (0, 64)), hex (dark)) << "selected: the 1-pixel mark";
    EXPECT_EQ (hex (picture.getPixelAt (1, 64)), hex (blue)) << "current: the 2-pixel ring under it";
    EXPECT_NE (hex (picture.getPixelAt (64, 100)), hex (juce::Colours::black)) << "the product picture";
    thumbs.getSelection().select (&thumbs.getBlock (0).getItem (1));
    picture = snapshot (tile);
    EXPECT_EQ (hex (picture.getPixelAt (0, 64)), hex (blue));
    auto other = snapshot (thumbs.getBlock (0).getItem (1));
    EXPECT_EQ (hex (other.getPixelAt (0, 64)), hex (dark));
    // This tile is selected but not current, so there must be no blue ring inside its mark.
    EXPECT_NE (hex (other.getPixelAt (1, 64)), hex (blue));
}

//==============================================================================
TEST (HostInfoPanel, NamesTheProductAndPlacesItsLinkJustAfterTheDescription)
{
    PluginInfo info;
    info.setBounds (0, 0, 600, 87);
    juce::StringArray opened;
    // Catches the address in a list, so the test does not open a web browser.
    info.openUrl = [&] (const juce::String& url) { opened.add (url); };
    auto& link = info.getProductPageButton();
    EXPECT_TRUE (link.getBounds().isEmpty()) << "nothing chosen: no link to click";
    EXPECT_EQ (link.getButtonText(), "Product Page>>");

    info.setProduct ("Quorl Ardent");
    EXPECT_EQ (info.getProductName(), "Quorl Ardent");
    EXPECT_EQ (info.getProductDescription(), findProduct ("Quorl Ardent")->description);
    // Measured with the font the panel is expected to use, so the check holds for whatever font
    // the machine supplies. A text 200.3 pixels wide would put the link at 201 + 64 = 265.
    const auto width = getBaseFont (16.0f).getStringWidthFloat (info.getProductDescription());
    EXPECT_EQ (link.getPosition(), juce::Point<int> ((int) std::ceil (width) + 64, 48));
    EXPECT_EQ (link.getHeight(), 16);
    EXPECT_GE (link.getWidth(), 100);
    EXPECT_GE (link.getWidth(), (int) getBaseFont (16.0f).getStringWidthFloat ("Product Page>>")) << "its whole caption";
    link.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (opened, juce::StringArray (findProduct ("Quorl Ardent")->productPageUrl));

    const auto place = link.getBounds();
    // "Ardent" is the display name, while findProduct and setProduct go by the full "Quorl
    // Ardent". The unknown name clears both texts but does not move the link.
    info.setProduct ("Ardent"); // not a key: texts go, the link stays
    EXPECT_TRUE (info.getProductName().isEmpty());
    EXPECT_TRUE (info.getProductDescription().isEmpty());
    EXPECT_EQ (link.getBounds(), place);

    // The frame, the panel and the title's colour.
    info.setProduct ("Quorl Zev");
    const auto image = snapshot (info);
    EXPECT_EQ (hex (image.getPixelAt (0, 40)), hex (juce::Colour (0xff4b4b4b)));
    EXPECT_EQ (hex (image.getPixelAt (10, 40)), hex (juce::Colour (0xff3c3c3c)));
    bool titleDrawn = false;
    // Smoothed glyph edges blend with the panel, so the test looks for any pixel in the title's
    // area within 20 of the colour on each channel, not for one exact spot.
    for (int x = 56; x < 160 && ! titleDrawn; ++x)
        for (int y = 24; y < 42 && ! titleDrawn; ++y)
            titleDrawn = near (image.getPixelAt (x, y), juce::Colour (0xff787878), 20);
    EXPECT_TRUE (titleDrawn);
}

//==============================================================================
TEST (HostMenuBar, LaysOutFromTheRightStartsAt60AndFullVolumeAndSendsMaxOnADoubleClick)
{
    MenuBar bar;
    bar.setBounds (0, 0, 1000, 36);
    EXPECT_EQ (bar.getTempo(), 60.0);
    EXPECT_EQ (bar.getVolumeField().getValue(), 1.0);
    EXPECT_EQ (bar.getTempoField().getMinimum(), 1.0);
    EXPECT_EQ (bar.getTempoField().getMaximum(), 999.0);
    EXPECT_EQ (bar.getVolumeField().getInterval(), 0.01);
    // Positions run leftwards from the record button: the volume field ends at 833 + 60 = 893, 5
    // pixels before it. The tabs are 32 wide and 1 apart, at 650 and 683.
    EXPECT_EQ (bar.getRecordButton().getX(), 898);
    EXPECT_EQ (bar.getVolumeField().getBounds(), juce::Rectangle<int> (833, 3, 60, 32));
    EXPECT_EQ (bar.getTempoField().getX(), 742);
    EXPECT_EQ (bar.getViewTab (1).getX(), 683);
    EXPECT_EQ (bar.getViewTab (0).getBounds(), juce::Rectangle<int> (650, 3, 32, 32));
    EXPECT_TRUE (bar.getViewTab (0).getToggleState());

    // The tabs are one radio group, each naming its page.
    std::vector<int> tabs;
    // Collects the index of each page reported. The single entry below shows that the tab which
    // switches itself off sends no report of its own.
    bar.onViewTab = [&] (int i) { tabs.push_back (i); };
    click (bar.getViewTab (1));
    EXPECT_EQ (tabs, std::vector<int> ({ 1 }));
    EXPECT_FALSE (bar.getViewTab (0).getToggleState());

    struct Counter : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } counter;
    bar.addActionListener (&counter);
    // x 300 is on the bare strip, well to the left of the first tab at 650, so no field takes the
    // double click.
    bar.mouseDoubleClick (mouseAt (bar, { 300, 10 }));
    // Action messages are delivered through the message loop, so nothing has arrived before this
    // pump.
    pumpMessages (50);
    EXPECT_EQ (counter.messages, juce::StringArray ("max"));
    // counter is declared after bar and so is destroyed first; bar must not keep a pointer to it.
    bar.removeActionListener (&counter);

    // The strip's panel ends before the first tab.
    const auto image = snapshot (bar);
    EXPECT_EQ (hex (image.getPixelAt (4, 20)), hex (juce::Colour (0xff4b4b4b)));
    EXPECT_EQ (hex (image.getPixelAt (400, 20)), hex (juce::Colour (0xff3c3c3c)));
    // The pixel just before the first tab, which starts at 650, lies outside the panel and shows
    // the black behind the strip.
    EXPECT_EQ (hex (image.getPixelAt (649, 20)), hex (juce::Colours::black));

    juce::ApplicationCommandManager commands;
    KQMenuBarModel model (commands);
    EXPECT_EQ (model.getMenuBarNames(), juce::StringArray ("File(F)"));
    // The model has one menu, at index 0; an index past it gives an empty menu.
    EXPECT_EQ (model.getMenuForIndex (1, {}).getNumItems(), 0);
}

//==============================================================================
TEST_F (HostBrowser, TheSettingsPageListsTheDeviceAndLaysOutByItsWidth)
{
    tessary::test::FakeDeviceManager devices;
    FakeOwner settingsOwner (*manager, &devices);
    {
        // No device open: one rate and one size, and the first type is opened later.
        SettingsPanel panel (settingsOwner, devices);
        EXPECT_EQ (panel.getRateCombo().getNumItems(), 1);
        EXPECT_EQ (panel.getRateCombo().getText(), "44.1 khz");
        // The time is the block over the rate: 128 / 44100 is 2.902 ms, shown as 2.9. At 48000 the
        // same block takes 2.667 ms, shown as 2.7.
        EXPECT_EQ (panel.getBufferCombo().getText(), "128 Samples(2.9 ms)");
        EXPECT_EQ (panel.getTypeCombo().getItemText (0), "Fake");
        EXPECT_EQ (panel.getPathButton().getButtonText(), manager->getPluginsPath());
        // The request to open comes after the constructor, through the message loop. FakeOwner
        // passes it to openAudioDevice, so a device is really open afterwards.
        ASSERT_TRUE (pumpUntil ([&] { return settingsOwner.deviceChanges.size() > 0; }));
        EXPECT_EQ (settingsOwner.deviceChanges[0], "Fake");
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    }

    // Starts from the set-up of the device just opened and changes just the rate and size. An
    // empty string from setAudioDeviceSetup means success.
    auto setup = devices.getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    ASSERT_TRUE (devices.setAudioDeviceSetup (setup, true).isEmpty());
    // A second panel is built so that it reads the open device at construction; the first one
    // began with none.
    SettingsPanel panel (settingsOwner, devices);
    EXPECT_EQ (panel.getDeviceCombo().getText(), "Fake Out");
    // Both names are listed, "Broken" included, because the type reports names without trying to
    // open them.
    EXPECT_EQ (panel.getDeviceCombo().getNumItems(), 2);
    ASSERT_EQ (panel.getRateCombo().getNumItems(), 3);
    EXPECT_EQ (panel.getRateCombo().getItemText (2), "96.0 khz");
    EXPECT_EQ (panel.getRateCombo().getText(), "48.0 khz");
    EXPECT_EQ (panel.getBufferCombo().getItemText (0), "128 Samples(2.7 ms)");
    EXPECT_EQ (panel.getBufferCombo().getText(), "256 Samples(5.3 ms)");
    EXPECT_EQ (SettingsPanel::rateText (44100.0), "44.1 khz");
    EXPECT_EQ (SettingsPanel::bufferText (128, 44100.0), "128 Samples(2.9 ms)");

    panel.setBounds (0, 0, 1250, 580);
    EXPECT_EQ (panel.getPathButton().getBounds(), juce::Rectangle<int> (173, 90, 311, 50));
    // The right column is the left one moved by half the width, 173 + 625 = 798, and the rows
    // follow each other every 80 pixels from y 90.
    EXPECT_EQ (panel.getTypeCombo().getBounds(), juce::Rectangle<int> (798, 90, 311, 50));
    EXPECT_EQ (panel.getDeviceCombo().getBounds(), juce::Rectangle<int> (798, 170, 311, 50));
    EXPECT_EQ (panel.getBufferCombo().getBounds(), juce::Rectangle<int> (798, 330, 311, 50));
    EXPECT_EQ (panel.getMidiSelector().getBounds(), juce::Rectangle<int> (173, 250, 311, 270));
    EXPECT_EQ (panel.getUpgradeButton().getBounds(), juce::Rectangle<int> (1100, 526, 100, 20));
    // Now both limits bite. The columns narrow to 400 - 159 = 241, the buffer row at y 330 lies
    // below the 300-pixel panel, and the MIDI list from y 250 is cut to the 50 pixels left.
    panel.setBounds (0, 0, 800, 300);
    EXPECT_EQ (panel.getPathButton().getBounds(), juce::Rectangle<int> (96, 90, 400 - 159, 50));
    EXPECT_EQ (panel.getBufferCombo().getHeight(), 0) << "a row below the bottom takes no height";
    EXPECT_EQ (panel.getMidiSelector().getHeight(), 50);

    panel.setBounds (0, 0, 1250, 580);
    const auto image = snapshot (panel);
    EXPECT_EQ (hex (image.getPixelAt (0, 0)), hex (juce::Colour (0xff4b4b4b)));
    EXPECT_EQ (hex (image.getPixelAt (2, 2)), hex (juce::Colour (0xff3c3c3c)));
    EXPECT_EQ (hex (image.getPixelAt (20, 20)), hex (juce::Colour (0xff1e1e1e)));
    // The divider is at half the width, 1250 / 2 = 625.
    EXPECT_EQ (hex (image.getPixelAt (625, 300)), hex (juce::Colour (0xff3c3c3c))) << "the divider";
}

TEST_F (HostBrowser, ChoosingAPlugInFolderWritesItAndScansItOnce)
{
    tessary::test::FakeDeviceManager devices;
    FakeOwner settingsOwner (*manager, &devices);
    SettingsPanel panel (settingsOwner, devices);
    const auto other = home.home().getChildFile ("more plugins");
    ASSERT_TRUE (other.createDirectory());
    ASSERT_TRUE (zev::test::writeLibrary (other.getChildFile ("Quorl Gilt.so"), kMaker));

    // Empty stands for a cancelled dialog. The lambda below captures this by reference, so
    // assigning it later changes what the next click is answered with.
    std::optional<juce::File> answer;
    juce::File asked;
    panel.chooseFolder = [&] (const juce::File& start)
    {
        asked = start;
        return answer;
    };
    const int scans = manager->getPublishedScanCount();
    click (panel.getPathButton());
    EXPECT_EQ (asked, folder) << "the chooser starts at the folder shown";
    // Waits for something that must not happen: a scan started by the cancelled choice would have
    // time to publish and raise the count.
    pumpMessages (200);
    EXPECT_EQ (manager->getPublishedScanCount(), scans) << "cancelled: nothing";

    answer = other;
    click (panel.getPathButton());
    EXPECT_EQ (panel.getPathButton().getButtonText(), other.getFullPathName());
    EXPECT_EQ (manager->getPluginsPath(), other.getFullPathName());
    // Read through a fresh KQPropertyV3, so the choice is shown to be stored and not just held by
    // the manager.
    EXPECT_EQ (KQPropertyV3().get ("info", "Tessary", "PluginsPath").toString(), other.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return manager->getPublishedScanCount() > scans; }));
    // The new folder replaces the old one: the seven plug-ins of SetUp are gone and just the one
    // in the chosen folder is found.
    EXPECT_EQ (manager->getFoundPaths(), juce::StringArray (other.getChildFile ("Quorl Gilt.so").getFullPathName()));

    const int after = manager->getPublishedScanCount();
    click (panel.getPathButton());
    pumpMessages (300);
    EXPECT_EQ (manager->getPublishedScanCount(), after) << "the same folder again: no scan";
    EXPECT_FALSE (manager->isScanning());

    // A folder whose name holds a ';' is the one folder it names, not two.
    const auto odd = home.home().getChildFile ("a;b");
    ASSERT_TRUE (odd.createDirectory());
    // The path text separates folders with ';', so such a name has to come through getPluginsPath
    // and splitPluginFolders as a single entry.
    EXPECT_TRUE (panel.usePluginFolder (odd));
    EXPECT_EQ (splitPluginFolders (manager->getPluginsPath()), juce::StringArray (odd.getFullPathName()));

    // Several folders: the chooser starts at the first.
    manager->setPluginsPath (folder.getFullPathName() + ";" + other.getFullPathName());
    // A new panel, so that it is built from the path just set. Its copied chooser still writes to
    // the same `asked`, and the emptied answer cancels the dialog.
    SettingsPanel several (settingsOwner, devices);
    answer.reset();
    several.chooseFolder = panel.chooseFolder;
    click (several.getPathButton());
    EXPECT_EQ (asked, folder) << asked.getFullPathName();
}

TEST_F (HostBrowser, TheUpdateLinkSaysWhatTheServerAnswered)
{
    tessary::test::FakeDeviceManager devices;
    FakeOwner settingsOwner (*manager, &devices);
    {
        // No server address has been stored yet. The link then shows its calm text, the note and
        // tooltip give the reason, and a click opens nothing.
        SettingsPanel panel (settingsOwner, devices);
        EXPECT_EQ (panel.getUpgradeButton().getButtonText(), "Already Up to Date");
        EXPECT_TRUE (panel.getUpgradeButton().getTooltip().contains ("UpdateServer")) << "no server set, and it says so";
        EXPECT_EQ (panel.getUpdateNote(), "No update server is set");
        juce::StringArray opened;
        panel.openUrl = [&] (const juce::String& url) { opened.add (url); };
        click (panel.getUpgradeButton());
        EXPECT_TRUE (opened.isEmpty());
    }

    tessary::test::LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    // Registered before the address is stored and the panel built, because the server answers an
    // unregistered path with a 404. It matches the path without its query.
    server.answer ("/checkversion.php", { tessary::test::LoopbackHttpServer::reply (200, "1.2.0") });
    KQPropertyV3().set ("info", "Tessary", kUpdateServerKey, server.getAddress());
    SettingsPanel panel (settingsOwner, devices);
    // Read straight after construction with no pumping, so the check has finished by then. The
    // server can answer meanwhile because it runs on a thread of its own.
    EXPECT_EQ (panel.getUpgradeButton().getButtonText(), "Need Update");
    EXPECT_TRUE (panel.getUpdateNote().isEmpty());
    juce::StringArray opened;
    panel.openUrl = [&] (const juce::String& url) { opened.add (url); };
    click (panel.getUpgradeButton());
    EXPECT_EQ (opened, juce::StringArray (getMakerSiteAddress() + "/en/account.asp"));

    // The link's own look: its text in blue, nothing behind it.
    auto& link = panel.getUpgradeButton();
    link.setBounds (0, 0, 100, 20);
    // The button is painted alone on black with hover and press both off, so any other colour in
    // the image is its own.
    const auto image = tessary::test::paintInto (100, 20, [&] (juce::Graphics& g) { link.paintButton (g, false, false); });
    bool blue = false;
    // Thin smoothed text may hold no pixel of the pure colour, hence the search of the whole area
    // and the tolerance of 30 per channel.
    for (int x = 0; x < 100 && ! blue; ++x)
        for (int y = 0; y < 20 && ! blue; ++y)
            blue = near (image.getPixelAt (x, y), juce::Colour (0xff00b0ec), 30);
    EXPECT_TRUE (blue);
    EXPECT_EQ (hex (image.getPixelAt (99, 0)), hex (juce::Colours::black));

    // A server that stops answering: the link stays calm, the note under it says what happened.
    server.answer ("/checkversion.php", { tessary::test::LoopbackHttpServer::reply (503, "busy") });
    // The address is still stored, so this third panel asks again and gets the 503 that replaced
    // the earlier answer.
    SettingsPanel later (settingsOwner, devices);
    EXPECT_EQ (later.getUpgradeButton().getButtonText(), "Already Up to Date");
    EXPECT_EQ (later.getUpdateNote(), "The update server did not answer");
    // The status code appears in the tooltip, while the link keeps its calm text and the note its
    // general wording.
    EXPECT_TRUE (later.getUpgradeButton().getTooltip().contains ("503")) << later.getUpgradeButton().getTooltip();
}
