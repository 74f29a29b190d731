// Frames and windows, the viewport, the table and the star rating: the white panel's bands, the simple image,
// the viewport's edge steps and scroll bars, the table's row colours, activation by double-click and Return,
// its cells following the columns and its accessible rows, and the rating's drag rounding.
#include "tests/ui/kit/KitFixtures.h"
#include "ui/kit/KQStars.h"
#include "ui/kit/KQTableListBox.h"
#include "ui/kit/KQViewport.h"
#include "ui/kit/KQWindows.h"

#include <gtest/gtest.h>

using namespace zev::test;

// The two spellings of Settings expect the warm fill and the other names expect white, so the
// match on the component's name must ignore case. The footer comes from the constructor flag
// alone, and the four rows mix the two settings freely.
TEST (WhiteComponent, BandsAndTheSettingsPanel)
{
    const struct { const char* name; bool footer; bool warm; } cases[] = {
        { "Settings", true, true }, { "settings", false, true }, { "", true, false }, { "sample editor", false, false } };
    for (const auto& c : cases)
    {
        WhiteComponent panel (nullptr, c.footer);
        panel.setName (c.name);
        panel.setBounds (0, 0, 300, 240);
        EXPECT_EQ (panel.footerPath.isEmpty(), ! c.footer);
        const auto im = paintInto (300, 240, [&] (juce::Graphics& g) { panel.paint (g); });
        EXPECT_TRUE (near (im.getPixelAt (150, 120), juce::Colour (c.warm ? 0xfff6f4f0 : 0xffffffff))) << c.name << " " << hex (im.getPixelAt (150, 120));
        // The expected grey lies 29/48 of the way from 232 to 208, so 232 - 24 * 29 / 48 = 217.5
        // per channel, and the tolerance of 3 absorbs rounding in the gradient.
        EXPECT_TRUE (near (im.getPixelAt (150, 30), juce::Colour (0xffe8e8e8).interpolatedWith (juce::Colour (0xffd0d0d0), 29.0f / 48.0f), 3))
            << "header gradient " << hex (im.getPixelAt (150, 30));
        const auto footer = im.getPixelAt (150, 240 - 20);
        // This compares two booleans: without a footer the pixel 20 above the bottom must match
        // the body fill, and with one it must differ from it.
        EXPECT_EQ (near (footer, juce::Colour (c.warm ? 0xfff6f4f0 : 0xffffffff)), ! c.footer) << c.name << " " << hex (footer);
        EXPECT_LT (im.getPixelAt (3, 120).getBrightness(), 0.1f) << "shadow margin";
    }
    // These sizes are smaller than the panel's bands, and the check is simply that paint returns.
    // The canvas is held at 1 by 1 or more, while the component itself really gets a size of 0.
    for (int w : { 0, 5, 20 })
    {
        WhiteComponent tiny (nullptr, true);
        tiny.setBounds (0, 0, w, w);
        paintInto (juce::jmax (1, w), juce::jmax (1, w), [&] (juce::Graphics& g) { tiny.paint (g); });
    }
}

TEST (WhiteComponent, DraggingTheSurfaceMovesTheTarget)
{
    juce::Component window;
    window.setBounds (100, 100, 400, 300);
    WhiteComponent panel (&window, false);
    window.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 400, 300);
    panel.mouseDown (mouseEvent (panel, { 50, 20 }, leftButton));
    // The last argument is the press position, so the drag is (80 - 50, 5 - 20) = (30, -15) and
    // the target goes from (100, 100) to (130, 85). It is the window passed to the constructor
    // that moves, not the panel.
    panel.mouseDrag (mouseEvent (panel, { 80, 5 }, leftButton, juce::Point<float> (50, 20)));
    EXPECT_EQ (window.getPosition(), juce::Point<int> (130, 85));
}

TEST (SimpleImage, HalfSizeAndTransparentToTheMouse)
{
    juce::Image picture (juce::Image::ARGB, 40, 80, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    KQSimpleImageComponent c (picture);
    EXPECT_EQ (c.getWidth(), 20);
    EXPECT_EQ (c.getHeight(), 40);
    // Both flags start as true so that a false can only have come from the call.
    bool self = true, children = true;
    c.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    const auto im = paintInto (30, 50, [&] (juce::Graphics& g) { c.paint (g); });
    // Half of 40 by 80 is 20 by 40, so (19, 39) is the last pixel of the scaled picture, while
    // (21, 41) is outside it and keeps the backdrop.
    EXPECT_EQ (im.getPixelAt (19, 39), juce::Colours::red);
    EXPECT_EQ (im.getPixelAt (21, 41), juce::Colours::black);
}

//==============================================================================
namespace
{
// Wires a 200 by 100 viewport to its content and two bars whose visible ranges match that size.
// The rig registers the viewport as listener on both bars itself, so a synchronous bar change
// reaches it at once. The viewport is declared last and is therefore destroyed before the content
// and bars it was given.
struct ViewportRig
{
    ViewportRig (int contentWidth, int contentHeight, bool withVertical = true)
    {
        content.setSize (contentWidth, contentHeight);
        horizontal.setRangeLimits (0, contentWidth);
        horizontal.setCurrentRange (0, 200);
        vertical.setRangeLimits (0, contentHeight);
        vertical.setCurrentRange (0, 100);
        vertical.setSize (15, 100);
        horizontal.setSize (200, 15);
        viewport = std::make_unique<KQViewport> (&content, &horizontal, withVertical ? &vertical : nullptr);
        viewport->setSize (200, 100);
        horizontal.addListener (viewport.get());
        vertical.addListener (viewport.get());
    }
    KQViewPortContentComponent content;
    juce::ScrollBar horizontal { false }, vertical { true };
    std::unique_ptr<KQViewport> viewport;
};
} // namespace

// The active zone is 10 pixels at either end, and the step is the depth into it. With length 200,
// p = 9 gives 9 - 10 = -1 and p = 199 gives 199 - 190 = 9. The step is capped at 30, so p = 260
// gives 30 rather than 70. It is then cut to the room left: at view position 795 of 1000 that is
// 1000 - 200 - 795 = 5.
TEST (Viewport, EdgeSteps)
{
    // p, length 200, view position, content length -> step
    const struct { int p, viewPosition, content, step; } cases[] = {
        { 9, 100, 1000, -1 },  { 0, 100, 1000, -10 }, { -20, 100, 1000, -30 }, { -20, 12, 1000, -12 },
        { 10, 100, 1000, 0 },  { 189, 100, 1000, 0 }, { 190, 100, 1000, 0 },   { 199, 100, 1000, 9 },
        { 260, 100, 1000, 30 }, { 199, 795, 1000, 5 }, { 199, 800, 1000, 0 },  { 100, 100, 1000, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KQViewport::edgeStep (c.p, 200, c.viewPosition, c.content), c.step) << c.p << " at " << c.viewPosition;
}

TEST (Viewport, ScrollBarsMoveTheViewAndAutoScrollStopsAtTheEnds)
{
    ViewportRig rig (1000, 400);
    // The fraction is dropped, not rounded: 120.7 puts the content at -120 and the view at 120.
    rig.horizontal.setCurrentRangeStart (120.7, juce::sendNotificationSync);
    EXPECT_EQ (rig.content.getX(), -120);
    EXPECT_EQ (rig.viewport->getViewPositionX(), 120);

    rig.horizontal.setCurrentRangeStart (40, juce::sendNotificationSync);
    std::vector<int> positions;
    for (int i = 0; i < 3; ++i)
    {
        rig.viewport->autoScrollHorizontally (-20);
        positions.push_back (rig.viewport->getViewPositionX());
    }
    EXPECT_EQ (positions, (std::vector<int> { 10, 0, 0 })) << "30 a call, stopping at the start";

    // The view starts at (0, 0) here, and both axes step by their own length: 199 - 190 = 9 across
    // and 99 - 90 = 9 down.
    rig.viewport->autoScroll (199, 99);
    EXPECT_EQ (rig.viewport->getViewPosition(), juce::Point<int> (9, 9));

    // Scrolling through the content is limited to the last full view: 400 - 100 = 300 down and
    // 1000 - 200 = 800 across.
    rig.content.scrollToY (390);
    EXPECT_EQ (rig.viewport->getViewPositionY(), 300) << "the last full view";
    rig.content.scrollToX (5000);
    EXPECT_EQ (rig.viewport->getViewPositionX(), 800);
}

TEST (Viewport, NarrowContentAndMissingBarsNeverMove)
{
    // The content is smaller than the 200 by 100 view, so the room left is negative, 150 - 200 =
    // -50 across. That must not turn into a backward step when the cursor is at the far edge.
    ViewportRig narrow (150, 80);
    narrow.viewport->autoScrollHorizontally (-20);
    narrow.viewport->autoScroll (199, 99);
    EXPECT_EQ (narrow.viewport->getViewPosition(), juce::Point<int> (0, 0));
    narrow.content.scrollToY (50);
    EXPECT_EQ (narrow.viewport->getViewPositionY(), 0) << "content shorter than the bar scrolls to 0";

    ViewportRig noVertical (1000, 400, false);
    // The y of 200 is far past the bottom edge and would scroll if there were a vertical bar,
    // while the x of 100 is in the middle and asks for no step.
    noVertical.viewport->autoScroll (100, 200);
    EXPECT_EQ (noVertical.viewport->getViewPositionY(), 0);

    KQViewPortContentComponent other;
    other.setSize (500, 500);
    // Nothing is checked afterwards: the scroll callback just has to get through with a null
    // vertical bar.
    noVertical.horizontal.setCurrentRangeStart (60, juce::sendNotificationSync);
    ViewportRig both (1000, 400);
    both.horizontal.setCurrentRangeStart (60, juce::sendNotificationSync);
    both.vertical.setCurrentRangeStart (30, juce::sendNotificationSync);
    // The incoming content takes over the offsets the bars already hold, 60 and 30, instead of
    // starting at the origin. It is declared before the rig, so it outlives the viewport that
    // refers to it.
    both.viewport->setContentComponent (&other);
    EXPECT_EQ (other.getPosition(), juce::Point<int> (-60, -30));
    EXPECT_EQ (other.getViewport(), both.viewport.get());
    EXPECT_EQ (both.content.getParentComponent(), nullptr) << "the old view is taken out, not deleted";
}

//==============================================================================
namespace
{
struct Model : KQTableListBoxModel
{
    int getNumRows() override { return rows; }
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    // Column id 2 is the one with a cell component. A label handed back is reused, which lets a
    // test compare pointers across refreshes. For other columns the model deletes what it was
    // given before returning null, because nobody else would.
    juce::Component* refreshComponentForCell (int, int columnId, bool, juce::Component* existing) override
    {
        if (columnId != 2)
        {
            delete existing;
            return nullptr;
        }
        return existing != nullptr ? existing : new juce::Label();
    }
    void cellDoubleClicked (int row, int, const juce::MouseEvent&) override { events.add ("double " + juce::String (row)); }
    void rowActivated (int row) override { events.add ("activated " + juce::String (row)); }
    void returnKeyPressed (int row) override { events.add ("return " + juce::String (row)); }
    int rows = 10;
    // Callbacks share one list, so a test can check their order as well as their presence.
    juce::StringArray events;
};

// Column ids are 1 to 3, while cell components are looked up by index from 0. The height of 12 *
// 26 leaves room for 11 rows below the header, so all ten model rows are on screen and have
// components. The columns end at x = 240, leaving bare row background to the right.
struct Table : ::testing::Test
{
    Table()
    {
        table.getHeader().addColumn ("A", 1, 100);
        table.getHeader().addColumn ("B", 2, 80);
        table.getHeader().addColumn ("C", 3, 60);
        table.setBounds (0, 0, 300, 26 * 12);
        table.updateContent();
    }
    // The key query is static and outlives a test. One test replaces it with a lambda that refers
    // to a local variable, so the real query has to be put back before the next test runs.
    ~Table() override { KQTableListBoxV1::isReturnKeyDown = [] { return juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey); }; }
    TableRowComp* row (int r) { return dynamic_cast<TableRowComp*> (table.getComponentForRowNumber (r)); }

    // Declared before the table, so it is still alive while the table is destroyed.
    Model model;
    KQTableListBoxV1 table { "t", &model };
};
} // namespace

TEST_F (Table, RowColoursLeaveTheLastPixelLine)
{
    EXPECT_EQ (table.getRowHeight(), 26);
    EXPECT_EQ (table.getHeaderHeight(), 26);
    for (int r = 0; r < 10; ++r)
    {
        auto* rc = row (r);
        ASSERT_NE (rc, nullptr) << r;
        // The black backdrop shows which pixels the row leaves unpainted. Column x = 250 is right
        // of the last cell, and y = 25 is the last line of a 26 pixel row.
        const auto im = paintInto (rc->getWidth(), rc->getHeight(), [&] (juce::Graphics& g) { rc->paint (g); }, juce::Colours::black);
        EXPECT_EQ (im.getPixelAt (250, 10), juce::Colour ((r & 1) ? 0xfffafafa : 0xffffffff)) << r;
        EXPECT_EQ (im.getPixelAt (250, 25), juce::Colours::black) << "bottom line of row " << r;
    }
    // Hover and selection together have a colour of their own, so all three combinations are
    // listed.
    const struct { bool hovered, selected; int row; juce::uint32 colour; } states[] = {
        { true, true, 1, 0xff66d0f4 }, { true, false, 2, 0xffd0f0fa }, { false, true, 3, 0xffa2e2f6 } };
    for (const auto& s : states)
        EXPECT_EQ (TableRowComp::rowColour (s.hovered, s.selected, s.row), juce::Colour (s.colour));
}

TEST_F (Table, DoubleClickActivatesBeforeTheCellHearsIt)
{
    auto* rc = row (4);
    ASSERT_NE (rc, nullptr);
    rc->mouseDown (mouseEvent (*rc, { 20, 10 }, leftButton));
    EXPECT_TRUE (table.isRowSelected (4)) << "the first click of the pair selects";
    // The final 2 is the click count. Activation must be logged before the cell's double-click,
    // and the exact list also rules out an activation from the first press.
    rc->mouseDoubleClick (mouseEvent (*rc, { 20, 10 }, leftButton, {}, 2));
    EXPECT_EQ (model.events, juce::StringArray ({ "activated 4", "double 4" }));
}

TEST_F (Table, ReturnActivatesTheOneSelectedRowEvenWithAnotherKey)
{
    bool returnHeld = false;
    KQTableListBoxV1::isReturnKeyDown = [&] { return returnHeld; };
    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &table)) << "no row selected: the list's own handling";

    table.selectRow (6);
    returnHeld = true;
    // Down is passed while Return is reported as held, so the held state decides and not the key
    // in the event. The exact event list also shows that the earlier call without a selection
    // reported nothing.
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &table));
    EXPECT_EQ (model.events, juce::StringArray ({ "activated 6" }));
    EXPECT_TRUE (table.isRowSelected (6)) << "the arrow key was consumed";

    returnHeld = false;
    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &table));
}

TEST_F (Table, CellComponentsFollowTheirColumn)
{
    auto* rc = row (0);
    ASSERT_NE (rc, nullptr);
    auto* cell = rc->getCellComponent (1);
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (cell->getBounds(), juce::Rectangle<int> (100, 0, 80, 26));
    // This 1 is a column id, the first column, whereas the 1 in getCellComponent is an index, the
    // second column. Widening A from 100 to 130 pushes B's cell along by 30. The header reports
    // the change through the message loop, hence the pump before checking.
    table.getHeader().setColumnWidth (1, 130);
    pumpMessages (30);
    EXPECT_EQ (cell->getBounds(), juce::Rectangle<int> (130, 0, 80, 26));
    EXPECT_EQ (rc->getCellComponent (1), cell) << "the same component, moved";

    // The row is updated directly, without refreshing the table, so rc stays valid while its row
    // number is now past the end. Don't use cell after this.
    model.rows = 0;
    rc->update (0, false);
    EXPECT_EQ (rc->getCellComponent (1), nullptr) << "a row past the end has no cells";
}

TEST (TableRows, AccessibleRowsNameTheirController)
{
    Model model;
    KQTableListBoxV1 table ("t", &model);
    TableRowCompAccessible r (table);
    r.setTexts ("Modulation", "Vibrato");
    auto h = r.createAccessibilityHandler();
    EXPECT_EQ (h->getValueInterface()->getCurrentValueAsString(), "CC Name: Modulation is attached to parameter Vibrato");
    EXPECT_EQ (h->getRole(), juce::AccessibilityRole::label);
    // An empty parameter name selects the other sentence. A new handler is created after the texts
    // change.
    r.setTexts ("Breath", "");
    EXPECT_EQ (r.createAccessibilityHandler()->getTitle(), "CC Name: Breath is not attached to any parameter");
}

//==============================================================================
namespace
{
// Change messages are delivered later by the message loop and may be merged, so pump before
// reading the count.
struct CountChanges : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (Stars, DragRoundingClampingAndClearing)
{
    CountChanges listener;
    KQStarsV4 stars (&listener);
    EXPECT_EQ (stars.getWidth(), 75);
    EXPECT_EQ (stars.getHeight(), 26);

    // One star is 15 pixels, 75 / 5, and the drag is rounded to the nearest star: 7 / 15 adds none
    // and 8 / 15 adds one. From 5, -22 takes one star off and -23 takes two. Results are held
    // within 0 to 5.
    const struct { int start; float dx; int rating; } drags[] = {
        { 2, 7, 2 }, { 2, 8, 3 }, { 2, -40, 0 }, { 2, 7.4f, 2 }, { 2, 7.6f, 3 }, { 0, 200, 5 }, { 5, -22, 4 }, { 5, -23, 3 } };
    for (const auto& d : drags)
    {
        stars.setRating (d.start);
        stars.mouseDown (mouseEvent (stars, { 30, 10 }, leftButton));
        stars.mouseDrag (mouseEvent (stars, { 30 + d.dx, 10 }, leftButton, juce::Point<float> (30, 10)));
        EXPECT_EQ (stars.getRating(), d.rating) << d.start << " " << d.dx;
        stars.mouseUp (mouseEvent (stars, { 30 + d.dx, 10 }, leftButton, juce::Point<float> (30, 10)));
    }

    // Back to the press position within the same press restores the rating.
    stars.setRating (2);
    stars.mouseDown (mouseEvent (stars, { 30, 10 }, leftButton));
    stars.mouseDrag (mouseEvent (stars, { -10, 10 }, leftButton, juce::Point<float> (30, 10)));
    stars.mouseDrag (mouseEvent (stars, { 30.2f, 10 }, leftButton, juce::Point<float> (30, 10)));
    EXPECT_EQ (stars.getRating(), 0) << "0 pixels: nothing happens";
    // The rating is worked out from the one held at the press, not the current 0: one pixel rounds
    // to no stars, so 2 + 0 = 2.
    stars.mouseDrag (mouseEvent (stars, { 31, 10 }, leftButton, juce::Point<float> (30, 10)));
    EXPECT_EQ (stars.getRating(), 2);

    // Delivers the messages left over from the drags, so that they aren't counted below.
    pumpMessages (30);
    listener.changes = 0;
    stars.setRating (0);
    stars.mouseDown (mouseEvent (stars, { 30, 10 }, rightButton));
    pumpMessages (30);
    EXPECT_EQ (listener.changes, 0) << "clearing 0 stars says nothing";
    stars.setRating (9);
    EXPECT_EQ (stars.getRating(), 5);
    pumpMessages (30);
    EXPECT_EQ (listener.changes, 0) << "a shown rating is no edit";
    stars.mouseDown (mouseEvent (stars, { 30, 10 }, altLeft));
    pumpMessages (30);
    EXPECT_EQ (stars.getRating(), 0);
    EXPECT_EQ (listener.changes, 1);

    stars.setRating (3);
    auto h = stars.createAccessibilityHandler();
    EXPECT_EQ (h->getTitle(), "Rating");
    EXPECT_EQ (h->getValueInterface()->getCurrentValueAsString(), "3 Stars");
}

TEST (Stars, CentredInALargerControlFromTheCornerInASmallerOne)
{
    KQStarsV4 stars (nullptr);
    stars.setRating (5);
    auto firstInk = [&] (int w, int h) {
        stars.setSize (w, h);
        const auto im = paintInto (w, h, [&] (juce::Graphics& g) { stars.paint (g); }, juce::Colours::black);
        // Scans column by column, so the first hit has the smallest x. A blank image gives (-1,
        // -1).
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                if (im.getPixelAt (x, y) != juce::Colours::black)
                    return juce::Point<int> (x, y);
        return juce::Point<int> (-1, -1);
    };
    const auto natural = firstInk (75, 26);
    const auto larger = firstInk (175, 66);
    // The spare width is 175 - 75 = 100, and half of it goes on the left.
    EXPECT_EQ (larger.x - natural.x, 50);
    const auto smaller = firstInk (40, 20);
    // Plain centring would give a negative offset here, (40 - 75) / 2, and cut off the first star.
    EXPECT_EQ (smaller.x, natural.x) << "drawn from the corner";
}
