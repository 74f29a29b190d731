/*
 * Converts between three views of a chord: a kind number with a root, the selector's three parts,
 * and actual notes. RiffChord passes through set or its constructor, which settle root and kind
 * first, then the notes, then the pitch classes and parts derived from them. setFromNotes goes the
 * other way and finds the kind from notes before it calls set. ChordBlock places such a chord on a
 * range of ticks.
 */
#include "riffer/RiffChord.h"

#include "riffer/KQRiffer.h"
#include "tables/ChordTables.h"

#include <algorithm>

namespace
{
/** Per chord kind 0..40: alteration, extension, base. */
constexpr ChordKindParts kChordKindParts[41] = {
    { 9, 5, 0 }, { 9, 5, 1 }, { 9, 0, 0 }, { 9, 1, 0 }, { 9, 0, 1 }, { 9, 5, 2 }, { 9, 5, 3 }, { 9, 3, 0 },
    { 9, 5, 6 }, { 9, 5, 7 }, { 9, 5, 4 }, { 9, 5, 5 }, { 5, 5, 1 }, { 5, 5, 2 }, { 9, 2, 0 }, { 5, 2, 0 },
    { 5, 2, 1 }, { 5, 3, 0 }, { 9, 2, 1 }, { 2, 0, 1 }, { 5, 5, 0 }, { 5, 0, 1 }, { 2, 1, 0 }, { 0, 1, 0 },
    { 6, 1, 0 }, { 7, 1, 0 }, { 3, 0, 0 }, { 0, 0, 0 }, { 1, 0, 0 }, { 9, 0, 2 }, { 9, 0, 3 }, { 2, 0, 0 },
    { 4, 0, 1 }, { 7, 0, 0 }, { 9, 0, 5 }, { 9, 3, 1 }, { 0, 0, 1 }, { 9, 1, 1 }, { 9, 0, 4 }, { 5, 0, 0 },
    { 2, 3, 0 },
};

// One past the last row of the parts table, so it must never be used as an index; isBuiltKind
// guards that.
constexpr int kUserKind = 41;

bool isBuiltKind (int kind) noexcept { return kind >= 0 && kind < kUserKind; }

// The second modulo keeps negative input in 0..11: -5 becomes 7. setFromNotes needs this for notes
// below the candidate root.
int pitchClassOf (int note) noexcept { return ((note % 12) + 12) % 12; }
} // namespace

ChordKindParts chordKindParts (int kind) noexcept
{
    return isBuiltKind (kind) ? kChordKindParts[kind] : ChordKindParts {};
}

int chordKindFromParts (int base, int extension, int alteration) noexcept
{
    if (base >= 8)
        return kUserKind;
    // Rows are scanned from 0 and the first match wins: base 4, extension 5, alteration 9 is row
    // 10.
    for (int k = 0; k < kUserKind; ++k)
        if (kChordKindParts[k].base == base && kChordKindParts[k].extension == extension
            && kChordKindParts[k].alteration == alteration)
            return k;
    return kUserKind;
}

int voicedInterval (int kind, int interval) noexcept
{
    // Only the listed intervals rise by 12. In kind 15, for instance, 2 becomes 14 and 5 becomes
    // 17, while 4 stays 4.
    switch (kind)
    {
        case 12: case 13: case 17: case 20: case 21: case 39:
            return interval == 5 ? 17 : interval;
        case 14: case 18: case 19: case 22: case 31: case 40:
            return interval == 2 ? 14 : interval;
        case 15: case 16: case 32:
            return interval == 2 ? 14 : interval == 5 ? 17 : interval;
        case 24:
            return interval == 6 ? 18 : interval;
        case 25: case 33:
            return interval == 9 ? 21 : interval;
        case 26:
            return interval == 3 ? 15 : interval;
        case 28:
            return interval == 1 ? 13 : interval;
        default:
            return interval;
    }
}

//==============================================================================
RiffChord::RiffChord() : RiffChord (0, 0) {}

RiffChord::RiffChord (int r, int k)
    : root (r), kind (k >= 0 && k <= kUserKind ? k : kUserKind), bass (r)
{
    // The user kind has no interval mask to build from and starts with no notes, hence with no
    // pitch class set.
    if (isBuiltKind (kind))
        getNotes (notes);
    refreshPitchClasses();
    refreshParts();
}

// The notes arrive by value, so a caller may pass this chord's own list. Root and kind must be
// stored before getNotes, which reads both.
void RiffChord::set (int r, int k, int b, std::vector<int> newNotes)
{
    root = r;
    kind = k >= 0 && k <= kUserKind ? k : kUserKind;
    bass = b < 0 ? r : b;
    if (! newNotes.empty())
        notes = std::move (newNotes);
    else if (isBuiltKind (kind))
        getNotes (notes);
    refreshPitchClasses();
    refreshParts();
}

void RiffChord::getNotes (std::vector<int>& out) const
{
    out.clear();
    out.push_back (root + 48);
    // Bit i of the mask stands for the interval of i semitones above the root; bit 0 is skipped
    // because the root is already in.
    const int mask = chordIntervalMaskOfKind (kind);
    for (int i = 1; i <= 11; ++i)
        if ((mask & (1 << i)) != 0)
            out.push_back (root + 48 + voicedInterval (kind, i));
    // Raised intervals come out of order, such as 14 ahead of 4, and the test on the last note
    // needs the highest one there.
    std::stable_sort (out.begin(), out.end());
    // The whole chord drops together, which keeps its shape. With root 8, an interval of 21
    // reaches 77, so the root goes from 56 to 44. One octave is the most it moves.
    if (out.back() > 76)
        for (auto& n : out)
            n -= 12;
}

void RiffChord::setFromNotes (const std::vector<int>& chordNotes)
{
    if (chordNotes.empty())
        return;
    const int first = chordNotes.front();
    if (chordNotes.size() == 1)
    {
        set (pitchClassOf (first), kUserKind, pitchClassOf (first), chordNotes);
        return;
    }

    const int lowest = *std::min_element (chordNotes.begin(), chordNotes.end());
    // A group is tried with both candidate roots before the next group, so an earlier group on the
    // second note beats a later group on the first.
    for (int group = 0; group < 3; ++group)
        for (int candidate : { chordNotes[0], chordNotes[1] })
        {
            // The mask holds the intervals above the candidate, folded into one octave. Notes 55,
            // 60, 64 give 0, 5, 9 from 55 (mask 545) and 7, 0, 4 from 60 (mask 145). If the latter
            // is found, the root is 0 and the bass 7.
            int mask = 0;
            for (int x : chordNotes)
                mask |= 1 << pitchClassOf (x - candidate);
            const int found = chordKindInGroup (group, mask);
            if (found >= 0)
            {
                set (pitchClassOf (candidate), found, pitchClassOf (lowest), chordNotes);
                return;
            }
        }

    // Without a match the first note serves as root and bass, even when a lower one follows.
    set (pitchClassOf (first), kUserKind, pitchClassOf (first), chordNotes);
}

juce::String RiffChord::getName() const
{
    return chordDisplayName (root, kind, bass);
}

void RiffChord::refreshPitchClasses() noexcept
{
    // Cleared first, or classes of the previous notes would remain set.
    pitchClasses.fill (false);
    for (int n : notes)
        pitchClasses[(size_t) pitchClassOf (n)] = true;
}

void RiffChord::refreshParts() noexcept
{
    const auto parts = chordKindParts (kind);
    alteration = parts.alteration;
    extension = parts.extension;
    base = parts.base;
}

//==============================================================================
void ChordBlock::init (int chordBase, int chordRoot, int b, int e)
{
    selected = false;
    // Extension 5 with alteration 9 has a row for each base 0..7, so the user kind results only
    // from a base outside that range.
    const int k = chordBase >= 0 && chordBase <= 7 ? chordKindFromParts (chordBase, 5, 9) : kUserKind;
    chord = RiffChord (chordRoot, k);
    editor.reset();
    begin = b;
    end = e;
}

std::shared_ptr<ChordBlock> ChordBlock::clone (KQRiffer& riffer) const
{
    auto copy = riffer.makeChordBlock (chord.base, chord.root, { begin, end });
    // The new block knows only base and root; this assignment brings over the kind, bass, notes
    // and other parts.
    copy->chord = chord;
    return copy;
}

int ChordBlock::getProperty (int index) const noexcept
{
    // The numbers must agree with chordBlockField in the chord actions, which writes the fields
    // that are read here for undo.
    switch (index)
    {
        case 0: return chord.base;
        case 1: return chord.root;
        case 2: return chord.extension;
        case 3: return chord.alteration;
        case 4: return chord.bass;
        case 5: return begin;
        case 6: return end;
        default: return -1;
    }
}
