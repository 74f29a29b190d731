#pragma once

// What every tab reader does to finish the song model: note flags summarised into their beat, beat widths for
// the layout, and per measure the tuplet runs, the beam groups and the swung pairs of a triplet feel. All of it
// looks at voice 0 of each beat that voice starts.

#include "tab/model/TabSong.h"

/** Copies the note's effect flags into the beat's summary; flags are only ever set, the last note's values win. */
void summariseNoteIntoBeat (const TabNote& note, TabBeat& beat) noexcept;

/** The layout width (13..25) of a beat of this length in ticks. */
int beatLayoutWidth (int lengthTicks) noexcept;

/** Grows the layout accumulator by the widths of the beat's effect marks (bend, ghost note, trill). */
void addBeatEffectWidth (const TabBeat& beat, int& layoutX) noexcept;

/** Tuplet runs, beam links and triplet-feel pairs of one measure, once all its beats are read. They are the
    first voice's: beats that only the second voice starts are passed over. */
void finishMeasure (TabMeasure& measure);

/** The beat's note summary made again from its voice-0 notes. */
void summariseBeat (TabBeat& beat) noexcept;

/** Links the beamable beats (with notes, shorter than a quarter) of the index range first..last. */
void linkBeams (TabMeasure& measure, int firstBeat, int lastBeat);

/** Links the beats of every group that starts on a multiple of `span` from the measure's start and lasts
    exactly `span`; marks the swung pairs of a triplet feel. */
void groupBeatsBySpan (TabMeasure& measure, int span);
