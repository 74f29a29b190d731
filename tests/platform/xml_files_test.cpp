// The bounded XML reader every outside document passes: what it refuses before JUCE parses (nesting that
// would overflow the stack, declarations, sizes, bytes that are no UTF-8, special files), JUCE's binary
// form with lying length fields, and a seeded run of mutated documents.
#include "platform/XmlFiles.h"
#include "tests/support/TempHome.h"
#include "tools/fuzz/Mutator.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

namespace X = zev::platform;

namespace
{
juce::String nested (int depth, const char* open = "<a>", const char* close = "</a>")
{
    juce::String s;
    s.preallocateBytes ((size_t) depth * 8);
    for (int i = 0; i < depth; ++i)
        s << open;
    for (int i = 0; i < depth; ++i)
        s << close;
    return s;
}

/** `count` elements with an attribute each, all of different names or of one name. */
juce::String manyAttributes (int count, bool differentNames)
{
    std::string s = "<r>";
    for (int i = 0; i < count; ++i)
        s += "<e n" + std::to_string (differentNames ? i : 0) + "='" + std::to_string (i) + "' b=\"x\"/>";
    return juce::String (s + "</r>");
}

juce::MemoryBlock binaryOf (const juce::String& text, juce::int64 lengthField)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) lengthField);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

class XmlFiles : public ::testing::Test
{
protected:
    juce::File folder = zev::test::makeUniqueTempFolder ("zev-xmlfiles-");
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST (XmlReader, RefusesWhatJuceCouldNotParseSafelyWithAReason)
{
    juce::MemoryBlock notUtf8 ("<a b=\"\xc3\x28\"/>", 11);
    const struct
    {
        const char* name;
        juce::String text;
        const char* reason;   // a word of the refusal; null: the document reads
    } cases[] = {
        { "30,000 levels, as a hostile state", nested (30000), "deeper" },
        { "one level beyond the limit", nested (65), "deeper" },
        { "at the limit", nested (64), nullptr },
        { "self-closing elements do not nest", "<r>" + juce::String::repeatedString ("<a/>", 20000) + "</r>", nullptr },
        { "closing tags first cannot lower the count", nested (100, "</x>", "") + nested (100), "deeper" },
        { "nesting hidden after a comment and CDATA", "<!-- <a> --><![CDATA[<a>]]>" + nested (70), "deeper" },
        { "the declaration and an instruction before the element", "<?xml version=\"1.0\"?><?keep this?><a/>", nullptr },
        { "an instruction and text inside an element (JUCE loops for ever)", "<a> <?x?>text</a>", "processing instruction" },
        { "an instruction after the element", "<a/><?x?>", "processing instruction" },
        { "document type", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>", "document type" },
        { "entity declaration alone", "<a><!ENTITY x \"y\"></a>", "document type" },
        { "empty", "", "empty" },
        { "no XML", "just words", "not XML" },
        { "cut inside a tag", "<a><b c=\"1", "not XML" },
        { "20,000 different attribute names (JUCE's name pool grows quadratically)", manyAttributes (20000, true), "attribute names" },
        { "20,000 attributes of a few names", manyAttributes (20000, false), nullptr },
    };
    for (const auto& c : cases)
    {
        const auto r = X::parseXmlText (c.text);
        if (c.reason == nullptr)
        {
            EXPECT_NE (r.document, nullptr) << c.name << ": " << r.error;
            continue;
        }
        EXPECT_EQ (r.document, nullptr) << c.name;
        EXPECT_TRUE (r.error.contains (c.reason)) << c.name << ": " << r.error;
    }
    const auto bad = X::parseXmlBytes (notUtf8.getData(), notUtf8.getSize());
    EXPECT_EQ (bad.document, nullptr);
    EXPECT_TRUE (bad.error.contains ("UTF-8")) << bad.error;
    EXPECT_TRUE (X::parseXmlText (nested (10), { 1 << 20, 8 }).error.contains ("8 levels"));
    EXPECT_TRUE (X::parseXmlText ("<a>" + juce::String::repeatedString ("x", 2000) + "</a>", { 1000, 64 }).error.contains ("larger"));
}

TEST (XmlReader, BinaryFormNeverReadsPastItsData)
{
    const juce::String text ("<ZUN_STATE Ver=\"4.1.0\"><Parameter Name=\"a\" Value=\"1\"/></ZUN_STATE>");
    const auto good = binaryOf (text, text.getNumBytesAsUTF8());
    const auto read = X::parseBinaryXml (good.getData(), good.getSize());
    ASSERT_NE (read.document, nullptr) << read.error;
    EXPECT_EQ (read.document->getChildByName ("Parameter")->getStringAttribute ("Value"), "1");

    // The same bytes as JUCE's copyXmlToBinary writes them.
    juce::MemoryBlock juces;
    juce::XmlElement element ("ZUN_STATE");
    {
        juce::MemoryOutputStream out (juces, false);
        out.writeInt (0x21324356);
        out.writeInt (0);
        element.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }
    static_cast<juce::uint32*> (juces.getData())[1] = (juce::uint32) juces.getSize() - 9;
    EXPECT_NE (X::parseBinaryXml (juces.getData(), juces.getSize()).document, nullptr);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "length beyond the data", binaryOf (text, 1 << 30) },
        { "negative length", binaryOf (text, -5) },
        { "too short", juce::MemoryBlock ("\x56\x43\x32", 3) },
        { "another magic", juce::MemoryBlock ("VC2!aaaaaaaaaaaa", 16) },
        { "deep text inside", binaryOf (nested (30000), nested (30000).getNumBytesAsUTF8()) },
    };
    for (const auto& c : cases)
    {
        const auto r = X::parseBinaryXml (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (r.document, nullptr) << c.name;
        EXPECT_TRUE (r.error.isNotEmpty()) << c.name;
    }
    EXPECT_EQ (X::parseBinaryXml (nullptr, 100).document, nullptr);
}

TEST_F (XmlFiles, FilesAreReadOnlyWhenRegularAndSmallEnough)
{
    const auto good = folder.getChildFile ("good.xml");
    ASSERT_TRUE (good.replaceWithText ("<a><b/></a>"));
    EXPECT_NE (X::readXmlFile (good).document, nullptr);
    EXPECT_TRUE (X::readXmlFile (good, { 5, 64 }).error.contains ("larger"));

    const auto pipe = folder.getChildFile ("pipe.xml");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (X::readXmlFile (pipe).error.contains ("regular")) << "a pipe would block the read for ever";
    EXPECT_EQ (X::readOuterElement (pipe), nullptr);
    EXPECT_TRUE (X::readXmlFile (folder).error.contains ("regular"));
    EXPECT_TRUE (X::readXmlFile (folder.getChildFile ("none.xml")).error.contains ("does not exist"));
    EXPECT_TRUE (X::readXmlFile (juce::File ("/dev/zero")).error.contains ("regular"));

    const auto deep = folder.getChildFile ("deep.xml");
    ASSERT_TRUE (deep.replaceWithText (nested (30000)));
    EXPECT_TRUE (X::readXmlFile (deep).error.contains ("deeper"));
}

TEST_F (XmlFiles, AWriteReplacesTheFileOrLeavesItAsItWas)
{
    const auto target = folder.getChildFile ("doc.xml");
    ASSERT_TRUE (target.replaceWithText ("old"));
    juce::XmlElement doc ("NEW");
    ASSERT_TRUE (X::writeXmlFile (doc, target));
    EXPECT_TRUE (X::readXmlFile (target).document->hasTagName ("NEW"));

    const auto asFolder = folder.getChildFile ("sub.xml");
    ASSERT_TRUE (asFolder.createDirectory());
    EXPECT_FALSE (X::writeXmlFile (doc, asFolder));
    EXPECT_FALSE (X::writeXmlFile (doc, folder.getChildFile ("missing/doc.xml")));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left";
}

TEST (XmlReader, MutatedDocumentsNeverCrashTheReader)
{
    const juce::String seedText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept -->\n"
                                 "<ZUN_STATE Name=\"A &amp; B\"><Riff Name=\"r*\"><Track a=\"1\"><![CDATA[x]]></Track></Riff>"
                                 "<Parameter Name=\"M-Master Vol\" Value=\"0.5\"/></ZUN_STATE>\n");
    const juce::MemoryBlock seed (seedText.toRawUTF8(), seedText.getNumBytesAsUTF8());
    zev::test::Mutator mutator (18);
    int parsed = 0;
    const int iterations = zev::test::fuzzIterations ("ZEV_XML_FUZZ_ITERATIONS", 5000);
    for (int i = 0; i < iterations; ++i)
    {
        const auto bytes = mutator.mutate (seed);
        const auto r = X::parseXmlBytes (bytes.getData(), bytes.getSize());
        parsed += r.document != nullptr ? 1 : 0;
        EXPECT_TRUE (r.document != nullptr || r.error.isNotEmpty());
        const auto binary = binaryOf (juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize()),
                                      (juce::int64) (mutator.next() % (bytes.getSize() + 16)));
        X::parseBinaryXml (binary.getData(), binary.getSize());
    }
    EXPECT_GT (parsed, 0) << "some mutations stay readable";
}

TEST (XmlReader, InputsThatOnceHungOrCrashedAReaderAreRefused)
{
    // Every input a mutation campaign found is kept in tests/fixtures/hostile (see its README).
    const auto folder = zev::test::sourceDir().getChildFile ("tests/fixtures/hostile");
    int seen = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.xml", juce::File::findFiles))
    {
        ++seen;
        const auto r = X::readXmlFile (entry.getFile());
        EXPECT_EQ (r.document, nullptr) << entry.getFile().getFileName();
        EXPECT_TRUE (r.error.isNotEmpty()) << entry.getFile().getFileName();
    }
    EXPECT_GT (seen, 0) << folder.getFullPathName();
}
