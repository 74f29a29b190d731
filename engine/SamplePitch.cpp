/*
 * Finds the pitch of a recorded tone near an expected frequency, and re-reads interleaved audio at
 * a changed speed. For the pitch, a window is copied, freed of its mean and scored at each lag for
 * likeness to itself; the best lag near one period is then sharpened on peaks at doubling
 * multiples of it. For the re-reading, a windowed sinc is tabulated once per call and weights up
 * to 48 input frames for each output frame. No state is kept between calls.
 */
#include "engine/SamplePitch.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
// Normalised square difference function of one window, by FFT autocorrelation.
std::vector<double> nsdf (const float* x, int w)
{
    // The transform is at least twice the window, so the zero padding keeps the circular
    // correlation from wrapping into lags below w: w = 3000 gives order 13 and n = 8192.
    int order = 1;
    while ((1 << order) < 2 * w)
        ++order;
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> buffer ((std::size_t) (2 * n), 0.0f);
    std::copy (x, x + w, buffer.begin());
    fft.performRealOnlyForwardTransform (buffer.data(), true);
    // Replacing each bin by its squared magnitude makes the inverse transform return the
    // autocorrelation.
    for (int i = 0; i <= n / 2; ++i)
    {
        const float re = buffer[(std::size_t) (2 * i)], im = buffer[(std::size_t) (2 * i + 1)];
        buffer[(std::size_t) (2 * i)] = re * re + im * im;
        buffer[(std::size_t) (2 * i + 1)] = 0.0f;
    }
    fft.performRealOnlyInverseTransform (buffer.data());

    std::vector<double> out ((std::size_t) w, 0.0);
    double m = 0.0;
    for (int i = 0; i < w; ++i)
        m += 2.0 * (double) x[i] * (double) x[i];
    // m is the energy of the two overlapping parts at this lag. Each step drops one sample from
    // either end, so the ratio stays comparable between lags and is 1 at lag 0; near-silent
    // overlaps score 0.
    for (int tau = 0; tau < w; ++tau)
    {
        if (tau > 0)
            m -= (double) x[tau - 1] * x[tau - 1] + (double) x[w - tau] * x[w - tau];
        out[(std::size_t) tau] = m > 1e-12 ? 2.0 * (double) buffer[(std::size_t) tau] / m : 0.0;
    }
    return out;
}

// Highest point of d within [lo, hi], refined by a parabola through its neighbours.
double peakNear (const std::vector<double>& d, double lo, double hi, double& value)
{
    // The range stays one inside both ends of d because the parabola reads a neighbour on each
    // side.
    const int a = std::max (1, (int) std::floor (lo));
    const int b = std::min ((int) d.size() - 2, (int) std::ceil (hi));
    if (b <= a)
    {
        value = 0.0;
        return -1.0;
    }
    int best = a;
    for (int i = a; i <= b; ++i)
        if (d[(std::size_t) i] > d[(std::size_t) best])
            best = i;
    const double y0 = d[(std::size_t) best - 1], y1 = d[(std::size_t) best], y2 = d[(std::size_t) best + 1];
    const double denom = y0 - 2.0 * y1 + y2;
    // Neighbours 0.8 and 0.9 around 1.0 give denom -0.3, a shift of 0.167 and a value of about
    // 1.004. The clamp matters when the best point lies on the edge of the range and a neighbour
    // outside is higher.
    const double shift = std::abs (denom) > 1e-15 ? std::clamp (0.5 * (y0 - y2) / denom, -0.5, 0.5) : 0.0;
    value = y1 - 0.25 * (y0 - y2) * shift;
    return best + shift;
}

double besselI0 (double x)
{
    // Power series in which each term comes from the last, so no factorial is computed: x = 2 adds
    // 1, 0.25, 0.028 and so on to the leading 1.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}
} // namespace

double midiNoteToHertz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

double centsBetween (double measured, double reference) { return 1200.0 * std::log2 (measured / reference); }

KQPitchEstimate measurePitch (const float* mono, std::int64_t numSamples, double rate, double expectedHertz,
                              std::int64_t start, std::int64_t length)
{
    KQPitchEstimate result;
    if (mono == nullptr || expectedHertz <= 0.0 || rate <= 0.0)
        return result;
    start = std::clamp<std::int64_t> (start, 0, numSamples);
    length = std::clamp<std::int64_t> (length, 0, std::min<std::int64_t> (numSamples - start, 1 << 17));
    const double period = rate / expectedHertz;
    // At 48000 Hz and 440 Hz a period is 109.09 samples, so at least 655 samples are needed.
    if ((double) length < 6.0 * period)
        return result;

    // Works on a copy, so the caller's audio is unchanged. A constant offset would correlate at
    // every lag and raise the clarity falsely.
    std::vector<float> window (mono + start, mono + start + length);
    double mean = 0.0;
    for (float v : window)
        mean += v;
    mean /= (double) window.size();
    for (auto& v : window)
        v -= (float) mean;

    const auto d = nsdf (window.data(), (int) window.size());
    const double semitone = std::pow (2.0, 1.0 / 12.0);
    double clarity = 0.0;
    double tau = peakNear (d, period / semitone, period * semitone, clarity);
    if (tau <= 0.0 || clarity < 0.5)
        return result;

    // Refine on the peaks near k periods: the error of one peak is shared out over k periods.
    double estimate = tau;
    // Lags stay below half the window so that enough samples still overlap. The quarter-period
    // margin keeps neighbouring peaks out, and a weak peak ends the loop with the last good
    // estimate.
    for (int k = 2; (double) k * estimate < 0.5 * (double) length; k *= 2)
    {
        double v = 0.0;
        const double centre = k * estimate;
        const double peak = peakNear (d, centre - 0.25 * estimate, centre + 0.25 * estimate, v);
        if (peak <= 0.0 || v < 0.5 * clarity)
            break;
        estimate = peak / k;
    }

    result.found = true;
    result.hertz = rate / estimate;
    result.clarity = clarity;
    return result;
}

std::vector<float> resampleInterleaved (const float* input, int channels, std::int64_t frames, double step)
{
    std::vector<float> out;
    if (input == nullptr || channels <= 0 || frames <= 0 || step <= 0.0)
        return out;

    constexpr int halfTaps = 24, phases = 512;
    constexpr double beta = 9.0;
    // Cutoff as a fraction of the input's Nyquist frequency. A step of 2 gives 0.49, which removes
    // what would fold back at the wider spacing; a step of 0.5 gives 0.98.
    const double cutoff = 0.98 * std::min (1.0, 1.0 / step);
    const double i0Beta = besselI0 (beta);

    // Kernel at offsets (t - k) for t in [-halfTaps, halfTaps], tabulated per 1/phases of a sample.
    std::vector<float> table ((std::size_t) (2 * halfTaps * phases + 2));
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const double t = (double) i / phases - halfTaps;
        const double x = t / halfTaps;
        // Kaiser window, falling to zero at both ends of the kernel.
        const double window = std::abs (x) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - x * x)) / i0Beta;
        const double arg = juce::MathConstants<double>::pi * cutoff * t;
        const double sinc = std::abs (t) < 1e-12 ? 1.0 : std::sin (arg) / arg;
        table[i] = (float) (cutoff * sinc * window);
    }

    // The last position must not pass the last input frame: 10 frames at step 2 give 5 outputs,
    // read at 0, 2, 4, 6 and 8.
    const auto outFrames = (std::int64_t) std::floor ((double) (frames - 1) / step) + 1;
    out.assign ((std::size_t) (outFrames * channels), 0.0f);
    for (std::int64_t j = 0; j < outFrames; ++j)
    {
        const double pos = (double) j * step;
        const auto centre = (std::int64_t) std::floor (pos);
        for (std::int64_t k = centre - halfTaps + 1; k <= centre + halfTaps; ++k)
        {
            // Frames beyond either end count as silence.
            if (k < 0 || k >= frames)
                continue;
            const double t = pos - (double) k;                    // in (-halfTaps, halfTaps)
            // Position 10.25 with k = 10 gives t = 0.25 and idx = 24.25 x 512 = 12416; f blends
            // the two nearest table entries.
            const double idx = (t + halfTaps) * phases;
            const auto i0 = (std::size_t) idx;
            const double f = idx - (double) i0;
            const float h = (float) ((1.0 - f) * table[i0] + f * table[std::min (i0 + 1, table.size() - 1)]);
            for (int c = 0; c < channels; ++c)
                out[(std::size_t) (j * channels + c)] += h * input[(std::size_t) (k * channels + c)];
        }
    }
    return out;
}
