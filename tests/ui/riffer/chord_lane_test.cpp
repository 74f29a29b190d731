// The chord lane: adding a block into the free part of a measure, split, glue, erase, the edge drags and the
// body drag (move and copy-move, limits, landing in another block), the press rules of the selection and the
// menu, the rubber band, each gesture's history entry, the block list sorted after every step, and the lane's
// painting. Also the faults mended here: a Draw press on an edge resizes from its own anchor, and a block cut or
// removed by a move closes the picker that shows it.

#include "riffer/RiffInvariants.h"
#include "tests/ui/riffer/LaneRig.h"

using zev::test::LaneRig;
using zev::test::mouseEvent;

namespace
{
/** The middle of a block's span at lane height. */
juce::Point<float> middleOf (const LaneRig& rig, int begin, int end) { return { rig.xOf ((begin + end) / 2), 10.0f }; }
} // namespace

TEST (ChordLane, AddFillsTheFreePartOfTheMeasure)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> existing;
        int key, tick;
        std::string want;   // the blocks after the add
        const char* chord;
    };
    const Case cases[] = {
        { "an empty measure", {}, 0, 2500, "1920-3840", "C" },
        { "a minor key", {}, 14, 2500, "1920-3840", "Dm" },
        { "after a block reaching into the measure", { { 0, 2400 } }, 0, 3000, "0-2400 2400-3840", "C" },
        { "before a later block in the measure", { { 2880, 3840 } }, 0, 2000, "1920-2880 2880-3840", "C" },
        { "the measure is full", { { 0, 3840 } }, 0, 3000, "0-3840", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LaneRig rig;
        rig.content.keyIndex = c.key;
        for (auto [b, e] : c.existing)
            rig.block (b, e);
        const int entries = rig.edits.getNumTransactions();
        rig.chords.addChordBlockAt (c.tick);
        EXPECT_EQ (rig.blocks(), c.want);
        if (c.chord == nullptr)
        {
            EXPECT_EQ (rig.edits.getNumTransactions(), entries);
            EXPECT_FALSE (rig.chords.openPickerRequested);
            continue;
        }
        EXPECT_EQ (rig.lastEntry(), "Add Chord Block");
        ASSERT_NE (rig.chords.pressedBlock, nullptr);
        EXPECT_EQ (rig.chords.pressedBlock->chord.getName(), c.chord);
        EXPECT_TRUE (rig.chords.pressedBlock->selected);
        EXPECT_TRUE (rig.chords.openPickerRequested);
    }
}

TEST (ChordLane, SplitGlueAndEraseByTool)
{
    LaneRig rig;
    rig.riffer.setQuantize (rig.riffer.getQuantizeIndex());
    const int g = rig.riffer.getGridTicks();
    ASSERT_GT (g, 0);
    auto b = rig.block (0, 1920);

    // The press goes to the grid line nearest to it; a line at the block's end splits nothing.
    rig.setTool (EditTool::Split);
    const int entries = rig.edits.getNumTransactions();
    rig.click (rig.chords, { rig.xOf (1920 - g / 4), 10.0f });
    EXPECT_EQ (rig.blocks(), "0-1920");
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);
    rig.click (rig.chords, { rig.xOf (g - g / 4), 10.0f });
    EXPECT_EQ (rig.blocks(), "0-" + std::to_string (g) + " " + std::to_string (g) + "-1920");
    EXPECT_EQ (rig.lastEntry(), "Split Chord Block");
    ASSERT_EQ (rig.selection.getSelectedChordBlocks().size(), 1u);
    EXPECT_EQ (rig.selection.getSelectedChordBlocks().getBlocks().front()->begin, g);

    // Glue takes the next block at any distance; the first block keeps its chord.
    LaneRig glue;
    auto first = glue.block (0, 480, 7);
    glue.block (1920, 2400, 2);
    glue.setTool (EditTool::Glue);
    glue.click (glue.chords, middleOf (glue, 0, 480));
    EXPECT_EQ (glue.blocks(), "0-2400");
    EXPECT_EQ (glue.content.getChordBlocks().front(), first);
    EXPECT_EQ (first->chord.getName(), "G");
    EXPECT_EQ (glue.lastEntry(), "Glue Chord Blocks");
    glue.click (glue.chords, middleOf (glue, 0, 2400));   // nothing after it: nothing happens
    EXPECT_EQ (glue.lastEntry(), "Glue Chord Blocks");
    EXPECT_TRUE (glue.edits.undo());
    EXPECT_EQ (glue.blocks(), "0-480 1920-2400");

    // A right click with the Erase tool deletes the block and opens no menu.
    LaneRig erase;
    erase.block (0, 960);
    erase.block (960, 1920);
    bool menuShown = false;
    erase.chords.showMenuOverride = [&] (const juce::PopupMenu&) { menuShown = true; };
    erase.setTool (EditTool::Erase);
    erase.gesture (erase.chords, middleOf (erase, 960, 1920), {}, {}, true, 1, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (erase.blocks(), "0-960");
    EXPECT_FALSE (menuShown);
    EXPECT_EQ (erase.lastEntry(), "Delete Chord Block");
    juce::ignoreUnused (b);
}

TEST (ChordLane, EdgeDragsSnapAndStopAtNeighbours)
{
    struct Case
    {
        const char* what;
        bool begin;
        int deltaTicks;
        std::string want;
        bool changes;
    };
    // Grid 480; blocks [0, 480), [960, 1920), [2880, 3840).
    const Case cases[] = {
        { "begin back 100 snaps down to 480", true, -100, "0-480 480-1920 2880-3840", true },
        { "begin on 100 stays (no entry)", true, 100, "0-480 960-1920 2880-3840", false },
        { "begin far back stops at the block before", true, -900, "0-480 480-1920 2880-3840", true },
        { "begin never passes end - grid", true, 2000, "0-480 1440-1920 2880-3840", true },
        { "end on 250 snaps to the nearest line", false, 250, "0-480 960-2400 2880-3840", true },
        { "end far on stops at the next block", false, 3000, "0-480 960-2880 2880-3840", true },
        { "end far back keeps one grid step", false, -3000, "0-480 960-1440 2880-3840", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LaneRig rig;
        rig.riffer.setQuantize (2);
        ASSERT_EQ (rig.riffer.getGridTicks(), 480);
        rig.block (0, 480);
        auto b = rig.block (960, 1920);
        rig.block (2880, 3840);
        rig.setTool (EditTool::Select);
        const float x = rig.xOf (c.begin ? 960 : 1920) + (c.begin ? 2.0f : -2.0f);
        rig.chords.mouseMove (mouseEvent (rig.chords, { x, 10.0f }));
        ASSERT_EQ (c.begin, rig.chords.isAtBeginEdge());
        ASSERT_EQ (! c.begin, rig.chords.isAtEndEdge());
        const int entries = rig.edits.getNumTransactions();
        const float step = (float) c.deltaTicks * rig.scale.pixelsPerTick;
        rig.gesture (rig.chords, { x, 10.0f }, { { x + step / 2, 10.0f }, { x + step, 10.0f } });
        EXPECT_EQ (rig.blocks(), c.want);
        EXPECT_TRUE (rig.blocksSorted());
        if (c.changes)
        {
            EXPECT_EQ (rig.edits.getNumTransactions(), entries + 1) << "the whole drag is one entry";
            EXPECT_EQ (rig.lastEntry(), c.begin ? "Change Chord Block Begin" : "Change Chord Block End");
        }
        else
            EXPECT_EQ (rig.edits.getNumTransactions(), entries);
        juce::ignoreUnused (b);
    }
}

TEST (ChordLane, ADrawPressOnAnEdgeResizesFromItsOwnAnchor)
{
    LaneRig rig;
    rig.riffer.setQuantize (2);
    rig.block (0, 960);
    auto second = rig.block (1920, 2880);
    // An earlier Select press on the first block's end edge leaves its anchor (960) behind.
    rig.setTool (EditTool::Select);
    const float firstEnd = rig.xOf (960) - 2.0f;
    rig.gesture (rig.chords, { firstEnd, 10.0f }, {});
    // Draw at the second block's end edge: the drag resizes that block from 2880, not from 960.
    rig.setTool (EditTool::Draw);
    const float x = rig.xOf (2880) - 2.0f;
    rig.chords.mouseMove (mouseEvent (rig.chords, { x, 10.0f }));
    ASSERT_TRUE (rig.chords.isAtEndEdge());
    rig.gesture (rig.chords, { x, 10.0f }, { { x + 480.0f * rig.scale.pixelsPerTick, 10.0f } });
    EXPECT_EQ (rig.blocks(), "0-960 1920-3360");
    EXPECT_EQ (second->end, 3360);
    EXPECT_EQ (rig.lastEntry(), "Change Chord Block End");
}

TEST (ChordLane, BodyDragMovesCopiesAndFitsAmongBlocks)
{
    // Left past tick 0, right into the riff's end.
    {
        LaneRig rig (2);
        rig.riffer.setQuantize (2);
        auto b = rig.block (480, 960);
        rig.setTool (EditTool::Select);
        const auto at = middleOf (rig, 480, 960);
        rig.gesture (rig.chords, at, { { at.x - 2000.0f * rig.scale.pixelsPerTick, 10.0f } });
        EXPECT_EQ (rig.blocks(), "0-480");
        EXPECT_EQ (rig.lastEntry(), "Move Chord Blocks");
        const auto now = middleOf (rig, 0, 480);
        rig.gesture (rig.chords, now, { { now.x + 9000.0f * rig.scale.pixelsPerTick, 10.0f } });
        EXPECT_EQ (rig.blocks(), "3360-3840");
        EXPECT_TRUE (rig.edits.undo());
        EXPECT_EQ (rig.blocks(), "0-480");
        EXPECT_TRUE (rig.edits.undo());
        EXPECT_EQ (rig.blocks(), "480-960");
        juce::ignoreUnused (b);
    }
    // Landing inside an unselected block cuts its head off; the move keeps its length up to the next block.
    {
        LaneRig rig;
        rig.riffer.setQuantize (4);
        ASSERT_EQ (rig.riffer.getGridTicks(), 120);
        rig.block (0, 240);
        rig.block (480, 1440);
        auto moved = rig.block (1920, 2880);
        rig.setTool (EditTool::Select);
        const auto at = middleOf (rig, 1920, 2880);
        rig.gesture (rig.chords, at, { { at.x - 660.0f * rig.scale.pixelsPerTick, 10.0f }, { at.x - 1320.0f * rig.scale.pixelsPerTick, 10.0f } }, {}, false);
        EXPECT_TRUE (rig.blocksSorted()) << "searches during the drag see a sorted list";
        rig.chords.mouseUp (mouseEvent (rig.chords, { at.x - 1320.0f * rig.scale.pixelsPerTick, 10.0f }, juce::ModifierKeys::leftButtonModifier, at));
        EXPECT_EQ (rig.blocks(), "0-240 480-600 600-1560");
        EXPECT_EQ (moved->begin, 600);
        EXPECT_TRUE (rig.blocksSorted());
        EXPECT_TRUE (checkRiffInvariants (rig.content).isEmpty());
    }
    // A copy-move released where it began leaves the riff as it was and selects nothing.
    {
        LaneRig rig;
        rig.riffer.setQuantize (2);
        rig.block (960, 1920);
        rig.setTool (EditTool::Select);
        const auto at = middleOf (rig, 960, 1920);
        rig.gesture (rig.chords, at, { { at.x + 960.0f * rig.scale.pixelsPerTick, 10.0f }, at }, juce::ModifierKeys::altModifier);
        EXPECT_EQ (rig.blocks(), "960-1920");
        EXPECT_TRUE (rig.selection.getSelectedChordBlocks().isEmpty());
        // Released elsewhere, the copy stays and the original too.
        rig.click (rig.chords, at);
        rig.gesture (rig.chords, at, { { at.x + 1920.0f * rig.scale.pixelsPerTick, 10.0f } }, juce::ModifierKeys::altModifier);
        EXPECT_EQ (rig.blocks(), "960-1920 2880-3840");
        EXPECT_EQ (rig.lastEntry(), "Copy Move Chord Blocks");
        EXPECT_TRUE (rig.content.getChordBlocks().back()->selected);
    }
}

TEST (ChordLane, AMoveThatCutsOrRemovesABlockClosesItsPicker)
{
    for (const bool removes : { false, true })
    {
        SCOPED_TRACE (removes ? "removed" : "cut");
        LaneRig rig;
        rig.riffer.setQuantize (2);
        auto target = rig.block (960, 1920);
        auto mover = rig.block (2880, 3360);
        auto& picker = rig.openPicker (target);
        ASSERT_TRUE (picker.isVisible());
        rig.setTool (EditTool::Select);
        const auto at = middleOf (rig, 2880, 3360);
        const int to = removes ? 960 : 1440;
        rig.gesture (rig.chords, at, { { at.x - (float) (2880 - to) * rig.scale.pixelsPerTick, 10.0f } });
        EXPECT_EQ (mover->begin, to);
        EXPECT_FALSE (picker.isVisible()) << "the picker would edit a block that is cut short or gone";
        EXPECT_EQ (rig.blocks(), removes ? "960-1440" : "960-1440 1440-1920");
    }
    // A picker on a block the move does not touch stays open.
    LaneRig rig;
    rig.riffer.setQuantize (2);
    auto other = rig.block (0, 480);
    rig.block (2880, 3360);
    auto& picker = rig.openPicker (other);
    const auto at = middleOf (rig, 2880, 3360);
    rig.setTool (EditTool::Select);
    rig.gesture (rig.chords, at, { { at.x - 960.0f * rig.scale.pixelsPerTick, 10.0f } });
    EXPECT_TRUE (picker.isVisible());
}

TEST (ChordLane, PressRulesOfTheSelection)
{
    LaneRig rig;
    auto a = rig.block (0, 960);
    auto b = rig.block (960, 1920);
    auto c = rig.block (1920, 2880);
    auto d = rig.block (3840, 4800);
    rig.setTool (EditTool::Select);
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier), shift (juce::ModifierKeys::shiftModifier);

    // Shift with nothing selected: only the clicked block, and no drag follows.
    rig.gesture (rig.chords, middleOf (rig, 960, 1920), { { rig.xOf (3000), 10.0f } }, shift);
    EXPECT_TRUE (b->selected);
    EXPECT_EQ (rig.selection.getSelectedChordBlocks().size(), 1u);
    EXPECT_EQ (rig.blocks(), "0-960 960-1920 1920-2880 3840-4800");

    // Ctrl on the only selected block keeps it; with two selected it goes.
    rig.click (rig.chords, middleOf (rig, 960, 1920), ctrl);
    EXPECT_TRUE (b->selected);
    rig.click (rig.chords, middleOf (rig, 0, 960), ctrl);
    EXPECT_TRUE (a->selected && b->selected);
    rig.click (rig.chords, middleOf (rig, 960, 1920), ctrl);
    EXPECT_FALSE (b->selected);
    EXPECT_TRUE (a->selected);

    // Shift selects the range from the selection to the clicked block.
    rig.click (rig.chords, middleOf (rig, 3840, 4800), shift);
    EXPECT_TRUE (a->selected && b->selected && c->selected && d->selected);

    // A plain press on empty space clears everything; a rubber band selects by its x extent alone.
    rig.click (rig.chords, { rig.xOf (3300), 10.0f });
    EXPECT_TRUE (rig.selection.getSelectedChordBlocks().isEmpty());
    rig.gesture (rig.chords, { rig.xOf (3300), 10.0f }, { { rig.xOf (2000), -40.0f } });
    EXPECT_TRUE (c->selected);
    EXPECT_FALSE (b->selected || d->selected);
}

TEST (ChordLane, TheMenuSelectsSameChordsAndAppliesOneToAll)
{
    LaneRig rig;
    auto g1 = rig.block (0, 960, 7);
    auto g2 = rig.block (960, 1920, 7);
    auto g3 = rig.block (1920, 2880, 7);
    auto e = rig.block (2880, 3840, 4, 1);
    RiffChord gOverB = g1->chord;
    gOverB.set (7, 0, 11, {});
    for (auto& b : { g1, g3 })
    {
        rig.edits.beginTransaction ("Change Chord", true);
        rig.edits.updateChord (b, gOverB);
    }
    int shown = 0;
    rig.chords.showMenuOverride = [&] (const juce::PopupMenu&) { ++shown; };
    rig.setTool (EditTool::Select);
    rig.gesture (rig.chords, middleOf (rig, 0, 960), {}, {}, true, 1, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (shown, 1);
    rig.chords.handleMenuResult (1);
    EXPECT_TRUE (g1->selected && g3->selected);
    EXPECT_FALSE (g2->selected || e->selected) << "G with bass G is not G/B";

    rig.selection.selectChordBlock (e);
    rig.chords.handleMenuResult (2);
    EXPECT_EQ (rig.lastEntry(), "Update Chords");
    EXPECT_EQ (e->chord.getName(), "G/B");
    EXPECT_EQ (g2->chord.getName(), "G");
}

TEST (ChordLane, DoubleClicksAskForThePicker)
{
    LaneRig rig;
    auto b = rig.block (0, 960);
    rig.setTool (EditTool::Select);
    // On a block: the viewer is asked to open the picker on it.
    rig.chords.mouseMove (mouseEvent (rig.chords, middleOf (rig, 0, 960)));
    rig.chords.mouseDown (mouseEvent (rig.chords, middleOf (rig, 0, 960), juce::ModifierKeys::leftButtonModifier, {}, 2));
    EXPECT_TRUE (rig.chords.openPickerRequested);
    EXPECT_EQ (rig.chords.pressedBlock, b);
    rig.chords.mouseUp (mouseEvent (rig.chords, middleOf (rig, 0, 960), juce::ModifierKeys::leftButtonModifier, {}, 2));
    EXPECT_FALSE (rig.chords.openPickerRequested);
    // On empty space: a block is added there and the picker asked for.
    const juce::Point<float> empty (rig.xOf (2500), 10.0f);
    rig.chords.mouseMove (mouseEvent (rig.chords, empty));
    rig.chords.mouseDown (mouseEvent (rig.chords, empty, juce::ModifierKeys::leftButtonModifier, {}, 2));
    EXPECT_TRUE (rig.chords.openPickerRequested);
    EXPECT_EQ (rig.blocks(), "0-960 1920-3840");
    // At an edge nothing happens.
    rig.chords.mouseUp (mouseEvent (rig.chords, empty));
    const juce::Point<float> edge (rig.xOf (960) - 2.0f, 10.0f);
    rig.chords.mouseMove (mouseEvent (rig.chords, edge));
    rig.chords.mouseDown (mouseEvent (rig.chords, edge, juce::ModifierKeys::leftButtonModifier, {}, 2));
    EXPECT_FALSE (rig.chords.openPickerRequested);
}

TEST (ChordLane, EdgeZonesPreferTheBeginAtEqualDistance)
{
    LaneRig rig;
    rig.scale.setZoom (0.5f);   // a 240-tick block is 14 px wide
    rig.block (960, 1080);
    rig.setTool (EditTool::Select);
    const float begin = rig.xOf (960), end = rig.xOf (1080);
    rig.chords.mouseMove (mouseEvent (rig.chords, { (begin + end) / 2.0f, 10.0f }));
    EXPECT_TRUE (rig.chords.isAtBeginEdge());
    EXPECT_FALSE (rig.chords.isAtEndEdge());
    rig.chords.mouseMove (mouseEvent (rig.chords, { end - 1.0f, 10.0f }));
    EXPECT_TRUE (rig.chords.isAtEndEdge());
}

TEST (ChordLanePaint, BlocksFillsOutlinesAndLabels)
{
    LaneRig rig;
    auto plain = rig.block (0, 1920);
    auto chosen = rig.block (1920, 3840, 9, 1);
    rig.block (40 * 1920, 41 * 1920);   // outside the view: not painted
    rig.selection.selectChordBlock (chosen);
    juce::Image image (juce::Image::ARGB, rig.chords.getWidth(), ChordComponent::laneHeight, true);
    {
        juce::Graphics g (image);
        rig.chords.paint (g);
    }
    EXPECT_EQ (rig.chords.getBlocksPaintedLastTime(), 2);
    // Background black; the plain block's fill and outline; the selected block's amber outline.
    EXPECT_EQ (image.getPixelAt ((int) rig.xOf (1000), 0), juce::Colour (0xff000000));
    EXPECT_TRUE (zev::test::near (image.getPixelAt ((int) rig.xOf (1500), 17), juce::Colour (0xff323232)));
    EXPECT_TRUE (zev::test::near (image.getPixelAt ((int) rig.xOf (1500), 1), juce::Colour (0xff787878), 30));
    EXPECT_TRUE (zev::test::near (image.getPixelAt ((int) rig.xOf (3000), 1), juce::Colour (0xffecb000), 30));
    EXPECT_TRUE (zev::test::near (image.getPixelAt ((int) rig.xOf (3400), 17), juce::Colour (0xff4b4b4b)));
    // The label: some white pixels at the block's left.
    int white = 0;
    for (int x = (int) rig.xOf (1920) + 2; x < (int) rig.xOf (1920) + 30; ++x)
        for (int y = 4; y < 16; ++y)
            white += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (white, 5) << "Am is written in the block";
    EXPECT_EQ (chosen->chord.getName(), "Am");
    juce::ignoreUnused (plain);
}
