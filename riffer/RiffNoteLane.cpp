/*
 * Stores a lane's notes sorted by begin, with equal begins by pitch where the lane asks for it,
 * and answers most lookups by binary search on that order. insert, remove and moveNoteBegin change
 * the notes under the write lock and then rebuild a derived index: the ticks where notes overlap,
 * and the length of the longest note, which limits how far some searches look back. The queries
 * take no lock themselves, so a caller on another thread has to hold the read lock.
 */
#include "riffer/RiffNoteLane.h"

#include <algorithm>
#include <limits>

namespace
{
bool isHarmonic (const KQRiffNote& n) noexcept
{
    return n.kind == KQRiffElementBase::toneKind && n.getProperty (RiffNoteProperty::articulation) == 2;
}
} // namespace

RiffNoteLane& RiffNoteLane::operator= (const RiffNoteLane& other)
{
    if (this == &other)
        return *this;
    {
        const juce::ScopedWriteLock sl (lock);
        notes = other.notes;
        pitchOrdered = other.pitchOrdered;
        tag = other.tag;
    }
    // The lock covers the notes, the order flag and the tag. The index is written after its
    // release, so a read lock does not cover it.
    overlaps = other.overlaps;
    longestSpan = other.longestSpan;
    return *this;
}

RiffNoteLane& RiffNoteLane::operator= (RiffNoteLane&& other) noexcept
{
    if (this == &other)
        return *this;
    {
        const juce::ScopedWriteLock sl (lock);
        // Swapping hands the old notes to other, so they are let go with it and not while the lock
        // is held.
        notes.swap (other.notes);
        pitchOrdered = other.pitchOrdered;
        tag = other.tag;
    }
    overlaps = std::move (other.overlaps);
    longestSpan = other.longestSpan;
    return *this;
}

bool RiffNoteLane::comesBefore (const KQRiffNote& a, const KQRiffNote& b) const noexcept
{
    if (a.begin != b.begin)
        return a.begin < b.begin;
    return pitchOrdered && a.pitchIndex < b.pitchIndex;
}

//==============================================================================
void RiffNoteLane::insert (const RiffNotePtr& note)
{
    if (note == nullptr)
        return;
    {
        const juce::ScopedWriteLock sl (lock);
        // Finds the place in front of notes with the same begin; the loop then passes lower
        // pitches. With pitches 5 and 9 at one begin, a 7 goes between them and a second 9 goes
        // before the first.
        auto at = std::lower_bound (notes.begin(), notes.end(), note->begin,
                                    [] (const RiffNotePtr& n, int b) { return n->begin < b; });
        if (pitchOrdered)
            while (at != notes.end() && (*at)->begin == note->begin && (*at)->pitchIndex < note->pitchIndex)
                ++at;
        notes.insert (at, note);
    }
    rebuildIndex();
}

bool RiffNoteLane::remove (const KQRiffNote* note)
{
    {
        const juce::ScopedWriteLock sl (lock);
        const auto it = find (note);
        if (it == notes.end())
            return false;
        notes.erase (it);
    }
    rebuildIndex();
    return true;
}

void RiffNoteLane::moveNoteBegin (Position position, int newBegin)
{
    {
        const juce::ScopedWriteLock sl (lock);
        // An end position gives index == size and changes nothing. After the swaps below, position
        // may refer to a different note.
        auto index = (std::size_t) (position - notes.cbegin());
        if (index >= notes.size())
            return;
        auto& moved = *notes[index];
        const int oldBegin = moved.begin;
        moved.begin = newBegin;

        auto before = [this] (const KQRiffNote& a, const KQRiffNote& b) { return comesBefore (a, b); };
        // Only this note is out of place, so it moves by swaps with its neighbours: in 0, 100,
        // 200, 300 a move of 300 to 50 passes 200 and 100 and stops behind 0. The comparison is
        // strict, so notes that compare equal are not passed.
        if (newBegin < oldBegin)
            while (index > 0 && before (moved, *notes[index - 1]))
            {
                std::swap (notes[index], notes[index - 1]);
                --index;
            }
        else
            while (index + 1 < notes.size() && before (*notes[index + 1], moved))
            {
                std::swap (notes[index], notes[index + 1]);
                ++index;
            }
    }
    rebuildIndex();
}

void RiffNoteLane::sort()
{
    if (notes.empty())
        return;
    const juce::ScopedWriteLock sl (lock);
    std::stable_sort (notes.begin(), notes.end(),
                      [this] (const RiffNotePtr& a, const RiffNotePtr& b) { return comesBefore (*a, *b); });
}

void RiffNoteLane::clear()
{
    {
        const juce::ScopedWriteLock sl (lock);
        notes.clear();
    }
    // The index of an empty lane is known, so it is set directly, even while rebuilding is
    // deferred.
    overlaps.clear();
    longestSpan = 0;
}

bool RiffOverlapSet::contains (int tick) const noexcept
{
    // The ranges are sorted and apart, so only the last one starting at or before the tick can
    // hold it. Ends are exclusive: 100 to 200 contains 100 but not 200.
    const auto it = std::upper_bound (ranges.begin(), ranges.end(), tick,
                                      [] (int t, const juce::Range<int>& r) { return t < r.getStart(); });
    return it != ranges.begin() && (it - 1)->contains (tick);
}

juce::Range<int> RiffOverlapSet::getTotalRange() const noexcept
{
    return ranges.empty() ? juce::Range<int>() : juce::Range<int> (ranges.front().getStart(), ranges.back().getEnd());
}

void RiffOverlapSet::assignUnion (std::vector<juce::Range<int>> parts)
{
    parts.erase (std::remove_if (parts.begin(), parts.end(), [] (const juce::Range<int>& r) { return r.isEmpty(); }), parts.end());
    auto byStart = [] (const juce::Range<int>& a, const juce::Range<int>& b) { return a.getStart() < b.getStart(); };
    if (! std::is_sorted (parts.begin(), parts.end(), byStart))
        std::sort (parts.begin(), parts.end(), byStart);
    ranges.clear();
    for (const auto& r : parts)
    {
        // Touching ranges join: 100 to 200 and 200 to 250 become 100 to 250. The max keeps the end
        // when a later part lies inside: 100 to 300 stays as it is after 150 to 200.
        if (! ranges.empty() && r.getStart() <= ranges.back().getEnd())
            ranges.back().setEnd (std::max (ranges.back().getEnd(), r.getEnd()));
        else
            ranges.push_back (r);
    }
}

//==============================================================================
void RiffNoteLane::setIndexDeferred (bool deferred)
{
    // Lets a batch of edits share one rebuild, which is a pass over the whole lane. Until
    // deferring ends, the index describes the lane before the batch, so searches that rely on
    // longestSpan can miss a longer note added meanwhile.
    indexDeferred = deferred;
    if (! deferred && indexStale)
        rebuildIndex();
}

void RiffNoteLane::rebuildIndex()
{
    if (indexDeferred)
    {
        indexStale = true;
        return;
    }
    indexStale = false;
    ++indexBuilds;
    // In begin order, a note shares with the notes before it exactly the ticks from its begin to the sooner
    // of its end and the latest end before it: one pass, however many notes lie on top of each other.
    std::vector<juce::Range<int>> shared;
    int span = 0;
    bool any = false;
    int latestEnd = 0;
    for (const auto& n : notes)
    {
        const auto& a = *n;
        const int aEnd = std::max (a.begin, a.end);
        span = std::max (span, aEnd - a.begin);
        // A note without length, or with its end before its begin, shares no ticks and is left
        // out.
        if (aEnd == a.begin)
            continue;
        // Notes at 0 to 400, 100 to 200 and 300 to 500 give 100 to 200 and 300 to 400, since
        // latestEnd is still 400 at the third. The any flag keeps the starting 0 from counting as
        // an end when the first note begins at a negative tick.
        if (any && latestEnd > a.begin)
            shared.emplace_back (a.begin, std::min (aEnd, latestEnd));
        latestEnd = any ? std::max (latestEnd, aEnd) : aEnd;
        any = true;
    }
    overlaps.assignUnion (std::move (shared));
    longestSpan = span;
}

//==============================================================================
RiffNoteLane::Position RiffNoteLane::find (const KQRiffNote* note) const noexcept
{
    if (note == nullptr)
        return notes.end();
    auto it = std::lower_bound (notes.begin(), notes.end(), note->begin,
                                [] (const RiffNotePtr& n, int b) { return n->begin < b; });
    for (; it != notes.end() && (*it)->begin == note->begin; ++it)
        if (it->get() == note)
            return it;
    // A note whose begin was written behind the lane's back is still found.
    return std::find_if (notes.begin(), notes.end(), [note] (const RiffNotePtr& n) { return n.get() == note; });
}

RiffNoteLane::Position RiffNoteLane::findBeginningAt (int tick) const noexcept
{
    const auto it = std::lower_bound (notes.begin(), notes.end(), tick,
                                      [] (const RiffNotePtr& n, int b) { return n->begin < b; });
    return it != notes.end() && (*it)->begin == tick ? it : notes.end();
}

RiffNoteLane::Position RiffNoteLane::findNoteContaining (int tick) const noexcept
{
    if (notes.empty() || tick < notes.front()->begin)
        return notes.end();
    // The walk goes back from the last note beginning at or before the tick, so of several notes
    // over the tick the one that begins latest is returned. The end counts as inside here, unlike
    // in the range queries.
    auto it = std::upper_bound (notes.begin(), notes.end(), tick,
                                [] (int t, const RiffNotePtr& n) { return t < n->begin; });
    // No note beginning longer ago than the longest note can reach the tick.
    const juce::int64 earliest = (juce::int64) tick - longestSpan;
    while (it != notes.begin())
    {
        --it;
        // With longestSpan 100 and tick 500 the walk still looks at a note beginning at 400 and
        // stops at 399. The limit is 64-bit, so very low ticks cannot overflow it.
        if ((*it)->begin < earliest)
            break;
        if ((*it)->begin <= tick && tick <= (*it)->end)
            return it;
    }
    return notes.end();
}

RiffNotePtr RiffNoteLane::getNoteContaining (int tick) const
{
    const auto it = findNoteContaining (tick);
    return it != notes.end() ? *it : nullptr;
}

RiffNoteLane::Position RiffNoteLane::firstNotPassable (int tick, bool skipArticulation2, const KQRiffNote* exclude) const noexcept
{
    auto it = std::lower_bound (notes.begin(), notes.end(), tick,
                                [] (const RiffNotePtr& n, int t) { return n->begin < t; });
    // Without skipArticulation2, exclude has no effect either.
    if (skipArticulation2)
        while (it != notes.end() && (isHarmonic (**it) || it->get() == exclude))
            ++it;
    return it;
}

RiffNotePtr RiffNoteLane::previousNoteBefore (int tick, bool skipArticulation2, const KQRiffNote* exclude) const
{
    auto it = firstNotPassable (tick, skipArticulation2, exclude);
    while (it != notes.begin())
    {
        --it;
        const auto& n = **it;
        // firstNotPassable may have gone past the tick over skipped notes, so the begin is tested
        // too: with skipped notes at 100 and 120, tick 100 starts behind 120 and steps back over
        // both.
        if (n.begin < tick && ! (skipArticulation2 && (isHarmonic (n) || &n == exclude)))
            return *it;
    }
    return nullptr;
}

RiffNotePtr RiffNoteLane::nextNoteFrom (int tick, bool skipArticulation2, const KQRiffNote* exclude) const
{
    const auto it = firstNotPassable (tick, skipArticulation2, exclude);
    return it != notes.end() ? *it : nullptr;
}

bool RiffNoteLane::anyNoteInRange (int start, int end) const noexcept
{
    // Ends are not sorted: a long early note can reach past later short ones, so look at every note that
    // begins before `end` and late enough for the longest note to reach `start`.
    const int from = (int) std::max ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) start - longestSpan);
    const auto first = std::lower_bound (notes.begin(), notes.end(), from,
                                         [] (const RiffNotePtr& n, int b) { return n->begin < b; });
    const auto last = std::lower_bound (first, notes.end(), end,
                                        [] (const RiffNotePtr& n, int e) { return n->begin < e; });
    // A note that only touches the range is outside it: for 200 to 300, neither 100 to 200 nor 300
    // to 400 counts, but 100 to 201 does.
    return std::any_of (first, last, [start] (const RiffNotePtr& n) { return n->end > start; });
}

RiffNoteLane::Notes RiffNoteLane::getNotesInRange (int start, int end, bool beginsOnly) const
{
    Notes out;
    if (beginsOnly)
    {
        auto it = std::lower_bound (notes.begin(), notes.end(), start,
                                    [] (const RiffNotePtr& n, int s) { return n->begin < s; });
        for (; it != notes.end() && (*it)->begin < end; ++it)
            out.push_back (*it);
        return out;
    }
    // Starts at the front instead of using longestSpan, so the result is right even while the
    // index is deferred.
    for (auto& n : notes)
    {
        if (n->begin >= end)
            break;
        if (n->end > start)
            out.push_back (n);
    }
    return out;
}

void RiffNoteLane::forEachNote (const std::function<void (const RiffNotePtr&)>& callback) const
{
    // The callback gets its own copy of the pointer. It must not insert or remove notes in this
    // lane, as that would invalidate the running loop.
    for (auto& n : notes)
        callback (RiffNotePtr (n));
}

void RiffNoteLane::forEachNoteInRange (std::function<void (const RiffNotePtr&)> callback, TickRange range, bool overlapping) const
{
    auto it = notes.begin();
    if (overlapping)
        it = std::find_if (notes.begin(), notes.end(), [&range] (const RiffNotePtr& n) { return n->end > range.start; });
    else
        it = std::lower_bound (notes.begin(), notes.end(), range.start,
                               [] (const RiffNotePtr& n, int s) { return n->begin < s; });
    // Begins ascend, so the loop can stop at the first note beginning at range.end, which is
    // exclusive.
    for (; it != notes.end() && (*it)->begin < range.end; ++it)
        callback (RiffNotePtr (*it));
}

std::vector<RiffNotePtr> collectArticulation2ToneNotes (const std::vector<RiffNotePtr>& notes)
{
    // Keeps the order of the input and passes over null entries.
    std::vector<RiffNotePtr> out;
    for (auto& n : notes)
        if (n != nullptr && isHarmonic (*n))
            out.push_back (n);
    return out;
}
