/*
 * Unpacks a Guitar Pro 6 container and passes its score on to the XML reader. A BCFZ file is first
 * decompressed, bit by bit, into a file system image, while a BCFS file holds that image directly.
 * extractScoreFile then scans the image sector by sector for the entry "score.gpif" and joins its
 * blocks. The bit reader's position lives in members, so setInput must run before any bits are
 * read.
 */
#include "tab/readers/KQGPXReader.h"

#include "tab/readers/KQScoreXmlReader.h"

#include <algorithm>
#include <cstring>

namespace
{
std::uint32_t readLittleEndian32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

// Offsets within an entry's header, counted from the start of its sector. The block list begins at
// the last of them and runs until a zero.
constexpr std::size_t kEntryNameOffset = 4;
constexpr std::size_t kEntryNameMax = 127;
constexpr std::size_t kEntrySizeOffset = 140;
constexpr std::size_t kEntryBlocksOffset = 148;
constexpr std::uint32_t kFileEntryType = 2;
} // namespace

KQGPXReader::KQGPXReader (bool bassModeToUse) noexcept : bassMode (bassModeToUse)
{
}

void KQGPXReader::setInput (const void* data, std::size_t size) noexcept
{
    input = static_cast<const std::uint8_t*> (data);
    inputSize = data != nullptr ? size : 0;
    inputPosition = 0;
    // Position 8 means the current byte is used up, so the first nextBit() fetches a new one.
    bitPosition = 8;
    currentByte = 0;
}

// Gives the bits of each byte from the highest down: A0 yields 1, 0, 1, 0 and so on. Past the end
// of the input it does not fail but repeats the last byte, so a loop over tokens has to ask
// inputEnded() itself.
int KQGPXReader::nextBit() noexcept
{
    if (bitPosition > 7)
    {
        if (inputPosition < inputSize)
            currentByte = input[inputPosition++];
        bitPosition = 0;
    }
    return (currentByte >> (7 - bitPosition++)) & 1;
}

// The first bit read becomes the highest: 1, 0, 1, 1 gives 11.
int KQGPXReader::readBits (int n) noexcept
{
    int result = 0;
    for (int i = 0; i < n; ++i)
        result = (result << 1) | nextBit();
    return result;
}

// The first bit read becomes the lowest: 1, 0, 1, 1 gives 1 + 4 + 8 = 13.
int KQGPXReader::readBitsReversed (int n) noexcept
{
    int result = 0;
    for (int i = 0; i < n; ++i)
        result |= nextBit() << i;
    return result;
}

// Expects inputPosition just after the four-byte mark. The image can come out shorter than
// declared when the input ends early, or a little longer when the last token overshoots, so a
// caller must go by image.size().
bool KQGPXReader::decompressBcfz (std::vector<std::uint8_t>& image, juce::String& error)
{
    if (inputSize - inputPosition < 4)
    {
        error = "the compressed container ends before its length";
        return false;
    }
    const auto expected = readLittleEndian32 (input + inputPosition);
    inputPosition += 4;
    // Real containers unpack to about five times their size; far more than that is a damaged length (or a
    // file made to exhaust memory), refused before any room is made for it.
    const auto plausible = std::max<std::size_t> (1u << 20, (inputSize - inputPosition) * 64);
    // The floor of 1 MiB lets very small files through; beyond it the limit is 64 times the
    // remaining input, so 100000 bytes may declare at most 6400000.
    if (expected > zev::tab::kMaxContainerBytes || expected > plausible)
    {
        error = "the compressed container declares " + juce::String ((juce::int64) expected) + " bytes, more than it may hold";
        return false;
    }

    image.clear();
    // One token adds at most 2^15 - 1 bytes beyond the length.
    image.reserve ((std::size_t) expected + 32768);
    while (image.size() < expected && ! inputEnded())
    {
        // A 1 bit starts a copy of earlier output, a 0 bit a short run of literal bytes.
        if (readBits (1) == 1)
        {
            // The width, 0 to 15, is the bit count of both the offset and the length after it.
            // Width 0 adds nothing.
            const int width = readBits (4);
            if (width == 0)
                continue;
            const auto offset = (std::size_t) readBitsReversed (width);
            const auto length = (std::size_t) readBitsReversed (width);
            // A copy never runs into its own output: offset 3 with length 10 copies only 3 bytes.
            const auto count = std::min (offset, length);
            if (count == 0)
                continue;
            const auto start = image.size();
            if (offset > start)
            {
                error = "the compressed container refers to data before its start";
                return false;
            }
            // count <= offset: the copy reads only bytes that were there when the token started.
            image.resize (start + count);
            // Both addresses are taken after the resize, which may move the buffer.
            std::memcpy (image.data() + start, image.data() + start - offset, count);
        }
        else
        {
            // Two bits give 0 to 3 literal bytes. The count is read lowest bit first but the bytes
            // highest bit first, and they need not start on a byte boundary in the input.
            const int count = readBitsReversed (2);
            for (int i = 0; i < count; ++i)
                image.push_back ((std::uint8_t) readBits (8));
        }
    }
    return true;
}

bool KQGPXReader::extractScoreFile (const std::uint8_t* image, std::size_t size, juce::MemoryBlock& score,
                                    juce::String& error)
{
    using zev::tab::kGpxSectorBytes;
    bool found = false;
    if (image == nullptr || size <= kGpxSectorBytes + 3)
    {
        error = "the container's file system is empty";
        return false;
    }

    // The first sector is not looked at as an entry. The + 3 makes sure the four bytes of the type
    // can be read.
    for (std::size_t p = kGpxSectorBytes; p + 3 < size; p += kGpxSectorBytes)
    {
        if (readLittleEndian32 (image + p) != kFileEntryType)
            continue;
        // An entry whose header runs past the image is the end of what can be read.
        if (p + kEntryBlocksOffset > size)
            break;

        const auto* nameStart = reinterpret_cast<const char*> (image + p + kEntryNameOffset);
        // A name without a NUL counts as 127 characters; the header check above keeps that search
        // inside the image.
        const auto nameLength = (std::size_t) (std::find (nameStart, nameStart + kEntryNameMax, '\0') - nameStart);
        const bool isScore = nameLength == 10 && std::memcmp (nameStart, "score.gpif", 10) == 0;
        const auto fileSize = (std::size_t) readLittleEndian32 (image + p + kEntrySizeOffset);
        // A block list may name one block many times: the size decides what the score can grow to.
        if (isScore && fileSize > KQScoreXml::maxScoreBytes)
        {
            error = "the container's score declares " + juce::String ((juce::int64) fileSize) + " bytes, more than a score may hold";
            return false;
        }

        juce::MemoryBlock content;
        std::size_t lastBlock = 0;
        std::size_t q = p + kEntryBlocksOffset;
        // The list is followed for other files too, though their data is not copied: the scan
        // needs the last block and the end of the list to know where to resume. That is why
        // lastBlock and q are declared outside the loop.
        for (;; q += 4)
        {
            if (q + 4 > size)
            {
                error = "a block list of the container runs past its end";
                return false;
            }
            const auto block = (std::size_t) readLittleEndian32 (image + q);
            if (block == 0)
                break;
            lastBlock = block;
            // Once the score has its declared size, further blocks only move lastBlock.
            if (! isScore || content.getSize() >= fileSize)
                continue;
            const auto offset = block * kGpxSectorBytes;
            // The last block is usually only partly used, so no more is taken than the declared
            // size still lacks.
            const auto wanted = std::min (kGpxSectorBytes, fileSize - content.getSize());
            // The first test keeps size - offset from wrapping around.
            if (offset >= size || size - offset < wanted)
            {
                error = "a block of the score lies outside the container";
                return false;
            }
            content.append (image + offset, wanted);
        }

        if (isScore)
        {
            // With several entries of this name, the last one read wins.
            score = std::move (content);
            found = true;
        }
        // Resume after the entry's data. A list that points backwards never makes the scan go back, and one
        // that runs on into later sectors is not read again as entries there: every byte is scanned once.
        p = std::max ({ p, lastBlock * kGpxSectorBytes, (q / kGpxSectorBytes) * kGpxSectorBytes });
    }

    if (! found)
        error = "the container holds no score";
    return found;
}

bool KQGPXReader::unpackScore (const void* data, std::size_t size, juce::MemoryBlock& score, juce::String& error)
{
    setInput (data, size);
    if (size < 4)
    {
        error = "the file is too short for a container";
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    // Skips the mark, so that decompression starts at the declared length.
    inputPosition = 4;

    if (std::memcmp (bytes, "BCFZ", 4) == 0)
    {
        std::vector<std::uint8_t> image;
        if (! decompressBcfz (image, error))
            return false;
        if (image.size() < 4)
        {
            error = "the compressed container holds no file system";
            return false;
        }
        // The unpacked image begins with a four-byte mark of its own. Block numbers count from
        // behind it, as in the uncompressed form below.
        return extractScoreFile (image.data() + 4, image.size() - 4, score, error);
    }
    if (std::memcmp (bytes, "BCFS", 4) == 0)
        return extractScoreFile (bytes + 4, size - 4, score, error);

    error = "the file is not a Guitar Pro 6 container";
    return false;
}

bool KQGPXReader::unpackScore (juce::InputStream& stream, juce::MemoryBlock& score, juce::String& error)
{
    const auto total = stream.getTotalLength();
    // A stream of unknown length reports a negative total, passes this test and is checked after
    // reading instead.
    if (total > (juce::int64) zev::tab::kMaxContainerBytes)
    {
        error = "the file is larger than a container may be";
        return false;
    }
    juce::MemoryBlock whole;
    // A stream that does not know its length is read up to the cap and one byte more.
    const auto limit = total >= 0 ? (size_t) total : (size_t) zev::tab::kMaxContainerBytes + 1;
    stream.readIntoMemoryBlock (whole, (juce::int64) limit);
    // The one byte beyond the cap shows that a stream of unknown length had more to give; without
    // it, a cut-off file would look complete.
    if (whole.getSize() > zev::tab::kMaxContainerBytes)
    {
        error = "the file is larger than a container may be";
        return false;
    }
    return unpackScore (whole.getData(), whole.getSize(), score, error);
}

bool KQGPXReader::readContainer (juce::InputStream& stream, TabSong& song, juce::String& error)
{
    juce::MemoryBlock score;
    // `song` is not touched unless the score was unpacked, and `error` then keeps the unpacking
    // reason.
    return unpackScore (stream, score, error)
           && KQScoreXml::readScore (score.getData(), score.getSize(), KQScoreXml::Flavour::gpx, bassMode, song, error);
}
