/*
 * Turns mouse gestures on a painted rectangle into slider values, by dragging or by typing. The
 * press stores the start value, a drag computes each new value from it, and a release without a
 * drag opens the label's editor. The flags dragging and editing keep the two ways apart: a drag is
 * ignored while editing, and paint leaves the value out. Closing the editor ends in editorHidden,
 * and a changed entry also goes through labelTextChanged. Either way the constructor's listener
 * gets a start, its values and an end.
 */
#include "host/KQRectSlider.h"

#include "host/HostFonts.h"

#include <charconv>

namespace tessary
{
namespace
{
/** Digits after the point of the shortest text that reads back as `interval` (0.01 has 2, 1 has 0). */
int decimalPlacesOf (double interval)
{
    char text[64] = {};
    // The shortest form has no padding zeros, so counting works: 0.25 gives "0.25", length 4 with
    // the point at index 1, hence 4 - 1 - 1 = 2.
    const auto end = std::to_chars (text, text + sizeof (text) - 1, interval).ptr;
    const juce::String s (text, (size_t) (end - text));
    if (s.containsAnyOf ("eE") || ! s.containsChar ('.'))
        return 0;
    return s.length() - 1 - s.lastIndexOfChar ('.');
}
} // namespace

CenteredTextEditor::CenteredTextEditor (const juce::String& name) : juce::TextEditor (name)
{
    // The editor listens to itself, so a move, a new size or a new text each lead to
    // centreInParent.
    addComponentListener (this);
    addListener (this);
}

CenteredTextEditor::~CenteredTextEditor()
{
    removeListener (this);
    removeComponentListener (this);
}

void CenteredTextEditor::centreInParent()
{
    auto* parent = getParentComponent();
    if (parent == nullptr || centring)
        return;
    // The setBounds below reports back through componentMovedOrResized; the flag stops that call
    // from recursing.
    const juce::ScopedValueSetter<bool> guard (centring, true);
    // Two pixels more than the text, for the caret after its last character.
    const int w = getTextWidth() + 2;
    // At least one line of the font, so the field keeps its height when the text is empty.
    const int h = juce::jmax (getTextHeight(), (int) std::ceil (getFont().getHeight()));
    setBounds (parent->getWidth() / 2 - w / 2, (parent->getHeight() - h) / 2, w, h);
}

void CenteredTextEditor::componentMovedOrResized (juce::Component&, bool, bool) { centreInParent(); }

void CenteredTextEditor::textEditorTextChanged (juce::TextEditor&) { centreInParent(); }

//==============================================================================
KQRectSlider::VLabel::VLabel (KQRectSlider& owner) : juce::Label ("vlabel"), slider (owner)
{
    setEditable (true, false, false);
    setAlwaysOnTop (true);
    setBorderSize ({ 0, 0, 0, 0 });
    setJustificationType (juce::Justification::centred);
}

juce::TextEditor* KQRectSlider::VLabel::createEditorComponent()
{
    // The label takes ownership of the returned editor. White is set after the colours are copied,
    // since an explicit text colour of the label would otherwise replace it.
    auto* field = new CenteredTextEditor (getName());
    field->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    copyAllExplicitColoursTo (*field);
    field->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    return field;
}

void KQRectSlider::VLabel::editorShown (juce::TextEditor* field)
{
    juce::Label::editorShown (field);
    if (field == nullptr)
        return;
    const auto& entryFont = slider.getEditorFont();
    field->setInputRestrictions (0, "-0123456789.");
    field->setWantsKeyboardFocus (true);
    field->setJustification (juce::Justification::centred);
    field->setScrollbarsShown (false);
    // setFont governs only text inserted later, so it comes before setText; applyFontToAllText
    // then covers whatever is in the field.
    field->setFont (entryFont);
    field->setBorder ({ 0, 0, 0, 0 });
    field->setIndents (0, 0);
    field->setText (getText(), false);
    field->applyFontToAllText (entryFont);
    const int fontHeight = (int) entryFont.getHeight();
    // A move also triggers the editor's own centring, so centreInParent decides the final place.
    field->setTopLeftPosition (fontHeight / 2, (field->getHeight() - fontHeight) / 2);
    // With everything selected, the first key typed replaces the old value.
    field->selectAll();
}

void KQRectSlider::VLabel::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Both calls drop the entry without a change notification, so labelTextChanged does not run
    // and the slider keeps its value. The emptied label is filled again by the next mouseUp.
    setText ({}, juce::dontSendNotification);
    hideEditor (true);
}

//==============================================================================
KQRectSlider::KQRectSlider (juce::Slider::Listener* sliderListener, double minimum, double maximum, double interval,
                            const void* imageData, int imageSize)
    : KQImageControl (imageData, imageSize),
      valueLabel (*this),
      listener (sliderListener),
      editorFont (getValueFont (16.0f))
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 1, 1);
    // The number of pixels that covers the whole range; mouseDrag divides by it.
    setMouseDragSensitivity (100);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setScrollWheelEnabled (false);

    setRange (minimum, maximum, interval);
    if (listener != nullptr)
        addListener (listener);
    // Zero is clamped to the range: a slider from 20 to 300 starts at 20. Nobody is notified.
    setValue (0.0, juce::dontSendNotification);
    decimalPlaces = decimalPlacesOf (interval);

    addChildComponent (valueLabel);
    valueLabel.addListener (this);
}

KQRectSlider::~KQRectSlider()
{
    valueLabel.removeListener (this);
    if (listener != nullptr)
        removeListener (listener);
}

void KQRectSlider::setTextHeight (float height)
{
    textHeight = height;
    repaint();
}

juce::String KQRectSlider::formatValue (double value) const
{
    if (decimalPlaces > 0)
        return juce::String (value, decimalPlaces);
    // Truncation goes towards zero and does not round: 2.9 shows as "2", -2.9 as "-2".
    return juce::String ((juce::int64) std::trunc (value));
}

bool KQRectSlider::isDisabled() const { return ! isEnabled(); }

void KQRectSlider::resized()
{
    juce::Slider::resized();
    // The label covers the whole field, because the editor centres itself within the label.
    valueLabel.setBounds (getLocalBounds());
}

juce::String KQRectSlider::getShownText() const
{
    if (editing)
        return {};
    if (isDisabled())
        return "--";
    auto text = formatValue (getValue());
    const auto suffix = getTextValueSuffix();
    if (suffix.isNotEmpty())
        text << " " << suffix;
    return text;
}

void KQRectSlider::paint (juce::Graphics& g)
{
    // Drawn before the editing check, so the picture stays behind the open editor.
    if (image.isValid())
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, getLocalBounds().toFloat());
    }
    if (editing)
        return;
    const auto text = getShownText();
    if (isDisabled())
    {
        // In the context's own colour and font: a disabled field is the panel's, not the value's.
        g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
        return;
    }
    g.setColour (juce::Colours::white);
    g.setFont (fontForText (getValueFont (textHeight), text));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void KQRectSlider::mouseDown (const juce::MouseEvent&)
{
    // The base class is not called here or in the other mouse handlers, so its own dragging never
    // competes with this one.
    valueOnMouseDown = getValue();
}

void KQRectSlider::mouseDrag (const juce::MouseEvent& e)
{
    // A gesture starts once the mouse has moved since the press (by the library's measure, so a shaky click
    // stays a click); after that every event counts, so the press point itself restores the start value.
    if (isDisabled() || editing || (! dragging && ! e.mouseWasDraggedSinceMouseDown()))
        return;
    if (! dragging)
    {
        dragging = true;
        if (listener != nullptr)
            listener->sliderDragStarted (this);
    }
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    double target = valueOnMouseDown;
    if (dy != 0)
    {
        // Upward movement is negative in y, hence the minus sign. On a linear range of 0 to 100
        // with sensitivity 100, a press at 50 moved 10 pixels up gives 0.5 + 0.1 = 0.6, so 60. The
        // limit to 0..1 holds the value at the ends of the range.
        const double delta = -dy / (double) juce::jmax (1, getMouseDragSensitivity());
        target = proportionOfLengthToValue (
            juce::jlimit (0.0, 1.0, valueToProportionOfLength (valueOnMouseDown) + delta));
    }
    else if (getValue() == valueOnMouseDown)
    {
        return; // at the press row, nothing to restore
    }
    // Set silently and reported by hand: the listener is also registered with the slider, so a
    // notifying setValue would reach it twice.
    setValue (target, juce::dontSendNotification);
    if (listener != nullptr)
        listener->sliderValueChanged (this);
}

void KQRectSlider::mouseUp (const juce::MouseEvent&)
{
    if (editing || isDisabled())
        return;
    if (dragging)
    {
        // The flag falls only after the call, so isDragging() is still true inside the listener's
        // sliderDragEnded.
        if (listener != nullptr)
            listener->sliderDragEnded (this);
        dragging = false;
        return;
    }
    // Set before the repaint so the painted value disappears under the editor. The label's text
    // must be in place before showEditor, as editorShown copies it into the field.
    editing = true;
    repaint();
    valueLabel.setText (formatValue (getValue()), juce::dontSendNotification);
    valueLabel.setVisible (true);
    valueLabel.grabKeyboardFocus();
    valueLabel.showEditor();
}

void KQRectSlider::labelTextChanged (juce::Label*)
{
    valueOnMouseDown = getValue();
    if (listener != nullptr)
        listener->sliderDragStarted (this);
    // A typed value is reported as one complete gesture. The synchronous notification reaches the
    // listener through its ordinary registration, so no direct call is made. The slider clamps and
    // snaps: with a range of 0 to 100 and interval 1, "250" becomes 100 and "12.7" becomes 13;
    // text without a number reads as 0.
    setValue (valueLabel.getText().getDoubleValue(), juce::sendNotificationSync);
    if (listener != nullptr)
        listener->sliderDragEnded (this);
    valueLabel.setVisible (false);
    dragging = false;
    repaint();
}

void KQRectSlider::editorHidden (juce::Label*, juce::TextEditor&)
{
    // The one place that clears editing. It runs for a commit and for Escape alike, even when the
    // text is unchanged and labelTextChanged never comes.
    editing = false;
    valueLabel.setVisible (false);
    repaint();
}
} // namespace tessary
