/*
 * Computes one-pole coefficients from milliseconds or sample counts; both time setters also store
 * timeMs, since setSampleRate derives the new coefficient from it.
 */
#include "dsp/EnvelopeFollowers.h"

#include <cmath>

void EnvelopeDetectorV1::setTime (double ms) noexcept
{
    timeMs = ms;
    coefficient = 1.0 - std::exp (-2200.0 / (timeMs * sampleRate));
}

void EnvelopeDetectorV1::setTimeInSamples (int samples) noexcept
{
    timeMs = (double) ((float) samples * 1000.0f) / sampleRate;
    coefficient = 1.0 - std::exp (-2.2 / (double) samples);
}

void EnvelopeDetectorV1::setSampleRate (double rate) noexcept
{
    sampleRate = rate;
    setTime (timeMs);
}
