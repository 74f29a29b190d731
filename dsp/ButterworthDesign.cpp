/*
 * Places the poles of a resonant analog prototype, maps them to the z-plane and passes the result
 * to a filter cascade. The design functions at the end run the chain: designPrototype fills
 * d.analog, a digitize function turns that into d.digital, and the cascade takes its stages from
 * there. The digitize functions rely on conjugate pairs coming first and a real pole, for an odd
 * order, coming last. Zeros at infinity carry an infinite real part and get their own branch in
 * each mapping.
 */
#include "dsp/ButterworthDesign.h"

#include <cmath>
#include <limits>

namespace Dsp
{
namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double edgeMargin = 1.0e-8;

    bool isInfinite (Complex c) noexcept { return std::isinf (c.real()); }

    Complex infinity() noexcept { return { std::numeric_limits<double>::infinity(), 0.0 }; }
}

void digitizeLowPass (double fc, const PoleZeroLayout& analog, PoleZeroLayout& digital) noexcept
{
    digital.clear();
    // Prewarping: the prototype's edge at s = j lands on the angle 2 atan (k) = 2 pi fc. At fc =
    // 0.25, k is 1 and s = j maps to z = j.
    const double k = std::tan (pi * fc);

    auto map = [k] (Complex s) -> Complex
    {
        // The mapping tends to -1 for large s; computing it with an infinite s would give NaN.
        if (isInfinite (s))
            return { -1.0, 0.0 };

        return (1.0 + k * s) / (1.0 - k * s);
    };

    const int pairs = analog.poleCount / 2;

    for (int i = 0; i < pairs; ++i)
        digital.addConjugatePair (map (analog.entries[i].pole1), map (analog.entries[i].zero1));

    if ((analog.poleCount & 1) != 0)
        digital.addSingle (map (analog.entries[pairs].pole1), map (analog.entries[pairs].zero1));

    digital.normalFrequency = analog.normalFrequency;
    digital.normalGain = analog.normalGain;
}

void digitizeHighPass (double fc, const PoleZeroLayout& analog, PoleZeroLayout& digital) noexcept
{
    digital.clear();
    // The reciprocal and the minus sign below flip the frequency axis: s = 0 goes to z = -1 and
    // infinity to z = 1, so the prototype's zeros block DC.
    const double k = 1.0 / std::tan (pi * fc);

    auto map = [k] (Complex s) -> Complex
    {
        if (isInfinite (s))
            return { 1.0, 0.0 };

        return -(1.0 + k * s) / (1.0 - k * s);
    };

    const int pairs = analog.poleCount / 2;

    for (int i = 0; i < pairs; ++i)
        digital.addConjugatePair (map (analog.entries[i].pole1), map (analog.entries[i].zero1));

    if ((analog.poleCount & 1) != 0)
        digital.addSingle (map (analog.entries[pairs].pole1), map (analog.entries[pairs].zero1));

    digital.normalFrequency = pi - analog.normalFrequency;
    digital.normalGain = analog.normalGain;
}

bool digitizeBandPass (double fc, double fw, const PoleZeroLayout& analog, PoleZeroLayout& digital) noexcept
{
    const double ww = 2.0 * pi * fw;
    double wl = 2.0 * pi * fc - ww / 2.0;
    // Taken from the unclamped lower edge, so raising wl to the margin doesn't move the upper
    // edge.
    double wh = wl + ww;

    if (wl < edgeMargin)
        wl = edgeMargin;

    if (wh > pi - edgeMargin)
        wh = pi - edgeMargin;

    // A band with no width left after clamping has no defined transform; keep the last design.
    if (! (wh - wl > 0.0) || ! std::isfinite (wh - wl))
        return false;

    digital.clear();

    const double a = std::cos ((wh + wl) / 2.0) / std::cos ((wh - wl) / 2.0);
    const double b = 1.0 / std::tan ((wh - wl) / 2.0);
    const double a2 = a * a;
    const double b2 = b * b;
    const double ab = a * b;
    const double ab2 = 2.0 * ab;
    const double q = b2 * (a2 - 1.0);

    auto map = [&] (Complex c) -> std::pair<Complex, Complex>
    {
        if (isInfinite (c))
            return { Complex (-1.0, 0.0), Complex (1.0, 0.0) };

        // After a plain bilinear step the two results are the roots of a quadratic in z, with v
        // first holding the square root of its discriminant. u has to be taken before v is
        // overwritten.
        c = (1.0 + c) / (1.0 - c);
        Complex v = std::sqrt ((4.0 * (q + 1.0) * c + 8.0 * (q - 1.0)) * c + 4.0 * (q + 1.0));
        const Complex u = -v + ab2 * c + ab2;
        v = v + ab2 * c + ab2;
        const Complex d = 2.0 * (b - 1.0) * c + 2.0 * (1.0 + b);
        return { u / d, v / d };
    };

    const int pairs = analog.poleCount / 2;

    for (int i = 0; i < pairs; ++i)
    {
        const auto p = map (analog.entries[i].pole1);
        const auto z = map (analog.entries[i].zero1);
        // The conjugate pole would give the conjugates of these two results, so each one is stored
        // as a pair of its own.
        digital.addConjugatePair (p.first, z.first);
        digital.addConjugatePair (p.second, z.second);
    }

    if ((analog.poleCount & 1) != 0)
    {
        const auto p = map (analog.entries[pairs].pole1);
        const auto z = map (analog.entries[pairs].zero1);
        digital.addPair (p.first, p.second, z.first, z.second);
    }

    const double w0 = analog.normalFrequency;
    // With w0 = 0 this is the geometric mean of the prewarped edges, taken back to a digital
    // angle.
    digital.normalFrequency = 2.0 * std::atan (std::sqrt (std::tan ((wh + w0) / 2.0) * std::tan ((wl + w0) / 2.0)));
    digital.normalGain = analog.normalGain;
    return true;
}

namespace Butterworth
{

void designPrototype (PoleZeroLayout& analog, int order, double x) noexcept
{
    analog.clear();
    analog.normalFrequency = 0.0;
    analog.normalGain = 1.0;

    const int n = juce::jlimit (1, juce::jmax (1, analog.poleCapacity), order);

    if (n == 1)
    {
        analog.addSingle ({ -1.0, 0.0 }, infinity());
        return;
    }

    if (! std::isfinite (x))
        x = 1.0;

    x = juce::jlimit (kMinResonance, kMaxResonance, x);

    constexpr double span = 0.7068583470577035; // 0.225 pi
    Complex pole;

    if (x >= 1.0)
    {
        // From x = 1 to 40 the angle grows from pi/4 to 0.475 pi and the pole moves from -1 + j to
        // about -0.079 + j, still left of the imaginary axis.
        const double t = (x - 1.0) / 39.0 * span;
        const double d = std::tan (pi - (3.0 * pi / 4.0 - t));
        pole = { -1.0 / d, 1.0 };
    }
    else
    {
        // Here 1/x runs from 1 to 50 and the pole sinks from -1 + j to about -1 + 0.079j, so both
        // branches meet at x = 1.
        const double t = (1.0 / x - 1.0) / 49.0 * span;
        const double b = std::tan (pi - (t + 3.0 * pi / 4.0));
        pole = { -1.0, b };
    }

    analog.addConjugatePair (pole, infinity());

    for (int i = 1; i <= n / 2 - 1; ++i)
    {
        // i = 0 is the place taken by the resonant pair. For n = 4, i = 1 gives 7 pi / 8 and a
        // pole near -1.307 + 0.541j.
        const double angle = (2.0 * i + 1.0) * pi / (2.0 * n) + pi / 2.0;
        analog.addConjugatePair ({ std::sqrt (2.0) * std::cos (angle), std::sqrt (2.0) * std::sin (angle) }, infinity());
    }

    if ((n & 1) != 0)
        analog.addSingle ({ -1.0, 0.0 }, infinity());
}

void designLowPass (DesignBase& d, int order, double sampleRate, double cutoff, double resonance) noexcept
{
    designPrototype (d.analog, order, resonance);
    digitizeLowPass (cutoff / sampleRate, d.analog, d.digital);
    d.cascade.applyLayout (d.digital);
}

void designHighPass (DesignBase& d, int order, double sampleRate, double cutoff, double resonance) noexcept
{
    designPrototype (d.analog, order, resonance);
    digitizeHighPass (cutoff / sampleRate, d.analog, d.digital);
    d.cascade.applyLayout (d.digital);
}

void designBandPass (DesignBase& d, int order, double sampleRate, double centre, double width) noexcept
{
    designPrototype (d.analog, order, 0.7071);

    // On false the cascade keeps its previous coefficients, although d.analog has already been
    // rewritten.
    if (digitizeBandPass (centre / sampleRate, width / sampleRate, d.analog, d.digital))
        d.cascade.applyLayout (d.digital);
}

} // namespace Butterworth
} // namespace Dsp
