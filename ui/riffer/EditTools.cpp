/*
 * Works out which tool takes the mouse and makes the cursor for it. A new chosen tool or new
 * modifier keys run the subclass's updateEffectiveTool, which derives a candidate from them and
 * from what lies under the mouse. The candidate goes through applyCandidate, which fires the
 * callbacks only on a real change. The cursor pictures sit in one shared table, filled on first
 * use.
 */
#include "ui/riffer/EditTools.h"

#include <ZevPictures.h>

EditToolManager::EditToolManager (std::function<void()> leaveDragTool, std::function<void()> toolChanged)
    : onLeaveDragTool (std::move (leaveDragTool)), onToolChanged (std::move (toolChanged))
{
}

void EditToolManager::setChosenTool (int tool)
{
    chosenTool = tool;
    updateEffectiveTool();
}

void EditToolManager::setModifierKeys (const juce::ModifierKeys& keys)
{
    altDown = keys.isAltDown();
    shiftDown = keys.isShiftDown();
    ctrlDown = keys.isCtrlDown();
    commandDown = ctrlDown;
    ctrlOrShiftDown = ctrlDown || shiftDown;
    updateEffectiveTool();
}

void EditToolManager::applyCandidate (int candidate)
{
    if (candidate == effectiveTool)
        return;
    // The tools that drag the selection finish their drag before another tool takes the mouse.
    if ((effectiveTool == EditTool::Select || effectiveTool == EditTool::CopyMove) && onLeaveDragTool)
        onLeaveDragTool();
    // The leave callback above still sees the old tool as effective, while onToolChanged below
    // already sees the new one.
    effectiveTool = candidate;
    if (onToolChanged)
        onToolChanged();
}

//==============================================================================
void NoteEditToolManager::updateEffectiveTool()
{
    int candidate = chosenTool;
    if (chosenTool == EditTool::Move)
    {
        // Move is replaced for good, not just for this update. Modifiers are skipped this time:
        // with Alt held the result is Select now, and Copy-move or Draw at the next update.
        chosenTool = EditTool::Select;
        candidate = EditTool::Select;
    }
    else if (chosenTool == EditTool::Draw && noteUnderMouse != nullptr)
    {
        candidate = EditTool::LengthDrag;
    }
    else if (chosenTool == EditTool::Select)
    {
        if (altDown)
        {
            // Ctrl is tested before Shift, so Alt+Ctrl+Shift gives Split.
            if (ctrlDown)
                candidate = EditTool::Split;
            else if (shiftDown)
                candidate = EditTool::Select;
            else
                candidate = noteUnderMouse != nullptr || chordBlockUnderMouse != nullptr ? EditTool::CopyMove : EditTool::Draw;
        }
        else if (shiftDown && ! ctrlDown)
        {
            candidate = EditTool::Select;
        }
        else
        {
            // Ctrl+Shift without Alt also lands here, so a note's edge still offers the length
            // drag, which Shift alone suppresses.
            candidate = noteUnderMouse != nullptr && ! notOnNoteEdge ? EditTool::LengthDrag : EditTool::Select;
        }
    }
    applyCandidate (candidate);
}

void CCEditToolManager::updateEffectiveTool()
{
    // Alt changes Select alone; any other chosen tool passes through as it is.
    int candidate = chosenTool;
    if (chosenTool == EditTool::Select && altDown)
        candidate = pointUnderMouse != nullptr ? EditTool::CopyMove : EditTool::Draw;
    applyCandidate (candidate);
}

//==============================================================================
namespace
{
class EditToolImageTable final : public juce::DeletedAtShutdown
{
public:
    EditToolImageTable()
    {
        struct Slot
        {
            int tool;
            const char* data;
            int size;
            juce::Point<int> hotSpot;
        };
        const Slot slots[] = {
            { EditTool::Move, ZevPictures::CursorMove_png, ZevPictures::CursorMove_pngSize, { 13, 13 } },
            { EditTool::Mute, ZevPictures::CursorMute_png, ZevPictures::CursorMute_pngSize, { 13, 13 } },
            { EditTool::Draw, ZevPictures::CursorDraw_png, ZevPictures::CursorDraw_pngSize, { 7, 20 } },
            { EditTool::Erase, ZevPictures::CursorErase_png, ZevPictures::CursorErase_pngSize, { 9, 17 } },
            { EditTool::CopyMove, ZevPictures::CursorDuplicate_png, ZevPictures::CursorDuplicate_pngSize, { 7, 6 } },
            { EditTool::Split, ZevPictures::CursorSplit_png, ZevPictures::CursorSplit_pngSize, { 5, 6 } },
            { EditTool::Glue, ZevPictures::CursorGlue_png, ZevPictures::CursorGlue_pngSize, { 7, 16 } },
        };
        for (const auto& s : slots)
        {
            // The tool number is the index into both arrays. Select and LengthDrag have no entry,
            // as they use system cursors.
            table.images[(size_t) s.tool] = juce::ImageCache::getFromMemory (s.data, s.size);
            table.hotSpots[(size_t) s.tool] = s.hotSpot;
        }
    }

    // Clears the instance pointer when JUCE deletes the table at shutdown, so it doesn't dangle.
    ~EditToolImageTable() override { clearSingletonInstance(); }

    EditToolImages table;

    JUCE_DECLARE_SINGLETON (EditToolImageTable, false)
};

JUCE_IMPLEMENT_SINGLETON (EditToolImageTable)
} // namespace

EditToolImages& getEditToolImages() { return EditToolImageTable::getInstance()->table; }

juce::MouseCursor makeEditToolCursor (EditToolImages& images, int tool, float scale)
{
    switch (tool)
    {
        case EditTool::Select: return juce::MouseCursor (juce::MouseCursor::NormalCursor);
        case EditTool::LengthDrag: return juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        case EditTool::Move:
        case EditTool::Mute:
        case EditTool::Draw:
        case EditTool::Erase:
        case EditTool::CopyMove:
        case EditTool::Split:
        case EditTool::Glue:
        {
            const auto& image = images.images[(size_t) tool];
            // Written as a negated test so that a NaN scale is refused along with zero and
            // negative ones.
            if (! image.isValid() || ! (scale > 0.0f))
                return {};
            const auto hot = images.hotSpots[(size_t) tool];
            // The picture shows at half its pixel size times the scale, and the hot spot is in
            // those halved units. At scale 1 a 40 px picture shows 20 wide with hot spot (7, 20);
            // at scale 2, 40 wide with (14, 40).
            return juce::MouseCursor (juce::ScaledImage (image, 2.0 / scale),
                                      { juce::roundToInt ((float) hot.x * scale), juce::roundToInt ((float) hot.y * scale) });
        }
        default: return {};
    }
}
