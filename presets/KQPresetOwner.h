#pragma once

// What a preset manager asks of the plug-in that owns it: its settings, whole states, effect presets and
// riff files. The product's parameter list implements it; it lives above the presets.

#include <juce_core/juce_core.h>

#include <memory>

class KQRiffPresetFiles;

class KQPresetOwner
{
public:
    /** The stored text of `key` in settings section "info", or "KeyNotFound" / "FileNotFound". Message
        thread; reads the settings file. */
    virtual juce::String readPresetSetting (const juce::String& key) = 0;
    /** Stores `value` under `key` in section "info" and saves the settings at once. Message thread. */
    virtual void writePresetSetting (const juce::String& key, const juce::String& value) = 0;

    /** Applies a global preset's ZUN_STATE tree (through the processor when there is one); false, and
        nothing changed, when it is not such a tree. Message thread. */
    virtual bool readState (const juce::XmlElement& state) = 0;
    /** The whole plug-in state as a ZUN_STATE tree, or null when there is none. Message thread; allocates. */
    virtual std::unique_ptr<juce::XmlElement> writeState() = 0;

    /** Loads an effect preset file of kind 1 (compressor) to 4 (reverb) into the effect parameters; false
        when it cannot be read or is not of the kind. Message thread; reads the file. */
    virtual bool loadFxPreset (const juce::File& file, int kind) = 0;
    /** Writes the effect's preset file of kind 1 to 4 with "Author", "Category" and "Rating" on its outer
        element, through a temporary file, keeping the rating of a file it replaces; false when it cannot
        be written. Message thread; writes the file. */
    virtual bool saveFxPreset (const juce::File& file, int kind, const juce::String& author,
                               const juce::String& category) = 0;

    /** The riff reader and writer, or null when the plug-in has none. Message thread. */
    virtual KQRiffPresetFiles* getRiffPresetFiles() = 0;

protected:
    ~KQPresetOwner() = default;
};
