#pragma once

// The riff editor's one selection and its internal clipboard. Everything selected in the editor lives here:
// notes, the control points of each controller lane and chord blocks. Every map and lane selects through it and
// the clipboard and delete commands take it as it is. Each element's selected flag always equals its membership,
// so asking whether an element is selected never searches.
//
// The note list is kept in order of (begin, lane index, end) and each point list in tick order. Edits move
// selected elements while they stay selected, so the order can go stale behind the lists' backs; the lists
// restore it before they rely on it (a check in one pass, a sort when it fails), and a removal that still misses
// its element falls back to a search by identity. The clipboard holds clones that belong to no riff until a
// paste inserts them. Message thread only.

#include "riffer/KQRiffer.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <vector>

/** The selected notes in ascending order of (begin, lane index, end); a note goes before notes of an equal key. */
class SelectedNoteList
{
public:
    SelectedNoteList() { notes.reserve (16); }

    /** Sets the note's flag and inserts it; nothing (false) when the flag is already set. */
    bool add (const RiffNotePtr& note);
    /** Clears the note's flag and takes it out; nothing (false) when the flag is clear. */
    bool remove (const RiffNotePtr& note);
    /** Inserts at the note's place without looking at its flag. */
    void insertSorted (const RiffNotePtr& note);
    /** Clears the flag of the note at `index` and takes it out. */
    void erase (size_t index);
    void clear();
    void selectOnly (const RiffNotePtr& note);
    /** Adds every note whose flag is clear: one sort for the lot, the same order as adding them one by one. */
    void addAll (const RiffNoteList& others);
    template <typename Iterator>
    void addRange (Iterator first, Iterator last)
    {
        addAll (RiffNoteList (first, last));
    }

    /** The earliest note, or null. */
    RiffNotePtr first() const;
    /** Empty: (-1, -1); else from the first note's begin to the latest end among the unmuted notes, never
        before the start. */
    TickRange getTickRange() const;
    /** Pooled clones (unselected), in list order, replacing `out`. */
    void cloneInto (KQRiffer& riffer, RiffNoteList& out) const;
    /** Takes out (flags cleared) the notes whose lane no longer holds them (after undo or redo). */
    void removeMissing (const RiffContent& content);

    /** In order, as edit commands take it. */
    const RiffNoteList& getNotes() const { ensureSorted(); return notes; }
    size_t size() const noexcept { return notes.size(); }
    bool isEmpty() const noexcept { return notes.empty(); }

private:
    void ensureSorted() const;

    mutable RiffNoteList notes;
};

/** The selected points of one lane in tick order; a point goes after points of an equal tick. */
class SelectedPointList
{
public:
    bool add (const ControlPointPtr& point);
    bool remove (const ControlPointPtr& point);
    /** Into an empty list all are appended in their order (a lane's order); otherwise each is added. Flags set. */
    void setFrom (const ControlPointList& points);
    void clear();
    void selectOnly (const ControlPointPtr& point);
    void erase (size_t index);

    ControlPointPtr first() const;
    ControlPointPtr getAt (int index) const;
    /** Empty: (-1, -1); else (first tick, max (first tick, last tick)). */
    TickRange getTickRange() const;
    /** New pooled points of the same lane, tick, value, curve type and proportions, replacing `out`. */
    void cloneInto (KQRiffer& riffer, ControlPointList& out) const;
    /** Takes out (flags cleared) the points their lane no longer holds. */
    void removeMissing (const RiffContent& content);

    const ControlPointList& getPoints() const { ensureSorted(); return points; }
    size_t size() const noexcept { return points.size(); }
    bool isEmpty() const noexcept { return points.empty(); }

private:
    void ensureSorted() const;

    mutable ControlPointList points;
};

/** The selected chord blocks in the order they were selected. */
class SelectedChordList
{
public:
    bool add (const ChordBlockPtr& block);
    /** Clears the flag and takes out the first occurrence; false when the flag was clear. */
    bool remove (const ChordBlockPtr& block);
    void clear();
    /** Empty: (-1, -1); else (smallest begin, max (smallest begin, largest end)). */
    TickRange getTickRange() const;

    const ChordBlockList& getBlocks() const noexcept { return blocks; }
    /** Moves the blocks out, flags left as they are; the list is left empty. */
    ChordBlockList release() noexcept { return std::exchange (blocks, {}); }
    size_t size() const noexcept { return blocks.size(); }
    bool isEmpty() const noexcept { return blocks.empty(); }

private:
    ChordBlockList blocks;
};

//==============================================================================
class SortedSelectedElements : public juce::ChangeBroadcaster
{
public:
    /** The three callbacks run when notes, chord blocks or points were deselected or deleted (the viewer
        repaints the surface that shows them). Empty ones are allowed. */
    SortedSelectedElements (std::function<void()> onNotesChanged, std::function<void()> onChordBlocksChanged,
                            std::function<void()> onPointsChanged);
    /** Leaves every element's flag as it is. */
    ~SortedSelectedElements() override = default;

    //==============================================================================
    /** Select: with `exclusive` everything else is deselected first. Deselect: `exclusive` is ignored. */
    void selectNote (bool select, bool exclusive, const RiffNotePtr& note);
    /** The velocity lane's handle of a note (its element record); kinds above 3, and a record whose note no
        shared pointer owns any more, select nothing. */
    void selectNoteOfElement (bool select, bool exclusive, KQRiffElementBase& element);
    /** Every note of the riff, in one sort. */
    void selectAllNotes (const RiffContent& content);
    void selectChordBlock (const ChordBlockPtr& block) { selectedChordBlocks.add (block); }
    void selectChordBlocks (const ChordBlockList& blocks);
    void deselectChordBlock (const ChordBlockPtr& block) { selectedChordBlocks.remove (block); }
    /** The point selection becomes the given lists (one lane each, the lane of its first point). */
    void setSelectedPoints (const std::vector<ControlPointList>& lists);
    /** The selection becomes the clipboard's own objects (after a paste inserted them). No callback, no message. */
    void selectClipboard();

    /** True when notes were selected. */
    bool clearNotes();
    /** The 129 controller lanes' selections (not the velocity lane's); true when any held points. */
    bool clearControlPoints();
    bool deselectAllChordBlocks();
    /** Notes (then onNotesChanged), the points (then onPointsChanged, also when notes went), chord blocks (then
        onChordBlocksChanged); a part that held nothing runs no callback. */
    void clearAll();

    //==============================================================================
    /** No note, no chord block and no point of the 129 lanes (the velocity lane's list does not count). */
    bool isEmpty() const;
    bool hasSelectedPoints() const;
    bool isClipboardEmpty() const noexcept;

    /** -1 (and any lane below): the velocity lane's list; 0..128 a controller lane's; above: the last lane's. */
    SelectedPointList& getPointList (int lane);
    SelectedNoteList& getSelectedNotes() noexcept { return selectedNotes; }
    const SelectedNoteList& getSelectedNotes() const noexcept { return selectedNotes; }
    SelectedChordList& getSelectedChordBlocks() noexcept { return selectedChordBlocks; }
    const SelectedChordList& getSelectedChordBlocks() const noexcept { return selectedChordBlocks; }
    const RiffNoteList& getClipboardNotes() const noexcept { return clipboardNotes; }
    const ChordBlockList& getClipboardChordBlocks() const noexcept { return clipboardChordBlocks; }
    const std::vector<ControlPointList>& getClipboardPoints() const noexcept { return clipboardPoints; }
    RiffNoteList& getClipboardNotes() noexcept { return clipboardNotes; }
    ChordBlockList& getClipboardChordBlocks() noexcept { return clipboardChordBlocks; }
    std::vector<ControlPointList>& getClipboardPoints() noexcept { return clipboardPoints; }

    TickRange getSelectedNotesTickRange() const { return selectedNotes.getTickRange(); }
    TickRange getSelectedPointsTickRange() const;
    /** The union of the points', the chord blocks' and the notes' ranges. */
    TickRange getTickRange() const;

    /** An asynchronous change message; several before it is delivered give one callback. */
    void sendSelectionChanged() { sendChangeMessage(); }

    //==============================================================================
    /** Replaces the clipboard by clones of the selection (an empty part empties that part of the clipboard). */
    void copyToClipboard (KQRiffer& riffer);
    void cloneSelectedNotes (KQRiffer& riffer, RiffNoteList& out) const { selectedNotes.cloneInto (riffer, out); }
    /** One list per lane 0..128 with selected points, in lane order. */
    void copyControlPoints (KQRiffer& riffer, std::vector<ControlPointList>& out) const;
    void copyChordBlocks (KQRiffer& riffer, ChordBlockList& out) const;
    /** After undo or redo: drops what the riff no longer holds, then a change message. */
    void removeMissing (const KQRiffer& riffer);

    /** The callbacks, for deleteSelectedElements. */
    void notesChanged() const { if (onNotesChanged) onNotesChanged(); }
    void pointsChanged() const { if (onPointsChanged) onPointsChanged(); }
    void chordBlocksChanged() const { if (onChordBlocksChanged) onChordBlocksChanged(); }

private:
    std::function<void()> onNotesChanged;
    std::function<void()> onChordBlocksChanged;
    std::function<void()> onPointsChanged;

    SelectedNoteList selectedNotes;
    std::array<SelectedPointList, kControllerLaneCount> selectedPoints;
    SelectedPointList selectedVelocityPoints;
    SelectedChordList selectedChordBlocks;

    ChordBlockList clipboardChordBlocks;
    RiffNoteList clipboardNotes;
    std::vector<ControlPointList> clipboardPoints;

    JUCE_DECLARE_NON_COPYABLE (SortedSelectedElements)
};

/** The history-entry name of deleting what is selected: "Delete", then " Notes", " Chords" and " CC" for the
    parts that hold elements, joined by " & " after the first ("Delete Notes & Chords & CC"). */
juce::String deleteTransactionName (const SortedSelectedElements& selection);

/** Deletes everything selected as one new history entry named by deleteTransactionName: the notes (then
    onNotesChanged), the points lane by lane (then onPointsChanged, also when only notes went), the chord blocks
    in one action (then onChordBlocksChanged). `beforeChordBlockDeleted` runs for each block first (the viewer
    closes a chord picker that shows it). The selection is left empty. Returns the notes' tick range. */
TickRange deleteSelectedElements (SortedSelectedElements& selection, RiffEditController& edits,
                                  const std::function<void (const ChordBlockPtr&)>& beforeChordBlockDeleted = {});
