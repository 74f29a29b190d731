#pragma once

// Chords of a riff's chord lane: a chord's voicing in MIDI notes, its name, the chord recognised from a set of
// notes, and the split of a chord kind into the chord selector's base, extension and alteration. Plain values;
// chord blocks come from the riffer's pool and are edited on the message thread.

#include "riffer/RiffElements.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

/** Alteration, extension and base of a chord kind. */
struct ChordKindParts
{
    int alteration = 9;
    int extension = 5;
    int base = 8;
};

/** Row `kind` of the parts table; the user kind (41, and any kind outside 0..40) splits into 9, 5, 8. */
ChordKindParts chordKindParts (int kind) noexcept;
/** The first kind whose parts all equal the arguments; 41 for a base of 8 or more or when none does. */
int chordKindFromParts (int base, int extension, int alteration) noexcept;
/** Semitones above the root of interval `interval` in the voicing of `kind`: some ninths, elevenths and
    thirteenths are placed an octave up. */
int voicedInterval (int kind, int interval) noexcept;

//==============================================================================
struct RiffChord
{
    /** C major: 48, 52, 55. */
    RiffChord();
    /** A kind outside 0..41 becomes the user kind; the user kind has no notes. */
    RiffChord (int root, int kind);

    /** A kind outside 0..41 becomes 41, a negative bass the root; empty notes are rebuilt for kinds 0..40 and
        left as they were for the user kind. */
    void set (int root, int kind, int bass, std::vector<int> notes);
    void setRootAndKind (int newKind, int newRoot) { set (newRoot, newKind, -1, {}); }
    /** The voicing of the root and kind, ascending, within MIDI 48..76 where it fits. Allocates. */
    void getNotes (std::vector<int>& out) const;
    void refreshNotes() { getNotes (notes); refreshPitchClasses(); }
    /** Recognises root and kind from notes (the first and second note tried as roots); keeps them as the
        chord's notes. Allocates. */
    void setFromNotes (const std::vector<int>& chordNotes);
    /** "C", "Am7", "G/B". Allocates. */
    juce::String getName() const;

    bool hasPitchClass (int pc) const noexcept { return pc >= 0 && pc < 12 && pitchClasses[(size_t) pc]; }

    std::int32_t root = 0;
    std::int32_t kind = 0;
    std::int32_t base = 0;
    std::int32_t extension = 5;
    std::int32_t alteration = 9;
    std::int32_t bass = 0;
    std::vector<int> notes;
    std::array<bool, 12> pitchClasses {};

private:
    void refreshPitchClasses() noexcept;
    void refreshParts() noexcept;
};

//==============================================================================
class KQRiffer;

/** A chord on the chord lane over [begin, end). */
struct ChordBlock
{
    ChordBlock() = default;
    ChordBlock (int chordBase, int chordRoot, int b, int e) { init (chordBase, chordRoot, b, e); }

    /** The plain chord of `base` (bases 0..7; 41 from 8 on) at `root`, not selected, no editor. */
    void init (int base, int root, int begin, int end);
    /** A pooled copy of range and chord; not selected, no editor. Allocates. */
    std::shared_ptr<ChordBlock> clone (KQRiffer& riffer) const;
    /** 0 base, 1 root, 2 extension, 3 alteration, 4 bass, 5 begin, 6 end; -1 otherwise. */
    int getProperty (int index) const noexcept;

    int length() const noexcept { return end - begin; }
    bool contains (int tick) const noexcept { return begin <= tick && tick < end; }
    bool overlaps (const TickRange& range) const noexcept { return range.start < end && begin < range.end; }

    std::int32_t begin = 0;
    std::int32_t end = 0;
    bool selected = false;
    RiffChord chord;
    /** The chord selector showing this block; non-owning, left to the editor (the model never reads it). */
    std::weak_ptr<void> editor;
};

using ChordBlockPtr = std::shared_ptr<ChordBlock>;
