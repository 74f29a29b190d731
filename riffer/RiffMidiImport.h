#pragma once

// MIDI files into riffs: one track of a Standard MIDI File becomes tone, FX and legato notes and controller
// points, reading the key switches of the riff's own MIDI (articulation, slide-out, string and hand-position
// keys) so that our export comes back as it was, and placing a foreign bass line on strings by hand position.

#include "riffer/RiffContent.h"
#include "riffer/StandardMidiFile.h"

class KQRiffer;

/** The instrument settings an import follows. */
struct MidiImportSettings
{
    /** "M-Capo Logic Switch": the hand moves within frets 0..18 and covers four frets on the top string. */
    bool capoLogic = false;
    /** The instrument's hand position (fret), clamped to the positions the capo logic allows. */
    int rangeOffset = 0;
    /** "Auto Legato" (0 off): a note on a string that still sounds slides into the next. */
    int autoLegato = 0;
};

/** Fills `content` (fresh, with its defaults) from `track`, whose times are file ticks; `scale` turns them
    into riff ticks (480 / the file's ticks per quarter note). `ticksPerMeasure` is the metre the riff will
    play in. Message thread; allocates. */
void importMidiSequence (KQRiffer& riffer, RiffContent& content, const juce::MidiMessageSequence& track, float scale,
                         int ticksPerMeasure, const MidiImportSettings& settings);

/** A riff made from a MIDI file, with the tempo and metre the file asks for. */
struct MidiFileRiff
{
    RiffContent content;
    float bpm = 120.0f;
    int numerator = 4, denominator = 4;
    int trackIndex = 0;
};

/** The track an import takes: the last whose first ten events hold a sounding note-on, a pitch bend or a
    controller; 0 when none does. */
int chooseImportTrack (const zev::smf::FileContents& file);

/** Reads a MIDI file's bytes into `result`: the chosen track imported, tempo and metre from the file's first
    tempo and time-signature events (a metre the riff cannot play gives 4/4, a tempo outside the riff's range
    is clamped). `ticksPerMeasure` of the import follows the file's metre unless `keepRiffMetre`, when it is
    the riffer's. False with `error` for a file that is not a readable MIDI file; `result` is then untouched
    in meaning. Message thread; allocates. */
bool makeRiffFromMidiFile (KQRiffer& riffer, const void* data, size_t size, const MidiImportSettings& settings,
                           bool keepRiffMetre, MidiFileRiff& result, juce::String& error);

/** Puts `made` in place of the riffer's riff as one undoable step; the caller names the history entry ("Load
    New Riff From Midi"). The riff is named `name`; the riffer takes its metre and grid and, unless
    `keepRiffMetre` (the riff follows the host), the riff clock its tempo, and so again when the step is
    undone or redone. Playback returns to the start and the loop range is cleared. Message thread; allocates. */
void installMidiFileRiff (KQRiffer& riffer, MidiFileRiff& made, const juce::String& name, bool keepRiffMetre);
