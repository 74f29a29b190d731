/*
 * Turns a typeface name, style and height into a font. A specification looks itself up among the
 * embedded faces when it is constructed, and the index found there decides whether its font comes
 * from the embedded array or is made by name. The base and value fonts take that path, while text
 * holding Chinese is given an embedded face directly.
 */
#include "host/HostFonts.h"

#include "tables/TableInit.h"
#include "ui/kit/KQFonts.h"

namespace tessary
{
namespace
{
bool isInstalled (const juce::String& name, const juce::String& style)
{
    for (const auto& family : juce::Font::findAllTypefaceNames())
        if (family.equalsIgnoreCase (name))
            return juce::Font::findAllTypefaceStyles (family).contains (style, true);
    return false;
}
} // namespace

KQFontSpec::KQFontSpec (const juce::String& name, const juce::String& style, float fontHeight)
    : typefaceName (name), typefaceStyle (style), height (fontHeight), embeddedIndex (embeddedIndexFor (name, style))
{
    if (embeddedIndex < 0 && ! isInstalled (name, style))
    {
        // The height is replaced too: an unknown name asked for at 20 becomes SimSun at 13.
        typefaceName = "SimSun";
        typefaceStyle = "Regular";
        height = 13.0f;
    }
}

int KQFontSpec::embeddedIndexFor (const juce::String& name, const juce::String& style) noexcept
{
    struct Face { const char* name; const char* style; };
    // A row's position here is its index in the embedded typeface array, so both must keep the
    // same order.
    static constexpr Face faces[] = {
        { "DINPro", "Regular" }, { "DINPro", "Medium" }, { "DINPro", "Bold" },
        { "Helvetica", "Regular" }, { "Helvetica", "Bold" }, { "HelveticaNeue LT 67 MdCn", "Regular" },
        { "FZHei-B01T", "Regular" }, { "FZDaHei-B02T", "Regular" },
    };
    for (int i = 0; i < (int) std::size (faces); ++i)
        if (name == faces[i].name && style == faces[i].style)
            return i;
    return name == "QuorlSoundTab" ? 8 : -1;
}

juce::Font KQFontSpec::getFont() const
{
    if (embeddedIndex >= 0 && embeddedIndex < 9)
        return getEmbeddedTypefaces()[(size_t) embeddedIndex].withHeight (height);
    return juce::Font (typefaceName, typefaceStyle, height);
}

// Helvetica Regular matches index 3, so constructing this constant does not search the installed
// fonts.
const KQFontSpec kFontHelveticaRegular12 ZEV_TABLE_INIT { "Helvetica", "Regular", 12.0f };

juce::Font getBaseFont (float height) { return kFontHelveticaRegular12.getFont().withHeight (height); }

juce::Font getValueFont (float height) { return KQFontSpec ("DINPro", "Regular", height).getFont(); }
} // namespace tessary

namespace tessary
{
juce::Font fontForText (const juce::Font& font, const juce::String& text)
{
    if (! containsChinese (text))
        return font;
    // Index 6 is FZHei-B01T Regular; only the height carries over from the given font, not its
    // style.
    return getEmbeddedTypefaces()[6].withHeight (font.getHeight());
}
} // namespace tessary
