/*
 * Answers the host's questions about folders, paths, the browser and library files, mostly by
 * handing them to the platform layer. The functions share no state and can be called in any order.
 */
#include "host/HostSystem.h"

#include "platform/Folders.h"
#include "platform/LibraryFileInfo.h"

namespace tessary
{
juce::File getDocumentsFolder() { return zev::platform::getUserDocumentsFolder(); }

juce::File getApplicationDataFolder() { return zev::platform::getUserConfigFolder(); }

juce::File getDefaultPluginFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst");
}

juce::String getPluginFileExtension() { return zev::platform::kLibraryExtension; }

bool isAbsolutePathText (const juce::String& text)
{
    // On Linux JUCE also accepts a leading tilde, so "~/plugins" passes and "plugins" does not.
    return text.isNotEmpty() && juce::File::isAbsolutePath (text);
}

bool openInWebBrowser (const juce::String& url)
{
    // Trimming comes first, as a leading space in pasted text would fail the prefix test.
    const auto address = url.trim();
    if (! (address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://")))
        return false;
    return juce::URL (address).launchInDefaultBrowser();
}

PluginFileProperties readPluginFileProperties (const juce::File& file)
{
    zev::platform::LibraryFileInfo info;
    juce::String error;
    // On failure the partly filled info is dropped, so both fields come back absent.
    if (! zev::platform::readLibraryFileInfo (file, info, error))
        return {};
    return { info.fileVersion, info.copyright };
}
} // namespace tessary
