#pragma once

// A song as JSON: its measures and, per track, every note with its place and effects, in the field names
// of the tab test corpus (0-based bars, voices and beats; ticks from the first measure's start; string 1 the
// highest). For the tabdump tool and for tests that compare readers with other readers' findings.

#include "tab/model/TabSong.h"

namespace TabSongJson
{
juce::var toJson (const TabSong& song);

/** The note list of one track. */
juce::var notesOf (const TabTrack& track);

/** The names the corpus uses for harmonic kinds and slide types (empty for none). */
juce::String harmonicName (int harmonicType);
juce::String slideOutName (int slideType);
juce::String slideInName (int slideType);
} // namespace TabSongJson
