#pragma once

// The chord picker: a small window in which the chord of one chord block is chosen by root, type, extension,
// alteration and bass note, each a column of toggle buttons, with a four-octave keyboard that lights the
// chord's notes and toggles notes directly. It edits a working copy of the block's chord; OK hands the block to
// the viewer's change callback, Transpose to its transpose callback (which also re-pitches the notes under the
// block), Cancel discards. One picker exists at a time; a deleted block hides the picker showing it
// (closeChordPickerOf). Message thread only.

#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQWindows.h"
#include "ui/riffer/ChordComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The picker's keyboard: notes 36..83 in four octaves; the picker shows 312 px of it (notes 36..76). */
class ChordKeyboard : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int lowestNote = 36;
    static constexpr int keyCount = 48;

    class Key : public juce::Component
    {
    public:
        Key (int index, std::function<void (int, bool)> callback);
        void mouseDown (const juce::MouseEvent&) override;
        void setOn (bool shouldBeOn);
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
        /** What a press does: toggles, then tells the keyboard. */
        void press();

        const int index;
        bool on = false;

    private:
        std::function<void (int, bool)> onKey;
    };

    class WhiteKey final : public Key
    {
    public:
        WhiteKey (int index, std::function<void (int, bool)> callback, const juce::Path* shape);
        void paint (juce::Graphics&) override;
        bool hitTest (int x, int y) override;

    private:
        const juce::Path* shape;
    };

    class BlackKey final : public Key
    {
    public:
        using Key::Key;
        void paint (juce::Graphics&) override;
    };

    class Octave final : public juce::Component
    {
    public:
        Octave (int octave, std::function<void (int, bool)> callback);
        Key* keyAt (int offset) const noexcept;

    private:
        juce::Path whiteShape;
        ComponentArray<WhiteKey, 7> whites;
        ComponentArray<BlackKey, 5> blacks;
    };

    explicit ChordKeyboard (RiffChord* workingChord);

    /** The lit notes become the working chord's notes; keys outside 36..83 light nothing. */
    void refreshKeys();
    /** A key turned on or off: the working chord is recognised anew from the lit notes. The last lit key stays
        on: a chord always has a note. */
    void onKey (int note, bool on);

    const std::vector<int>& getLitNotes() const noexcept { return litNotes; }
    /** The key of a note, null outside 36..83. */
    Key* keyForNote (int note) const noexcept;

private:
    RiffChord* chord;
    std::vector<int> litNotes;
    ComponentArray<Octave, 4> octaves;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordKeyboard)
};

/** A toggle in one of the picker's columns. */
class SelectorButton final : public juce::Component
{
public:
    SelectorButton (int index, const juce::String& text, std::function<void (SelectorButton*)> onClick);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    /** A press as the mouse makes it: nothing while disabled. */
    void press();
    void setSelected (bool shouldBeSelected);
    void setButtonEnabled (bool shouldBeEnabled);

    const int index;
    const juce::String text;
    bool selected = false;
    std::function<void (SelectorButton*)> onClick;
};

class ChordSelector : public DraggableComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    using BlockCallback = std::function<void (std::shared_ptr<ChordBlock>)>;

    ChordSelector (KQRiffer* riffer, std::shared_ptr<ChordBlock> block, BlockCallback onChange, BlockCallback onTranspose);
    ~ChordSelector() override;

    void setChordBlock (std::shared_ptr<ChordBlock> block);
    void loadChord();
    /** Root, bass or note list differ from the block's chord. */
    bool isChordChanged() const;

    const ChordBlockPtr& getChordBlock() const noexcept { return chordBlock; }
    const RiffChord& getWorkingChord() const noexcept { return workingChord; }
    int getWorkingRoot() const noexcept { return workingChord.root; }
    int getWorkingKind() const noexcept { return workingChord.kind; }
    int getWorkingBass() const noexcept { return workingChord.bass; }
    int getBlockRoot() const noexcept { return chordBlock != nullptr ? (int) chordBlock->chord.root : -1; }
    int getBlockKind() const noexcept { return chordBlock != nullptr ? (int) chordBlock->chord.kind : -1; }
    int getBlockBass() const noexcept { return chordBlock != nullptr ? (int) chordBlock->chord.bass : -1; }
    /** Whether the working note list begins with a bass note the picker put there (36 + bass). */
    bool hasBassNoteInList() const noexcept { return bassInNotes; }

    enum Column { rootColumn = 0, typeColumn, extensionColumn, alterationColumn, bassColumn, columnCount };
    SelectorButton* getButton (int column, int index) const;
    ChordKeyboard& getKeyboard() noexcept { return keyboard; }
    juce::Button* getTransposeButton() const noexcept { return transposeButton.get(); }
    juce::Button* getOkButton() const noexcept { return okButton.get(); }
    juce::Button* getCancelButton() const noexcept { return cancelButton.get(); }

    void onRootButton (SelectorButton*);
    void onTypeButton (SelectorButton*);
    void onExtensionButton (SelectorButton*);
    void onAlterationButton (SelectorButton*);
    void onBassButton (SelectorButton*);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** What a block's picker reference points to while this picker shows it. */
    std::weak_ptr<void> getEditorReference() const { return std::shared_ptr<void> (alive, const_cast<ChordSelector*> (this)); }

private:
    void applyTypeRules();
    void applyExtensionRules();
    void recomputeChord();
    void refreshButtons();
    void chordChanged();
    std::vector<std::unique_ptr<SelectorButton>>& column (int c) { return columns[(size_t) c]; }
    void selectOnly (int c, int index);

    KQRiffer* riffer;
    ChordBlockPtr chordBlock;
    juce::DropShadow shadow { juce::Colour (0xff000000), 20, {} };
    BlockCallback onChange, onTranspose;
    RiffChord workingChord;
    ChordKeyboard keyboard { &workingChord };
    std::array<std::vector<std::unique_ptr<SelectorButton>>, columnCount> columns;
    ComponentSlot<FXClickTextButton> transposeButton, okButton, cancelButton;
    bool bassInNotes = false;
    std::shared_ptr<int> alive = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordSelector)
};

/** The viewer's answer to OK: "Change Chord" with the picker's chord, when it changed. True when it changed. */
bool changeChordFromPicker (KQRiffer& riffer, const ChordSelector& picker);
/** The viewer's answer to Transpose: "Transpose Chord": the tone notes beginning under the block move from the
    block's old chord to the picker's, the block takes the chord and the strings are relinked over it. */
bool transposeChordFromPicker (KQRiffer& riffer, const ChordSelector& picker);
