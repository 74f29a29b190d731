// Controller lanes: MIDI values and messages per lane kind, the value at every tick from stair and curve
// points, the rendered events, point order and links, the velocity lane's items.

#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"

#include <gtest/gtest.h>

namespace
{
// Reduces a lane's events to pairs of tick and value, so that whole lanes can be compared. Pitch
// wheel messages carry a 14-bit value and are read by a different call than the 7-bit controllers.
std::vector<std::pair<int, int>> rendered (const MidiController& lane)
{
    std::vector<juce::MidiMessage> events;
    lane.renderLane (events);
    std::vector<std::pair<int, int>> out;
    for (auto& m : events)
        out.emplace_back ((int) m.getTimeStamp(), m.isPitchWheel() ? m.getPitchWheelValue() : m.getControllerValue());
    return out;
}
} // namespace

TEST (RiffControllers, MidiValuesAndMessagesPerLaneKind)
{
    BendController bend;
    CCController volume (8);
    NoteOnVelocityController velocity;
    struct Case
    {
        const MidiController* lane;
        float value;
        bool snap;
        int midi;
    };
    // Bend runs from -100 to 100 over 0..16383 with its centre at 8192. Without the snap, 0.3
    // gives 8192 + 24 = 8216, the fraction cut off; with it, small values such as 0.3 and -0.4
    // land on the centre. Controllers are cut as well, 64.9 to 64, and kept within 0..127. The
    // velocity lane has no MIDI value of its own and gives 0.
    const Case cases[] = {
        { &bend, 0.3f, true, 8192 }, { &bend, 0.3f, false, 8216 }, { &bend, -100.0f, false, 0 },
        { &bend, 100.0f, false, 16383 }, { &bend, 0.0f, false, 8192 }, { &bend, -0.4f, true, 8192 },
        { &volume, 64.9f, true, 64 }, { &volume, 127.0f, false, 127 }, { &volume, 130.0f, false, 127 },
        { &volume, -3.0f, false, 0 }, { &velocity, 90.0f, false, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.lane->toMidiValue (c.value, c.snap), c.midi) << "lane " << c.lane->laneNumber << " value " << c.value;

    const auto cc = volume.makeMessage (100, 3);
    EXPECT_TRUE (cc.isControllerOfType (7));
    EXPECT_EQ (cc.getChannel(), 3);
    EXPECT_EQ (cc.getControllerValue(), 100);
    EXPECT_EQ (volume.makeMessage (1, 40).getChannel(), 16) << "channels are kept within 1..16";
    const auto pb = bend.makeMessage (8216, 1);
    EXPECT_TRUE (pb.isPitchWheel());
    EXPECT_EQ (pb.getPitchWheelValue(), 8216);
    EXPECT_NEAR (MidiController::bendValueFromMidi (16383), 100.0f, 1e-4f);
    EXPECT_NEAR (MidiController::bendValueFromMidi (0), -100.0f, 1e-4f);
    // A controller snaps to the middle of its range, 127 / 2 = 63.5, when the value is near it, as
    // 70 is. The bend value shows that snapping also limits: 200 becomes 100.
    EXPECT_EQ (volume.snapValue (70.0f), 63.5f);
    EXPECT_EQ (bend.snapValue (200.0f), 100.0f);

    // Lane numbers with no lane behind them, 200 and -2, give an empty name.
    const std::pair<int, const char*> names[] = { { -1, "Velocity" }, { 0, "Bend" }, { 8, "7.Volume" }, { 200, "" }, { -2, "" } };
    for (auto [lane, name] : names)
        EXPECT_EQ (getControllerLaneName (lane), juce::String (name)) << lane;
}

TEST (RiffControllers, ValueAtEveryTickFromStairAndCurvePoints)
{
    ZUNRiffer riffer;
    CCController mod (2);
    mod.insertPoint (riffer.makeControlPoint (2, 480, 64.0f, ControlPoint::stair));
    mod.insertPoint (riffer.makeControlPoint (2, 1440, 100.0f, ControlPoint::curve));
    mod.insertPoint (riffer.makeControlPoint (2, 2440, 0.0f, ControlPoint::stair));

    EXPECT_EQ (mod.valueAt (0), 0) << "before the first point: the lane's zero";
    EXPECT_EQ (mod.valueAt (480), -1) << "a point's own tick sends its own event";
    // A stair point holds its value up to the tick before the next point.
    for (int t = 481; t < 1440; ++t)
        ASSERT_EQ (mod.valueAt (t), 64) << t;
    EXPECT_EQ (mod.valueAt (1440), -1);

    // The curve falls from 100 to 0 as a cubic whose two inner control values sit at the anchor, 50.
    int last = 101;
    for (int t = 1441; t < 2440; ++t)
    {
        const int v = mod.valueAt (t);
        // With ends 100 and 0 and both inner values at 50, the cubic is 100g^3 + 3 x 50 x (fg^2 +
        // f^2g). Half way, at tick 1940, that is 12.5 + 37.5 = 50. The tolerance of 1 covers the
        // cut to a whole number.
        const double f = (t - 1440) / 1000.0, g = 1.0 - f;
        ASSERT_LE (v, last) << t;
        ASSERT_NEAR (v, 100.0 * g * g * g + 150.0 * (f * g * g + f * f * g), 1.0) << t;
        last = v;
    }
    EXPECT_EQ (mod.valueAt (1940), 50);
    EXPECT_EQ (mod.valueAt (5000), 0) << "after the last point its value holds";

    BendController bend;
    // Unsnapped, 0.3 would read 8216; the lane's value query snaps it to the centre.
    bend.insertPoint (riffer.makeControlPoint (0, 100, 0.3f, ControlPoint::stair));
    EXPECT_EQ (bend.valueAt (200), 8192) << "with the centre snapped";
    EXPECT_EQ (bend.valueAt (50), 8192);
}

TEST (RiffControllers, RenderedEvents)
{
    ZUNRiffer riffer;
    BendController bend;
    CCController volume (8), mod (2);
    // Lanes 0 and 2 send their resting value at tick 0 even without points, while lane 8 sends
    // nothing until it has one.
    EXPECT_EQ (rendered (bend), (std::vector<std::pair<int, int>> { { 0, 8192 } })) << "an empty bend lane still centres";
    EXPECT_EQ (rendered (mod), (std::vector<std::pair<int, int>> { { 0, 0 } }));
    EXPECT_TRUE (rendered (volume).empty());

    volume.insertPoint (riffer.makeControlPoint (8, 0, 0.0f, ControlPoint::curve));
    volume.insertPoint (riffer.makeControlPoint (8, 100, 127.0f, ControlPoint::stair));
    const auto events = rendered (volume);
    // Fatal, because front() and back() on an empty vector are undefined.
    ASSERT_GE (events.size(), 4u);
    EXPECT_EQ (events.front(), std::make_pair (0, 0));
    EXPECT_EQ (events.back(), std::make_pair (100, 127));
    // h = 1/9: eight steps along the curve between the two points' own events.
    EXPECT_EQ (events.size(), 2u + 8u);
    for (size_t i = 1; i < events.size(); ++i)
    {
        EXPECT_GT (events[i].second, events[i - 1].second);
        EXPECT_GT (events[i].first, events[i - 1].first);
    }
    // Tick and value both follow the cubic, with the inner control values half way at 50 and 63.5.
    // At 1/9 this gives tick 14.95 and value 18.99, cut to 14 and 18; a straight line would have
    // put the tick at 11.
    EXPECT_EQ (events[1], std::make_pair (14, 18));

    CCController flat (12);
    // Both values round to 50, which is why no curve is drawn, yet the messages are cut and not
    // rounded, so 49.8 is sent as 49.
    flat.insertPoint (riffer.makeControlPoint (12, 10, 50.2f, ControlPoint::curve));
    flat.insertPoint (riffer.makeControlPoint (12, 500, 49.8f, ControlPoint::stair));
    EXPECT_EQ (rendered (flat), (std::vector<std::pair<int, int>> { { 0, 0 }, { 10, 50 }, { 500, 49 } }))
        << "equal rounded ends render no curve; a first point after 0 adds the default at 0";
}

TEST (RiffControllers, PointsKeepTickOrderAndLinks)
{
    ZUNRiffer riffer;
    auto& content = riffer.getContent();
    auto* lane = content.getControllerLane (8);
    auto first = riffer.makeControlPoint (8, 480, 10.0f, 0);
    auto second = riffer.makeControlPoint (8, 480, 20.0f, 0);
    lane->insertPoint (first);
    lane->insertPoint (riffer.makeControlPoint (8, 960, 30.0f, 1));
    lane->insertPoint (second);
    EXPECT_EQ (lane->getPoints()[1], second) << "a point at a used tick goes after the existing one";

    auto r1 = riffer.makeControlPoint (8, 480, 1.0f, 0), r2 = riffer.makeControlPoint (8, 600, 2.0f, 0);
    // The points of a run are linked to each other before it is handed over; the lane then joins
    // the run to its own points.
    r1->next = r2.get();
    r2->prev = r1.get();
    lane->insertPointRun ({ r1, r2 });
    EXPECT_EQ (lane->getPoints()[0], r1) << "a run goes before the points of its first tick";
    // The order is now r1, first, second, r2 and the point at 960. Inserted as one block, r2 at
    // 600 would have stood before the points at 480.
    EXPECT_EQ (lane->nextPoint (r2.get()), lane->getPoints()[4].get()) << "a run reaching past a point is put in order";
    // Half way between 600 and 960, the tick of the point that now follows.
    EXPECT_EQ (r2->anchorTick, 780) << "stair anchors sit half way";
    EXPECT_TRUE (checkRiffInvariants (content).isEmpty()) << checkRiffInvariants (content).joinIntoString ("\n");

    // A value stored out of range is kept within the lane's range, so 130 is never sent as 2.
    auto loud = std::make_shared<ControlPoint> (8, 2000, 130.0f, 0);
    lane->insertPoint (loud);
    EXPECT_EQ (loud->value, 127.0f);

    // Both ends of the range count: three points at 480 and one at 600.
    EXPECT_EQ (lane->pointsInRange ({ 480, 600 }).size(), 4u);
    // Only the values 10 and 20 lie in the rectangle; 1 and 2 are below it and 30 is above.
    EXPECT_EQ (lane->pointsInRect ({ 0, 1000 }, { 5.0f, 25.0f }).size(), 2u);
    EXPECT_TRUE (lane->removePoint (second));
    EXPECT_FALSE (lane->removePoint (second));
    EXPECT_EQ (second->prev, nullptr);
    // The points at 600 and 960 go, and their neighbours must be linked across the gap, as the
    // checks on the next pointers show.
    lane->removePointsInRange (500, 1000);
    EXPECT_EQ (lane->getPoints().size(), 3u);
    EXPECT_EQ (r1->next, first.get());
    EXPECT_EQ (first->next, loud.get());
    EXPECT_TRUE (checkRiffInvariants (content).isEmpty()) << checkRiffInvariants (content).joinIntoString ("\n");

    // A curve can be edited from 4 ticks of distance on and only when the values differ by more
    // than 2: a difference of 2.0 is too flat, 2.5 is enough.
    const struct { int t1; float v1; int t2; float v2; bool editable; } curves[] = {
        { 0, 0.0f, 3, 100.0f, false }, { 0, 0.0f, 4, 100.0f, true }, { 0, 10.0f, 100, 12.0f, false }, { 0, 10.0f, 100, 12.5f, true },
    };
    for (auto c : curves)
    {
        ControlPoint a (8, c.t1, c.v1, 1), b (8, c.t2, c.v2, 0);
        // The answer depends on the following point, so the link is set by hand; these two points
        // are in no lane.
        a.next = &b;
        EXPECT_EQ (a.isCurveEditable(), c.editable) << c.t2 << " " << c.v2;
    }
}

TEST (RiffControllers, VelocityItemsByBeginThenLoudestFirst)
{
    ZUNRiffer riffer;
    auto& content = riffer.getContent();
    auto a = riffer.makeToneNote (480, 50, 1, 0);
    auto b = riffer.makeToneNote (480, 90, 2, 0);
    auto c = riffer.makeToneNote (0, 70, 0, 0);
    for (auto& n : { a, b, c })
        content.addNote (n);
    auto& velocity = content.getVelocityLane();
    velocity.rebuildItems (content);
    // Rebuilding only collects the items and marks them unsorted. Their order can be relied on
    // after sortItems.
    EXPECT_TRUE (velocity.resortPending);
    velocity.sortItems();
    EXPECT_EQ (velocity.items, (std::vector<KQRiffElementBase*> { c.get(), b.get(), a.get() }));

    auto d = riffer.makeToneNote (480, 70, 3, 0);
    velocity.addItem (d.get());
    // Adding the same note twice leaves one entry. The new item goes straight to its sorted place:
    // its 70 falls between 90 and 50 at the same begin.
    velocity.addItem (d.get());
    EXPECT_EQ (velocity.items, (std::vector<KQRiffElementBase*> { c.get(), b.get(), d.get(), a.get() }));
    // The end tick of the range counts, since the one item found begins at 480; c at 0 lies before
    // the range.
    EXPECT_EQ (velocity.itemsInRangeFiltered ({ 100, 480 }, 60, 90).size(), 1u);
    // The middle is 500, and b, d and a all begin 20 ticks from it. The tie goes to the first in
    // item order, which is the loudest.
    EXPECT_EQ (velocity.itemAt ({ 400, 600 }), b.get()) << "the nearest to the middle, the earlier on a tie";
    a->selected = true;
    EXPECT_EQ (velocity.itemAt ({ 400, 600 }), a.get()) << "selected items first";
    velocity.removeItem (c.get());
    EXPECT_EQ (velocity.items.size(), 3u);
}
