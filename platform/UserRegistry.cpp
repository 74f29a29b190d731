/*
 * Keeps named strings in one XML file per product, with nothing cached between calls. A read loads
 * the file and looks the name up; a write loads it, changes one value and saves the whole
 * document. Both hold one process-wide lock throughout, so writes from two threads cannot lose
 * each other's change.
 */
#include "platform/UserRegistry.h"
#include "platform/Folders.h"
#include "platform/PropertiesFiles.h"
#include "platform/XmlFiles.h"

namespace zev::platform
{
static juce::CriticalSection& registryLock()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static juce::CriticalSection lock;
    return lock;
}

juce::File getUserRegistryFile (const juce::String& product)
{
    auto name = juce::File::createLegalFileName (product);
    // Without this an empty product would share a file named just ".registry.xml". The default
    // File returned instead makes writeUserRegistryValue refuse before it creates a folder.
    if (name.isEmpty())
        return {};
    return childOf (getUserConfigFolder(), { kMakerName, name + ".registry.xml" });
}

// A store holds a few values; anything far larger is not one of ours.
constexpr juce::int64 kMaxRegistryBytes = 1024 * 1024;

juce::String readUserRegistryValue (const juce::String& product, const juce::String& name)
{
    const juce::ScopedLock sl (registryLock());
    const auto store = readPropertiesFile (getUserRegistryFile (product), kMaxRegistryBytes);
    juce::String value;
    if (store.document == nullptr || ! findPropertyValue (*store.document, name, value))
        return {};
    return value;
}

bool writeUserRegistryValue (const juce::String& product, const juce::String& name, const juce::String& value)
{
    const juce::ScopedLock sl (registryLock());
    auto file = getUserRegistryFile (product);
    if (file == juce::File() || name.isEmpty() || ! file.getParentDirectory().createDirectory())
        return false;
    auto store = readPropertiesFile (file, kMaxRegistryBytes);
    // A store that exists but cannot be read is kept, not replaced by this one value.
    if (store.state == PropertiesState::tooLarge || (store.state == PropertiesState::present && store.document == nullptr)
        || (store.state == PropertiesState::missing && file.exists()))
        return false;
    if (store.document == nullptr)
        store.document = makePropertiesDocument();
    setPropertyValue (*store.document, name, value);
    return writeXmlFile (*store.document, file);
}
} // namespace zev::platform
