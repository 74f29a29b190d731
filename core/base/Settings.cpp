#include "core/base/Settings.h"

#include "core/base/LocalAppInfo.h"
#include "platform/Folders.h"
#include "platform/PropertiesFiles.h"
#include "platform/XmlFiles.h"

#include <mutex>
#include <string>
#include <vector>

namespace
{
// Settings files hold a few dozen short values; anything far larger is not one of ours.
constexpr juce::int64 kMaxConfigFileBytes = 4 * 1024 * 1024;

// Every write reloads and rewrites its whole file; one lock keeps two writers of this process from losing
// each other's key. Readers need none: a file is replaced in one rename.
std::mutex writeLock;

/** Says, once per file and reason, that a settings file was not read: a broken file is never silent, and a
    file read for every key does not fill the log. */
void reportUnread (const juce::File& file, const juce::String& why)
{
    static std::mutex lock;
    static std::vector<std::string> told;
    const auto line = "the settings file \"" + file.getFullPathName() + "\" was not read (" + why
                      + "): its settings keep their defaults";
    {
        const std::scoped_lock l (lock);
        const auto text = line.toStdString();
        for (const auto& t : told)
            if (t == text)
                return;
        if (told.size() < 64)
            told.push_back (text);
    }
    juce::Logger::writeToLog ("Quorl Zev: " + line);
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
    const auto settings = zev::platform::readPropertiesFile (file, kMaxConfigFileBytes);
    if (settings.error.isNotEmpty())
        reportUnread (file, settings.error);
    if (settings.state == zev::platform::PropertiesState::missing)
        return juce::String (kConfigFileNotFound);
    juce::String value;
    if (settings.document == nullptr || ! zev::platform::findPropertyValue (*settings.document, key, value))
        return juce::String (kConfigKeyNotFound);
    return value;
}

void writeConfigValue (const juce::String& section, const juce::String& appName, const juce::String& key,
                       const juce::String& value)
{
    using zev::platform::PropertiesState;
    if (key.isEmpty())
        return;

    const auto file = getConfigFile (section, appName);
    const std::scoped_lock lock (writeLock);
    auto settings = zev::platform::readPropertiesFile (file, kMaxConfigFileBytes);
    if (settings.state == PropertiesState::missing || settings.state == PropertiesState::tooLarge)
        return;
    // Rewriting a file that does not parse would replace whatever it held with this one key.
    if (settings.state == PropertiesState::present && settings.document == nullptr)
        return;
    if (settings.document == nullptr)
        settings.document = zev::platform::makePropertiesDocument();
    zev::platform::setPropertyValue (*settings.document, key, value);
    zev::platform::writeXmlFile (*settings.document, file);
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
