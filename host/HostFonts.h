#pragma once

// The host's typefaces: the nine faces that travel inside the program (the same files as the plug-in's,
// in the same index order), the font description of the host's kit and its one base font. Fonts are used on
// the message thread.

#include <juce_graphics/juce_graphics.h>

namespace tessary
{
/** A font by typeface name, style and height, tied to an embedded face where one matches. */
struct KQFontSpec
{
    /** Matches name and style (exact case) against the embedded faces: DINPro Regular, Medium and Bold (0 to
        2), Helvetica Regular and Bold (3, 4), HelveticaNeue LT 67 MdCn Regular (5), FZHei-B01T Regular (6),
        FZDaHei-B02T Regular (7) and QuorlSoundTab in any style (8). Without a match the index is -1, and a
        name and style the installed fonts lack (compared ignoring case) becomes "SimSun" "Regular" 13. An
        embedded match never asks the system (safe before any window exists). */
    KQFontSpec (const juce::String& name, const juce::String& style, float height);

    /** The embedded face index of a name and style, or -1. Any thread; no allocation. */
    static int embeddedIndexFor (const juce::String& name, const juce::String& style) noexcept;

    /** The embedded face at the height, or a font made from name, style and height. */
    juce::Font getFont() const;

    juce::String typefaceName;
    juce::String typefaceStyle;
    float height = 0.0f;
    int embeddedIndex = -1;
};

/** Helvetica Regular 12: every host font that is not named otherwise is this one at another height. */
extern const KQFontSpec kFontHelveticaRegular12;

/** The base font at `height`. */
juce::Font getBaseFont (float height);

/** The value font of the numeric fields: DINPro Regular at `height`. */
juce::Font getValueFont (float height);
} // namespace tessary

namespace tessary
{
/** `font`, or the embedded Chinese face at its height when `text` holds Chinese, which the Latin faces lack. */
juce::Font fontForText (const juce::Font& font, const juce::String& text);
} // namespace tessary
