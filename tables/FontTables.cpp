/*
 * Resolves a requested typeface and style to an embedded face, an installed font or a fixed
 * fallback, and builds the shared font specs that way at start-up. Construction asks for the
 * embedded index first and looks at the system's fonts only when that gives none.
 */
#include "tables/FontTables.h"
#include "tables/TableInit.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
// Compares without regard to case, unlike embeddedIndexFor. The first family with the name
// decides, even if it lacks the style.
bool isInstalledFont (const juce::String& typeface, const juce::String& style)
{
    for (const auto& family : juce::Font::findAllTypefaceNames())
        if (family.equalsIgnoreCase (typeface))
            return juce::Font::findAllTypefaceStyles (family).contains (style, true);

    return false;
}
}

KQFontSpec::KQFontSpec (const juce::String& typeface, const juce::String& style, float fontHeight)
    : typefaceName (typeface),
      styleName (style),
      height (fontHeight),
      embeddedIndex (embeddedIndexFor (typeface, style))
{
    // The order of the tests spares embedded pairs the font enumeration. The fallback also
    // replaces the requested height, and embeddedIndex stays -1.
    if (embeddedIndex < 0 && ! isInstalledFont (typeface, style))
    {
        typefaceName = "SimSun";
        styleName = "Regular";
        height = 13.0f;
    }
}

int KQFontSpec::embeddedIndexFor (const juce::String& typeface, const juce::String& style) noexcept
{
    // A row's position is the embedded index returned, so the order must not change.
    struct Face { const char* typeface; const char* style; };

    static constexpr Face faces[] = {
        { "DINPro", "Regular" },
        { "DINPro", "Medium" },
        { "DINPro", "Bold" },
        { "Helvetica", "Regular" },
        { "Helvetica", "Bold" },
        { "HelveticaNeue LT 67 MdCn", "Regular" },
        { "FZHei-B01S", "Regular" },
        { "FZDaHei-B02S", "Regular" }
    };

    for (int i = 0; i < (int) std::size (faces); ++i)
        if (typeface == faces[i].typeface && style == faces[i].style)
            return i;

    // This typeface matches in whatever style is asked for, so it is tested by name alone, after
    // the table's indices 0 to 7.
    if (typeface == "QuorlSoundTab")
        return 8;

    return -1;
}

// The pairs from here to kFontTabRegular16 are all embedded ones, so start-up does not enumerate
// installed fonts.
const KQFontSpec kFontDinRegular16 ZEV_TABLE_INIT { "DINPro", "Regular", 16.0f };
const KQFontSpec kFontDinMedium16 ZEV_TABLE_INIT { "DINPro", "Medium", 16.0f };
const KQFontSpec kFontHelveticaRegular14 ZEV_TABLE_INIT { "Helvetica", "Regular", 14.0f };
const KQFontSpec kFontHelveticaBold14 ZEV_TABLE_INIT { "Helvetica", "Bold", 14.0f };
const KQFontSpec kFontHelveticaNeueMdCn18 ZEV_TABLE_INIT { "HelveticaNeue LT 67 MdCn", "Regular", 18.0f };
const KQFontSpec kFontFzHeiRegular14 ZEV_TABLE_INIT { "FZHei-B01S", "Regular", 14.0f };
const KQFontSpec kFontFzDaHeiRegular14 ZEV_TABLE_INIT { "FZDaHei-B02S", "Regular", 14.0f };
const KQFontSpec kFontFzDaHeiRegular16 ZEV_TABLE_INIT { "FZDaHei-B02S", "Regular", 16.0f };
const KQFontSpec kFontTabRegular16 ZEV_TABLE_INIT { "QuorlSoundTab", "Regular", 16.0f };

const std::vector<juce::uint32> kEqBandColours ZEV_TABLE_INIT {
    0xff00b0ec, 0xffecb400, 0xff00ecb4, 0xffb0ec00, 0xffec0038, 0xff7800ec, 0xff003aec, 0xffec00b0, 0xffec3c00
};
