/*
 * Shows a value as text and lets the user change it by dragging up or down, turning the wheel,
 * Ctrl-clicking to reset, or clicking and typing. A press stores the starting value; mouseDrag
 * computes from that value and calls the listener; mouseUp ends the drag or, if there was none,
 * opens the label's editor. Typed text comes back through labelTextChanged. The flags
 * pressHandled, dragging and editing keep these paths apart. A bound parameter is read at
 * construction and in parameterChanged, while changes go out through the listener, with
 * sliderDragStarted and sliderDragEnded around drags, resets and typed values.
 */
#include "ui/kit/KQTextSlider.h"

#include "core/base/KQParam.h"
#include "core/base/KQParameterList.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLabels.h"
#include "ui/kit/KQLookAndFeels.h"
#include "ui/kit/KQStateButtons.h"

#include <cmath>
#include <cstdio>

void KQTextSliderBase::setFont (const juce::Font& font)
{
    valueFont = font;
    customFont = true;
}

void KQTextSliderBase::setTextColour (juce::Colour colour)
{
    valueColour = colour;
    customColour = true;
}

// A font set by setFont wins, then the kit's look, then a plain 14-point font for any other look.
juce::Font KQTextSliderBase::getValueFont()
{
    if (customFont)
        return valueFont;
    if (auto* lf = dynamic_cast<KQLookAndFeelV1*> (&getLookAndFeel()))
        return lf->getTextSliderFont();
    return juce::Font (14.0f);
}

juce::Colour KQTextSliderBase::getValueColour()
{
    if (customColour)
        return valueColour;
    if (auto* lf = dynamic_cast<KQLookAndFeelV1*> (&getLookAndFeel()))
        return lf->getTextSliderColour();
    return juce::Colours::white;
}

//==============================================================================
VLabel::VLabel (KQTextSlider* slider) : owner (slider) {}

// Runs each time the label opens its editor, so the font, colour and indents are set anew for the
// slider's current look and size.
void VLabel::editorShown (juce::TextEditor* ed)
{
    if (ed == nullptr)
        return;
    ed->setText (suffix.isNotEmpty() ? getText() + " " + suffix : getText(), false);
    // A length of 0 means no limit; just the set of characters is restricted.
    ed->setInputRestrictions (0, kNumberCharacters);
    ed->setWantsKeyboardFocus (true);
    ed->setJustification (juce::Justification::centred);
    const auto valueFont = owner != nullptr ? owner->getValueFont() : getFont();
    const auto colour = owner != nullptr ? owner->getValueColour() : juce::Colours::white;
    ed->applyFontToAllText (valueFont);
    ed->applyColourToAllText (colour);
    ed->setColour (juce::TextEditor::textColourId, colour);
    ed->setBorder ({});
    const int fontHeight = (int) valueFont.getHeight();
    // Centres the line vertically: a 14-pixel font in an editor 26 high gets a top indent of (26 -
    // 14) / 2 = 6 and a left indent of 7.
    ed->setIndents (fontHeight / 2, (ed->getHeight() - fontHeight) / 2);
    ed->selectAll();
}

void VLabel::textEditorReturnKeyPressed (juce::TextEditor& ed) { juce::Label::textEditorReturnKeyPressed (ed); }

void VLabel::textEditorEscapeKeyPressed (juce::TextEditor& ed)
{
    // Clears the label without notification, so labelTextChanged does not run and the slider keeps
    // its value.
    setText ({}, juce::dontSendNotification);
    juce::Label::textEditorEscapeKeyPressed (ed);
}

//==============================================================================
namespace
{
int decimalsOf (double interval)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", interval);
    const juce::String s (text);
    const int point = s.indexOfChar ('.');
    return point < 0 ? 0 : s.length() - point - 1;
}
} // namespace

KQTextSlider::KQTextSlider (juce::Slider::Listener* listener, double interval, const void* backgroundData,
                            int backgroundSize, KQParameterList* list, int index, const juce::String& nameOfComponent,
                            bool log)
    : KQBoundWidget (list, index, dynamic_cast<juce::ChangeListener*> (listener)),
      sliderListener (listener),
      logSkewed (log)
{
    setName (nameOfComponent);
    if (backgroundData != nullptr && backgroundSize >= 1)
        backgroundImage = loadCachedImage (backgroundData, backgroundSize);
    if (listener != nullptr)
        addListener (listener);

    if (auto* p = getParameter())
    {
        // The range must come before the value, because the slider limits a new value to the range
        // it has at that time.
        juce::Slider::setRange (p->minimum, p->maximum, interval);
        readLogRange();
        setValue (list->getParameterValue (index), juce::dontSendNotification);
        setTooltip (p->displayName);
    }
    else
    {
        setValue (0.0, juce::dontSendNotification);
    }

    // resized() uses this label without a check, so it must exist before the slider is laid out.
    // It stays hidden until mouseUp opens it.
    auto* label = editorLabel.emplace (this);
    label->setText ({}, juce::dontSendNotification);
    label->setAlpha (1.0f);
    // One click edits, a double-click adds nothing, and losing the focus keeps the typed text
    // instead of discarding it.
    label->setEditable (true, false, false);
    label->addListener (this);
    label->setAlwaysOnTop (true);
    label->setBorderSize ({});
    label->setJustificationType (juce::Justification::centred);
    addChildComponent (label);

    decimals = decimalsOf (interval);
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 1, 1);
    setMouseDragSensitivity ((int) dragExtent);
    setTitle (kqAccessibleTitle (*this, nameOfComponent, "Value"));
}

// Stores the ends of the logarithmic scale, taken from the parameter. For 20 to 20000 they are
// about 1.3 and 4.3, a span of 3 decades. The minimum must be above 0: log10 of 0 is minus
// infinity, and mouseDrag then refuses to move the value.
void KQTextSlider::readLogRange()
{
    if (! logSkewed)
        return;
    if (auto* p = getParameter())
    {
        logMinimum = (float) std::log10 (p->minimum);
        logMaximum = (float) std::log10 (p->maximum);
    }
}

void KQTextSlider::setRange (double minimum, double maximum, double interval)
{
    juce::Slider::setRange (minimum, maximum, interval);
    readLogRange();
}

// The suffix is kept twice: the slider's copy is painted after the value, the label's is added to
// the text in the editor.
void KQTextSlider::setLabelText (const juce::String& text)
{
    setTextValueSuffix (text);
    editorLabel->suffix = text;
}

void KQTextSlider::setWheelStep (float step)
{
    wheelStep = step;
    useWheelStep = true;
}

// Returns the last change, not the slider's value, rounded to whole steps: with an interval of
// 0.5, a change of 1.3 becomes 1.5. Without an interval the change comes back unrounded, which
// also avoids dividing by zero.
double KQTextSlider::getSnappedValue() const
{
    const double interval = getInterval();
    if (interval < 1e-14)
        return lastChange;
    return std::round (lastChange / interval) * interval;
}

// With no decimals the value is cut, not rounded, so 2.9 shows as "2". With two decimals 0.5 shows
// as "0.50".
juce::String KQTextSlider::valueText (double value) const
{
    juce::String text;
    if (decimals == 0)
        text = juce::String ((juce::int64) value);
    else
    {
        char buffer[64];
        std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
        text = buffer;
    }
    const auto suffix = getTextValueSuffix();
    return suffix.isNotEmpty() ? text + " " + suffix : text;
}

juce::String KQTextSlider::getTextFromValue (double value) { return valueText (value); }

bool KQTextSlider::disabledHere() const
{
    auto* parent = getParentComponent();
    return ! isEnabled() || (parent != nullptr && ! parent->isEnabled());
}

void KQTextSlider::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    repaint();
}

void KQTextSlider::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

// Does not call the base class, so JUCE's own slider drag never starts. The value at the press is
// stored first because mouseDrag measures from it.
void KQTextSlider::mouseDown (const juce::MouseEvent& e)
{
    valueAtPress = getValue();
    if (logSkewed)
    {
        // A value at or below 0 has no place on the scale: the drag starts from the bottom.
        logValueAtPress = valueAtPress > 0.0 ? std::log10 (valueAtPress) : (double) logMinimum;
    }
    // Cleared before the early return so that a former gesture cannot block this press. Once set,
    // it makes mouseDrag and mouseUp ignore the rest of the press.
    pressHandled = false;
    auto* p = getParameter();
    if (p == nullptr)
        return;
    if (automationClicks && p->automatable && (e.mods.isRightButtonDown() || e.mods.isAltDown()))
    {
        showAutomationWindow();
        pressHandled = true;
    }
    else if (e.mods.isCtrlDown() && p->resettable)
    {
        if (sliderListener != nullptr)
            sliderListener->sliderDragStarted (this);
        // Synchronous, so that listeners hear of the reset between the start and end calls and can
        // treat it as one complete edit.
        setValue (p->defaultValue, juce::sendNotificationSync);
        if (sliderListener != nullptr)
            sliderListener->sliderDragEnded (this);
        pressHandled = true;
    }
}

void KQTextSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (disabledHere() || pressHandled || editing || ! e.mouseWasDraggedSinceMouseDown())
        return;
    // The start is announced on the first real movement rather than on the press, since a press
    // without movement opens the editor instead.
    if (! dragging)
    {
        dragging = true;
        if (sliderListener != nullptr)
            sliderListener->sliderDragStarted (this);
    }
    const float downY = (float) juce::roundToInt (e.getMouseDownPosition().y);
    if (downY == e.position.y)
        return;
    // Upward is positive. Moving up by dragExtent pixels gives 1, the whole range, whatever the
    // slider's height.
    const float d = (downY - e.position.y) / dragExtent;

    double newValue;
    if (logSkewed)
    {
        const float span = logMaximum - logMinimum;
        if (! std::isfinite (span) || span <= 0.0f)
            return; // the mapping needs a bound parameter with a positive, non-empty range
        // On this scale the last change is a factor. With a range of 20 to 20000 and a press at
        // 200, d = 1/3 gives a factor of 10 and a new value of 2000.
        lastChange = std::pow (10.0, (double) (span * d));
        const double p = juce::jlimit (0.0, 1.0, (logValueAtPress - logMinimum) / span + d);
        newValue = std::pow (10.0, p * span + logMinimum);
    }
    else
    {
        // Here the last change is a difference and is not limited: from 9 in a range of 0 to 10, d
        // = 0.2 gives a change of 2, while the value stops at 10.
        lastChange = (getMaximum() - getMinimum()) * d;
        newValue = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, valueToProportionOfLength (valueAtPress) + d));
    }
    // Set silently and reported by the direct call below, so the listener hears of the move once,
    // even if the limits or the interval left the value as it was.
    setValue (newValue, juce::dontSendNotification);
    // A change from elsewhere waits until the drag is over instead of pulling the value from under the user.
    if (takeDirtyMark())
        refreshPending = true;
    if (sliderListener != nullptr)
        sliderListener->sliderValueChanged (this);
}

void KQTextSlider::mouseUp (const juce::MouseEvent&)
{
    if (editing || pressHandled || disabledHere())
        return;
    if (dragging)
    {
        if (sliderListener != nullptr)
            sliderListener->sliderDragEnded (this);
        // Must be cleared before parameterChanged, which would otherwise just postpone the refresh
        // again.
        dragging = false;
        if (refreshPending)
        {
            refreshPending = false;
            parameterChanged();
        }
        return;
    }
    // A press without a drag becomes text entry. The flag stops further mouse handling and hides
    // the painted value until editorHidden clears it.
    editing = true;
    repaint();
    auto* label = editorLabel.get();
    const auto text = decimals == 0 ? juce::String ((juce::int64) getValue()) : juce::String (getValue(), decimals);
    // The text must be in place before showEditor, because editorShown copies it into the editor
    // and adds the suffix there.
    label->setText (text, juce::dontSendNotification);
    label->setVisible (true);
    if (label->isShowing())
        label->grabKeyboardFocus();
    label->showEditor();
}

void KQTextSlider::labelTextChanged (juce::Label* label)
{
    valueAtPress = getValue();
    if (sliderListener != nullptr)
        sliderListener->sliderDragStarted (this);
    // Reads the leading number and ignores what follows, so "12.5 Hz" gives 12.5 and the suffix
    // may stay in the text. Text without a number gives 0.
    const double v = label->getText().getDoubleValue();
    // Stored before setValue, whose synchronous notification may lead a listener to ask for
    // getSnappedValue.
    lastChange = v - valueAtPress;
    setValue (v, juce::sendNotificationSync);
    if (sliderListener != nullptr)
        sliderListener->sliderDragEnded (this);
    label->setVisible (false);
    dragging = false;
    repaint();
}

// Called whether the entry was kept or cancelled, so the slider always leaves its editing state
// here.
void KQTextSlider::editorHidden (juce::Label* label, juce::TextEditor&)
{
    editing = false;
    label->setVisible (false);
    repaint();
}

void KQTextSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! wheelEnabled)
        return;
    if (useWheelStep)
    {
        // The direction alone counts, not the speed: a fast turn still moves by one step per
        // event.
        const double step = wheel.deltaY > 0 ? wheelStep : -wheelStep;
        const double v = juce::jlimit (getMinimum(), getMaximum(), getValue() + step);
        // At either end of the range the limited value equals the present one, and nothing is
        // sent.
        if (v != getValue())
            setValue (v, juce::sendNotificationSync);
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    if (isEnabled())
        juce::Slider::mouseWheelMove (e, wheel);
    else
        juce::Component::mouseWheelMove (e, wheel);
}

void KQTextSlider::resized() { editorLabel->setBounds (getLocalBounds()); }

void KQTextSlider::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (drawBackground)
    {
        if (editing || isMouseOver())
        {
            if (backgroundImage.isValid())
            {
                // An image at least twice the slider's height holds the normal frame above the
                // hovered one. At a height of 20 and an image of 40, rows 20 to 39 are drawn. A
                // lower image is a single frame shown just for hover and editing.
                if (backgroundImage.getHeight() >= 2 * h)
                    g.drawImage (backgroundImage, 0, 0, backgroundImage.getWidth(), h, 0, h, backgroundImage.getWidth(), h);
                else
                    g.drawImageAt (backgroundImage, 0, 0);
            }
            else
            {
                g.setColour (juce::Colour (0x1affffff));
                g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
            }
        }
        else if (backgroundImage.isValid() && backgroundImage.getHeight() == 2 * h)
        {
            g.drawImage (backgroundImage, 0, 0, backgroundImage.getWidth(), h, 0, 0, backgroundImage.getWidth(), h);
        }
    }
    // The label's editor lies over the slider and shows the text, so painting the value too would
    // double it.
    if (editing)
        return;

    g.setFont (getValueFont());
    const auto colour = getValueColour();
    const bool disabled = disabledHere();
    if (disabled && ! showValueWhenDisabled)
    {
        g.setColour (colour);
        g.drawText ("--", getLocalBounds(), juce::Justification::centred, false);
        return;
    }
    // textOffset moves the number alone; the background and the "--" above stay in place.
    g.setColour (colour.withMultipliedAlpha (disabled ? 0.5f : 1.0f));
    g.drawText (valueText (getValue()), juce::Rectangle<int> (textOffset.x, textOffset.y, w, h),
                juce::Justification::centred, true);
}

// Takes over the parameter's value without notifying slider listeners, so a refresh is not sent
// back as if the user had made it. During a drag it is put off until mouseUp.
void KQTextSlider::parameterChanged()
{
    if (dragging)
    {
        refreshPending = true;
        return;
    }
    if (auto* list = getParameterList())
        setValue (list->getParameterValue (getParameterIndex()), juce::dontSendNotification);
    sendChangeMessage();
}
