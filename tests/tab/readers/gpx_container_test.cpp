// The GPX container: the bit reader, the decompressor's tokens, the sector file system, and every GPX file
// of the test data against the score an independent decompressor made of it.
#include "tab/model/TabSong.h"
#include "tab/readers/KQGPXReader.h"
#include "tests/support/ResidentMemory.h"
#include "tests/tab/readers/ContainerTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** Writes the container's bit stream: flags, widths and literal bytes most significant bit first; offsets,
    lengths and literal counts least significant bit first. */
struct BitWriter
{
    std::vector<std::uint8_t> bytes;
    // Bits already taken in the last byte. Starting at 8 means that no byte is open, so the first
    // bit appends one.
    int used = 8;

    // Fills each byte from its top bit down. Bits not reached in the last byte stay 0, and a
    // reader can take them for further tokens.
    void bit (int b)
    {
        if (used == 8)
        {
            bytes.push_back (0);
            used = 0;
        }
        if (b != 0)
            bytes.back() |= (std::uint8_t) (0x80 >> used);
        ++used;
    }
    void msbFirst (int value, int n) { for (int i = n - 1; i >= 0; --i) bit ((value >> i) & 1); }
    void lsbFirst (int value, int n) { for (int i = 0; i < n; ++i) bit ((value >> i) & 1); }

    // A token of flag 0, a two-bit count and the bytes themselves. Two bits count to 3 at most: a
    // run of 4 would be announced as 0 with its bytes still following.
    void literals (const std::vector<int>& run)
    {
        bit (0);
        lsbFirst ((int) run.size(), 2);
        for (const int b : run)
            msbFirst (b, 8);
    }
    // A token of flag 1, the width in four bits, then offset and length in that many bits each.
    // The width can be 15 at most, and both numbers must be below 2^width or their high bits are
    // lost.
    void reference (int width, int offset, int length)
    {
        bit (1);
        msbFirst (width, 4);
        lsbFirst (offset, width);
        lsbFirst (length, width);
    }
};

/** A compressed container: magic, declared length, then the token bits. */
std::vector<std::uint8_t> bcfz (std::uint32_t declared, const BitWriter& tokens)
{
    // The declared length is written as given, whatever the tokens produce, so a case can make the
    // two disagree.
    std::vector<std::uint8_t> file = { 'B', 'C', 'F', 'Z' };
    for (int i = 0; i < 4; ++i)
        file.push_back ((std::uint8_t) (declared >> (8 * i)));
    file.insert (file.end(), tokens.bytes.begin(), tokens.bytes.end());
    return file;
}

bool decompress (const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& image, juce::String& error)
{
    KQGPXReader reader (true);
    // Only the magic is skipped here; the declared length is the first thing the decompressor has
    // to read.
    reader.setInput (file.data() + 4, file.size() - 4);
    return reader.decompressBcfz (image, error);
}

std::vector<std::uint8_t> bytesOf (const char* text) { return { text, text + std::strlen (text) }; }
} // namespace

TEST (GpxBits, BitsComeMostSignificantFirstAndCarryAcrossCalls)
{
    const std::uint8_t input[] = { 0xb4, 0x0f }; // 1011 0100 0000 1111
    KQGPXReader reader (true);
    reader.setInput (input, sizeof (input));
    // Reading no bits gives 0 and moves nothing, as the 101 that follows from the very first bit
    // shows.
    EXPECT_EQ (reader.readBits (0), 0);
    EXPECT_EQ (reader.readBits (3), 0b101);
    // Five bits are left of 0xb4, 1 0100, and three come from 0x0f, 000.
    EXPECT_EQ (reader.readBits (8), 0b10100000); // straddles the two bytes
    EXPECT_EQ (reader.readBitsReversed (3), 0b110); // 0, 1, 1 taken as bits 0, 1, 2
    // Past the end the last byte's bits come again: 1, 1, then 0000 1111 from its start.
    EXPECT_EQ (reader.readBits (6), 0b110000);
}

TEST (GpxDecompressor, TokensBuildTheImage)
{
    struct Case
    {
        const char* what;
        std::function<void (BitWriter&)> tokens;
        std::uint32_t declared;
        const char* image;
    };
    // Offsets count back from the end of the image. In the wide case 5 leads to "bcdef", and the
    // length 1029 is cut to those 5 bytes, so 6 + 5 = 11. Taken high bit first, the same 11 bits
    // would give an offset of 1280, far before the start.
    const Case cases[] = {
        { "a literal run of three", [] (BitWriter& w) { w.literals ({ 'a', 'b', 'c' }); }, 3, "abc" },
        { "a run of none appends nothing",
          [] (BitWriter& w) { w.literals ({}); w.literals ({ 'x' }); }, 1, "x" },
        { "a back-reference copies from the image",
          [] (BitWriter& w) { w.literals ({ 'a', 'b', 'c' }); w.reference (4, 3, 3); }, 6, "abcabc" },
        { "a length above the offset copies the offset's bytes only",
          [] (BitWriter& w) { w.literals ({ 'a', 'b' }); w.reference (4, 2, 9); }, 4, "abab" },
        { "width, offset or length 0 append nothing",
          [] (BitWriter& w) { w.literals ({ 'q' }); w.reference (0, 0, 0); w.reference (3, 0, 5);
                              // None of these three empty references may end the stream: the
                              // literal r behind them must still arrive.
                              w.reference (3, 1, 0); w.literals ({ 'r' }); }, 2, "qr" },
        { "a wide reference reads its bits low first",
          [] (BitWriter& w) { w.literals ({ 'a', 'b', 'c' }); w.literals ({ 'd', 'e', 'f' }); w.reference (11, 5, 1029); },
          11, "abcdefbcdef" },
        { "output beyond the declared length stays whole",
          [] (BitWriter& w) { w.literals ({ 'a', 'b', 'c' }); }, 2, "abc" },
        { "nothing more is read once the length is reached",
          [] (BitWriter& w) { w.literals ({ 'a', 'b' }); w.literals ({ 'z' }); }, 2, "ab" },
    };
    for (const auto& c : cases)
    {
        BitWriter w;
        c.tokens (w);
        std::vector<std::uint8_t> image;
        juce::String error;
        ASSERT_TRUE (decompress (bcfz (c.declared, w), image, error)) << c.what << ": " << error;
        EXPECT_EQ (image, bytesOf (c.image)) << c.what;
    }
}

TEST (GpxDecompressor, DamagedStreamsFail)
{
    struct Case
    {
        const char* what;
        std::function<void (BitWriter&)> tokens;
        std::uint32_t declared;
    };
    // The last case is judged against the size of the input: 1048577 bytes are too many for a
    // container of a few bytes, while the 1000 declared further down is accepted.
    const Case cases[] = {
        { "a reference before the start", [] (BitWriter& w) { w.literals ({ 'a' }); w.reference (4, 2, 2); }, 8 },
        { "a reference into an empty image", [] (BitWriter& w) { w.reference (2, 1, 1); }, 8 },
        { "a declared length above the cap", [] (BitWriter& w) { w.literals ({ 'a' }); }, zev::tab::kMaxContainerBytes + 1 },
        { "a declared length no real container unpacks to", [] (BitWriter& w) { w.literals ({ 'a' }); }, (1u << 20) + 1 },
    };
    for (const auto& c : cases)
    {
        BitWriter w;
        c.tokens (w);
        std::vector<std::uint8_t> image;
        juce::String error;
        EXPECT_FALSE (decompress (bcfz (c.declared, w), image, error)) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
    }

    // A stream that ends early stops between tokens with what it has.
    BitWriter w;
    // The run takes 1 + 2 + 24 = 27 bits, which leaves five zero bits in the fourth byte. Those
    // can be read as the start of more tokens, so the checks ask for "abc" at the front and allow
    // one byte after it.
    w.literals ({ 'a', 'b', 'c' });
    std::vector<std::uint8_t> image;
    juce::String error;
    EXPECT_TRUE (decompress (bcfz (1000, w), image, error));
    EXPECT_EQ (std::vector<std::uint8_t> (image.begin(), image.begin() + 3), bytesOf ("abc"));
    EXPECT_LE (image.size(), 4u);
}

//==============================================================================
namespace
{
/** A sector file system image, without its magic, that tests lay out sector by sector. */
struct Image
{
    // Sector 0 exists from the start and stays empty; the tests place their entries from sector 1
    // on.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t> (4096, 0);

    void put32 (size_t at, std::uint32_t v)
    {
        // Writing past the end lengthens the image by just the bytes needed, so it need not end on
        // a sector boundary.
        if (bytes.size() < at + 4)
            bytes.resize (at + 4, 0);
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t) i] = (std::uint8_t) (v >> (8 * i));
    }
    // Makes the image reach at least the end of sector k. It never shortens or clears, so sectors
    // can be laid out in any order.
    void sector (size_t k)
    {
        const size_t wanted = (k + 1) * 4096;
        if (bytes.size() < wanted)
            bytes.insert (bytes.end(), wanted - bytes.size(), std::uint8_t { 0 });
    }
    // An entry's sector holds the number 2, the name from byte 4, the size at 140 and, from 148,
    // the sector numbers of its data, closed by a 0.
    void entry (size_t k, const char* name, std::uint32_t size, const std::vector<std::uint32_t>& blocks)
    {
        sector (k);
        put32 (k * 4096, 2);
        // The name is copied without an end mark and relies on the zeros already there. An entry
        // laid over a filled sector would have a name that runs on into the filling.
        std::memcpy (bytes.data() + k * 4096 + 4, name, std::strlen (name));
        put32 (k * 4096 + 140, size);
        for (size_t i = 0; i < blocks.size(); ++i)
            put32 (k * 4096 + 148 + 4 * i, blocks[i]);
        put32 (k * 4096 + 148 + 4 * blocks.size(), 0);
    }
    void fill (size_t k, char c)
    {
        sector (k);
        std::memset (bytes.data() + k * 4096, c, 4096);
    }
};

// Takes the image without its magic, as Image builds it. The content is handed back on failure
// too, so only the result tells whether it is a score.
bool extract (const Image& image, juce::String& score)
{
    juce::MemoryBlock content;
    juce::String error;
    const bool ok = KQGPXReader::extractScoreFile (image.bytes.data(), image.bytes.size(), content, error);
    score = content.toString();
    return ok;
}
} // namespace

TEST (GpxFileSystem, FindsTheScoreAndCutsItToItsSize)
{
    Image image;
    image.entry (1, "misc.xml", 5000, { 2, 3 }); // skipped with its blocks
    image.fill (2, 'm');
    image.put32 (3 * 4096, 2); // looks like an entry, but lies inside the skipped file's data
    image.fill (4, 's');
    image.fill (5, 't');
    // The entry stands in sector 6, behind its own data in 4 and 5. Its 4100 bytes are all of
    // sector 4 and four bytes of sector 5, so from 4094 on there are two s and four t.
    image.entry (4 + 2, "score.gpif", 4100, { 4, 5 });
    juce::String score;
    ASSERT_TRUE (extract (image, score));
    EXPECT_EQ (score.length(), 4100);
    EXPECT_EQ (score.substring (4094), "sstttt");
}

TEST (GpxFileSystem, ImagesWithoutAReadableScoreFail)
{
    juce::String score;
    {
        Image small;
        // Three bytes of sector 1 are there, one short of the four-byte number that marks an
        // entry.
        small.bytes.resize (4099);
        small.bytes[4096] = 2;
        EXPECT_FALSE (extract (small, score)) << "4099 bytes hold no entry";
    }
    {
        Image image;
        image.fill (2, 'x');
        image.entry (1, "Score.gpif", 10, { 2 });
        EXPECT_FALSE (extract (image, score)) << "names are compared with case";
    }
    {
        Image image;
        // The image ends with sector 1, so block 9 would start far outside it.
        image.entry (1, "score.gpif", 10, { 9 });
        EXPECT_FALSE (extract (image, score)) << "a block beyond the image";
    }
    {
        Image image;
        image.entry (1, "other", 10, { 2 });
        // The list starts at 148, so its one number fills bytes 148 to 151 and the image ends
        // exactly where the closing 0 should be.
        image.bytes.resize (4096 + 152); // the list's end marker is cut off
        EXPECT_FALSE (extract (image, score)) << "a list that runs past the image";
    }
}

TEST (GpxFileSystem, ListsPointingBackwardsEndTheScan)
{
    Image image;
    image.fill (1, 'a');
    image.entry (2, "score.gpif", 3, { 1 });
    // Resuming behind sector 1 would lead to sector 2 and then here again, without end.
    image.entry (3, "other", 1, { 1 }); // back to sector 1: the scan must go on forwards
    image.entry (4, "score.gpif", 2, { 1 });
    juce::String score;
    ASSERT_TRUE (extract (image, score));
    // Both score entries share the data in sector 1, so only the size tells them apart: 3 would
    // give "aaa".
    EXPECT_EQ (score, "aa") << "the last score entry wins";
}

//==============================================================================
TEST (GpxContainer, EveryTestFileUnpacksToTheIndependentDecompressorsScore)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    const auto files = zev::test::gpCorpusFiles ({ ".gpx" });
    ASSERT_FALSE (files.empty()) << "no GPX test files in " << zev::test::gpCorpus().getFullPathName();
    for (const auto& file : files)
    {
        juce::FileInputStream in (file);
        juce::MemoryBlock score, expected;
        juce::String error;
        KQGPXReader reader (true);
        ASSERT_TRUE (reader.unpackScore (in, score, error)) << file.getFileName() << ": " << error;
        // The expected score lies beside its container under the full name with .gpif added, as in
        // song.gpx.gpif. If it is missing the test fails and does not skip.
        ASSERT_TRUE (juce::File (file.getFullPathName() + ".gpif").loadFileAsData (expected));
        EXPECT_TRUE (score == expected) << file.getFileName() << ": " << score.getSize() << " bytes, expected "
                                        << expected.getSize();
    }
}

TEST (GpxContainer, UnknownMagicAndPlainImagesAreTold)
{
    juce::MemoryBlock score;
    juce::String error;
    // One reader serves all three calls, so the two refusals must leave nothing behind that spoils
    // the valid image after them.
    KQGPXReader reader (true);
    EXPECT_FALSE (reader.unpackScore ("BCFX....", 8, score, error));
    EXPECT_FALSE (reader.unpackScore ("BC", 2, score, error));

    Image image;
    image.fill (2, 'p');
    image.entry (1, "score.gpif", 6, { 2 });
    // This magic stands for an image that is not compressed. The image follows directly, with no
    // declared length between, and its sectors are counted from behind the magic.
    std::vector<std::uint8_t> file = { 'B', 'C', 'F', 'S' };
    file.insert (file.end(), image.bytes.begin(), image.bytes.end());
    ASSERT_TRUE (reader.unpackScore (file.data(), file.size(), score, error)) << error;
    EXPECT_EQ (score.toString(), "pppppp");
}

TEST (GpxContainer, MutatedContainersNeverCrashOrOverrun)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    std::vector<juce::MemoryBlock> seeds;
    for (const auto& file : zev::test::gpCorpusFiles ({ ".gpx" }))
        if (file.getSize() < 40000)
        {
            seeds.emplace_back();
            file.loadFileAsData (seeds.back());
        }
    ASSERT_FALSE (seeds.empty());

    std::mt19937 random (20261217);
    int unpacked = 0;
    const int iterations = zev::test::fuzzIterations (1500);
    for (int i = 0; i < iterations; ++i)
    {
        // The copy keeps the seed intact for its next turn, so mutations do not pile up over the
        // run.
        auto bytes = seeds[(size_t) i % seeds.size()];
        zev::test::mutate (bytes, random);
        KQGPXReader reader (true);
        juce::MemoryBlock score;
        juce::String error;
        // Each container must end in one of two ways: a score within the cap, or a refusal with a
        // message.
        if (reader.unpackScore (bytes.getData(), bytes.getSize(), score, error))
        {
            ++unpacked;
            EXPECT_LE (score.getSize(), (size_t) zev::tab::kMaxContainerBytes);
        }
        else
            EXPECT_TRUE (error.isNotEmpty());
    }
    EXPECT_GT (unpacked, 0) << "some mutations leave the score readable";
}

TEST (GpxContainer, TheLargestImageItUnpacksStaysWithin256MBOfResidentMemory)
{
    // A megabyte of container that unpacks to the cap: the inner magic, then back-references doubling it.
    const std::uint32_t cap = zev::tab::kMaxContainerBytes;
    BitWriter w;
    // The inner magic needs two runs because one holds three bytes at most.
    w.literals ({ 'B', 'C', 'F' });
    w.literals ({ 'S' });
    for (std::size_t size = 4; size < cap;)
    {
        // Each reference copies the last n bytes whole, so the image grows 4, 8, 16 and so on to
        // 32768. From there on it gains 32767 a time, the largest number that 15 bits hold.
        const int n = (int) std::min<std::size_t> (size, 32767);
        w.reference (15, n, n);
        size += (std::size_t) n;
    }
    auto file = bcfz (cap, w);
    // Zeros fill the container up to a megabyte behind its eight header bytes. The tokens do not
    // need them, but a small container that declares so large an image would be refused before it
    // unpacks anything.
    file.resize (8 + (1u << 20), 0);

    // Starts as true so that the check for a refusal below cannot pass unless the reader really
    // ran.
    bool read = true;
    juce::String error;
    const double growth = zev::test::peakResidentGrowthMB ([&] {
        // The stream reads the vector in place. A copy made here would count towards the growth,
        // while the vector itself was filled before the measurement began.
        juce::MemoryInputStream in (file.data(), file.size(), false);
        KQGPXReader reader (true);
        TabSong song;
        read = reader.readContainer (in, song, error);
    });
    if (growth < 0.0)
        GTEST_SKIP() << "the peak resident size cannot be measured here (no reset of it, or a sanitizer's own memory)";
    // The image is made of the letters B, C, F and S alone, so no sector in it can begin with the
    // number 2 of an entry.
    EXPECT_FALSE (read) << "an image without a score";
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_LT (growth, 256.0) << error;
    std::cout << "  peak " << juce::String (growth, 1) << " MB above the start (" << error << ")\n";
}
