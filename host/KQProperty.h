#pragma once

// The host's small per-section settings files: "<name>_<section>.xml" in the folder "Configs" of the
// program's folder inside the maker's folder of the documents folder, in the XML properties format
// ("PROPERTIES" holding "VALUE" entries of "name" and "val"). Each call builds the path, reads the file,
// does one read or one write and lets the file go, so an accessor holds no data and is made where needed.
// Message thread (or any thread but audio); file I/O; allocates.

#include <juce_core/juce_core.h>

namespace tessary
{
/** Read when the file has no such key, or cannot be read as settings. */
inline constexpr const char* kKeyNotFound = "KeyNotFound";
/** Read when no regular file is at the settings path. */
inline constexpr const char* kFileNotFound = "FileNotFound";

/** True for either sentinel. */
bool isSettingNotFound (const juce::var& reading);

/** The key/value interface of a settings section. */
class KQProperty
{
public:
    virtual ~KQProperty() = default;
    /** The stored text of `key` (exact case) as a string var, or one of the sentinels. */
    virtual juce::var get (juce::String section, juce::String name, juce::String key) = 0;
    /** Stores `value` under `key` and writes the file at once; only into a file that exists. */
    virtual void set (juce::String section, juce::String name, juce::String key, juce::String value) = 0;
};

/** The host's settings files. A missing file reads as kFileNotFound and takes no writes (nothing is
    created); a file that is not a settings file reads as holding no keys, is never overwritten, and is
    named once in the log with the reason. Writes go through a temporary file renamed over the old one, and
    the writes of this process take turns, so two writers never lose each other's key. */
class KQPropertyV3 final : public KQProperty
{
public:
    juce::var get (juce::String section, juce::String name, juce::String key) override;
    void set (juce::String section, juce::String name, juce::String key, juce::String value) override;

    /** The file of a section: the documents folder, "Quorl Dariv", the folder name, "Configs",
        name + "_" + section + ".xml". The folder name is the name itself, or, for a name that holds "_ext",
        the part before its first "_" (a name starting with "_" then files its sections directly in
        "Quorl Dariv/Configs"). An empty File when the documents folder is unknown or a part would leave its
        folder (holds a separator or is "." or ".."). Never touches the disk. */
    static juce::File getFile (const juce::String& section, const juce::String& name);

    /** Why the last read of `file` by this process failed although a file is there; empty when it did not. */
    static juce::String getProblem (const juce::File& file);
};
} // namespace tessary
