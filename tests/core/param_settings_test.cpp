// The interface settings the parameter list reads at construction and the riff layout it writes back.
#include "core/base/LocalAppInfo.h"
#include "core/SavedUiSettings.h"
#include "core/base/Settings.h"
#include "core/ZUNParameterList.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** A settings file in memory: missing keys read "KeyNotFound", or every key "FileNotFound". */
SavedUiSettings::Reader readerOf (std::map<juce::String, juce::String> values, bool fileExists = true)
{
    // The map and the flag are captured by value, so the reader keeps working after readerOf has
    // returned and its parameters are gone.
    return [values, fileExists] (const juce::String& key) -> juce::String {
        // The file check comes before the lookup, so with fileExists false the contents of the map
        // do not matter.
        if (! fileExists)
            return "FileNotFound";
        auto it = values.find (key);
        return it != values.end() ? it->second : juce::String ("KeyNotFound");
    };
}

// Each call fills a new object through its own reader, so nothing from an earlier read can carry
// over into the next case.
SavedUiSettings readWith (std::map<juce::String, juce::String> values, bool fileExists = true)
{
    SavedUiSettings s;
    s.read (readerOf (std::move (values), fileExists));
    return s;
}
} // namespace

TEST (SavedUiSettings, DefaultsWithoutKeysAndWithoutAFile)
{
    // The two passes feed read different marker texts, "KeyNotFound" and "FileNotFound". The
    // export mode is the one setting expected to tell them apart: 1 with a file, -1 without.
    for (bool fileExists : { true, false })
    {
        SCOPED_TRACE (fileExists);
        const auto s = readWith ({}, fileExists);
        EXPECT_TRUE (s.dialogsAlwaysOnTop);
        EXPECT_FALSE (s.animationOff);
        EXPECT_FALSE (s.tooltipsOff);
        EXPECT_EQ (s.keyboardSkin, 2);
        EXPECT_EQ (s.interfaceScale, 2);
        EXPECT_TRUE (s.riffInDark);
        EXPECT_EQ (s.riffExportMode, fileExists ? 1 : -1) << "only a missing key falls back to the older key";
        EXPECT_FALSE (s.riffStaysAtStopPosition);
        EXPECT_EQ (s.riffNoteDisplay, 1);
        EXPECT_TRUE (s.riffTopPaneVisible);
        EXPECT_TRUE (s.riffConnectNotesOfSameString);
        EXPECT_FALSE (s.riffFullSize);
        EXPECT_EQ (s.riffControllerLaneHeight, 160);
        EXPECT_EQ (s.riffPianoRollHeight, 308);
        EXPECT_EQ (s.riffPanelWidth, 1280);
        EXPECT_EQ (s.riffRightPanePage, 0);
        // Channels are kept zero-based, and the index runs against the number in the key:
        // midiGuitarChannel4 fills element 0 and midiGuitarChannel2 element 2. The default 3 in
        // element 0 is therefore channel 4.
        EXPECT_EQ (s.midiChannelPerString, (std::array<int, 4> { 3, 2, 1, 0 }));
        EXPECT_FALSE (s.midiExportByChannel);
        EXPECT_TRUE (s.midiExportByStringAssignment);
        EXPECT_FALSE (s.midiOut);
        EXPECT_EQ (s.riffMetronomeVelocity, 100);
    }
}

// Boolean texts match in any letter case, and a text that is neither true nor false, such as "no"
// or "0", leaves the default. Heights, widths and channels out of range go back to their default
// instead of the nearest limit: a piano height of 5000 reads as 308 and channel 17 as the default.
// The right panel index is clamped instead, so 7 becomes 2 and -3 becomes 0.
TEST (SavedUiSettings, EachKeyIsReadAndValidated)
{
    using Check = std::function<bool (const SavedUiSettings&)>;
    // The riffDoesExportStrF rows reach the fallback because their one-key map has no
    // riffExportMode: "false" then gives mode 0 and "true" mode 1. A riffExportMode that is
    // present but not recognised, as "channel" in lower case, gives -1.
    const struct
    {
        const char* key;
        const char* text;
        // The predicate gets the whole settings object because one key can decide several fields:
        // "CHANNEL" for midiExportMode turns the channel export on and the string assignment off.
        Check holds;
    } cases[] = {
        { "DlgAlwaysOnTop", "FALSE", [] (auto& s) { return ! s.dialogsAlwaysOnTop; } },
        { "DlgAlwaysOnTop", "no", [] (auto& s) { return s.dialogsAlwaysOnTop; } },
        { "AnimationEnabled", "false", [] (auto& s) { return s.animationOff; } },
        { "AnimationEnabled", "0", [] (auto& s) { return ! s.animationOff; } },
        { "TooltipEnabled", "False", [] (auto& s) { return s.tooltipsOff; } },
        { "KBSkin", "dark keys", [] (auto& s) { return s.keyboardSkin == 2; } },
        { "KBSkin", "Seaboard Keys", [] (auto& s) { return s.keyboardSkin == 1; } },
        { "KBSkin", "Wooden Keys", [] (auto& s) { return s.keyboardSkin == 2; } },
        { "ScalingFactor", "120", [] (auto& s) { return s.interfaceScale == 2; } },
        { "ScalingFactor", "175", [] (auto& s) { return s.interfaceScale == 5; } },
        { "ScalingFactor", "50", [] (auto& s) { return s.interfaceScale == 0; } },
        { "riffExportMode", "channel", [] (auto& s) { return s.riffExportMode == -1; } }, // exact comparison
        { "riffExportMode", "Channel", [] (auto& s) { return s.riffExportMode == 2; } },
        { "riffExportMode", "None", [] (auto& s) { return s.riffExportMode == 0; } },
        { "riffDoesExportStrF", "false", [] (auto& s) { return s.riffExportMode == 0; } },
        { "riffDoesExportStrF", "true", [] (auto& s) { return s.riffExportMode == 1; } },
        { "riffAutoBackToStart", "false", [] (auto& s) { return s.riffStaysAtStopPosition; } },
        { "riffInfoBarFeedbackEnabled", "TRUE", [] (auto& s) { return s.riffInfoBarFeedback; } },
        { "riffNoteDisp", "__rifffret", [] (auto& s) { return s.riffNoteDisplay == 0; } },
        { "riffNoteDisp", "__RiffDispNone", [] (auto& s) { return s.riffNoteDisplay == 6; } },
        { "riffNoteDisp", "Frets", [] (auto& s) { return s.riffNoteDisplay == 1; } },
        { "riffPianoHeight", "100", [] (auto& s) { return s.riffPianoRollHeight == 308; } },
        { "riffPianoHeight", "5000", [] (auto& s) { return s.riffPianoRollHeight == 308; } },
        { "riffPianoHeight", "222", [] (auto& s) { return s.riffPianoRollHeight == 222; } },
        { "riffPanelWidth", "4999", [] (auto& s) { return s.riffPanelWidth == 4999; } },
        { "riffPanelWidth", "1279", [] (auto& s) { return s.riffPanelWidth == 1280; } },
        { "riffPanelWidth", "-1", [] (auto& s) { return s.riffPanelWidth == 1280; } },
        { "riffCCHeight", "400", [] (auto& s) { return s.riffControllerLaneHeight == 400; } },
        { "riffRightPanelIndex", "7", [] (auto& s) { return s.riffRightPanePage == 2; } },
        { "riffRightPanelIndex", "-3", [] (auto& s) { return s.riffRightPanePage == 0; } },
        { "midiGuitarChannel2", "17", [] (auto& s) { return s.midiChannelPerString[2] == 1; } },
        { "midiGuitarChannel2", "16", [] (auto& s) { return s.midiChannelPerString[2] == 15; } },
        { "midiGuitarChannel4", "", [] (auto& s) { return s.midiChannelPerString[0] == 3; } },
        { "midiGuitarChannel4", "1", [] (auto& s) { return s.midiChannelPerString[0] == 0; } },
        { "midiExportMode", "CHANNEL", [] (auto& s) { return s.midiExportByChannel && ! s.midiExportByStringAssignment; } },
        { "midiExportMode", "strman", [] (auto& s) { return ! s.midiExportByChannel && s.midiExportByStringAssignment; } },
        { "midiOut", "true", [] (auto& s) { return s.midiOut; } },
        { "midiGuitarMode", "yes", [] (auto& s) { return ! s.midiGuitarMode; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.text);
        // The map holds just this one key, so every other setting is read as missing and cannot
        // influence the result.
        EXPECT_TRUE (c.holds (readWith ({ { c.key, c.text } })));
    }
}

TEST (SavedUiSettings, TheListReadsTheSettingsFileAndWritesTheRiffLayoutBack)
{
    // Declared before a settings path is asked for, and outlives the list, whose layout is looked
    // up in the file afterwards.
    zev::test::TempHome home;
    const juce::String app (getAppInfo().getProductCode());
    const auto file = getConfigFile ("info", app);
    // An empty File would mean there is no settings path. The test stops here then, before it
    // creates directories and files from it.
    ASSERT_NE (file, juce::File());
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The file is made by hand because the list does not create one itself, as the last test of
    // this file shows.
    ASSERT_TRUE (file.create());
    // These three values differ from the defaults 1280, false and skin 2, so finding them in the
    // list proves that they came from the file.
    writeConfigValue ("info", app, "riffPanelWidth", "1600");
    writeConfigValue ("info", app, "riffFullsize", "true");
    writeConfigValue ("info", app, "KBSkin", "Control Keys");

    {
        // The inner block ends the list's life before the file is read again, so the checks below
        // see what is on disk once the list is gone.
        ZUNParameterList list (nullptr, nullptr, nullptr);
        EXPECT_EQ (list.uiSettings.riffPanelWidth, 1600);
        EXPECT_TRUE (list.uiSettings.riffFullSize);
        EXPECT_EQ (list.uiSettings.keyboardSkin, 0);
        // The width goes through three values: default 1280, 1600 from the file, 2000 set here.
        // The 2000 expected below can therefore come neither from the default nor from the earlier
        // file.
        list.uiSettings.riffPanelWidth = 2000;
        list.uiSettings.riffStringView = true;
        list.uiSettings.riffRightPanePage = 2;
        list.uiSettings.keyboardSkin = 1; // not the list's to write
    }

    // The table mixes three sources: values changed in the block above, riffFullsize as it was
    // read from the file, and layout values left alone, which are written out too even though the
    // file had no such keys.
    const std::pair<const char*, const char*> written[] = {
        { "riffFullsize", "true" },        { "riffCCVisible", "false" },
        { "riffRightPanelVisible", "false" }, { "riffTopPanelVisible", "true" },
        { "riffStringView", "true" },      { "riffConnectNotesOfSameString", "true" },
        { "riffNoteInStringColour", "false" }, { "riffCCHeight", "160" },
        { "riffTabHeight", "222" },        { "riffPianoHeight", "308" },
        { "riffPanelHeight", "748" },      { "riffPanelWidth", "2000" },
        { "riffRightPanelIndex", "2" },
    };
    // The values are compared as text, so the spelling in the file counts as well: booleans are
    // lower-case "true" and "false", numbers plain integers.
    for (const auto& [key, value] : written)
        EXPECT_EQ (readConfigValue ("info", app, key).toString(), value) << key;
    // The list held skin 1 when it ended, yet the file keeps its old text, so a setting outside
    // the riff layout is not overwritten.
    EXPECT_EQ (readConfigValue ("info", app, "KBSkin").toString(), "Control Keys");
}

TEST (SavedUiSettings, NoSettingsFileIsCreatedByTheList)
{
    zev::test::TempHome home;
    const auto file = getConfigFile ("info", juce::String (getAppInfo().getProductCode()));
    {
        ZUNParameterList list (nullptr, nullptr, nullptr);
        // The -1 is the result for a missing file, not for a missing key, which would give 1.
        EXPECT_EQ (list.uiSettings.riffExportMode, -1);
    }
    EXPECT_FALSE (file.exists());
    // The directory is checked as well, since a write attempt could leave an empty one behind
    // without the file.
    EXPECT_FALSE (file.getParentDirectory().exists());
}
