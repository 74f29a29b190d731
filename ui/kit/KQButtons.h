#pragma once

// The kit's push buttons: image-skinned buttons that fire on a click rather than hold a state. Skins are
// two-frame strips, the upper frame normal, the lower pressed (or lit). Message thread only.

#include "ui/kit/KQBoundWidget.h"
#include "ui/kit/KQImageControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KQFileExporter;
class KQParameterList;

/** The common click button: one frame of its strip scaled into the whole button, with an optional text. */
class KQClickButton : public juce::Button,
                      public KQImageControl
{
public:
    KQClickButton (juce::Button::Listener* listener, const void* imageData, int imageSize, const juce::String& text);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Hover look: true a white 10 % overlay, false 75 % opacity. */
    bool hoverOverlay = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQClickButton)
};

/** A click button that opens a pop-up menu of choices: the owner's menu when set, else items 1 to numChoices
    with the given texts (or their numbers). The chosen item id (0 when dismissed) goes to onChoice, which is
    copied into each shown menu and is never called once the button is gone. */
class KQPopUpClickButton : public KQClickButton
{
public:
    KQPopUpClickButton (juce::Button::Listener* listener, const void* imageData, int imageSize,
                        const juce::String* choiceTexts, int numberOfChoices);

    /** The menu a click shows when no menu of the owner's is set. */
    juce::PopupMenu buildChoiceMenu();

    /** The options a click shows the menu with: at the mouse, and the built menu 15 pixels a row. */
    juce::PopupMenu::Options menuOptions (bool builtMenu);

    /** Closes a menu of this button that is still open: it would choose for a button that is gone. */
    ~KQPopUpClickButton() override;

    /** Whether a menu shown by this button is open. */
    bool isMenuOpen() const noexcept { return menuOpen; }

    const juce::String* choices = nullptr;
    int numChoices = 0;
    juce::PopupMenu* menu = nullptr;
    std::function<void (int)> onChoice;

protected:
    using juce::Button::clicked;
    void clicked() override;

private:
    bool menuOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPopUpClickButton)
};

/** The pop-up button of the panels: dimmed when disabled, and always the white overlay while hovered. */
class KQPopUpClickButtonV1 : public KQPopUpClickButton
{
public:
    using KQPopUpClickButton::KQPopUpClickButton;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPopUpClickButtonV1)
};

/** A click button whose lit frame follows a parameter (on above 0.5). It writes nothing itself: its owner's
    buttonClicked does. */
class KQStateClickButton : public juce::Button,
                           public KQImageControl,
                           public KQBoundWidget
{
public:
    KQStateClickButton (juce::Button::Listener* listener, const void* imageData, int imageSize, const juce::String& text,
                        KQParameterList* list, int index);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void parameterChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQStateClickButton)
};

/** Drags a freshly exported MIDI file out of the plug-in window: the first drag event of a press asks the
    exporter for the file; only the path of an existing file is dragged, and a failed export is reported. */
class KQExportClickButton : public KQClickButton,
                            public juce::DragAndDropContainer
{
public:
    KQExportClickButton (KQFileExporter* exporter, const void* imageData, int imageSize, const juce::String& text);

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** What one drag event of a press does: the first exports and, for an existing file, starts the drag;
        the others do nothing. */
    void dragStep();

    KQFileExporter* exporter = nullptr;
    bool dragStarted = false;
    /** The exporter wrote no file: its owner says so (a drag of nothing would look like success). */
    std::function<void()> onExportFailed;

protected:
    /** Starts the external drag of the file. Tests replace it. */
    virtual void startExternalDrag (const juce::File& file);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQExportClickButton)
};

/** The plain image button of the effect and preset screens: the whole picture scaled into the button, no
    frames; a click calls the stored listener directly. */
class FXImageButton : public juce::Button
{
public:
    explicit FXImageButton (juce::Button::Listener* listener);
    FXImageButton (juce::Button::Listener* listener, const void* imageData, int imageSize);

    /** Replaces the picture when it differs, and repaints. */
    void setImage (const juce::Image& newImage);
    const juce::Image& getImage() const noexcept { return image; }

    void paintButton (juce::Graphics&, bool, bool) override;

protected:
    using juce::Button::clicked;
    void clicked (const juce::ModifierKeys&) override;

private:
    juce::Image image;
    juce::Button::Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXImageButton)
};
