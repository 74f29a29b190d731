#pragma once

// The interface's typefaces: nine faces travel inside the plug-in as font files, so the look does not depend on
// the fonts installed on the user's computer. A font spec (tables) names its face; the kit turns it into a
// juce::Font and chooses the body and title fonts of the interface language.

#include "tables/FontTables.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The nine embedded faces in the order of KQFontSpec::embeddedIndex, each at JUCE's default height. Built on
    the first call (thread-safe; decodes every font file once) and kept until JUCE shuts down, when the last
    instance goes; a call after that builds them again. A face whose data does not load holds JUCE's default font. */
const std::array<juce::Font, 9>& getEmbeddedTypefaces();

/** The font a KQFontSpec names: for an embedded index a copy of that face at its height, otherwise a font
    made from its typeface, style and height. KQFontSpec lives below the kit, so the kit gives this as a free
    function. Any thread after the first call (which builds the faces); allocates. */
juce::Font getFont (const KQFontSpec& spec);

/** The interface body font: Helvetica Regular 14 in English (language 0), FZHei-B01S Regular 14 in Chinese
    (1), JUCE's default font when no language is chosen. Reads the language at every call. Message thread. */
juce::Font getLanguageFont();

/** The title font: HelveticaNeue LT 67 MdCn 18 in English, FZDaHei-B02S 16 in Chinese, else JUCE's default. */
juce::Font getLanguageTitleFont();

/** True when the text holds a CJK unified ideograph (U+4E00 to U+9FFF). Any thread; no allocation. */
bool containsChinese (const juce::String& text) noexcept;

/** True when any byte of the text's UTF-8 form is 0x80 or above. Any thread; no allocation. */
bool containsNonAscii (const juce::String& text) noexcept;
