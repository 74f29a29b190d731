// The plug-in state tree: a round trip of everything it stores, the text it writes (against a golden file),
// the reading rules for each element, the paths and database names it refuses, and what it leaves alone
// when the tree is not a state at all.
#include "core/base/EditorUpdateCodes.h"
#include "core/EffectPresets.h"
#include "core/StateTree.h"
#include "core/WQLocalPluginController.h"
#include "core/ZUNParameterList.h"
#include "presets/KQPresetManager.h"
#include "tables/RiffNoteTables.h"
#include "tables/SharedVocabulary.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Every settings read answers "FileNotFound" and every write is dropped, so no test depends on the
// user's settings or changes them.
ZUNParameterList::SettingsAccess noSettingsFiles()
{
    return { [] (const juce::String&) { return juce::String ("FileNotFound"); },
             [] (const juce::String&, const juce::String&) {} };
}

/** A list whose dispatch only stores values, and notes every change. */
struct TestList
{
    // Puts a real list behind a recording change handler. The handler captures `this`, so a
    // TestList must stay where it was built and not be copied or moved.
    explicit TestList (WQLocalPluginController* controller = nullptr)
        : list (nullptr, nullptr, controller, noSettingsFiles())
    {
        list.setChangeHandler ([this] (int index, float value) {
            changes.push_back ({ index, value });
            // Stays true only while each change so far came with the list's readingState set; a
            // single change outside of a read turns it false for good.
            readingDuringChanges = readingDuringChanges && list.readingState;
            // The handler replaces the normal dispatch, so it must store the value itself, or
            // getParameterValue would show nothing of what was read.
            list.storeValue (index, value);
        });
    }

    ZUNParameterList list;
    std::vector<std::pair<int, float>> changes;
    bool readingDuringChanges = true;
};

/** The objects outside the list, recording every call in order. */
struct FakeLinks : KQStateLinks, KQFxPresetTarget
{
    std::unique_ptr<juce::XmlElement> writeRiffXml() override
    {
        if (! hasRiff)
            return {};
        auto riff = std::make_unique<juce::XmlElement> ("Riff");
        riff->setAttribute ("Measures", 4);
        riff->createNewChildElement ("Note")->setAttribute ("Tick", 480);
        return riff;
    }
    juce::String getRiffFilePath() override { return riffFile; }
    juce::String getRiffName() override { return riffName; }
    juce::String getRiffExtension() override { return ".briff"; }
    // Keeps a copy, since the element belongs to the caller's tree. A null element means that the
    // state has no riff.
    void loadRiff (const juce::XmlElement* riff, const juce::String& defaultExtension) override
    {
        log.push_back ("loadRiff");
        loadedRiff = riff != nullptr ? std::make_unique<juce::XmlElement> (*riff) : nullptr;
        riffDefaultExtension = defaultExtension;
    }
    void cancelRiffPlayRequest() override { log.push_back ("cancelRiffPlay"); }
    void setRiffMetronome (int sound, int velocity) override
    {
        log.push_back ("metronome");
        metronome = { sound, velocity };
    }
    // The request is recorded before the result is given, so a test can see that a tab was asked
    // for even when `tabLoads` makes it fail.
    bool loadTabFile (const juce::String& path) override
    {
        log.push_back ("loadTab");
        tabRequests.add (path);
        return tabLoads;
    }
    std::vector<int> getVelocityLayers() override { return layers; }
    // Positions count from 1, so position 2 writes the second entry. There is no range check here:
    // the state reader has to drop positions outside the list before it calls.
    void setVelocityLayer (int position, int value) override
    {
        log.push_back ("layer");
        layers[(size_t) position - 1] = value;
    }
    juce::String getDatabaseName() override { return databaseName; }
    void resetHandPositionAndPlayMode() override { log.push_back ("resetHand"); }
    void loadInstrument (const juce::String& name, bool reload) override
    {
        log.push_back ("loadInstrument");
        loads.push_back ({ name, reload });
    }
    // Notes whether the list was still being read at the time of the call, as long as a test has
    // set `readingFlag`.
    void applyRiffSettings() override
    {
        log.push_back ("applyRiffSettings");
        readingAtRiffSettings = readingFlag != nullptr && *readingFlag;
    }
    // The rack is this same object, so its batch calls land in the same log and their order
    // against the other calls can be checked.
    KQFxPresetTarget* getEffectRack() override { return this; }

    void beginEqualiserBatch() override { log.push_back ("beginEq"); }
    void endEqualiserBatch() override { log.push_back ("endEq"); }
    void beginReverbBatch() override { log.push_back ("beginReverb"); }
    void endReverbBatch() override { log.push_back ("endReverb"); }
    juce::String getReverbIrPath() override { return {}; }
    void setReverbIrPath (const juce::String&) override {}

    std::vector<std::string> log;
    bool hasRiff = true, tabLoads = true;
    juce::String riffFile { "/riffs/Groove.briff" }, riffName { "Groove" }, databaseName { "ZEVFg" };
    std::vector<int> layers { 95, 63, 31 };
    std::unique_ptr<juce::XmlElement> loadedRiff;
    juce::String riffDefaultExtension;
    // The value -1 cannot come from a state in these tests, so it shows that no metronome was set.
    std::pair<int, int> metronome { -1, -1 };
    juce::StringArray tabRequests;
    std::vector<std::pair<juce::String, bool>> loads;
    const bool* readingFlag = nullptr;
    // Starts as true, so a false afterwards proves both that the riff settings were applied and
    // that reading had ended by then.
    bool readingAtRiffSettings = true;
};

/** A stored, different value for every parameter, inside its range where it has one. */
float otherValueFor (const KQParam& p)
{
    // The result depends only on the parameter's description, so two runs give the same values.
    switch (p.kind)
    {
        // A switch is turned to the side its default is not on, with 0.5 as the border.
        case KQParam::kindBool:
            return p.defaultValue > 0.5f ? 0.0f : 1.0f;
        // Takes the maximum, or the minimum when the maximum is already the default.
        case KQParam::kindInt:
            return p.defaultValue != p.maximum ? p.maximum : p.minimum;
        // Other kinds take a point 37 percent into the range: from 0 to 2 that is 0.74.
        default:
            return p.minimum + (p.maximum - p.minimum) * 0.37f;
    }
}

std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    return juce::parseXML (juce::String (text));
}

// Fixtures are read from the source tree, so the tests run from any working directory.
juce::File fixture (const char* name)
{
    return zev::test::sourceDir().getChildFile ("tests/fixtures/state").getChildFile (name);
}

// Neighbours with the same tag count once: Layer, Layer, Control gives Layer, Control. A tag that
// comes back after another one is listed again, so the result also shows whether equal elements
// stand together.
std::vector<std::string> childTags (const juce::XmlElement& e)
{
    std::vector<std::string> tags;
    for (auto* c : e.getChildIterator())
        if (tags.empty() || tags.back() != c->getTagName().toStdString())
            tags.push_back (c->getTagName().toStdString());
    return tags;
}
} // namespace

//==============================================================================
TEST (StateTree, ARoundTripRestoresEveryStoredPartOfTheState)
{
    // List `a` is filled with values that differ from the defaults and written out, and list `b`
    // reads the tree. Each list has links of its own, so nothing can pass between them except
    // through the tree.
    TestList a;
    FakeLinks linksA;
    linksA.layers = { 100, 70, 40 };
    for (int i = 0; i < ZUNParameterList::kNumParameters; ++i)
        a.list.setParameter (i, otherValueFor (*a.list.getParameter (i)));
    a.list.setParameter (ParamId::rPlayToggle, 0.0f); // riff play would store the modes from before it started
    // Clears the default assignments first, so that only the three set below may appear after
    // reading.
    for (int s = 0; s < KQParameterList::kNumControllerSources; ++s)
        a.list.ccMap[(size_t) s].store (-1);
    // The three assignments use the first source, one in the middle and the last. Parameter 403 is
    // the highest a controller can be assigned to.
    a.list.ccMap[0].store (4);
    a.list.ccMap[68].store (386);
    a.list.ccMap[131].store (403);
    a.list.uiSettings.riffMetronomeSound = 5;
    a.list.uiSettings.riffMetronomeVelocity = 77;
    a.list.getGlobalPresetManager()->setCurrentPresetName ("My Sound");
    const auto tree = zev::state::writeState (a.list, &linksA);

    zev::test::TempHome home;
    TestList b;
    FakeLinks linksB;
    // Leftovers in the receiving list: a bent pitch and an assignment on source 10. Neither is in
    // the tree, so reading has to reset both.
    b.list.storeValue (ParamId::mPitchBend, 0.8f);
    b.list.ccMap[10].store (12);
    ASSERT_TRUE (zev::state::readState (b.list, *tree, &linksB));

    for (int i = 0; i < ZUNParameterList::kNumParameters; ++i)
    {
        const auto* p = a.list.getParameter (i);
        // Parameters that are not stored are skipped here; the two that matter are checked below
        // by name.
        if (p->storedInState)
        {
            EXPECT_FLOAT_EQ (b.list.getParameterValue (i), a.list.getParameterValue (i)) << p->id;
        }
    }
    EXPECT_EQ (b.list.getParameterValue (ParamId::mPitchBend), 0.0f) << "the pitch bend is never stored and reads back as 0";
    EXPECT_EQ (b.list.getParameterValue (ParamId::rPlayToggle), 0.0f) << "the riff play switch is never stored";
    for (int s = 0; s < KQParameterList::kNumControllerSources; ++s)
    {
        EXPECT_EQ (b.list.ccMap[(size_t) s].load(), a.list.ccMap[(size_t) s].load()) << "source " << s;
        // Reading fills the saved map as well, which serves as the reference the current map is
        // compared with.
        EXPECT_EQ (b.list.savedCcMap[(size_t) s].load(), a.list.ccMap[(size_t) s].load()) << "source " << s;
    }
    EXPECT_EQ (linksB.layers, (std::vector<int> { 100, 70, 40 }));
    EXPECT_EQ (linksB.metronome, (std::pair<int, int> { 5, 77 }));
    EXPECT_EQ (b.list.uiSettings.riffMetronomeSound, 5);
    EXPECT_EQ (b.list.getGlobalPresetManager()->getCurrentPreset().name, "My Sound");
    ASSERT_NE (linksB.loadedRiff, nullptr);
    EXPECT_EQ (linksB.loadedRiff->getIntAttribute ("Measures"), 4);
    // The fake riff has no name or path of its own: writeState has added them from the links.
    EXPECT_EQ (linksB.loadedRiff->getStringAttribute ("Name"), "Groove");
    EXPECT_EQ (linksB.loadedRiff->getStringAttribute ("Path"), "/riffs/Groove.briff");
    EXPECT_EQ (linksB.riffDefaultExtension, kRiffFileExtension);
    // The false means no forced reload, because this list was never prepared. The order test below
    // shows the other case.
    EXPECT_EQ (linksB.loads, (std::vector<std::pair<juce::String, bool>> { { "ZEVFg", false } }));
    EXPECT_FALSE (b.list.isModified()) << "what was read is the new reference";
    EXPECT_TRUE (b.readingDuringChanges);
}

TEST (StateTree, TheTextMatchesTheGoldenFile)
{
    zev::test::TempHome home;
    TestList t;
    // Everything is set to fixed values, paths included, so the text does not depend on the
    // machine. A new parameter or a changed default therefore changes the golden file.
    for (int i = 0; i < ZUNParameterList::kNumParameters; ++i)
        t.list.setParameter (i, t.list.getParameter (i)->defaultValue);
    FakeLinks links;
    t.list.riffPath = "/home/user/Riffs";
    t.list.tabPath = "/home/user/Tabs/Acoustic Bass Tab.gp";
    t.list.tunePath = "/home/user/Tune/Tune_Default.ZEVFg";
    t.list.getGlobalPresetManager()->setCurrentPresetName ("Default");
    t.list.getGlobalPresetManager()->loadRootFolder ("/home/user/Presets");
    // The asterisks are dropped on writing, so the golden file has "Groove".
    links.riffName = "Groove**";
    links.riffFile = "/home/user/Documents/Quorl Dariv/ZEV/Riffs/Groove.briff";

    const auto tree = zev::state::writeState (t.list, &links);
    const auto file = home.home().getChildFile ("written.zevstate");
    ASSERT_TRUE (tree->writeTo (file));

    // With this variable set the file just written becomes the new golden file, and the comparison
    // that follows then passes. Look at the difference in the fixture before keeping it.
    if (juce::SystemStats::getEnvironmentVariable ("ZEV_UPDATE_GOLDEN", {}).isNotEmpty())
    {
        ASSERT_TRUE (file.copyFileTo (fixture ("default.zevstate")));
    }

    // Both files are loaded as bytes, so a different line ending or encoding fails as much as a
    // different value.
    juce::MemoryBlock written, golden;
    ASSERT_TRUE (file.loadFileAsData (written));
    ASSERT_TRUE (fixture ("default.zevstate").loadFileAsData (golden)) << "fixture missing";
    EXPECT_TRUE (written == golden) << written.toString();

    const auto text = golden.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ZUN_STATE Name=\"Default\""));
    // Once all CR LF pairs are taken out, no single LF may be left.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
    EXPECT_TRUE (text.contains ("Groove.briff\"\r\n        Name=\"Groove\"")) << "attributes wrap after 60 characters";
    // The order of the elements is part of the format checked here, with elements of one tag next
    // to each other.
    EXPECT_EQ (childTags (*tree), (std::vector<std::string> { "Riff-Path", "Riff", "Tab-Path", "Layer", "Control",
                                                             "Parameter", "DBName", "Tune-Path", "PresetDirectory" }));
}

TEST (StateTree, RiffNamesLoseTheirTrailingAsterisks)
{
    // Only asterisks at the end are removed: "A*B" stays whole. A name with nothing left, or empty
    // from the start, is written as "Untitled".
    const std::pair<const char*, const char*> cases[] = { { "Song**", "Song" }, { "*", "Untitled" },
                                                          { "", "Untitled" }, { "A*B", "A*B" } };
    TestList t;
    for (const auto& [name, written] : cases)
    {
        FakeLinks links;
        links.riffName = name;
        const auto tree = zev::state::writeState (t.list, &links);
        auto* riff = tree->getChildByName ("Riff");
        ASSERT_NE (riff, nullptr);
        EXPECT_EQ (riff->getStringAttribute ("Name"), written) << name;
        // Name and path are put after what the riff wrote itself, so Measures remains the first
        // attribute.
        EXPECT_EQ (riff->getAttributeName (0), "Measures") << "the riff's own attributes come first";
    }

    FakeLinks noRiff;
    // Without a riff no element is written at all, not even an empty one.
    noRiff.hasRiff = false;
    EXPECT_EQ (zev::state::writeState (t.list, &noRiff)->getChildByName ("Riff"), nullptr);
}

TEST (StateTree, WhileARiffPlaysTheUsersOwnModesAreStored)
{
    // Sets up a list whose current modes differ from the user's, then writes it twice, with riff
    // play off and on. The same values must give two different trees.
    TestList t;
    t.list.storeValue (ParamId::fxCompToggle, 1.0f);
    t.list.storeValue (ParamId::holdPedalTog, 0.0f);
    // The call takes the current values as the reference for later changes, so it must come
    // between the two stores: the reference holds the pedal off, the current value is on.
    t.list.resetModifiedState(); // the hold pedal's reference: off
    t.list.storeValue (ParamId::holdPedalTog, 1.0f);
    t.list.storeValue (ParamId::playMode, 0.0f); // what riff play forces
    t.list.storeValue (ParamId::autoLegato, 0.0f);
    // These are the modes the user had chosen before riff play replaced them with 0.
    t.list.savedPlayMode = 2;
    t.list.savedAutoLegatoMode = 1;

    // Returns the text as written, and "missing" when there is no such element, so an absent
    // parameter is not taken for an empty value.
    auto valueOf = [] (const juce::XmlElement& tree, const char* name) {
        for (auto* p : tree.getChildWithTagNameIterator ("Parameter"))
            if (p->getStringAttribute ("Name") == name)
                return p->getStringAttribute ("Value");
        return juce::String ("missing");
    };

    // With riff play off the current values count, written as floats: "1.0" and "0.0".
    auto stopped = zev::state::writeState (t.list, nullptr);
    EXPECT_EQ (valueOf (*stopped, "Hold Pedal Tog"), "1.0");
    EXPECT_EQ (valueOf (*stopped, "Play Mode"), "0.0");

    // With riff play on the pedal comes from the reference and the two modes from the saved
    // fields. These are written as whole numbers, "0", "2" and "1", while the compressor switch is
    // still written as "1.0".
    t.list.storeValue (ParamId::rPlayToggle, 1.0f);
    auto playing = zev::state::writeState (t.list, nullptr);
    EXPECT_EQ (valueOf (*playing, "Hold Pedal Tog"), "0");
    EXPECT_EQ (valueOf (*playing, "Play Mode"), "2");
    EXPECT_EQ (valueOf (*playing, "Auto Legato"), "1");
    EXPECT_EQ (valueOf (*playing, "R-Play Toggle"), "missing");
    EXPECT_EQ (valueOf (*playing, "M-Pitch Bend"), "missing");
    EXPECT_EQ (valueOf (*playing, "FX-Comp-Toggle"), "1.0");

    // The whole numbers must read back as the same parameters, so a state saved during riff play
    // opens with the user's modes.
    TestList b;
    ASSERT_TRUE (zev::state::readState (b.list, *playing, nullptr));
    EXPECT_EQ (b.list.getParameterValue (ParamId::playMode), 2.0f);
    EXPECT_EQ (b.list.getParameterValue (ParamId::holdPedalTog), 0.0f);
}

//==============================================================================
TEST (StateTree, ATreeThatIsNotAStateChangesNothing)
{
    // Everything a read could touch is in place: a controller with an editor attached, links that
    // log each call, and a path. All of it must look the same after each refused tree.
    zev::test::TempHome home;
    WQLocalPluginController controller (nullptr);
    struct NoEditor : KQEditorUpdateSink
    {
        void applyUpdateCode (EditorUpdateCode, const KQEditorUpdateFacts&) override {}
    } editor;
    controller.attachEditor (&editor);
    TestList t (&controller);
    FakeLinks links;
    t.list.riffPath = "/kept";

    // The root's name has to match exactly: a lower-case name, the root of an effect preset and a
    // longer name that starts the same are all refused.
    for (const char* text : { "<zun_state><Parameter Name=\"M-Mic 1 Vol\" Value=\"-20\"/></zun_state>",
                              "<Compressor><Parameter Name=\"FX-Comp-Toggle\" Value=\"-1\"/></Compressor>",
                              "<ZUN_STATEX/>" })
    {
        const auto tree = parse (text);
        ASSERT_NE (tree, nullptr);
        EXPECT_FALSE (zev::state::readState (t.list, *tree, &links)) << text;
    }
    // No change at all may come through, so the root is checked before any value is reset or read.
    EXPECT_TRUE (t.changes.empty());
    EXPECT_TRUE (links.log.empty());
    EXPECT_EQ (controller.getNumPendingUpdateCodes(), 0u);
    EXPECT_EQ (t.list.riffPath, "/kept");
    EXPECT_EQ (t.list.ccMap[(size_t) KQParameterList::kSourcePitchBend].load(), 17) << "the default map stays";
    EXPECT_FALSE (t.list.readingState);
}

TEST (StateTree, ReadingCallsTheOutsideObjectsInItsFixedOrderAndPostsCodes)
{
    zev::test::TempHome home;
    // The tab file must exist, as a path to a missing one would be dropped and "loadTab" would not
    // appear in the log.
    const auto tab = home.home().getChildFile ("song.gp5");
    ASSERT_TRUE (tab.replaceWithText ("tab"));

    WQLocalPluginController controller (nullptr);
    struct CodeLog : KQEditorUpdateSink
    {
        void applyUpdateCode (EditorUpdateCode, const KQEditorUpdateFacts&) override {}
    } editor;
    controller.attachEditor (&editor);
    TestList t (&controller);
    // Marks the processor as prepared, which turns the reload flag of the instrument load to true.
    t.list.preparedFlag = 1;
    FakeLinks links;
    // Lets the links look at the list's reading flag at the moment the riff settings are applied.
    links.readingFlag = &t.list.readingState;
    // Switched off beforehand, so the 1 found after reading must come from the reader's rule for a
    // missing parameter.
    t.list.storeValue (ParamId::fxDelayBpmSync, 0.0f);

    // A sparse state: a layer without a value, no riff, no controls and no parameters. It shows
    // what the reader does for parts that are absent.
    juce::XmlElement state ("ZUN_STATE");
    state.setAttribute ("Author", "Somebody");
    state.createNewChildElement ("Layer")->setAttribute ("ID", 2);
    state.createNewChildElement ("Tab-Path")->setAttribute ("Value", tab.getFullPathName());
    state.createNewChildElement ("DBName")->setAttribute ("Value", "ZEVFg");
    ASSERT_TRUE (zev::state::readState (t.list, state, &links));

    // Riff play is cancelled before anything is changed. The equaliser and reverb batches are
    // opened before the elements are read and closed after the riff, so their updates are held
    // together; the instrument and the riff settings follow once both are closed.
    EXPECT_EQ (links.log, (std::vector<std::string> { "cancelRiffPlay", "beginEq", "beginReverb", "resetHand", "layer",
                                                     "loadTab", "metronome", "loadRiff", "endEq", "endReverb",
                                                     "loadInstrument", "applyRiffSettings" }));
    EXPECT_FALSE (links.readingAtRiffSettings) << "the riff settings apply after reading ended";
    EXPECT_FALSE (t.list.readingState);
    EXPECT_EQ (links.loads[0].second, true) << "a prepared processor reloads";
    EXPECT_EQ (links.layers[1], 0) << "a layer without a value is 0";
    EXPECT_EQ (t.list.tabPath, tab.getFullPathName());
    EXPECT_EQ (t.list.getParameterValue (ParamId::fxDelayBpmSync), 1.0f) << "echo tempo sync is on unless the state says otherwise";
    EXPECT_EQ (links.loadedRiff, nullptr) << "no riff element: an empty riff";
    // The author at the root goes to the riff presets, while the effect presets return to their
    // own default author.
    EXPECT_EQ (t.list.getRiffPresetManager()->getCurrentPreset().author, "Somebody");
    for (const auto& m : t.list.getFxPresetManagers())
        EXPECT_EQ (m->getCurrentPreset().author, m->getDefaultAuthor());
    // A state without controls clears the map, the default pitch bend assignment included. This
    // differs from a refused tree, which leaves that default in place.
    for (int s = 0; s < KQParameterList::kNumControllerSources; ++s)
        EXPECT_EQ (t.list.ccMap[(size_t) s].load(), -1) << "no Control element: nothing assigned";

    EXPECT_EQ (controller.getNumPendingUpdateCodes(), 3u) << "16, then 11 for the tab, then 20";
}

TEST (StateTree, ParameterElementsMatchIdsInAnyCaseButOnlyStoredOnes)
{
    // Each case reads one element into a fresh list and gives the value that must result.
    struct Case
    {
        const char* element;
        ParamId index;
        // The result after limiting: -12.5 becomes 0 and 3 becomes 2. A missing value and the text
        // "loud" both read as 0, which is in range and stays. Numbers that do not fit a float,
        // infinity and "nan" give the default 1. The switch keeps its -1, so it is not limited to
        // 0 and 1.
        float expected;
    };
    // "M-Mic 1 Vol" ranges from 0 to 2 with the default 1: values are limited to the range, and what is no
    // float gives the default.
    const Case cases[] = {
        { "<Parameter Name=\"m-mic 1 vol\" Value=\"1.25\"/>", ParamId::mMic1Vol, 1.25f },
        { "<Parameter Name=\"m-mic 1 vol\" Value=\"-12.5\"/>", ParamId::mMic1Vol, 0.0f },
        { "<Parameter Name=\"M-MIC 1 VOL\" Value=\"3\"/>", ParamId::mMic1Vol, 2.0f },
        { "<Parameter Name=\"M-Mic 1 Vol\"/>", ParamId::mMic1Vol, 0.0f },
        { "<Parameter Name=\"M-Mic 1 Vol\" Value=\"loud\"/>", ParamId::mMic1Vol, 0.0f },
        { "<Parameter Name=\"M-Mic 1 Vol\" Value=\"1e300\"/>", ParamId::mMic1Vol, 1.0f },
        { "<Parameter Name=\"M-Mic 1 Vol\" Value=\"inf\"/>", ParamId::mMic1Vol, 1.0f },
        { "<Parameter Name=\"M-Mic 1 Vol\" Value=\"nan\"/>", ParamId::mMic1Vol, 1.0f },
        { "<Parameter Name=\"FX-Comp-Toggle\" Value=\"-1.0\"/>", ParamId::fxCompToggle, -1.0f },
        { "<Parameter Name=\"FX-Comp-SoftKnee\" Value=\"1.0\"/>", ParamId::fxCompSoftKnee, 1.0f },
    };
    // The cases rely on this index and name belonging together. If the table were renumbered, this
    // stops the test before the cases give confusing results.
    ASSERT_EQ (TestList().list.getParameter (ParamId::mMic1Vol)->id, "M-Mic 1 Vol");
    for (const auto& c : cases)
    {
        TestList t;
        // None of the cases expects 7, so an element that was passed over cannot look like a
        // success.
        t.list.storeValue (c.index, 7.0f);
        juce::XmlElement state ("ZUN_STATE");
        state.addChildElement (parse (c.element).release());
        // The links may be null: the parameters are read without the outside objects.
        ASSERT_TRUE (zev::state::readState (t.list, state, nullptr));
        EXPECT_EQ (t.list.getParameterValue (c.index), c.expected) << c.element;
    }

    // Elements for parameters that are not stored, or do not exist, must be passed over without
    // making the whole read fail.
    TestList t;
    juce::XmlElement state ("ZUN_STATE");
    state.addChildElement (parse ("<Parameter Name=\"M-Pitch Bend\" Value=\"0.7\"/>").release());
    state.addChildElement (parse ("<Parameter Name=\"R-Play Toggle\" Value=\"1\"/>").release());
    state.addChildElement (parse ("<Parameter Name=\"No Such Thing\" Value=\"1\"/>").release());
    ASSERT_TRUE (zev::state::readState (t.list, state, nullptr));
    // Goes through the recorded changes and not the final values, so a forbidden change is found
    // even if a later one covered it up.
    for (const auto& [index, value] : t.changes)
    {
        EXPECT_NE (index, 411);
        EXPECT_FALSE (index == 17 && value != 0.0f) << "the stored pitch bend is ignored; only the reset to 0 runs";
    }
}

// Reads one Control element at a time and checks the current and the saved map.
TEST (StateTree, ControlElementsAssignControllersToTheFirst404Parameters)
{
    struct Case
    {
        const char* element;
        // The source counts from 0 and the element's ID from 1, so ID 69 is source 68. A source of
        // -1 marks an element that must be ignored.
        int source;
        int expected;
    };
    // Valid IDs run from 1 to 132, and a missing ID is ignored like 0. Names must match in case
    // here, unlike in Parameter elements: "hold pedal tog" assigns nothing. "M-Mic2 Solo" is a
    // parameter that cannot be assigned.
    const Case cases[] = {
        { "<Control ID=\"69\" Parameter=\"Hold Pedal Tog\"/>", 68, 386 },
        { "<Control ID=\"4\" Parameter=\"M-Pitch Bend\"/>", 3, 17 },
        { "<Control ID=\"132\" Parameter=\"M-Release Time\"/>", 131, 403 },
        { "<Control ID=\"0\" Parameter=\"Hold Pedal Tog\"/>", -1, -1 },
        { "<Control ID=\"133\" Parameter=\"Hold Pedal Tog\"/>", -1, -1 },
        { "<Control Parameter=\"Hold Pedal Tog\"/>", -1, -1 },
        { "<Control ID=\"69\" Parameter=\"hold pedal tog\"/>", -1, -1 },
        { "<Control ID=\"69\" Parameter=\"M-Mic2 Solo\"/>", -1, -1 },
        { "<Control ID=\"69\"/>", -1, -1 },
    };
    for (const auto& c : cases)
    {
        TestList t;
        juce::XmlElement state ("ZUN_STATE");
        state.addChildElement (parse (c.element).release());
        ASSERT_TRUE (zev::state::readState (t.list, state, nullptr));
        // Counts over the whole map, so a second assignment or a default left in place fails too,
        // not just a wrong source.
        int assigned = 0;
        for (int s = 0; s < KQParameterList::kNumControllerSources; ++s)
            assigned += t.list.ccMap[(size_t) s].load() != -1 ? 1 : 0;
        if (c.source < 0)
        {
            EXPECT_EQ (assigned, 0) << c.element;
            continue;
        }
        EXPECT_EQ (assigned, 1) << c.element;
        EXPECT_EQ (t.list.ccMap[(size_t) c.source].load(), c.expected) << c.element;
        EXPECT_EQ (t.list.savedCcMap[(size_t) c.source].load(), c.expected) << c.element;
        // Current and saved map agree, so a state that was just read does not count as modified.
        EXPECT_FALSE (t.list.isModified());
    }
}

TEST (StateTree, LayerElementsSetEntriesByPositionWithinTheList)
{
    struct Case
    {
        const char* element;
        std::vector<int> expected;
    };
    // The list has three layers, so only IDs 1 to 3 have an effect. A value is read up to its
    // first non-digit, "  42abc" as 42, and a missing value is 0. The long ID is limited to the
    // largest int and so falls outside the list, and a missing ID does nothing.
    const Case cases[] = {
        { "<Layer ID=\"1\" Value=\"120\"/>", { 120, 63, 31 } },
        { "<Layer ID=\"3\" Value=\"  42abc\"/>", { 95, 63, 42 } },
        { "<Layer ID=\"2\"/>", { 95, 0, 31 } },
        { "<Layer ID=\"0\" Value=\"1\"/>", { 95, 63, 31 } },
        { "<Layer ID=\"4\" Value=\"1\"/>", { 95, 63, 31 } },
        { "<Layer ID=\"-1\" Value=\"1\"/>", { 95, 63, 31 } },
        { "<Layer ID=\"99999999999\" Value=\"1\"/>", { 95, 63, 31 } },
        { "<Layer Value=\"1\"/>", { 95, 63, 31 } },
    };
    for (const auto& c : cases)
    {
        TestList t;
        FakeLinks links;
        juce::XmlElement state ("ZUN_STATE");
        state.addChildElement (parse (c.element).release());
        ASSERT_TRUE (zev::state::readState (t.list, state, &links));
        // The whole list is compared, so a value written to the wrong place fails as well.
        EXPECT_EQ (links.layers, c.expected) << c.element;
    }
}

TEST (StateTree, TheMetronomeComesFromTheRootOrTheOlderParameters)
{
    struct Case
    {
        const char* state;
        int sound, velocity;
    };
    // The sound is stored at the root as an abbreviation, "HR" for 4 and "SL" for 5, matched in
    // exact case; an unknown one gives 0. A missing velocity gives 100, but "x" reads as 0. The
    // older parameters win over the root: with 90 at the root and 70 in the parameter the result
    // is 70, and a sound number of 9 is out of range and gives 0.
    const Case cases[] = {
        { "<ZUN_STATE riffMetronomeSound=\"HR\" riffMetronomeVel=\"90\"/>", 4, 90 },
        { "<ZUN_STATE riffMetronomeSound=\"SL\"/>", 5, 100 },
        { "<ZUN_STATE riffMetronomeSound=\"hr\"/>", 0, 100 },
        { "<ZUN_STATE riffMetronomeSound=\"Cowbell\" riffMetronomeVel=\"x\"/>", 0, 0 },
        { "<ZUN_STATE riffMetronomeVel=\"90\"><Parameter Name=\"R-Metronome Vel\" Value=\"70\"/></ZUN_STATE>", 0, 70 },
        { "<ZUN_STATE riffMetronomeSound=\"HR\"><Parameter Name=\"R-Metronome Snd\" Value=\"3\"/></ZUN_STATE>", 3, 100 },
        { "<ZUN_STATE riffMetronomeSound=\"HR\"><Parameter Name=\"R-Metronome Snd\" Value=\"9\"/></ZUN_STATE>", 0, 100 },
    };
    for (const auto& c : cases)
    {
        TestList t;
        FakeLinks links;
        ASSERT_TRUE (zev::state::readState (t.list, *parse (c.state), &links));
        EXPECT_EQ (links.metronome, (std::pair<int, int> { c.sound, c.velocity })) << c.state;
        EXPECT_EQ (t.list.uiSettings.riffMetronomeSound, c.sound);
        // Whatever form the sound was read from, it is written back as an abbreviation at the
        // root. An unknown name therefore becomes the abbreviation of sound 0.
        EXPECT_EQ (zev::state::writeState (t.list, nullptr)->getStringAttribute ("riffMetronomeSound"),
                   kFxNoteAbbrevs7[c.sound]);
    }
}

TEST (StateTree, TheLastRiffElementCounts)
{
    TestList t;
    FakeLinks links;
    // The two riffs are separated by another element, so the reader has to go through all the
    // children and cannot stop at the first riff.
    ASSERT_TRUE (zev::state::readState (
        t.list, *parse ("<ZUN_STATE><Riff Name=\"First\"/><Riff-Path Value=\"\"/><Riff Name=\"Second\"/></ZUN_STATE>"),
        &links));
    ASSERT_NE (links.loadedRiff, nullptr);
    EXPECT_EQ (links.loadedRiff->getStringAttribute ("Name"), "Second");
}

//==============================================================================
TEST (StateTree, PathsAreTakenOnlyWhenTheyNameWhatTheyShould)
{
    // Files, folders and a pipe are made for real, because the reader's decision depends on what a
    // path names on the disk.
    zev::test::TempHome home;
    const auto root = home.home();
    const auto riffFile = root.getChildFile ("Groove.briff");
    const auto riffFolder = root.getChildFile ("Riffs");
    // The capital letters check that a tab extension matches in any case.
    const auto tabFile = root.getChildFile ("Song.GP5");
    // A folder with a tab extension: the name alone must not be enough.
    const auto tabFolder = root.getChildFile ("Folder.gp5");
    const auto textFile = root.getChildFile ("notes.txt");
    const auto tuneFile = root.getChildFile ("Tune_Default.ZEVFg");
    const auto pipe = root.getChildFile ("pipe.gp5");
    ASSERT_TRUE (riffFile.replaceWithText ("r") && tabFile.replaceWithText ("t") && textFile.replaceWithText ("x")
                 && tuneFile.replaceWithText ("u"));
    ASSERT_TRUE (riffFolder.createDirectory() && tabFolder.createDirectory());
    // Opening a named pipe for reading blocks until something writes to it. The reader has to
    // refuse it from its file type; a read that tried to open it would hang the test.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* tag;
        juce::String value;
        bool taken;
    };
    // A riff path may name a file or a folder. A tab path needs a regular file with a tab
    // extension, and a tune path a regular file. Relative and empty paths are refused for riffs
    // and tabs even when a file of that name exists.
    const std::vector<Case> cases = {
        { "Riff-Path", riffFile.getFullPathName(), true },
        { "Riff-Path", riffFolder.getFullPathName(), true },
        { "Riff-Path", root.getChildFile ("missing.briff").getFullPathName(), false },
        { "Riff-Path", "Groove.briff", false },
        { "Riff-Path", "", false },
        { "Tab-Path", tabFile.getFullPathName(), true },
        { "Tab-Path", tabFolder.getFullPathName(), false },
        { "Tab-Path", textFile.getFullPathName(), false },
        { "Tab-Path", pipe.getFullPathName(), false },
        { "Tab-Path", "Song.GP5", false },
        { "Tune-Path", tuneFile.getFullPathName(), true },
        { "Tune-Path", riffFolder.getFullPathName(), false },
        { "Tune-Path", pipe.getFullPathName(), false },
        { "Tune-Path", "", false },
    };
    for (const auto& c : cases)
    {
        TestList t;
        FakeLinks links;
        // All three fields start with the same marker, so a refused path shows as "/before"
        // whichever element it came from.
        t.list.riffPath = t.list.tabPath = t.list.tunePath = "/before";
        juce::XmlElement state ("ZUN_STATE");
        state.createNewChildElement (c.tag)->setAttribute ("Value", c.value);
        ASSERT_TRUE (zev::state::readState (t.list, state, &links));

        const juce::String tag (c.tag);
        // Chooses the field that belongs to the element's tag.
        const auto& field = tag == "Riff-Path" ? t.list.riffPath : tag == "Tab-Path" ? t.list.tabPath : t.list.tunePath;
        EXPECT_EQ (field, c.taken ? c.value : juce::String ("/before")) << c.tag << " " << c.value;
        if (tag == "Tab-Path")
        {
            // The path is checked before the player is asked, so a refused path must leave no
            // request behind.
            EXPECT_EQ (links.tabRequests.size(), c.taken ? 1 : 0) << "only tab files reach the tab player: " << c.value;
        }
    }

    TestList t;
    FakeLinks refusing;
    // The file passes all path checks here, but the player reports that it could not load it. The
    // path is stored only after a successful load.
    refusing.tabLoads = false;
    t.list.tabPath = "/before";
    juce::XmlElement state ("ZUN_STATE");
    state.createNewChildElement ("Tab-Path")->setAttribute ("Value", tabFile.getFullPathName());
    ASSERT_TRUE (zev::state::readState (t.list, state, &refusing));
    EXPECT_EQ (t.list.tabPath, "/before") << "a tab that does not load keeps the path";
}

// Each case gives the reader one database name and counts the instrument loads that follow.
TEST (StateTree, ADatabaseNameThatCouldLeaveTheLibraryKeepsTheCurrentOne)
{
    struct Case
    {
        const char* state;
        bool loads;
    };
    // A plain name is taken, with spaces and digits too. Names with a slash or a backslash, the
    // name ".." and an empty or missing name load nothing, so the current instrument stays.
    const Case cases[] = {
        { "<ZUN_STATE><DBName Value=\"ZEVFg\"/></ZUN_STATE>", true },
        { "<ZUN_STATE><DBName Value=\"Other Bass 2\"/></ZUN_STATE>", true },
        { "<ZUN_STATE><DBName Value=\"\"/></ZUN_STATE>", false },
        { "<ZUN_STATE><DBName/></ZUN_STATE>", false },
        { "<ZUN_STATE/>", false },
        { "<ZUN_STATE><DBName Value=\"../../etc/passwd\"/></ZUN_STATE>", false },
        { "<ZUN_STATE><DBName Value=\"sub/ZEVFg\"/></ZUN_STATE>", false },
        { "<ZUN_STATE><DBName Value=\"..\\ZEVFg\"/></ZUN_STATE>", false },
        { "<ZUN_STATE><DBName Value=\"..\"/></ZUN_STATE>", false },
        { "<ZUN_STATE><DBName Value=\"/abs/ZEVFg\"/></ZUN_STATE>", false },
    };
    for (const auto& c : cases)
    {
        TestList t;
        FakeLinks links;
        // A bad name does not make the read fail; the rest of the state is still taken.
        ASSERT_TRUE (zev::state::readState (t.list, *parse (c.state), &links));
        EXPECT_EQ (links.loads.size(), c.loads ? 1u : 0u) << c.state;
    }
    // The longest usable name has 128 characters; 129 is one too many.
    EXPECT_FALSE (zev::state::isUsableDatabaseName (juce::String::repeatedString ("a", 129)));
    EXPECT_TRUE (zev::state::isUsableDatabaseName (juce::String::repeatedString ("a", 128)));
}

TEST (StateTree, IntegersReadLikeAtoi)
{
    // Leading white space is skipped, one sign may follow, and reading stops at the first
    // non-digit: "+3x" gives 3. A space after the sign leaves no digits, so "- 5" gives 0. Numbers
    // too large for an int stop at its limits, where the C function itself promises no result. The
    // smallest int is written as a subtraction because 2147483648 alone does not fit an int.
    const std::pair<const char*, int> cases[] = { { "12", 12 },       { "  -7", -7 },         { "+3x", 3 },
                                                  { "x3", 0 },        { "", 0 },              { "\t\n 5", 5 },
                                                  { "- 5", 0 },       { "2147483647", 2147483647 },
                                                  { "99999999999", 2147483647 }, { "-99999999999", -2147483647 - 1 } };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (zev::state::parseIntLikeAtoi (text), expected) << text;
}
