#include "riffer/KQRiffer.h"

#include "tables/ChordTables.h"
#include "tables/SharedVocabulary.h"

#include <algorithm>
#include <array>
#include <cstdlib>

// Every move here goes through the edit controller as one GroupPitchNotesMoveAction, so it is undone with the
// transaction its caller opened, reports its range and updates the modified state.

namespace
{
constexpr int kHarmonicArticulation = 2;
constexpr int kStringPositions = 4;

bool isHarmonic (const KQRiffNote& n) noexcept
{
    return n.isTone() && n.getProperty (RiffNoteProperty::articulation) == kHarmonicArticulation;
}

bool hasString (const KQRiffNote& n) noexcept { return n.string >= 0 && n.string < kRiffStringCount; }

int mod12 (int v) noexcept { return ((v % 12) + 12) % 12; }

/** An interval of more than a tritone is taken an octave the other way, so it lies in -6..6. */
int towardZero (int interval) noexcept
{
    if (std::abs (interval) <= 6)
        return interval;
    return interval > 0 ? interval - 12 : interval + 12;
}

/** The same move an octave to the other side. */
int octaveAway (int shift) noexcept { return shift <= 0 ? shift + 12 : shift - 12; }

int positionOf (const std::vector<int>& order, int string) noexcept
{
    for (int p = 0; p < std::min ((int) order.size(), kStringPositions); ++p)
        if (order[(size_t) p] == string)
            return p;
    return kStringPositions;
}

/** The string at a position of the order; -1 where the order names no string of the instrument. */
int stringAt (const std::vector<int>& order, int position) noexcept
{
    if (position < 0 || position >= (int) order.size())
        return -1;
    const int s = order[(size_t) position];
    return s >= 0 && s < kRiffStringCount ? s : -1;
}

/** Per mode (major, natural minor) and degree: the degree's triad and seventh kinds. */
struct DiatonicKinds
{
    std::array<std::array<std::array<int, 2>, 7>, 2> kinds {};
    std::array<std::array<int, 7>, 2> offsets { { { 0, 2, 4, 5, 7, 9, 11 }, { 0, 2, 3, 5, 7, 8, 10 } } };

    DiatonicKinds()
    {
        const char* names[2][7][2] = {
            { { "Maj", "M7" }, { "min", "m7" }, { "min", "m7" }, { "Maj", "M7" }, { "Maj", "7" }, { "min", "m7" }, { "dim", "dim7" } },
            { { "min", "m7" }, { "dim", "dim7" }, { "Maj", "M7" }, { "min", "m7" }, { "min", "m7" }, { "Maj", "M7" }, { "Maj", "7" } },
        };
        for (size_t mode = 0; mode < 2; ++mode)
            for (size_t degree = 0; degree < 7; ++degree)
                for (size_t k = 0; k < 2; ++k)
                    kinds[mode][degree][k] = chordKindFromName (names[mode][degree][k]);
    }

    /** The kind in `toMode` of a chord of kind `kind` on the scale step `step` of `fromMode`; -1 when the
        chord is not one of that degree's diatonic chords. */
    int map (int fromMode, int toMode, int step, int kind) const noexcept
    {
        for (size_t degree = 0; degree < 7; ++degree)
            if (offsets[(size_t) fromMode][degree] == step)
                for (size_t k = 0; k < 2; ++k)
                    if (kinds[(size_t) fromMode][degree][k] == kind)
                        return kinds[(size_t) toMode][degree][k];
        return -1;
    }
};

const DiatonicKinds& diatonicKinds()
{
    static const DiatonicKinds table;
    return table;
}

bool isChordKind (int kind) noexcept { return kind >= 0 && kind < kChordKindCount; }

/** The tone notes beginning in [start, end) of the four string lanes, in lane order. */
RiffNoteList toneNotesBeginningIn (const RiffContent& content, int start, int end)
{
    RiffNoteList out;
    for (int lane = kRiffFirstStringLane; lane < kRiffLaneCount; ++lane)
        for (const auto& n : content.getLane (lane).getNotes())
        {
            if (n->begin >= end)
                break;
            if (n->begin >= start && n->isTone())
                out.push_back (n);
        }
    return out;
}
} // namespace

//==============================================================================
int KQRiffer::findPlayableString (bool upwards, int startString, int midiNote) const
{
    for (int p = positionOf (stringOrder, startString); p >= 0 && p < kStringPositions; p += upwards ? 1 : -1)
    {
        const int s = stringAt (stringOrder, p);
        if (s >= 0 && isFretAllowed (s, midiNote - getOpenStringNote (s), false))
            return s;
    }
    return -1;
}

std::vector<int> KQRiffer::planStringAssignment (const RiffNoteList& notes, int shift) const
{
    // Strings are a fourth apart: a move of five semitones or more is worth a string change per five.
    const int j = shift / 5;
    std::vector<int> targets;
    targets.reserve (notes.size());
    for (const auto& n : notes)
    {
        if (! n->isTone() || isHarmonic (*n) || ! hasString (*n))
        {
            targets.push_back (-1);
            continue;
        }
        const int midi = n->getMidiNote() + shift;
        const int f = findPlayableString (shift > 0, n->string, midi);
        const int own = positionOf (stringOrder, n->string);
        int target = f;
        if (j != 0 && std::abs (positionOf (stringOrder, f) - own) < std::abs (j))
        {
            const int g = stringAt (stringOrder, juce::jlimit (0, kStringPositions - 1, own + j));
            const int o = g >= 0 ? findPlayableString (j < 0, g, midi) : -1;
            target = o >= 0 ? o : f;
        }
        targets.push_back (target);
    }
    return targets;
}

int KQRiffer::findStringOffset (const KQRiffNote& note, int shift) const
{
    if (! hasString (note))
        return 0;
    const int step = shift > 0 ? 1 : -1;
    for (int k = step; std::abs (k) <= 3; k += step)
    {
        const int s = note.string + k;
        if (s < 0 || s >= kRiffStringCount)
            break;
        if (isFretAllowed (s, note.getMidiNote() + shift - getOpenStringNote (s), false))
            return k;
    }
    return 0;
}

//==============================================================================
namespace
{
/** One pitch move of the notes onto their strings (nothing for no notes or no shift). */
void performMove (KQRiffer& riffer, const RiffNoteList& notes, std::vector<int> strings, int shift)
{
    if (notes.empty() || shift == 0)
        return;
    riffer.getEditController().moveNotesPitchOnStrings (notes, std::move (strings), shift, 0);
}

/** Notes on their target strings moved by `shift`, and those planned an octave away moved by that octave:
    planning a string for the octave but moving by the shift would leave the fret outside the string. */
struct PlannedMove
{
    RiffNoteList notes, octaveNotes;
    std::vector<int> strings, octaveStrings;

    void perform (KQRiffer& riffer, int shift)
    {
        performMove (riffer, notes, std::move (strings), shift);
        performMove (riffer, octaveNotes, std::move (octaveStrings), octaveAway (shift));
    }
};

/** Plans `note` alone for shift, then an octave the other way; when neither has a string the note stays where
    it is rather than taking a fret its string does not have. */
void planAlone (const KQRiffer& riffer, const RiffNotePtr& note, int shift, PlannedMove& move)
{
    if (const int s = riffer.planStringAssignment ({ note }, shift)[0]; s >= 0)
    {
        move.notes.push_back (note);
        move.strings.push_back (s);
    }
    else if (const int o = riffer.planStringAssignment ({ note }, octaveAway (shift))[0]; o >= 0)
    {
        move.octaveNotes.push_back (note);
        move.octaveStrings.push_back (o);
    }
}
} // namespace

void KQRiffer::moveNotesBySemitones (const RiffNoteList& notes, int shift)
{
    if (notes.empty() || shift == 0)
        return;
    const auto targets = planStringAssignment (notes, shift);
    PlannedMove move;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        if (! n->isTone())
            continue;   // legato and FX notes have no pitch to move
        if (targets[i] >= 0 || isHarmonic (*n))
        {
            move.notes.push_back (n);
            move.strings.push_back (targets[i]);   // a harmonic's string is the move's own choice
            continue;
        }
        if (const int s = planStringAssignment ({ n }, octaveAway (shift))[0]; s >= 0)
        {
            move.octaveNotes.push_back (n);
            move.octaveStrings.push_back (s);
        }
    }
    move.perform (*this, shift);
}

void KQRiffer::moveHarmonicsBySemitones (const RiffNoteList& notes, int shift)
{
    if (shift == 0)
        return;
    for (const auto& n : notes)
    {
        if (! isFretAllowed (0, n->pitchIndex + shift, true))
            shift += shift < 1 ? 12 : -12;
        // A harmonic that leaves the range the other way too stays where it is.
        if (n->isTone() && isFretAllowed (0, n->pitchIndex + shift, true))
            performMove (*this, { n }, { -1 }, shift);
    }
}

bool KQRiffer::moveNotesKeepingStrings (const RiffNoteList& notes, int shift, bool force)
{
    PlannedMove move;
    for (const auto& n : notes)
    {
        if (! n->isTone())
            continue;
        if (isHarmonic (*n))
        {
            move.notes.push_back (n);
            move.strings.push_back (-1);   // the move places a harmonic itself
            continue;
        }
        if (hasString (*n) && isFretAllowed (n->string, n->getMidiNote() + shift - getOpenStringNote (n->string), false))
        {
            move.notes.push_back (n);
            move.strings.push_back (n->string);
            continue;
        }
        if (! force)
            return false;
        planAlone (*this, n, shift, move);
    }
    move.perform (*this, shift);
    return true;
}

bool KQRiffer::moveNotesAcrossStrings (const RiffNoteList& notes, int shift)
{
    RiffNoteList tones;
    for (const auto& n : notes)
        if (n->isTone())
            tones.push_back (n);
    if (tones.empty())
        return true;

    auto tryOffset = [&] (int offset, int s) -> bool
    {
        std::vector<int> strings;
        for (const auto& n : tones)
        {
            const int target = n->string + offset;
            if (! hasString (*n) || target < 0 || target >= kRiffStringCount
                || ! isFretAllowed (target, n->getMidiNote() + s - getOpenStringNote (target), false))
                return false;
            strings.push_back (target);
        }
        performMove (*this, tones, std::move (strings), s);
        return true;
    };

    const auto& first = *tones.front();
    int s = shift;
    int c = findStringOffset (first, s);
    const bool usedOctave = c == 0;
    if (usedOctave)
    {
        s = octaveAway (shift);
        c = findStringOffset (first, s);
        if (c == 0)
            return false;
    }
    if (tryOffset (c, s))
        return true;
    if (usedOctave)
        return false;
    s = octaveAway (shift);
    c = findStringOffset (first, s);
    return c != 0 && tryOffset (c, s);
}

//==============================================================================
void KQRiffer::rebuildChordNotes (const RiffNoteList& notes, int oldRoot, int newRoot, int oldKind, int newKind, int oldBass,
                                  int newBass)
{
    if (notes.empty())
        return;
    oldRoot = mod12 (oldRoot);
    newRoot = mod12 (newRoot);

    if (oldKind != newKind && isChordKind (oldKind) && isChordKind (newKind))
    {
        std::vector<int> steps;   // every note's interval above the old root, before any of these moves
        for (const auto& n : notes)
            steps.push_back (mod12 (n->getMidiNote() - oldRoot));
        for (size_t i = 0; i < notes.size(); ++i)
            for (int degree = 0; degree < 7; ++degree)
            {
                const int h = kScaleDegreeShifts[oldKind][degree];
                const int l = kScaleDegreeShifts[newKind][degree];
                if (h == l || steps[i] != kMajorScaleSteps[(size_t) degree] + h)
                    continue;
                // A note is one degree of the chord: where two degrees share a step (a sus2's second), the
                // lower one moves it, once.
                if (isHarmonic (*notes[i]))
                    moveHarmonicsBySemitones ({ notes[i] }, l - h);
                else
                    moveNotesBySemitones ({ notes[i] }, l - h);
                break;
            }
    }

    if (oldRoot != newRoot)
    {
        const int f = towardZero (newRoot - oldRoot);
        RiffNoteList harmonics, unstrung, fretted;
        for (const auto& n : notes)
        {
            if (! n->isTone())
                continue;
            (isHarmonic (*n) ? harmonics : ! hasString (*n) ? unstrung : fretted).push_back (n);
        }
        moveHarmonicsBySemitones (harmonics, f);
        if (! fretted.empty())
        {
            bool moved = std::abs (f) <= 4 && moveNotesKeepingStrings (fretted, f, false);
            if (! moved)
                moved = moveNotesAcrossStrings (fretted, f);
            if (! moved)
                moveNotesKeepingStrings (fretted, f, true);
        }
        moveNotesBySemitones (unstrung, f);
    }

    if (newBass < 0 || (oldRoot == mod12 (oldBass) && newRoot == mod12 (newBass)))
        return;
    int lowest = kRiffLowestNote + kRiffPitchLaneCount;
    for (const auto& n : notes)
        if (n->isTone())
            lowest = std::min (lowest, n->getMidiNote());
    RiffNoteList bassNotes, bassHarmonics;
    int nextLowest = -1;
    for (const auto& n : notes)
    {
        if (! n->isTone())
            continue;
        if (n->getMidiNote() == lowest)
            (isHarmonic (*n) ? bassHarmonics : bassNotes).push_back (n);
        else if (nextLowest < 0 || n->getMidiNote() < nextLowest)
            nextLowest = n->getMidiNote();
    }
    const int b = mod12 (lowest);
    if (bassNotes.empty() && bassHarmonics.empty())
        return;
    if (b == mod12 (newBass))
        return;
    int d = towardZero (mod12 (newBass) - b);
    // The bass stays the lowest note: when the move would take it above the next note of the chord, it goes
    // down instead, as long as the instrument reaches that low.
    if (nextLowest >= 0 && lowest + d > nextLowest && lowest + d - 12 >= kRiffLowestNote)
        d -= 12;
    moveHarmonicsBySemitones (bassHarmonics, d);
    moveNotesBySemitones (bassNotes, d);
}

//==============================================================================
void KQRiffer::collectNotesUnderChordBlock (RiffNoteList& out, const ChordBlock& block)
{
    out = toneNotesBeginningIn (content, block.begin, block.end);
    for (const auto& n : out)
        n->chordMark = true;
}

void KQRiffer::collectFreeToneNotesInMeasure (RiffNoteList& out, int measure)
{
    out.clear();
    if (measure < 0 || measure >= kRiffMaxMeasures)
        return;
    const int start = measure * getTicksPerMeasure();
    for (const auto& n : toneNotesBeginningIn (content, start, start + getTicksPerMeasure()))
        if (! n->chordMark)
            out.push_back (n);
}

void KQRiffer::clearChordMarks()
{
    for (int lane = kRiffFirstStringLane; lane < kRiffLaneCount; ++lane)
    {
        const auto& l = content.getLane (lane);
        const juce::ScopedReadLock lock (l.getLock());
        for (const auto& n : l.getNotes())
            n->chordMark = false;
    }
}

void KQRiffer::transposeToKey (int fromKey, int toKey)
{
    // A negative key is the riff's own, for the roots as for the modes.
    const int keyCount = kKeyNames.size();
    const int from = fromKey < 0 ? content.keyIndex : fromKey;
    const int to = toKey < 0 ? content.keyIndex : toKey;
    if (from < 0 || from >= keyCount || to < 0 || to >= keyCount)
        return;
    const int fromMode = from / 12 != 0 ? 1 : 0;
    const int toMode = to / 12 != 0 ? 1 : 0;

    const auto blocks = content.getChordBlocks();
    clearChordMarks();
    for (const auto& block : blocks)
    {
        // A note under two overlapping blocks follows the first of them only: moving it twice would take it
        // out of both chords.
        RiffNoteList notes;
        for (const auto& n : toneNotesBeginningIn (content, block->begin, block->end))
            if (! n->chordMark)
            {
                n->chordMark = true;
                notes.push_back (n);
            }

        const auto& old = block->chord;
        const int t = mod12 (old.root);
        const int w = old.kind;
        const int bass = old.bass < 0 ? t : mod12 (old.bass);
        int a = mod12 (t + to - from);
        int r = w;
        if (fromMode != toMode)
        {
            const int u = mod12 (t - from);
            if (const int mapped = diatonicKinds().map (fromMode, toMode, u, w); mapped >= 0)
                r = mapped;
            if (fromMode == 0 && (u == 4 || u == 9 || u == 11))
                a = mod12 (a - 1);
            else if (fromMode == 1 && (u == 3 || u == 8 || u == 10))
                a = mod12 (a + 1);
        }
        const int c = mod12 (bass + a - t);

        rebuildChordNotes (notes, t, a, w, r, bass, c);

        if (a != t || r != w || c != bass)
        {
            RiffChord chord = old;
            std::vector<int> userNotes;
            if (! isChordKind (r) || r == kChordKindUser)
            {
                // A user chord has no kind to rebuild its notes from: its own notes move with the root.
                const int move = towardZero (a - t);
                for (int note : old.notes)
                    userNotes.push_back (note + move);
            }
            chord.set (a, r, c, std::move (userNotes));
            editController->updateChord (block, chord);
        }
    }

    RiffNoteList free;
    for (int m = 0; m < content.measures && m < kRiffMaxMeasures; ++m)
    {
        collectFreeToneNotesInMeasure (free, m);
        rebuildChordNotes (free, from % 12, to % 12, fromMode, toMode, -1, -1);
    }

    if (const int length = content.getLengthInTicks(); length >= 1)
        for (int s = 0; s < kRiffStringCount; ++s)
            content.relinkStringLane (s, { 0, length });
}

//==============================================================================
void KQRiffer::clearMeasure (int measure)
{
    if (measure < 0 || measure >= kRiffMaxMeasures)
        return;
    const int start = measure * getTicksPerMeasure();
    const int end = start + getTicksPerMeasure();
    RiffNoteList notes;
    for (int lane : { kRiffLegatoLane, kRiffFxLane, kRiffFirstStringLane, kRiffFirstStringLane + 1, kRiffFirstStringLane + 2,
                      kRiffFirstStringLane + 3 })
        for (const auto& n : content.getLane (lane).getNotes())
        {
            if (n->begin >= end)
                break;
            if (n->begin >= start)
                notes.push_back (n);
        }
    editController->deleteNotes (notes);
    // Bend, modulation, hold pedal and pan, each up to and with the next measure's first tick.
    for (int lane : { 0, 2, 65, 11 })
        editController->deleteCCPointsInRange (lane, { start, end });
}
