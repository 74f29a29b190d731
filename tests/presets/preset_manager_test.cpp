// The preset manager on temporary trees written by our own savers: tree order ignoring case, the metadata
// of each kind and its defaults, unreadable files, the root from the settings, the messages of written
// and moved files, the current preset and stepping with wrap-around, loading and saving through its
// owner, dropped files that need a question, and riff presets through the riff reader and writer.
#include "presets/KQPresetManager.h"
#include "presets/KQRiffPresetFiles.h"
#include "presets/PresetFiles.h"
#include "core/base/LocalAppInfo.h"
#include "tests/support/PresetTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace P = zev::presets;
using zev::test::PresetLog;

using zev::test::strings;

namespace
{
/** The plug-in as the manager sees it: settings in a map, states and effect presets recorded. */
struct FakeOwner final : KQPresetOwner
{
    // Answers a key that was not stored with the words "KeyNotFound" instead of an empty string,
    // so the manager has to recognise that text as "no setting".
    juce::String readPresetSetting (const juce::String& key) override
    {
        const auto it = settings.find (key);
        return it != settings.end() ? it->second : juce::String ("KeyNotFound");
    }
    void writePresetSetting (const juce::String& key, const juce::String& value) override { settings[key] = value; }

    // Records the "Marker" attribute before returning the chosen result, so "applied" counts the
    // calls that reached the plug-in, including those told to fail. writeGlobal() sets the marker
    // to the file's base name, which lets a test tell which file was loaded.
    bool readState (const juce::XmlElement& s) override
    {
        applied.add (s.getStringAttribute ("Marker"));
        return applyResult;
    }
    // Hands out a fresh copy each time, so the attributes a save adds do not pile up in the
    // template kept here. With no template it returns null, which is how a test makes the plug-in
    // unable to give a state.
    std::unique_ptr<juce::XmlElement> writeState() override
    {
        return state != nullptr ? std::make_unique<juce::XmlElement> (*state) : nullptr;
    }
    // Notes kind and file name as one string, for example "4 Hall.fxreverbstate", so a test checks
    // both that the right file arrived and that the manager passed its own kind.
    bool loadFxPreset (const juce::File& file, int kind) override
    {
        fxLoads.add (juce::String (kind) + " " + file.getFileName());
        return applyResult;
    }
    bool saveFxPreset (const juce::File& file, int kind, const juce::String& author, const juce::String& category) override
    {
        // The root tag is derived from the kind's extension, so the file written here is one that
        // the manager accepts as a preset of that kind.
        juce::XmlElement e (P::getExpectedRootTag (P::getEffectPresetExtension (kind), getAppInfo()));
        e.setAttribute ("Author", author);
        e.setAttribute ("Category", category);
        // The old rating has to be read before writePresetFile() replaces the file below,
        // otherwise the stars of an existing preset would be lost.
        e.setAttribute ("Rating", P::readExistingRating (file));
        return P::writePresetFile (e, file);
    }
    // Null unless a test sets it. Riff headers are then read from the plain attributes, and riff
    // saving is refused.
    KQRiffPresetFiles* getRiffPresetFiles() override { return riffFiles; }

    std::map<juce::String, juce::String> settings;
    juce::StringArray applied, fxLoads;
    // Shared by readState() and loadFxPreset(): setting it to false makes global and effect loads
    // fail alike.
    bool applyResult = true;
    std::unique_ptr<juce::XmlElement> state;
    // Not owned. Tests point it at a local object, which must be declared before the manager that
    // uses it so that it is destroyed after it.
    KQRiffPresetFiles* riffFiles = nullptr;
};

/** A riff reader that reads one more sibling extension and, as for old documents, doubles the measures
    of version "1.0"; its writer saves the riff as a ".briff" file. */
struct FakeRiffFiles final : KQRiffPresetFiles
{
    // Compares the extension without its dot and in any letter case.
    bool readsRiffExtension (const juce::String& e) const override
    {
        return e.equalsIgnoreCase ("briff") || e.equalsIgnoreCase ("dorev") || e.equalsIgnoreCase ("sixrf");
    }
    bool readRiffHeader (const juce::XmlElement& outer, const juce::String&, KQRiffHeader& header) const override
    {
        // Returning false marks the document as no riff, whatever its extension says.
        if (! outer.hasTagName ("Riff"))
            return false;
        // The plain attributes are read first and then corrected, so a "1.0" riff with
        // Measures="4" ends up with 8 while riffs of other versions keep the written value.
        header = P::readPlainRiffHeader (outer);
        if (outer.getStringAttribute ("Ver") == "1.0")
            header.measures *= 2;
        return true;
    }
    juce::String saveRiffPreset (const juce::String& folder, const juce::String& name, const juce::String& author,
                                 int categoryIndex, int typeIndex) override
    {
        // Keeps the arguments as one string, such as "Groove Me 2 1". The name must arrive without
        // an extension, because this writer adds its own.
        saved.add (name + " " + author + " " + juce::String (categoryIndex) + " " + juce::String (typeIndex));
        const juce::File target (P::joinPath (folder, name + ".briff"));
        juce::XmlElement riff ("Riff");
        riff.setAttribute ("Author", author);
        // Read while the old file is still in place, since the write below replaces it.
        riff.setAttribute ("Rating", P::readExistingRating (target));
        // A tempo that differs from the default of 60, so finding 96 in the list shows that the
        // manager read the written file.
        riff.setAttribute ("Tempo", 96);
        // The returned path is the file really written, which can differ from the one the caller
        // asked for. An empty string reports failure.
        return P::writePresetFile (riff, target) ? target.getFullPathName() : juce::String();
    }
    juce::StringArray saved;
};

// Filled by position in the order author, category, type, rating. This differs from
// saveGlobalPreset(), which takes the type before the category.
struct Meta
{
    juce::String author, category, type, rating;
};

/** A global preset as our saver writes it. */
void writeGlobal (const juce::File& file, const Meta& m = {})
{
    juce::XmlElement state ("ZUN_STATE");
    // The marker comes back through FakeOwner::readState() and identifies the file that was
    // loaded.
    state.setAttribute ("Marker", file.getFileNameWithoutExtension());
    // An empty field writes no attribute at all, so a test can check what the manager makes of a
    // missing one.
    if (m.author.isNotEmpty())
        state.setAttribute ("Author", m.author);
    if (m.category.isNotEmpty())
        state.setAttribute ("Category", m.category);
    if (m.type.isNotEmpty())
        state.setAttribute ("Type", m.type);
    if (m.rating.isNotEmpty())
        state.setAttribute ("Rating", m.rating);
    state.createNewChildElement ("Parameter")->setAttribute ("Name", "M-Volume");
    // A failed ASSERT leaves just this helper, not the calling test, and it compiles here because
    // the helper returns void. The folder is made first so that nested names like
    // "Bass/Deep/y.zevstate" need no preparation.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (P::writePresetFile (state, file));
}

// Keeps the order of the list, so comparing the result with strings() checks the sorting as well
// as the content.
juce::StringArray namesOf (const std::vector<PresetInfo>& list)
{
    juce::StringArray names;
    for (const auto& e : list)
        names.add (e.name);
    return names;
}

// Gives each test its own home folder, preset root and recording owner. The owner is a fixture
// member, so it outlives the managers created inside the test bodies.
class Manager : public ::testing::Test
{
protected:
    // Must stay declared before "root", whose initialiser asks it for the home folder; members are
    // initialised in declaration order.
    zev::test::TempHome home;
    juce::File root = home.home().getChildFile ("Presets");
    FakeOwner owner;

    void SetUp() override { ASSERT_TRUE (root.createDirectory()); }

    // Builds a manager of the given kind on the fixture's root. Tests read the list straight after
    // this call, so files that should be in it must be on disk beforehand; those written later
    // need addPresetFile(), a move or a rescan.
    std::unique_ptr<KQPresetManager> make (int kind = 0, const juce::String& pattern = "*.zevstate")
    {
        // Stored before the manager is constructed, which otherwise would find no root in the
        // settings and use the default folder.
        owner.settings[P::getRootSettingsKey (kind)] = root.getFullPathName();
        return std::make_unique<KQPresetManager> (owner, "Tester", "Presets", pattern, kind);
    }
    // Two patterns in one manager, so that sibling riff extensions appear in a single list.
    std::unique_ptr<KQPresetManager> makeRiffs() { return make (9, "*.briff;*.dorev"); }

    // Builds the path without touching the disk, so it also serves for missing files and for names
    // in a different letter case.
    juce::String at (const juce::String& relative) const { return root.getChildFile (relative).getFullPathName(); }
};
} // namespace

//==============================================================================
TEST_F (Manager, ScansTheTreeInTreeOrderIgnoringCase)
{
    // The names mix upper and lower case, a leading dot, an upper-case extension and folders that
    // begin alike ("Bass", "bass slap", "Bass Slap2"), so a case-sensitive sort or a plain prefix
    // match gives a wrong result.
    for (auto* f : { "b.zevstate", "A.zevstate", ".hidden.zevstate", "Upper.ZEVSTATE", "Bass/x.zevstate",
                     "Bass/Deep/y.zevstate", "bass slap/z.zevstate", "alpha/w.zevstate", "Bass Slap2/v.zevstate" })
        writeGlobal (root.getChildFile (f));
    zev::test::writeText (root.getChildFile ("notes.txt"), "not a preset");
    // A folder whose name matches the pattern must count as a folder, not as a preset.
    ASSERT_TRUE (root.getChildFile ("Folder.zevstate").createDirectory());
    // Opening a named pipe for reading waits until something writes to it, so a scan that took
    // this entry for a file could hang here instead of failing.
    ASSERT_EQ (::mkfifo (root.getChildFile ("pipe.zevstate").getFullPathName().toRawUTF8(), 0600), 0);

    auto m = make();
    // A folder's own files come before those of its subfolders, and both are sorted ignoring case:
    // four from the root, then w from alpha, x from Bass, y from Bass/Deep, z from bass slap and v
    // from Bass Slap2.
    EXPECT_EQ (namesOf (m->getPresets()),
               strings (".hidden", "A", "b", "Upper", "w", "x", "y", "z", "v"));
    juce::StringArray folders;
    for (const auto& c : m->getRoot().children)
        folders.add (c.name);
    // The folder named like a preset is listed here although it holds none.
    EXPECT_EQ (folders, strings ("alpha", "Bass", "bass slap", "Bass Slap2", "Folder.zevstate"));
    EXPECT_EQ (namesOf (m->getFolderPresets (at ("BASS"))), strings ("x"));
    EXPECT_TRUE (m->getFolderPresets (at ("missing")).empty());

    // Every entry is found by its path in any letter case, also beside a folder whose name it begins with.
    const auto& list = m->getPresets();
    for (size_t i = 0; i < list.size(); ++i)
    {
        // The whole path is put in upper case, including the folders above the root. The second
        // argument chooses whether a message is sent.
        m->setCurrentPreset (list[i].path.toUpperCase(), false);
        EXPECT_EQ (m->getCurrentIndex(), (int) i) << list[i].path;
    }
}

TEST_F (Manager, ReadsEachKindsMetadataWithItsDefaults)
{
    // Ratings are cut to whole stars and do not go below zero: "-3" is read as 0 and "4.7" as 4.
    writeGlobal (root.getChildFile ("Rated.zevstate"), { "Ann", "Jazz", "Lead", "-3" });
    writeGlobal (root.getChildFile ("Fraction.zevstate"), { {}, {}, {}, "4.7" });
    writeGlobal (root.getChildFile ("LOUD.ZEVSTATE"), { {}, {}, "Pad", "2" });
    // One file is cut off and does not parse, while the next is well formed but has a foreign root
    // tag. Both have to stay in the list, marked as not readable.
    zev::test::writeText (root.getChildFile ("Broken.zevstate"), "<ZUN_STATE Author=\"x\"");
    zev::test::writeText (root.getChildFile ("Foreign.zevstate"), "<html lang=\"en\"><body/></html>");

    auto m = make();
    // Keyed by name, which works because the five names differ. The size check below therefore
    // also proves that the two bad files were listed.
    std::map<juce::String, PresetInfo> byName;
    for (const auto& e : m->getPresets())
        byName[e.name] = e;
    ASSERT_EQ (byName.size(), 5u);

    EXPECT_EQ (byName["Rated"].author, "Ann");
    EXPECT_EQ (byName["Rated"].category, "Jazz");
    EXPECT_EQ (byName["Rated"].type, "Lead");
    EXPECT_EQ (byName["Rated"].rating, 0.0f) << "never negative";
    EXPECT_EQ (byName["Fraction"].rating, 4.0f);
    EXPECT_EQ (byName["LOUD"].type, "Pad") << "the extension in any case is a global preset";
    EXPECT_EQ (byName["LOUD"].rating, 2.0f);
    // JUCE counts months from 0, so this is 1 January 2020. It is a loose lower bound that shows
    // the time is in milliseconds and was really read.
    EXPECT_GT (byName["Rated"].modifiedTime, juce::Time (2020, 0, 1, 0, 0).toMilliseconds());
    for (auto* name : { "Broken", "Foreign" })
    {
        const auto& e = byName[name];
        EXPECT_FALSE (e.readable) << name;
        EXPECT_EQ (e.path, at (juce::String (name) + ".zevstate"));
        EXPECT_TRUE (e.author.isEmpty() && e.type.isEmpty()) << name;
        EXPECT_GT (e.modifiedTime, 0) << name;
    }
    EXPECT_TRUE (byName["Rated"].readable);

    // An effect preset never takes riff or global fields from its file.
    root.deleteRecursively();
    // The tree is emptied and made again so that the effect manager starts with a single file.
    root.createDirectory();
    // Type, Key and Tempo are set on purpose although an effect preset has no use for them. They
    // must not show up: type and key stay empty and the tempo is the default 60, not 90.
    zev::test::writeText (root.getChildFile ("Squash.fxcompstate"),
                          "<Compressor Author=\"Bo\" Type=\"Lead\" Key=\"E\" Tempo=\"90\" Rating=\"5\"/>");
    auto fx = make (1, "*.fxcompstate");
    ASSERT_EQ (fx->getPresets().size(), 1u);
    // A reference into the manager's own list, valid here because nothing rescans while it is in
    // use.
    const auto& squash = fx->getPresets()[0];
    EXPECT_EQ (squash.author, "Bo");
    EXPECT_EQ (squash.rating, 5.0f);
    EXPECT_TRUE (squash.type.isEmpty() && squash.key.isEmpty());
    EXPECT_EQ (squash.tempo, 60);
}

// The same five files are scanned twice, first without a riff reader and then with one. Comparing
// the two shows which values come from the plain attributes and which from the reader.
TEST_F (Manager, RiffFilesOfEveryRiffKindShowTheirHeader)
{
    zev::test::writeText (root.getChildFile ("Bass.briff"), "<Riff Key=\"E\" Type=\"Groove\" Tempo=\"100\" Measures=\"8\" "
                                                            "Time-Signature=\"6/8\" Quantize=\"1/16\" Inst=\"ZEV\" Chord=\"Em\"/>");
    // The same base name as the file above with another extension, so two entries are called
    // "Bass" and their order has to be stable for the indexes below.
    zev::test::writeText (root.getChildFile ("Bass.dorev"), "<Riff Key=\"A\" Type=\"Fill\" Tempo=\"80\" Measures=\"2\"/>");
    zev::test::writeText (root.getChildFile ("Bare.briff"), "<Riff Author=\"Cy\"/>");
    zev::test::writeText (root.getChildFile ("Old.briff"), "<Riff Ver=\"1.0\" Measures=\"4\"/>");
    // The extension matches but the root tag is not a riff's, so the entry is listed as
    // unreadable.
    zev::test::writeText (root.getChildFile ("State.briff"), "<ZUN_STATE/>");

    auto plain = makeRiffs();
    ASSERT_EQ (plain->getPresets().size(), 5u);
    EXPECT_EQ (namesOf (plain->getPresets()), strings ("Bare", "Bass", "Bass", "Old", "State"));
    const auto& briff = plain->getPresets()[1];
    const auto& dorev = plain->getPresets()[2];
    EXPECT_TRUE (briff.path.endsWith ("briff")) << "same names keep the listing's order";
    EXPECT_EQ (briff.key, "E");
    EXPECT_EQ (briff.tempo, 100);
    EXPECT_EQ (briff.measures, 8);
    EXPECT_EQ (briff.timeSignature, "6/8");
    EXPECT_EQ (briff.quantize, "1/16");
    EXPECT_EQ (briff.inst, "ZEV");
    EXPECT_EQ (briff.chord, "Em");
    EXPECT_EQ (dorev.key, "A") << "the sibling's riffs show their header too";
    EXPECT_EQ (dorev.type, "Fill");
    EXPECT_EQ (dorev.measures, 2);
    // "Bare" sets neither tempo nor measures, so these are the defaults: 60 and 1.
    EXPECT_EQ (plain->getPresets()[0].tempo, 60);
    EXPECT_EQ (plain->getPresets()[0].measures, 1);
    EXPECT_EQ (plain->getPresets()[3].measures, 4) << "without a riff reader the attributes stand as written";
    EXPECT_FALSE (plain->getPresets()[4].readable) << "not a riff document";

    FakeRiffFiles reader;
    // Set before the second manager is made, because the headers are read while the tree is
    // scanned.
    owner.riffFiles = &reader;
    // "Old" is still at index 3, and its four measures now go through the reader's doubling.
    auto withReader = makeRiffs();
    EXPECT_EQ (withReader->getPresets()[3].measures, 8) << "the riff reader's understanding of an old document";
}

TEST_F (Manager, TheRootComesFromTheSettingsElseTheDefault)
{
    const auto fallback = P::getDefaultRootFolder (0, getAppInfo());
    // Stored values that must not be taken as a folder, among them the "not found" words in odd
    // letter case and a relative path.
    for (auto* stored : { "kEyNoTfOuNd", "FileNotFound", "", "relative/Presets" })
    {
        // These managers are built directly, since make() would overwrite the setting with the
        // fixture's root.
        owner.settings["GlobalPath"] = stored;
        KQPresetManager m (owner, "Tester", "Presets", "*.zevstate", 0);
        EXPECT_EQ (m.resolveRootFolder(), fallback) << stored;
    }

    // A full path to a folder that does not exist. Unlike the values above it is a real choice, so
    // it must not be swapped for the default.
    const auto gone = home.home().getChildFile ("Deleted").getFullPathName();
    owner.settings["GlobalPath"] = gone;
    KQPresetManager m (owner, "Tester", "Presets", "*.zevstate", 0);
    EXPECT_EQ (m.getRootFolder(), gone) << "a chosen folder stays chosen when it is missing";
    EXPECT_TRUE (m.getPresets().empty());
    // With no preset chosen, the current preset is a template for a new one: "Preset" in the root,
    // type Lead, category Rock and the author name given to the constructor.
    EXPECT_EQ (m.getCurrentPreset().path, P::joinPath (gone, "Preset.zevstate"));
    EXPECT_EQ (m.getCurrentPreset().name, "Preset");
    EXPECT_EQ (m.getCurrentPreset().type, "Lead");
    EXPECT_EQ (m.getCurrentPreset().category, "Rock");
    EXPECT_EQ (m.getCurrentPreset().author, "Tester");
    EXPECT_FALSE (juce::File (gone).exists()) << "nothing is created";

    writeGlobal (root.getChildFile ("One.zevstate"));
    // Changing the root stores it in the settings and reads the new tree at once; no rescan is
    // asked for before the list is checked.
    m.setRootFolder (root.getFullPathName());
    EXPECT_EQ (owner.settings["GlobalPath"], root.getFullPathName());
    EXPECT_EQ (namesOf (m.getPresets()), strings ("One"));
}

// Each step writes a file first and then tells the manager. The log shows a message's number and,
// where it has one, the path: 1 for a new file, 3 for a changed one, 5 for a new folder. take()
// hands over what has come in since it was last called.
TEST_F (Manager, WrittenFilesJoinTheTreeWithTheirMessages)
{
    writeGlobal (root.getChildFile ("Old.zevstate"));
    auto m = make();
    PresetLog log (*m);

    const auto added = at ("New.zevstate");
    writeGlobal (juce::File (added), { "First" });
    m->addPresetFile (added);
    EXPECT_EQ (log.take(), strings ("1:" + added));

    writeGlobal (juce::File (added), { "Second" });
    // The path is already in the list, so the entry is read again and reported as 3 instead of
    // being added a second time.
    m->addPresetFile (added);
    EXPECT_EQ (log.take(), strings ("3:" + added));
    // Index 0 is "New", which sorts before "Old".
    EXPECT_EQ (m->getFolderPresets (root.getFullPathName())[0].author, "Second");

    const auto sub = root.getChildFile ("Sub").getChildFile ("Deeper");
    writeGlobal (sub.getChildFile ("Deep.zevstate"));
    m->addPresetFile (sub.getChildFile ("Deep.zevstate").getFullPathName());
    // The message names the topmost folder that was unknown, "Sub", not "Deeper" where the file
    // lies, so a listener refreshes the whole new branch.
    EXPECT_EQ (log.take(), strings ("5:" + at ("Sub"))) << "the new node is scanned: no 1: for the file";
    EXPECT_EQ (namesOf (m->getPresets()), strings ("New", "Old", "Deep"));

    // Outside the root, through "..", of another kind or not there: nothing.
    const auto outside = home.home().getChildFile ("Outside.zevstate");
    writeGlobal (outside);
    // Leads to a file that exists but begins with the root's own path, so a bare comparison of the
    // path's beginning would accept it.
    const auto viaParent = P::joinPath (P::joinPath (root.getFullPathName(), ".."), "Outside.zevstate");
    zev::test::writeText (root.getChildFile ("Notes.txt"), "x");
    for (const auto& p : { outside.getFullPathName(), viaParent, at ("Notes.txt"), at ("Missing.zevstate") })
        m->addPresetFile (p);
    EXPECT_TRUE (log.take().isEmpty());
    EXPECT_EQ (m->getPresets().size(), 3u);
}

TEST_F (Manager, TheCurrentPresetAndSteppingWithWrapAround)
{
    for (auto* f : { "A.zevstate", "B.zevstate", "C.zevstate" })
        writeGlobal (root.getChildFile (f), { "Al", "Funk", "Bass" });
    auto m = make();
    PresetLog log (*m);

    // Peeking changes nothing: after both calls there is still no current entry, and no message
    // has been sent.
    EXPECT_EQ (m->peekPreviousPreset().path, at ("C.zevstate")) << "from none, previous is the last";
    EXPECT_EQ (m->peekNextPreset().path, at ("A.zevstate")) << "from none, next is the first";
    EXPECT_TRUE (m->getCurrentPresetInfo().path.isEmpty());

    // Found although the letter case differs. The message 0 says that the current preset changed
    // and carries no path.
    m->setCurrentPreset (at ("c.ZEVSTATE"), true);
    EXPECT_EQ (m->getCurrentIndex(), 2);
    EXPECT_EQ (m->getCurrentPreset().name, "C");
    EXPECT_EQ (m->getCurrentPreset().type, "Bass");
    EXPECT_EQ (log.take(), strings ("0"));
    EXPECT_EQ (m->peekNextPreset().index, 0) << "next wraps to the first";

    // A path that is not in the list leaves the selection alone and is not reported.
    m->setCurrentPreset (at ("Unknown.zevstate"), true);
    EXPECT_EQ (m->getCurrentIndex(), 2);
    EXPECT_TRUE (log.take().isEmpty());

    m->selectPresetIndex (0);
    EXPECT_EQ (m->peekPreviousPreset().index, 2) << "previous wraps to the last";
    EXPECT_EQ (log.take(), strings ("0"));
    // Choosing the index that is already current sends no message, and neither does -1.
    m->selectPresetIndex (0);
    m->selectPresetIndex (-1);
    EXPECT_TRUE (log.take().isEmpty());
    // The index is stored even though the list has three entries. getCurrentPreset() returns a
    // kept copy, still "A", while getCurrentPresetInfo() looks the index up and comes back empty.
    m->selectPresetIndex (7);
    EXPECT_EQ (m->getCurrentIndex(), 7);
    EXPECT_EQ (m->getCurrentPreset().name, "A") << "an index beyond the list copies nothing";
    EXPECT_TRUE (log.take().isEmpty());
    EXPECT_TRUE (m->getCurrentPresetInfo().path.isEmpty());

    // Stepping loads, and steps even when the load fails.
    m->setCurrentPreset (at ("A.zevstate"), false);
    EXPECT_TRUE (m->loadNextPreset());
    EXPECT_EQ (owner.applied, strings ("B"));
    EXPECT_EQ (m->getCurrentIndex(), 1);
    owner.applyResult = false;
    // True means that there was a preset to step to, not that it loaded. The owner refuses, so the
    // index stays at 1, where the step before had put it.
    EXPECT_TRUE (m->loadPreviousPreset());
    EXPECT_EQ (m->getCurrentIndex(), 1) << "a failed load leaves the current preset";

    root.deleteRecursively();
    root.createDirectory();
    // Once the list is empty there is nothing to step to, so both calls return false and the index
    // falls back to -1.
    m->rescan();
    EXPECT_FALSE (m->loadNextPreset());
    EXPECT_FALSE (m->loadPreviousPreset());
    EXPECT_EQ (m->getCurrentIndex(), -1) << "the current preset is gone with its file";
}

TEST_F (Manager, LoadsGlobalAndEffectPresetsThroughItsOwner)
{
    writeGlobal (root.getChildFile ("Good.zevstate"));
    // The Parameter element is not closed, so the XML does not parse. The next file parses but has
    // another kind's root tag.
    zev::test::writeText (root.getChildFile ("Bad.zevstate"), "<ZUN_STATE><Parameter></ZUN_STATE>");
    zev::test::writeText (root.getChildFile ("Other.zevstate"), "<Riff/>");
    auto m = make();
    PresetLog log (*m);

    EXPECT_TRUE (m->loadPreset (at ("Good.zevstate")));
    EXPECT_EQ (owner.applied, strings ("Good"));
    EXPECT_EQ (m->getCurrentPreset().name, "Good");
    EXPECT_EQ (log.take(), strings ("0"));

    for (auto* bad : { "Bad.zevstate", "Other.zevstate", "Missing.zevstate" })
        EXPECT_FALSE (m->loadPreset (at (bad))) << bad;
    EXPECT_FALSE (m->loadPreset ("Good.zevstate")) << "a relative path names no preset";
    // The count is still the one from "Good": the bad files were turned away before readState(),
    // which would have recorded them even when refusing them.
    EXPECT_EQ (owner.applied.size(), 1) << "nothing that failed reached the plug-in";
    EXPECT_EQ (m->getCurrentPreset().name, "Good");
    EXPECT_TRUE (log.take().isEmpty());

    root.deleteRecursively();
    root.createDirectory();
    // Written through the fake owner directly, as no effect manager exists yet and the file must
    // be there before one is made.
    ASSERT_TRUE (owner.saveFxPreset (root.getChildFile ("Hall.fxreverbstate"), 4, "Me", "Pop"));
    auto fx = make (4, "*.fxreverbstate");
    EXPECT_TRUE (fx->loadPreset (at ("Hall.fxreverbstate")));
    EXPECT_EQ (owner.fxLoads, strings ("4 Hall.fxreverbstate"));
    EXPECT_EQ (fx->getCurrentIndex(), 0);

    auto riffs = makeRiffs();
    // The riff manager refuses the call whatever the file is, and this path is not a riff's
    // either.
    EXPECT_FALSE (riffs->loadPreset (at ("Hall.fxreverbstate"))) << "riffs load through the riff windows";
}

TEST_F (Manager, SavingAGlobalPresetKeepsItsRatingAndReportsWhatChanged)
{
    // The state carries the name of an earlier preset and a version, to show which attributes a
    // save replaces and which it keeps.
    owner.state = std::make_unique<juce::XmlElement> ("ZUN_STATE");
    owner.state->setAttribute ("Name", "Previous");
    owner.state->setAttribute ("Ver", "4.1.0");
    writeGlobal (root.getChildFile ("Starred.zevstate"), { "Old", {}, {}, "5" });
    auto m = make();
    PresetLog log (*m);

    const auto fresh = at ("Fresh.zevstate");
    ASSERT_TRUE (m->saveGlobalPreset (fresh, "Me", "Lead", "Funk"));
    // The file joins the list first and becomes current second, so a listener that handles the 0
    // already finds the entry.
    EXPECT_EQ (log.take(), strings ("1:" + fresh, "0"));
    const auto written = P::readOuterElement (juce::File (fresh));
    ASSERT_NE (written, nullptr);
    // "Name" and "Ver" come from the state and keep their places; the other four are appended in
    // this order. The loop compares positions, so a change of order in the file fails the test.
    const juce::StringArray order { "Name", "Ver", "Author", "Category", "Type", "Rating" };
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (written->getAttributeName (i), order[i]);
    // The old name "Previous" is replaced by the file's own base name. With no earlier file, the
    // rating starts at 0.
    EXPECT_EQ (written->getStringAttribute ("Name"), "Fresh");
    EXPECT_EQ (written->getStringAttribute ("Rating"), "0");
    EXPECT_EQ (m->getCurrentPreset().name, "Fresh");
    EXPECT_EQ (m->getCurrentPreset().type, "Lead");

    const auto starred = at ("Starred.zevstate");
    ASSERT_TRUE (m->saveGlobalPreset (starred, "Me", "Pad", "Pop"));
    // Saving over a listed file gives 3 instead of 1, and the 0 follows as before.
    EXPECT_EQ (log.take(), strings ("3:" + starred, "0"));
    EXPECT_EQ (P::readExistingRating (juce::File (starred)), 5) << "saving over a preset keeps its stars";
    EXPECT_EQ (m->getCurrentPresetInfo().author, "Me");

    // Made after the scan, so the tree does not know the folder yet and the save reports 5 for it
    // instead of 1 for the file.
    ASSERT_TRUE (root.getChildFile ("Group").createDirectory());
    const auto grouped = at ("Group/Bright.zevstate");
    ASSERT_TRUE (m->saveGlobalPreset (grouped, "Me", "Lead", "Pop"));
    EXPECT_EQ (log.take(), strings ("5:" + at ("Group"), "0"));
    EXPECT_EQ (m->getCurrentPreset().path, grouped);

    const auto outside = home.home().getChildFile ("Elsewhere.zevstate");
    EXPECT_FALSE (m->saveGlobalPreset (outside.getFullPathName(), "Me", "Lead", "Pop"));
    EXPECT_FALSE (outside.exists()) << "nothing is written outside the preset folders";
    EXPECT_TRUE (log.take().isEmpty());
    EXPECT_EQ (m->getCurrentPreset().path, grouped);

    // Writes that fail change nothing.
    const auto before = m->getPresets().size();
    // A folder stands where the file should go, so the write cannot succeed.
    ASSERT_TRUE (root.getChildFile ("Taken.zevstate").createDirectory());
    EXPECT_FALSE (m->saveGlobalPreset (at ("Taken.zevstate"), "Me", "Lead", "Pop"));
    // Saving does not create missing folders, so this fails and leaves the tree as it was.
    EXPECT_FALSE (m->saveGlobalPreset (at ("NoSuchFolder/X.zevstate"), "Me", "Lead", "Pop"));
    // From here the owner has no state to give, and the save must end before it creates a file.
    owner.state.reset();
    EXPECT_FALSE (m->saveGlobalPreset (at ("NoState.zevstate"), "Me", "Lead", "Pop"));
    EXPECT_FALSE (juce::File (at ("NoState.zevstate")).exists());
    EXPECT_TRUE (log.take().isEmpty());
    EXPECT_EQ (m->getPresets().size(), before);
    EXPECT_EQ (m->getCurrentPreset().path, grouped);
}

TEST_F (Manager, SavingEffectPresetsThroughTheOwner)
{
    auto m = make (2, "*.fxechostate");
    PresetLog log (*m);
    const auto path = at ("Slap.fxechostate");
    ASSERT_TRUE (m->saveFxPreset (path, "Me", "Rock"));
    // The same two messages as for a global preset, although here the owner writes the file and
    // the manager just lists it.
    EXPECT_EQ (log.take(), strings ("1:" + path, "0"));
    EXPECT_EQ (m->getCurrentPresetInfo().author, "Me");
    EXPECT_FALSE (make()->saveFxPreset (at ("x.zevstate"), "Me", "Rock")) << "only effect managers save effects";
}

// A move without permission to replace reports name clashes as conflicts; the caller asks the user
// and calls again with true. The log shows two 4 messages for each successful move, the target
// folder first and the folder left behind second.
TEST_F (Manager, DroppedFilesOfTheKindMoveAndAskBeforeReplacing)
{
    const auto desktop = home.home().getChildFile ("Desktop");
    const auto bass = root.getChildFile ("Bass");
    writeGlobal (bass.getChildFile ("Kept.zevstate"), { "Kept" });
    writeGlobal (root.getChildFile ("Top.zevstate"));
    writeGlobal (desktop.getChildFile ("Lead.zevstate"), { "Dropped" });
    zev::test::writeText (desktop.getChildFile ("Squash.fxcompstate"), "<Compressor/>");
    auto m = make();
    PresetLog log (*m);

    // The file need not be inside the tree; its kind and being a regular file decide.
    EXPECT_TRUE (m->isExistingPresetFile (desktop.getChildFile ("Lead.zevstate").getFullPathName()));
    const auto pipe = desktop.getChildFile ("pipe.zevstate").getFullPathName();
    ASSERT_EQ (::mkfifo (pipe.toRawUTF8(), 0600), 0);
    // In turn: another kind's file, an empty path, a pipe, a missing file and a folder.
    for (const auto& p : { desktop.getChildFile ("Squash.fxcompstate").getFullPathName(), juce::String(), pipe,
                           desktop.getChildFile ("None.zevstate").getFullPathName(), at ("Bass") })
        EXPECT_FALSE (m->isExistingPresetFile (p)) << p;

    const auto lead = desktop.getChildFile ("Lead.zevstate").getFullPathName();
    const auto squash = desktop.getChildFile ("Squash.fxcompstate").getFullPathName();
    // One good and one unsuitable file in the same drop: the first moves even though the second is
    // refused.
    auto r = m->movePresetFiles (strings (lead, squash), bass.getFullPathName());
    // The result lists the paths the files had before the move, so a caller can match them with
    // what was dropped.
    EXPECT_EQ (r.moved, strings (lead));
    EXPECT_EQ (r.refused, strings (squash)) << "a file of another kind stays where it is";
    EXPECT_FALSE (r.needsQuestion());
    EXPECT_FALSE (juce::File (lead).exists());
    EXPECT_TRUE (juce::File (squash).exists());
    EXPECT_EQ (namesOf (m->getFolderPresets (bass.getFullPathName())), strings ("Kept", "Lead"));
    EXPECT_EQ (log.take(), strings ("4:" + bass.getFullPathName(), "4:" + desktop.getFullPathName()));

    // Onto its own folder: it stays, and both messages name that folder.
    const auto inBass = bass.getChildFile ("Lead.zevstate").getFullPathName();
    r = m->movePresetFiles (strings (inBass), bass.getFullPathName());
    // The file meets itself in the target folder, which must not count as a conflict or a
    // replacement.
    EXPECT_EQ (r.moved, strings (inBass));
    EXPECT_EQ (log.take(), strings ("4:" + bass.getFullPathName(), "4:" + bass.getFullPathName()));

    // A same-named file is a question for the caller; only its answer replaces the file.
    writeGlobal (desktop.getChildFile ("Kept.zevstate"), { "Newer" });
    const auto kept = desktop.getChildFile ("Kept.zevstate").getFullPathName();
    // Without the third argument nothing is replaced: the dropped file stays and the one in the
    // folder keeps its content.
    r = m->movePresetFiles (strings (kept), bass.getFullPathName());
    EXPECT_TRUE (r.needsQuestion());
    EXPECT_EQ (r.conflicts, strings (kept));
    EXPECT_TRUE (r.moved.isEmpty());
    EXPECT_TRUE (juce::File (kept).exists());
    // Read from the disk, so the check does not depend on what the manager's list says.
    EXPECT_EQ (P::readOuterElement (bass.getChildFile ("Kept.zevstate"))->getStringAttribute ("Author"), "Kept");
    EXPECT_TRUE (log.take().isEmpty());
    r = m->movePresetFiles (strings (kept), bass.getFullPathName(), true);
    EXPECT_EQ (r.moved, strings (kept));
    EXPECT_EQ (P::readOuterElement (bass.getChildFile ("Kept.zevstate"))->getStringAttribute ("Author"), "Newer");
    EXPECT_EQ (m->getFolderPresets (bass.getFullPathName())[0].author, "Newer");
    // Clears the messages of the replacement so that the next check sees just its own.
    log.take();

    // Within the tree the folder it left is read again; a folder outside the tree takes nothing.
    m->setCurrentPreset (at ("Top.zevstate"), false);
    r = m->movePresetFiles (strings (at ("Top.zevstate")), bass.getFullPathName());
    EXPECT_EQ (r.moved.size(), 1);
    EXPECT_TRUE (m->getFolderPresets (root.getFullPathName()).empty());
    // The current preset follows by path, from the root into "Bass", without a message 0.
    EXPECT_EQ (m->getCurrentPreset().path, bass.getChildFile ("Top.zevstate").getFullPathName()) << "the current preset moved with its file";
    EXPECT_EQ (log.take(), strings ("4:" + bass.getFullPathName(), "4:" + root.getFullPathName()));

    // The target is the desktop, outside the root, so the file itself is fine but the destination
    // is refused.
    writeGlobal (bass.getChildFile ("Stay.zevstate"));
    const auto stay = bass.getChildFile ("Stay.zevstate").getFullPathName();
    r = m->movePresetFiles (strings (stay), desktop.getFullPathName());
    EXPECT_EQ (r.refused, strings (stay));
    EXPECT_TRUE (juce::File (stay).exists());
    EXPECT_TRUE (log.take().isEmpty());
}

TEST_F (Manager, RiffPresetsSaveThroughTheRiffWriter)
{
    // The owner has no riff files object yet, so there is nothing that could write the riff.
    auto without = makeRiffs();
    EXPECT_FALSE (without->saveRiffPreset (at ("Groove.briff"), "Me", 2, 1)) << "no riff writer: no riff preset";

    FakeRiffFiles riffFiles;
    owner.riffFiles = &riffFiles;
    auto m = makeRiffs();
    PresetLog log (*m);
    // Asks for ".dorev" while the writer saves ".briff". The manager has to list the path it gets
    // back, or the entry would point to a file that does not exist.
    ASSERT_TRUE (m->saveRiffPreset (at ("Groove.dorev"), "Me", 2, 1));
    const auto written = at ("Groove.briff");
    EXPECT_EQ (riffFiles.saved, strings ("Groove Me 2 1"));
    EXPECT_EQ (log.take(), strings ("1:" + written, "0")) << "the file the writer wrote is the one listed";
    EXPECT_EQ (m->getCurrentPreset().path, written);
    EXPECT_EQ (m->getCurrentPresetInfo().tempo, 96);
    // The path ends in a separator after "..", so it names a parent folder and no file.
    EXPECT_FALSE (m->saveRiffPreset (at ("..") + juce::String::charToString (P::separator()), "Me", 0, 0));
}

TEST_F (Manager, FolderLinksThatLoopAreNotFollowedForever)
{
    writeGlobal (root.getChildFile ("Sub").getChildFile ("In.zevstate"));
    // The link inside "Sub" points back to the root, so following it would give Sub/Back/Sub/Back
    // without end. "In" must appear exactly once.
    ASSERT_EQ (::symlink (root.getFullPathName().toRawUTF8(), root.getChildFile ("Sub").getChildFile ("Back").getFullPathName().toRawUTF8()), 0);
    auto m = make();
    EXPECT_EQ (namesOf (m->getPresets()), strings ("In"));
}

TEST_F (Manager, SavesNeverWriteOutsideThePresetRoot)
{
    // A state is set so that the refused saves below fail because of their path and not for want
    // of something to write.
    owner.state = std::make_unique<juce::XmlElement> ("ZUN_STATE");
    ASSERT_TRUE (root.createDirectory());
    const auto elsewhere = home.home().getChildFile ("Elsewhere");
    writeGlobal (elsewhere.getChildFile ("Victim.zevstate"), { "Victim" });
    const auto victim = elsewhere.getChildFile ("Victim.zevstate");
    // The bytes are kept for comparison, which would reveal a write that the save still reported
    // as failed.
    juce::MemoryBlock victimBefore;
    ASSERT_TRUE (victim.loadFileAsData (victimBefore));
    // Both links are made before the managers, so they are part of the tree when it is scanned.
    ASSERT_TRUE (elsewhere.createSymbolicLink (root.getChildFile ("Link"), true));
    ASSERT_TRUE (victim.createSymbolicLink (root.getChildFile ("Linked.zevstate"), true));
    auto m = make();
    auto fx = make (2, "*.fxechostate");
    PresetLog log (*m);

    // Each case pairs a path with a piece of the expected error text, so a save that is refused
    // for a different reason also fails the test.
    const struct
    {
        const char* what;
        juce::String path;
        const char* reason;
    } cases[] = {
        { "a \"..\" part", root.getFullPathName() + "/../Elsewhere/Victim.zevstate", ".." },
        { "a \"..\" that stays inside", root.getFullPathName() + "/Group/../Inside.zevstate", ".." },
        { "a \".\" part", root.getFullPathName() + "/./Dot.zevstate", "\".\"" },
        { "an absolute path elsewhere", victim.getFullPathName(), "outside" },
        { "a relative path", "Relative.zevstate", "full path" },
        { "a folder link that leads out", at ("Link/Victim.zevstate"), "outside" },
        { "a link in the file's place", at ("Linked.zevstate"), "link" },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (m->saveGlobalPreset (c.path, "Me", "Lead", "Pop")) << c.what;
        EXPECT_TRUE (m->getLastError().contains (c.reason)) << c.what << ": " << m->getLastError();
        EXPECT_FALSE (fx->saveFxPreset (c.path, "Me", "Rock")) << c.what;
    }
    juce::MemoryBlock victimAfter;
    ASSERT_TRUE (victim.loadFileAsData (victimAfter));
    EXPECT_EQ (victimAfter, victimBefore) << "the file outside the root is untouched";
    EXPECT_FALSE (home.home().getChildFile ("Relative.zevstate").exists());
    EXPECT_TRUE (log.take().isEmpty());

    // The same state and root now succeed, which shows that the refusals above came from the
    // paths. A successful save also clears the last error.
    EXPECT_TRUE (m->saveGlobalPreset (at ("Inside.zevstate"), "Me", "Lead", "Pop")) << m->getLastError();
    EXPECT_TRUE (m->getLastError().isEmpty());

    // A folder of the tree that is a link out of the root takes no dropped file either.
    writeGlobal (home.home().getChildFile ("Desktop/Dropped.zevstate"));
    const auto dropped = home.home().getChildFile ("Desktop/Dropped.zevstate").getFullPathName();
    const auto r = m->movePresetFiles ({ dropped }, at ("Link"));
    EXPECT_TRUE (r.moved.isEmpty());
    // A refused drop must leave the source in place as well as keep the target folder free of it.
    EXPECT_TRUE (juce::File (dropped).existsAsFile());
    EXPECT_FALSE (elsewhere.getChildFile ("Dropped.zevstate").exists());
}

// Two clashes are mixed here: dropped files against one already in the folder, and dropped files
// against each other. The author attribute tells the files apart after they have been moved or
// renamed.
TEST_F (Manager, SameNamedFilesOfOneDropAreAllKept)
{
    const auto bass = root.getChildFile ("Bass");
    const auto desktop = home.home().getChildFile ("Desktop");
    writeGlobal (bass.getChildFile ("Lead.zevstate"), { "Old" });
    writeGlobal (desktop.getChildFile ("One/Lead.zevstate"), { "First" });
    writeGlobal (desktop.getChildFile ("Two/Lead.zevstate"), { "Second" });
    writeGlobal (desktop.getChildFile ("Two/Solo.zevstate"), { "Solo" });
    writeGlobal (desktop.getChildFile ("Three/Solo.zevstate"), { "Solo too" });
    auto m = make();
    const auto first = desktop.getChildFile ("One/Lead.zevstate").getFullPathName();
    const auto second = desktop.getChildFile ("Two/Lead.zevstate").getFullPathName();
    const auto solo = desktop.getChildFile ("Two/Solo.zevstate").getFullPathName();
    const auto soloToo = desktop.getChildFile ("Three/Solo.zevstate").getFullPathName();
    const auto author = [&bass] (const char* name)
    {
        const auto outer = P::readOuterElement (bass.getChildFile (name));
        return outer != nullptr ? outer->getStringAttribute ("Author") : juce::String ("<none>");
    };

    auto r = m->movePresetFiles (strings (first, second), bass.getFullPathName());
    EXPECT_EQ (r.conflicts, strings (first, second)) << "both meet the folder's own file";
    EXPECT_EQ (author ("Lead.zevstate"), "Old");

    // Replacing, as confirmed: the first takes the name, the second keeps its content under a numbered one.
    r = m->movePresetFiles (strings (first, second), bass.getFullPathName(), true);
    // Consent to replace covers the file that was in the folder before, not one that arrived in
    // the same drop. "First" replaces "Old", and "Second" becomes "Lead (2)" instead of
    // overwriting "First".
    EXPECT_EQ (r.moved, strings (first, second));
    EXPECT_EQ (r.renamed, strings (second));
    EXPECT_EQ (author ("Lead.zevstate"), "First");
    EXPECT_EQ (author ("Lead (2).zevstate"), "Second");
    EXPECT_FALSE (juce::File (first).exists());
    EXPECT_FALSE (juce::File (second).exists());

    // Without a file of the name in the folder, the drop's own two still meet.
    r = m->movePresetFiles (strings (solo, soloToo), bass.getFullPathName());
    // No permission is needed here, since no file in the folder is replaced; the second one is
    // simply numbered.
    EXPECT_EQ (r.moved, strings (solo, soloToo));
    EXPECT_EQ (author ("Solo.zevstate"), "Solo");
    EXPECT_EQ (author ("Solo (2).zevstate"), "Solo too");
    // Lead, Lead (2), Solo and Solo (2).
    EXPECT_EQ (namesOf (m->getFolderPresets (bass.getFullPathName())).size(), 4);
}

TEST_F (Manager, ABackgroundScanGivesTheSameTreeAndKeepsTheCurrentPreset)
{
    for (auto* f : { "b.zevstate", "A.zevstate", "Bass/x.zevstate", "Bass/Deep/y.zevstate" })
        writeGlobal (root.getChildFile (f));
    auto m = make();
    m->setCurrentPreset (at ("Bass/x.zevstate"), false);
    // Written after the manager scanned, so it can appear only through the rescan.
    writeGlobal (root.getChildFile ("Bass/New.zevstate"));
    zev::test::PresetLog log (*m);

    int answers = 0;
    m->rescanInBackground ([&answers] { ++answers; });
    // The second request must not be dropped: each caller gets its answer, hence two answers
    // below.
    m->rescanInBackground ([&answers] { ++answers; }); // asked again while the first runs
    EXPECT_TRUE (m->isScanning());
    EXPECT_EQ (namesOf (m->getPresets()), strings ("A", "b", "x", "y")) << "the tree stays until the result is in";
    // The result arrives through the message loop, so the test has to run it instead of just
    // waiting. At most 500 rounds of 10 ms, about five seconds, keep a lost answer from hanging
    // the test.
    for (int i = 0; i < 500 && m->isScanning(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_FALSE (m->isScanning());
    EXPECT_EQ (answers, 2);
    EXPECT_EQ (namesOf (m->getPresets()), strings ("A", "b", "New", "x", "y"));
    // "New" sorts before "x" and moves it from index 2 to 3, so the current preset has to be found
    // again by its path; keeping the index would now select "New".
    EXPECT_EQ (m->getCurrentPresetInfo().path, at ("Bass/x.zevstate"));
    EXPECT_TRUE (log.take().isEmpty()) << "a rescan announces nothing";

    // Riffs scan at once (their reader is the message thread's) and still answer later.
    FakeRiffFiles riffs;
    owner.riffFiles = &riffs;
    auto r = makeRiffs();
    int riffAnswers = 0;
    r->rescanInBackground ([&riffAnswers] { ++riffAnswers; });
    // The callback must not run inside the call, even when the scan is already done, so callers
    // can rely on one order for all kinds.
    EXPECT_EQ (riffAnswers, 0);
    zev::test::deliverPendingMessages();
    EXPECT_EQ (riffAnswers, 1);

    // A manager deleted while its worker scans stops it and answers nothing.
    m->rescanInBackground ([] { ADD_FAILURE() << "a deleted manager answered"; });
    // Deleted without running the message loop first, so the request is still unanswered at this
    // point.
    m.reset();
    // Gives a wrongly queued answer the chance to run; without this the test would pass even if
    // one were waiting.
    zev::test::deliverPendingMessages();
}
