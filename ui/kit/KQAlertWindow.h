#pragma once

// The kit's message box: a fixed-size light dialog with rounded corners, a grey header band, an info icon, the
// title, the message, one or two text buttons and a close button, all painted by the window. Callers ask
// JUCE's message-box functions or showAlertAsync below; the kit's look-and-feels build this window.
// Results: the first button gives 1, the second button 0; the close button gives 0 when there are two
// buttons (a question is never confirmed by closing it) and 1 when there is one. Message thread only.

#include "core/base/KQWarningPresenter.h"
#include "ui/kit/FXButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KQAlertWindow : public juce::AlertWindow,
                      public juce::Button::Listener
{
public:
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 180;

    /** Three or more buttons asked for still give two; the third text is not shown. The icon type is accepted
        and not drawn. */
    KQAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1Text,
                   const juce::String& button2Text, const juce::String& button3Text, juce::MessageBoxIconType iconType,
                   int numberOfButtons, juce::Component* associated);
    ~KQAlertWindow() override;

    bool keyPressed (const juce::KeyPress&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    FXClickTextButton* getButton1() const noexcept { return button1.get(); }
    FXClickTextButton* getButton2() const noexcept { return button2.get(); }
    FXClickButton* getCloseButton() const noexcept { return closeButton.get(); }
    const juce::String& getMessageText() const noexcept { return messageText; }
    int getNumButtons() const noexcept { return numButtons; }

    /** Ends the modal state with the button's result. */
    void buttonClicked (juce::Button*) override;

private:
    std::unique_ptr<FXClickTextButton> button1;
    std::unique_ptr<FXClickTextButton> button2;
    std::unique_ptr<FXClickButton> closeButton;
    juce::String messageText;
    juce::DropShadow shadow { juce::Colour (0xff000000), 10, { 0, 0 } };
    juce::Image titleIcon;
    int numButtons = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQAlertWindow)
};

/** Shows a kit message box without blocking, centred on `owner` (or the screen) and drawn by the white
    look-and-feel, with one button when `button2` is empty, else two. `onResult` gets 1 (first button, Return,
    the close button of a one-button box) or 0 (second button, Escape, the close button of a question), and only while `owner` still exists: a box whose owner was
    deleted while it was open closes without calling back. Returns the window (owned by the modal manager,
    deleted when it closes). Message thread. */
KQAlertWindow* showAlertAsync (juce::Component* owner, juce::MessageBoxIconType icon, const juce::String& title,
                               const juce::String& message, const juce::String& button1, const juce::String& button2,
                               std::function<void (int)> onResult);

/** The processor's warnings as JUCE's asynchronous message box with one "OK" button, drawn by the
    look-and-feel in use and shown over `near` when given. Process-wide; message thread. */
KQWarningPresenter& alertWindowWarnings() noexcept;
