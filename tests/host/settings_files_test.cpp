// The host's settings files: where a section's file lies (the "_ext" rule), the two sentinels, writes that
// find no file, values that need escaping, unreadable and mutated files; and the host's settings stores.
#include "host/HostPropertiesFile.h"
#include "host/KQProperty.h"
#include "platform/PropertiesFiles.h"
#include "tests/host/HostFixtures.h"
#include "tests/support/TempHome.h"
#include "tools/fuzz/Mutator.h"

#include <gtest/gtest.h>

using tessary::KQPropertyV3;
using zev::test::TempHome;

namespace
{
// An empty File stands for a refused name. Turning it into "(none)" lets refusals sit in the same
// table as real paths.
juce::String relativeToDocuments (const TempHome& home, const juce::File& f)
{
    return f == juce::File() ? juce::String ("(none)") : f.getRelativePathFrom (home.documents());
}

// Makes the folder first, because the settings class creates neither folder nor file. Empty
// content still leaves an existing file, which the tests need to tell an empty file from an absent
// one.
juce::File makeSettingsFile (const juce::String& section, const juce::String& name, const juce::String& content)
{
    const auto file = KQPropertyV3::getFile (section, name);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content);
    return file;
}

// A valid document with no entries: it can be written to, yet each key in it is still missing.
const char* const kEmptySettings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n";
} // namespace

TEST (HostSettingsFiles, ASectionsFileLiesInItsProgramsConfigsFolder)
{
    TempHome home;
    struct Case { const char* section; const char* name; const char* path; };
    // The file is named name_section.xml. If the name contains "_ext", its folder is the part
    // before the first underscore, so Big_Box_ext lies under Big, and Tessary_extra matches as
    // well. Without "_ext" the whole name is the folder. An empty part, or one with a slash, gives
    // no file.
    const Case cases[] = {
        { "info", "Tessary", "Quorl Dariv/Tessary/Configs/Tessary_info.xml" },
        { "inst", "Tessary_ext", "Quorl Dariv/Tessary/Configs/Tessary_ext_inst.xml" },
        { "info", "Big_Box_ext", "Quorl Dariv/Big/Configs/Big_Box_ext_info.xml" },
        { "user", "My_App", "Quorl Dariv/My_App/Configs/My_App_user.xml" },       // "_" without "_ext"
        { "user", "Tessary_extra", "Quorl Dariv/Tessary/Configs/Tessary_extra_user.xml" },
        { "info", "_ext", "Quorl Dariv/Configs/_ext_info.xml" },                  // empty folder name
        { "info", "../Tessary", "(none)" },
        { "info", "Tess/ary", "(none)" },
        { "../info", "Tessary", "(none)" },
        { "", "Tessary", "(none)" },
        { "info", "", "(none)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (relativeToDocuments (home, KQPropertyV3::getFile (c.section, c.name)), c.path)
            << c.section << " / " << c.name;
}

TEST (HostSettingsFiles, SentinelsAndWritesWithoutAFile)
{
    TempHome home;
    KQPropertyV3 settings;
    const auto file = KQPropertyV3::getFile ("info", "Tessary");

    // A fresh profile: no file, and a write creates none.
    EXPECT_EQ (settings.get ("info", "Tessary", "PluginsPath").toString(), tessary::kFileNotFound);
    // With no file to change, the value is dropped without an error, so the read below still finds
    // nothing.
    settings.set ("info", "Tessary", "PluginsPath", "/opt/vst");
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (file.getParentDirectory().exists()) << "no folder is made either";
    EXPECT_EQ (settings.get ("info", "Tessary", "PluginsPath").toString(), tessary::kFileNotFound);

    // A folder where the file should be.
    ASSERT_TRUE (file.createDirectory());
    // A directory at that path counts as no file, and the write after it must leave the directory
    // alone.
    EXPECT_EQ (settings.get ("info", "Tessary", "PluginsPath").toString(), tessary::kFileNotFound);
    settings.set ("info", "Tessary", "PluginsPath", "/opt/vst");
    EXPECT_TRUE (file.isDirectory());
    // Clears the path so that the cases below can put a real file there.
    ASSERT_TRUE (file.deleteRecursively());

    struct Case { const char* what; const char* content; const char* key; const char* answer; };
    // Once a file exists, the answer for a key it cannot supply is kKeyNotFound, even when the
    // content is empty, is no XML or has another root. kFileNotFound is kept for a path without a
    // file.
    const Case cases[] = {
        { "a stored key", "<PROPERTIES><VALUE name=\"PluginsPath\" val=\"/opt/vst\"/></PROPERTIES>", "PluginsPath", "/opt/vst" },
        { "another letter case", "<PROPERTIES><VALUE name=\"PluginsPath\" val=\"/opt/vst\"/></PROPERTIES>", "pluginspath",
          tessary::kKeyNotFound },
        { "no such key", kEmptySettings, "PluginsPath", tessary::kKeyNotFound },
        { "an empty file", "", "PluginsPath", tessary::kKeyNotFound },
        { "not XML", "PluginsPath=/opt/vst", "PluginsPath", tessary::kKeyNotFound },
        { "another root", "<SETTINGS><VALUE name=\"PluginsPath\" val=\"/x\"/></SETTINGS>", "PluginsPath",
          tessary::kKeyNotFound },
        { "the later of two entries", "<PROPERTIES><VALUE name=\"K\" val=\"1\"/><VALUE name=\"K\" val=\"2\"/></PROPERTIES>",
          "K", "2" },
    };
    for (const auto& c : cases)
    {
        // The same path is rewritten for each case while one settings object lives on, so an
        // answer remembered from earlier content would show up as a failure.
        makeSettingsFile ("info", "Tessary", c.content);
        EXPECT_EQ (settings.get ("info", "Tessary", c.key).toString(), c.answer) << c.what;
    }
}

TEST (HostSettingsFiles, AWriteIsReadBackAtOnceAndKeepsTheOtherKeys)
{
    TempHome home;
    KQPropertyV3 settings;
    // The file has to exist beforehand, because a write creates none. Its other entry shows
    // whether a write keeps what it was not asked to change.
    makeSettingsFile ("info", "Tessary", "<PROPERTIES><VALUE name=\"Other\" val=\"kept\"/></PROPERTIES>");
    settings.set ("info", "Tessary", "PluginsPath", "/opt/vst");
    EXPECT_EQ (settings.get ("info", "Tessary", "PluginsPath").toString(), "/opt/vst");
    settings.set ("info", "Tessary", "PluginsPath", "/usr/lib/vst");
    EXPECT_EQ (settings.get ("info", "Tessary", "PluginsPath").toString(), "/usr/lib/vst");
    EXPECT_EQ (settings.get ("info", "Tessary", "Other").toString(), "kept");

    // An empty file takes writes too.
    makeSettingsFile ("user", "Tessary", "");
    settings.set ("user", "Tessary", "Key", "v");
    EXPECT_EQ (settings.get ("user", "Tessary", "Key").toString(), "v");
}

TEST (HostSettingsFiles, ValuesWithSeparatorsQuotesAndOtherScriptsRoundTrip)
{
    TempHome home;
    KQPropertyV3 settings;
    makeSettingsFile ("info", "Tessary", kEmptySettings);
    // These values hold characters with a meaning in XML or in path lists. A standard XML reader
    // turns raw line breaks and tabs in an attribute into spaces, so they come back intact only if
    // they are escaped on writing. Padding must not be trimmed either.
    const juce::String values[] = {
        "/home/me/VST;/opt/vst",
        "\"/home/me/My;Plugins\";/opt/vst",
        "/home/it's \"quoted\"",
        "<tag a='1'>&amp; &lt;</tag>",
        juce::String::fromUTF8 ("/home/\xe7\x94\xa8\xe6\x88\xb7/\xe6\x8f\x92\xe4\xbb\xb6 \xc3\xa9\xc3\xa8 \xe2\x9c\x93"),
        "line one\nline two\ttab\r\n",
        "  padded  ",
        "",
    };
    for (const auto& v : values)
    {
        settings.set ("info", "Tessary", "PluginsPath", v);
        // The last value is empty and must come back empty, not as kKeyNotFound: a stored empty
        // value is still a stored key.
        EXPECT_EQ (settings.get ("info", "Tessary", "PluginsPath").toString(), v) << v;
    }
    // What is on disk is still a settings file.
    const auto reading = zev::platform::readPropertiesFile (KQPropertyV3::getFile ("info", "Tessary"), 1 << 20);
    EXPECT_NE (reading.document, nullptr) << reading.error;
}

TEST (HostSettingsFiles, AnUnreadableFileReadsAsNoKeysIsNamedAndIsNeverOverwritten)
{
    TempHome home;
    KQPropertyV3 settings;
    // Cut off inside an attribute value, so the text cannot be parsed as XML.
    const juce::String broken = "<PROPERTIES><VALUE name=\"PluginsPath\" val=\"/opt";
    const auto file = makeSettingsFile ("info", "Tessary", broken);
    EXPECT_EQ (settings.get ("info", "Tessary", "PluginsPath").toString(), tessary::kKeyNotFound);
    // The reason is asked for by file, not from the settings object, and is looked up after the
    // read that met the damage.
    EXPECT_TRUE (KQPropertyV3::getProblem (file).isNotEmpty()) << "the reason is kept for the user";
    // Writing would mean replacing a document whose other keys could not be read, so the call
    // changes nothing.
    settings.set ("info", "Tessary", "PluginsPath", "/opt/vst");
    EXPECT_EQ (file.loadFileAsString(), broken) << "what cannot be read is left as it is";

    // Repaired, it reads again and the problem is gone.
    makeSettingsFile ("info", "Tessary", kEmptySettings);
    settings.set ("info", "Tessary", "PluginsPath", "/opt/vst");
    EXPECT_EQ (settings.get ("info", "Tessary", "PluginsPath").toString(), "/opt/vst");
    // A successful read of the same path clears the earlier reason, so a repaired file no longer
    // reports a problem.
    EXPECT_TRUE (KQPropertyV3::getProblem (file).isEmpty());
}

TEST (HostSettingsFiles, MutatedFilesGiveAValueOrTheSentinelNeverACrash)
{
    TempHome home;
    KQPropertyV3 settings;
    const juce::String good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"PluginsPath\" val=\"/home/me/.vst;&quot;/a;b&quot;\"/>\n"
                              "  <VALUE name=\"BPM\" val=\"120\"/>\n</PROPERTIES>\n";
    // The length is counted in UTF-8 bytes without the closing null, so mutations work on exactly
    // what a file would hold.
    const juce::MemoryBlock original (good.toRawUTF8(), good.getNumBytesAsUTF8());
    const auto file = KQPropertyV3::getFile ("info", "Tessary");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // A fixed seed yields the same 400 mutations in each run, so a failure can be repeated.
    zev::test::Mutator mutator (4242);
    for (int i = 0; i < 400; ++i)
    {
        // Each mutation starts from the original, not from the previous result, so damage does not
        // pile up until nothing parses.
        const auto bytes = mutator.mutate (original);
        if (bytes.isEmpty())
            continue; // writing nothing would delete the file
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto answer = settings.get ("info", "Tessary", "PluginsPath").toString();
        // A mutation may alter the stored path itself, so any text is accepted except the answer
        // for an absent file, because the file was just written.
        EXPECT_NE (answer, tessary::kFileNotFound);
        // Runs the write path over the same damaged bytes. Its result is not compared, and the
        // next mutation replaces the file anyway.
        settings.set ("info", "Tessary", "BPM", "90");
    }
}

//==============================================================================
TEST (HostSettingsStores, AStoreLivesInTheMakersApplicationDataFolder)
{
    TempHome home;
    // The options are, in order, the file name, its suffix, the folder and the delay in
    // milliseconds before a change is saved.
    const auto file = tessary::HostPropertiesFile::fileFor ({ "Tessary", "xml", "Quorl Dariv", 0 });
    EXPECT_EQ (file, home.config().getChildFile ("Quorl Dariv/Tessary.xml"));
    EXPECT_EQ (tessary::HostPropertiesFile::fileFor ({ "Quorl Dariv Host", "settings", "Quorl Dariv", 3000 }),
               home.config().getChildFile ("Quorl Dariv/Quorl Dariv Host.settings"));
    // A name that would climb out of the folder gives an empty File, as in the section files
    // above.
    EXPECT_EQ (tessary::HostPropertiesFile::fileFor ({ "../x", "xml", "Quorl Dariv", 0 }), juce::File());
}

TEST (HostSettingsStores, ChangesAreWrittenAtOnceOrAfterTheDelay)
{
    TempHome home;
    // A delay of 0 saves within setValue itself, so the file can be checked on the next line.
    const tessary::HostPropertiesFile::Options now { "Tessary", "xml", "Quorl Dariv", 0 };
    {
        tessary::HostPropertiesFile store (now);
        EXPECT_TRUE (store.getLoadProblem().isEmpty()) << "a missing file is no problem";
        store.setValue ("BPM", 96.5);
        // Unlike the section files, a store creates its folder and file on the first change.
        EXPECT_TRUE (store.getFile().existsAsFile()) << "written at once, folder and all";
        EXPECT_FALSE (store.needsToBeSaved());
    }
    {
        // The first store has gone out of scope, so this one can get 96.5 only from the disk.
        tessary::HostPropertiesFile store (now);
        EXPECT_DOUBLE_EQ (store.getDoubleValue ("BPM"), 96.5);
    }

    const tessary::HostPropertiesFile::Options later { "Quorl Dariv Host", "settings", "Quorl Dariv", 200 };
    {
        tessary::HostPropertiesFile store (later);
        store.setValue ("k", "v");
        // Within the 200 ms the change lives in memory only and needsToBeSaved reports it.
        EXPECT_FALSE (store.getFile().existsAsFile());
        EXPECT_TRUE (store.needsToBeSaved());
        // Messages are pumped while waiting, for up to 3 seconds, so the delayed save gets its
        // chance to run.
        EXPECT_TRUE (tessary::test::pumpUntil ([&] { return store.getFile().existsAsFile(); }, 3000));
        // Made right after the first save and followed by the end of the scope, so the new 200 ms
        // have no time to pass. Without a save in the destructor, the store opened below would
        // read "v".
        store.setValue ("k", "w");
    } // the destructor writes what is left
    tessary::HostPropertiesFile again (later);
    EXPECT_EQ (again.getValue ("k"), "w");
}

TEST (HostSettingsStores, XmlValuesAndEscapedTextRoundTrip)
{
    TempHome home;
    const tessary::HostPropertiesFile::Options options { "Tessary", "xml", "Quorl Dariv", 0 };
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    // Quotes, an ampersand, angle brackets and a non-Latin character must survive being XML stored
    // inside another XML file.
    setup.setAttribute ("audioOutputDeviceName", juce::String::fromUTF8 ("Speakers \"\xe5\xa3\xb0\" & <more>"));
    const juce::String text = juce::String::fromUTF8 ("a;\"b\";'c' \xe2\x9c\x93\nnext");
    {
        tessary::HostPropertiesFile store (options);
        store.setValue ("audioSetup", &setup);
        store.setValue ("text", text);
    }
    // Opened after the writing store is gone, so both values come from the file.
    tessary::HostPropertiesFile store (options);
    const auto xml = store.getXmlValueBounded ("audioSetup");
    ASSERT_NE (xml, nullptr);
    // With false the attributes must also keep their order.
    EXPECT_TRUE (xml->isEquivalentTo (&setup, false));
    EXPECT_EQ (store.getValue ("text"), text);
    // Null covers both a value that is not XML and a key that is missing, so a caller cannot tell
    // the two apart by this result.
    EXPECT_EQ (store.getXmlValueBounded ("text"), nullptr);
    EXPECT_EQ (store.getXmlValueBounded ("missing"), nullptr);
}

TEST (HostSettingsStores, AnUnreadableStoreGivesTheDefaultsAMessageAndIsKeptWhenWrittenOver)
{
    TempHome home;
    const tessary::HostPropertiesFile::Options options { "Tessary", "xml", "Quorl Dariv", 0 };
    const auto file = tessary::HostPropertiesFile::fileFor (options);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const juce::String broken = "<PROPERTIES><VALUE name=\"BPM\" val=\"12";
    ASSERT_TRUE (file.replaceWithText (broken));

    tessary::HostPropertiesFile store (options);
    EXPECT_TRUE (store.getLoadProblem().isNotEmpty());
    // The caller's default is returned, not the "12" at which the damaged file breaks off.
    EXPECT_EQ (store.getDoubleValue ("BPM", 110.0), 110.0) << "the default";
    EXPECT_EQ (file.loadFileAsString(), broken) << "nothing is written before a change";
    // The first change replaces the damaged file, but only after its bytes are set aside under the
    // name with ".unreadable" added. The section files refuse the write instead, so the two
    // classes must not be taken as interchangeable here.
    store.setValue ("BPM", 100);
    ASSERT_TRUE (store.getKeptCopy().existsAsFile());
    EXPECT_EQ (store.getKeptCopy().getFileName(), "Tessary.xml.unreadable");
    EXPECT_EQ (store.getKeptCopy().loadFileAsString(), broken) << "the user's file is kept";
    // The first store is still open, but with a delay of 0 its change is already on disk for this
    // one to load.
    tessary::HostPropertiesFile again (options);
    EXPECT_TRUE (again.getLoadProblem().isEmpty());
    EXPECT_EQ (again.getIntValue ("BPM"), 100);
}
