#pragma once

// The score document of Guitar Pro 6 to 8 files ("score.gpif"): flat lists of rhythms, tracks, master bars,
// bars, voices, beats and notes that refer to each other by id. The reader parses the document from memory
// (within a size and nesting bound, no document types, so nothing outside the bytes is ever fetched), reads
// the lists, links them into one TabSong and reduces every track to the instrument's four strings.
//
// Bars reach their tracks through each master bar's bar list, so a track with two staves takes only its own
// bars. Ids are looked up in hash maps (the first record of an id wins); an id that points nowhere, or a
// master bar that lists fewer bars than the tracks have staves, makes the document unreadable.

#include "tab/model/TabSong.h"

#include <memory>

namespace KQScoreXml
{
/** Guitar Pro 6 scores (inside GPX containers) and Guitar Pro 7 and 8 scores (inside GP zips) differ in a few
    elements: tracks, whammy bars, bends and trills. */
enum class Flavour
{
    gpx,
    gp
};

/** The deepest element nesting a score document may have; real ones stay below 12. */
constexpr int maxDepth = 64;

/** The largest score document read; real ones stay below a few megabytes. */
constexpr size_t maxScoreBytes = 16 * 1024 * 1024;

/** What the song's measures, beats and notes may occupy, counting every copy the ids ask for: a few ids
    repeated in lists could otherwise multiply a small document into a huge song. The largest real scores
    take a few megabytes; this with the parsed document keeps a load within 256 MB. */
constexpr size_t maxSongBytes = 96 * 1024 * 1024;

/** The most strings a track's tuning may list (the largest instruments these files describe have ten). */
constexpr int maxStrings = 10;

/** The document element of XML text in memory; null, with a reason, for text above the size cap, nested
    deeper than maxDepth, with a document type or entity declarations, not UTF-8, or not well-formed. */
std::unique_ptr<juce::XmlElement> parseBounded (const void* data, size_t size, juce::String& error);

/** Reads a whole score document into `song` (which should be empty). False with a reason when the document
    cannot be read or its lists do not fit together; the song may then be half-built. */
bool readScore (const void* data, size_t size, Flavour flavour, bool bassMode, TabSong& song, juce::String& error);

/** The same, from the parsed document element. */
bool readScore (const juce::XmlElement& root, Flavour flavour, bool bassMode, TabSong& song, juce::String& error);
} // namespace KQScoreXml
