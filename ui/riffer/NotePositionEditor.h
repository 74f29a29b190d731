#pragma once

// The two small editors of the riff panel's inspector and transport rows. NotePositionEditor shows a riff
// position as bar, beat, sixteenth and tick and lets the user change one field at a time by dragging, by the
// wheel, by the arrow keys or by typing digits, or the whole position in a text field (double click). Every
// change goes to its owner's callback, which applies it and answers with the tick actually applied; the
// editor shows that answer. TimeSignatureLabel is the editable "n/d" label of the transport row.
//
// Both read the riffer's metre at the moment of use and keep no copy of the riff. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class KQRiffer;

class NotePositionEditor : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Which position it edits; chooses the accessibility titles of its four fields. */
    enum Mode
    {
        noteBegin = 0,
        noteEnd = 1,
        pointPosition = 2
    };

    enum Field
    {
        barField = 0,
        beatField = 1,
        sixteenthField = 2,
        tickField = 3
    };

    /** Applies a tick and returns the tick actually applied. */
    using EditCallback = std::function<int (int)>;

    NotePositionEditor (KQRiffer& riffer, EditCallback onPositionEdited, int mode);
    ~NotePositionEditor() override;

    /** Shows `tick`; nothing when it is already shown. */
    void setValue (int tick);
    /** Shows the current value again, after the metre changed. */
    void refresh();
    /** Adds `steps` to one field (0..3; any other changes nothing), applies the resulting position through the
        callback and shows the answer. A position before tick 0 or at 256 measures or later is clipped into
        the riff's possible range first. */
    void stepField (int field, int steps);

    int getValue() const noexcept { return value; }
    int getFieldValue (int field) const noexcept { return juce::isPositiveAndBelow (field, 4) ? fields[(size_t) field] : -1; }
    int getActiveField() const noexcept { return activeField; }
    bool isTyping() const noexcept { return typing; }
    const juce::String& getTypedText() const noexcept { return typedText; }
    /** The number field `field` shows (one-based for bar, beat and sixteenth). */
    int getShownNumber (int field) const noexcept;
    bool isTextEditorOpen() const noexcept;
    juce::TextEditor& getTextEditor() noexcept { return *textEditor; }
    /** The whole-position text field's Return and Escape. */
    void commitTextEditor();
    void cancelTextEditor();
    /** Opens the whole-position text field, as a double click does. */
    void openTextEditor();
    /** The field under a point of the editor (-1 between fields). */
    int fieldAt (juce::Point<int> point) const;
    juce::Component* getDetailComponent (int field) const noexcept;

    static constexpr int dragStep = 10;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void enablementChanged() override { repaint(); }

    class NoteDetailComponent;

private:
    void computeFields();
    int tickFromFields() const;
    void refreshDisplay();
    void typeDigit (int digit);
    void setActiveField (int field);
    void endEditing();
    int apply (int tick);

    KQRiffer& riffer;
    int value = -1;
    std::array<int, 4> fields { -1, -1, -1, -1 };
    int dragAnchorY = 0;
    std::unique_ptr<juce::TextEditor> textEditor;
    EditCallback onPositionEdited;
    juce::Font font;
    int activeField = -1;
    bool hover = false;
    bool typing = false;
    juce::String typedText;
    std::array<std::unique_ptr<NoteDetailComponent>, 4> detailComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotePositionEditor)
};

/** One field's number of a NotePositionEditor: " 3" for the bar, ". 2" for the others. */
class NotePositionEditor::NoteDetailComponent : public juce::Component
{
public:
    NoteDetailComponent (int fieldIndex, int mode, std::function<void (int, int)> onStep);

    void setFieldValue (int newValue);
    int getFieldValue() const noexcept { return fieldValue; }
    const juce::String& getText() const noexcept { return text; }
    void setHighlighted (bool shouldBeHighlighted);
    bool isHighlighted() const noexcept { return highlighted; }

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const int fieldIndex;
    const std::function<void (int, int)> onStep;
    bool settingFromAccessibility = false;

private:
    int fieldValue = 0;
    juce::String text;
    bool highlighted = false;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteDetailComponent)
};

/** The transport row's time signature: a label edited by a single click, taking at most seven characters of
    "0123456789/". Its owner sets the text and reacts to onTextChange. */
class TimeSignatureLabel : public juce::Label
{
public:
    TimeSignatureLabel();

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    static constexpr int maxCharacters = 7;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    bool hover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSignatureLabel)
};
