/*
 * Loads properties documents and looks up or changes their entries by name. A file passes checks
 * of its type, size and blankness before its XML is parsed, and the state and error together tell
 * how far it came. Setting a value changes only the document in memory; nothing here writes it to
 * disk.
 */
#include "platform/PropertiesFiles.h"

#include "platform/XmlFiles.h"

namespace zev::platform
{
namespace
{
constexpr const char* kFileTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";

// Runs through all entries instead of stopping at a match, so of two entries with the same name
// the later is returned; null when there is none.
juce::XmlElement* findEntry (const juce::XmlElement& document, const juce::String& key)
{
    juce::XmlElement* found = nullptr;
    for (auto* e : document.getChildWithTagNameIterator (kValueTag))
        if (e->getStringAttribute ("name") == key)
            found = e;
    return found;
}
} // namespace

PropertiesReading readPropertiesFile (const juce::File& file, juce::int64 maxBytes)
{
    PropertiesReading r;
    if (! isRegularFile (file))
    {
        if (file != juce::File() && file.exists())
            r.error = "it is not a regular file";
        return r;
    }
    juce::MemoryBlock data;
    if (! readRegularFile (file, maxBytes, data, r.error))
    {
        // The read does not say why it failed, so the size is asked again. A file within the limit
        // that could not be read counts as missing, but with an error set.
        r.state = file.getSize() > maxBytes ? PropertiesState::tooLarge : PropertiesState::missing;
        return r;
    }
    juce::String text;
    if (textFromUtf8 (data.getData(), data.getSize(), text) && text.trim().isEmpty())
    {
        r.state = PropertiesState::blank;
        return r;
    }
    r.state = PropertiesState::present;
    // Entries are one level below the root; values that hold XML add a few more.
    auto reading = parseXmlBytes (data.getData(), data.getSize(), { maxBytes, 32 });
    if (reading.document != nullptr && reading.document->hasTagName (kFileTag))
        r.document = std::move (reading.document);
    else
        r.error = reading.document != nullptr ? "its root element is not " + juce::String (kFileTag) : reading.error;
    return r;
}

bool findPropertyValue (const juce::XmlElement& document, const juce::String& key, juce::String& value)
{
    auto* entry = key.isNotEmpty() ? findEntry (document, key) : nullptr;
    if (entry == nullptr)
        return false;
    if (auto* inner = entry->getFirstChildElement())
        value = toSingleLineText (*inner);
    else
        value = entry->getStringAttribute ("val");
    return true;
}

void setPropertyValue (juce::XmlElement& document, const juce::String& key, const juce::String& value)
{
    auto* entry = findEntry (document, key);
    if (entry == nullptr)
    {
        entry = document.createNewChildElement (kValueTag);
        entry->setAttribute ("name", key);
    }
    // Child elements must go, because findPropertyValue prefers one to "val" and would keep
    // returning the old value.
    entry->deleteAllChildElements();
    entry->setAttribute ("val", value);
}

std::unique_ptr<juce::XmlElement> makePropertiesDocument() { return std::make_unique<juce::XmlElement> (kFileTag); }
} // namespace zev::platform
