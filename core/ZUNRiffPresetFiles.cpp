/*
 * Checks riff file extensions, reads riff headers for the preset list and saves the riffer's
 * current riff as a preset. Header values are brought within limits before they are shown. Saving
 * checks the target first, then updates the riff's own fields and writes it out; an empty string
 * reports failure.
 */
#include "core/ZUNRiffPresetFiles.h"

#include "core/ZUNParameterList.h"
#include "platform/XmlFiles.h"
#include "presets/PresetPaths.h"
#include "riffer/KQRiffer.h"
#include "riffer/RiffDocument.h"
#include "riffer/RiffScale.h"

bool ZUNRiffPresetFiles::readsRiffExtension (const juce::String& extension) const
{
    if (zev::presets::equalsIgnoreCase (extension, zev::presets::kRiffExtension))
        return true;
    for (const auto& word : kSiblingRiffExtensions)
        if (zev::presets::equalsIgnoreCase (extension, word))
            return true;
    return false;
}

// A wrong root tag returns false with the header untouched. The extension plays no part.
bool ZUNRiffPresetFiles::readRiffHeader (const juce::XmlElement& outer, const juce::String&, KQRiffHeader& header) const
{
    if (! outer.hasTagName (zev::presets::kRiffRootTag))
        return false;
    header = zev::presets::readPlainRiffHeader (outer);
    // The list shows what loading the riff would give: the same limits as the document reader.
    header.measures = juce::jlimit (kRiffMinMeasures, kRiffMaxMeasures, outer.hasAttribute ("Measures") ? header.measures : 1);
    // A missing Tempo counts as 120, whatever the plain reader left in the header; one that is
    // present is only clamped.
    header.tempo = juce::jlimit ((int) kRiffMinTempo, (int) kRiffMaxTempo, outer.hasAttribute ("Tempo") ? header.tempo : 120);
    const auto [num, den] = parseTimeSignature (header.timeSignature);
    if (! isValidTimeSignature (num, den))
        header.timeSignature = "4/4";
    return true;
}

juce::String ZUNRiffPresetFiles::saveRiffPreset (const juce::String& folder, const juce::String& name,
                                                 const juce::String& author, int categoryIndex, int typeIndex)
{
    auto* riffer = parameterList.riffer;
    const auto target = riffFileFor (folder, name);
    // Checked before the riff is changed, so a refused target leaves its name, folder and author
    // as they were.
    if (riffer == nullptr || target == juce::File() || ! target.getParentDirectory().isDirectory())
        return {};

    // A reference to the riffer's own content: the open riff itself takes on the preset's name and
    // folder.
    auto& riff = riffer->getContent();
    riff.path = folder;
    riff.name = name;
    riff.extension = kRiffDocumentExtension;
    riff.author = author;
    riff.category = categoryIndex;
    riff.type = typeIndex;
    // A preset saved over another keeps the rating its user gave it.
    if (auto old = zev::platform::readOuterElement (target); old != nullptr && old->hasAttribute ("Rating"))
        riff.rating = old->getIntAttribute ("Rating");

    if (! saveRiffFile (riff))
        return {};
    // Moved only after a successful write, so a failed save keeps the previous riff folder.
    parameterList.riffPath = folder;
    return target.getFullPathName();
}
