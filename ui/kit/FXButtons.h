#pragma once

// The effect pages' small skinned buttons that the kit's own windows use too: the image click button (window
// close buttons), the text button painted from a strip (alert buttons) and the parameter-bound check box.

#include "ui/kit/KQBoundWidget.h"
#include "ui/kit/KQImageControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KQParameterList;

/** A button painted from a two-frame strip (normal, down) at the widget's size; the 52 x 104 strips give
    26 x 26 buttons. Its hover look depends on the look-and-feel in force (see paintButton). */
class FXClickButton : public juce::Button,
                      public KQImageControl
{
public:
    /** Registers the listener when given; null data gives a button without image. Message thread. */
    FXClickButton (juce::Button::Listener* listener, const void* imageData, int imageSize);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool hoverOverlay = true;
    bool overlayUnderImage = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXClickButton)
};

/** A text button painted from a strip whose frame count follows from the picture height divided by the
    button height, or drawn flat without a picture. It uses the white look-and-feel. */
class FXClickTextButton : public juce::TextButton
{
public:
    FXClickTextButton (juce::Button::Listener* listener, const void* imageData, int imageSize);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void setTextColour (juce::Colour c) noexcept { hasTextColour = true; textColour = c; }
    void setFlatStyle() noexcept { frameStyle = 0; }
    void setStarElision() noexcept { starElision = true; }

    /** Frames the picture holds for the current height: 1, 2 or 3, or 0 (no background). */
    int framesForHeight() const noexcept;

    juce::Image image;
    bool overlayOnly = false;
    bool hasTextColour = false;
    juce::Colour textColour;
    bool starElision = false;
    int frameStyle = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXClickTextButton)
};

/** A check box drawn from a two-frame check-box strip (off, on), bound to a parameter: it is ticked exactly
    while the parameter's value is above 0.5, as every switch reads it, follows the parameter from other
    sources and offers the parameter gestures (Ctrl-click resets, right- or Alt-click opens the automation window). */
class FXStateButton : public juce::ToggleButton,
                      public KQImageControl,
                      public KQBoundWidget
{
public:
    /** Registers the listener, and also as change listener when it is a juce::ChangeListener. Message thread. */
    FXStateButton (juce::Button::Listener* listener, const void* imageData, int imageSize, KQParameterList* list,
                   int index);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** On above 0.5, without notification; then a change message. Message thread. */
    void parameterChanged() override;
    void moveToValue (float value) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXStateButton)
};
