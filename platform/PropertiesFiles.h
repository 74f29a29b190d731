#pragma once

// Files in JUCE's XML properties format ("PROPERTIES" with "VALUE" entries of "name" and "val"), read through
// the bounded XML reader and written through a temporary file. JUCE's PropertiesFile is not used for files
// from outside: it parses without limits, tries a compressed binary form first and reparses every value as
// XML when it saves. Message or loader thread; file I/O; allocates.

#include <juce_core/juce_core.h>

#include <memory>

namespace zev::platform
{
enum class PropertiesState
{
    missing,    // no such regular file (a pipe or device counts as missing: nothing ever waits on it)
    tooLarge,   // larger than the caller's limit; never read
    blank,      // empty or only white space
    present     // has content; `document` is null when it is no properties document
};

struct PropertiesReading
{
    PropertiesState state = PropertiesState::missing;
    std::unique_ptr<juce::XmlElement> document;
    /** Why a file that is there gave no document (it is no regular file, too large, unreadable or no
        properties document); empty for a file that does not exist, a blank one and a document. */
    juce::String error;
};

PropertiesReading readPropertiesFile (const juce::File& file, juce::int64 maxBytes);

/** The value of the last entry named `key` (a later entry overrides an earlier one); false when there is
    none. A value kept as an element (the format's form for XML values) reads as its text. */
bool findPropertyValue (const juce::XmlElement& document, const juce::String& key, juce::String& value);

/** Sets the last entry named `key`, or appends one. */
void setPropertyValue (juce::XmlElement& document, const juce::String& key, const juce::String& value);

/** An empty properties document. */
std::unique_ptr<juce::XmlElement> makePropertiesDocument();
} // namespace zev::platform
