#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// Small shared helpers: note names, natural harmonics, the process-wide random sequence, vibrato building
// blocks, ramps, value precision, the cents table and the open-file limit. Unless a comment says otherwise a
// function is pure, may run on any thread and does not allocate.

//==============================================================================
// Notes

/** MIDI notes of the open strings, lowest string first. */
inline constexpr std::array<int, 4> kOpenStringNotes { 40, 45, 50, 55 };

/** The note's name and octave with note 24 as "C0": 0 "C-2", 23 "B-1", 40 "E1", 127 "G8". Allocates. */
juce::String getMidiNoteName (int note);

/** getMidiNoteName followed by the number in brackets: 40 gives "E1(40)". Allocates. */
juce::String getMidiNoteNameWithNumber (int note);

/** Semitones above the open string of the natural harmonic at `fret` (3, 5, 7, 9 or 12); 0 for other frets. */
int getNaturalHarmonicInterval (int fret) noexcept;

/** The sounding note of the natural harmonic on string 0 (lowest) to 3 at `fret`; -1 for another string. */
int getNaturalHarmonicNote (int stringIndex, int fret) noexcept;

//==============================================================================
// Random numbers

/** The three words of the process-wide xorshift generator. */
struct KQRandomState
{
    std::uint32_t x = 123456789u;
    std::uint32_t y = 362436069u;
    std::uint32_t z = 521288629u;
};

/** Advances the process-wide generator one step and returns the new z. One sequence serves the whole
    process; draws from several threads interleave in no set order. Any thread, audio included: no allocation,
    a spin lock held for a few instructions. */
std::uint32_t nextRandom() noexcept;

/** The generator's words, for tests that replay a sequence. Any thread. */
KQRandomState getRandomState() noexcept;

/** Restarts the generator from `state`; an all-zero state (which would draw zeros for ever) is replaced by the
    start values. Any thread. */
void setRandomState (const KQRandomState& state) noexcept;

/** A random offset into weights[start] ... weights[end - 1], each chosen with probability proportional to its
    weight; draws exactly one number. An empty range or a total outside 1 to 2^31 - 1 gives 0. */
int pickWeightedIndex (int end, const int* weights, int start) noexcept;

//==============================================================================
// Signal blocks, owned by one object on one thread; none allocates.

/** A sine wave in single precision whose phase runs in double precision. */
class SineOscillator
{
public:
    void reset() noexcept { phase = 0.0; }
    void setSampleRate (double rate) noexcept;
    /** Recomputes the increment only when the frequency changes (a NaN always counts as a change). */
    void setFrequency (double hertz) noexcept;
    double updateIncrement() noexcept;
    /** sin (phase), then the phase advances and wraps below 2 pi; the first sample after reset is 0. */
    float nextSample() noexcept;

    double getPhase() const noexcept { return phase; }
    double getIncrement() const noexcept { return increment; }
    double getFrequency() const noexcept { return frequency; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    double period = juce::MathConstants<double>::twoPi;
    double frequency = 0.0;
    double phase = 0.0;
    double sampleRate = 44100.0;
    double increment = 0.0;
};

/** Moves 0.5 % of the way to its target per step. */
class OnePoleSmoother
{
public:
    void setTarget (float value) noexcept { target = value; }
    float next() noexcept;
    void reset() noexcept { current = target = 0.0f; }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }

private:
    float current = 0.0f;
    float target = 0.0f;
};

/** Counts samples up to a duration given in milliseconds. */
class SampleCountdown
{
public:
    void setTimeMs (float ms) noexcept;
    void setSampleRate (int rate) noexcept;
    void restart() noexcept { position = 0; }
    /** True once the length is reached; until then one step further and false. */
    bool advance() noexcept;
    /** position / length; 1 when the length is 0. */
    float getProgress() const noexcept;

    int getLength() const noexcept { return length; }
    int getPosition() const noexcept { return position; }

private:
    float durationMs = 0.0f;
    int sampleRate = 44100;
    int length = 0;
    int position = 0;
};

//==============================================================================
// Numbers

/** 0 for 0, otherwise sign (x) * ln (1 + |x|). */
double signedLog1p (double x) noexcept;

/** Interpolates between a (t = 0) and b (t = 1) on a logarithmic curve: exp (sa + t (sb - sa)) - 1 with
    sa, sb = signedLog1p of a and b. */
double logInterpolate (double a, double b, double t) noexcept;

/** Decimals shown for a control whose interval is `step`: 3 below 0.01, 2 below 0.1, 1 below 1, else 0. */
int decimalPlacesFor (double step) noexcept;

//==============================================================================
// Pitch ratios

inline constexpr int kCentsTableRange = 2400;
inline constexpr int kCentsTableSize = 2 * kCentsTableRange + 1;

/** Entry c + 2400 holds 2^(c / 1200) for c from -2400 to 2400 cents (entry 0 is 0.25, 2400 is 1, 4800 is 4).
    Filled when the library loads, so it is complete before any reader runs. Any thread. */
const std::array<float, kCentsTableSize>& centsRatioTable() noexcept;

/** Fills the cents table unless it is filled already. Message thread. */
void fillCentsRatioTable() noexcept;

/** True once the cents table is complete. Any thread. */
bool isCentsRatioTableFilled() noexcept;

/** 2^(semitones / 12). Inside -24 ... 24 semitones the offset is truncated toward zero to whole cents and read
    from the cents table (one load: cheap on the audio thread); outside, or for a NaN, computed directly. */
float semitonesToRatio (float semitones) noexcept;

//==============================================================================
// Files

/** Raises the limit of files open at once to 8192 where the system allows it; a refusal keeps the old limit.
    Message or loader thread. */
void raiseOpenFileLimit() noexcept;
