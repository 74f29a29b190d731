#pragma once

#include <juce_core/juce_core.h>

// Settings that belong to the user rather than to a song live in one small XML properties file per section,
// "<app>_<section>.xml" in the folder "Configs" of the application's folder inside the maker's folder.
// The installer creates those files; the plug-in only reads them and updates files that exist.
// Each call opens, uses and closes its file: message, constructing or loader thread, never audio. Writes of one
// process take turns on a lock; reads take none.

/** Read when the file exists but has no such key or cannot be parsed. */
inline constexpr const char* kConfigKeyNotFound = "KeyNotFound";
/** Read when the settings file does not exist (or the path names a folder). */
inline constexpr const char* kConfigFileNotFound = "FileNotFound";

/** The settings file of a section: documents folder, "Quorl Dariv", `appName`, "Configs",
    `appName` + "_" + `section` + ".xml". An empty File when the documents folder is unknown or a name would
    leave that folder. Allocates; never touches the disk. */
juce::File getConfigFile (const juce::String& section, const juce::String& appName);

/** The stored text of `key` (case-sensitive) as a string var, or kConfigKeyNotFound / kConfigFileNotFound.
    Never writes. Allocates. */
juce::var readConfigValue (const juce::String& section, const juce::String& appName, const juce::String& key);

/** Stores `value` under `key` and rewrites the file at once. Only into a settings file that exists and reads
    as settings (an empty file counts); never creates a file or a folder, and leaves a file that does not
    parse untouched. Failures are silent. Allocates. */
void writeConfigValue (const juce::String& section, const juce::String& appName, const juce::String& key,
                       const juce::String& value);

/** True for either sentinel reading. No allocation. */
bool isConfigNotFound (const juce::var& reading);

/** The disk-streaming block size used when "BufSize" is missing, unreadable or not positive. */
inline constexpr int kDefaultBufSize = 8192;
/** The largest block size taken from the settings; larger values are limited to it. */
inline constexpr int kMaxBufSize = 65536;

/** The streaming block size a reading of "BufSize" stands for: its integer value limited to kMaxBufSize, or
    kDefaultBufSize when it is missing or not positive. Never 0. Any thread; allocates. */
int bufSizeFromReading (const juce::var& reading);

/** The streaming block size from section "info" of the product's settings (bufSizeFromReading). */
int readBufSizeSetting();
