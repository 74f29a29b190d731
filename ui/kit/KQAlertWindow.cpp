/*
 * Builds, paints and answers the message box, and shows it without blocking. showAlertAsync has
 * the white look-and-feel create the window, places it and enters a modal state whose callback
 * gets the result. Clicks arrive in buttonClicked, which ends that state with 0 or 1; keyPressed
 * triggers a button to the same end, except Escape with one button, which ends it directly.
 * Whether button2 exists decides the layout and what closing means.
 */
#include "ui/kit/KQAlertWindow.h"

#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

KQAlertWindow::KQAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1Text,
                              const juce::String& button2Text, const juce::String&, juce::MessageBoxIconType iconType,
                              int numberOfButtons, juce::Component* associated)
    : juce::AlertWindow (title, message, iconType, associated),
      messageText (message),
      titleIcon (loadCachedImage (ZevPictures::WhiteTitleInfor_png, ZevPictures::WhiteTitleInfor_pngSize)),
      numButtons (numberOfButtons)
{
    // Transparent and without JUCE's shadow, because paint() leaves a 10 pixel margin round the
    // body and draws its own shadow there.
    setOpaque (false);
    setDropShadowEnabled (false);

    // Each text button takes focus from the keyboard but not from a click. With no command manager
    // the id merely sits on the button; buttonClicked() finds the result by comparing pointers.
    auto makeTextButton = [this] (const juce::String& label, int commandId, int key) {
        auto b = std::make_unique<FXClickTextButton> (this, ZevPictures::WhiteControlButton01_png,
                                                      ZevPictures::WhiteControlButton01_pngSize);
        b->setWantsKeyboardFocus (true);
        b->setMouseClickGrabsKeyboardFocus (false);
        b->setCommandToTrigger (nullptr, commandId, false);
        b->addShortcut (juce::KeyPress (key));
        b->setButtonText (label);
        b->setTextColour (juce::Colour (0xff3c3c3c));
        addAndMakeVisible (*b);
        return b;
    };

    button1 = makeTextButton (button1Text, 1, juce::KeyPress::returnKey);
    closeButton = std::make_unique<FXClickButton> (this, ZevPictures::WhiteIconClose_png, ZevPictures::WhiteIconClose_pngSize);
    closeButton->setWantsKeyboardFocus (true);
    closeButton->setMouseClickGrabsKeyboardFocus (false);
    closeButton->setCommandToTrigger (nullptr, 1, false);
    closeButton->setButtonText (juce::translate ("__close"));
    addAndMakeVisible (*closeButton);
    if (numberOfButtons >= 2)
        button2 = makeTextButton (button2Text, 0, juce::KeyPress::escapeKey);
    closeButton->setCommandToTrigger (nullptr, button2 != nullptr ? 0 : 1, false);

    // Comes after the buttons are made: the size change runs resized(), which places them.
    setBounds (getX(), getY(), kWidth, kHeight);
}

KQAlertWindow::~KQAlertWindow()
{
    // The buttons go first: they are children and listen to this window.
    button1.reset();
    button2.reset();
    closeButton.reset();
}

void KQAlertWindow::buttonClicked (juce::Button* b)
{
    // Closing a question answers it as its second button does: closing never confirms.
    const bool cancels = b == button2.get() || (b == closeButton.get() && button2 != nullptr);
    exitModalState (cancels ? 0 : 1);
}

bool KQAlertWindow::keyPressed (const juce::KeyPress& key)
{
    // The shortcut match compares modifiers too, so this takes plain Return. triggerClick() posts
    // the click, so the result follows in buttonClicked() after this method has returned.
    if (button1->isRegisteredForShortcut (key))
    {
        button1->triggerClick();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        // A one-button box has no second button to press: Escape dismisses it with the second button's result.
        if (button2 != nullptr)
            button2->triggerClick();
        else
            exitModalState (0);
        return true;
    }
    if (button2 != nullptr && button2->isRegisteredForShortcut (key))
    {
        button2->triggerClick();
        return true;
    }
    // Return with a modifier, such as Shift+Return, fails the exact match at the top but still
    // confirms here, as isKeyCode() ignores modifiers.
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        button1->triggerClick();
        return true;
    }
    return false;
}

void KQAlertWindow::lookAndFeelChanged()
{
    // Unlike JUCE's alert window the layout stays: the size is fixed.
    const int styleFlags = getLookAndFeel().getAlertBoxWindowFlags();
    setUsingNativeTitleBar ((styleFlags & juce::ComponentPeer::windowHasTitleBar) != 0);
    // The constructor makes the window non-opaque, so the look's shadow flag has no effect and the
    // painted shadow is not doubled.
    setDropShadowEnabled (isOpaque() && (styleFlags & juce::ComponentPeer::windowHasDropShadow) != 0);
}

void KQAlertWindow::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    // The margin equals the shadow's radius, so the blur fits inside the window. At 460 by 180 the
    // body is 440 by 160.
    const juce::Rectangle<int> body (10, 10, getWidth() - 20, getHeight() - 20);

    shadow.drawForRectangle (g, body);
    g.setColour (juce::Colour (0xfff6f6f6));
    g.fillRoundedRectangle (body.toFloat(), 6.0f);

    juce::Path band;
    band.startNewSubPath (11, 59);
    band.lineTo (11, 14);
    band.quadraticTo (13, 13, 14, 11);
    band.lineTo (w - 14, 11);
    band.quadraticTo (w - 13, 13, w - 11, 14);
    band.lineTo (w - 11, 59);
    band.closeSubPath();
    // The gradient reaches its darker end at y 49; the last ten pixels of the band keep that
    // colour.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8e8e8), 0, 1, juce::Colour (0xffd0d0d0), 0, 49, false));
    g.fillPath (band);

    const int iw = titleIcon.getWidth(), ih = titleIcon.getHeight();
    g.setOpacity (1.0f);
    if (titleIcon.isValid())
        g.drawImage (titleIcon, 21, 21, iw / 2, ih / 2, 0, 0, iw, ih);

    g.setFont (getLanguageFont());
    g.setColour (juce::Colour (0xff000000));
    g.drawFittedText (messageText, 21, 70, getWidth() - 42, getHeight() - 123, juce::Justification::centred, 2);
    // The title starts 10 pixels right of the half-size icon, and its box ends at w - 21, or 439,
    // whatever the icon's width.
    g.drawFittedText (getName(), iw / 2 + 31, 21, getWidth() - 20 - iw / 2 - 32, iw / 2,
                      juce::Justification::centredLeft, 1);
}

void KQAlertWindow::resized()
{
    const int h = getHeight();
    if (button2 != nullptr)
    {
        button1->setBounds (250, h - 42, 90, 20);
        button2->setBounds (350, h - 42, 90, 20);
    }
    else if (button1 != nullptr)
    {
        // A lone button takes the right-hand place that the second button has in a question.
        button1->setBounds (350, h - 42, 90, 20);
    }
    if (closeButton != nullptr)
        closeButton->setBounds (getWidth() - 41, 23, 26, 26);
}

//==============================================================================
KQAlertWindow* showAlertAsync (juce::Component* owner, juce::MessageBoxIconType icon, const juce::String& title,
                               const juce::String& message, const juce::String& button1, const juce::String& button2,
                               std::function<void (int)> onResult)
{
    const int buttons = button2.isEmpty() ? 1 : 2;
    // The cast relies on the white look-and-feel building a KQAlertWindow; any other window type
    // would make it undefined behaviour.
    auto* window = static_cast<KQAlertWindow*> (getLookAndFeelWhite()->createAlertWindow (
        title, message, button1, button2, {}, icon, buttons, nullptr));

    if (owner != nullptr && owner->isShowing())
        window->centreAroundComponent (owner, window->getWidth(), window->getHeight());
    else
        window->centreWithSize (window->getWidth(), window->getHeight());
    window->addToDesktop (window->getLookAndFeel().getAlertBoxWindowFlags());
    window->setVisible (true);
    window->toFront (true);

    // A null safe pointer can mean that no owner was given or that the owner was deleted. This
    // flag tells them apart, so an ownerless box still calls back.
    const bool hadOwner = owner != nullptr;
    auto callback = [safeOwner = juce::Component::SafePointer<juce::Component> (owner), hadOwner,
                     result = std::move (onResult)] (int value) {
        if (result && (! hadOwner || safeOwner != nullptr))
            result (value);
    };
    // The last argument makes JUCE delete the window once dismissed, so the returned pointer must
    // not be used after that.
    window->enterModalState (true, juce::ModalCallbackFunction::create (std::move (callback)), true);
    return window;
}

namespace
{
struct AlertWindowWarnings final : KQWarningPresenter
{
    void presentWarning (const juce::String& title, const juce::String& message, juce::Component* near) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, TRANS ("OK"), near);
    }
};
} // namespace

KQWarningPresenter& alertWindowWarnings() noexcept
{
    static AlertWindowWarnings warnings;
    return warnings;
}
