#pragma once

// Pole/zero filters as cascades of second-order sections: building the stages from pole/zero
// entries, equal-share gain normalisation, frequency response and per-channel direct form II
// processing. Everything here is double precision and allocation-free.

#include <juce_core/juce_core.h>

#include <complex>

namespace Dsp
{

using Complex = std::complex<double>;

/** Complex division by Smith's method; a zero or non-finite divisor gives NaN in both parts.
    Any thread; no allocation. */
Complex divideComplex (Complex numerator, Complex divisor) noexcept;

/** The roots of one stage. An entry whose second pole and second zero are both exactly 0 is a
    single (first-order) entry. A zero at infinity is written as (+inf, 0). */
struct PoleZeroEntry
{
    Complex pole1, pole2, zero1, zero2;

    bool isSingle() const noexcept { return pole2 == Complex() && zero2 == Complex(); }
};

/** An analog or digital prototype. The entries belong to the design object that owns the layout. */
struct PoleZeroLayout
{
    int poleCount = 0;
    int poleCapacity = 0;
    PoleZeroEntry* entries = nullptr;
    double normalFrequency = 0.0;   // radians per sample
    double normalGain = 1.0;

    /** Any thread; no allocation. */
    void clear() noexcept { poleCount = 0; }

    /** Adds (p, conj p) with zeros (z, conj z). Any thread; no allocation. */
    void addConjugatePair (Complex pole, Complex zero) noexcept;

    /** Adds one real root; it must come last. Any thread; no allocation. */
    void addSingle (Complex pole, Complex zero) noexcept;

    /** Adds two independent roots as one entry. Any thread; no allocation. */
    void addPair (Complex pole1, Complex pole2, Complex zero1, Complex zero2) noexcept;

    int entryCount() const noexcept { return (poleCount + 1) / 2; }
};

/** One second-order section. a0 is kept as given; the other five are divided by it. */
struct BiquadStage
{
    double a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0, b0 = 0;
};

/** Sets one stage's coefficients from one pole/zero entry. Any thread; no allocation. */
void setBiquadFromPoleZeroPair (BiquadStage& stage, const PoleZeroEntry& entry) noexcept;

/** One stage's recursive state. */
struct DirectFormII
{
    double w1 = 0, w2 = 0;
};

class ChannelState;

/** The stages of one filter; the storage belongs to the design object that attaches it. */
class StageCascade
{
public:
    StageCascade() = default;

    /** Called once by the owning design object. Any thread; no allocation. */
    void attachStorage (BiquadStage* storage, int capacity) noexcept;

    /** Fills the used stages from a digital layout and spreads the normalisation gain equally over
        them. Audio thread allowed; no allocation. */
    void applyLayout (const PoleZeroLayout& digital) noexcept;

    /** The cascade's response at a normalised frequency (cycles per sample).
        Any thread; no allocation. */
    Complex evaluateResponse (double normalisedFrequency) const noexcept;

    /** n samples from input to output (may be the same buffer) with one channel's state.
        Audio thread; no allocation. */
    void process (int numSamples, const float* input, float* output, ChannelState& state) const noexcept;
    void processInPlace (int numSamples, float* buffer, ChannelState& state) const noexcept;
    void processInPlaceDouble (int numSamples, double* buffer, ChannelState& state) const noexcept;

    int getStageCount() const noexcept       { return stageCount; }
    int getStageCapacity() const noexcept    { return stageCapacity; }
    double getStageGain() const noexcept     { return stageGain; }
    const BiquadStage& getStage (int i) const noexcept { return stages[i]; }

private:
    int stageCount = 0;
    int stageCapacity = 0;
    double stageGain = 1.0;
    BiquadStage* stages = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StageCascade)
};

/** One audio channel's state for one cascade: the alternating anti-denormal offset and one
    DirectFormII record per stage of capacity. */
class ChannelState
{
public:
    /** One sample through every used stage. Audio thread; no allocation. */
    float processSample (float x, const StageCascade& cascade) noexcept
    {
        return (float) processSampleDouble ((double) x, cascade);
    }

    double processSampleDouble (double x, const StageCascade& cascade) noexcept;

    /** Zeroes every stage record; the offset keeps alternating. Any thread; no allocation. */
    void clear() noexcept;

    double getOffset() const noexcept                  { return offset; }
    const DirectFormII& getStageState (int i) const noexcept { return states[i]; }
    int getCapacity() const noexcept                   { return capacity; }

protected:
    ChannelState (DirectFormII* storage, int storageCapacity) noexcept
        : states (storage), capacity (storageCapacity) {}
    ~ChannelState() = default;

private:
    double offset = 1.0e-8;
    DirectFormII* states;
    int capacity;

    JUCE_DECLARE_NON_COPYABLE (ChannelState)
};

/** A channel state with room for `Capacity` stages. */
template <int Capacity>
class ChannelStateStorage final : public ChannelState
{
public:
    ChannelStateStorage() noexcept : ChannelState (storage, Capacity) {}

private:
    DirectFormII storage[(size_t) Capacity] {};
};

} // namespace Dsp
