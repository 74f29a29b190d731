#include "platform/UserRegistry.h"
#include "platform/Folders.h"

namespace zev::platform
{
static juce::CriticalSection& registryLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::File getUserRegistryFile (const juce::String& product)
{
    auto name = juce::File::createLegalFileName (product);
    if (name.isEmpty())
        return {};
    return childOf (getUserConfigFolder(), { kMakerName, name + ".registry.xml" });
}

static juce::PropertiesFile::Options registryOptions()
{
    juce::PropertiesFile::Options o;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = -1;
    return o;
}

juce::String readUserRegistryValue (const juce::String& product, const juce::String& name)
{
    const juce::ScopedLock sl (registryLock());
    auto file = getUserRegistryFile (product);
    if (! file.existsAsFile())
        return {};
    juce::PropertiesFile store (file, registryOptions());
    return store.getValue (name, {});
}

bool writeUserRegistryValue (const juce::String& product, const juce::String& name, const juce::String& value)
{
    const juce::ScopedLock sl (registryLock());
    auto file = getUserRegistryFile (product);
    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
        return false;
    juce::PropertiesFile store (file, registryOptions());
    store.setValue (name, value);
    return store.save();
}
} // namespace zev::platform
