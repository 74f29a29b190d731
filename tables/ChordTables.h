#pragma once

// Chord kinds, their intervals and labels, and the scale records.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

extern const int kChordKindCount;                     // 42
extern const int kChordKindUser;                      // 41
extern const juce::StringArray kChordTypeNames;       // 42, position = chord kind
extern const juce::StringArray kChordTypeLabels;      // 42 display suffixes

/** Name of a chord kind and its interval mask (bit n = a tone n semitones above the root). */
using KQChordIntervalRow = std::pair<juce::String, int>;

/** Searched group 0, then 1, then 2, each in order. */
extern const std::vector<KQChordIntervalRow> kChordTypeIntervals[3];
extern const int kScaleDegreeShifts[42][7];

struct KQChordScaleRecord
{
    int index;
    juce::String name;
    std::array<juce::uint8, 12> pitchClasses;          // flag k: k semitones above the root
};

extern const int kChordScaleCount;                    // 74
extern const int kChordScaleUser;                     // 73
extern const KQChordScaleRecord kChordScaleNames[74];

extern const juce::String kChordBaseNames[9];         // stored as "ChordType"
extern const juce::String kChordBaseShortNames[9];
extern const juce::String kChordBaseLabels[9];
extern const juce::StringArray kChordExtensionNames;  // 6, 5 = none
extern const juce::StringArray kChordAlterationNames; // 10, 9 = none
extern const juce::StringArray kChordSelectorIds;

/** Position of `name` in kChordTypeNames, or -1. Any thread; no allocation. */
int chordKindFromName (const juce::String& name) noexcept;

/** Interval mask of the first row of kChordTypeIntervals named after `kind`; 0 for "User" or a
    kind out of range. Any thread; no allocation. */
int chordIntervalMaskOfKind (int kind) noexcept;

/** The kind of the first row of group `group` (0 to 2) whose mask holds every interval of
    `intervalMask` (bit 0 ignored) and whose name is a kind; -1 when none fits.
    Any thread; no allocation. */
int chordKindInGroup (int group, int intervalMask) noexcept;

/** chordKindInGroup over the three groups in order; kChordKindUser when no row fits.
    Any thread; no allocation. */
int chordKindFromIntervals (int intervalMask) noexcept;

/** Root name, the kind's label, then "/" and the bass name when bass is not negative and differs
    from the root (pitch classes 0 to 11). Any thread; allocates the result. */
juce::String chordDisplayName (int root, int kind, int bass);

/** Semitones above the root of degree 0 to 6 in the scale implied by `kind`.
    Any thread; no allocation. */
int impliedScaleStep (int kind, int degree) noexcept;

/** Pitch-class flags of scale record `index` (0 to 72) rotated to `root`: flag (root + k) mod 12 is
    the record's flag k. Any thread; no allocation. */
std::array<juce::uint8, 12> scalePitchClasses (int index, int root) noexcept;

/** The first record 0 to 72 whose flags equal `pitchClasses` rotated back by `root`, else
    kChordScaleUser. Any thread; no allocation. */
int detectScaleIndex (const std::array<juce::uint8, 12>& pitchClasses, int root) noexcept;
