#pragma once

// Where a track's bars and beats fall in time as the song plays: the order its bars play in through repeats,
// alternate endings and the jumps (D.C., D.S., al Coda, al Fine), where each beat sounds inside its bar, and the
// file's tempo map along that order. Built once per loaded track, which allocates; reading it afterwards is
// arithmetic only, so the rendering thread can.
//
// A bar lasts its time signature whatever its beats fill (a pickup bar only what they fill); the beats of both
// voices start where their own voice's durations place them. The tempo is a running state, as a musician reads
// the marks: a bar starts at a tempo the file sets on its start, else at the tempo the bar played before it
// ended at, and changes where the file changes it inside the bar.

#include "tab/model/TabSong.h"

#include <vector>

class TabTimeline
{
public:
    /** The longest play order kept: a file whose repeats would unroll further ends there. */
    static constexpr size_t maxOrderLength = 1 << 16;

    TabTimeline() = default;
    /** `fallbackTempo`: the tempo before the file sets one (the song's; 120 when that is below 1). */
    TabTimeline (const TabTrack& track, int fallbackTempo);

    /** The bars (measure indices) in the order they play, once per pass. */
    const std::vector<int>& getOrder() const noexcept { return order; }
    int getNumEntries() const noexcept { return (int) order.size(); }
    /** The measure played at `entry`; -1 outside the order. */
    int measureAt (int entry) const noexcept;

    /** The entry nearest to `near` that plays `measure` (the earlier one of two as near); -1 when none does. */
    int entryOf (int measure, int near) const noexcept;

    /** The bar's length in quarter notes: its time signature's; a pickup bar's (or one whose signature no
        length can come from) is what its beats fill. */
    double barQuarters (int measure) const noexcept;
    /** Where beat `beat` of the bar sounds, in quarter notes from the bar's start; `beat` equal to the beat
        count gives the bar's end. The second beat of a swung pair comes a half of its length late, and no beat
        lies past the bar's end (the beats of an overfull bar squeeze into its last instant). */
    double beatOffset (int measure, int beat) const noexcept;
    /** What beat `beat` lasts until the bar's next beat (or its end). */
    double beatQuarters (int measure, int beat) const noexcept { return beatOffset (measure, beat + 1) - beatOffset (measure, beat); }

    /** Seconds from the song's start to the start of `entry`, at the file's tempi; the number of entries
        gives the song's length. */
    double entrySeconds (int entry) const noexcept;
    /** Quarter notes from the song's start to the start of `entry`. */
    double entryQuarters (int entry) const noexcept;
    /** Seconds from the start of `entry`'s bar to `quarters` into it. */
    double secondsInto (int entry, double quarters) const noexcept;
    /** Seconds from the song's start to `quarters` into `entry`'s bar. */
    double secondsAt (int entry, double quarters) const noexcept { return entrySeconds (entry) + secondsInto (entry, quarters); }
    /** The tempo in force `quarters` into `entry`'s bar. */
    double tempoAt (int entry, double quarters) const noexcept;

    /** The tempi of `entry`'s bar: where each begins (quarter notes into the bar) and its value, the bar's
        start first. */
    struct Segment
    {
        double from;
        double tempo;
    };
    const std::vector<Segment>& segmentsOf (int entry) const noexcept;

    /** The order bars with these headers play in. A repeat plays its passes: its ending bars by their masks on
        each pass (a pass without an ending of its own goes back at the repeat sign while passes are left, else
        on past it; an ending bar that no repeat sign follows plays as any other), and a repeat inside another
        plays again on each outer pass. A D.C. or D.S. is taken once, after which repeats play once and their
        last ending is taken; a jump al Coda goes to the coda at the first Da Coda after it, one al Fine ends
        at the Fine. Bars without beats count as any other. */
    static std::vector<int> playOrder (const std::vector<const TabMeasureHeader*>& headers);
    static std::vector<int> playOrder (const std::vector<TabMeasureHeader>& headers);

private:
    struct Bar
    {
        double length = 0.0;
        std::vector<double> offsets;   // one per beat, then the bar's end
    };

    std::vector<int> order;
    std::vector<Bar> bars;
    std::vector<double> startSeconds, startQuarters;   // one per entry, then the song's end
    std::vector<std::vector<Segment>> segments;         // per entry
};
