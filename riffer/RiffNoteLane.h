#pragma once

// One note lane of a riff: its notes ordered by begin (string lanes: by begin, then pitch index) with the set
// of tick ranges where two of them overlap. Write operations take the lane's write lock only while the vector
// changes; queries take no lock, and a reader on another thread than the editor's brackets them with
// lockForReading and unlockForReading. Look-ups by tick are binary searches.

#include "riffer/RiffElements.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

using RiffNotePtr = std::shared_ptr<KQRiffNote>;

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
    void rebuildIndex();
    void setPitchOrdered (bool ordered) noexcept { pitchOrdered = ordered; }

    //==============================================================================
    // Queries: no lock.

    bool isPitchOrdered() const noexcept { return pitchOrdered; }
    bool isEmpty() const noexcept { return notes.empty(); }
    int size() const noexcept { return (int) notes.size(); }
    const Notes& getNotes() const noexcept { return notes; }
    Position begin() const noexcept { return notes.begin(); }
    Position end() const noexcept { return notes.end(); }
    const juce::SparseSet<int>& getOverlaps() const noexcept { return overlaps; }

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
    juce::SparseSet<int> overlaps;
    juce::ReadWriteLock lock;
    bool pitchOrdered = false;

    JUCE_LEAK_DETECTOR (RiffNoteLane)
};

/** The tone notes among `notes` whose articulation is 2 (natural harmonic), in list order. */
std::vector<RiffNotePtr> collectArticulation2ToneNotes (const std::vector<RiffNotePtr>& notes);
