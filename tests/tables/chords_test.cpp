/*
 * Checks the chord and scale lookup tables, and the functions that read them, against expected
 * rows spelled out here. A row's position in kinds() or scales() is its kind or scale number, so
 * the tests index both sides with one counter. maskOf turns chord tones into the bit masks that
 * chord detection takes, and flagsOf turns scale pitches into the twelve flags that scale
 * detection takes. The same rows then serve to go back from notes to number. Moving or inserting a
 * row shifts the literal numbers used in the tests, such as 41 and 73 for the two "User" rows.
 */
#include "tables/ChordTables.h"
#include "tables/SharedVocabulary.h"
#include "tests/tables/TableExpect.h"

#include <algorithm>
#include <map>

using zev::test::entriesOf;
using zev::test::tableIs;

namespace
{
// One expected chord kind. The kind number is not stored; it is the row's position in kinds().
struct Kind
{
    // The lookup key: chordKindFromName must turn it back into the row's position, so names have
    // to be distinct.
    const char* name;
    // The text that follows the root in a displayed chord, empty for a plain major chord. It can
    // differ from the name: kind 21 is named "m11" but shows as "m7add11", while kind 32,
    // "m11real", shows as "m11".
    const char* label;
    std::vector<int> tones;     // semitones above the root
    // Semitones by which each of the seven scale degrees moves away from the major scale. For
    // "sus2" the third entry is -2, which takes the major third from 4 down to 2.
    std::array<int, 7> shifts;
};

// Built once, on the first call, and shared by the tests as a constant. Row order is the data
// being tested, so a new kind must go where the production tables put it.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> table {
        { "Maj", "", { 4, 7 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "min", "m", { 3, 7 }, { 0, 0, -1, 0, 0, -1, -1 } },
        { "7", "7", { 4, 7, 10 }, { 0, 0, 0, 0, 0, 0, -1 } },
        { "M7", "M7", { 4, 7, 11 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "m7", "m7", { 3, 7, 10 }, { 0, 0, -1, 0, 0, -1, -1 } },
        { "sus2", "sus2", { 2, 7 }, { 0, 0, -2, 0, 0, 0, 0 } },
        { "sus4", "sus4", { 5, 7 }, { 0, 0, 1, 0, 0, 0, 0 } },
        { "6", "6", { 4, 7, 9 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "5", "5", { 7 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "oct", "oct", { 12 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "aug", "aug", { 4, 8 }, { 0, 0, 0, 0, 1, 0, 0 } },
        { "dim", "dim", { 3, 6 }, { 0, 0, -1, 0, -1, 0, 0 } },
        { "madd11", "madd11", { 3, 5, 7 }, { 0, 0, -1, 0, 0, -1, -1 } },
        { "sus2add11", "sus2add11", { 2, 5, 7 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "add9", "add9", { 2, 4, 7 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "add9add11", "add9/11", { 2, 4, 5, 7 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "madd9add11", "madd9/11", { 2, 3, 5, 7 }, { 0, 0, -1, 0, 0, -1, -1 } },
        { "6add11", "6add11", { 4, 5, 7, 9 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "madd9", "madd9", { 2, 3, 7 }, { 0, 0, -1, 0, 0, -1, -1 } },
        { "m9", "m9", { 2, 3, 7, 10 }, { 0, 0, -1, 0, 0, -1, -1 } },
        { "add11", "add11", { 4, 5, 7 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "m11", "m7add11", { 3, 5, 7, 10 }, { 0, 0, -1, 0, 0, -1, -1 } },
        { "M9", "M9", { 2, 4, 7, 11 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "M7b5", "M7b5", { 4, 6, 11 }, { 0, 0, 0, 0, -1, 0, 0 } },
        { "M7add#11", "M7add#11", { 4, 6, 7, 11 }, { 0, 0, 0, 1, 0, 0, 0 } },
        { "M7add13", "M7add13", { 4, 7, 9, 11 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "7#9", "7#9", { 3, 4, 7, 10 }, { 0, 1, 0, 0, 0, 0, -1 } },
        { "7b5", "7b5", { 4, 6, 10 }, { 0, 0, 0, 0, -1, 0, -1 } },
        { "7b9", "7b9", { 1, 4, 7, 10 }, { 0, -1, 0, 0, 0, 0, -1 } },
        { "7sus2", "7sus2", { 2, 7, 10 }, { 0, 0, -2, 0, 0, 0, -1 } },
        { "7sus4", "7sus4", { 5, 7, 10 }, { 0, 0, 1, 0, 0, 0, -1 } },
        { "9", "9", { 2, 4, 7, 10 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "m11real", "m11", { 2, 3, 5, 7, 10 }, { 0, 0, -1, 0, 0, -1, -1 } },
        { "13", "7add13", { 4, 7, 9, 10 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "dim7", "dim7", { 3, 6, 9 }, { 0, 0, -1, 0, -1, 0, -2 } },
        { "m6", "m6", { 3, 7, 9 }, { 0, 0, -1, 0, 0, 0, 0 } },
        { "m7b5", "m7b5", { 3, 6, 10 }, { 0, 0, -1, 0, -1, -1, -1 } },
        { "mM7", "mM7", { 3, 7, 11 }, { 0, 0, -1, 0, 0, 0, 0 } },
        { "aug7", "aug7", { 4, 8, 10 }, { 0, 0, 0, 0, 1, 0, -1 } },
        { "7add11", "7add11", { 4, 5, 7, 10 }, { 0, 0, 0, 0, 0, 0, -1 } },
        { "6/9", "6/9", { 2, 4, 7, 9 }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "User", "User", {}, { 0, 0, 0, 0, 0, 0, 0 } }
    };
    return table;
}

// Sets bit t for each tone t, so { 4, 7 } gives 16 + 128 = 144. A repeated tone changes nothing
// and an empty list gives 0. Tones must be non-negative and small enough for an int shift; 12, the
// octave, is the largest used here.
int maskOf (const std::vector<int>& tones)
{
    int mask = 0;
    for (int t : tones)
        mask |= 1 << t;
    return mask;
}
}

TEST (ChordKinds, NamesLabelsAndDegreeShiftsByKind)
{
    // The sizes are asserted rather than expected, so a wrong one ends the test before the loop
    // indexes rows by number.
    ASSERT_EQ (kChordTypeNames.size(), 42);
    ASSERT_EQ (kChordTypeLabels.size(), 42);
    ASSERT_EQ ((int) kinds().size(), kChordKindCount);
    EXPECT_EQ (kChordKindUser, 41);

    for (int kind = 0; kind < 42; ++kind)
    {
        const auto& k = kinds()[(size_t) kind];
        SCOPED_TRACE (k.name);
        EXPECT_EQ (kChordTypeNames[kind], k.name);
        EXPECT_EQ (kChordTypeLabels[kind], k.label);
        EXPECT_EQ (chordKindFromName (k.name), kind);

        for (int d = 0; d < 7; ++d)
            EXPECT_EQ (kScaleDegreeShifts[kind][d], k.shifts[(size_t) d]) << "degree " << d + 1;
    }

    // "pow2" is a row of the interval table but not a kind, so it has no number. "maj" shows that
    // the lookup respects case, since "Maj" is kind 0.
    EXPECT_EQ (chordKindFromName ("pow2"), -1);
    EXPECT_EQ (chordKindFromName ("maj"), -1);
    // Positions just outside the table, on either side, must read as empty text.
    EXPECT_EQ (kChordTypeNames[42], "");
    EXPECT_EQ (kChordTypeLabels[-1], "");
}

TEST (ChordKinds, LabelsDifferFromNamesOnlyWhereShownOtherwise)
{
    std::vector<int> differing;
    for (int kind = 0; kind < 42; ++kind)
        if (kChordTypeNames[kind] != kChordTypeLabels[kind])
            differing.push_back (kind);

    // These are "Maj", "min", "add9add11", "madd9add11", "m11", "m11real" and "13". A kind whose
    // label is changed away from its name, or back to it, has to be added or removed here.
    EXPECT_EQ (differing, (std::vector<int> { 0, 1, 15, 16, 21, 32, 33 }));
}

// Order matters because detection accepts the first row that holds the notes. "m11" has to precede
// "m11real", for example: its tones 3, 5, 7 and 10 are all in the larger chord as well, which
// would otherwise be reported in its place.
TEST (ChordIntervals, GroupsInSearchOrder)
{
    const auto namesOf = [] (int group)
    {
        std::vector<juce::String> names;
        for (const auto& row : kChordTypeIntervals[group])
            names.push_back (row.first);
        return names;
    };

    EXPECT_TRUE (tableIs (namesOf (0), { "5", "pow2" }));
    EXPECT_TRUE (tableIs (namesOf (1), { "Maj", "min", "sus2", "sus4", "aug", "dim", "7", "M7", "m7", "oct" }));
    EXPECT_TRUE (tableIs (namesOf (2), { "6", "m6", "add9", "madd9", "7sus2", "7sus4", "aug7", "dim7", "7b5", "add11",
                                         "M7b5", "m7b5", "mM7", "madd11", "sus2add11", "M7add#11", "M7add13",
                                         "add9add11", "madd9add11", "6add11", "7b9", "7#9", "9", "M9", "m9", "m11",
                                         "7add11", "13", "6/9", "m11real" }));
    // 128 is bit 7 alone, the same mask as "5", so only the order of these two rows decides which
    // one a bare fifth finds.
    EXPECT_EQ (kChordTypeIntervals[0][1].second, 128);

    // Every kind but "User" has exactly one row; no mask uses bit 0.
    std::map<juce::String, int> rows;
    for (const auto& group : kChordTypeIntervals)
        for (const auto& [name, mask] : group)
        {
            ++rows[name];
            EXPECT_EQ (mask & 1, 0) << name;
        }

    // Indexing the map inserts a zero for an absent name, so a kind without a row fails as 0
    // against 1, and a duplicated row fails as 2.
    for (int kind = 0; kind < 41; ++kind)
        EXPECT_EQ (rows[kChordTypeNames[kind]], 1) << kChordTypeNames[kind];
    EXPECT_EQ (rows.count ("User"), 0u);
}

TEST (ChordIntervals, MasksHoldTheChordTones)
{
    // "User" is included: its tone list is empty, so its mask must be 0.
    for (int kind = 0; kind < 42; ++kind)
    {
        const auto& k = kinds()[(size_t) kind];
        EXPECT_EQ (chordIntervalMaskOfKind (kind), maskOf (k.tones)) << k.name;
    }

    // Literal values check the masks independently of maskOf. "5" and the rest aside, kind 9 is
    // the octave, 1 << 12 = 4096, and kind 32 is 4 + 8 + 32 + 128 + 1024 = 1196.
    EXPECT_EQ (chordIntervalMaskOfKind (0), 144);
    EXPECT_EQ (chordIntervalMaskOfKind (9), 4096);
    EXPECT_EQ (chordIntervalMaskOfKind (32), 1196);
    // A kind number outside the table gives an empty mask, the same result as "User".
    EXPECT_EQ (chordIntervalMaskOfKind (42), 0);
    EXPECT_EQ (chordIntervalMaskOfKind (-1), 0);
}

// Guards the row order as a whole: it fails if an earlier row holds all the tones of a later kind.
// "User" is left out because its empty mask is detected as "5", not as kind 41.
TEST (ChordDetection, EveryKindIsFoundFromItsOwnTones)
{
    for (int kind = 0; kind < 41; ++kind)
        EXPECT_EQ (chordKindFromIntervals (maskOf (kinds()[(size_t) kind].tones)), kind) << kinds()[(size_t) kind].name;
}

TEST (ChordDetection, SmallSetsTakeTheFirstRowThatHoldsThem)
{
    // A negative group means a search through the whole table; otherwise only that group is
    // searched. The two report failure differently: the full search falls back to 41, "User",
    // while the search of one group returns -1, also for group 3, which lies beyond the groups
    // listed above.
    const struct { std::vector<int> intervals; int group; int kind; } cases[] = {
        { { 7 }, -1, 8 },             // the fifth is "5", never "pow2"
        { {}, -1, 8 },                // the root alone
        { { 0, 7 }, -1, 8 },          // the root itself does not count
        { { 4, 7 }, -1, 0 },          // "Maj" before any extended row
        { { 4 }, -1, 0 },
        { { 3 }, -1, 1 },
        { { 1 }, -1, 28 },            // only "7b9" holds a minor second
        { { 1, 2 }, -1, 41 },         // nothing holds both
        { { 12 }, -1, 9 },
        { { 7 }, 0, 8 },
        { { 4, 7 }, 0, -1 },
        { { 4, 7, 9 }, 1, -1 },
        { { 4, 7, 9 }, 2, 7 },
        { { 4 }, 3, -1 },
        { { 4 }, -1, 0 }
    };

    for (const auto& c : cases)
    {
        const int mask = maskOf (c.intervals);
        // { 4, 7, 9 } has mask 16 + 128 + 512 = 656. Group 1 has no row with all three bits, so it
        // gives -1, while "6" in group 2 matches and gives 7.
        const int found = c.group < 0 ? chordKindFromIntervals (mask) : chordKindInGroup (c.group, mask);
        EXPECT_EQ (found, c.kind) << "mask " << mask << " group " << c.group;
    }
}

TEST (ChordNames, RootLabelAndBass)
{
    // Roots and basses count semitones from C. A bass of -1 means none, and a bass equal to the
    // root adds no slash: kind 4 on root 9 is "Am7" with bass 9 but "Am7/C" with bass 0.
    const struct { int root, kind, bass; const char* name; } cases[] = {
        { 0, 0, -1, "C" }, { 0, 0, 0, "C" }, { 9, 4, 0, "Am7/C" }, { 9, 4, 9, "Am7" }, { 7, 0, 11, "G/B" },
        { 4, 0, 7, "E/G" }, { 2, 41, 2, "DUser" }, { 11, 33, -1, "B7add13" }, { 0, 21, -1, "Cm7add11" },
        { 0, 32, -1, "Cm11" }, { 1, 1, -1, "C#m" }
    };

    for (const auto& c : cases)
        EXPECT_EQ (chordDisplayName (c.root, c.kind, c.bass), c.name);
}

TEST (ImpliedScales, DegreesAndChordTones)
{
    EXPECT_EQ (impliedScaleStep (5, 2), 2);     // sus2 turns the third into the second
    EXPECT_EQ (impliedScaleStep (6, 2), 5);     // sus4 into the fourth
    EXPECT_EQ (impliedScaleStep (34, 6), 9);    // dim7
    // Degrees run from 0 to 6, so 7 is one past the last and must give 0.
    EXPECT_EQ (impliedScaleStep (0, 7), 0);

    // These kinds have all-zero shift rows, so their implied scale is the plain major scale.
    for (int kind : { 9, 31, 33, 41 })
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ (impliedScaleStep (kind, d), kMajorScaleSteps[(size_t) d]) << kChordTypeNames[kind];

    // Equal rows move no note when a chord changes between them.
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ (kScaleDegreeShifts[0][d] - kScaleDegreeShifts[3][d], 0);

    // Every chord tone lies on the scale its kind implies, except the minor sevenths of "9" and
    // "13", whose rows are left on the major scale.
    for (int kind = 0; kind < 41; ++kind)
    {
        // Steps are reduced to pitch classes, as the tones are below, so the octave's 12 counts as
        // the root. For "7#9" the raised second gives 3 and the lowered seventh gives 10, which
        // puts its tones 3, 4, 7 and 10 on the scale.
        std::set<int> scale;
        for (int d = 0; d < 7; ++d)
            scale.insert (impliedScaleStep (kind, d) % 12);

        for (int tone : kinds()[(size_t) kind].tones)
        {
            const bool onScale = scale.count (tone % 12) != 0;
            // The comparison works both ways: the two exceptions must stay off the scale. Lowering
            // the seventh degree in the shift row of "9" or "13" would therefore fail here until
            // the exception is removed.
            EXPECT_EQ (onScale, ! ((kind == 31 || kind == 33) && tone == 10)) << kChordTypeNames[kind] << " tone " << tone;
        }
    }
}

//==============================================================================
namespace
{
// One expected scale record. Unlike Kind::tones, the pitches include the root as 0.
struct Scale
{
    const char* name;
    std::vector<int> pitches;
};

// Position is the scale index. Some rows repeat the pitches of an earlier one under another name,
// and since detection returns the earlier index, swapping such a pair changes the result.
const std::vector<Scale>& scales()
{
    static const std::vector<Scale> table {
        { "Root", { 0 } }, { "Power", { 0, 7 } }, { "M", { 0, 4, 7 } }, { "M6", { 0, 4, 7, 9 } },
        { "6 / 9", { 0, 2, 4, 7, 9 } }, { "6/9#11", { 0, 2, 4, 6, 7, 9 } }, { "sus2", { 0, 2, 7 } },
        { "sus4", { 0, 5, 7 } }, { "add9", { 0, 2, 4, 7 } }, { "aug", { 0, 4, 8 } }, { "dim", { 0, 3, 6 } },
        { "m", { 0, 3, 7 } }, { "m6", { 0, 3, 7, 9 } }, { "m7", { 0, 3, 7, 10 } }, { "m9", { 0, 2, 3, 7, 10 } },
        { "madd9", { 0, 2, 3, 7 } }, { "m11", { 0, 2, 3, 5, 7, 10 } }, { "mM7", { 0, 3, 7, 11 } },
        { "7", { 0, 4, 7, 10 } }, { "aug7", { 0, 4, 8, 10 } }, { "7b9", { 0, 1, 4, 7, 10 } },
        { "7#9", { 0, 3, 4, 7, 10 } }, { "7#5b9", { 0, 1, 4, 8, 10 } }, { "7#11", { 0, 2, 4, 6, 7, 10 } },
        { "9", { 0, 2, 4, 7, 10 } }, { "11", { 0, 2, 5, 7, 10 } }, { "13b9", { 0, 1, 4, 7, 9, 10 } },
        { "7sus4", { 0, 5, 7, 10 } }, { "M7", { 0, 4, 7, 11 } }, { "M9", { 0, 2, 4, 7, 11 } },
        { "M7#5", { 0, 4, 8, 11 } }, { "M7b5", { 0, 4, 6, 11 } }, { "dim7", { 0, 3, 6, 9 } },
        { "m7b5", { 0, 3, 6, 10 } },
        { "Major", { 0, 2, 4, 5, 7, 9, 11 } }, { "Minor", { 0, 2, 3, 5, 7, 8, 10 } },
        { "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 } }, { "Melodic Minor", { 0, 2, 3, 5, 7, 9, 11 } },
        { "Augmented", { 0, 2, 3, 5, 7, 9, 11 } }, { "Whole Tone", { 0, 2, 4, 6, 8, 10 } },
        { "Tritone", { 0, 1, 4, 6, 7, 10 } }, { "Blues", { 0, 3, 5, 6, 7, 10 } },
        { "Major Pentatonic", { 0, 2, 4, 7, 9 } }, { "Minor Pentatonic", { 0, 3, 5, 7, 10 } },
        { "Dorian", { 0, 2, 3, 5, 7, 9, 10 } }, { "Phrygian", { 0, 1, 3, 5, 7, 8, 10 } },
        { "Lydian", { 0, 2, 4, 6, 7, 9, 11 } }, { "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
        { "Locrian", { 0, 1, 3, 5, 6, 8, 10 } }, { "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "Dim Whole Half", { 0, 2, 3, 5, 6, 8, 9, 11 } }, { "Dim Half Whole", { 0, 1, 3, 4, 6, 7, 9, 10 } },
        { "Dim Whole Tone", { 0, 1, 3, 4, 6, 8, 10 } }, { "Altered", { 0, 1, 3, 4, 6, 8, 10 } },
        { "Half Diminished", { 0, 2, 3, 5, 6, 8, 10 } }, { "Major Locrian", { 0, 2, 4, 5, 6, 8, 10 } },
        { "Lydian Dominant", { 0, 2, 4, 6, 7, 9, 10 } }, { "Lydian Augmented", { 0, 2, 4, 6, 8, 9, 11 } },
        { "Phrygian Dominant", { 0, 1, 4, 5, 7, 8, 10 } }, { "Dorian b2", { 0, 1, 4, 5, 7, 8, 10 } },
        { "Bebop Dominant", { 0, 2, 4, 5, 7, 9, 10, 11 } }, { "Bebop Major", { 0, 2, 4, 5, 7, 8, 9, 11 } },
        { "Bebop Minor", { 0, 2, 3, 4, 5, 7, 9, 10 } }, { "Hungarian Minor", { 0, 2, 3, 6, 7, 8, 11 } },
        { "Gypsy", { 0, 2, 3, 6, 7, 8, 10 } }, { "In", { 0, 1, 5, 7, 8 } }, { "Insen", { 0, 1, 5, 7, 10 } },
        { "Iwato", { 0, 1, 5, 6, 10 } }, { "Hirajoshi", { 0, 2, 3, 7, 8 } }, { "Istrian", { 0, 1, 3, 4, 6, 7 } },
        { "Persian", { 0, 1, 4, 5, 6, 8, 11 } }, { "Ukrainian Dorian", { 0, 2, 3, 6, 7, 9, 10 } },
        { "Enigmatic", { 0, 1, 4, 6, 8, 10, 11 } }, { "User", { 0 } }
    };
    return table;
}

// Marks each pitch after moving it up by root and wrapping at 12: { 0, 4, 7 } on root 2 marks 2, 6
// and 9. The sum of pitch and root must not be negative, as it becomes an array index.
std::array<juce::uint8, 12> flagsOf (const std::vector<int>& pitches, int root = 0)
{
    // The braces zero the array; without them the unmarked entries would be indeterminate and the
    // comparisons meaningless.
    std::array<juce::uint8, 12> flags {};
    for (int p : pitches)
        flags[(size_t) ((p + root) % 12)] = 1;
    return flags;
}
}

TEST (ChordScaleTable, RecordsInOrder)
{
    ASSERT_EQ ((int) scales().size(), kChordScaleCount);
    EXPECT_EQ (kChordScaleUser, 73);

    for (int i = 0; i < 74; ++i)
    {
        SCOPED_TRACE (scales()[(size_t) i].name);
        // Each record also stores its own index, which has to agree with its position.
        EXPECT_EQ (kChordScaleNames[i].index, i);
        EXPECT_EQ (kChordScaleNames[i].name, scales()[(size_t) i].name);
        EXPECT_EQ (kChordScaleNames[i].pitchClasses, flagsOf (scales()[(size_t) i].pitches));
    }

    // Identical pairs stay as listed.
    for (auto [a, b] : { std::pair { 4, 42 }, { 37, 38 }, { 52, 53 }, { 58, 59 } })
        EXPECT_EQ (kChordScaleNames[a].pitchClasses, kChordScaleNames[b].pitchClasses) << a << " " << b;
}

// Scale detection needs an exact match, unlike chord detection, which accepts a row holding more
// notes. { 0, 1, 2 } lies within "Chromatic" and still comes back as 73, "User".
TEST (ChordScaleTable, RotationByRootAndDetectionRoundTrip)
{
    // Maps the later index of each identical pair to the earlier one, which is what detection
    // returns for both. A new scale that repeats an existing set needs an entry here.
    const std::map<int, int> earlierTwin { { 38, 37 }, { 42, 4 }, { 53, 52 }, { 59, 58 } };

    for (int index = 0; index < 73; ++index)
        for (int root = 0; root < 12; ++root)
        {
            const auto flags = scalePitchClasses (index, root);
            // Asserted because the detection check below uses these flags; a wrong rotation would
            // make its result misleading.
            ASSERT_EQ (flags, flagsOf (scales()[(size_t) index].pitches, root)) << index << " root " << root;

            const auto twin = earlierTwin.find (index);
            const int expected = twin != earlierTwin.end() ? twin->second : index;
            EXPECT_EQ (detectScaleIndex (flags, root), expected) << scales()[(size_t) index].name << " root " << root;
        }

    // C D E G A is "6 / 9", never "Major Pentatonic".
    EXPECT_EQ (detectScaleIndex (flagsOf ({ 0, 2, 4, 7, 9 }), 0), 4);
    // A set no record holds, and a set read from the wrong root, are the user's own.
    EXPECT_EQ (detectScaleIndex (flagsOf ({ 0, 1, 2 }), 0), 73);
    // The flags are 2, 6 and 9. Read from root 0 they match no record, but read from root 2 they
    // become 0, 4, 7 again, which is "M" at index 2.
    EXPECT_EQ (detectScaleIndex (flagsOf ({ 0, 4, 7 }, 2), 0), 73);
    EXPECT_EQ (detectScaleIndex (flagsOf ({ 0, 4, 7 }, 2), 2), 2);
    // "User" yields no pitches at any point of this call, although its record in the table marks
    // the root.
    EXPECT_EQ (scalePitchClasses (73, 5), (std::array<juce::uint8, 12> {}));
}

//==============================================================================
TEST (ChordPicker, BaseExtensionAlterationLists)
{
    // The three base lists run in parallel, so one position must mean the same base in each:
    // position 1 is "minor", "min" and "m". These positions are not kind numbers; "sus2" is 2 here
    // but kind 5.
    EXPECT_TRUE (tableIs (entriesOf (kChordBaseNames), { "Maj", "minor", "sus2", "sus4", "aug", "dim", "5", "oct", "user" }));
    EXPECT_TRUE (tableIs (entriesOf (kChordBaseShortNames), { "Maj", "min", "sus2", "sus4", "aug", "dim", "5", "oct", "user" }));
    EXPECT_TRUE (tableIs (entriesOf (kChordBaseLabels), { "", "m", "sus2", "sus4", "aug", "dim", "5", "oct", "user" }));
    EXPECT_TRUE (tableIs (entriesOf (kChordExtensionNames), { "7", "Maj7", "add9", "6", "null", "null" }));
    EXPECT_TRUE (tableIs (entriesOf (kChordAlterationNames),
                          { "b5", "b9", "9", "#9", "11", "add11", "add#11", "add13", "null", "null" }));
    EXPECT_TRUE (tableIs (entriesOf (kChordSelectorIds),
                          { "__Root", "__ChordType", "__ChordExtension", "__ChordAlteration", "__ChordBass" }));

    // A stored "null" is found at the first of its two positions, which readers treat as "none".
    EXPECT_EQ (kChordExtensionNames.indexOf ("null"), 4);
    // indexOf returns the first match, so the second "null", at 9, is not reported.
    EXPECT_EQ (kChordAlterationNames.indexOf ("null"), 8);
    // The list has six entries, so 6 is just past its end and must read as empty text.
    EXPECT_EQ (kChordExtensionNames[6], "");
}
