#pragma once

// The kit's numeric field: a value drawn as text (with an optional unit) that is dragged up or down, on a
// linear or a logarithmic scale, or typed into an in-place editor after a click. It replaces the slider's own
// mouse handling and reports drags to its listener directly: sliderDragStarted, sliderValueChanged for each
// step, sliderDragEnded. Message thread only.

#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQBoundWidget.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KQParameterList;
class KQTextSlider;

/** A slider whose value text may have its own font and colour instead of the look-and-feel's. */
class KQTextSliderBase : public juce::Slider
{
public:
    KQTextSliderBase() = default;

    void setFont (const juce::Font& font);
    void setTextColour (juce::Colour colour);

    /** The value text's font and colour: the own ones when set, else the kit look-and-feel's. */
    juce::Font getValueFont();
    juce::Colour getValueColour();

    bool customColour = false, customFont = false;
    juce::Font valueFont;
    juce::Colour valueColour { 0xffffffff };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTextSliderBase)
};

/** The in-place editor of a text slider: digits, a minus sign and a decimal point only. */
class VLabel : public juce::Label
{
public:
    explicit VLabel (KQTextSlider* owner);

    KQTextSlider* const owner;
    juce::String suffix;

protected:
    void editorShown (juce::TextEditor*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLabel)
};

class KQTextSlider : public KQTextSliderBase,
                     public juce::Label::Listener,
                     public KQBoundWidget
{
public:
    /** Background: frame 0 (normal) above frame 1 (hovered or editing), each the slider's height; null data and
        -1 for none. */
    KQTextSlider (juce::Slider::Listener* listener, double interval, const void* backgroundData, int backgroundSize,
                  KQParameterList* list, int index, const juce::String& componentName, bool logSkewed);

    /** Sets the range; a logarithmic slider takes its mapping from the bound parameter's own range. */
    void setRange (double minimum, double maximum, double interval);

    /** The unit shown after the value, and after the value in the editor. */
    void setLabelText (const juce::String& text);
    void setWheelStep (float step);
    void setShowValueWhenDisabled (bool shouldShow) { showValueWhenDisabled = shouldShow; }

    /** The last drag's or entry's change rounded to the interval (halves away from zero). */
    double getSnappedValue() const;

    /** The text drawn for a value: its integer part, or the interval's decimals; then the unit. */
    juce::String valueText (double value) const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void labelTextChanged (juce::Label*) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void parameterChanged() override;
    juce::String getTextFromValue (double value) override;

    VLabel* getEditorLabel() const noexcept { return editorLabel.get(); }
    bool isEditing() const noexcept { return editing; }
    bool isDragging() const noexcept { return dragging; }

    ComponentSlot<VLabel> editorLabel;
    juce::Slider::Listener* const sliderListener;
    double valueAtPress = 0.0, logValueAtPress = 0.0, lastChange = 0.0;
    const bool logSkewed;
    float logMinimum = 0.0f, logMaximum = 0.0f;
    int decimals = 0;
    bool editing = false, dragging = false, pressHandled = false;
    bool showValueWhenDisabled = false;
    juce::Point<int> textOffset;
    float wheelStep = 0.0f;
    bool useWheelStep = false, drawBackground = true, automationClicks = true, wheelEnabled = true;
    juce::Image backgroundImage;

    /** 100 pixels of drag cover the whole range. */
    static constexpr float dragExtent = 100.0f;

private:
    bool disabledHere() const;
    void readLogRange();
    bool refreshPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTextSlider)
};
