/*
 * Keeps one interface language for the process: an atomic index that readers take without the
 * lock, and JUCE's current mappings. Start-up reads the stored name, turns it into an index and
 * hands it to setLanguage, which alone changes the index, the stored setting and the installed
 * table.
 */
#include "core/base/Language.h"

#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "platform/Folders.h"
#include "platform/XmlFiles.h"
#include "tables/KeyboardTables.h"

#include <atomic>
#include <mutex>

namespace
{
constexpr juce::int64 kMaxTranslationFileBytes = 8 * 1024 * 1024;
constexpr const char* kTranslationFileNames[] = { "Translation_EN.txt", "Translation_CN.txt" };

std::atomic<int> currentLanguage { -1 };
std::mutex languageLock;

juce::String translationText (const juce::File& file)
{
    juce::String text, error;
    if (! zev::platform::readTextFile (file, kMaxTranslationFileBytes, text, error))
        return {};
    return text;
}
} // namespace

juce::File getTranslationFile (int index)
{
    if (index < 0 || index >= (int) std::size (kTranslationFileNames))
        return {};
    const auto folder = getAppInfo().getLocalisationFolder();
    if (folder.isEmpty())
        return {};
    return zev::platform::childOf (juce::File (folder), { kTranslationFileNames[index] });
}

void setLanguage (int index)
{
    // Held from the comparison to the installation, so that two instances selecting at once cannot
    // leave the index of one language with the table of the other.
    const std::scoped_lock lock (languageLock);
    if (index == currentLanguage.load())
        return;

    // The index changes before the file is read, so another thread may briefly see the new index
    // with the old table.
    currentLanguage.store (index);
    writeConfigValue ("info", juce::String (getAppInfo().getProductCode()), "Language", kUiLanguages[index]);

    if (index < 0 || index >= (int) std::size (kTranslationFileNames))
        return;

    // JUCE takes ownership of the new table and deletes the one it replaces; false keeps the key
    // lookup case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings (translationText (getTranslationFile (index)), false));
}

int getLanguageIndex() noexcept { return currentLanguage.load(); }

int languageIndexForName (const juce::String& name) noexcept { return name == kUiLanguages[1] ? 1 : 0; }

void setLanguageByName (const juce::String& name) { setLanguage (languageIndexForName (name)); }

void selectLanguageFromSettings()
{
    const auto stored = readConfigValue ("info", juce::String (getAppInfo().getProductCode()), "Language");
    setLanguageByName (stored.toString());
}

juce::String translateKey (const juce::String& key) { return juce::translate (key); }
