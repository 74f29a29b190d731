/*
 * Checks language switching and the completeness of the translation files. The fixture tests call
 * setLanguage() against small files written to a temporary home, then look at one translated key
 * and at the name stored in the settings. The ShippedTranslations tests read the real files from
 * the source tree and compare them with each other and with keys gathered from source text and
 * tables. The last test joins both halves by copying the real files into the temporary home and
 * switching to them.
 */
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "tables/ChordTables.h"
#include "tables/EditorTables.h"
#include "tables/KeyboardTables.h"
#include "tables/RiffEditTables.h"
#include "tables/RiffNoteTables.h"
#include "tables/SharedVocabulary.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace
{
// The application identity fixes its folders on first use, so every test of this file shares one temporary
// HOME that exists before anything asks for it.
zev::test::TempHome& sharedHome()
{
    // Built on the first call and kept until the process ends, so the folders fixed by the
    // application identity stay valid for later tests.
    static zev::test::TempHome home;
    return home;
}

// Gives each test fresh folders and files. The selected language and the loaded table belong to
// the process and outlive a test, so SetUp() also has to move the selection to a known index.
class Language : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before getAppInfo(), which fixes its folders the first time it is asked.
        sharedHome();
        // Guards the deletions below: if the identity had been fixed to another home, this stops
        // SetUp() before anything is removed, and the test body does not run.
        ASSERT_EQ (juce::File (getAppInfo().getLocalisationFolder()), localisation());
        localisation().deleteRecursively();
        configs().deleteRecursively();
        ASSERT_TRUE (localisation().createDirectory());
        ASSERT_TRUE (configs().createDirectory());
        // The checks on the stored name need this file to exist, because selecting a language does
        // not create the settings when their folder is gone.
        ASSERT_TRUE (configs().getChildFile ("ZEV_info.xml").create());
        writeTranslation ("Translation_EN.txt", "Bass");
        writeTranslation ("Translation_CN.txt", juce::CharPointer_UTF8 ("贝斯"));

        // Park the selection on an index without files, so that the next real selection loads.
        setLanguage (7);
    }

    static juce::File product() { return sharedHome().documents().getChildFile ("Quorl Dariv/ZEV"); }
    static juce::File localisation() { return product().getChildFile ("Localisation"); }
    static juce::File configs() { return product().getChildFile ("Configs"); }

    static void writeTranslation (const char* file, const juce::String& text)
    {
        // The file has the JUCE translation layout: a header line naming the language, then one
        // pair of key and text.
        ASSERT_TRUE (localisation().getChildFile (file).replaceWithText ("language: test\n\"__Bass\" = \"" + text + "\"\n"));
    }

    static juce::String stored() { return readConfigValue ("info", "ZEV", "Language").toString(); }
    // This one key tells which table is active: "Bass" for English, the Chinese word for Chinese,
    // and the key itself when nothing translates it.
    static juce::String bass() { return translateKey ("__Bass"); }
};
} // namespace

TEST_F (Language, SwitchingLoadsTheTableOnceAndStoresTheName)
{
    setLanguage (1);
    EXPECT_EQ (getLanguageIndex(), 1);
    EXPECT_EQ (stored(), "Chinese");
    EXPECT_EQ (bass(), juce::CharPointer_UTF8 ("贝斯"));

    // Selecting the same language again must not read the file again.
    writeTranslation ("Translation_CN.txt", "changed");
    setLanguage (1);
    EXPECT_EQ (bass(), juce::CharPointer_UTF8 ("贝斯"));

    // Leaving Chinese makes the next selection of it a real change, which is what causes the
    // rewritten file to be read.
    setLanguage (0);
    EXPECT_EQ (stored(), "English");
    EXPECT_EQ (bass(), "Bass");

    setLanguage (1);
    EXPECT_EQ (bass(), "changed") << "a real switch loads the file as it is now";
}

TEST_F (Language, AnUnknownIndexKeepsTheTableAndStoresAnEmptyName)
{
    setLanguage (0);
    ASSERT_EQ (bass(), "Bass");

    // The index is taken over although no language belongs to it. The stored name becomes empty,
    // while the English table stays in use.
    setLanguage (2);
    EXPECT_EQ (getLanguageIndex(), 2);
    EXPECT_EQ (stored(), "");
    EXPECT_EQ (bass(), "Bass");

    setLanguage (-1);
    EXPECT_EQ (bass(), "Bass");
}

TEST_F (Language, AMissingTranslationFileShowsTheKeys)
{
    // The selection is parked on 7, so choosing 0 does try to load. The missing file must leave
    // the keys showing and not the texts of an earlier table, and the name is stored all the same.
    ASSERT_TRUE (localisation().getChildFile ("Translation_EN.txt").deleteFile());
    setLanguage (0);
    EXPECT_EQ (bass(), "__Bass");
    EXPECT_EQ (stored(), "English");
}

TEST_F (Language, WithoutSettingsFilesNothingIsCreated)
{
    // Switching must still work without the settings folder, and must not bring it back as a side
    // effect.
    configs().deleteRecursively();
    setLanguage (1);
    EXPECT_EQ (bass(), juce::CharPointer_UTF8 ("贝斯"));
    EXPECT_FALSE (configs().exists());
}

TEST_F (Language, StartUpSelectsChineseOnlyForTheExactName)
{
    // Only the exact spelling gives 1. Another case, a leading space, an empty name or an unknown
    // one all fall back to English.
    const struct
    {
        const char* name;
        int index;
    } cases[] = { { "Chinese", 1 }, { "chinese", 0 }, { "CHINESE", 0 },     { " Chinese", 0 },
                  { "English", 0 }, { "", 0 },        { "KeyNotFound", 0 }, { "FileNotFound", 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (languageIndexForName (c.name), c.index) << c.name;

    // Written directly and not through setLanguage(), so the current index is still 7 and only
    // reading the settings can change it to 1.
    writeConfigValue ("info", "ZEV", "Language", "Chinese");
    selectLanguageFromSettings();
    EXPECT_EQ (getLanguageIndex(), 1);

    writeConfigValue ("info", "ZEV", "Language", "chinese");
    selectLanguageFromSettings();
    EXPECT_EQ (getLanguageIndex(), 0);
    EXPECT_EQ (stored(), "English") << "selecting English stores its name";

    configs().deleteRecursively();
    // The step before left English selected. Moving to 7 first makes the final check show that a
    // missing file really selects index 0.
    setLanguage (7);
    selectLanguageFromSettings();
    EXPECT_EQ (getLanguageIndex(), 0) << "a missing file gives English";
}

//==============================================================================
// The translation files that ship with the plug-in.

namespace
{
// The false makes keys case-sensitive. A file that is not there is reported, but the test goes on
// with an empty set of mappings.
juce::StringPairArray shippedMappings (const char* file)
{
    const auto path = zev::test::sourceDir().getChildFile ("core/translations").getChildFile (file);
    EXPECT_TRUE (path.existsAsFile()) << path.getFullPathName();
    return juce::LocalisedStrings (path.loadFileAsString(), false).getMappings();
}

// Keys written as literals in calls of TRANS, juce::translate or translateKey.
std::set<juce::String> keysUsedInSources()
{
    static const char* const folders[] = { "core", "engine", "dsp", "ui", "presets", "riffer", "tab", "plugin" };
    static const char* const calls[] = { "TRANS", "translate", "translateKey" };

    std::set<juce::String> keys;
    for (const auto* folder : folders)
    {
        const auto root = zev::test::sourceDir().getChildFile (folder);
        if (! root.isDirectory())
            continue;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*.cpp;*.h", juce::File::findFiles))
        {
            const auto text = entry.getFile().loadFileAsString().toStdString();
            // The cast is needed because isalnum is undefined for negative values, which bytes of
            // UTF-8 text can have where char is signed.
            auto isNameChar = [] (char c) { return std::isalnum ((unsigned char) c) || c == '_'; };
            for (const std::string call : calls)
            {
                for (auto at = text.find (call); at != std::string::npos; at = text.find (call, at + 1))
                {
                    // Accepts whole names only: "translate" inside "retranslate" is skipped, while
                    // in "juce::translate" the colon before it lets it through.
                    if (at > 0 && isNameChar (text[at - 1]))
                        continue;
                    auto i = at + call.size();
                    while (i < text.size() && text[i] == ' ')
                        ++i;
                    // This also separates the names from each other: the search for "translate"
                    // finds "translateKey" too, but the next character there is K and not a
                    // bracket.
                    if (i >= text.size() || text[i] != '(')
                        continue;
                    for (++i; i < text.size() && text[i] == ' ';)
                        ++i;
                    // An argument that is not a literal, such as a variable, cannot be read from
                    // the text. Keys used that way have to come from keysOfTables() or be added by
                    // hand.
                    if (i >= text.size() || text[i] != '"')
                        continue;
                    std::string key;
                    for (++i; i < text.size() && text[i] != '"'; ++i)
                    {
                        // A backslash takes the next character as part of the key, so an escaped
                        // quote does not end it early.
                        if (text[i] == '\\' && i + 1 < text.size())
                            ++i;
                        key += text[i];
                    }
                    if (! key.empty())
                        keys.insert (juce::String::fromUTF8 (key.c_str()));
                }
            }
        }
    }
    return keys;
}

// Collects the keys that the code looks up through table entries, which the scan for literals
// cannot see.
std::vector<juce::String> keysOfTables()
{
    std::vector<juce::String> keys;
    // A generic lambda, because the tables differ in type and size. Empty entries name no text and
    // are left out.
    auto add = [&keys] (const auto& table) {
        for (const auto& k : table)
            if (juce::String (k).isNotEmpty())
                keys.push_back (k);
    };
    add (kStringAssignModeIds);
    add (kRiffNoteDisplayIds);
    add (kEditToolIds);
    add (kRiffFileMenuIds);
    add (kArticulationIds);
    add (kFxNoteIds);
    add (kFxNoteIds7);
    add (kLegatoTypeIds);
    add (kLegatoExtraIds);
    add (kChordSelectorIds);
    add (kCcCurveTypeIds);
    add (kNoteOnDetailKeys);
    add (kNoteOffDetailKeys);
    add (kCcPosDetailKeys);
    add (kMainPanelControlIds);
    add (kUiLanguages);
    add (kKeyboardSkinNames);
    add (kKeySwitchIdsByNote);
    keys.push_back ("__RiffNewWin"); // the riff file menu always asks for the "Win" forms of these two
    keys.push_back ("__RiffLoadWin");
    return keys;
}
} // namespace

TEST (ShippedTranslations, BothFilesDefineTheSameKeysWithTexts)
{
    const auto english = shippedMappings ("Translation_EN.txt");
    const auto chinese = shippedMappings ("Translation_CN.txt");
    // Without a lower bound, two files that failed to load would both be empty and would agree
    // with each other.
    ASSERT_GT (english.size(), 400);

    std::set<juce::String> englishKeys, chineseKeys;
    for (const auto& k : english.getAllKeys())
        englishKeys.insert (k);
    for (const auto& k : chinese.getAllKeys())
        chineseKeys.insert (k);
    // Compared in both directions, so the message names the file that has the extra key.
    for (const auto& k : englishKeys)
        EXPECT_TRUE (chineseKeys.count (k)) << "only in the English file: " << k;
    for (const auto& k : chineseKeys)
        EXPECT_TRUE (englishKeys.count (k)) << "only in the Chinese file: " << k;

    // The two halves of one message have the product code between them.
    EXPECT_TRUE (english["SetPathError1"].endsWithChar (' '));
    EXPECT_TRUE (english["SetPathError2"].startsWithChar (' '));
}

TEST (ShippedTranslations, EveryKeyTheCodeAndTablesUseIsDefined)
{
    const auto english = shippedMappings ("Translation_EN.txt");
    const auto chinese = shippedMappings ("Translation_CN.txt");

    auto keys = keysUsedInSources();
    for (const auto& k : keysOfTables())
        keys.insert (k);
    // These two are added by name, so they are checked even if neither the scan nor the tables
    // supply them. The set absorbs duplicates.
    keys.insert ("LoadSamplesFailed");
    keys.insert ("SetPathError1");

    for (const auto& key : keys)
    {
        EXPECT_TRUE (english.containsKey (key)) << "Translation_EN.txt lacks \"" << key << "\"";
        EXPECT_TRUE (chinese.containsKey (key)) << "Translation_CN.txt lacks \"" << key << "\"";
    }
}

TEST_F (Language, TheShippedFilesTranslateThroughTheLanguageSwitch)
{
    // As an installation leaves them: the shipped files in the localisation folder, read by the switch.
    for (const auto* name : { "Translation_EN.txt", "Translation_CN.txt" })
        ASSERT_TRUE (zev::test::sourceDir().getChildFile ("core/translations").getChildFile (name)
                         .copyFileTo (localisation().getChildFile (name)));
    // Parsed straight from the source tree, so the expected texts do not depend on the switch
    // being tested.
    const auto chinese = shippedMappings ("Translation_CN.txt");
    // SetUp() left the selection on 7, so this loads the file just copied over the small test
    // file.
    setLanguage (1);
    for (const auto* key : { "LoadSamplesFailed", "SetPathError1", "Chinese" })
        EXPECT_EQ (translateKey (key), chinese[key]) << key;
    setLanguage (0);
    // A key without a translation comes back unchanged, so a different text shows that the loaded
    // table defines it.
    EXPECT_NE (translateKey ("LoadSamplesFailed"), "LoadSamplesFailed");
}
