#pragma once

// What the five pages of the settings window share: a page moves the window when dragged on an empty area,
// draws its group frames and its captions (translation keys, translated when painted), builds its check,
// radio and choice boxes the same way, and stores each change of a setting at once, one key of section "info"
// per change. Nothing is stored when the window closes. Message thread only.

#include "core/SavedUiSettings.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>

/** A caption drawn by a page: its key, area and justification. */
struct SettingsCaption
{
    const char* key;
    juce::Rectangle<int> area;
    bool rightAligned = false;
};

/** Where the pages read and store their settings: the product's "info" settings unless a test puts its own. */
struct SettingsStore
{
    SavedUiSettings::Reader read;
    SavedUiSettings::Writer write;

    static SettingsStore& get();
    /** Back to the product's settings files. */
    static void useProductSettings();

    void writeFlag (const juce::String& key, bool value) const { write (key, value ? "true" : "false"); }
};

/** The base of the pages: a draggable component whose drag target is the settings window. */
class SettingsPage : public DraggableComponent
{
public:
    static constexpr int kWidth = 598, kHeight = 493, kTallHeight = 523;

    explicit SettingsPage (juce::Component* settingsWindow);

    /** The group frames: 543 wide from x = 17.5, outlined in 0xffd4d4d4, corner 3, line 1. */
    static void drawGroupFrames (juce::Graphics&, std::initializer_list<juce::Rectangle<float>> frames);
    /** The captions in black, in the language's body font, each translated now and elided to its area. */
    static void drawCaptions (juce::Graphics&, std::initializer_list<SettingsCaption> captions);

    /** A 15 x 15 check box on the white check-box strip. */
    static KQSimpleStateButton* makeCheckBox (ComponentSlot<KQSimpleStateButton>& slot, juce::Button::Listener* listener);
    /** A 15 x 15 round box on the white radio strip that ticks and unticks as a check box does. */
    static KQSimpleStateButton* makeRoundBox (ComponentSlot<KQSimpleStateButton>& slot, juce::Button::Listener* listener);
    /** A choice box on the white selection strip, in the white look, text centred on the left, no tooltip. */
    static void styleChoiceBox (KQSimpleComboBox& box);
};

/** Where a folder chooser starts for the stored text of a folder: that folder when it exists, else the
    user's documents folder (a "KeyNotFound" or "FileNotFound" reading, an empty or relative text, a folder
    that is gone). */
juce::File folderChooserStart (const juce::String& storedText);
