// The settings window as a real desktop window on a private X server, opened from the editor's Settings
// tab: the tab opens and closes it, its close button and a real Escape key close it and turn the tab off,
// the always-on-top and tooltip switches reach the open window at once, and the language and the interface
// scale change the open editor without a restart.
#include "core/Zev2AudioProcessor.h"
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/KQSettingsPanel.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"

#include <gtest/gtest.h>

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new zev::test::XvfbEnvironment);

using Page = KQSettingsPanelV1::Page;

class Home
{
public:
    static Home& get()
    {
        static Home h;
        return h;
    }
    juce::String error;

private:
    Home()
    {
        const auto folder = home.home().getChildFile ("library");
        if (zevlib::buildTestLibrary (folder, error))
            zev::test::writeLibrarySettings (folder, true, 1, 2048);
        for (int language : { 0, 1 })
        {
            const auto file = getTranslationFile (language);
            file.getParentDirectory().createDirectory();
            zev::test::sourceDir().getChildFile ("core/translations").getChildFile (file.getFileName()).copyFileTo (file);
        }
    }
    zev::test::TempHome home;
};

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

struct CloseEditor
{
    void operator() (Zev2AudioProcessorEditor* e) const
    {
        e->getAudioProcessor()->editorBeingDeleted (e);
        delete e;
    }
};

class SettingsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        ASSERT_TRUE (Home::get().error.isEmpty()) << Home::get().error;
        const juce::String app (getAppInfo().getProductCode());
        for (auto* key : { "DlgAlwaysOnTop", "AnimationEnabled", "TooltipEnabled", "ScalingFactor" })
            writeConfigValue ("info", app, key, "");
        writeConfigValue ("info", app, "AnimationEnabled", "false");
        setLanguage (0);
        SettingsStore::useProductSettings();
        processor = std::make_unique<Zev2AudioProcessor>();
        processor->waitForLoadingThread();
        processor->prepareToPlay (48000, 512);
        Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& owner) -> juce::AudioProcessorEditor* {
            return new Zev2AudioProcessorEditor (owner);
        });
        editor.reset (dynamic_cast<Zev2AudioProcessorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (50);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        setLanguage (0);
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    KQSettingsPanelV1& openFromTab()
    {
        editor->getTabButton (5)->triggerClick();
        pump (100);
        auto* w = editor->getSettingsPanel();
        EXPECT_NE (w, nullptr);
        return *w;
    }

    std::unique_ptr<Zev2AudioProcessor> processor;
    std::unique_ptr<Zev2AudioProcessorEditor, CloseEditor> editor;
};
} // namespace

TEST_F (SettingsWindow, TheSettingsTabOpensAndClosesItAndItsOwnCloseTurnsTheTabOff)
{
    EXPECT_TRUE (editor->getTabButton (5)->isEnabled());
    auto& w = openFromTab();
    EXPECT_TRUE (w.isOnDesktop());
    EXPECT_TRUE (w.isShowing());
    EXPECT_TRUE (w.isAlwaysOnTop());
    EXPECT_EQ (w.getCurrentPageIndex(), Page::system);
    EXPECT_TRUE (editor->getTabButton (5)->getToggleState());
    // On the screen, whole (the window manager may place it).
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    EXPECT_TRUE (screen.contains (w.getScreenBounds())) << w.getScreenBounds().toString();

    // A second click on the tab closes it.
    editor->getTabButton (5)->triggerClick();
    pump (100);
    EXPECT_EQ (editor->getSettingsPanel(), nullptr);
    EXPECT_FALSE (editor->getTabButton (5)->getToggleState());

    // Its close button, then a real Escape key: the editor destroys it and turns the tab off.
    openFromTab().getCloseButton()->triggerClick();
    pump (100);
    EXPECT_EQ (editor->getSettingsPanel(), nullptr);
    EXPECT_FALSE (editor->getTabButton (5)->getToggleState());

    auto& again = openFromTab();
    again.showPage (Page::display);
    again.toFront (true);
    again.grabKeyboardFocus();
    pump (100);
    ASSERT_TRUE (zev::test::sharedXvfb()->pressKey ("Escape"));
    for (int i = 0; i < 20 && editor->getSettingsPanel() != nullptr; ++i)
        pump (50);
    EXPECT_EQ (editor->getSettingsPanel(), nullptr);
    EXPECT_FALSE (editor->getTabButton (5)->getToggleState());
    // Opened again, it shows the System page.
    EXPECT_EQ (openFromTab().getCurrentPageIndex(), Page::system);
}

TEST_F (SettingsWindow, AlwaysOnTopAndTooltipsReachTheOpenWindowAtOnce)
{
    auto& w = openFromTab();
    auto& d = *w.displayPage;
    d.onTopBox->triggerClick();
    pump (100);
    EXPECT_FALSE (w.isAlwaysOnTop());
    d.noTooltipBox->triggerClick();
    pump (200);
    editor->poll();
    EXPECT_FALSE (editor->areTooltipsEnabled());
    EXPECT_FALSE (w.areTooltipsShown());

    // Windows opened later take both.
    editor->getTabButton (5)->triggerClick();
    pump (100);
    auto& later = openFromTab();
    EXPECT_FALSE (later.isAlwaysOnTop());
    EXPECT_FALSE (later.areTooltipsShown());
}

TEST_F (SettingsWindow, TheLanguageChangesTheOpenEditorAndTheWindowStaysOnItsPage)
{
    auto& w = openFromTab();
    w.showPage (Page::display);
    // The main page is held in place: a mark on the one built in English tells it from the one built again.
    editor->getMainPage()->getProperties().set ("built in", "English");
    EXPECT_EQ (editor->getTabButton (5)->getTooltip(), "Settings");

    w.displayPage->languageBox->setSelectedItemIndex (1, juce::sendNotificationSync);
    pump (200);
    EXPECT_EQ (getLanguageIndex(), 1);
    EXPECT_EQ (editor->getTabButton (5)->getTooltip(), translateKey ("Settings"));
    EXPECT_NE (editor->getTabButton (5)->getTooltip(), "Settings");
    // The main page and the window were built again in the new language; the window on the same page.
    ASSERT_NE (editor->getMainPage(), nullptr);
    EXPECT_FALSE (editor->getMainPage()->getProperties().contains ("built in"));
    EXPECT_EQ (editor->getCurrentPage(), editor->getMainPage());
    EXPECT_TRUE (editor->getMainPage()->isVisible());
    auto* rebuilt = editor->getSettingsPanel();
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->getCurrentPageIndex(), Page::display);
    EXPECT_EQ (rebuilt->displayPage->languageBox->getSelectedItemIndex(), 1);
    EXPECT_EQ (rebuilt->getPageButton (Page::about)->getTooltip(), translateKey ("About"));
    EXPECT_EQ (rebuilt->systemPage->browseButton->getButtonText(), translateKey ("Browse"));

    // Choosing the language in use changes nothing.
    rebuilt->displayPage->languageBox->setSelectedItemIndex (1, juce::sendNotificationSync);
    pump (100);
    EXPECT_EQ (editor->getSettingsPanel(), rebuilt);
}

TEST_F (SettingsWindow, TheScaleChangesTheOpenEditorAtOnce)
{
    auto& w = openFromTab();
    w.showPage (Page::display);
    w.displayPage->scaleBox->setSelectedItemIndex (4, juce::sendNotificationSync);   // 150
    pump (50);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    EXPECT_FLOAT_EQ (editor->getInterfaceScale(), 1.5f);
    w.displayPage->scaleBox->setSelectedItemIndex (2, juce::sendNotificationSync);   // 100
    pump (50);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
}

TEST_F (SettingsWindow, ADragOnAnEmptyPartOfAPageMovesTheWindow)
{
    auto& w = openFromTab();
    for (auto page : { Page::system, Page::about })
    {
        w.showPage (page);
        pump (100);
        const auto before = w.getScreenPosition();
        // Below the last frame of both pages, with a real mouse.
        const auto at = w.getPage (page)->localPointToGlobal (juce::Point<int> (300, 500));
        auto xdo = [] (juce::StringArray args) {
            args.insert (0, "/usr/bin/xdotool");
            zev::test::XvfbSession::run (args);
            pump (100);
        };
        xdo ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        xdo ({ "mousedown", "1" });
        xdo ({ "mousemove", juce::String (at.x - 20), juce::String (at.y - 10) });
        xdo ({ "mousemove", juce::String (at.x - 40), juce::String (at.y - 25) });
        xdo ({ "mouseup", "1" });
        pump (100);
        EXPECT_EQ (w.getScreenPosition(), before + juce::Point<int> (-40, -25)) << (int) page;
    }
}
