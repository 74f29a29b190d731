// The riff viewer as a command target: copy and cut, paste twice, paste into another controller lane, duplicate,
// growing the riff and the 256-measure edge, delete walking through a lane, clear, select all, quantize of starts,
// ends and swing, undo and redo (also with nothing to undo), the digit keys, and dropped files.

#include "tests/ui/riffer/ViewerRig.h"

using zev::test::ViewerRig;

namespace
{
// In JUCE, commandModifier is the Command key on macOS and the Ctrl key elsewhere, so the tests
// that press with it follow the platform's own shortcut.
const juce::ModifierKeys ctrl { juce::ModifierKeys::commandModifier };
const juce::ModifierKeys ctrlShift { juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys alt { juce::ModifierKeys::altModifier };
// The tick at which measure 256 ends: 256 * 1920 = 491520, with a measure of four quarters at 480
// ticks. An end may equal this tick, but a note or chord may not begin there.
constexpr int kLimit = 256 * 1920;

/** A format-0 MIDI file of four quarter notes (E1, A1, D2, G2) at 480 ticks a quarter. */
juce::MemoryBlock fourNoteMidiFile()
{
    // The track body is built first because the MTrk header written later must state its length in
    // bytes.
    juce::MemoryOutputStream track;
    const int notes[] = { 40, 45, 50, 55 };
    for (int n : notes)
    {
        // Delta time 0, note-on for channel 1, the note number, then velocity 100. The braces hold
        // ints, so the status byte 0x90 has to be narrowed to a char when it is written.
        for (auto b : { 0x00, 0x90, n, 100 })   // on at once after the last off
            track.writeByte ((char) b);
        // A delta time takes seven bits from each byte, and the high bit says that another byte
        // follows. 0x83 0x60 is therefore 3 * 128 + 96 = 480 ticks. 0x80 is the note-off for
        // channel 1.
        for (auto b : { 0x83, 0x60, 0x80, n, 64 })   // off 480 ticks later
            track.writeByte ((char) b);
    }
    // Delta 0 and the end-of-track meta event, which a MIDI track must close with.
    for (auto b : { 0x00, 0xff, 0x2f, 0x00 })
        track.writeByte ((char) b);
    juce::MemoryOutputStream file;
    file.write ("MThd", 4);
    // MIDI files are big-endian. The header holds 6 bytes after this length: three 16-bit values
    // for the format, the track count and the ticks a quarter.
    file.writeIntBigEndian (6);
    file.writeShortBigEndian (0);
    file.writeShortBigEndian (1);
    file.writeShortBigEndian (480);
    file.write ("MTrk", 4);
    file.writeIntBigEndian ((int) track.getDataSize());
    file.write (track.getData(), track.getDataSize());
    return file.getMemoryBlock();
}

/** The riff's lane 2 (controller 1) shown in slot 0, the current lane; the viewer reads it at a refresh. */
void showLaneInSlot0 (ViewerRig& rig, int lane = 2)
{
    // build() has to come first, since the viewer is dereferenced here. The refresh must stay
    // last, or the viewer would go on with the slots as they were before these changes.
    rig.content.setSlotLane (0, lane);
    rig.content.setSlotVisible (0, true);
    rig.content.setTopSlot (0);
    rig.viewer->refreshFromRiffer();
}

// Writes a lane as "tick:value" pairs separated by spaces, in the order the lane holds its points,
// for example "240:30 1740:30". Values are rounded to the nearest whole number, and an empty lane
// gives an empty string, so one comparison checks count, order, ticks and values together.
std::string pointsOf (const ViewerRig& rig, int lane)
{
    std::string out;
    for (const auto& p : rig.content.getControllerLane (lane)->getPoints())
        out += (out.empty() ? "" : " ") + std::to_string (p->tick) + ":" + std::to_string ((int) std::lround (p->value));
    return out;
}
} // namespace

// Notes, points and chord blocks are selected together, so a single cut has to gather all three
// kinds under one history entry and a single undo has to bring them all back. The second note
// stays unselected to show that the cut leaves it alone.
TEST (RiffViewerCommands, CopyChangesNoHistoryAndCutTakesEverythingSelectedInOneEntry)
{
    ViewerRig rig;
    auto& v = rig.build();
    showLaneInSlot0 (rig);
    auto n1 = rig.tone (0, 3, 0, 400);
    rig.tone (1, 2, 480, 900);
    auto p = rig.point (2, 240, 64.0f);
    auto b = rig.block (0, 960);
    const auto before = rig.document();
    // Counted after the riff is filled, because adding the test's own notes makes history entries
    // too.
    const int entries = rig.edits.getNumTransactions();

    auto& sel = v.getSelection();
    sel.selectNote (true, true, n1);
    sel.getPointList (2).add (p);
    sel.selectChordBlock (b);
    EXPECT_TRUE (rig.press ('C', ctrl));
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);
    EXPECT_EQ (sel.getClipboardNotes().size(), 1u);
    EXPECT_NE (sel.getClipboardNotes().front(), n1);   // clones, not the riff's own notes
    EXPECT_EQ (sel.getClipboardPoints().size(), 1u);
    EXPECT_EQ (sel.getClipboardChordBlocks().size(), 1u);

    EXPECT_TRUE (rig.press ('X', ctrl));
    EXPECT_EQ (rig.lastEntry(), "Cut Notes & CC & Chords");
    EXPECT_EQ (rig.edits.getNumTransactions(), entries + 1);
    EXPECT_EQ (rig.notes(), "480-900");
    EXPECT_EQ (pointsOf (rig, 2), "");
    EXPECT_TRUE (rig.content.getChordBlocks().empty());
    EXPECT_TRUE (sel.isEmpty());
    // The cut leaves its material on the clipboard, though the selection is now empty.
    EXPECT_FALSE (sel.isClipboardEmpty());

    rig.press ('Z', ctrl);
    EXPECT_EQ (rig.document(), before);

    // Nothing selected: nothing to cut, no entry.
    sel.clearAll();
    rig.press ('X', ctrl);
    // The position is compared rather than the number of entries. The undo moved it back to this
    // count, and a cut that recorded anything would have moved it on to entries + 1.
    EXPECT_EQ (rig.edits.getHistoryPosition(), entries);
}

// The earliest copied start lands on the cursor and lengths are kept. The note 100-500 pasted at
// 1920 becomes 1920-2320, and the chord block 100-960 pasted at 3840 ends at 3840 + 860 = 4700.
// One paste comes from the key and the other from the menu command, so both routes are covered.
TEST (RiffViewerCommands, PastingTwiceInsertsTwoIndependentCopiesAtTheCursor)
{
    ViewerRig rig;
    auto& v = rig.build();
    auto n = rig.tone (0, 3, 100, 500);
    auto b = rig.block (100, 960);
    auto& sel = v.getSelection();
    sel.selectNote (true, true, n);
    sel.selectChordBlock (b);
    v.copySelection();

    v.setCursorTick (1920);
    rig.press ('V', ctrl);
    EXPECT_EQ (rig.lastEntry(), "Paste Notes & Chord");
    v.setCursorTick (3840);
    v.performMenuCommand (RiffViewer::pasteCommand);
    EXPECT_EQ (rig.notes(), "100-500 1920-2320 3840-4240");
    // The thumbnails of the blocks the pastes touched were drawn again.
    auto& bar = v.getHorizontalScrollBar();
    // Thumbnails are drawn on a render thread, so the bar must settle before they are read. The
    // copies start at measures 1 and 2 counted from 0, and nothing was pasted into block 3.
    ASSERT_TRUE (bar.settle (4000));
    for (int block : { 1, 2 })
        EXPECT_EQ (bar.getThumbnail (block).notes.size(), 1u) << block;
    EXPECT_TRUE (bar.getThumbnail (3).notes.empty());
    ASSERT_EQ (rig.content.getChordBlocks().size(), 3u);
    EXPECT_EQ (rig.content.getChordBlocks()[2]->begin, 3840);
    EXPECT_EQ (rig.content.getChordBlocks()[2]->end, 4700);

    // The second paste's notes are selected; the clipboard holds fresh clones of them, not the riff's notes.
    ASSERT_EQ (sel.getSelectedNotes().size(), 1u);
    const auto pasted = sel.getSelectedNotes().first();
    EXPECT_EQ (pasted->begin, 3840);
    // If the clipboard shared the riff's note, a later edit of that note would also change what
    // the next paste inserts.
    EXPECT_NE (sel.getClipboardNotes().front(), pasted);
    EXPECT_FALSE (sel.getClipboardNotes().front()->selected);

    // Each paste is one entry: undo takes the second copy only.
    rig.press ('Z', ctrl);
    EXPECT_EQ (rig.notes(), "100-500 1920-2320");
    EXPECT_TRUE (sel.getSelectedNotes().isEmpty());
}

// Lane numbers here are -1 for velocity, 0 for pitch bend and controller number + 1 for the
// controllers in use, so lane 8 is controller 7. The points are copied from lane 2, and the lane
// current at the time of the paste decides where they land.
TEST (RiffViewerCommands, OneCopiedLaneGoesToTheCurrentLaneUnlessThatIsTheVelocityLane)
{
    struct Case
    {
        int currentLane;
        int landsIn;
        const char* values;
    } cases[] = { { 8, 8, "1920:64 2400:127" },      // controller 7: the same range
                  { 0, 0, "1920:0 2400:8191" },      // pitch bend: rescaled to the bend range
                  { -1, 2, "1920:64 2400:127" } };   // the velocity lane: back to its own lane
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.currentLane);
        ViewerRig rig;
        auto& v = rig.build();
        showLaneInSlot0 (rig, c.currentLane);
        auto a = rig.point (2, 0, 64.0f);
        auto b = rig.point (2, 480, 127.0f);
        v.getSelection().getPointList (2).add (a);
        v.getSelection().getPointList (2).add (b);
        v.copySelection();
        v.setCursorTick (1920);
        v.pasteClipboard();
        EXPECT_EQ (rig.lastEntry(), "Paste CC");
        // The bend lane is checked by relation: the source value 127 is the top of a controller's
        // range, so it must arrive as the bend lane's maxValue. In the other cases the text is
        // compared from "1920" onwards, because when the points return to lane 2 the originals at
        // 0 and 480 stand before the copies.
        if (c.landsIn == 0)
        {
            const auto& points = rig.content.getControllerLane (0)->getPoints();
            ASSERT_EQ (points.size(), 2u);
            EXPECT_EQ (points[0]->tick, 1920);
            EXPECT_GT (points[1]->value, points[0]->value);
            EXPECT_EQ (points[1]->value, rig.content.getControllerLane (0)->maxValue);
        }
        else
            EXPECT_EQ (pointsOf (rig, c.landsIn).substr (pointsOf (rig, c.landsIn).find ("1920")), c.values);
        // Two points, not four: where the paste goes back into lane 2, the originals have left the
        // selection and the copies have taken their place.
        EXPECT_EQ (v.getSelection().getPointList (c.landsIn).size(), 2u);
    }
}

// The first part crosses the end of an 8-measure riff, which may still grow. The second crosses
// the end of measure 256, where material has to be shortened or dropped instead.
TEST (RiffViewerCommands, PasteGrowsTheRiffAndNeverPlacesAnythingPastMeasure256)
{
    {
        ViewerRig rig (8);
        auto& v = rig.build();
        auto n = rig.tone (0, 3, 0, 1000);
        v.getSelection().selectNote (true, true, n);
        v.copySelection();
        // The copy runs from 14440 to 15440, past the 8-measure end at 15360, so a ninth measure
        // is needed.
        v.setCursorTick (7 * 1920 + 1000);
        v.pasteClipboard();
        EXPECT_EQ (rig.content.measures, 9);
        EXPECT_NE (std::find (rig.calls.begin(), rig.calls.end(), "measures 9"), rig.calls.end());
        // The measure change belongs to the paste's entry.
        rig.press ('Z', ctrl);
        EXPECT_EQ (rig.content.measures, 8);
        EXPECT_EQ (rig.notes(), "0-1000");
    }
    {
        ViewerRig rig (256);
        auto& v = rig.build();
        auto first = rig.tone (0, 3, 0, 400);
        auto second = rig.tone (1, 3, 1920, 2400);
        auto b = rig.block (0, 3840);
        auto& sel = v.getSelection();
        sel.selectNote (true, true, first);
        // The false keeps the first note selected, so both notes reach the clipboard.
        sel.selectNote (true, false, second);
        sel.selectChordBlock (b);
        v.copySelection();
        // The cursor is at 490520. The first note fits as 490520-490920. The second would start
        // 1920 ticks later at 492440, past the limit, and is dropped. The chord block would run to
        // 494360 and is cut at 491520. One notice covers both losses.
        v.setCursorTick (kLimit - 1000);
        v.pasteClipboard();
        EXPECT_EQ (rig.notes(), "0-400 1920-2400 " + std::to_string (kLimit - 1000) + "-" + std::to_string (kLimit - 600));
        ASSERT_EQ (rig.content.getChordBlocks().size(), 2u);
        EXPECT_EQ (rig.content.getChordBlocks().back()->end, kLimit);
        ASSERT_EQ (rig.notices.size(), 1u);
        EXPECT_EQ (rig.notices[0], juce::translate ("__RiffPasteClippedAtEnd"));
        EXPECT_EQ (rig.content.measures, 256);
        // What was pasted is selected, and only that.
        EXPECT_EQ (sel.getSelectedNotes().size(), 1u);
        // The clipboard is refilled from what was really pasted, so the dropped note is gone from
        // it as well.
        EXPECT_EQ (sel.getClipboardNotes().size(), 1u);
    }
}

// With a single note, the copy starts where the original ends. A copy that crosses the riff's end
// makes the riff longer, one that crosses measure 256 is cut there, and one that would have to
// start at that edge is refused.
TEST (RiffViewerCommands, DuplicatePlacesTheCopiesAfterTheSelectionUpToMeasure256)
{
    struct Case
    {
        // For the third row, 488520-490520 is copied to 490520-492520 and cut at 491520. In the
        // second row the copy ends at 16000, beyond 8 * 1920 = 15360, which takes a ninth measure.
        const char* what;
        int measures, begin, end;
        const char* notes;   // empty: refused
        int measuresAfter;
        const char* notice;
    } cases[] = {
        { "after the selection", 8, 0, 400, "0-400 400-800", 8, nullptr },
        { "past the riff's end grows it", 8, 14000, 15000, "14000-15000 15000-16000", 9, nullptr },
        { "cut at measure 256", 256, kLimit - 3000, kLimit - 1000, "488520-490520 490520-491520", 256, "__RiffDuplicateClippedAtEnd" },
        { "a selection ending at measure 256 is refused", 256, kLimit - 400, kLimit, "", 256, "__RiffDuplicateRefusedPastEnd" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ViewerRig rig (c.measures);
        auto& v = rig.build();
        auto n = rig.tone (0, 3, c.begin, c.end);
        v.getSelection().selectNote (true, true, n);
        const auto before = rig.notes();
        const int entries = rig.edits.getNumTransactions();
        rig.press ('D', ctrl);
        // An empty string marks a refused duplicate: notes and history must be untouched, while
        // the user is still told why through the notice checked below.
        if (*c.notes == 0)
        {
            EXPECT_EQ (rig.notes(), before);
            EXPECT_EQ (rig.edits.getNumTransactions(), entries);
        }
        else
        {
            EXPECT_EQ (rig.notes(), c.notes);
            EXPECT_EQ (rig.lastEntry(), "Duplicate Notes");
            ASSERT_EQ (v.getSelection().getSelectedNotes().size(), 1u);
            EXPECT_EQ (v.getSelection().getSelectedNotes().first()->begin, c.end);
            // The selection moves on to the copy, so pressing the key again would continue from
            // there.
            EXPECT_FALSE (n->selected);
        }
        EXPECT_EQ (rig.content.measures, c.measuresAfter);
        if (c.notice != nullptr)
        {
            ASSERT_EQ (rig.notices.size(), 1u);
            EXPECT_EQ (rig.notices[0], juce::translate (c.notice));
        }
        else
            EXPECT_TRUE (rig.notices.empty());
    }
}

// The copies are all moved by one distance, from the earliest start to the latest end of the
// selection: 1500 - 0 = 1500. The long note sets that end although the short one starts later and
// was selected last. The short note goes from 480 to 1980 and the point from 240 to 1740, keeping
// their places relative to each other.
TEST (RiffViewerCommands, DuplicateGoesPastTheLatestEndAndSelectsTheCopiesOfEveryKind)
{
    ViewerRig rig;
    auto& v = rig.build();
    showLaneInSlot0 (rig);
    auto longNote = rig.tone (0, 3, 0, 1500);
    auto shortNote = rig.tone (1, 3, 480, 600);
    auto p = rig.point (2, 240, 30.0f);
    auto& sel = v.getSelection();
    sel.selectNote (true, true, longNote);
    sel.selectNote (true, false, shortNote);
    sel.getPointList (2).add (p);
    v.performMenuCommand (RiffViewer::duplicateCommand);
    EXPECT_EQ (rig.lastEntry(), "Duplicate Notes & CC");
    EXPECT_EQ (rig.notes(), "0-1500 480-600 1500-3000 1980-2100");
    EXPECT_EQ (pointsOf (rig, 2), "240:30 1740:30");
    EXPECT_EQ (sel.getSelectedNotes().size(), 2u);
    EXPECT_EQ (sel.getSelectedNotes().first()->begin, 1500);
    ASSERT_EQ (sel.getPointList (2).size(), 1u);
    EXPECT_EQ (sel.getPointList (2).first()->tick, 1740);
    EXPECT_FALSE (p->selected);
}

// The given value is for the first selected point, and the others move by the same difference.
// With points at 10 and 30, setting 50 gives 50 and 70, and setting 60 then gives 60 and 80. The
// two changes in a row merge into one entry, so one undo returns to 10 and 30.
TEST (RiffViewerCommands, SettingTheSelectedPointsValueJoinsOneEntry)
{
    ViewerRig rig;
    auto& v = rig.build();
    showLaneInSlot0 (rig, 8);
    auto a = rig.point (8, 0, 10.0f);
    auto b = rig.point (8, 480, 30.0f);
    v.getSelection().getPointList (8).add (a);
    v.getSelection().getPointList (8).add (b);
    const int entries = rig.edits.getNumTransactions();
    v.setSelectedCCValue (10);   // the first point has it already: nothing
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);
    v.setSelectedCCValue (50);
    v.setSelectedCCValue (60);
    EXPECT_EQ (rig.edits.getNumTransactions(), entries + 1);
    EXPECT_EQ (rig.lastEntry(), "Change " + getControllerLaneName (8) + " CC Value");
    EXPECT_EQ (pointsOf (rig, 8), "0:60 480:80");
    v.undo();
    EXPECT_EQ (pointsOf (rig, 8), "0:10 480:30");
}

// Deleting a point selects the next one in the lane, so repeated presses walk forward. After 480
// goes, 960 is selected. After 960 goes there is no later point, and the selection stays empty
// although the point at 0 remains.
TEST (RiffViewerCommands, DeleteOnAControllerLaneWalksForwardAndClearEmptiesTheRiff)
{
    ViewerRig rig;
    auto& v = rig.build();
    showLaneInSlot0 (rig);
    rig.tone (0, 3, 0, 400);
    rig.point (2, 0, 10.0f);
    auto second = rig.point (2, 480, 20.0f);
    rig.point (2, 960, 30.0f);
    v.getSelection().getPointList (2).add (second);
    rig.press (juce::KeyPress::deleteKey);
    EXPECT_EQ (pointsOf (rig, 2), "0:10 960:30");
    EXPECT_EQ (v.getSelection().getPointList (2).size(), 1u);
    rig.press (juce::KeyPress::backspaceKey);
    EXPECT_EQ (pointsOf (rig, 2), "0:10");
    EXPECT_TRUE (v.getSelection().isEmpty());
    const int entries = rig.edits.getNumTransactions();
    rig.press (juce::KeyPress::deleteKey);   // nothing selected: nothing happens
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);

    const auto before = rig.document();
    auto& bar = v.getHorizontalScrollBar();
    // Waiting here keeps renders left over from the earlier edits out of the count taken next.
    ASSERT_TRUE (bar.settle (4000));
    const int renders = bar.getRenderThread().getPerformedCount();
    // The selection is empty at this point, so the clear cannot depend on one.
    rig.press (juce::KeyPress::deleteKey, ctrl);
    EXPECT_EQ (rig.lastEntry(), "Clear Riff");
    ASSERT_TRUE (bar.settle (4000));
    EXPECT_EQ (bar.getRenderThread().getPerformedCount(), renders + 1) << "one rebuild of the thumbnails";
    EXPECT_EQ (rig.notes(), "");
    EXPECT_EQ (pointsOf (rig, 2), "");
    rig.press ('Z', ctrl);
    EXPECT_EQ (rig.document(), before);
}

// Select all takes points from lanes whose slot is visible. Lane 8 is put into the hidden slot 4
// and given a point that must stay unselected.
TEST (RiffViewerCommands, SelectAllTakesNotesChordsAndTheShownLanesPoints)
{
    ViewerRig rig;
    auto& v = rig.build();
    for (int slot = 1; slot < kControllerSlotCount; ++slot)
        rig.content.setSlotVisible (slot, false);
    rig.content.setSlotLane (4, 8);
    // Called after the slots are changed, because its refresh is what passes the new layout to the
    // viewer.
    showLaneInSlot0 (rig);
    rig.tone (0, 3, 0, 400);
    rig.tone (2, 3, 480, 900);
    rig.point (2, 0, 10.0f);
    rig.point (2, 480, 20.0f);
    rig.point (8, 480, 20.0f);
    rig.block (0, 960);
    rig.press ('a', ctrl);
    auto& sel = v.getSelection();
    EXPECT_EQ (sel.getSelectedNotes().size(), 2u);
    EXPECT_EQ (sel.getPointList (2).size(), 2u);
    EXPECT_TRUE (sel.getPointList (8).isEmpty());   // its slot is hidden
    EXPECT_EQ (sel.getSelectedChordBlocks().size(), 1u);
    EXPECT_TRUE (rig.content.getChordBlocks().front()->selected);
}

// The grid step in these cases is 120 ticks. Q and swing move the start and keep the length, while
// Alt+Q moves the end and leaves the start in place.
TEST (RiffViewerCommands, QuantizeStartsEndsAndSwing)
{
    struct Case
    {
        const char* what;
        int measures, begin, end;
        int key;
        juce::ModifierKeys mods;
        int swing;   // >= 0: swing quantize instead of the key
        int newBegin, newEnd;
        const char* entry;   // null: no entry
    } cases[] = {
        { "Q to the nearest grid line", 8, 130, 400, 'Q', {}, -1, 120, 390, "Quantize Note Note Off" },
        { "Q on a note on the grid changes nothing", 8, 240, 400, 'q', {}, -1, 240, 400, nullptr },
        { "Alt+Q never leaves half a step or less", 8, 0, 50, 'Q', alt, -1, 0, 120, "Quantize Notes Note Off" },
        { "Alt+Q to the nearest line", 8, 0, 250, 'Q', alt, -1, 0, 240, "Quantize Notes Note Off" },
        { "swing 50 delays every second step", 8, 130, 400, 0, {}, 50, 140, 410, "Quantize Note Note Off" },
        { "Q stays inside measure 256", 256, kLimit - 50, kLimit - 10, 'Q', {}, -1, kLimit - 120, kLimit - 80, "Quantize Note Note Off" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ViewerRig rig (c.measures);
        auto& v = rig.build();
        auto n = rig.tone (0, 3, c.begin, c.end);
        v.getSelection().selectNote (true, true, n);
        // Read after the note is added, so a row without an entry can check that the newest name
        // is still this one.
        const auto entry = rig.lastEntry();
        if (c.swing >= 0)
            v.swingQuantize (c.swing);
        else
            EXPECT_TRUE (rig.press (c.key, c.mods));
        EXPECT_EQ (n->begin, c.newBegin);
        EXPECT_EQ (n->end, c.newEnd);
        EXPECT_EQ (rig.lastEntry(), c.entry != nullptr ? juce::String (c.entry) : entry);
    }

    // Points of the shown lanes go to the grid in their own entry.
    ViewerRig rig;
    auto& v = rig.build();
    showLaneInSlot0 (rig);
    auto p = rig.point (2, 130, 50.0f);
    v.getSelection().getPointList (2).add (p);
    rig.press ('Q');
    EXPECT_EQ (pointsOf (rig, 2), "120:50");
    EXPECT_EQ (rig.lastEntry(), "Quantize CC Note Off");
}

TEST (RiffViewerCommands, UndoAndRedoWithNothingToDoOnlySoundTheAlert)
{
    ViewerRig rig;
    auto& v = rig.build();
    auto n = rig.tone (0, 3, 0, 400);
    // Adding the note left an entry; without clearing it the first Ctrl+Z would remove the note
    // instead of finding nothing to undo.
    rig.edits.clearHistory();
    v.getSelection().selectNote (true, true, n);
    const auto before = rig.document();
    // The keys count as handled even when there is nothing to undo or redo. Three attempts give
    // three alerts, and neither the document nor the selection is touched.
    EXPECT_TRUE (rig.press ('Z', ctrl));
    EXPECT_TRUE (rig.press ('Z', ctrlShift));
    v.performMenuCommand (RiffViewer::redoCommand);
    EXPECT_EQ (rig.alerts, 3);
    EXPECT_EQ (rig.document(), before);
    EXPECT_TRUE (n->selected);
    // The edit callback must stay silent too, since nothing was edited.
    EXPECT_TRUE (std::find (rig.calls.begin(), rig.calls.end(), "after edit") == rig.calls.end());

    // With something to undo: the selection drops what the undo took away, and redo brings nothing back to it.
    v.setCursorTick (960);
    v.copySelection();
    v.pasteClipboard();
    ASSERT_EQ (v.getSelection().getSelectedNotes().size(), 1u);
    v.undo();
    EXPECT_TRUE (v.getSelection().getSelectedNotes().isEmpty());
    v.redo();
    EXPECT_EQ (rig.notes(), "0-400 960-1360");
    EXPECT_TRUE (v.getSelection().getSelectedNotes().isEmpty());
    // Still three: an undo and a redo that do something raise no alert.
    EXPECT_EQ (rig.alerts, 3);
}

// Both tool managers, for notes and for controller lanes, must follow the key. The digits 2 and 9
// stand for no tool of their own: they fall back to Select and still report the tool change, but
// the key press is returned as not handled.
TEST (RiffViewerCommands, DigitKeysChooseToolsWhateverTheModifiers)
{
    struct Case
    {
        int code;
        juce::ModifierKeys mods;
        int tool;
        bool handled;
    } cases[] = { { '1', {}, EditTool::Select, true },   { '3', {}, EditTool::Split, true },
                  { '4', ctrl, EditTool::Glue, true },   { '5', {}, EditTool::Erase, true },
                  { juce::KeyPress::numberPad6, {}, EditTool::Draw, true },
                  { '7', alt, EditTool::Mute, true },    { '2', {}, EditTool::Select, false },
                  { '9', {}, EditTool::Select, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        ViewerRig rig;
        auto& v = rig.build();
        // Starts from a tool other than the expected one, so that the check cannot pass when the
        // key did nothing. Draw serves except where Draw is the expected result, and there Erase
        // is used.
        v.setEditTool (EditTool::Draw == c.tool ? EditTool::Erase : EditTool::Draw);
        // Setting the starting tool may be logged as well, and the log is later compared as a
        // whole.
        rig.calls.clear();
        EXPECT_EQ (rig.press (c.code, c.mods), c.handled);
        EXPECT_EQ (v.getNoteToolManager().getChosenTool(), c.tool);
        EXPECT_EQ (v.getControllerMap().getToolManager().getChosenTool(), c.tool);
        EXPECT_EQ (rig.calls, std::vector<std::string> { "tool" });
    }
}

TEST (RiffViewerCommands, AltArrowsLocateToTheRiffsEnds)
{
    ViewerRig rig (8);
    auto& v = rig.build();
    EXPECT_TRUE (rig.press (juce::KeyPress::rightKey, alt));
    // The right end is the last tick inside the riff, 8 * 1920 - 1 = 15359, not the first tick
    // after it.
    EXPECT_EQ (v.getCursorTick(), 8 * 1920 - 1);
    EXPECT_GE (v.getMarkerX(), v.getRulerViewport().getX());   // scrolled into view
    EXPECT_TRUE (rig.press (juce::KeyPress::leftKey, alt));
    EXPECT_EQ (v.getCursorTick(), 0);
    EXPECT_FALSE (rig.press ('K', alt));
}

TEST (RiffViewerCommands, FileDropsTakeTheFirstMidiOrRiffFileAndNeverWhilePlaying)
{
    // The text is a suffix to a generated name in the temp folder, so the extension keeps its
    // capitals and the test covers matching without regard to case. The file itself appears when
    // data is written and is deleted when this object goes out of scope.
    juce::TemporaryFile midiFile ("bass.MID");
    const auto midi = midiFile.getFile();
    // The function is called twice, for the data and for the size. Both results have equal
    // content, and the temporary blocks live until the call returns.
    ASSERT_TRUE (midi.replaceWithData (fourNoteMidiFile().getData(), fourNoteMidiFile().getSize()));
    juce::TemporaryFile folderFile ("looks-like.mid");
    ASSERT_TRUE (folderFile.getFile().createDirectory());
    juce::TemporaryFile text ("notes.txt");
    ASSERT_TRUE (text.getFile().replaceWithText ("not a riff"));
    juce::TemporaryFile riffFile ("song.BRIFF");
    ASSERT_TRUE (riffFile.getFile().replaceWithText ("<Riff/>"));

    {
        ViewerRig rig;
        auto& v = rig.build();
        EXPECT_TRUE (v.isInterestedInFileDrag ({ "/a/b.MID" }));
        // The first path alone decides during the drag: a MIDI file followed by a text file is
        // accepted, while the reverse order is not. The drop itself is more lenient and looks past
        // files it cannot use.
        EXPECT_TRUE (v.isInterestedInFileDrag ({ "/a/b.midi", "/a/c.txt" }));
        EXPECT_TRUE (v.isInterestedInFileDrag ({ "/a/b.dorev" }));
        EXPECT_FALSE (v.isInterestedInFileDrag ({ "/a/c.txt", "/a/b.mid" }));
        EXPECT_FALSE (v.isInterestedInFileDrag ({}));
        rig.playing = true;
        EXPECT_FALSE (v.isInterestedInFileDrag ({ "/a/b.mid" }));
        // The drop is sent directly, without the drag query, to show that it checks for playback
        // itself.
        v.filesDropped ({ midi.getFullPathName() }, 10, 10);
        EXPECT_EQ (rig.notes(), "");
        rig.playing = false;

        // A folder named like a MIDI file and a text file are passed over; the real MIDI file is loaded.
        v.filesDropped ({ text.getFile().getFullPathName(), folderFile.getFile().getFullPathName(), midi.getFullPathName(),
                          riffFile.getFile().getFullPathName() },
                        10, 10);
        EXPECT_EQ (rig.lastEntry(), "Load New Riff From Midi");
        // Four quarter notes end to end, as written by the helper. The riff file comes later in
        // the list and is ignored once the MIDI file has been taken.
        EXPECT_EQ (rig.notes(), "0-480 480-960 960-1440 1440-1920");
        EXPECT_TRUE (std::find (rig.calls.begin(), rig.calls.end(), "asked") == rig.calls.end());
        rig.press ('Z', ctrl);
        EXPECT_EQ (rig.notes(), "");
    }
    {
        // A riff file goes to the panel's loader; with unsaved changes only after the question, and only with OK.
        ViewerRig rig;
        auto& v = rig.build();
        const auto path = riffFile.getFile().getFullPathName();
        v.filesDropped ({ path }, 0, 0);
        // The riff is still unchanged, so the loader is called at once with no question before it.
        EXPECT_EQ (rig.calls, std::vector<std::string> { "load riff " + path.toStdString() });
        rig.calls.clear();
        rig.tone (0, 3, 0, 400);
        ASSERT_FALSE (rig.content.isClean());
        rig.answer = false;
        v.filesDropped ({ path }, 0, 0);
        EXPECT_EQ (rig.calls, std::vector<std::string> { "asked" });
        rig.answer = true;
        v.filesDropped ({ path }, 0, 0);
        // The log was not cleared after the refused attempt, so its "asked" comes first, followed
        // by the second question and the load.
        EXPECT_EQ (rig.calls, (std::vector<std::string> { "asked", "asked", "load riff " + path.toStdString() }));
    }
    {
        // Playback started while the question was open: the drop is refused.
        ViewerRig rig;
        auto& v = rig.build();
        rig.tone (0, 3, 0, 400);
        // Keeps the answer's callback in pendingAnswer instead of calling it at once, which lets
        // the test change the state while the question is open.
        rig.deferAnswer = true;
        v.filesDropped ({ midi.getFullPathName() }, 0, 0);
        // Stops the test if no question was asked, because calling an empty std::function would
        // throw.
        ASSERT_TRUE (rig.pendingAnswer);
        rig.playing = true;
        // The answer is OK, so the refusal can come only from looking at the playback state again
        // after the answer.
        rig.pendingAnswer (true);
        EXPECT_EQ (rig.notes(), "0-400");
        // The newest entry is still the one from adding the test's note, so nothing was loaded and
        // then taken back.
        EXPECT_EQ (rig.lastEntry(), "Add Note");
    }
}
