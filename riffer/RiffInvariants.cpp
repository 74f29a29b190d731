/*
 * Walks a whole RiffContent without changing it and collects one readable line per broken rule, so
 * an empty result means that every rule tested here holds. The first pass goes through the note
 * lanes and counts how often each tone note turns up in pitch lanes and in string lanes. The link
 * pass later looks notes up in those counts to tell whether a linked note is still in the content,
 * so the lane pass has to run first. Controller points and chord blocks are tested independently
 * at the end. One misplaced note can yield several lines.
 */
#include "riffer/RiffInvariants.h"

#include "riffer/RiffContent.h"

#include <map>

namespace
{
juce::String describe (const KQRiffNote& n)
{
    return "note (" + juce::String (n.begin) + ", " + juce::String (n.end) + ") kind " + juce::String (n.kind)
         + " pitch " + juce::String (n.pitchIndex) + " string " + juce::String (n.string);
}
} // namespace

juce::StringArray checkRiffInvariants (const RiffContent& content)
{
    juce::StringArray problems;
    // Keyed by address, so two notes with equal values stay apart. A new entry starts at {0, 0},
    // and a tone note in order ends at {1, 1}.
    std::map<const KQRiffNote*, std::pair<int, int>> toneCounts; // pitch-lane and string-lane appearances

    for (int lane = 0; lane < kRiffLaneCount; ++lane)
    {
        const auto& notes = content.getLane (lane).getNotes();
        const bool stringLane = lane >= kRiffFirstStringLane;

        // The index is rebuilt on a copy and compared with the stored one; rebuilding in place
        // would wipe out the very difference being looked for.
        RiffNoteLane fresh;
        fresh = content.getLane (lane);
        fresh.rebuildIndex();
        if (! (fresh.getOverlaps() == content.getLane (lane).getOverlaps())
            || fresh.getLongestSpan() != content.getLane (lane).getLongestSpan())
            problems.add ("lane " + juce::String (lane) + " has a stale overlap index (an end changed without rebuildIndex)");
        if (content.getLane (lane).isPitchOrdered() != stringLane)
            problems.add ("lane " + juce::String (lane) + " has the wrong pitch order flag");

        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& n = *notes[i];
            const auto where = "lane " + juce::String (lane) + ": " + describe (n);
            if (i > 0)
            {
                const auto& p = *notes[i - 1];
                // Equal begins are allowed, but in a string lane the pitch must then not fall:
                // pitches 45, 40 both at tick 480 are reported there and pass in other lanes.
                if (p.begin > n.begin || (stringLane && p.begin == n.begin && p.pitchIndex > n.pitchIndex))
                    problems.add (where + " is out of order");
            }

            if (lane < kRiffPitchLaneCount || stringLane)
            {
                if (! n.isTone())
                {
                    problems.add (where + " is not a tone note");
                    // Skipping the count keeps this note out of toneCounts, so a tone note linked
                    // to it is reported as well.
                    continue;
                }
                // A note on string 2 belongs in lane kRiffFirstStringLane + 2, while a pitch
                // lane's number is the pitchIndex itself. A misplaced note is still counted below.
                if (stringLane ? n.string != lane - kRiffFirstStringLane : n.pitchIndex != lane)
                    problems.add (where + " is in another lane than its own");
                auto& counts = toneCounts[&n];
                (stringLane ? counts.second : counts.first)++;
            }
            else
            {
                // The lanes between the pitch and string lanes hold notes that carry the lane
                // number as pitchIndex and no string.
                const int wantedKind = lane == kRiffLegatoLane ? KQRiffElementBase::legatoKind : KQRiffElementBase::fxKind;
                if (n.kind != wantedKind || n.pitchIndex != lane || n.string != -1)
                    problems.add (where + " does not belong in the " + (lane == kRiffLegatoLane ? "legato" : "FX") + " lane");
            }
        }
    }

    for (const auto& [note, counts] : toneCounts)
    {
        // {1, 0}, for example, is a note taken out of its string lane but left in its pitch lane.
        if (counts.first != 1 || counts.second != 1)
            problems.add (describe (*note) + " sits " + juce::String (counts.first) + " times in its pitch lane and "
                          + juce::String (counts.second) + " times in its string lane");
        if (note->string < 0 || note->string >= kRiffStringCount || note->pitchIndex < 0 || note->pitchIndex >= kRiffPitchLaneCount)
            problems.add (describe (*note) + " has no playable string or pitch");
    }

    for (int s = 0; s < kRiffStringCount; ++s)
        for (const auto& n : content.getLane (kRiffFirstStringLane + s).getNotes())
        {
            const auto* tone = asToneNote (n.get());
            if (tone == nullptr)
                continue;
            const auto where = "string " + juce::String (s) + ": " + describe (*tone);
            if (tone->muted && (tone->nextLinked != nullptr || tone->prevLinked != nullptr))
                problems.add (where + " is muted but linked");
            if (auto* next = tone->nextLinked)
            {
                if (next->prevLinked != tone)
                    problems.add (where + " links forward to a note that does not link back");
                // count() looks the note up without inserting it, as operator[] would.
                if (toneCounts.count (next) == 0 || next->string != s)
                    problems.add (where + " links to a note that is not on its string");
            }
            // Both directions are needed: a back link whose partner has no forward link shows up
            // only from this side.
            if (auto* prev = tone->prevLinked)
            {
                if (prev->nextLinked != tone)
                    problems.add (where + " links back to a note that does not link forward");
                if (toneCounts.count (prev) == 0 || prev->string != s)
                    problems.add (where + " is linked from a note that is not on its string");
            }
        }

    for (int lane = 0; lane < kControllerLaneCount; ++lane)
    {
        const auto* controller = content.getControllerLane (lane);
        if (controller == nullptr)
        {
            problems.add ("controller lane " + juce::String (lane) + " is missing");
            continue;
        }
        const auto& points = controller->getPoints();
        for (size_t i = 0; i < points.size(); ++i)
        {
            const auto& p = *points[i];
            const auto where = "controller lane " + juce::String (lane) + " point at " + juce::String (p.tick);
            // The ends expect null, so a lone point must have neither neighbour.
            const auto* expectedPrev = i > 0 ? points[i - 1].get() : nullptr;
            const auto* expectedNext = i + 1 < points.size() ? points[i + 1].get() : nullptr;
            if (p.prev != expectedPrev || p.next != expectedNext)
                problems.add (where + " is not linked to its neighbours");
            if (expectedPrev != nullptr && expectedPrev->tick > p.tick)
                problems.add (where + " is out of order");
            if (p.value < controller->minValue || p.value > controller->maxValue)
                problems.add (where + " holds " + juce::String (p.value) + ", outside the lane's range");
        }
    }

    const auto& blocks = content.getChordBlocks();
    // Starting at 1 leaves nothing to compare for an empty or single-block list; equal begins
    // pass.
    for (size_t i = 1; i < blocks.size(); ++i)
        if (blocks[i - 1]->begin > blocks[i]->begin)
            problems.add ("chord block at " + juce::String (blocks[i]->begin) + " is out of order");

    return problems;
}
