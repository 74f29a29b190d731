#include "core/base/Settings.h"

#include "core/base/LocalAppInfo.h"
#include "platform/Folders.h"

#include <juce_data_structures/juce_data_structures.h>

#include <mutex>

namespace
{
// Settings files hold a few dozen short values; anything far larger is not one of ours.
constexpr juce::int64 kMaxConfigFileBytes = 4 * 1024 * 1024;

// Every write reloads and rewrites its whole file; one lock keeps two writers of this process from losing
// each other's key. Readers need none: a file is replaced in one rename.
std::mutex writeLock;

enum class FileState
{
    missing,
    tooLarge,
    blank,
    present
};

FileState stateOf (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return FileState::missing;

    const auto size = file.getSize();
    if (size > kMaxConfigFileBytes)
        return FileState::tooLarge;
    if (size == 0 || (size < 256 && file.loadFileAsString().trim().isEmpty()))
        return FileState::blank;
    return FileState::present;
}

juce::PropertiesFile::Options configOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = {};
    options.filenameSuffix = {};
    options.folderName = {};
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
} // namespace

juce::File getConfigFile (const juce::String& section, const juce::String& appName)
{
    if (section.isEmpty() || appName.isEmpty())
        return {};
    return zev::platform::childOf (zev::platform::getUserDocumentsFolder(),
                                   { zev::platform::kMakerName, appName, "Configs",
                                     appName + "_" + section + ".xml" });
}

juce::var readConfigValue (const juce::String& section, const juce::String& appName, const juce::String& key)
{
    const auto file = getConfigFile (section, appName);
    switch (stateOf (file))
    {
        case FileState::missing: return juce::String (kConfigFileNotFound);
        case FileState::tooLarge:
        case FileState::blank: return juce::String (kConfigKeyNotFound);
        case FileState::present: break;
    }

    juce::PropertiesFile properties (file, configOptions());
    if (! properties.containsKey (key))
        return juce::String (kConfigKeyNotFound);
    return properties.getValue (key);
}

void writeConfigValue (const juce::String& section, const juce::String& appName, const juce::String& key,
                       const juce::String& value)
{
    if (key.isEmpty())
        return;

    const auto file = getConfigFile (section, appName);
    const std::scoped_lock lock (writeLock);
    const auto state = stateOf (file);
    if (state == FileState::missing || state == FileState::tooLarge)
        return;

    juce::PropertiesFile properties (file, configOptions());

    // Rewriting a file that does not parse would replace whatever it held with this one key.
    if (state == FileState::present && ! properties.isValidFile())
        return;

    properties.setValue (key, value);
}

bool isConfigNotFound (const juce::var& reading)
{
    const auto text = reading.toString();
    return text == kConfigKeyNotFound || text == kConfigFileNotFound;
}

int bufSizeFromReading (const juce::var& reading)
{
    const auto text = reading.toString().trim();
    if (text.isEmpty() || text.contains ("NotFound"))
        return kDefaultBufSize;

    // Parsed as 64 bits so that a huge number is limited rather than wrapped round to a small or negative one.
    const auto value = text.getLargeIntValue();
    if (value <= 0)
        return kDefaultBufSize;
    return value > kMaxBufSize ? kMaxBufSize : (int) value;
}

int readBufSizeSetting()
{
    return bufSizeFromReading (readConfigValue ("info", juce::String (getAppInfo().getProductCode()), "BufSize"));
}
