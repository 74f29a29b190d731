#pragma once

#include <juce_core/juce_core.h>

namespace zev::platform
{
/** A per-user store of named string values under a maker and a product key, standing in for the current user's
    software key of the system registry. Stored as an XML properties file under the user's configuration folder
    ("<config>/Quorl Dariv/<product>.registry.xml"). A value that was never written reads as an empty string.
    Message or loader thread; allocates and does file I/O. */
juce::String readUserRegistryValue (const juce::String& product, const juce::String& name);

/** Stores a value and saves at once, creating the store when needed. Returns false when it cannot be saved,
    and leaves a store that exists but cannot be read as it is.
    Message thread; allocates and does file I/O. */
bool writeUserRegistryValue (const juce::String& product, const juce::String& name, const juce::String& value);

/** The file behind the store, for tests and diagnostics. */
juce::File getUserRegistryFile (const juce::String& product);
} // namespace zev::platform
