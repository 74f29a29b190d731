// Reading and writing preset documents: the outer element alone from the file's start, corrupt and
// foreign files refused without a crash, whole documents within size and nesting limits, writes that
// replace a file in one step and never leave half a file, and a seeded run of mutated files.
#include "presets/PresetFiles.h"
#include "tests/support/PresetTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <sys/stat.h>

namespace P = zev::presets;

namespace
{
// Fixture that gives each test its own new temporary folder and removes it with all its contents
// afterwards, so tests can reuse file names. Both write overloads return the file, ready to pass
// straight to a reader.
class PresetFiles : public ::testing::Test
{
protected:
    juce::File folder = zev::test::makeUniqueTempFolder ("zev-presetfiles-");
    void TearDown() override { folder.deleteRecursively(); }

    // Stores the block byte for byte, so zero bytes and malformed UTF-8 reach the readers
    // unchanged. An existing file of that name is replaced, which the table of corrupt cases uses
    // by writing one name repeatedly.
    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto f = folder.getChildFile (name);
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    }
    juce::File write (const juce::String& name, const juce::String& text)
    {
        const auto f = folder.getChildFile (name);
        zev::test::writeText (f, text);
        return f;
    }
};

// The size leaves out the terminating zero, so bytes appended to the block follow the text
// directly.
juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }
} // namespace

TEST_F (PresetFiles, TheOuterElementIsReadFromTheStartAlone)
{
    // Everything after the start tag is garbage: a reader that parsed the whole file would refuse it.
    auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- saved -->\r\n"
                              "<ZUN_STATE Author=\"Me &amp; You\" Rating=\"3\">\r\n  <Parameter Name=\"x\"/>\r\n");
    // The garbage is 15 characters repeated 20000 times, about 300 kB, so the start tag is a tiny
    // part of the file.
    text += juce::String::repeatedString ("<<<&&& not xml ", 20000);
    const auto outer = P::readOuterElement (write ("Big.zevstate", text));
    ASSERT_NE (outer, nullptr);
    EXPECT_EQ (outer->getTagName(), "ZUN_STATE");
    EXPECT_EQ (outer->getStringAttribute ("Author"), "Me & You");
    // A Parameter element follows the start tag in the file, yet none is attached: the result
    // carries the tag name and attributes only.
    EXPECT_EQ (outer->getNumChildElements(), 0);
    // The same file through the whole-document reader is refused, which shows that the garbage
    // really is unreadable.
    EXPECT_EQ (P::readPresetDocument (folder.getChildFile ("Big.zevstate")), nullptr);

    juce::MemoryBlock bom;
    // The UTF-8 byte order mark, three bytes ahead of the first angle bracket, must be skipped and
    // not taken for text before the element.
    bom.append ("\xef\xbb\xbf", 3);
    bom.append ("<Riff Key=\"E\"/>", 15);
    const auto withBom = P::readOuterElement (write ("bom.briff", bom));
    ASSERT_NE (withBom, nullptr);
    EXPECT_EQ (withBom->getStringAttribute ("Key"), "E");
}

TEST_F (PresetFiles, CorruptAndForeignFilesGiveNoElement)
{
    juce::MemoryBlock binary;
    // The length is passed because the pattern begins with a zero byte; the result is 4096 times
    // 4, or 16384 bytes.
    for (int i = 0; i < 4096; ++i)
        binary.append ("\x00\xff\x13\x80", 4);
    juce::String longStart ("<ZUN_STATE Author=\"");
    // The attribute value alone fills kOuterElementBytes, so the tag cannot end inside the block
    // that the outer reader looks at. The document is still well formed.
    longStart << juce::String::repeatedString ("a", P::kOuterElementBytes) << "\"/>";

    auto notUtf8 = bytesOf ("<ZUN_STATE Author=\"");
    notUtf8.append ("\xc3\x28\"/>", 4);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        // What readPresetDocument is expected to manage. The outer reader must return null for
        // every row, so only the over-long start tag makes the two readers differ.
        bool wholeDocumentReads;
    } cases[] = {
        { "empty", {}, false },
        { "binary", binary, false },
        { "cut before the start tag ends", bytesOf ("<?xml version=\"1.0\"?><ZUN_STATE Author=\"x\" Rat"), false },
        { "no element", bytesOf ("<?xml version=\"1.0\"?>"), false },
        { "document type", bytesOf ("<!DOCTYPE x [<!ENTITY e SYSTEM \"/dev/zero\">]><ZUN_STATE Author=\"&e;\"/>"), false },
        { "not UTF-8", notUtf8, false },
        { "start tag longer than the block", bytesOf (longStart), true },
        { "plain text", bytesOf ("Lead preset, bright"), false },
    };
    for (const auto& c : cases)
    {
        const auto f = write ("case.zevstate", c.bytes);
        EXPECT_EQ (P::readOuterElement (f), nullptr) << c.name;
        EXPECT_EQ (P::readPresetDocument (f) != nullptr, c.wholeDocumentReads) << c.name;
    }
    EXPECT_EQ (P::readOuterElement (folder.getChildFile ("missing.zevstate")), nullptr);
    EXPECT_EQ (P::readOuterElement (folder), nullptr) << "a folder is no file";

    // A pipe named like a preset would make a read wait for ever.
    const auto pipe = folder.getChildFile ("pipe.zevstate");
    // Asserted because a missing pipe would also give null and zero below, and the test would then
    // pass without trying one.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (P::readOuterElement (pipe), nullptr);
    EXPECT_EQ (P::readPresetDocument (pipe), nullptr);
    EXPECT_EQ (P::readExistingRating (pipe), 0);
}

TEST_F (PresetFiles, WholeDocumentsStayWithinTheirLimits)
{
    juce::String nested;
    // One level more than the limit. The matching end tags below keep the text well formed, so
    // depth is the reason left for refusing it.
    for (int i = 0; i < P::kMaxDocumentDepth + 1; ++i)
        nested << "<a>";
    for (int i = 0; i < P::kMaxDocumentDepth + 1; ++i)
        nested << "</a>";
    EXPECT_EQ (P::readPresetDocument (write ("deep.zevstate", nested)), nullptr);
    // The limit must hold for text parsed from memory as well as for a file.
    EXPECT_EQ (P::parsePresetDocument (nested), nullptr);

    // Angle brackets inside an escaped attribute, a CDATA section and a comment are not elements,
    // and must not get an ordinary document refused.
    juce::String shallow ("<ZUN_STATE><a b=\"&lt;c&gt;\"><c/><![CDATA[<<<]]><!-- <x> --></a></ZUN_STATE>");
    const auto doc = P::readPresetDocument (write ("ok.zevstate", shallow));
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getChildByName ("a")->getStringAttribute ("b"), "<c>");

    const auto huge = folder.getChildFile ("huge.zevstate");
    {
        // The inner block destroys the stream before the read, which flushes its buffer and gives
        // the file its full size.
        juce::FileOutputStream out (huge);
        out.writeString ("<ZUN_STATE>");
        const juce::MemoryBlock chunk (1 << 20, true);
        // The loop runs once more than the limit's whole mebibytes, so the file is larger than
        // kMaxDocumentBytes even if that is not a round number.
        for (int i = 0; i <= (int) (P::kMaxDocumentBytes >> 20); ++i)
            out.write (chunk.getData(), chunk.getSize());
    }
    EXPECT_EQ (P::readPresetDocument (huge), nullptr) << "refused by its size, before it is read";
}

TEST_F (PresetFiles, WritesReplaceTheFileInOneStep)
{
    const auto target = folder.getChildFile ("Lead.zevstate");
    juce::XmlElement first ("ZUN_STATE");
    first.setAttribute ("Rating", 4);
    first.createNewChildElement ("Parameter")->setAttribute ("Name", juce::String::repeatedString ("long ", 30));
    ASSERT_TRUE (P::writePresetFile (first, target));
    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\n  <Parameter")) << "CRLF line ends";
    EXPECT_EQ (P::readExistingRating (target), 4);

    // This element has no Rating, so reading 0 afterwards shows that nothing of the first file's 4
    // survived.
    juce::XmlElement second ("ZUN_STATE");
    ASSERT_TRUE (P::writePresetFile (second, target));
    EXPECT_EQ (P::readExistingRating (target), 0);

    // Writes that cannot happen leave everything as it was and no temporary file behind.
    const auto asFolder = folder.getChildFile ("Folder.zevstate");
    ASSERT_TRUE (asFolder.createDirectory());
    EXPECT_FALSE (P::writePresetFile (first, asFolder));
    EXPECT_TRUE (asFolder.isDirectory());
    EXPECT_FALSE (P::writePresetFile (first, folder.getChildFile ("missing").getChildFile ("x.zevstate")));
    EXPECT_FALSE (folder.getChildFile ("missing").exists()) << "no folder is made";
    // The search takes files only, so the directory Folder.zevstate is not counted.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "only Lead.zevstate: no temporary file is left over";
}

TEST_F (PresetFiles, RatingsOfFilesThatAreNotPresetsAreZero)
{
    EXPECT_EQ (P::readExistingRating (folder.getChildFile ("none.zevstate")), 0);
    // A negative rating becomes 0, and below a fraction is cut, not rounded: 4.7 reads as 4.
    EXPECT_EQ (P::readExistingRating (write ("neg.zevstate", "<ZUN_STATE Rating=\"-3\"/>")), 0);
    EXPECT_EQ (P::readExistingRating (write ("frac.zevstate", "<ZUN_STATE Rating=\"4.7\"/>")), 4);
    EXPECT_EQ (P::readExistingRating (write ("junk.zevstate", "junk")), 0);
}

// No single file has an expected result; the check is that the readers return at all, whatever
// bytes they meet.
TEST_F (PresetFiles, MutatedFilesNeverCrashTheReaders)
{
    // A short seeded run; ZEV_PRESET_FUZZ_ITERATIONS runs a longer campaign.
    int iterations = 3000;
    if (const char* n = std::getenv ("ZEV_PRESET_FUZZ_ITERATIONS"))
        iterations = juce::jmax (1, juce::String (n).getIntValue());

    juce::XmlElement seed ("ZUN_STATE");
    seed.setAttribute ("Author", "Me");
    seed.setAttribute ("Rating", 3);
    for (int i = 0; i < 8; ++i)
    {
        auto* p = seed.createNewChildElement ("Parameter");
        p->setAttribute ("Name", "P" + juce::String (i));
        p->setAttribute ("Value", i * 0.5);
    }
    const auto original = seed.toString();

    // The fixed seed gives the same edits on every run, so a failing iteration can be repeated.
    std::mt19937 random (20240527);
    int readable = 0;
    for (int i = 0; i < iterations; ++i)
    {
        juce::MemoryBlock bytes (original.toRawUTF8(), original.getNumBytesAsUTF8());
        auto* data = static_cast<unsigned char*> (bytes.getData());
        const int edits = 1 + (int) (random() % 8);
        // A cut can leave no bytes; stopping then avoids a remainder by zero when the next
        // position is drawn.
        for (int e = 0; e < edits && bytes.getSize() > 0; ++e)
        {
            const auto at = random() % bytes.getSize();
            switch (random() % 4)
            {
                case 0: data[at] = (unsigned char) random(); break;
                // Overwrites a byte with one of nine characters that matter to XML syntax, which
                // upsets the structure more often than a random byte.
                case 1: data[at] = (unsigned char) "<>\"'&/=!?"[random() % 9]; break;
                case 2: bytes.setSize (at); break;
                default:
                {
                    // Duplicates up to 64 bytes in place. With 100 bytes and position 90, the last
                    // 10 are copied and the block grows to 110. The separate copy is needed
                    // because insert moves the block's own memory.
                    const juce::MemoryBlock copy (data + at, juce::jmin ((size_t) 64, bytes.getSize() - at));
                    bytes.insert (copy.getData(), copy.getSize(), at);
                    break;
                }
            }
            // Cutting or inserting may reallocate the block, so the old pointer must not be used
            // for the next edit.
            data = static_cast<unsigned char*> (bytes.getData());
        }
        // A new file each time: rewriting one in place makes the file system wait for the disk.
        const auto file = folder.getChildFile ("fuzz" + juce::String (i) + ".zevstate");
        if (auto* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb"))
        {
            // An empty block has nothing to write, but the opened file still remains as an empty
            // case for the readers.
            if (bytes.getSize() > 0)
                std::fwrite (bytes.getData(), 1, bytes.getSize(), f);
            std::fclose (f);
        }
        const auto outer = P::readOuterElement (file);
        const auto whole = P::readPresetDocument (file);
        readable += outer != nullptr ? 1 : 0;
        if (outer != nullptr)
            P::readExistingRating (file);
        file.deleteFile();
    }
    // Guards against a run in which every file was refused at once and the readers' later steps
    // were never reached.
    EXPECT_GT (readable, 0) << "some mutations leave a readable start";
}
