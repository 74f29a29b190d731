#pragma once

// A filter whose parameter changes glide: after every change but the first it spends a fixed
// number of processed samples moving its first four parameters in a straight line to the new
// target, redesigning a second design object at every one of those samples.

#include "dsp/DspFilter.h"

namespace Dsp
{

template <class D, int Channels = 2, class State = DirectFormII>
class SmoothedFilterDesign : public FilterDesign<D, Channels, State>
{
public:
    /** Message or audio thread; no allocation. */
    explicit SmoothedFilterDesign (int transitionSamples) noexcept
        : transitionLength (juce::jmax (1, transitionSamples)) {}

    /** Audio thread; no allocation. During a ramp every sample costs one design. */
    void processBlock (int n, float* const* channels) override
    {
        const int count = beginRamp (n);

        for (int s = 0; s < count; ++s)
        {
            stepRamp();
            channels[1][s] = this->states[1].processSample (channels[1][s], transitionDesign.cascade);
            channels[0][s] = this->states[0].processSample (channels[0][s], transitionDesign.cascade);
        }

        endRamp (count);

        if (n > count)
            for (int c = 0; c < Channels; ++c)
                this->cascade().processInPlace (n - count, channels[c] + count, this->states[c]);
    }

    /** Channel 0 alone; advances the ramp like processBlock. Audio thread; no allocation. */
    void processMono (int n, float* samples) override
    {
        const int count = beginRamp (n);

        for (int s = 0; s < count; ++s)
        {
            stepRamp();
            samples[s] = this->states[0].processSample (samples[s], transitionDesign.cascade);
        }

        endRamp (count);

        if (n > count)
            this->cascade().processInPlace (n - count, samples + count, this->states[0]);
    }

    const FilterParams& getTransitionParams() const noexcept { return transitionParams; }
    int getRemainingSamples() const noexcept                 { return remainingSamples; }
    int getTransitionLength() const noexcept                 { return transitionLength; }
    const D& getTransitionDesign() const noexcept            { return transitionDesign; }

protected:
    void applyParams (const FilterParams& p) noexcept override
    {
        if (remainingSamples < 0)
        {
            remainingSamples = 0;
            transitionParams = p;
        }
        else
        {
            remainingSamples = transitionLength;
        }

        FilterDesignBase<D>::designFrom (this->design, p);
    }

private:
    int beginRamp (int n) noexcept
    {
        const int count = juce::jmin (n, remainingSamples);

        if (count <= 0)
            return 0;

        for (int i = 0; i < 4; ++i)
            step[i] = (this->params[i] - transitionParams[i]) / remainingSamples;

        return count;
    }

    void stepRamp() noexcept
    {
        for (int i = 3; i >= 0; --i)
            transitionParams[i] += step[i];

        FilterDesignBase<D>::designFrom (transitionDesign, transitionParams);
    }

    void endRamp (int count) noexcept
    {
        if (count <= 0)
            return;

        remainingSamples -= count;

        if (remainingSamples == 0)
            transitionParams = this->params;
    }

    FilterParams transitionParams;
    D transitionDesign;
    int transitionLength;
    int remainingSamples = -1;
    double step[4] {};
};

} // namespace Dsp
