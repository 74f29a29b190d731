/*
 * Reads XML from files, memory, strings and binary plug-in state under fixed limits, and writes it
 * back. The reading paths meet in parseChecked, which vets the raw bytes before BoundedParser
 * turns them into a JUCE tree; a failure comes back as a null document with a reason, except from
 * readOuterElement, which returns just the element or null. File input first passes through a
 * regular-file check and a size-bounded read. Saving goes through a temporary file beside the
 * target, which is replaced only after a complete write.
 */
#include "platform/XmlFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev::platform
{
namespace
{
bool startsWith (const char* p, const char* end, const char* text) noexcept
{
    // The remaining length is compared first, so a prefix cut off by the end of the input is
    // simply no match and nothing past `end` is read.
    const auto n = std::strlen (text);
    return (size_t) (end - p) >= n && std::memcmp (p, text, n) == 0;
}

XmlReading refusal (const juce::String& why) { return { nullptr, why }; }

bool isXmlSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isAsciiNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-'
        || c == '.';
}

/** Appends a code point as UTF-8; false for one no string may hold. */
bool appendCodePoint (std::string& out, juce::uint32 c)
{
    // Refuses zero, values past the last Unicode code point and the surrogate halves. For others
    // the writer's advance gives the byte count: 0xe9 adds the two bytes c3 a9.
    if (c == 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return false;
    char buffer[8] = {};
    juce::CharPointer_UTF8 writer (buffer);
    writer.write ((juce::juce_wchar) c);
    out.append (buffer, (size_t) (writer.getAddress() - buffer));
    return true;
}

/** The one parser of outside XML. It builds JUCE's tree without recursing, with its own stack bounded by the
    depth limit, so no nesting, construct or cut can overflow the stack or send it round for ever: every step
    consumes input. The element count, the names (kept by JUCE in one global pool) and attributes per element
    (JUCE looks each one up in a list) are bounded as they are met, so the tree's size and the time to build
    it stay in proportion to the limits, not to what a file asks for. What it accepts is well-formed XML as
    JUCE writes it: comments and processing instructions between elements and in text, CDATA sections, the
    five named entities and numeric ones, single- or double-quoted attributes; text that is only white space
    is dropped, as JUCE's own parser does. Document types, other declarations, markup inside a tag, unknown
    entities and closing tags that do not match are refused. */
class BoundedParser
{
public:
    // The depth limit is forced into 1 to kDepthCeiling whatever the caller asks. The input and
    // the limits are referred to, not copied, so both must outlive the parser.
    BoundedParser (const char* begin, const char* finish, const XmlLimits& bounds)
        : p (begin), end (finish), limits (bounds), depthLimit (juce::jlimit (1, kDepthCeiling, bounds.maxDepth))
    {
    }

    // Each turn of the main loop gathers one run of text, then handles the one piece of markup
    // that ended it: a closing tag, a CDATA section or a child's start tag. With `outerOnly` it
    // returns right after the root's start tag, so the content is not examined.
    XmlReading parse (bool outerOnly)
    {
        if (! skipProlog())
            return fail();
        if (p >= end || *p != '<')
            return refusal ("the document is not XML (it has no element)");
        ++p;
        auto root = startElement();
        if (root == nullptr)
            return fail();
        if (outerOnly || closedAtOnce)
            return { std::move (root), {} };

        std::vector<Frame> stack;
        stack.push_back ({ std::move (root), {} });
        while (! stack.empty())
        {
            // Starts afresh each turn. Comments do not split a run, so "a<!-- x -->b" gives one
            // text "ab", while "a<![CDATA[b]]>c" gives three text elements.
            std::string text;
            bool textHasContent = false;
            // A run of text, comments and instructions, up to the next element, CDATA section or closing tag.
            while (p < end)
            {
                if (*p == '<')
                {
                    if (startsWith (p, end, "<!--"))
                    {
                        if (! skipComment())
                            return fail();
                        continue;
                    }
                    if (startsWith (p, end, "<?"))
                    {
                        if (! skipInstruction())
                            return fail();
                        continue;
                    }
                    break;
                }
                if (*p == '&')
                {
                    if (! readEntity (text))
                        return fail();
                    // A character written as an entity counts as content even when it is a space:
                    // "&#32;" between two tags is kept, a plain space there is dropped.
                    textHasContent = true;
                    continue;
                }
                const char c = *p++;
                // Line endings in text become a single '\n', whether written as "\r\n" or as '\r'
                // alone. Like other white space they do not make the run count as content.
                if (c == '\r')
                {
                    if (p < end && *p == '\n')
                        ++p;
                    text += '\n';
                    continue;
                }
                textHasContent = textHasContent || ! isXmlSpace (c);
                text += c;
            }
            // Blankness is judged over the whole run, so "  a " keeps its spaces.
            if (textHasContent && ! addText (stack.back(), text))
                return fail();
            if (p >= end)
                return refusal ("the document is not XML (it ends inside the element \"" + stack.back().element->getTagName() + "\")");

            if (startsWith (p, end, "</"))
            {
                p += 2;
                if (! closeElement (*stack.back().element))
                    return fail();
                // The frame is moved out before the pop destroys it; the finished element then
                // goes to its parent's list, or out as the result if it was the root.
                auto done = std::move (stack.back());
                stack.pop_back();
                // Going from last to first keeps document order: for a, b, c it prepends c, then
                // b, then a. Appending would walk JUCE's linked list of children each time, which
                // costs the square of their number. release() passes ownership to the element.
                for (auto i = done.children.size(); i-- > 0;)
                    done.element->prependChildElement (done.children[i].release());
                if (stack.empty())
                    return { std::move (done.element), {} };
                stack.back().children.push_back (std::move (done.element));
            }
            else if (startsWith (p, end, "<![CDATA["))
            {
                // Nine is the length of "<![CDATA[". The content is taken byte for byte: entities
                // are not decoded, line endings not folded, and a section of blanks is kept,
                // unlike blank text.
                p += 9;
                const auto* close = find (p, "]]>");
                if (close == nullptr)
                    return refusal ("the document is not XML (a CDATA section is not closed)");
                std::string cdata (p, (size_t) (close - p));
                p = close + 3;
                if (! addText (stack.back(), cdata))
                    return fail();
            }
            else if (startsWith (p, end, "<!"))
                return refusal ("the document declares a document type or entities");
            else
            {
                ++p;
                // The stack holds the open elements, root included. With a limit of 3 and three
                // elements open, a fourth level is refused before its tag is read, even if it
                // would close at once with "/>".
                if ((int) stack.size() >= depthLimit)
                    return refusal ("the document nests elements deeper than " + juce::String (depthLimit) + " levels");
                auto child = startElement();
                if (child == nullptr)
                    return fail();
                if (closedAtOnce)
                    stack.back().children.push_back (std::move (child));
                else
                    stack.push_back ({ std::move (child), {} });
            }
        }
        return refusal ("the document is not XML");
    }

private:
    // Upper bound on any caller's depth limit. The parser does not recurse, but writeSingleLine
    // and JUCE's deletion of a tree go one call deeper for each level.
    static constexpr int kDepthCeiling = 256;

    // An element whose closing tag has not come yet, with its finished children. They are attached
    // only at the close; until then the frame owns them, so an early return on an error frees
    // everything.
    struct Frame
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    // The read position. It only moves forward and stays at or before `end`; a byte is looked at
    // only after a test against `end`.
    const char* p;
    const char* const end;
    const XmlLimits& limits;
    const int depthLimit;
    // The first error met, empty until then.
    juce::String why;
    // Set by each successful startElement() and valid until the next one, so it must be read
    // directly after the call.
    bool closedAtOnce = false;
    juce::int64 nodes = 0;
    // Running total over the whole document of the attributes already present each time another
    // was added, an estimate of JUCE's lookup cost.
    juce::int64 attributeWork = 0;
    // Views into the input bytes, not copies, so the set is valid only while the input buffer
    // lives.
    std::unordered_set<std::string_view> names;

    XmlReading fail() const { return refusal (why.isNotEmpty() ? why : juce::String ("the document is not XML")); }

    // The first message wins. When readName() fails on the limit of names, startElement() still
    // reports that a tag has no name, but the more exact earlier message stays. Returns false so
    // that callers can return it directly.
    bool setError (const juce::String& text)
    {
        if (why.isEmpty())
            why = text;
        return false;
    }

    bool syntax (const juce::String& text) { return setError ("the document is not XML (" + text + ")"); }

    const char* find (const char* from, const char* text) const noexcept
    {
        const auto n = std::strlen (text);
        // Comparing the bytes left with `n` stops the search where `text` no longer fits. `from`
        // may equal `end`, which finds nothing, but must not lie beyond it.
        for (auto* q = from; (size_t) (end - q) >= n; ++q)
            if (std::memcmp (q, text, n) == 0)
                return q;
        return nullptr;
    }

    void skipSpace() noexcept
    {
        while (p < end && isXmlSpace (*p))
            ++p;
    }

    bool skipComment()
    {
        // The search starts behind the opening four characters, so the dashes of "<!-->" cannot
        // serve as its own end.
        const auto* close = find (p + 4, "-->");
        if (close == nullptr)
            return syntax ("a comment is not closed");
        p = close + 3;
        return true;
    }

    bool skipInstruction()
    {
        const auto* close = find (p + 2, "?>");
        if (close == nullptr)
            return syntax ("a processing instruction is not closed");
        p = close + 2;
        return true;
    }

    /** White space, the XML declaration, comments and instructions before the outer element. */
    bool skipProlog()
    {
        // The order of the tests matters: "<!--" also begins with "<!", so comments must be
        // recognised before declarations are refused. The main loop in parse() tests CDATA
        // sections before "<!" for the same reason.
        for (;;)
        {
            skipSpace();
            if (startsWith (p, end, "<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (startsWith (p, end, "<?"))
            {
                if (! skipInstruction())
                    return false;
            }
            else if (startsWith (p, end, "<!"))
                return setError ("the document declares a document type or entities");
            else
                return true;
        }
    }

    bool countNode()
    {
        // Exactly maxNodes are allowed; the next one fails. Elements, text pieces and attributes
        // share this one count.
        if (++nodes > limits.maxNodes)
            return setError ("the document holds more than " + juce::String (limits.maxNodes) + " elements, texts and attributes");
        return true;
    }

    /** A name at `p`, checked as JUCE checks the names it is given; empty when there is none. */
    juce::String readName()
    {
        const auto* start = p;
        // Bytes from 0x80 up are parts of multi-byte characters. They are taken in whole here and
        // left for isValidXmlName() to judge. A space, '=', '/' or '>' ends the name.
        while (p < end && (isAsciiNameChar (*p) || (juce::uint8) *p >= 0x80))
            ++p;
        if (p == start)
            return {};
        const std::string_view bytes (start, (size_t) (p - start));
        // Tags and attributes share one set, and a name counts once however often it is used. With
        // a limit of 100, the 101st different name is refused before a juce::String is made from
        // it.
        if (names.find (bytes) == names.end())
        {
            names.insert (bytes);
            if ((int) names.size() > limits.maxAttributeNames)
            {
                setError ("the document uses more than " + juce::String (limits.maxAttributeNames) + " different tag and attribute names");
                return {};
            }
        }
        auto name = juce::String::fromUTF8 (start, (int) (p - start));
        if (! juce::XmlElement::isValidXmlName (name))
        {
            syntax ("a name is not valid XML");
            return {};
        }
        return name;
    }

    /** An entity at `p` (the ampersand), appended to `out` as UTF-8. */
    bool readEntity (std::string& out)
    {
        // Looks at no more than 16 bytes, ampersand included, so a stray '&' cannot start a scan
        // through the rest of the document. In "&amp;" the semicolon is at offset 4, which leaves
        // the three characters "amp".
        const auto* semicolon = static_cast<const char*> (std::memchr (p, ';', (size_t) juce::jmin<std::ptrdiff_t> (end - p, 16)));
        if (semicolon == nullptr)
            return syntax ("an ampersand starts no entity");
        const std::string_view name (p + 1, (size_t) (semicolon - p - 1));
        p = semicolon + 1;
        // Letter case is ignored, so "&AMP;" reads like "&amp;".
        auto is = [&name] (const char* text) { return juce::String (text).equalsIgnoreCase (juce::String (name.data(), name.size())); };
        if (is ("amp")) out += '&';
        else if (is ("quot")) out += '"';
        else if (is ("apos")) out += '\'';
        else if (is ("lt")) out += '<';
        else if (is ("gt")) out += '>';
        else if (name.size() >= 2 && name[0] == '#')
        {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const auto digits = name.substr (hex ? 2 : 1);
            // Eight digits cannot overflow 32 bits, since ffffffff just fits and 99999999 is
            // smaller. The sum below therefore cannot wrap round into a valid character, and
            // appendCodePoint() judges the true value.
            if (digits.empty() || digits.size() > 8)
                return syntax ("a character reference is not a character");
            juce::uint32 code = 0;
            for (const char c : digits)
            {
                const int v = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c) : (c >= '0' && c <= '9' ? c - '0' : -1);
                if (v < 0)
                    return syntax ("a character reference is not a character");
                // "&#x41;" gives 4, then 4 * 16 + 1 = 65; "&#65;" gives 6, then 6 * 10 + 5 = 65.
                // Both add "A".
                code = code * (hex ? 16u : 10u) + (juce::uint32) v;
            }
            if (! appendCodePoint (out, code))
                return syntax ("a character reference is not a character");
        }
        else
            return syntax ("an entity is not one of the five XML defines");
        return true;
    }

    /** The rest of a start tag after its '<': the element with its attributes; `closedAtOnce` tells "/>". */
    std::unique_ptr<juce::XmlElement> startElement()
    {
        // On entry `p` is just after the '<', on success just after the '>'. A null return always
        // comes with an error set, here or in the helper that failed.
        const auto tag = readName();
        if (tag.isEmpty())
        {
            syntax ("a tag has no name");
            return {};
        }
        if (! countNode())
            return {};
        auto element = std::make_unique<juce::XmlElement> (tag);
        juce::int64 attributes = 0;
        // A repeat is found here, not by JUCE's lookup, which compares whole strings down the list.
        std::unordered_set<juce::String> seen;
        // Each turn either ends the tag or reads one whole attribute: name, '=', quoted value.
        for (;;)
        {
            skipSpace();
            if (p >= end)
            {
                syntax ("it ends inside the tag \"" + tag + "\"");
                return {};
            }
            if (*p == '>')
            {
                ++p;
                closedAtOnce = false;
                return element;
            }
            if (startsWith (p, end, "/>"))
            {
                p += 2;
                closedAtOnce = true;
                return element;
            }
            if (*p == '<')
            {
                syntax ("the tag \"" + tag + "\" holds markup");
                return {};
            }
            const auto name = readName();
            // A '/' not followed at once by '>' ends here too, as in "<a / >", because it cannot
            // start a name.
            if (name.isEmpty())
            {
                syntax ("the tag \"" + tag + "\" holds a character that starts no attribute");
                return {};
            }
            skipSpace();
            if (p >= end || *p != '=')
            {
                syntax ("the attribute \"" + name + "\" has no value");
                return {};
            }
            ++p;
            skipSpace();
            if (p >= end || (*p != '"' && *p != '\''))
            {
                syntax ("the attribute \"" + name + "\" has no quoted value");
                return {};
            }
            // The value ends at the same kind of quote that opened it, so the other kind may stand
            // inside it.
            const char quote = *p++;
            std::string value;
            for (;;)
            {
                if (p >= end)
                {
                    syntax ("the value of the attribute \"" + name + "\" is not closed");
                    return {};
                }
                if (*p == quote)
                {
                    ++p;
                    break;
                }
                if (*p == '&')
                {
                    if (! readEntity (value))
                        return {};
                    continue;
                }
                // Bytes are copied as they stand, line breaks included; unlike in text, "\r\n" is
                // not folded.
                value += *p++;
            }
            // JUCE looks every new attribute up in the element's list, so many on one element cost their square.
            attributeWork += attributes++;
            // The attributes of one element add 0, 1, 2, 3 and so on, so four cost 6 and a fifth
            // raises the total to 10. With a limit of 6 the fifth is refused, and the message says
            // "more than 4". If countNode() failed, its own message stands.
            if (! countNode() || attributeWork > limits.maxAttributeWork)
            {
                setError ("the tag \"" + tag + "\" holds more than " + juce::String (attributes - 1) + " attributes");
                return {};
            }
            // Comes after the limits, so they bound this set as well.
            if (! seen.insert (name).second)
            {
                syntax ("the tag \"" + tag + "\" repeats the attribute \"" + name + "\"");
                return {};
            }
            element->setAttribute (juce::Identifier (name), juce::String::fromUTF8 (value.data(), (int) value.size()));
        }
    }

    /** The rest of a closing tag after its "</", which must name `element`. */
    bool closeElement (const juce::XmlElement& element)
    {
        // Scans the name without readName(), so it is not entered in `names`: a closing tag can
        // only match a name its start tag already counted.
        const auto* start = p;
        while (p < end && (isAsciiNameChar (*p) || (juce::uint8) *p >= 0x80))
            ++p;
        const auto name = juce::String::fromUTF8 (start, (int) (p - start));
        skipSpace();
        if (p >= end || *p != '>')
            return syntax ("a closing tag is not closed");
        ++p;
        if (name != element.getTagName())
            return syntax ("the closing tag \"" + name + "\" does not match \"" + element.getTagName() + "\"");
        return true;
    }

    bool addText (Frame& frame, const std::string& text)
    {
        // Each piece counts as a node before it is stored, so many small texts run into the same
        // limit as many elements. The new element is owned by the frame and takes its place among
        // the children in document order.
        if (! countNode())
            return false;
        frame.children.emplace_back (juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), (int) text.size())));
        return true;
    }
};

// The gate to the parser for every source. It strips a UTF-8 byte order mark, then checks
// emptiness, size and encoding in that order, so the costly scans run only on input of permitted
// size.
XmlReading parseChecked (const char* data, size_t size, const XmlLimits& limits, bool outerOnly)
{
    if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    if (size == 0)
        return refusal ("the document is empty");
    // The second bound is needed because JUCE's UTF-8 functions take lengths as int.
    if ((juce::int64) size > limits.maxBytes || size > (size_t) std::numeric_limits<int>::max())
        return refusal ("the document is larger than " + juce::File::descriptionOfSizeInBytes (limits.maxBytes));
    // JUCE's conversions trust their input; every name and value below is cut from text checked here.
    if (std::memchr (data, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
        return refusal ("the document is not UTF-8 text");
    return BoundedParser (data, data + size, limits).parse (outerOnly);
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
    // Asks the open descriptor, not the path, so the answer holds for the file that will be read
    // even if the path was replaced meanwhile. On success the caller must close the descriptor.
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
        // One read may return less than asked, so the loop goes on until the limit or the end of
        // the file. A signal that interrupts it before any byte arrives leads to a retry, not a
        // failure.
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
    // Cleared first, so a false return leaves `text` empty. No bytes, or a byte order mark alone,
    // count as valid empty text.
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
    // When the read fails, `error` comes from readRegularFile() and `text` keeps its old content.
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
    // Links are followed, so a link to a regular file passes. With `ec` a failed lookup gives
    // false instead of an exception.
    return std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), ec) && ! ec;
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data, juce::String& error)
{
    // Emptied first and again on the later failures, so a false return leaves no partial content
    // in `data`.
    data.reset();
    if (file == juce::File())
    {
        error = "no file is named";
        return false;
    }
    // Tested by path before opening, since opening a device can already have effects.
    // openRegularFile() repeats the test on the descriptor, because the path may change in
    // between.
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
    // Tested before the buffer is allocated, so an oversized file costs no memory.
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
    // For a stated size of 100 the buffer holds 101 bytes: reading 100 is normal, reading 101
    // shows that the file grew.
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
    // An empty block may come with a null pointer, and parseChecked() expects a valid one.
    if (data == nullptr)
        return refusal ("the document is empty");
    return parseChecked (static_cast<const char*> (data), size, limits, false);
}

XmlReading parseXmlText (const juce::String& text, const XmlLimits& limits)
{
    // The bytes belong to `text`, which outlives the parse, as the parser's views into its input
    // require. The count leaves out the closing zero.
    return parseChecked (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, false);
}

XmlReading parseBinaryXml (const void* data, size_t size, const XmlLimits& limits)
{
    // copyXmlToBinary: 0x21324356 and the text's length, both little-endian 32-bit, the text, a zero.
    constexpr juce::uint32 kMagic = 0x21324356;
    // The header is eight bytes; this test also keeps `size - 8` below from wrapping round.
    if (data == nullptr || size < 8)
        return refusal ("the state is too short");
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return refusal ("the state is not in the plug-in's format");
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    // Comparing with `size - 8` avoids the addition `length + 8`, which could overflow where
    // size_t has 32 bits. A state of 30 bytes may claim at most 22 bytes of text; unclaimed bytes
    // after it are ignored.
    if (length > size - 8)
        return refusal ("the state's length field is larger than its data");
    // The writer counts the closing zero in the length.
    size_t textLength = length;
    // Trimming is needed because parseChecked() refuses any zero byte. The text "<a/>" is stored
    // with length 5 and parsed with length 4.
    while (textLength > 0 && bytes[8 + textLength - 1] == 0)
        --textLength;
    return parseChecked (bytes + 8, textLength, limits, false);
}

// Reads only the first `maxBytes` of the file and parses the root's start tag from them, for a
// cheap look at a large document. The result has attributes but no children, and any failure gives
// null without a reason.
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
    // A block ending in `<a b="1"><c d="x` is cut back to `<a b="1">`. A character split at the
    // block's end would otherwise make the UTF-8 check refuse all of it. With no '>' at all the
    // size becomes 0, which is refused as empty.
    while (size > 0 && buffer[size - 1] != '>')
        --size;
    return parseChecked (buffer.get(), size, {}, true).document;
}

namespace
{
// The list leaves out '&', '<', '>' and the double quote, which need escaping. The test for zero
// is needed because strchr also finds the string's own terminator.
bool isPlainXmlChar (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr && c != 0);
}

// The output is pure ASCII: other characters become decimal references, so 0xe9 is written as
// "&#233;". Line breaks stay as they are in text but become "&#10;" or "&#13;" in attributes,
// where XML readers may turn a raw one into a space.
void writeEscaped (juce::MemoryOutputStream& out, const juce::String& text, bool inAttribute)
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        if (isPlainXmlChar (c))
            out << (char) c;
        else if (c == '&') out << "&amp;";
        else if (c == '"') out << "&quot;";
        else if (c == '>') out << "&gt;";
        else if (c == '<') out << "&lt;";
        else if ((c == '\n' || c == '\r') && ! inAttribute) out << (char) c;
        else out << "&#" << (int) c << ';';
    }
}

// Calls itself for each child, one call deeper per level. No white space is added between tags, so
// layout cannot mix with the text.
void writeSingleLine (juce::MemoryOutputStream& out, const juce::XmlElement& e)
{
    if (e.isTextElement())
    {
        writeEscaped (out, e.getText(), false);
        return;
    }
    out << '<' << e.getTagName();
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        out << ' ' << e.getAttributeName (i) << "=\"";
        writeEscaped (out, e.getAttributeValue (i), true);
        out << '"';
    }
    if (e.getFirstChildElement() == nullptr)
    {
        out << "/>";
        return;
    }
    out << '>';
    for (const auto* child : e.getChildIterator())
        writeSingleLine (out, *child);
    out << "</" << e.getTagName() << '>';
}
} // namespace

juce::String toSingleLineText (const juce::XmlElement& element)
{
    // Only the layout is on one line; line breaks inside text elements still appear in the result.
    juce::MemoryOutputStream out;
    writeSingleLine (out, element);
    return out.toUTF8();
}

// The target is touched only after the whole document was written without error, so a failed save
// leaves the previous file in place. The folder must exist already; it is not created here.
bool writeXmlFile (const juce::XmlElement& document, const juce::File& target, const juce::XmlElement::TextFormat& format)
{
    const auto folder = target.getParentDirectory();
    if (target == juce::File() || target.isDirectory() || ! folder.isDirectory())
        return false;

    // A hidden name that no document pattern matches, so a folder scan never lists a half-written file.
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + "-saving", ".tmp", false);
    bool written = false;
    {
        // The inner block closes the stream before the file is moved over the target.
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            document.writeTo (out, format);
            out.flush();
            // Read after flush(), because an error in writing buffered data shows only then.
            written = out.getStatus().wasOk();
        }
    }
    if (written && temporary.replaceFileIn (target))
        return true;
    // Reached after a failed write and after a failed replacement, so neither leaves the temporary
    // file behind.
    temporary.deleteFile();
    return false;
}
} // namespace zev::platform
