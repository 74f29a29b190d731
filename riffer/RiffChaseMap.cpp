/*
 * Stores note starts and controller points in flat arrays and turns them into the messages that
 * bring a synth up to date at a given tick. The building side appends through addNoteStart and
 * addLane; fill then only reads, and writes into lists whose capacity the caller has reserved.
 * Both halves rely on ascending ticks, which nothing here checks or sorts.
 */
#include "riffer/RiffChaseMap.h"

#include "riffer/ControllerLanes.h"
#include "riffer/KQMidiMessageSequence.h"

#include <algorithm>

// Calls must come in ascending tick order, because fill searches the starts by halving. A count of
// 0 or less stores a start without key switches and reads neither array.
void KQChaseMap::addNoteStart (int tick, const std::uint8_t* keys, const std::uint8_t* velocities, int count)
{
    NoteStart s;
    s.tick = tick;
    s.numKeySwitches = (std::uint8_t) std::clamp (count, 0, kMaxKeySwitches);
    for (int i = 0; i < s.numKeySwitches; ++i)
    {
        s.keys[i] = keys[i];
        s.velocities[i] = velocities[i];
    }
    starts.push_back (s);
}

void KQChaseMap::addLane (Carrier carrier, const std::uint8_t* bytes, int size, const std::vector<Point>& lanePoints)
{
    // An empty lane takes up no slot, so getNumLanes counts lanes with points only.
    if ((int) lanes.size() >= kMaxControllers || lanePoints.empty())
        return;
    Lane lane;
    lane.carrier = carrier;
    // Clamped before the copy, so that it cannot run past the three bytes of the lane.
    lane.size = (std::uint8_t) std::clamp (size, 0, 3);
    std::copy (bytes, bytes + lane.size, lane.bytes);
    // An index rather than a pointer, since appending later lanes may move the array. It must be
    // taken before the insert: after a first lane of 4 points, the second starts at 4.
    lane.firstPoint = (std::int32_t) points.size();
    lane.numPoints = (std::int32_t) lanePoints.size();
    points.insert (points.end(), lanePoints.begin(), lanePoints.end());
    lanes.push_back (lane);
}

void KQChaseMap::fill (int tick, int length, KQChaseSet& out) const noexcept
{
    out.keySwitches.clear();
    out.controllers.clear();
    // At tick 0 or before there is nothing to chase: the lists stay empty and -1 marks the set.
    out.tick = tick > 0 ? tick : -1;
    if (tick <= 0)
        return;

    // A start exactly on the tick counts. With starts at 0, 480 and 960, tick 480 finds 480 and
    // tick 481 finds 960.
    const auto next = std::lower_bound (starts.begin(), starts.end(), tick,
                                        [] (const NoteStart& s, int t) { return s.tick < t; });
    // All pairs fit or none is written, so a note-on never goes out without its note-off; three
    // key switches need room for 6 events.
    if (next != starts.end() && next->tick < length && out.keySwitches.capacity() >= (size_t) next->numKeySwitches * 2)
        for (int i = 0; i < next->numKeySwitches; ++i)
        {
            out.keySwitches.push_back (KQSequenceEvent::make (0, 0x90, next->keys[i], next->velocities[i]));
            out.keySwitches.push_back (KQSequenceEvent::make (0, 0x80, next->keys[i], next->velocities[i]));
        }

    for (const auto& lane : lanes)
    {
        // When room runs out, the lanes added first are the ones kept.
        if (out.controllers.size() >= out.controllers.capacity())
            break;
        const auto* first = points.data() + lane.firstPoint;
        const auto* last = first + lane.numPoints;
        // Only a point before the tick puts a value in force; at a point's own tick its event plays anyway.
        if (first == last || first->tick >= tick)
            continue;
        const int value = controllerValueAt (first, last, tick, [] (const Point& p) -> const Point& { return p; },
                                             [&lane] (float v)
                                             {
                                                 switch (lane.carrier)
                                                 {
                                                     case Carrier::controller: return CCController::midiValueOf (v);
                                                     case Carrier::bend:       return BendController::midiValueOf (v, true);
                                                     // Such a lane has no value to insert; its stored
                                                     // bytes go out unchanged.
                                                     case Carrier::none:       break;
                                                 }
                                                 return 0;
                                             });
        if (value < 0)
            continue;

        KQSequenceEvent e;
        std::copy (lane.bytes, lane.bytes + lane.size, e.bytes);
        e.size = lane.size;
        if (lane.carrier == Carrier::controller)
            e.bytes[2] = (std::uint8_t) (value & 0x7F);
        else if (lane.carrier == Carrier::bend)
        {
            // A bend is 14 bits wide, low seven first: 10000 is 78 * 128 + 16 and becomes the
            // bytes 16 and 78.
            e.bytes[1] = (std::uint8_t) (value & 0x7F);
            e.bytes[2] = (std::uint8_t) ((value >> 7) & 0x7F);
        }
        out.controllers.push_back (e);
    }
}
