// The edit tools as a mode object: the effective tool of the note maps and of the controller lane for every
// chosen tool, modifier set and thing under the mouse, the order the owners are called back in, and the cursors.

#include "riffer/ZUNRiffer.h"
#include "ui/riffer/EditTools.h"

#include <ZevPictures.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// What the mouse can be over in a case. noteBody and noteEdge stand for the same note and differ
// only in the edge flag that put() sets.
enum Under
{
    nothing,
    noteBody,
    noteEdge,
    chord
};

// Each key has its own bit, so a case can combine them as a plain int: alt | ctrl is 5. The table
// rows rely on that, and keysOf() takes the bits apart again.
enum Keys
{
    none = 0,
    alt = 1,
    shift = 2,
    ctrl = 4
};

// Tests each bit on its own, so any combination carries over: shift | ctrl (6) becomes JUCE's
// shift and ctrl flags together, and none gives an empty set.
juce::ModifierKeys keysOf (int k)
{
    int flags = 0;
    if (k & alt)
        flags |= juce::ModifierKeys::altModifier;
    if (k & shift)
        flags |= juce::ModifierKeys::shiftModifier;
    if (k & ctrl)
        flags |= juce::ModifierKeys::ctrlModifier;
    return juce::ModifierKeys (flags);
}

// Used only for trace and failure text, so a wrong name here cannot turn a check. The table is
// indexed by tool id, and the range test lets the out-of-range case 12 print as "?" instead of
// reading past the end.
const char* toolName (int t)
{
    static const char* names[] = { "Select", "Move", "Mute", "Draw", "Erase", "CopyMove", "LengthDrag", "Split", "Glue" };
    return t >= 0 && t < 9 ? names[t] : "?";
}

// A tool manager with its callbacks recorded in order. Members are built from top to bottom, so
// calls and riffer must stay above what uses them. The callbacks capture this, so a copied rig
// would still log into the original.
struct NoteRig
{
    std::vector<std::string> calls;
    ZUNRiffer riffer;
    RiffNotePtr note = riffer.makeToneNote (0, 80, 0, 5);
    ChordBlockPtr block = riffer.makeChordBlock (0, 0, { 0, 1920 });
    // After the riffer: the tools hold the note and block under the mouse and let go of them first.
    NoteEditToolManager tools { [this] { calls.push_back ("leave"); }, [this] { calls.push_back ("changed"); } };

    // Writes all three hover fields each time, so nothing stays from an earlier position. It only
    // stores them: the effective tool follows at the next setter call or updateEffectiveTool().
    void put (Under u)
    {
        tools.noteUnderMouse = u == noteBody || u == noteEdge ? note : nullptr;
        // The flag is negative: it is also true over nothing and over a chord, and false for
        // noteEdge alone.
        tools.notOnNoteEdge = u != noteEdge;
        tools.chordBlockUnderMouse = u == chord ? block : nullptr;
    }
};
} // namespace

TEST (NoteEditTools, EffectiveToolFromChosenToolModifiersAndWhatIsUnderTheMouse)
{
    using namespace EditTool;
    // Where modifiers meet, alt with ctrl gives Split even with shift held, while alt with shift
    // alone falls back to Select. On an edge, shift alone suppresses LengthDrag, but adding ctrl
    // brings it back.
    const struct
    {
        int chosen, keys;
        Under under;
        int effective;
    } cases[] = {
        // Select: the modifiers decide, then what lies under the mouse.
        { Select, none, nothing, Select },        { Select, none, noteBody, Select },
        { Select, none, noteEdge, LengthDrag },   { Select, none, chord, Select },
        { Select, shift, noteEdge, Select },      { Select, shift | ctrl, noteEdge, LengthDrag },
        { Select, ctrl, noteEdge, LengthDrag },   { Select, ctrl, noteBody, Select },
        { Select, alt, nothing, Draw },           { Select, alt, noteBody, CopyMove },
        { Select, alt, noteEdge, CopyMove },      { Select, alt, chord, CopyMove },
        { Select, alt | shift, noteBody, Select }, { Select, alt | shift, nothing, Select },
        { Select, alt | ctrl, nothing, Split },   { Select, alt | ctrl, noteBody, Split },
        { Select, alt | ctrl | shift, chord, Split },
        // Draw stretches a note it is over, anywhere on it.
        { Draw, none, nothing, Draw },            { Draw, none, noteBody, LengthDrag },
        { Draw, alt, noteEdge, LengthDrag },      { Draw, none, chord, Draw },
        // Every other chosen tool acts as itself, whatever the keys.
        { Mute, alt, noteBody, Mute },            { Erase, alt | ctrl, noteEdge, Erase },
        { Split, shift, nothing, Split },         { Glue, none, noteEdge, Glue },
        // Move is never a chosen tool here.
        { Move, none, noteEdge, Select },         { Move, alt, nothing, Select },
        // An id outside the tools is taken as it is.
        { 12, none, noteBody, 12 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("chosen ") + toolName (c.chosen) + ", keys " + std::to_string (c.keys) + ", under "
                      + std::to_string ((int) c.under));
        // A new rig per case keeps hover, keys and tool of one row out of the next.
        NoteRig rig;
        // The hover goes in first because put() does not recompute. In the row Select, none,
        // noteEdge the setters that follow bring no new key or tool, yet LengthDrag is expected,
        // so a recompute must not depend on a changed argument.
        rig.put (c.under);
        rig.tools.setModifierKeys (keysOf (c.keys));
        rig.tools.setChosenTool (c.chosen);
        EXPECT_EQ (rig.tools.getEffectiveTool(), c.effective) << toolName (rig.tools.getEffectiveTool());
        // A chosen Move is replaced when it is stored, not just when the effective tool is worked
        // out, so it reads back as Select.
        EXPECT_EQ (rig.tools.getChosenTool(), c.chosen == Move ? Select : c.chosen);
    }
}

TEST (NoteEditTools, CallbacksRunOnlyOnAChangeAndLeaveTheDragToolFirst)
{
    using namespace EditTool;
    const struct
    {
        int from, to;
        // Compared as a whole vector, so order and number of calls both count. An empty list means
        // neither owner is called.
        std::vector<std::string> calls;
    } cases[] = {
        { Select, Draw, { "leave", "changed" } },   // the selection's drag ends before the pencil takes over
        { CopyMove, Draw, { "leave", "changed" } },
        { Draw, Erase, { "changed" } },
        { Erase, Select, { "changed" } },
        { Draw, Draw, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (toolName (c.from)) + " -> " + toolName (c.to));
        NoteRig rig;
        if (c.from == CopyMove)
        {
            rig.put (noteBody);
            rig.tools.setModifierKeys (keysOf (alt));
            rig.tools.setChosenTool (Select);
            ASSERT_EQ (rig.tools.getEffectiveTool(), CopyMove);
            rig.put (nothing);
            rig.tools.setModifierKeys (keysOf (none));
            rig.calls.clear();
            rig.tools.setChosenTool (c.to);
        }
        else
        {
            rig.tools.setChosenTool (c.from);
            // Drops the calls made while reaching the starting tool. Without this, Draw to Erase
            // would record "leave", "changed", "changed", the first two from Select to Draw.
            rig.calls.clear();
            rig.tools.setChosenTool (c.to);
        }
        EXPECT_EQ (rig.calls, c.calls);
    }

    // Recomputing with nothing changed calls nobody; a hover that changes the tool calls once.
    NoteRig rig;
    rig.tools.updateEffectiveTool();
    rig.tools.setModifierKeys ({});
    EXPECT_TRUE (rig.calls.empty());
    rig.put (noteEdge);
    // The chosen tool stays Select here. The hover alone moves the effective tool to LengthDrag,
    // and only once this call recomputes it.
    rig.tools.updateEffectiveTool();
    EXPECT_EQ (rig.calls, (std::vector<std::string> { "leave", "changed" }));
    EXPECT_EQ (rig.tools.getEffectiveTool(), LengthDrag);
    rig.calls.clear();
    rig.put (nothing);
    rig.tools.updateEffectiveTool();
    EXPECT_EQ (rig.calls, (std::vector<std::string> { "changed" }));   // LengthDrag does not drag the selection
}

TEST (NoteEditTools, ModifierFlagsFollowTheKeys)
{
    NoteRig rig;
    rig.tools.setModifierKeys (keysOf (ctrl));
    EXPECT_TRUE (rig.tools.isCtrlDown());
    EXPECT_TRUE (rig.tools.isCommandDown());
    EXPECT_TRUE (rig.tools.isCtrlOrShiftDown());
    EXPECT_FALSE (rig.tools.isAltDown());
    // The new keys replace the old ones rather than adding to them: ctrl reads as up again, and
    // isCtrlOrShiftDown() now holds through shift alone.
    rig.tools.setModifierKeys (keysOf (shift | alt));
    EXPECT_FALSE (rig.tools.isCtrlDown());
    EXPECT_FALSE (rig.tools.isCommandDown());
    EXPECT_TRUE (rig.tools.isCtrlOrShiftDown());
    EXPECT_TRUE (rig.tools.isAltDown());
    EXPECT_TRUE (rig.tools.isShiftDown());
}

TEST (ControllerEditTools, AltTurnsSelectIntoCopyMoveOverAPointAndDrawElsewhere)
{
    using namespace EditTool;
    ZUNRiffer riffer;
    const auto point = riffer.makeControlPoint (2, 0, 64.0f, 0);
    // Unlike over the notes, alt with ctrl gives Draw here and not Split, and the point matters
    // only while Select is chosen.
    const struct
    {
        int chosen, keys;
        bool overPoint;
        int effective;
    } cases[] = {
        { Select, none, true, Select },   { Select, alt, true, CopyMove }, { Select, alt, false, Draw },
        { Select, alt | ctrl, false, Draw }, { Select, shift, true, Select },
        { Mute, alt, true, Mute },        { Draw, alt, true, Draw },       { Erase, none, true, Erase },
        { Move, none, false, Move },      // this rule keeps a chosen Move
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (toolName (c.chosen)) + " keys " + std::to_string (c.keys) + (c.overPoint ? " over a point" : ""));
        std::vector<std::string> calls;
        // The callbacks hold calls by reference, so it is declared before the manager and outlives
        // it.
        CCEditToolManager tools ([&] { calls.push_back ("leave"); }, [&] { calls.push_back ("changed"); });
        tools.pointUnderMouse = c.overPoint ? point : nullptr;
        // Tool before keys, so that each case makes at most one change. With the keys first, Mute
        // with alt over a point would pass through CopyMove and record extra calls.
        tools.setChosenTool (c.chosen);
        tools.setModifierKeys (keysOf (c.keys));
        EXPECT_EQ (tools.getEffectiveTool(), c.effective) << toolName (tools.getEffectiveTool());
        EXPECT_EQ (tools.getChosenTool(), c.chosen);
        // The manager starts on Select, so any other effective tool is exactly one change away
        // from it, and leaving Select calls "leave" before "changed".
        const bool changed = c.effective != Select;
        const std::vector<std::string> expected = changed ? std::vector<std::string> { "leave", "changed" } : std::vector<std::string>();
        EXPECT_EQ (calls, expected);
    }
}

TEST (EditToolCursors, StandardCursorsForSelectAndLengthDragPicturesForTheRest)
{
    EditToolImages empty;   // standard cursors never look at the table
    EXPECT_EQ (makeEditToolCursor (empty, EditTool::Select, 1.0f), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (makeEditToolCursor (empty, EditTool::LengthDrag, 1.0f), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    // Ids above and below the tool range give the default cursor, and must do so without indexing
    // the table, which is empty here.
    EXPECT_EQ (makeEditToolCursor (empty, 42, 1.0f), juce::MouseCursor());
    EXPECT_EQ (makeEditToolCursor (empty, -1, 1.0f), juce::MouseCursor());

    auto& images = getEditToolImages();
    // Compares addresses: both calls must return the one shared table, not equal copies.
    EXPECT_EQ (&images, &getEditToolImages());
    for (int tool = 0; tool < EditTool::count; ++tool)
    {
        SCOPED_TRACE (toolName (tool));
        const bool standard = tool == EditTool::Select || tool == EditTool::LengthDrag;
        EXPECT_EQ (images.images[(size_t) tool].isValid(), ! standard);
        // The two standard tools have no picture, so the size and hot spot checks below cannot
        // apply to them.
        if (standard)
            continue;
        EXPECT_EQ (images.images[(size_t) tool].getBounds(), juce::Rectangle<int> (52, 52));
        // Hot spots are in half-size coordinates: a 52 x 52 picture is shown as 26 x 26, so x and
        // y must lie in 0 to 25.
        const auto hot = images.hotSpots[(size_t) tool];
        EXPECT_TRUE (juce::Rectangle<int> (26, 26).contains (hot)) << "inside the half-size picture";
        const auto cursor = makeEditToolCursor (images, tool, 1.0f);
        // Neither the default cursor nor the plain arrow will do, which catches a picture tool
        // that falls back to a standard cursor.
        EXPECT_NE (cursor, juce::MouseCursor());
        EXPECT_NE (cursor, juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }
    // Two hot spots are pinned exactly, since the range check above would accept any point: Draw's
    // lies low and to the left, Move's at the centre, 26 / 2 = 13.
    EXPECT_EQ (images.hotSpots[EditTool::Draw], juce::Point<int> (7, 20));
    EXPECT_EQ (images.hotSpots[EditTool::Move], juce::Point<int> (13, 13));
    // The pictures come from the image cache: asking again gives the same pixels.
    EXPECT_EQ (images.images[EditTool::Glue].getPixelData(),
               juce::ImageCache::getFromMemory (ZevPictures::CursorGlue_png, ZevPictures::CursorGlue_pngSize).getPixelData());
}
