#pragma once

// The host's numeric field: a small rectangle that shows its value, changes it while the mouse is dragged
// up or down (always measured from the press, so moving back restores the start value) and becomes a text
// field on a plain click (Return or a loss of focus commits, Escape leaves the value as it was). Message
// thread only.

#include "host/HostWidgets.h"

namespace tessary
{
/** The entry field of the value label: it keeps itself centred in its parent as its text changes. */
class CenteredTextEditor : public juce::TextEditor,
                           private juce::ComponentListener,
                           private juce::TextEditor::Listener
{
public:
    explicit CenteredTextEditor (const juce::String& name);
    ~CenteredTextEditor() override;

    /** Places the editor, as large as its laid-out text, centred in its parent. */
    void centreInParent();

private:
    bool centring = false;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CenteredTextEditor)
};

class KQRectSlider : public juce::Slider,
                     public KQImageControl,
                     private juce::Label::Listener
{
public:
    /** The value label: editable on a single click, committed on a loss of focus, drawn by nobody (the
        slider draws the value). */
    class VLabel : public juce::Label
    {
    public:
        explicit VLabel (KQRectSlider& owner);

        KQRectSlider& slider;

    protected:
        juce::TextEditor* createEditorComponent() override;
        void editorShown (juce::TextEditor*) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLabel)
    };

    /** `listener` (may be null) gets the drag start, value and drag end notifications of the user's gestures
        and is also an ordinary listener of the slider. The image (may be null) is drawn stretched behind the
        value. */
    KQRectSlider (juce::Slider::Listener* listener, double minimum, double maximum, double interval,
                  const void* imageData, int imageSize);
    ~KQRectSlider() override;

    void setTextHeight (float height);
    float getTextHeight() const noexcept { return textHeight; }
    int getDecimalPlaces() const noexcept { return decimalPlaces; }
    bool isEditing() const noexcept { return editing; }
    bool isDragging() const noexcept { return dragging; }
    VLabel& getValueLabel() noexcept { return valueLabel; }

    /** The text the field shows for a value: with the interval's decimals, or truncated to a whole number. */
    juce::String formatValue (double value) const;

    /** What the field shows over its picture: nothing while editing, "--" while it or a parent is disabled,
        else the value's text and, when the slider has a suffix, a space and the suffix. */
    juce::String getShownText() const;

    /** The font of the entry field. */
    const juce::Font& getEditorFont() const noexcept { return editorFont; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    VLabel valueLabel;
    juce::Slider::Listener* listener = nullptr;
    double valueOnMouseDown = 0.0;
    bool dragging = false;
    bool editing = false;
    int decimalPlaces = 0;
    juce::Font editorFont;
    float textHeight = 16.0f;

    bool isDisabled() const;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRectSlider)
};
} // namespace tessary
