#pragma once

// The two browsers of the preset loading window: whole-instrument presets (with a type filter, asking
// before unsaved changes are replaced) and the presets of one effect (loaded at once). Message thread only.

#include "ui/presets/PresetContent.h"

class GlobalPresetContent : public PresetContent
{
public:
    GlobalPresetContent (juce::Component* window, ZUNParameterList* parameterList);
    ~GlobalPresetContent() override;

    void sortRows() override;
    void loadPresetFile (const juce::String& path, std::function<void()> onLoaded) override;
    int getRatingColumnId() override { return 6; }
    juce::String getCellText (int row, int columnId) override;
    juce::String getColumnTitle (int columnId) override;
    void filterPresets (const std::vector<PresetInfo>& presets) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** Whether a question about unsaved changes is open (a second load asks nothing until it is answered). */
    bool isAskingAboutUnsavedChanges() const noexcept { return asking; }

    juce::StringArray columnTitles;
    ComponentSlot<KQSimpleComboBox> typeBox;

private:
    bool asking = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalPresetContent)
};

class FXPresetContent : public PresetContent
{
public:
    FXPresetContent (juce::Component* window, ZUNParameterList* parameterList, int kind);

    void sortRows() override;
    void loadPresetFile (const juce::String& path, std::function<void()> onLoaded) override;
    int getRatingColumnId() override { return 4; }
    juce::String getCellText (int row, int columnId) override;
    juce::String getColumnTitle (int columnId) override;
    void filterPresets (const std::vector<PresetInfo>& presets) override;

    /** "Compressor", "Echo", "EQ" or "Reverb" for kinds 1 to 4. */
    static juce::String effectName (int kind);

    juce::StringArray columnTitles;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXPresetContent)
};
