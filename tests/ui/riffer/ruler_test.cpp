// The ruler and the score head: bar, beat and grid lists for several metres and grids, lists that end at any
// zoom, the loop and locate gestures (a locate moves the player), following and scrolling, and what the score
// head paints.

#include "riffer/ZUNRiffer.h"
#include "tests/riffer/riffer_test_support.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/riffer/ScoreHeadComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using zev::test::mouseEvent;

namespace
{
/** Aborts the program when a call does not come back in time (a loop that never ends must not hang the run). */
class Watchdog
{
public:
    explicit Watchdog (int seconds)
        : thread ([this, seconds]
          {
              for (int i = 0; i < seconds * 100 && ! done.load(); ++i)
                  std::this_thread::sleep_for (std::chrono::milliseconds (10));
              if (! done.load())
              {
                  std::fprintf (stderr, "the ruler's lists did not end\n");
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done { false };
    std::thread thread;
};

struct Ruler
{
    ZUNRiffer riffer;
    RiffHorizontalScale scale;
    bool autoScroll = true;
    AutoScrollSwitch follow;
    int position = 0;
    int positionChanges = 0, followChanges = 0;
    juce::ScrollBar bar { false };
    ScoreHeadComponent head { riffer, scale, 0.08f, &autoScroll, &follow, &position, [this] { ++positionChanges; } };
    KQViewport viewport { &head, &bar, nullptr };

    Ruler (int measures, int numerator, int denominator, int quantize, float pixelsPerTick, int viewWidth)
    {
        riffer.setTimeSignature (numerator, denominator);
        riffer.getContent().setMeasureCount (measures);
        riffer.setQuantize (quantize);
        riffer.contentChanged();
        follow.following = false;
        follow.onChange = [this] { ++followChanges; };
        bar.addListener (&viewport);
        scale.pixelsPerTick = pixelsPerTick;
        scale.zoom = pixelsPerTick / RiffHorizontalScale::pixelsPerTickAtZoom1;
        layout (viewWidth);
    }

    void layout (int viewWidth)
    {
        const int width = (int) std::ceil ((double) riffer.getRiffLengthTicks() * scale.pixelsPerTick) + 20;
        head.setSize (width, MapHeadComponent::headHeight);
        viewport.setSize (viewWidth, MapHeadComponent::headHeight);
        bar.setRangeLimits (0.0, (double) width);
        bar.setCurrentRange (0.0, (double) viewWidth);
        head.updateBarLines();
    }

    void scrollTo (int x)
    {
        bar.setCurrentRangeStart (x, juce::sendNotificationSync);
        head.updateBarLines();
    }

    float x (int tick) const { return (float) tick * scale.pixelsPerTick + 10.0f; }
    int loopRowY() const { return head.getLoopRowRange().getStart() + 5; }
    int locateRowY() const { return head.getLocateRowRange().getStart() + 5; }

    void press (float px, int y) { head.mouseDown (mouseEvent (head, { px, (float) y }, zev::test::leftButton)); }
    void drag (float px, int y, float fromX, int fromY)
    {
        head.mouseDrag (mouseEvent (head, { px, (float) y }, zev::test::leftButton, juce::Point<float> (fromX, (float) fromY)));
    }
    void release (float px, int y, float fromX, int fromY)
    {
        head.mouseUp (mouseEvent (head, { px, (float) y }, {}, juce::Point<float> (fromX, (float) fromY)));
    }
    void move (float px, int y) { head.mouseMove (mouseEvent (head, { px, (float) y })); }
    /** A press, one drag and a release. */
    void gesture (float fromX, float toX, int y)
    {
        move (fromX, y);
        press (fromX, y);
        drag (toX, y, fromX, y);
        release (toX, y, fromX, y);
    }
};

std::vector<int> range (int first, int last, int step)
{
    std::vector<int> out;
    for (int v = first; v <= last; v += step)
        out.push_back (v);
    return out;
}

std::vector<int> without (std::vector<int> values, int multipleOf)
{
    values.erase (std::remove_if (values.begin(), values.end(), [multipleOf] (int v) { return v % multipleOf == 0; }), values.end());
    return values;
}

constexpr float zoom1 = RiffHorizontalScale::pixelsPerTickAtZoom1;
} // namespace

TEST (RulerLines, BarsBeatsAndGridsForSeveralMetresAndGrids)
{
    // Each riff fits in the 1000-pixel view, so the lists cover it whole and end with the riff's end line.
    const struct
    {
        const char* name;
        int measures, numerator, denominator, quantize;
        float pixelsPerTick;
        std::vector<int> bars, gridTicks, beatLabels;
        int beatMarks, barSpacing;
    } cases[] = {
        // 4/4 at zoom 1 with a 1/16 grid: 224-pixel bars, grid lines every 120 ticks, a labelled mark on every beat.
        { "4/4 1/16", 4, 4, 4, 4, zoom1, { 0, 1, 2, 3 }, range (120, 7680, 120), without (range (1, 15, 1), 4), 12, 224 },
        // 3/4 zoomed out: the 1/8 grid doubles to 480 ticks to stay 14 px apart; beats too close for labels.
        { "3/4 1/8", 16, 3, 4, 3, zoom1 / 4.0f, range (0, 15, 1), range (480, 23040, 480), {}, 32, 42 },
        // 7/8: beats of an eighth; 28 px apart, unlabelled.
        { "7/8 1/16", 4, 7, 8, 4, zoom1, { 0, 1, 2, 3 }, range (120, 6720, 120), {}, 24, 196 },
        // An eighth-note triplet grid: every beat spans three steps.
        { "4/4 1/8T", 4, 4, 4, 10, zoom1, { 0, 1, 2, 3 }, range (160, 7680, 160), without (range (1, 15, 1), 4), 12, 224 },
        // A quarter-note triplet grid: the beat mark grows to a half note to span three steps.
        { "4/4 1/4T", 4, 4, 4, 9, zoom1, { 0, 1, 2, 3 }, range (320, 7680, 320), { 2, 6, 10, 14 }, 4, 224 },
        // A whole-note grid in 3/4 is longer than a bar: no grid, no marks, no labels.
        { "3/4 1/1", 4, 3, 4, 0, zoom1, { 0, 1, 2, 3 }, {}, {}, 0, 168 },
        // 20-pixel bars in 4/4 are closer than 30 px: every second bar, 40 px apart; the grid doubles to bars.
        { "4/4 narrow", 40, 4, 4, 4, 20.5f / 1920.0f, range (0, 38, 2), range (1920, 76800, 1920), {}, 0, 40 },
        // In 2/4 the minimum spacing is 28 px.
        { "2/4 narrow", 32, 2, 4, 4, 27.5f / 960.0f, range (0, 30, 2), range (960, 30720, 960), {}, 0, 54 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Ruler r (c.measures, c.numerator, c.denominator, c.quantize, c.pixelsPerTick, 1000);
        const auto& head = r.head;
        EXPECT_EQ (head.getBarNumbers(), c.bars);
        EXPECT_EQ (head.getBarLabelSpacing(), c.barSpacing);
        EXPECT_EQ (head.getGridTicks(), c.gridTicks);
        EXPECT_EQ (head.getBeatLabels(), c.beatLabels);
        EXPECT_EQ ((int) head.getBeatMarkXs().size(), c.beatMarks);
        const int ticksPerMeasure = r.riffer.getTicksPerMeasure();
        ASSERT_EQ (head.getBarXs().size(), c.bars.size() + 1) << "the bars and the riff's end";
        for (size_t i = 0; i < c.bars.size(); ++i)
            EXPECT_FLOAT_EQ (head.getBarXs()[i], r.x (c.bars[i] * ticksPerMeasure));
        EXPECT_FLOAT_EQ (head.getBarXs().back(), r.x (c.measures * ticksPerMeasure));
        ASSERT_EQ (head.getGridXs().size(), c.gridTicks.size());
        for (size_t i = 0; i < c.gridTicks.size(); ++i)
            EXPECT_FLOAT_EQ (head.getGridXs()[i], r.x (c.gridTicks[i]));
        for (float mx : head.getBeatMarkXs())
            EXPECT_EQ (std::count (head.getBarXs().begin(), head.getBarXs().end(), mx), 0) << "no beat mark on a bar line";
    }
}

TEST (RulerLines, TheRiffEndLineComesOnceAndTheListsFollowTheView)
{
    Ruler r (4, 4, 4, 4, zoom1, 1000);
    // The whole riff is in view: four bar lines and the end line, which has no number.
    EXPECT_EQ (r.head.getBarNumbers(), (std::vector<int> { 0, 1, 2, 3 }));
    ASSERT_EQ (r.head.getBarXs().size(), 5u);
    EXPECT_FLOAT_EQ (r.head.getBarXs().back(), r.x (4 * 1920));
    r.head.updateBarLines();
    EXPECT_EQ (r.head.getBarXs().size(), 5u);

    // Scrolled: the lists cover the bars from the one holding the view's left edge.
    Ruler wide (64, 4, 4, 4, zoom1, 500);
    wide.scrollTo (2000);   // x 2000 lies in bar 8 (x 1802 .. 2026)
    EXPECT_EQ (wide.head.getVisibleStartTick(), 8 * 1920);
    EXPECT_EQ (wide.head.getBarNumbers().front(), 8);
    // The grid starts with the last line at or before the view's left edge.
    EXPECT_LE (wide.head.getGridXs().front(), 2000.0f);
    EXPECT_GT (wide.head.getGridXs().front() + 14.1f, 2000.0f);
    EXPECT_GE (wide.head.getBarXs().back(), 2500.0f) << "the lists reach past the right edge";
    EXPECT_GE (wide.head.getGridXs().back(), 2500.0f);
    EXPECT_LE (wide.head.getGridXs().back(), 2500.0f + 15.0f) << "but the grid not much beyond it";
    EXPECT_LE (wide.head.getBeatMarkXs().back(), 2500.0f + 57.0f);
}

TEST (RulerLines, ListsEndAtAnyZoom)
{
    const float scales[] = { 0.0f, 1e-9f, 1e-4f, 0.0208333f, RiffHorizontalScale::maxZoom * zoom1, std::nanf (""),
                             -1.0f, std::numeric_limits<float>::infinity() };
    const int metres[][2] = { { 4, 4 }, { 3, 4 }, { 7, 8 }, { 1, 2 }, { 128, 2 }, { 1, 128 } };
    for (float s : scales)
        for (const auto& m : metres)
            for (int quantize : { 0, 4, 7, 9, 13 })
            {
                SCOPED_TRACE (std::to_string (s) + " px/tick, " + std::to_string (m[0]) + "/" + std::to_string (m[1]) + ", grid "
                              + std::to_string (quantize));
                Ruler r (256, m[0], m[1], quantize, zoom1, 1180);
                r.scale.pixelsPerTick = s;
                Watchdog watchdog (10);
                r.head.updateBarLines();
                r.head.updateBeatLines();
                // Lines at least 14 px apart, listed about as far as the view reaches.
                EXPECT_LE (r.head.getBarXs().size(), 257u);
                EXPECT_LE (r.head.getGridXs().size(), 1180u / 14u + 3u);
                EXPECT_LE (r.head.getBeatMarkXs().size(), 1180u / 14u + 3u);
            }
}

TEST (RulerGestures, DraggingInTheLoopRowDrawsAndResizesTheLoop)
{
    // 1/8 px a tick: pixels and ticks convert exactly.
    Ruler r (16, 4, 4, 4, 0.125f, 1000);
    auto& content = r.riffer.getContent();

    r.gesture (r.x (480), r.x (1440), r.loopRowY());
    EXPECT_EQ (content.loopStart, 480);
    EXPECT_EQ (content.loopEnd, 1440);
    EXPECT_EQ (r.riffer.getPlayer().getLoopStart(), 480);
    EXPECT_EQ (r.riffer.getPlayer().getLoopEnd(), 1440);

    // Leftwards from the press: start at the mouse, end at the press, whatever the old range was.
    r.gesture (r.x (3000), r.x (2000), r.loopRowY());
    EXPECT_EQ (content.loopStart, 2000);
    EXPECT_EQ (content.loopEnd, 3000);

    // Grabbing an edge resizes the range; the end edge stops at the riff's end, the start edge at 0.
    r.move (r.x (3000) + 3.0f, r.loopRowY());
    EXPECT_TRUE (r.head.isNearLoopEnd());
    r.gesture (r.x (3000) + 3.0f, r.x (3600), r.loopRowY());
    EXPECT_EQ (content.loopStart, 2000);
    EXPECT_EQ (content.loopEnd, 3600);
    r.move (r.x (2000) - 2.0f, r.loopRowY());
    EXPECT_TRUE (r.head.isNearLoopStart());
    r.gesture (r.x (2000) - 2.0f, 0.0f, r.loopRowY());
    EXPECT_EQ (content.loopStart, 0);
    EXPECT_EQ (content.loopEnd, 3600);

    // With snapping on, both ends land on the grid.
    r.riffer.snapToGrid = true;
    r.gesture (r.x (1000), r.x (1930), r.loopRowY());
    EXPECT_EQ (content.loopStart, 960);
    EXPECT_EQ (content.loopEnd, 1920);

    // A click without a drag leaves the range; so does a press elsewhere.
    r.press (r.x (5000), r.loopRowY());
    r.release (r.x (5000), r.loopRowY(), r.x (5000), r.loopRowY());
    EXPECT_EQ (content.loopStart, 960);
    EXPECT_EQ (content.loopEnd, 1920);
    EXPECT_FALSE (r.head.isLoopRowHovered());
}

TEST (RulerGestures, ClickingInTheLocateRowMovesThePlayer)
{
    Ruler r (16, 4, 4, 4, 0.125f, 1000);
    auto& player = r.riffer.getPlayer();
    player.takePositionJumped();

    r.press (r.x (2400), r.locateRowY());
    EXPECT_EQ (r.position, 2400);
    EXPECT_EQ (r.positionChanges, 1);
    r.release (r.x (2400), r.locateRowY(), r.x (2400), r.locateRowY());
    EXPECT_EQ (r.followChanges, 1) << "a locate switches following on";
    EXPECT_TRUE (r.follow.following);

    // The audio side takes the seek at its next slice.
    player.resyncPlayer();
    EXPECT_EQ (player.getCurrentTick(), 2400);
    EXPECT_TRUE (player.takePositionJumped());

    // Left of tick 0 is tick 0; a click never reaches the riff's end tick, a drag can.
    r.press (3.0f, r.locateRowY());
    EXPECT_EQ (r.position, 0);
    r.riffer.snapToGrid = true;
    const int end = r.riffer.getRiffLengthTicks();
    r.scrollTo (r.head.getWidth() - 1000);
    r.press (r.x (end) - 1.0f, r.locateRowY());
    EXPECT_EQ (r.position, end - 1) << "snapped to the end, then kept inside the riff";
    r.drag (r.x (end) - 1.0f, r.locateRowY(), r.x (end) - 1.0f - 20.0f, r.locateRowY());
    EXPECT_EQ (r.position, end);
    r.release (r.x (end) - 1.0f, r.locateRowY(), r.x (end) - 21.0f, r.locateRowY());
    player.resyncPlayer();
    EXPECT_EQ (player.getCurrentTick(), end - 1) << "the player stays inside the riff";

    // Without automatic scrolling a locate leaves following alone.
    r.autoScroll = false;
    r.follow.following = false;
    r.head.locateTo (960, false);
    EXPECT_FALSE (r.follow.following);
    player.resyncPlayer();
    EXPECT_EQ (player.getCurrentTick(), 960);
    // A position from the player moves only the ruler.
    r.head.locateTo (4800, true);
    player.resyncPlayer();
    EXPECT_EQ (r.position, 4800);
    EXPECT_EQ (player.getCurrentTick(), 960);
}

TEST (RulerGestures, PollingTakesThePlayersPositionAndScrollsToIt)
{
    Ruler r (64, 4, 4, 4, 0.125f, 500);
    auto& player = r.riffer.getPlayer();
    r.riffer.seekTo (20000);
    player.resyncPlayer();
    r.head.pollPlayPosition();
    EXPECT_EQ (r.position, 20000);
    // Stopped, the view moves to show the position (centred: x 2510 - 250).
    EXPECT_EQ ((int) r.bar.getCurrentRangeStart(), 2260);
    const int changes = r.positionChanges;
    r.head.pollPlayPosition();
    EXPECT_EQ (r.positionChanges, changes) << "an unchanged position changes nothing";

    // A tick well inside the view does not scroll; 39 px from the right edge does.
    r.head.scrollToShowTick ((2260 + 250 - 10) * 8);
    EXPECT_EQ ((int) r.bar.getCurrentRangeStart(), 2260);
    r.head.scrollToShowTick ((2260 + 500 - 39 - 10) * 8);
    EXPECT_EQ ((int) r.bar.getCurrentRangeStart(), 2260 + 500 - 39 - 250);
    r.head.scrollToShowTick (100);
    EXPECT_EQ ((int) r.bar.getCurrentRangeStart(), 0);
}

TEST (RulerGestures, TheMouseDoesNothingWhileTheHostDrivesPlayback)
{
    Ruler r (16, 4, 4, 4, 0.125f, 1000);
    auto& player = r.riffer.getPlayer();
    zev::test::RecordingRiffOutput out;
    player.setOutput (&out);
    player.startWithHost (0);
    player.resyncPlayer();
    ASSERT_TRUE (player.isHostDrivenPlaying());
    r.gesture (r.x (480), r.x (1440), r.loopRowY());
    r.press (r.x (2400), r.locateRowY());
    EXPECT_EQ (r.riffer.getContent().loopEnd, 0);
    EXPECT_EQ (r.position, 0);
    EXPECT_EQ (r.head.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    player.stopWithHost();
    player.setOutput (nullptr);
}

TEST (ScoreHead, PaintsBandsLoopLinesLabelsAndNoteMarks)
{
    Ruler r (8, 3, 4, 4, zoom1, 800);
    auto& content = r.riffer.getContent();
    auto& edits = r.riffer.getEditController();
    // Accented (1) and a slide (kind 1); a sustained note gets no mark.
    auto accented = r.riffer.makeToneNote (1440, 80, 1, 5);
    accented->end = 1900;
    accented->articulation = 1;
    auto plain = r.riffer.makeToneNote (2880, 80, 2, 5);
    plain->end = 3000;
    auto sliding = r.riffer.makeToneNote (480, 80, 0, 3);
    sliding->end = 900;
    sliding->slideOutType = 1;
    for (auto& n : { accented, plain, sliding })
    {
        n->buildMidiMessages();
        edits.addNote (n);
    }
    r.riffer.setLoopRange (1440, 2880);
    content.loopEnabled = true;
    r.head.copyLoopRangeFromRiffer();
    r.head.updateBarLines();

    juce::Image image (juce::Image::ARGB, 800, MapHeadComponent::headHeight, true);
    {
        juce::Graphics g (image);
        r.head.paintEntireComponent (g, false);
    }
    const auto at = [&image] (float x, int y) { return image.getPixelAt ((int) x, y); };
    EXPECT_EQ (at (400.0f, 5), juce::Colour (0xff282828)) << "the top band";
    EXPECT_EQ (at (r.x (1440) + 30.0f, r.loopRowY()), juce::Colour (0xff006088)) << "the loop, switched on";
    EXPECT_EQ (at (r.x (600), r.loopRowY()), juce::Colour (0xff141414));
    EXPECT_EQ (at (r.x (1440), 55), juce::Colour (0xffb4b4b4)) << "the bar line of bar 2";
    EXPECT_EQ (at (r.x (480), 50), juce::Colour (0xff787878)) << "a beat mark";
    EXPECT_EQ (at (r.x (480), 44), juce::Colour (0xff141414)) << "beat marks are 10 px high";

    auto inked = [&image] (juce::Rectangle<int> box)
    {
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (image.getPixelAt (x, y) != juce::Colour (0xff282828))
                    return true;
        return false;
    };
    EXPECT_TRUE (inked ({ (int) r.x (1440), 15, 10, 10 })) << "the accent mark at the note's begin";
    EXPECT_TRUE (inked ({ (int) (r.x (480) + 12.0f), 15, 10, 10 })) << "the slide mark 12 px right";
    EXPECT_FALSE (inked ({ (int) r.x (480), 15, 10, 10 })) << "a sustained note has no articulation mark";
    EXPECT_FALSE (inked ({ (int) r.x (2880), 15, 10, 10 }));
    // Bar numbers: bar 0 reads 1, and its text sits in the loop row right of the line.
    bool text = false;
    for (int y = 26; y < 41 && ! text; ++y)
        for (int x = (int) r.x (0) + 4; x < (int) r.x (0) + 20 && ! text; ++x)
            text = image.getPixelAt (x, y).getBrightness() > 0.5f;
    EXPECT_TRUE (text);
    // With numerator 3, beat index 4 reads 2-2.
    EXPECT_NE (std::find (r.head.getBeatLabels().begin(), r.head.getBeatLabels().end(), 4), r.head.getBeatLabels().end());
    juce::ignoreUnused (plain);
}
