#pragma once

// Pitch measurement and fine re-pitching of recorded samples, for the library builder. Tool thread only;
// everything allocates.

#include <cstdint>
#include <vector>

struct KQPitchEstimate
{
    bool found = false;
    double hertz = 0.0;
    double clarity = 0.0;   // normalised autocorrelation at the period, 1 for a perfectly periodic signal
};

/** The fundamental of `length` samples of `mono` from `start`, searched within about a semitone of
    `expectedHertz` (so octave errors cannot happen) and refined over many periods: accurate to a fraction
    of a cent on a steady tone. Not found when the window is shorter than a few periods or the signal is not
    periodic near the expected pitch. */
KQPitchEstimate measurePitch (const float* mono, std::int64_t numSamples, double sampleRate, double expectedHertz,
                              std::int64_t start, std::int64_t length);

/** Cents from `reference` to `measured` (positive when sharp). */
double centsBetween (double measured, double reference);

/** Reads interleaved audio at a fractional step with a windowed-sinc interpolator: a step below 1 lowers the
    pitch and lengthens the sample. Output frame j is the input at j x step. */
std::vector<float> resampleInterleaved (const float* input, int channels, std::int64_t frames, double step);

/** Frequency of a MIDI note number (69 = 440 Hz) in equal temperament. */
double midiNoteToHertz (double note);
