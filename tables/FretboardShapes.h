#pragma once

// The fretboard's articulation mark shapes.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

enum KQArticulationMark
{
    kArticulationMarkLarge = 0,                       // circle in (0, 0, 20, 20)
    kArticulationMarkSmall = 1                        // circle in (0, 0, 8, 8)
};

extern const juce::Path kArticulationMarkShapes[2];
