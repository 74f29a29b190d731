#pragma once

// Names, paths and kinds of preset files. Preset paths are full paths joined with the platform's separator;
// names, extensions and paths are compared ignoring case: each character upper-cased, then by code point,
// a proper prefix first. Any thread; the functions returning texts allocate.

#include <juce_core/juce_core.h>

class KQAppInfo;

namespace zev::presets
{
/** The preset kinds; 5, 7, 8 and 10 have settings keys or folders but no manager in this product. */
enum Kind
{
    kindGlobal = 0,
    kindCompressor = 1,
    kindEcho = 2,
    kindEqualiser = 3,
    kindReverb = 4,
    kindSampleSetup = 6,
    kindChord = 7,
    kindPattern = 8,
    kindRiff = 9,
    kindAmp = 10
};

/** The outer elements of the preset documents whose format the presets know. */
inline constexpr const char* kGlobalRootTag = "ZUN_STATE";
inline constexpr const char* kCompressorRootTag = "Compressor";
inline constexpr const char* kEchoRootTag = "Delay";
inline constexpr const char* kEqualiserRootTag = "EQ";
inline constexpr const char* kReverbRootTag = "Reverb";
inline constexpr const char* kRiffRootTag = "Riff";

/** The extensions of the riff kind: this instrument's riffs and those of its sibling. */
inline constexpr const char* kRiffExtension = "briff";
inline constexpr const char* kSiblingRiffExtension = "dorev";

/** < 0, 0 or > 0 as `a` sorts before, with or after `b` ignoring case. No allocation. */
int compareIgnoreCase (const juce::String& a, const juce::String& b) noexcept;
inline bool equalsIgnoreCase (const juce::String& a, const juce::String& b) noexcept { return compareIgnoreCase (a, b) == 0; }

juce::juce_wchar separator() noexcept;

/** Text after the last separator; the whole path when there is none. */
juce::String getFileName (const juce::String& path);
/** Text before the last separator; the whole path when there is none. */
juce::String getParentPath (const juce::String& path);
/** The file name up to its last dot; a name without a dot, or whose only dot is its first character, is its
    own base name. */
juce::String getBaseName (const juce::String& path);
/** Text after the last dot of the file name, without the dot; empty when the name has none. */
juce::String getExtension (const juce::String& path);
/** `folder` + separator + `name`. */
juce::String joinPath (const juce::String& folder, const juce::String& name);
/** The path without trailing separators (a lone root separator stays). */
juce::String withoutTrailingSeparators (const juce::String& path);

/** True when `path` lies below `folder` by whole components, ignoring case: "Bass" holds "Bass/x" but not
    "Bassline/x", and no folder holds itself. */
bool isInsideFolder (const juce::String& path, const juce::String& folder);

/** A name that can only name an entry directly inside a folder: not empty, not "." or "..", no separator. */
bool isPlainName (const juce::String& name);

/** Reads an integer as XML attributes hold it: blanks, an optional sign, then digits ("4.7" gives 4,
    "x" gives 0), limited to the int range. No allocation. */
int parseInteger (const juce::String& text) noexcept;

/** The settings key (section "info") under which the user's root folder of `kind` is stored; empty for
    a kind without one (5 and anything outside 0 to 10). */
juce::String getRootSettingsKey (int kind);

/** The root folder of `kind` when the user chose none: the global preset, sample set-up, chord, pattern or
    riff folder of the app identity, or the maker folder's "FX" folder with the effect's name. Empty for
    any other kind, or when the app identity has no such folder. */
juce::String getDefaultRootFolder (int kind, const KQAppInfo& app);

/** The extension of a global preset: the product code in lower case followed by "state". */
juce::String getGlobalPresetExtension (const KQAppInfo& app);

/** The effect preset extensions of kinds 1 to 4 ("fxcompstate", "fxechostate", "fxeqstate",
    "fxreverbstate"); empty for any other kind. */
juce::String getEffectPresetExtension (int kind);

/** The outer element a preset file with this extension must have: the global and effect presets' own;
    empty for formats the presets do not know themselves (sample set-ups, riffs). Ignoring case. */
juce::String getExpectedRootTag (const juce::String& extension, const KQAppInfo& app);
} // namespace zev::presets
