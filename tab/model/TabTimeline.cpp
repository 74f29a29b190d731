/*
 * Turns a track's measures into a playing order and a clock along it. The constructor first
 * unrolls repeats, endings and jumps into a list of measure indices, then places the beats inside
 * their bars, and last walks the order to add up seconds and quarter notes while carrying the
 * tempo from bar to bar. The steps depend on one another in that order, since the tempo walk needs
 * both the order and the bar lengths. Bars are stored per measure, but tempo segments and start
 * times per entry, because a measure played twice can run at different tempi.
 */
#include "tab/model/TabTimeline.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace D = TabDirection;

/** The length a time signature gives a bar, in quarter notes; 0 for one no reader lets in. */
double signatureQuarters (const TabTimeSignature& s) noexcept
{
    // A 6/8 bar gives 6 * 4.0 / 8 = 3 quarters. The 0 for an unusable signature makes the
    // constructor fall back to what the beats fill.
    return s.numerator > 0 && s.denominator.value > 0 ? s.numerator * 4.0 / s.denominator.value : 0.0;
}

// Ticks count 960 to the quarter note. A negative length counts as 0, so a voice's running
// position cannot move backwards.
double voiceQuarters (const TabVoice& v) noexcept { return std::max (0, v.duration.ticks()) / 960.0; }

/** The highest ending number (from 1) of the group of ending bars that starts at `first`. */
int lastEndingOf (const std::vector<const TabMeasureHeader*>& h, int first) noexcept
{
    // The masks of the adjoining ending bars are joined: bars with masks 1 and 2 give 3, whose
    // highest set bit makes the last ending 2.
    int mask = 0;
    for (int k = first; k < (int) h.size() && h[(size_t) k]->alternateEndings != 0; ++k)
        mask |= h[(size_t) k]->alternateEndings;
    int last = 0;
    // Bits 0 to 30 stand for endings 1 to 31; the sign bit is left out, which matches the range
    // hasEnding accepts.
    for (int bit = 0; bit < 31; ++bit)
        if ((mask & (1 << bit)) != 0)
            last = bit + 1;
    return last;
}

bool hasEnding (const TabMeasureHeader& h, int pass) noexcept
{
    // The range test comes first because a shift by a negative count or by 32 and more is
    // undefined. Pass 2 tests bit 1.
    return pass >= 1 && pass <= 31 && (h.alternateEndings & (1 << (pass - 1))) != 0;
}
} // namespace

//==============================================================================
std::vector<int> TabTimeline::playOrder (const std::vector<TabMeasureHeader>& headers)
{
    // The pointers borrow the caller's headers and are used during this call alone; the result
    // holds plain indices.
    std::vector<const TabMeasureHeader*> pointers;
    pointers.reserve (headers.size());
    for (const auto& h : headers)
        pointers.push_back (&h);
    return playOrder (pointers);
}

std::vector<int> TabTimeline::playOrder (const std::vector<const TabMeasureHeader*>& h)
{
    const int n = (int) h.size();
    // The first bar that carries the sign wins when several do. A missing sign gives -1, which
    // later rules out the jumps that need it as a target.
    const auto firstWith = [&] (int sign)
    {
        for (int k = 0; k < n; ++k)
            if ((h[(size_t) k]->directions & sign) != 0)
                return k;
        return -1;
    };
    const int segno = firstWith (D::segno), segnoSegno = firstWith (D::segnoSegno);
    const int coda = firstWith (D::coda), doubleCoda = firstWith (D::doubleCoda);

    // Any value but nothing means a jump has been taken. From then on repeats play once and no
    // second D.C. or D.S. is followed; the al values also say which sign to look out for.
    enum class After { nothing, plain, alCoda, alDoubleCoda, alFine };
    struct Jump
    {
        int sign;
        int target;
        After after;
    };
    // In the order a bar holding several is read: D.C. before D.S. before D.S.S.
    const Jump jumps[] = {
        { D::daCapo, 0, After::plain }, { D::daCapoAlCoda, 0, After::alCoda },
        { D::daCapoAlDoubleCoda, 0, After::alDoubleCoda }, { D::daCapoAlFine, 0, After::alFine },
        { D::daSegno, segno, After::plain }, { D::daSegnoAlCoda, segno, After::alCoda },
        { D::daSegnoAlDoubleCoda, segno, After::alDoubleCoda }, { D::daSegnoAlFine, segno, After::alFine },
        { D::daSegnoSegno, segnoSegno, After::plain }, { D::daSegnoSegnoAlCoda, segnoSegno, After::alCoda },
        { D::daSegnoSegnoAlDoubleCoda, segnoSegno, After::alDoubleCoda },
        { D::daSegnoSegnoAlFine, segnoSegno, After::alFine },
    };

    struct Repeat
    {
        int start;
        int pass;   // from 1
    };
    // A stack of open repeats with the innermost at the back, so a repeat inside another starts
    // again at pass 1 when the outer one comes round.
    std::vector<Repeat> repeats;
    std::vector<int> out;
    After after = After::nothing;
    bool codaTaken = false, doubleCodaTaken = false;
    int afterLastRepeat = 0;   // where a repeat without a start sign goes back to
    bool returning = false;    // bar i is entered again for a repeat's next pass
    bool endingFound = false;  // bar i is the ending this pass was sent to

    const auto passNow = [&] { return repeats.empty() ? 1 : repeats.back().pass; };
    // Starts the next pass of the innermost repeat and returns the bar to go to. With no repeat
    // open, one is made that begins where the last finished repeat ended.
    const auto goBack = [&] () -> int
    {
        if (repeats.empty())
            repeats.push_back ({ afterLastRepeat, 1 });
        ++repeats.back().pass;
        returning = true;
        return repeats.back().start;
    };

    // Passing over ending bars plays nothing: the steps are bounded too, or a file of endings that never match
    // could go back without end.
    size_t steps = 0;
    // The body sets i itself on each path, so the header has no step. The order's length and the
    // step count both bound the loop.
    for (int i = 0; i >= 0 && i < n && out.size() < maxOrderLength && ++steps < 4 * maxOrderLength;)
    {
        const auto& bar = *h[(size_t) i];
        const bool jumped = after != After::nothing;
        // Without the returning test, going back to the opening bar would push a new repeat at
        // pass 1 each time and the repeat would never run out of passes.
        if (bar.repeatOpen && ! returning && ! jumped)
            repeats.push_back ({ i, 1 });
        returning = false;

        if (bar.alternateEndings != 0 && ! endingFound)
        {
            // After a jump the group's last ending is wanted, whatever pass was running before it.
            const int pass = jumped ? lastEndingOf (h, i) : passNow();
            if (! hasEnding (bar, pass))
            {
                // Another ending of the group may be this pass's. Else the repeat sign that closes the
                // endings (the first ahead before a new repeat starts) sends the song back while it has
                // passes left, or on past it; an ending bar that no repeat sign follows plays as any other.
                int k = i, found = -1;
                // The search stays within the adjoining ending bars. Take bar 0 opening a repeat,
                // bar 1 as ending 1 with repeatClose 1 and bar 2 as ending 2: on pass 2 bar 1 does
                // not match, bar 2 is found, and the order becomes 0, 1, 0, 2.
                for (; k < n && h[(size_t) k]->alternateEndings != 0 && found < 0; ++k)
                    if (hasEnding (*h[(size_t) k], pass))
                        found = k;
                int close = -1;
                // Runs only when no ending matched. The bar itself may open a repeat, but a later
                // opening sign stops the search, since a close beyond it belongs to that other
                // repeat.
                for (int j = i; found < 0 && close < 0 && j < n && (j == i || ! h[(size_t) j]->repeatOpen); ++j)
                    if (h[(size_t) j]->repeatClose > 0)
                        close = j;
                if (found >= 0)
                {
                    // Passing over the repeat sign of a repeat whose passes are done ends that repeat: an
                    // outer repeat's sign further on is the next.
                    for (int j = i; j < found && ! repeats.empty(); ++j)
                        if (h[(size_t) j]->repeatClose > 0 && pass > h[(size_t) j]->repeatClose)
                        {
                            repeats.pop_back();
                            afterLastRepeat = found;
                            break;
                        }
                    i = found;
                    returning = true;   // the ending bar is entered, not a new repeat opened there
                    endingFound = true;
                    continue;
                }
                if (close >= 0)
                {
                    if (! jumped && pass <= h[(size_t) close]->repeatClose)
                    {
                        i = goBack();
                        continue;
                    }
                    // With the passes used up, or after a jump, play goes on behind the closing
                    // bar, and a later close without a start sign returns no further than there.
                    if (! repeats.empty())
                        repeats.pop_back();
                    afterLastRepeat = close + 1;
                    i = close + 1;
                    continue;
                }
            }
        }

        endingFound = false;
        out.push_back (i);

        if (! jumped && bar.repeatClose > 0)
        {
            if (repeats.empty())
                repeats.push_back ({ afterLastRepeat, 1 });
            // repeatClose counts the returns, not the plays: with 2, passes 1 and 2 go back and
            // pass 3 goes on, so the bars sound three times.
            if (repeats.back().pass <= bar.repeatClose)
            {
                i = goBack();
                continue;
            }
            repeats.pop_back();
            afterLastRepeat = i + 1;
        }

        // Tested after the bar was added to the order, so the bar holding the Fine is still heard.
        if (after == After::alFine && (bar.directions & D::fine) != 0)
            break;
        if (after == After::alCoda && ! codaTaken && coda >= 0 && (bar.directions & D::daCoda) != 0)
        {
            // The flag lets this jump happen once; a Da Coda sign at or after the coda would
            // otherwise send the song back to it again. The mode stays set, so repeats past the
            // coda still play once.
            codaTaken = true;
            i = coda;
            continue;
        }
        if (after == After::alDoubleCoda && ! doubleCodaTaken && doubleCoda >= 0 && (bar.directions & D::daDoubleCoda) != 0)
        {
            doubleCodaTaken = true;
            i = doubleCoda;
            continue;
        }
        // Signs that merely mark a place start no jump, so bars with nothing else skip the table
        // search.
        if (! jumped && (bar.directions & ~(D::coda | D::doubleCoda | D::segno | D::segnoSegno | D::fine)) != 0)
        {
            const Jump* taken = nullptr;
            // The first table row that matches and has its target is taken; a D.S. in a song
            // without a segno is passed over and play goes on.
            for (const auto& j : jumps)
                if (taken == nullptr && (bar.directions & j.sign) != 0 && j.target >= 0)
                    taken = &j;
            if (taken != nullptr)
            {
                after = taken->after;
                // Repeats left open at the jump must not count for the bars played after it.
                repeats.clear();
                i = taken->target;
                continue;
            }
        }
        ++i;
    }
    return out;
}

//==============================================================================
TabTimeline::TabTimeline (const TabTrack& track, int fallbackTempo)
{
    const auto& measures = track.measures;
    std::vector<const TabMeasureHeader*> headers;
    headers.reserve (measures.size());
    for (const auto& m : measures)
        headers.push_back (&m.header);
    // The order holds indices into this track's own measures, which bars and the tempo loop below
    // share.
    order = playOrder (headers);

    bars.resize (measures.size());
    for (size_t m = 0; m < measures.size(); ++m)
    {
        const auto& beats = measures[m].beats;
        auto& bar = bars[m];
        bar.offsets.reserve (beats.size() + 1);
        // Each voice's beats follow one another by their durations; a beat where both start takes the first
        // voice's place.
        double first = 0.0, second = 0.0;
        std::vector<double> own (beats.size());
        for (size_t b = 0; b < beats.size(); ++b)
        {
            const auto& beat = beats[b];
            // A beat in which neither voice starts is treated as the first voice's, so it still
            // gets a place.
            const bool one = beat.voices.empty() || beat.voices[0].hasBeat;
            const bool two = beat.voices.size() > 1 && beat.voices[1].hasBeat;
            const double at = one || ! two ? first : second;
            if (one || ! two)
                first = at + (beat.voices.empty() ? 0.0 : voiceQuarters (beat.voices[0]));
            // Starting from the shared place also brings the second voice back in line with the
            // first. If both start at 0 with a half and a quarter note, first is 2.0 and second
            // 1.0, and a following beat of the second voice alone lands at 1.0.
            if (two)
                second = at + voiceQuarters (beat.voices[1]);
            own[b] = at;
        }
        const double filled = std::max (first, second);
        const double signature = signatureQuarters (measures[m].header.timeSignature);
        bar.length = measures[m].header.anacrusis || signature <= 0.0 ? filled : signature;
        for (size_t b = 0; b < beats.size(); ++b)
        {
            // A swung second beat at 0.5 that lasts 0.5 moves to 0.75. The shift uses a copy, so
            // the beats after it keep their places.
            double at = own[b];
            if (beats[b].tripletFeelPosition == 2 && ! beats[b].voices.empty())
                at += 0.5 * voiceQuarters (beats[b].voices[0]);
            bar.offsets.push_back (std::min (at, bar.length));
        }
        // This extra entry gives beatOffset the bar's end, and keeps the list from being empty for
        // a bar without beats.
        bar.offsets.push_back (bar.length);
    }

    // The tempo map along the play order.
    const double fallback = fallbackTempo >= 1 ? fallbackTempo : 120.0;
    double running = fallback;
    if (! measures.empty() && measures.front().header.tempo >= 1)
        running = measures.front().header.tempo;
    startSeconds.reserve (order.size() + 1);
    startQuarters.reserve (order.size() + 1);
    segments.reserve (order.size());
    double seconds = 0.0, quarters = 0.0;
    for (const int m : order)
    {
        const auto& header = measures[(size_t) m].header;
        const double length = bars[(size_t) m].length;
        // Starting with a segment at 0 means each entry has a tempo from its first instant,
        // carried over from the bar played before.
        std::vector<Segment> list { { 0.0, running } };
        for (const auto& change : header.tempoChanges)
        {
            if (change.tempo < 1)
                continue;
            // A change's position is a fraction of the bar: 0.5 in a bar of 4 quarters lies at
            // 2.0.
            const double from = juce::jlimit (0.0, length, change.position * length);
            // A change no later than the last segment replaces its tempo, so the starts stay
            // strictly ascending and no segment has zero length.
            if (from <= list.back().from)
                list.back().tempo = change.tempo;
            else
                list.push_back ({ from, (double) change.tempo });
        }
        running = list.back().tempo;

        startSeconds.push_back (seconds);
        startQuarters.push_back (quarters);
        segments.push_back (std::move (list));
        // The segments must be stored before this call, because secondsInto looks them up by
        // entry.
        seconds += secondsInto ((int) segments.size() - 1, length);
        quarters += length;
    }
    // The closing values make entrySeconds and entryQuarters answer for the song's end too.
    startSeconds.push_back (seconds);
    startQuarters.push_back (quarters);
}

int TabTimeline::measureAt (int entry) const noexcept
{
    return entry >= 0 && entry < (int) order.size() ? order[(size_t) entry] : -1;
}

int TabTimeline::entryOf (int measure, int near) const noexcept
{
    int best = -1;
    // The strict comparison keeps the earlier entry when two lie equally near.
    for (int e = 0; e < (int) order.size(); ++e)
        if (order[(size_t) e] == measure && (best < 0 || std::abs (e - near) < std::abs (best - near)))
            best = e;
    return best;
}

double TabTimeline::barQuarters (int measure) const noexcept
{
    return measure >= 0 && measure < (int) bars.size() ? bars[(size_t) measure].length : 0.0;
}

double TabTimeline::beatOffset (int measure, int beat) const noexcept
{
    if (measure < 0 || measure >= (int) bars.size())
        return 0.0;
    const auto& offsets = bars[(size_t) measure].offsets;
    // Beat numbers beyond the list clamp to the bar's end, negative ones to the first entry.
    return offsets[(size_t) juce::jlimit (0, (int) offsets.size() - 1, beat)];
}

double TabTimeline::entrySeconds (int entry) const noexcept
{
    return startSeconds.empty() ? 0.0 : startSeconds[(size_t) juce::jlimit (0, (int) startSeconds.size() - 1, entry)];
}

double TabTimeline::entryQuarters (int entry) const noexcept
{
    return startQuarters.empty() ? 0.0 : startQuarters[(size_t) juce::jlimit (0, (int) startQuarters.size() - 1, entry)];
}

const std::vector<TabTimeline::Segment>& TabTimeline::segmentsOf (int entry) const noexcept
{
    // Entries outside the order get a steady 120, so callers can rely on at least one segment.
    static const std::vector<Segment> none { { 0.0, 120.0 } };
    return entry >= 0 && entry < (int) segments.size() ? segments[(size_t) entry] : none;
}

// Adds up the stretches between tempo changes. With 120 from 0 and 60 from 2.0, four quarters take
// 2 * 0.5 + 2 * 1.0 = 3 seconds. A position past the bar's end runs on at the last tempo.
double TabTimeline::secondsInto (int entry, double quarters) const noexcept
{
    const auto& list = segmentsOf (entry);
    double seconds = 0.0;
    for (size_t s = 0; s < list.size(); ++s)
    {
        const double from = list[s].from;
        if (quarters <= from)
            break;
        const double to = s + 1 < list.size() ? std::min (quarters, list[s + 1].from) : quarters;
        seconds += (to - from) * 60.0 / list[s].tempo;
    }
    return seconds;
}

double TabTimeline::tempoAt (int entry, double quarters) const noexcept
{
    const auto& list = segmentsOf (entry);
    double tempo = list.front().tempo;
    // A change exactly at the asked position already counts; a position before the bar's start
    // gets the first tempo.
    for (const auto& s : list)
        if (s.from <= quarters)
            tempo = s.tempo;
    return tempo;
}
