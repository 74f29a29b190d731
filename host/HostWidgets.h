#pragma once

// The host's widgets: image-skinned buttons, tab buttons, the keys of the on-screen keyboard, a combo box,
// a table and a text editor, and MouseTransparentComponent, the base of the host's panels. Skins are
// embedded PNG pictures of two frames stacked vertically (top: normal, off or closed; bottom: pressed, on
// or open), drawn one frame stretched over the widget. These are the host's own classes, apart from the
// plug-in's kit. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessary
{
/** A panel whose own area passes presses, drags and releases to the top-level window, so that the window
    can be moved by its panels. */
class MouseTransparentComponent : public juce::Component
{
public:
    using juce::Component::Component;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseTransparentComponent)
};

/** A widget's skin and the style of the caption drawn over it. */
class KQImageControl
{
public:
    /** The skin from the image cache, keyed by the data's address (decoded on first use); null data gives
        no skin. The caption font is the base font, its colour 0xffdedede, its offsets 0. */
    KQImageControl (const void* imageData, int imageSize);
    virtual ~KQImageControl() = default;

    juce::Image image;
    juce::Font font;
    juce::Colour textColour { 0xffdedede };
    int textX = 0;
    int textY = 0;

    /** Frame 0 (top) or 1 (bottom) of a two-frame skin. */
    juce::Rectangle<int> frameArea (int frame) const noexcept;

    /** Draws one frame stretched over `bounds` at `opacity`; nothing without a skin. */
    void drawFrame (juce::Graphics&, juce::Rectangle<int> bounds, int frame, float opacity) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQImageControl)
};

/** A push button: the bottom frame while pressed or held down, the top frame otherwise, at 75 % opacity
    under the mouse; its text over it. */
class KQClickButton : public juce::Button,
                      public KQImageControl
{
public:
    KQClickButton (juce::Button::Listener* listener, const void* imageData, int imageSize, const juce::String& buttonText);

    /** Shows the pressed frame without a press (keys played from elsewhere). */
    void setHeldDown (bool held);
    bool isHeldDown() const noexcept { return heldDown; }

    void setTextJustification (juce::Justification);
    juce::Justification getTextJustification() const noexcept { return textJustification; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

protected:
    void paintCaption (juce::Graphics&, juce::Justification) const;

    bool heldDown = false;
    juce::Justification textJustification { juce::Justification::centred };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQClickButton)
};

/** A toggle: the bottom frame while on, at 75 % opacity under the mouse; a click toggles and notifies. */
class KQStateButton : public juce::ToggleButton,
                      public KQImageControl
{
public:
    KQStateButton (juce::Button::Listener* listener, const void* imageData, int imageSize, const juce::String& buttonText);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQStateButton)
};

/** A text tab: a dark field with a frame while on, its text in light grey. */
class KQTabButton : public juce::ToggleButton
{
public:
    KQTabButton (juce::Button::Listener* listener, const juce::String& buttonText);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTabButton)
};

/** A key of the on-screen keyboard, found by its text; its picture carries its legend. The callback runs on
    press (held down) and on release (not held down). Without a callback the key is a placeholder that shows
    its whole picture and does nothing. */
class KQKeyboardButton : public KQClickButton
{
public:
    KQKeyboardButton (const void* imageData, int imageSize, const juce::String& label,
                      std::function<void (KQKeyboardButton&)> onPressOrRelease);

    std::function<void (KQKeyboardButton&)> onPressOrRelease;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQKeyboardButton)
};

/** A combo box on its own skin (the closed frame, lighter under the mouse; the open frame while its list is
    shown); the look-and-feel places and draws its text. */
class KQComboBox : public juce::ComboBox
{
public:
    explicit KQComboBox (juce::ComboBox::Listener* listener);

    juce::Image background;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQComboBox)
};

/** A table of component rows without a visible header, dark, one row selected at a time. */
class KQTableListBox : public juce::TableListBox
{
public:
    KQTableListBox (juce::TableListBoxModel* tableModel, const juce::String& headerName);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTableListBox)
};

/** A text field in the host's look, with an optional one-pixel frame. */
class KQTextEditor : public juce::TextEditor
{
public:
    explicit KQTextEditor (const juce::String& name);

    bool drawOutline = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTextEditor)
};
} // namespace tessary
