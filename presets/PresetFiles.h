#pragma once

// Reading and writing preset documents: the limits of preset files over the plug-in's one bounded XML
// reader and its writer (platform/XmlFiles).
// Message thread (or a tool's main thread); file I/O; allocate.

#include "platform/XmlFiles.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace zev::presets
{
/** How much of a file's start the outer element must fit in. */
inline constexpr int kOuterElementBytes = 64 * 1024;
/** Whole preset documents larger than this are refused unread. */
inline constexpr juce::int64 kMaxDocumentBytes = 32 * 1024 * 1024;
/** Documents nested deeper than this are refused before they are parsed. */
inline constexpr int kMaxDocumentDepth = 64;

/** An existing regular file (links followed): never a folder, pipe or device, which a read could wait on
    for ever. */
using zev::platform::isRegularFile;

/** The outer element of an XML file with its attributes and no children, read from the file's first
    kOuterElementBytes; null when the file is no regular file, cannot be opened, is not UTF-8 XML, has a
    document type declaration, or its outer element's start tag does not fit. */
inline std::unique_ptr<juce::XmlElement> readOuterElement (const juce::File& file)
{
    return zev::platform::readOuterElement (file, kOuterElementBytes);
}

/** The whole document of a preset file; null when it is missing or no regular file, larger than kMaxDocumentBytes, not UTF-8,
    has a document type declaration, nests deeper than kMaxDocumentDepth or does not parse. No external
    file is ever read on the document's behalf. */
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file);

/** The same checks and parse for a document already in memory. */
std::unique_ptr<juce::XmlElement> parsePresetDocument (const juce::String& text);

/** Writes `document` as XML text (UTF-8 declaration, CRLF line ends, lines wrapped at 60) to a temporary
    file beside `target`, then renames it over `target`: a failed write leaves the old file as it was and
    no half file. False when the folder does not exist, `target` is a folder, or writing fails. Creates no
    folder. */
bool writePresetFile (const juce::XmlElement& document, const juce::File& target);

/** The "Rating" of an existing preset file as a whole number of at least 0; 0 when there is no such file
    or it cannot be read. Saving over a preset keeps this so that its stars are kept. */
int readExistingRating (const juce::File& target);
} // namespace zev::presets
