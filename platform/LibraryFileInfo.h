#pragma once

// A shared library's file version and copyright, read from the file without loading it: no code of the
// library runs and nothing of it is mapped. Our libraries carry the two texts in an ELF note that the build
// writes (plugin/FileInfoNote.cpp): section ".note.quorl.fileinfo", one note of owner "Quorl" and type 1
// whose descriptor is UTF-8 text, one "key=value" a line, for the keys "FileVersion" and "Copyright" (others
// are ignored). Any thread but the audio thread; file I/O; allocates.

#include <juce_core/juce_core.h>

#include <optional>

namespace zev::platform
{
/** The file name extension of a shared library on this system, with its dot. */
inline constexpr const char* kLibraryExtension = ".so";

inline constexpr const char* kLibraryInfoSection = ".note.quorl.fileinfo";
inline constexpr const char* kLibraryInfoOwner = "Quorl";
inline constexpr int kLibraryInfoNoteType = 1;

struct LibraryFileInfo
{
    /** Present when the file carries the key (possibly with an empty value). */
    std::optional<juce::String> fileVersion;
    std::optional<juce::String> copyright;
};

/** Reads the info note of `file`. False, with `error` set, when the file is no regular file, is not an ELF
    file, or has no readable note; a file can be any size, but only its headers, section names and the note
    (each within a small limit) are read. Never blocks on a pipe or device put in the file's place. */
bool readLibraryFileInfo (const juce::File& file, LibraryFileInfo& info, juce::String& error);

/** The same for a file's bytes in memory (for tests and fuzzing). */
bool parseLibraryFileInfo (const void* data, size_t size, LibraryFileInfo& info, juce::String& error);

/** The descriptor text of the note for the two values, as the build writes it. */
juce::String makeLibraryInfoText (const juce::String& fileVersion, const juce::String& copyright);
} // namespace zev::platform
