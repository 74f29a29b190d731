#include "core/ZUNRiffPresetFiles.h"

#include "core/ZUNParameterList.h"
#include "presets/PresetPaths.h"

bool ZUNRiffPresetFiles::readsRiffExtension (const juce::String& extension) const
{
    return zev::presets::equalsIgnoreCase (extension, zev::presets::kRiffExtension)
           || zev::presets::equalsIgnoreCase (extension, zev::presets::kSiblingRiffExtension);
}

bool ZUNRiffPresetFiles::readRiffHeader (const juce::XmlElement& outer, const juce::String&, KQRiffHeader& header) const
{
    if (! outer.hasTagName (zev::presets::kRiffRootTag))
        return false;
    header = zev::presets::readPlainRiffHeader (outer);
    return true;
}

juce::String ZUNRiffPresetFiles::saveRiffPreset (const juce::String&, const juce::String&, const juce::String&, int, int)
{
    // The riff document writer is not there yet: nothing is written and the riff folder stays.
    juce::ignoreUnused (parameterList);
    return {};
}
