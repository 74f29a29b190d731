/*
 * Builds gain curves for a fade time and sample rate and applies them block by block. The
 * constructors and setSampleRate turn seconds into a length in samples and fill the curves, so the
 * run methods only look gains up. Position is the state shared between blocks: it indexes the next
 * curve value, advances once per block after the channels are done, and returns to -1 at the end
 * of the fade.
 */
#include "dsp/Fades.h"

#include <cmath>
#include <stdexcept>

namespace
{
    constexpr const char* tooShort = "crossFade, the time is too small!";

    // Returns 0 for a product that is not finite or too large for an int, which the callers'
    // minimum of 2 then rejects. For example 44100 Hz times 0.1 s gives 4410 samples.
    int fadeLength (float rate, float seconds) noexcept
    {
        const float samples = rate * seconds;
        return std::isfinite (samples) && samples < 2.0e9f ? (int) samples : 0;
    }
}

KQFade::KQFade (float s) : seconds (s)
{
    length = fadeLength (sampleRate, seconds);

    // The curves divide by length - 1, so a single-sample fade would divide by zero.
    if (length < 2)
        throw std::range_error (tooShort);
}

void KQFade::setSampleRate (float rate)
{
    if (rate == sampleRate)
        return;

    sampleRate = rate;
    length = fadeLength (rate, seconds);

    // Throwing here also leaves a subclass's setSampleRate before it refills its curves, so they
    // keep their old size while length is already new. The run methods therefore limit themselves
    // to the smaller of the two.
    if (length < 2)
        throw std::range_error (tooShort);
}

void KQFade::fillFadeIn (std::vector<float>& curve, int n, int kind)
{
    curve.resize ((size_t) n);

    if (kind == 0)
    {
        // Both end points are included: n = 5 gives 0, 0.25, 0.5, 0.75 and 1.
        const float s = (float) (1.0 / (n - 1));
        for (int i = 0; i < n; ++i)
            curve[(size_t) i] = (float) i * s;
        return;
    }

    // Equal steps in dB from -180 to 0, converted to gain by 10^(dB / 20). With n = 4 the step is
    // 60 dB and the gains are 1e-9, 1e-6, 1e-3 and 1.
    const float step = 180.0f / (float) (n - 1);
    float x = -180.0f;

    for (int i = 0; i < n; ++i)
    {
        curve[(size_t) i] = std::pow (10.0f, (float) ((double) x * 0.05));
        x += step;
    }
}

void KQFade::fillFadeOut (std::vector<float>& curve, int n, int kind)
{
    curve.resize ((size_t) n);

    if (kind == 0)
    {
        // Mirrors the linear fade-in, so the two gains at the same index add up to 1, apart from
        // rounding.
        const float s = (float) (1.0 / (n - 1));
        for (int i = 0; i < n; ++i)
            curve[(size_t) i] = (float) (n - 1 - i) * s;
        return;
    }

    // This curve ends at -180 dB, a gain of 1e-9 and not zero; true silence comes from the zero
    // fill in KQFadeOut::run.
    const float step = 180.0f / (float) (n - 1);
    float x = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        curve[(size_t) i] = std::pow (10.0f, (float) ((double) x * 0.05));
        x -= step;
    }
}

//==============================================================================
KQFadeOut::KQFadeOut (float s) : KQFade (s)
{
    fillFadeOut (fadeOutCurve, length, curveKind);
}

void KQFadeOut::setSampleRate (float rate)
{
    KQFade::setSampleRate (rate);
    fillFadeOut (fadeOutCurve, length, curveKind);
}

void KQFadeOut::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    run (block, juce::jmin (2, (int) block.getNumChannels()));
}

void KQFadeOut::processMono (juce::dsp::AudioBlock<float>& block) noexcept
{
    run (block, juce::jmin (1, (int) block.getNumChannels()));
}

void KQFadeOut::run (juce::dsp::AudioBlock<float>& block, int channels) noexcept
{
    const int n = (int) block.getNumSamples();
    // A fade that is not running (or that a rate change shortened) counts as finished.
    const int start = position;
    const int left = juce::jmin (length, (int) fadeOutCurve.size()) - start;
    // k is the part of the block still under the curve. With length 4410, position 4096 and 512
    // samples, 314 are faded, the other 198 are zeroed and position becomes -1. Calling this with
    // position already at -1 silences the whole block.
    const int k = start < 0 ? 0 : juce::jlimit (0, n, left);

    for (int c = 0; c < channels; ++c)
    {
        auto* x = block.getChannelPointer ((size_t) c);

        for (int i = 0; i < k; ++i)
            x[i] *= fadeOutCurve[(size_t) (start + i)];

        for (int i = k; i < n; ++i)
            x[i] = 0.0f;
    }

    position = start < 0 ? -1 : start + k;

    if (position >= length)
        position = -1;
}

//==============================================================================
KQCrossFade::KQCrossFade (float s) : KQFade (s)
{
    // Both signals are filterings of the same input: equal-gain curves hand one over to the other at full
    // level. Straight lines in dB over 180 dB would leave both near -90 dB through the middle of the fade,
    // a 0.1 s hole at every equaliser change (and at the start of every render, when the parameters arrive).
    curveKind = 0;
    fillFadeIn (fadeInCurve, length, curveKind);
    fillFadeOut (fadeOutCurve, length, curveKind);
}

void KQCrossFade::setSampleRate (float rate)
{
    KQFade::setSampleRate (rate);
    fillFadeIn (fadeInCurve, length, curveKind);
    fillFadeOut (fadeOutCurve, length, curveKind);
}

void KQCrossFade::process (const juce::dsp::AudioBlock<float>& in, juce::dsp::AudioBlock<float>& out, int offset) noexcept
{
    run (in, out, offset, juce::jmin (2, (int) in.getNumChannels(), (int) out.getNumChannels()));
}

void KQCrossFade::processMono (const juce::dsp::AudioBlock<float>& in, juce::dsp::AudioBlock<float>& out, int offset) noexcept
{
    run (in, out, offset, juce::jmin (1, (int) in.getNumChannels(), (int) out.getNumChannels()));
}

void KQCrossFade::run (const juce::dsp::AudioBlock<float>& in, juce::dsp::AudioBlock<float>& out, int offset, int channels) noexcept
{
    offset = juce::jmax (0, offset);
    const int end = (int) juce::jmin (in.getNumSamples(), out.getNumSamples());
    // Samples before offset keep the old signal. An offset at the block's end makes m zero, so a
    // fade at position 0 stays there and starts with the next block.
    const int m = juce::jmax (0, end - offset);
    const int start = position;
    const int curveLength = juce::jmin (length, (int) fadeInCurve.size(), (int) fadeOutCurve.size());
    const int k = start < 0 ? 0 : juce::jlimit (0, m, curveLength - start);

    for (int c = 0; c < channels; ++c)
    {
        const auto* x = in.getChannelPointer ((size_t) c) + offset;
        auto* y = out.getChannelPointer ((size_t) c) + offset;

        // y supplies the old signal and takes the result, so each sample is read before it is
        // overwritten.
        for (int i = 0; i < k; ++i)
            y[i] = fadeInCurve[(size_t) (start + i)] * x[i] + fadeOutCurve[(size_t) (start + i)] * y[i];

        for (int i = k; i < m; ++i)
            y[i] = x[i];
    }

    position = start < 0 ? -1 : start + k;

    if (position >= length)
        position = -1;
}
