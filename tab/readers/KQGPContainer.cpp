/*
 * Finds one named entry in a zip archive held in memory and unpacks it, then hands the score entry
 * of a container file to the XML reader. The path runs backwards through the archive: the end
 * record gives the directory, the directory record gives the sizes and the local header, and the
 * local header gives the start of the data. Each offset is compared with the bytes available
 * before it is followed. Failures return false with a reason in `error` and throw nothing of their
 * own.
 */
#include "tab/readers/KQGPContainer.h"

#include "tab/readers/KQGPXReader.h"
#include "tab/readers/KQScoreXmlReader.h"

#include <cstdint>
#include <cstring>

namespace zev::tab
{
namespace
{
// Numbers are put together byte by byte, since zip fields fall on odd addresses and the result
// must not depend on the machine's byte order.
std::uint32_t le16 (const std::uint8_t* p) noexcept { return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8); }
std::uint32_t le32 (const std::uint8_t* p) noexcept { return le16 (p) | (le16 (p + 2) << 16); }

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// These are the sizes of the fixed parts only; names, extra fields and comments of varying length
// follow them.
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
constexpr std::size_t kMaxCommentBytes = 0xffff;

// Returning false from here lets a caller set the reason and leave in one statement.
bool fail (juce::String& error, const char* reason)
{
    error = reason;
    return false;
}

/** The offset of the end record: the last signature that leaves room for the record within the comment's
    reach of the end. */
bool findEndRecord (const std::uint8_t* bytes, std::size_t size, std::size_t& at) noexcept
{
    if (size < kEndBytes)
        return false;
    // The comment after the record has at most 65535 bytes, so nothing lower needs a look. For a
    // file of 100000 bytes the search stops at 100000 - 22 - 65535 = 34443.
    const std::size_t lowest = size - kEndBytes > kMaxCommentBytes ? size - kEndBytes - kMaxCommentBytes : 0;
    // The test comes before the decrement, so p starts one too high and `lowest` itself is still
    // tried. This form also ends properly at 0, where an unsigned p >= 0 would hold forever.
    for (std::size_t p = size - kEndBytes + 1; p-- > lowest;)
        if (le32 (bytes + p) == kEndSignature)
        {
            at = p;
            return true;
        }
    return false;
}

bool inflateEntry (const std::uint8_t* packed, std::size_t packedSize, std::size_t expected,
                   juce::MemoryBlock& content, juce::String& error)
{
    // The inflater deletes this stream, so it must not be deleted here. The stream reads `packed`
    // in place without a copy.
    auto* source = new juce::MemoryInputStream (packed, packedSize, false);
    // Zip entries hold raw deflate data without a zlib header, which the format argument has to
    // say.
    juce::GZIPDecompressorInputStream inflater (source, true, juce::GZIPDecompressorInputStream::deflateFormat);
    // The room grows with what really comes out, never ahead of it by more than a step.
    content.reset();
    std::size_t got = 0;
    // One byte more than declared tells an entry that inflates to more than it says.
    while (got < expected + 1)
    {
        const auto chunk = std::min<std::size_t> (expected + 1 - got, 1 << 20);
        content.setSize (got + chunk, false);
        const int n = inflater.read (static_cast<char*> (content.getData()) + got, (int) chunk);
        if (n <= 0)
            break;
        got += (std::size_t) n;
    }
    // Both directions are refused: for a declared 10 bytes the loop asks for up to 11, and getting
    // 9 or 11 fails alike.
    if (got != expected)
    {
        content.reset();
        return fail (error, "a zip entry does not inflate to its declared size");
    }
    // Drops the room made for the extra byte.
    content.setSize (expected);
    return true;
}
} // namespace

bool readZipEntry (const void* data, std::size_t size, const char* name, juce::MemoryBlock& content,
                   juce::String& error)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::size_t end = 0;
    if (bytes == nullptr || ! findEndRecord (bytes, size, end))
        return fail (error, "the file is not a zip archive");

    const auto entries = le16 (bytes + end + 10);
    const auto directorySize = (std::size_t) le32 (bytes + end + 12);
    const auto directoryStart = (std::size_t) le32 (bytes + end + 16);
    // Written as a subtraction so that a large start and size cannot wrap around in a sum. The
    // first test makes sure the subtraction does not wrap either.
    if (directoryStart > end || directorySize > end - directoryStart)
        return fail (error, "the zip archive's directory lies outside the file");

    const auto nameLength = std::strlen (name);
    std::size_t p = directoryStart;
    const std::size_t directoryEnd = directoryStart + directorySize;
    for (std::uint32_t i = 0; i < entries; ++i)
    {
        // p moves only after a whole record was seen to fit, so it never passes directoryEnd and
        // the difference cannot wrap.
        if (directoryEnd - p < kCentralBytes || le32 (bytes + p) != kCentralSignature)
            return fail (error, "the zip archive's directory is damaged");
        const auto* header = bytes + p;
        const auto entryNameLength = (std::size_t) le16 (header + 28);
        const auto recordLength = kCentralBytes + entryNameLength + le16 (header + 30) + le16 (header + 32);
        if (directoryEnd - p < recordLength)
            return fail (error, "the zip archive's directory is damaged");
        // Moves on before the name is compared, so that `continue` lands on the next record;
        // `header` still points at this one.
        p += recordLength;

        if (entryNameLength != nameLength || std::memcmp (header + kCentralBytes, name, nameLength) != 0)
            continue;

        const auto flags = le16 (header + 8);
        const auto method = le16 (header + 10);
        // Sizes come from the directory, because the local header may hold zeros when an archive
        // was written as a stream.
        const auto packedSize = (std::size_t) le32 (header + 20);
        const auto fullSize = (std::size_t) le32 (header + 24);
        const auto localStart = (std::size_t) le32 (header + 42);
        if ((flags & 1) != 0)
            return fail (error, "the zip entry is encrypted");
        if (fullSize > kMaxContainerBytes || (nameLength == std::strlen (kGpScoreEntry) && std::strcmp (name, kGpScoreEntry) == 0
                                               && fullSize > KQScoreXml::maxScoreBytes))
            return fail (error, "the zip entry is larger than a score may be");
        if (localStart > size || size - localStart < kLocalBytes || le32 (bytes + localStart) != kLocalSignature)
            return fail (error, "the zip entry's header lies outside the file");
        // The local header has its own name and extra lengths, and the extra field can differ from
        // the directory's, so the data start must be worked out from here.
        const auto dataStart = localStart + kLocalBytes + le16 (bytes + localStart + 26) + le16 (bytes + localStart + 28);
        if (dataStart > size || size - dataStart < packedSize)
            return fail (error, "the zip entry's data lies outside the file");

        if (method == 0)
        {
            // Stored data is copied as it is, so both sizes must agree; only packedSize was
            // checked against the file, and fullSize is what gets copied.
            if (packedSize != fullSize)
                return fail (error, "a stored zip entry's sizes differ");
            content.replaceAll (bytes + dataStart, fullSize);
            return true;
        }
        // Deflate packs at most about 1032 bytes into one: a larger claim is a damaged entry, refused before
        // any room is made for it.
        if (method == 8 && fullSize / 1032 > packedSize + 1)
            return fail (error, "a zip entry claims more than its data can hold");
        if (method == 8)
            return inflateEntry (bytes + dataStart, packedSize, fullSize, content, error);
        return fail (error, "the zip entry uses a compression this reader does not know");
    }
    error = juce::String ("the zip archive has no entry ") + name;
    return false;
}

bool readGpScore (const juce::File& file, juce::MemoryBlock& score, juce::String& error)
{
    const auto length = file.getSize();
    if (! file.existsAsFile() || length <= 0)
        return fail (error, "the file cannot be read");
    if (length > (juce::int64) kMaxContainerBytes)
        return fail (error, "the file is larger than a container may be");
    juce::MemoryBlock whole;
    // The size is tested again after loading, since the file may have grown since getSize().
    if (! file.loadFileAsData (whole) || whole.getSize() > kMaxContainerBytes)
        return fail (error, "the file cannot be read");
    return readZipEntry (whole.getData(), whole.getSize(), kGpScoreEntry, score, error);
}

bool loadGpFile (bool bassMode, const juce::File& file, TabSong& song, juce::String& error)
{
    juce::MemoryBlock score;
    // The XML reader runs only when the entry was unpacked, so `error` keeps the reason of the
    // first step that failed.
    return readGpScore (file, score, error)
           && KQScoreXml::readScore (score.getData(), score.getSize(), KQScoreXml::Flavour::gp, bassMode, song, error);
}
} // namespace zev::tab
