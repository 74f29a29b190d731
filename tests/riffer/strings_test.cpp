// Where a note of a given pitch is played: string and fret choice, the instrument's fret range, and the
// notes made for piano-roll rows.

#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"

#include <gtest/gtest.h>

namespace
{
// A note already on the riff when a string is chosen. Articulation defaults to 0, so a case names
// it only when it matters, as the harmonic one does with 2.
struct Placed
{
    int string, fret, begin, end;
    int articulation = 0;
};
} // namespace

TEST (RiffStrings, ChooseStringAndFret)
{
    struct Case
    {
        const char* what;
        std::vector<Placed> notes;
        int pitch, tick;
        int string, fret;
    };
    // The open strings are 40, 45, 50 and 55. Pitches under 40 give a negative fret on string 0:
    // 38 is fret -2. Pitch 74 would need frets 34, 29 and 24 on the lower strings, past the limit
    // of 22, so it goes to string 3 at 74 - 55 = 19. With fret 2 as the last note played, 48 takes
    // fret 3 on string 1 rather than fret 8 on string 0.
    const Case cases[] = {
        { "below the range", {}, 38, 0, 0, -2 },
        { "below the range, whatever is played", { { 2, 5, 0, 1920 } }, 39, 960, 0, -1 },
        { "an open string on an empty riff", {}, 45, 0, 1, 0 },
        { "an empty riff takes the first string that reaches", {}, 47, 0, 0, 7 },
        { "an empty riff, too high for the low strings", {}, 74, 0, 3, 19 },
        { "continuing a line between a note and the open string", { { 0, 3, 0, 480 } }, 42, 960, 0, 2 },
        { "continuing a line between two notes", { { 1, 2, 0, 480 }, { 1, 7, 1920, 2400 } }, 49, 960, 1, 4 },
        { "closest fret to the last note played", { { 2, 2, 0, 1920 } }, 48, 960, 1, 3 },
        { "an empty measure starts again on the first string", { { 2, 2, 0, 480 } }, 48, 1920, 0, 8 },
        { "a natural harmonic is no neighbour", { { 1, 12, 0, 480, 2 } }, 50, 960, 2, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZUNRiffer riffer;
        auto& content = riffer.getContent();
        for (const auto& p : c.notes)
        {
            auto n = riffer.makeToneNote (p.begin, 80, p.string, p.fret);
            n->end = p.end;
            n->articulation = p.articulation;
            ASSERT_TRUE (content.addNote (n));
        }
        // The last argument is a note to leave out of the search for neighbours; null leaves none
        // out.
        EXPECT_EQ (content.chooseStringAndFret (riffer, c.pitch, c.tick, nullptr), std::make_pair (c.string, c.fret));
    }
}

TEST (RiffStrings, TheMovedNoteIsNoNeighbourOfItself)
{
    ZUNRiffer riffer;
    auto& content = riffer.getContent();
    auto moved = riffer.makeToneNote (0, 80, 2, 2);   // 52 on string 2
    moved->end = 1920;
    content.addNote (moved);
    // Pitch 51 can be fret 11, 6 or 1 on strings 0, 1 and 2. Beside fret 2 the nearest is 1; with
    // the moved note left out, string 0 wins with 11.
    EXPECT_EQ (content.chooseStringAndFret (riffer, 51, 0, nullptr), std::make_pair (2, 1)) << "closest to its fret 2";
    EXPECT_EQ (content.chooseStringAndFret (riffer, 51, 0, moved), std::make_pair (0, 11)) << "no neighbour left: the first string that reaches";
}

TEST (RiffStrings, StringOrderAndTuningSteerTheChoice)
{
    ZUNRiffer riffer;
    riffer.stringOrder = { 2, 3, 1, 0 };
    auto& content = riffer.getContent();
    // String 2 comes first in the order and could play 55 at fret 5, yet the open string 3 is
    // preferred. No string has 57 open, so there the order decides: 50 + 7 on string 2.
    EXPECT_EQ (content.chooseStringAndFret (riffer, 55, 0, nullptr), std::make_pair (3, 0)) << "an open string first";
    EXPECT_EQ (content.chooseStringAndFret (riffer, 57, 0, nullptr), std::make_pair (2, 7));
    EXPECT_EQ (content.chooseStringAndFret (riffer, 47, 0, nullptr), std::make_pair (0, 7)) << "below string 2's open note";

    riffer.stringOrder = { 0, 1, 2, 3 };
    // Retuning takes effect at once: 38 is now the open string and 37 lies one fret below it.
    riffer.setOpenStringPitch (0, 38);
    EXPECT_EQ (content.chooseStringAndFret (riffer, 38, 0, nullptr), std::make_pair (0, 0));
    EXPECT_EQ (content.chooseStringAndFret (riffer, 37, 0, nullptr), std::make_pair (0, -1));
}

TEST (RiffStrings, TheInstrumentsFretRange)
{
    ZUNRiffer riffer;
    // Frets below the open string exist on string 0 only, down to -2. Plain notes stop at fret 22,
    // while harmonics on string 2 run from 2 to 36. A string index of 5 is accepted with the plain
    // limit.
    const struct { int string, fret; bool harmonic, allowed; } cases[] = {
        { 1, -1, false, false }, { 0, -2, false, true }, { 0, -3, false, false }, { 3, 22, false, true },
        { 3, 23, false, false }, { 2, 1, true, false }, { 2, 2, true, true }, { 2, 36, true, true },
        { 2, 37, true, false }, { 1, 22, false, true }, { 1, 23, false, false }, { 5, 22, false, true },
    };
    for (auto c : cases)
        EXPECT_EQ (riffer.isFretAllowed (c.string, c.fret, c.harmonic), c.allowed) << c.string << " " << c.fret << " " << c.harmonic;
    EXPECT_EQ (riffer.getMaxFret (5, false), 22);
    EXPECT_EQ (riffer.getMaxFret (0, true), 40);

    // Tuned two semitones higher, string 3 loses two frets: 57 + 20 = 77 is the same top pitch as
    // 55 + 22.
    riffer.setOpenStringPitch (3, 57);
    EXPECT_TRUE (riffer.isFretAllowed (3, 20, false));
    EXPECT_FALSE (riffer.isFretAllowed (3, 21, false));
    EXPECT_EQ (riffer.naturalHarmonicNote (4, 5), 52);
    EXPECT_EQ (riffer.naturalHarmonicNote (1, 7), 52);
    EXPECT_EQ (riffer.naturalHarmonicNote (1, 2), 33);
}

TEST (RiffStrings, NotesForPianoRollRows)
{
    ZUNRiffer riffer;
    auto& content = riffer.getContent();
    // Row 40 makes a legato note and row 41 an FX note. The tone rows count up from MIDI 38, so
    // row 9 is 38 + 9 = 47, played on string 0 at fret 7.
    auto legato = content.makeNoteForPitchIndex (riffer, 480, 90, 40);
    EXPECT_EQ (legato->kind, 2);
    EXPECT_EQ (legato->getProperty (7), 0);
    EXPECT_EQ (legato->end - legato->begin, 1);

    auto fx = content.makeNoteForPitchIndex (riffer, 480, 90, 41);
    EXPECT_EQ (fx->kind, 1);
    EXPECT_EQ (fx->getProperty (6), 8) << "Slap Left";

    auto tone = content.makeNoteForPitchIndex (riffer, 960, 90, 9);   // MIDI 47
    EXPECT_EQ (tone->string, 0);
    EXPECT_EQ (tone->getProperty (8), 7);
    EXPECT_EQ (tone->begin, 960);
    EXPECT_EQ (tone->velocity, 90);

    // Rows past the FX row and below zero give null, so a caller has to check the result before
    // using it.
    EXPECT_EQ (content.makeNoteForPitchIndex (riffer, 0, 90, 42), nullptr);
    EXPECT_EQ (content.makeNoteForPitchIndex (riffer, 0, 90, -1), nullptr);

    // A tuning no string can play a pitch on gives no note rather than one without a string.
    for (int s = 0; s < 3; ++s)
        riffer.setOpenStringPitch (s, 28);
    riffer.setOpenStringPitch (3, 70);
    EXPECT_EQ (content.makeNoteForPitchIndex (riffer, 0, 90, 30), nullptr);   // MIDI 68: above fret 22 of 28, below 70
    EXPECT_TRUE (checkRiffInvariants (content).isEmpty());
}
