// Tessary's main window under a private X server with JACK's dummy back end, driven by the real pointer
// (xdotool): the browser's thumbnails and list, the settings page, a tile dragged onto the editor panel or
// double-clicked loads its plug-in and one dropped anywhere else loads nothing. Screenshots of the
// browser's two views and of the settings page, in English and in Chinese, go to out/screens.
#include "host/KQMenuBarModel.h"
#include "host/KQProperty.h"
#include "host/TessaryMainWindow.h"
#include "tests/host/HostAudioFixtures.h"
#include "tests/host/HostFixtures.h"
#include "tests/host/LoopbackHttpServer.h"
#include "tests/support/LibraryFixtures.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/XvfbSession.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::JackDummyServer;
using tessary::test::pumpMessages;
using tessary::test::pumpUntil;
using tessary::test::screensFolder;
using zev::test::sharedXvfb;
using zev::test::XvfbSession;

namespace
{
// The constant exists only so that its initialiser runs before main: googletest takes ownership of
// the environment object and sets it up before the first test starts.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new zev::test::XvfbEnvironment ("1600x900x24"));

JackDummyServer& jack()
{
    // A function-local static, so the server starts at the first call from SetUp and is then
    // shared by the tests that follow. The 48000 given here returns as "48.0 khz" on the settings
    // page.
    static JackDummyServer server (48000, 256);
    return server;
}

// Each call is one xdotool run followed by a spell of message pumping. The window lives in this
// same process, so the X events wait in its queue until the test pumps them.
void xdo (const juce::StringArray& args, int pumpMs = 60)
{
    juce::StringArray command { "/usr/bin/xdotool" };
    command.addArray (args);
    XvfbSession::run (command);
    pumpMessages (pumpMs);
}

void pointerTo (juce::Point<int> screen) { xdo ({ "mousemove", juce::String (screen.x), juce::String (screen.y) }); }

// A count of 2 is sent in a single xdotool call, 80 ms apart, so that no pumping falls between the
// two clicks and they arrive as one double click.
void clickAt (juce::Point<int> screen, int count = 1)
{
    pointerTo (screen);
    xdo ({ "click", "--repeat", juce::String (count), "--delay", "80", "1" }, 150);
}

// Press, eight moves and release are separate calls with pumping between them, so the window sees
// the pointer travel with the button down. The product is taken before the division: over a
// distance of 5 pixels, 5 * 8 / 8 ends exactly on the target, whereas 5 / 8 first would give 0 and
// never move.
void dragFromTo (juce::Point<int> from, juce::Point<int> to)
{
    pointerTo (from);
    xdo ({ "mousedown", "1" }, 100);
    for (int step = 1; step <= 8; ++step)
        pointerTo (from + (to - from) * step / 8);
    pumpMessages (150);
    xdo ({ "mouseup", "1" }, 200);
}

// Copy of the test parameter for the helpers and test bodies. SetUp writes it and TearDown puts it
// back to false.
bool chinese = false;

class BrowserWindows : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        // A skip or a failed assertion here keeps the test body from running, but googletest still
        // calls TearDown, which therefore has to cope with a window that was never made.
        if (! jack().isRunning())
            GTEST_SKIP() << jack().getProblem();
        chinese = GetParam() == 1;
        const auto file = juce::File (ZEV_SOURCE_DIR).getChildFile ("core/translations")
                              .getChildFile (chinese ? "Translation_CN.txt" : "Translation_EN.txt");
        ASSERT_TRUE (file.existsAsFile());
        // JUCE takes ownership of the mappings. They go in before the window is built, so that
        // texts translated during its construction already use the chosen language.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));

        // The maker's libraries in four categories and one the catalogue lacks, where the host looks.
        for (auto* name : { "Quorl Ardent", "Quorl Sable", "Quorl Lumen", "Quorl Voltan", "Quorl Brasso", "Quorl Zev",
                            "Quorl Timber", "Quorl Gravel", "Quorl Pipa", "Quorl Guzheng", "Quorl Mystery" })
            ASSERT_TRUE (zev::test::writeLibrary (folder.getChildFile (juce::String (name) + ".so"), "Copyright (c) Quorl Dariv"));
        // The audio setup has to be on disk before the window is constructed, hence the explicit
        // save.
        HostPropertiesFile settings (KQHostMainComponent::hostSettingsOptions());
        settings.setValue ("audioSetup", JackDummyServer::deviceSetupXml());
        ASSERT_TRUE (settings.save());
        // The settings file an installation writes, naming our own update server.
        const auto info = KQPropertyV3::getFile ("info", "Tessary");
        ASSERT_TRUE (info.getParentDirectory().createDirectory());
        // An empty property set gives the two KQPropertyV3 calls below a file to add their values
        // to.
        ASSERT_TRUE (info.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n"));
        KQPropertyV3().set ("info", "Tessary", "PluginsPath", folder.getFullPathName());
        ASSERT_TRUE (server.isListening());
        // The reply is registered before the address is written to the settings, so it is ready
        // whenever the window asks. The settings page is later expected to offer an update because
        // of it.
        server.answer ("/checkversion.php", { tessary::test::LoopbackHttpServer::reply (200, "1.2.0") });
        KQPropertyV3().set ("info", "Tessary", kUpdateServerKey, server.getAddress());

        window = std::make_unique<TessaryMainWindow> (model, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return window->isShowing(); }));
        // A visible window may still have an empty browser. Looking up tiles only makes sense once
        // a scan of the folder has been published.
        ASSERT_TRUE (pumpUntil ([&] { return main().getPluginManager().getPublishedScanCount() > 0; }));
        pumpMessages (300);
    }

    void TearDown() override
    {
        // Open boxes are cancelled first and the queue pumped, so that their dismissal is handled
        // while the window still exists. The mappings go last, after the components that show
        // translated text.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        window.reset();
        pumpMessages (50);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        chinese = false;
    }

    KQHostMainComponent& main() { return window->getMainComponent(); }
    KQPluginSelector& browser() { return main().getBrowser(); }

    /** The tile or row of a plug-in in the view shown, scrolled into sight. */
    PluginItem* itemOf (const juce::String& name)
    {
        const auto path = folder.getChildFile (name + ".so").getFullPathName();
        juce::Component* view = browser().getView();
        PluginItemSelection* selection = nullptr;
        if (auto* thumbs = browser().getThumbnailView())
            selection = &thumbs->getSelection();
        else if (auto* list = browser().getListView())
            selection = &list->getSelection();
        if (selection == nullptr || view == nullptr)
            return nullptr;
        const int index = selection->paths.indexOf (path);
        if (index < 0)
            return nullptr;
        // The selection keeps paths and items in parallel, so the index found in one serves for
        // the other.
        auto* item = selection->items[(size_t) index];
        const auto inView = view->getLocalArea (item, item->getLocalBounds());
        // Leaves 20 pixels above the item: one at y 300 scrolls the view to 280, one at y 5 is
        // held at 0. Callers read screen positions only after this, since scrolling changes them.
        browser().getViewport().setViewPosition (0, juce::jmax (0, inView.getY() - 20));
        pumpMessages (100);
        return item;
    }

    void screenshot (const juce::String& page)
    {
        pumpMessages (400);
        const auto file = screensFolder().getChildFile (page + (chinese ? "_cn.png" : "_en.png"));
        ASSERT_TRUE (sharedXvfb()->screenshot (file));
        const auto area = window->getScreenBounds();
        // The capture covers the whole virtual screen, so it is cut in place to the window. A
        // window of 1200 by 800 at (50, 40) gives "1200x800+50+40", and +repage drops the leftover
        // canvas offset.
        XvfbSession::run ({ "/usr/bin/convert", file.getFullPathName(), "-crop",
                            juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                                + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                            "+repage", file.getFullPathName() });
        EXPECT_GT (file.getSize(), 10000) << file.getFullPathName();
    }

    void dismissFailedLoad()
    {
        // The test libraries are not real plug-ins: each load ends in the "Couldn't create plugin" box.
        pumpUntil ([&] { return ! main().isLoading(); });
        // The box comes up after loading has ended, so the two waits run in this order. The result
        // is ignored: if no box appears in time, cancelling does nothing.
        pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 2000);
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (100);
    }

    // Members are built in this order and destroyed in reverse: folder needs home, model needs
    // commands, and the window goes before everything it was given.
    zev::test::TempHome home;
    juce::File folder = home.home().getChildFile ("plugins");
    tessary::test::LoopbackHttpServer server;
    juce::ApplicationCommandManager commands;
    KQMenuBarModel model { commands };
    std::unique_ptr<TessaryMainWindow> window;
};
} // namespace

TEST_P (BrowserWindows, TheBrowsersTwoViewsAndTheSettingsPage)
{
    ASSERT_TRUE (browser().isThumbnailMode());
    auto* thumbs = browser().getThumbnailView();
    ASSERT_NE (thumbs, nullptr);
    EXPECT_EQ (thumbs->getNumBlocks(), 6);
    browser().getViewport().setViewPosition (0, 0);
    // Parks the pointer 400 pixels to the right of the browser, so that no tile is drawn as
    // hovered in the pictures.
    pointerTo (browser().getScreenBounds().getTopRight() + juce::Point<int> (400, 300));
    screenshot ("tessary_browser_thumbs");
    screenshot ("tessary_browser");

    // The tabs with the real pointer.
    clickAt (browser().getListButton().getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return browser().getListView() != nullptr; }));
    EXPECT_TRUE (browser().getListButton().getToggleState());
    auto* ardent = itemOf ("Quorl Ardent");
    ASSERT_NE (ardent, nullptr);
    pointerTo (ardent->getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return ardent->isHovered(); })) << "the row under the pointer is marked";
    screenshot ("tessary_browser_list");

    clickAt (main().getMenuBar().getViewTab (1).getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return main().getCurrentTab() == 1; }));
    auto& settings = main().getSettingsPanel();
    EXPECT_TRUE (settings.isShowing());
    // Both sides go through the same mappings, so the comparison holds in either language.
    EXPECT_EQ (settings.getUpgradeButton().getButtonText(), TRANS ("Need Update")) << "our loopback server's answer";
    EXPECT_EQ (settings.getPathButton().getButtonText(), folder.getFullPathName());
    EXPECT_EQ (settings.getTypeCombo().getText(), "JACK");
    EXPECT_EQ (settings.getRateCombo().getText(), "48.0 khz");
    pointerTo (settings.getScreenBounds().getBottomLeft() + juce::Point<int> (20, -20));
    screenshot ("tessary_settings");
}

TEST_P (BrowserWindows, ATileDraggedOntoTheEditorPanelOrDoubleClickedLoadsAndADropElsewhereDoesNot)
{
    if (chinese)
        GTEST_SKIP() << "the pointer's roads are the same in every language";
    const auto path = [&] (const char* name) { return folder.getChildFile (juce::String (name) + ".so").getFullPathName(); };
    auto& editor = main().getEditorPanel();
    ASSERT_TRUE (editor.isShowing());

    // Dropped back on the browser: nothing.
    auto* zev = itemOf ("Quorl Zev");
    ASSERT_NE (zev, nullptr);
    dragFromTo (zev->getScreenBounds().getCentre(), browser().getScreenBounds().getCentre() + juce::Point<int> (0, 200));
    // Nothing signals that a load did not start, so the test allows a fixed time for one to show
    // before checking.
    pumpMessages (300);
    EXPECT_FALSE (main().isLoading());
    EXPECT_TRUE (main().getCurrentPluginPath().isEmpty());
    EXPECT_TRUE (zev->isSelected()) << "a drag selects its item";

    // Dropped on the editor panel: that plug-in loads.
    zev = itemOf ("Quorl Zev");
    // The item is looked up again just before this, which scrolls it back into sight and makes its
    // screen position current.
    dragFromTo (zev->getScreenBounds().getCentre(), editor.getScreenBounds().getCentre());
    // The path is checked before the failure box is dismissed, since it names the chosen plug-in
    // even though the load cannot succeed.
    ASSERT_TRUE (pumpUntil ([&] { return main().getCurrentPluginPath() == path ("Quorl Zev"); }))
        << main().getCurrentPluginPath();
    EXPECT_EQ (main().getInfoPanel().getProductName(), "Quorl Zev");
    dismissFailedLoad();

    // A double click on another tile loads that one, and the loaded tile is the marked one.
    auto* pipa = itemOf ("Quorl Pipa");
    ASSERT_NE (pipa, nullptr);
    clickAt (pipa->getScreenBounds().getCentre(), 2);
    ASSERT_TRUE (pumpUntil ([&] { return main().getCurrentPluginPath() == path ("Quorl Pipa"); }))
        << main().getCurrentPluginPath();
    dismissFailedLoad();
    pipa = itemOf ("Quorl Pipa");
    ASSERT_NE (pipa, nullptr);
    EXPECT_TRUE (pipa->isCurrentPlugin());
    EXPECT_TRUE (pipa->isSelected());
    EXPECT_FALSE (itemOf ("Quorl Zev")->isCurrentPlugin());
}

// The names replace the bare index in test names, as in
// Languages/BrowserWindows.TheBrowsersTwoViewsAndTheSettingsPage/Chinese for parameter 1.
INSTANTIATE_TEST_SUITE_P (Languages, BrowserWindows, ::testing::Values (0, 1),
                          [] (const auto& p) { return p.param == 1 ? std::string ("Chinese") : std::string ("English"); });
