#pragma once

// Automation sources, main-panel control ids, riff file menu ids, echo sync values, note detail keys.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>

#include <vector>

extern const juce::String kAutomationSourceNames[3];
extern const juce::String kAutomationExtraTargets[2]; // shown for targets 123 and 122
extern const juce::String kMainPanelControlIds[4];    // control i is bound to parameter 10 + i
extern const juce::StringArray kRiffFileMenuIds;
extern const std::vector<double> kDelaySyncFactors;   // 18, in whole notes, position = sync value
extern const juce::String kDelaySyncNames[18];
extern const juce::String kNoteOnDetailKeys[4];
extern const juce::String kNoteOffDetailKeys[4];
extern const juce::String kCcPosDetailKeys[4];

/** Name of automation source 0 to 131 (0-2 the velocities and aftertouch, 3 + k entry k of
    kMidiCcNames); empty for any other number. Any thread; no allocation. */
const juce::String& automationSourceName (int source) noexcept;
