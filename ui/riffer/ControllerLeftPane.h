#pragma once

// What serves the controller lane beside it: the pane on its left with a lane button and an eye toggle for each
// of the five controller slots, the lane button itself (choose the slot's lane, make it the active slot, select
// all of its points) and the bar of six preset buttons that writes ready-made curves under the selected notes.
// The slot state lives in the riff (lanes, visibility) and in the viewer (the active slot); the pane changes it
// and tells the viewer. Message thread only.

#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQButtons.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/riffer/ControllerMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Presets in button order, each with its picture and history-entry name. */
struct CCPresetInfo
{
    const char* image;
    const char* entryName;
};
extern const std::array<CCPresetInfo, 6> kCCPresets;

/** Note ranges a preset writes over: the notes' spans in order, touching or overlapping ones merged, those of 3
    ticks or less dropped. */
std::vector<TickRange> presetNoteRanges (const RiffNoteList& notes);

class ControllerButton final : public juce::Component
{
public:
    ControllerButton (int slot, KQRiffer& riffer, ControllerLaneShared& shared, SortedSelectedElements& selection,
                      std::function<void (int)> callback);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The lane menu: "Velocity", then every lane by name ("* " before lanes with points), the slot's ticked. */
    juce::PopupMenu buildLaneMenu() const;
    /** The menu's choice: r - 2 is the new lane; a slot already showing it takes this slot's old lane. */
    void applyLaneChoice (int result);
    /** A single click: a visible slot that is not active becomes active. */
    void activate();

    const int slot;
    /** Shows the menu instead of opening it (tests, accessibility); null opens it. */
    std::function<void (const juce::PopupMenu&)> showMenuOverride;

private:
    KQRiffer& riffer;
    ControllerLaneShared& shared;
    SortedSelectedElements& selection;
    std::function<void (int)> callback;
    juce::PopupMenu menu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerButton)
};

class ControllerLeftPane final : public juce::Component, public juce::Button::Listener
{
public:
    ControllerLeftPane (KQRiffer& riffer, ControllerLaneShared& shared, SortedSelectedElements& selection, std::function<void()> callback);

    void resized() override;
    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

    ControllerButton* getLaneButton (int slot) const noexcept { return laneButtons[slot]; }
    KQSimpleStateButton* getEyeButton (int slot) const noexcept { return eyes[slot]; }
    /** The eye toggles take the riff's visibility flags (after a load). */
    void refreshFromRiff();

private:
    KQRiffer& riffer;
    ControllerLaneShared& shared;
    SortedSelectedElements& selection;
    std::function<void()> callback;
    ComponentArray<ControllerButton, kControllerSlotCount> laneButtons;
    ComponentArray<KQSimpleStateButton, kControllerSlotCount> eyes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerLeftPane)
};

class CCPresetComponent final : public juce::Component, public juce::Button::Listener, public juce::SettableTooltipClient
{
public:
    explicit CCPresetComponent (std::function<void (int)> callback);

    void resized() override;
    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

    juce::Button* getPresetButton (int index) const noexcept { return buttons[index]; }

private:
    std::function<void (int)> callback;
    ComponentArray<KQClickButton, 6> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CCPresetComponent)
};
