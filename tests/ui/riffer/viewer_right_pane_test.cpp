// The right pane inside the riff viewer, as the riff panel's factory builds it: the pages reach the riff through
// the viewer (the dice fills the measure under the viewer's cursor, a time-stretch runs the after-edit callback
// and the measure-count handler, the history page calls the viewer's history callback, the options page's note
// display reaches the maps), the MIDI tools follow the chord under the viewer's cursor, and the wheel over the
// pane never scrolls the maps.

#include "tests/ui/riffer/ViewerRig.h"
#include "ui/riffer/RifferRightPane.h"

using zev::test::ViewerRig;

namespace
{
struct Options
{
    int exportMode = 1, sound = 0, velocity = 100;
    bool feedback = false, stays = false;
};

RifferRightPane& showPane (ViewerRig& rig, Options& o, int page)
{
    auto& v = *rig.viewer;
    rig.stored.rightPaneIndex = page;
    v.setRightPaneFactory ([&rig, &o] (RiffViewer& viewer) -> std::unique_ptr<RiffViewerRightPane> {
        const RifferOptionPanel::Values values { &o.exportMode, &o.feedback, &rig.stored.noteDisplay, &o.sound, &o.velocity, &o.stays };
        return RifferRightPane::forViewer (viewer, &rig.stored.rightPaneIndex, values);
    });
    rig.stored.rightPaneVisible = true;
    v.updateRightPane();
    v.resized();
    auto* pane = dynamic_cast<RifferRightPane*> (v.getRightPane());
    EXPECT_NE (pane, nullptr);
    return *pane;
}
} // namespace

TEST (ViewerRightPane, ThePagesEditTheRiffThroughTheViewer)
{
    ViewerRig rig (8);
    auto& v = rig.build (1280, 748);
    int historyCalls = 0;
    v.setHistoryChangedCallback ([&historyCalls] { ++historyCalls; });
    Options o;
    auto& pane = showPane (rig, o, 1);
    EXPECT_EQ (pane.getBounds(), juce::Rectangle<int> (1120, 4, 156, 740));
    EXPECT_EQ (pane.getShownPage(), 1);
    EXPECT_TRUE (pane.getMidiPage().getWidgets().isTimerRunning()) << "the viewer shows the pane: chord following runs";

    auto& tools = pane.getMidiPage().getWidgets();
    const int T = rig.riffer.getTicksPerMeasure();
    v.setCursorTick (2 * T + 100);
    tools.seedDice (5);
    tools.getNoteCountBox().setSelectedItemIndex (5, juce::sendNotificationSync);
    tools.getDiceButton().triggerClick();
    zev::test::pumpMessages (20);
    const auto notes = rig.content.collectNotesFromLanes (true, true, true);
    ASSERT_EQ (notes.size(), 6u);
    for (const auto& n : notes)
        EXPECT_EQ (n->begin / T, 2) << "the measure under the viewer's cursor";
    EXPECT_EQ (rig.lastEntry(), "Dice Generation");

    // Doubling the riff's last measure grows it through the panel's handler, after the after-edit callback.
    rig.tone (1, 3, 7 * T, 8 * T);
    rig.calls.clear();
    tools.getTimeStretchBox().setSelectedItemIndex (5, juce::dontSendNotification);
    tools.timeStretch();
    EXPECT_EQ (rig.calls, (std::vector<std::string> { "after edit", "measures 17" }));
    EXPECT_EQ (rig.content.measures, 17);

    pane.showPage (0);
    auto& list = pane.getHistoryPage().getList();
    list.mouseDown (zev::test::mouseEvent (list, { 20.0f, 13.0f }, zev::test::leftButton));
    EXPECT_EQ (rig.edits.getHistoryPosition(), 0);
    EXPECT_EQ (historyCalls, 1);
    EXPECT_TRUE (rig.content.collectNotesFromLanes (true, true, true).empty());

    pane.showPage (2);
    pane.getOptionsPage().getNoteDisplayBox().setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (rig.stored.noteDisplay, 3) << "the viewer's own variable";
    EXPECT_EQ (rig.stored.rightPaneIndex, 2);

    rig.stored.rightPaneVisible = false;
    v.updateRightPane();
    EXPECT_FALSE (tools.isTimerRunning()) << "hidden: the timer stops";
}

TEST (ViewerRightPane, TheRootFollowsTheViewersChordAndTheWheelStaysOnThePane)
{
    ViewerRig rig (8, false); // the piano roll, which the wheel scrolls
    rig.stored.ccVisible = true;
    auto& v = rig.build (1280, 640);
    Options o;
    auto& pane = showPane (rig, o, 1);
    auto& tools = pane.getMidiPage().getWidgets();

    rig.block (1920, 3840, 7);
    v.setCursorTick (2500);
    pane.chordAtCursorChanged();
    EXPECT_EQ (tools.getRootBox().getSelectedItemIndex(), 7);
    EXPECT_FALSE (tools.getRootBox().isEnabled());
    v.setCursorTick (100);
    pane.chordAtCursorChanged();
    EXPECT_TRUE (tools.getRootBox().isEnabled());

    auto& bar = v.getVerticalScrollBar();
    const double before = bar.getCurrentRangeStart();
    rig.wheel (v.getNoteViewport().getBounds().getCentre(), 0.5f);
    ASSERT_NE (bar.getCurrentRangeStart(), before) << "over the map the wheel scrolls it";
    bar.setCurrentRangeStart (before);
    for (int page : { 0, 1, 2 })
    {
        pane.showPage (page);
        rig.wheel (pane.getBounds().getCentre(), 0.5f);
        EXPECT_EQ (bar.getCurrentRangeStart(), before) << "page " << page;
    }
}
