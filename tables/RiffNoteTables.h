#pragma once

// The riff's note kinds: articulations, FX notes, metronome sounds, legato types.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>

extern const juce::String kArticulationNames[5];
extern const juce::String kArticulationAbbrevs[5];
extern const juce::String kArticulationIds[5];
extern const juce::String kFxNoteNames[14];
extern const juce::String kFxNoteAbbrevs[14];
extern const juce::String kFxNoteIds[14];
extern const juce::String kFxNoteAbbrevs7[7];         // metronome sounds, as stored
extern const juce::String kFxNoteIds7[7];
extern const juce::String kLegatoTypeNames[3];
extern const juce::String kLegatoTypeIds[3];
extern const juce::StringArray kLegatoExtraAbbrevs;   // 2, stored under "LegType"
extern const juce::StringArray kLegatoExtraIds;

/** The metronome sound stored as `abbrev`: the first equal entry of kFxNoteAbbrevs7, else 0.
    Any thread; no allocation. */
int metronomeSoundFromAbbrev (const juce::String& abbrev) noexcept;
