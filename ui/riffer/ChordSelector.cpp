/*
 * Lets the user rebuild one block's chord with a four-octave keyboard and five columns of buttons.
 * All edits go to a working copy, which the keyboard reaches through a pointer: buttons write it
 * and then relight the keys, while keys rename it from the lit notes and then, through a change
 * message, relight the buttons. The block's own chord changes only in the two functions at the
 * end, each of which records one history entry. Allowed extensions depend on the type, and allowed
 * alterations on type and extension, so the rules must run before the chord is recomputed.
 */
#include "ui/riffer/ChordSelector.h"

#include "core/base/Language.h"
#include "tables/ChordTables.h"
#include "tables/SharedVocabulary.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

#include <algorithm>

namespace
{
const juce::Colour kBody { 0xff1e1e1e }, kBorder { 0xff787878 };
const juce::Colour kSelectedFill { 0xffa4e8ff }, kPlainFill { 0xff282828 };
const juce::Colour kWhiteKey { 0xffb4b4b4 }, kWhiteKeyLit { 0xffa4e8ff }, kBlackKey { 0xff191919 }, kBlackKeyLit { 0xff00b0eb };

constexpr int kWhiteOffsets[7] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int kBlackOffsets[5] = { 1, 3, 6, 8, 10 };
// Left edges in pixels of the five black keys within a 90-pixel octave, in the order of
// kBlackOffsets.
constexpr int kBlackX[5] = { 8, 23, 47, 61, 75 };
constexpr int kColumnX[5] = { 32, 95, 158, 221, 284 };
// Both values lie outside their columns (extensions have buttons 0 to 3, alterations 0 to 7), so
// selecting them leaves the whole column unlit.
constexpr int kNoExtension = 5, kNoAlteration = 9;
constexpr int kUserType = 8;

// Rows are 24 pixels apart while buttons are 25 high, so neighbours share a border line. Row 0
// starts at 134 and row 11 at 398.
int buttonY (int i) noexcept { return 134 + 24 * i; }

juce::String columnText (int column, int i)
{
    switch (column)
    {
        case ChordSelector::rootColumn:
        case ChordSelector::bassColumn: return i < kNoteNames.size() ? kNoteNames[i] : juce::String();
        case ChordSelector::typeColumn: return i < 9 ? kChordBaseShortNames[i] : juce::String();
        case ChordSelector::extensionColumn: return i < kChordExtensionNames.size() ? kChordExtensionNames[i] : juce::String();
        default: return i < kChordAlterationNames.size() ? kChordAlterationNames[i] : juce::String();
    }
}

// Buttons per column, in the order of the handler table in the constructor: root, type, extension,
// alteration, bass.
constexpr int kColumnSizes[5] = { 12, 9, 4, 8, 12 };

/** The alterations a type and extension allow (bit per alteration). */
int allowedAlterations (int type, int extension) noexcept
{
    // Turns a list of button indexes into a mask: { 0, 2, 4, 5 } gives 1 + 4 + 16 + 32 = 53.
    auto bits = [] (std::initializer_list<int> list) {
        int m = 0;
        for (int a : list)
            m |= 1 << a;
        return m;
    };
    if (type == 0 && extension == 0) return bits ({ 0, 1, 2, 3, 5, 7 });
    if (type == 1 && extension == 0) return bits ({ 0, 2, 4, 5 });
    if (type == 0 && extension == 1) return bits ({ 0, 2, 6, 7 });
    if ((type == 0 || type == 1) && extension == 2) return bits ({ 5 });
    if ((type == 0 || type == 1 || type == 2) && extension == kNoExtension) return bits ({ 5 });
    if (type == 0 && extension == 3) return bits ({ 2, 5 });
    // A pair not listed above allows nothing, which disables the whole alteration column. Type 2
    // with extension 0 ends here.
    return 0;
}

/** A bass note in front of the list, as the picker puts it there: the voicings of the chord kinds begin with
    their root, so a first note of 36 + bass for another bass is one. */
bool listCarriesBass (const RiffChord& c) noexcept
{
    // With root 0 and bass 4 the list carries the bass when it starts with 40. When bass and root
    // are equal the first note belongs to the chord itself and must not be taken for an added one.
    return c.bass != c.root && ! c.notes.empty() && c.notes.front() == 36 + c.bass;
}
} // namespace

//==============================================================================
void closeChordPickerOf (const ChordBlockPtr& block)
{
    if (block == nullptr)
        return;
    // The block holds only a weak link, so a picker that is already gone is skipped here.
    if (const auto editor = block->editor.lock())
    {
        auto* picker = static_cast<ChordSelector*> (editor.get());
        // A picker that has moved on to another block is still linked from the earlier one,
        // because setChordBlock does not clear the old link. Without the comparison, closing for
        // the old block would hide the picker on the new one.
        if (picker->isVisible() && picker->getChordBlock() == block)
            picker->setVisible (false);
    }
}

//==============================================================================
ChordKeyboard::Key::Key (int i, std::function<void (int, bool)> callback) : index (i), onKey (std::move (callback))
{
    // The octave number counts from 1 at the lowest key: index 13 gives note name 1 followed by
    // "2".
    setTitle (kNoteNames[i % 12] + juce::String (i / 12 + 1));
}

void ChordKeyboard::Key::mouseDown (const juce::MouseEvent&) { press(); }

void ChordKeyboard::Key::press()
{
    // The state flips before the callback runs, so the keyboard can overrule it: when the last lit
    // note is switched off, onKey turns the key back on and that result stands.
    on = ! on;
    repaint();
    if (onKey)
        onKey (ChordKeyboard::lowestNote + index, on);
}

// Does not call onKey, so refreshKeys can relight the keys without editing the chord again.
void ChordKeyboard::Key::setOn (bool shouldBeOn)
{
    if (on != shouldBeOn)
    {
        on = shouldBeOn;
        repaint();
    }
}

std::unique_ptr<juce::AccessibilityHandler> ChordKeyboard::Key::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::toggleButton,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::toggle, [this] { press(); }),
        juce::AccessibilityHandler::Interfaces {});
}

// The shape is borrowed from the octave, whose seven white keys share one path. It must outlive
// the keys.
ChordKeyboard::WhiteKey::WhiteKey (int i, std::function<void (int, bool)> callback, const juce::Path* s)
    : Key (i, std::move (callback)), shape (s)
{
}

void ChordKeyboard::WhiteKey::paint (juce::Graphics& g)
{
    g.setColour (on ? kWhiteKeyLit : kWhiteKey);
    g.fillPath (*shape);
}

// Tests the centre of the pixel against the path, so clicks in the cut-off rounded corners miss
// the key.
bool ChordKeyboard::WhiteKey::hitTest (int x, int y) { return shape->contains ((float) x + 0.5f, (float) y + 0.5f); }

void ChordKeyboard::BlackKey::paint (juce::Graphics& g) { g.fillAll (on ? kBlackKeyLit : kBlackKey); }

ChordKeyboard::Octave::Octave (int octave, std::function<void (int, bool)> callback)
{
    // The octave itself takes no clicks, only its keys do, so the one-pixel gaps between white
    // keys do not react.
    setInterceptsMouseClicks (false, true);
    // A 12 by 50 key with square top corners and bottom corners rounded by 2 pixels. JUCE measures
    // arc angles clockwise from the top, so the right corner runs from a quarter to a half turn
    // and the left one from there to three quarters.
    whiteShape.startNewSubPath (0.0f, 0.0f);
    whiteShape.lineTo (12.0f, 0.0f);
    whiteShape.lineTo (12.0f, 48.0f);
    whiteShape.addCentredArc (10.0f, 48.0f, 2.0f, 2.0f, 0.0f, juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi);
    whiteShape.lineTo (2.0f, 50.0f);
    whiteShape.addCentredArc (2.0f, 48.0f, 2.0f, 2.0f, 0.0f, juce::MathConstants<float>::pi, juce::MathConstants<float>::pi * 1.5f);
    whiteShape.closeSubPath();
    for (int i = 0; i < 7; ++i)
    {
        auto* k = whites.add (12 * octave + kWhiteOffsets[i], callback, &whiteShape);
        // Twelve pixels of key and one of gap: the seventh key starts at 78 and ends at 90, the
        // octave's width.
        k->setBounds (13 * i, 0, 12, 50);
        addAndMakeVisible (k);
    }
    // The black keys are added after the white ones so that they lie above them, both when
    // painting and when the mouse is hit-tested.
    for (int i = 0; i < 5; ++i)
    {
        auto* k = blacks.add (12 * octave + kBlackOffsets[i], callback);
        k->setBounds (kBlackX[i], 0, 7, 30);
        addAndMakeVisible (k);
    }
}

ChordKeyboard::Key* ChordKeyboard::Octave::keyAt (int offset) const noexcept
{
    for (int i = 0; i < 7; ++i)
        if (kWhiteOffsets[i] == offset)
            return whites[i];
    for (int i = 0; i < 5; ++i)
        if (kBlackOffsets[i] == offset)
            return blacks[i];
    return nullptr;
}

ChordKeyboard::ChordKeyboard (RiffChord* workingChord) : chord (workingChord)
{
    setInterceptsMouseClicks (false, true);
    setTitle (juce::translate ("__chordKeyboard"));
    // Octaves start at 0, 91, 182 and 273. At the 312 pixels the picker gives the keyboard, 39
    // pixels of the fourth show, which is three white keys.
    for (int i = 0; i < 4; ++i)
    {
        auto* o = octaves.add (i, [this] (int note, bool on) { onKey (note, on); });
        o->setBounds (91 * i, 0, 90, 50);
        addAndMakeVisible (o);
    }
}

// Returns null for a note outside the keyboard, and callers must check for it: chords may hold
// notes that have no key.
ChordKeyboard::Key* ChordKeyboard::keyForNote (int note) const noexcept
{
    const int k = note - lowestNote;
    if (k < 0 || k >= keyCount)
        return nullptr;
    auto* o = octaves[k / 12];
    return o != nullptr ? o->keyAt (k % 12) : nullptr;
}

void ChordKeyboard::refreshKeys()
{
    // Takes the whole list, including notes without a key. They light nothing but stay in
    // litNotes, so the next key press keeps them in the chord.
    litNotes = chord->notes;
    for (int k = 0; k < keyCount; ++k)
        if (auto* key = keyForNote (lowestNote + k))
            key->setOn (false);
    for (int n : litNotes)
        if (auto* key = keyForNote (n))
            key->setOn (true);
}

// Called after the key has changed its own state. Updates litNotes and has the working chord
// derive itself from them: with 48, 52 and 55 lit, pressing 58 passes on 48, 52, 55, 58.
void ChordKeyboard::onKey (int note, bool on)
{
    if (on)
    {
        // The note may be in the list already, and a second copy would leave it sounding in the
        // chord after one switch-off.
        if (std::find (litNotes.begin(), litNotes.end(), note) == litNotes.end())
        {
            litNotes.push_back (note);
            std::sort (litNotes.begin(), litNotes.end());
        }
    }
    else
    {
        const auto at = std::find (litNotes.begin(), litNotes.end(), note);
        // The key has already gone dark in press(), so refusing the change means lighting it
        // again. Returning here also leaves the chord untouched and sends no message.
        if (at != litNotes.end() && litNotes.size() == 1)
        {
            // An empty chord names nothing and sounds nothing: the last note stays lit.
            if (auto* key = keyForNote (note))
                key->setOn (true);
            return;
        }
        if (at != litNotes.end())
            litNotes.erase (at);
    }
    if (litNotes.empty())
        return;
    chord->setFromNotes (litNotes);
    // Change messages are delivered later on the message thread, so the picker's buttons catch up
    // after this call has returned.
    sendChangeMessage();
}

//==============================================================================
SelectorButton::SelectorButton (int i, const juce::String& t, std::function<void (SelectorButton*)> click)
    : index (i), text (t), onClick (std::move (click))
{
    setSize (60, 25);
    setTitle (text);
    setWantsKeyboardFocus (true);
}

void SelectorButton::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour (selected ? kSelectedFill : kPlainFill);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (kBorder);
    // Inset by half a pixel so the one-pixel outline falls on whole pixels instead of blurring
    // over two.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f), 3.0f, 1.0f);
    g.setColour (! isEnabled() ? kBorder : selected ? juce::Colours::black : juce::Colours::white);
    g.setFont (getFont (kFontDinRegular16).withHeight (14.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void SelectorButton::mouseDown (const juce::MouseEvent&) { press(); }

// Mouse, space bar and accessibility all come through here, hence the enabled check. The state
// flips before onClick, so handlers read the new state and may set it back, which is how a column
// acts like radio buttons.
void SelectorButton::press()
{
    if (! isEnabled())
        return;
    selected = ! selected;
    if (onClick)
        onClick (this);
    repaint();
}

bool SelectorButton::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey)
    {
        press();
        return true;
    }
    // Unused keys travel on to the parent, so Return and Escape reach the picker even while one of
    // its buttons has the focus.
    return false;
}

// Changes only the look and does not call onClick, so handlers can relight other buttons without
// setting off their handlers.
void SelectorButton::setSelected (bool s)
{
    if (selected != s)
    {
        selected = s;
        repaint();
    }
}

void SelectorButton::setButtonEnabled (bool e)
{
    if (isEnabled() != e)
    {
        setEnabled (e);
        repaint();
    }
}

std::unique_ptr<juce::AccessibilityHandler> SelectorButton::createAccessibilityHandler()
{
    class Handler final : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (SelectorButton& b)
            : juce::AccessibilityHandler (b, juce::AccessibilityRole::toggleButton,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::toggle, [&b] { b.press(); })),
              button (b)
        {
        }
        // The base class knows nothing of the selected flag, so the checked state is added here
        // for screen readers.
        juce::AccessibleState getCurrentState() const override
        {
            auto s = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return button.selected ? s.withChecked() : s;
        }

    private:
        SelectorButton& button;
    };
    return std::make_unique<Handler> (*this);
}

//==============================================================================
ChordSelector::ChordSelector (KQRiffer* r, std::shared_ptr<ChordBlock> block, BlockCallback change, BlockCallback transpose)
    : riffer (r), onChange (std::move (change)), onTranspose (std::move (transpose))
{
    keyboard.addChangeListener (this);
    keyboard.setSize (312, 50);
    addAndMakeVisible (keyboard);

    using Handler = void (ChordSelector::*) (SelectorButton*);
    const Handler handlers[columnCount] = { &ChordSelector::onRootButton, &ChordSelector::onTypeButton, &ChordSelector::onExtensionButton,
                                            &ChordSelector::onAlterationButton, &ChordSelector::onBassButton };
    for (int c = 0; c < columnCount; ++c)
        for (int i = 0; i < kColumnSizes[c]; ++i)
        {
            const auto handler = handlers[c];
            auto b = std::make_unique<SelectorButton> (i, columnText (c, i), [this, handler] (SelectorButton* pressed) { (this->*handler) (pressed); });
            addAndMakeVisible (*b);
            columns[(size_t) c].push_back (std::move (b));
        }
    // The user type cannot be pressed, but it still lights up when the working chord has that
    // base.
    column (typeColumn)[kUserType]->setButtonEnabled (false);

    // Needs the columns to be filled: it loads the chord, which lights and enables their buttons.
    setChordBlock (std::move (block));

    using namespace ZevPictures;
    const std::pair<ComponentSlot<FXClickTextButton>*, const char*> buttons[] = {
        { &transposeButton, "__ChordTranspose" }, { &okButton, "OK" }, { &cancelButton, "Cancel" }
    };
    for (const auto& [slot, key] : buttons)
    {
        auto* b = slot->emplace (this, BlackControlButton01_png, BlackControlButton01_pngSize);
        b->setLookAndFeel (getLookAndFeelV1());
        b->setTextColour (juce::Colours::white);
        b->setButtonText (juce::translate (key));
        addAndMakeVisible (b);
    }
    setWantsKeyboardFocus (true);
    setTitle (juce::translate ("__chordPicker"));
    // Comes last because it triggers resized(), which places the three buttons made just above.
    setSize (376, 490);
}

ChordSelector::~ChordSelector()
{
    // The look and feel is shared and not owned by the buttons, so they let go of it before they
    // are destroyed.
    for (auto* slot : { &transposeButton, &okButton, &cancelButton })
        if (*slot)
            (*slot)->setLookAndFeel (nullptr);
    keyboard.removeChangeListener (this);
}

// Returns null for any index without a button. Callers rely on this when they look up the button
// of a value such as kNoExtension.
SelectorButton* ChordSelector::getButton (int c, int index) const
{
    if (c < 0 || c >= columnCount)
        return nullptr;
    const auto& list = columns[(size_t) c];
    return index >= 0 && index < (int) list.size() ? list[(size_t) index].get() : nullptr;
}

// The link stored in the block is what closeChordPickerOf follows to find this picker. A null
// block is accepted and leaves the working chord as it was.
void ChordSelector::setChordBlock (std::shared_ptr<ChordBlock> block)
{
    chordBlock = std::move (block);
    if (chordBlock != nullptr)
        chordBlock->editor = getEditorReference();
    loadChord();
}

// Copies the block's chord, so cancelling needs no undo. Also called to start over from the block,
// dropping the edits made so far.
void ChordSelector::loadChord()
{
    if (chordBlock != nullptr)
        workingChord = chordBlock->chord;
    bassInNotes = listCarriesBass (workingChord);
    refreshButtons();
    keyboard.refreshKeys();
    keyboard.repaint();
    repaint();
}

// Compares root, bass and notes only. The button rules may clear an extension or alteration while
// loading, and that alone must not count as an edit.
bool ChordSelector::isChordChanged() const
{
    if (chordBlock == nullptr)
        return false;
    const auto& c = chordBlock->chord;
    return workingChord.root != c.root || workingChord.bass != c.bass || workingChord.notes != c.notes;
}

// A value without a button, such as 9 in the alteration column, switches the whole column off.
void ChordSelector::selectOnly (int c, int value)
{
    for (auto& b : column (c))
        b->setSelected (b->index == value);
}

//==============================================================================
void ChordSelector::applyTypeRules()
{
    auto& ext = column (extensionColumn);
    auto& alt = column (alterationColumn);
    const int type = workingChord.base;
    // Leaves only extension 0 available: going from type 1 with extension 2 to type 3 turns the
    // extension into 5, none.
    auto resetExtensionUnlessSeventh = [&] {
        for (auto& b : ext)
            b->setButtonEnabled (b->index == 0);
        if (workingChord.extension != 0 && workingChord.extension != kNoExtension)
        {
            if (auto* b = getButton (extensionColumn, workingChord.extension))
                b->setSelected (false);
            workingChord.extension = kNoExtension;
        }
    };
    auto clearAlterations = [&] {
        for (auto& b : alt)
        {
            b->setButtonEnabled (false);
            b->setSelected (false);
        }
        workingChord.alteration = kNoAlteration;
    };
    if (type == 0 || type == 1)
    {
        for (auto& b : ext)
            b->setButtonEnabled (true);
        applyExtensionRules();
    }
    else if (type == 2)
    {
        // The extension must be settled first, because the allowed alterations are looked up from
        // it.
        resetExtensionUnlessSeventh();
        applyExtensionRules();
    }
    else if (type >= 3 && type <= 5)
    {
        resetExtensionUnlessSeventh();
        clearAlterations();
    }
    else
    {
        for (auto& b : ext)
        {
            b->setButtonEnabled (false);
            b->setSelected (false);
        }
        workingChord.extension = kNoExtension;
        clearAlterations();
    }
}

// Expects base and extension to be final. With type 0 and alteration 3, going from extension 0 to
// 1 leaves 0, 2, 6 and 7 allowed, so the alteration falls back to none.
void ChordSelector::applyExtensionRules()
{
    const int allowed = allowedAlterations (workingChord.base, workingChord.extension);
    for (auto& b : column (alterationColumn))
        b->setButtonEnabled ((allowed & (1 << b->index)) != 0);
    const int a = workingChord.alteration;
    // The range is tested before the shift, since shifting by a negative or too large amount is
    // undefined.
    if (a != kNoAlteration && (a < 0 || a > 7 || (allowed & (1 << a)) == 0))
    {
        if (auto* b = getButton (alterationColumn, a))
            b->setSelected (false);
        workingChord.alteration = kNoAlteration;
    }
}

// Rebuilds the notes from the chosen parts and so discards notes set by hand on the keyboard. Root
// and bass are kept: with root 0 and bass 7, the new voicing gets 43 in front.
void ChordSelector::recomputeChord()
{
    const int type = workingChord.base, ext = workingChord.extension, alt = workingChord.alteration;
    const int kind = type >= 0 && type <= 7 ? chordKindFromParts (type, ext, alt) : 41;
    RiffChord rebuilt (workingChord.root, kind);
    std::vector<int> notes = rebuilt.notes;
    // A kind without a voicing still gets its root as a note, so the chord is never empty.
    if (notes.empty())
        notes.push_back (48 + workingChord.root);
    // The bass stays where the user put it: its note goes back in front of the rebuilt voicing.
    bassInNotes = workingChord.bass != workingChord.root;
    if (bassInNotes)
        notes.insert (notes.begin(), 36 + workingChord.bass);
    workingChord.set (workingChord.root, kind, workingChord.bass, std::move (notes));
    // The parts are written back after set(), so they keep matching the lit buttons whatever it
    // stores there.
    workingChord.base = type;
    workingChord.extension = ext;
    workingChord.alteration = alt;
    chordChanged();
}

void ChordSelector::refreshButtons()
{
    // The rules go first: they may reset the extension or alteration, and the selections below
    // must show the result.
    applyTypeRules();
    selectOnly (rootColumn, workingChord.root);
    selectOnly (typeColumn, workingChord.base);
    selectOnly (extensionColumn, workingChord.extension);
    selectOnly (alterationColumn, workingChord.alteration);
    selectOnly (bassColumn, workingChord.bass);
}

void ChordSelector::chordChanged()
{
    keyboard.refreshKeys();
    keyboard.repaint();
    repaint();
}

// Moves the chord to a new root with its kind unchanged. The bass follows the root, so an added
// bass is dropped: root 0 with bass 4 becomes root 7 with bass 7.
void ChordSelector::onRootButton (SelectorButton* b)
{
    // The press has switched off the current root. A chord needs one, so the button is lit again
    // and nothing else happens.
    if (! b->selected)
    {
        b->setSelected (true);
        return;
    }
    if (auto* old = getButton (rootColumn, workingChord.root); old != nullptr && old != b)
        old->setSelected (false);
    const int type = workingChord.base, ext = workingChord.extension, alt = workingChord.alteration;
    // Must happen before set() replaces the bass, as the old button is found through the old
    // value.
    if (auto* old = getButton (bassColumn, workingChord.bass))
        old->setSelected (false);
    RiffChord rebuilt (b->index, workingChord.kind);
    std::vector<int> notes = rebuilt.notes;
    if (notes.empty())
        notes.push_back (48 + b->index);
    workingChord.set (b->index, workingChord.kind, b->index, std::move (notes));
    workingChord.base = type;
    workingChord.extension = ext;
    workingChord.alteration = alt;
    bassInNotes = false;
    if (auto* nb = getButton (bassColumn, workingChord.bass))
        nb->setSelected (true);
    chordChanged();
}

void ChordSelector::onTypeButton (SelectorButton* b)
{
    if (! b->selected)
    {
        b->setSelected (true);
        return;
    }
    if (auto* old = getButton (typeColumn, workingChord.base); old != nullptr && old != b)
        old->setSelected (false);
    workingChord.base = b->index;
    // Runs before the recomputation so that an extension or alteration the new type forbids does
    // not enter the kind.
    applyTypeRules();
    recomputeChord();
}

void ChordSelector::onExtensionButton (SelectorButton* b)
{
    if (auto* old = getButton (extensionColumn, workingChord.extension); old != nullptr && old != b)
        old->setSelected (false);
    // Unlike root and type, a second press on the lit button clears the choice.
    workingChord.extension = b->selected ? b->index : kNoExtension;
    applyExtensionRules();
    recomputeChord();
}

void ChordSelector::onAlterationButton (SelectorButton* b)
{
    if (auto* old = getButton (alterationColumn, workingChord.alteration); old != nullptr && old != b)
        old->setSelected (false);
    workingChord.alteration = b->selected ? b->index : kNoAlteration;
    // No rules to apply here: an alteration limits none of the other columns.
    recomputeChord();
}

// Changes only the bass note and keeps the rest of the list, hand-set notes included. With root 0
// and notes 48, 52, 55, bass 7 puts 43 in front, bass 4 then turns it into 40, and pressing 4
// again returns to the root and removes it.
void ChordSelector::onBassButton (SelectorButton* b)
{
    if (auto* old = getButton (bassColumn, workingChord.bass); old != nullptr && old != b)
        old->setSelected (false);
    const int newBass = b->selected ? b->index : workingChord.root;
    // When a lit bass is pressed off, the bass falls back to the root, so the root's button is
    // lit. If it was the root itself, this undoes the press and the next check returns.
    if (auto* shown = getButton (bassColumn, newBass))
        shown->setSelected (true);
    if (newBass == workingChord.bass)
        return;
    auto notes = workingChord.notes;
    const int note = 36 + newBass;
    // Only a bass note the list really carries is replaced or taken out: the chord's own notes stay.
    if (newBass == workingChord.root)
    {
        if (bassInNotes && ! notes.empty())
            notes.erase (notes.begin());
        bassInNotes = false;
    }
    else
    {
        if (bassInNotes && ! notes.empty())
            notes.front() = note;
        else
            notes.insert (notes.begin(), note);
        bassInNotes = true;
    }
    const int type = workingChord.base, ext = workingChord.extension, alt = workingChord.alteration;
    workingChord.set (workingChord.root, workingChord.kind, newBass, std::move (notes));
    workingChord.base = type;
    workingChord.extension = ext;
    workingChord.alteration = alt;
    chordChanged();
}

//==============================================================================
void ChordSelector::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The 20 pixels left free on every side are room for the shadow.
    const juce::Rectangle<int> body (20, 20, juce::jmax (0, w - 40), juce::jmax (0, h - 40));
    shadow.drawForRectangle (g, body);
    g.setColour (kBody);
    g.fillRoundedRectangle (body.toFloat(), 6.0f);
    g.setColour (kBorder);
    g.drawRoundedRectangle (21.0f, 21.0f, (float) juce::jmax (0, w - 42), (float) juce::jmax (0, h - 42), 6.0f, 2.0f);

    const int language = getLanguageIndex();
    const auto titleFont = language == 0 ? getFont (kFontDinRegular16).withHeight (14.0f)
                         : language == 1 ? getFont (kFontFzHeiRegular14).withHeight (14.0f)
                                         : juce::Font();
    g.setColour (juce::Colours::white);
    g.setFont (titleFont);
    for (int i = 0; i < kChordSelectorIds.size() && i < columnCount; ++i)
        g.drawText (juce::translate (kChordSelectorIds[i]), 32 + 63 * i, 114, 60, 20, juce::Justification::centred, true);

    juce::StringArray names;
    // The second modulo keeps the index valid for negative notes: -1 gives 11 instead of -1.
    for (int n : workingChord.notes)
        names.add (kNoteNames[((n % 12) + 12) % 12]);
    g.setFont (getFont (kFontDinRegular16).withHeight (14.0f));
    // Name and notes use rows 10 and 11, which only the root and bass columns fill, so the middle
    // is free.
    g.drawText (names.joinIntoString (" "), 112, buttonY (11), 152, 25, juce::Justification::centred, true);
    g.setFont (getFont (kFontDinRegular16).withHeight (22.0f));
    g.drawText (workingChord.getName(), 112, buttonY (10), 152, 25, juce::Justification::centred, true);
}

void ChordSelector::resized()
{
    keyboard.setTopLeftPosition (32, 50);
    for (int c = 0; c < columnCount; ++c)
        for (auto& b : column (c))
            b->setBounds (kColumnX[c], buttonY (b->index), 60, 25);
    // JUCE may call resized() before the buttons exist. They are created together, so testing one
    // covers all three.
    if (transposeButton)
    {
        transposeButton->setBounds (43, 433, 90, 20);
        okButton->setBounds (transposeButton->getRight() + 10, 433, 90, 20);
        cancelButton->setBounds (okButton->getRight() + 10, 433, 90, 20);
    }
}

// Both keys act through the buttons, so they take the same path as a click.
bool ChordSelector::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        cancelButton->triggerClick();
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        okButton->triggerClick();
        return true;
    }
    return false;
}

void ChordSelector::buttonClicked (juce::Button* b)
{
    if (b == transposeButton.get())
    {
        // Called even for an unchanged chord, unlike OK below; transposeChordFromPicker makes that
        // check itself.
        if (onTranspose)
            onTranspose (chordBlock);
        setVisible (false);
    }
    else if (b == okButton.get())
    {
        if (isChordChanged() && onChange)
            onChange (chordBlock);
        setVisible (false);
    }
    else if (b == cancelButton.get())
    {
        setVisible (false);
    }
}

// The keyboard has already written the new notes into the working chord and its keys are right, so
// only the bass flag and the buttons need updating.
void ChordSelector::changeListenerCallback (juce::ChangeBroadcaster*)
{
    bassInNotes = listCarriesBass (workingChord);
    refreshButtons();
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> ChordSelector::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}

//==============================================================================
bool changeChordFromPicker (KQRiffer& riffer, const ChordSelector& picker)
{
    const auto& block = picker.getChordBlock();
    if (block == nullptr || ! picker.isChordChanged())
        return false;
    auto& edits = riffer.getEditController();
    edits.beginTransaction ("Change Chord", true);
    edits.updateChord (block, picker.getWorkingChord());
    return true;
}

bool transposeChordFromPicker (KQRiffer& riffer, const ChordSelector& picker)
{
    const auto& block = picker.getChordBlock();
    if (block == nullptr || ! picker.isChordChanged())
        return false;
    auto& edits = riffer.getEditController();
    edits.beginTransaction ("Transpose Chord", true);
    // Must be a copy: updateChord below replaces the block's chord, and the notes are rebuilt from
    // the old root, kind and bass.
    const auto old = block->chord;
    const auto& chord = picker.getWorkingChord();
    RiffNoteList notes;
    // Marks are cleared on both sides of the rebuild, so none from earlier work enter it and none
    // remain after it.
    riffer.clearChordMarks();
    riffer.collectNotesUnderChordBlock (notes, *block);
    riffer.rebuildChordNotes (notes, old.root, chord.root, old.kind, chord.kind, old.bass, chord.bass);
    riffer.clearChordMarks();
    edits.updateChord (block, chord);
    // Relinking and the notification cover the block's span and come last, when notes and chord
    // are both in their new state.
    riffer.getContent().relinkStringNotes (TickRange::make (block->begin, block->end));
    edits.notifyRangeChanged (TickRange::make (block->begin, block->end));
    return true;
}
