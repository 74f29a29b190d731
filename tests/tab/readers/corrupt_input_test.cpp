// Crafted and damaged Guitar Pro files: each gives a false result with a message or a song that keeps the
// model's invariants; none crashes or hangs.

#include "tab/readers/KQTabFileReading.h"
#include "tests/tab/readers/TabCorpus.h"
#include "tools/fuzz/Mutator.h"
#include "tools/tabfuzz/TabFuzzReading.h"

#include <gtest/gtest.h>

namespace
{
std::vector<juce::uint8> load (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* p = static_cast<const juce::uint8*> (data.getData());
    return { p, p + data.getSize() };
}

juce::File corpusFile (const char* path)
{
    return zev::test::gpCorpus().getChildFile (path);
}
} // namespace

TEST (GuitarProCorruptInput, EveryTruncationFailsWithAMessage)
{
    for (const auto* path : { "guitarpro3/effects.gp3", "guitarpro4/effects.gp4", "guitarpro5/effects.gp5",
                              "guitarpro5/serenade.gp5" })
    {
        const auto file = corpusFile (path);
        if (! file.existsAsFile())
            GTEST_SKIP() << "no Guitar Pro corpus";
        SCOPED_TRACE (path);
        const auto whole = load (file);
        for (size_t cut = 0; cut < whole.size(); cut += 97)
        {
            const std::vector<juce::uint8> part (whole.begin(), whole.begin() + (long) cut);
            TabSong song;
            juce::String error;
            EXPECT_FALSE (KQTabFileReading::readGuitarPro (part.data(), part.size(), song, error)) << "cut at " << cut;
            EXPECT_TRUE (error.isNotEmpty()) << "cut at " << cut;
        }
    }
}

TEST (GuitarProCorruptInput, ABodyUnderAnotherVersionsHeaderIsSafe)
{
    const auto headerOf = [] (const char* text)
    {
        std::vector<juce::uint8> h (31, 0);
        h[0] = (juce::uint8) std::strlen (text);
        std::memcpy (h.data() + 1, text, std::strlen (text));
        return h;
    };
    for (const auto* path : { "guitarpro3/effects.gp3", "guitarpro4/effects.gp4", "guitarpro5/effects.gp5" })
    {
        const auto file = corpusFile (path);
        if (! file.existsAsFile())
            GTEST_SKIP() << "no Guitar Pro corpus";
        const auto whole = load (file);
        for (const auto* text : { "FICHIER GUITAR PRO v3.00", "FICHIER GUITAR PRO v4.06", "FICHIER GUITAR PRO v5.00",
                                  "FICHIER GUITAR PRO v5.10", "FICHIER GUITAR PRO v1.00", "NOT A TAB AT ALL" })
        {
            SCOPED_TRACE (juce::String (path) + " as " + text);
            auto bytes = headerOf (text);
            bytes.insert (bytes.end(), whole.begin() + 31, whole.end());
            EXPECT_TRUE (zev::tabfuzz::readAndCheck (bytes));
        }
    }
}

TEST (GuitarProCorruptInput, SeededMutationsOfTheRealFilesAreSafe)
{
    const auto files = zev::test::gpBinaryFiles();
    if (files.empty())
        GTEST_SKIP() << "no Guitar Pro corpus";

    std::vector<std::vector<juce::uint8>> corpus;
    for (const auto& f : files)
        if (f.getSize() < 40000)   // the large songs only slow the short run; the campaign tool takes them all
            corpus.push_back (load (f));

    // A short run in every test pass; tools/tabfuzz runs long campaigns.
    zev::test::Mutator mutator (20261217);
    for (int run = 0; run < 4000; ++run)
    {
        auto input = corpus[(size_t) (mutator.next() % corpus.size())];
        mutator.mutateInPlace (input);
        ASSERT_TRUE (zev::tabfuzz::readAndCheck (input)) << "run " << run;
    }
}

TEST (GuitarProCorruptInput, RealSongsStayFarInsideTheRecordBound)
{
    // The readers refuse a file whose records would pass a bounded multiple of its size; real songs need a
    // small part of it.
    double largest = 0.0;
    for (const auto& file : zev::test::gpBinaryFiles())
    {
        const auto bytes = load (file);
        auto reader = KQTabFileReading::chooseReader (bytes.data(), bytes.size(), true);
        ASSERT_NE (reader, nullptr);
        KQGPStream in (bytes.data() + 31, bytes.size() - 31);
        TabSong song;
        reader->readSong (in, song);
        largest = juce::jmax (largest, (double) reader->getRecordBytes() / (double) bytes.size());
    }
    std::cout << "  largest record bytes per file byte: " << largest << "\n";
    EXPECT_LT (largest, KQGP3Reader::recordBytesPerFileByte / 3.0);
}
