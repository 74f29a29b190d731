// Real windows under a private X server: a pop-up menu, a tooltip and an alert box drawn by the kit, in
// English and in Chinese, with screenshots in out/screens; real keys in alert boxes; and asynchronous
// results that must not reach components deleted while their menu or alert was open.
#include "core/base/Language.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQButtons.h"
#include "ui/kit/KQLookAndFeels.h"
#include "ui/kit/KQSpinner.h"
#include "ui/kit/KQTooltipWindow.h"

#include <ZevPictures.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{
using zev::test::pumpUntil;
// Static initialisation performs the registration; the pointer itself is not used again, and
// googletest deletes the object.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new zev::test::XvfbEnvironment);

// Pop-up menus run as modal components: while one is open there is one.
int openMenus()
{
    // Counts modal components of all kinds, so an open alert box would count as a menu too. It
    // gives a clear answer only in tests that open no alert.
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

zev::test::XvfbSession* session() { return zev::test::sharedXvfb(); }

// New windows get the keyboard focus from the window manager; a box asks again until it has it.
bool focused (juce::Component* c)
{
    // At most 80 rounds of 50 ms. Giving up with false makes the caller's assertion fail instead
    // of hanging the run. The pointer is used at once, so it must not be null.
    for (int waited = 0; waited < 4000; waited += 50)
    {
        // The true also accepts focus on a child, such as one of the box's buttons.
        if (c->isShowing() && c->hasKeyboardFocus (true))
            return true;
        if (c->isShowing())
            c->toFront (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    return false;
}

// A pop-up menu closes itself at once while no window of its process has the focus, and a new window gets
// it from the window manager a moment after it shows (longer on a busy machine).
bool inForeground (juce::Component& window)
{
    // Up to 200 rounds of 50 ms, asking for the front again in each one. The check comes before
    // the wait, so a process already in the foreground passes without delay.
    for (int waited = 0; waited < 10000; waited += 50)
    {
        if (juce::Process::isForegroundProcess())
            return true;
        window.toFront (true);
        pump (50);
    }
    return false;
}

// Both lists have four entries because SetUp reads them with the same index and Host passes a
// fixed count of 4 to its button.
const char* const englishChoices[] = { "Whole note", "Half note", "Quarter note", "Eighth note" };
const char* const chineseChoices[] = { "\xe5\x85\xa8\xe9\x9f\xb3\xe7\xac\xa6", "\xe4\xba\x8c\xe5\x88\x86\xe9\x9f\xb3\xe7\xac\xa6",
                                       "\xe5\x9b\x9b\xe5\x88\x86\xe9\x9f\xb3\xe7\xac\xa6", "\xe5\x85\xab\xe5\x88\x86\xe9\x9f\xb3\xe7\xac\xa6" };

// A dark host window like a panel of the plug-in, with a pop-up button.
struct Host : juce::Component
{
    // Expects four strings, or null as in the LateCallbacks tests, which don't look at the menu's
    // texts. The fixture owns the array it passes, so the strings outlive the host.
    explicit Host (const juce::String* choices)
        : button (nullptr, ZevPictures::RiffButtonGrid_png, ZevPictures::RiffButtonGrid_pngSize, choices, 4)
    {
        setLookAndFeel (getLookAndFeelV1());
        addAndMakeVisible (button);
        button.setBounds (40, 40, 26, 26);
        setOpaque (true);
        setBounds (60, 60, 640, 360);
        addToDesktop (0);
        setVisible (true);
        toFront (true);
    }
    // Drops the shared look-and-feel before the component goes, as JUCE expects.
    ~Host() override { setLookAndFeel (nullptr); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff26282c));
        g.setColour (juce::Colour (0xff8d9096));
        g.drawText ("Zev kit", getLocalBounds().reduced (12), juce::Justification::bottomRight);
    }
    KQPopUpClickButtonV1 button;
};

class Windows : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        setLanguage (GetParam());
        const auto file = zev::test::sourceDir().getChildFile ("core/translations")
                              .getChildFile (GetParam() == 1 ? "Translation_CN.txt" : "Translation_EN.txt");
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));
        // Filled before the test body runs, so that a Host built there gets the texts of the
        // current language. fromUTF8 is needed for the Chinese bytes and leaves the English ones
        // unchanged.
        for (int i = 0; i < 4; ++i)
            choices[i] = juce::String::fromUTF8 (GetParam() == 1 ? chineseChoices[i] : englishChoices[i]);
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    juce::String suffix() const { return GetParam() == 1 ? "_cn" : "_en"; }
    juce::File screen (const juce::String& name) const { return zev::test::screensFolder().getChildFile (name + suffix() + ".png"); }

    zev::test::TempHome home;
    juce::String choices[4];
};
} // namespace

TEST_P (Windows, APopUpMenuOfChoicesDrawnByTheKit)
{
    Host host (choices);
    ASSERT_TRUE (pumpUntil ([&] { return host.isShowing(); }));
    std::optional<int> chosen;
    // An optional tells "called with 0" from "not called", which matters because 0 is the expected
    // answer.
    host.button.onChoice = [&chosen] (int id) { chosen = id; };

    ASSERT_TRUE (inForeground (host));
    juce::Desktop::setMousePosition (host.button.getScreenBounds().getCentre());
    pump (100);
    // triggerClick only posts the click; the menu opens once messages are pumped, so the next line
    // waits for it.
    host.button.triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return openMenus() > 0; }));
    pump (300);
    EXPECT_TRUE (session()->screenshot (screen ("popup_menu")));

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([&] { return chosen.has_value(); }));
    EXPECT_EQ (*chosen, 0) << "a dismissed menu gives 0";
}

TEST_P (Windows, ATooltipBalloonDrawnByTheKit)
{
    Host host (choices);
    ASSERT_TRUE (pumpUntil ([&] { return host.isShowing(); }));
    KQTooltipWindow tips;
    const auto text = juce::translate ("instPathBrowseC");
    const auto at = host.getScreenBounds().getPosition() + juce::Point<int> (120, 90);
    // Shown directly, without hovering and waiting for the tooltip's delay. The host's corner is
    // at (60, 60), so the tip is asked for at (180, 150).
    tips.displayTip (at, text);
    ASSERT_TRUE (pumpUntil ([&] { return tips.isShowing(); }));
    pump (200);
    // The same look-and-feel is asked again for the same text, point and screen area. Only width
    // and height are compared, so the test holds whatever fonts decide the size.
    const auto expected = getLookAndFeelV1()->getTooltipBounds (text, at, juce::Desktop::getInstance().getDisplays()
                                                                               .getDisplayForPoint (at)->userArea);
    EXPECT_EQ (tips.getWidth(), expected.getWidth());
    EXPECT_EQ (tips.getHeight(), expected.getHeight());
    EXPECT_EQ (getLookAndFeelV1()->getTooltipCorner(), 0) << "above-left of the screen centre: notch at its top-left";
    EXPECT_TRUE (session()->screenshot (screen ("tooltip")));
    tips.hideTip();
}

TEST_P (Windows, AnAlertBoxDrawnByTheKitAnswersRealKeys)
{
    Host host (choices);
    ASSERT_TRUE (pumpUntil ([&] { return host.isShowing(); }));

    std::optional<int> result;
    // The returned pointer is for use while the box is open: a box is deleted once it has closed.
    // The callback receives 1 for the first button and 0 for the second.
    auto* box = showAlertAsync (&host, juce::MessageBoxIconType::WarningIcon, juce::translate ("Warning"),
                                juce::translate ("FileAlreadyExisted"), juce::translate ("Replace"),
                                juce::translate ("Cancel"), [&result] (int r) { result = r; });
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (focused (box));
    pump (300);
    EXPECT_TRUE (session()->screenshot (screen ("alert")));

    ASSERT_TRUE (session()->pressKey ("Escape"));
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }));
    EXPECT_EQ (*result, 0) << "Escape presses the second button";

    // Without the reset, the old answer would satisfy the next wait at once and the second box
    // would go unchecked.
    result.reset();
    // The empty last label asks for a box with a single button. Escape must still answer 0 here,
    // although that button's own answer isn't what is being tested.
    auto* second = showAlertAsync (&host, juce::MessageBoxIconType::InfoIcon, juce::translate ("Info"),
                                   juce::translate ("SetPathError3"), juce::translate ("OK"), {}, [&result] (int r) { result = r; });
    ASSERT_TRUE (focused (second));
    pump (200);
    EXPECT_TRUE (session()->screenshot (screen ("alert_one_button")));
    ASSERT_TRUE (session()->pressKey ("Escape"));
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "Escape closes a one-button box";
    EXPECT_EQ (*result, 0);

    result.reset();
    auto* third = showAlertAsync (&host, juce::MessageBoxIconType::QuestionIcon, juce::translate ("Warning"),
                                  juce::translate ("PresetUnsavedWarning"), juce::translate ("OK"), juce::translate ("Cancel"),
                                  [&result] (int r) { result = r; });
    ASSERT_TRUE (focused (third));
    ASSERT_TRUE (session()->pressKey ("Return"));
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }));
    EXPECT_EQ (*result, 1);
}

INSTANTIATE_TEST_SUITE_P (Languages, Windows, ::testing::Values (0, 1),
                          [] (const auto& p) { return p.param == 1 ? std::string ("Chinese") : std::string ("English"); });

//==============================================================================

class LateCallbacks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
    }
    zev::test::TempHome home;
};

TEST_F (LateCallbacks, AnAlertWhoseOwnerWasDeletedClosesWithoutCallingBack)
{
    auto owner = std::make_unique<Host> (nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return owner->isShowing(); }));
    int calls = 0;
    // The callback reaches into the owner, as a panel's would.
    Host* raw = owner.get();
    // A SafePointer turns null when its component is deleted, so the test can see the box go
    // without touching freed memory. The callback's raw pointer has no such protection: after
    // owner.reset() a call would use a dead Host, so the box has to drop the callback.
    juce::Component::SafePointer<KQAlertWindow> box = showAlertAsync (owner.get(), juce::MessageBoxIconType::WarningIcon, "Warning",
                                                                      "Discard the riff?", "OK", "Cancel",
                                                                      [&calls, raw] (int) { ++calls; raw->repaint(); });
    ASSERT_TRUE (pumpUntil ([&] { return box != nullptr && box->isShowing(); }));

    owner.reset();
    pump (50);
    ASSERT_NE (box.getComponent(), nullptr) << "the box stays open";
    box->getButton1()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return box == nullptr; })) << "the box closes and is deleted";
    // Gives a late callback time to arrive; checking at once could pass before it had been
    // delivered.
    pump (100);
    EXPECT_EQ (calls, 0);
}

TEST_F (LateCallbacks, APopUpMenuWhoseButtonWasDeletedNeverCallsBack)
{
    auto host = std::make_unique<Host> (nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return host->isShowing(); }));
    int calls = 0;
    host->button.onChoice = [&calls] (int) { ++calls; };
    // The menu has to be really open when its button is deleted, and it would close by itself
    // without the foreground.
    ASSERT_TRUE (inForeground (*host));
    juce::Desktop::setMousePosition (host->button.getScreenBounds().getCentre());
    host->button.triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return openMenus() > 0; }));

    // Deletes the button along with its host while the menu is open. No choice is made and nothing
    // is dismissed by hand, so the menu has to close because of the deletion.
    host.reset();
    ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; })) << "the menu goes with its button";
    pump (100);
    EXPECT_EQ (calls, 0);
}

TEST_F (LateCallbacks, ASpinnerDeletedWhileItsTrailFadesLeavesNothingBehind)
{
    auto host = std::make_unique<Host> (nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return host->isShowing(); }));
    auto spinner = std::make_unique<KQSpinner> (false);
    host->addAndMakeVisible (*spinner);
    // Centred in the 640 by 360 host: 265 + 55 = 320 and 161 + 19 = 180.
    spinner->setBounds (265, 161, 110, 38);
    ASSERT_TRUE (spinner->isAnimating());
    // A few steps: their fading snapshots are running now (a loaded machine may take longer to get there).
    EXPECT_TRUE (pumpUntil ([&] { return spinner->getPhaseIndex() > 1; }, 10000));
    EXPECT_LE (spinner->getNumChildComponents(), 8) << "only the animator's fading snapshots, a few at a time";
    // The spinner goes first, while its parent still exists, then the host. The host doesn't own
    // it, so both need their own reset.
    spinner.reset();
    host.reset();
    // Keeps the message loop turning after both are gone, so that fades still under way run to
    // their end. Touching the deleted spinner would show up here, which is why reaching the next
    // line counts as success.
    pump (700);
    SUCCEED() << "the fades ran out on their own snapshots";
}
