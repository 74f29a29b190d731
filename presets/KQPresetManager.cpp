#include "presets/KQPresetManager.h"

KQPresetManager::KQPresetManager (KQPresetOwner& ownerList, const juce::String& name, const juce::String& pattern,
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

bool KQPresetManager::loadPreset (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    if (! file.existsAsFile())
        return false;

    bool applied = false;
    if (kind == kindGlobal)
    {
        auto tree = juce::XmlDocument::parse (file);
        if (tree == nullptr)
            return false;
        applied = owner.applyPresetState (*tree);
    }
    else if (kind >= kindCompressor && kind <= kindReverb)
    {
        applied = owner.loadFxPreset (file, kind);
    }

    if (applied)
        setCurrentPreset (path, true);
    return applied;
}

void KQPresetManager::setCurrentPreset (const juce::String& path, bool notify)
{
    currentPresetPath = path;
    currentPresetName = juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension();
    if (notify)
        sendActionMessage ("0");
}
