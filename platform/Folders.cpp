/*
 * Finds the user's documents and configuration folders, an absolute path in an environment
 * variable coming before the default, and builds paths below a folder one checked segment at a
 * time.
 */
#include "platform/Folders.h"

namespace zev::platform
{
static juce::File folderFromEnvironment (const char* name)
{
    // Unset, empty and relative values all count as not set, so the caller takes its default.
    if (const char* value = std::getenv (name); value != nullptr && *value != 0 && juce::File::isAbsolutePath (value))
        return juce::File (juce::CharPointer_UTF8 (value));
    return {};
}

juce::File getUserDocumentsFolder()
{
    if (auto f = folderFromEnvironment ("XDG_DOCUMENTS_DIR"); f != juce::File())
        return f;
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File getMakerFolder()
{
    return getUserDocumentsFolder().getChildFile (kMakerName);
}

juce::File getUserConfigFolder()
{
    if (auto f = folderFromEnvironment ("XDG_CONFIG_HOME"); f != juce::File())
        return f;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}

juce::File childOf (const juce::File& folder, std::initializer_list<juce::String> segments)
{
    if (folder == juce::File())
        return {};

    auto result = folder;
    for (const auto& s : segments)
    {
        // One refused segment discards the whole path: "a", "..", "b" gives an empty File, not
        // "a".
        if (s.isEmpty() || s == "." || s == ".." || s.containsAnyOf ("/\\") || juce::File::isAbsolutePath (s))
            return {};
        result = result.getChildFile (s);
    }
    return result;
}
} // namespace zev::platform
