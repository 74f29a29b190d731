#pragma once

// The riff turned into the content of its MIDI sequence: tone notes with the key switches that select
// articulation, slide and string for each, the FX and legato notes, and the chord names as markers. The
// renderer reads the riff under the lanes' read locks and works on copies, so editing goes on meanwhile.
// Generator thread (or any thread but the audio thread); allocates.

#include "riffer/KQMidiMessageSequence.h"

class RiffContent;
class RiffNoteLane;

namespace zev::riffrender
{
/** Every non-muted tone note of the pitch lanes with its key switches (articulation, slide-out, string, one
    tick apart before the note, moved later when they do not fit), appended to `out` unsorted. */
void renderToneNotes (const RiffContent& content, KQSequenceEvents& out);

/** The note-on and note-off of every non-muted note of an FX or legato lane, in lane order, string -1. */
void renderNotePairs (const RiffNoteLane& lane, KQSequenceEvents& out);

/** One marker meta event per chord block at its start, in list order. */
void buildChordMarkers (const RiffContent& content, std::vector<juce::MidiMessage>& out);
} // namespace zev::riffrender
