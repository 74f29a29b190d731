// The bounded XML reader every outside document passes: what it refuses (nesting that would overflow the
// stack of whatever walks the tree, declarations, sizes, bytes that are no UTF-8, special files), what it
// reads as JUCE's own parser reads it, JUCE's binary form with lying length fields, the constructs that once
// slipped past a pre-scan, and seeded runs of mutated and grammar-made documents.
#include "platform/XmlFiles.h"
#include "tests/support/TempHome.h"
#include "tools/fuzz/Mutator.h"
#include "tests/support/XmlGrammar.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

namespace X = zev::platform;

namespace
{
// Builds all the opening tags, then all the closing ones: depth 2 gives "<a><a></a></a>". Either
// tag may be empty, which lets a caller make a run of closing tags alone.
juce::String nested (int depth, const char* open = "<a>", const char* close = "</a>")
{
    juce::String s;
    // The default tags take 3 + 4 = 7 bytes a level, so 8 covers them in one allocation: 240,000
    // bytes for the 210,000 of 30,000 levels. Longer tags merely make the string grow.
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
    // Every element carries b as well, so `count` elements hold twice as many attributes. With one
    // name that makes two distinct names in all, against count + 1 when they differ.
    for (int i = 0; i < count; ++i)
        s += "<e n" + std::to_string (differentNames ? i : 0) + "='" + std::to_string (i) + "' b=\"x\"/>";
    return juce::String (s + "</r>");
}

// Lays out JUCE's binary form: a marker, a length, the text and a closing zero byte. The length is
// whatever the caller claims and is not checked against the text, so that lying headers can be
// built.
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
    // GoogleTest makes a new fixture object for each test, so each gets its own folder. TearDown
    // removes it even after a failed ASSERT.
    juce::File folder = zev::test::makeUniqueTempFolder ("zev-xmlfiles-");
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST (XmlReader, RefusesWhatJuceCouldNotParseSafelyWithAReason)
{
    // 0xC3 announces a two-byte character, but 0x28 is no continuation byte. The size of 11 leaves
    // out the literal's terminating zero, so bad UTF-8 is the only thing wrong with it.
    juce::MemoryBlock notUtf8 ("<a b=\"\xc3\x28\"/>", 11);
    // The pair of 64 and 65 levels pins the default limit from both sides. The case with closing
    // tags first is for a counter that goes down at each closing tag: it would stand at -100 and
    // let the next 100 levels pass as none.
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
        { "closing tags first cannot lower the count", nested (100, "</x>", "") + nested (100), "not XML" },
        { "nesting hidden after a comment and CDATA", "<!-- <a> --><r><![CDATA[<a>]]>" + nested (70) + "</r>", "deeper" },
        { "the declaration and an instruction before the element", "<?xml version=\"1.0\"?><?keep this?><a/>", nullptr },
        { "an instruction and text inside an element (JUCE loops for ever)", "<a> <?x?>text</a>", nullptr },
        { "an instruction after the element", "<a/><?x?>", nullptr },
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
            // Only that it reads is asked here; what is read is compared with JUCE's result in a
            // later test.
            EXPECT_NE (r.document, nullptr) << c.name << ": " << r.error;
            continue;
        }
        EXPECT_EQ (r.document, nullptr) << c.name;
        // Looks for one telling word, so the rest of the message may be reworded freely.
        EXPECT_TRUE (r.error.contains (c.reason)) << c.name << ": " << r.error;
    }
    // Goes in as bytes, not as a juce::String, so that the reader itself meets the broken
    // encoding.
    const auto bad = X::parseXmlBytes (notUtf8.getData(), notUtf8.getSize());
    EXPECT_EQ (bad.document, nullptr);
    EXPECT_TRUE (bad.error.contains ("UTF-8")) << bad.error;
    // The limits are bytes first, then levels. Ten levels against 8 must fail and the message must
    // name the caller's limit, not the default of 64.
    EXPECT_TRUE (X::parseXmlText (nested (10), { 1 << 20, 8 }).error.contains ("8 levels"));
    // 3 + 2000 + 4 = 2007 bytes against a limit of 1000, with the depth well within its own limit.
    EXPECT_TRUE (X::parseXmlText ("<a>" + juce::String::repeatedString ("x", 2000) + "</a>", { 1000, 64 }).error.contains ("larger"));
}

TEST (XmlReader, TheMostAttributesAnElementMayHoldReadInAMomentEvenWhenTheyAllDiffer)
{
    // A sample library's description puts all its file names on one element, so its budget allows thousands;
    // a repeat check down the list made the largest take half a minute on a busy machine.
    const int count = 4096;
    std::string s = "<r";
    for (int i = 0; i < count; ++i)
        s += " CompactFileName" + std::to_string (i) + "=\"f.kqw\"";
    s += "/>";
    X::XmlLimits limits;
    // 4104 * 4103 / 2 = 8,419,356 is the sum of 0 to 4103: the steps of adding 4104 attributes
    // when each one walks past those before it. The 4096 used here need 8,386,560 and fit.
    limits.maxAttributeWork = (juce::int64) 4104 * 4103 / 2;
    // Starts after the text is built, so only the parse is measured.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto r = X::parseXmlBytes (s.data(), s.size(), limits);
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    ASSERT_NE (r.document, nullptr) << r.error;
    EXPECT_EQ (r.document->getNumAttributes(), count);
    // A sanitizer makes every step several times slower; the old walk took 9 s in a plain Debug build.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr double kBudgetMs = 20000.0;
#else
    constexpr double kBudgetMs = 4000.0;
#endif
    EXPECT_LT (took, kBudgetMs) << "a repeat check that walks the list";

    // Goes in before the closing "/>", the last two characters. The name was already used for
    // number 7, with 4088 other attributes in between, so comparing neighbours would not find it.
    // At 4097 attributes the work budget still holds, which leaves the repeat as the only ground
    // for refusal.
    s.insert (s.size() - 2, " CompactFileName7=\"g.kqw\"");
    EXPECT_TRUE (X::parseXmlBytes (s.data(), s.size(), limits).error.contains ("repeats the attribute"));
}

TEST (XmlReader, BinaryFormNeverReadsPastItsData)
{
    const juce::String text ("<ZUN_STATE Ver=\"4.1.0\"><Parameter Name=\"a\" Value=\"1\"/></ZUN_STATE>");
    // Here the length tells the truth, which shows that the refusals further down come from their
    // changed headers or contents.
    const auto good = binaryOf (text, text.getNumBytesAsUTF8());
    const auto read = X::parseBinaryXml (good.getData(), good.getSize());
    ASSERT_NE (read.document, nullptr) << read.error;
    EXPECT_EQ (read.document->getChildByName ("Parameter")->getStringAttribute ("Value"), "1");

    // The same bytes as JUCE's copyXmlToBinary writes them.
    juce::MemoryBlock juces;
    juce::XmlElement element ("ZUN_STATE");
    {
        // The inner scope matters: the stream may hold the block larger than its contents, and
        // only its destructor trims it to the bytes written. The size is used right after.
        juce::MemoryOutputStream out (juces, false);
        out.writeInt (0x21324356);
        // A placeholder, as the length is not known until the text has been written.
        out.writeInt (0);
        element.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }
    // The second 32-bit word is the length. Of the whole size, 8 bytes are the header and 1 is the
    // closing zero, so a block of 100 bytes holds 91 of text.
    static_cast<juce::uint32*> (juces.getData())[1] = (juce::uint32) juces.getSize() - 9;
    EXPECT_NE (X::parseBinaryXml (juces.getData(), juces.getSize()).document, nullptr);

    // The claimed lengths go wrong both ways: 1 << 30 bytes where fewer than 100 follow, and -5,
    // which would turn into 4,294,967,291 if taken as unsigned. Three bytes do not even fill the
    // 8-byte header. In the deep case the length is right, so the depth limit has to hold behind
    // the binary form too.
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
    // A null pointer with a non-zero size must be refused before anything is read through it.
    EXPECT_EQ (X::parseBinaryXml (nullptr, 100).document, nullptr);
}

TEST_F (XmlFiles, FilesAreReadOnlyWhenRegularAndSmallEnough)
{
    const auto good = folder.getChildFile ("good.xml");
    ASSERT_TRUE (good.replaceWithText ("<a><b/></a>"));
    EXPECT_NE (X::readXmlFile (good).document, nullptr);
    // The file is 11 bytes long and the limit 5, so the same file that was just read is now
    // refused for its size alone.
    EXPECT_TRUE (X::readXmlFile (good, { 5, 64 }).error.contains ("larger"));

    const auto pipe = folder.getChildFile ("pipe.xml");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (X::readXmlFile (pipe).error.contains ("regular")) << "a pipe would block the read for ever";
    // The quick look at the outer element opens files as well, so it needs the same check of the
    // file's type.
    EXPECT_EQ (X::readOuterElement (pipe), nullptr);
    EXPECT_TRUE (X::readXmlFile (folder).error.contains ("regular"));
    EXPECT_TRUE (X::readXmlFile (folder.getChildFile ("none.xml")).error.contains ("does not exist"));
    // A device that never reaches its end: a loop that reads until end of file would go on until
    // memory ran out.
    EXPECT_TRUE (X::readXmlFile (juce::File ("/dev/zero")).error.contains ("regular"));

    const auto deep = folder.getChildFile ("deep.xml");
    ASSERT_TRUE (deep.replaceWithText (nested (30000)));
    EXPECT_TRUE (X::readXmlFile (deep).error.contains ("deeper"));
}

TEST_F (XmlFiles, AWriteReplacesTheFileOrLeavesItAsItWas)
{
    const auto target = folder.getChildFile ("doc.xml");
    // The old content is not even XML, so replacing it cannot depend on reading it first.
    ASSERT_TRUE (target.replaceWithText ("old"));
    juce::XmlElement doc ("NEW");
    ASSERT_TRUE (X::writeXmlFile (doc, target));
    EXPECT_TRUE (X::readXmlFile (target).document->hasTagName ("NEW"));

    // A folder in the target's place cannot be replaced by a file, so the write has to report
    // failure.
    const auto asFolder = folder.getChildFile ("sub.xml");
    ASSERT_TRUE (asFolder.createDirectory());
    EXPECT_FALSE (X::writeXmlFile (doc, asFolder));
    // The parent folder does not exist and is not created on the way; the write just fails.
    EXPECT_FALSE (X::writeXmlFile (doc, folder.getChildFile ("missing/doc.xml")));
    // Counts plain files only, so sub.xml, a folder, is left out and doc.xml is the one. Either
    // failed write could have left a second.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left";
}

TEST (XmlReader, MutatedDocumentsNeverCrashTheReader)
{
    const juce::String seedText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept -->\n"
                                 "<ZUN_STATE Name=\"A &amp; B\"><Riff Name=\"r*\"><Track a=\"1\"><![CDATA[x]]></Track></Riff>"
                                 "<Parameter Name=\"M-Master Vol\" Value=\"0.5\"/></ZUN_STATE>\n");
    // The block holds the text without a terminating zero, so the reader has only the size to tell
    // it where to stop.
    const juce::MemoryBlock seed (seedText.toRawUTF8(), seedText.getNumBytesAsUTF8());
    zev::test::Mutator mutator (18);
    int parsed = 0;
    const int iterations = zev::test::fuzzIterations ("ZEV_XML_FUZZ_ITERATIONS", 5000);
    for (int i = 0; i < iterations; ++i)
    {
        const auto bytes = mutator.mutate (seed);
        const auto r = X::parseXmlBytes (bytes.getData(), bytes.getSize());
        parsed += r.document != nullptr ? 1 : 0;
        // A mutation may be harmless, so both outcomes pass, but a refusal has to say why.
        EXPECT_TRUE (r.document != nullptr || r.error.isNotEmpty());
        juce::String text;
        X::textFromUtf8 (bytes.getData(), bytes.getSize(), text);
        // The claimed length is drawn from 0 to the mutated size plus 15: for 200 bytes, 0 to 215.
        // Both claims that cut the text short and claims that run past its end therefore come up.
        const auto binary = binaryOf (text,
                                      (juce::int64) (mutator.next() % (bytes.getSize() + 16)));
        // The result does not matter here, only that the call comes back without a crash or an
        // overread.
        X::parseBinaryXml (binary.getData(), binary.getSize());
    }
    // Without this, a reader that refused everything would pass the whole run.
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
        // The files go through the file reader and not the text parser, so its checks of type and
        // size are part of the path.
        const auto r = X::readXmlFile (entry.getFile());
        EXPECT_EQ (r.document, nullptr) << entry.getFile().getFileName();
        EXPECT_TRUE (r.error.isNotEmpty()) << entry.getFile().getFileName();
    }
    // An empty or absent folder would make the loop pass without having tested anything.
    EXPECT_GT (seen, 0) << folder.getFullPathName();
}

TEST (XmlReader, ConstructsThatSlippedPastTheOldPreScanAreRefusedAtOnce)
{
    // Each once hid what followed it from a scan that did not read markup as the parser does: the parser is
    // now the scan, so nothing after them is read differently.
    const auto deep = [] (int n) { return juce::String::repeatedString ("<a>", n); };
    // The lambda opens elements and never closes them. After real markup, 70,000 levels must trip
    // the depth limit; inside a value, CDATA or a comment the same 210,000 characters are plain
    // data and must read. The cases come in such pairs so that neither a stricter nor a laxer scan
    // passes.
    const struct
    {
        const char* name;
        juce::String text;
        const char* reason;
    } cases[] = {
        { "a comment holding a quote inside a start tag, then an instruction and text",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ZUN_STATE <!-- \" --> ><?p?>text\"</ZUN_STATE>", "markup" },
        { "the same comment, then 70,000 levels", "<ZUN_STATE <!-- \" --> >" + deep (70000), "markup" },
        { "an instruction inside a start tag", "<a <?p?> b=\"1\"/>", "markup" },
        { "a quote in a comment between elements, then 70,000 levels", "<r><!-- \" -->" + deep (70000), "deeper" },
        { "a '>' in an attribute, then 70,000 levels", "<r a=\">\">" + deep (70000), "deeper" },
        { "nesting inside an attribute value is only text", "<r a=\"" + deep (70000) + "\"/>", nullptr },
        { "nesting inside CDATA is only text", "<r><![CDATA[" + deep (70000) + "]]></r>", nullptr },
        { "nesting inside a comment is only a comment", "<r><!--" + deep (70000) + "--></r>", nullptr },
        { "an unterminated comment", "<r><!-- " + deep (100), "comment" },
        { "an unterminated instruction", "<r><? " + deep (100), "instruction" },
        { "an unterminated CDATA section", "<r><![CDATA[ " + deep (100), "CDATA" },
        { "an unterminated attribute value", "<r a=\"" + deep (100), "not closed" },
        { "a document type after the declaration", "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"/dev/zero\"><r/>", "document type" },
        { "a document type inside an element", "<r><!DOCTYPE r></r>", "document type" },
        { "a closing tag that is not the element's", "<r><a></r></a>", "does not match" },
        { "a character reference to zero", "<r a=\"&#0;\"/>", "character" },
        { "a character reference past Unicode", "<r>&#x110000;</r>", "character" },
        { "a surrogate by reference", "<r>&#xD800;</r>", "character" },
        { "a reference of too many digits", "<r>&#99999999999;</r>", "character" },
        { "an entity nobody defined", "<r>&passwd;</r>", "entity" },
        { "an ampersand alone", "<r>a & b</r>", "ampersand" },
        { "an attribute twice", "<r a=\"1\" a=\"2\"/>", "repeats" },
        { "an attribute without a value", "<r a/>", "no value" },
        { "a name that starts with a digit", "<1r/>", "name" },
    };
    for (const auto& c : cases)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto r = X::parseXmlText (c.text);
        // Measured for refused and accepted documents alike, since a slow answer counts as a
        // failure whatever it says.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0) << c.name;
        if (c.reason == nullptr)
        {
            EXPECT_NE (r.document, nullptr) << c.name << ": " << r.error;
            continue;
        }
        EXPECT_EQ (r.document, nullptr) << c.name;
        EXPECT_TRUE (r.error.contains (c.reason)) << c.name << ": " << r.error;
    }

    // What bounds the tree's size and the time to build it.
    EXPECT_TRUE (X::parseXmlText ("<r>" + juce::String::repeatedString ("<a/>", 2000) + "</r>", { 1 << 20, 64, 10000, 1000 })
                     .error.contains ("elements, texts and attributes"));
    // 4000 different names, so no repeat can be the ground for refusal. With the default limits
    // one element stops at 2828 attributes; the test of 4096 attributes gets past that only
    // because it raises its work budget.
    std::string wide = "<r";
    for (int i = 0; i < 4000; ++i)
        wide += " a" + std::to_string (i) + "=\"\"";
    EXPECT_TRUE (X::parseXmlText (juce::String (wide + "/>")).error.contains ("more than 2828 attributes"))
        << "every attribute JUCE adds walks the element's list";
    // The caller asks for 100,000 levels, yet 300 are refused: 256 is a ceiling that the limits
    // passed in can lower but not raise.
    EXPECT_TRUE (X::parseXmlText (nested (300), { 1 << 20, 100000 }).error.contains ("256 levels")) << "no caller goes past 256";
}

TEST (XmlReader, ReadsWhatJuceWritesAsJuceReadsIt)
{
    juce::XmlElement doc ("ZUN_STATE");
    // Holds each character that has a special meaning in markup, so that a missed escape or
    // reference shows up in the comparison.
    doc.setAttribute ("Name", "A & B <\"quoted\"> 'single'");
    // Raw line breaks and tabs in an attribute turn into spaces when XML is read, so they survive
    // only if they are written as character references and read back from them.
    doc.setAttribute ("Lines", "one\ntwo\r\nthree\tfour");
    doc.setAttribute ("Chinese", juce::CharPointer_UTF8 ("\xe4\xb8\xad\xe6\x96\x87 \xc3\xa9"));
    doc.setAttribute ("Empty", "");
    auto* riff = doc.createNewChildElement ("Riff");
    riff->addTextElement ("  text with & and < and >  ");
    // Colon, dot, hyphen and a leading underscore are all legal in names; a check limited to
    // letters and digits would refuse this element.
    riff->createNewChildElement ("n:s.x-y")->setAttribute ("_a", 1.5);
    doc.createNewChildElement ("Empty");
    auto* values = doc.createNewChildElement ("VALUES");
    for (int i = 0; i < 50; ++i)
        values->createNewChildElement ("VALUE")->setAttribute ("v" + juce::String (i), i);

    // The default form has a header and line breaks, the second puts all on one line, and the
    // third drops the header. White space between elements must make no difference to the tree.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine(),
                                juce::XmlElement::TextFormat().withoutHeader() })
    {
        const auto text = doc.toString (format);
        const auto ours = X::parseXmlText (text);
        // JUCE's parser serves as the reference: whatever it makes of the same text is the
        // expected tree.
        const auto juces = juce::parseXML (text);
        ASSERT_NE (ours.document, nullptr) << ours.error;
        ASSERT_NE (juces, nullptr);
        // The false means that the order of attributes counts, so a reader that sorted or reversed
        // them would fail.
        EXPECT_TRUE (ours.document->isEquivalentTo (juces.get(), false));
        EXPECT_EQ (ours.document->toString(), juces->toString());
        // The expected text is made without a header, so the single-line writer has to leave it
        // out too.
        EXPECT_EQ (X::toSingleLineText (*ours.document), juces->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()))
            << "the single-line writer writes what JUCE's writes";
    }
    // Text before an element with children of its own: JUCE's single-line writer follows a null pointer.
    const auto mixed = X::parseXmlText ("<v>text<x><y/></x>more</v>");
    ASSERT_NE (mixed.document, nullptr);
    EXPECT_EQ (X::toSingleLineText (*mixed.document), "<v>text<x><y/></x>more</v>");

    // Text runs as JUCE reads them: comments inside do not split them, CDATA stands alone, white space
    // alone is dropped, line ends become "\n", references become their characters.
    const juce::String text ("<?xml version=\"1.0\"?>\n<!-- before -->\n<r a='x&#9;y' b=\"&#x4E2D;\">\r\n  "
                             "one<!-- c -->two\r\nthree <![CDATA[<raw>&amp;]]>  <e/>  \n <![CDATA[]]></r>\n");
    const auto ours = X::parseXmlText (text);
    const auto juces = juce::parseXML (text);
    ASSERT_NE (ours.document, nullptr) << ours.error;
    ASSERT_NE (juces, nullptr);
    EXPECT_EQ (ours.document->toString(), juces->toString());
    // Needed beside the text comparison: two neighbouring text nodes print just like one joined
    // node, so only the count shows where a run was split.
    EXPECT_EQ (ours.document->getNumChildElements(), juces->getNumChildElements());
}

TEST (XmlReader, GrammarMadeDocumentsNeverHangCrashOrBuildDeepTrees)
{
    // Documents of the grammar with hostile constructs spliced in (tools/fuzz runs millions: `zevfuzz xmlgrammar`).
    zev::test::XmlGrammar grammar (55);
    const int iterations = zev::test::fuzzIterations ("ZEV_XML_GRAMMAR_ITERATIONS", 3000);
    int read = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < iterations; ++i)
    {
        // The grammar is seeded with a constant and one object serves the whole run, so each
        // document follows from those before it.
        const auto bytes = grammar.next();
        const auto r = X::parseXmlBytes (bytes.getData(), bytes.getSize());
        if (r.document == nullptr)
        {
            EXPECT_TRUE (r.error.isNotEmpty());
            continue;
        }
        ++read;
        // Whatever is read is a tree that writes back and reads again as the same document (adjacent texts,
        // as CDATA and text make them, come back as one, and a line end kept in CDATA as "\n").
        const auto written = X::toSingleLineText (*r.document);
        // The second parse runs with the default limits, so a tree that was accepted once must not
        // grow past them by being written out.
        const auto again = X::parseXmlText (written);
        // Stops at the first failure, because the comparison below would dereference a null
        // document.
        ASSERT_NE (again.document, nullptr) << again.error;
        // CR LF is replaced before a lone CR; the other way round each CR LF would become two line
        // ends. The written texts are compared and not the trees, as neighbouring text nodes may
        // have merged.
        EXPECT_EQ (X::toSingleLineText (*again.document), written.replace ("\r\n", "\n").replace ("\r", "\n"));
    }
    // More than a tenth has to be read, over 300 of the default 3000, or the round trip above has
    // hardly been tried.
    EXPECT_GT (read, iterations / 10) << "most documents of the grammar are read";
    // At least one refusal is required, which shows that the spliced constructs do reach the
    // reader.
    EXPECT_LT (read, iterations) << "and the hostile ones are refused";
    // One limit for the whole run, second parses included, so a slow document shows up even when
    // each one does finish.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 60000.0);
}
