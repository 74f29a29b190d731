/*
 * Splits a tick into four zero-based fields, shows each in a child component and sends every
 * change through the owner's callback. A step from drag, wheel, arrow key or accessibility, or a
 * number confirmed with Return, changes one stored field; tickFromFields() joins the four into a
 * tick, apply() asks the owner, and refresh() splits the answer into fields again. Digits being
 * typed stay apart in typedText and only stand in for the active field's number until Return
 * stores them. The time signature label at the end is independent and shares just the hover look
 * and the editor colours.
 */
#include "ui/riffer/NotePositionEditor.h"

#include "core/base/Language.h"
#include "riffer/KQRiffer.h"
#include "tables/EditorTables.h"
#include "tables/FontTables.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

namespace
{
// Any mode besides noteEnd and pointPosition gets the note-on titles. The table needs four
// entries, since the constructor indexes it with 0 to 3.
const juce::String* detailKeysFor (int mode)
{
    switch (mode)
    {
        case NotePositionEditor::noteEnd: return kNoteOffDetailKeys;
        case NotePositionEditor::pointPosition: return kCcPosDetailKeys;
        default: return kNoteOnDetailKeys;
    }
}

// Bar and tick take three typed digits, beat and sixteenth two.
int maxDigits (int field) noexcept { return field == 0 || field == 3 ? 3 : 2; }

// Lets assistive software read and set one field. A new number becomes a relative step, so it
// takes the same way through the owner's callback as a drag. The numbers here are the shown ones,
// but the one-based offset cancels in the difference: 3 set to 5 gives 2 steps.
class DetailValue : public juce::AccessibilityNumericValueInterface
{
public:
    explicit DetailValue (NotePositionEditor::NoteDetailComponent& c) : owner (c) {}
    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return owner.getFieldValue(); }
    void setValue (double newValue) override
    {
        const int v = juce::roundToInt (newValue);
        if (v == owner.getFieldValue() || owner.onStep == nullptr)
            return;
        // The step ends in setFieldValue(), which would otherwise invalidate the accessibility
        // handler that owns this very object while it is still running. The guard resets the flag
        // on return.
        const juce::ScopedValueSetter<bool> guard (owner.settingFromAccessibility, true);
        owner.onStep (owner.fieldIndex, v - owner.getFieldValue());
    }

private:
    NotePositionEditor::NoteDetailComponent& owner;
};
} // namespace

//==============================================================================
NotePositionEditor::NoteDetailComponent::NoteDetailComponent (int index, int mode, std::function<void (int, int)> step)
    : fieldIndex (index), onStep (std::move (step)), font (getFont (kFontHelveticaRegular14))
{
    // Keys must reach the editor, which keeps the active field and the typed digits.
    setWantsKeyboardFocus (false);
    setTitle (translateKey (detailKeysFor (mode)[juce::jlimit (0, 3, index)]));
    setHelpText (translateKey ("__riffNotePosDetailOp"));
    setFieldValue (0);
}

// The width follows the text, with 20 px as the least. The neighbours are not moved here;
// refreshDisplay() lays out all four afterwards.
void NotePositionEditor::NoteDetailComponent::setFieldValue (int newValue)
{
    // Worked out before both members are overwritten. The empty text makes the constructor's call
    // count as a change although fieldValue is 0 already.
    const bool changed = newValue != fieldValue || text.isEmpty();
    fieldValue = newValue;
    text = (fieldIndex == 0 ? " " : ". ") + juce::String (newValue);
    setSize (std::max (20, (int) std::ceil (font.getStringWidthFloat (text))), 26);
    repaint();
    // A fresh handler reports the new value; one that set it itself stays.
    if (changed && ! settingFromAccessibility)
        invalidateAccessibilityHandler();
}

void NotePositionEditor::NoteDetailComponent::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;
    highlighted = shouldBeHighlighted;
    repaint();
}

void NotePositionEditor::NoteDetailComponent::paint (juce::Graphics& g)
{
    if (highlighted)
        g.fillAll (juce::Colours::white);
    g.setColour (highlighted ? juce::Colours::black : juce::Colours::white);
    g.setFont (font);
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
}

std::unique_ptr<juce::AccessibilityHandler> NotePositionEditor::NoteDetailComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::label, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<DetailValue> (*this) });
}

//==============================================================================
NotePositionEditor::NotePositionEditor (KQRiffer& r, EditCallback callback, int mode)
    : riffer (r), onPositionEdited (std::move (callback))
{
    {
        juce::ComboBox probe;
        font = getLookAndFeelV1()->getComboBoxFont (probe);
    }
    textEditor = std::make_unique<juce::TextEditor>();
    textEditor->setMultiLine (false);
    textEditor->setIndents (0, 0);
    textEditor->setBorder ({});
    textEditor->setJustification (juce::Justification::centred);
    textEditor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff282828));
    textEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    textEditor->onReturnKey = [this] { commitTextEditor(); };
    textEditor->onEscapeKey = [this] { cancelTextEditor(); };
    // Clicking elsewhere drops the text; only Return applies it.
    textEditor->onFocusLost = [this] { cancelTextEditor(); };
    addChildComponent (textEditor.get());

    for (int i = 0; i < 4; ++i)
    {
        detailComponents[(size_t) i] = std::make_unique<NoteDetailComponent> (i, mode, [this] (int f, int s) { stepField (f, s); });
        // Clicks and drags on a child do not reach its parent by themselves. They arrive in the
        // child's coordinates, so the handlers convert them with getEventRelativeTo().
        detailComponents[(size_t) i]->addMouseListener (this, false);
        addAndMakeVisible (detailComponents[(size_t) i].get());
    }
    setWantsKeyboardFocus (true);
    setSize (120, 26);
}

NotePositionEditor::~NotePositionEditor()
{
    for (auto& d : detailComponents)
        d->removeMouseListener (this);
}

juce::Component* NotePositionEditor::getDetailComponent (int field) const noexcept
{
    return juce::isPositiveAndBelow (field, 4) ? detailComponents[(size_t) field].get() : nullptr;
}

bool NotePositionEditor::isTextEditorOpen() const noexcept { return textEditor->isVisible(); }

// Differs from getFieldValue() while digits are typed: this gives the typed number, not the stored
// one.
int NotePositionEditor::getShownNumber (int field) const noexcept
{
    return juce::isPositiveAndBelow (field, 4) ? detailComponents[(size_t) field]->getFieldValue() : -1;
}

//==============================================================================
void NotePositionEditor::computeFields()
{
    // The value is -1 until the first setValue() and then reads as tick 0.
    const auto p = riffer.tickToPosition (std::max (0, value));
    fields = { p.measure, p.beat, p.sixteenth, p.tick };
}

// The fields may be out of range after a step or a typed number; the sum borrows or carries.
// Sixteenth 1, tick 0 stepped by -1 tick gives 120 - 1 = 119, which is sixteenth 0, tick 119.
// Summing in 64 bits keeps large numbers from overflowing before the result is clipped.
int NotePositionEditor::tickFromFields() const
{
    const auto t = (juce::int64) fields[0] * riffer.getTicksPerMeasure() + (juce::int64) fields[1] * riffer.getTicksPerBeat()
                 + (juce::int64) fields[2] * 120 + fields[3];
    const auto last = (juce::int64) kRiffMaxMeasures * riffer.getTicksPerMeasure() - 1;
    return (int) juce::jlimit<juce::int64> (0, last, t);
}

void NotePositionEditor::setValue (int tick)
{
    // An unchanged tick leaves the fields alone, so a caller that altered them first must also
    // call refresh().
    if (tick == value)
        return;
    value = tick;
    refresh();
}

void NotePositionEditor::refresh()
{
    computeFields();
    refreshDisplay();
    if (textEditor->isVisible())
        textEditor->setText (riffer.tickToPosition (std::max (0, value)).toString(), false);
    repaint();
}

// Bar, beat and sixteenth are stored from zero and shown from one: fields 2, 0, 3, 60 show as 3,
// 1, 4, 60. While typing, the active field shows typedText instead, and an empty one reads as 0.
void NotePositionEditor::refreshDisplay()
{
    for (int i = 0; i < 4; ++i)
    {
        int shown = i == 3 ? fields[(size_t) i] : fields[(size_t) i] + 1;
        if (typing && i == activeField)
            shown = typedText.getIntValue();
        detailComponents[(size_t) i]->setFieldValue (shown);
    }
    // The numbers may have changed width, so the row is centred again.
    resized();
}

// Without a callback the tick is accepted as it is.
int NotePositionEditor::apply (int tick)
{
    return onPositionEdited != nullptr ? onPositionEdited (tick) : tick;
}

void NotePositionEditor::stepField (int field, int steps)
{
    if (! juce::isPositiveAndBelow (field, 4))
        return;
    // Only a proposal: the owner may move or refuse it, and the fields are then computed again
    // from its answer.
    fields[(size_t) field] += steps;
    setValue (apply (tickFromFields()));
    // An answer equal to the old value shows the old fields again.
    refresh();
}

//==============================================================================
void NotePositionEditor::paint (juce::Graphics& g)
{
    if (hover)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }
}

// The numbers stand edge to edge in the centre. Four of 20 px in a width of 120 leave (120 - 80) /
// 2 = 20, so they start at 20, 40, 60 and 80.
void NotePositionEditor::resized()
{
    textEditor->setBounds (getLocalBounds());
    int total = 0;
    for (auto& d : detailComponents)
        total += d->getWidth();
    int x = (getWidth() - total) / 2;
    for (auto& d : detailComponents)
    {
        d->setTopLeftPosition (x, 0);
        x += d->getWidth();
    }
}

// The bar field also takes the space to its left and the tick field the space to its right. With
// 20 px numbers starting at 20, 40, 60 and 80, x = 5 gives 0, 45 gives 1 and 110 gives 3.
int NotePositionEditor::fieldAt (juce::Point<int> p) const
{
    if (p.x < detailComponents[0]->getRight())
        return 0;
    if (p.x >= detailComponents[3]->getX())
        return 3;
    for (int i = 1; i < 3; ++i)
        if (detailComponents[(size_t) i]->getBounds().getHorizontalRange().contains (p.x))
            return i;
    return -1;
}

// A field of -1 matches no index and so clears every highlight.
void NotePositionEditor::setActiveField (int field)
{
    activeField = field;
    for (int i = 0; i < 4; ++i)
        detailComponents[(size_t) i]->setHighlighted (i == field);
}

void NotePositionEditor::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void NotePositionEditor::mouseExit (const juce::MouseEvent& e)
{
    // Moving onto a child number also counts as leaving the editor, so the pointer's position
    // decides.
    hover = getLocalBounds().contains (e.getEventRelativeTo (this).getPosition());
    repaint();
}

void NotePositionEditor::openTextEditor()
{
    textEditor->setText (riffer.tickToPosition (std::max (0, value)).toString(), false);
    // The numbers were added after the text field and lie above it, so they are hidden while it is
    // open.
    for (auto& d : detailComponents)
    {
        d->setHighlighted (false);
        d->setVisible (false);
    }
    activeField = -1;
    textEditor->setVisible (true);
    textEditor->selectAll();
    if (isShowing())
        textEditor->grabKeyboardFocus();
}

void NotePositionEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto e = event.getEventRelativeTo (this);
    dragAnchorY = e.y;
    if (e.getNumberOfClicks() >= 2 && ! textEditor->isVisible())
    {
        openTextEditor();
        return;
    }
    if (textEditor->isVisible())
        return;
    // Gaining the focus runs focusOfChildComponentChanged(), which clears the active field, so
    // this has to come before the field is chosen below.
    if (isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
    // Pressing on another field drops unconfirmed digits and brings back the stored number;
    // pressing on the same field keeps them.
    if (typing && fieldAt (e.getPosition()) != activeField)
    {
        typing = false;
        typedText.clear();
        refreshDisplay();
    }
    setActiveField (fieldAt (e.getPosition()));
}

// Dragging up counts as positive. The anchor moves only by the steps taken, so the remainder
// carries over: anchor 100 and y 75 give distance 25, 2 steps and a new anchor of 80. A distance
// of exactly 10 does not step yet.
void NotePositionEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (activeField < 0 || textEditor->isVisible())
        return;
    const auto e = event.getEventRelativeTo (this);
    const int distance = dragAnchorY - e.y;
    if (std::abs (distance) <= dragStep)
        return;
    const int steps = distance / dragStep;
    dragAnchorY -= steps * dragStep;
    stepField (activeField, steps);
}

void NotePositionEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel over a field arrives twice: as its listener and passed on by the field itself.
    if (e.eventComponent != this || wheel.deltaY == 0.0f || textEditor->isVisible())
        return;
    // One step per wheel event, however large its delta.
    const int field = fieldAt (e.getPosition());
    if (field >= 0)
        stepField (field, wheel.deltaY > 0.0f ? 1 : -1);
}

void NotePositionEditor::endEditing()
{
    typing = false;
    typedText.clear();
    // With no active field keyPressed() ignores further keys, even if the focus should stay here.
    setActiveField (-1);
    if (auto* parent = getParentComponent(); parent != nullptr && parent->isShowing())
        parent->grabKeyboardFocus();
    else
        giveAwayKeyboardFocus();
}

// Needs an active field, which keyPressed() has checked.
void NotePositionEditor::typeDigit (int digit)
{
    if (! typing)
        typedText.clear();
    if (typedText.length() >= maxDigits (activeField))
    {
        // The digits typed so far belong to the field left behind, never to the next one.
        typing = false;
        typedText.clear();
        setActiveField (std::min (3, activeField + 1));
        refreshDisplay();
        repaint();
        return;
    }
    // A lone zero is replaced, not extended: "0" then "5" gives "5", so leading zeros use up no
    // digits.
    if (typedText == "0")
        typedText = juce::String (digit);
    else
        typedText << digit;
    typing = true;
    refreshDisplay();
    repaint();
}

bool NotePositionEditor::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets the key travel on to the parent components.
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || activeField < 0)
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        // The first erase starts from the shown number: 12 becomes "1", and a single digit becomes
        // empty text.
        if (! typing)
        {
            typedText = juce::String (detailComponents[(size_t) activeField]->getFieldValue()).dropLastCharacters (1);
            typing = true;
        }
        else
            typedText = typedText.dropLastCharacters (1);
        refreshDisplay();
        repaint();
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        if (typing)
        {
            // Back from shown to stored: "3" in the bar field stores 2. "0" in the beat field
            // stores -1, and tickFromFields() then borrows a beat from the bar before.
            const int n = typedText.getIntValue();
            fields[(size_t) activeField] = activeField == 3 ? n : n - 1;
            typing = false;
            setValue (apply (tickFromFields()));
            refresh();
        }
        else
            refreshDisplay();
        endEditing();
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        // Must be off before refreshDisplay(), which would otherwise show the typed digits again.
        typing = false;
        refreshDisplay();
        endEditing();
        return true;
    }
    if (code >= '0' && code <= '9')
    {
        typeDigit (code - '0');
        return true;
    }
    if (code >= juce::KeyPress::numberPad0 && code <= juce::KeyPress::numberPad9)
    {
        typeDigit (code - juce::KeyPress::numberPad0);
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const bool wasTyping = typing;
        // Unconfirmed digits are dropped, not applied, when the arrows move to a neighbour. At
        // either end the active field stays where it is.
        typing = false;
        typedText.clear();
        setActiveField (juce::jlimit (0, 3, activeField + (code == juce::KeyPress::leftKey ? -1 : 1)));
        if (wasTyping)
            refreshDisplay();
        repaint();
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        stepField (activeField, code == juce::KeyPress::upKey ? 1 : -1);
        return true;
    }
    return false;
}

// Runs when the focus enters or leaves the editor together with its children, not when it moves
// between the editor and its text field.
void NotePositionEditor::focusOfChildComponentChanged (FocusChangeType)
{
    const bool wasTyping = typing;
    typing = false;
    typedText.clear();
    setActiveField (-1);
    if (wasTyping)
        refreshDisplay();
    repaint();
}

// Text that does not parse changes nothing, and the old position simply reappears.
void NotePositionEditor::commitTextEditor()
{
    const auto parsed = riffer.parsePositionText (textEditor->getText().trim());
    // Closed before the callback runs, so refresh() does not rewrite its text and a focus loss
    // that follows finds nothing left to cancel.
    textEditor->setVisible (false);
    for (auto& d : detailComponents)
        d->setVisible (true);
    setActiveField (-1);
    repaint();
    if (parsed.first)
    {
        setValue (apply (parsed.second));
        refresh();
    }
}

void NotePositionEditor::cancelTextEditor()
{
    // The focus loss is also reported after Return or Escape has closed the field. Without this
    // check it would clear a field selected since.
    if (! textEditor->isVisible())
        return;
    textEditor->setVisible (false);
    for (auto& d : detailComponents)
        d->setVisible (true);
    setActiveField (-1);
    repaint();
}

//==============================================================================
TimeSignatureLabel::TimeSignatureLabel()
{
    // A single click opens the editor, and losing the focus discards the edit.
    setEditable (true, false, true);
    // Qualified because the label's own getFont() hides the free function.
    setFont (::getFont (kFontDinRegular16));
    setJustificationType (juce::Justification::centred);
    setLookAndFeel (getLookAndFeelV1());
    setMinimumHorizontalScale (1.0f);
    setColour (juce::Label::textColourId, juce::Colours::white);
}

void TimeSignatureLabel::paint (juce::Graphics& g)
{
    if (hover)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }
    juce::Label::paint (g);
}

void TimeSignatureLabel::mouseEnter (const juce::MouseEvent& e)
{
    hover = true;
    repaint();
    juce::Label::mouseEnter (e);
}

void TimeSignatureLabel::mouseExit (const juce::MouseEvent& e)
{
    hover = false;
    repaint();
    juce::Label::mouseExit (e);
}

juce::TextEditor* TimeSignatureLabel::createEditorComponent()
{
    auto* ed = juce::Label::createEditorComponent();
    ed->setText (getText(), false);
    ed->setWantsKeyboardFocus (true);
    ed->setJustification (juce::Justification::centred);
    ed->setFont (getFont());
    ed->setBorder ({});
    ed->setIndents (0, 4);
    // Limits the characters, not the form: "//4" can be typed, so the text still has to be parsed
    // by whoever takes it.
    ed->setInputRestrictions (maxCharacters, "0123456789/");
    ed->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    ed->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    ed->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff282828));
    ed->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    return ed;
}
