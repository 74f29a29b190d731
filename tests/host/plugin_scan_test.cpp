// The plug-in manager: the folder setting at start-up, the folder list, the scan's rules on temporary
// folders (prefixes, the maker's test, the catalogue, duplicates, sorting, grouping), our own VST2 build
// found by its name and its file's note and never loaded, and scans on the worker: results published whole,
// scans coalesced, and a manager destroyed while it scans.
#include "host/HostSystem.h"
#include "host/KQPluginManager.h"
#include "host/KQProperty.h"
#include "tests/host/HostFixtures.h"
#include "tests/support/LibraryFixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tessary;
using zev::test::TempHome;
using zev::test::writeLibrary;

namespace
{
constexpr const char* kMaker = "Copyright (c) Quorl Dariv";

// Keeps the order of the list, so one comparison checks both which plug-ins were found and how
// they were sorted.
juce::StringArray names (const std::vector<juce::PluginDescription>& plugins)
{
    juce::StringArray out;
    for (const auto& p : plugins)
        out.add (p.name);
    return out;
}

/** The invariants every reader relies on: paths and plug-ins agree by index, the groups are the list. */
void expectConsistent (const PluginScanResult& r)
{
    // A failed ASSERT leaves only this helper, not the test that called it. It is here to keep the
    // indexing below within both lists.
    ASSERT_EQ ((size_t) r.paths.size(), r.plugins.size());
    for (size_t i = 0; i < r.plugins.size(); ++i)
        EXPECT_EQ (r.paths[(int) i], r.plugins[i].fileOrIdentifier);
    // Counts through the flat list while the groups are walked, so the groups laid end to end must
    // give the same plug-ins in the same order.
    size_t at = 0;
    // Starting at -1 lets category 0 come first. The strict comparison below then rejects a
    // repeated category as well as a falling one.
    int lastCategory = -1;
    for (const auto& g : r.groups)
    {
        EXPECT_GT (g.category, lastCategory) << "one group per category, in order";
        lastCategory = g.category;
        ASSERT_EQ (g.plugins.size(), g.products.size());
        for (size_t i = 0; i < g.plugins.size(); ++i, ++at)
        {
            ASSERT_LT (at, r.plugins.size());
            EXPECT_EQ (g.plugins[i].fileOrIdentifier, r.plugins[at].fileOrIdentifier);
            EXPECT_EQ (g.products[i].category, g.category);
        }
    }
    // Reaching the end of the list shows that no plug-in was left out of the groups.
    EXPECT_EQ (at, r.plugins.size());
}

// Gathers the manager's three lists into one result, so that published scans are held to the same
// rules as direct ones.
void expectConsistent (const KQPluginManager& m)
{
    PluginScanResult r { m.getFoundPlugins(), m.getFoundPaths(), m.getCategoryGroups() };
    expectConsistent (r);
}

// Reads the value through a property object of its own and not through a manager, so it shows what
// was stored and not what a manager remembers.
juce::String settingsValue()
{
    return KQPropertyV3().get ("info", "Tessary", "PluginsPath").toString();
}

// Writes the settings file as raw text. Call it before a manager is built, since the manager reads
// its folder on construction, and while a TempHome exists, since the path lies under the user's
// documents.
void writeSettings (const juce::String& content)
{
    const auto file = KQPluginManager::getSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (content));
}

// Builds the document through XmlElement so that quotes in a folder list are escaped. Pasted into
// the attribute as they are, they would end its value early.
juce::String settingsWith (const juce::String& folders)
{
    juce::XmlElement doc ("PROPERTIES");
    auto* v = doc.createNewChildElement ("VALUE");
    v->setAttribute ("name", "PluginsPath");
    v->setAttribute ("val", folders);
    return doc.toString();
}
} // namespace

TEST (PluginFolders, AFolderListSplitsAtSemicolonsOutsideQuotes)
{
    struct Case { const char* text; juce::StringArray folders; };
    // Quotes keep a ';' inside a folder and are removed from the result, even when the closing one
    // is missing. Spaces around a folder are trimmed and blank parts dropped, so "  /a  ; ;;/b "
    // gives just /a and /b.
    const Case cases[] = {
        { "/opt/vst", { "/opt/vst" } },
        { "/opt/vst;/home/me/.vst", { "/opt/vst", "/home/me/.vst" } },
        { "\"/home/me/My;Plugins\";/opt/vst", { "/home/me/My;Plugins", "/opt/vst" } },
        { "  /a  ; ;;/b ", { "/a", "/b" } },
        { "'/a b'", { "/a b" } },
        { "\"/a", { "/a" } },
        { "", {} },
        { " ; ", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (splitPluginFolders (c.text), c.folders) << c.text;
}

TEST (PluginFolders, AQuotedFolderReadsBackAsItself)
{
    // Names that a plain join with ';' would damage: separators, quotes at either end or inside,
    // and spaces at the edges that splitting would trim.
    const char* const folders[] = { "/opt/vst", "/home/me/My;Plugins", "'/quoted start", "/quoted end\"",
                                    "/in \"quotes\" ok", "/a;\"b", " /leading space", "/trailing space ", "/home/\xe7\x94\xa8\xe6\x88\xb7/vst" };
    for (const auto* f : folders)
    {
        // The last name has bytes outside ASCII, which juce::String does not accept through its
        // plain char constructor.
        const auto folder = juce::String::fromUTF8 (f);
        const auto text = quotePluginFolder (folder);
        EXPECT_EQ (splitPluginFolders (text), juce::StringArray (folder)) << text;
        // With a second folder behind it, a quote that is not closed properly would swallow the
        // separator and the other folder.
        EXPECT_EQ (splitPluginFolders (text + ";/other"), juce::StringArray (folder, "/other")) << text;
    }
    EXPECT_EQ (quotePluginFolder ("/a\" ;b"), "") << "no quoting keeps a quote that a ';' follows";
    EXPECT_EQ (quotePluginFolder (""), "");
}

TEST (PluginFolders, TheStoredFolderSettingIsTakenOrTheDefaultIsUsed)
{
    TempHome home;
    // The second folder has a ';' in its own name, so its path can be mistaken for a list of two.
    const auto a = home.home().getChildFile ("a"), b = home.home().getChildFile ("b;c");
    ASSERT_TRUE (a.createDirectory() && b.createDirectory());
    const auto defaultFolder = home.home().getChildFile (".vst").getFullPathName();

    struct Case { const char* what; juce::String content; juce::String taken; bool fileKeepsValue; };
    // A list is taken as it stands when one of its folders exists, even if another is gone, but a
    // relative folder sends the whole value back to the default. The unquoted path ending in "b;c"
    // would split into a missing folder and a relative one, yet it is taken because the whole text
    // names an existing folder.
    const Case cases[] = {
        { "an existing folder", settingsWith (a.getFullPathName()), a.getFullPathName(), true },
        { "a folder whose name has a ';'", settingsWith (b.getFullPathName()), b.getFullPathName(), true },
        { "the same folder quoted", settingsWith (quotePluginFolder (b.getFullPathName())),
          quotePluginFolder (b.getFullPathName()), true },
        { "two existing folders", settingsWith (a.getFullPathName() + ";" + home.home().getFullPathName()),
          a.getFullPathName() + ";" + home.home().getFullPathName(), true },
        { "one existing, one gone", settingsWith (a.getFullPathName() + ";/nowhere/at/all"),
          a.getFullPathName() + ";/nowhere/at/all", true },
        { "a folder that is gone", settingsWith ("/nowhere/at/all"), defaultFolder, true },
        { "a relative folder", settingsWith ("a"), defaultFolder, true },
        { "an existing and a relative folder", settingsWith (a.getFullPathName() + ";a"), defaultFolder, true },
        { "an empty value", settingsWith (""), defaultFolder, true },
    };
    for (const auto& c : cases)
    {
        writeSettings (c.content);
        // The setting is read on construction, so each case needs a new manager after its file is
        // written.
        KQPluginManager manager;
        EXPECT_EQ (manager.getPluginsPath(), c.taken) << c.what;
        // Falling back to the default is not saved. A folder that is missing for now is therefore
        // used again at a later start, once it is back.
        EXPECT_EQ (KQPluginManager::getSettingsFile().loadFileAsString(), c.content) << c.what << ": the file is left as it was";
        EXPECT_TRUE (manager.getSettingsNotice().isEmpty()) << c.what;
    }
}

TEST (PluginFolders, AFirstRunWritesTheDefaultFolder)
{
    TempHome home;
    // The fresh home has no settings file, and building the manager is enough to write one.
    KQPluginManager manager;
    const auto defaultFolder = home.home().getChildFile (".vst").getFullPathName();
    EXPECT_EQ (manager.getPluginsPath(), defaultFolder);
    const auto file = KQPluginManager::getSettingsFile();
    // The place and name are fixed relative to the documents folder. Changing them would leave
    // settings that users already have unread.
    EXPECT_EQ (file, home.documents().getChildFile ("Quorl Dariv/Tessary/Configs/Tessary_info.xml"));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (settingsValue(), defaultFolder);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "one line";
    EXPECT_TRUE (manager.getSettingsNotice().isEmpty());
}

TEST (PluginFolders, AReadableFileWithoutTheKeyIsLeftAlone)
{
    TempHome home;
    // Well-formed XML without PluginsPath. Unlike on a first run, the default is used here but not
    // written into the file.
    const juce::String content = "<PROPERTIES><VALUE name=\"Other\" val=\"1\"/></PROPERTIES>";
    writeSettings (content);
    KQPluginManager manager;
    EXPECT_EQ (manager.getPluginsPath(), home.home().getChildFile (".vst").getFullPathName());
    EXPECT_EQ (KQPluginManager::getSettingsFile().loadFileAsString(), content);
}

TEST (PluginFolders, AnUnreadableSettingsFileIsKeptAsideReplacedAndNamed)
{
    TempHome home;
    // The text stops in the middle of an attribute value, so it cannot be parsed as XML.
    const juce::String broken = "<PROPERTIES><VALUE name=\"PluginsPath\" val=\"/op";
    writeSettings (broken);
    KQPluginManager manager;
    const auto defaultFolder = home.home().getChildFile (".vst").getFullPathName();
    EXPECT_EQ (manager.getPluginsPath(), defaultFolder);
    const auto file = KQPluginManager::getSettingsFile();
    const auto kept = file.getSiblingFile ("Tessary_info.xml.unreadable");
    ASSERT_TRUE (kept.existsAsFile());
    EXPECT_EQ (kept.loadFileAsString(), broken) << "the user's file is kept";
    EXPECT_EQ (settingsValue(), defaultFolder) << "a fresh file takes later choices";
    // The notice names the copy so that the user can find it. With a readable file or none at all,
    // the tests above expect it to be empty.
    EXPECT_TRUE (manager.getSettingsNotice().contains ("Tessary_info.xml.unreadable")) << manager.getSettingsNotice();

    // A folder chosen now is kept for the next start.
    const auto chosen = home.home().getChildFile ("chosen");
    ASSERT_TRUE (chosen.createDirectory());
    // Stores the folder before it returns, as the next check needs, and also starts a scan, which
    // may still be running when the test ends.
    manager.setPluginsPath (chosen.getFullPathName());
    EXPECT_EQ (settingsValue(), chosen.getFullPathName());
    // A second manager plays the part of the next start: it can know the folder only from the
    // settings file.
    KQPluginManager next;
    EXPECT_EQ (next.getPluginsPath(), chosen.getFullPathName());
}

//==============================================================================
class PluginScan : public ::testing::Test
{
protected:
    // Declared before folder, whose initialiser uses it. GoogleTest builds the fixture anew for
    // each test, so no files carry over from one to the next.
    TempHome home;
    // Only the path is set here. The folder comes into being when a test writes a library into it
    // or creates it.
    juce::File folder = home.home().getChildFile ("plugins");

    juce::File add (const juce::String& fileName, const juce::String& copyright = kMaker, const juce::String& version = "1.0.0")
    {
        const auto f = folder.getChildFile (fileName);
        EXPECT_TRUE (writeLibrary (f, copyright, version));
        return f;
    }
};

TEST_F (PluginScan, KeepsTheMakersCataloguedLibrariesByTheirRules)
{
    // A version other than the helper's default shows that the scan reads it from this very file.
    add ("Quorl Zev.so", kMaker, "0.9.1");
    add ("Quorl Ardent.so");
    add ("Quorl Mystery.so");                         // the maker's, not catalogued: kept without "Quorl "
    add ("YQMystery.so");                              // the maker's, not catalogued, no "Quorl ": dropped
    add ("Quorl Sable.so", "Copyright (c) Someone Else"); // shares the prefix, fails the maker's test
    add ("Quorl Gilt.so", "");                         // no copyright at all
    add ("Quorl Brasso x86.so");                       // a 32-bit build
    add ("Quorl Cinder X86.so");                       // the test keeps exact case: kept
    add ("Quorl Voltan.SO");                           // the extension in another case
    add ("Quorl Lumen.dll");                           // not a library here
    add ("quorl harrow.so");                           // the prefix keeps exact case
    add ("Other Zev.so");
    add ("sub/Quorl Verano.so");                       // not recursive
    // This name is accepted without the maker's test, so plain text without any note is enough.
    ASSERT_TRUE (folder.getChildFile ("HQN.so").replaceWithText ("no note at all"));
    // A folder with a library's name must not be taken for one.
    ASSERT_TRUE (folder.getChildFile ("Quorl Riptide.so").createDirectory());

    const auto result = scanPluginFolders ({ folder.getFullPathName() });
    expectConsistent (result);
    // Six of the fifteen entries remain, sorted by category and then by name. Catalogued products
    // keep their "Quorl ", while the two unknown ones lose it and come last.
    EXPECT_EQ (names (result.plugins),
               juce::StringArray ({ "Quorl Ardent", "Quorl Voltan", "Quorl Zev", "HQN", "Cinder X86", "Mystery" }));

    // Six plug-ins make five groups because Cinder X86 and Mystery share the unknown category.
    ASSERT_EQ (result.groups.size(), 5u);
    // The unknown category closes the list, so its number has to be higher than those of the
    // catalogued categories here; expectConsistent asks for rising numbers.
    const int expectedCategories[] = { 0, 1, 3, 8, kUnknownCategory };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (result.groups[i].category, expectedCategories[i]);
    // A product that is not in the catalogue shows the default product's thumbnail.
    EXPECT_EQ (result.groups.back().products.front().thumbnailData, kDefaultProduct.thumbnailData);
    EXPECT_EQ (result.groups[2].products.front().code, "ZEV");

    // Index 2 follows from the sorted order checked above, as does index 3 for the free product
    // below.
    const auto& zev = result.plugins[2];
    EXPECT_EQ (zev.fileOrIdentifier, folder.getChildFile ("Quorl Zev.so").getFullPathName());
    EXPECT_EQ (zev.version, "0.9.1");
    EXPECT_EQ (zev.manufacturerName, "Quorl Dariv");
    EXPECT_EQ (zev.pluginFormatName, "VST");
    EXPECT_EQ (zev.category, "Synth");
    EXPECT_TRUE (zev.isInstrument);
    EXPECT_EQ (zev.lastFileModTime, folder.getChildFile ("Quorl Zev.so").getLastModificationTime());
    EXPECT_TRUE (zev.descriptiveName.isEmpty());

    const auto& free = result.plugins[3];
    EXPECT_EQ (free.manufacturerName, "Quorl Dariv") << "the free product needs no copyright";
    // There is no note to read a version from, so it stays empty and the plug-in is listed all the
    // same.
    EXPECT_TRUE (free.version.isEmpty());
}

TEST_F (PluginScan, SortsByCategoryThenByNameCodePointByCodePoint)
{
    add ("Quorl alpha.so");
    add ("Quorl Zeta.so");
    add ("Quorl Brasso.so");
    add ("Quorl Anvil.so");
    add ("Quorl Voltan Vintage.so");
    add ("Quorl Voltan.so");
    add ("Quorl Zev.so");
    const auto result = scanPluginFolders ({ folder.getFullPathName() });
    expectConsistent (result);
    // Anvil follows Voltan because its category comes later, whatever the names. Voltan precedes
    // Voltan Vintage as the shorter of two equal beginnings. Zeta precedes alpha because 'Z'
    // (0x5A) is below 'a' (0x61); a comparison that ignores case would swap them.
    EXPECT_EQ (names (result.plugins), juce::StringArray ({ "Quorl Brasso", "Quorl Voltan", "Quorl Voltan Vintage",
                                                            "Quorl Anvil", "Quorl Zev", "Zeta", "alpha" }));
}

TEST_F (PluginScan, AFolderListedTwiceGivesItsPlugInsTwiceAndMissingFoldersNothing)
{
    add ("Quorl Zev.so");
    add ("Quorl Ardent.so");
    const auto other = home.home().getChildFile ("other");
    EXPECT_TRUE (writeLibrary (other.getChildFile ("Quorl Zev.so"), kMaker));
    const auto result = scanPluginFolders ({ folder.getFullPathName(), "/nowhere/at/all", other.getFullPathName(),
                                             folder.getFullPathName() });
    expectConsistent (result);
    // The folder with two libraries is read twice and the other one once, which makes five
    // entries: two Ardent and three Zev.
    EXPECT_EQ (names (result.plugins), juce::StringArray ({ "Quorl Ardent", "Quorl Ardent", "Quorl Zev", "Quorl Zev",
                                                            "Quorl Zev" }));
    // Equal names keep the scan's order.
    EXPECT_EQ (result.paths[2], folder.getChildFile ("Quorl Zev.so").getFullPathName());
    // The three equal Zev entries come from the folder, the other folder and the folder again, in
    // that order. A sort that is not stable could mix them up.
    EXPECT_EQ (result.paths[3], other.getChildFile ("Quorl Zev.so").getFullPathName());

    const auto none = scanPluginFolders ({ "/nowhere/at/all" });
    // Finding nothing leaves no empty groups behind.
    EXPECT_TRUE (none.plugins.empty() && none.paths.isEmpty() && none.groups.empty());
}

TEST_F (PluginScan, FindsOurVst2BuildByItsNameAndNoteWithoutLoadingIt)
{
#ifndef ZEV_VST2_BINARY
    // Without the built binary there is nothing to find, so the test reports itself as skipped and
    // not as passed.
    GTEST_SKIP() << "the plug-ins are not built";
#else
    const juce::File built (ZEV_VST2_BINARY);
    ASSERT_TRUE (built.existsAsFile()) << built.getFullPathName();
    ASSERT_TRUE (folder.createDirectory());
    // The link keeps the built file's name, since the scan judges by name, and it is the only
    // entry in the folder.
    const auto link = folder.getChildFile (built.getFileName());
    ASSERT_TRUE (built.createSymbolicLink (link, true));

    const auto result = scanPluginFolders ({ folder.getFullPathName() });
    ASSERT_EQ (result.plugins.size(), 1u);
    const auto& d = result.plugins.front();
    EXPECT_EQ (d.name, "Quorl Zev");
    EXPECT_EQ (d.manufacturerName, "Quorl Dariv");
    // The version can come only from the note in the file, as the file's name does not carry it.
    EXPECT_EQ (d.version, ZEV_PROJECT_VERSION);
    EXPECT_EQ (result.groups.front().products.front().code, "ZEV");

    // Nothing of the library was mapped into this process.
    const auto maps = juce::File ("/proc/self/maps").loadFileAsString();
    // On Linux this list names each file mapped into the process. A loaded library would appear
    // under the link's target, which has the same file name as the link.
    EXPECT_FALSE (maps.contains (built.getFileName())) << "the scan loaded the plug-in";
#endif
}

//==============================================================================
class ManagerScans : public PluginScan
{
protected:
    // Runs before each test builds its manager, which then picks up this folder on construction.
    // The folder has to exist by then, or the manager would fall back to the default.
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        writeSettings (settingsWith (folder.getFullPathName()));
    }

    // Counts change messages, which JUCE delivers later on the message thread and merges when
    // several are pending. The count can therefore be lower than the number of scans, and it stays
    // still until the test pumps messages.
    struct Counter : juce::ChangeListener
    {
        int messages = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
    };
};

TEST_F (ManagerScans, AScanRunsAsideAndIsPublishedWhole)
{
    for (int i = 0; i < 40; ++i)
        add ("Quorl Mystery " + juce::String (i) + ".so");
    add ("Quorl Zev.so");
    KQPluginManager manager;
    Counter counter;
    manager.addChangeListener (&counter);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    manager.startScan();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 20.0) << "returns at once";
    // This holds even if the worker has already finished, because the test runs the message loop
    // itself and has not pumped it yet.
    EXPECT_TRUE (manager.getFoundPlugins().empty()) << "nothing changes before the message thread swaps it in";
    ASSERT_TRUE (tessary::test::pumpUntil ([&] { return counter.messages > 0; }));
    EXPECT_FALSE (manager.isScanning());
    // The 40 uncatalogued libraries and Zev.
    EXPECT_EQ (manager.getFoundPlugins().size(), 41u);
    expectConsistent (manager);
    // Used up before the folder changes below, since the next scan replaces the lists.
    const auto* zev = manager.findPluginByPath (folder.getChildFile ("Quorl Zev.so").getFullPathName());
    ASSERT_NE (zev, nullptr);
    EXPECT_EQ (zev->name, "Quorl Zev");
    EXPECT_EQ (manager.findPluginByPath ("/not/found.so"), nullptr);

    // A scan that finds nothing still announces itself, and empties the lists.
    manager.setPluginsPath ("/nowhere/at/all");
    // The counter is not reset, so a second message means more than one in total.
    ASSERT_TRUE (tessary::test::pumpUntil ([&] { return counter.messages > 1; }));
    EXPECT_TRUE (manager.getFoundPlugins().empty() && manager.getFoundPaths().isEmpty() && manager.getCategoryGroups().empty());
    // The counter is declared after the manager and so destroyed first. It has to be removed
    // before that, or the manager would keep a pointer to it.
    manager.removeChangeListener (&counter);
}

TEST_F (ManagerScans, ScansAskedForWhileOneRunsAreCoalescedAndTheLastWins)
{
    // Enough files to keep the first scan busy while the other requests come in.
    for (int i = 0; i < 300; ++i)
        add ("Quorl Mystery " + juce::String (i) + ".so");
    const auto second = home.home().getChildFile ("second");
    EXPECT_TRUE (writeLibrary (second.getChildFile ("Quorl Zev.so"), kMaker));

    KQPluginManager manager;
    Counter counter;
    manager.addChangeListener (&counter);
    manager.startScan();
    // With the first call and the change of folder this makes seven requests.
    for (int i = 0; i < 5; ++i)
        manager.startScan();
    manager.setPluginsPath (second.getFullPathName());
    EXPECT_TRUE (manager.isScanning());
    // While it runs, whatever readers see is whole.
    ASSERT_TRUE (tessary::test::pumpUntil ([&] {
        // Checked on each turn of the pump, so a list that was only partly replaced would be
        // caught between two messages.
        expectConsistent (manager);
        return ! manager.isScanning();
    }));
    // Gives a result that is still on its way time to arrive before the scans are counted.
    tessary::test::pumpMessages (50);
    // One for the scan already running and one for all the requests that came after it.
    EXPECT_LE (manager.getPublishedScanCount(), 2) << "seven requests, at most two scans published";
    // The first folder holds 300 Mystery libraries and no Zev, so a late result from it could not
    // pass for this one.
    EXPECT_EQ (names (manager.getFoundPlugins()), juce::StringArray ("Quorl Zev")) << "the last folder's plug-ins";
    EXPECT_EQ (settingsValue(), second.getFullPathName());

    // The same folder again changes nothing and scans nothing.
    const int published = manager.getPublishedScanCount();
    manager.setPluginsPath (second.getFullPathName());
    // Asked before any message is pumped, so a scan started by the call above would still show
    // here.
    EXPECT_FALSE (manager.isScanning());
    tessary::test::pumpMessages (50);
    EXPECT_EQ (manager.getPublishedScanCount(), published);
    manager.removeChangeListener (&counter);
}

TEST_F (ManagerScans, AManagerDestroyedWhileItScansStopsTheScanAndWaits)
{
    // So many files that the scan is unlikely to be over before the manager goes.
    for (int i = 0; i < 2000; ++i)
        add ("Quorl Mystery " + juce::String (i) + ".so");
    for (int round = 0; round < 3; ++round)
    {
        auto manager = std::make_unique<KQPluginManager>();
        manager->startScan();
        juce::Thread::sleep (round); // at the start, while listing, while describing
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // The destructor has to stop the worker and wait for it, as a worker left running would
        // use members that are gone. The limit of a second catches a wait that drags on.
        manager.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    }
    tessary::test::pumpMessages (50); // no message of a gone manager arrives
}

TEST_F (ManagerScans, TheKnownPluginListIsRestoredAndKeptInTheApplicationSettings)
{
    // Declared outside the block below because the managers get only a pointer to it, so it has to
    // outlive them all.
    HostPropertiesFile settings ({ "Quorl Dariv Host", "settings", "Quorl Dariv", 0 });
    juce::PluginDescription d;
    d.name = "Quorl Zev";
    d.fileOrIdentifier = "/somewhere/Quorl Zev.so";
    d.pluginFormatName = "VST";
    {
        KQPluginManager manager (&settings);
        EXPECT_EQ (manager.getKnownPlugins().getNumTypes(), 0);
        manager.getKnownPlugins().addType (d);
        // Adding a type makes the known list send a change message, and the manager saves when
        // that arrives. Without pumping, the value would stay empty.
        ASSERT_TRUE (tessary::test::pumpUntil ([&] { return settings.getValue ("pluginList").isNotEmpty(); }));
        // The saved list has reached the disk and is not just held in memory.
        EXPECT_TRUE (settings.getFile().existsAsFile());
    }
    // Uses the same settings object, so this checks how the list is rebuilt from the stored value
    // and not how the file is read.
    KQPluginManager again (&settings);
    ASSERT_EQ (again.getKnownPlugins().getNumTypes(), 1);
    EXPECT_EQ (again.getKnownPlugins().getTypes()[0].name, "Quorl Zev");

    // A broken list is not read.
    settings.setValue ("pluginList", "<KNOWNPLUGINS><PLUGIN name=");
    // The stored text ends inside a tag. The manager then starts with an empty list and does not
    // take over part of the broken one.
    KQPluginManager broken (&settings);
    EXPECT_EQ (broken.getKnownPlugins().getNumTypes(), 0);
}
