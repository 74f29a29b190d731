// Chords: voicings, names, recognition from notes and the selector's split of a chord kind.

#include "riffer/ZUNRiffer.h"

#include <gtest/gtest.h>

TEST (RiffChords, VoicingsAndNames)
{
    // A bass of -1 means none. Any other bass adds a slash and a note name but leaves the voicing
    // alone: "Am7" and "Am7/C" hold the same four notes. The root is voiced at 48 plus its number,
    // as 9 gives 57, unless the chord is moved down an octave.
    struct Case
    {
        int root, kind, bass;
        std::vector<int> notes;
        const char* name;
    };
    const Case cases[] = {
        { 0, 0, -1, { 48, 52, 55 }, "C" },
        { 9, 4, -1, { 57, 60, 64, 67 }, "Am7" },
        { 7, 0, 11, { 55, 59, 62 }, "G/B" },
        { 9, 4, 0, { 57, 60, 64, 67 }, "Am7/C" },
        { 4, 0, 7, { 52, 56, 59 }, "E/G" },
        { 11, 33, -1, { 47, 51, 54, 57, 68 }, "B7add13" },   // 59 63 66 69 80, an octave down
        { 2, 14, -1, { 50, 54, 57, 64 }, "Dadd9" },          // the ninth an octave up
        { 0, 9, -1, { 48 }, "Coct" },                         // the octave bit is not voiced
        { 2, 41, -1, {}, "DUser" },
        { 5, 99, -1, {}, "FUser" },                           // an unknown kind is the user kind
        { 0, 21, -1, { 48, 51, 55, 58, 65 }, "Cm7add11" },
    };
    for (const auto& c : cases)
    {
        RiffChord chord (c.root, c.kind);
        // The empty list supplies no notes, so a known kind is voiced from its table, while a user
        // kind has nothing to take and stays empty.
        chord.set (c.root, c.kind, c.bass, {});
        EXPECT_EQ (chord.notes, c.notes) << c.name;
        EXPECT_EQ (chord.getName(), c.name);
    }

    RiffChord user (2, 41);
    EXPECT_TRUE (user.notes.empty());
    user.set (2, 41, -1, { 50, 53 });
    // A new root with an empty list neither clears nor transposes the user's notes. Pitch classes
    // come from those notes: 53 is 5 modulo 12 and 50 is 2, so 4 is absent.
    user.set (3, 41, -1, {});
    EXPECT_EQ (user.notes, (std::vector<int> { 50, 53 })) << "a user chord keeps its notes";
    EXPECT_TRUE (user.hasPitchClass (5));
    EXPECT_FALSE (user.hasPitchClass (4));
}

TEST (RiffChords, RecognitionFromNotes)
{
    // The bass is the pitch class of the lowest note, not of the first: in { 67, 71, 62 } it is
    // 62, giving 2. When nothing matches, the kind is 41 and the root falls back to that bass. A
    // single note ends there too, although the same pitch class in two octaves counts as a power
    // chord.
    struct Case
    {
        std::vector<int> notes;
        int root, kind, bass;
    };
    const Case cases[] = {
        { { 60, 64, 67, 71 }, 0, 3, 0 },   // M7
        { { 64, 67, 72 }, 7, 17, 4 },      // only E and G are tried as roots: G "6add11" over E
        { { 52, 40 }, 4, 8, 4 },           // one pitch class: a power chord
        { { 60, 64 }, 0, 0, 0 },           // the first entry that holds {4}: Maj
        { { 57, 60, 64, 67 }, 9, 4, 9 },   // Am7
        { { 67, 71, 62 }, 7, 0, 2 },       // G over its lowest note
        { { 61 }, 1, 41, 1 },
        { { 60, 61, 62, 63 }, 0, 41, 0 },  // no chord holds a cluster
    };
    for (const auto& c : cases)
    {
        RiffChord chord;
        chord.setFromNotes (c.notes);
        EXPECT_EQ (chord.root, c.root) << testing::PrintToString (c.notes);
        EXPECT_EQ (chord.kind, c.kind) << testing::PrintToString (c.notes);
        EXPECT_EQ (chord.bass, c.bass) << testing::PrintToString (c.notes);
        // Recognition leaves the notes as played, neither sorted nor voiced anew.
        EXPECT_EQ (chord.notes, c.notes);
    }

    // An empty list changes nothing, so the chord is still root 5, kind 1.
    RiffChord unchanged (5, 1);
    unchanged.setFromNotes ({});
    EXPECT_EQ (unchanged.getName(), "Fm");
}

TEST (RiffChords, KindParts)
{
    // Extension 5 and alteration 9 add nothing: with base 0 they give plain kind 0. Parts that
    // form no known chord, such as 0, 4, 9, give the user kind 41.
    const struct { int base, extension, alteration, kind; } parts[] = {
        { 1, 0, 2, 19 }, { 0, 4, 9, 41 }, { 8, 5, 9, 41 }, { 0, 5, 9, 0 }, { 0, 3, 2, 40 }, { 5, 0, 9, 34 },
    };
    for (auto p : parts)
        EXPECT_EQ (chordKindFromParts (p.base, p.extension, p.alteration), p.kind) << p.base << " " << p.extension << " " << p.alteration;

    // Kind 41 is left out because many part combinations end in it; its one fixed split is checked
    // below.
    for (int kind = 0; kind < 41; ++kind)
    {
        const auto split = chordKindParts (kind);
        EXPECT_EQ (chordKindFromParts (split.base, split.extension, split.alteration), kind) << "kind " << kind << " round trip";
    }
    const auto user = chordKindParts (41);
    EXPECT_EQ (user.base, 8);
    EXPECT_EQ (user.extension, 5);
    EXPECT_EQ (user.alteration, 9);

    // These are bases, not kinds, and the numbers part ways after a while: "Coct" is base 7 but
    // kind 9, and 8 is the user base but the power chord as a kind.
    const std::pair<int, const char*> plain[] = { { 0, "C" }, { 1, "Cm" }, { 2, "Csus2" }, { 3, "Csus4" }, { 4, "Caug" },
                                                   { 5, "Cdim" }, { 6, "C5" }, { 7, "Coct" }, { 8, "CUser" } };
    for (auto [base, name] : plain)
    {
        ChordBlock block (base, 0, 0, 1920);
        EXPECT_EQ (block.chord.getName(), name) << "base " << base;
        EXPECT_EQ (block.getProperty (0), base) << "base " << base;
    }

    ZUNRiffer riffer;
    auto block = riffer.makeChordBlock (3, 7, { 0, 1920 });
    // The chord is replaced after the block is made, so the copy must carry the chord itself. The
    // block is also selected, to show that a copy does not inherit the selection.
    block->chord.setFromNotes ({ 55, 59, 62, 65 });
    block->selected = true;
    auto copy = block->clone (riffer);
    EXPECT_EQ (copy->chord.getName(), "G7");
    EXPECT_FALSE (copy->selected);
    EXPECT_EQ (copy->getProperty (6), 1920);
    EXPECT_EQ (copy->getProperty (7), -1);
    // The range is half open: tick 0 belongs to the block and 1920 does not, so a block starting
    // at 1920 would share no tick with it.
    EXPECT_TRUE (copy->contains (0));
    EXPECT_FALSE (copy->contains (1920));
}
