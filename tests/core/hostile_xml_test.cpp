// Every way outside XML reaches the product, each fed the two constructs that once took a host down: a
// comment holding a quote inside a start tag followed by an instruction and text (JUCE's parser looped for
// ever), and 70,000 nested elements behind the same comment (the stack). Each door refuses within a moment,
// says why where it has a way to, and keeps what it had.
#include "core/HostStateGuard.h"
#include "core/Zev2AudioProcessor.h"
#include "engine/SampleDatabase.h"
#include "presets/PresetFiles.h"
#include "tab/readers/KQGPContainer.h"
#include "tab/readers/KQGPXReader.h"
#include "tests/support/TempHome.h"
#include "tests/support/Vst3StateFrame.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** The two documents with `root` as their outer element's name. */
std::vector<std::pair<const char*, juce::String>> hostileDocuments (const juce::String& root)
{
    return {
        { "comment inside the tag", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " <!-- \" --> ><?p?>text\"</" + root + ">" },
        { "70,000 levels behind it", "<" + root + " <!-- \" --> >" + juce::String::repeatedString ("<a>", 70000) },
        { "70,000 levels inside it", "<" + root + ">" + juce::String::repeatedString ("<a>", 70000) },
    };
}

juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

juce::MemoryBlock binaryChunk (const juce::String& text)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return chunk;
}

/** A GPX file system image ("BCFS") whose only file is score.gpif. */
juce::MemoryBlock gpxOf (const juce::MemoryBlock& score)
{
    std::vector<std::uint8_t> image (2 * 4096, 0);
    const auto put32 = [&image] (size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            image[at + (size_t) i] = (std::uint8_t) (v >> (8 * i));
    };
    put32 (4096, 2);
    std::memcpy (image.data() + 4096 + 4, "score.gpif", 10);
    put32 (4096 + 140, (std::uint32_t) score.getSize());
    const auto blocks = (score.getSize() + 4095) / 4096;
    for (size_t b = 0; b < blocks; ++b)
        put32 (4096 + 148 + 4 * b, (std::uint32_t) (2 + b));
    image.resize ((2 + blocks) * 4096, 0);
    std::memcpy (image.data() + 2 * 4096, score.getData(), score.getSize());
    juce::MemoryBlock file ("BCFS", 4);
    file.append (image.data(), image.size());
    return file;
}

juce::MemoryBlock gpOf (const juce::MemoryBlock& score)
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (score, true), 9, zev::tab::kGpScoreEntry, juce::Time (2026, 0, 1, 0, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

double now() { return juce::Time::getMillisecondCounterHiRes(); }

class HostileXml : public ::testing::Test
{
protected:
    zev::test::TempHome home;
    juce::File folder = zev::test::makeUniqueTempFolder ("zev-hostilexml-");

    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }
};
} // namespace

TEST_F (HostileXml, EveryDoorRefusesQuicklyAndKeepsWhatItHad)
{
    auto processor = std::make_unique<Zev2AudioProcessor>();
    processor->waitForLoadingThread();
    juce::MemoryBlock before;
    processor->getStateInformation (before);

    for (const auto& [what, text] : hostileDocuments ("ZUN_STATE"))
    {
        SCOPED_TRACE (what);
        const auto chunk = binaryChunk (text);
        auto started = now();
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_TRUE (processor->getLastStateError().contains ("host's state was not loaded")) << processor->getLastStateError();

        // The VST3 framing passes its own check, and what the wrapper hands on is refused the same way.
        const auto framed = zev::test::frameAsVst3State (chunk);
        EXPECT_EQ (zev::state::whyVst3StateIsUnsafe (framed.getData(), framed.getSize()), nullptr);
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_TRUE (processor->getLastStateError().isNotEmpty());

        const auto file = write ("hostile.zevstate", bytesOf (text));
        EXPECT_FALSE (processor->loadStateFromFile (file));
        EXPECT_TRUE (processor->getLastStateError().contains (file.getFullPathName())) << processor->getLastStateError();
        EXPECT_LT (now() - started, 3000.0);

        juce::MemoryBlock after;
        processor->getStateInformation (after);
        EXPECT_EQ (after, before) << "nothing of a refused state is applied";
    }

    // A tuning file a state names, a library description, a preset file.
    for (const auto& [what, text] : hostileDocuments ("Infos"))
    {
        SCOPED_TRACE (what);
        const auto started = now();
        KQSampleDatabase db;
        EXPECT_FALSE (db.loadSampleInfo (write ("Hostile.ZEVFg", bytesOf (text))));
        EXPECT_EQ (zev::presets::readPresetDocument (write ("Hostile.zevstate", bytesOf (text))), nullptr);
        juce::String error;
        const auto encoded = bytesOf (text).toBase64Encoding();
        EXPECT_EQ (decodeDescriptionText (encoded, error), nullptr);
        EXPECT_TRUE (error.contains ("not XML") || error.contains ("deeper")) << error;
        EXPECT_LT (now() - started, 3000.0);
    }

    // Tab containers: the score inside a GPX image and inside a GP zip.
    for (const auto& [what, text] : hostileDocuments ("GPIF"))
    {
        SCOPED_TRACE (what);
        const auto started = now();
        const auto score = bytesOf (text);
        const auto gpx = gpxOf (score);
        juce::MemoryInputStream in (gpx, false);
        TabSong fromGpx;
        juce::String error;
        EXPECT_FALSE (KQGPXReader (true).readContainer (in, fromGpx, error));
        EXPECT_TRUE (error.contains ("refused")) << error;

        TabSong fromGp;
        error.clear();
        EXPECT_FALSE (zev::tab::loadGpFile (true, write ("hostile.gp", gpOf (score)), fromGp, error));
        EXPECT_TRUE (error.contains ("refused")) << error;
        EXPECT_LT (now() - started, 3000.0);
    }
}

TEST_F (HostileXml, TheDoorsStillReadTheirOwnDocuments)
{
    // The same builders with a plain document: what is refused above is refused for its content alone.
    const auto score = bytesOf ("<GPIF><Tracks/><MasterBars/></GPIF>");
    juce::MemoryBlock unpacked;
    juce::String error;
    EXPECT_TRUE (KQGPXReader (true).unpackScore (gpxOf (score).getData(), gpxOf (score).getSize(), unpacked, error)) << error;
    EXPECT_EQ (unpacked, score);
    const auto zip = gpOf (score);
    EXPECT_TRUE (zev::tab::readZipEntry (zip.getData(), zip.getSize(), zev::tab::kGpScoreEntry, unpacked, error)) << error;
    EXPECT_EQ (unpacked, score);

    auto processor = std::make_unique<Zev2AudioProcessor>();
    processor->waitForLoadingThread();
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto framed = zev::test::frameAsVst3State (state);
    EXPECT_EQ (zev::state::whyVst3StateIsUnsafe (framed.getData(), framed.getSize()), nullptr);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (processor->getLastStateError().isEmpty()) << processor->getLastStateError();
}
