#pragma once

// The one reader of XML that comes from outside: host states, settings files, presets, library descriptions,
// tuning files, riff documents, tab scores. Documents are parsed here, not by JUCE's recursive parser: a
// parser with its own bounded stack builds JUCE's tree, and refuses, with a sentence that says why, a document
// too large, not UTF-8, nested too deep, with too many nodes or names, or with a document type. Files are
// opened only when they are regular files, so a pipe or device named like a document never blocks a read.
// Writes go through a temporary file renamed over the target.
// Any thread but the audio thread; file I/O; allocates.

#include <juce_core/juce_core.h>

#include <memory>

namespace zev::platform
{
struct XmlLimits
{
    /** Documents larger than this are refused unread. */
    juce::int64 maxBytes = 32 * 1024 * 1024;
    /** Documents with elements nested deeper than this (and never deeper than 256) are refused: everything
        that walks JUCE's tree recurses. */
    int maxDepth = 64;
    /** Documents with more different tag and attribute names than this are refused: JUCE keeps every name
        in one sorted pool, so each new name costs time in proportion to the names before. */
    int maxAttributeNames = 10000;
    /** Documents with more elements, texts and attributes than this are refused: about 150 bytes each. */
    juce::int64 maxNodes = 1'000'000;
    /** JUCE looks every attribute up in its element's list: the sum over elements of the attributes before
        each one stays below this, so a tag with a million attributes cannot take minutes. */
    juce::int64 maxAttributeWork = 4'000'000;
};

/** A document, or null with a short English sentence that says why there is none. */
struct XmlReading
{
    std::unique_ptr<juce::XmlElement> document;
    juce::String error;

    explicit operator bool() const noexcept { return document != nullptr; }
};

/** An existing regular file (links followed): never a folder, pipe or device. Touches the file system. */
bool isRegularFile (const juce::File& file);

/** Reads a regular file of at most `maxBytes` into `data`; false with `error` set for anything else. The file
    is opened without waiting and checked again once open, so a pipe put in its place cannot block. */
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data, juce::String& error);

/** The text of UTF-8 bytes (a byte-order mark dropped); false for bytes that are not such text or hold a
    zero. JUCE's own conversion trusts its input and can write past its buffer on a broken sequence. */
bool textFromUtf8 (const void* data, size_t size, juce::String& text);

/** A regular file of at most `maxBytes` read as UTF-8 text; false with `error` set otherwise. */
bool readTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& text, juce::String& error);

/** The whole document of a file within `limits`. */
XmlReading readXmlFile (const juce::File& file, const XmlLimits& limits = {});

/** The same checks and parse for bytes in memory (UTF-8, a byte-order mark allowed). */
XmlReading parseXmlBytes (const void* data, size_t size, const XmlLimits& limits = {});

/** The same for text in memory. */
XmlReading parseXmlText (const juce::String& text, const XmlLimits& limits = {});

/** A document kept in JUCE's binary form (`AudioProcessor::copyXmlToBinary`: a magic number, the text's
    length, the UTF-8 text): the length is checked against the data before anything is read, then the text
    passes the checks above. Other binary forms are refused. */
XmlReading parseBinaryXml (const void* data, size_t size, const XmlLimits& limits = {});

/** The outer element of a file with its attributes and no children, read from the file's first
    `maxBytes` only; null when the file is no regular file, is not UTF-8 XML, declares a document type, or
    its start tag does not fit. */
std::unique_ptr<juce::XmlElement> readOuterElement (const juce::File& file, int maxBytes = 64 * 1024);

/** The element as one line of text without a header, as JUCE's single-line format writes it. JUCE's own
    writer follows a null pointer for an element that comes after text and has children of its own, which
    any document read from outside may hold. */
juce::String toSingleLineText (const juce::XmlElement& element);

/** Writes `document` in `format` to a temporary file beside `target`, then renames it over `target`: a
    failed write leaves the old file as it was and no half file. False when the folder does not exist,
    `target` is a folder, or writing fails. Creates no folder. */
bool writeXmlFile (const juce::XmlElement& document, const juce::File& target,
                   const juce::XmlElement::TextFormat& format = {});
} // namespace zev::platform
