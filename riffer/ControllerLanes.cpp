/*
 * Keeps automation curves as points in tick order and turns them into MIDI messages, beside a list
 * of notes used for their velocities. Lanes hold shared points joined by raw prev and next links;
 * an anchor is derived from a point and its next, so a change to a lane must relink first and then
 * refresh the anchors concerned. Methods that change the points take the write lock and
 * renderLane() the read lock, while the searches take none. Controller and bend lanes supply the
 * value conversion and message that renderLane() calls for.
 */
#include "riffer/ControllerLanes.h"

#include "riffer/KQRiffer.h"
#include "riffer/RiffContent.h"
#include "tables/SharedVocabulary.h"

#include <algorithm>
#include <cmath>

namespace
{
// The status byte counts channels from 0: channel 1 gives 0, 16 gives 15, and others are held at
// the nearest end.
int channelByte (int channel) noexcept { return juce::jlimit (0, 15, channel - 1); }

bool isCurve (const ControlPoint& p) noexcept { return p.curveType == ControlPoint::curve; }
} // namespace

juce::String getControllerLaneName (int lane)
{
    if (lane == kVelocityLane)
        return "Velocity";
    if (lane < 0 || lane >= kMidiCcNames.size())
        return {};
    return kMidiCcNames[lane];
}

juce::Range<float> controllerLaneRange (int lane) noexcept
{
    return lane == kBendLane ? juce::Range<float> (-100.0f, 100.0f) : juce::Range<float> (0.0f, 127.0f);
}

//==============================================================================
ControlPoint::ControlPoint (int laneNumber, int t, float v, int type) noexcept
    : tick (t), value (v), curveType (type), lane (laneNumber)
{
}

void ControlPoint::update() noexcept
{
    if (next == nullptr)
        return;
    std::tie (anchorTick, anchorValue) = anchorFor (*next);
}

// Places the anchor for the segment from this point to `q`. A curve stores shares of the distance,
// so its shape survives when an end moves: from tick 0, value 0 to tick 100, value 80, shares of
// 0.25 and 0.5 give tick 25, value 40. Other types give the middle tick and their own value.
std::pair<int, float> ControlPoint::anchorFor (const ControlPoint& q) const noexcept
{
    if (isCurve (*this))
        return { (int) ((float) (q.tick - tick) * tickProportion + (float) tick), (q.value - value) * valueProportion + value };
    return { (tick + q.tick) / 2, value };
}

std::pair<int, float> ControlPoint::bezierPoint (float x) const noexcept
{
    // A cubic Bezier with both control points on the anchor, which is why one weight serves for
    // the two. At x = 0.5 the ends count 0.125 each and the anchor 0.75; the weights add up to 1.
    // Needs a next point.
    const float u = 1.0f - x;
    const float w = 3.0f * (u * x * x + u * u * x);
    const float v = w * anchorValue + u * u * u * value + x * x * x * next->value;
    const float t = w * (float) anchorTick + u * u * u * (float) tick + x * x * x * (float) next->tick;
    return { (int) t, v };
}

std::pair<int, float> ControlPoint::getAnchorPosition() const noexcept
{
    if (isCurve (*this))
    {
        const int span = next->tick - tick;
        // A span of 0 would divide by zero, so the middle is taken. The result lies on the curve,
        // not at the anchor, and the limits keep it clear of both end points.
        const float x = span != 0 ? (float) (anchorTick - tick) / (float) span : 0.5f;
        return bezierPoint (juce::jlimit (0.1f, 0.9f, x));
    }
    return { (int) ((float) (tick + next->tick) * 0.5f), value };
}

bool ControlPoint::isCurveEditable() const noexcept
{
    return next != nullptr && next->tick >= tick + 4 && std::abs (value - next->value) > 2.0f;
}

std::shared_ptr<ControlPoint> ControlPoint::clone (KQRiffer& riffer) const
{
    auto copy = riffer.makeControlPoint (lane, tick, value, curveType);
    copy->tickProportion = tickProportion;
    copy->valueProportion = valueProportion;
    return copy;
}

//==============================================================================
MidiController::MidiController (int number)
    : laneNumber (number), controllerNumber (number - 1)
{
    const auto range = controllerLaneRange (number);
    minValue = range.getStart();
    maxValue = range.getEnd();
}

int MidiController::toMidiValue (float, bool) const noexcept { return 0; }
juce::MidiMessage MidiController::makeMessage (int, int) const noexcept { return {}; }

// A point shapes its own segment and the one leading into it, so two anchors are refreshed. Called
// with the write lock held and the links already set.
void MidiController::updateAround (std::size_t index) noexcept
{
    points[index]->update();
    if (index > 0)
        points[index - 1]->update();
}

void MidiController::insertPoint (const ControlPointPtr& point)
{
    if (point == nullptr)
        return;
    const juce::ScopedWriteLock sl (lock);
    point->value = clampToRange (point->value);
    if (points.empty())
    {
        point->prev = point->next = nullptr;
        points.push_back (point);
        return;
    }
    // upper_bound puts the point after those already at its tick, so the latest inserted comes
    // last.
    const auto at = std::upper_bound (points.begin(), points.end(), point->tick,
                                      [] (int t, const ControlPointPtr& p) { return t < p->tick; });
    const auto index = (std::size_t) (at - points.begin());
    point->prev = index > 0 ? points[index - 1].get() : nullptr;
    point->next = index < points.size() ? points[index].get() : nullptr;
    if (point->prev != nullptr)
        point->prev->next = point.get();
    if (point->next != nullptr)
        point->next->prev = point.get();
    points.insert (points.begin() + (std::ptrdiff_t) index, point);
    updateAround (index);
}

// Inserts several points as one block. The run must hold no null and be linked inside already:
// only its two ends are joined to the lane here, unless the result is out of order and every link
// is rebuilt.
void MidiController::insertPointRun (const std::vector<ControlPointPtr>& run)
{
    if (run.empty())
        return;
    const juce::ScopedWriteLock sl (lock);
    for (auto& p : run)
        p->value = clampToRange (p->value);
    // lower_bound, unlike the search in insertPoint(), places the run before points that share its
    // first tick.
    const auto at = std::lower_bound (points.begin(), points.end(), run.front()->tick,
                                      [] (const ControlPointPtr& p, int t) { return p->tick < t; });
    const auto index = (std::size_t) (at - points.begin());
    auto* before = index > 0 ? points[index - 1].get() : nullptr;
    auto* after = index < points.size() ? points[index].get() : nullptr;
    run.front()->prev = before;
    run.back()->next = after;
    if (before != nullptr)
        before->next = run.front().get();
    if (after != nullptr)
        after->prev = run.back().get();
    points.insert (points.begin() + (std::ptrdiff_t) index, run.begin(), run.end());

    const bool ordered = std::is_sorted (points.begin(), points.end(),
                                         [] (const ControlPointPtr& a, const ControlPointPtr& b) { return a->tick < b->tick; });
    // Ticks 50 and 150 put into a lane with 0, 100 and 200 give 0, 50, 150, 100, 200, which ends
    // up here.
    if (! ordered)
    {
        // A run reaching past the next point would leave the lane unsorted: put every point in tick order.
        std::stable_sort (points.begin(), points.end(),
                          [] (const ControlPointPtr& a, const ControlPointPtr& b) { return a->tick < b->tick; });
        for (size_t i = 0; i < points.size(); ++i)
        {
            points[i]->prev = i > 0 ? points[i - 1].get() : nullptr;
            points[i]->next = i + 1 < points.size() ? points[i + 1].get() : nullptr;
        }
        for (auto& p : points)
            p->update();
        return;
    }
    if (before != nullptr)
        before->update();
    for (auto& p : run)
        p->update();
}

// Finds a point by identity: a binary search on its tick, then a walk over the points sharing that
// tick. A point whose tick was changed out of order may be missed.
std::vector<ControlPointPtr>::const_iterator MidiController::findPoint (const ControlPoint* point) const noexcept
{
    if (point == nullptr)
        return points.end();
    auto it = std::lower_bound (points.begin(), points.end(), point->tick,
                                [] (const ControlPointPtr& p, int t) { return p->tick < t; });
    for (; it != points.end() && (*it)->tick == point->tick; ++it)
        if (it->get() == point)
            return it;
    return points.end();
}

bool MidiController::removePoint (const ControlPointPtr& point)
{
    const juce::ScopedWriteLock sl (lock);
    const auto found = findPoint (point.get());
    if (found == points.end())
        return false;
    auto* p = point.get();
    if (p->prev != nullptr)
        p->prev->next = p->next;
    if (p->next != nullptr)
        p->next->prev = p->prev;
    // The previous point now leads to another neighbour. This must come before the removed point's
    // links are cleared, as p->prev is still read.
    if (p->prev != nullptr)
        p->prev->update();
    p->prev = p->next = nullptr;
    points.erase (points.begin() + (found - points.cbegin()));
    return true;
}

void MidiController::removePointsInRange (int a, int b)
{
    const juce::ScopedWriteLock sl (lock);
    const auto first = std::lower_bound (points.begin(), points.end(), a,
                                         [] (const ControlPointPtr& p, int t) { return p->tick < t; });
    auto last = first;
    while (last != points.end() && (*last)->tick <= b)
        ++last;
    if (first == last)
        return;
    // Both neighbours are noted before the removed points lose their links, which are cleared
    // because other holders may keep those points alive. The erase comes last, as it may free
    // them.
    auto* before = (*first)->prev;
    auto* after = last != points.end() ? last->get() : nullptr;
    for (auto it = first; it != last; ++it)
        (*it)->prev = (*it)->next = nullptr;
    if (before != nullptr)
        before->next = after;
    if (after != nullptr)
        after->prev = before;
    if (before != nullptr)
        before->update();
    points.erase (first, last);
}

ControlPoint* MidiController::nextPoint (const ControlPoint* point) const noexcept
{
    const auto it = findPoint (point);
    return it != points.end() && it + 1 != points.end() ? (it + 1)->get() : nullptr;
}

ControlPoint* MidiController::previousPoint (const ControlPoint* point) const noexcept
{
    const auto it = findPoint (point);
    return it != points.end() && it != points.begin() ? (it - 1)->get() : nullptr;
}

std::vector<ControlPointPtr>::const_iterator MidiController::lowerBound (int tick) const noexcept
{
    return std::lower_bound (points.begin(), points.end(), tick,
                             [] (const ControlPointPtr& p, int t) { return p->tick < t; });
}

std::vector<ControlPointPtr> MidiController::pointsInRange (TickRange range) const
{
    std::vector<ControlPointPtr> out;
    for (auto it = lowerBound (range.start); it != points.end() && (*it)->tick <= range.end; ++it)
        out.push_back (*it);
    return out;
}

std::vector<ControlPointPtr> MidiController::pointsInRect (TickRange range, juce::Range<float> values) const
{
    std::vector<ControlPointPtr> out;
    for (auto& p : pointsInRange (range))
        if (p->value >= values.getStart() && p->value <= values.getEnd())
            out.push_back (p);
    return out;
}

int MidiController::valueAt (int tick) const noexcept
{
    return controllerValueAt (points.begin(), points.end(), tick, [] (const ControlPointPtr& p) -> const ControlPoint& { return *p; },
                              [this] (float v) { return toMidiValue (v, true); });
}

void MidiController::renderLane (std::vector<juce::MidiMessage>& events) const
{
    const juce::ScopedReadLock sl (lock);
    auto emit = [&] (int midiValue, int tick)
    {
        auto m = makeMessage (midiValue, 1);
        m.setTimeStamp (tick);
        events.push_back (m);
    };

    // Unless a point stands at tick 0, the lane opens with an event for value 0, so no earlier
    // value carries in. Empty lanes send nothing, except bend and lane 2.
    if (points.empty() || points.front()->tick != 0)
    {
        if (points.empty() && laneNumber != kBendLane && laneNumber != 2)
            return;
        emit (toMidiValue (0.0f, true), 0);
    }

    for (auto& point : points)
    {
        const auto& p = *point;
        int last = toMidiValue (p.value, true);
        emit (last, p.tick);

        if (p.next == nullptr || ! isCurve (p) || std::round (p.next->value) == std::round (p.value))
            continue;
        // About one step per 10 ticks: a span of 100 gives h = 1 / 9. A span of 20 gives h = 1,
        // and shorter ones a larger, infinite or negative h; the test below skips them all, which
        // also keeps the loop from running without end.
        const float h = 1.0f / ((float) (p.next->tick - p.tick) / 10.0f - 1.0f);
        if (! (h > 0.0f && h < 1.0f))
            continue;
        for (float x = h; x < 1.0f; x += h)
        {
            const float u = 1.0f - x;
            const float w = 3.0f * (u * x * x + u * u * x);
            const float v = w * p.anchorValue + u * u * u * p.value + x * x * x * p.next->value;
            const int t = (int) (u * u * u * (float) p.tick + w * (float) p.anchorTick + x * x * x * (float) p.next->tick);
            // Converted without centre snapping, so a bend passing through 0 keeps its fine steps;
            // a value equal to the last one sent is dropped.
            const int m = toMidiValue (v, false);
            if (m != last)
            {
                emit (m, t);
                last = m;
            }
        }
    }
}

float MidiController::bendValueFromMidi (int v) noexcept
{
    // Maps 0 to -100 and 16383 to 100. The centre 8192 comes out near 0.006, which
    // BendController::midiValueOf() can snap back to 8192.
    return (float) v / 16383.0f * 200.0f - 100.0f;
}

float MidiController::snapValue (float x) const noexcept
{
    // Gives nine levels, an eighth of the range apart. On a bend lane the step is 25, so 30 gives
    // round (130 / 25) = 5, then 5 * 25 - 100 = 25.
    const float s = (maxValue - minValue) * 0.125f;
    if (s <= 0.0f)
        return minValue;
    return std::round ((clampToRange (x) - minValue) / s) * s + minValue;
}

MidiController& MidiController::operator= (const MidiController& other)
{
    if (this == &other)
        return *this;
    // Only this lane's lock is taken, so `other` must not be changed by another thread meanwhile.
    // The points are shared with it, not cloned.
    const juce::ScopedWriteLock sl (lock);
    points = other.points;
    laneNumber = other.laneNumber;
    controllerNumber = other.controllerNumber;
    minValue = other.minValue;
    maxValue = other.maxValue;
    // The points may come from a snapshot whose links the live lane changed since: they take this lane's
    // order. A copy of a consistent lane writes nothing, so its source may be read meanwhile.
    for (size_t i = 0; i < points.size(); ++i)
    {
        auto* p = points[i].get();
        auto* prev = i > 0 ? points[i - 1].get() : nullptr;
        auto* next = i + 1 < points.size() ? points[i + 1].get() : nullptr;
        if (p->prev != prev)
            p->prev = prev;
        if (p->next != next)
        {
            p->next = next;
            p->update();
        }
    }
    return *this;
}

void MidiController::swap (MidiController& other)
{
    if (this == &other)
        return;
    // Links run from point to point, not into the list, so they stay right when the lists change
    // hands.
    const juce::ScopedWriteLock sl (lock);
    const juce::ScopedWriteLock sl2 (other.lock);
    std::swap (points, other.points);
    std::swap (laneNumber, other.laneNumber);
    std::swap (controllerNumber, other.controllerNumber);
    std::swap (minValue, other.minValue);
    std::swap (maxValue, other.maxValue);
}

void MidiController::clear()
{
    const juce::ScopedWriteLock sl (lock);
    // Snapshots and undo actions share points with this lane. Only links into points that are freed with
    // this list are cut; a copy holding the others keeps its curve intact.
    std::vector<const ControlPoint*> freed;
    // A use count of 1 means this list is the last holder. If a snapshot holds the first two of
    // three points, only the third is freed, and the second loses its next link.
    for (const auto& p : points)
        if (p.use_count() == 1)
            freed.push_back (p.get());
    if (! freed.empty() && freed.size() < points.size())
    {
        std::sort (freed.begin(), freed.end());
        const auto isFreed = [&freed] (const ControlPoint* q) { return q != nullptr && std::binary_search (freed.begin(), freed.end(), q); };
        for (const auto& p : points)
        {
            if (p.use_count() == 1)
                continue;
            if (isFreed (p->prev))
                p->prev = nullptr;
            if (isFreed (p->next))
                p->next = nullptr;
        }
    }
    points.clear();
}

//==============================================================================
CCController::CCController (int number) : MidiController (number) {}

int CCController::midiValueOf (float value) noexcept
{
    // Stored values are within the lane's range already; a stray one never wraps to a small value.
    return juce::jlimit (0, 127, (int) value);
}

int CCController::toMidiValue (float value, bool) const noexcept { return midiValueOf (value); }

juce::MidiMessage CCController::makeMessage (int midiValue, int channel) const noexcept
{
    // controllerNumber is the lane number less one, so lane 2 sends controller 1.
    return juce::MidiMessage ((juce::uint8) (0xB0 | channelByte (channel)), controllerNumber & 0x7F, midiValue & 0x7F);
}

BendController::BendController() : MidiController (kBendLane) {}

// Maps the lane's range onto 14 bits around 8192: 50 gives 12287 and 100 gives 16383. With
// snapCentre a value that rounds to 0, such as 0.3, gives the exact centre; without it 0.3 gives
// 8216.
int BendController::midiValueOf (float value, bool snapCentre) noexcept
{
    if (snapCentre && std::round (value) == 0.0f)
        return 8192;
    return juce::jlimit (0, 16383, (int) (value * 81.91f + 8192.0f));
}

int BendController::toMidiValue (float value, bool snapCentre) const noexcept { return midiValueOf (value, snapCentre); }

juce::MidiMessage BendController::makeMessage (int midiValue, int channel) const noexcept
{
    // The low 7 bits go first, then the high 7: the centre 8192 is sent as 0 and 64.
    return juce::MidiMessage ((juce::uint8) (0xE0 | channelByte (channel)), midiValue & 0x7F, (midiValue >> 7) & 0x7F);
}

//==============================================================================
NoteOnVelocityController::NoteOnVelocityController() : MidiController (kVelocityLane)
{
    controllerNumber = -2;
}

int NoteOnVelocityController::toMidiValue (float, bool) const noexcept { return 0; }
juce::MidiMessage NoteOnVelocityController::makeMessage (int, int) const noexcept { return {}; }

namespace
{
bool velocityItemBefore (const KQRiffElementBase* a, const KQRiffElementBase* b) noexcept
{
    return a->begin < b->begin || (a->begin == b->begin && a->velocity > b->velocity);
}
} // namespace

// The list holds plain pointers, so a note must be taken out with removeItem() before it is freed.
// Sorting is only marked as due; call sortItems() before the range queries, which rely on the
// order.
void NoteOnVelocityController::rebuildItems (const RiffContent& content)
{
    items.clear();
    for (int lane = 0; lane <= kRiffFxLane; ++lane)
        content.getLane (lane).forEachNote ([this] (const std::shared_ptr<KQRiffNote>& n) { items.push_back (n.get()); });
    resortPending = true;
}

void NoteOnVelocityController::sortItems()
{
    if (! resortPending)
        return;
    std::stable_sort (items.begin(), items.end(), velocityItemBefore);
    resortPending = false;
}

void NoteOnVelocityController::addItem (KQRiffElementBase* item)
{
    if (item == nullptr || std::find (items.begin(), items.end(), item) != items.end())
        return;
    // Finds the first item that starts later, or starts together and is softer, so equals stay
    // ahead of the new one. The list must be sorted already.
    const auto at = std::find_if (items.begin(), items.end(), [item] (const KQRiffElementBase* q)
                                  { return item->begin < q->begin || (item->begin == q->begin && q->velocity < item->velocity); });
    items.insert (at, item);
}

void NoteOnVelocityController::removeItem (KQRiffElementBase* item)
{
    items.erase (std::remove (items.begin(), items.end(), item), items.end());
}

std::vector<KQRiffElementBase*> NoteOnVelocityController::itemsInRange (float start, float end) const
{
    std::vector<KQRiffElementBase*> out;
    // The fraction is cut off, so a start of 10.7 still takes in a note beginning at 10, while the
    // end is compared uncut and included. The walk stops at the first later note.
    const int s = (int) start;
    auto it = std::find_if (items.begin(), items.end(), [s] (const KQRiffElementBase* q) { return q->begin >= s; });
    for (; it != items.end() && (float) (*it)->begin <= end; ++it)
        out.push_back (*it);
    return out;
}

std::vector<KQRiffElementBase*> NoteOnVelocityController::itemsInRangeFiltered (TickRange range, int low, int high) const
{
    std::vector<KQRiffElementBase*> out;
    for (auto* item : itemsInRange ((float) range.start, (float) range.end))
        if (item->velocity >= low && item->velocity < high)
            out.push_back (item);
    return out;
}

KQRiffElementBase* NoteOnVelocityController::itemAt (TickRange range) const
{
    if (items.empty())
        return nullptr;
    if (items.size() == 1 || items.front()->selected)
        return items.front();

    const auto inRange = itemsInRange ((float) range.start, (float) range.end);
    std::vector<KQRiffElementBase*> selected;
    for (auto* item : inRange)
        if (item->selected)
            selected.push_back (item);
    const auto& pool = selected.empty() ? inRange : selected;

    const double middle = (range.start + range.end) * 0.5;
    KQRiffElementBase* best = nullptr;
    // Only a strictly nearer item replaces the best, so the earlier one wins a tie, and an empty
    // pool gives null. The middle is a double: 10 to 15 gives 12.5.
    for (auto* item : pool)
        if (best == nullptr || std::abs (item->begin - middle) < std::abs (best->begin - middle))
            best = item;
    return best;
}

NoteOnVelocityController& NoteOnVelocityController::operator= (const NoteOnVelocityController& other)
{
    MidiController::operator= (other);
    items = other.items;
    // Copied along with the items, so that an unsorted copy is still put in order by its next
    // sortItems().
    resortPending = other.resortPending;
    return *this;
}
