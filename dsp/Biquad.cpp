/*
 * Turns filter settings into second-order coefficients, runs them over audio and reports their
 * gain at a frequency. A set-up designs the first stage and copies its coefficients to the others,
 * so both channels share one response while each stage keeps its own history. Audio then goes
 * through a stage alone, through two stages in vector lanes, or through a chain of up to four
 * filters per pass; these paths use the same recursion and the same stored history, so calls can
 * switch between them from block to block. Until the first successful design the coefficients are
 * zero and the output is silent. Designs and processing touch the same members without a lock, so
 * the owner must keep them apart.
 */
#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>

// Works in locals and writes the members only at the end, so a rejected design leaves the previous
// one whole. The history is kept, which lets a running filter be retuned without restarting from
// silence.
void RBJBiquad::design (Kind kind, double frequency, double sampleRate, double q, double gainDb) noexcept
{
    // Angle per sample in radians: 12000 Hz at 48000 Hz gives pi / 2, where the sine is 1 and the
    // cosine is 0.
    const double w0 = frequency * 6.283185307179586 / sampleRate;
    const double sn = std::sin (w0);
    const double cs = std::cos (w0);
    double nb0 = 0, nb1 = 0, nb2 = 0, na0 = 1, na1 = 0, na2 = 0;

    switch (kind)
    {
        case lowPass:
        case highPass:
        {
            const double alpha = sn / (2.0 * q);
            na0 = 1.0 + alpha;
            na1 = -2.0 * cs;
            na2 = 1.0 - alpha;

            if (kind == lowPass)
            {
                nb0 = nb2 = (1.0 - cs) / 2.0;
                nb1 = 1.0 - cs;
            }
            else
            {
                nb0 = nb2 = (1.0 + cs) / 2.0;
                nb1 = -(1.0 + cs);
            }
            break;
        }

        case peaking:
        {
            // The exponent is divided by 40 rather than 20 because the centre gain is A squared:
            // +12 dB gives A of about 1.995 and a gain of about 3.98.
            const double A = std::pow (10.0, gainDb / 40.0);
            // Here q acts as the inverse of a bandwidth in octaves: q = 1 is one octave, q = 2
            // half an octave. The factor w0 / sn makes up for the narrowing of the band towards
            // half the sample rate, and is 0 / 0 at 0 Hz.
            const double alpha = sn * std::sinh (std::log (2.0) / (2.0 * q) * w0 / sn);
            nb0 = 1.0 + alpha * A;
            nb1 = -2.0 * cs;
            nb2 = 1.0 - alpha * A;
            na0 = 1.0 + alpha / A;
            na1 = -2.0 * cs;
            na2 = 1.0 - alpha / A;
            break;
        }

        case lowShelf:
        case highShelf:
        {
            const double A = std::pow (10.0, gainDb / 40.0);
            // This is the usual 2 * sqrt(A) * alpha with alpha = sn / (2 * q), so the twos cancel.
            // At 0 dB A is 1, numerator and denominator become equal, and the shelf passes the
            // signal unchanged.
            const double beta = std::sqrt (A) * sn / q;

            if (kind == lowShelf)
            {
                nb0 = A * ((A + 1) - (A - 1) * cs + beta);
                nb1 = 2 * A * ((A - 1) - (A + 1) * cs);
                nb2 = A * ((A + 1) - (A - 1) * cs - beta);
                na0 = (A + 1) + (A - 1) * cs + beta;
                na1 = -2 * ((A - 1) + (A + 1) * cs);
                na2 = (A + 1) + (A - 1) * cs - beta;
            }
            else
            {
                nb0 = A * ((A + 1) + (A - 1) * cs + beta);
                nb1 = -2 * A * ((A - 1) + (A + 1) * cs);
                nb2 = A * ((A + 1) + (A - 1) * cs - beta);
                na0 = (A + 1) - (A - 1) * cs + beta;
                na1 = 2 * ((A - 1) - (A + 1) * cs);
                na2 = (A + 1) - (A - 1) * cs - beta;
            }
            break;
        }

        default:
            return;
    }

    // Dividing by na0 makes the leading feedback coefficient 1, which the recursion takes for
    // granted and does not store. All five values are gathered first so that they can be checked
    // together before a member changes.
    const double c[] = { nb0 / na0, nb1 / na0, nb2 / na0, na1 / na0, na2 / na0 };

    // A peaking band at exactly 0 Hz (0 / 0 width) or similar has no coefficients; keep the last
    // design rather than letting NaN into the signal.
    for (double v : c)
        if (! std::isfinite (v))
            return;

    b0 = c[0];
    b1 = c[1];
    b2 = c[2];
    a1 = c[3];
    a2 = c[4];
}

void RBJBiquad::copyCoefficients (const RBJBiquad& o) noexcept
{
    b0 = o.b0;
    b1 = o.b1;
    b2 = o.b2;
    a1 = o.a1;
    a2 = o.a2;
}

// Evaluates the transfer function on the unit circle at w radians per sample, where a delay of one
// sample is cos(w) - j sin(w); hence the minus signs on the imaginary parts. It reads the
// coefficients alone, so the result does not depend on the audio processed so far.
float RBJBiquad::getMagnitudeDb (float w) const noexcept
{
    const float fb0 = (float) b0, fb1 = (float) b1, fb2 = (float) b2, fa1 = (float) a1, fa2 = (float) a2;
    const float c1 = std::cos (w), s1 = std::sin (w), c2 = std::cos (2.0f * w), s2 = std::sin (2.0f * w);
    const std::complex<float> n (fb0 + fb1 * c1 + fb2 * c2, -(fb1 * s1 + fb2 * s2));
    const std::complex<float> d (1.0f + fa1 * c1 + fa2 * c2, -(fa1 * s1 + fa2 * s2));
    const auto h = n / d;
    return magnitudeToDb (std::hypot (h.real(), h.imag()));
}

void RBJBiquad::getMagnitudesDb (const std::vector<float>& w, std::vector<float>& out) const
{
    out.resize (w.size());

    for (size_t i = 0; i < w.size(); ++i)
        out[i] = getMagnitudeDb (w[i]);
}

// Goes through the virtual processSample, so a derived stage's own version is honoured here. The
// paired and chained loops work on the members directly and would bypass such an override, which
// is why they are meant for plain stages.
void RBJBiquad::processBuffer (const float* source, float* destination, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        destination[i] = (float) processSample ((double) source[i]);
}

// The buffers must be distinct: with one shared buffer both lanes would read the same input and
// the right result would overwrite the left. The history lives in locals during the loop and goes
// back to the stages at the end, so nothing else may use either stage meanwhile.
void RBJBiquad::processPair (RBJBiquad& l, RBJBiquad& r, float* a, float* b, int n) noexcept
{
    // Two lanes, one a channel, each with its own coefficients and history: the two recursions, each a chain of
    // dependent steps, run at once.
    using Pair = double __attribute__ ((vector_size (16)));
    const Pair b0 { l.b0, r.b0 }, b1 { l.b1, r.b1 }, b2 { l.b2, r.b2 }, a1 { l.a1, r.a1 }, a2 { l.a2, r.a2 };
    Pair x1 { l.x1, r.x1 }, x2 { l.x2, r.x2 }, y1 { l.y1, r.y1 }, y2 { l.y2, r.y2 };
    int i = 0;
    // Two samples a step, so the history moves along by renaming rather than by copies.
    for (; i + 2 <= n; i += 2)
    {
        const Pair x { (double) a[i], (double) b[i] };
        // The terms stand in the same order as in processSample, because floating-point sums can
        // round differently when reordered.
        const Pair y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        const Pair xn { (double) a[i + 1], (double) b[i + 1] };
        // The second sample takes x and y from the first as its most recent history, and x1 and y1
        // as the older one, so x2 and y2 are no longer needed.
        const Pair yn = b1 * x + b0 * xn + b2 * x1 - a1 * y - a2 * y1;
        x2 = x;
        x1 = xn;
        y2 = y;
        y1 = yn;
        a[i] = (float) y[0];
        b[i] = (float) y[1];
        a[i + 1] = (float) yn[0];
        b[i + 1] = (float) yn[1];
    }
    // Handles the odd last sample: with n = 5 the loop above covers 0 to 3 and this one covers 4.
    for (; i < n; ++i)
    {
        const Pair x { (double) a[i], (double) b[i] };
        const Pair y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        a[i] = (float) y[0];
        b[i] = (float) y[1];
    }
    l.x1 = x1[0];
    r.x1 = x1[1];
    l.x2 = x2[0];
    r.x2 = x2[1];
    l.y1 = y1[0];
    r.y1 = y1[1];
    l.y2 = y2[0];
    r.y2 = y2[1];
}

namespace
{
#pragma GCC diagnostic ignored "-Wpsabi"
// The stage count is a template argument so that the state arrays have a fixed size and the inner
// loop a fixed length. A group must not hold the same stage twice: each slot loads its own copy of
// the history, and the later write-back would discard the earlier one.
template <int count>
void processPairChain (RBJBiquad* const* ls, RBJBiquad* const* rs, float* a, float* b, int n) noexcept
{
    // As processPair, stage after stage within each sample; the state stays in registers.
    using Pair = double __attribute__ ((vector_size (16)));
    using Floats = float __attribute__ ((vector_size (8)));
    Pair b0[count], b1[count], b2[count], a1[count], a2[count], x1[count], x2[count], y1[count], y2[count];
    for (int s = 0; s < count; ++s)
    {
        const RBJBiquad* const l = ls[s];
        const RBJBiquad* const r = rs[s];
        b0[s] = Pair { l->b0, r->b0 };
        b1[s] = Pair { l->b1, r->b1 };
        b2[s] = Pair { l->b2, r->b2 };
        a1[s] = Pair { l->a1, r->a1 };
        a2[s] = Pair { l->a2, r->a2 };
        x1[s] = Pair { l->x1, r->x1 };
        x2[s] = Pair { l->x2, r->x2 };
        y1[s] = Pair { l->y1, r->y1 };
        y2[s] = Pair { l->y2, r->y2 };
    }
    for (int i = 0; i < n; ++i)
    {
        Pair x { (double) a[i], (double) b[i] };
        for (int s = 0; s < count; ++s)
        {
            // Each filter's history stays in double precision; just the value handed to the next
            // filter is rounded. The next filter therefore also records the rounded value as its
            // input history, as it would when reading a float buffer.
            const Pair y = b1[s] * x1[s] + b0[s] * x + b2[s] * x2[s] - a1[s] * y1[s] - a2[s] * y2[s];
            x2[s] = x1[s];
            x1[s] = x;
            y2[s] = y1[s];
            y1[s] = y;
            // The next filter reads what this one writes: its output as floats.
            x = __builtin_convertvector (__builtin_convertvector (y, Floats), Pair);
        }
        a[i] = (float) x[0];
        b[i] = (float) x[1];
    }
    for (int s = 0; s < count; ++s)
    {
        ls[s]->x1 = x1[s][0];
        rs[s]->x1 = x1[s][1];
        ls[s]->x2 = x2[s][0];
        rs[s]->x2 = x2[s][1];
        ls[s]->y1 = y1[s][0];
        rs[s]->y1 = y1[s][1];
        ls[s]->y2 = y2[s][0];
        rs[s]->y2 = y2[s][1];
    }
}
} // namespace

// Splits the chain into groups of at most four, each finishing the whole buffer before the next
// group reads it. Six filters run as a group of four and then a group of two. A count of zero or
// less leaves the buffers as they are.
void BiquadFilter::processChain (BiquadFilter* const* filters, int count, float* left, float* right,
                                 int numSamples) noexcept
{
    while (count > 0)
    {
        const int k = std::min (count, 4);
        RBJBiquad* ls[4];
        RBJBiquad* rs[4];
        for (int s = 0; s < k; ++s)
        {
            ls[s] = filters[s]->stages[0];
            rs[s] = filters[s]->stages[1];
        }
        switch (k)
        {
            case 1: RBJBiquad::processPair (*ls[0], *rs[0], left, right, numSamples); break;
            case 2: processPairChain<2> (ls, rs, left, right, numSamples); break;
            case 3: processPairChain<3> (ls, rs, left, right, numSamples); break;
            // k lies between 1 and 4, so this case is exactly four.
            default: processPairChain<4> (ls, rs, left, right, numSamples); break;
        }
        filters += k;
        count -= k;
    }
}

//==============================================================================
BiquadFilter::BiquadFilter()
{
    // The two stages match this channel count; process indexes one stage per channel, so the two
    // must change together.
    numChannels = 2;
    stages.add (new RBJBiquad());
    stages.add (new RBJBiquad());
}

// The stages beyond the first get copies rather than designs of their own, which saves the
// trigonometry and keeps the channels identical.
void BiquadFilter::setup (int type, float sampleRate, float frequency, float q, float gainDb) noexcept
{
    if (sampleRate <= 0.0f || frequency < 0.0f || (double) q < 0.000001)
        return;

    // With q = 1 a low-pass or high-pass gets 0.7071, the value with the flattest passband.
    const float mapped = mapQ (q);
    // Indexed by the BiquadType codes, whose order and values differ from Kind: type 2 is peaking,
    // which is 6 in Kind. Reordering either enum's meaning requires changing this table.
    static constexpr RBJBiquad::Kind kinds[] = { RBJBiquad::highPass, RBJBiquad::lowShelf, RBJBiquad::peaking,
                                                 RBJBiquad::highShelf, RBJBiquad::lowPass };

    if (type >= 0 && type <= 4)
        stages[0]->design (kinds[type], (double) frequency, (double) sampleRate, (double) mapped, (double) gainDb);

    for (int i = 1; i < stages.size(); ++i)
        stages[i]->copyCoefficients (*stages[0]);
}

void BiquadFilter::process (int numSamples, float* const* channels)
{
    // The stages are plain RBJBiquads (made here): both channels at once where they are two buffers.
    if (numChannels == 2 && channels[0] != channels[1])
    {
        RBJBiquad::processPair (*stages[0], *stages[1], channels[0], channels[1], numSamples);
        return;
    }
    // With both pointers on one buffer, the second stage filters what the first has already
    // written.
    for (int i = 0; i < numChannels; ++i)
        stages[i]->processBuffer (channels[i], channels[i], numSamples);
}

// For a channel other than 0 or 1 the destination is not written at all, not even with silence.
void BiquadFilter::processChannel (int channel, const float* source, float* destination, int numSamples)
{
    if (channel == 0 || channel == 1)
        stages[channel]->processBuffer (source, destination, numSamples);
}

// Uses the first stage's history, the same one as the left channel, so switching between mono and
// stereo without a reset carries that history over.
void BiquadFilter::processMono (int numSamples, float* samples)
{
    stages[0]->processBuffer (samples, samples, numSamples);
}

// The first stage can answer for the filter because setup gives the others its coefficients.
void BiquadFilter::getMagnitudesDb (const std::vector<float>& w, std::vector<float>& out)
{
    stages[0]->getMagnitudesDb (w, out);
}

float BiquadFilter::getMagnitudeDb (float w)
{
    return stages[0]->getMagnitudeDb (w);
}

// Clears the histories but keeps the coefficients, so the filter can go on without another setup.
void BiquadFilter::reset()
{
    for (auto* s : stages)
        s->reset();
}

void BiquadFilter::processContext (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    const auto& in = context.getInputBlock();
    auto& out = context.getOutputBlock();

    if ((int) in.getNumChannels() != numChannels || out.getNumChannels() < 2)
        return;

    // Never write past a shorter output block.
    const int n = (int) juce::jmin (in.getNumSamples(), out.getNumSamples());

    // With 512 input and 480 output samples, 480 are filtered and the histories stop there; the
    // remaining input is not seen.
    for (int c = 0; c < 2; ++c)
        stages[c]->processBuffer (in.getChannelPointer ((size_t) c), out.getChannelPointer ((size_t) c), n);
}
