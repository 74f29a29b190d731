#pragma once

// One note lane of a riff: its notes ordered by begin (string lanes: by begin, then pitch index) with the set
// of tick ranges where two of them overlap. Write operations take the lane's write lock only while the vector
// changes; queries take no lock, and a reader on another thread than the editor's brackets them with
// lockForReading and unlockForReading. Look-ups by tick are binary searches. A note's end changes through
// RiffContent::setNoteEnd (or is followed by rebuildIndex), so the lane knows its overlaps and longest note.

#include "riffer/RiffElements.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

using RiffNotePtr = std::shared_ptr<KQRiffNote>;

/** The tick ranges in which two notes of a lane overlap: sorted, disjoint, touching ranges merged (the
    union juce::SparseSet keeps, built in one pass instead of one sort per range). */
class RiffOverlapSet
{
public:
    void clear() noexcept { ranges.clear(); }
    bool isEmpty() const noexcept { return ranges.empty(); }
    /** Binary search. */
    bool contains (int tick) const noexcept;
    juce::Range<int> getTotalRange() const noexcept;
    const std::vector<juce::Range<int>>& getRanges() const noexcept { return ranges; }
    /** The union of `parts` (any order; empty ranges ignored). Allocates. */
    void assignUnion (std::vector<juce::Range<int>> parts);

    bool operator== (const RiffOverlapSet& other) const noexcept { return ranges == other.ranges; }

private:
    std::vector<juce::Range<int>> ranges;
};

class RiffNoteLane
{
public:
    using Notes = std::vector<RiffNotePtr>;
    using Position = Notes::const_iterator;

    RiffNoteLane() = default;
    RiffNoteLane (const RiffNoteLane&) = delete;
    /** Notes (the same objects), pitch order, the tag and the overlaps. The target's write lock. */
    RiffNoteLane& operator= (const RiffNoteLane& other);
    RiffNoteLane& operator= (RiffNoteLane&& other) noexcept;

    //==============================================================================
    // Changes: message thread; the write lock; allocate.

    /** After notes of an earlier begin (string lanes: and of an equal begin and lower pitch). */
    void insert (const RiffNotePtr& note);
    /** False when the note is not in the lane. */
    bool remove (const KQRiffNote* note);
    /** Writes `newBegin` into the note at `position` and moves it to its place. */
    void moveNoteBegin (Position position, int newBegin);
    /** Stable sort; the overlaps are left as they are. */
    void sort();
    void clear();
    /** While deferred, rebuildIndex only marks the index stale; ending the deferral rebuilds a stale index once.
        Nothing may query the overlaps or the longest span in between. Not copied with the lane. */
    void rebuildIndex();
    void setIndexDeferred (bool deferred);
    void setPitchOrdered (bool ordered) noexcept { pitchOrdered = ordered; }

    //==============================================================================
    // Queries: no lock.

    bool isPitchOrdered() const noexcept { return pitchOrdered; }
    bool isEmpty() const noexcept { return notes.empty(); }
    int size() const noexcept { return (int) notes.size(); }
    const Notes& getNotes() const noexcept { return notes; }
    Position begin() const noexcept { return notes.begin(); }
    Position end() const noexcept { return notes.end(); }
    const RiffOverlapSet& getOverlaps() const noexcept { return overlaps; }
    /** The longest note's length (end - begin) as of the last rebuildIndex. */
    int getLongestSpan() const noexcept { return longestSpan; }
    /** How many times the index was actually built; lets tests see that a batch builds it once. */
    std::uint32_t getIndexBuildCount() const noexcept { return indexBuilds; }

    Position find (const KQRiffNote* note) const noexcept;
    Position findBeginningAt (int tick) const noexcept;
    /** The latest-beginning note with begin <= tick <= end (the end tick counts as inside). */
    Position findNoteContaining (int tick) const noexcept;
    RiffNotePtr getNoteContaining (int tick) const;
    /** The nearest note beginning before `tick`; with skipArticulation2, natural harmonics and `exclude` are
        passed over. */
    RiffNotePtr previousNoteBefore (int tick, bool skipArticulation2, const KQRiffNote* exclude) const;
    /** The first note after those previousNoteBefore passes. */
    RiffNotePtr nextNoteFrom (int tick, bool skipArticulation2, const KQRiffNote* exclude) const;
    bool anyNoteInRange (int start, int end) const noexcept;
    /** beginsOnly: start <= begin < end; otherwise the notes overlapping [start, end). Allocates. */
    Notes getNotesInRange (int start, int end, bool beginsOnly) const;
    void forEachNote (const std::function<void (const RiffNotePtr&)>& callback) const;
    /** From the first note ending after range.start (overlapping) or beginning at or after it, while the
        note begins before range.end. */
    void forEachNoteInRange (std::function<void (const RiffNotePtr&)> callback, TickRange range, bool overlapping) const;

    void lockForReading() const noexcept { lock.enterRead(); }
    void unlockForReading() const noexcept { lock.exitRead(); }
    const juce::ReadWriteLock& getLock() const noexcept { return lock; }

    /** Copied with the lane; no meaning in the model. */
    std::int32_t tag = 0;

private:
    bool comesBefore (const KQRiffNote& a, const KQRiffNote& b) const noexcept;
    Position firstNotPassable (int tick, bool skipArticulation2, const KQRiffNote* exclude) const noexcept;

    Notes notes;
    RiffOverlapSet overlaps;
    /** The longest note's length as of the last rebuildIndex; bounds the backward searches. */
    int longestSpan = 0;
    juce::ReadWriteLock lock;
    bool pitchOrdered = false;
    bool indexDeferred = false, indexStale = false;
    std::uint32_t indexBuilds = 0;

    JUCE_LEAK_DETECTOR (RiffNoteLane)
};

/** The tone notes among `notes` whose articulation is 2 (natural harmonic), in list order. */
std::vector<RiffNotePtr> collectArticulation2ToneNotes (const std::vector<RiffNotePtr>& notes);
