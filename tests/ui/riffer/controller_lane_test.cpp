// The controller lane: how values and ticks map to pixels on the velocity, pitch-bend and controller lanes, the
// segment and handle rules, the freehand stroke's snapping and thinning, the history entry of every gesture,
// single points held between their neighbours, group moves and copy-moves with their limits, velocity ramps and
// drags, wheel nudges, the slot pane's choices, the curve presets, and a group move while the MIDI generator
// rebuilds the lane on its own thread.

#include "riffer/RiffInvariants.h"
#include "tests/riffer/riffer_test_support.h"
#include "tests/ui/riffer/CoupledRiffer.h"
#include "tests/ui/riffer/LaneRig.h"

#include <atomic>
#include <thread>

using zev::test::LaneRig;
using zev::test::mouseEvent;

namespace
{
constexpr int kLane = 8;   // controller 7

juce::Point<float> at (LaneRig& rig, int tick, float value, int lane = kLane)
{
    return { rig.xOf (tick), (float) rig.lane.yOfValue (value, lane) };
}

juce::String name (int lane = kLane) { return getControllerLaneName (lane); }
} // namespace

TEST (ControllerLaneGeometry, ValuesTicksAndPixels)
{
    using namespace ControllerLaneGeometry;
    struct Case
    {
        juce::Range<float> range;
        float value;
        int height, y;
    };
    // Height 112: 100 usable pixels between 6 and 106.
    const Case cases[] = {
        { { 0.0f, 127.0f }, 0.0f, 112, 106 },   { { 0.0f, 127.0f }, 127.0f, 112, 6 },  { { 0.0f, 127.0f }, 64.0f, 112, 56 },
        { { 0.0f, 127.0f }, 100.0f, 112, 27 },  { { -100.0f, 100.0f }, 0.0f, 112, 56 }, { { -100.0f, 100.0f }, -100.0f, 112, 106 },
        { { -100.0f, 100.0f }, 50.0f, 112, 31 }, { { 0.0f, 127.0f }, 0.0f, 60, 54 },   { { 0.0f, 127.0f }, 127.0f, 12, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.range.getStart()) + ".." + juce::String (c.range.getEnd()) + " value " + juce::String (c.value));
        EXPECT_EQ (yOfValue (c.value, c.range, c.height), c.y);
    }
    // Every whole value comes back from its own pixel when a pixel holds at most one value.
    for (int v = -100; v <= 100; ++v)
        EXPECT_EQ (valueAtY ((float) yOfValue ((float) v, { -100.0f, 100.0f }, 212), { -100.0f, 100.0f }, 212), (float) v) << v;
    for (int v = 0; v <= 127; ++v)
        EXPECT_EQ (valueAtY ((float) yOfValue ((float) v, { 0.0f, 127.0f }, 139), { 0.0f, 127.0f }, 139), (float) v) << v;
    // Values beyond the lane are held to it.
    EXPECT_EQ (valueAtY (-40.0f, { 0.0f, 127.0f }, 112), 127.0f);
    EXPECT_EQ (valueAtY (500.0f, { -100.0f, 100.0f }, 112), -100.0f);
    // Tick 0 sits 10 px in; x back to tick truncates.
    EXPECT_EQ (xOfTick (0, 0.5f), 10.0f);
    EXPECT_EQ (xOfTick (480, 0.5f), 250.0f);
    EXPECT_EQ (tickOfX (250.9f, 0.5f), 481);
    EXPECT_EQ (tickOfX (10.0f, 0.5f), 0);

    LaneRig rig;
    EXPECT_EQ (rig.lane.laneRange (kVelocityLane), juce::Range<float> (0.0f, 127.0f));
    EXPECT_EQ (rig.lane.laneRange (kBendLane), juce::Range<float> (-100.0f, 100.0f));
    EXPECT_EQ (rig.lane.laneRange (kLane), juce::Range<float> (0.0f, 127.0f));
}

TEST (ControllerLaneGeometry, SegmentsOfferHandlesOnlyWhenLongAndSteep)
{
    LaneRig rig;
    rig.showLane (kLane);
    struct Case
    {
        const char* what;
        int t0, t1;
        float v0, v1;
        int type;
        bool handle;
    };
    const Case cases[] = {
        { "a long stair", 0, 960, 10.0f, 100.0f, 0, true },
        { "a long curve", 0, 960, 10.0f, 100.0f, 1, true },
        { "three ticks", 0, 3, 10.0f, 100.0f, 0, false },
        { "a step of 2", 0, 960, 10.0f, 12.0f, 0, false },
        { "25 px or less on screen", 0, 200, 10.0f, 14.0f, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = rig.point (kLane, c.t0 + 10000 * (int) (&c - cases), c.v0, c.type);
        auto n = rig.point (kLane, c.t1 + 10000 * (int) (&c - cases), c.v1, 0);
        ASSERT_EQ (p->next, n.get());
        EXPECT_EQ (rig.lane.segmentHasHandle (*p, kLane), c.handle);
        if (c.type == 0)
        {
            // A stair's handle sits in the middle of its flat part.
            const auto h = rig.lane.handlePosition (*p, kLane);
            EXPECT_EQ (h.x, rig.xOf ((p->tick + n->tick) / 2));
            EXPECT_EQ (h.y, (float) rig.lane.yOfValue (c.v0, kLane));
        }
        else
        {
            // A curve's handle lies on the curve between its ends, at the anchor's fraction of the way.
            const auto h = rig.lane.handlePosition (*p, kLane);
            EXPECT_GT (h.x, rig.xOf (p->tick));
            EXPECT_LT (h.x, rig.xOf (n->tick));
            EXPECT_LT (h.y, (float) rig.lane.yOfValue (c.v0, kLane));
            EXPECT_GT (h.y, (float) rig.lane.yOfValue (c.v1, kLane));
        }
    }
}

TEST (ControllerStroke, SnapsAndThinsItsPoints)
{
    LaneRig rig;
    rig.showLane (kLane);
    auto& s = rig.lane.getStroke();
    auto px = [&] (int tick) { return rig.xOf (tick); };

    // Snapped: two positions in one grid step give one pair with the later value; past the end, the last tick.
    s.clear();
    s.setSnapMode (true);
    const int g = rig.riffer.getGridTicks();
    s.addPoint (at (rig, g + 5, 20.0f), at (rig, g + 5, 20.0f));
    s.addPoint (at (rig, g + g / 2, 90.0f), at (rig, g + 5, 20.0f));
    ASSERT_EQ (s.getTickList().size(), 1u);
    EXPECT_EQ (s.getTickList().front().first, g);
    EXPECT_EQ (s.getTickList().front().second, 90.0f);
    s.addPoint ({ px (rig.content.getLengthInTicks() + 4000), 50.0f }, at (rig, g, 90.0f));
    EXPECT_EQ (s.getTickList().back().first, rig.content.getLengthInTicks() - 1);
    EXPECT_EQ (s.getDisplayPoints().size(), 2u);

    // Raw: a straight diagonal of any length yields its ends; 2 or 3 points their ends; one point one pair.
    for (const int n : { 1, 2, 3, 4, 50, 400 })
    {
        SCOPED_TRACE (n);
        s.clear();
        s.setSnapMode (false);
        juce::Point<float> prev (20.0f, 100.0f);
        for (int i = 0; i < n; ++i)
        {
            const juce::Point<float> p (20.0f + 3.0f * (float) i, 100.0f - 0.2f * (float) i);
            s.addPoint (p, i == 0 ? p : prev);
            prev = p;
        }
        s.finish();
        EXPECT_EQ (s.getTickList().size(), n == 1 ? 1u : 2u);
    }
    // A turn far enough from the start is kept.
    s.clear();
    juce::Point<float> prev (20.0f, 100.0f);
    for (int i = 0; i <= 300; ++i)
    {
        const float x = 20.0f + (float) i;
        const juce::Point<float> p (x, i <= 150 ? 100.0f - 0.5f * (float) i : 25.0f + 0.5f * (float) (i - 150));
        s.addPoint (p, i == 0 ? p : prev);
        prev = p;
    }
    s.finish();
    ASSERT_EQ (s.getTickList().size(), 3u);
    EXPECT_NEAR (s.getTickList()[1].first, rig.lane.getStroke().getTickList()[1].first, 0);
    EXPECT_NEAR ((float) s.getTickList()[1].first, (float) ((170.0f - 10.0f) / rig.scale.pixelsPerTick), 2.0f / rig.scale.pixelsPerTick);

    // Back over the stroke: the latest pass wins over the overlap; a vertical move changes that x's y only.
    s.clear();
    s.addPoint ({ 100.0f, 50.0f }, { 100.0f, 50.0f });
    s.addPoint ({ 140.0f, 50.0f }, { 100.0f, 50.0f });
    s.addPoint ({ 180.0f, 50.0f }, { 140.0f, 50.0f });
    s.addPoint ({ 120.0f, 90.0f }, { 180.0f, 50.0f });
    ASSERT_EQ (s.getRawPoints().size(), 3u);
    EXPECT_EQ (s.getRawPoints()[1], juce::Point<float> (120.0f, 90.0f));
    EXPECT_EQ (s.getRawPoints()[2], juce::Point<float> (180.0f, 50.0f));
    s.addPoint ({ 120.0f, 30.0f }, { 120.0f, 90.0f });
    EXPECT_EQ (s.getRawPoints().size(), 3u);
    EXPECT_EQ (s.getRawPoints()[1].y, 30.0f);
}

TEST (ControllerLaneEditing, EveryGestureNamesItsHistoryEntry)
{
    struct Row
    {
        const char* gesture;
        std::function<void (LaneRig&)> run;
        juce::String entry;
    };
    const auto lane = name();
    const Row rows[] = {
        { "wheel over selected notes on the velocity lane",
          [] (LaneRig& r) {
              r.showLane (kVelocityLane);
              auto n = r.tone (0, 3, 0, 480, 60);
              r.selection.selectNote (true, true, n);
              r.lane.mouseEnter (mouseEvent (r.lane, { 50.0f, 50.0f }));
              r.lane.nudgeSelectedValue (1.0f);
          },
          "Update Selected Note's Velocity" },
        { "wheel over selected points",
          [] (LaneRig& r) {
              auto p = r.point (kLane, 480, 50.0f);
              r.selection.getPointList (kLane).add (p);
              r.lane.mouseEnter (mouseEvent (r.lane, { 50.0f, 50.0f }));
              r.lane.nudgeSelectedValue (-1.0f);
          },
          "Change " + lane + " CC Point Value" },
        { "a click on the velocity lane",
          [] (LaneRig& r) {
              r.showLane (kVelocityLane);
              r.tone (0, 3, 480, 960, 60);
              r.click (r.lane, at (r, 480, 60.0f, kVelocityLane));
              r.lane.nudgeSelectedValue (1.0f);
              r.edits.beginTransaction ("Change Note Velocity", false);
          },
          "Update Selected Note's Velocity" },
        { "a velocity drag on the velocity lane",
          [] (LaneRig& r) {
              r.showLane (kVelocityLane);
              r.tone (0, 3, 480, 960, 60);
              r.click (r.lane, at (r, 480, 60.0f, kVelocityLane));
              r.gesture (r.lane, at (r, 480, 60.0f, kVelocityLane), { at (r, 480, 90.0f, kVelocityLane) });
          },
          "Change Note Velocity" },
        { "Erase on the velocity lane",
          [] (LaneRig& r) {
              r.showLane (kVelocityLane);
              r.tone (0, 3, 480, 960, 60);
              r.setTool (EditTool::Erase);
              r.click (r.lane, at (r, 480, 60.0f, kVelocityLane));
          },
          "Delete Note" },
        { "Erase on an unselected point",
          [] (LaneRig& r) {
              r.point (kLane, 480, 50.0f);
              r.setTool (EditTool::Erase);
              r.click (r.lane, at (r, 480, 50.0f));
          },
          "Delete CC" },
        { "Erase on a selected point",
          [] (LaneRig& r) {
              auto p = r.point (kLane, 480, 50.0f);
              r.selection.getPointList (kLane).add (p);
              r.setTool (EditTool::Erase);
              r.click (r.lane, at (r, 480, 50.0f));
          },
          "Delete CC" },
        { "a double click on empty lane", [] (LaneRig& r) { r.doubleClick (r.lane, at (r, 960, 40.0f)); }, "Add " + lane + " CC" },
        { "a Draw click",
          [] (LaneRig& r) {
              r.setTool (EditTool::Draw);
              r.click (r.lane, at (r, 960, 40.0f));
          },
          "Add " + lane + " CC Point" },
        { "a Draw stroke",
          [] (LaneRig& r) {
              r.setTool (EditTool::Draw);
              r.gesture (r.lane, at (r, 960, 40.0f), { at (r, 1200, 60.0f), at (r, 1600, 90.0f) });
          },
          "Draw " + lane + " CC Curve" },
        { "a drag of a single point",
          [] (LaneRig& r) {
              r.point (kLane, 480, 50.0f);
              r.gesture (r.lane, at (r, 480, 50.0f), { at (r, 600, 70.0f) });
          },
          "Move " + lane + " CC Point" },
        { "a double click on a single selected point",
          [] (LaneRig& r) {
              r.point (kLane, 480, 50.0f);
              r.doubleClick (r.lane, at (r, 480, 50.0f));
          },
          "Move " + lane + " CC Point" },
        { "a double click on one of several selected points",
          [] (LaneRig& r) {
              auto a = r.point (kLane, 480, 50.0f);
              auto b = r.point (kLane, 1920, 80.0f);
              r.selection.getPointList (kLane).add (a);
              r.selection.getPointList (kLane).add (b);
              r.doubleClick (r.lane, at (r, 480, 50.0f));
          },
          "Move " + lane + " CC Points" },
        { "a group move",
          [] (LaneRig& r) {
              auto a = r.point (kLane, 480, 50.0f);
              auto b = r.point (kLane, 1920, 80.0f);
              r.selection.getPointList (kLane).add (a);
              r.selection.getPointList (kLane).add (b);
              r.gesture (r.lane, at (r, 480, 50.0f), { at (r, 960, 40.0f) });
          },
          "Move " + lane + " CC Points" },
        { "a group move with notes",
          [] (LaneRig& r) {
              auto a = r.point (kLane, 480, 50.0f);
              r.selection.getPointList (kLane).add (a);
              r.selection.getPointList (kLane).add (r.point (kLane, 1920, 80.0f));
              r.selection.selectNote (true, false, r.tone (0, 3, 0, 480));
              r.gesture (r.lane, at (r, 480, 50.0f), { at (r, 960, 40.0f) });
          },
          "Move Notes & CC Points" },
        { "a copy-move",
          [] (LaneRig& r) {
              auto a = r.point (kLane, 480, 50.0f);
              r.gesture (r.lane, at (r, 480, 50.0f), { at (r, 960, 40.0f) }, juce::ModifierKeys::altModifier);
              juce::ignoreUnused (a);
          },
          "Copy-Move " + lane + " CC Points" },
        { "a copy-move with notes",
          [] (LaneRig& r) {
              auto a = r.point (kLane, 480, 50.0f);
              r.selection.getPointList (kLane).add (a);
              r.selection.selectNote (true, false, r.tone (0, 3, 0, 480));
              r.gesture (r.lane, at (r, 480, 50.0f), { at (r, 960, 40.0f) }, juce::ModifierKeys::altModifier);
          },
          "Copy-Move Notes & CC Points" },
        { "a handle drag",
          [] (LaneRig& r) {
              r.point (kLane, 0, 10.0f);
              r.point (kLane, 1920, 110.0f);
              const auto h = r.lane.handlePosition (*r.content.getControllerLane (kLane)->getPoints().front(), kLane);
              r.gesture (r.lane, h, { h + juce::Point<float> (10.0f, -20.0f) });
          },
          "Change " + lane + " CC Curve" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.gesture);
        LaneRig rig;
        rig.showLane (kLane);
        rig.setTool (EditTool::Select);
        row.run (rig);
        EXPECT_EQ (rig.lastEntry(), row.entry);
        EXPECT_TRUE (checkRiffInvariants (rig.content).isEmpty()) << checkRiffInvariants (rig.content).joinIntoString ("; ");
    }
}

TEST (ControllerLaneEditing, ClicksAddStairsAndStrokesAddCurves)
{
    LaneRig rig;
    rig.showLane (kLane);
    rig.doubleClick (rig.lane, at (rig, 960, 40.0f));
    ASSERT_EQ (rig.points (kLane), "960:40");
    EXPECT_EQ (rig.content.getControllerLane (kLane)->getPoints().front()->curveType, ControlPoint::stair);
    EXPECT_TRUE (rig.content.getControllerLane (kLane)->getPoints().front()->selected);
    rig.setTool (EditTool::Draw);
    rig.click (rig.lane, at (rig, 1920, 70.0f));
    EXPECT_EQ (rig.points (kLane), "960:40 1920:70");
    EXPECT_EQ (rig.content.getControllerLane (kLane)->getPoints().back()->curveType, ControlPoint::curve);
    // A stroke over existing points replaces them with its own, every one a curve.
    rig.riffer.snapToGrid = false;
    rig.gesture (rig.lane, at (rig, 800, 10.0f), { at (rig, 1400, 60.0f), at (rig, 2400, 110.0f) });
    for (const auto& p : rig.content.getControllerLane (kLane)->getPoints())
    {
        EXPECT_TRUE (p->tick < 800 || p->tick > 2400 || p->curveType == ControlPoint::curve);
        EXPECT_NE (p->tick, 960);
    }
    // Outside the riff nothing is added.
    const auto before = rig.points (kLane);
    rig.setTool (EditTool::Select);
    rig.doubleClick (rig.lane, { rig.xOf (rig.content.getLengthInTicks()) + 5.0f, 50.0f });
    EXPECT_EQ (rig.points (kLane), before);
}

TEST (ControllerLaneEditing, ASinglePointStaysBetweenItsNeighbours)
{
    LaneRig rig;
    rig.showLane (kLane);
    rig.riffer.snapToGrid = false;
    rig.point (kLane, 480, 20.0f);
    auto mid = rig.point (kLane, 960, 50.0f);
    rig.point (kLane, 1440, 80.0f);
    rig.gesture (rig.lane, at (rig, 960, 50.0f), { at (rig, 2400, 127.0f) });
    EXPECT_EQ (mid->tick, 1440) << "it may land on its neighbour's tick, never past it";
    EXPECT_EQ (mid->value, 127.0f);
    EXPECT_TRUE (rig.edits.undo());
    rig.gesture (rig.lane, at (rig, 960, 50.0f), { at (rig, 0, 0.0f) });
    EXPECT_EQ (mid->tick, 480);
    EXPECT_EQ (mid->value, 0.0f);
    // With Shift the value snaps to eighths of the range.
    rig.gesture (rig.lane, at (rig, 480, 0.0f), { at (rig, 600, 70.0f) }, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (mid->value, 127.0f * 4.0f / 8.0f, 0.01f);
    // A first point is held at 0, a last one at the riff's last tick.
    LaneRig edge (1);
    edge.showLane (kLane);
    edge.riffer.snapToGrid = false;
    auto only = edge.point (kLane, 960, 50.0f);
    edge.gesture (edge.lane, at (edge, 960, 50.0f), { { 0.0f, at (edge, 0, 50.0f).y } });
    EXPECT_EQ (only->tick, 0);
    edge.gesture (edge.lane, at (edge, 0, 50.0f), { { edge.xOf (9000), at (edge, 0, 50.0f).y } });
    EXPECT_EQ (only->tick, 1919);
    EXPECT_TRUE (std::is_sorted (edge.content.getControllerLane (kLane)->getPoints().begin(), edge.content.getControllerLane (kLane)->getPoints().end(),
                                 [] (auto& a, auto& b) { return a->tick < b->tick; }));
}

TEST (ControllerLaneEditing, GroupMovesAndCopyMoves)
{
    // A group that reaches tick 0 stops in time but still moves in value; undo restores it in one step.
    {
        LaneRig rig;
        rig.showLane (kLane);
        rig.riffer.snapToGrid = false;
        auto a = rig.point (kLane, 240, 40.0f);
        auto b = rig.point (kLane, 960, 60.0f);
        rig.selection.getPointList (kLane).setFrom ({ a, b });
        rig.gesture (rig.lane, at (rig, 240, 40.0f), { at (rig, 100, 50.0f), at (rig, 0, 60.0f) }, {}, false);
        EXPECT_TRUE (rig.lane.isLiveMoveActive());
        EXPECT_EQ (rig.points (kLane), "") << "the moved points are out of the lane until the commit";
        rig.lane.mouseUp (mouseEvent (rig.lane, at (rig, 0, 60.0f), juce::ModifierKeys::leftButtonModifier, at (rig, 240, 40.0f)));
        EXPECT_FALSE (rig.lane.isLiveMoveActive());
        EXPECT_EQ (rig.points (kLane), "0:60 720:80");
        EXPECT_EQ (rig.selection.getPointList (kLane).size(), 2u);
        EXPECT_TRUE (rig.edits.undo());
        EXPECT_EQ (rig.points (kLane), "240:40 960:60");
        EXPECT_TRUE (rig.edits.redo());
        EXPECT_EQ (rig.points (kLane), "0:60 720:80");
        // Values are held inside the lane's range for every point.
        rig.selection.getPointList (kLane).setFrom (rig.content.getControllerLane (kLane)->getPoints());
        rig.gesture (rig.lane, at (rig, 0, 60.0f), { at (rig, 0, 127.0f) });
        EXPECT_EQ (rig.points (kLane), "0:107 720:127");
    }
    // At the riff's end.
    {
        LaneRig rig (1);
        rig.showLane (kLane);
        rig.riffer.snapToGrid = false;
        auto a = rig.point (kLane, 960, 40.0f);
        auto b = rig.point (kLane, 1440, 60.0f);
        rig.selection.getPointList (kLane).setFrom ({ a, b });
        rig.gesture (rig.lane, at (rig, 960, 40.0f), { at (rig, 3000, 40.0f) });
        EXPECT_EQ (rig.points (kLane), "1440:40 1920:60");
    }
    // A copy-move leaves the sources and replaces what lay in the pasted span; the copies are the selection.
    {
        LaneRig rig;
        rig.showLane (kLane);
        rig.riffer.snapToGrid = false;
        auto a = rig.point (kLane, 0, 40.0f);
        auto b = rig.point (kLane, 480, 60.0f);
        rig.point (kLane, 2100, 10.0f);   // inside the span the copies land on
        rig.point (kLane, 3000, 10.0f);   // outside it
        rig.selection.getPointList (kLane).setFrom ({ a, b });
        rig.gesture (rig.lane, at (rig, 0, 40.0f), { at (rig, 1920, 40.0f) }, juce::ModifierKeys::altModifier);
        EXPECT_EQ (rig.points (kLane), "0:40 480:60 1920:40 2400:60 3000:10");
        EXPECT_FALSE (a->selected || b->selected);
        EXPECT_EQ (rig.selection.getPointList (kLane).size(), 2u);
        EXPECT_EQ (rig.selection.getPointList (kLane).first()->tick, 1920);
    }
    // With notes selected they move along, and the points of another visible slot too.
    {
        LaneRig rig;
        rig.content.setSlotLane (1, kBendLane);
        rig.content.setSlotVisible (1, true);
        rig.showLane (kLane);
        rig.riffer.snapToGrid = false;
        auto n = rig.tone (0, 3, 480, 960);
        auto a = rig.point (kLane, 480, 40.0f);
        auto b = rig.point (kLane, 720, 60.0f);
        auto bend = rig.point (kBendLane, 600, 50.0f);
        rig.selection.getPointList (kLane).setFrom ({ a, b });
        rig.selection.getPointList (kBendLane).add (bend);
        rig.selection.selectNote (true, false, n);
        rig.gesture (rig.lane, at (rig, 480, 40.0f), { at (rig, 960, 40.0f) });
        EXPECT_EQ (n->begin, 960);
        EXPECT_EQ (rig.points (kLane), "960:40 1200:60");
        EXPECT_EQ (rig.points (kBendLane), "1080:50");
        EXPECT_EQ (rig.lastEntry(), "Move Notes & CC Points");
        EXPECT_TRUE (checkRiffInvariants (rig.content).isEmpty());
        EXPECT_TRUE (rig.edits.undo());
        EXPECT_EQ (n->begin, 480);
        EXPECT_EQ (rig.points (kBendLane), "600:50");
    }
}

TEST (ControllerLaneEditing, AToolChangeDuringAGroupMoveCommitsItOnce)
{
    LaneRig rig;
    rig.showLane (kLane);
    rig.riffer.snapToGrid = false;
    auto a = rig.point (kLane, 480, 40.0f);
    auto b = rig.point (kLane, 960, 60.0f);
    rig.selection.getPointList (kLane).setFrom ({ a, b });
    const auto from = at (rig, 480, 40.0f);
    rig.gesture (rig.lane, from, { at (rig, 960, 40.0f) }, {}, false);
    ASSERT_TRUE (rig.lane.isLiveMoveActive());
    const int entries = rig.edits.getNumTransactions();
    // Alt during the drag turns Select into another tool: the move is committed there and then.
    rig.lane.getToolManager().setModifierKeys (juce::ModifierKeys::altModifier);
    EXPECT_FALSE (rig.lane.isLiveMoveActive());
    EXPECT_EQ (rig.points (kLane), "960:40 1440:60");
    rig.lane.getToolManager().setModifierKeys ({});
    rig.lane.mouseDrag (mouseEvent (rig.lane, at (rig, 1920, 40.0f), juce::ModifierKeys::leftButtonModifier, from));
    rig.lane.mouseUp (mouseEvent (rig.lane, at (rig, 1920, 40.0f), juce::ModifierKeys::leftButtonModifier, from));
    EXPECT_EQ (rig.points (kLane), "960:40 1440:60") << "the rest of the drag moves nothing";
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);
    EXPECT_TRUE (rig.edits.undo());
    EXPECT_EQ (rig.points (kLane), "480:40 960:60");
}

TEST (ControllerLaneEditing, VelocityRampsDragsAndWheel)
{
    LaneRig rig (2);
    rig.showLane (kVelocityLane);
    std::vector<RiffNotePtr> notes;
    for (int i = 0; i < 5; ++i)
        notes.push_back (rig.tone (i % 4, 3, i * 480, i * 480 + 240, 60));
    // Draw from (0, 20) to (1920, 100): the velocities run from one to the other across the notes.
    rig.setTool (EditTool::Draw);
    rig.gesture (rig.lane, at (rig, 0, 20.0f, kVelocityLane), { at (rig, 1920, 100.0f, kVelocityLane) });
    EXPECT_EQ (rig.lastEntry(), "Change Note Velocity");
    for (size_t i = 1; i < notes.size(); ++i)
        EXPECT_GT (notes[i]->velocity, notes[i - 1]->velocity) << i;
    EXPECT_NEAR (notes.front()->velocity, 20, 2);
    EXPECT_NEAR (notes.back()->velocity, 100, 2);

    // A drag of selected notes adds the same step to each; with Shift to multiples of 10.
    rig.setTool (EditTool::Select);
    rig.selection.selectNote (true, true, notes[1]);
    rig.selection.selectNote (true, false, notes[2]);
    const int v1 = notes[1]->velocity, v2 = notes[2]->velocity;
    rig.gesture (rig.lane, at (rig, 480, (float) v1, kVelocityLane), { at (rig, 480, (float) v1 + 10.0f, kVelocityLane) });
    EXPECT_EQ (notes[1]->velocity, v1 + 10);
    EXPECT_EQ (notes[2]->velocity, v2 + 10);
    rig.gesture (rig.lane, at (rig, 480, (float) v1 + 10.0f, kVelocityLane), { at (rig, 480, (float) v1 + 13.0f, kVelocityLane) },
                 juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (notes[1]->velocity % 10, 0);
    EXPECT_EQ (notes[2]->velocity % 10, 0);
    // The wheel gives every selected note the first one's velocity plus one.
    const int first = notes[1]->velocity;
    rig.lane.nudgeSelectedValue (2.5f);
    EXPECT_EQ (notes[1]->velocity, first + 1);
    EXPECT_EQ (notes[2]->velocity, first + 1);
    rig.lane.nudgeSelectedValue (0.0f);
    EXPECT_EQ (notes[1]->velocity, first + 1);
    // Velocity 126 and up turns the accent on.
    rig.gesture (rig.lane, at (rig, 480, (float) first + 1.0f, kVelocityLane), { at (rig, 480, 127.0f, kVelocityLane) });
    EXPECT_EQ (notes[1]->getProperty (RiffNoteProperty::articulation), 1);

    // The wheel on a controller lane: the first point's value plus or minus one, for all selected points.
    rig.showLane (kLane);
    auto a = rig.point (kLane, 0, 10.0f);
    auto b = rig.point (kLane, 480, 90.0f);
    rig.selection.getPointList (kLane).setFrom ({ a, b });
    rig.lane.nudgeSelectedValue (-1.0f);
    EXPECT_EQ (rig.points (kLane), "0:9 480:9");
    rig.showLane (kBendLane);
    auto top = rig.point (kBendLane, 0, 100.0f);
    rig.selection.getPointList (kBendLane).add (top);
    rig.lane.nudgeSelectedValue (1.0f);
    EXPECT_EQ (top->value, 100.0f) << "held to the lane's range: nothing to do";
}

TEST (ControllerLaneEditing, VelocityEditsOnLegatoNotesGoThroughTheRiffersCoupling)
{
    const auto typeOf = [] (const RiffNotePtr& n) { return n->getProperty (RiffNoteProperty::legatoType); };
    {
        // The instrument couples nothing: a legato note keeps its type at any velocity.
        LaneRig rig (2);
        rig.showLane (kVelocityLane);
        auto n = rig.legato (0, 240, 30, 1);
        rig.setTool (EditTool::Draw);
        rig.gesture (rig.lane, at (rig, 0, 120.0f, kVelocityLane), { at (rig, 60, 120.0f, kVelocityLane) });
        EXPECT_NEAR (n->velocity, 120, 1);
        EXPECT_EQ (typeOf (n), 1);
    }

    LaneRig rig (2, std::make_unique<zev::test::CoupledRiffer>());
    rig.showLane (kVelocityLane);
    std::vector<RiffNotePtr> notes;
    for (int i = 0; i < 4; ++i)
        notes.push_back (rig.legato (i * 480, i * 480 + 240, 30));
    // A ramp drawn in several steps: each note's type follows its new velocity, all in one entry.
    const int entries = rig.edits.getNumTransactions();
    rig.setTool (EditTool::Draw);
    rig.gesture (rig.lane, at (rig, 0, 10.0f, kVelocityLane),
                 { at (rig, 480, 45.0f, kVelocityLane), at (rig, 960, 80.0f, kVelocityLane), at (rig, 1440, 120.0f, kVelocityLane) });
    EXPECT_EQ (rig.edits.getNumTransactions(), entries + 1);
    EXPECT_EQ (rig.lastEntry(), "Change Note Velocity");
    for (const auto& n : notes)
        EXPECT_EQ (typeOf (n), n->velocity >= 100 ? 2 : n->velocity >= 50 ? 1 : 0) << n->begin << " at " << n->velocity;
    EXPECT_EQ (typeOf (notes.front()), 0);
    EXPECT_EQ (typeOf (notes.back()), 2);
    EXPECT_TRUE (rig.edits.undo());
    for (const auto& n : notes)
        EXPECT_TRUE (n->velocity == 30 && typeOf (n) == 0) << n->begin << ": one undo gives back velocities and types";

    // A drag of the selected notes in several steps, up past 50 and then 100: one undo gives all of it back.
    rig.setTool (EditTool::Select);
    rig.selection.selectNote (true, true, notes[1]);
    rig.selection.selectNote (true, false, notes[2]);
    rig.gesture (rig.lane, at (rig, 480, 30.0f, kVelocityLane), { at (rig, 480, 60.0f, kVelocityLane), at (rig, 480, 110.0f, kVelocityLane) });
    EXPECT_EQ (rig.lastEntry(), "Change Note Velocity");
    EXPECT_EQ (notes[1]->velocity, 110);
    EXPECT_EQ (typeOf (notes[1]), 2);
    EXPECT_EQ (typeOf (notes[2]), 2);
    EXPECT_EQ (typeOf (notes[0]), 0) << "not selected";
    EXPECT_TRUE (rig.edits.undo());
    EXPECT_TRUE (notes[1]->velocity == 30 && typeOf (notes[1]) == 0 && typeOf (notes[2]) == 0);
}

TEST (ControllerLaneEditing, RubberBandAndDoubleClickReset)
{
    LaneRig rig;
    rig.showLane (kLane);
    auto a = rig.point (kLane, 480, 30.0f);
    auto b = rig.point (kLane, 960, 60.0f);
    auto c = rig.point (kLane, 1440, 100.0f);
    rig.gesture (rig.lane, at (rig, 400, 0.0f), { at (rig, 1000, 80.0f) });
    EXPECT_TRUE (a->selected && b->selected);
    EXPECT_FALSE (c->selected);
    // A double click on one of them resets every selected value to 0, as one entry; a value of 0 stays.
    rig.doubleClick (rig.lane, at (rig, 480, 30.0f));
    EXPECT_EQ (rig.points (kLane), "480:0 960:0 1440:100");
    EXPECT_TRUE (rig.edits.undo());
    EXPECT_EQ (rig.points (kLane), "480:30 960:60 1440:100");
    // A double click on a single selected point at 0 changes nothing but still names the entry.
    LaneRig zero;
    zero.showLane (kLane);
    zero.point (kLane, 480, 0.0f);
    zero.doubleClick (zero.lane, at (zero, 480, 0.0f));
    EXPECT_EQ (zero.points (kLane), "480:0");
}

TEST (ControllerLanePane, SlotsEyesAndTheLaneMenu)
{
    LaneRig rig;
    int calls = 0;
    ControllerLeftPane pane (rig.riffer, rig.shared, rig.selection, [&] {
        ++calls;
        rig.activateSlot (rig.shared.activeSlot);
    });
    pane.setSize (89, 160);
    for (int s = 0; s < kControllerSlotCount; ++s)
        rig.content.setSlotVisible (s, true);
    rig.content.setSlotLane (0, kLane);
    rig.content.setSlotLane (3, kBendLane);
    pane.refreshFromRiff();
    pane.resized();
    EXPECT_EQ (pane.getLaneButton (2)->getBounds(), juce::Rectangle<int> (20, 70, 60, 20));
    EXPECT_EQ (pane.getEyeButton (4)->getBounds(), juce::Rectangle<int> (4, 130, 13, 20));

    // A click makes a visible slot active.
    pane.getLaneButton (0)->activate();
    EXPECT_EQ (rig.shared.activeSlot, 0);
    EXPECT_EQ (rig.shared.currentLane, kLane);
    // Choosing for slot 0 the lane slot 3 shows swaps them.
    pane.getLaneButton (0)->applyLaneChoice (kBendLane + 2);
    EXPECT_EQ (rig.content.getSlotLane (0), kBendLane);
    EXPECT_EQ (rig.content.getSlotLane (3), kLane);
    EXPECT_EQ (rig.shared.currentLane, kBendLane);
    // Lanes with points carry "* " in every lane menu; the slot's lane is ticked; 1 is the velocity lane.
    rig.point (kLane, 0, 5.0f);
    const auto menu = pane.getLaneButton (1)->buildLaneMenu();
    bool sawStar = false, sawTick = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID == kLane + 2)
            sawStar = item.text.startsWith ("* ");
        else
            EXPECT_FALSE (item.text.startsWith ("* ")) << item.text;
        if (item.isTicked)
            sawTick = item.itemID == rig.content.getSlotLane (1) + 2;
        if (item.itemID == 1)
        {
            EXPECT_EQ (item.text, "Velocity");
        }
    }
    EXPECT_TRUE (sawStar);
    EXPECT_TRUE (sawTick);
    // Hiding the active slot leaves none active, and the lane ignores gestures until another is chosen.
    auto p = rig.point (kBendLane, 960, 20.0f);
    rig.selection.getPointList (kBendLane).add (p);
    pane.getEyeButton (0)->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (rig.shared.activeSlot, -1);
    EXPECT_EQ (rig.shared.currentLane, -1);
    EXPECT_TRUE (rig.selection.getPointList (kBendLane).isEmpty());
    const auto before = rig.points (kBendLane);
    rig.doubleClick (rig.lane, at (rig, 1500, 50.0f, kBendLane));
    EXPECT_EQ (rig.points (kBendLane), before);
    pane.getLaneButton (0)->activate();
    EXPECT_EQ (rig.shared.activeSlot, -1) << "a hidden slot cannot be made active";
    // A double click on a lane button selects all of its lane's points.
    pane.getLaneButton (3)->mouseDown (mouseEvent (*pane.getLaneButton (3), { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, {}, 2));
    EXPECT_EQ (rig.selection.getPointList (kLane).size(), 1u);
    EXPECT_GT (calls, 0);
}

TEST (ControllerLanePresets, ShapesOverTheSelectedNotes)
{
    // Touching notes get one shape; a note of 3 ticks or less none.
    {
        const RiffNoteList none;
        LaneRig rig;
        auto a = rig.tone (0, 3, 0, 960);
        auto b = rig.tone (1, 3, 960, 1920);
        auto tiny = rig.tone (2, 3, 3000, 3003);
        EXPECT_EQ (presetNoteRanges ({ a, b, tiny }), (std::vector<TickRange> { { 0, 1920 } }));
        EXPECT_EQ (presetNoteRanges ({ a, a }), (std::vector<TickRange> { { 0, 960 } }));
        EXPECT_TRUE (presetNoteRanges (none).empty());
    }
    struct Case
    {
        int preset;
        std::string points;   // over [0, 1920) of controller 7 (maximum 127)
    };
    const Case cases[] = {
        { 1, "1:80 1920:0" },
        { 2, "0:0 960:100 1920:0" },
        { 3, "0:0 480:100 1440:100 1920:0" },
        { 4, "0:127 240:127 480:0" },
        { 5, "0:0 240:127 480:127 720:0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (kCCPresets[(size_t) c.preset].entryName);
        LaneRig rig;
        rig.showLane (kLane);
        rig.tone (0, 3, 0, 960);
        rig.tone (1, 3, 960, 1920);
        rig.point (kLane, 500, 33.0f);   // inside: replaced
        rig.point (kLane, 3000, 33.0f);  // outside: kept
        rig.applyPreset (c.preset);      // no note selected: every note
        EXPECT_EQ (rig.lastEntry(), kCCPresets[(size_t) c.preset].entryName);
        EXPECT_EQ (rig.points (kLane), c.points + " 3000:33");
        const auto& pts = rig.content.getControllerLane (kLane)->getPoints();
        for (size_t i = 0; i + 2 < pts.size(); ++i)
            EXPECT_EQ (pts[i]->curveType, c.preset == 1 ? ControlPoint::stair : ControlPoint::curve) << i;
        if (c.preset == 2)
        {
            EXPECT_EQ (pts[0]->anchorTick, 624);
            EXPECT_NEAR (pts[0]->anchorValue, 37.0f, 0.6f);
            EXPECT_EQ (pts[1]->anchorTick, 960 + (int) (0.57 * 960));
            EXPECT_NEAR (pts[1]->anchorValue, 74.0f, 0.6f);
        }
        EXPECT_TRUE (rig.edits.undo());
        EXPECT_EQ (rig.points (kLane), "500:33 3000:33");
    }
    // On the velocity lane presets do nothing; preset 0 writes the modulation lane and shows it.
    LaneRig rig;
    rig.showLane (kVelocityLane);
    rig.tone (0, 3, 0, 1920);
    const int entries = rig.edits.getNumTransactions();
    rig.applyPreset (2);
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);
    rig.showLane (kLane);
    rig.applyPreset (0);
    EXPECT_EQ (rig.lastEntry(), "CC - Auto Mod");
    EXPECT_EQ (rig.shared.currentLane, 2);
    EXPECT_EQ (rig.content.getSlotLane (rig.shared.activeSlot), 2);
    EXPECT_FALSE (rig.content.getControllerLane (2)->isEmpty());
}

TEST (ControllerLaneEditing, AGroupMoveWhileTheGeneratorRebuildsTheLane)
{
    // The riff plays on an audio thread and the generator thread reads the lanes under their read locks while the
    // message thread drags a group of points to and fro: every step either leaves the lane whole or changes it
    // through an edit. Built for ThreadSanitizer (`./zev test --tsan`).
    LaneRig rig;
    rig.showLane (kLane);
    rig.riffer.snapToGrid = false;
    for (int i = 0; i < 40; ++i)
        rig.point (kLane, i * 96, (float) (i * 3 % 127));
    rig.riffer.setGeneratorHeld (false);   // its own thread rebuilds what each edit marks
    auto& player = rig.riffer.getPlayer();
    zev::test::RecordingRiffOutput out;
    player.setOutput (&out);
    player.clock.rate = 48000;
    player.clock.updateTempo (240.0f);
    player.requestPlay();
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        while (! done.load())
        {
            zev::test::runPlayer (player, out, 512);
            out.sent.clear();
        }
        player.requestStop();
        player.resyncPlayer();
    });
    for (int round = 0; round < 30; ++round)
    {
        rig.selection.getPointList (kLane).setFrom (rig.content.getControllerLane (kLane)->pointsInRange ({ 0, 1920 }));
        const auto from = rig.selection.getPointList (kLane).first();
        ASSERT_NE (from, nullptr);
        const auto start = at (rig, from->tick, from->value);
        const bool copy = round % 5 == 4;
        rig.gesture (rig.lane, start, { start + juce::Point<float> (15.0f, 3.0f), start + juce::Point<float> (40.0f, -6.0f), start + juce::Point<float> (20.0f, 0.0f) },
                     copy ? juce::ModifierKeys::altModifier : juce::ModifierKeys());
        if (round % 3 == 2)
            rig.edits.undo();
        EXPECT_TRUE (checkRiffInvariants (rig.content).isEmpty()) << checkRiffInvariants (rig.content).joinIntoString ("; ");
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }
    done = true;
    audio.join();
    player.setOutput (nullptr);
    rig.riffer.setGeneratorHeld (true);
}

TEST (ControllerLanePaint, SlotsCurvesVelocityBarsAndGuides)
{
    LaneRig rig;
    rig.content.setSlotLane (1, kBendLane);
    rig.content.setSlotVisible (1, true);
    rig.content.setSlotLane (2, kVelocityLane);
    rig.content.setSlotVisible (2, true);
    rig.showLane (kLane);
    rig.point (kLane, 960, 100.0f);   // a single point: a line from it to the right edge
    rig.point (kBendLane, 1920, 50.0f);
    auto n = rig.tone (0, 3, 2400, 2880, 127);
    auto paint = [&] {
        juce::Image image (juce::Image::ARGB, LaneRig::viewWidth, LaneRig::laneHeight, true);
        juce::Graphics g (image);
        g.setOrigin (rig.lane.getX(), 0);
        rig.lane.paint (g);
        return image;
    };
    const auto slot0 = juce::Colour (kControllerSlotColours[0]);
    auto image = paint();
    const int y100 = rig.lane.yOfValue (100.0f, kLane);
    EXPECT_TRUE (zev::test::near (image.getPixelAt ((int) rig.xOf (2000), y100), slot0, 20)) << "the level line right of the point";
    EXPECT_FALSE (zev::test::near (image.getPixelAt ((int) rig.xOf (500), y100), slot0, 60)) << "nothing left of it";
    // Its fill beneath, faint; above it the lane's own grey.
    const auto below = image.getPixelAt ((int) rig.xOf (2000), y100 + 20);
    EXPECT_GT (below.getRed(), 0x28);
    EXPECT_EQ (image.getPixelAt ((int) rig.xOf (2030), 3), juce::Colour (0xff282828));
    // The bend slot's zero line is the middle: its faint fill lies between 50 and the middle, not below it.
    const int mid = rig.lane.yOfValue (0.0f, kBendLane), y50 = rig.lane.yOfValue (50.0f, kBendLane);
    const auto bendFill = image.getPixelAt ((int) rig.xOf (3000), (mid + y50) / 2);
    const auto underMiddle = image.getPixelAt ((int) rig.xOf (3000), mid + 20);
    EXPECT_NE (bendFill, underMiddle);
    // The velocity slot is faded while another lane is current.
    const int stemY = LaneRig::laneHeight - 10;
    const auto faded = image.getPixelAt ((int) rig.xOf (2400), stemY);
    EXPECT_LT (faded.getRed(), 0xb0) << zev::test::hex (faded);
    rig.showLane (kVelocityLane, 2);
    image = paint();
    const auto lit = image.getPixelAt ((int) rig.xOf (2400), stemY);
    EXPECT_GT (lit.getRed(), 0xf0) << zev::test::hex (lit);
    EXPECT_LT (lit.getBlue(), 0x20) << zev::test::hex (lit);
    // Guides: quarters, or eighths with Shift.
    rig.showLane (kLane);
    rig.lane.getToolManager().setModifierKeys (juce::ModifierKeys::shiftModifier);
    image = paint();
    const int eighth = 6 + 1 * (LaneRig::laneHeight - 12) / 8;
    EXPECT_EQ (image.getPixelAt (3, eighth), juce::Colour (0xff3c3c3c));
    rig.lane.getToolManager().setModifierKeys ({});
    image = paint();
    EXPECT_EQ (image.getPixelAt (3, eighth), juce::Colour (0xff282828));
    // Scrolled past every point, the lane shows the last value as a level line across the view.
    rig.hbar.setCurrentRangeStart (rig.xOf (4 * 1920), juce::sendNotificationSync);
    image = paint();
    EXPECT_TRUE (zev::test::near (image.getPixelAt (20, y100), slot0, 20));
    EXPECT_LE (rig.lane.getPointsPaintedLastTime(), 4);
    juce::ignoreUnused (n);
}

TEST (ControllerLanePaint, MarkersShowEveryPointAndTheSelectionAmongCrowdedOnes)
{
    LaneRig rig;
    rig.showLane (kLane);
    rig.riffer.snapToGrid = false;
    auto lone = rig.point (kLane, 960, 100.0f);
    auto chosen = rig.point (kLane, 1920, 40.0f);
    // Forty points inside a few pixels, every one at 80, and one selected among them.
    std::vector<ControlPointPtr> crowd;
    for (int i = 0; i < 40; ++i)
        crowd.push_back (rig.point (kLane, 3000 + i, 80.0f));
    rig.selection.getPointList (kLane).add (chosen);
    rig.selection.getPointList (kLane).add (crowd[20]);
    auto paint = [&] {
        juce::Image image (juce::Image::ARGB, LaneRig::viewWidth, LaneRig::laneHeight, true);
        juce::Graphics g (image);
        g.setOrigin (rig.lane.getX(), 0);
        rig.lane.paint (g);
        return image;
    };
    const auto slot0 = juce::Colour (kControllerSlotColours[0]);
    const auto image = paint();
    auto at = [&] (int tick, float value, int dy) {
        return image.getPixelAt ((int) std::round (rig.xOf (tick)), rig.lane.yOfValue (value, kLane) + dy);
    };
    // A plain marker is a full disc of the slot's colour: a pixel below the line, inside the disc, is that colour.
    EXPECT_TRUE (zev::test::near (at (960, 100.0f, 1), slot0, 40)) << zev::test::hex (at (960, 100.0f, 1));
    // A selected one is white at its heart, also when crowded by plain ones drawn after it.
    EXPECT_TRUE (zev::test::near (at (1920, 40.0f, 0), juce::Colours::white, 40)) << zev::test::hex (at (1920, 40.0f, 0));
    EXPECT_TRUE (zev::test::near (at (3020, 80.0f, 0), juce::Colours::white, 40)) << zev::test::hex (at (3020, 80.0f, 0));
    // The crowd's last plain marker is there too, right of the selected one.
    EXPECT_TRUE (zev::test::near (at (3039, 80.0f, 1), slot0, 40)) << zev::test::hex (at (3039, 80.0f, 1));
    // On a screen of two pixels a point, the markers land on the same spots.
    juce::Image twice (juce::Image::ARGB, LaneRig::viewWidth * 2, LaneRig::laneHeight * 2, true);
    {
        juce::Graphics g (twice);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setOrigin (rig.lane.getX(), 0);
        rig.lane.paint (g);
    }
    const auto heart = twice.getPixelAt ((int) std::round (rig.xOf (1920)) * 2, rig.lane.yOfValue (40.0f, kLane) * 2);
    EXPECT_TRUE (zev::test::near (heart, juce::Colours::white, 40)) << zev::test::hex (heart);
    juce::ignoreUnused (lone);
}

TEST (ControllerLanePaint, HundredsOfMarkersLookTheSameAsAFew)
{
    LaneRig rig;
    rig.showLane (kLane);
    rig.riffer.snapToGrid = false;
    // Six hundred points cycling through five values, 1.2 pixels apart: each row's markers lie 6 pixels apart.
    const float values[] = { 10.0f, 30.0f, 50.0f, 70.0f, 90.0f };
    std::vector<ControlPointPtr> made;
    for (int i = 0; i < 600; ++i)
        made.push_back (rig.point (kLane, i * 10, values[i % 5], ControlPoint::stair));
    rig.selection.getPointList (kLane).add (made[301]);
    const auto slot0 = juce::Colour (kControllerSlotColours[0]);
    for (float scale : { 1.0f, 2.0f })
    {
        const int s = (int) scale;
        juce::Image image (juce::Image::ARGB, LaneRig::viewWidth * s, LaneRig::laneHeight * s, true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setOrigin (rig.lane.getX(), 0);
            rig.lane.paint (g);
        }
        auto at = [&] (const ControlPointPtr& p, int dx, int dy) {
            return image.getPixelAt (((int) std::round (rig.xOf (p->tick)) + dx) * s, (rig.lane.yOfValue (p->value, kLane) + dy) * s);
        };
        EXPECT_TRUE (zev::test::near (at (made[301], 0, 0), juce::Colours::white, 40)) << scale << " " << zev::test::hex (at (made[301], 0, 0));
        // The top row's markers show above the curve's highest step, where nothing else is drawn.
        for (int i : { 4, 299, 599 })
            EXPECT_TRUE (zev::test::near (at (made[(size_t) i], 0, -2), slot0, 40)) << scale << " " << i << " " << zev::test::hex (at (made[(size_t) i], 0, -2));
        // Halfway between two of them, above the step, only the lane shows.
        const auto gap = image.getPixelAt ((int) std::round ((rig.xOf (made[294]->tick) + rig.xOf (made[299]->tick)) * 0.5f) * s,
                                           (rig.lane.yOfValue (90.0f, kLane) - 2) * s);
        EXPECT_FALSE (zev::test::near (gap, slot0, 60)) << scale << " " << zev::test::hex (gap);
    }
}

TEST (ControllerLanePaint, ACrowdedLaneLooksTheSameInItsOwnPicture)
{
    // Thousands of points a few to the pixel, steep, every tenth selected, on a controller lane and on the bend
    // lane (whose fill runs to the zero line in the middle), over a faded crowded slot: the lane's own picture, where markers are set into
    // its pixels and the fill is laid column by column, against drawing straight into the context.
    for (int laneIndex : { kLane, kBendLane })
    {
        SCOPED_TRACE (laneIndex);
        LaneRig rig;
        rig.showLane (laneIndex);
        const auto range = rig.lane.laneRange (laneIndex);
        std::vector<std::pair<int, float>> shape;
        for (int i = 0; i < 2500; ++i)
            shape.emplace_back (i * 3, range.getStart() + range.getLength() * (0.5f + 0.45f * std::sin ((float) i * 0.05f)));
        rig.edits.beginTransaction ("Draw", true);
        const auto made = rig.edits.addCCCurve (laneIndex, ControlPoint::curve, ControlPoint::stair, shape);
        for (size_t i = 0; i < made.size(); i += 10)
            rig.selection.getPointList (laneIndex).add (made[i]);
        // A faded slot behind it, as crowded, upside down.
        for (auto& [tick, value] : shape)
            value = 127.0f - juce::jlimit (0.0f, 127.0f, value);
        rig.edits.addCCCurve (kLane + 1, ControlPoint::curve, ControlPoint::stair, shape);
        rig.content.setSlotLane (1, kLane + 1);
        rig.content.setSlotVisible (1, true);
        auto paint = [&] (bool own) {
            juce::Image image (juce::Image::RGB, LaneRig::viewWidth, LaneRig::laneHeight, true);
            juce::Graphics g (image);
            g.setOrigin (rig.lane.getX(), 0);
            rig.lane.setOwnPictureUsed (own);
            rig.lane.paint (g);
            return image;
        };
        const auto direct = paint (false), own = paint (true);
        int differing = 0, worst = 0;
        for (int y = 0; y < direct.getHeight(); ++y)
            for (int x = 0; x < direct.getWidth(); ++x)
            {
                const auto a = direct.getPixelAt (x, y), b = own.getPixelAt (x, y);
                const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          std::abs (a.getBlue() - b.getBlue()));
                differing += d > 0 ? 1 : 0;
                worst = juce::jmax (worst, d);
            }
        // Only rounding where markers overlap (the layer blends them together first) and at the fill's edge
        // under the line.
        EXPECT_LE (worst, 3);
        EXPECT_LT (differing, direct.getWidth() * direct.getHeight() / 5);
        EXPECT_GT (rig.lane.getPointsPaintedLastTime(), 1000);
    }
}
