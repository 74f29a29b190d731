#include "presets/KQPresetManager.h"

KQPresetManager::KQPresetManager (ZUNParameterList& ownerList, const juce::String& name, const juce::String& pattern,
                                  int presetKind)
    : owner (ownerList), managerName (name), wildcard (pattern), kind (presetKind)
{
    for (auto part : juce::StringArray::fromTokens (pattern, ";", ""))
    {
        part = part.trim();
        if (part.startsWith ("*."))
            part = part.substring (2);
        if (part.isNotEmpty())
            extensions.add (part);
    }
}

KQPresetManager::~KQPresetManager() = default;

bool KQPresetManager::isPresetFile (const juce::String& path) const
{
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().fromFirstOccurrenceOf (".", false, false);
    for (const auto& e : extensions)
        if (e.equalsIgnoreCase (extension))
            return true;
    return false;
}
