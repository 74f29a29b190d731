#pragma once

// Low-pass, high-pass and band-pass designs from a resonant analog prototype, mapped to the digital
// domain with the prewarped bilinear transform. Designs allocate nothing (all storage lives in the
// design object), so they may run once per sample on the audio thread.
//
// The prototype's pole pairs beyond the first lie on radius sqrt(2) rather than on the unit
// circle, so the -3 dB point of these "Butterworth" designs moves with the order; presets and the
// equaliser's curves are tuned to that response, so it is kept as it is.

#include "dsp/FilterCascade.h"

namespace Dsp
{

/** Analog prototype to digital low-pass at cutoff fc (fraction of the sample rate).
    Any thread; no allocation. */
void digitizeLowPass (double fc, const PoleZeroLayout& analog, PoleZeroLayout& digital) noexcept;

/** Analog prototype to digital high-pass. Any thread; no allocation. */
void digitizeHighPass (double fc, const PoleZeroLayout& analog, PoleZeroLayout& digital) noexcept;

/** Analog prototype to digital band-pass with centre fc and width fw (fractions of the sample
    rate); each analog pole becomes two. Returns false, leaving `digital` untouched, when the band
    edges collapse after clamping into (0, pi). Any thread; no allocation. */
bool digitizeBandPass (double fc, double fw, const PoleZeroLayout& analog, PoleZeroLayout& digital) noexcept;

namespace Butterworth
{

/** Lowest and highest resonance values the prototype accepts; beyond them the first pole pair
    leaves the left half-plane (about 44.3) or splits into real poles (about 0.018). */
constexpr double kMinResonance = 0.02;
constexpr double kMaxResonance = 40.0;

/** Fills `analog` with the order-n prototype whose first pair is placed by resonance x (clamped
    to kMinResonance ... kMaxResonance; n clamped to 1 ... the layout's capacity).
    Any thread; no allocation. */
void designPrototype (PoleZeroLayout& analog, int order, double resonance) noexcept;

/** What every design object holds: its cascade and the two layouts. */
class DesignBase
{
public:
    StageCascade cascade;
    PoleZeroLayout digital;
    PoleZeroLayout analog;

    int getMaxOrder() const noexcept { return analog.poleCapacity; }

protected:
    DesignBase() noexcept { digital.normalGain = 0.0; }
    ~DesignBase() = default;

    JUCE_DECLARE_NON_COPYABLE (DesignBase)
};

/** Designs into `d`. Audio thread allowed; no allocation. */
void designLowPass (DesignBase& d, int order, double sampleRate, double cutoff, double resonance) noexcept;
void designHighPass (DesignBase& d, int order, double sampleRate, double cutoff, double resonance) noexcept;
/** The band-pass prototype always uses resonance 0.7071. */
void designBandPass (DesignBase& d, int order, double sampleRate, double centre, double width) noexcept;

namespace Design
{

enum class Kind { lowPass, highPass, bandPass };

template <int MaxOrder, int AnalogEntries, int DigitalEntries, int Stages>
class Storage : public DesignBase
{
public:
    Storage() noexcept
    {
        cascade.attachStorage (stageStorage, Stages);
        analog.entries = analogStorage;
        analog.poleCapacity = MaxOrder;
        digital.entries = digitalStorage;
        digital.poleCapacity = DigitalEntries * 2;
    }

private:
    BiquadStage stageStorage[(size_t) Stages] {};
    PoleZeroEntry analogStorage[(size_t) AnalogEntries] {};
    PoleZeroEntry digitalStorage[(size_t) DigitalEntries] {};
};

template <int N>
class LowPass : public Storage<N, (N + 1) / 2, (N + 1) / 2, (N + 1) / 2>
{
public:
    static constexpr Kind kind = Kind::lowPass;
    static constexpr int maxOrder = N;
    static constexpr int stageCapacity = (N + 1) / 2;

    /** Any thread; no allocation. */
    void design (int order, double sampleRate, double cutoff, double resonance) noexcept
    {
        designLowPass (*this, order, sampleRate, cutoff, resonance);
    }
};

template <int N>
class HighPass : public Storage<N, (N + 1) / 2, (N + 1) / 2, (N + 1) / 2>
{
public:
    static constexpr Kind kind = Kind::highPass;
    static constexpr int maxOrder = N;
    static constexpr int stageCapacity = (N + 1) / 2;

    void design (int order, double sampleRate, double cutoff, double resonance) noexcept
    {
        designHighPass (*this, order, sampleRate, cutoff, resonance);
    }
};

template <int N>
class BandPass : public Storage<N, (N + 1) / 2, N, N>
{
public:
    static constexpr Kind kind = Kind::bandPass;
    static constexpr int maxOrder = N;
    static constexpr int stageCapacity = N;

    /** The fourth argument is the bandwidth in Hz. */
    void design (int order, double sampleRate, double centre, double width) noexcept
    {
        designBandPass (*this, order, sampleRate, centre, width);
    }
};

} // namespace Design
} // namespace Butterworth
} // namespace Dsp
