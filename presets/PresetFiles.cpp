#include "presets/PresetFiles.h"

#include "presets/PresetPaths.h"

#include <cstring>
#include <filesystem>
#include <limits>

namespace zev::presets
{
namespace
{
bool startsWith (const char* p, const char* end, const char* text) noexcept
{
    const auto n = std::strlen (text);
    return (size_t) (end - p) >= n && std::memcmp (p, text, n) == 0;
}

const char* skipPast (const char* p, const char* end, const char* text) noexcept
{
    const auto n = std::strlen (text);
    for (; (size_t) (end - p) >= n; ++p)
        if (std::memcmp (p, text, n) == 0)
            return p + n;
    return end;
}

/** Markup our documents never use (document types, entity declarations) or elements nested deeper than
    `depthLimit` make a text unacceptable. Works on the bytes: every delimiter is ASCII. */
bool isPlainMarkup (const char* p, const char* end, int depthLimit) noexcept
{
    int depth = 0;
    while (p < end)
    {
        if (*p++ != '<')
            continue;
        if (p >= end)
            break;
        if (*p == '/')
        {
            --depth;
            p = skipPast (p, end, ">");
        }
        else if (*p == '?')
            p = skipPast (p, end, "?>");
        else if (startsWith (p, end, "!--"))
            p = skipPast (p, end, "-->");
        else if (startsWith (p, end, "![CDATA["))
            p = skipPast (p, end, "]]>");
        else if (*p == '!')
            return false;
        else
        {
            char quote = 0, previous = 0;
            for (; p < end; ++p)
            {
                const char c = *p;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                previous = c;
            }
            if (p >= end)
                break;
            ++p;
            if (previous != '/' && ++depth > depthLimit)
                return false;
        }
    }
    return true;
}

/** The text of UTF-8 bytes without a byte-order mark; false for bytes that are not such text. */
bool toText (const char* data, size_t size, juce::String& text)
{
    if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max() || std::memchr (data, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
        return false;
    text = juce::String::fromUTF8 (data, (int) size);
    return true;
}

std::unique_ptr<juce::XmlElement> parseChecked (const char* data, size_t size, bool outerOnly)
{
    juce::String text;
    if (! isPlainMarkup (data, data + size, kMaxDocumentDepth) || ! toText (data, size, text))
        return {};
    // A document made from text has no input source, so no entity can pull in another file.
    juce::XmlDocument document (text);
    return document.getDocumentElement (outerOnly);
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), ec) && ! ec;
}

std::unique_ptr<juce::XmlElement> readOuterElement (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    juce::HeapBlock<char> buffer ((size_t) kOuterElementBytes);
    const int read = in.read (buffer.get(), kOuterElementBytes);
    if (read <= 0)
        return {};

    // Ending at the last '>' keeps whole characters and the start tag when it ends within the block.
    size_t size = (size_t) read;
    while (size > 0 && buffer[size - 1] != '>')
        --size;
    return parseChecked (buffer.get(), size, true);
}

std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};
    const auto size = file.getSize();
    if (size <= 0 || size > kMaxDocumentBytes)
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    juce::MemoryBlock data;
    if (in.readIntoMemoryBlock (data, (ssize_t) kMaxDocumentBytes + 1) == 0 || (juce::int64) data.getSize() > kMaxDocumentBytes)
        return {};
    return parseChecked (static_cast<const char*> (data.getData()), data.getSize(), false);
}

std::unique_ptr<juce::XmlElement> parsePresetDocument (const juce::String& text)
{
    const auto size = text.getNumBytesAsUTF8();
    if (size == 0 || (juce::int64) size > kMaxDocumentBytes)
        return {};
    return parseChecked (text.toRawUTF8(), size, false);
}

bool writePresetFile (const juce::XmlElement& document, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (target == juce::File() || target.isDirectory() || ! folder.isDirectory())
        return false;

    // A name of our own that no preset pattern matches, so a scan never lists a half-written file.
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + "-saving", ".tmp", false);
    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            document.writeTo (out, juce::XmlElement::TextFormat());
            out.flush();
            written = out.getStatus().wasOk();
        }
    }
    if (written && temporary.replaceFileIn (target))
        return true;
    temporary.deleteFile();
    return false;
}

int readExistingRating (const juce::File& target)
{
    const auto outer = readOuterElement (target);
    return outer != nullptr ? juce::jmax (0, parseInteger (outer->getStringAttribute ("Rating"))) : 0;
}
} // namespace zev::presets
