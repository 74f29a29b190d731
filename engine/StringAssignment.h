#pragma once

// The bass player's vocabulary of the control module: articulation ids by string, the natural-harmonic
// positions, the emulation of down-tuned strings with standard-tuned samples, the attack level of a
// hammer-on or pull-off, and the pitch ramp of a slide. All pure: any thread, no allocation.

#include "core/base/InstrumentEvent.h"

namespace ZUNArticulation
{
// Articulation ids for string s (0 lowest to 3).
constexpr int accent (int s) noexcept { return 3 - s; }
constexpr int buzz (int s) noexcept { return 8 - s; }
constexpr int palmMute (int s) noexcept { return 12 - s; }
constexpr int fretNoise (int s) noexcept { return 16 - s; }
constexpr int hammerOn (int s) noexcept { return 26 - s; }
constexpr int harmonic (int s) noexcept { return 30 - s; }
constexpr int pullOff (int s) noexcept { return 34 - s; }
constexpr int fingerReleaseNoise (int s) noexcept { return 38 - s; }
constexpr int slideIn (int s) noexcept { return 47 - s; }
constexpr int slideOut (int s) noexcept { return 55 - s; }
constexpr int sustain (int s) noexcept { return 59 - s; }

inline constexpr int kBreath = 4;
inline constexpr int kStringReleaseNoise = 17;
inline constexpr int kScratch = 39;

constexpr bool isAccent (int a) noexcept { return a >= 0 && a <= 3; }
constexpr bool isBuzz (int a) noexcept { return a >= 5 && a <= 8; }
constexpr bool isPalmMute (int a) noexcept { return a >= 9 && a <= 12; }
constexpr bool isHammerOn (int a) noexcept { return a >= 23 && a <= 26; }
constexpr bool isHarmonic (int a) noexcept { return a >= 27 && a <= 30; }
constexpr bool isPullOff (int a) noexcept { return a >= 31 && a <= 34; }
constexpr bool isHammerOrPull (int a) noexcept { return isHammerOn (a) || isPullOff (a); }
constexpr bool isSlideIn (int a) noexcept { return a >= 44 && a <= 47; }
constexpr bool isSlideOut (int a) noexcept { return a >= 52 && a <= 55; }
constexpr bool isSustain (int a) noexcept { return a >= 56 && a <= 59; }
} // namespace ZUNArticulation

/** Where a key of the harmonic mode is played: string, fret and the semitones between the harmonic's sample
    and the key. */
struct ZUNHarmonicPosition
{
    int string = -1;
    int fret = -1;
    int transpose = 0;
};

/** Keys 40 to 74 in harmonic mode (index = key - 40, 0 to 34); an index outside gives string -1. */
ZUNHarmonicPosition harmonicPositionForIndex (int index) noexcept;

/** The sample that plays the natural harmonic at `harmonicFret` (3, 5, 7, 9 or 12) of string s, for notes that
    arrive with a string and fret. False for another fret or string. */
bool externalHarmonicSample (int string, int harmonicFret, int& sampleString, int& sampleFret) noexcept;

/** The fret from which a down-tuned string is played one fret lower on the standard-tuned samples: 4 for a
    slide up or a slide in, 3 for a slide down or a hammer-on, else 2. */
int tuningLimitFor (const KQInstrumentEvent& event) noexcept;

/** Picks the sample fret for a string tuned by `tunerValue` (0, -1 or -2 semitones): `voiceString` and
    `voiceFret` from `string` and `fret`, then below the limit the same fret sounds transposed down, at the
    limit one fret lower, above it t frets lower. `note` takes the sounding pitch (note + pitchOffset) less the
    new `pitchOffset`. Notes at 0 or below (palm mutes) are not retuned. */
void applyStringTuning (KQInstrumentEvent& event, int tunerValue) noexcept;

/** 10^(G/20) for a hammer-on or pull-off `seconds` after the note it starts from: G = +1 dB below 0.25 s,
    falling along straight lines through 0 dB at 0.5 s, -1 at 1 s, -2 at 1.5 s, to -4 dB from 2 s on. */
float legatoLevelForSeconds (double seconds) noexcept;

/** The pitch ramp of a slide over `interval` frets at `velocity`: the frequency ratios up and down, the slide
    time t = ((128 - v) / 127 x (870 g + 260 - (200 g + 50)) + 200 g + 50) / 1000 s with g = |interval| / 12,
    and the ratio steps per sample at `sampleRate`. */
struct ZUNSlideRamp
{
    float upRatio = 1.0f;
    float downRatio = 1.0f;
    double seconds = 0.0;
    double upStep = 0.0;
    double downStep = 0.0;
};

ZUNSlideRamp computeSlideRamp (int interval, int velocity, double sampleRate) noexcept;

/** Pitch classes 1, 3, 6, 8 and 10. */
constexpr bool isBlackKey (int pitch) noexcept
{
    const int pc = ((pitch % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}
