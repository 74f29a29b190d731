#pragma once

// The riff editor's edit tools as a mode object. The user chooses a tool; what a press does now is the
// effective tool, which follows from the chosen tool, the modifier keys and what lies under the mouse. A
// surface never looks at the chosen tool: it writes what lies under the mouse into its manager, asks it to
// update, and acts by the effective tool. When the effective tool changes the manager calls back, first to
// finish a drag of the selection when the old tool dragged it, then to let the owner refresh its cursor, menu
// and painting. The managers never read the riff.
//
// One NoteEditToolManager serves both note maps and the chord lane; each controller lane has its own
// CCEditToolManager. Message thread only.

#include "riffer/ControllerLanes.h"
#include "riffer/RiffChord.h"
#include "riffer/RiffNoteLane.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** Tool ids; the same index names the tool in kEditToolIds and picks its cursor. */
namespace EditTool
{
enum : int
{
    Select = 0,
    Move = 1,
    Mute = 2,
    Draw = 3,
    Erase = 4,
    CopyMove = 5,
    LengthDrag = 6,
    Split = 7,
    Glue = 8,
    count = 9
};
} // namespace EditTool

class EditToolManager
{
public:
    virtual ~EditToolManager() = default;

    /** Stores the user's tool and updates the effective one. */
    void setChosenTool (int tool);
    /** Alt, Shift, Ctrl (the command key here) and Ctrl-or-Shift from the keys, then an update. */
    void setModifierKeys (const juce::ModifierKeys& keys);

    int getChosenTool() const noexcept { return chosenTool; }
    int getEffectiveTool() const noexcept { return effectiveTool; }
    bool isAltDown() const noexcept { return altDown; }
    bool isShiftDown() const noexcept { return shiftDown; }
    bool isCtrlDown() const noexcept { return ctrlDown; }
    bool isCommandDown() const noexcept { return commandDown; }
    /** The maps' toggle-selection modifier. */
    bool isCtrlOrShiftDown() const noexcept { return ctrlOrShiftDown; }

    /** Recomputes the effective tool; on a change runs the callbacks. Owners call it after writing what lies
        under the mouse. */
    virtual void updateEffectiveTool() = 0;

protected:
    EditToolManager (std::function<void()> leaveDragTool, std::function<void()> toolChanged);

    /** Takes `candidate` as the effective tool: nothing when it is the current one; else the leave-drag callback
        first when the old tool dragged the selection (Select, CopyMove), then the change callback. */
    void applyCandidate (int candidate);

    bool commandDown = false;
    bool ctrlDown = false;
    bool altDown = false;
    bool shiftDown = false;
    bool ctrlOrShiftDown = false;
    int effectiveTool = EditTool::Select;
    int chosenTool = EditTool::Select;

private:
    std::function<void()> onLeaveDragTool;
    std::function<void()> onToolChanged;

    JUCE_DECLARE_NON_COPYABLE (EditToolManager)
};

/** The rule of the note maps and the chord lane. Move is never a chosen tool: it falls back to Select. */
class NoteEditToolManager final : public EditToolManager
{
public:
    NoteEditToolManager (std::function<void()> leaveDragTool, std::function<void()> toolChanged)
        : EditToolManager (std::move (leaveDragTool), std::move (toolChanged))
    {
    }

    void updateEffectiveTool() override;

    /** Written by the note maps: the mouse is not within 10 px of an end of the note it is over. */
    bool notOnNoteEdge = true;
    /** The note under the mouse (a selected note whose end is under the mouse wins). */
    RiffNotePtr noteUnderMouse;
    /** The note whose ends were last tested, and whether its begin is the end under the mouse. */
    RiffNotePtr edgeNote;
    bool edgeIsBegin = true;
    /** Written by the chord lane. */
    ChordBlockPtr chordBlockUnderMouse;
};

/** The controller lane's rule: the chosen tool, except that Alt turns Select into CopyMove over a point and into
    Draw elsewhere. */
class CCEditToolManager final : public EditToolManager
{
public:
    CCEditToolManager (std::function<void()> leaveDragTool, std::function<void()> toolChanged)
        : EditToolManager (std::move (leaveDragTool), std::move (toolChanged))
    {
    }

    void updateEffectiveTool() override;

    /** Written by the controller lane. */
    ControlPointPtr pointUnderMouse;
};

//==============================================================================
/** The tools' cursor pictures (52 x 52, shown at half size) and hot spots in shown pixels, one slot per tool id;
    Select and LengthDrag use standard cursors and keep null images. */
struct EditToolImages
{
    std::array<juce::Image, EditTool::count> images;
    std::array<juce::Point<int>, EditTool::count> hotSpots;
};

/** Built on first use from the embedded pictures (through JUCE's image cache) and released with JUCE's shutdown
    (a call after that builds it again). Message thread. */
EditToolImages& getEditToolImages();

/** The cursor of a tool: the arrow for Select, the left-right resize cursor for LengthDrag, the tool's picture at
    half size (divided by `scale`, the owner's cursor scale) for the others, the default cursor for any other id. */
juce::MouseCursor makeEditToolCursor (EditToolImages& images, int tool, float scale);
