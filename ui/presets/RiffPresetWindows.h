#pragma once

// The riff pieces of the preset interface: the riff browser (ten columns, a riff-type filter, a question
// before a load replaces an unsaved riff), the window that hosts it, the riff save window and the routine
// that loads a riff file into the riffer. The riff page opens the windows; they work on the riffer model
// of the parameter list alone. Message thread only.

#include "ui/presets/PresetContent.h"
#include "ui/presets/PresetSaveDialogs.h"

#include <functional>

class RiffContent;

/** Reads the riff file at `path` into the parameter list's riffer: the riff's folder, name and extension
    become the file's, and it counts as saved; then `onLoaded` runs. A file that is no XML document (or no
    riffer) changes nothing and calls nothing; false then. */
bool loadRiffPresetFile (ZUNParameterList* params, const juce::String& path, std::function<void()> onLoaded);

/** The riffer's riff has changes that no file holds. */
bool riffHasUnsavedChanges (ZUNParameterList* params);

class RiffPresetContent : public PresetContent
{
public:
    RiffPresetContent (juce::Component* window, ZUNParameterList* params);
    ~RiffPresetContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sortRows() override;
    void loadPresetFile (const juce::String& path, std::function<void()> onLoaded) override;
    int getRatingColumnId() override { return 4; }
    juce::String getCellText (int row, int columnId) override;
    juce::String getColumnTitle (int columnId) override;
    void filterPresets (const std::vector<PresetInfo>& presets) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** Whether the unsaved-riff question is open (a second load asks nothing until it is answered). */
    bool isAskingAboutUnsavedRiff() const noexcept { return question.getComponent() != nullptr; }

    juce::StringArray columnTitles;
    ComponentSlot<KQSimpleComboBox> typeBox;

private:
    juce::Component::SafePointer<juce::Component> question;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiffPresetContent)
};

/** The window of the riff browser; a riff loaded in it makes it send a change message to its listener. */
class KQRiffLoadWindowV1 : public KQWindowWhite,
                           public juce::ChangeBroadcaster
{
public:
    KQRiffLoadWindowV1 (juce::ChangeListener* listener, ZUNParameterList* params);
    ~KQRiffLoadWindowV1() override;

    RiffPresetContent& getContent() noexcept { return *content.get(); }

    ComponentSlot<RiffPresetContent> content;

private:
    juce::ChangeListener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRiffLoadWindowV1)
};

/** The riff save dialog with a riff-type box. Shown modally, it leaves its modal state with 1 once the riff was
    saved and with 0 when it is closed without a save; a failed save keeps it open with the failure shown and the
    riff still unsaved. */
class KQRiffSaveWindowV1 : public PresetSaveDialog
{
public:
    KQRiffSaveWindowV1 (ZUNParameterList* params, RiffContent& riff);
    ~KQRiffSaveWindowV1() override;

    bool savePreset (const juce::String& path) override;
    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    ComponentSlot<KQSimpleComboBox> typeBox;
    RiffContent* savedRiff;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRiffSaveWindowV1)
};
