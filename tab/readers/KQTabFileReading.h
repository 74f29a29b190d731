#pragma once

// Reading a tab file into a new song: the reader is chosen by the file's extension and, for Guitar Pro 3 to 5
// files, by the version text of the 31-byte header. Used by the tab player's loading, the tabdump tool, tests
// and benchmarks.

#include "tab/readers/KQGP3Reader.h"

#include <memory>

namespace KQTabFileReading
{
/** Files above this size are refused before they are read. */
constexpr juce::int64 maxFileSize = 64 * 1024 * 1024;

/** The Guitar Pro 3, 4 or 5 reader for a 31-byte header (a length byte, then the version text padded to 30
    bytes), built with the version text that matched; null when the header names no version these read. */
std::unique_ptr<KQGP3Reader> chooseReader (const juce::uint8* header, size_t size, bool bassMode);

/** Guitar Pro 3 to 5 files above this size are refused (real songs are a few hundred kilobytes; the readers'
    record bounds keep what a crafted file builds within 256 MB). */
constexpr size_t maxBinarySize = 4 * 1024 * 1024;

/** Reads a Guitar Pro 3 to 5 file held in memory into `song` (which should be empty). False with a message
    in `error` when the header is unknown or the reader fails; the song is then half-built. */
bool readGuitarPro (const void* data, size_t size, TabSong& song, juce::String& error, bool bassMode = true);

/** Reads a tab file by its extension and header. False with a message naming the file when it cannot be read,
    is not a tab file these read, or is refused by its reader. */
bool readTabFile (const juce::File& file, TabSong& song, juce::String& error, bool bassMode = true);
} // namespace KQTabFileReading
