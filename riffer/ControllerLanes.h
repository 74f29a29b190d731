#pragma once

// Controller curves of a riff: the pitch-bend lane, one lane per MIDI controller and the note-on velocity
// lane. A lane holds control points sorted by tick; between two points the value holds (stair) or follows a
// cubic curve through the point's anchor. Lanes answer the value at any tick and render their MIDI events.
//
// Edits (message thread) hold the lane's write lock; the MIDI generator renders under the read lock. Queries
// take no lock: a caller on another thread than the editor's holds the read lock around them.

#include "riffer/RiffElements.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <memory>
#include <vector>

class KQRiffer;
class RiffContent;

/** Lane numbers: -1 velocity, 0 pitch bend, n = 1..128 MIDI controller n - 1. */
inline constexpr int kVelocityLane = -1;
inline constexpr int kBendLane = 0;
inline constexpr int kControllerLaneCount = 129;

/** Entry `lane` of kMidiCcNames ("Bend" for 0), "Velocity" for -1, empty otherwise. */
juce::String getControllerLaneName (int lane);

/** The value range of a lane number: -100..100 for pitch bend, 0..127 for every other lane. */
juce::Range<float> controllerLaneRange (int lane) noexcept;

//==============================================================================
struct ControlPoint
{
    ControlPoint (int laneNumber, int tick, float value, int curveType) noexcept;

    enum CurveType : std::int32_t { stair = 0, curve = 1 };

    ControlPoint* prev = nullptr;
    ControlPoint* next = nullptr;
    std::int32_t tick = 0;
    float value = 0.0f;
    std::int32_t curveType = stair;
    float tickProportion = 0.5f;
    float valueProportion = 0.5f;
    std::int32_t anchorTick = 0;
    float anchorValue = 0.0f;
    /** Left to the editors. */
    bool selected = false;
    float editorX = 0.0f, editorY = 0.0f;
    std::int32_t lane = 0;

    /** Recomputes the anchor of the segment to `next`; nothing without one. */
    void update() noexcept;
    /** The anchor of a segment from this point to `q`, as (tick, value). */
    std::pair<int, float> anchorFor (const ControlPoint& q) const noexcept;
    /** The segment's cubic at x (0..1), as (tick, value); needs `next`. Single precision. */
    std::pair<int, float> bezierPoint (float x) const noexcept;
    /** Where the editor draws the segment's anchor handle; needs `next`. */
    std::pair<int, float> getAnchorPosition() const noexcept;
    /** A next point at least 4 ticks on and a value change above 2. */
    bool isCurveEditable() const noexcept;
    /** A pooled copy with the same lane, tick, value, curve type and proportions; no links. */
    std::shared_ptr<ControlPoint> clone (KQRiffer& riffer) const;
};

using ControlPointPtr = std::shared_ptr<ControlPoint>;

/** The value in force at `tick` over points sorted by tick, as the MIDI value `toMidi` makes of a lane value:
    -1 at a point's own tick (its event is sent there) and after a point whose curve type is unknown; the
    last point's value past the end; the lane's zero before the first point. `point (*it)` gives something
    with a point's tick, value, anchorValue and curveType. No allocation. */
template <typename Iterator, typename PointOf, typename ToMidi>
int controllerValueAt (Iterator first, Iterator last, int tick, PointOf point, ToMidi toMidi) noexcept
{
    if (first == last)
        return -1;
    const auto p = std::lower_bound (first, last, tick, [&point] (const auto& x, int t) { return point (x).tick < t; });
    if (p == last)
        return toMidi (point (*(last - 1)).value);
    const auto& n = point (*p);
    if (n.tick == tick)
        return -1;
    if (p == first)
        return toMidi (0.0f);

    const auto& q = point (*(p - 1));
    if (q.curveType == ControlPoint::stair)
        return toMidi (q.value);
    if (q.curveType != ControlPoint::curve)
        return -1;
    const float f = (float) (tick - q.tick) / (float) (n.tick - q.tick);
    const float g = 1.0f - f;
    const float v = 3.0f * (f * f * g + g * g * f) * q.anchorValue + g * g * g * q.value + f * f * f * n.value;
    return toMidi (v);
}

//==============================================================================
/** One controller lane. The plain class sends nothing; CCController and BendController make messages. */
class MidiController
{
public:
    explicit MidiController (int laneNumber);
    virtual ~MidiController() = default;

    /** The MIDI value of a lane value (snapCentre: a pitch bend within half a cent of the centre is 8192). */
    virtual int toMidiValue (float value, bool snapCentre) const noexcept;
    /** The message of a MIDI value on `channel` (1..16, kept within). */
    virtual juce::MidiMessage makeMessage (int midiValue, int channel) const noexcept;

    /** Places a point after the points of its tick, links it and updates the anchors around it; its value is
        kept within the lane's range. Message thread; the write lock; may allocate. */
    void insertPoint (const ControlPointPtr& point);
    /** Places a run of points, sorted and linked among themselves, before the first point of the run's first
        tick or later. Values are kept within the range. Message thread; the write lock; may allocate. */
    void insertPointRun (const std::vector<ControlPointPtr>& run);
    /** Takes the point out, linking its neighbours; false when it is not in the lane. The write lock. */
    bool removePoint (const ControlPointPtr& point);
    /** Takes out the points with a <= tick <= b. The write lock. */
    void removePointsInRange (int a, int b);

    std::vector<ControlPointPtr>::const_iterator findPoint (const ControlPoint* point) const noexcept;
    ControlPoint* nextPoint (const ControlPoint* point) const noexcept;
    ControlPoint* previousPoint (const ControlPoint* point) const noexcept;
    /** First point whose tick is not below `tick`. */
    std::vector<ControlPointPtr>::const_iterator lowerBound (int tick) const noexcept;
    /** Points with range.start <= tick <= range.end. */
    std::vector<ControlPointPtr> pointsInRange (TickRange range) const;
    std::vector<ControlPointPtr> pointsInRect (TickRange range, juce::Range<float> values) const;

    /** The MIDI value in force at `tick`: -1 at a point's own tick (its event is sent there). Needs a point. */
    int valueAt (int tick) const noexcept;
    /** The lane's events in tick order (timestamps in ticks), on channel 1. Generator thread; the read lock;
        allocates. */
    void renderLane (std::vector<juce::MidiMessage>& events) const;

    /** The lane value of a 14-bit pitch-bend value. */
    static float bendValueFromMidi (int v) noexcept;
    /** The nearest of eight steps across the lane's range. */
    float snapValue (float x) const noexcept;
    float clampToRange (float x) const noexcept { return juce::jlimit (minValue, maxValue, x); }

    /** Copies points (the same objects, linked in this lane's order), numbers and range. The target's write
        lock. */
    MidiController& operator= (const MidiController& other);
    void swap (MidiController& other);
    /** Empties the lane. A point another holder keeps (a copy of the lane, an undo action) keeps its links,
        except those into points freed here. The write lock. */
    void clear();

    bool isEmpty() const noexcept { return points.empty(); }
    const std::vector<ControlPointPtr>& getPoints() const noexcept { return points; }
    const juce::ReadWriteLock& getLock() const noexcept { return lock; }

    std::vector<ControlPointPtr> points;
    std::int32_t laneNumber = 0;
    std::int32_t controllerNumber = -1;
    float minValue = 0.0f;
    float maxValue = 127.0f;

protected:
    juce::ReadWriteLock lock;

private:
    void updateAround (std::size_t index) noexcept;
};

class CCController final : public MidiController
{
public:
    explicit CCController (int laneNumber);
    /** A controller's MIDI value of a lane value, 0..127. */
    static int midiValueOf (float value) noexcept;
    int toMidiValue (float value, bool snapCentre) const noexcept override;
    juce::MidiMessage makeMessage (int midiValue, int channel) const noexcept override;
};

class BendController final : public MidiController
{
public:
    BendController();
    /** The 14-bit bend of a lane value (-100..100). */
    static int midiValueOf (float value, bool snapCentre) noexcept;
    int toMidiValue (float value, bool snapCentre) const noexcept override;
    juce::MidiMessage makeMessage (int midiValue, int channel) const noexcept override;
};

/** The velocity lane: its handles are the notes themselves, ordered by begin and, for equal begins, by
    velocity from high to low; its points stay empty. */
class NoteOnVelocityController final : public MidiController
{
public:
    NoteOnVelocityController();
    int toMidiValue (float value, bool snapCentre) const noexcept override;
    juce::MidiMessage makeMessage (int midiValue, int channel) const noexcept override;

    /** Every note of lanes 0..41 in lane order; sortItems puts them in order. Message thread. */
    void rebuildItems (const RiffContent& content);
    /** Sorts the items when a rebuild left them unsorted. */
    void sortItems();
    void addItem (KQRiffElementBase* item);
    void removeItem (KQRiffElementBase* item);
    std::vector<KQRiffElementBase*> itemsInRange (float start, float end) const;
    std::vector<KQRiffElementBase*> itemsInRangeFiltered (TickRange range, int low, int high) const;
    KQRiffElementBase* itemAt (TickRange range) const;

    NoteOnVelocityController& operator= (const NoteOnVelocityController& other);

    std::vector<KQRiffElementBase*> items;
    bool resortPending = false;
};
