#pragma once

// Cookbook biquads: one RBJBiquad stage per channel, all sharing one design.

#include "dsp/RBJFilter.h"

#include <juce_dsp/juce_dsp.h>

/** One second-order stage in direct form I, double precision. A new stage is all zeros and
    outputs silence until it is designed. */
class RBJBiquad
{
public:
    enum Kind
    {
        lowPass = 0,
        highPass = 1,
        peaking = 6,
        lowShelf = 7,
        highShelf = 8
    };

    RBJBiquad() = default;
    virtual ~RBJBiquad() = default;

    /** Clears the history. Audio thread; no allocation. */
    virtual void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    /** Audio thread; no allocation. */
    virtual double processSample (double x) noexcept
    {
        const double y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    /** Computes the normalised coefficients; the history stays. A design without finite
        coefficients (a peaking band at 0 Hz) keeps the previous one. Any thread the owner
        serialises; no allocation. */
    void design (Kind kind, double frequency, double sampleRate, double q, double gainDb) noexcept;

    /** Copies the five coefficients; the history stays. */
    void copyCoefficients (const RBJBiquad& other) noexcept;

    /** Single-precision magnitude in dB (floor -100). Any thread; no allocation. */
    float getMagnitudeDb (float angularFrequency) const noexcept;

    /** Message thread; resizes the output. */
    void getMagnitudesDb (const std::vector<float>& angularFrequencies, std::vector<float>& magnitudesDb) const;

    /** destination[i] = processSample (source[i]); the buffers may be the same. Audio thread. */
    void processBuffer (const float* source, float* destination, int numSamples) noexcept;

    /** processBuffer of two plain stages over two distinct buffers in place, run side by side: each channel's
        samples come out exactly as its own stage gives them. Audio thread. */
    static void processPair (RBJBiquad& left, RBJBiquad& right, float* leftSamples, float* rightSamples,
                             int numSamples) noexcept;

    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double y1 = 0, y2 = 0, x1 = 0, x2 = 0;
};

/** Type codes of setup (also the equaliser's band types 0 to 4). */
enum BiquadType
{
    biquadHighPass = 0,
    biquadLowShelf = 1,
    biquadPeaking = 2,
    biquadHighShelf = 3,
    biquadLowPass = 4
};

class BiquadFilter : public RBJFilter
{
public:
    BiquadFilter();

    /** Designs every stage; ignored for a rate <= 0, a negative frequency or q below 1e-6 (the
        last design stays), and a type outside 0 ... 4 keeps the coefficients. The history is not
        cleared. Any thread the owner serialises; no allocation. */
    void setup (int type, float sampleRate, float frequency, float q, float gainDb) noexcept;

    void process (int numSamples, float* const* channels) override;
    void processChannel (int channel, const float* source, float* destination, int numSamples) override;
    void processMono (int numSamples, float* samples) override;
    void getMagnitudesDb (const std::vector<float>& angularFrequencies, std::vector<float>& magnitudesDb) override;
    float getMagnitudeDb (float angularFrequency) override;
    void reset() override;
    float mapQ (float q) override { return q * 0.7071f; }

    /** Input channel c into output channel c for the input's length (at most the output's);
        nothing unless the input has exactly two channels. Audio thread; no allocation. */
    void processContext (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;

    const RBJBiquad& getStage (int i) const noexcept { return *stages.getUnchecked (i); }

    /** Whether process() of two distinct buffers runs its two stages side by side (processPair). */
    bool processesAsPair() const noexcept { return numChannels == 2 && stages.size() == 2; }

    /** process() of each filter in turn over two distinct buffers in place, for filters that processesAsPair:
        every sample goes through the whole chain before the next one, so the filters' recursions run at once
        rather than one buffer pass each. Each filter's output comes out rounded to floats exactly as its own
        process() writes it. Audio thread; no allocation. */
    static void processChain (BiquadFilter* const* filters, int count, float* left, float* right,
                              int numSamples) noexcept;

private:
    juce::OwnedArray<RBJBiquad> stages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BiquadFilter)
};
