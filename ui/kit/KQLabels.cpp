/*
 * Implements the kit's text displays and what they tell screen readers. KQLabel builds its shown
 * text from prefix, value and suffix, and keeps the bare value for its editor. KQSimpleLabel and
 * ReadonlyLabelAccessible each create their own accessibility handler, which reads the component's
 * current text when asked instead of storing a copy.
 */
#include "ui/kit/KQLabels.h"

#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeelDark.h"

KQLabel::KQLabel (const juce::String& labelSuffix, const juce::String& labelText)
    : juce::Label ({}, labelText), KQImageControl (nullptr, 0), suffix (labelSuffix)
{
    setLookAndFeel (getLookAndFeelDark());
    setEditable (false, false, false);
    setFont (juce::Font (11.0f, juce::Font::plain));
    setJustificationType (juce::Justification::centred);
}

void KQLabel::setValueText (const juce::String& value, juce::NotificationType notification)
{
    // Kept apart from the shown text so that the editor can start from the bare value: "12" with
    // suffix " dB" shows "12 dB" but edits "12". Committing an edit does not write valueText; the
    // owner's next call here does, and puts prefix and suffix back.
    valueText = value;
    setText (prefix + value + suffix, notification);
}

void KQLabel::paint (juce::Graphics& g)
{
    // Takes the skin's top-left part at one image pixel per unit, without the halving of
    // drawImageHalfSize. The text goes on top, so the skin must be drawn first.
    if (image.isValid())
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, getWidth(), getHeight());
    getLookAndFeel().drawLabel (g, *this);
}

void KQLabel::editorShown (juce::TextEditor* ed)
{
    if (ed == nullptr)
        return;
    ed->setLookAndFeel (getLookAndFeelDark());
    // Over a skin, the editor's background and outlines have alpha 0, so the picture stays visible
    // behind the typed text. Without one it gets a mostly opaque white box with coloured outlines.
    if (image.isValid())
    {
        ed->setColour (juce::TextEditor::textColourId, juce::Colour (0xffd2d2d2));
        ed->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00ffffff));
        ed->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00ffffff));
        ed->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00ffffff));
    }
    else
    {
        ed->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xcfffffff));
        ed->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffeb9b0f));
        ed->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff00b0ec));
    }
    ed->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff316ac5));
    ed->setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffffffff));
    // Replaces the full label text that JUCE put into the editor, prefix and suffix included. It
    // comes after the colours because a TextEditor applies its text colour as text is inserted.
    ed->setText (valueText, false);
    // A length of 0 means no limit; only the character set is restricted.
    ed->setInputRestrictions (0, kNumberCharacters);
    ed->setWantsKeyboardFocus (true);
    ed->selectAll();
}

void KQLabel::textEditorReturnKeyPressed (juce::TextEditor& ed)
{
    // The hook must come first: the base class commits the text and closes the editor, after which
    // the typed text can no longer be read from it.
    textAboutToCommit();
    juce::Label::textEditorReturnKeyPressed (ed);
}

void KQLabel::textEditorFocusLost (juce::TextEditor& ed)
{
    // JUCE's focus handler can itself go through the Return handler, so an override of the hook
    // must tolerate being called more than once for one edit.
    textAboutToCommit();
    juce::Label::textEditorFocusLost (ed);
}

//==============================================================================
namespace
{
bool isEditableLabel (const juce::Label& l) { return l.isEditableOnSingleClick() || l.isEditableOnDoubleClick(); }

juce::AccessibilityActions labelActions (juce::Label& label)
{
    // Labels that are not editable offer no press action, so a screen reader cannot open an editor
    // on them.
    if (! isEditableLabel (label))
        return {};
    return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                   [&label] { label.showEditor(); });
}
} // namespace

// Role and actions are settled here, from the label's editable state at construction. A label made
// editable later keeps the old role until its handler is created again.
LabelAccessibilityHandler::LabelAccessibilityHandler (juce::Label& l)
    : juce::AccessibilityHandler (l, isEditableLabel (l) ? juce::AccessibilityRole::editableText : juce::AccessibilityRole::label,
                                  labelActions (l), { std::make_unique<LabelValueInterface> (l) }),
      label (l)
{
}

juce::String LabelAccessibilityHandler::getTitle() const
{
    // Either part may be empty; the name read out is never blank while either is set.
    const auto joined = (label.getTitle() + " " + label.getText()).trim();
    // Title "Gain" and text "3" read as "Gain 3"; with one part empty, trim removes the spare
    // space. The component name serves only when both are empty.
    return joined.isNotEmpty() ? joined : label.getName();
}

juce::String LabelAccessibilityHandler::getHelp() const { return label.getTooltip(); }

juce::AccessibleState LabelAccessibilityHandler::getCurrentState() const
{
    // While editing, the label reports no state flags of its own; the open text editor is a
    // separate child component.
    if (label.isBeingEdited())
        return {};
    return juce::AccessibilityHandler::getCurrentState();
}

KQSimpleLabel::KQSimpleLabel (const juce::String& nameOfComponent, const juce::String& labelText)
    : juce::Label (nameOfComponent, labelText)
{
}

std::unique_ptr<juce::AccessibilityHandler> KQSimpleLabel::createAccessibilityHandler()
{
    return std::make_unique<LabelAccessibilityHandler> (*this);
}

//==============================================================================
ReadonlyLabelAccessible::ReadonlyLabelAccessible (const juce::Font& f, juce::Colour c, juce::Justification j)
    : font (f), colour (c), justification (j)
{
    setWantsKeyboardFocus (true);
    setAccessible (true);
}

void ReadonlyLabelAccessible::setText (const juce::String& newCaption, const juce::String& newText)
{
    caption = newCaption;
    text = newText;
    // Caption and text are stored before the event goes out, because a screen reader reacting to
    // it reads them back through getAccessibleText. The handler may be null, and then only the
    // repaint happens.
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void ReadonlyLabelAccessible::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;
    auto f = font;
    // One Chinese character switches the whole string to the Chinese face. The height still comes
    // from this label's font, so an 11-high label stays at 11, not the spec's size; the member
    // font is left unchanged.
    if (containsChinese (text))
        f = getFont (kFontFzHeiRegular14).withHeight (font.getHeight());
    g.setFont (f);
    g.setColour (colour);
    g.drawText (text, getLocalBounds(), justification, false);
}

void ReadonlyLabelAccessible::mouseDown (const juce::MouseEvent& e)
{
    // Coordinates are shifted to the parent's space: a click at (5, 3) in a label placed at (20,
    // 10) arrives as (25, 13). Drags are not passed on.
    if (auto* parent = getParentComponent())
        parent->mouseDown (e.getEventRelativeTo (parent));
}

void ReadonlyLabelAccessible::mouseUp (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseUp (e.getEventRelativeTo (parent));
}

void ReadonlyLabelAccessible::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseDoubleClick (e.getEventRelativeTo (parent));
}

ReadonlyLabelAccessible::LabelAccessibilityHandler::LabelAccessibilityHandler (ReadonlyLabelAccessible& o)
    : juce::AccessibilityHandler (o, juce::AccessibilityRole::label, {}, { std::make_unique<LabelValueInterface> (o) }),
      owner (o)
{
}

juce::String ReadonlyLabelAccessible::LabelAccessibilityHandler::getTitle() const
{
    // Some screen readers announce only a label's name: give them the value, so the name is never empty.
    return owner.getAccessibleText();
}

std::unique_ptr<juce::AccessibilityHandler> ReadonlyLabelAccessible::createAccessibilityHandler()
{
    // Inside this class the name means the nested handler, which reads caption and text, not the
    // one for juce::Label.
    return std::make_unique<LabelAccessibilityHandler> (*this);
}
