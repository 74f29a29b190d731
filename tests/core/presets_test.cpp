// Presets through the real plug-in: a global preset saved by one instance and loaded by a fresh one, the
// effect presets of all four effects, the lookup of managers by kind, and what a state may not change of
// the presets.
#include "core/EffectPresets.h"
#include "core/StateTree.h"
#include "core/Zev2AudioProcessor.h"
#include "core/base/LocalAppInfo.h"
#include "presets/KQPresetManager.h"
#include "presets/PresetFiles.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/PresetTestSupport.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

#include <gtest/gtest.h>

using zev::test::strings;

namespace
{
/** One home with the test library for the whole program: the app identity keeps the folders it found first. */
class LibraryHome
{
public:
    // A function-local static, so the library is built on the first call and the same home then
    // serves the later tests until the program ends. What one test saves there is visible to the
    // next.
    static LibraryHome& get()
    {
        static LibraryHome h;
        return h;
    }
    bool ok() const { return error.isEmpty(); }
    juce::String error;

private:
    // The settings are written only if the library was built. On failure the reason stays in
    // error, ok() turns false and the fixture reports it.
    LibraryHome()
    {
        const auto library = home.home().getChildFile ("library");
        if (zevlib::buildTestLibrary (library, error))
            zev::test::writeLibrarySettings (library, false, 0, 2048);
    }
    // Members are constructed before the constructor's body runs, so the home is in place when the
    // library folder is chosen.
    zev::test::TempHome home;
};

// Waits for the loading thread before handing the instance out, so that loading can't overlap with
// the values a test sets or reads.
std::unique_ptr<Zev2AudioProcessor> makeLoaded()
{
    auto p = std::make_unique<Zev2AudioProcessor>();
    p->waitForLoadingThread();
    return p;
}

/** A value of the parameter away from its default: 0.37 of its range, the other switch state, the far end. */
float awayFromDefault (const KQParam& p)
{
    if (p.kind == KQParam::kindBool)
        return p.defaultValue > 0.5f ? 0.0f : 1.0f;
    // The maximum, unless that is the default already; then the minimum. A range with more than
    // one value thus yields a different one.
    if (p.kind == KQParam::kindInt)
        return p.defaultValue != p.maximum ? p.maximum : p.minimum;
    return p.minimum + (p.maximum - p.minimum) * 0.37f;
}

// Collects values by ascending index and leaves out parameters that aren't stored in the state.
// Two lists can therefore be compared position by position, and a difference in an unstored
// parameter doesn't count.
std::vector<float> storedValues (ZUNParameterList& list)
{
    std::vector<float> v;
    for (int i = 0; i < ZUNParameterList::kNumParameters; ++i)
        if (list.getParameter (i)->storedInState)
            v.push_back (list.getParameterValue (i));
    return v;
}

class Presets : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so a library that
    // could not be built shows up as its own error and not as a string of preset failures.
    void SetUp() override { ASSERT_TRUE (LibraryHome::get().ok()) << LibraryHome::get().error; }
};
} // namespace

// The second instance is created after the save, so it has to find the preset on disk. Both
// instances share one home, but each has its own parameter list and preset manager.
TEST_F (Presets, AGlobalPresetSavedByOneInstanceLoadsIntoAFreshOne)
{
    auto first = makeLoaded();
    auto& list = first->getParameterList();
    auto* presets = list.getGlobalPresetManager();
    const juce::File folder (presets->getRootFolder());
    ASSERT_EQ (folder.getFullPathName(), getAppInfo().getPresetFolder());
    ASSERT_TRUE (folder.getChildFile ("Funk").createDirectory());

    for (const auto* id : { "M-Attack Time", "M-Master Vol", "FX-Comp-Thres", "FX-Delay-Send-Reverb", "FX-Reverb-Size" })
    {
        const int index = list.indexOfId (id);
        // Fatal on purpose: the index is used for getParameter right below, and a missing id must
        // not get that far.
        ASSERT_GE (index, 0) << id;
        first->setParameterFromControl (index, awayFromDefault (*list.getParameter (index)), nullptr);
    }
    for (int i = 44; i <= 60; ++i)
        first->setParameterFromControl (i, awayFromDefault (*list.getParameter (i)), nullptr);
    EXPECT_TRUE (list.hasUnsavedChanges());

    const auto path = folder.getChildFile ("Funk").getChildFile ("Thumb Lead.zevstate").getFullPathName();
    zev::test::PresetLog log (*presets);
    ASSERT_TRUE (presets->saveGlobalPreset (path, "Ann", "Lead", "Funk"));
    // A global save is logged with the folder that holds the preset, not with its path as for the
    // effect presets in the next test.
    EXPECT_EQ (log.take(), strings ("5:" + folder.getChildFile ("Funk").getFullPathName(), "0"));
    const auto saved = storedValues (list);

    auto fresh = makeLoaded();
    auto& freshList = fresh->getParameterList();
    auto* freshPresets = freshList.getGlobalPresetManager();
    // Counts on the shared home holding no other global preset. A test that saves one there and
    // runs earlier would break this number and the entry read next.
    ASSERT_EQ (freshPresets->getPresets().size(), 1u) << "the new instance finds the preset in its tree";
    const auto listed = freshPresets->getPresets()[0];
    EXPECT_EQ (listed.name, "Thumb Lead");
    EXPECT_EQ (listed.author, "Ann");
    EXPECT_EQ (listed.category, "Funk");
    EXPECT_EQ (listed.type, "Lead");
    EXPECT_EQ (listed.rating, 0.0f);
    // Shows that the new instance starts with other values. Without this, the equality after
    // loadPreset could hold even if loading did nothing.
    EXPECT_NE (storedValues (freshList), saved);

    ASSERT_TRUE (freshPresets->loadPreset (path));
    EXPECT_EQ (storedValues (freshList), saved);
    EXPECT_FALSE (freshList.hasUnsavedChanges()) << "a loaded preset is the new reference";
    EXPECT_EQ (freshPresets->getCurrentPreset().name, "Thumb Lead");
    EXPECT_EQ (freshPresets->getCurrentPreset().author, "Ann");
    EXPECT_EQ (freshPresets->getCurrentPreset().category, "Funk");
    EXPECT_EQ (freshPresets->getCurrentPreset().type, "Lead");

    // What the state says of the preset tree is not taken: the root stays the user's.
    juce::MemoryBlock chunk;
    fresh->getStateInformation (chunk);
    auto tree = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (tree, nullptr);
    // Points the state at a folder that exists but isn't the preset root. Applying the tree must
    // still succeed, with the directory entry ignored.
    tree->getChildByName ("PresetDirectory")->setAttribute ("PresetDir", juce::File::getCurrentWorkingDirectory().getFullPathName());
    ASSERT_TRUE (fresh->applyStateTree (*tree));
    EXPECT_EQ (freshPresets->getRootFolder(), folder.getFullPathName());
}

// Runs one sequence for each kind: move the effect's parameters, save, rate, save again, reset,
// load. The layout supplies the index range and the extension, so the loop needs no knowledge of a
// particular effect.
TEST_F (Presets, EffectPresetsOfAllFourEffectsRoundTripAndKeepTheirRating)
{
    auto p = makeLoaded();
    auto& list = p->getParameterList();

    for (const int kind : { 1, 2, 3, 4 })
    {
        auto* manager = list.getPresetManager (kind);
        ASSERT_NE (manager, nullptr) << kind;
        const auto* layout = zev::fxpreset::findKind (kind);
        ASSERT_NE (layout, nullptr);
        const juce::File folder (manager->getRootFolder());
        ASSERT_TRUE (folder.createDirectory()) << folder.getFullPathName();

        for (int i = layout->firstIndex; i <= layout->lastIndex; ++i)
            p->setParameterNotifyingHost (i, awayFromDefault (*list.getParameter (i)), true);
        // Read back from the list instead of recomputed, since a parameter may read differently
        // from what was set. The load is measured against what the list really held at the save.
        std::vector<float> saved;
        for (int i = layout->firstIndex; i <= layout->lastIndex; ++i)
            saved.push_back (list.getParameterValue (i));

        const auto path = folder.getChildFile (juce::String ("Mine") + layout->extension).getFullPathName();
        zev::test::PresetLog log (*manager);
        ASSERT_TRUE (manager->saveFxPreset (path, "Bo", "Jazz")) << kind;
        EXPECT_EQ (log.take(), strings ("1:" + path, "0")) << kind;

        // The user gives it stars; saving it again keeps them.
        auto document = zev::presets::readPresetDocument (juce::File (path));
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getStringAttribute ("Author"), "Bo");
        // The rating goes straight into the document on disk and the manager isn't told. The 4
        // expected after the next save must therefore have been read from there.
        document->setAttribute ("Rating", 4);
        ASSERT_TRUE (zev::presets::writePresetFile (*document, juce::File (path)));
        // Same path, new category: the overwrite is logged with 3 where the first save gave 1.
        // Blues replaces Jazz while the stars survive.
        ASSERT_TRUE (manager->saveFxPreset (path, "Bo", "Blues"));
        EXPECT_EQ (log.take(), strings ("3:" + path, "0")) << kind;
        EXPECT_EQ (manager->getCurrentPresetInfo().rating, 4.0f) << kind;
        EXPECT_EQ (manager->getCurrentPresetInfo().category, "Blues") << kind;

        // Back to the defaults first, so that the saved values can only return through loadPreset.
        for (int i = layout->firstIndex; i <= layout->lastIndex; ++i)
            p->setParameterNotifyingHost (i, list.getParameter (i)->defaultValue, true);
        ASSERT_TRUE (manager->loadPreset (path)) << kind;
        for (int i = layout->firstIndex; i <= layout->lastIndex; ++i)
            EXPECT_FLOAT_EQ (list.getParameterValue (i), saved[(size_t) (i - layout->firstIndex)])
                << kind << " " << list.getParameter (i)->id;
        EXPECT_EQ (manager->getCurrentPreset().name, "Mine");
    }
}

// Needs no library or home: the list is built without processor or instrument, and its settings
// callbacks report a missing key and discard writes. That is why this is a plain TEST outside the
// fixture.
TEST (PresetLookup, ManagersByKindAndDatabase)
{
    ZUNParameterList list (nullptr, nullptr, nullptr,
                           { [] (const juce::String&) { return juce::String ("KeyNotFound"); },
                             [] (const juce::String&, const juce::String&) {} });
    const auto& fx = list.getFxPresetManagers();
    // Fatal, because the table below indexes up to fx[3].
    ASSERT_EQ (fx.size(), 4u);
    // The first two differ only in the case of one letter, and just the first has a manager: the
    // lookup by database is case-sensitive.
    const std::string database ("ZEVFg"), otherDatabase ("ZEVfg"), error ("Error");

    // Kinds 2 and 3 are crossed against the vector: kind 2 is fx[2] and kind 3 is fx[1]. Kind 6
    // also needs a database name and gives null without one or with an unknown one. The numbers
    // without a manager, 5, 7, 8, 10 and -1, give null as well.
    const struct
    {
        int kind;
        const std::string* database;
        KQPresetManager* expected;
    } cases[] = {
        { 0, nullptr, list.getGlobalPresetManager() },
        { 1, nullptr, fx[0].get() },
        { 2, nullptr, fx[2].get() },
        { 3, nullptr, fx[1].get() },
        { 4, nullptr, fx[3].get() },
        { 6, &database, list.getSampleSetupPresetManagers()[0].get() },
        { 6, &otherDatabase, nullptr },
        { 6, &error, nullptr },
        { 6, nullptr, nullptr },
        { 9, nullptr, list.getRiffPresetManager() },
        { 5, nullptr, nullptr },
        { 7, nullptr, nullptr },
        { 8, nullptr, nullptr },
        { 10, nullptr, nullptr },
        { -1, nullptr, nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ (list.getPresetManager (c.kind, c.database), c.expected) << c.kind;
    // Pins the crossed pair by name too, so that reordering the vector and the lookup together
    // would not go unnoticed.
    EXPECT_EQ (list.getPresetManager (2)->getManagerName(), "FX-Echo");
    EXPECT_EQ (list.getPresetManager (3)->getManagerName(), "FX-EQ");
}
