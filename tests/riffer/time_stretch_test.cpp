// Time-stretch by the MIDI tools' factors: notes, points and chord blocks scale together, and a stretch that
// would carry anything past the 256th measure is refused whole instead of writing notes the riff cannot hold.

#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"
#include "tables/RiffEditTables.h"

#include <gtest/gtest.h>

// Each factor gets a fresh riffer, so none works on what an earlier factor left behind.
TEST (RiffTimeStretch, EveryFactorScalesNotesPointsAndChordsAndUndoes)
{
    for (const auto& ratio : kTimeStretchRatios)
    {
        ZUNRiffer riffer;
        riffer.setGeneratorHeld (true);
        auto& edits = riffer.getEditController();
        edits.beginTransaction ("Add", true);
        auto a = edits.addNewToneNote (0, 5, 960);
        edits.setNoteEnd (a, 1920);
        auto b = edits.addNewToneNote (2, 3, 7680);
        edits.setNoteEnd (b, 8160);
        edits.addCCPoint (2, riffer.makeControlPoint (2, 3840, 64.0f, 0));
        auto block = riffer.makeChordBlock (0, 7, { 0, 7680 });
        edits.addChordBlock (block);

        // The expected tick is cut towards zero, not rounded: 4/3 takes 960 to 1280 and 8160 to
        // 10880.
        auto scaled = [&] (int t) { return (int) ((float) (ratio.numerator * t) / (float) ratio.denominator); };
        ASSERT_TRUE (edits.timeStretchFits (ratio.numerator, ratio.denominator));
        // A transaction of its own keeps the stretch apart from "Add", so the single undo below
        // takes back the scaling and leaves the notes in the riff.
        edits.beginTransaction ("Time-Stretch", true);
        const auto range = edits.timeStretch (ratio.numerator, ratio.denominator);
        EXPECT_EQ (a->begin, scaled (960)) << ratio.numerator << "/" << ratio.denominator;
        EXPECT_EQ (a->end, scaled (1920));
        EXPECT_EQ (b->begin, scaled (7680));
        EXPECT_EQ (b->end, scaled (8160));
        EXPECT_EQ (riffer.getContent().getControllerLane (2)->getPoints().front()->tick, scaled (3840));
        EXPECT_EQ (block->end, scaled (7680));
        // The range returned covers both the old and the new extent: at 1/2 the last note's end
        // falls from 8160 to 4080 and the range still ends at 8160, while at 2/1 it ends at 16320.
        EXPECT_EQ (range.end, std::max (8160, scaled (8160)));
        EXPECT_EQ (checkRiffInvariants (riffer.getContent()).joinIntoString ("\n"), "");

        edits.undo();
        EXPECT_EQ (a->begin, 960);
        EXPECT_EQ (b->end, 8160);
        EXPECT_EQ (block->end, 7680);
    }
}

TEST (RiffTimeStretch, AStretchPastTheLastMeasureIsRefusedWhole)
{
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    auto& edits = riffer.getEditController();
    riffer.resizeMeasures (kRiffMaxMeasures);
    const int T = riffer.getTicksPerMeasure();
    // The highest tick a note or block may end on, inclusive: 256 measures of 1920 ticks make
    // 491520.
    const int last = kRiffMaxMeasures * T;

    struct Case
    {
        const char* what;
        // A pointTick or chordEnd of -1 leaves that item out; the note is there in every case.
        int noteEnd, pointTick, chordEnd, numerator, denominator;
        bool fits;
    };
    // Doubling 245760 lands exactly on 491520 and fits, while one tick more gives 491522. The
    // point at 246240 would go to 492480 though its note stays well inside, and a chord end of
    // 368644 times 4/3 gives 491525.
    const Case cases[] = {
        { "a note ending at half the riff doubles to its end", last / 2, -1, -1, 2, 1, true },
        { "one tick more does not", last / 2 + 1, -1, -1, 2, 1, false },
        { "3/2 of two thirds fits", last / 3 * 2, -1, -1, 3, 2, true },
        { "a controller point carried past", 960, last / 2 + 480, -1, 2, 1, false },
        { "a chord block carried past", 960, -1, last / 4 * 3, 4, 3, true },
        { "a chord block carried past", 960, -1, last / 4 * 3 + 4, 4, 3, false },
        { "shrinking always fits", last, -1, -1, 1, 2, true },
    };
    for (const auto& c : cases)
    {
        edits.beginTransaction ("New Riff", true);
        edits.clearRiff();
        edits.beginTransaction ("Add", true);
        auto note = edits.addNewToneNote (1, 4, 0);
        edits.setNoteEnd (note, c.noteEnd);
        if (c.pointTick >= 0)
            edits.addCCPoint (2, riffer.makeControlPoint (2, c.pointTick, 30.0f, 0));
        if (c.chordEnd >= 0)
            edits.addChordBlock (riffer.makeChordBlock (0, 2, { 0, c.chordEnd }));

        // Counted before the "Time-Stretch" transaction is begun, so a refused stretch may not
        // leave even an empty entry behind.
        const int entries = edits.getNumTransactions();
        EXPECT_EQ (edits.timeStretchFits (c.numerator, c.denominator), c.fits) << c.what;
        edits.beginTransaction ("Time-Stretch", true);
        const auto range = edits.timeStretch (c.numerator, c.denominator);
        if (c.fits)
            EXPECT_FALSE (range.isEmpty()) << c.what;
        else
        {
            EXPECT_TRUE (range.isEmpty()) << c.what;
            EXPECT_EQ (note->end, c.noteEnd) << c.what << ": nothing moved";
            EXPECT_EQ (edits.getNumTransactions(), entries) << c.what << ": no history entry";
        }
        for (const auto& n : riffer.getContent().collectNotesFromLanes (true, false, false))
            EXPECT_LE (n->end, last) << c.what;
    }
}
