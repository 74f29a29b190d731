// What the riff viewer does for its lanes: the chord picker opened, placed, retargeted and closed; the controller
// slots and the preset bar; the lane's press taking the arrow keys from the note map; hiding the lane.

#include "tests/ui/riffer/ViewerRig.h"

using zev::test::leftButton;
using zev::test::mouseEvent;
using zev::test::ViewerRig;

namespace
{
/** A press on a lane as JUCE delivers it: the lane first, then the viewer as its mouse listener. */
void press (ViewerRig& rig, juce::Component& lane, juce::Point<float> at, int clicks = 1)
{
    lane.mouseMove (mouseEvent (lane, at));
    const auto e = mouseEvent (lane, at, leftButton, at, clicks);
    lane.mouseDown (e);
    rig.viewer->mouseDown (e);
    lane.mouseUp (e);
}

void showLane (ViewerRig& rig, int slot, int lane)
{
    rig.content.setSlotLane (slot, lane);
    rig.content.setSlotVisible (slot, true);
    rig.content.setTopSlot (slot);
    rig.viewer->refreshFromRiffer();
}
} // namespace

TEST (RiffViewerLanes, ADoubleClickOnAChordOpensThePickerBesideItAndUndoClosesIt)
{
    ViewerRig rig;
    auto& v = rig.build();
    auto first = rig.block (1920, 3840);
    auto second = rig.block (11520, 13440, 7);
    auto& lane = v.getChordLane();
    const float y = 10.0f;

    press (rig, lane, { v.getScale().tickToX (2400), y }, 1);
    EXPECT_EQ (v.getChordSelector(), nullptr);
    press (rig, lane, { v.getScale().tickToX (2400), y }, 2);
    auto* picker = v.getChordSelector();
    ASSERT_NE (picker, nullptr);
    EXPECT_EQ (picker->getChordBlock(), first);
    EXPECT_TRUE (picker->isVisible());
    const auto& chords = v.getChordViewport();
    const int blockX = chords.getX() + juce::roundToInt (1920 * v.getScale().pixelsPerTick + 10.0f);
    EXPECT_EQ (picker->getX(), blockX + 20);
    EXPECT_EQ (picker->getY(), juce::jmax (0, chords.getY() - picker->getHeight() / 2 + 10));

    // A click on another block shows that one in the same picker; near the right edge it opens to the left.
    press (rig, lane, { v.getScale().tickToX (12000), y }, 1);
    EXPECT_EQ (v.getChordSelector(), picker);
    EXPECT_EQ (picker->getChordBlock(), second);
    v.closeChordSelector();
    press (rig, lane, { v.getScale().tickToX (12000), y }, 2);
    ASSERT_NE (v.getChordSelector(), nullptr);
    const int secondX = chords.getX() + juce::roundToInt (11520 * v.getScale().pixelsPerTick + 10.0f);
    EXPECT_EQ (v.getChordSelector()->getRight(), secondX);

    // Undoing the block's creation takes the picker away with it.
    while (rig.content.getChordBlocks().size() > 1)
        v.undo();
    EXPECT_EQ (v.getChordSelector(), nullptr);
}

TEST (RiffViewerLanes, SlotsPresetsAndTheLanesPressTakeTheArrowKeys)
{
    ViewerRig rig;
    rig.stored.ccVisible = true;
    auto& v = rig.build (1280, 748);
    showLane (rig, 2, -1);
    EXPECT_EQ (v.getControllerLane(), -1);
    EXPECT_FALSE (v.getPresetBar().isVisible());

    // A preset on the velocity lane does nothing.
    auto n = rig.tone (0, 3, 0, 1900);
    const int entries = rig.edits.getNumTransactions();
    v.onCCPresetChosen (1);
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);
    EXPECT_TRUE (v.getSelection().getSelectedNotes().isEmpty());

    // The modulation preset on another lane switches to the modulation lane (2), writing under every note.
    showLane (rig, 0, 8);
    EXPECT_TRUE (v.getPresetBar().isVisible());
    v.onCCPresetChosen (0);
    EXPECT_EQ (v.getControllerLane(), 2);
    EXPECT_EQ (rig.content.getTopSlotLane(), 2);
    EXPECT_TRUE (n->selected);

    // The lane's press gives it the arrow keys; a press on the note map takes them back.
    showLane (rig, 0, 8);
    auto a = rig.point (8, 0, 10.0f);
    auto b = rig.point (8, 480, 20.0f);
    auto& ccMap = v.getControllerMap();
    press (rig, ccMap, { 2.0f, 2.0f });
    EXPECT_FALSE (v.isNoteMapFocused());
    v.getSelection().getPointList (8).selectOnly (a);
    EXPECT_TRUE (rig.press (juce::KeyPress::rightKey));
    EXPECT_TRUE (b->selected);
    EXPECT_FALSE (a->selected);
    rig.press (juce::KeyPress::rightKey);   // nothing after the last point: the alert
    EXPECT_EQ (rig.alerts, 1);
    EXPECT_TRUE (b->selected);

    // Hiding the lane drops its selected points.
    rig.stored.ccVisible = false;
    v.setCCLaneVisible();
    EXPECT_FALSE (b->selected);
    EXPECT_FALSE (v.getControllerViewport().isVisible());
}

TEST (RiffViewerLanes, WheelStepsOverTheLaneChangeTheSelectionInOneEntry)
{
    ViewerRig rig;
    rig.stored.ccVisible = true;
    auto& v = rig.build (1280, 748);
    showLane (rig, 2, -1);
    auto n = rig.tone (0, 3, 0, 400, 80);
    v.getSelection().selectNote (true, true, n);
    const juce::Point<int> overLane (400, v.getControllerViewport().getY() + 30);
    const int entries = rig.edits.getNumTransactions();
    rig.wheel (overLane, 0.5f);
    rig.wheel (overLane, 0.5f);
    EXPECT_EQ (n->velocity, 82);
    EXPECT_EQ (rig.edits.getNumTransactions(), entries + 1);
    EXPECT_EQ (rig.lastEntry(), "Change Note Velocity");
    v.undo();
    EXPECT_EQ (n->velocity, 80);
    EXPECT_EQ (rig.notes(), "0-400");   // the note's own entry is untouched

    showLane (rig, 0, 8);
    auto p = rig.point (8, 0, 40.0f);
    v.getSelection().getPointList (8).add (p);
    rig.wheel (overLane, -0.5f);
    rig.wheel (overLane, -0.5f);
    EXPECT_EQ ((int) p->value, 38);
    EXPECT_EQ (rig.lastEntry(), "Change " + getControllerLaneName (8) + " CC Value");
}

TEST (RiffViewerLanes, TheRightPaneIsBuiltOnceAndDrivenFromTheSettings)
{
    struct Pane final : RiffViewerRightPane
    {
        std::vector<std::string>& log;
        explicit Pane (std::vector<std::string>& l) : log (l) {}
        void setToolsTimerRunning (bool on) override { log.push_back (on ? "timer on" : "timer off"); }
        void chordAtCursorChanged() override { log.push_back ("chord"); }
        void scrollByWheel (const juce::MouseWheelDetails&) override { log.push_back ("wheel"); }
    };
    ViewerRig rig;
    auto& v = rig.build (1280, 748);
    std::vector<std::string> log;
    int built = 0;
    v.setRightPaneFactory ([&] (RiffViewer&) { ++built; return std::make_unique<Pane> (log); });
    v.updateRightPane();
    EXPECT_EQ (built, 0);   // not shown: not built
    for (bool shown : { true, false, true })
    {
        rig.stored.rightPaneVisible = shown;
        v.updateRightPane();
        v.resized();
    }
    EXPECT_EQ (built, 1);
    EXPECT_EQ (log, (std::vector<std::string> { "timer on", "timer off", "timer on" }));
    EXPECT_EQ (v.getRightPane()->getBounds(), juce::Rectangle<int> (1120, 4, 156, 740));
    EXPECT_EQ (v.getNoteViewport().getRight(), 1280 - 191);

    log.clear();
    rig.wheel (v.getRightPane()->getBounds().getCentre(), 0.5f);
    rig.stored.rightPaneIndex = 1;
    rig.wheel (v.getRightPane()->getBounds().getCentre(), 0.5f);
    EXPECT_EQ (log, std::vector<std::string> { "wheel" });   // the first page only

    // What the pane asks of the viewer: the chord under the cursor.
    auto b = rig.block (1920, 3840);
    v.setCursorTick (1919);
    EXPECT_EQ (v.chordBlockAtCursor(), nullptr);
    v.setCursorTick (3000);
    EXPECT_EQ (v.chordBlockAtCursor(), b);
    EXPECT_EQ (*v.getCursorTickAddress(), 3000);

    // A note display changed behind the viewer (the options page) reaches the maps.
    rig.stored.noteDisplay = 3;
    v.settingsChanged();
    EXPECT_EQ (v.getActiveMap().getShared().labelMode, 3);
}
