#pragma once

// What a preset manager asks of the plug-in that owns it: applying whole states and effect presets. The
// product's parameter list implements it; it lives above the presets.

#include <juce_core/juce_core.h>

class KQPresetOwner
{
public:
    /** Applies a global preset's ZUN_STATE tree (through the processor when there is one); false, and
        nothing changed, when it is not such a tree. Message thread. */
    virtual bool applyPresetState (const juce::XmlElement& state) = 0;
    /** Loads an effect preset file of kind 1 (compressor) to 4 (reverb) into the effect parameters; false
        when it cannot be read or is not of the kind. Message thread; reads the file. */
    virtual bool loadFxPreset (const juce::File& file, int kind) = 0;

protected:
    ~KQPresetOwner() = default;
};
