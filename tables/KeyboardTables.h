#pragma once

// Key switches, keyboard colour zones, on-screen key geometry, open-string and layer names.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>

#include <set>
#include <utility>
#include <vector>

extern const juce::StringArray kUiLanguages;          // 0 "English", 1 "Chinese"

extern const int kKeySwitchLowestNote;                // 24: position 0 of the key-switch tables
extern const std::vector<juce::String> kKeySwitchIdsByNote;      // 84, position = note - 24
extern const std::vector<juce::String> kKeySwitchIdsByNoteMode1; // empty: keyboard mode 1

/** A colour zone: colour class and note sets (one note = that key, two = the inclusive range). */
using KQKeyboardZone = std::pair<int, std::set<std::set<int>>>;

extern const std::vector<std::vector<KQKeyboardZone>> kKeyboardZoneMap; // position = keyboard mode
extern const int kKeyboardClassNone;                  // 5: a key without colour

extern const std::vector<int> kKeyboardKeyOffsetsA;   // 12, left edge in an octave 140 wide
extern const std::vector<int> kKeyboardKeyOffsetsB;
extern const int kKeyboardOctaveWidth;                // 140
extern const juce::String kKeyboardSkinNames[3];
extern const juce::String kOpenStringNames[12];       // three per string, lowest string first
extern const juce::String kSampleLayerNames[2];
extern const juce::String kKeyboardArticulationAbbrevs[6];

/** The key-switch id of `note` in `keyboardMode` (mode 1 has none); empty when the note has none.
    Any thread (audio included); no allocation. */
const juce::String& keySwitchIdForNote (int note, int keyboardMode) noexcept;

/** True when one of the note sets holds `key`. Any thread; no allocation. */
bool keyboardZoneContains (const std::set<std::set<int>>& noteSets, int key) noexcept;

/** The colour class of `key` in `keyboardMode`. `selectedZone` is the keyboard state's selected
    entry of mode 2, `rangeWidth` its movable range width in mode 3. Any thread; no allocation. */
int keyboardColourClass (int keyboardMode, int key, int selectedZone, int rangeWidth) noexcept;

/** Left edge of MIDI note `note` (0 to 127) on the on-screen keyboard with the given offsets.
    Any thread; no allocation. */
int keyboardKeyLeftEdge (int note, const std::vector<int>& offsets) noexcept;

/** Tuner text of string position 0 (lowest) to 3 with tuner value 0, -1 or -2; empty otherwise.
    Any thread; no allocation. */
const juce::String& openStringName (int stringPosition, int tunerValue) noexcept;
