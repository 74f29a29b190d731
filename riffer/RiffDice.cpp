/*
 * Plans a random one-measure line and writes it into the riff. Planning settles the grid, note
 * count and hand position, then draws a pitch, a free step and a velocity for each note and looks
 * for a string that can play it. Lengths are drawn only when all starts are known, and steps
 * become ticks last. Each draw advances the one generator passed in, so the order of draws is part
 * of the result: adding, dropping or moving one changes what a given seed produces. Applying a
 * roll draws nothing and only edits the riff.
 */
#include "riffer/RiffDice.h"

#include "riffer/KQRiffer.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace
{
constexpr int kStyles = 5;
constexpr int kClasses = 11;
using RhythmRow = std::array<int, kRiffDiceMaxSteps>;

// Step weights per metre class; "Default", "Funk" and "Metal" share the first set.
constexpr RhythmRow kStraightRhythms[kClasses] = {
    { 32, 4, 12, 8, 20, 1, 24, 4 },
    { 32, 1, 8, 4, 24, 4, 1, 8, 16, 1, 4, 1 },
    { 32, 4, 1, 8, 1, 8, 16, 1, 4, 16, 16, 1, 1, 16, 8, 4 },
    { 32, 8, 4, 1, 8, 1, 1, 8, 6, 8, 16, 1 },
    { 32, 1, 16, 4, 8, 1, 1, 1, 8, 16, 1, 6 },
    { 32, 12, 8, 16, 4, 16, 16, 1, 8 },
    { 32, 1, 4, 8, 24, 16, 16, 4, 20, 8, 1, 10, 32, 1, 4, 1, 26, 16, 4, 8 },
    { 32, 1, 16, 4, 24, 1, 16, 1, 24, 1, 12, 4, 24, 16, 8, 4, 16, 4, 16, 8, 1, 8, 16, 1 },
    { 32, 24, 16, 1, 4, 24, 16, 1, 4, 24, 16, 4, 4, 24, 16, 4, 26, 1, 16, 4, 32, 1, 12, 8, 32, 24, 1, 8 },
    { 32, 1, 1, 8, 1, 1, 4, 8, 8, 16, 24, 4, 1, 1, 16, 1, 32, 16, 1, 8, 8, 1, 4, 16, 32, 4, 8, 1, 1, 24, 8, 16 },
    { 32, 1, 16, 24, 16, 4, 24, 1, 8, 24, 8, 10, 32, 1, 16, 8, 16, 4, 24, 1, 16, 24, 1, 4 },
};

// A weight of 0 means that no note can start on that step. Entries missing at the end of a row are
// zero too, so a short row limits the starts to the steps it lists.
constexpr RhythmRow kBluesRhythms[kClasses] = {
    { 32, 0, 0, 4, 16, 0, 0, 8 },
    { 32, 0, 1, 0, 16, 1, 16, 0, 1, 0, 16, 1 },
    { 32, 0, 0, 4, 16, 0, 1, 8, 32, 0, 0, 4, 16, 0, 0, 8 },
    { 32, 0, 1, 0, 16, 1, 16, 0, 1, 0, 16, 1 },
    { 32, 0, 4, 16, 0, 8, 16, 0, 4, 16, 0, 4 },
    { 32, 0, 2, 8, 0, 4, 8, 0, 1 },
    { 32, 0, 1, 0, 16, 1, 16, 0, 1, 0, 16, 1, 8, 1, 1, 4 },
    { 32, 0, 1, 1, 16, 0, 16, 0, 1, 1, 20, 0, 16, 0, 1, 0, 16, 1, 16, 0, 1, 0, 4 },
    { 32, 0, 0, 4, 16, 0, 1, 8, 32, 0, 0, 4, 16, 0, 0, 8, 8, 0, 1, 0, 16, 1, 16, 0, 1, 0, 16, 1 },
    { 32, 0, 1, 0, 16, 1, 16, 0, 1, 0, 16, 1, 32, 0, 0, 4, 16, 0, 0, 8, 32, 0, 1, 0, 16, 1, 16, 0, 1, 0, 16, 1 },
    { 32, 0, 4, 16, 1, 1, 16, 1, 4, 16, 0, 4, 32, 0, 4, 16, 1, 8, 16, 0, 4, 16, 1, 4 },
};

constexpr RhythmRow kPopRhythms[kClasses] = {
    { 32, 2, 8, 3, 8, 2, 16, 2 },
    { 32, 2, 8, 2, 16, 2, 2, 6, 20, 2, 2, 8 },
    { 32, 2, 8, 3, 8, 2, 24, 2, 16, 2, 2, 5, 16, 2, 8, 2 },
    { 32, 2, 8, 2, 16, 2, 2, 6, 20, 2, 2, 8 },
    { 32, 5, 10, 24, 5, 10, 24, 5, 10, 24, 5, 10 },
    { 32, 5, 8, 24, 2, 5, 24, 5, 10 },
    { 32, 2, 8, 2, 24, 2, 5, 2, 24, 2, 8, 2, 16, 2, 5, 2, 16, 2, 5, 2 },
    { 32, 2, 5, 2, 24, 2, 5, 2, 24, 2, 5, 2, 24, 2, 5, 2, 24, 2, 5, 2, 24, 2, 5, 8 },
    { 32, 2, 5, 2, 24, 2, 5, 2, 24, 2, 5, 2, 24, 2, 5, 2, 24, 2, 5, 2, 24, 2, 5, 2, 24, 2, 5, 8 },
    { 32, 4, 4, 4, 2, 2, 16, 2, 10, 2, 2, 2, 5, 2, 5, 5, 24, 2, 5, 2, 5, 2, 16, 2, 10, 2, 5, 2, 6, 2, 5, 2 },
    { 32, 5, 10, 24, 5, 10, 24, 5, 10, 24, 5, 10, 24, 5, 10, 24, 5, 10, 24, 5, 10, 24, 5, 10 },
};

// Interval weights from -5 to +19 semitones around the root.
constexpr int kIntervalCount = 25;
// Entry i stands for i - 5 semitones from the root: entry 5 is the root itself, entry 12 lies 7
// semitones above it and entry 17 an octave above. The rows follow the style numbers.
constexpr int kIntervals[kStyles][kIntervalCount] = {
    { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },
    { 16, 0, 0, 0, 0, 32, 0, 0, 8, 8, 2, 1, 24, 1, 4, 16, 0, 8, 0, 0, 0, 4, 0, 0, 0 },
    { 16, 1, 4, 16, 8, 64, 16, 32, 2, 8, 8, 1, 1, 2, 4, 6, 4, 4, 1, 4, 1, 4, 2, 1, 4 },
    { 16, 1, 4, 16, 8, 64, 16, 32, 2, 8, 8, 1, 1, 2, 4, 6, 4, 4, 1, 4, 1, 4, 2, 1, 4 },
    { 30, 1, 3, 3, 3, 64, 2, 2, 10, 10, 1, 0, 25, 1, 3, 5, 5, 15, 2, 2, 1, 1, 1, 0, 1 },
};

// Entry i stands for i + 1 notes, so six notes are the likeliest count, with 64 of a total weight
// of 168.
constexpr int kCountWeights[16] = { 1, 1, 4, 4, 16, 64, 32, 16, 8, 8, 4, 4, 2, 2, 1, 1 };
// Weights for 0 to 3 steps added to the one-step length of a note on the first step.
constexpr int kFirstExtraWeights[4] = { 1, 8, 8, 4 };

// A draw that keeps missing is cut short; the callers make sure a hit exists, so this only guards the loop.
constexpr int kMaxRedraws = 100000;

const RhythmRow& rhythmRow (int style, int metreClass) noexcept
{
    const int c = juce::jlimit (0, kClasses - 1, metreClass);
    if (style == 1)
        return kBluesRhythms[c];
    if (style == 4)
        return kPopRhythms[c];
    return kStraightRhythms[c];
}

// The remainder of a negative number is negative in C++, so 12 is added before the second one: -3
// gives 9.
int mod12 (int v) noexcept { return ((v % 12) + 12) % 12; }
} // namespace

//==============================================================================
RiffDiceRandom::RiffDiceRandom (std::uint32_t seed) noexcept
{
    if (seed != 0)
    {
        // Spread the seed over the three words so that nearby seeds start far apart.
        x ^= seed * 0x9e3779b9u;
        y ^= (seed << 13) | (seed >> 19);
        z ^= seed * 0x85ebca6bu;
        // An all-zero state would make the generator return 0 for ever, so one word is set again.
        if ((x | y | z) == 0)
            z = 521288629u;
        // Discards eight numbers so that the seed bits have spread through all three words before
        // the first real draw.
        for (int i = 0; i < 8; ++i)
            next();
    }
}

RiffDiceRandom RiffDiceRandom::fromClock() noexcept
{
    const auto ticks = (std::uint64_t) juce::Time::getHighResolutionTicks();
    const auto ms = (std::uint64_t) juce::Time::currentTimeMillis();
    const auto mixed = (std::uint32_t) (ticks ^ (ticks >> 32) ^ (ms * 2654435761u) ^ (ms >> 32));
    // A seed of 0 would select the fixed start values and repeat the same rolls, so 1 stands in
    // for it.
    return RiffDiceRandom (mixed == 0 ? 1u : mixed);
}

// One xorshift step: the oldest word is scrambled and combined with the other two, the words move
// along by one, and the new z is the result.
std::uint32_t RiffDiceRandom::next() noexcept
{
    auto t = x;
    t ^= t << 16;
    t ^= t >> 5;
    t ^= t << 1;
    x = y;
    y = z;
    z = t ^ x ^ y;
    return z;
}

int RiffDiceRandom::pickWeighted (int end, const int* weights, int start) noexcept
{
    // Drawn before the total is checked, so a call uses up exactly one number even when no weight
    // is positive.
    const auto r = next();
    long long total = 0;
    for (int i = start; i < end; ++i)
        total += std::max (0, weights[i]);
    if (total <= 0)
        return 0;
    // With weights 1, 8, 8, 4 the total is 21. A pick of 9 passes the running sums 1 and 9 and
    // stops at 17, giving offset 2. The strict comparison below keeps entries of weight 0 from
    // being chosen.
    const auto pick = (long long) (r % (std::uint32_t) total);
    long long running = 0;
    for (int i = start; i < end; ++i)
    {
        running += std::max (0, weights[i]);
        if (running > pick)
            return i - start;
    }
    return 0;
}

//==============================================================================
int riffDiceMetreClass (int numerator, int denominator, bool triplet) noexcept
{
    // Each class has its own row length: 3/4 has 12 weights on the straight grid and 9 on the
    // triplet one. The triplet flag matters only for 3, 4 and 8; other numerators use one row for
    // both grids.
    switch (numerator)
    {
        case 2: return 0;
        case 3: return triplet ? 5 : 1;
        case 4: return triplet ? 4 : 2;
        case 5: return 6;
        case 6: return denominator == 8 ? 3 : 7;
        case 7: return 8;
        case 8: return triplet ? 10 : 9;
        default: return 2;
    }
}

RiffDiceRoll planRiffDice (const KQRiffer& riffer, const RiffDiceChoice& choice, int cursorTick, RiffDiceRandom& random)
{
    RiffDiceRoll roll;
    const int numerator = riffer.getNumerator();
    const int denominator = riffer.getDenominator();
    const int ticksPerMeasure = riffer.getTicksPerMeasure();
    const bool triplet = riffer.isQuantizeTriplet();
    // The style indexes the interval table directly, so an unknown one must be replaced here.
    const int style = choice.style >= 0 && choice.style < kStyles ? choice.style : 0;

    // The tables hold 32 steps: a longer measure keeps its grid and is filled in its first 32 steps.
    const int steps = numerator * (triplet ? 3 : 4);
    const int usable = std::min (steps, kRiffDiceMaxSteps);
    roll.steps = steps;
    roll.usableSteps = usable;
    // The numerator and the measure length must be positive, as both end up as divisors.
    roll.stepTicks = ticksPerMeasure / steps;
    roll.measure = juce::jlimit (0, kRiffMaxMeasures - 1, std::max (0, cursorTick) / ticksPerMeasure);
    const int measureStart = roll.measure * ticksPerMeasure;

    int count = 0;
    // A fixed choice is a share of the measure in sixteenths, not a plain count: 8 on a 12-step
    // grid gives 8 / 16 * 12 = 6 notes. Small choices can round down to 0, which the next line
    // raises to 1.
    if (choice.noteCountId == 17)
        count = random.pickWeighted (16, kCountWeights, 0) + 1;
    else
        count = (int) ((float) juce::jlimit (1, 16, choice.noteCountId) * 0.0625f * (float) usable);
    count = std::max (count, 1);

    const int metreClass = riffDiceMetreClass (numerator, denominator, triplet);
    const auto& row = rhythmRow (style, metreClass);
    // In 6/8 the starts are doubled: they are drawn from the first half of the measure so they stay inside it
    // on a triplet grid too (18 steps).
    const bool doubled = metreClass == 3;
    // A 6/8 measure on the straight grid has 24 steps while its row holds 12 weights, so the
    // starts are drawn from steps 0 to 11 and later doubled to 0 to 22.
    const int drawSteps = doubled ? usable / 2 : usable;
    int available = 0;
    for (int i = 0; i < drawSteps; ++i)
        if (row[(size_t) i] > 0)
            ++available;

    // The hand position: the root on the lowest string at or above its fret, or on the second string with
    // room for five semitones below it when the lowest string would need a fret below the root's.
    const int open0 = riffer.getOpenStringNote (0), open1 = riffer.getOpenStringNote (1);
    const int root = mod12 (choice.root);
    int anchor = 0, depth = 0, base = 0;
    // With the two lowest strings at MIDI 28 and 33, root C (0) is below 4, so anchor = 3, depth =
    // 5 and base = 31, with the root at base + depth = 36. Root G (7) gives anchor = 3, depth = 0
    // and base = 31, which is the root itself.
    if (root < mod12 (open0))
    {
        anchor = mod12 (root - mod12 (open1));
        depth = 5;
        base = open1 + anchor - 5;
    }
    else
    {
        anchor = root - mod12 (open0);
        base = open0 + anchor;
    }

    const auto& flags = riffer.generatorScale.getFlags();
    const int* intervals = kIntervals[style];
    // Checks the same pitches that the draw below can produce. If none is in the scale, redrawing
    // could not succeed, so the later notes stay on the root.
    bool anyPitchInScale = false;
    for (int i = 5 - depth; i < kIntervalCount; ++i)
        anyPitchInScale |= intervals[i] > 0 && flags[(size_t) mod12 (base + i - (5 - depth))] != 0;

    std::array<bool, kRiffDiceMaxSteps> taken {};
    const int spread = std::max (0, choice.velocitySpread);
    const int baseVelocity = riffer.getDefaultInsertVelocity();

    // Each pass takes at most one step, so stopping at the number of weighted steps guarantees a
    // free one for the step draw.
    for (int pass = 0; pass < count && pass < available; ++pass)
    {
        // The first pass keeps these values: the root on step 0, without a scale check or a draw.
        int pitch = base + depth, step = 0;
        if (pass > 0)
        {
            if (anyPitchInScale)
                for (int tries = 0; tries < kMaxRedraws; ++tries)
                {
                    // The pick is an offset from entry 5 - depth, so offset 0 is base, the lowest
                    // pitch of the hand position.
                    const int drawn = base + random.pickWeighted (kIntervalCount, intervals, 5 - depth);
                    if (flags[(size_t) mod12 (drawn)] != 0)
                    {
                        pitch = drawn;
                        break;
                    }
                }
            for (int tries = 0; tries < kMaxRedraws; ++tries)
            {
                step = random.pickWeighted (drawSteps, row.data(), 0);
                if (! taken[(size_t) step])
                    break;
            }
            if (taken[(size_t) step])
                continue;
        }

        const auto x = random.next();
        // A spread of 10 around 100 gives 90 to 110. The lower limit is 1 because a MIDI note-on
        // with velocity 0 acts as a note-off.
        const int velocity = juce::jlimit (1, 127, (int) (x % (std::uint32_t) (2 * spread + 1)) + baseVelocity - spread);

        // Tries string 3 first and takes the first one whose fret is allowed and not below the
        // anchor. With strings at 28, 33, 38 and 43 and anchor 3, pitch 36 fails on strings 3 and
        // 2 and lands on string 1, fret 3. If no string fits, the pass adds no note and its step
        // stays free.
        for (int s = 3; s >= 0; --s)
        {
            const int open = riffer.getOpenStringNote (s);
            const int fret = pitch - open;
            if (pitch < open + anchor || ! riffer.isFretAllowed (s, fret, false))
                continue;
            RiffDiceNote note;
            note.string = s;
            note.fret = fret;
            note.velocity = velocity;
            note.startStep = step;
            note.endStep = step + 1;
            roll.notes.push_back (note);
            taken[(size_t) step] = true;
            break;
        }
    }

    // Needs the complete set of taken steps, so it cannot be joined with the loop above.
    for (auto& note : roll.notes)
    {
        const int u = note.startStep;
        int gap = 1;
        while (u + gap < usable && ! taken[(size_t) (u + gap)])
            ++gap;
        int e = u + 1;
        // Ends at the next start at the latest: a note on step 4 with the next one on 8 has a gap
        // of 4 and ends between 5 and 8.
        if (u != 0)
            e += (int) (random.next() % (std::uint32_t) gap);
        else
        {
            e += random.pickWeighted (std::min (gap, 4), kFirstExtraWeights, 0);
            // A first note that has reached length 3 may grow further when there is room: with a
            // gap of 8 it gains 0 to 4 steps and ends between 3 and 7.
            if (e == 3 && gap > 4)
                e += (int) (random.next() % (std::uint32_t) (gap - 3));
        }
        note.endStep = e;
    }

    for (auto& note : roll.notes)
    {
        if (doubled)
        {
            note.startStep *= 2;
            // The gap was measured up to the full measure while the starts lie in its first half,
            // so a doubled end can pass the bar line: 13 becomes 26 and is cut to 24.
            note.endStep = std::min (note.endStep * 2, usable);
        }
        note.begin = measureStart + roll.stepTicks * note.startStep;
        note.end = measureStart + roll.stepTicks * note.endStep;
    }
    return roll;
}

void applyRiffDice (KQRiffer& riffer, const RiffDiceRoll& roll)
{
    auto& edits = riffer.getEditController();
    // Opened before the measure is cleared, so the clearing and the new notes form one history
    // entry. A roll without notes still empties the measure.
    edits.beginTransaction ("Dice Generation", true);
    riffer.clearMeasure (roll.measure);

    RiffNoteList notes;
    for (const auto& n : roll.notes)
    {
        auto note = riffer.makeToneNote (n.begin, n.velocity, n.string, n.fret);
        // The end is set before the messages are built, so that they can take the planned length.
        note->end = n.end;
        note->buildMidiMessages();
        notes.push_back (note);
    }
    if (! notes.empty())
        edits.addNotes (std::move (notes));
    riffer.markDirty (RiffPart::everything);
}
