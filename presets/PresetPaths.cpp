/*
 * Treats preset paths as plain text and maps preset kinds to their settings key, folder, extension
 * and outer element. The functions build on one another: base names and extensions are cut from
 * the file name, while containment and root tags rest on the one comparison that ignores case.
 * Nothing is kept between calls; folders come from the app identity passed in, and an empty text
 * means there is no such key, folder, extension or tag.
 */
#include "presets/PresetPaths.h"

#include "core/base/LocalAppInfo.h"
#include "platform/Folders.h"
#include "tables/PresetTables.h"

#include <limits>

namespace zev::presets
{
int compareIgnoreCase (const juce::String& a, const juce::String& b) noexcept
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();
    // The loop ends as soon as either text does, so neither pointer is read past its terminator:
    // "Bass" against "bassline" matches four characters, then finds c1 == 0 and gives -1.
    // Comparing in upper case puts "_" after the letters A to Z.
    for (;;)
    {
        const auto c1 = p.getAndAdvance();
        const auto c2 = q.getAndAdvance();
        if (c1 == 0 || c2 == 0)
            return c1 == c2 ? 0 : (c1 == 0 ? -1 : 1);
        const auto u1 = (juce::uint32) juce::CharacterFunctions::toUpperCase (c1);
        const auto u2 = (juce::uint32) juce::CharacterFunctions::toUpperCase (c2);
        if (u1 != u2)
            return u1 < u2 ? -1 : 1;
    }
}

juce::juce_wchar separator() noexcept { return juce::File::getSeparatorChar(); }

juce::String getFileName (const juce::String& path)
{
    const int at = path.lastIndexOfChar (separator());
    return at < 0 ? path : path.substring (at + 1);
}

juce::String getParentPath (const juce::String& path)
{
    const int at = path.lastIndexOfChar (separator());
    return at < 0 ? path : path.substring (0, at);
}

juce::String getBaseName (const juce::String& path)
{
    const auto name = getFileName (path);
    const int dot = name.lastIndexOfChar ('.');
    return dot <= 0 ? name : name.substring (0, dot);
}

juce::String getExtension (const juce::String& path)
{
    const auto name = getFileName (path);
    const int dot = name.lastIndexOfChar ('.');
    // Unlike in getBaseName(), a leading dot counts here: ".briff" has the extension "briff" and
    // is also its own base name.
    return dot < 0 ? juce::String() : name.substring (dot + 1);
}

juce::String joinPath (const juce::String& folder, const juce::String& name)
{
    return folder + juce::String::charToString (separator()) + name;
}

juce::String withoutTrailingSeparators (const juce::String& path)
{
    auto p = path;
    while (p.length() > 1 && p.getLastCharacter() == separator())
        p = p.dropLastCharacters (1);
    return p;
}

bool isInsideFolder (const juce::String& path, const juce::String& folder)
{
    const auto base = withoutTrailingSeparators (folder);
    if (base.isEmpty() || path.length() <= base.length())
        return false;
    if (! equalsIgnoreCase (path.substring (0, base.length()), base))
        return false;
    // The folder "/" ends in its separator; any other folder must be followed by one.
    if (base.getLastCharacter() == separator())
        return true;
    // The length test leaves out the folder itself written with a trailing separator: "Bass/" has
    // 5 characters, which is not more than 4 + 1.
    return path[base.length()] == separator() && path.length() > base.length() + 1;
}

bool isPlainName (const juce::String& name)
{
    // "/" is refused separately because on Windows, where the separator is a backslash, it divides
    // paths too.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar (separator())
           && ! name.containsChar ('/') && ! name.containsChar (0);
}

int parseInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    // One more than the largest int, so that "-2147483648" can still be read; without the sign the
    // final limit brings it back to 2147483647. Cutting the value at every digit keeps it from
    // overflowing however long the text is.
    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
    long long value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = juce::jmin (limit, value * 10 + (long long) (*p - '0'));
        ++p;
    }
    if (negative)
        value = -value;
    return (int) juce::jlimit ((long long) std::numeric_limits<int>::min(),
                               (long long) std::numeric_limits<int>::max(), value);
}

juce::String getRootSettingsKey (int kind)
{
    const auto it = kPresetPathKeys.find (kind);
    return it != kPresetPathKeys.end() ? it->second : juce::String();
}

juce::String getDefaultRootFolder (int kind, const KQAppInfo& app)
{
    // Gives an empty text both when there is no maker folder and when no child folder comes back,
    // so callers have one case to check.
    auto effectFolder = [&app] (const char* name) -> juce::String {
        const auto maker = app.getMakerFolder();
        if (maker.isEmpty())
            return {};
        const auto f = zev::platform::childOf (juce::File (maker), { "FX", name });
        return f == juce::File() ? juce::String() : f.getFullPathName();
    };

    switch (kind)
    {
        case kindGlobal: return app.getPresetFolder();
        case kindCompressor: return effectFolder ("Compressor");
        case kindEcho: return effectFolder ("Echo");
        case kindEqualiser: return effectFolder ("EQ");
        case kindReverb: return effectFolder ("Reverb");
        case kindSampleSetup: return app.getTuneFolder();
        case kindChord: return app.getChordFolder();
        case kindPattern: return app.getPatternFolder();
        case kindRiff: return app.getRiffFolder();
        default: return {};
    }
}

juce::String getGlobalPresetExtension (const KQAppInfo& app)
{
    return juce::String (app.getProductCode()).toLowerCase() + "state";
}
juce::String getEffectPresetExtension (int kind)
{
    switch (kind)
    {
        case kindCompressor: return "fxcompstate";
        case kindEcho: return "fxechostate";
        case kindEqualiser: return "fxeqstate";
        case kindReverb: return "fxreverbstate";
        default: return {};
    }
}

juce::String getExpectedRootTag (const juce::String& extension, const KQAppInfo& app)
{
    if (equalsIgnoreCase (extension, getGlobalPresetExtension (app)))
        return kGlobalRootTag;
    const struct
    {
        int kind;
        const char* tag;
    } effects[] = { { kindCompressor, kCompressorRootTag }, { kindEcho, kEchoRootTag },
                    { kindEqualiser, kEqualiserRootTag }, { kindReverb, kReverbRootTag } };
    // Asks getEffectPresetExtension() so that kinds and extensions are paired in one place:
    // "FXEchoState" matches kindEcho and gives "Delay".
    for (const auto& e : effects)
        if (equalsIgnoreCase (extension, getEffectPresetExtension (e.kind)))
            return e.tag;
    return {};
}
} // namespace zev::presets
