/*
 * Converts blocks of samples between rates with three interchangeable stages: an allpass doubler,
 * a two-thirds decimator and a windowed-sinc resampler. Each one works out how many inputs an
 * output count needs, then reads inputs one by one as its position state calls for them. That
 * state (a pending flag, a phase index, or a whole and fractional position) and the filter
 * memories carry over between calls, so the count must be asked for again before each block.
 */
#include "dsp/RateStages.h"

#include "tables/DspTables.h"

#include <cmath>
#include <numeric>

//==============================================================================
TwoXInterpolator::TwoXInterpolator()
{
    for (int c = 0; c < 2; ++c)
    {
        for (float a : kHalfbandAllpassCoefficients[0])
            branchA[c].push_back ({ 0.0f, 0.0f, a });

        for (float a : kHalfbandAllpassCoefficients[1])
            branchB[c].push_back ({ 0.0f, 0.0f, a });
    }
}

void TwoXInterpolator::run (int c, const float* in, int numInput, float* out, int numOutput) noexcept
{
    int o = 0;

    // A branch-B sample left from the previous call goes out before new input is read. With one
    // pending, 5 outputs take that sample plus 2 inputs; with none pending they take 3 inputs, and
    // the last B sample is held.
    if (pending[c] != 0 && o < numOutput)
    {
        out[o++] = held[c];
        pending[c] = 0;
    }

    auto& A = branchA[c];
    auto& B = branchB[c];

    for (int i = 0; i < numInput && o < numOutput; ++i)
    {
        float a = in[i], b = in[i];

        for (auto& s : A)
            a = s.process (a);

        for (auto& s : B)
            b = s.process (b);

        out[o++] = a;

        if (o < numOutput)
        {
            out[o++] = b;
        }
        else
        {
            held[c] = b;
            pending[c] = 1;
        }
    }

    // Only a caller that passed too few inputs gets here; repeat the last sample.
    for (; o < numOutput; ++o)
        out[o] = o > 0 ? out[o - 1] : 0.0f;
}

void TwoXInterpolator::processStereo (float* const* input, int numInput, float* const* output, int numOutput)
{
    run (0, input[0], numInput, output[0], numOutput);
    run (1, input[1], numInput, output[1], numOutput);
}

void TwoXInterpolator::processMono (const float* input, int numInput, float* output, int numOutput)
{
    run (0, input, numInput, output, numOutput);
}

int TwoXInterpolator::getNumInputSamples (int numOutput)
{
    const int d = numOutput - pending[0];
    return d <= 0 ? 0 : d / 2 + d % 2;
}

void TwoXInterpolator::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        for (auto& s : branchA[c])
            s.x1 = s.y1 = 0.0f;

        for (auto& s : branchB[c])
            s.x1 = s.y1 = 0.0f;

        held[c] = 0.0f;
        pending[c] = 0;
    }
}

//==============================================================================
DirectForm::DirectForm (std::vector<float> taps) : h (std::move (taps))
{
    const size_t n = h.size() > 1 ? h.size() - 1 : 0;
    history.assign (n, 0.0f);
    products.assign (n, 0.0f);
    writeIndex = ((int) h.size() - 1) / 2;
}

void DirectForm::process (float x) noexcept
{
    const int n = (int) h.size();

    // With one tap or none the ring is empty, and the modulo below would divide by zero.
    if (n <= 1)
    {
        y = n == 1 ? x * h[0] : 0.0f;
        return;
    }

    const int m = n - 1;

    // writeIndex marks the newest stored sample, so slot (writeIndex + k) % m holds x[n-1-k] and
    // pairs with h[k + 1]. With 4 taps and writeIndex 2, the slots are read in the order 2, 0, 1.
    for (int k = 0; k < m; ++k)
        products[(size_t) k] = history[(size_t) ((writeIndex + k) % m)] * h[(size_t) k + 1];

    y = x * h[0];

    for (int k = 0; k < m; ++k)
        y += products[(size_t) k];

    // Stepping back and storing replaces the oldest sample. Done before the sum, it would pair x
    // with h[1] in the same call.
    if (--writeIndex < 0)
        writeIndex = m - 1;

    history[(size_t) writeIndex] = x;
}

void DirectForm::reset() noexcept
{
    y = 0.0f;
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (products.begin(), products.end(), 0.0f);
    writeIndex = ((int) h.size() - 1) / 2;
}

//==============================================================================
SRCFilter::SRCFilter (float sampleRate, float cutoff, int order)
    : filter (std::make_unique<Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<6>, 2, Dsp::DirectFormII>>())
{
    auto p = filter->getDefaultParams();
    auto put = [&] (int kind, double v)
    {
        const int i = filter->findParamOfKind (kind);
        if (i >= 0)
            p[i] = v;
    };

    put (Dsp::paramSampleRate, (double) sampleRate);
    put (Dsp::paramFrequency, (double) cutoff);
    put (Dsp::paramResonance, 1.0);
    put (Dsp::paramOrder, (double) order);
    filter->setAllParams (p);
}

//==============================================================================
PolyphaseDecimator::PolyphaseDecimator (std::shared_ptr<SRCFilter> f) : filter (std::move (f))
{
    const auto& flat = kHalfbandAllpassCoefficientsFlat;
    const int L = upFactor, M = downFactor;

    // Phase p takes every second table entry starting at p, so each doubled-rate sample costs only
    // half the taps. Both filter classes compute the same kind of sum; the two-tap one needs no
    // ring.
    for (int p = 0; p < L; ++p)
    {
        std::vector<float> taps;

        for (size_t i = (size_t) p; i < flat.size(); i += (size_t) L)
            taps.push_back (flat[i]);

        for (int c = 0; c < 2; ++c)
        {
            if (taps.size() == 2)
                phaseFilters[c].push_back (std::make_unique<DirectFormO1> (taps.front(), taps.back()));
            else
                phaseFilters[c].push_back (std::make_unique<DirectForm> (taps));
        }
    }

    std::vector<int> counts;
    int acc = 0;

    // acc moves three doubled samples per output and counts the whole inputs passed. It goes 0 to
    // 3 (count 1, remainder 1), then 1 to 4 (count 2, remainder 0), so phaseOffsets is {0, 1} and
    // counts is {1, 2}.
    for (int p = 0; p < L; ++p)
    {
        phaseOffsets.push_back (acc);
        acc += M;
        int count = 0;

        while (acc >= L)
        {
            acc -= L;
            ++count;
        }

        counts.push_back (count);
    }

    // Inputs are read before the output that uses them, so each phase takes the count of the phase
    // before it. inputSteps becomes {2, 1}: three inputs for every two outputs.
    for (int p = 0; p < L; ++p)
        inputSteps.push_back (counts[(size_t) ((p + L - 1) % L)]);

    for (auto& o : phaseOutputs)
        o.assign ((size_t) L, 0.0f);
}

void PolyphaseDecimator::processStereo (float* const* input, int numInput, float* const* output, int numOutput)
{
    const int L = upFactor;
    float* phaseData[2] = { phaseOutputs[0].data(), phaseOutputs[1].data() };
    int read = 0;

    for (int o = 0; o < numOutput; ++o)
    {
        // After a reset, the first output reads two inputs (doubled samples 0 to 3) and takes slot
        // 0 of the last pair, sample 2; the next reads one and takes slot 1, sample 5. If input
        // runs out, the last filtered pair is used again.
        for (int r = 0; r < inputSteps[(size_t) phaseIndex] && read < numInput; ++r, ++read)
        {
            for (int i = 0; i < L; ++i)
            {
                for (int c = 0; c < 2; ++c)
                {
                    auto& f = *phaseFilters[c][(size_t) i];
                    f.process (input[c][read]);
                    phaseData[c][i] = f.getOutput();
                }
            }

            // The filter is recursive, so it must also see the doubled samples that are never
            // output.
            filter->process (L, phaseData);
        }

        output[0][o] = phaseData[0][phaseIndex];
        output[1][o] = phaseData[1][phaseIndex];

        if (++phaseIndex >= L)
            phaseIndex = 0;
    }
}

void PolyphaseDecimator::processMono (const float* input, int numInput, float* output, int numOutput)
{
    const int L = upFactor;
    float* phaseData = phaseOutputs[0].data();
    int read = 0;

    for (int o = 0; o < numOutput; ++o)
    {
        for (int r = 0; r < inputSteps[(size_t) phaseIndex] && read < numInput; ++r, ++read)
        {
            for (int i = 0; i < L; ++i)
            {
                auto& f = *phaseFilters[0][(size_t) i];
                f.process (input[read]);
                phaseData[i] = f.getOutput();
            }

            filter->process (L, phaseData);
        }

        output[o] = phaseData[phaseIndex];

        if (++phaseIndex >= L)
            phaseIndex = 0;
    }
}

int PolyphaseDecimator::getNumInputSamples (int numOutput)
{
    if (numOutput <= 0)
        return 0;

    const int L = upFactor, M = downFactor;
    const auto p = (size_t) phaseIndex;
    // Closed form of summing inputSteps over the coming outputs. Three outputs from phase 0 give
    // (6 + 2 + 0) / 2 + 1 = 5, which matches steps of 2, 1 and 2.
    return ((numOutput - 1) * M + (inputSteps[p] - 1) * L + phaseOffsets[p]) / L + 1;
}

void PolyphaseDecimator::reset()
{
    filter->reset();

    for (auto& list : phaseFilters)
        for (auto& f : list)
            f->reset();

    for (auto& o : phaseOutputs)
        std::fill (o.begin(), o.end(), 0.0f);

    phaseIndex = 0;
}

//==============================================================================
namespace
{
    // Power series of the modified Bessel function I0, each term being the previous one times the
    // square of x / 2k. For x = 2 the terms run 1, 1, 0.25, 0.0278, and the sum tends to 2.2796.
    double besselI0 (double x) noexcept
    {
        double sum = 1.0, term = 1.0;

        for (int k = 1; k < 64; ++k)
        {
            const double t = x / (2.0 * k);
            term *= t * t;
            sum += term;

            if (term < sum * 1.0e-17)
                break;
        }

        return sum;
    }

    constexpr double stopbandDb = 100.0;
    constexpr double passFraction = 0.905;     // of the lower Nyquist frequency
    constexpr int interpolatedPhases = 512;
    constexpr size_t maxExactTableFloats = 1u << 18;
}

RationalResampler::RationalResampler (int inputRate, int outputRate)
{
    inputRate = juce::jmax (1, inputRate);
    outputRate = juce::jmax (1, outputRate);
    const int g = std::gcd (inputRate, outputRate);
    down = inputRate / g;     // input samples per `up` outputs
    up = outputRate / g;
    advanceWhole = down / up;
    advanceFraction = down % up;

    const double nyquist = 0.5 * juce::jmin (inputRate, outputRate);
    const double pass = passFraction * nyquist;
    const double cutoff = 0.5 * (pass + nyquist) / inputRate;       // cycles per input sample
    const double transition = (nyquist - pass) / inputRate;
    const double beta = 0.1102 * (stopbandDb - 8.7);
    // Kaiser's length estimate, rounded up to a multiple of 8 because run() steps through the taps
    // in eights. For 48000 to 44100 the transition is 0.0436, the estimate 147 and the result 152
    // taps; 147 phases of 152 taps fit the exact table.
    const int estimate = (int) std::ceil ((stopbandDb - 7.95) / (14.36 * transition));
    taps = juce::jlimit (8, 8192, (estimate + 7) / 8 * 8);

    exactPhases = (size_t) up * (size_t) taps <= maxExactTableFloats;
    phases = exactPhases ? (int) up : interpolatedPhases;

    const double half = taps / 2;
    kernel.assign ((size_t) (phases + 1) * (size_t) taps, 0.0f);

    // The extra row at k = phases gives the last interpolated phase a right-hand neighbour.
    for (int k = 0; k <= phases; ++k)
    {
        const double phi = (double) k / phases;
        float* row = kernel.data() + (size_t) k * (size_t) taps;
        double sum = 0.0;
        std::vector<double> values ((size_t) taps);

        for (int j = 0; j < taps; ++j)
        {
            // Weight of the input (taps - 1 - j) samples before the newest one.
            const double t = phi + (taps - 1 - j) - half;
            const double x = 2.0 * cutoff * t;
            const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
            const double r = t / half;
            const double window = std::abs (r) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
            values[(size_t) j] = 2.0 * cutoff * sinc * window;
            sum += values[(size_t) j];
        }

        // Dividing by the row's sum gives each phase unit gain at DC; without it a constant input
        // would ripple as the phase changes.
        for (int j = 0; j < taps; ++j)
            row[j] = (float) (values[(size_t) j] / sum);
    }

    for (auto& h : history)
        h.assign ((size_t) taps * 2, 0.0f);

    scratch.assign ((size_t) taps, 0.0f);
}

void RationalResampler::push (int c, float x) noexcept
{
    // Writing each sample twice, taps apart, keeps the window that starts at writePosition
    // contiguous, so the inner loop in run() never wraps.
    history[c][(size_t) writePosition] = x;
    history[c][(size_t) (writePosition + taps)] = x;
}

const float* RationalResampler::kernelFor (juce::int64 frac, float* out) const noexcept
{
    if (exactPhases)
        return kernel.data() + (size_t) frac * (size_t) taps;

    // Scales frac from a range of up to a range of phases. With up = 1000 and frac = 100, pos is
    // 51.2, so the result lies 0.2 of the way from row 51 to row 52.
    const double pos = (double) frac * phases / (double) up;
    const int k = juce::jlimit (0, phases - 1, (int) pos);
    const float alpha = (float) (pos - k);
    const float* r0 = kernel.data() + (size_t) k * (size_t) taps;
    const float* r1 = r0 + taps;

    for (int j = 0; j < taps; ++j)
        out[j] = r0[j] + alpha * (r1[j] - r0[j]);

    return out;
}

template <int Channels>
void RationalResampler::run (const float* const* input, int numInput, float* const* output, int numOutput) noexcept
{
    int read = 0;

    for (int o = 0; o < numOutput; ++o)
    {
        // positionWhole counts from the next unread input: 0 means one more must be read, -1 means
        // none. When upsampling, several outputs can pass at -1 while only the kernel phase moves.
        // Missing input counts as zeros, so the position still advances on schedule.
        while (positionWhole >= 0)
        {
            for (int c = 0; c < Channels; ++c)
                push (c, read < numInput ? input[c][read] : 0.0f);

            if (++writePosition >= taps)
                writePosition = 0;

            ++read;
            --positionWhole;
        }

        const float* h = kernelFor (positionFraction, scratch.data());

        for (int c = 0; c < Channels; ++c)
        {
            // writePosition has just moved past the newest sample, so it now points at the oldest,
            // as the kernel rows expect.
            const float* x = history[c].data() + writePosition;
            float acc[8] {};

            for (int j = 0; j < taps; j += 8)
                for (int k = 0; k < 8; ++k)
                    acc[k] += x[j + k] * h[j + k];

            output[c][o] = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
        }

        positionFraction += advanceFraction;

        // advanceFraction is smaller than up, so a single subtraction always brings the fraction
        // back into range.
        if (positionFraction >= up)
        {
            positionFraction -= up;
            ++positionWhole;
        }

        positionWhole += advanceWhole;
    }
}

void RationalResampler::processStereo (float* const* input, int numInput, float* const* output, int numOutput)
{
    run<2> (input, numInput, output, numOutput);
}

void RationalResampler::processMono (const float* input, int numInput, float* output, int numOutput)
{
    const float* in[1] = { input };
    float* out[1] = { output };
    run<1> (in, numInput, out, numOutput);
}

int RationalResampler::getNumInputSamples (int numOutput)
{
    if (numOutput <= 0)
        return 0;

    // Finds the index of the newest input that the last output needs. From a reset at 48000 to
    // 44100, 13 outputs give n = 12, fraction = 156, one carry and last = 13, hence 14 inputs.
    // When upsampling, last can be -1: the stored history is enough.
    const juce::int64 n = numOutput - 1;
    const juce::int64 fraction = positionFraction + n * advanceFraction;
    const juce::int64 last = positionWhole + n * advanceWhole + fraction / up;
    return (int) juce::jmax ((juce::int64) 0, last + 1);
}

void RationalResampler::reset()
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);

    writePosition = 0;
    positionWhole = 0;
    positionFraction = 0;
}
