#pragma once

// Deterministic sound synthesis for our own sample libraries: plucked strings, filtered-noise hits and
// scratches, clicks and thumps. Every function draws from the seed it is given, so a library built twice is
// the same to the byte. Header-only: the test library is made by the tests themselves.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zevsynth
{
inline constexpr double kRate = 44100.0;
inline constexpr double kPi = 3.14159265358979323846;

/** splitmix64: small, fast and identical on every platform. */
class Random
{
public:
    explicit Random (std::uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    /** Uniform in [-1, 1). */
    double bipolar() { return (double) (next() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }
    /** Uniform in [0, 1). */
    double unit() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state;
};

inline std::size_t framesOf (double seconds) { return (std::size_t) std::max (1.0, std::round (seconds * kRate)); }

/** Two-pole resonant band-pass (RBJ, constant peak gain), for shaping noise. */
class BandPass
{
public:
    void set (double hz, double q)
    {
        const double w = 2.0 * kPi * std::clamp (hz, 10.0, 0.45 * kRate) / kRate;
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

/** One-pole low-pass in place. */
inline void lowPass (std::vector<float>& v, double hz)
{
    const double a = std::exp (-2.0 * kPi * hz / kRate);
    double y = 0.0;
    for (auto& s : v)
    {
        y = (1.0 - a) * s + a * y;
        s = (float) y;
    }
}

/** One-pole high-pass in place. */
inline void highPass (std::vector<float>& v, double hz)
{
    const double a = std::exp (-2.0 * kPi * hz / kRate);
    double lp = 0.0;
    for (auto& s : v)
    {
        lp = (1.0 - a) * s + a * lp;
        s = (float) (s - lp);
    }
}

/** Scales so that the largest magnitude is `peak`. */
inline void normalise (std::vector<float>& v, double peak)
{
    float m = 0.0f;
    for (float s : v)
        m = std::max (m, std::abs (s));
    if (m > 0.0f)
        for (auto& s : v)
            s = (float) (s * peak / m);
}

/** Linear fades at both ends so no sample starts or ends with a step. */
inline void fadeEnds (std::vector<float>& v, double inMs, double outMs)
{
    const auto in = std::min (v.size(), framesOf (inMs / 1000.0));
    const auto out = std::min (v.size(), framesOf (outMs / 1000.0));
    for (std::size_t i = 0; i < in; ++i)
        v[i] *= (float) i / (float) in;
    for (std::size_t i = 0; i < out; ++i)
        v[v.size() - 1 - i] *= (float) i / (float) out;
}

/** A plucked string (Karplus-Strong with an all-pass for exact tuning). `brightness` 0..1 shapes the
    excitation, `decaySeconds` is the time to fall by 60 dB. */
inline std::vector<float> pluck (double hertz, double seconds, double brightness, double decaySeconds, std::uint64_t seed)
{
    Random rng (seed);
    const double period = kRate / hertz;
    const auto whole = (std::size_t) std::max (2.0, std::floor (period - 0.5 - 0.1));
    const double fraction = period - 0.5 - (double) whole;          // delay the all-pass must add, 0.1 .. 1.1
    const double c = (1.0 - fraction) / (1.0 + fraction);
    const double perLoop = std::pow (10.0, -3.0 * period / (decaySeconds * kRate));

    std::vector<double> line (whole);
    double smooth = 0.0;
    const double excitationPole = 0.2 + 0.75 * (1.0 - brightness);
    for (auto& s : line)
    {
        smooth = (1.0 - excitationPole) * rng.bipolar() + excitationPole * smooth;
        s = smooth;
    }
    double mean = 0.0;
    for (double s : line)
        mean += s;
    mean /= (double) line.size();
    for (auto& s : line)
        s -= mean;

    std::vector<float> out (framesOf (seconds));
    std::size_t at = 0;
    double previous = 0.0, apIn = 0.0, apOut = 0.0;
    for (auto& o : out)
    {
        const double x = line[at];
        const double averaged = 0.5 * (x + previous);
        previous = x;
        const double y = c * averaged + apIn - c * apOut;           // first-order all-pass
        apIn = averaged;
        apOut = y;
        line[at] = y * perLoop;
        at = (at + 1) % line.size();
        o = (float) x;
    }
    highPass (out, 20.0);
    fadeEnds (out, 0.5, 8.0);
    return out;
}

/** Band-limited noise with an attack and an exponential decay: fret squeaks, finger noises, hits. */
inline std::vector<float> noiseHit (double seconds, double centreHz, double q, double attackMs, double decaySeconds,
                                    std::uint64_t seed)
{
    Random rng (seed);
    BandPass bp;
    bp.set (centreHz, q);
    std::vector<float> out (framesOf (seconds));
    const auto attack = framesOf (attackMs / 1000.0);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / kRate;
        const double env = (i < attack ? (double) i / (double) attack : 1.0) * std::pow (10.0, -3.0 * t / decaySeconds);
        out[i] = (float) (bp.process (rng.bipolar()) * env);
    }
    fadeEnds (out, 0.2, 5.0);
    return out;
}

/** Noise through a band-pass that sweeps from `fromHz` to `toHz`, with a rise-and-fall envelope: scratches
    and slides along a string. */
inline std::vector<float> scratch (double seconds, double fromHz, double toHz, double q, std::uint64_t seed)
{
    Random rng (seed);
    BandPass bp;
    std::vector<float> out (framesOf (seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double x = (double) i / (double) out.size();
        if (i % 32 == 0)
            bp.set (fromHz * std::pow (toHz / fromHz, x), q);
        const double env = std::sin (kPi * std::sqrt (x)) * (0.7 + 0.3 * std::sin (2.0 * kPi * 23.0 * x * seconds));
        out[i] = (float) (bp.process (rng.bipolar()) * env);
    }
    fadeEnds (out, 2.0, 10.0);
    return out;
}

/** A short click: a few milliseconds of bright noise. */
inline std::vector<float> click (double seconds, std::uint64_t seed)
{
    auto v = noiseHit (seconds, 3500.0, 0.8, 0.3, 0.012, seed);
    return v;
}

/** A low thump (a falling sine) with a little noise on top: body hits, slaps, dead notes. */
inline std::vector<float> thump (double seconds, double startHz, double endHz, double decaySeconds, double noise,
                                 std::uint64_t seed)
{
    Random rng (seed);
    std::vector<float> out (framesOf (seconds));
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / kRate;
        const double hz = endHz + (startHz - endHz) * std::exp (-t / 0.03);
        phase += 2.0 * kPi * hz / kRate;
        const double env = std::pow (10.0, -3.0 * t / decaySeconds);
        out[i] = (float) ((std::sin (phase) + noise * rng.bipolar() * std::exp (-t / 0.01)) * env);
    }
    fadeEnds (out, 0.3, 5.0);
    return out;
}

/** A string rattling against the frets at `hertz`: a pluck chopped by a buzzing gate. */
inline std::vector<float> buzz (double hertz, double seconds, std::uint64_t seed)
{
    auto v = pluck (hertz, seconds, 0.9, 0.6 * seconds + 0.1, seed);
    Random rng (seed ^ 0xB022ull);
    double phase = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        phase += hertz / kRate;
        phase -= std::floor (phase);
        const double gate = phase < 0.18 ? 1.0 : 0.15;
        v[i] = (float) std::tanh (4.0 * v[i] * gate + 0.05 * rng.bipolar() * gate);
    }
    highPass (v, 150.0);
    fadeEnds (v, 0.5, 10.0);
    return v;
}

/** Adds `b` (scaled) onto `a` from frame `at`, growing `a` when needed. */
inline void mixInto (std::vector<float>& a, const std::vector<float>& b, std::size_t at, double gain)
{
    if (a.size() < at + b.size())
        a.resize (at + b.size(), 0.0f);
    for (std::size_t i = 0; i < b.size(); ++i)
        a[at + i] += (float) (gain * b[i]);
}
} // namespace zevsynth
