#pragma once

// Guitar Pro 7 and 8 containers: zip archives whose entry "Content/score.gpif" holds the score as XML. Our
// own small zip reader works on the file's bytes in memory, checks every offset, size and count against
// them, and inflates one entry to exactly its declared length, so a damaged archive gives an error and never
// a large allocation or a read outside the file.

#include <juce_core/juce_core.h>

struct TabSong;

namespace zev::tab
{
/** The entry of a GP container that holds the score. */
inline constexpr const char* kGpScoreEntry = "Content/score.gpif";

/** Copies the entry named exactly `name` (the first one of that name) out of the zip archive in `data`.
    Stored and deflated entries are read; an entry above the container cap, an encrypted or otherwise
    compressed one, or one whose data does not inflate to its declared length gives false and a reason. */
bool readZipEntry (const void* data, std::size_t size, const char* name, juce::MemoryBlock& content,
                   juce::String& error);

/** The score document of a GP container file (read whole, within the container cap). */
bool readGpScore (const juce::File& file, juce::MemoryBlock& score, juce::String& error);

/** Reads a GP container file into `song` (which should be empty). False, with a reason in `error`, when the
    archive or its score cannot be read. */
bool loadGpFile (bool bassMode, const juce::File& file, TabSong& song, juce::String& error);
} // namespace zev::tab
