#pragma once

// The chord lane of the riff editor: a 20-pixel strip above the note map, as wide as the riff, that shows the
// riff's chord blocks as labelled boxes and is where blocks are added, selected, resized, moved, copied, split,
// glued and deleted. Every change is one named entry of the edit controller; only a body drag moves the selected
// blocks live (under the chord lock, the list kept sorted) and records the moves at release. A double click on a
// block asks the viewer to open the chord picker on it (openPickerRequested, pressedBlock).
//
// The move engine at the end (fitChordBlockMoves, applyChordBlockMoves) is shared with the note maps, which carry
// selected blocks along with their notes. Message thread only.

#include "ui/kit/KQViewport.h"
#include "ui/riffer/DragToSelectFeature.h"
#include "ui/riffer/EditTools.h"
#include "ui/riffer/RiffHorizontalComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

/** Hides the chord picker that shows this block, when it is visible and shows this very block. */
void closeChordPickerOf (const ChordBlockPtr& block);

class ChordComponent : public RiffHorizontalComponent,
                       public KQViewPortContentComponent,
                       public DragToSelectFeature
{
public:
    static constexpr int laneHeight = 20;

    ChordComponent (KQRiffer& riffer, RiffHorizontalScale& scale, NoteEditToolManager* tools, SortedSelectedElements* selection);
    ~ChordComponent() override;

    //==============================================================================
    // Block edits, each one history entry (or none when nothing changes)

    void addChordBlockAt (int tick);
    void eraseChordBlock();
    void splitChordBlockAt (int tick);
    void glueChordBlocks();
    /** Opens no entry of its own: the caller has. */
    void deleteSelectedChordBlocks();
    void updateSelectedChords (const ChordBlockPtr& source);
    /** The context menu's choices (1 select same chords, 2 apply to all selected). */
    void handleMenuResult (int result);

    /** The block whose span holds the tick, first in begin order. */
    ChordBlockPtr blockAtTick (int tick) const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void selectElementsInside() override;
    void muteElementsInside() override {}

    /** Whether the mouse lies in a block's begin or end zone (the last move). */
    bool isAtBeginEdge() const noexcept { return atBeginEdge; }
    bool isAtEndEdge() const noexcept { return atEndEdge; }
    const juce::PopupMenu& getContextMenu() const noexcept { return contextMenu; }
    /** Blocks painted by the last paint. */
    int getBlocksPaintedLastTime() const noexcept { return blocksPainted; }

    /** Read and cleared by the viewer on a double click. */
    bool openPickerRequested = false;
    ChordBlockPtr pressedBlock;
    ChordBlockPtr menuTargetBlock;
    /** The context menu's result goes here instead of being shown (tests, accessibility); null shows the menu. */
    std::function<void (const juce::PopupMenu&)> showMenuOverride;

private:
    int tickAt (float x) const noexcept { return scale.xToTick (x); }
    int gridTicks() const noexcept { return juce::jmax (1, riffer.getGridTicks()); }
    void updateHover (juce::Point<float> position);
    void pressBlock (const juce::MouseEvent& e, const ChordBlockPtr& block, int tool);
    void prepareEdgeDrag (const ChordBlockPtr& block);
    void beginEdgeDrag (float x);
    void endEdgeDrag (float x);
    /** False when the event was ignored. */
    bool bodyDrag (float x);
    void finishBodyDrag();
    void paintBlock (juce::Graphics& g, const ChordBlock& block, bool highlighted) const;
    /** Sets the blocks' spans under the chord lock and sorts the list, so every search after it holds. */
    void setSpansLive (const std::vector<std::pair<ChordBlockPtr, std::pair<int, int>>>& spans);

    RiffContent& content;
    RiffEditController& edits;
    bool copyOnDrag = false;
    bool atBeginEdge = false, atEndEdge = false;
    juce::Point<int> mouseDownPos;
    ChordBlockPtr previousBlock, nextBlock;
    float cursorScale = 1.0f;
    int anchorTick = 0;
    NoteEditToolManager* toolManager;
    SortedSelectedElements* selection;
    std::vector<std::pair<int, int>> savedRanges;
    juce::PopupMenu contextMenu;
    int blocksPainted = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordComponent)
};

//==============================================================================
// The move engine

/** One target per block: the block's span moved by delta, snapped down to the grid, kept in the riff and fitted
    among the unselected blocks (which may cut the block it lands in). */
void fitChordBlockMoves (KQRiffer& riffer, const SelectedChordList& blocks, std::vector<TickRange>& targets, int delta);
/** The range fitted among the unselected blocks: the block that holds its start is cut there (deleted when that
    empties it, a picker showing it closed), and its end stops at the next unselected block that begins inside. */
TickRange fitRangeAmongChordBlocks (KQRiffer& riffer, TickRange range);
/** Each block to its target: a move when the length is kept, a delete for an empty target, else begin then end. */
void applyChordBlockMoves (KQRiffer& riffer, SortedSelectedElements& selection, const SelectedChordList& blocks,
                           const std::vector<TickRange>& targets);
