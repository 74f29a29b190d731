#pragma once

// The riff editor's generator choices, time-stretch factors, curve, bend and vibrato names.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>

extern const juce::StringArray kGenNoteCountChoices;  // 17, id 17 "Random"
extern const juce::StringArray kGenStyleNames;
extern const juce::StringArray kGenVelocityVariations;
extern const juce::String kTimeStretchFactors[6];

struct KQRatio
{
    int numerator;
    int denominator;
};

extern const KQRatio kTimeStretchRatios[6];           // the ratio of each kTimeStretchFactors entry
extern const juce::StringArray kCcCurveTypeIds;
extern const juce::String kBendTypeNames[4];
extern const juce::String kVibratoTypeNames[5];
extern const juce::String kNoteKindAbbrevs[2];

/** Position of a "Bend-Type" value in kBendTypeNames; 0 (no bend) when it is none of them.
    Any thread; no allocation. */
int bendTypeFromName (const juce::String& name) noexcept;

/** Position of a "Vibrato-Type" value in kVibratoTypeNames; 0 (no vibrato) when it is none.
    Any thread; no allocation. */
int vibratoTypeFromName (const juce::String& name) noexcept;
