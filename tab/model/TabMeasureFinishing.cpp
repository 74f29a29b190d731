/*
 * Derives beat summaries, layout widths, beams, tuplet runs and swing marks from the first voice
 * of each beat. Note flags are folded into their beat first, because addBeatEffectWidth reads only
 * those summaries. Separately, finishMeasure takes a whole bar: it finds the tuplet runs, then
 * tries growing time spans and usually passes a group that fills a span exactly to linkBeams. The
 * passes share the beats' beamIn and beamOut flags, so a wider span only joins what narrower ones
 * left unlinked.
 */
#include "tab/model/TabMeasureFinishing.h"

namespace
{
// Dots and tuplets count here; a beat without voices has length 0.
int lengthOf (const TabBeat& beat) noexcept
{
    return beat.voices.empty() ? 0 : beat.voices[0].duration.ticks();
}

// The written length, with dots but without the tuplet ratio: a triplet eighth gives 480 here and
// 320 in lengthOf.
int baseLengthOf (const TabBeat& beat) noexcept
{
    if (beat.voices.empty())
        return 0;
    auto plain = beat.voices[0].duration;
    plain.tupletEnters = plain.tupletTimes = 1;
    return plain.ticks();
}

bool hasNotes (const TabBeat& beat) noexcept
{
    return ! beat.voices.empty() && ! beat.voices[0].notes.empty();
}

const TabDuration& durationOf (const TabBeat& beat) noexcept
{
    // Static, so the returned reference stays valid. Its default ratio of 1 makes a beat without
    // voices end a tuplet run.
    static const TabDuration none;
    return beat.voices.empty() ? none : beat.voices[0].duration;
}

int unitOf (const TabMeasure& measure) noexcept
{
    return measure.header.timeSignature.denominator.ticks();
}
} // namespace

void summariseNoteIntoBeat (const TabNote& note, TabBeat& beat) noexcept
{
    const auto& e = note.effect;
    if (e.tremoloPicking)
    {
        beat.hasTremoloPicking = true;
        beat.tremoloPickingDuration = e.tremoloPickingDuration;
    }
    if (e.palmMute)
        beat.hasPalmMute = true;
    if (e.harmonic)
    {
        beat.hasHarmonic = true;
        beat.harmonicType = e.harmonicType;
    }
    if (e.staccato)
        beat.hasStaccato = true;
    if (note.tied)
        beat.hasTiedNote = true;
    if (e.vibrato)
        beat.hasVibrato = true;
    if (e.slide)
    {
        beat.hasSlide = true;
        beat.slideType = e.slideType;
    }
    if (e.hammer)
        beat.hasHammer = true;
    if (e.bend)
        beat.hasBend = true;
    if (e.ghostNote)
        beat.hasGhostNote = true;
    if (e.deadNote)
    {
        beat.hasDeadNote = true;
        beat.deadNoteVelocity = note.velocity;
    }
    if (e.trill)
        beat.hasTrill = true;
    // Both accent strengths share one flag; the beat does not keep which it was.
    if (e.accentuated || e.heavyAccentuated)
        beat.hasAccent = true;
}

int beatLayoutWidth (int lengthTicks) noexcept
{
    static constexpr struct { int above, width; } rows[] = {
        { 2880, 25 }, { 1960, 24 }, { 1440, 23 }, { 960, 22 }, { 720, 21 }, { 480, 20 },
        { 360, 19 },  { 240, 18 },  { 180, 17 },  { 120, 16 }, { 90, 15 },  { 60, 14 },
    };
    // The comparison is strict, so an exact note value falls to the next row: a quarter (960) is
    // not above 960 and gets 21, an eighth (480) gets 19.
    for (const auto& r : rows)
        if (lengthTicks > r.above)
            return r.width;
    return 13;
}

// The marks add up: a beat with a bend and a ghost note grows layoutX by 9. The beat's summary
// flags must be set before this is called.
void addBeatEffectWidth (const TabBeat& beat, int& layoutX) noexcept
{
    if (beat.hasBend)
        layoutX += 6;
    if (beat.hasGhostNote)
        layoutX += 3;
    if (beat.hasTrill)
        layoutX += 10;
}

// Builds a chain, each linked beat becoming the start of the next link. A beat takes at most one
// link in and one out, so overlapping calls add no duplicates. Rests and long beats inside the
// range are stepped over, not treated as breaks.
void linkBeams (TabMeasure& measure, int firstBeat, int lastBeat)
{
    auto& beats = measure.beats;
    const int n = (int) beats.size();
    lastBeat = juce::jmin (lastBeat, n - 1);

    for (int i = juce::jmax (0, firstBeat); i <= lastBeat - 1;)
    {
        auto& from = beats[(size_t) i];
        if (! (hasNotes (from) && ! from.beamOut && lengthOf (from) < 960))
        {
            ++i;
            continue;
        }

        int k = -1;
        for (int j = i + 1; j <= lastBeat; ++j)
        {
            const auto& to = beats[(size_t) j];
            if (hasNotes (to) && ! to.beamIn && lengthOf (to) < 960)
            {
                k = j;
                break;
            }
        }
        // Later beats would search only a part of the same range, so none of them could find a
        // partner either.
        if (k < 0)
            return;

        auto& to = beats[(size_t) k];
        from.beamOut = true;
        to.beamIn = true;
        const int link = (int) measure.beamLinks.size();
        measure.beamLinks.push_back ({ i, k });
        // A beat in the middle of a chain keeps the index of its first link; the second one does
        // not replace it.
        if (from.beamLink == -1)
            from.beamLink = link;
        if (to.beamLink == -1)
            to.beamLink = link;
        i = k;
    }
}

// Relies on beat starts and the header's start being final. Four sixteenths at span 480 give links
// 0-1 and 2-3; at span 960 only 1-2 is still free, and it closes the chain.
void groupBeatsBySpan (TabMeasure& measure, int span)
{
    if (span <= 0)
        return;

    auto& beats = measure.beats;
    const int n = (int) beats.size();
    const int measureStart = measure.header.start;
    const int feel = measure.header.tripletFeel;

    for (int i = 0; i < n - 1;)
    {
        if ((beats[(size_t) i].start - measureStart) % span != 0)
        {
            ++i;
            continue;
        }

        long long sum = lengthOf (beats[(size_t) i]);
        int k = i;
        // Adds whole beats until the span is reached or passed. An eighth and a quarter make 1440,
        // which overshoots 960 and forms no group.
        while (sum < span && k + 1 < n)
            sum += lengthOf (beats[(size_t) ++k]);

        // A single beat that fills the span has nothing to link to. The search moves on by one
        // beat, since a later one may still start on a multiple.
        if (sum != span || k == i)
        {
            ++i;
            continue;
        }

        auto& first = beats[(size_t) i];
        auto& last = beats[(size_t) k];
        // Only a pair of equal halves swings: two eighths in a quarter for feel 1, two sixteenths
        // in an eighth for feel 2. TabBeat::quarterNotes turns the marks into 0.75 and 0.25 for
        // eighths, so the pair still lasts one quarter.
        const bool swungEighths = feel == 1 && span == 960 && lengthOf (first) == 480 && lengthOf (last) == 480;
        const bool swungSixteenths = feel == 2 && span == 480 && lengthOf (first) == 240 && lengthOf (last) == 240;
        if (swungEighths || swungSixteenths)
        {
            first.tripletFeelPosition = 1;
            last.tripletFeelPosition = 2;
        }

        // Eighth-note metres are not beamed by quarter notes.
        if (! (span == 960 && unitOf (measure) == 480))
            linkBeams (measure, i, k);
        i = k + 1;
    }
}

namespace
{
// Tuplets go first, measured by their written lengths; the sounding lengths follow. For three
// triplet eighths, the 960 pass links 0-1 (480 + 480), and the later span pass (3 * 320 = 960)
// adds 1-2.
void finishFirstVoice (TabMeasure& measure)
{
    auto& beats = measure.beats;
    const int n = (int) beats.size();

    // Tuplet runs, each beamed by the plain spans its base lengths fill.
    for (int i = 0; i < n - 1;)
    {
        const auto& d = durationOf (beats[(size_t) i]);
        if (d.tupletEnters == 1)
        {
            ++i;
            continue;
        }

        // The run extends while the ratio stays the same, so two neighbouring triplets become one
        // run.
        int e = i;
        while (e + 1 < n && durationOf (beats[(size_t) e + 1]).tupletEnters == d.tupletEnters
               && durationOf (beats[(size_t) e + 1]).tupletTimes == d.tupletTimes)
            ++e;

        for (const int g : { 120, 240, 480, 960 })
        {
            // Written ticks from the start of the run, not of the bar; a group may begin only
            // where this is a multiple of g.
            long long before = 0;
            int h = i;
            while (h <= e - 1)
            {
                if (before % g == 0)
                {
                    // Starts with two beats, so one beat alone never counts as a group.
                    long long sum = baseLengthOf (beats[(size_t) h]) + baseLengthOf (beats[(size_t) h + 1]);
                    int u = h + 1;
                    while (sum < g && u < e)
                        sum += baseLengthOf (beats[(size_t) ++u]);
                    if (sum == g)
                    {
                        linkBeams (measure, h, u);
                        for (int b = h; b <= u; ++b)
                            before += baseLengthOf (beats[(size_t) b]);
                        h = u + 1;
                        continue;
                    }
                }
                before += baseLengthOf (beats[(size_t) h]);
                ++h;
            }
        }

        measure.tupletRuns.push_back ({ i, e });
        i = e + 1;
    }

    // The spans of the time signature's unit.
    const int unit = unitOf (measure);
    // The spans double from 120 up to the unit: 120, 240, 480 and 960 for a quarter, ending at 480
    // for an eighth.
    const int c = unit / 60;
    if (c >= 2)
        for (int span = 120, multiplier = 2; multiplier <= c; span *= 2, multiplier *= 2)
            groupBeatsBySpan (measure, span);

    // Compound metres group by dotted quarters.
    const auto& signature = measure.header.timeSignature;
    if (signature.denominator.value == 8 && (signature.numerator == 6 || signature.numerator == 12))
    {
        // Six eighths in 6/8 become two chains of three, because each three fill 1440.
        groupBeatsBySpan (measure, 1440);
        // With an eighth as the unit, span 960 adds no beams; this pass only marks the swung
        // pairs.
        if (measure.header.tripletFeel == 1)
            groupBeatsBySpan (measure, 960);
    }
}
} // namespace

// Call once per measure: tuplet runs are appended without clearing earlier ones.
void finishMeasure (TabMeasure& measure)
{
    // A beat that only the second voice starts still carries a first-voice duration, which would
    // be added into the span sums if it stayed in the list.
    std::vector<size_t> own;   // the beats the first voice starts, by index in the bar
    for (size_t b = 0; b < measure.beats.size(); ++b)
        if (measure.beats[b].voices.empty() || measure.beats[b].voices[0].hasBeat)
            own.push_back (b);
    if (own.size() == measure.beats.size())
    {
        finishFirstVoice (measure);
        return;
    }

    // Beats only the second voice starts take no part: the first voice's beats are finished on their own and
    // what that gives them goes back to their places in the bar.
    TabMeasure first;
    first.header = measure.header;
    for (const auto b : own)
        first.beats.push_back (measure.beats[b]);
    finishFirstVoice (first);
    for (size_t i = 0; i < own.size(); ++i)
    {
        auto& beat = measure.beats[own[i]];
        const auto& done = first.beats[i];
        beat.beamIn = done.beamIn;
        beat.beamOut = done.beamOut;
        // Link indices in the copy count from 0, so they are shifted by the links the measure
        // already holds. This must happen before the copy's links are appended below.
        beat.beamLink = done.beamLink >= 0 ? done.beamLink + (int) measure.beamLinks.size() : -1;
        beat.tripletFeelPosition = done.tripletFeelPosition;
    }
    // With own = { 0, 2, 3 }, a link 0-1 in the copy becomes 0-2 in the bar.
    const auto place = [&own] (int i) { return i >= 0 && i < (int) own.size() ? (int) own[(size_t) i] : i; };
    for (const auto& link : first.beamLinks)
        measure.beamLinks.push_back ({ place (link.fromBeat), place (link.toBeat) });
    for (const auto& run : first.tupletRuns)
        measure.tupletRuns.push_back ({ place (run.firstBeat), place (run.lastBeat) });
}

// Resets first, because summariseNoteIntoBeat never clears a flag and one from a removed note
// would otherwise stay. Defaults come from a new TabBeat, so slideType returns to 6 (none), not 0.
void summariseBeat (TabBeat& beat) noexcept
{
    const TabBeat fresh;
    beat.hasTiedNote = fresh.hasTiedNote;
    beat.hasPalmMute = fresh.hasPalmMute;
    beat.hasHarmonic = fresh.hasHarmonic;
    beat.harmonicType = fresh.harmonicType;
    beat.hasStaccato = fresh.hasStaccato;
    beat.hasVibrato = fresh.hasVibrato;
    beat.hasTremoloPicking = fresh.hasTremoloPicking;
    beat.tremoloPickingDuration = fresh.tremoloPickingDuration;
    beat.hasSlide = fresh.hasSlide;
    beat.slideType = fresh.slideType;
    beat.hasHammer = fresh.hasHammer;
    beat.hasBend = fresh.hasBend;
    beat.hasGhostNote = fresh.hasGhostNote;
    beat.hasDeadNote = fresh.hasDeadNote;
    beat.deadNoteVelocity = fresh.deadNoteVelocity;
    beat.hasTrill = fresh.hasTrill;
    beat.hasAccent = fresh.hasAccent;
    if (! beat.voices.empty())
        for (const auto& n : beat.voices[0].notes)
            summariseNoteIntoBeat (n, beat);
}
