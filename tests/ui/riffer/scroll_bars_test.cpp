// The riff scroll bars: dragging the thumb's edges reports the new extent (never past the bar, never shorter than
// 8 px), the thumb drag switches following off while playing, paging, double clicks, the wheel and the arrow keys.

#include "tests/ui/kit/KitFixtures.h"
#include "ui/riffer/RiffScrollBars.h"

#include <gtest/gtest.h>

#include <optional>

using zev::test::mouseEvent;

namespace
{
// Test harness around one scroll bar: it owns the play flag and follow switch the bar is given,
// and records what the bar's callbacks report. The callbacks capture this, so a Bar must stay
// where it was built and not be copied or moved.
struct Bar
{
    // The play flag and follow switch are declared before the bar because its constructor takes
    // their addresses. Reverse destruction order then keeps them alive until the bar is gone.
    bool playing = false;
    AutoScrollSwitch follow;
    int followChanges = 0;
    // Extent from the last edge drag, as fractions of the bar's length: pixel 300 of 1000 arrives
    // as 0.3. Empty means no edge drag was reported, which a plain range could not express.
    std::optional<juce::Range<float>> edge;
    bool startEdge = false;
    int doubleClicks = 0, doubleClickAt = -1, doubleClickThumb = -1;
    // The last lambda supplies the arrow-key step, a fixed 120 units here whatever key is pressed,
    // which is where 3120 and 2880 in the key test come from.
    RiffScrollBar bar { &playing, &follow,
                        [this] (int at, int, int thumb) { ++doubleClicks; doubleClickAt = at; doubleClickThumb = thumb; },
                        [this] (juce::Range<float> r, bool start) { edge = r; startEdge = start; },
                        [] (const juce::KeyPress&) { return 120.0f; } };

    /** A 1000-pixel bar over 10,000 units showing 2,000 from 3,000: the thumb spans 300 .. 500. */
    Bar()
    {
        follow.onChange = [this] { ++followChanges; };
        bar.setSize (1000, 20);
        bar.setRangeLimits (0.0, 10000.0);
        bar.setCurrentRange (3000.0, 2000.0);
    }

    // Builds a left-button event at mid-height by default. Passing from sets where the press
    // happened, which drags and releases need; clicks = 2 turns a press into a double click.
    juce::MouseEvent at (float x, juce::ModifierKeys mods = zev::test::leftButton, std::optional<float> from = {}, int clicks = 1)
    {
        return mouseEvent (bar, { x, 10.0f }, mods, from ? std::optional<juce::Point<float>> ({ *from, 10.0f }) : std::nullopt, clicks);
    }

    // The move has to come before the press, since hovering decides whether the press grabs an
    // edge or the thumb itself. The move and the release carry no button.
    void dragFrom (float from, float to)
    {
        bar.mouseMove (at (from, {}));
        bar.mouseDown (at (from));
        bar.mouseDrag (at (to, zev::test::leftButton, from));
        bar.mouseUp (at (to, {}, from));
    }
};
} // namespace

TEST (RiffScrollBar, TheThumbIsWhereItIsDrawn)
{
    Bar b;
    EXPECT_EQ (b.bar.getThumbExtent(), juce::Range<int> (300, 500));
    // With the whole range in view, a JUCE scroll bar that hides automatically would disappear, so
    // this is the state in which to check that it does not.
    b.bar.setCurrentRange (0.0, 10000.0);
    EXPECT_EQ (b.bar.getThumbExtent(), juce::Range<int> (0, 1000));
    EXPECT_FALSE (b.bar.autoHides()) << "the bar never hides";
}

TEST (RiffScrollBar, EdgeDragsReportTheExtentWithinTheBarAndEightPixelsApart)
{
    // The offset between press and edge is kept throughout a drag: from 302 to 200 puts the start
    // edge at 198, and from 498 to 700 puts the end edge at 702. The two edges treat the 8 px
    // minimum differently: the start edge is held at 500 - 8 = 492, while an end edge dragged to
    // 305, below 300 + 8, is reported at its old 500.
    const struct
    {
        const char* name;
        float from, to;
        bool startEdge;
        float start, end;
    } cases[] = {
        { "start edge left", 302.0f, 200.0f, true, 0.198f, 0.5f },   // the press was 2 px right of the edge
        { "start edge past the end", 300.0f, 900.0f, true, 0.492f, 0.5f },
        { "start edge before the bar", 300.0f, -250.0f, true, 0.0f, 0.5f },
        { "end edge right", 498.0f, 700.0f, false, 0.3f, 0.702f },
        { "end edge past the bar", 500.0f, 1600.0f, false, 0.3f, 1.0f },
        { "end edge below start + 8", 500.0f, 305.0f, false, 0.3f, 0.5f },   // it stays where it was
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh bar for each case, so an extent reported by an earlier case cannot satisfy this
        // one.
        Bar b;
        b.dragFrom (c.from, c.to);
        // Must be an ASSERT: the lines below dereference the optional, which is undefined
        // behaviour when it is empty.
        ASSERT_TRUE (b.edge.has_value());
        EXPECT_EQ (b.startEdge, c.startEdge);
        EXPECT_NEAR (b.edge->getStart(), c.start, 1e-6);
        EXPECT_NEAR (b.edge->getEnd(), c.end, 1e-6);
        EXPECT_EQ (b.bar.getCurrentRange(), juce::Range<double> (3000.0, 5000.0)) << "the owner sets the ranges";
        EXPECT_FALSE (b.bar.isNearStartEdge() && b.bar.isNearEndEdge());
    }
    // An edge is grabbed only where the pointer was shown the resize cursor.
    Bar b;
    // 310 is 10 px inside the start edge and counts as thumb; 497 is 3 px inside the end edge and
    // counts as the edge.
    b.bar.mouseMove (b.at (310.0f, {}));
    EXPECT_EQ (b.bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    b.bar.mouseMove (b.at (497.0f, {}));
    EXPECT_EQ (b.bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
}

TEST (RiffScrollBar, DraggingTheThumbScrollsAndSwitchesFollowingOffWhilePlaying)
{
    Bar b;
    b.follow.following = true;
    b.dragFrom (400.0f, 480.0f);
    // 80 px of the 800 the thumb can travel: a tenth of the 8,000 units it can move.
    EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), 3800.0);
    EXPECT_EQ (b.followChanges, 0) << "stopped: following stays";
    EXPECT_TRUE (b.follow.following);

    b.playing = true;
    b.bar.mouseMove (b.at (500.0f, {}));   // the thumb now spans 380 .. 580: the middle of it
    b.bar.mouseDown (b.at (480.0f));
    b.bar.mouseDrag (b.at (490.0f, zev::test::leftButton, 480.0f));
    // A second drag step within the same press shows that the switch reports its change once for
    // each gesture, not for each mouse event. The 20 px moved in total add 200 units to 3800.
    b.bar.mouseDrag (b.at (500.0f, zev::test::leftButton, 480.0f));
    b.bar.mouseUp (b.at (500.0f, {}, 480.0f));
    EXPECT_EQ (b.followChanges, 1) << "switched off once";
    EXPECT_FALSE (b.follow.following);
    EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), 4000.0);

    // A thumb as long as the bar does not move.
    Bar full;
    // The thumb fills the bar, so its free travel is 0 px and there is no pixel-to-unit ratio to
    // scroll by.
    full.bar.setCurrentRange (0.0, 10000.0);
    full.dragFrom (500.0f, 700.0f);
    EXPECT_DOUBLE_EQ (full.bar.getCurrentRangeStart(), 0.0);
}

TEST (RiffScrollBar, PressesBesideTheThumbPageAndDoubleClicksOnItCallBack)
{
    // A page is the visible length, 2000 units. The first press takes 3000 to 1000, which moves
    // the thumb to 100 .. 300, so the press at 900 lies beyond it and pages back to 3000.
    Bar b;
    b.bar.mouseDown (b.at (100.0f));
    b.bar.mouseUp (b.at (100.0f, {}));
    EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), 1000.0) << "one page back";
    b.bar.mouseDown (b.at (900.0f));
    b.bar.mouseUp (b.at (900.0f, {}));
    EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), 3000.0) << "one page on";

    // The thumb is at 300 .. 500 again, so this hits it. The callback gets whole pixels, 420 for
    // 420.4, and the thumb's length of 200.
    b.bar.mouseDown (b.at (420.4f, zev::test::leftButton, {}, 2));
    EXPECT_EQ (b.doubleClicks, 1);
    EXPECT_EQ (b.doubleClickAt, 420);
    EXPECT_EQ (b.doubleClickThumb, 200);
    EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), 3000.0);

    // Outside the thumb a double click neither pages nor calls back.
    b.bar.mouseDown (b.at (50.0f, zev::test::leftButton, {}, 2));
    EXPECT_EQ (b.doubleClicks, 1);
    EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), 3000.0);
}

TEST (RiffScrollBar, TheWheelMovesFiftyUnitsANotchWithinTheRange)
{
    // Only the sign of the delta counts: 0.1 and 5.0 both move 50 units back. The start stays
    // within 0 .. 8000, the upper limit being the 10,000 total less the 2,000 shown.
    const struct
    {
        float deltaX, deltaY;
        double from, to;
    } cases[] = {
        { 0.0f, 0.1f, 3000.0, 2950.0 },   { 0.0f, 5.0f, 3000.0, 2950.0 }, { 0.0f, -0.01f, 3000.0, 3050.0 },
        { 0.0f, 1.0f, 20.0, 0.0 },        { 0.0f, -1.0f, 7990.0, 8000.0 },
        { -0.5f, 0.0f, 3000.0, 3050.0 },  // a sideways swipe follows its own direction
        { 0.0f, 0.0f, 3000.0, 3000.0 },   // and a wheel event that moves neither way moves nothing
    };
    for (const auto& c : cases)
    {
        Bar b;
        b.bar.setCurrentRangeStart (c.from);
        // The braces zero the fields the test does not set, so none of them holds an indeterminate
        // value.
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.deltaX;
        wheel.deltaY = c.deltaY;
        b.bar.mouseWheelMove (b.at (400.0f, {}), wheel);
        EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), c.to) << c.deltaX << ", " << c.deltaY << " from " << c.from;
        // At either end the range has to shift without being cut short, so its length is checked
        // as well as its start.
        EXPECT_DOUBLE_EQ (b.bar.getCurrentRange().getLength(), 2000.0);
    }

    // The start could go up to 600 here, so 550 shows the 50-unit step itself and not the limit.
    RightPanelScrollBar right;
    right.setSize (10, 400);
    right.setRangeLimits (0.0, 1000.0);
    right.setCurrentRange (500.0, 400.0);
    juce::MouseWheelDetails down {};
    down.deltaY = -3.0f;
    right.mouseWheelMove (mouseEvent (right, { 5.0f, 5.0f }), down);
    EXPECT_DOUBLE_EQ (right.getCurrentRangeStart(), 550.0);
}

TEST (RiffScrollBar, ArrowKeysStepAHorizontalBarAndAreSwallowedByAVerticalOne)
{
    // Up moves forward and down moves back: 3000 + 120, then 3120 - 240 = 2880. Near the ends the
    // step is cut, as 7950 + 120 would pass 8000 and 60 - 120 would fall below 0.
    Bar b;
    EXPECT_TRUE (b.bar.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), 3120.0);
    EXPECT_TRUE (b.bar.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (b.bar.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), 2880.0);
    b.bar.setCurrentRangeStart (7950.0);
    b.bar.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), 8000.0) << "held at the end";
    b.bar.setCurrentRangeStart (60.0);
    b.bar.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_DOUBLE_EQ (b.bar.getCurrentRangeStart(), 0.0);
    // With a modifier the key is the scroll bar's own business.
    b.bar.setCurrentRangeStart (3000.0);
    b.bar.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_NE (b.bar.getCurrentRangeStart(), 3120.0);

    bool playing = false;
    // Built without a follow switch or callbacks. The keys still return true, so they count as
    // handled although the range does not move.
    RiffScrollBar vertical (&playing, nullptr, {}, {});
    vertical.setSize (10, 400);
    vertical.setRangeLimits (0.0, 1000.0);
    vertical.setCurrentRange (200.0, 400.0);
    EXPECT_TRUE (vertical.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (vertical.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_DOUBLE_EQ (vertical.getCurrentRangeStart(), 200.0);
    // Along the 400 px height, 200 of 1000 units gives 80 and 600 gives 240.
    EXPECT_EQ (vertical.getThumbExtent(), juce::Range<int> (80, 240));
}

TEST (RiffScrollBar, PaintsTheThumbBrighterWhenPressed)
{
    Bar b;
    // Each call paints into a new, cleared image, so no pixels from an earlier paint can carry
    // over. The drawing is synchronous and needs no window.
    auto paint = [&b]
    {
        juce::Image image (juce::Image::ARGB, 1000, 20, true);
        juce::Graphics g (image);
        b.bar.paintEntireComponent (g, false);
        return image;
    };
    b.bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff202020));
    auto image = paint();
    // x 400 lies in the thumb (300 .. 500) and x 100 beside it, where the background colour set
    // above must show.
    EXPECT_EQ (image.getPixelAt (400, 3), juce::Colour (0xff3c3c3c));
    EXPECT_EQ (image.getPixelAt (100, 3), juce::Colour (0xff202020));
    EXPECT_EQ (image.getPixelAt (400, 12), juce::Colour (0xff202020)) << "the thumb is 7 px high";
    b.bar.mouseDown (b.at (400.0f));
    image = paint();
    EXPECT_EQ (image.getPixelAt (400, 3), juce::Colour (0xff636363));
    b.bar.mouseUp (b.at (400.0f, {}));
}
