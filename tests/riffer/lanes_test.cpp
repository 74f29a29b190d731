// One note lane: ordered inserts, moves, the overlap set and the look-ups by tick.

#include "riffer/RiffNoteLane.h"

#include <gtest/gtest.h>

namespace
{
// Notes differ only in begin, end, pitch index and articulation, so any expected order in these
// tests follows from those four alone.
RiffNotePtr tone (int begin, int end, int pitch = 0, int articulation = 0)
{
    auto n = std::make_shared<KQRiffToneNote> (80, 65, articulation, begin, end);
    n->pitchIndex = (std::int16_t) pitch;
    n->string = 0;
    return n;
}

// Packs begin and pitch index into one number, so a single vector compare checks both the order
// and which note stands where: begin 480 with pitch 5 gives 48005. It stays unambiguous while
// pitch indices are within 0 to 99.
std::vector<int> begins (const RiffNoteLane& lane)
{
    std::vector<int> out;
    for (auto& n : lane.getNotes())
        out.push_back (n->begin * 100 + n->pitchIndex);
    return out;
}
} // namespace

TEST (RiffNoteLanes, InsertsKeepBeginAndPitchOrder)
{
    RiffNoteLane lane;
    // Set while the lane is still empty, so each insert below is already placed under the pitch
    // rule.
    lane.setPitchOrdered (true);
    auto p5 = tone (480, 600, 5), p9 = tone (480, 600, 9), p7 = tone (480, 600, 7);
    lane.insert (p9);
    lane.insert (tone (0, 10, 20));
    lane.insert (p5);
    lane.insert (tone (960, 990, 1));
    lane.insert (p7);
    EXPECT_EQ (begins (lane), (std::vector<int> { 20, 48005, 48007, 48009, 96001 }));

    // Moves: earlier lands after equal begins of lower pitch, later before equal begins of higher pitch.
    lane.moveNoteBegin (lane.find (p9.get()), 0);
    // 9 is 0 * 100 + 9: the move has rewritten the note's own begin as well as its place, and
    // pitch 9 goes ahead of the 20 already at tick 0.
    EXPECT_EQ (begins (lane), (std::vector<int> { 9, 20, 48005, 48007, 96001 }));
    lane.moveNoteBegin (lane.find (p5.get()), 960);
    EXPECT_EQ (begins (lane), (std::vector<int> { 9, 20, 48007, 96001, 96005 }));

    // Pitch ordering stays off and all three pitches are 0, so the order of equal begins depends
    // on the operation alone.
    RiffNoteLane plain;
    auto a = tone (100, 200), b = tone (100, 200), c = tone (300, 400);
    plain.insert (a);
    plain.insert (c);
    plain.insert (b);
    plain.moveNoteBegin (plain.find (c.get()), 100);
    EXPECT_EQ (plain.getNotes(), (RiffNoteLane::Notes { b, a, c })) << "inserted before equal begins, moved behind them";
    plain.moveNoteBegin (plain.find (a.get()), 100 + 0); // no change of begin
    // a and b have the same begin, end and pitch, so the second, failing remove shows that a note
    // is matched by its address and not by its values.
    EXPECT_TRUE (plain.remove (b.get()));
    EXPECT_FALSE (plain.remove (b.get()));
    EXPECT_EQ (plain.find (b.get()), plain.end());
}

TEST (RiffNoteLanes, OverlapSetsCoverSharedTicks)
{
    struct Case
    {
        std::vector<std::pair<int, int>> notes;
        std::vector<std::pair<int, int>> overlaps;
    };
    // In the first row 0-480 and 240-720 share 240 to 480, and 240-720 and 600-900 share 600 to
    // 720. In the second the end 480 meets the begin 480 and no tick is shared. In the fourth the
    // pairs share 400-500 and 450-600, which join into 400-600.
    const Case cases[] = {
        { { { 0, 480 }, { 240, 720 }, { 600, 900 } }, { { 240, 480 }, { 600, 720 } } },
        { { { 0, 480 }, { 480, 960 } }, {} },
        { { { 0, 1000 }, { 100, 200 }, { 300, 400 } }, { { 100, 200 }, { 300, 400 } } },
        { { { 0, 500 }, { 400, 600 }, { 450, 800 } }, { { 400, 600 } } }, // touching ranges merge
        { { { 100, 50 }, { 60, 70 } }, {} },                                // a reversed note ends at its begin
    };
    for (const auto& c : cases)
    {
        RiffNoteLane lane;
        for (auto [b, e] : c.notes)
            lane.insert (tone (b, e));
        std::vector<juce::Range<int>> want;
        for (auto [b, e] : c.overlaps)
            want.emplace_back (b, e);
        // Compares the whole list, so a range that is split, doubled or out of order fails even
        // when the covered ticks are right.
        EXPECT_EQ (lane.getOverlaps().getRanges(), want) << "first note " << c.notes.front().first << "-" << c.notes.front().second;
        for (auto [b, e] : c.overlaps)
        {
            // Ranges are half-open: for 240-480 the ticks 240 and 479 are in and 480 is out.
            EXPECT_TRUE (lane.getOverlaps().contains (b));
            EXPECT_TRUE (lane.getOverlaps().contains (e - 1));
            EXPECT_FALSE (lane.getOverlaps().contains (e));
        }
    }
}

TEST (RiffNoteLanes, LookUpsByTick)
{
    RiffNoteLane lane;
    // b lies wholly inside a, c carries articulation 2, and the stretches 480-960 and 1440-1920
    // are empty.
    auto a = tone (0, 480), b = tone (240, 300), c = tone (960, 1440, 0, 2), d = tone (1920, 2400);
    for (auto& n : { a, b, c, d })
        lane.insert (n);

    // Here the end tick still belongs to the note: 480 finds a, 481 finds nothing. Where two notes
    // cover a tick the later begin wins, so 250 and 300 give b, and 301 falls back to a.
    const struct { int tick; RiffNotePtr want; } containing[] = {
        { -1, nullptr }, { 0, a }, { 250, b }, { 300, b }, { 301, a }, { 480, a }, { 481, nullptr }, { 1440, c }, { 5000, nullptr },
    };
    for (const auto& q : containing)
        EXPECT_EQ (lane.getNoteContaining (q.tick), q.want) << "tick " << q.tick;

    struct Neighbour
    {
        int tick;
        bool skip;
        const KQRiffNote* exclude;
        RiffNotePtr previous, next;
    };
    // Previous means a begin below the tick and next a begin at or after it, whatever the ends
    // are. At 960 the next note is c itself, while at 1000 c is the previous one although it
    // sounds until 1440.
    const Neighbour neighbours[] = {
        { 1000, false, nullptr, c, d },
        { 1000, true, nullptr, b, d },          // the natural harmonic is passed over
        { 241, true, b.get(), a, d },           // so is the excluded note
        { 960, false, nullptr, b, c },
        { 960, true, nullptr, b, d },
        { 0, false, nullptr, nullptr, a },
        { 3000, false, nullptr, d, nullptr },
    };
    for (const auto& q : neighbours)
    {
        EXPECT_EQ (lane.previousNoteBefore (q.tick, q.skip, q.exclude), q.previous) << "tick " << q.tick << " skip " << q.skip;
        EXPECT_EQ (lane.nextNoteFrom (q.tick, q.skip, q.exclude), q.next) << "tick " << q.tick << " skip " << q.skip;
    }

    // A long early note still counts for a range that shorter later notes miss.
    EXPECT_TRUE (lane.anyNoteInRange (310, 400));
    EXPECT_FALSE (lane.anyNoteInRange (500, 900));
    // The range touches c's end and d's begin and neither counts, unlike getNoteContaining, which
    // accepts the end tick.
    EXPECT_FALSE (lane.anyNoteInRange (1440, 1920));
    // With true a note has to begin inside the range, which leaves out a (begin 0); with false it
    // is enough that a reaches past 200.
    EXPECT_EQ (lane.getNotesInRange (200, 1000, true), (RiffNoteLane::Notes { b, c }));
    EXPECT_EQ (lane.getNotesInRange (200, 1000, false), (RiffNoteLane::Notes { a, b, c }));
    EXPECT_EQ (lane.findBeginningAt (960), lane.find (c.get()));
    EXPECT_EQ (lane.findBeginningAt (961), lane.end());

    RiffNoteLane::Notes visited;
    // The flag works the other way round from getNotesInRange: true also takes notes that begin
    // before the range. The visit may include more than the notes that touch it, as b ended at
    // 300, before 400.
    lane.forEachNoteInRange ([&visited] (const RiffNotePtr& n) { visited.push_back (n); }, { 400, 1920 }, true);
    EXPECT_EQ (visited, (RiffNoteLane::Notes { a, b, c }));
    visited.clear();
    // With false the begin decides, and the range end is exclusive: d begins at 1920 and comes in
    // because the end is now 1921.
    lane.forEachNoteInRange ([&visited] (const RiffNotePtr& n) { visited.push_back (n); }, { 400, 1921 }, false);
    EXPECT_EQ (visited, (RiffNoteLane::Notes { c, d }));

    EXPECT_EQ (collectArticulation2ToneNotes (lane.getNotes()), (std::vector<RiffNotePtr> { c }));

    // A long note far back still contains a tick past many short ones, and an end written through a
    // rebuild is seen at once.
    RiffNoteLane busy;
    auto held = tone (0, 100);
    busy.insert (held);
    for (int start = 200; start < 20000; start += 100)
        busy.insert (tone (start, start + 10));
    // The nearest short note is 15000-15010 and held still ends at 100, so nothing covers the tick
    // yet.
    EXPECT_EQ (busy.getNoteContaining (15050), nullptr);
    // The lane holds this same object and is not told of the write, so the rebuild has to follow
    // before a look-up relies on the new end.
    held->end = 16000;
    busy.rebuildIndex();
    EXPECT_EQ (busy.getNoteContaining (15050), held);
    // The short notes around it are 15900-15910 and 16000-16010, so only the held note can make
    // this true.
    EXPECT_TRUE (busy.anyNoteInRange (15950, 15960));
}
