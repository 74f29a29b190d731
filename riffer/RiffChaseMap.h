#pragma once

// The chase of every tick of a riff at once: for each begin of a note, the key switches of the note the
// chase would pick there, and a copy of each controller lane's points. The generator builds it with every
// rebuild and hands it over with the notes, so the audio thread can chase a host's jump to any tick in the
// jump's own block: a lookup reads a few binary searches and allocates nothing.

#include <cstdint>
#include <vector>

struct KQChaseSet;

class KQChaseMap
{
public:
    /** The most key switches a note brings (articulation, slide, string) and controllers a chase holds. */
    static constexpr int kMaxKeySwitches = 3;
    static constexpr int kMaxControllers = 129;

    /** The note that begins at `tick` and is the next note for every tick after the previous begin. */
    struct NoteStart
    {
        std::int32_t tick = 0;
        std::uint8_t numKeySwitches = 0;
        std::uint8_t keys[kMaxKeySwitches] {};
        std::uint8_t velocities[kMaxKeySwitches] {};
    };

    struct Point
    {
        std::int32_t tick = 0;
        float value = 0.0f;
        float anchorValue = 0.0f;
        std::int32_t curveType = 0;
    };

    /** How a lane's message carries its value: not at all (fixed bytes), a controller's third byte, a bend. */
    enum class Carrier : std::uint8_t { none, controller, bend };

    struct Lane
    {
        Carrier carrier = Carrier::none;
        std::uint8_t bytes[3] {};
        std::uint8_t size = 0;
        std::int32_t firstPoint = 0, numPoints = 0;
    };

    /** The building side renews the note starts and the lanes apart: a controller edit leaves the notes'. */
    void clearNoteStarts() noexcept { starts.clear(); }
    void clearLanes() noexcept
    {
        lanes.clear();
        points.clear();
    }
    /** Adds the note start `tick` with up to three key switches (more are dropped), after the earlier ones. */
    void addNoteStart (int tick, const std::uint8_t* keys, const std::uint8_t* velocities, int count);
    /** Adds a lane (lanes in the order their chase lists them), its message made at value 0 and its points. */
    void addLane (Carrier carrier, const std::uint8_t* bytes, int size, const std::vector<Point>& lanePoints);
    void markBuilt() noexcept { built = true; }

    /** Whether a generator built it; an empty map that was never built knows no chase. */
    bool isBuilt() const noexcept { return built; }

    /** Fills `out` (cleared; tick set) with the chase of `tick`, in the order the chase lists keep: key-switch
        note-on and note-off pairs of the first note at or after the tick that begins before `length` (the
        riff's, now), then one message per lane whose value is in force. Never grows a list past the capacity
        it has: reserve kMaxKeySwitches * 2 and kMaxControllers beforehand and nothing is allocated. */
    void fill (int tick, int length, KQChaseSet& out) const noexcept;

    const std::vector<NoteStart>& getNoteStarts() const noexcept { return starts; }
    int getNumLanes() const noexcept { return (int) lanes.size(); }

private:
    bool built = false;
    std::vector<NoteStart> starts;   // sorted by tick, one for each tick
    std::vector<Lane> lanes;
    std::vector<Point> points;       // every lane's points, lane after lane
};
