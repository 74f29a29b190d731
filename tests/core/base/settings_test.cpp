/*
 * Checks how string settings are read from and written to small XML files below a temporary home
 * folder. Each test uses the fixture to put chosen bytes in place, calls the read and write
 * helpers, and then looks at the answer or at the file itself. Two answers carry the meaning of a
 * failed read: "FileNotFound" when no regular file is there, "KeyNotFound" when a file is there
 * but yields no such key. Writes change an existing readable or empty file and neither create a
 * missing one nor touch one that cannot be read. The buffer size tests follow the same readings
 * one step further, to a usable number.
 */
#include "core/base/Settings.h"
#include "tests/support/TempHome.h"
#include "tools/fuzz/Mutator.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{
// A temporary HOME with the product's settings folder, and helpers to put files into it.
class SettingsFiles : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so this member is constructed before
    // the test body runs and destroyed after it. The paths below are all derived from it.
    zev::test::TempHome home;

    // Only computes the path. The folder does not exist until a test or writeInfoBytes creates it,
    // which the tests for missing files depend on.
    juce::File configs() const { return home.documents().getChildFile ("Quorl Dariv/ZEV/Configs"); }
    juce::File infoFile() const { return configs().getChildFile ("ZEV_info.xml"); }
    juce::File instFile() const { return configs().getChildFile ("ZEV_inst.xml"); }

    // The byte count leaves out the terminating zero, so the file ends with the last character of
    // the text.
    void writeInfo (const juce::String& text) const { writeInfoBytes (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    // The assertions need a void function and return from this helper alone. After a failure here
    // the calling test still goes on, already marked as failed.
    void writeInfoBytes (const void* data, size_t size) const
    {
        ASSERT_TRUE (configs().createDirectory());
        if (size == 0) // replaceWithData would delete the file
        {
            // create() leaves an existing file as it is, so the old contents have to go first.
            // deleteFile() also returns true when there was no file.
            ASSERT_TRUE (infoFile().deleteFile() && infoFile().create());
        }
        else
        {
            ASSERT_TRUE (infoFile().replaceWithData (data, size));
        }
    }

    // Turns the reading into text, so the two "not found" answers can be compared like stored
    // values.
    static juce::String read (const char* key) { return readConfigValue ("info", "ZEV", key).toString(); }

    // What another program finds in the file, without going through the helpers.
    juce::String onDisk (const char* key) const
    {
        auto xml = juce::parseXML (infoFile());
        if (xml == nullptr)
            return "<unparsed>";
        // Returns the first entry with the name, while the helpers let the last of equal keys
        // count. A write that appended a second "Language" instead of replacing the first would
        // therefore still show "Chinese" here.
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == key)
                return e->getStringAttribute ("val");
        return "<absent>";
    }
};

// Two keys, so that a write to one can be checked for the loss of the other.
const char* const kTwoKeys = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<PROPERTIES>\n"
                             "  <VALUE name=\"Language\" val=\"Chinese\"/>\n"
                             "  <VALUE name=\"BufSize\" val=\"4096\"/>\n"
                             "</PROPERTIES>\n";
} // namespace

TEST_F (SettingsFiles, FileSitsInTheProductConfigsFolder)
{
    EXPECT_EQ (getConfigFile ("info", "ZEV"), infoFile());
    EXPECT_EQ (getConfigFile ("inst", "ZEV"), instFile());
    EXPECT_EQ (getConfigFile ("info", "../x"), juce::File()) << "a name must not lead out of the folder";
    // An empty section is refused like a name with a path in it: both give the empty juce::File.
    EXPECT_EQ (getConfigFile ("", "ZEV"), juce::File());
}

TEST_F (SettingsFiles, WithoutFilesReadsSayFileNotFoundAndWritesCreateNothing)
{
    EXPECT_EQ (read ("Language"), "FileNotFound");
    EXPECT_EQ (readConfigValue ("inst", "ZEV", "InstDir").toString(), "FileNotFound");
    EXPECT_TRUE (isConfigNotFound (readConfigValue ("info", "ZEV", "Language")));

    writeConfigValue ("info", "ZEV", "Language", "Chinese");
    writeConfigValue ("inst", "ZEV", "InstDir", "/samples");
    // Looks at the documents folder itself, so a write that created just a parent folder would
    // fail too.
    EXPECT_FALSE (home.documents().exists()) << "no folder may be created";

    // Second stage: the folder is there but the file is not, and a write must still leave it out.
    // Counting folder entries also catches a leftover temporary file.
    ASSERT_TRUE (configs().createDirectory());
    writeConfigValue ("info", "ZEV", "Language", "Chinese");
    EXPECT_EQ (configs().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "no file may be created";
    EXPECT_EQ (read ("Language"), "FileNotFound");
}

TEST_F (SettingsFiles, AFolderInPlaceOfTheFileIsNoFile)
{
    // The path exists, so a plain existence check would take the folder for a settings file. The
    // write must not replace it either.
    ASSERT_TRUE (infoFile().createDirectory());
    EXPECT_EQ (read ("Language"), "FileNotFound");
    writeConfigValue ("info", "ZEV", "Language", "English");
    EXPECT_TRUE (infoFile().isDirectory());
}

TEST_F (SettingsFiles, ReadsStoredValuesAndMissingKeys)
{
    writeInfo (kTwoKeys);
    EXPECT_EQ (read ("Language"), "Chinese");
    EXPECT_EQ (read ("BufSize"), "4096");
    EXPECT_EQ (read ("language"), "KeyNotFound") << "keys are case-sensitive";
    EXPECT_EQ (read ("GLEnabled"), "KeyNotFound");
    EXPECT_EQ (read (""), "KeyNotFound");
    EXPECT_EQ (readConfigValue ("inst", "ZEV", "Language").toString(), "FileNotFound") << "each section is its own file";
}

TEST_F (SettingsFiles, WriteGoesToDiskAtOnceAndKeepsTheOtherKeys)
{
    writeInfo (kTwoKeys);
    writeConfigValue ("info", "ZEV", "GLEnabled", "false");
    writeConfigValue ("info", "ZEV", "Language", "English");
    // Differs from the key above in case alone. If a write ignored case, it would overwrite
    // "Language", and the check for "English" below would find "lower".
    writeConfigValue ("info", "ZEV", "language", "lower");

    EXPECT_EQ (onDisk ("GLEnabled"), "false");
    EXPECT_EQ (onDisk ("Language"), "English");
    EXPECT_EQ (onDisk ("language"), "lower");
    EXPECT_EQ (onDisk ("BufSize"), "4096");
    EXPECT_EQ (read ("Language"), "English");
}

TEST_F (SettingsFiles, WritersOnSeveralThreadsKeepEachOthersKeys)
{
    // All keys share one file, so a write has to carry over those already there. Two writers
    // starting from the same contents would lose one of the two new keys; 6 threads with 5 keys
    // each must leave all 30, from key0_0 to key5_4.
    writeInfo (kTwoKeys);
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t)
        writers.emplace_back ([t] {
            for (int i = 0; i < 5; ++i)
                writeConfigValue ("info", "ZEV", "key" + juce::String (t) + "_" + juce::String (i), juce::String (i));
        });
    // Joined before the first read, so that all writes are done. Destroying a thread that is still
    // joinable would end the program.
    for (auto& w : writers)
        w.join();

    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (readConfigValue ("info", "ZEV", "key" + juce::String (t) + "_" + juce::String (i)).toString(),
                       juce::String (i));
    EXPECT_EQ (read ("BufSize"), "4096");
}

TEST_F (SettingsFiles, AnEmptyFileTakesItsFirstKey)
{
    // An empty file counts as one without keys, not as a corrupt one, so it accepts a write.
    writeInfo ("");
    EXPECT_EQ (read ("Language"), "KeyNotFound");
    writeConfigValue ("info", "ZEV", "riffPanelWidth", "1400");
    EXPECT_EQ (onDisk ("riffPanelWidth"), "1400");
    EXPECT_EQ (read ("riffPanelWidth"), "1400");
}

TEST_F (SettingsFiles, ACorruptFileReadsAsNoKeysAndIsNeverRewritten)
{
    // std::string with an explicit length, because the last case holds a zero byte that would end
    // a C string early. The third case is well-formed and fails by its root tag alone.
    const std::string corrupt[] = {
        "this is not xml at all",
        "<PROPERTIES><VALUE name=\"Language\" val=\"Chinese\"/>", // cut off
        "<OTHER><VALUE name=\"Language\" val=\"Chinese\"/></OTHER>",
        std::string ("\xff\xfe\x00<\x01\x02\x80", 7),
    };
    for (size_t i = 0; i < std::size (corrupt); ++i)
    {
        SCOPED_TRACE ("case " + std::to_string (i));
        writeInfoBytes (corrupt[i].data(), corrupt[i].size());

        EXPECT_EQ (read ("Language"), "KeyNotFound");
        writeConfigValue ("info", "ZEV", "Language", "English");

        juce::MemoryBlock after;
        ASSERT_TRUE (infoFile().loadFileAsData (after));
        EXPECT_EQ (after, juce::MemoryBlock (corrupt[i].data(), corrupt[i].size())) << "the user's file must survive";
    }
}

TEST_F (SettingsFiles, AnOversizedFileIsNotRead)
{
    // The inner block closes the stream, so the whole file is on disk before its size is taken and
    // it is read.
    ASSERT_TRUE (configs().createDirectory());
    {
        juce::FileOutputStream out (infoFile());
        ASSERT_TRUE (out.openedOk());
        out << "<PROPERTIES><VALUE name=\"Language\" val=\"Chinese\"/>";
        // 16 characters times 1024 make 16,384 bytes, and 300 of these about 4.9 million. The XML
        // is well-formed, so size is the reason it is refused.
        const juce::String filler (juce::String::repeatedString ("<!-- padding -->", 1024));
        for (int i = 0; i < 300; ++i)
            out << filler;
        out << "</PROPERTIES>";
    }
    const auto size = infoFile().getSize();
    EXPECT_EQ (read ("Language"), "KeyNotFound");
    writeConfigValue ("info", "ZEV", "Language", "English");
    EXPECT_EQ (infoFile().getSize(), size);
}

TEST_F (SettingsFiles, BufSizeNeverReachesTheEngineAsZero)
{
    // Text that gives no positive number falls back to the default; larger numbers stop at the
    // maximum. "99999999999" does not fit into 32 bits and must still end at the maximum, while
    // spaces around a number do no harm.
    const struct
    {
        const char* reading;
        int expected;
    } cases[] = {
        { "KeyNotFound", kDefaultBufSize },
        { "FileNotFound", kDefaultBufSize },
        { "", kDefaultBufSize },
        { "0", kDefaultBufSize },
        { "-4096", kDefaultBufSize },
        { "many", kDefaultBufSize },
        { "4096", 4096 },
        { " 2048 ", 2048 },
        { "1", 1 },
        { "65536", kMaxBufSize },
        { "65537", kMaxBufSize },
        { "99999999999", kMaxBufSize },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bufSizeFromReading (juce::String (c.reading)), c.expected) << "reading \"" << c.reading << "\"";

    // Three states of the same setting: no file, a good value, a stored zero. Each call has to see
    // the current file, as the answer changes right after the write.
    EXPECT_EQ (readBufSizeSetting(), kDefaultBufSize) << "no settings file";
    writeInfo (kTwoKeys);
    EXPECT_EQ (readBufSizeSetting(), 4096);
    writeConfigValue ("info", "ZEV", "BufSize", "0");
    EXPECT_EQ (readBufSizeSetting(), kDefaultBufSize);
}

TEST_F (SettingsFiles, HostileFilesNeitherBlockNorCrashAndAreLeftAlone)
{
    ASSERT_TRUE (configs().createDirectory());
    // A pipe in place of the file would make a read wait for ever (host scanners read settings).
    ASSERT_EQ (::mkfifo (infoFile().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (read ("Language"), "FileNotFound");
    writeConfigValue ("info", "ZEV", "Language", "English");
    // The pipe has to go before the next case puts a regular file under the same name.
    ASSERT_TRUE (infoFile().deleteFile());

    // Well-formed, but 30,000 levels deep: a parser that calls itself for each level could use up
    // the stack.
    juce::String deep ("<PROPERTIES>");
    deep << juce::String::repeatedString ("<VALUE>", 30000) << juce::String::repeatedString ("</VALUE>", 30000) << "</PROPERTIES>";
    writeInfo (deep);
    EXPECT_EQ (read ("Language"), "KeyNotFound");
    writeConfigValue ("info", "ZEV", "Language", "English");
    EXPECT_EQ (infoFile().loadFileAsString(), deep) << "a file that cannot be read is never rewritten";

    // A value holding deeply nested markup as text is kept as text, never parsed.
    const auto markup = juce::String::repeatedString ("<a>", 30000);
    // Built with XmlElement, which escapes the angle brackets in the attribute, so the file itself
    // is nested just one level deep.
    juce::XmlElement props ("PROPERTIES");
    auto* v = props.createNewChildElement ("VALUE");
    v->setAttribute ("name", "Markup");
    v->setAttribute ("val", markup);
    ASSERT_TRUE (props.writeTo (infoFile()));
    EXPECT_EQ (read ("Markup"), markup);
    // Adding another key rewrites the file, and the long value must come through unchanged.
    writeConfigValue ("info", "ZEV", "Language", "English");
    EXPECT_EQ (read ("Markup"), markup);
    EXPECT_EQ (read ("Language"), "English");

    // Many entries read in one pass; the last of equal keys counts.
    juce::MemoryOutputStream many;   // a String grown by appends copies itself each time
    many << "<PROPERTIES>";
    for (int i = 0; i < 100000; ++i)
        many << "<VALUE name=\"k" << i << "\" val=\"" << i << "\"/>";
    many << "<VALUE name=\"k5\" val=\"later\"/></PROPERTIES>";
    writeInfoBytes (many.getData(), many.getDataSize());
    // The file is about 3.4 million bytes, so the size limit has to lie above that and below the
    // 4.9 million of the oversized file.
    EXPECT_EQ (read ("k99999"), "99999");
    EXPECT_EQ (read ("k5"), "later");
}

TEST_F (SettingsFiles, HostileFilesGiveTheDefaultsAndAreLeftAsTheyAre)
{
    // Two settings files that once took down every host loading the plug-in: one nested 50,000 deep (the
    // stack), one of 84 bytes with a comment inside a tag (JUCE's parser looped for ever).
    struct Log : juce::Logger
    {
        juce::StringArray lines;
        Log() { juce::Logger::setCurrentLogger (this); }
        // The current logger is global, so it must be cleared before this object goes away.
        ~Log() override { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String& m) override { lines.add (m); }
    };
    const auto folder = zev::test::sourceDir().getChildFile ("tests/fixtures/hostile");
    for (const char* name : { "settings-nested-50000.xml", "settings-comment-in-tag.xml" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock hostile;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (hostile));
        writeInfoBytes (hostile.getData(), hostile.getSize());

        // A new log for each file: lines[0] is then the first message about this file, not one
        // left from the previous round.
        Log log;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (read ("Language"), "KeyNotFound");
        EXPECT_EQ (readBufSizeSetting(), kDefaultBufSize);
        writeConfigValue ("info", "ZEV", "Language", "English");
        // Covers two reads and one write together.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);

        ASSERT_FALSE (log.lines.isEmpty()) << "a file that is not read is never silent";
        EXPECT_TRUE (log.lines[0].contains (infoFile().getFullPathName())) << log.lines[0];
        EXPECT_TRUE (log.lines[0].contains ("keep their defaults")) << log.lines[0];
        juce::MemoryBlock after;
        ASSERT_TRUE (infoFile().loadFileAsData (after));
        EXPECT_EQ (after, hostile) << "the user's file is neither deleted nor rewritten";
    }

    // A value kept as XML with text before an element that has children: JUCE's single-line writer,
    // which once gave such a value back as text, follows a null pointer there.
    writeInfo ("<PROPERTIES><VALUE name=\"Mixed\"><v>text<x><y/></x></v></VALUE></PROPERTIES>");
    // A value stored as child elements comes back as their XML on one line, without a declaration.
    EXPECT_EQ (read ("Mixed"), "<v>text<x><y/></x></v>");
}

TEST_F (SettingsFiles, MutatedFilesNeverCrashReadsOrWrites)
{
    const juce::MemoryBlock seed (kTwoKeys, std::strlen (kTwoKeys));
    zev::test::Mutator mutator (77);
    const int iterations = zev::test::fuzzIterations ("ZEV_SETTINGS_FUZZ_ITERATIONS", 1500);
    for (int i = 0; i < iterations; ++i)
    {
        // Each round starts from the same good text, so damage does not pile up from round to
        // round.
        const auto bytes = mutator.mutate (seed);
        writeInfoBytes (bytes.getData(), bytes.getSize());
        // The results are dropped on purpose: any answer will do, as long as the call returns.
        read ("Language");
        bufSizeFromReading (readConfigValue ("info", "ZEV", "BufSize"));
        // One write in eight rounds is enough, since the next round replaces the whole file
        // anyway.
        if (i % 8 == 0)
            writeConfigValue ("info", "ZEV", "BufSize", "2048");
    }
}
