#pragma once

// What the host asks of the operating system, in one place: the documents folder its settings live under,
// the per-user application-data folder of its own settings stores, the default plug-in folder, the rules of
// a plug-in folder text and the library file extension, and a library's version and copyright read without
// loading it (an ELF note our build writes, platform/LibraryFileInfo.h). Any thread but audio; allocates.

#include <juce_core/juce_core.h>

#include <optional>

namespace tessary
{
/** The user's documents folder (never created here). */
juce::File getDocumentsFolder();

/** The per-user application-data folder: the user's configuration folder (~/.config). */
juce::File getApplicationDataFolder();

/** The folder plug-ins are installed in when the user has chosen none: ~/.vst, where Linux hosts look for
    VST2 libraries and where our installer puts the plug-in. */
juce::File getDefaultPluginFolder();

/** The file name extension of a plug-in library, with its dot: ".so". */
juce::String getPluginFileExtension();

/** True for a folder text that names a folder independently of the working directory. */
bool isAbsolutePathText (const juce::String& text);

/** Opens an "http://" or "https://" address in the user's web browser; anything else (an empty text, a
    file, a command) is refused. False when nothing was opened. */
bool openInWebBrowser (const juce::String& url);

/** A library's version and copyright as its file says them; each absent when the file does not carry it
    (no note, not a library, unreadable). Never loads the library. */
struct PluginFileProperties
{
    std::optional<juce::String> fileVersion;
    std::optional<juce::String> copyright;
};

PluginFileProperties readPluginFileProperties (const juce::File& file);
} // namespace tessary
