// Names, paths and kinds of preset files: case-blind ordering, base names and extensions, the folder test
// by whole components, integers as attributes hold them, and the kinds' settings keys and default folders.
#include "core/base/LocalAppInfo.h"
#include "presets/PresetPaths.h"

#include <gtest/gtest.h>

namespace P = zev::presets;

namespace
{
// Puts a separator before each part, the first one too, so { "p", "x" } gives separator, p,
// separator, x: an absolute path where the separator is a slash. An empty list gives an empty
// string.
juce::String path (std::initializer_list<const char*> parts)
{
    juce::String p;
    for (auto* part : parts)
        p += juce::String::charToString (P::separator()) + part;
    return p;
}
} // namespace

TEST (PresetPaths, OrderIgnoresCaseWithPrefixesFirst)
{
    // The expected sign treats a prefix as smaller: "Bass" comes before both "Bass Slap" and
    // "Bassline", and the empty name before any other.
    const struct
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        { "bass", "BASS", 0 }, { "Bass", "Bass Slap", -1 }, { "a", "B", -1 }, { "Z", "a", 1 },
        { "Bass", "Bassline", -1 }, { "", "", 0 }, { "", "a", -1 },
        // Upper-casing, not lower-casing: '_' (0x5f) sorts after 'A'..'Z' but before 'a' once upper-cased.
        { "_x", "ax", 1 },
    };
    for (const auto& c : cases)
    {
        const int r = P::compareIgnoreCase (c.a, c.b);
        // Only the sign of the comparison is fixed, not its size, so r is reduced to -1, 0 or 1
        // before it is compared.
        EXPECT_EQ ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST (PresetPaths, BaseNamesParentsAndExtensions)
{
    // The last dot of the last component splits the name, so "My.Lead.BRIFF" keeps "My.Lead" and a
    // dot in a folder ("p.d") counts for nothing. The extension comes without its dot and in its
    // own case. A leading dot is the special case: ".hidden" stays whole as the base name, yet
    // "hidden" is still reported as its extension.
    const struct
    {
        juce::String path;
        const char* base;
        const char* extension;
    } cases[] = {
        { path ({ "p", "Lead.zevstate" }), "Lead", "zevstate" },
        { path ({ "p", "My.Lead.BRIFF" }), "My.Lead", "BRIFF" },
        { path ({ "p", "NoDot" }), "NoDot", "" },
        { path ({ "p", ".hidden" }), ".hidden", "hidden" },
        { path ({ "p.d", "file" }), "file", "" },
        { "plain.txt", "plain", "txt" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (P::getBaseName (c.path), c.base) << c.path;
        EXPECT_EQ (P::getExtension (c.path), c.extension) << c.path;
    }
    EXPECT_EQ (P::getParentPath (path ({ "a", "b", "c.x" })), path ({ "a", "b" }));
    // A name without a separator is its own parent. Code that climbs by getParentPath has to stop
    // when the path no longer changes, since it does not reach an empty string here.
    EXPECT_EQ (P::getParentPath ("alone"), "alone");
    EXPECT_EQ (P::getFileName ("alone"), "alone");
}

TEST (PresetPaths, InsideAFolderMeansBelowItByWholeComponents)
{
    const auto bass = path ({ "r", "Bass" });
    // A plain prefix test would accept "Bassline" and "Bass Slap", so the match must end at a
    // separator. Case is ignored, any depth below counts, and a separator at the end of the folder
    // changes nothing. The folder is not inside itself, with or without that separator. A lone
    // separator as the folder holds what lies below it, while an empty folder holds nothing.
    const struct
    {
        juce::String path;
        juce::String folder;
        bool inside;
    } cases[] = {
        { path ({ "r", "Bass", "x.zevstate" }), bass, true },
        { path ({ "r", "BASS", "sub", "x" }), bass, true },
        { path ({ "r", "Bassline", "x.zevstate" }), bass, false },
        { path ({ "r", "Bass Slap" }), bass, false },
        { bass, bass, false },
        { bass + juce::String::charToString (P::separator()), bass, false },
        { path ({ "r", "Bass", "x" }), bass + juce::String::charToString (P::separator()), true },
        { path ({ "x" }), juce::String::charToString (P::separator()), true },
        { path ({ "r", "Bass", "x" }), "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (P::isInsideFolder (c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST (PresetPaths, IntegersReadAsAttributesHoldThem)
{
    // Reading skips a leading space, takes a sign, and stops at the first character that is no
    // digit: "4.7" gives 4 and " +12x" gives 12. Text with no number at its start gives 0, and
    // values out of range stop at the int limits. The lowest int is written as a subtraction
    // because 2147483648 alone does not fit an int.
    const struct
    {
        const char* text;
        int value;
    } cases[] = { { "4", 4 },   { "4.7", 4 },   { "-3", -3 },         { " +12x", 12 },
                  { "", 0 },    { "x5", 0 },    { "99999999999", 2147483647 }, { "-99999999999", -2147483647 - 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (P::parseInteger (c.text), c.value) << c.text;
}

TEST (PresetPaths, KindsHaveTheirKeysAndDefaultFolders)
{
    // The expected folders hang from the same folder that LocalAppInfo is given, so the result
    // does not depend on the user's own documents folder.
    const auto docs = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("docs");
    const LocalAppInfo app (docs);
    const auto maker = docs.getChildFile ("Quorl Dariv");
    const auto product = maker.getChildFile ("ZEV");

    // Key and default folder are separate matters: kinds 7, 8 and 10 have a settings key but no
    // default folder, while 5 and 11 have neither. Kinds 0 and 6 lie in the product's folder, the
    // others with a default beside it under the maker's.
    const struct
    {
        int kind;
        const char* key;
        juce::String folder;
    } cases[] = {
        { 0, "GlobalPath", product.getChildFile ("Presets4").getFullPathName() },
        { 1, "CompPath", maker.getChildFile ("FX").getChildFile ("Compressor").getFullPathName() },
        { 2, "EchoPath", maker.getChildFile ("FX").getChildFile ("Echo").getFullPathName() },
        { 3, "EQPath", maker.getChildFile ("FX").getChildFile ("EQ").getFullPathName() },
        { 4, "ReverbPath", maker.getChildFile ("FX").getChildFile ("Reverb").getFullPathName() },
        { 5, "", {} },
        { 6, "TunePath", product.getChildFile ("Tune").getFullPathName() },
        { 7, "ChordPath", {} },
        { 8, "PatternPath", {} },
        { 9, "RiffPath", maker.getChildFile ("Riff4").getChildFile ("Bass4").getFullPathName() },
        { 10, "AmpPath", {} },
        { 11, "", {} },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (P::getRootSettingsKey (c.kind), c.key) << c.kind;
        EXPECT_EQ (P::getDefaultRootFolder (c.kind, app), c.folder) << c.kind;
    }
    EXPECT_EQ (P::getGlobalPresetExtension (app), "zevstate");
    // The extension is matched without regard to case: the preset extension is "zevstate", and its
    // upper-case form still finds the tag.
    EXPECT_EQ (P::getExpectedRootTag ("ZEVSTATE", app), "ZUN_STATE");
    EXPECT_EQ (P::getExpectedRootTag ("fxechostate", app), "Delay");
    EXPECT_EQ (P::getExpectedRootTag ("ZEVFg", app), "") << "sample set-ups are not checked here";
}
