// The riff's scale, metre, grids, swing, positions and tick ranges.

#include "riffer/ZUNRiffer.h"

#include <gtest/gtest.h>

namespace
{
// Lists the pitch classes in rising order from C whatever the root, so D major starts with 1 and
// not with 2.
std::vector<int> pitchClasses (const RiffScale& scale)
{
    std::vector<int> out;
    for (int pc = 0; pc < 12; ++pc)
        if (scale.isInScale (pc))
            out.push_back (pc);
    return out;
}
} // namespace

TEST (RiffScales, RowsRootsRotationAndDetection)
{
    RiffScale scale;
    EXPECT_EQ (scale.getScaleIndex(), 1);
    EXPECT_EQ (pitchClasses (scale), (std::vector<int> { 0, 7 })) << "a new scale is the power chord on C";

    scale.setScaleIndex (34); // Major
    // Major on C is 0 2 4 5 7 9 11; moved up by two, with 11 + 2 wrapping to 1, it gives the
    // classes expected here.
    scale.setRoot (2);
    EXPECT_EQ (pitchClasses (scale), (std::vector<int> { 1, 2, 4, 6, 7, 9, 11 }));
    EXPECT_EQ (scale.getPreviousRoot(), 0);

    // The user scale's own pitch classes follow a root change by the same interval.
    RiffScale user;
    user.setScaleIndex (73);
    for (int pc = 0; pc < 12; ++pc)
        user.setFlag (pc, pc == 0 || pc == 4 || pc == 7);
    user.setRoot (2);
    EXPECT_EQ (pitchClasses (user), (std::vector<int> { 2, 6, 9 }));
    user.setRoot (2);
    EXPECT_EQ (pitchClasses (user), (std::vector<int> { 2, 6, 9 })) << "the same root changes nothing";
    // From root 2 to 11 is a step of nine: 2, 6 and 9 become 11, 15 and 18, which wrap to 11, 3
    // and 6.
    user.setRoot (11);
    EXPECT_EQ (pitchClasses (user), (std::vector<int> { 3, 6, 11 }));

    struct Detect
    {
        int root;
        std::vector<int> classes;
        int index;
    };
    const Detect detections[] = {
        { 2, { 2, 6, 9 }, 2 },                       // D major triad: "M"
        { 9, { 9, 11, 0, 2, 4, 5, 7 }, 35 },         // A natural minor
        { 0, { 0, 2, 3, 5, 7, 9, 11 }, 37 },         // "Melodic Minor" before the equal "Augmented"
        { 0, { 1, 2 }, 73 },                         // no row: the user scale
        { 5, {}, 73 },
    };
    for (const auto& d : detections)
    {
        RiffScale s;
        s.setScaleIndex (73);
        // The root has to be set before the flags, since a root change moves the user scale's
        // flags along: set afterwards, 2 6 9 would turn into 4 8 11.
        s.setRoot (d.root);
        for (int pc = 0; pc < 12; ++pc)
            s.setFlag (pc, std::find (d.classes.begin(), d.classes.end(), pc) != d.classes.end());
        s.detectScaleIndex();
        EXPECT_EQ (s.getScaleIndex(), d.index) << "root " << d.root;
    }
}

TEST (RiffTiming, TimeSignaturesAreCheckedWhereTheyEnter)
{
    // Parsing does not judge the metre: a text without a slash gives its number twice, letters
    // after the digits are dropped, and of three numbers the first and last count. So "12" becomes
    // 12/12, which the check below turns down.
    const struct { const char* text; int n, d; } texts[] = { { "7/8", 7, 8 }, { "12", 12, 12 }, { "3/4Tri", 3, 4 }, { "x/y", 0, 0 }, { "6/8/16", 6, 16 } };
    for (auto t : texts)
        EXPECT_EQ (parseTimeSignature (t.text), std::make_pair (t.n, t.d)) << t.text;

    // The denominators accepted here are powers of two from 2 to 128; 1, 3, 6, 12 and 256 fail. A
    // numerator of 128 is the highest that passes.
    const struct { int n, d; bool valid; } signatures[] = {
        { 4, 4, true }, { 1, 2, true }, { 7, 8, true }, { 0, 4, false }, { 4, 0, false }, { 4, 1, false }, { 4, 3, false },
        { 4, 6, false }, { -3, 4, false }, { 128, 128, true }, { 129, 4, false }, { 4, 256, false }, { 12, 12, false },
    };
    for (auto s : signatures)
        EXPECT_EQ (isValidTimeSignature (s.n, s.d), s.valid) << s.n << "/" << s.d;

    ZUNRiffer riffer;
    EXPECT_EQ (riffer.getTicksPerBeat(), 480);
    EXPECT_EQ (riffer.getTicksPerMeasure(), 1920);
    EXPECT_EQ (riffer.getTimeSignatureText(), "4/4");
    EXPECT_EQ (riffer.getPlayer().getLengthInTicks(), 16 * 1920) << "the default riff's sixteen measures";

    // The call returns the ticks of a measure: an eighth is 1920 / 8 = 240, and six of them make
    // 1440.
    EXPECT_EQ (riffer.setTimeSignature (6, 8), 1440);
    EXPECT_EQ (riffer.getTicksPerBeat(), 240);
    EXPECT_EQ (riffer.getContent().numerator, 6);
    EXPECT_EQ (riffer.getContent().denominator, 8);
    EXPECT_EQ (riffer.getPlayer().clock.ticksPerMeasure, 1440);
    EXPECT_EQ (riffer.getPlayer().getLengthInTicks(), 16 * 1440);

    EXPECT_EQ (riffer.setTimeSignature (12, 12), 1440) << "an invalid metre is refused";
    EXPECT_EQ (riffer.setTimeSignature (3, 0), 1440);
    EXPECT_EQ (riffer.getTimeSignatureText(), "6/8");
    EXPECT_EQ (riffer.getContent().denominator, 8);
}

TEST (RiffTiming, ThePlayerAndItsMetronomeFollowTheRiffsMetreAndLength)
{
    ZUNRiffer riffer;
    auto& player = riffer.getPlayer();
    player.setMetronomeOn (true);
    // In 4/4 the click falls on the odd beats: tick 480, not 240.
    EXPECT_TRUE (player.isMetronomeTick (480.0));
    EXPECT_FALSE (player.isMetronomeTick (240.0));

    auto& edit = riffer.getEditController();
    edit.beginTransaction ("Time Signature", true);
    edit.setTimeSignature (3, 8);
    EXPECT_EQ (player.clock.numerator.load(), 3);
    EXPECT_EQ (player.clock.denominator.load(), 8);
    // An eighth is 240 ticks, so 720 is where the second measure starts, while 480 is only the
    // third eighth of the first.
    EXPECT_TRUE (player.isMetronomeTick (720.0)) << "every third eighth in 3/8";
    EXPECT_FALSE (player.isMetronomeTick (480.0));
    EXPECT_EQ (player.getLengthInTicks(), 16 * 720);

    // A second transaction, so that each undo below takes back one change: first the length, with
    // 3/8 kept, then the metre.
    edit.beginTransaction ("Measures", true);
    edit.setMeasureCount (5);
    EXPECT_EQ (player.getLengthInTicks(), 5 * 720);

    edit.undo();
    EXPECT_EQ (player.getLengthInTicks(), 16 * 720);
    edit.undo();
    EXPECT_EQ (player.clock.numerator.load(), 4);
    EXPECT_EQ (player.getLengthInTicks(), 16 * 1920);

    // While the riff follows the host the clock plays the host's metre; the riff keeps its own.
    riffer.setFollowsHost (true, 90.0, 7, 8);
    edit.beginTransaction ("Time Signature", true);
    edit.setTimeSignature (5, 4);
    EXPECT_EQ (player.clock.numerator.load(), 7);
    EXPECT_EQ (riffer.getNumerator(), 5);
    // The length comes from the riff's own 5/4, five beats of 480 ticks, even while the clock runs
    // in 7/8.
    EXPECT_EQ (player.getLengthInTicks(), 16 * 2400);
    riffer.setFollowsHost (false, 90.0, 7, 8);
    EXPECT_EQ (player.clock.numerator.load(), 5);
    EXPECT_EQ (player.clock.tempo.load(), riffer.getContent().tempo);
}

TEST (RiffTiming, GridsAndSwingPositions)
{
    // The straight grids halve from 1920, so index 3 gives 1920 / 8 = 240; the triplets start
    // again at index 8 and halve from 640, so 10 gives 160. Index 99 falls back to the 120 of
    // index 4.
    const struct { int index, ticks; bool triplet; } grids[] = {
        { 0, 1920, false }, { 3, 240, false }, { 4, 120, false }, { 7, 15, false },
        { 8, 640, true }, { 10, 160, true }, { 13, 20, true }, { 99, 120, false },
    };
    for (auto g : grids)
    {
        ZUNRiffer riffer;
        riffer.setQuantize (g.index);
        EXPECT_EQ (riffer.getGridTicks(), g.ticks) << "index " << g.index;
        EXPECT_EQ (riffer.isQuantizeTriplet(), g.triplet) << "index " << g.index;
    }

    ZUNRiffer riffer;
    riffer.setQuantize (4);
    // With no position list a tick goes to the nearest multiple of 120, and one that lies halfway,
    // 60 or 180, goes up.
    const std::pair<int, int> straight[] = { { 179, 120 }, { 180, 240 }, { 59, 0 }, { 60, 120 }, { 1000, 960 } };
    for (auto [tick, want] : straight)
        EXPECT_EQ (riffer.quantizeTick (tick, {}), want) << tick;
    EXPECT_EQ (riffer.ceilToGrid (121), 240);
    EXPECT_EQ (riffer.floorToGrid (239), 120);

    // Only every second position moves: at 50 it shifts by 20 ticks, half of the way from 120 to
    // the triplet place at 160.
    EXPECT_EQ (riffer.makeSwingPositions (50), (std::vector<int> { 0, 140, 240, 380, 480 }));
    EXPECT_EQ (riffer.makeSwingPositions (0), (std::vector<int> { 0, 120, 240, 360, 480 }));
    const std::vector<int> triplets { 0, 160, 320, 480 };
    // The list repeats every 480 ticks: 1041 is 81 past 960, nearer to 160 than to 0, and gives
    // 1120. The halfway tick 1040 goes down here, unlike on the plain grid.
    const std::pair<int, int> swung[] = { { 1000, 960 }, { 1040, 960 }, { 1041, 1120 }, { 1439, 1440 } };
    for (auto [tick, want] : swung)
        EXPECT_EQ (riffer.quantizeTick (tick, triplets), want) << tick;

    riffer.setQuantize (2);
    EXPECT_TRUE (riffer.makeSwingPositions (50).empty()) << "a grid of a beat has nothing to swing";
}

TEST (RiffTiming, PositionsAsTextAndTicks)
{
    // Measure, beat and step are stored from 0 but shown from 1, and ticks are the same in both.
    // Since get and set use the shown numbering, set (1, 4) stores 3.
    RiffPosition p (0, 1, 2, 30);
    EXPECT_EQ (p.toString(), "1.2.3.30");
    EXPECT_EQ (p.get (0), 1);
    EXPECT_EQ (p.get (3), 30);
    EXPECT_EQ (p.get (4), 0);
    p.set (1, 4);
    p.add (3, 5);
    p.set (7, 1);
    EXPECT_EQ (p.getStored (1), 3);
    EXPECT_EQ (p.toString(), "1.4.3.35");

    ZUNRiffer riffer;
    // A position needs exactly four parts, with the measure from 1 to 256; a refused text gives
    // false and tick -1.
    const struct { const char* text; bool ok; int tick; } texts[] = {
        { "1.1.1.0", true, 0 }, { "2.1.1.0", true, 1920 }, { "1.2.3.30", true, 480 + 240 + 30 },
        { "256.4.4.119", true, 256 * 1920 - 1 }, { "257.1.1.0", false, -1 }, { "1.1.1", false, -1 },
        { "0.1.1.0", false, -1 }, { "1.1.1.0.0", false, -1 }, { "", false, -1 },
    };
    for (auto t : texts)
        EXPECT_EQ (riffer.parsePositionText (t.text), std::make_pair (t.ok, t.tick)) << t.text;

    for (auto [n, d] : { std::pair { 4, 4 }, { 3, 4 }, { 6, 8 }, { 7, 16 } })
    {
        riffer.setTimeSignature (n, d);
        for (int m : { 0, 3, 255 })
            for (int b = 0; b < n; ++b)
                for (int s = 0; s * 120 < riffer.getTicksPerBeat(); ++s)
                {
                    // The tick part must stay shorter than a step of 120, or it would come back as
                    // a later step; here it is 17. A beat of 7/16 is 120 ticks long and has a
                    // single step.
                    const RiffPosition pos (m, b, s, 17 % std::min (120, riffer.getTicksPerBeat() - s * 120));
                    ASSERT_EQ (riffer.tickToPosition (riffer.positionToTick (pos)), pos) << n << "/" << d << " " << pos.toString();
                }
    }
}

TEST (RiffTiming, TickRangesUnite)
{
    // The pair -1, -1 stands for no range and adds nothing. An end before its start is raised to
    // it, so 100 to 50 counts as 100 to 100, and ranges that lie apart are joined across the gap.
    const struct { TickRange target, other, want; } cases[] = {
        { { 0, 100 }, { -1, -1 }, { 0, 100 } },
        { { -1, -1 }, { 100, 50 }, { 100, 100 } },
        { { -1, -1 }, { 10, 20 }, { 10, 20 } },
        { { 50, 60 }, { 10, 20 }, { 10, 60 } },
        { { 50, 60 }, { 55, 200 }, { 50, 200 } },
    };
    for (auto c : cases)
    {
        auto r = c.target;
        TickRange::unite (r, c.other);
        EXPECT_EQ (r, c.want) << c.target.start << "," << c.target.end << " + " << c.other.start << "," << c.other.end;
        EXPECT_EQ (TickRange::united (c.target, c.other), c.want);
    }
    EXPECT_EQ (TickRange::make (100, 50), (TickRange { 100, 100 }));
}
