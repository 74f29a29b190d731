#pragma once

// Guitar Pro 6 containers: a 4-byte magic, then a small sector file system ("BCFS") or the same image
// compressed ("BCFZ"). The file "score.gpif" inside holds the score as XML. Everything here works in memory:
// the container is read whole (within a size cap), the image is built in a vector and the score is handed
// back as bytes, so a load writes no temporary file.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace zev::tab
{
/** The largest container file, decompressed image and score document a load accepts. */
constexpr std::uint32_t kMaxContainerBytes = 64u * 1024u * 1024u;
/** Sector size of the container's file system. */
constexpr std::size_t kGpxSectorBytes = 4096;
} // namespace zev::tab

struct TabSong;

class KQGPXReader
{
public:
    /** `bassMode` is handed on to the score reader. Any thread; no allocation. */
    explicit KQGPXReader (bool bassMode) noexcept;

    /** Reads a whole container from the stream into `song` (which should be empty). False, with a reason in
        `error`, when the container or its score cannot be read. */
    bool readContainer (juce::InputStream& stream, TabSong& song, juce::String& error);

    /** The score document of a whole container (magic included). False, with a reason in `error`, for an
        unknown magic, a damaged image or an image without "score.gpif". */
    bool unpackScore (const void* data, std::size_t size, juce::MemoryBlock& score, juce::String& error);

    /** The same, from a stream read whole (at most the size cap). */
    bool unpackScore (juce::InputStream& stream, juce::MemoryBlock& score, juce::String& error);

    //==============================================================================
    // The steps, open for tests. Each works on the input set with setInput.

    /** Makes `data` the input, from its first byte, with no bit taken yet. */
    void setInput (const void* data, std::size_t size) noexcept;

    /** Takes n bits, most significant first (0 for n <= 0). A read past the input's end takes the last byte's
        bits again, as the stream it replaces did. */
    int readBits (int n) noexcept;

    /** Takes n bits, the first one as bit 0. */
    int readBitsReversed (int n) noexcept;

    /** Reads a 32-bit little-endian length, then decodes tokens until the image holds that many bytes or the
        input ends. The image keeps the inner magic. False for a length above the cap or above 64 times the
        compressed data (1 MiB at least), or a back-reference before the image's start. */
    bool decompressBcfz (std::vector<std::uint8_t>& image, juce::String& error);

    /** Scans a file system image (inner magic dropped) for "score.gpif" and copies its content; the last such
        entry wins. False when there is none or its blocks lie outside the image. */
    static bool extractScoreFile (const std::uint8_t* image, std::size_t size, juce::MemoryBlock& score,
                                  juce::String& error);

    bool getBassMode() const noexcept { return bassMode; }

private:
    bool bassMode;
    int bitPosition = 8;
    std::uint8_t currentByte = 0;

    const std::uint8_t* input = nullptr;
    std::size_t inputSize = 0;
    std::size_t inputPosition = 0;

    bool inputEnded() const noexcept { return inputPosition >= inputSize; }
    int nextBit() noexcept;
};
