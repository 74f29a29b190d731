/*
 * Writes a swell of modulation under long fretted notes: a rise, a hold and a fall, as high as the
 * note's velocity asks. addAutoModulation first collects a region for each note that qualifies,
 * then clears the old points below those regions, varies equal depths and only then writes and
 * bends the curves. modulationRegion decides whether a note qualifies and where its curve ends.
 * Randomness enters through varyModulationDepth alone, so with no two equal depths in a row the
 * result depends on the notes only.
 */
#include "riffer/RiffAutoModulation.h"

#include "riffer/KQRiffer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <set>

namespace
{
struct ModulationRandom
{
    std::mutex lock;
    std::mt19937 engine { std::random_device {}() };
};

ModulationRandom& modulationRandom()
{
    static ModulationRandom random;   // seeded once, thread-safely, at the first draw
    return random;
}

constexpr int kModulationLane = 2;
// An exclusive limit: a stretch of exactly 240 ticks gets no curve, 241 is the first that does.
constexpr int kShortestModulated = 240;
constexpr int kModulationDepths[12] { 15, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120 };

struct Region
{
    // In an accepted region start < modulationStart < modulationEnd < end; depth is the value held
    // between the middle two.
    int start, end, modulationStart, modulationEnd, depth;
};

int overlap (const KQRiffNote& a, const KQRiffNote& b) noexcept
{
    // An end that lies before its begin counts as an empty note, so the result is never negative.
    const int from = std::max (a.begin, b.begin);
    const int to = std::min (std::max (a.begin, a.end), std::max (b.begin, b.end));
    return std::max (0, to - from);
}

/** The curve a note gets between its neighbours in begin order; false when it gets none. */
bool modulationRegion (const KQRiffNote& n, const KQRiffNote* previous, const KQRiffNote* next, const RiffNoteLane& legato,
                       Region& region)
{
    if (n.end - n.begin <= kShortestModulated || n.getProperty (RiffNoteProperty::fret) <= 0)
        return false;   // short notes and open strings get no vibrato
    if (previous != nullptr || next != nullptr)
    {
        // Both overlaps are subtracted from the full length. Two chord notes over 0..960 each
        // leave the other 960 - 960 = 0 free ticks, so neither gets a curve.
        int free = n.end - n.begin;
        if (previous != nullptr)
            free -= overlap (*previous, n);
        if (next != nullptr)
            free -= overlap (*next, n);
        if (free <= kShortestModulated)
            return false;
    }
    int end = n.end;
    // The curve must be over before a legato note or the next note begins; the length is therefore
    // tested again after the cut.
    if (const auto slur = legato.nextNoteFrom (n.begin, false, nullptr); slur != nullptr && slur->begin < n.end)
        end = std::min (end, slur->begin);
    if (next != nullptr)
        end = std::min (end, next->begin);
    const int length = end - n.begin;
    if (length <= kShortestModulated)
        return false;
    // The delay is used at both ends and stays below half the length in each bracket, even at its
    // shortest: 60 of 241, 120 of 480, 360 of 960, 480 of 1440. So the hold never turns negative.
    const int delay = length < 480 ? 60 : length < 960 ? 120 : length < 1440 ? 360 : 480;
    // Velocity 64 gives 6.0, so row 6 and depth 70; velocity 127 rounds up to 12 and is held to
    // row 11, depth 120.
    const int level = juce::jlimit (0, 11, (int) std::lround (n.velocity * 12.0 / 128.0));
    region = { n.begin, std::max (n.begin, end), n.begin + delay, end - delay, kModulationDepths[level] };
    return true;
}
} // namespace

int randomInt (int n)
{
    // Returns before the generator is touched, so such a call does not shift the sequence a seeded
    // run replays.
    if (n < 1)
        return 0;
    auto& random = modulationRandom();
    const std::lock_guard<std::mutex> hold (random.lock);
    return std::uniform_int_distribution<int> (0, n) (random.engine);
}

void seedModulationRandom (std::uint32_t seed)
{
    auto& random = modulationRandom();
    const std::lock_guard<std::mutex> hold (random.lock);
    random.engine.seed (seed);
}

int varyModulationDepth (int depth)
{
    // The edge depths have their own choices so that a table depth always moves to another table
    // depth. The default case could otherwise leave the range: 30 - 20 gives 10, which is lifted
    // to 15.
    switch (depth)
    {
        case 15: return randomInt (1) == 1 ? 30 : 20;
        case 20: { const int choices[] { 15, 30, 40 }; return choices[randomInt (2)]; }
        case 110: return randomInt (1) == 1 ? 90 : 100;
        case 120: return randomInt (1) == 1 ? 100 : 110;
        default: { const int steps[] { -20, -10, 10, 20 }; return std::max (15, depth + steps[randomInt (3)]); }
    }
}

//==============================================================================
void RiffEditController::addAutoModulation (const RiffNoteList& notes)
{
    if (notes.empty())
        return;
    const auto all = content->collectNotesFromLanes (true, true, true);
    const auto& legato = content->getLane (kRiffLegatoLane);

    std::vector<Region> regions;
    std::set<const KQRiffNote*> seen;
    for (const auto& note : notes)
    {
        // A note listed twice would get two curves on the same ticks.
        if (note == nullptr || ! note->isTone() || ! seen.insert (note.get()).second)
            continue;
        const KQRiffNote* previous = nullptr;
        const KQRiffNote* next = nullptr;
        // The search needs the list sorted by begin. It lands on the first note at this tick, then
        // walks through notes with the same begin until it meets this very object, since its
        // neighbours depend on its exact place. A note not in the list keeps null neighbours and
        // is limited by the legato lane alone.
        auto at = std::lower_bound (all.begin(), all.end(), note->begin, [] (const RiffNotePtr& n, int tick) { return n->begin < tick; });
        while (at != all.end() && (*at)->begin == note->begin && *at != note)
            ++at;
        if (at != all.end() && *at == note)
        {
            if (at != all.begin())
                previous = std::prev (at)->get();
            if (std::next (at) != all.end())
                next = std::next (at)->get();
        }
        Region region {};
        if (modulationRegion (*note, previous, next, legato, region))
            regions.push_back (region);
    }
    if (regions.empty())
        return;

    // The set joins overlapping spans, so no stretch is cleared twice. Clearing must be complete
    // before the first curve is added, or it would remove points just written for a neighbouring
    // region.
    juce::SparseSet<int> spans;
    for (const auto& r : regions)
        if (r.end > r.start)
            spans.addRange ({ r.start, r.end });
    for (int i = 0; i < spans.getNumRanges(); ++i)
        deleteCCPointsInRange (kModulationLane, { spans.getRange (i).getStart(), spans.getRange (i).getEnd() });

    // Regions are compared in the order the notes were passed in. The earlier of an equal pair
    // changes, so the later one still has its velocity's depth in the next comparison: of three at
    // 70, the first two are redrawn and the third stays.
    for (size_t k = 1; k < regions.size(); ++k)
        if (regions[k - 1].depth == regions[k].depth)
            regions[k - 1].depth = varyModulationDepth (regions[k - 1].depth);

    for (const auto& r : regions)
    {
        // The last point sits at end - 1, leaving the tick at end free for the first point of a
        // region that adjoins.
        const auto d = (float) r.depth;
        const auto points = addCCCurve (kModulationLane, ControlPoint::curve, ControlPoint::stair,
                                        { { r.start, 0.0f }, { r.modulationStart, d }, { r.modulationEnd, d }, { r.end - 1, 0.0f } });
        // The anchors below are addressed by index, which holds only when all four points were
        // made.
        if (points.size() != 4)
            continue;
        // For a region 0..960 at depth 70 the rise runs to 360 and its anchor goes to tick 234,
        // value 25.9: slow at first, steeper later.
        moveCCAnchorPoint (kModulationLane, points[0],
                           { (int) (r.start + 0.65 * (r.modulationStart - r.start)), 0.37f * d });
        // In the same region the fall starts at 600 and its anchor goes to tick 804, value 52.5,
        // so the depth lingers before it drops.
        moveCCAnchorPoint (kModulationLane, points[2],
                           { (int) (r.modulationEnd + 0.57 * (r.end - 1 - r.modulationEnd)), 0.75f * d });
    }
}
