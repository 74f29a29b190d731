// The embedded faces, font specs turned into fonts, the language fonts and the text tests.
#include "core/base/Language.h"
#include "tests/support/TempHome.h"
#include "ui/kit/KQFonts.h"

#include <gtest/gtest.h>

namespace
{
// Pixels a text leaves when drawn in a font: a face without the glyphs draws boxes or nothing.
int inkOf (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (font.withHeight (32.0f));
        g.drawSingleLineText (text, 4, 44);
    }
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    return n;
}

// Glyph outlines of a text in a face (empty when the face lacks every glyph).
juce::Rectangle<float> outlineOf (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0, 0);
    juce::Path p;
    glyphs.createPath (p);
    return p.getBounds();
}
} // namespace

TEST (EmbeddedFaces, NineFacesFromOurFilesInIndexOrder)
{
    const auto& faces = getEmbeddedTypefaces();
    // Family names are those of the files' own name tables: nothing is renamed.
    const char* const families[] = { "Roboto", "Roboto", "Roboto", "Liberation Sans", "Liberation Sans",
                                     "DejaVu Sans", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "QuorlSoundTab" };
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (i);
        const auto& f = faces[(size_t) i];
        ASSERT_NE (f.getTypefacePtr(), nullptr);
        EXPECT_TRUE (f.getTypefaceName().startsWith (families[i])) << f.getTypefaceName();
        EXPECT_FLOAT_EQ (f.getHeight(), 14.0f);
    }
    EXPECT_EQ (faces[1].getTypefaceStyle(), "Medium");
    EXPECT_EQ (faces[2].getTypefaceStyle(), "Bold");
    EXPECT_EQ (faces[4].getTypefaceStyle(), "Bold");
    EXPECT_EQ (&getEmbeddedTypefaces(), &faces) << "built once";
}

TEST (EmbeddedFaces, ChineseFacesDrawChineseAndLatinFacesDrawLatin)
{
    const auto& faces = getEmbeddedTypefaces();
    const auto chinese = juce::String::fromUTF8 ("\xe4\xb8\xad\xe6\x96\x87\xe8\xae\xbe\xe7\xbd\xae"); // 中文设置
    for (int i : { 6, 7 })
        EXPECT_GT (outlineOf (faces[(size_t) i].withHeight (30.0f), chinese).getWidth(), 80.0f) << i;
    for (int i : { 0, 1, 2, 3, 4, 5, 6, 7 })
        EXPECT_GT (inkOf (faces[(size_t) i], "Bass"), 100) << i;
}

TEST (EmbeddedFaces, TabFaceCarriesItsNotationSymbols)
{
    const auto tab = getFont (kFontTabRegular16);
    // Every symbol letter and digit has an outline of its own; letters outside the set have none.
    for (auto c : juce::String ("FGHIJefghi:;<mnopqrstuvwxy0123456789"))
    {
        SCOPED_TRACE (juce::String::charToString (c).toStdString());
        EXPECT_FALSE (outlineOf (tab, juce::String::charToString (c)).isEmpty());
    }
    EXPECT_NE (outlineOf (tab, "e"), outlineOf (tab, "f")) << "bend types differ";
}

TEST (FontSpecFonts, EmbeddedSpecsUseTheirFaceAtTheirHeight)
{
    const struct { KQFontSpec spec; int face; } cases[] = {
        { { "DINPro", "Regular", 16.0f }, 0 },
        { { "DINPro", "Medium", 14.0f }, 1 },
        { { "Helvetica", "Bold", 14.0f }, 4 },
        { { "HelveticaNeue LT 67 MdCn", "Regular", 18.0f }, 5 },
        { { "FZHei-B01S", "Regular", 14.0f }, 6 },
        { { "FZDaHei-B02S", "Regular", 16.0f }, 7 },
        { { "QuorlSoundTab", "Bold", 12.0f }, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.spec.typefaceName.toStdString());
        const auto font = getFont (c.spec);
        EXPECT_EQ (font.getTypefacePtr(), getEmbeddedTypefaces()[(size_t) c.face].getTypefacePtr());
        EXPECT_FLOAT_EQ (font.getHeight(), c.spec.height);
    }
    // The stored faces keep their height.
    EXPECT_FLOAT_EQ (getEmbeddedTypefaces()[8].getHeight(), 14.0f);
}

TEST (FontSpecFonts, SystemAndFallbackSpecsAreMadeFromTheirNames)
{
    // A name that differs from an embedded one only in case is not embedded and falls back unless installed.
    const KQFontSpec lower ("dinpro", "Regular", 16.0f);
    EXPECT_EQ (lower.embeddedIndex, -1);
    const auto font = getFont (lower);
    EXPECT_EQ (font.getTypefaceName(), lower.typefaceName);
    EXPECT_FLOAT_EQ (font.getHeight(), lower.height);
    EXPECT_NE (font.getTypefacePtr(), getEmbeddedTypefaces()[0].getTypefacePtr());

    const KQFontSpec notEmbedded ("FZHei-B01S", "Bold", 14.0f);
    EXPECT_EQ (notEmbedded.embeddedIndex, -1);
    EXPECT_NE (getFont (notEmbedded).getTypefacePtr(), getEmbeddedTypefaces()[6].getTypefacePtr());
}

TEST (LanguageFonts, FollowTheInterfaceLanguage)
{
    zev::test::TempHome home;
    const auto faceOf = [] (const juce::Font& f) { return f.getTypefacePtr().get(); };
    const auto& faces = getEmbeddedTypefaces();

    const struct { int language; const juce::Typeface* body; float bodyHeight; const juce::Typeface* title; float titleHeight; } cases[] = {
        { 0, faces[3].getTypefacePtr().get(), 14.0f, faces[5].getTypefacePtr().get(), 18.0f },
        { 1, faces[6].getTypefacePtr().get(), 14.0f, faces[7].getTypefacePtr().get(), 16.0f },
    };
    for (const auto& c : cases)
    {
        setLanguage (c.language);
        ASSERT_EQ (getLanguageIndex(), c.language);
        EXPECT_EQ (faceOf (getLanguageFont()), c.body) << c.language;
        EXPECT_FLOAT_EQ (getLanguageFont().getHeight(), c.bodyHeight);
        EXPECT_EQ (faceOf (getLanguageTitleFont()), c.title) << c.language;
        EXPECT_FLOAT_EQ (getLanguageTitleFont().getHeight(), c.titleHeight);
    }

    // Any other index is "no language chosen": JUCE's default font.
    setLanguage (5);
    EXPECT_EQ (getLanguageFont(), juce::Font());
    EXPECT_EQ (getLanguageTitleFont(), juce::Font());
    setLanguage (0);
}

TEST (TextTests, ChineseAndNonAscii)
{
    const struct { const char* utf8; bool chinese; bool nonAscii; } cases[] = {
        { "Bass", false, false },
        { "", false, false },
        { "\xe4\xb8\x80", true, true },         // U+4E00, first CJK unified ideograph
        { "x\xe9\xbf\xbf", true, true },        // U+9FFF, the last
        { "\xe3\x81\x82", false, true },        // U+3042 Hiragana
        { "\xea\x80\x80", false, true },        // U+A000 Yi
        { "caf\xc3\xa9", false, true },         // Latin-1 accent
        { "Preset \xe8\xb4\x9d\xe6\x96\xaf", true, true },
    };
    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.utf8);
        EXPECT_EQ (containsChinese (text), c.chinese) << c.utf8;
        EXPECT_EQ (containsNonAscii (text), c.nonAscii) << c.utf8;
    }
}
