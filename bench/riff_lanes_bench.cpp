// The riff editor's controller lane: a paint of a 1600-pixel view holding 5,000 control points of the active
// slot (curves and stairs mixed) over a faded velocity slot, the same 5,000 points spread over a riff of 256
// measures with the view in its middle, and a freehand stroke of 1,000 mouse positions thinned and committed as
// one curve at mouse-up. Also the chord lane painted over 256 blocks.
// Targets: lane paint under 3 ms, stroke commit under 20 ms. ZEV_LANE_BENCH_IMAGE=file.png writes the crowded
// paint's frame, to compare two builds pixel by pixel.

#include "bench/BenchHome.h"
#include "riffer/ZUNRiffer.h"
#include "ui/riffer/ChordComponent.h"
#include "ui/riffer/ControllerMap.h"
#include "ui/riffer/ScoreHeadComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kViewWidth = 1600;
constexpr int kLaneHeight = 160;
// The controller lane that slot 0 shows and that every point in these benchmarks goes into.
constexpr int kLane = 2;

// Event and press carry the same time and a click count of 1, and the event counts as dragged when
// `pos` differs from `down`. Both points are in the coordinates of `c`.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> down, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, pos != down);
}

// The editor's lanes and ruler, laid out without a window around one riff. Member order matters:
// the components hold references or pointers to the riff, scale, selection and scroll bar, so
// these are declared first and destroyed last.
struct LaneBench
{
    ZUNRiffer riffer;
    RiffHorizontalScale scale;
    SortedSelectedElements selection { {}, {}, {} };
    ControllerLaneShared shared;
    juce::ScrollBar hbar { false };
    int playTick = 0;
    ScoreHeadComponent head { riffer, scale, 0.08f, nullptr, nullptr, &playTick, [] {} };
    KQViewport headView { &head, &hbar, nullptr };
    ControllerMap lane { riffer, scale, &head, selection, shared };
    KQViewport laneView { &lane, &hbar, nullptr };
    NoteEditToolManager tools { [] {}, [] {} };
    ChordComponent chords { riffer, scale, &tools, &selection };
    KQViewport chordView { &chords, &hbar, nullptr };
    juce::Image frame { juce::Image::RGB, kViewWidth, kLaneHeight, false };

    LaneBench()
    {
        auto& content = riffer.getContent();
        content.setMeasureCount (256);
        riffer.contentChanged();
        riffer.setGeneratorHeld (true);
        for (auto* v : { &headView, &laneView, &chordView })
            hbar.addListener (v);
        const int width = (int) scale.tickToX (content.getLengthInTicks()) + 20;
        head.setSize (width, MapHeadComponent::headHeight);
        lane.setSize (width, kLaneHeight);
        chords.setSize (width, ChordComponent::laneHeight);
        headView.setSize (kViewWidth, MapHeadComponent::headHeight);
        laneView.setSize (kViewWidth, kLaneHeight);
        chordView.setSize (kViewWidth, ChordComponent::laneHeight);
        // The limits come first because a JUCE scroll bar clips its current range to them. Under
        // the default limits of 0 to 1 the 1600-pixel range would be cut down.
        hbar.setRangeLimits (0.0, (double) width);
        hbar.setCurrentRange (0.0, (double) kViewWidth);
        head.updateBarLines();
        content.setSlotLane (0, kLane);
        content.setSlotVisible (0, true);
        content.setSlotLane (1, kVelocityLane);
        content.setSlotVisible (1, true);
        // Active slot and current lane have to match the slot set-up above: slot 0 is edited, and
        // the velocity lane in slot 1 lies behind it.
        shared.activeSlot = 0;
        shared.currentLane = kLane;
    }

    // Undoes the hold taken in the constructor while the riff still exists.
    ~LaneBench() { riffer.setGeneratorHeld (false); }

    /** 5,000 points inside the first view, every tenth selected. */
    void fillPoints()
    {
        auto& edits = riffer.getEditController();
        // The ticks that fit in the view less 20 pixels, so the points end short of the right edge
        // at scroll position 0.
        const int span = (int) ((float) (kViewWidth - 20) / scale.pixelsPerTick);
        std::vector<std::pair<int, float>> shape;
        // Values swing between 4 and 124, about 126 points to a wave. The division is in whole
        // ticks, so neighbours share a tick when the span is under 5,000 ticks.
        for (int i = 0; i < 5000; ++i)
            shape.emplace_back (i * span / 5000, 64.0f + 60.0f * std::sin ((float) i * 0.05f));
        edits.beginTransaction ("Draw", true);
        const auto made = edits.addCCCurve (kLane, ControlPoint::curve, ControlPoint::stair, shape);
        for (size_t i = 0; i < made.size(); i += 10)
            selection.getPointList (kLane).add (made[i]);
    }

    /** 5,000 points spread over the whole riff, every tenth selected; the view scrolled to its middle. */
    void spreadPoints()
    {
        auto& edits = riffer.getEditController();
        const int length = riffer.getContent().getLengthInTicks();
        std::vector<std::pair<int, float>> shape;
        // The product needs 64 bits: 256 measures of 1,920 ticks make 491,520, and 4,999 times
        // that is about 2.46 billion, more than a 32-bit int holds.
        for (int i = 0; i < 5000; ++i)
            shape.emplace_back ((int) ((long long) i * length / 5000), 64.0f + 60.0f * std::sin ((float) i * 0.05f));
        edits.beginTransaction ("Draw", true);
        const auto made = edits.addCCCurve (kLane, ControlPoint::curve, ControlPoint::stair, shape);
        for (size_t i = 0; i < made.size(); i += 10)
            selection.getPointList (kLane).add (made[i]);
        // Sent synchronously, so the viewports have moved their contents before the next paint
        // reads the lane's position; no message loop runs here to deliver a later notification.
        hbar.setCurrentRangeStart (lane.getWidth() / 2, juce::sendNotificationSync);
    }

    // Calls the lane's paint directly, past JUCE's repaint queue. A scrolled lane has a negative
    // x: at -3000, lane pixel 3000 lands in frame column 0, and the clip, given in lane
    // coordinates after the origin moves, covers 3000 to 4599.
    void paintLane()
    {
        juce::Graphics g (frame);
        g.setOrigin (lane.getX(), 0);
        g.reduceClipRegion (-lane.getX(), 0, kViewWidth, kLaneHeight);
        lane.paint (g);
    }
};
} // namespace

void BM_ControllerLanePaint (benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count. The rig is built anew on each call, after the JUCE initialiser so that it
    // is destroyed before it.
    static zev::bench::BenchHome home ("zev-riff-lanes-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    LaneBench b;
    b.fillPoints();
    // The first paint stays outside the timed loop, which then measures repaints.
    b.paintLane();
    for (auto _ : state)
        b.paintLane();
    state.counters["points_painted"] = b.lane.getPointsPaintedLastTime();
    // The frame for a pixel comparison of two builds' paints.
    if (const char* path = std::getenv ("ZEV_LANE_BENCH_IMAGE"); path != nullptr && *path != 0)
    {
        juce::File file (juce::String::fromUTF8 (path));
        // A JUCE file stream appends to an existing file, so an old image has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (b.frame, out);
    }
}
BENCHMARK (BM_ControllerLanePaint)->Unit (benchmark::kMillisecond);

// The lane holds as many points as in the crowded paint but few fall in the view, so comparing the
// two shows what points outside the view cost.
void BM_ControllerLanePaintAcrossTheRiff (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riff-lanes-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    LaneBench b;
    b.spreadPoints();
    b.paintLane();
    for (auto _ : state)
        b.paintLane();
    state.counters["points_painted"] = b.lane.getPointsPaintedLastTime();
}
BENCHMARK (BM_ControllerLanePaintAcrossTheRiff)->Unit (benchmark::kMillisecond);

void BM_ControllerStrokeCommit (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riff-lanes-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    LaneBench b;
    b.riffer.snapToGrid = false;
    // The lane has a tool manager of its own; the rig's `tools` serves the chord lane.
    b.lane.getToolManager().setChosenTool (EditTool::Draw);
    auto& edits = b.riffer.getEditController();
    size_t kept = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // 1,000 mouse positions across the view, a slow wave with a quick wobble on it.
        const juce::Point<float> start (12.0f, 80.0f);
        // One press and 999 drags make the 1,000 positions. They stay inside the lane: x ends at
        // 1510.5 and y keeps between 24 and 136.
        b.lane.mouseDown (mouseEvent (b.lane, start, start, juce::ModifierKeys::leftButtonModifier));
        juce::Point<float> p = start;
        for (int i = 1; i < 1000; ++i)
        {
            p = { 12.0f + (float) i * 1.5f, 80.0f + 50.0f * std::sin ((float) i * 0.02f) + 6.0f * std::sin ((float) i * 0.7f) };
            b.lane.mouseDrag (mouseEvent (b.lane, p, start, juce::ModifierKeys::leftButtonModifier));
        }
        state.ResumeTiming();
        // The one timed step: the release that commits the stroke.
        b.lane.mouseUp (mouseEvent (b.lane, p, start, juce::ModifierKeys::leftButtonModifier));
        state.PauseTiming();
        // Counted before the undo, which empties the lane again so that each stroke starts from
        // the same state.
        kept = b.riffer.getContent().getControllerLane (kLane)->getPoints().size();
        edits.undo();
        // The timer has to run again when the iteration ends, since the loop itself stops it on
        // the way out.
        state.ResumeTiming();
    }
    state.counters["points_kept"] = (double) kept;
}
BENCHMARK (BM_ControllerStrokeCommit)->Unit (benchmark::kMillisecond);

void BM_ChordLanePaint (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riff-lanes-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    LaneBench b;
    auto& edits = b.riffer.getEditController();
    for (int m = 0; m < 256; ++m)
    {
        // One block per measure, each starting where the last ended. Steps of 7 modulo 12 go 0, 7,
        // 2, 9 and so on through all twelve values.
        edits.beginTransaction ("Add Chord Block", true);
        edits.addChordBlock (b.riffer.makeChordBlock (m % 3, (m * 7) % 12, { m * 1920, m * 1920 + 1920 }));
    }
    b.hbar.setCurrentRangeStart (b.chords.getWidth() / 2, juce::sendNotificationSync);
    juce::Image image (juce::Image::RGB, kViewWidth, ChordComponent::laneHeight, false);
    for (auto _ : state)
    {
        // The image is exactly as large as the visible part, so its own bounds do the clipping
        // once the origin is moved.
        juce::Graphics g (image);
        g.setOrigin (b.chords.getX(), 0);
        b.chords.paint (g);
    }
    state.counters["blocks_painted"] = b.chords.getBlocksPaintedLastTime();
}
BENCHMARK (BM_ChordLanePaint)->Unit (benchmark::kMillisecond);
