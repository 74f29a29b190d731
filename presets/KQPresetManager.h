#pragma once

#include "presets/KQPresetOwner.h"

#include <juce_events/juce_events.h>

#include <vector>

/** The model behind the presets of one kind: its name, file pattern and the current preset. Owned by the
    parameter list for the instance's whole life; its action messages reach listeners on the message thread.
    Message thread only. */
class KQPresetManager : public juce::ActionBroadcaster
{
public:
    enum Kind
    {
        kindGlobal = 0,
        kindCompressor = 1,
        kindEcho = 2,
        kindEqualiser = 3,
        kindReverb = 4,
        kindSampleSetup = 6,
        kindRiff = 9
    };

    /** `wildcard` holds ";"-separated patterns such as "*.briff;*.dorev". Allocates. */
    KQPresetManager (KQPresetOwner& owner, const juce::String& managerName, const juce::String& wildcard,
                     int kind);
    ~KQPresetManager() override;

    KQPresetOwner& getOwner() const noexcept { return owner; }
    const juce::String& getManagerName() const noexcept { return managerName; }
    const juce::String& getWildcard() const noexcept { return wildcard; }
    int getKind() const noexcept { return kind; }

    /** The extensions of the pattern without "*." (for example "briff", "dorev"). */
    const juce::StringArray& getExtensions() const noexcept { return extensions; }

    /** The first extension: for the global kind the product code in lower case followed by "state". */
    juce::String getFileExtension() const { return extensions[0]; }

    /** True when the file name's extension is one of the pattern's (compared ignoring case). */
    bool isPresetFile (const juce::String& path) const;

    /** Applies a preset file of this manager's kind: a global preset as a state, an effect preset into the
        effect parameters. False when the file does not
        parse or is not of the kind; then nothing changed. On success the file becomes the current preset.
        Message thread; reads the file. */
    bool loadPreset (const juce::String& path);

    /** Makes the preset at `path` current; with `notify` its listeners get the action message "0".
        Message thread. */
    void setCurrentPreset (const juce::String& path, bool notify);
    juce::String getCurrentPresetPath() const { return currentPresetPath; }

    juce::String currentPresetName;
    juce::String currentPresetPath;
    juce::String currentAuthor;
    juce::String rootFolder;
    juce::String defaultAuthor;
    int currentIndex = -1;

private:
    KQPresetOwner& owner;
    juce::String managerName;
    juce::String wildcard;
    juce::StringArray extensions;
    int kind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPresetManager)
};
