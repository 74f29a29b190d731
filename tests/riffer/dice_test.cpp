// The dice: for fixed seeds over every style, several scales, roots and metres, a roll keeps its notes in the
// scale, on the grid inside the measure (also in metres longer than the tables and in 6/8 on a triplet grid),
// one note a step, playable on the four strings in one hand position, with the root first; the note counts,
// the velocity spread, seeding, and writing a roll as one history entry that replaces the measure.

#include "riffer/RiffDice.h"
#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <tuple>

namespace
{
struct Metre
{
    int numerator, denominator;
    bool triplet;
};

/** A quantize index whose grid is a triplet value, or one that is not. */
int quantizeIndexFor (bool triplet)
{
    // Takes the first of 32 indices whose grid is of the wanted kind; indices with a grid of zero
    // ticks are passed over, as they give no step length.
    for (int i = 0; i < 32; ++i)
        if (quantizeGridFromIndex (i).triplet == triplet && quantizeGridFromIndex (i).ticks > 0)
            return i;
    return 4;
}

struct DiceRig
{
    ZUNRiffer riffer;

    DiceRig (Metre m, int scaleIndex, int root)
    {
        // Held so that raised dirty flags stay up until a test reads them, as the test of writing
        // a roll does.
        riffer.setGeneratorHeld (true);
        riffer.setTimeSignature (m.numerator, m.denominator);
        riffer.setQuantize (quantizeIndexFor (m.triplet));
        setScale (scaleIndex, root);
    }

    // The scale index and the root are both set before update, so the flags that problems() reads
    // belong to the new pair and not to a mix of old and new.
    void setScale (int scaleIndex, int root)
    {
        riffer.generatorScale.setScaleIndex (scaleIndex);
        riffer.generatorScale.setRoot (root);
        riffer.generatorScale.update (false);
    }

    RiffDiceRoll roll (int seed, RiffDiceChoice choice, int cursor = 0)
    {
        // A new generator from the seed on each call, so a roll depends on its arguments and the
        // riff's settings, not on rolls made earlier. Planning writes nothing to the riff;
        // applyRiffDice does that.
        RiffDiceRandom random ((std::uint32_t) seed);
        return planRiffDice (riffer, choice, cursor, random);
    }
};

// Covers string, fret, velocity and ticks of each note, so the text serves both as failure output
// and as a key: two rolls count as equal when their texts are.
std::string describe (const RiffDiceRoll& roll)
{
    std::ostringstream out;
    for (const auto& n : roll.notes)
        out << "[s" << n.string << " f" << n.fret << " v" << n.velocity << " " << n.begin << "-" << n.end << "]";
    return out.str();
}

/** What every roll must hold; an empty text when it does. */
std::string problems (const ZUNRiffer& riffer, const RiffDiceRoll& roll, int root)
{
    // Problems are collected and not asserted one by one, so a failing combination is reported
    // once with all that is wrong with it.
    std::ostringstream out;
    const int T = riffer.getTicksPerMeasure();
    const int M = roll.measure * T;
    std::set<int> starts;
    const auto& flags = riffer.generatorScale.getFlags();
    if (roll.notes.empty())
        out << "no note; ";
    for (size_t i = 0; i < roll.notes.size(); ++i)
    {
        const auto& n = roll.notes[i];
        // The pitch is worked out again from string and fret, so the checks hold for what the
        // string would really sound.
        const int pitch = riffer.getOpenStringNote (n.string) + n.fret;
        // The flags are indexed by absolute pitch class, 0 for C, and not by the distance from the
        // root.
        if (flags[(size_t) (pitch % 12)] == 0)
            out << "pitch " << pitch << " outside the scale; ";
        // An end equal to the next measure's first tick is still inside.
        if (n.begin < M || n.end > M + T || n.end <= n.begin)
            out << "ticks " << n.begin << "-" << n.end << " outside measure " << M << ".." << M + T << "; ";
        // The grid is counted from the start of the measure, not from tick 0 of the riff.
        if ((n.begin - M) % roll.stepTicks != 0 || (n.end - M) % roll.stepTicks != 0)
            out << "off the grid " << n.begin << "; ";
        if (n.startStep >= kRiffDiceMaxSteps || n.endStep > roll.steps)
            out << "steps " << n.startStep << "-" << n.endStep << " past the tables; ";
        // A set's insert reports false for a value it already holds, which reveals a second note
        // at the same tick.
        if (! starts.insert (n.begin).second)
            out << "two notes start at " << n.begin << "; ";
        if (n.string < 0 || n.string > 3 || ! riffer.isFretAllowed (n.string, n.fret, false))
            out << "unplayable string " << n.string << " fret " << n.fret << "; ";
        // Tests the first note of the list, so the plan must also put the root at the front, not
        // just somewhere on the first step.
        if (i == 0 && (n.begin != M || pitch % 12 != root))
            out << "the first note is not the root on the first step; ";
    }
    // No two notes overlap: each note ends at or before the next start.
    std::vector<std::pair<int, int>> spans;
    // Sorted copies, so the check does not rely on the order of the roll. After sorting by start,
    // comparing neighbours is enough: a note that reaches a later one also overlaps the one right
    // after it.
    for (const auto& n : roll.notes)
        spans.push_back ({ n.begin, n.end });
    std::sort (spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i - 1].second > spans[i].first)
            out << "notes overlap at " << spans[i].first << "; ";
    return out.str();
}
} // namespace

TEST (RiffDice, EveryRollKeepsItsNotesInTheScaleInTheMeasureAndPlayable)
{
    const Metre metres[] = {
        { 4, 4, false }, { 3, 4, false }, { 2, 4, false }, { 5, 4, false }, { 7, 8, false }, { 8, 8, true },
        { 6, 8, false }, { 6, 8, true }, { 6, 4, false }, { 4, 4, true }, { 3, 4, true },
        // Longer than the tables' 32 steps.
        { 12, 4, false }, { 9, 8, false }, { 16, 4, true }, { 11, 8, true }, { 1, 4, false }, { 4, 16, false },
    };
    const int scales[] = { 34, 35, 41, 43, 39, 49, 65 };
    const int roots[] = { 0, 2, 4, 6, 9, 11 };
    const int seeds[] = { 1, 7, 12345 };
    for (const auto& m : metres)
    {
        DiceRig rig (m, 34, 0);
        ASSERT_EQ (rig.riffer.getNumerator(), m.numerator);
        // Also catches the fallback index 4 of quantizeIndexFor, should no grid of the wanted kind
        // be found.
        ASSERT_EQ (rig.riffer.isQuantizeTriplet(), m.triplet);
        for (int scale : scales)
            for (int root : roots)
            {
                rig.setScale (scale, root);
                for (int style = 0; style < 5; ++style)
                    for (int seed : seeds)
                        for (int id : { 16, 17, 5 })
                        {
                            // The choice holds the density id, the style, the velocity spread and
                            // the root. The cursor stands 5 ticks into the measure with index 3,
                            // so the roll has to round down to that measure's start.
                            const auto roll = rig.roll (seed, { id, style, 20, root }, 3 * rig.riffer.getTicksPerMeasure() + 5);
                            EXPECT_EQ (roll.measure, 3);
                            EXPECT_EQ (problems (rig.riffer, roll, root), "")
                                << m.numerator << "/" << m.denominator << (m.triplet ? "T" : "") << " scale " << scale
                                << " root " << root << " style " << style << " seed " << seed << " id " << id << ": "
                                << describe (roll);
                        }
            }
    }
}

TEST (RiffDice, EveryScaleOfTheTableGivesPlayableLinesInItsScale)
{
    for (const Metre m : { Metre { 4, 4, false }, Metre { 6, 8, true }, Metre { 12, 4, false } })
    {
        DiceRig rig (m, 0, 0);
        for (int scale = 0; scale < 74; ++scale)
            for (int root : { 1, 7 })
            {
                rig.setScale (scale, root);
                // The user scale's notes are free to choose, so its root may be switched off.
                // Since a roll must begin on the root, the flag is set after the scale has been
                // selected and updated.
                if (scale == RiffScale::kUserScale)
                    rig.riffer.generatorScale.setFlag (root, true);
                for (int style = 0; style < 5; ++style)
                    for (int seed : { 3, 4 })
                        for (int id : { 16, 17, 8 })
                        {
                            const auto roll = rig.roll (seed, { id, style, 10, root });
                            EXPECT_EQ (problems (rig.riffer, roll, root), "")
                                << m.numerator << "/" << m.denominator << " scale " << scale << " root " << root << " style "
                                << style << " seed " << seed << ": " << describe (roll);
                        }
            }
    }
}

TEST (RiffDice, TheSameSeedRepeatsARollAndTheClockSeedsDiffer)
{
    DiceRig rig ({ 4, 4, false }, 34, 9);
    const RiffDiceChoice choice { 17, 2, 30, 9 };
    EXPECT_EQ (describe (rig.roll (99, choice)), describe (rig.roll (99, choice)));

    std::set<std::string> rolls;
    for (int seed = 1; seed <= 8; ++seed)
        rolls.insert (describe (rig.roll (seed, choice)));
    // Asks for more than 4 different lines out of 8, which leaves room for some seeds to meet on
    // the same one.
    EXPECT_GT (rolls.size(), 4u) << "different seeds give different lines";

    auto a = RiffDiceRandom::fromClock();
    // Gives the clock time to move on, so that the two seeds are not read at the same instant.
    juce::Thread::sleep (2);
    auto b = RiffDiceRandom::fromClock();
    EXPECT_NE (a.next(), b.next()) << "two sessions do not start from the same numbers";
}

TEST (RiffDice, NoteCountsFollowTheChosenDensity)
{
    DiceRig rig ({ 4, 4, false }, 49, 0); // chromatic: no pitch is refused
    for (int seed : { 1, 2, 3 })
    {
        // Ids up to 16 stand for sixteenths of the measure's steps: id 4 fills 4 of 16 and id 1 a
        // single one. The chromatic scale matters here, since a refused pitch would make the count
        // smaller.
        EXPECT_EQ (rig.roll (seed, { 4, 0, 0, 0 }).notes.size(), 4u) << "4 x 0.0625 x 16 steps";
        EXPECT_EQ (rig.roll (seed, { 1, 0, 0, 0 }).notes.size(), 1u);

        // Blues fills every weighted step and leaves 1, 2, 5, 9, 10, 13 and 14 empty.
        const auto full = rig.roll (seed, { 16, 1, 0, 0 });
        std::set<int> steps;
        for (const auto& n : full.notes)
            steps.insert (n.startStep);
        EXPECT_EQ (steps, (std::set<int> { 0, 3, 4, 6, 7, 8, 11, 12, 15 }));

        // Id 17 leaves the count to chance, so only its limits can be checked: at least one note
        // and at most one per step.
        const auto random = rig.roll (seed, { 17, 0, 0, 0 });
        EXPECT_GE (random.notes.size(), 1u);
        EXPECT_LE (random.notes.size(), 16u);
    }

    // A 12/4 measure has 48 steps: the tables' 32 are filled, on the measure's own grid.
    DiceRig wide ({ 12, 4, false }, 49, 0);
    const auto roll = wide.roll (5, { 16, 4, 0, 0 });
    EXPECT_EQ (roll.steps, 48);
    EXPECT_EQ (roll.usableSteps, 32);
    // The step length comes from the whole measure, 5760 / 48 = 120 ticks, and not from the 32
    // usable steps, which would give 180 and leave the grid.
    EXPECT_EQ (roll.stepTicks, wide.riffer.getTicksPerMeasure() / 48);
    EXPECT_EQ (roll.notes.size(), 16u) << "every weighted step of the 4/4 row within the first 32";
}

TEST (RiffDice, HandPositionAndSixEightStarts)
{
    // Root A on the standard tuning: the lowest string from fret 5, each note on the highest string that
    // reaches it from there.
    {
        DiceRig rig ({ 4, 4, false }, 34, 9);
        for (int seed = 1; seed <= 20; ++seed)
            for (const auto& n : rig.roll (seed, { 16, 0, 0, 9 }).notes)
            {
                // The root A is pitch 45, fret 5 on the lowest string open at 40, and the hand
                // stays at that fret or above.
                EXPECT_GE (n.fret, 5);
                const int pitch = rig.riffer.getOpenStringNote (n.string) + n.fret;
                if (n.string < 3)
                {
                    // With the hand at fret 5, the next string reaches all pitches from its open
                    // note plus 5. Pitch 50 must therefore be fret 5 on string 1 and not fret 10
                    // on string 0, which keeps string 0 to frets 5..9.
                    EXPECT_LT (pitch, rig.riffer.getOpenStringNote (n.string + 1) + 5) << "a higher string reaches it";
                }
            }
    }
    // Root C: the hand moves to the second string (fret 3) and the line may go down to the G below.
    {
        DiceRig rig ({ 4, 4, false }, 49, 0);
        // Starts at the highest MIDI note, so the first real pitch replaces it.
        int lowest = 127;
        for (int seed = 1; seed <= 40; ++seed)
        {
            const auto roll = rig.roll (seed, { 16, 2, 0, 0 });
            ASSERT_FALSE (roll.notes.empty());
            EXPECT_EQ (roll.notes[0].string, 1);
            EXPECT_EQ (roll.notes[0].fret, 3);
            for (const auto& n : roll.notes)
                lowest = std::min (lowest, rig.riffer.getOpenStringNote (n.string) + n.fret);
        }
        const int rootNote = rig.riffer.getOpenStringNote (1) + 3;
        // C is 45 + 3 = 48 and the lowest pitch 43, the G at fret 3 of string 0. An exact match
        // asks for two things: no roll goes lower, and at least one of the 40 seeds gets that far.
        EXPECT_EQ (lowest, rootNote - 5);
    }
    // 6/8: starts on even steps only, also on a triplet grid, where they stay inside the 18 steps.
    for (bool triplet : { false, true })
    {
        DiceRig rig ({ 6, 8, triplet }, 49, 4);
        for (int seed = 1; seed <= 20; ++seed)
        {
            // The remainder walks through the five styles, four seeds for each.
            const auto roll = rig.roll (seed, { 16, seed % 5, 0, 4 });
            // A 6/8 measure has 1440 ticks: 24 steps of 60, or 18 of 80 on a triplet grid.
            EXPECT_EQ (roll.steps, triplet ? 18 : 24);
            for (const auto& n : roll.notes)
            {
                EXPECT_EQ (n.startStep % 2, 0);
                EXPECT_LT (n.startStep, roll.steps);
                EXPECT_LE (n.endStep, roll.steps);
            }
        }
    }
}

TEST (RiffDice, VelocitiesSpreadAroundTheInsertVelocityWithinOneTo127)
{
    DiceRig rig ({ 4, 4, false }, 49, 0);
    // The limits are the insert velocity plus and minus the spread, kept within 1..127: 120 with
    // 50 would reach 170 and stops at 127, and 1 with 50 would fall to -49 and stops at 1.
    for (const auto& [insert, spread, low, high] : { std::tuple { 90, 0, 90, 90 }, std::tuple { 90, 20, 70, 110 },
                                                     std::tuple { 120, 50, 70, 127 }, std::tuple { 1, 50, 1, 51 } })
    {
        // Set after the rig is built and before the roll, because planning reads the insert
        // velocity from the riffer.
        rig.riffer.setDefaultInsertVelocity (insert);
        for (int seed = 1; seed <= 10; ++seed)
            for (const auto& n : rig.roll (seed, { 16, 0, spread, 0 }).notes)
            {
                EXPECT_GE (n.velocity, low);
                EXPECT_LE (n.velocity, high);
            }
    }
}

TEST (RiffDice, ARollReplacesItsMeasureAsOneEntryPerPress)
{
    DiceRig rig ({ 4, 4, false }, 34, 9);
    auto& edits = rig.riffer.getEditController();
    const int T = rig.riffer.getTicksPerMeasure();
    edits.beginTransaction ("Add Note", true);
    // One note lies inside the measure to be rolled, the other on the very first tick of the next,
    // where a replacement reaching one tick too far would take it away.
    auto inside = edits.addNewToneNote (0, 2, 2 * T + 240);
    auto after = edits.addNewToneNote (0, 3, 3 * T);
    ASSERT_NE (inside, nullptr);
    ASSERT_NE (after, nullptr);
    const int before = edits.getNumTransactions();
    // Takes down the flags raised by the setup, so the check after the roll sees only what the
    // dice raised.
    rig.riffer.takeDirtyPart (RiffPart::everything);

    const auto roll = rig.roll (3, { 8, 0, 10, 9 }, 2 * T + 100);
    applyRiffDice (rig.riffer, roll);
    EXPECT_EQ (edits.getNumTransactions(), before + 1);
    // Entries count from 0, so the old count is the index of the new entry.
    EXPECT_EQ (edits.getTransactionName (before), "Dice Generation");
    EXPECT_TRUE (rig.riffer.isDirtyPart (RiffPart::everything));

    auto& content = rig.riffer.getContent();
    const auto notes = content.collectNotesFromLanes (true, true, true);
    EXPECT_EQ (notes.size(), roll.notes.size() + 1) << "the old note of the measure went, the next measure's stayed";
    EXPECT_EQ (content.findNoteAt (after->pitchIndex, 3 * T), after);
    for (size_t i = 0; i < roll.notes.size(); ++i)
    {
        const auto& planned = roll.notes[i];
        // The search goes through the string lane. A note's end tick counts as inside it, so an
        // earlier note touching this begin could be found too; comparing the begin settles which
        // one it is.
        auto found = content.findNoteAt (kRiffFirstStringLane + planned.string, planned.begin);
        ASSERT_NE (found, nullptr) << i;
        EXPECT_EQ (found->begin, planned.begin);
        EXPECT_EQ (found->end, planned.end);
        EXPECT_EQ (found->velocity, planned.velocity);
        // Property 8 of a tone note is its fret.
        EXPECT_EQ (found->getProperty (8), planned.fret);
    }
    EXPECT_EQ (checkRiffInvariants (content).joinIntoString ("\n"), "");

    // A second roll on the same measure must make an entry of its own and not join the first,
    // although both have the same name.
    applyRiffDice (rig.riffer, rig.roll (4, { 8, 0, 10, 9 }, 2 * T));
    EXPECT_EQ (edits.getNumTransactions(), before + 2);
    EXPECT_EQ (edits.getTransactionName (before + 1), "Dice Generation");

    edits.undo();
    edits.undo();
    // Two undos take back both rolls, while the setup's own entry stays. The comparison is by
    // pointer: the old note itself returns, not an equal copy.
    EXPECT_EQ (content.findNoteAt (inside->pitchIndex, 2 * T + 240), inside) << "undo gives the measure back";
    EXPECT_EQ (content.collectNotesFromLanes (true, true, true).size(), 2u);
}
