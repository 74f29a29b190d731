#pragma once

// The MIDI tools page of the riff editor's right pane, scrolled as one column: the scale circle with the dice
// (a random one-measure line in the chosen root, scale, style, density and velocity spread), humanizing the
// selected notes' positions and velocities, time-stretching the whole riff and quantizing the selection with
// swing. While the cursor stands on a chord block the root box shows that chord's root and is locked; the
// viewer runs the page's 100 ms timer while the pane shows. Every tool makes one named history entry.
// Message thread only.

#include "riffer/RiffChord.h"
#include "riffer/RiffDice.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQTextSlider.h"
#include "ui/kit/KQViewport.h"
#include "ui/riffer/KQCircleV4.h"
#include "ui/riffer/RiffScrollBars.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KQRiffer;
class SortedSelectedElements;

class MidiWidgets : public juce::ComboBox::Listener,
                    public juce::Timer,
                    public juce::ChangeListener,
                    public KQViewPortContentComponent
{
public:
    /** What the page borrows of the riff viewer. */
    struct Links
    {
        /** Handed to the measure-count command after a time-stretch grew the riff. */
        std::function<void (int)> measureCountHandler;
        /** The viewer repaints its active note map and velocity lane (after humanize and time-stretch). */
        std::function<void()> repaintMaps;
        /** The viewer quantizes the selection with this swing (percent). */
        std::function<void (int)> swingQuantize;
        /** The viewer drops selected items that are gone and repaints (after a dice roll). */
        std::function<void()> selectionRefresh;
        /** The chord block under the viewer's cursor, or none. */
        std::function<ChordBlockPtr()> chordQuery;
        /** The viewer's cursor tick: the dice fills the measure under it. */
        std::function<int()> cursorTick;
        /** The viewer's after-edit callback (after a time-stretch). */
        std::function<void()> afterEdit;
        /** Says why a tool did nothing; empty: a message box. */
        std::function<void (const juce::String&)> showMessage;
    };

    static constexpr int contentWidth = 136, contentHeight = 620;

    MidiWidgets (KQRiffer& riffer, SortedSelectedElements& selection, Links links);
    ~MidiWidgets() override;

    /** Follows the chord under the cursor: with one, the root box shows and locks its root; without, it takes
        the riff's key (with `onlyWhileFollowing`, only when it was following a chord). The scale's root and
        the circle follow the box. */
    void updateFromChord (bool onlyWhileFollowing);

    /** The dice button: the measure under the cursor becomes a new random line ("Dice Generation"). */
    void generateRiff();
    /** The humanize button: the selected notes' positions and/or velocities by the two sliders' amounts. */
    void humanize();
    /** The time-stretch button: the whole riff by the chosen factor ("Time-Stretch"). */
    void timeStretch();
    /** The quantize button. */
    void swingQuantize();

    /** The dice's rolls repeat from this seed (tests); otherwise they are seeded from the clock. */
    void seedDice (std::uint32_t seed) { dice = RiffDiceRandom (seed); }

    void comboBoxChanged (juce::ComboBox*) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    KQSimpleCustomComboBox& getScaleBox() { return *scaleBox; }
    KQSimpleCustomComboBox& getRootBox() { return *rootBox; }
    KQSimpleCustomComboBox& getNoteCountBox() { return *noteCountBox; }
    KQSimpleCustomComboBox& getStyleBox() { return *styleBox; }
    KQSimpleCustomComboBox& getVelocityVariationBox() { return *velocityVariationBox; }
    KQCircleV4& getCircle() { return *circle; }
    FXClickButton& getDiceButton() { return *diceButton; }
    KQTextSlider& getPositionsSlider() { return *positionsSlider; }
    KQTextSlider& getVelocitiesSlider() { return *velocitiesSlider; }
    FXClickTextButton& getHumanizeButton() { return *humanizeButton; }
    KQSimpleCustomComboBox& getTimeStretchBox() { return *timeStretchBox; }
    FXClickTextButton& getTimeStretchButton() { return *timeStretchButton; }
    KQTextSlider& getSwingSlider() { return *swingSlider; }
    FXClickTextButton& getQuantizeButton() { return *quantizeButton; }
    bool isFollowingChord() const noexcept { return followingChord; }

private:
    KQSimpleCustomComboBox* makeBox (ComponentSlot<KQSimpleCustomComboBox>& slot, const char* tooltipKey, bool leftText);
    KQTextSlider* makeSlider (ComponentSlot<KQTextSlider>& slot, const char* name, double maximum, const char* tooltipKey);
    FXClickTextButton* makeTextButton (ComponentSlot<FXClickTextButton>& slot, const char* textKey, const char* tooltipKey);
    void rootChanged();
    void setScaleRoot (int root);
    void tell (const juce::String& message);

    KQRiffer& riffer;
    SortedSelectedElements& selection;
    Links links;
    RiffDiceRandom dice = RiffDiceRandom::fromClock();
    juce::Image keyIcon, densityIcon, styleIcon, scaleIcon, timeHumIcon, velHumIcon;
    ChordBlockPtr currentChord;
    bool followingChord = false;

    ComponentSlot<KQSimpleCustomComboBox> scaleBox, rootBox, noteCountBox, styleBox, velocityVariationBox;
    ComponentSlot<KQCircleV4> circle;
    ComponentSlot<FXClickButton> diceButton;
    ComponentSlot<KQTextSlider> positionsSlider, velocitiesSlider;
    ComponentSlot<FXClickTextButton> humanizeButton;
    ComponentSlot<KQSimpleCustomComboBox> timeStretchBox;
    ComponentSlot<FXClickTextButton> timeStretchButton;
    ComponentSlot<KQTextSlider> swingSlider;
    ComponentSlot<FXClickTextButton> quantizeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiWidgets)
};

class MidiPanel : public juce::Component,
                  public juce::ScrollBar::Listener
{
public:
    MidiPanel (KQRiffer& riffer, SortedSelectedElements& selection, MidiWidgets::Links links);
    ~MidiPanel() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    MidiWidgets& getWidgets() noexcept { return widgets; }
    RightPanelScrollBar& getScrollBar() noexcept { return scrollBar; }

private:
    MidiWidgets widgets;
    RightPanelScrollBar scrollBar;
    KQViewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPanel)
};
