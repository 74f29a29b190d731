#pragma once

// The riff presets' view of the riff document format, for one parameter list.

#include "presets/KQRiffPresetFiles.h"

class ZUNParameterList;

/** The riff reader and writer as the riff preset manager uses them: riff documents by extension (this
    instrument's and its siblings'), their header as the reader would take it, and riff presets saved from the
    parameter list's riffer. Message thread. */
class ZUNRiffPresetFiles final : public KQRiffPresetFiles
{
public:
    explicit ZUNRiffPresetFiles (ZUNParameterList& list) : parameterList (list) {}

    bool readsRiffExtension (const juce::String& extension) const override;
    bool readRiffHeader (const juce::XmlElement& outer, const juce::String& extension, KQRiffHeader& header) const override;
    juce::String saveRiffPreset (const juce::String& folder, const juce::String& name, const juce::String& author,
                                 int categoryIndex, int typeIndex) override;

private:
    ZUNParameterList& parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZUNRiffPresetFiles)
};
