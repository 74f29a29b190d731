// The kit's alert window: layout, paint and the results of its buttons and keys. A JUCE alert window asks
// the desktop about other windows as it is built, so these run on a private X server too (without showing
// the boxes; the windows test shows real ones).
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQLookAndFeels.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// The initialiser runs before main, so gtest already knows the environment when the first test
// starts and can set it up once for the whole run. gtest takes ownership of the object; the
// pointer kept here only gives the call a place to happen and must not be deleted.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new zev::test::XvfbEnvironment);

// The three captions are passed whatever the count is, so `buttons` alone decides which of them
// are shown. The cast is unchecked: it rests on this look and feel returning a KQAlertWindow,
// which the first test checks with a dynamic_cast.
std::unique_ptr<KQAlertWindow> makeAlert (int buttons)
{
    std::unique_ptr<KQAlertWindow> w (static_cast<KQAlertWindow*> (getLookAndFeelV1()->createAlertWindow (
        "Warning", "A file with this name already exists. Replace it?", "OK", "Cancel", "Later",
        juce::MessageBoxIconType::WarningIcon, buttons, nullptr)));
    return w;
}

// Runs the window modally (without a desktop), does `action`, and returns the result the callback got.
template <class Action>
std::optional<int> resultOf (KQAlertWindow& window, Action&& action)
{
    // Empty means that the callback has not run. A plain int could not tell that from 0, the
    // result of Escape and Cancel.
    std::optional<int> result;
    // The last argument keeps JUCE from deleting the window when it is dismissed, since the
    // caller's unique_ptr owns it. The modal manager takes over the callback object.
    window.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);
    action();
    // A triggered click and the end of the modal state both arrive through the message queue, so
    // nothing is known straight after the action. The loop stops at the first result and gives up
    // after 50 turns of 10 ms, half a second.
    for (int i = 0; i < 50 && ! result.has_value(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return result;
}
} // namespace

TEST (AlertWindow, BuiltByEveryKitLookAndFeelWithTheWhiteLook)
{
    ZEV_REQUIRE_XVFB();
    for (KQLookAndFeelV1* lf : { (KQLookAndFeelV1*) getLookAndFeelV1(), (KQLookAndFeelV1*) getLookAndFeelNoLabel(),
                                 (KQLookAndFeelV1*) getLookAndFeelWhite() })
    {
        std::unique_ptr<juce::AlertWindow> w (lf->createAlertWindow ("Info", "Done", "OK", {}, {},
                                                                     juce::MessageBoxIconType::InfoIcon, 1, nullptr));
        auto* kq = dynamic_cast<KQAlertWindow*> (w.get());
        ASSERT_NE (kq, nullptr);
        // Whichever of the three objects builds the window, the window itself carries the white
        // look.
        EXPECT_EQ (&kq->getLookAndFeel(), getLookAndFeelWhite());
        EXPECT_EQ (kq->getBounds().getWidth(), 460);
        EXPECT_EQ (kq->getBounds().getHeight(), 180) << "the white look does not lay the window out again";
        EXPECT_FALSE (kq->isOpaque());
        EXPECT_EQ (kq->getName(), "Info");
    }
}

TEST (AlertWindow, ButtonsByCount)
{
    ZEV_REQUIRE_XVFB();
    // A single button takes the right-hand place at x 350. With two, the first moves left to 250
    // and the second takes 350, which leaves a gap of 10 between them (250 + 90 = 340).
    const struct { int asked; bool second; juce::Rectangle<int> first; } cases[] = {
        { 1, false, { 350, 138, 90, 20 } },
        { 2, true, { 250, 138, 90, 20 } },
        { 3, true, { 250, 138, 90, 20 } }, // a third button is not shown
    };
    for (const auto& c : cases)
    {
        auto w = makeAlert (c.asked);
        EXPECT_EQ (w->getButton1()->getBounds(), c.first) << c.asked;
        EXPECT_EQ (w->getButton1()->getButtonText(), "OK");
        EXPECT_EQ (w->getButton2() != nullptr, c.second);
        if (c.second)
        {
            EXPECT_EQ (w->getButton2()->getBounds(), juce::Rectangle<int> (350, 138, 90, 20));
            EXPECT_EQ (w->getButton2()->getButtonText(), "Cancel");
            EXPECT_EQ (w->getButton2()->getCommandID(), 0);
        }
        EXPECT_EQ (w->getCloseButton()->getBounds(), juce::Rectangle<int> (419, 23, 26, 26));
        EXPECT_EQ (w->getButton1()->getCommandID(), 1);
        // The command id is the modal result. Closing a question counts as its second button, 0,
        // while closing a box with one button counts as pressing that button, 1.
        EXPECT_EQ (w->getCloseButton()->getCommandID(), c.second ? 0 : 1);
        EXPECT_FALSE (w->getButton1()->getMouseClickGrabsKeyboardFocus());
        int texts = 0;
        // Neither getter would reveal an extra text button, so the children are counted: asking
        // for three must still give two.
        for (auto* child : w->getChildren())
            texts += dynamic_cast<juce::TextButton*> (child) != nullptr ? 1 : 0;
        EXPECT_EQ (texts, c.second ? 2 : 1);
    }
}

TEST (AlertWindow, ResultsOfButtonsAndKeys)
{
    ZEV_REQUIRE_XVFB();
    using juce::KeyPress;
    // Escape and the close button differ when there is one button: Escape still gives 0, the close
    // button gives 1.
    const struct { const char* what; int buttons; std::function<void (KQAlertWindow&)> act; int expected; } cases[] = {
        { "Return", 2, [] (KQAlertWindow& w) { EXPECT_TRUE (w.keyPressed (KeyPress (KeyPress::returnKey))); }, 1 },
        { "Shift-Return", 2, [] (KQAlertWindow& w) { EXPECT_TRUE (w.keyPressed (KeyPress (KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0))); }, 1 },
        { "Escape", 2, [] (KQAlertWindow& w) { EXPECT_TRUE (w.keyPressed (KeyPress (KeyPress::escapeKey))); }, 0 },
        { "OK", 2, [] (KQAlertWindow& w) { w.getButton1()->triggerClick(); }, 1 },
        { "Cancel", 2, [] (KQAlertWindow& w) { w.getButton2()->triggerClick(); }, 0 },
        // Closing a question cancels it.
        { "close", 2, [] (KQAlertWindow& w) { w.getCloseButton()->triggerClick(); }, 0 },
        { "Return, one button", 1, [] (KQAlertWindow& w) { EXPECT_TRUE (w.keyPressed (KeyPress (KeyPress::returnKey))); }, 1 },
        { "Escape, one button", 1, [] (KQAlertWindow& w) { EXPECT_TRUE (w.keyPressed (KeyPress (KeyPress::escapeKey))); }, 0 },
        { "close, one button", 1, [] (KQAlertWindow& w) { w.getCloseButton()->triggerClick(); }, 1 },
    };
    for (const auto& c : cases)
    {
        // Each case needs a new window, because a result ends the modal state of the old one.
        auto w = makeAlert (c.buttons);
        const auto result = resultOf (*w, [&] { c.act (*w); });
        ASSERT_TRUE (result.has_value()) << c.what;
        EXPECT_EQ (*result, c.expected) << c.what;
    }

    auto w = makeAlert (2);
    EXPECT_FALSE (w->keyPressed (juce::KeyPress ('a'))) << "other keys are not taken";
}

TEST (AlertWindow, PaintsItsBodyHeaderAndIcon)
{
    ZEV_REQUIRE_XVFB();
    auto w = makeAlert (2);
    // Painting onto a transparent ground keeps the alpha of the shadow readable for the corner
    // check below.
    const auto image = zev::test::paintInto (460, 180, [&] (juce::Graphics& g) { w->paint (g); }, juce::Colours::transparentBlack);
    EXPECT_TRUE (zev::test::near (image.getPixelAt (200, 120), juce::Colour (0xfff6f6f6))) << "the body";
    const auto header = image.getPixelAt (400, 40);
    // The colour lies 39/48 of the way from 0xe8 to 0xd0: 232 - 0.8125 x 24 = 212.5, about 0xd4,
    // with 3 levels of tolerance.
    EXPECT_TRUE (zev::test::near (header, juce::Colour (0xffe8e8e8).interpolatedWith (juce::Colour (0xffd0d0d0), 39.0f / 48.0f), 3))
        << zev::test::hex (header);
    EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 40) << "outside the rounded body only the shadow";
    // The info icon at (21, 21), 27 x 27: its blue face beside the white glyph.
    const auto icon = image.getPixelAt (25, 34);
    // White and the greys have equal red and blue, so a lead of 60 for blue can only come from the
    // coloured face.
    EXPECT_GT (icon.getBlue(), icon.getRed() + 60) << zev::test::hex (icon);
}
