#pragma once

// The kit's buttons that hold a state: toggles and radio buttons bound to a parameter, a button that steps
// through the values of an integer parameter, a press-tracking button, the plain image toggle and a row of
// image toggles that picks one value. A bound button reads its parameter when built and in parameterChanged
// and never writes it: its listener's buttonClicked (or change callback) does. Message thread only.

#include "ui/kit/KQBoundWidget.h"
#include "ui/kit/KQImageControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

class KQParameterList;

/** The title a screen reader announces for a bound widget: the parameter's name, else the given text, else
    the kind of widget, so that no bound or skinned widget is ever announced without a name. */
juce::String kqAccessibleTitle (const KQAutomationControl& control, const juce::String& text, const juce::String& kind);

/** A two-state toggle bound to a parameter: on at 0.5 and above. Skin: two frames (off, on) or three
    (off, off hovered, on), at double resolution. */
class KQStateButton : public juce::ToggleButton,
                      public KQImageControl,
                      public KQBoundWidget
{
public:
    KQStateButton (juce::Button::Listener* listener, const void* imageData, int imageSize, KQParameterList* list,
                   int index, const juce::String& buttonText, bool dimWhenDisabled);

    void mouseDown (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void parameterChanged() override;

    const bool dimWhenDisabled;
    bool hoverOverlay = false;
    juce::Button::Listener* const clickListener;

protected:
    /** The right-click, Alt and Ctrl gestures; true when one was taken (the press is swallowed). */
    bool handleParameterGesture (const juce::MouseEvent&);

    /** The Ctrl-click reset of this kind of button. */
    virtual void resetToDefault();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQStateButton)
};

class KQRadioButton;

/** The radio buttons that share one parameter, in construction order, and the value they last chose. The
    panel owns it; it must outlive its buttons. */
struct KQRadioGroup
{
    juce::Array<KQRadioButton*> buttons;
    int selectedValue = -1;

    /** Lights the button for `value` (counted from the first button's parameter minimum) and turns the others
        off, without notification; a negative value turns all off; a value outside the group changes nothing. */
    void select (int value);
};

/** One value of a parameter shared with the other buttons of its group: on when the truncated value equals
    its own value. */
class KQRadioButton : public KQStateButton
{
public:
    KQRadioButton (juce::Button::Listener* listener, KQRadioGroup* group, int ownValue, const void* imageData,
                   int imageSize, KQParameterList* list, int index, const juce::String& buttonText);

    void mouseDown (const juce::MouseEvent&) override;
    void parameterChanged() override;

    KQRadioGroup* const group;
    const int ownValue;

protected:
    using juce::ToggleButton::clicked;
    void clicked() override;
    void resetToDefault() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRadioButton)
};

/** Steps through the values of an integer parameter, one frame per value, wrapping after the last. */
class KQIndexButton : public juce::Button,
                      public KQImageControl,
                      public KQBoundWidget
{
public:
    KQIndexButton (juce::Button::Listener* listener, const void* imageData, int imageSize, KQParameterList* list,
                   int index, const juce::StringArray& texts);

    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void parameterChanged() override;

    /** How many values a click steps through. */
    int valueCount() const noexcept;

    juce::StringArray itemTexts;
    int currentIndex = 0;
    juce::Button::Listener* const listener;
    bool hoverOverlay = false;

protected:
    using juce::Button::clicked;
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQIndexButton)
};

/** A button that tells its listener on the press itself, not on release; no parameter. Skin: normal above
    pressed. */
class KQDStateButton : public juce::Button
{
public:
    KQDStateButton (juce::Button::Listener* listener, const void* imageData, int imageSize);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image image, normalFrame, downFrame;
    bool pressed = false;
    juce::Button::Listener* const listener;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQDStateButton)
};

/** The plain image toggle without a parameter: two frames (off, on) or three momentary frames (normal,
    hovered, pressed). */
class KQSimpleStateButton : public juce::ToggleButton
{
public:
    KQSimpleStateButton (juce::Button::Listener* listener, const void* imageData, int imageSize, bool hoverOverlay);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image image;
    const bool hoverOverlay;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSimpleStateButton)
};

/** A row of image toggles that picks one value of a parameter; it hides itself after a pick. The owner shows
    the chosen value's picture elsewhere while the row is closed. */
class KQImageIndexButton : public juce::Button,
                           public juce::Button::Listener,
                           public KQBoundWidget
{
public:
    KQImageIndexButton (const std::vector<std::pair<const void*, int>>& skins, KQParameterList* list, int index,
                        juce::ChangeListener* changeListener);
    ~KQImageIndexButton() override;

    void setVisible (bool shouldBeVisible) override;
    void resized() override;
    void paintButton (juce::Graphics&, bool, bool) override {}
    void buttonClicked (juce::Button*) override;
    void parameterChanged() override;

    /** Lights only `index` (no notification) and shows the row. */
    void showIndexRow (int index);
    void setItemTooltip (int index, const juce::String& tip);
    /** The upper half of a skin; null outside the row. */
    juce::Image imageTopHalf (int index) const;
    /** The row's rectangle at the origin: n skins of half their width, a pixel apart, a quarter of the first's
        height high. */
    juce::Rectangle<int> getRowBounds() const noexcept;

    int getNumItems() const noexcept { return (int) buttons.size(); }
    KQSimpleStateButton* getItem (int index) const noexcept
    {
        return index >= 0 && index < (int) buttons.size() ? buttons[(size_t) index].get() : nullptr;
    }

    std::vector<juce::Image> images;
    int currentIndex = 0;

private:
    std::vector<std::unique_ptr<KQSimpleStateButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQImageIndexButton)
};
