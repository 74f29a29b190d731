#pragma once

// The effect pages' remaining skinned widgets: the page radio button, the labels, the two-bar level meter, the
// thumb-only vertical slider and the round point with its mouse-transparent base (the image button is in
// KQButtons.h).
// Pictures are at double resolution and strips stack their frames vertically (ui/kit/KQImageControl.h).
// Message thread only.

#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQSliders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class KQParameterList;

/** One of a row of page or choice buttons: off above, on below. It never toggles itself; its owner sets it. */
class FXRadioButton : public juce::ToggleButton
{
public:
    FXRadioButton (juce::Button::Listener* listener, const void* imageData, int imageSize);

    void paint (juce::Graphics&) override;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXRadioButton)
};

/** A label over an optional background: a picture as high as the label, or three frames (normal, hovered,
    editing); without a picture the white look-and-feel draws a flat field. Text is never squeezed. */
class FXLabel : public juce::Label,
                public KQImageControl
{
public:
    FXLabel (const void* imageData, int imageSize, const juce::String& componentName, bool framed);

    void paint (juce::Graphics&) override;
    void editorShown (juce::TextEditor*) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** The frame of a three-frame picture drawn now (0 normal, 1 hovered, 2 editing), or -1 for one frame or
        none. */
    int backgroundFrame() const;

    const bool framed;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXLabel)
};

/** The white look's label: black text, left-aligned, in the language's face. */
class FXLabelWhite : public FXLabel
{
public:
    FXLabelWhite (juce::Label::Listener* listener, const void* imageData, int imageSize, bool framed);

    void editorShown (juce::TextEditor*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXLabelWhite)
};

/** Two vertical bars lit from a picture by level in dB: bars grow up from the bottom, or hang from the top
    (gain reduction). Owners set the levels and repaint. */
class FXMeter : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    FXMeter (const juce::Image& image, float initialLevel, float minLevel, float maxLevel);

    void paint (juce::Graphics&) override;

    /** Sets both levels; repaints only when the lit pixels change. True when they did. */
    bool setLevels (float left, float right);

    /** The pixels left unlit from the top for a level: 0 to the height. */
    int unlitPixels (float level) const noexcept;

    juce::Image image;
    float levelLeft, levelRight;
    bool growsUp = true;
    const float minLevel, maxLevel;

private:
    juce::Image halfSource, half;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXMeter)
};

/** A vertical slider of which only the thumb is drawn; the thumb is grabbed where it is drawn and up to a
    whole picture height below its top, elsewhere a press does nothing. Drags report to the listener directly
    (drag started, each value, drag ended); the Ctrl reset reaches the listener as a change with notification. */
class FXSlider : public KQSlider
{
public:
    FXSlider (juce::Slider::Listener* listener, double interval, const void* imageData, int imageSize,
              KQParameterList* list, int index);

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    /** Top of the thumb for the current value. */
    int thumbY() const;

    int trackLength = 0;
    bool dragging = false;
    bool dimOnHover = true;
    double dragStartValue = 0.0;
    juce::Slider::Listener* const sliderListener;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXSlider)
};

/** A component that passes its mouse presses, moves and drags to its parent in the parent's coordinates and
    only carries a tooltip and a cursor. */
class KQTransparentComponent : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    KQTransparentComponent (int width, int height);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTransparentComponent)
};

/** A round point drawn from a two-frame picture (normal, selected), as large as half the picture's width. */
class FXRoundPoint : public KQTransparentComponent
{
public:
    explicit FXRoundPoint (const juce::Image& twoFrames);

    void paint (juce::Graphics&) override;
    void setSelected (bool shouldBeSelected);

    juce::Image image;
    bool selected = false;
    const int diameter, radius;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXRoundPoint)
};

/** The nine point pictures "FXPoint01_png" to "FXPoint09_png", loaded once. Message thread. */
const std::vector<juce::Image>& getFXPointImages();
