#pragma once

// The stages that take the engine-rate signal to the host rate: a polyphase IIR half-band 2x
// interpolator, a 2/3 polyphase decimator with a Butterworth anti-alias filter, and a windowed-sinc
// resampler for any other rational ratio. Every stage keeps its state from call to call, so
// consecutive blocks join without a seam.
//
// Calling order for every stage: getNumInputSamples (n) first, then one process call with exactly
// that many input samples and numOutput = n. Stages never write more than numOutput samples nor
// read more than numInput, even when a caller breaks that order.

#include "dsp/DspFilter.h"

#include <memory>
#include <vector>

class SRC
{
public:
    virtual ~SRC() = default;

    /** Channels 0 and 1. Audio thread; no allocation. */
    virtual void processStereo (float* const* input, int numInput, float* const* output, int numOutput) = 0;

    /** One channel with the channel-0 state. Audio thread; no allocation. */
    virtual void processMono (const float* input, int numInput, float* output, int numOutput) = 0;

    /** Input samples the next call needs for numOutput samples, from the present state (0 for
        numOutput <= 0). Audio thread; no allocation. */
    virtual int getNumInputSamples (int numOutput) = 0;

    /** Clears all state. Not while audio runs. */
    virtual void reset() = 0;
};

/** (a + z^-1) / (1 + a z^-1), unit gain at DC. */
struct AllpassSection
{
    float y1 = 0.0f;
    float x1 = 0.0f;
    float a = 0.0f;

    float process (float x) noexcept
    {
        const float y = (x - y1) * a + x1;
        x1 = x;
        y1 = y;
        return y;
    }
};

/** Doubles the rate: output 2n is branch A's response to input n, output 2n + 1 branch B's. An
    odd output count holds the last branch-B sample back for the next call; each channel keeps
    its own held sample and pending flag. */
class TwoXInterpolator : public SRC
{
public:
    /** Builds the sections from kHalfbandAllpassCoefficients. Message thread; allocates. */
    TwoXInterpolator();

    void processStereo (float* const* input, int numInput, float* const* output, int numOutput) override;
    void processMono (const float* input, int numInput, float* output, int numOutput) override;
    /** From channel 0's pending flag; the stereo path keeps both channels in step. */
    int getNumInputSamples (int numOutput) override;
    void reset() override;

    int getPending (int channel) const noexcept { return pending[channel]; }

private:
    void run (int channel, const float* input, int numInput, float* output, int numOutput) noexcept;

    std::vector<AllpassSection> branchA[2];
    std::vector<AllpassSection> branchB[2];
    float held[2] {};
    int pending[2] {};
};

/** Phase filters of the decimator. */
class DirectFormBase
{
public:
    virtual ~DirectFormBase() = default;
    virtual void process (float x) noexcept = 0;
    virtual float getOutput() const noexcept = 0;
    virtual void reset() noexcept = 0;
};

/** y = c0 x[n] + c1 x[n-1]. */
class DirectFormO1 : public DirectFormBase
{
public:
    DirectFormO1 (float c0, float c1) noexcept : tap0 (c0), tap1 (c1) {}

    void process (float x) noexcept override { y = tap0 * x + tap1 * x1; x1 = x; }
    float getOutput() const noexcept override { return y; }
    void reset() noexcept override { x1 = y = 0.0f; }

private:
    float tap0, tap1, x1 = 0.0f, y = 0.0f;
};

/** y[n] = h[0] x[n] + h[1] x[n-1] + ... + h[N-1] x[n-N+1]. */
class DirectForm : public DirectFormBase
{
public:
    /** Message thread; allocates. */
    explicit DirectForm (std::vector<float> taps);

    void process (float x) noexcept override;
    float getOutput() const noexcept override { return y; }
    void reset() noexcept override;

private:
    std::vector<float> h;
    std::vector<float> history;
    std::vector<float> products;
    int writeIndex = 0;
    float y = 0.0f;
};

/** The decimator's anti-alias filter: a sixth-order Butterworth low-pass at the doubled rate. */
class SRCFilter
{
public:
    /** Message thread; allocates. */
    SRCFilter (float sampleRate, float cutoff, int order);

    /** Both channels in place. Audio thread; no allocation. */
    void process (int numSamples, float* const* channels) noexcept { filter->processBlock (numSamples, channels); }
    /** One channel in place with the channel-0 state. */
    void process (int numSamples, float* samples) noexcept { filter->processMono (numSamples, samples); }
    void reset() noexcept { filter->clearState(); }

    const Dsp::Filter& getFilter() const noexcept { return *filter; }

private:
    std::unique_ptr<Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<6>, 2, Dsp::DirectFormII>> filter;
};

/** Rate x 2/3: two FIR phase filters raise the rate by 2, the SRCFilter low-passes the doubled
    stream and every third sample is kept (output m is sample 3m + 2 of that stream). The phase
    taps come from kHalfbandAllpassCoefficientsFlat; their response, and so the 32 kHz path's
    colouring and aliasing, are kept as the instrument has always sounded. */
class PolyphaseDecimator : public SRC
{
public:
    /** Message thread; allocates. */
    explicit PolyphaseDecimator (std::shared_ptr<SRCFilter> filter);

    void processStereo (float* const* input, int numInput, float* const* output, int numOutput) override;
    void processMono (const float* input, int numInput, float* output, int numOutput) override;
    int getNumInputSamples (int numOutput) override;
    void reset() override;

    int getPhaseIndex() const noexcept { return phaseIndex; }
    const std::vector<int>& getPhaseOffsets() const noexcept { return phaseOffsets; }
    const std::vector<int>& getInputSteps() const noexcept { return inputSteps; }

private:
    const int upFactor = 2;
    const int downFactor = 3;
    std::vector<std::unique_ptr<DirectFormBase>> phaseFilters[2];
    std::vector<float> phaseOutputs[2];
    int phaseIndex = 0;
    std::vector<int> phaseOffsets;
    std::vector<int> inputSteps;
    std::shared_ptr<SRCFilter> filter;
};

/** Any rational rate change by a Kaiser-windowed sinc kernel: the general path for host rates
    that no fixed chain serves. The ratio is kept as an exact fraction, so no drift accumulates and
    getNumInputSamples is exact. The pass band reaches 90.5 % of the lower Nyquist frequency, the
    stop band starts at it with about 100 dB of rejection. */
class RationalResampler : public SRC
{
public:
    /** Message thread; allocates the kernel table. */
    RationalResampler (int inputRate, int outputRate);

    void processStereo (float* const* input, int numInput, float* const* output, int numOutput) override;
    void processMono (const float* input, int numInput, float* output, int numOutput) override;
    int getNumInputSamples (int numOutput) override;
    void reset() override;

    int getTapCount() const noexcept { return taps; }
    /** The kernel's delay in input samples. */
    int getDelay() const noexcept { return taps / 2; }

private:
    template <int Channels>
    void run (const float* const* input, int numInput, float* const* output, int numOutput) noexcept;

    void push (int channel, float x) noexcept;
    const float* kernelFor (juce::int64 frac, float* scratch) const noexcept;

    juce::int64 up = 1, down = 1;          // output advances down / up input samples
    juce::int64 advanceWhole = 0, advanceFraction = 0;
    juce::int64 positionWhole = 0, positionFraction = 0;
    int taps = 0;
    int phases = 0;
    bool exactPhases = true;
    std::vector<float> kernel;              // (phases + 1) rows of taps, oldest input first
    std::vector<float> history[2];          // doubled rings of taps samples
    std::vector<float> scratch;
    int writePosition = 0;
};
