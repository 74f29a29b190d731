// Runs the built zevsetup tool in a temporary HOME and reads what it leaves with the plug-in's own readers.
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "presets/PresetFiles.h"
#include "presets/PresetPaths.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
// Each test starts the tool as a child process, then reads the resulting files inside the test
// process. Both see the same temporary home, so the readers find what the tool wrote.
class SetupTool : public ::testing::Test
{
protected:
    zev::test::TempHome home;
    juce::File tool = zev::test::binaryDir().getChildFile ("bin/zevsetup");

    void SetUp() override
    {
        // A skip inside SetUp also keeps the test body from running, so a missing tool does not
        // show up as a row of failures.
        if (! tool.existsAsFile())
            GTEST_SKIP() << "build the zevsetup target first";
    }

    // The child inherits HOME and the XDG folders of the temporary home.
    int run (juce::StringArray args) const
    {
        // The child process takes one list whose first entry is the program itself.
        args.insert (0, tool.getFullPathName());
        juce::ChildProcess child;
        // With no stream flags the tool's output is not collected, so only the exit code comes
        // back. The results -1 for a failed start and -2 for a run over 30 seconds cannot be
        // mistaken for the tool's own codes 0, 1 and 2.
        if (! child.start (args, 0))
            return -1;
        if (! child.waitForProcessToFinish (30000))
        {
            child.kill();
            return -2;
        }
        return (int) child.getExitCode();
    }

    juce::File product() const { return home.documents().getChildFile ("Quorl Dariv/ZEV"); }
    juce::File infoFile() const { return product().getChildFile ("Configs/ZEV_info.xml"); }
    // Values are compared as the text the settings file holds, so a switch may read "true" or "0"
    // depending on its key.
    static juce::String info (const char* key) { return readConfigValue ("info", "ZEV", key).toString(); }
    static juce::String inst (const char* key) { return readConfigValue ("inst", "ZEV", key).toString(); }
};
} // namespace

TEST_F (SetupTool, CreatesTheTreeWithTheDefaults)
{
    // The samples folder is only named here and never created: the tool has to accept and store
    // the path all the same.
    const auto samples = home.home().getChildFile ("samples");
    ASSERT_EQ (run ({ "--inst-dir", samples.getFullPathName(), "--buf-size", "4096" }), 0);

    const LocalAppInfo appInfo (home.documents());
    for (const auto& folder : { appInfo.getPresetFolder(), appInfo.getTuneFolder(), appInfo.getRiffFolder(),
                                appInfo.getTabFolder(), appInfo.getLocalisationFolder() })
        EXPECT_TRUE (juce::File (folder).isDirectory()) << folder;
    for (const auto* fx : { "Compressor", "Echo", "EQ", "Reverb" })
        EXPECT_TRUE (juce::File (appInfo.getMakerFolder()).getChildFile ("FX").getChildFile (fx).isDirectory()) << fx;

    // The installed translations must have the same text as those in the source tree, so a changed
    // translation needs no change here.
    const auto shipped = zev::test::sourceDir().getChildFile ("core/translations");
    for (const auto* name : { "Translation_EN.txt", "Translation_CN.txt" })
        EXPECT_EQ (juce::File (appInfo.getLocalisationFolder()).getChildFile (name).loadFileAsString(),
                   shipped.getChildFile (name).loadFileAsString())
            << name;

    EXPECT_EQ (inst ("InstDir"), samples.getFullPathName());
    EXPECT_EQ (inst ("SampleVersion"), "0");
    EXPECT_EQ (readBufSizeSetting(), 4096);

    const struct
    {
        const char* key;
        const char* value;
    } defaults[] = {
        { "PurgeAtStart", "0" },       { "HasCmInst", "0" },           { "NumComs", "0" },
        { "Language", "English" },     { "DlgAlwaysOnTop", "true" },   { "KBSkin", "Dark Keys" },
        { "ScalingFactor", "100" },    { "GLEnabled", "true" },        { "midiOut", "false" },
        { "midiExportMode", "strman" }, { "midiGuitarChannel4", "4" }, { "riffExportMode", "StringAssignment" },
        { "riffNoteDisp", "__RiffPitch" }, { "riffTopPanelVisible", "true" }, { "riffCCHeight", "160" },
        { "riffPianoHeight", "308" },  { "riffPanelWidth", "1280" },   { "riffRightPanelIndex", "0" },
    };
    // None of these keys was given on the command line, so each must come from the tool's
    // defaults.
    for (const auto& d : defaults)
        EXPECT_EQ (info (d.key), d.value) << d.key;
}

TEST_F (SetupTool, KeepsExistingSettingsUnlessForced)
{
    const auto samples = home.home().getChildFile ("samples").getFullPathName();
    ASSERT_EQ (run ({ "--inst-dir", samples }), 0);
    writeConfigValue ("info", "ZEV", "Language", "Chinese");
    // The whole text is kept for comparison. The second run asks for a buffer size of 1024,
    // succeeds and still must not change a character.
    const auto before = infoFile().loadFileAsString();

    ASSERT_EQ (run ({ "--buf-size", "1024" }), 0);
    EXPECT_EQ (infoFile().loadFileAsString(), before) << "a settings file that exists is the user's";

    // The forced run names no options of its own: the language and buffer size return to their
    // defaults, while the sample folder, kept in the separate "inst" settings, survives.
    ASSERT_EQ (run ({ "--force" }), 0);
    EXPECT_EQ (info ("Language"), "English");
    EXPECT_EQ (info ("BufSize"), juce::String (kDefaultBufSize));
    EXPECT_EQ (inst ("InstDir"), samples) << "rewriting keeps the sample library folder";
}

TEST_F (SetupTool, RefusesBadOptions)
{
    // Exit code 1 stands for a value that is not accepted, 2 for an option that is unknown or
    // lacks its value. "12abc" must be refused as a whole and not read as 12.
    EXPECT_EQ (run ({ "--buf-size", "0" }), 1);
    EXPECT_EQ (run ({ "--buf-size", "70000" }), 1);
    EXPECT_EQ (run ({ "--buf-size", "12abc" }), 1);
    EXPECT_EQ (run ({ "--inst-dir" }), 2);
    EXPECT_EQ (run ({ "--what" }), 2);
    EXPECT_FALSE (home.documents().exists()) << "a refused run creates nothing";
}

TEST_F (SetupTool, InstallsEveryPresetRootAndTheFactoryDefaultPreset)
{
    // A small state with a name of its own and one parameter: the name has to be replaced by the
    // tool, the parameter has to survive.
    juce::XmlElement state ("ZUN_STATE");
    state.setAttribute ("Name", "whatever the host had");
    state.createNewChildElement ("Parameter")->setAttribute ("Name", "M-Attack Time");
    const auto stateFile = home.home().getChildFile ("state.zevstate");
    ASSERT_TRUE (state.writeTo (stateFile));
    ASSERT_EQ (run ({ "--default-preset", stateFile.getFullPathName() }), 0);

    const LocalAppInfo appInfo (home.documents());
    // Only these kinds are checked; the numbers have gaps, so this is no range to loop over.
    for (const int kind : { 0, 1, 2, 3, 4, 6, 9 })
        EXPECT_TRUE (juce::File (zev::presets::getDefaultRootFolder (kind, appInfo)).isDirectory()) << kind;
    EXPECT_EQ (readConfigValue ("user", "ZEV", "UserID").toString(), "") << "the author setting is there to be set";

    const auto installed = juce::File (appInfo.getPresetFolder()).getChildFile ("Default.zevstate");
    auto preset = zev::presets::readPresetDocument (installed);
    ASSERT_NE (preset, nullptr);
    // The header fields are the tool's own; the name in the state file given to it does not get
    // through.
    EXPECT_EQ (preset->getStringAttribute ("Name"), "Default");
    EXPECT_EQ (preset->getStringAttribute ("Author"), "Quorl Dariv");
    EXPECT_EQ (preset->getStringAttribute ("Category"), "Other");
    EXPECT_EQ (preset->getStringAttribute ("Type"), "Lead");
    EXPECT_EQ (preset->getStringAttribute ("Rating"), "0");
    EXPECT_NE (preset->getChildByName ("Parameter"), nullptr);

    // The user rated it; a forced reinstall keeps the stars.
    preset->setAttribute ("Rating", 4);
    // The file now holds a rating of 4, where a fresh install writes 0. Reading 4 after the forced
    // run shows that the tool took it from the file it replaced.
    ASSERT_TRUE (zev::presets::writePresetFile (*preset, installed));
    ASSERT_EQ (run ({ "--default-preset", stateFile.getFullPathName(), "--force" }), 0);
    EXPECT_EQ (zev::presets::readExistingRating (installed), 4);

    const auto notState = home.home().getChildFile ("riff.briff");
    // This is well-formed XML with another root element. Even with --force the tool has to refuse
    // it as a bad value, with code 1.
    ASSERT_TRUE (notState.replaceWithText ("<Riff/>"));
    EXPECT_EQ (run ({ "--default-preset", notState.getFullPathName(), "--force" }), 1);
}
