#pragma once

// The equaliser's low-cut, high-cut and band-pass bands: smoothed Butterworth designs of up to
// sixth order behind the RBJFilter interface. Every set-up after the first glides over 2048
// processed samples, while the magnitude queries already show the target.

#include "dsp/RBJFilter.h"
#include "dsp/SmoothedFilterDesign.h"

#include <memory>

namespace Dsp
{
using SmoothedLowPass6  = SmoothedFilterDesign<Butterworth::Design::LowPass<6>, 2, DirectFormII>;
using SmoothedHighPass6 = SmoothedFilterDesign<Butterworth::Design::HighPass<6>, 2, DirectFormII>;
using SmoothedBandPass6 = SmoothedFilterDesign<Butterworth::Design::BandPass<6>, 2, DirectFormII>;
}

/** Adapts an owned Dsp::Filter to RBJFilter. Processing runs on the audio thread without
    allocating; the magnitude queries evaluate the target design (message thread). */
class MITFilter : public RBJFilter
{
public:
    static constexpr int kTransitionSamples = 2048;

    void process (int numSamples, float* const* channels) override;
    /** Filters with the target design and leaves a running ramp where it is. */
    void processChannel (int channel, const float* source, float* destination, int numSamples) override;
    void processMono (int numSamples, float* samples) override;
    void getMagnitudesDb (const std::vector<float>& angularFrequencies, std::vector<float>& magnitudesDb) override;
    float getMagnitudeDb (float angularFrequency) override;
    /** Clears the channel states; a running ramp continues. */
    void reset() override;

    Dsp::Filter& getDesign() noexcept { return *design; }
    const Dsp::Filter& getDesign() const noexcept { return *design; }

protected:
    explicit MITFilter (std::unique_ptr<Dsp::Filter> filter) noexcept;

    std::unique_ptr<Dsp::Filter> design;
};

/** The set-up shared by the low-pass and the high-pass. */
class LHPassFilter : public MITFilter
{
public:
    /** Any thread the owner serialises; no allocation. */
    virtual void setup (float sampleRate, float frequency, int order, float q);

    /** Changes the resonance alone. Any thread the owner serialises; no allocation. */
    void setQ (float q) noexcept;

protected:
    using MITFilter::MITFilter;
    virtual float clampFrequency (float sampleRate, float frequency) const noexcept = 0;
};

class LowPassFilter : public LHPassFilter
{
public:
    LowPassFilter();

protected:
    /** At least 50 Hz. */
    float clampFrequency (float sampleRate, float frequency) const noexcept override;
};

class HighPassFilter : public LHPassFilter
{
public:
    HighPassFilter();

protected:
    /** At most half the rate minus 100 Hz. */
    float clampFrequency (float sampleRate, float frequency) const noexcept override;
};

class BandPassFilter : public MITFilter
{
public:
    BandPassFilter();

    /** Centre (low + high) / 2, bandwidth high - low. Any thread the owner serialises. */
    void setup (float sampleRate, int order, float lowFrequency, float highFrequency) noexcept;

    /** New edges with the last rate and order. */
    void setBand (float lowFrequency, float highFrequency) noexcept;

    /** Ignores a change of 0.001 Hz or less. */
    void setLowFrequency (float x) noexcept;

    /** Ignores an unchanged edge and one at or below the low edge. */
    void setHighFrequency (float x) noexcept;

    float getLowFrequency() const noexcept  { return lowFrequency; }
    float getHighFrequency() const noexcept { return highFrequency; }

private:
    float lowFrequency = 20.0f;
    float highFrequency = 20000.0f;
};
