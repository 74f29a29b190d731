// The GP container: our zip reader against archives JUCE writes, damaged archives, and every GP file of the
// test data.
#include "tab/readers/KQGPContainer.h"
#include "tab/readers/KQGPXReader.h"
#include "tests/tab/readers/ContainerTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Builds an archive in memory with JUCE's own writer, entries in the order given and names
// repeated if asked. Level 0 stores the data and higher levels deflate it. The fixed time keeps
// the clock out of the bytes.
juce::MemoryBlock makeZip (const std::vector<std::pair<juce::String, juce::String>>& entries, int level = 9)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, text] : entries)
    {
        // The builder reads its entries only in writeToStream, after this block is gone, so the
        // stream is told to keep its own copy. The builder owns and deletes the stream.
        juce::MemoryBlock content (text.toRawUTF8(), text.getNumBytesAsUTF8());
        builder.addEntry (new juce::MemoryInputStream (content, true), level, name, juce::Time (2026, 0, 1, 0, 0));
    }
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** The offset of the central directory record of entry `index` (found by its signature). */
size_t centralRecord (const juce::MemoryBlock& zip, int index)
{
    const auto* b = static_cast<const std::uint8_t*> (zip.getData());
    // `index--` runs only once all four signature bytes match, so it counts records and not
    // positions.
    for (size_t p = 0; p + 4 <= zip.getSize(); ++p)
        if (b[p] == 0x50 && b[p + 1] == 0x4b && b[p + 2] == 1 && b[p + 3] == 2 && index-- == 0)
            return p;
    // 0 can stand for "not found" because an archive with entries begins with a local header,
    // never with its directory.
    return 0;
}

// Overwrites four bytes in place, low byte first as zip stores its numbers. The block does not
// grow, so all four must already lie inside it.
void put32 (juce::MemoryBlock& zip, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        zip[at + (size_t) i] = (char) (v >> (8 * i));
}

bool read (const juce::MemoryBlock& zip, juce::String& text, juce::String& error)
{
    juce::MemoryBlock content;
    const bool ok = zev::tab::readZipEntry (zip.getData(), zip.getSize(), zev::tab::kGpScoreEntry, content, error);
    // On failure the text is emptied, so content left by a refused entry cannot pass for a result.
    text = ok ? content.toString() : juce::String();
    return ok;
}

// Plain ASCII, 6 + 500 * 7 + 7 = 3513 characters, so its length is also its size in bytes. The
// repetition makes it pack very small.
const juce::String kScore = juce::String ("<GPIF>") + juce::String::repeatedString ("<Beat/>", 500) + "</GPIF>";
} // namespace

TEST (GpContainer, ReadsTheScoreEntryStoredOrDeflated)
{
    for (const int level : { 0, 9 })
    {
        // The score stands between two decoys: a name that differs only in case comes before it,
        // and a second entry of the same name after it.
        const auto zip = makeZip ({ { "VERSION", "7.0" }, { "content/score.gpif", "wrong case" },
                                    { "Content/score.gpif", kScore }, { "Content/score.gpif", "second" } },
                                  level);
        juce::String text, error;
        ASSERT_TRUE (read (zip, text, error)) << error;
        EXPECT_EQ (text, kScore) << "level " << level << ": the first entry of exactly that name";
    }
}

TEST (GpContainer, DamagedArchivesAreRefused)
{
    const auto good = makeZip ({ { "VERSION", "7.0" }, { "Content/score.gpif", kScore } });
    const auto score = centralRecord (good, 1);
    ASSERT_GT (score, 0u);
    // The end record is 22 bytes long when the archive has no comment, and it is the last thing in
    // the file.
    const auto endRecord = good.getSize() - 22;

    struct Case
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> damage;
    };
    // Offsets into the directory record: 8 flags, 10 method, 20 packed size, 24 unpacked size, 42
    // position of the local header. In the end record, 10 is the total entry count and 16 the
    // directory's position.
    const Case cases[] = {
        { "no score entry", [] (juce::MemoryBlock& z) { z = makeZip ({ { "Content/Score.gpif", kScore } }); } },
        { "not a zip", [] (juce::MemoryBlock& z) { z = juce::MemoryBlock ("PK no zip here", 14); } },
        { "cut before the end record", [] (juce::MemoryBlock& z) { z.setSize (z.getSize() - 30); } },
        { "directory outside the file", [&] (juce::MemoryBlock& z) { put32 (z, endRecord + 16, 0x7fffff00); } },
        { "more entries than the directory holds", [] (juce::MemoryBlock& z) {
              z = makeZip ({ { "VERSION", "7.0" } });
              // The archive has one entry but now claims nine.
              z[z.getSize() - 22 + 10] = 9; } },
        { "declared size above the cap", [&] (juce::MemoryBlock& z) { put32 (z, score + 24, zev::tab::kMaxContainerBytes + 1); } },
        { "declared size beyond what deflate packs", [&] (juce::MemoryBlock& z) { put32 (z, score + 24, 60u << 20); } },
        { "declared size above the data", [&] (juce::MemoryBlock& z) { put32 (z, score + 24, (std::uint32_t) kScore.length() + 1); } },
        { "declared size below the data", [&] (juce::MemoryBlock& z) { put32 (z, score + 24, 10); } },
        { "encrypted", [&] (juce::MemoryBlock& z) { z[score + 8] = 1; } },
        { "unknown method", [&] (juce::MemoryBlock& z) { z[score + 10] = 12; } },
        { "local header outside the file", [&] (juce::MemoryBlock& z) { put32 (z, score + 42, 0xfffffff0); } },
        { "packed size beyond the file", [&] (juce::MemoryBlock& z) { put32 (z, score + 20, 0x00ffffff); } },
        { "damaged deflate data", [&] (juce::MemoryBlock& z) {
              // The two low bytes of the local header's position are enough for so small an
              // archive.
              const auto local = (size_t) (std::uint8_t) z[score + 42] | ((size_t) (std::uint8_t) z[score + 43] << 8);
              // The local header takes 30 bytes and the name 18, so with no extra field the packed
              // data starts at 48 and the damage begins twelve bytes into it.
              for (size_t i = local + 60; i < local + 90; ++i) z[i] = (char) 0xff; } },
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh copy, so the damage of one does not add to the next.
        auto zip = good;
        c.damage (zip);
        juce::String text, error;
        EXPECT_FALSE (read (zip, text, error)) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
    }
}

TEST (GpContainer, EveryTestFileHoldsAScore)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    const auto files = zev::test::gpCorpusFiles ({ ".gp" });
    ASSERT_FALSE (files.empty());
    for (const auto& file : files)
    {
        juce::MemoryBlock score;
        juce::String error;
        ASSERT_TRUE (zev::tab::readGpScore (file, score, error)) << file.getFileName() << ": " << error;
        EXPECT_TRUE (score.toString().contains ("<GPIF")) << file.getFileName();
    }
    juce::MemoryBlock score;
    juce::String error;
    EXPECT_FALSE (zev::tab::readGpScore (juce::File ("/nonexistent/x.gp"), score, error));
}

TEST (GpContainer, MutatedArchivesNeverCrashOrOverrun)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    std::vector<juce::MemoryBlock> seeds;
    for (const auto& file : zev::test::gpCorpusFiles ({ ".gp" }))
        if (file.getSize() < 12000)
        {
            seeds.emplace_back();
            file.loadFileAsData (seeds.back());
        }
    ASSERT_FALSE (seeds.empty());

    std::mt19937 random (20261218);
    int unpacked = 0;
    const int iterations = zev::test::fuzzIterations (1500);
    // The seeds are taken in turn and copied before they are changed. Refusal and success are both
    // allowed; a success must only stay within the size cap.
    for (int i = 0; i < iterations; ++i)
    {
        auto bytes = seeds[(size_t) i % seeds.size()];
        zev::test::mutate (bytes, random);
        juce::MemoryBlock content;
        juce::String error;
        if (zev::tab::readZipEntry (bytes.getData(), bytes.getSize(), zev::tab::kGpScoreEntry, content, error))
        {
            ++unpacked;
            EXPECT_LE (content.getSize(), (size_t) zev::tab::kMaxContainerBytes);
        }
    }
    // Without this check the test would still pass if the mutations were so harsh that nothing got
    // beyond the first refusal.
    EXPECT_GT (unpacked, 0) << "some mutations leave the score readable";
}
