#pragma once

// The dice: a random bass line of one measure, drawn from weighted rhythm and interval tables of a style, kept
// in the riff's scale and played in one hand position on the four strings. A roll is planned first (pure, from
// the riffer's metre, grid, tuning and scale and a random source) and then written into the riff as one history
// entry, "Dice Generation", replacing what the measure held.
//
// The random source is a generator of its own: the editor seeds it from the clock, so a user's rolls differ
// from session to session, and a test seeds it with a number to repeat a roll. Message thread.

#include "riffer/RiffElements.h"

#include <array>
#include <cstdint>
#include <vector>

class KQRiffer;

/** An xorshift generator with the same steps as the process-wide one, but its own state. */
class RiffDiceRandom
{
public:
    /** A seed of 0 takes the generator's start values. */
    explicit RiffDiceRandom (std::uint32_t seed) noexcept;
    /** Seeded from the high-resolution clock and the time of day. */
    static RiffDiceRandom fromClock() noexcept;

    std::uint32_t next() noexcept;
    /** An offset into weights[start] ... weights[end - 1] drawn in proportion to the weights; draws one number
        and gives 0 when the range holds no positive weight. */
    int pickWeighted (int end, const int* weights, int start) noexcept;

private:
    std::uint32_t x = 123456789u, y = 362436069u, z = 521288629u;
};

/** The choices of the MIDI tools page that a roll reads. */
struct RiffDiceChoice
{
    /** 1 to 16 notes; 17 draws the count. */
    int noteCountId = 17;
    /** 0 Default, 1 Blues, 2 Funk, 3 Metal, 4 Pop (kGenStyleNames); others read as 0. */
    int style = 0;
    /** Velocities spread by up to this much around the riffer's insert velocity. */
    int velocitySpread = 10;
    /** The root's pitch class, 0 = C. */
    int root = 0;
};

struct RiffDiceNote
{
    int string = 0, fret = 0, velocity = 0;
    /** Grid steps of the measure, end exclusive (in 6/8 already doubled). */
    int startStep = 0, endStep = 1;
    int begin = 0, end = 0;
};

struct RiffDiceRoll
{
    int measure = 0;
    /** The measure's grid steps, and how many of them the tables reach (at most 32). */
    int steps = 0, usableSteps = 0;
    int stepTicks = 0;
    /** In the order they were drawn; the first is the root on the measure's first step. */
    std::vector<RiffDiceNote> notes;
};

inline constexpr int kRiffDiceMaxSteps = 32;

/** Plans a roll for the measure under `cursorTick`; changes nothing. A measure of more than 32 grid steps is
    filled in its first 32 only. */
RiffDiceRoll planRiffDice (const KQRiffer& riffer, const RiffDiceChoice& choice, int cursorTick, RiffDiceRandom& random);

/** Writes a roll as a new history entry "Dice Generation": the measure is cleared, the notes are added and
    the whole MIDI sequence is marked for rebuilding. */
void applyRiffDice (KQRiffer& riffer, const RiffDiceRoll& roll);

/** The time-signature class that picks a rhythm row (0 to 10). */
int riffDiceMetreClass (int numerator, int denominator, bool triplet) noexcept;
