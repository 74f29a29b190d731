#pragma once

// The fonts the panels ask for and the equaliser's band colours.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>

#include <vector>

/** A font as the panels ask for it: typeface and style name, height, and the index of the embedded
    typeface that serves it (-1 for a system font). */
struct KQFontSpec
{
    /** Assigns the embedded index; a pair that no embedded face serves and that the system lacks
        becomes "SimSun" "Regular" 13. Message thread when the pair is not embedded (it enumerates
        the installed fonts); allocates. */
    KQFontSpec (const juce::String& typeface, const juce::String& style, float height);

    /** The embedded typeface index for a pair, or -1. Any thread; no allocation. */
    static int embeddedIndexFor (const juce::String& typeface, const juce::String& style) noexcept;

    juce::String typefaceName;
    juce::String styleName;
    float height = 0.0f;
    int embeddedIndex = -1;
};

extern const KQFontSpec kFontDinRegular16;
extern const KQFontSpec kFontDinMedium16;
extern const KQFontSpec kFontHelveticaRegular14;
extern const KQFontSpec kFontHelveticaBold14;
extern const KQFontSpec kFontHelveticaNeueMdCn18;
extern const KQFontSpec kFontFzHeiRegular14;
extern const KQFontSpec kFontFzDaHeiRegular14;
extern const KQFontSpec kFontFzDaHeiRegular16;
extern const KQFontSpec kFontTabRegular16;

/** ARGB; equaliser band i uses entry i + 1, echo tap i entry i. */
extern const std::vector<juce::uint32> kEqBandColours;
