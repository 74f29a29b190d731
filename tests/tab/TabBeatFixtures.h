#pragma once

// Notes and beats for tab tests, with the beat summaries the readers fill in.

#include "tab/model/TabSong.h"

#include <vector>

namespace zev::test
{
inline TabNote makeNote (int string, int fret)
{
    TabNote n;
    n.string = string;
    n.fret = fret;
    return n;
}

/** A beat of the given duration value (4: a quarter) holding the notes in voice 0. */
inline TabBeat makeBeat (std::vector<TabNote> notes, int value = 4)
{
    TabBeat b;
    b.voices.resize (2);
    b.voices[0].duration.value = value;
    b.voices[0].notes = std::move (notes);
    b.voices[0].empty = b.voices[0].notes.empty();
    for (const auto& n : b.voices[0].notes)
    {
        b.hasTiedNote = b.hasTiedNote || n.tied;
        b.hasHammer = b.hasHammer || n.effect.hammer;
        b.hasHarmonic = b.hasHarmonic || n.effect.harmonic;
        b.hasDeadNote = b.hasDeadNote || n.effect.deadNote;
        b.hasPalmMute = b.hasPalmMute || n.effect.palmMute;
        b.hasBend = b.hasBend || n.effect.bend;
        b.hasTrill = b.hasTrill || n.effect.trill;
    }
    return b;
}
} // namespace zev::test
