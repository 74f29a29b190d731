#pragma once

// Preset kinds' settings keys, tags and type names, and the preset menu button's outline.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>

#include <unordered_map>

extern const std::unordered_map<int, juce::String> kPresetPathKeys; // preset kind -> "info" key
extern const juce::StringArray kPresetStyleTags;      // global preset types
extern const juce::String kRiffTypeNames[4];
extern const juce::StringArray kAmpTypeNames;
extern const std::unordered_map<juce::String, juce::String> kPresetTagNames;

extern const int kPresetMenuButtonWidth;              // 200
extern const int kPresetMenuButtonHeight;             // 26
extern const int kPresetMenuButtonRadius;             // 13
/** [0] the length of one half-circle end, [1] the length of the whole capsule outline. */
extern const float kPresetMenuButtonConstants[2];

/** The progress stroke along the preset menu button's outline for a fraction 0 to 1.
    Any thread; no allocation. */
float presetMenuStrokeLength (float fraction) noexcept;

/** True when a stroke that changed from `previousLength` to `newLength` needs a repaint: a change of
    at least 0.5, or any change that ends at or below 0 or at or above the outline length.
    Any thread; no allocation. */
bool presetMenuStrokeNeedsRepaint (float previousLength, float newLength) noexcept;
