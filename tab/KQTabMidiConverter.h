#pragma once

// Turns the selected track of a tab song into a MIDI sequence at 480 ticks per quarter note, in the form the
// instrument understands when it plays the file back: string-select notes before every note, articulation key
// switches, note-ons and note-offs with the tab player's velocity rules, pitch-bend curves for bends and the
// tremolo bar, the modulation wheel for vibrato and the hold pedal around strokes. One converter serves one
// export, on the exporting thread.

#include "tab/model/TabSong.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

class KQTabPlayer;

class KQTabMidiConverter
{
public:
    /** `openStrings`: the instrument's open-string notes as the player tunes them (the note a fret-0 event
        sounds), index 0 the lowest string. `swing` is "T-Swing"
        and `bendRange` "Bend Range"; velocities are humanised by the player. */
    KQTabMidiConverter (const TabSong& song, const TabTrack& track, KQTabPlayer& player,
                        std::array<int, 4> openStrings, int swing, int bendRange, int stringKeySwitchBase = 103);

    void convertTrack();

    const juce::MidiMessageSequence& getSequence() const noexcept { return sequence; }
    juce::MidiMessageSequence& getSequence() noexcept { return sequence; }

    /** The MIDI note of a tab note, or -1 when it has none (a natural harmonic outside the instrument). */
    int notePitch (const TabNote& note, bool forceHarmonic) const noexcept;

private:
    void convertBeat (const TabBeat& beat, const TabBeat* next);
    void emitNoteOn (const TabNote& note, const TabBeat& beat, const TabBeat* next, int position);
    void emitNoteOff (const TabNote& note);
    void emitNoteBends (const TabNote& note, const TabBeat& beat, const TabBeat* next);
    void emitTremoloBar (const TabBeat& beat, const TabBeat* next);
    void emitArticulationKeySwitch (const TabBeat& beat);
    void emitDeadNoteKeySwitch (const TabBeat& beat);
    void releaseHeld();

    void add (const juce::MidiMessage& message, double tick);
    void keySwitch (int note, double tick);
    void controller (int number, int value, double tick);
    void pitchBend (int value, double tick);
    static double lengthInQuarters (const TabBeat& beat) noexcept;
    double tiedLength (const TabBeat& beat, const TabBeat* next) const noexcept;

    const TabSong& song;
    const TabTrack& track;
    KQTabPlayer& player;
    const std::array<int, 4> openStrings;
    const int swing, bendRange, stringKeySwitchBase;

    juce::MidiMessageSequence sequence;
    double time = 1.0;
    double preTime = 0.0;
    int lastKeySwitch = -1;
    bool keySwitchPending = false;
    const TabBeat* previousBeat = nullptr;
    bool strokeHold = false;
    bool isFirstBeat = true;
    std::array<std::vector<const TabNote*>, 4> heldNotes;
};
