/*
 * Makes juce::Font objects from embedded font files or from named typefaces, and scans text for
 * Chinese or non-ASCII characters. Font requests with an embedded index read one shared array,
 * which a singleton fills on first use; the two language functions pick a spec by the current
 * language index and go the same way.
 */
#include "ui/kit/KQFonts.h"

#include "core/base/Language.h"

#include <ZevFontData.h>

namespace
{
// The faces go with JUCE's shutdown rather than with the static objects: their glyphs are JUCE objects
// whose leak counters would otherwise be gone first and report them.
class EmbeddedFaces final : public juce::DeletedAtShutdown
{
public:
    EmbeddedFaces()
    {
        for (int i = 0; i < (int) faces.size(); ++i)
        {
            const auto file = ZevFontData::getFontFile (i);
            // A skipped file leaves its slot default-constructed, so the later faces keep their
            // index.
            if (file.data == nullptr || file.size <= 0)
                continue;
            if (auto typeface = juce::Typeface::createSystemTypefaceFor (file.data, (size_t) file.size))
                faces[(size_t) i] = juce::Font (typeface);
        }
    }

    // Resets the singleton pointer, so that a later getInstance builds a new object instead of
    // returning a deleted one.
    ~EmbeddedFaces() override { clearSingletonInstance(); }

    std::array<juce::Font, 9> faces;

    JUCE_DECLARE_SINGLETON (EmbeddedFaces, false)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedFaces)
} // namespace

const std::array<juce::Font, 9>& getEmbeddedTypefaces()
{
    return EmbeddedFaces::getInstance()->faces;
}

juce::Font getFont (const KQFontSpec& spec)
{
    // withHeight returns a changed copy; the shared face keeps its own height.
    if (spec.embeddedIndex >= 0 && spec.embeddedIndex < 9)
        return getEmbeddedTypefaces()[(size_t) spec.embeddedIndex].withHeight (spec.height);

    return juce::Font (spec.typefaceName, spec.styleName, spec.height);
}

juce::Font getLanguageFont()
{
    switch (getLanguageIndex())
    {
        case 0:  return getFont (kFontHelveticaRegular14);
        case 1:  return getFont (kFontFzHeiRegular14);
        default: return {};
    }
}

juce::Font getLanguageTitleFont()
{
    switch (getLanguageIndex())
    {
        case 0:  return getFont (kFontHelveticaNeueMdCn18);
        case 1:  return getFont (kFontFzDaHeiRegular16);
        default: return {};
    }
}

bool containsChinese (const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // Reads a whole character, not a byte. Chinese punctuation such as U+3002 lies outside the
        // range and does not count.
        const auto c = (juce::uint32) p.getAndAdvance();
        if (c >= 0x4e00 && c <= 0x9fff)
            return true;
    }
    return false;
}

bool containsNonAscii (const juce::String& text) noexcept
{
    // The cast matters where char is signed: byte 0xC3 would be negative there and fail the
    // comparison.
    for (auto p = text.toRawUTF8(); *p != 0; ++p)
        if ((unsigned char) *p >= 0x80)
            return true;
    return false;
}
