#pragma once

// The one set of small pictures the riff editor paints with: articulation, legato and slide marks, tool icons,
// the icons of the note maps' context menu and the marks of the legato and FX rows. Slots that have no picture
// hold null images; every painter draws nothing for them. Message thread (the one-time build is thread-safe).

#include <juce_graphics/juce_graphics.h>

#include <array>

inline constexpr int kRifferImageCount = 41;

/** Slots: 0..4 tone-note articulations, 5..6 legato types, 7..9 slide-out kinds (7 empty), 10..18 edit tools,
    19..36 context-menu commands 0..17 (19 empty; 52 x 52 clips of two-frame icons), 37 a spare slide mark,
    38..40 row marks (aux, FX, legato). */
using RifferImageSet = std::array<juce::Image, kRifferImageCount>;

/** Built on the first call from the embedded pictures through JUCE's image cache; released with JUCE's shutdown
    (a call after that builds it again). */
const RifferImageSet& getRifferImages();

namespace RifferImages
{
/** Articulation 0..4 of a tone note; null outside. */
juce::Image articulation (int a);
/** Legato type 0..1; null outside. */
juce::Image legatoType (int t);
/** Slide-out kind 0..2 (0 is empty); null outside. */
juce::Image slideOut (int k);
/** Context-menu command 0..17 (0 is empty); null outside. */
juce::Image menuIcon (int command);
/** Row kind 0 legato, 1 FX, 2 aux; null for any other. */
juce::Image rowMark (int kind);
} // namespace RifferImages
