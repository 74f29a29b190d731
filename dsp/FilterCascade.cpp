/*
 * Turns pole/zero entries into second-order stages, scales them to a wanted gain at one frequency
 * and runs samples through them. A layout is filled first, then applyLayout computes the
 * coefficients in the attached storage and uses evaluateResponse to find the scaling. Processing
 * reads those coefficients and keeps its memory in a separate ChannelState, so one cascade can
 * serve several channels, each with its own state.
 */
#include "dsp/FilterCascade.h"

#include <cmath>
#include <limits>

namespace Dsp
{

Complex divideComplex (Complex n, Complex d) noexcept
{
    const double c = d.real(), e = d.imag();

    if (! std::isfinite (c) || ! std::isfinite (e) || (c == 0.0 && e == 0.0))
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return { nan, nan };
    }

    const double a = n.real(), b = n.imag();

    // Dividing by the larger component first keeps the ratio r within 1 and avoids squaring large
    // values. For 1 / (3 + 4i), r is 0.75 and den 6.25, giving 0.12 - 0.16i.
    if (std::abs (c) >= std::abs (e))
    {
        const double r = e / c;
        const double den = c + e * r;
        return { (a + b * r) / den, (b - a * r) / den };
    }

    const double r = c / e;
    const double den = c * r + e;
    return { (a * r + b) / den, (b * r - a) / den };
}

//==============================================================================
void PoleZeroLayout::addConjugatePair (Complex pole, Complex zero) noexcept
{
    jassert (poleCount + 2 <= poleCapacity);
    entries[poleCount / 2] = { pole, std::conj (pole), zero, std::conj (zero) };
    poleCount += 2;
}

void PoleZeroLayout::addSingle (Complex pole, Complex zero) noexcept
{
    jassert (poleCount + 1 <= poleCapacity);
    // An odd poleCount breaks the index for later additions: with 2 poles present this fills entry
    // 1 and the count becomes 3, so another add would compute 3 / 2 = 1 and overwrite it.
    entries[poleCount / 2] = { pole, Complex(), zero, Complex() };
    poleCount += 1;
}

void PoleZeroLayout::addPair (Complex pole1, Complex pole2, Complex zero1, Complex zero2) noexcept
{
    jassert (poleCount + 2 <= poleCapacity);
    entries[poleCount / 2] = { pole1, pole2, zero1, zero2 };
    poleCount += 2;
}

//==============================================================================
void setBiquadFromPoleZeroPair (BiquadStage& s, const PoleZeroEntry& e) noexcept
{
    if (e.isSingle())
    {
        s.a0 = 1.0;
        s.a1 = -e.pole1.real();
        s.a2 = 0.0;
        s.b0 = -e.zero1.real();
        s.b1 = 1.0;
        s.b2 = 0.0;
        return;
    }

    s.a0 = 1.0;

    // A complex pole1 is taken to have its conjugate as partner, and pole2 is not read. The pole
    // 0.5 + 0.5i gives a1 = -1 and a2 = 0.5, since std::norm is the squared magnitude. Real poles
    // 0.5 and 0.25 give -0.75 and 0.125.
    if (e.pole1.imag() != 0.0)
    {
        s.a1 = -2.0 * e.pole1.real();
        s.a2 = std::norm (e.pole1);
    }
    else
    {
        s.a1 = -(e.pole1.real() + e.pole2.real());
        s.a2 = e.pole1.real() * e.pole2.real();
    }

    s.b0 = 1.0;

    if (e.zero1.imag() != 0.0)
    {
        s.b1 = -2.0 * e.zero1.real();
        s.b2 = std::norm (e.zero1);
    }
    else
    {
        s.b1 = -(e.zero1.real() + e.zero2.real());
        s.b2 = e.zero1.real() * e.zero2.real();
    }
}

//==============================================================================
void StageCascade::attachStorage (BiquadStage* storage, int capacity) noexcept
{
    stages = storage;
    stageCapacity = capacity;
    // With no stages in use, process passes samples through unchanged until a layout is applied.
    stageCount = 0;
}

void StageCascade::applyLayout (const PoleZeroLayout& digital) noexcept
{
    // Rounds up so that a single last pole gets its own stage: 5 poles need 3.
    stageCount = juce::jmin ((digital.poleCount + 1) / 2, stageCapacity);

    for (int i = 0; i < stageCount; ++i)
        setBiquadFromPoleZeroPair (stages[i], digital.entries[i]);

    if (stageCount == 0)
        return;

    stageGain = 1.0;
    // The numerators were just rebuilt, so this measures the unscaled response and repeated calls
    // do not accumulate gain. The normal frequency must not fall on a zero of the filter, as m is
    // a divisor below.
    const auto r = evaluateResponse (digital.normalFrequency / juce::MathConstants<double>::twoPi);
    const double m = std::sqrt (r.real() * r.real() + r.imag() * r.imag());
    // The stage gains multiply along the cascade, hence the root: a measured 8 with a wanted 1
    // over 3 stages gives 0.5 each.
    stageGain = std::pow (digital.normalGain / m, 1.0 / stageCount);

    for (int i = 0; i < stageCount; ++i)
    {
        stages[i].b0 *= stageGain;
        stages[i].b1 *= stageGain;
        stages[i].b2 *= stageGain;
    }
}

Complex StageCascade::evaluateResponse (double f) const noexcept
{
    const double w = juce::MathConstants<double>::twoPi * f;
    const Complex z1 (std::cos (-w), std::sin (-w));
    const Complex z2 (std::cos (-2.0 * w), std::sin (-2.0 * w));

    Complex n (1.0, 0.0), d (1.0, 0.0);

    // Numerators and denominators are multiplied up separately so that only one division is
    // needed; a0 is taken as 1.
    for (int i = 0; i < stageCount; ++i)
    {
        const auto& s = stages[i];
        n = n * (s.b0 + s.b1 * z1 + s.b2 * z2);
        d = d * (1.0 + s.a1 * z1 + s.a2 * z2);
    }

    return divideComplex (n, d);
}

void StageCascade::process (int n, const float* in, float* out, ChannelState& state) const noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = state.processSample (in[i], *this);
}

void StageCascade::processInPlace (int n, float* buffer, ChannelState& state) const noexcept
{
    process (n, buffer, buffer, state);
}

void StageCascade::processInPlaceDouble (int n, double* buffer, ChannelState& state) const noexcept
{
    for (int i = 0; i < n; ++i)
        buffer[i] = state.processSampleDouble (buffer[i], *this);
}

//==============================================================================
double ChannelState::processSampleDouble (double x, const StageCascade& cascade) noexcept
{
    // The sign flips on each sample, so the offset averages out while keeping the recursion from
    // decaying into slow denormal numbers on silence. Only the first stage adds it.
    offset = -offset;

    const int count = juce::jmin (cascade.getStageCount(), capacity);
    double y = x;

    for (int i = 0; i < count; ++i)
    {
        const auto& s = cascade.getStage (i);
        auto& st = states[i];
        const double w = y - s.a1 * st.w1 - s.a2 * st.w2 + (i == 0 ? offset : 0.0);
        y = s.b0 * w + s.b1 * st.w1 + s.b2 * st.w2;
        // w1 must move to w2 before it is overwritten, or both delays would hold the newest value.
        st.w2 = st.w1;
        st.w1 = w;
    }

    return y;
}

void ChannelState::clear() noexcept
{
    // Covers the full capacity and not just the stages in use, so a later layout with more stages
    // finds no stale state.
    for (int i = 0; i < capacity; ++i)
        states[i] = {};
}

} // namespace Dsp
