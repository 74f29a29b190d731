#pragma once

// The stereo filter interface of the effects: in-place processing, magnitude queries for the
// equaliser's curves, and reset.

#include <cmath>
#include <vector>

class RBJFilter
{
public:
    virtual ~RBJFilter() = default;

    /** Every channel in place with its own state. Audio thread; no allocation. */
    virtual void process (int numSamples, float* const* channels) = 0;

    /** One channel (0 or 1) from source to destination with that channel's state.
        Audio thread; no allocation. */
    virtual void processChannel (int channel, const float* source, float* destination, int numSamples) = 0;

    /** One buffer in place with channel 0's state. Audio thread; no allocation. */
    virtual void processMono (int numSamples, float* samples) = 0;

    /** Magnitudes in dB (floor -100) at angular frequencies in radians per sample; resizes the
        output to the input's length. Message thread; may allocate. */
    virtual void getMagnitudesDb (const std::vector<float>& angularFrequencies, std::vector<float>& magnitudesDb) = 0;

    /** Any thread; no allocation. */
    virtual float getMagnitudeDb (float angularFrequency) = 0;

    /** Clears the history of every channel and keeps the design. Audio thread; no allocation. */
    virtual void reset() = 0;

    /** The Q the design uses for the Q an owner passes. Any thread. */
    virtual float mapQ (float q) { return q; }

    int numChannels = 2;
};

/** 20 log10 m with the floor -100 dB; 0 or an undefined magnitude gives -100. Any thread. */
inline float magnitudeToDb (double m) noexcept
{
    if (! (m > 0.0))
        return -100.0f;

    const double db = 20.0 * std::log10 (m);
    return db < -100.0 ? -100.0f : (float) db;
}

/** The same in single precision. Any thread. */
inline float magnitudeToDb (float m) noexcept
{
    if (! (m > 0.0f))
        return -100.0f;

    const float db = 20.0f * std::log10 (m);
    return db < -100.0f ? -100.0f : db;
}
