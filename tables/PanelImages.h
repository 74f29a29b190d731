#pragma once

// Images the panels share.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_graphics/juce_graphics.h>

extern const juce::Image kFxPanelPoolImage;               // null, never assigned
