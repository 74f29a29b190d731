#pragma once

// Turns the selected track of a tab song into a MIDI sequence at 480 ticks per quarter note, its bars in their
// play order (repeats, endings and jumps unrolled) and both voices at their places, in the form the
// instrument understands when it plays the file back: string-select notes before every note, articulation key
// switches, note-ons and note-offs with the tab player's velocity rules, pitch-bend curves for bends and the
// tremolo bar, the modulation wheel for vibrato and the hold pedal around strokes. One converter serves one
// export, on the exporting thread.

#include "tab/model/TabSong.h"
#include "tab/model/TabTimeline.h"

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
    KQTabMidiConverter (const TabSong& song, const TabTrack& track, const TabTimeline& timeline, KQTabPlayer& player,
                        std::array<int, 4> openStrings, int swing, int bendRange, int stringKeySwitchBase = 103);

    void convertTrack();

    /** The file's tempo map as tempo meta events at their ticks (a tempo the one before already set is left
        out), added to the sequence after the notes. */
    void addTempoMap();

    const juce::MidiMessageSequence& getSequence() const noexcept { return sequence; }
    juce::MidiMessageSequence& getSequence() noexcept { return sequence; }

    /** The MIDI note of a tab note, or -1 when it has none (a natural harmonic outside the instrument). */
    int notePitch (const TabNote& note, bool forceHarmonic) const noexcept;

private:
    void convertBeat (const TabBeat& beat, const TabBeat* next);
    void convertSecondVoice (const TabBeat& beat, double start, double barEnd);
    void endSecondVoice (double tick, bool all);
    void endBrokenTies (const TabBeat& beat);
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

    const TabTrack& track;
    const TabTimeline& timeline;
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
    double tempo = 120.0;                               // the file's tempo at the current beat
    std::array<int, 4> tiedPitch { -1, -1, -1, -1 };    // per slot: a first-voice pitch a tie holds on
    struct Sounding
    {
        int string, pitch;
        double end;   // its note-off's tick; a tie to come holds it on
    };
    std::vector<Sounding> secondVoice;                  // the second voice's sounding notes
};
