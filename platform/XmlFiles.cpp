#include "platform/XmlFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev::platform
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

enum class Markup
{
    plain,
    declarations,
    instructions,
    tooDeep,
    tooManyNames
};

bool isXmlSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/** Document types and entity declarations (which our documents never use), nesting deeper than
    `depthLimit` and more than `nameLimit` different attribute names make a text unacceptable. Works on the
    bytes: every delimiter is ASCII. A closing tag never takes the count below zero, so the count is never
    less than the depth JUCE's parser reaches. Processing instructions are taken only before the outer
    element (the XML declaration): inside an element, one followed by text sends JUCE's parser round for
    ever. Allocates only the set of names, which the limit bounds. */
Markup scanMarkup (const char* p, const char* end, int depthLimit, int nameLimit)
{
    int depth = 0;
    bool elementSeen = false;
    std::unordered_set<std::string_view> names;
    while (p < end)
    {
        if (*p++ != '<')
            continue;
        if (p >= end)
            break;
        if (*p == '/')
        {
            depth = depth > 0 ? depth - 1 : 0;
            p = skipPast (p, end, ">");
        }
        else if (*p == '?')
        {
            if (elementSeen)
                return Markup::instructions;
            p = skipPast (p, end, "?>");
        }
        else if (startsWith (p, end, "!--"))
            p = skipPast (p, end, "-->");
        else if (startsWith (p, end, "![CDATA["))
            p = skipPast (p, end, "]]>");
        else if (*p == '!')
            return Markup::declarations;
        else
        {
            elementSeen = true;
            // The element's name, then its attributes: a name is what stands before an "=" outside quotes.
            while (p < end && ! isXmlSpace (*p) && *p != '>' && *p != '/')
                ++p;
            char quote = 0, previous = 0;
            const char* word = nullptr;
            for (; p < end; ++p)
            {
                const char c = *p;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                    continue;
                }
                const bool inWord = ! isXmlSpace (c) && c != '=' && c != '>' && c != '/' && c != '"' && c != '\'';
                if (inWord && word == nullptr)
                    word = p;
                else if (! inWord && word != nullptr)
                {
                    if (c == '=' || isXmlSpace (c))
                    {
                        names.emplace (word, (size_t) (p - word));
                        if ((int) names.size() > nameLimit)
                            return Markup::tooManyNames;
                    }
                    word = nullptr;
                }
                if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                previous = c;
            }
            if (p >= end)
                break;
            ++p;
            if (previous != '/' && ++depth > depthLimit)
                return Markup::tooDeep;
        }
    }
    return Markup::plain;
}

XmlReading refusal (const juce::String& why) { return { nullptr, why }; }

XmlReading parseChecked (const char* data, size_t size, const XmlLimits& limits, bool outerOnly)
{
    if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    if (size == 0)
        return refusal ("the document is empty");
    if ((juce::int64) size > limits.maxBytes || size > (size_t) std::numeric_limits<int>::max())
        return refusal ("the document is larger than " + juce::File::descriptionOfSizeInBytes (limits.maxBytes));
    switch (scanMarkup (data, data + size, limits.maxDepth, limits.maxAttributeNames))
    {
        case Markup::tooManyNames:
            return refusal ("the document uses more than " + juce::String (limits.maxAttributeNames)
                            + " different attribute names");
        case Markup::declarations: return refusal ("the document declares a document type or entities");
        case Markup::instructions: return refusal ("the document holds a processing instruction after its start");
        case Markup::tooDeep:
            return refusal ("the document nests elements deeper than " + juce::String (limits.maxDepth) + " levels");
        case Markup::plain: break;
    }
    juce::String text;
    if (! textFromUtf8 (data, size, text))
        return refusal ("the document is not UTF-8 text");

    // A document made from text has no input source, so no entity can pull in another file.
    juce::XmlDocument parser (text);
    auto document = parser.getDocumentElement (outerOnly);
    if (document == nullptr)
    {
        const auto why = parser.getLastParseError();
        return refusal ("the document is not XML" + (why.isNotEmpty() ? " (" + why + ")" : juce::String()));
    }
    return { std::move (document), {} };
}

/** Opens without blocking on a pipe or device, and refuses anything that is no regular file once open. */
int openRegularFile (const juce::File& file, juce::String& error)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        error = "the file cannot be opened (" + juce::String (std::strerror (errno)) + ")";
        return -1;
    }
    struct stat status {};
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (fd);
        error = "it is not a regular file";
        return -1;
    }
    return fd;
}

/** Reads up to `limit` bytes; -1 on a read error. */
juce::int64 readUpTo (int fd, char* buffer, juce::int64 limit)
{
    juce::int64 total = 0;
    while (total < limit)
    {
        const auto n = ::read (fd, buffer + total, (size_t) (limit - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += n;
    }
    return total;
}
} // namespace

bool textFromUtf8 (const void* data, size_t size, juce::String& text)
{
    text.clear();
    auto* bytes = static_cast<const char*> (data);
    if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }
    if (size == 0)
        return true;
    if (bytes == nullptr || size > (size_t) std::numeric_limits<int>::max() || std::memchr (bytes, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return false;
    text = juce::String::fromUTF8 (bytes, (int) size);
    return true;
}

bool readTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& text, juce::String& error)
{
    juce::MemoryBlock data;
    if (! readRegularFile (file, maxBytes, data, error))
        return false;
    if (textFromUtf8 (data.getData(), data.getSize(), text))
        return true;
    error = "the file is not UTF-8 text";
    return false;
}

bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), ec) && ! ec;
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data, juce::String& error)
{
    data.reset();
    if (file == juce::File())
    {
        error = "no file is named";
        return false;
    }
    if (! isRegularFile (file))
    {
        error = file.exists() ? "it is not a regular file" : "the file does not exist";
        return false;
    }
    const int fd = openRegularFile (file, error);
    if (fd < 0)
        return false;

    struct stat status {};
    ::fstat (fd, &status);
    if ((juce::int64) status.st_size > maxBytes)
    {
        ::close (fd);
        error = "the file is larger than " + juce::File::descriptionOfSizeInBytes (maxBytes);
        return false;
    }
    // One byte more than allowed tells a file that grew since its size was read.
    data.setSize ((size_t) status.st_size + 1);
    const auto read = readUpTo (fd, static_cast<char*> (data.getData()), (juce::int64) data.getSize());
    ::close (fd);
    if (read < 0)
    {
        data.reset();
        error = "the file cannot be read";
        return false;
    }
    if (read > maxBytes || read > (juce::int64) status.st_size)
    {
        data.reset();
        error = "the file changed while it was read";
        return false;
    }
    data.setSize ((size_t) read);
    return true;
}

XmlReading readXmlFile (const juce::File& file, const XmlLimits& limits)
{
    juce::MemoryBlock data;
    juce::String error;
    if (! readRegularFile (file, limits.maxBytes, data, error))
        return refusal (error);
    return parseXmlBytes (data.getData(), data.getSize(), limits);
}

XmlReading parseXmlBytes (const void* data, size_t size, const XmlLimits& limits)
{
    if (data == nullptr)
        return refusal ("the document is empty");
    return parseChecked (static_cast<const char*> (data), size, limits, false);
}

XmlReading parseXmlText (const juce::String& text, const XmlLimits& limits)
{
    return parseChecked (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, false);
}

XmlReading parseBinaryXml (const void* data, size_t size, const XmlLimits& limits)
{
    // copyXmlToBinary: 0x21324356 and the text's length, both little-endian 32-bit, the text, a zero.
    constexpr juce::uint32 kMagic = 0x21324356;
    if (data == nullptr || size < 8)
        return refusal ("the state is too short");
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return refusal ("the state is not in the plug-in's format");
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length > size - 8)
        return refusal ("the state's length field is larger than its data");
    // The writer counts the closing zero in the length.
    size_t textLength = length;
    while (textLength > 0 && bytes[8 + textLength - 1] == 0)
        --textLength;
    return parseChecked (bytes + 8, textLength, limits, false);
}

std::unique_ptr<juce::XmlElement> readOuterElement (const juce::File& file, int maxBytes)
{
    juce::String error;
    const int fd = isRegularFile (file) ? openRegularFile (file, error) : -1;
    if (fd < 0 || maxBytes <= 0)
    {
        if (fd >= 0)
            ::close (fd);
        return {};
    }
    juce::HeapBlock<char> buffer ((size_t) maxBytes);
    const auto read = readUpTo (fd, buffer.get(), maxBytes);
    ::close (fd);
    if (read <= 0)
        return {};

    // Ending at the last '>' keeps whole characters and the start tag when it ends within the block.
    auto size = (size_t) read;
    while (size > 0 && buffer[size - 1] != '>')
        --size;
    return parseChecked (buffer.get(), size, {}, true).document;
}

bool writeXmlFile (const juce::XmlElement& document, const juce::File& target, const juce::XmlElement::TextFormat& format)
{
    const auto folder = target.getParentDirectory();
    if (target == juce::File() || target.isDirectory() || ! folder.isDirectory())
        return false;

    // A hidden name that no document pattern matches, so a folder scan never lists a half-written file.
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + "-saving", ".tmp", false);
    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            document.writeTo (out, format);
            out.flush();
            written = out.getStatus().wasOk();
        }
    }
    if (written && temporary.replaceFileIn (target))
        return true;
    temporary.deleteFile();
    return false;
}
} // namespace zev::platform
