#pragma once

// Note, key, metre, controller and riff-file names every layer shares.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>

#include <vector>

extern const juce::StringArray kNoteNames;            // 12, position = pitch class (0 = C)
extern const juce::StringArray kOctaveOffsetNames;    // 12, "+0" ... "+11"
extern const juce::StringArray kNoteNamesWithNone;    // 13, kNoteNames then "--"
extern const juce::String kPresetGenres[13];
extern const juce::String kGridNoteValues[7];         // "1/64" ... "1/1"
extern const juce::String kTimeSignatureNames[11];
extern const juce::StringArray kNoteValueNames;       // 14: 0-7 straight, 8-13 triplets
extern const juce::StringArray kKeyNames;             // 24: 0-11 major, 12 + root minor
extern const juce::StringArray kMidiCcNames;          // 129: 0 "Bend", n + 1 = controller n
extern const juce::StringArray kMidiCcKeys;           // 129: the names without blanks and "/"
extern const std::vector<int> kMajorScaleSteps;       // 0, 2, 4, 5, 7, 9, 11
extern const juce::StringArray kStringAssignModeNames;
extern const juce::StringArray kStringAssignModeIds;
extern const juce::String kRiffNoteDisplayIds[7];
extern const juce::String kRiffFileExtension;         // ".briff"
extern const juce::String kShortcutHintPrefix;        // "(Ctrl + "
extern const juce::String kDeleteKeyHint;
extern const juce::StringArray kEditToolIds;          // 9, position = edit tool number
