// Where a track's bars and beats fall as the song plays: the play order through repeats, endings and jumps, a
// bar's length from its time signature, both voices at their own places, and the tempo map along the order.

#include "tab/model/TabTimeline.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace D = TabDirection;

// Plain 4/4 bars for a case to shape; only the denominator needs setting, since the numerator is
// left at its default.
std::vector<TabMeasureHeader> headers (int count)
{
    std::vector<TabMeasureHeader> out ((size_t) count);
    for (auto& h : out)
        h.timeSignature.denominator.value = 4;
    return out;
}

// Builds one merged beat. A nonzero secondValue puts both voices on it, so beatOf (2, 0, 4) is a
// half in the first voice over a quarter in the second. With voice = 1 alone, the first voice
// still carries a duration, but its hasBeat is false and it must not count.
TabBeat beatOf (int value, int voice = 0, int secondValue = 0)
{
    TabBeat b;
    b.voices.resize (2);
    b.voices[0].duration.value = value;
    b.voices[0].hasBeat = voice == 0 || secondValue > 0;
    b.voices[1].duration.value = voice == 1 ? value : secondValue;
    b.voices[1].hasBeat = voice == 1 || secondValue > 0;
    return b;
}

/** A track of the given bars (each its beats) in 4/4 at 120 BPM. */
TabTrack trackOf (std::vector<std::vector<TabBeat>> bars)
{
    TabTrack track;
    for (auto& beats : bars)
    {
        TabMeasure m;
        m.header.timeSignature.denominator.value = 4;
        m.header.tempo = 120;
        // bars was taken by value, so its beats can be moved out; the loop needs the non-const
        // reference for that.
        m.beats = std::move (beats);
        track.measures.push_back (std::move (m));
    }
    return track;
}
} // namespace

TEST (TabTimeline, PlayOrderFollowsRepeatsEndingsAndJumps)
{
    struct Case
    {
        const char* name;
        int bars;
        // Edits the plain headers in place, before the play order is worked out.
        std::function<void (std::vector<TabMeasureHeader>&)> shape;
        // Bar indices from 0, one for each time a bar is played.
        std::vector<int> order;
    };
    const Case cases[] = {
        { "plain", 3, [] (auto&) {}, { 0, 1, 2 } },
        { "a repeat played twice", 4, [] (auto& h) { h[1].repeatOpen = true; h[2].repeatClose = 1; }, { 0, 1, 2, 1, 2, 3 } },
        { "a repeat without its start sign goes back to the top", 3, [] (auto& h) { h[1].repeatClose = 1; },
          { 0, 1, 0, 1, 2 } },
        { "three passes, three endings", 6, [] (auto& h) {
              // repeatClose counts the extra passes, so 2 means three in all. alternateEndings is
              // a bit mask with bit 0 for the first pass: masks 1, 2 and 4 give bars 2, 3 and 4
              // one pass each.
              h[0].repeatOpen = true;
              h[2].alternateEndings = 1, h[2].repeatClose = 2;
              h[3].alternateEndings = 2, h[3].repeatClose = 2;
              h[4].alternateEndings = 4; },
          { 0, 1, 2, 0, 1, 3, 0, 1, 4, 5 } },
        { "one ending for two passes", 5, [] (auto& h) {
              h[0].repeatOpen = true;
              h[2].alternateEndings = 1 | 2, h[2].repeatClose = 2;
              h[3].alternateEndings = 4; },
          { 0, 1, 2, 0, 1, 2, 0, 1, 3, 4 } },
        { "the repeat sign on the last ending only", 4, [] (auto& h) {
              h[0].repeatOpen = true;
              h[1].alternateEndings = 1;
              // Bar 1 has no repeat sign of its own, yet play returns to bar 0 after it: the sign
              // on the last ending serves the whole group.
              h[2].alternateEndings = 2 | 4, h[2].repeatClose = 2; },
          { 0, 1, 0, 2, 0, 2, 3 } },
        { "the repeat sign on a plain bar after the endings", 5, [] (auto& h) {
              h[0].repeatOpen = true;
              h[1].alternateEndings = 1 | 4;
              h[2].alternateEndings = 2;
              // Four passes. The first and third take bar 1 and go straight back, the second takes
              // bar 2 and then this bar. No ending has the fourth pass's bit, so bars 1 to 3 are
              // all skipped and play goes from 0 to 4.
              h[3].repeatClose = 3; },
          { 0, 1, 0, 2, 3, 0, 1, 0, 4 } },
        { "an ending bar that no repeat sign follows plays", 2, [] (auto& h) { h[1].alternateEndings = 4; }, { 0, 1 } },
        { "a repeat inside a repeat plays again on each outer pass", 4, [] (auto& h) {
              h[0].repeatOpen = true;
              h[1].repeatOpen = true;
              h[2].repeatClose = 1;
              // Pairs with the opening at bar 0, because the inner repeat is already used up; the
              // inner count then starts afresh on the second outer pass.
              h[3].repeatClose = 1; },
          { 0, 1, 2, 1, 2, 3, 0, 1, 2, 1, 2, 3 } },
        { "a repeat with endings inside a repeat", 6, [] (auto& h) {
              h[0].repeatOpen = true;
              h[1].repeatOpen = true;
              h[2].alternateEndings = 1, h[2].repeatClose = 1;
              h[3].alternateEndings = 2;
              h[4].repeatClose = 1; },
          { 0, 1, 2, 1, 3, 4, 0, 1, 2, 1, 3, 4, 5 } },
        { "D.C. al Fine", 4, [] (auto& h) { h[1].directions = D::fine; h[3].directions = D::daCapoAlFine; },
          { 0, 1, 2, 3, 0, 1 } },
        { "D.C. plays a repeat once after the jump", 3, [] (auto& h) {
              h[0].repeatOpen = true;
              h[1].repeatClose = 1;
              // The jump is taken once: the second time bar 2 is reached, the song ends there.
              h[2].directions = D::daCapo; },
          { 0, 1, 0, 1, 2, 0, 1, 2 } },
        { "D.S. al Coda", 6, [] (auto& h) {
              h[1].directions = D::segno;
              // Passed over the first time. It takes effect only after the jump from bar 3 back to
              // bar 1, and then leads from bar 2 to bar 4.
              h[2].directions = D::daCoda;
              h[3].directions = D::daSegnoAlCoda;
              h[4].directions = D::coda; },
          { 0, 1, 2, 3, 1, 2, 4, 5 } },
        { "D.S. al Coda takes the last ending after the jump", 6, [] (auto& h) {
              h[0].directions = D::segno;
              h[0].repeatOpen = true;
              h[1].alternateEndings = 1, h[1].repeatClose = 1;
              // After the jump, bar 1 is skipped and this ending plays at once, which is how its
              // Da Coda is reached: 0, 2, 4.
              h[2].alternateEndings = 2;
              h[2].directions = D::daCoda;
              h[3].directions = D::daSegnoAlCoda;
              h[4].directions = D::coda; },
          { 0, 1, 0, 2, 3, 0, 2, 4, 5 } },
        { "D.S.S. al Double Coda", 5, [] (auto& h) {
              // One bar can hold several signs as bits: here both the place jumped to and the
              // exit, so after the jump bar 1 plays and goes straight to bar 3.
              h[1].directions = D::segnoSegno | D::daDoubleCoda;
              h[2].directions = D::daSegnoSegnoAlDoubleCoda;
              h[3].directions = D::doubleCoda; },
          { 0, 1, 2, 1, 3, 4 } },
        { "a jump without its sign is not taken", 3, [] (auto& h) { h[1].directions = D::daSegno; }, { 0, 1, 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto h = headers (c.bars);
        c.shape (h);
        EXPECT_EQ (TabTimeline::playOrder (h), c.order);
    }
}

TEST (TabTimeline, EndingsThatNeverMatchStillEnd)
{
    auto h = headers (3);
    h[0].repeatOpen = true;
    h[1].alternateEndings = 1 << 20;
    h[1].repeatClose = 100;
    const auto order = TabTimeline::playOrder (h);
    // The exact order is left open; what matters is that the walk stops within the limit and still
    // plays something.
    EXPECT_LE (order.size(), TabTimeline::maxOrderLength);
    EXPECT_FALSE (order.empty());
}

TEST (TabTimeline, BarsLastTheirTimeSignature)
{
    // Full, short (one quarter), without beats, in 3/4, overfull (six quarters), and a pickup bar before all.
    auto track = trackOf ({ { beatOf (4) }, { beatOf (1) }, { beatOf (4) }, {}, { beatOf (2) },
                            { beatOf (1), beatOf (2) } });
    // Makes the bar last only its beats, one quarter. Bar 2 holds the same single quarter without
    // the flag and lasts four.
    track.measures[0].header.anacrusis = true;
    track.measures[4].header.timeSignature.numerator = 3;
    const TabTimeline t (track, 120);

    const double lengths[] = { 1, 4, 4, 4, 3, 4 };
    for (int m = 0; m < 6; ++m)
        EXPECT_DOUBLE_EQ (t.barQuarters (m), lengths[m]) << "bar " << m;
    // At 120 BPM a quarter lasts half a second: bars 0 and 1 make 5 quarters, or 2.5 s, and all
    // six make 20, or 10 s. Entry 6 is one past the last.
    EXPECT_DOUBLE_EQ (t.entrySeconds (2), 2.5);
    EXPECT_DOUBLE_EQ (t.entrySeconds (6), 10.0) << "the song's end";
    EXPECT_DOUBLE_EQ (t.beatOffset (5, 1), 4.0) << "a beat past the bar's end sounds at its end";
    EXPECT_DOUBLE_EQ (t.beatQuarters (2, 0), 4.0) << "a short bar's beat lasts to the bar's end";
}

TEST (TabTimeline, BothVoicesKeepTheirOwnPlaces)
{
    // First voice: half, half. Second voice: quarter, dotted half. Merged beats: 0 both, 1 second, 2 first.
    auto both = beatOf (2, 0, 4);
    auto second = beatOf (2, 1);
    second.voices[1].duration.dotted = true;
    auto first = beatOf (2);
    // Each voice adds up its own durations: the second reaches its dotted half after 1 quarter,
    // the first its second half after 2.
    const TabTimeline t (trackOf ({ { both, second, first } }), 120);
    EXPECT_DOUBLE_EQ (t.beatOffset (0, 0), 0.0);
    EXPECT_DOUBLE_EQ (t.beatOffset (0, 1), 1.0);
    EXPECT_DOUBLE_EQ (t.beatOffset (0, 2), 2.0) << "the second voice does not move the first voice's beats";
    EXPECT_DOUBLE_EQ (t.barQuarters (0), 4.0);

    // A second voice longer than the bar leaves the bar its signature's length.
    const TabTimeline longer (trackOf ({ { beatOf (4, 0, 1), beatOf (2, 1) } }), 120);
    // The second voice runs for 4 + 2 = 6 quarters here, and its half note starts right at the
    // bar's end.
    EXPECT_DOUBLE_EQ (longer.barQuarters (0), 4.0);
    EXPECT_DOUBLE_EQ (longer.beatOffset (0, 1), 4.0);
}

TEST (TabTimeline, TempoChangesAtABarAndWithinABarFollowThePlayOrder)
{
    // Bar 0 at 120; bar 1 changes to 60 half-way; bar 2 goes on at 60; a repeat of bars 0 to 2 played twice.
    auto track = trackOf ({ { beatOf (1) }, { beatOf (1) }, { beatOf (1) }, { beatOf (1) } });
    // Each change is a place in the bar, as a fraction of its length, and a BPM: 0.5 in a 4/4 bar
    // is quarter 2.
    track.measures[0].header.tempoChanges = { { 0.0, 120 } };
    track.measures[1].header.tempoChanges = { { 0.5, 60 } };
    track.measures[0].header.repeatOpen = true;
    track.measures[2].header.repeatClose = 1;
    // The song's tempo of 100 must not show anywhere, as bar 0 sets its own. Nor does the header
    // tempo of 120 that trackOf gives bar 2 undo the change to 60.
    const TabTimeline t (track, 100);

    EXPECT_EQ (t.getOrder(), (std::vector<int> { 0, 1, 2, 0, 1, 2, 3 }));
    EXPECT_DOUBLE_EQ (t.entrySeconds (1), 2.0);
    EXPECT_DOUBLE_EQ (t.entrySeconds (2), 2.0 + 1.0 + 2.0);
    EXPECT_DOUBLE_EQ (t.entrySeconds (3), 9.0);
    // The first argument is an entry in the play order, not a bar: entry 3 is bar 0 again. The
    // second is in quarter notes from the bar's start.
    EXPECT_DOUBLE_EQ (t.tempoAt (3, 0.0), 120.0) << "the second pass starts at the tempo bar 0 sets";
    EXPECT_DOUBLE_EQ (t.tempoAt (4, 1.9), 120.0);
    EXPECT_DOUBLE_EQ (t.tempoAt (4, 2.0), 60.0);
    EXPECT_DOUBLE_EQ (t.tempoAt (6, 0.0), 60.0) << "a bar without a change goes on at the tempo before it";
    EXPECT_DOUBLE_EQ (t.secondsAt (1, 3.0), 2.0 + 1.0 + 1.0);
    // The second pass adds 2 + 3 + 4 s to the first 9, and bar 3 another 4 s at 60 BPM.
    EXPECT_DOUBLE_EQ (t.entrySeconds (t.getNumEntries()), 22.0);

    // A song whose first bar sets no tempo starts at the song's.
    const TabTimeline plain (trackOf ({ { beatOf (1) } }), 90);
    EXPECT_DOUBLE_EQ (plain.tempoAt (0, 0.0), 120.0) << "the bar's own tempo";
    auto untimed = trackOf ({ { beatOf (1) } });
    // Zero counts as unset, so the start tempo falls back from the bar's to the song's, and to 120
    // when that is zero too.
    untimed.measures[0].header.tempo = 0;
    EXPECT_DOUBLE_EQ (TabTimeline (untimed, 90).tempoAt (0, 0.0), 90.0);
    EXPECT_DOUBLE_EQ (TabTimeline (untimed, 0).tempoAt (0, 0.0), 120.0);
}

TEST (TabTimeline, SwungPairsPlaceTheirSecondBeatLate)
{
    auto a = beatOf (8), b = beatOf (8);
    a.tripletFeelPosition = 1;
    b.tripletFeelPosition = 2;
    const TabTimeline t (trackOf ({ { a, b } }), 120);
    // The first eighth lasts 0.5 * 3/2 = 0.75 quarters, which moves the second from 0.5 to 0.75.
    EXPECT_DOUBLE_EQ (t.beatOffset (0, 1), 0.75);
}
