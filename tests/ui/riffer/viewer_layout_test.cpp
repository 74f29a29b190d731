// The riff viewer's layout: where each child goes at the page's sizes with and without the controller lane, the
// top and the right pane; the lower bounds of the note area and the lane; zoom about the pointer and its limits;
// view-mode switches; the piano roll's first scroll position; the cursor marker; the parent lookup.

#include "tests/ui/riffer/ViewerRig.h"

using zev::test::ViewerRig;

namespace
{
using R = juce::Rectangle<int>;
// Passed to rig.wheel by the zoom tests. A wheel step sent without it must leave the zoom alone.
const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };

// Rectangles are compared as text, so a failed check prints both sides as "x y width height"
// instead of raw bytes.
std::string str (R r) { return r.toString().toStdString(); }
} // namespace

// The expected numbers share fixed margins. The lanes start at x 94 and are 125 px narrower than
// the window (1280 gives 1155), less another 160 with the right pane (995). The top pane pushes
// everything below it down by 266: 262 for the pane and a 4 px gap. The note area or the lane ends
// 40 px above the bottom edge. In the second case the notes end at 80 + 464 = 544, the resizer
// takes 4, and the lane fills 548 to 708, which is 748 - 40.
TEST (RiffViewerLayout, ChildrenAtThePageSizes)
{
    // Bounds are in the viewer's coordinates. An empty rectangle stands for a child that the case
    // does not place. The flags decide which optional bounds are compared, and only the preset bar
    // is skipped because its rectangle is empty.
    struct Case
    {
        const char* what;
        int w, h;
        bool cc, top, right, stringView;
        R ruler, chord, notes, hbar;
        R leftPane;   // the string pane in string view, the left-pane viewport in the piano roll
        R lane, presets, resizer, vbar, rightPane, instrument;
    } cases[] = {
        { "plain string view", 1280, 708, false, false, false, true,
          { 94, 4, 1155, 56 }, { 94, 60, 1155, 20 }, { 94, 80, 1155, 588 }, { 94, 677, 1155, 26 }, { 4, 80, 89, 588 },
          {}, {}, {}, {}, {}, {} },
        { "piano roll with the controller lane", 1280, 748, true, false, false, false,
          { 94, 4, 1155, 56 }, { 94, 60, 1155, 20 }, { 94, 80, 1155, 464 }, { 94, 717, 1155, 26 }, { 4, 80, 89, 464 },
          { 94, 548, 1155, 160 }, { 1014, 558, 225, 32 }, { 0, 544, 1280, 4 }, { 1258, 80, 9, 464 }, {}, {} },
        { "everything shown, full height", 1280, 912, true, true, true, false,
          { 94, 270, 995, 56 }, { 94, 326, 995, 20 }, { 94, 346, 995, 362 }, { 94, 881, 995, 26 }, { 4, 346, 89, 362 },
          { 94, 712, 995, 160 }, { 854, 722, 225, 32 }, { 0, 708, 1280, 4 }, { 1098, 346, 9, 362 }, { 1120, 4, 156, 904 },
          { 0, 4, 1280, 262 } },
        { "top pane in string view, wider window", 1600, 748, false, true, false, true,
          { 94, 270, 1475, 56 }, { 94, 326, 1475, 20 }, { 94, 346, 1475, 362 }, { 94, 717, 1475, 26 }, { 4, 346, 89, 362 },
          {}, {}, {}, {}, {}, { 0, 4, 1600, 262 } },
        { "a window too short for the note area keeps 222 px", 1280, 608, true, true, false, true,
          { 94, 270, 1155, 56 }, { 94, 326, 1155, 20 }, { 94, 346, 1155, 222 }, { 94, 577, 1155, 26 }, { 4, 346, 89, 222 },
          { 94, 572, 1155, 0 }, {}, { 0, 568, 1280, 4 }, {}, {}, { 0, 4, 1280, 262 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ViewerRig rig;
        // The flags go into the stored settings before build, because the viewer takes its visible
        // parts from there and not from arguments.
        rig.stored.ccVisible = c.cc;
        rig.stored.topPaneVisible = c.top;
        rig.stored.rightPaneVisible = c.right;
        rig.stored.stringView = c.stringView;
        auto& v = rig.build (c.w, c.h);
        // The factory is set in every case, also where the right pane stays hidden. This Pane
        // overrides just the timer hook; the other hooks have defaults in the base class.
        v.setRightPaneFactory ([] (RiffViewer&) {
            struct Pane final : RiffViewerRightPane
            {
                void setToolsTimerRunning (bool) override {}
            };
            return std::make_unique<Pane>();
        });
        // updateRightPane has to come before resized: it creates the pane that the layout then
        // places, and the lanes only become 160 px narrower in that second step.
        v.updateRightPane();
        v.resized();
        EXPECT_EQ (str (v.getRulerViewport().getBounds()), str (c.ruler));
        EXPECT_EQ (str (v.getChordViewport().getBounds()), str (c.chord));
        EXPECT_EQ (str (v.getNoteViewport().getBounds()), str (c.notes));
        EXPECT_EQ (str (v.getHorizontalScrollBar().getBounds()), str (c.hbar));
        EXPECT_EQ (str (c.stringView ? v.getStringLeftPane().getBounds() : v.getLeftPaneViewport().getBounds()), str (c.leftPane));
        EXPECT_EQ (v.getStringLeftPane().isVisible(), c.stringView);
        EXPECT_EQ (v.getLeftPaneViewport().isVisible(), ! c.stringView);
        EXPECT_EQ (v.getVerticalScrollBar().isVisible(), ! c.stringView);
        EXPECT_EQ (v.getConnectNotesButton().isVisible(), ! c.stringView);
        EXPECT_EQ (v.getControllerViewport().isVisible(), c.cc);
        EXPECT_EQ (v.getResizer().isVisible(), c.cc);
        EXPECT_EQ (v.getControllerLeftPane().isVisible(), c.cc);
        EXPECT_EQ (v.getInstrumentView()->isVisible(), c.top);
        EXPECT_EQ (v.getFrame().getBounds(), R (0, 0, c.w, c.h));
        // The active map is as high as its view; the piano roll's keys are as high as the map.
        EXPECT_EQ (v.getActiveMap().getHeight(), c.stringView ? c.notes.getHeight() : v.getPianoRollLeftPane().getHeight());
        if (c.cc)
        {
            EXPECT_EQ (str (v.getControllerViewport().getBounds()), str (c.lane));
            EXPECT_EQ (str (v.getResizer().getBounds()), str (c.resizer));
            // In the 608 px case the note area keeps its 222 px and ends at 568, exactly 40 above
            // the bottom. With the resizer's 4 px nothing is left for the lane, so its height is 0
            // and there is no position for the preset bar to check.
            if (! c.presets.isEmpty())
            {
                EXPECT_EQ (str (v.getPresetBar().getBounds()), str (c.presets));
            }
            // Equal widths keep a tick at the same x in the lane and in the notes above it when
            // both scroll together.
            EXPECT_EQ (v.getControllerMap().getWidth(), v.getActiveMap().getWidth());
            EXPECT_EQ (v.getControllerLeftPane().getY(), c.lane.getY());
        }
        if (! c.stringView)
        {
            EXPECT_EQ (str (v.getVerticalScrollBar().getBounds()), str (c.vbar));
        }
        if (c.right)
        {
            EXPECT_EQ (str (v.getRightPane()->getBounds()), str (c.rightPane));
        }
        if (c.top)
        {
            EXPECT_EQ (str (v.getInstrumentView()->getBounds()), str (c.instrument));
        }
        // The settings follow the layout: the panel stores what the viewer laid out.
        EXPECT_EQ (c.stringView ? rig.stored.tabHeight : rig.stored.pianoHeight, c.notes.getHeight());
        // This holds for the short window too: the lane is laid out 0 px high there, but the
        // stored height must not fall below the minimum, or the lane would come back too small in
        // a taller window.
        EXPECT_GE (rig.stored.ccHeight, RiffViewer::minimumControllerHeight);
    }
}

TEST (RiffViewerLayout, NothingMovesBeforeTheLayoutIsEnabledOrBelowTheMinimumSize)
{
    ViewerRig rig;
    auto& v = rig.build (1280, 708);
    const auto notes = v.getNoteViewport().getBounds();
    // Each size misses one limit by a single pixel, 1280 in width or 608 in height, while the
    // other dimension is ample. One dimension that is too small is enough to leave the old bounds
    // standing.
    for (auto size : { juce::Point<int> (1279, 900), juce::Point<int> (1600, 607) })
    {
        v.setSize (size.x, size.y);
        EXPECT_EQ (v.getNoteViewport().getBounds(), notes);
    }
    ViewerRig late;
    late.build (1280, 708);
    // A size set while the layout is off is not lost. The lanes keep the 1155 px of the 1280
    // window, and switching the layout on lays out the current size at once: 1500 - 125 = 1375.
    late.viewer->setLayoutEnabled (false);
    late.viewer->setSize (1500, 800);
    EXPECT_EQ (late.viewer->getNoteViewport().getWidth(), 1155);
    late.viewer->setLayoutEnabled (true);
    EXPECT_EQ (late.viewer->getNoteViewport().getWidth(), 1375);
}

TEST (RiffViewerLayout, TheResizerKeepsBothLanesAboveTheirMinimum)
{
    ViewerRig rig;
    rig.stored.ccVisible = true;
    auto& v = rig.build (1280, 748);
    // Each drag begins with a press on the bar, as a real one does. A negative delta moves the bar
    // up, so the lane grows by what the note area loses.
    auto drag = [&] (int delta) {
        auto& r = v.getResizer();
        r.mouseDown (zev::test::mouseEvent (r, { 10.0f, 2.0f }, zev::test::leftButton));
        v.onResizerDrag (delta);
    };
    // The lane goes from 160 to 220 and the notes from 464 to 404; their sum stays 624.
    drag (-60);
    EXPECT_EQ (rig.stored.ccHeight, 220);
    EXPECT_EQ (v.getNoteViewport().getHeight(), 404);
    drag (-1000);
    EXPECT_EQ (v.getNoteViewport().getHeight(), RiffViewer::minimumNoteAreaHeight);
    // With the notes at their minimum, the lane gets the rest of the 748 px: 80 go to the ruler
    // and chord lane, 222 to the notes, 4 to the bar and 40 to the bottom strip, which leaves 402.
    EXPECT_EQ (v.getControllerViewport().getHeight(), 748 - 80 - 222 - 4 - 40);
    drag (1000);
    EXPECT_EQ (v.getControllerViewport().getHeight(), RiffViewer::minimumControllerHeight);
    EXPECT_EQ (v.getNoteViewport().getBottom(), 748 - 44 - RiffViewer::minimumControllerHeight);

    // The keyboard moves the bar too, within the same limits.
    auto& bar = v.getResizer();
    EXPECT_TRUE (bar.getWantsKeyboardFocus());
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (v.getControllerViewport().getHeight(), RiffViewer::minimumControllerHeight + 10);
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    // The first down key used up the 10 px that the up key had added. This one has no room left,
    // yet the bar still reports the key as handled and the height stays at the minimum.
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (v.getControllerViewport().getHeight(), RiffViewer::minimumControllerHeight);
}

TEST (RiffViewerLayout, CtrlWheelZoomsAboutThePointerWithinItsLimits)
{
    for (bool stringView : { true, false })
    {
        SCOPED_TRACE (stringView ? "string view" : "piano roll");
        ViewerRig rig (64, stringView);
        rig.stored.ccVisible = true;
        auto& v = rig.build (1280, 748);
        auto& notes = v.getNoteViewport();
        v.getHorizontalScrollBar().setCurrentRangeStart (3000.0, juce::sendNotificationSync);
        // Turns an x in the viewer into a tick, the inverse of tick * pixelsPerTick + 10. With x
        // 400, the view at 94 and a scroll of 3000, the pointer is 400 - 94 + 3000 - 10 = 3296 px
        // after tick 0.
        auto tickUnder = [&] (int viewerX) {
            return (viewerX - notes.getX() + notes.getViewPositionX() - 10) / (double) v.getScale().pixelsPerTick;
        };
        // The second step happens over the controller lane, which must zoom about the pointer just
        // as the note area does.
        for (const auto& [x, up, overLane] : { std::tuple { 400, true, false }, { 900, true, true }, { 700, false, false } })
        {
            const juce::Point<int> at (x, overLane ? v.getControllerViewport().getY() + 20 : notes.getY() + 40);
            const double before = tickUnder (x);
            const float zoom = v.getScale().zoom;
            rig.wheel (at, up ? 0.5f : -0.5f, ctrl);
            // 0.8333333 is 1 / 1.2, so one step out cancels one step in.
            EXPECT_FLOAT_EQ (v.getScale().zoom, up ? zoom * 1.2f : zoom * 0.8333333f);
            // The scroll position is a whole number of pixels, so the tick under the pointer can
            // shift slightly. One pixel's worth of ticks plus one tick is allowed.
            EXPECT_NEAR (tickUnder (x), before, 1.0 / v.getScale().pixelsPerTick + 1.0);
            // Every lane follows the map's width.
            EXPECT_EQ (v.getRuler().getWidth(), v.getActiveMap().getWidth());
            EXPECT_EQ (v.getChordLane().getWidth(), v.getActiveMap().getWidth());
        }
        // Forty steps would multiply the zoom by more than a thousand, so the limit is what stops
        // it. The way back takes more steps because it starts at the maximum and has to cross the
        // whole range.
        for (int i = 0; i < 40; ++i)
            rig.wheel ({ 600, notes.getY() + 40 }, 0.5f, ctrl);
        EXPECT_FLOAT_EQ (v.getScale().zoom, RiffHorizontalScale::maxZoom);
        for (int i = 0; i < 80; ++i)
            rig.wheel ({ 600, notes.getY() + 40 }, -0.5f, ctrl);
        EXPECT_FLOAT_EQ (v.getScale().zoom, v.getScale().minZoom);
        // Without Ctrl the wheel zooms nothing.
        rig.wheel ({ 600, notes.getY() + 40 }, 0.5f);
        // The step is upwards on purpose: at the minimum a downward one would be clamped and could
        // not show whether the wheel zoomed.
        EXPECT_FLOAT_EQ (v.getScale().zoom, v.getScale().minZoom);
    }
}

TEST (RiffViewerLayout, AShortRiffFillsTheWidthAndZoomingWhilePlayingStopsFollowing)
{
    ViewerRig rig (2);
    auto& v = rig.build (1280, 708);
    const int width = v.getNoteViewport().getWidth();
    EXPECT_NEAR (v.getActiveMap().getWidth(), width, 1);
    EXPECT_GT (v.getScale().zoom, 1.0f);
    // For a riff shorter than the view, the smallest zoom is the one that fills the width. The
    // step out that follows therefore changes nothing, and no empty space appears to the right of
    // the map.
    EXPECT_FLOAT_EQ (v.getScale().minZoom, v.getScale().zoom);
    rig.wheel ({ 600, v.getNoteViewport().getY() + 40 }, -0.5f, ctrl);
    EXPECT_NEAR (v.getActiveMap().getWidth(), width, 1);

    rig.playing = true;
    v.setPlaying (true);
    // Set after setPlaying and directly before the wheel step, so a false value afterwards can
    // only come from the zoom.
    rig.follow.following = true;
    rig.wheel ({ 600, v.getNoteViewport().getY() + 40 }, 0.5f, ctrl);
    EXPECT_FALSE (rig.follow.following);
    v.setPlaying (false);
}

TEST (RiffViewerLayout, ViewModeSwitchesKeepTheHeightAndTheScrollPosition)
{
    ViewerRig rig (64, false);
    rig.stored.ccVisible = true;
    auto& v = rig.build (1280, 748);
    auto& hbar = v.getHorizontalScrollBar();
    hbar.setCurrentRangeStart (2500.0, juce::sendNotificationSync);
    v.getVerticalScrollBar().setCurrentRangeStart (30.0, juce::sendNotificationSync);
    const int height = v.getNoteViewport().getHeight();
    // The middle pass is the one that shows the piano roll getting its vertical position of 30
    // back after the string view has stood at 0.
    for (bool toString : { true, false, true })
    {
        // The setting and the viewer's mode are changed together: setViewMode takes 0 for the
        // string view and 1 for the piano roll. The resized call then lays out the new view.
        rig.stored.stringView = toString;
        v.setViewMode (toString ? 0 : 1);
        v.resized();
        EXPECT_EQ (v.getNoteViewport().getHeight(), height);
        // The two views store their heights in separate settings, so the height has to be carried
        // into the setting of the view being opened.
        EXPECT_EQ (toString ? rig.stored.tabHeight : rig.stored.pianoHeight, height);
        EXPECT_EQ (hbar.getCurrentRangeStart(), 2500.0);
        EXPECT_EQ (v.getNoteViewport().getViewPositionX(), 2500);
        // Both maps use the same viewport, and a switch exchanges the component inside it.
        EXPECT_EQ (v.getNoteViewport().getViewedComponent(), &v.getActiveMap());
        EXPECT_EQ (v.getStringLeftPane().isVisible(), toString);
        EXPECT_EQ (v.getVerticalScrollBar().isVisible(), ! toString);
        EXPECT_EQ (v.getStringColourButton().isVisible(), ! toString);
        // The string map never takes the piano roll's vertical position; the piano roll keeps its own.
        EXPECT_EQ (v.getNoteViewport().getViewPositionY(), toString ? 0 : 30);
        if (toString)
        {
            EXPECT_EQ (v.getStringLeftPane().getHeight(), height);
        }
    }
}

TEST (RiffViewerLayout, ThePianoRollOpensOnItsLowestKeysAndLaterLayoutsKeepTheUsersPosition)
{
    ViewerRig rig (8, false);
    rig.stored.topPaneVisible = true;
    auto& v = rig.build (1280, 748);
    auto& bar = v.getVerticalScrollBar();
    const int mapHeight = v.getPianoRollMap().getHeight();
    // Without a map taller than its view there is nothing to scroll, and the checks below would
    // prove nothing.
    ASSERT_GT (mapHeight, v.getNoteViewport().getHeight());
    // The bar's range ends at the map's height, so the view starts at the bottom. The key column
    // must stand at the same offset, or keys and rows would not line up.
    EXPECT_EQ ((int) bar.getCurrentRange().getEnd(), mapHeight);
    EXPECT_EQ (v.getNoteViewport().getViewPositionY(), mapHeight - v.getNoteViewport().getHeight());
    EXPECT_EQ (v.getLeftPaneViewport().getViewPositionY(), v.getNoteViewport().getViewPositionY());

    bar.setCurrentRangeStart (20.0, juce::sendNotificationSync);
    // A new size must not repeat the first scroll to the bottom.
    v.setSize (1400, 720);
    EXPECT_EQ (v.getNoteViewport().getViewPositionY(), 20);
    EXPECT_EQ (v.getLeftPaneViewport().getViewPositionY(), 20);
}

TEST (RiffViewerLayout, TheCursorMarkerFollowsTheCursorAndHidesOutOfView)
{
    ViewerRig rig (64);
    auto& v = rig.build (1280, 708);
    v.setCursorTick (960);
    // The marker's x is its left edge, 5 px left of the cursor's line. The 10 is the margin before
    // tick 0.
    const int x = v.getRulerViewport().getX() + juce::roundToInt (960 * v.getScale().pixelsPerTick + 10.0f) - 5;
    EXPECT_EQ (v.getMarkerX(), x);
    v.getHorizontalScrollBar().setCurrentRangeStart (4000.0, juce::sendNotificationSync);
    // -1 means that the marker is not shown.
    EXPECT_EQ (v.getMarkerX(), -1);
    v.setCursorTick (40000);
    EXPECT_EQ (v.getMarkerX(), v.getRulerViewport().getX() + juce::roundToInt (40000 * v.getScale().pixelsPerTick + 10.0f) - 5 - 4000);

    // The frame paints it in its colour.
    juce::Image image (juce::Image::ARGB, 1280, 708, true);
    {
        // The inner block ends the Graphics before the pixel below is read.
        juce::Graphics g (image);
        v.getFrame().paint (g);
    }
    EXPECT_EQ (image.getPixelAt (v.getMarkerX() + 5, 60).getARGB(), 0xffec0038u);
}

TEST (RiffViewerLayout, TheParentLookupStopsAfterFourLevels)
{
    ViewerRig rig;
    auto& v = rig.build();
    EXPECT_EQ (findParentRiffViewer (&v.getStringMap()), &v);          // map, viewport, viewer
    EXPECT_EQ (findParentRiffViewer (&v.getControllerMap()), &v);
    // The search starts at the parent, so the viewer does not find itself.
    EXPECT_EQ (findParentRiffViewer (&v), nullptr);
    juce::Component a, b, c, d, e;
    v.addChildComponent (a);
    a.addChildComponent (b);
    b.addChildComponent (c);
    c.addChildComponent (d);
    d.addChildComponent (e);
    // From d the steps are c, b, a and the viewer, which is the fourth and last level looked at.
    // From e the viewer would be the fifth.
    EXPECT_EQ (findParentRiffViewer (&d), &v);
    EXPECT_EQ (findParentRiffViewer (&e), nullptr);
    // The viewer does not own a, which is a local of this test, so it is detached while both still
    // exist.
    v.removeChildComponent (&a);
}

TEST (RiffViewerLayout, ThePanelsInstrumentViewMayGoFirst)
{
    ViewerRig rig;
    rig.stored.topPaneVisible = true;
    auto& v = rig.build (1280, 748);
    auto picture = std::make_unique<juce::Component>();
    ASSERT_EQ (v.getInstrumentView(), &rig.instrument);
    // The rig's own view is the panel's; a second viewer on a view that is deleted first lays out and dies cleanly.
    RiffViewerSetup setup;
    // The setup passes a plain pointer and ownership stays with the test.
    setup.instrumentView = picture.get();
    auto other = std::make_unique<RiffViewer> (rig.riffer, setup);
    other->setSize (1280, 748);
    other->setLayoutEnabled (true);
    EXPECT_EQ (picture->getParentComponent(), other.get());
    // The view dies while it is still a child of the viewer. From here on the viewer must report
    // null, and showing the top panel, resizing and its own destruction all have to work without
    // the view.
    picture.reset();
    EXPECT_EQ (other->getInstrumentView(), nullptr);
    other->setTopPanelVisible();
    other->setSize (1300, 760);
    other.reset();
}

TEST (RiffViewerLayout, EveryLaneFollowsAMeasureCountChangeAndALoad)
{
    ViewerRig rig (64);
    auto& v = rig.build (1280, 708);
    // Reads the riff's length and the scale at each call, so it also holds after the measure count
    // changes. The 20 px are the 10 before tick 0 and 10 more at the end.
    auto widthFor = [&] { return (int) std::ceil ((double) rig.riffer.getRiffLengthTicks() * v.getScale().pixelsPerTick) + 20; };
    EXPECT_EQ (v.getActiveMap().getWidth(), widthFor());
    // The riffer changes first and refreshTimeline then brings the viewer up to date.
    rig.riffer.resizeMeasures (128);
    v.refreshTimeline();
    EXPECT_EQ (v.getActiveMap().getWidth(), widthFor());
    EXPECT_EQ (v.getRuler().getWidth(), v.getActiveMap().getWidth());
    EXPECT_EQ (v.getChordLane().getWidth(), v.getActiveMap().getWidth());
    EXPECT_EQ ((int) v.getHorizontalScrollBar().getMaximumRangeLimit(), v.getActiveMap().getWidth());
    // The thumbnails are counted only after settle has succeeded; there is one for each of the 128
    // measures.
    ASSERT_TRUE (v.getHorizontalScrollBar().settle (4000));
    EXPECT_EQ (v.getHorizontalScrollBar().getNumThumbnails(), 128);

    // A load of a short riff: the view fills again, the selection and picker go, the cursor is the player's.
    auto n = rig.tone (0, 3, 0, 400);
    // A selected note and an open picker are set up first, so that the load has something to
    // clear.
    v.getSelection().selectNote (true, true, n);
    v.openChordSelector (rig.block (0, 1920));
    rig.riffer.resizeMeasures (2);
    v.refreshFromRiffer();
    EXPECT_TRUE (v.getSelection().isEmpty());
    EXPECT_EQ (v.getChordSelector(), nullptr);
    EXPECT_NEAR (v.getActiveMap().getWidth(), v.getNoteViewport().getWidth(), 1);
    EXPECT_EQ (v.getCursorTick(), rig.riffer.getPlayer().getCurrentTick());
}
