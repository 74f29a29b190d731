/*
 * Names chords and scales from sets of semitones, and gives the semitones back from a chord kind
 * or a scale record. One kind number indexes the names, labels and degree shifts, while the
 * interval rows are joined to a kind by name. Finding a kind accepts the first row that holds the
 * wanted tones, so row order decides between candidates; finding a scale demands equal flags. Both
 * searches fall back to a User entry. The functions only read the tables, so they need the
 * start-up initialisation to have run.
 */
#include "tables/ChordTables.h"
#include "tables/SharedVocabulary.h"
#include "tables/TableInit.h"

// Must equal the length of the name and label arrays and the row count of kScaleDegreeShifts:
// functions below test a kind against it and then index without another check.
const int kChordKindCount = 42;
const int kChordKindUser = 41;

// These strings are the keys that join a kind to its row in kChordTypeIntervals, so a spelling
// changed here must change there too. Case matters, as "m7" and "M7" are different kinds.
const juce::StringArray kChordTypeNames ZEV_TABLE_INIT {
    "Maj", "min", "7", "M7", "m7", "sus2", "sus4", "6", "5", "oct",
    "aug", "dim", "madd11", "sus2add11", "add9", "add9add11", "madd9add11", "6add11", "madd9", "m9",
    "add11", "m11", "M9", "M7b5", "M7add#11", "M7add13", "7#9", "7b5", "7b9", "7sus2",
    "7sus4", "9", "m11real", "13", "dim7", "m6", "m7b5", "mM7", "aug7", "7add11",
    "6/9", "User"
};

// A label may differ from the name at the same position: kind 21 is named "m11" but labelled
// "m7add11", while kind 32, "m11real", is labelled "m11". Look a kind up by its name, not by its
// label.
const juce::StringArray kChordTypeLabels ZEV_TABLE_INIT {
    "", "m", "7", "M7", "m7", "sus2", "sus4", "6", "5", "oct",
    "aug", "dim", "madd11", "sus2add11", "add9", "add9/11", "madd9/11", "6add11", "madd9", "m9",
    "add11", "m7add11", "M9", "M7b5", "M7add#11", "M7add13", "7#9", "7b5", "7b9", "7sus2",
    "7sus4", "9", "m11", "7add13", "dim7", "m6", "m7b5", "mM7", "aug7", "7add11",
    "6/9", "User"
};

// Masks leave out the root's bit 0: 144 is 128 + 16, a fifth (bit 7) and a major third (bit 4).
// The first fitting row wins, so a row has to come before the rows of its group that hold the same
// tones and more: 176 finds "add11" before "add9add11" (180), which would also fit.
const std::vector<KQChordIntervalRow> kChordTypeIntervals[3] ZEV_TABLE_INIT {
    {
        { "5", 128 }, { "pow2", 128 }
    },
    {
        { "Maj", 144 }, { "min", 136 }, { "sus2", 132 }, { "sus4", 160 }, { "aug", 272 },
        { "dim", 72 }, { "7", 1168 }, { "M7", 2192 }, { "m7", 1160 }, { "oct", 4096 }
    },
    {
        { "6", 656 }, { "m6", 648 }, { "add9", 148 }, { "madd9", 140 }, { "7sus2", 1156 },
        { "7sus4", 1184 }, { "aug7", 1296 }, { "dim7", 584 }, { "7b5", 1104 }, { "add11", 176 },
        { "M7b5", 2128 }, { "m7b5", 1096 }, { "mM7", 2184 }, { "madd11", 168 }, { "sus2add11", 164 },
        { "M7add#11", 2256 }, { "M7add13", 2704 }, { "add9add11", 180 }, { "madd9add11", 172 }, { "6add11", 688 },
        { "7b9", 1170 }, { "7#9", 1176 }, { "9", 1172 }, { "M9", 2196 }, { "m9", 1164 },
        { "m11", 1192 }, { "7add11", 1200 }, { "13", 1680 }, { "6/9", 660 }, { "m11real", 1196 }
    }
};

// Semitones added to the steps of the major scale, column 0 being the root and column 6 the
// seventh. Row 5 lowers the third from 4 to 2; row 34 lowers the seventh from 11 to 9.
const int kScaleDegreeShifts[42][7] {
    { 0, 0,  0, 0,  0,  0,  0 },   //  0 Maj
    { 0, 0, -1, 0,  0, -1, -1 },   //  1 min
    { 0, 0,  0, 0,  0,  0, -1 },   //  2 7
    { 0, 0,  0, 0,  0,  0,  0 },   //  3 M7
    { 0, 0, -1, 0,  0, -1, -1 },   //  4 m7
    { 0, 0, -2, 0,  0,  0,  0 },   //  5 sus2
    { 0, 0,  1, 0,  0,  0,  0 },   //  6 sus4
    { 0, 0,  0, 0,  0,  0,  0 },   //  7 6
    { 0, 0,  0, 0,  0,  0,  0 },   //  8 5
    { 0, 0,  0, 0,  0,  0,  0 },   //  9 oct
    { 0, 0,  0, 0,  1,  0,  0 },   // 10 aug
    { 0, 0, -1, 0, -1,  0,  0 },   // 11 dim
    { 0, 0, -1, 0,  0, -1, -1 },   // 12 madd11
    { 0, 0,  0, 0,  0,  0,  0 },   // 13 sus2add11
    { 0, 0,  0, 0,  0,  0,  0 },   // 14 add9
    { 0, 0,  0, 0,  0,  0,  0 },   // 15 add9add11
    { 0, 0, -1, 0,  0, -1, -1 },   // 16 madd9add11
    { 0, 0,  0, 0,  0,  0,  0 },   // 17 6add11
    { 0, 0, -1, 0,  0, -1, -1 },   // 18 madd9
    { 0, 0, -1, 0,  0, -1, -1 },   // 19 m9
    { 0, 0,  0, 0,  0,  0,  0 },   // 20 add11
    { 0, 0, -1, 0,  0, -1, -1 },   // 21 m11
    { 0, 0,  0, 0,  0,  0,  0 },   // 22 M9
    { 0, 0,  0, 0, -1,  0,  0 },   // 23 M7b5
    { 0, 0,  0, 1,  0,  0,  0 },   // 24 M7add#11
    { 0, 0,  0, 0,  0,  0,  0 },   // 25 M7add13
    { 0, 1,  0, 0,  0,  0, -1 },   // 26 7#9
    { 0, 0,  0, 0, -1,  0, -1 },   // 27 7b5
    { 0, -1, 0, 0,  0,  0, -1 },   // 28 7b9
    { 0, 0, -2, 0,  0,  0, -1 },   // 29 7sus2
    { 0, 0,  1, 0,  0,  0, -1 },   // 30 7sus4
    { 0, 0,  0, 0,  0,  0,  0 },   // 31 9
    { 0, 0, -1, 0,  0, -1, -1 },   // 32 m11real
    { 0, 0,  0, 0,  0,  0,  0 },   // 33 13
    { 0, 0, -1, 0, -1,  0, -2 },   // 34 dim7
    { 0, 0, -1, 0,  0,  0,  0 },   // 35 m6
    { 0, 0, -1, 0, -1, -1, -1 },   // 36 m7b5
    { 0, 0, -1, 0,  0,  0,  0 },   // 37 mM7
    { 0, 0,  0, 0,  1,  0, -1 },   // 38 aug7
    { 0, 0,  0, 0,  0,  0, -1 },   // 39 7add11
    { 0, 0,  0, 0,  0,  0,  0 },   // 40 6/9
    { 0, 0,  0, 0,  0,  0,  0 }    // 41 User
};

//==============================================================================
const int kChordScaleCount = 74;
// Also the exclusive end of the scale functions' range, so the last record's lone root flag is
// neither rotated nor matched. Record 0 has the same flags and is the one found.
const int kChordScaleUser = 73;

namespace
{
// Turns a list of semitones into twelve flags: { 0, 4, 7 } sets flags 0, 4 and 7. Each semitone
// must lie in 0 to 11, because it indexes the array unchecked; a repeated one changes nothing.
KQChordScaleRecord record (int index, const char* name, std::initializer_list<int> semitones)
{
    // The empty braces zero the flags, so unlisted tones equal the 0 that detectScaleIndex writes
    // for an absent tone.
    KQChordScaleRecord r { index, name, {} };

    for (auto s : semitones)
        r.pitchClasses[(size_t) s] = 1;

    return r;
}
}

// The first argument repeats the position and must match it. Where two records hold the same
// flags, detection returns the earlier: { 0, 2, 4, 7, 9 } gives 4, "6 / 9", and not 42, "Major
// Pentatonic".
const KQChordScaleRecord kChordScaleNames[74] ZEV_TABLE_INIT {
    record (0, "Root", { 0 }),
    record (1, "Power", { 0, 7 }),
    record (2, "M", { 0, 4, 7 }),
    record (3, "M6", { 0, 4, 7, 9 }),
    record (4, "6 / 9", { 0, 2, 4, 7, 9 }),
    record (5, "6/9#11", { 0, 2, 4, 6, 7, 9 }),
    record (6, "sus2", { 0, 2, 7 }),
    record (7, "sus4", { 0, 5, 7 }),
    record (8, "add9", { 0, 2, 4, 7 }),
    record (9, "aug", { 0, 4, 8 }),
    record (10, "dim", { 0, 3, 6 }),
    record (11, "m", { 0, 3, 7 }),
    record (12, "m6", { 0, 3, 7, 9 }),
    record (13, "m7", { 0, 3, 7, 10 }),
    record (14, "m9", { 0, 2, 3, 7, 10 }),
    record (15, "madd9", { 0, 2, 3, 7 }),
    record (16, "m11", { 0, 2, 3, 5, 7, 10 }),
    record (17, "mM7", { 0, 3, 7, 11 }),
    record (18, "7", { 0, 4, 7, 10 }),
    record (19, "aug7", { 0, 4, 8, 10 }),
    record (20, "7b9", { 0, 1, 4, 7, 10 }),
    record (21, "7#9", { 0, 3, 4, 7, 10 }),
    record (22, "7#5b9", { 0, 1, 4, 8, 10 }),
    record (23, "7#11", { 0, 2, 4, 6, 7, 10 }),
    record (24, "9", { 0, 2, 4, 7, 10 }),
    record (25, "11", { 0, 2, 5, 7, 10 }),
    record (26, "13b9", { 0, 1, 4, 7, 9, 10 }),
    record (27, "7sus4", { 0, 5, 7, 10 }),
    record (28, "M7", { 0, 4, 7, 11 }),
    record (29, "M9", { 0, 2, 4, 7, 11 }),
    record (30, "M7#5", { 0, 4, 8, 11 }),
    record (31, "M7b5", { 0, 4, 6, 11 }),
    record (32, "dim7", { 0, 3, 6, 9 }),
    record (33, "m7b5", { 0, 3, 6, 10 }),
    record (34, "Major", { 0, 2, 4, 5, 7, 9, 11 }),
    record (35, "Minor", { 0, 2, 3, 5, 7, 8, 10 }),
    record (36, "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 }),
    record (37, "Melodic Minor", { 0, 2, 3, 5, 7, 9, 11 }),
    record (38, "Augmented", { 0, 2, 3, 5, 7, 9, 11 }),
    record (39, "Whole Tone", { 0, 2, 4, 6, 8, 10 }),
    record (40, "Tritone", { 0, 1, 4, 6, 7, 10 }),
    record (41, "Blues", { 0, 3, 5, 6, 7, 10 }),
    record (42, "Major Pentatonic", { 0, 2, 4, 7, 9 }),
    record (43, "Minor Pentatonic", { 0, 3, 5, 7, 10 }),
    record (44, "Dorian", { 0, 2, 3, 5, 7, 9, 10 }),
    record (45, "Phrygian", { 0, 1, 3, 5, 7, 8, 10 }),
    record (46, "Lydian", { 0, 2, 4, 6, 7, 9, 11 }),
    record (47, "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 }),
    record (48, "Locrian", { 0, 1, 3, 5, 6, 8, 10 }),
    record (49, "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }),
    record (50, "Dim Whole Half", { 0, 2, 3, 5, 6, 8, 9, 11 }),
    record (51, "Dim Half Whole", { 0, 1, 3, 4, 6, 7, 9, 10 }),
    record (52, "Dim Whole Tone", { 0, 1, 3, 4, 6, 8, 10 }),
    record (53, "Altered", { 0, 1, 3, 4, 6, 8, 10 }),
    record (54, "Half Diminished", { 0, 2, 3, 5, 6, 8, 10 }),
    record (55, "Major Locrian", { 0, 2, 4, 5, 6, 8, 10 }),
    record (56, "Lydian Dominant", { 0, 2, 4, 6, 7, 9, 10 }),
    record (57, "Lydian Augmented", { 0, 2, 4, 6, 8, 9, 11 }),
    record (58, "Phrygian Dominant", { 0, 1, 4, 5, 7, 8, 10 }),
    record (59, "Dorian b2", { 0, 1, 4, 5, 7, 8, 10 }),
    record (60, "Bebop Dominant", { 0, 2, 4, 5, 7, 9, 10, 11 }),
    record (61, "Bebop Major", { 0, 2, 4, 5, 7, 8, 9, 11 }),
    record (62, "Bebop Minor", { 0, 2, 3, 4, 5, 7, 9, 10 }),
    record (63, "Hungarian Minor", { 0, 2, 3, 6, 7, 8, 11 }),
    record (64, "Gypsy", { 0, 2, 3, 6, 7, 8, 10 }),
    record (65, "In", { 0, 1, 5, 7, 8 }),
    record (66, "Insen", { 0, 1, 5, 7, 10 }),
    record (67, "Iwato", { 0, 1, 5, 6, 10 }),
    record (68, "Hirajoshi", { 0, 2, 3, 7, 8 }),
    record (69, "Istrian", { 0, 1, 3, 4, 6, 7 }),
    record (70, "Persian", { 0, 1, 4, 5, 6, 8, 11 }),
    record (71, "Ukrainian Dorian", { 0, 2, 3, 6, 7, 9, 10 }),
    record (72, "Enigmatic", { 0, 1, 4, 6, 8, 10, 11 }),
    record (73, "User", { 0 })
};

//==============================================================================
const juce::String kChordBaseNames[9] ZEV_TABLE_INIT { "Maj", "minor", "sus2", "sus4", "aug", "dim", "5", "oct", "user" };
const juce::String kChordBaseShortNames[9] ZEV_TABLE_INIT { "Maj", "min", "sus2", "sus4", "aug", "dim", "5", "oct", "user" };
const juce::String kChordBaseLabels[9] ZEV_TABLE_INIT { "", "m", "sus2", "sus4", "aug", "dim", "5", "oct", "user" };

// Positions 4 and 5 share the text "null", so a search by text stops at 4; only the position tells
// them apart.
const juce::StringArray kChordExtensionNames ZEV_TABLE_INIT { "7", "Maj7", "add9", "6", "null", "null" };
const juce::StringArray kChordAlterationNames ZEV_TABLE_INIT {
    "b5", "b9", "9", "#9", "11", "add11", "add#11", "add13", "null", "null"
};
const juce::StringArray kChordSelectorIds ZEV_TABLE_INIT {
    "__Root", "__ChordType", "__ChordExtension", "__ChordAlteration", "__ChordBass"
};

//==============================================================================
int chordKindFromName (const juce::String& name) noexcept
{
    // indexOf is case-sensitive by default, which keeps "m7" (4) apart from "M7" (3).
    return kChordTypeNames.indexOf (name);
}

int chordIntervalMaskOfKind (int kind) noexcept
{
    if (kind < 0 || kind >= kChordKindCount)
        return 0;

    const auto& name = kChordTypeNames.getReference (kind);

    // Rows carry no kind number, so the name is the link. Each kind but "User" has a row; kind 8,
    // "5", gives 128.
    for (const auto& group : kChordTypeIntervals)
        for (const auto& [rowName, mask] : group)
            if (rowName == name)
                return mask;

    return 0;
}

int chordKindInGroup (int group, int intervalMask) noexcept
{
    if (group < 0 || group >= (int) std::size (kChordTypeIntervals))
        return -1;

    // No row stores bit 0, so a root left in the mask would make each row fail the test below.
    const int wanted = intervalMask & ~1;

    for (const auto& [name, mask] : kChordTypeIntervals[group])
    {
        // Skips a row that lacks a wanted tone; extra tones in the row are allowed. For 1040 (bits
        // 4 and 10) "Maj" fails for want of bit 10, and "7" (1168) fits although no fifth was
        // asked for.
        if ((wanted & ~mask) != 0)
            continue;

        // A row name that is no kind, such as "pow2", gives -1 and the search goes on.
        const int kind = chordKindFromName (name);

        if (kind >= 0)
            return kind;
    }

    return -1;
}

int chordKindFromIntervals (int intervalMask) noexcept
{
    // Group order decides ties between groups: 128 ends in group 0 as "5", though "Maj" in group 1
    // holds that tone too. A mask with no tones, or the root only, also gives "5", since nothing
    // is missing from its row.
    for (int group = 0; group < (int) std::size (kChordTypeIntervals); ++group)
    {
        const int kind = chordKindInGroup (group, intervalMask);

        if (kind >= 0)
            return kind;
    }

    return kChordKindUser;
}

juce::String chordDisplayName (int root, int kind, int bass)
{
    // A kind out of range adds no label, as StringArray's operator[] then yields an empty string.
    auto name = kNoteNames[root] + kChordTypeLabels[kind];

    // A negative bass means none is given; a bass equal to the root would repeat it, so it is left
    // out.
    if (bass >= 0 && bass != root)
        name << "/" << kNoteNames[bass];

    return name;
}

int impliedScaleStep (int kind, int degree) noexcept
{
    // The 0 returned here is also the proper answer for degree 0, so a caller cannot tell a bad
    // argument by it.
    if (kind < 0 || kind >= kChordKindCount || degree < 0 || degree >= 7)
        return 0;

    // For kind 34, degree 6, the sum is 11 - 2 = 9 semitones.
    return kMajorScaleSteps[(size_t) degree] + kScaleDegreeShifts[kind][degree];
}

std::array<juce::uint8, 12> scalePitchClasses (int index, int root) noexcept
{
    std::array<juce::uint8, 12> flags {};

    // The User record counts as out of range and gives twelve zero flags.
    if (index < 0 || index >= kChordScaleUser)
        return flags;

    // In C++ the remainder of a negative number is not positive, hence the second step: root -1
    // gives -1, then 11.
    const int r = ((root % 12) + 12) % 12;

    // Record 2 (0, 4, 7) at root 9 sets flags 9, 1 and 4, the last two wrapping past 11.
    for (int k = 0; k < 12; ++k)
        flags[(size_t) ((r + k) % 12)] = kChordScaleNames[index].pitchClasses[(size_t) k];

    return flags;
}

int detectScaleIndex (const std::array<juce::uint8, 12>& pitchClasses, int root) noexcept
{
    const int r = ((root % 12) + 12) % 12;
    std::array<juce::uint8, 12> relative {};

    // Undoes the rotation of scalePitchClasses: flags 9, 1 and 4 at root 9 become 0, 4 and 7. Any
    // nonzero flag becomes 1, because the records hold 0 or 1 and are compared by value.
    for (int k = 0; k < 12; ++k)
        relative[(size_t) k] = pitchClasses[(size_t) ((r + k) % 12)] != 0 ? 1 : 0;

    // Needs an exact match, not a subset. Each record has flag 0 set, so a set without its root
    // ends as User.
    for (int i = 0; i < kChordScaleUser; ++i)
        if (kChordScaleNames[i].pitchClasses == relative)
            return i;

    return kChordScaleUser;
}
