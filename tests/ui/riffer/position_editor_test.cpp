// The riff panel's position editor and time-signature label: fields from ticks in several metres, typing,
// stepping by keys, drag and wheel, the whole-position text with its range check, and what the label takes.

#include "riffer/ZUNRiffer.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/riffer/NotePositionEditor.h"

#include <gtest/gtest.h>

using zev::test::mouseEvent;

namespace
{
// Drives one editor over a real riffer. The declaration order matters: the editor is built last
// because it takes the riffer by reference and its callback writes to the list above it.
struct Rig
{
    ZUNRiffer riffer;
    // Each tick the editor has asked its owner to apply, in order. Empty means that no edit got as
    // far as the callback; setting the value directly is not expected to add an entry.
    std::vector<int> asked;
    // The owner applies what it is asked, within the riff as a panel's callbacks do.
    NotePositionEditor editor { riffer,
                                [this] (int t)
                                {
                                    asked.push_back (t);
                                    return t;
                                },
                                NotePositionEditor::noteBegin };

    explicit Rig (int numerator = 4, int denominator = 4)
    {
        // The metre goes in first so that the fields are worked out in it from the start.
        riffer.setTimeSignature (numerator, denominator);
        editor.setValue (0);
    }

    // Bar, beat, subdivision and tick as displayed. During typing a field can show digits that are
    // not applied yet, so this may differ from the editor's value.
    std::array<int, 4> shown() const
    {
        return { editor.getShownNumber (0), editor.getShownNumber (1), editor.getShownNumber (2), editor.getShownNumber (3) };
    }

    // Drops the editor's answer on whether it used the key; tests that need the answer call
    // keyPressed themselves.
    void press (int keyCode, juce::ModifierKeys mods = {}) { editor.keyPressed (juce::KeyPress (keyCode, mods, 0)); }
    void typeText (const char* digits)
    {
        // Sends each character as its own key code, which works for digits because their key codes
        // are their character codes.
        for (auto* c = digits; *c != 0; ++c)
            press (*c);
    }
    void clickField (int field)
    {
        // The field's bounds are in its parent's coordinates, so the centre can be passed straight
        // to the editor, which picks the field from the point.
        auto* d = editor.getDetailComponent (field);
        const auto centre = d->getBounds().getCentre().toFloat();
        editor.mouseDown (mouseEvent (editor, centre, zev::test::leftButton));
    }
};
} // namespace

TEST (NotePositionEditor, FieldsFollowTheMetre)
{
    struct Case
    {
        int numerator, denominator, tick;
        std::array<int, 4> shown;
    };
    // A quarter note is 480 ticks, and the third field counts steps of 120. The first three fields
    // start at 1, the tick at 0. For 2055 in 4/4: 1920 fills bar 1, and the remaining 135 is one
    // step of 120 plus 15, giving 2, 1, 2, 15. In 7/8 a beat is 240 and a bar 1680; in 6/16 a beat
    // is a single step, so the third field stays at 1.
    const Case cases[] = {
        { 4, 4, 0, { 1, 1, 1, 0 } },
        { 4, 4, 2055, { 2, 1, 2, 15 } },
        { 3, 4, 1440 + 480 + 250, { 2, 2, 3, 10 } },
        { 7, 8, 1680 * 3 + 240 * 6 + 239, { 4, 7, 2, 119 } },
        { 6, 16, 119, { 1, 1, 1, 119 } },
    };
    for (const auto& c : cases)
    {
        Rig rig (c.numerator, c.denominator);
        rig.editor.setValue (c.tick);
        EXPECT_EQ (rig.shown(), c.shown) << c.numerator << "/" << c.denominator << " tick " << c.tick;
    }

    // After a metre change the same tick reads in the new metre.
    Rig rig;
    rig.editor.setValue (1920);
    rig.riffer.setTimeSignature (3, 4);
    rig.editor.refresh();
    // 1920 is one 3/4 bar of 1440 plus one beat of 480.
    EXPECT_EQ (rig.shown(), (std::array<int, 4> { 2, 2, 1, 0 }));
}

TEST (NotePositionEditor, TypingDigitsReplacesALoneZeroAndReturnApplies)
{
    Rig rig;
    rig.clickField (0);
    ASSERT_EQ (rig.editor.getActiveField(), 0);
    rig.typeText ("5");
    // The digit shows at once, but the value changes only with Return, which also leaves the
    // field. Bar 5 begins after four bars, at 4 * 1920.
    EXPECT_EQ (rig.editor.getShownNumber (0), 5);
    rig.press (juce::KeyPress::returnKey);
    EXPECT_EQ (rig.editor.getValue(), 4 * 1920);
    EXPECT_EQ (rig.editor.getActiveField(), -1);

    rig.clickField (3);
    // The field already shows 7 after this only because the 7 takes the place of the 0 instead of
    // following it.
    rig.typeText ("07");
    EXPECT_EQ (rig.editor.getTypedText(), "7");
    rig.press (juce::KeyPress::returnKey);
    EXPECT_EQ (rig.editor.getValue(), 4 * 1920 + 7);

    // Escape drops what was typed.
    rig.clickField (1);
    rig.typeText ("3");
    rig.press (juce::KeyPress::escapeKey);
    EXPECT_EQ (rig.editor.getValue(), 4 * 1920 + 7);
    EXPECT_EQ (rig.shown(), (std::array<int, 4> { 5, 1, 1, 7 }));

    // Backspace starts from the shown number less its last digit.
    rig.editor.setValue (11 * 1920);
    // Tick 11 * 1920 is bar 12, so backspace leaves "1". The keypad 2 is then appended, not
    // started afresh, and Return gives bar 12 again.
    rig.clickField (0);
    rig.press (juce::KeyPress::backspaceKey);
    EXPECT_EQ (rig.editor.getTypedText(), "1");
    rig.press (juce::KeyPress::numberPad2);
    rig.press (juce::KeyPress::returnKey);
    EXPECT_EQ (rig.editor.getValue(), 11 * 1920);
}

TEST (NotePositionEditor, ADigitPastTheFieldsWidthMovesOnWithoutCarryingTheTypedText)
{
    Rig rig;
    rig.clickField (1);
    // Two digits fill the beat field, so the third one triggers the move. The 12 is dropped, not
    // applied, as the empty list of requests below confirms.
    rig.typeText ("12");
    rig.typeText ("3");
    EXPECT_EQ (rig.editor.getActiveField(), 2);
    EXPECT_TRUE (rig.editor.getTypedText().isEmpty());
    EXPECT_FALSE (rig.editor.isTyping());
    // Return on the new field applies nothing typed for another field.
    rig.press (juce::KeyPress::returnKey);
    EXPECT_EQ (rig.editor.getValue(), 0);
    EXPECT_TRUE (rig.asked.empty());

    // The tick field is the last: it stays active.
    rig.clickField (3);
    rig.typeText ("1234");
    EXPECT_EQ (rig.editor.getActiveField(), 3);
}

TEST (NotePositionEditor, ArrowsMoveBetweenFieldsAndStep)
{
    Rig rig;
    rig.editor.setValue (1920);
    rig.clickField (0);
    // There is no field to the left of the bar, and the selection does not wrap round to the tick.
    rig.press (juce::KeyPress::leftKey);
    EXPECT_EQ (rig.editor.getActiveField(), 0);
    rig.press (juce::KeyPress::rightKey);
    rig.press (juce::KeyPress::upKey);
    EXPECT_EQ (rig.editor.getValue(), 1920 + 480);
    // Two beats down from bar 2, beat 2 crosses the bar line and ends on bar 1, beat 4, tick 1440.
    rig.press (juce::KeyPress::downKey);
    rig.press (juce::KeyPress::downKey);
    EXPECT_EQ (rig.editor.getValue(), 1920 - 480);

    // Modified keys and keys without an active field pass through.
    EXPECT_FALSE (rig.editor.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (rig.editor.keyPressed (juce::KeyPress ('5', juce::ModifierKeys::ctrlModifier, 0)));
    rig.press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (rig.editor.keyPressed (juce::KeyPress ('5')));
}

TEST (NotePositionEditor, SteppingNeverLeavesTheRiffsPossibleRange)
{
    Rig rig;
    // Three bars back from tick 0 would be negative. The request is limited to 0 and still reaches
    // the owner.
    rig.editor.stepField (NotePositionEditor::barField, -3);
    ASSERT_FALSE (rig.asked.empty());
    EXPECT_EQ (rig.asked.back(), 0);
    rig.editor.stepField (NotePositionEditor::barField, 400);
    // The upper limit is the last tick of 256 bars in 4/4, 491519.
    EXPECT_EQ (rig.asked.back(), 256 * 1920 - 1);
    const auto before = rig.asked.size();
    // There is no field 7, so the step is ignored and the owner is not asked.
    rig.editor.stepField (7, 1);
    EXPECT_EQ (rig.asked.size(), before);
}

TEST (NotePositionEditor, TheOwnersAnswerIsShown)
{
    ZUNRiffer riffer;
    // This owner caps positions at 960. Two bars up from 480 asks for 4320, and the editor must
    // take the returned 960, which is beat 3, not the tick it asked for.
    NotePositionEditor editor (riffer, [] (int t) { return std::min (t, 960); }, NotePositionEditor::noteEnd);
    editor.setValue (480);
    editor.stepField (NotePositionEditor::barField, 2);
    EXPECT_EQ (editor.getValue(), 960);
    EXPECT_EQ (editor.getShownNumber (1), 3);
}

TEST (NotePositionEditor, DragAndWheelStepTheFieldUnderThePointer)
{
    Rig rig;
    rig.editor.setValue (1920 * 10);
    auto* bar = rig.editor.getDetailComponent (0);
    const auto at = bar->getBounds().getCentre().toFloat();
    // The press picks the field and sets the point from which the drag is measured.
    rig.editor.mouseDown (mouseEvent (rig.editor, at, zev::test::leftButton));
    // Ten pixels make one step, so 25 pixels up gives two bars, and the odd 5 pixels still count
    // towards the next step.
    rig.editor.mouseDrag (mouseEvent (rig.editor, at.translated (0, -25), zev::test::leftButton, at));
    EXPECT_EQ (rig.editor.getValue(), 1920 * 12);
    // The anchor moved 20 pixels: 9 more pixels up is not yet a step, 11 are.
    rig.editor.mouseDrag (mouseEvent (rig.editor, at.translated (0, -29), zev::test::leftButton, at));
    EXPECT_EQ (rig.editor.getValue(), 1920 * 12);
    rig.editor.mouseDrag (mouseEvent (rig.editor, at.translated (0, -31), zev::test::leftButton, at));
    EXPECT_EQ (rig.editor.getValue(), 1920 * 13);

    juce::MouseWheelDetails wheel {};
    // Sideways movement alone does not step the field.
    wheel.deltaX = 0.5f;
    rig.editor.mouseWheelMove (mouseEvent (rig.editor, at), wheel);
    EXPECT_EQ (rig.editor.getValue(), 1920 * 13);
    // A negative vertical delta steps one bar down, however small the movement and with the
    // sideways part still set.
    wheel.deltaY = -0.2f;
    rig.editor.mouseWheelMove (mouseEvent (rig.editor, at), wheel);
    EXPECT_EQ (rig.editor.getValue(), 1920 * 12);
    // The copy a field passes on names the field, not the editor: it is not counted twice.
    rig.editor.mouseWheelMove (mouseEvent (*bar, {}), wheel);
    EXPECT_EQ (rig.editor.getValue(), 1920 * 12);
}

TEST (NotePositionEditor, WholePositionTextIsCheckedBeforeItApplies)
{
    Rig rig;
    rig.editor.setValue (100);
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        { "3.2.1.5", 2 * 1920 + 480 + 5 },
        { "3.2.1", 2 * 1920 + 480 + 5 },       // three parts: ignored
        { "0.1.1.0", 2 * 1920 + 480 + 5 },     // before tick 0
        { "257.1.1.0", 2 * 1920 + 480 + 5 },   // at 256 measures
        { "256.4.4.119", 256 * 1920 - 1 },
    };
    for (const auto& c : cases)
    {
        rig.editor.openTextEditor();
        ASSERT_TRUE (rig.editor.isTextEditorOpen());
        rig.editor.getTextEditor().setText (c.text, false);
        // Committing closes the text box even when the text is rejected.
        rig.editor.commitTextEditor();
        EXPECT_FALSE (rig.editor.isTextEditorOpen());
        EXPECT_EQ (rig.editor.getValue(), c.expected) << c.text;
    }
    rig.editor.openTextEditor();
    // The box opens with the current position in the same four-part form that it accepts.
    EXPECT_EQ (rig.editor.getTextEditor().getText(), "256.4.4.119");
    rig.editor.cancelTextEditor();
    EXPECT_TRUE (rig.editor.getDetailComponent (0)->isVisible());
}

TEST (NotePositionEditor, FieldsAreNamedAndSteppedForScreenReaders)
{
    Rig rig;
    auto* beat = rig.editor.getDetailComponent (1);
    EXPECT_FALSE (beat->getTitle().isEmpty());
    // The cast reaches the field's own handler factory, which the general component pointer does
    // not offer here.
    auto handler = static_cast<NotePositionEditor::NoteDetailComponent*> (beat)->createAccessibilityHandler();
    ASSERT_NE (handler->getValueInterface(), nullptr);
    // A value set this way applies at once, without Return. Beat 3 starts two beats in, at 960.
    handler->getValueInterface()->setValueAsString ("3");
    EXPECT_EQ (rig.editor.getValue(), 960);
}

TEST (TimeSignatureLabel, TakesOnlyDigitsAndASlashUpToSevenCharacters)
{
    // Makes the label's editor factory callable from the test. The caller owns the editor it
    // returns, hence the unique_ptr below.
    struct Label : TimeSignatureLabel
    {
        using TimeSignatureLabel::createEditorComponent;
    } label;
    label.setText ("4/4", juce::dontSendNotification);
    std::unique_ptr<juce::TextEditor> ed (label.createEditorComponent());
    EXPECT_EQ (ed->getText(), "4/4");
    // Emptied first so that the length limit is measured on the inserted text alone.
    ed->setText ({}, false);
    // The letters are removed before the length is counted: "7/8123456" remains and is cut to
    // seven characters. Cutting first would leave only "7/812".
    ed->insertTextAtCaret ("7a/8b123456");
    EXPECT_EQ (ed->getText(), "7/81234");
}
