/*
 * Gathers stateless music and number helpers, small per-object signal blocks, and two pieces of
 * process-wide state: a random generator guarded by a spin lock and a table of pitch ratios filled
 * at load. Weighted picks draw from that generator, and logInterpolate works in the domain of
 * signedLog1p. The signal blocks take no lock; their setters derive an increment or a length that
 * the per-sample calls then use.
 */
#include "core/base/MusicHelpers.h"

#include "core/base/KQPluginController.h"
#include "platform/SpinLock.h"
#include "platform/System.h"
#include "tables/SharedVocabulary.h"

#include <atomic>
#include <cmath>

//==============================================================================
juce::String getMidiNoteName (int note)
{
    const auto fromC0 = (long long) note - 24;
    auto octave = fromC0 / 12;
    auto pitchClass = fromC0 % 12;
    // Division truncates toward zero, so notes below 24 need a correction: note 23 gives -1, hence
    // octave 0 and remainder -1, which become octave -1 and pitch class 11, "B-1".
    if (pitchClass < 0)
    {
        pitchClass += 12;
        --octave;
    }
    return kNoteNames[(int) pitchClass] + juce::String ((juce::int64) octave);
}

juce::String getMidiNoteNameWithNumber (int note)
{
    return getMidiNoteName (note) + "(" + juce::String (note) + ")";
}

int getNaturalHarmonicInterval (int fret) noexcept
{
    // Touching the string at these frets sounds its 6th, 4th, 3rd, 5th and 2nd harmonic, rounded
    // to semitones, so a lower fret can give a higher note.
    switch (fret)
    {
        case 3: return 31;
        case 5: return 24;
        case 7: return 19;
        case 9: return 28;
        case 12: return 12;
        default: return 0;
    }
}

int getNaturalHarmonicNote (int stringIndex, int fret) noexcept
{
    if (stringIndex < 0 || stringIndex >= (int) kOpenStringNotes.size())
        return -1;
    return kOpenStringNotes[(size_t) stringIndex] + getNaturalHarmonicInterval (fret);
}

//==============================================================================
namespace
{
KQSpinLock randomLock;
KQRandomState randomState;

std::uint32_t stepRandom (KQRandomState& state) noexcept
{
    // The oldest word is scrambled by the shifts and mixed with the other two, which move down one
    // place. Zero words would stay zero for ever.
    auto t = state.x;
    t ^= t << 16;
    t ^= t >> 5;
    t ^= t << 1;
    state.x = state.y;
    state.y = state.z;
    state.z = t ^ state.x ^ state.y;
    return state.z;
}
} // namespace

std::uint32_t nextRandom() noexcept
{
    // Every draw is a step of the one shared sequence, except on an audio thread that finds it busy: that
    // one takes the next number of a sequence of its own rather than wait.
    if (KQPluginController::isRealtimeThread())
    {
        if (randomLock.tryEnter())
        {
            const auto r = stepRandom (randomState);
            randomLock.exit();
            return r;
        }
        // Starts from the same words on each thread and ignores setRandomState; a draw from here
        // leaves the shared sequence where it was.
        thread_local KQRandomState own { 0x2545f491u, 0x9e3779b9u, 0x7f4a7c15u };
        return stepRandom (own);
    }
    const KQSpinLock::ScopedLock lock (randomLock);
    return stepRandom (randomState);
}

KQRandomState getRandomState() noexcept
{
    const KQSpinLock::ScopedLock lock (randomLock);
    return randomState;
}

void setRandomState (const KQRandomState& state) noexcept
{
    const KQSpinLock::ScopedLock lock (randomLock);
    randomState = (state.x | state.y | state.z) == 0 ? KQRandomState {} : state;
}

int pickWeightedIndex (int end, const int* weights, int start) noexcept
{
    // Drawn before the checks, so that even an empty or null list advances the sequence by one and
    // a replay stays in step.
    const auto r = nextRandom();
    if (weights == nullptr || start >= end)
        return 0;

    long long total = 0;
    for (int i = start; i < end; ++i)
        total += weights[i];
    if (total <= 0 || total > 0x7fffffffLL)
        return 0;

    // Weights 1, 0, 3 total 4: pick 0 gives offset 0 and picks 1 to 3 give offset 2. The strict
    // comparison below is what keeps a zero weight from being chosen.
    const auto pick = r % (std::uint32_t) total;
    long long running = 0;
    for (int i = start; i < end; ++i)
    {
        running += weights[i];
        if (running > (long long) pick)
            return i - start;
    }
    return 0;
}

//==============================================================================
void SineOscillator::setSampleRate (double rate) noexcept
{
    sampleRate = rate;
    updateIncrement();
}

void SineOscillator::setFrequency (double hertz) noexcept
{
    if (hertz == frequency)
        return;
    frequency = hertz;
    updateIncrement();
}

double SineOscillator::updateIncrement() noexcept
{
    // Radians per sample: 441 Hz at 44100 gives a hundredth of a turn.
    increment = frequency * period / sampleRate;
    return increment;
}

float SineOscillator::nextSample() noexcept
{
    const auto result = std::sin ((float) phase);
    phase += increment;
    // A sample rate of zero makes the increment infinite or NaN; without this restart the phase
    // would stay that way and later samples would be NaN.
    if (! std::isfinite (phase))
        phase = 0.0;
    else if (phase >= 4.0 * period)
        phase = std::fmod (phase, period); // a rate far above the sample rate: no long subtraction loop
    while (phase >= period)
        phase -= period;
    return result;
}

float OnePoleSmoother::next() noexcept
{
    // About 37 % of the gap is left after 200 steps, so the smoothing time depends on how often
    // this is called.
    current = target * 0.005f + current * 0.995f;
    return current;
}

void SampleCountdown::setTimeMs (float ms) noexcept
{
    durationMs = ms;
    // Truncated to whole samples: 10 ms at 44100 is 441. The position is kept, so a new duration
    // applies to a count already running.
    length = (int) ((float) sampleRate * (ms * 0.001f));
}

void SampleCountdown::setSampleRate (int rate) noexcept
{
    sampleRate = rate;
    length = (int) ((durationMs * 0.001f) * (float) rate);
}

bool SampleCountdown::advance() noexcept
{
    // A length of 3 gives false three times, then true until restart; a length of 0 gives true at
    // once.
    if (position >= length)
        return true;
    ++position;
    return false;
}

float SampleCountdown::getProgress() const noexcept
{
    return length > 0 ? (float) position / (float) length : 1.0f;
}

//==============================================================================
double signedLog1p (double x) noexcept
{
    if (x == 0.0)
        return 0.0;
    // The negative side is mirrored because ln (1 + x) has no real value below -1; 99 gives about
    // 4.605 and -99 about -4.605.
    return x > 0.0 ? std::log1p (x) : -std::log1p (-x);
}

double logInterpolate (double a, double b, double t) noexcept
{
    const auto sa = signedLog1p (a);
    const auto sb = signedLog1p (b);
    // From 0 to 99 the midpoint t = 0.5 gives exp (2.303) - 1, about 9, where a straight line
    // would give 49.5.
    return std::exp (sa + t * (sb - sa)) - 1.0;
}

int decimalPlacesFor (double step) noexcept
{
    if (step < 0.01)
        return 3;
    if (step < 0.1)
        return 2;
    if (step < 1.0)
        return 1;
    return 0;
}

//==============================================================================
namespace
{
std::array<float, kCentsTableSize> centsTable {};
std::atomic<bool> centsTableFilled { false };

// Filled while the library loads, so no reader can ever find it empty.
struct FillCentsTableAtLoad
{
    FillCentsTableAtLoad() { fillCentsRatioTable(); }
} fillCentsTableAtLoad;
} // namespace

const std::array<float, kCentsTableSize>& centsRatioTable() noexcept { return centsTable; }

void fillCentsRatioTable() noexcept
{
    if (centsTableFilled.load (std::memory_order_acquire))
        return;
    for (int c = -kCentsTableRange; c <= kCentsTableRange; ++c)
        centsTable[(size_t) (c + kCentsTableRange)] = std::exp2 ((float) c / 1200.0f);
    // Published after the last entry is written, so a thread that reads true here also sees the
    // whole table.
    centsTableFilled.store (true, std::memory_order_release);
}

bool isCentsRatioTableFilled() noexcept { return centsTableFilled.load (std::memory_order_acquire); }

float semitonesToRatio (float semitones) noexcept
{
    if (semitones >= -24.0f && semitones <= 24.0f)
    {
        // The sign is flipped here and again in the index: 0.129 semitones gives -12 and reads
        // entry 2412, 12 cents up. The limits of -24 and 24 reach entries 0 and 4800, the ends of
        // the table.
        const auto cents = (int) (semitones * -100.0f);
        return centsTable[(size_t) (kCentsTableRange - cents)];
    }
    return std::exp2 (semitones / 12.0f);
}

//==============================================================================
void raiseOpenFileLimit() noexcept
{
    zev::platform::raiseOpenFileLimit (8192);
}
