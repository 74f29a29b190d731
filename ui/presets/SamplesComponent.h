#pragma once

// The sample set-up bar of the sample editor: the set-up file in use ("*" in front while the editor holds
// corrections no file has, "Default" without a file), previous and next through the files of the database's
// set-up folder, a chooser to load one and one to save the corrections to a file. It reads and writes the
// files through the sample database and keeps the file in use in the parameter list. A load or save that fails
// says so and leaves the unsaved mark as it was. Message thread only.

#include "ui/presets/PresetBars.h"

#include <functional>
#include <memory>
#include <vector>

class KQSampleRegion;

class SamplesComponent : public PresetComponentBase,
                         public juce::ChangeBroadcaster
{
public:
    /** `databaseName` is the instrument's main sample database; `listener` (the sample editor) hears of every
        set-up loaded. */
    SamplesComponent (ZUNParameterList* params, const juce::String& databaseName, juce::ChangeListener* listener);
    ~SamplesComponent() override;

    /** The name button: "*" while unsaved, then the file's name, or "Default". */
    void updateNameText();
    void refreshName() { updateNameText(); }
    juce::String getShownName() const { return getNameText(); }

    /** Applies the set-up file's corrections to the library; false (nothing changed) for a path that names no
        file, a file the database cannot read, or databases without regions. */
    bool loadSetupFile (const juce::String& path);
    /** The previous or next file of the manager's list (wrapping); the set-up in use and the mark change only
        when it loads, else a notice names it. */
    void stepPreset (bool previous);
    void openLoadChooser();
    void openSaveChooser();
    /** Writes the corrections to `path`; on success the file is in use and the mark goes, else a notice. */
    bool saveSetupFile (const juce::String& path);

    void buttonClicked (juce::Button*) override;

    /** Forgets every region (the library they belong to is going). */
    void dropRegions() { regions.clear(); }
    /** The database names a load and a save work on: the instrument's, and the common one when the library has it. */
    juce::StringArray databaseNames() const;

    /** Whether the regions may be read now; the sample editor answers from its library lifetime. */
    std::function<bool()> regionsReadable;

    /** Where the choosers are launched; tests replace it. Gets the bar, whether it saves, the initial folder and
        the pattern, and answers with the chosen file (juce::File() when cancelled). */
    using Chooser = std::function<void (SamplesComponent&, bool save, const juce::File&, const juce::String&,
                                        std::function<void (const juce::File&)>)>;
    static Chooser& chooser();

    /** The unsaved-edits question while it is open. */
    juce::Component* getOpenQuestion() const noexcept { return question.getComponent(); }

    std::vector<KQSampleRegion*> regions;
    std::unique_ptr<juce::FileChooser> loadChooser;
    std::unique_ptr<juce::FileChooser> saveChooser;

private:
    void askThen (std::function<void()> then);
    void notice (const char* key, const juce::String& path);
    bool canReadRegions() const { return ! regionsReadable || regionsReadable(); }

    juce::ChangeListener* listener;
    juce::Component::SafePointer<juce::Component> question;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplesComponent)
};
