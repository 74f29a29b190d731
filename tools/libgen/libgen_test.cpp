#include "tools/libgen/DefaultLibrary.h"

#include "engine/SamplePitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zevlib;

namespace
{
constexpr double rate = 44100.0;

/** A plucked-bass-like tone of `seconds` whose pitch starts `glideCents` sharp and falls to `hertz` by 0.3 s,
    the way a hard pluck's tension settles. */
std::vector<float> glidingTone (double hertz, double glideCents, double seconds = 1.2)
{
    std::vector<float> v ((size_t) (seconds * rate));
    double phase = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / rate;
        const double left = std::max (0.0, 1.0 - t / 0.3);
        phase += 2.0 * M_PI * hertz * std::pow (2.0, glideCents * left * left / 1200.0) / rate;
        double s = 0.0;
        for (int k = 1; k <= 8; ++k)
            s += std::sin (k * phase) / k;
        v[i] = (float) (0.4 * s * std::exp (-t / 1.5) * std::min (1.0, t / 0.002));
    }
    return v;
}

/** Cents from `hertz` of the stretch centred on `centre` seconds, measured over at least six periods. */
double centsAt (const std::vector<float>& v, double hertz, double centre)
{
    const auto length = (std::int64_t) (std::max (6.5 / hertz, 0.05) * rate);
    const auto start = (std::int64_t) (centre * rate) - length / 2;
    const auto p = measurePitch (v.data(), (std::int64_t) v.size(), rate, hertz, start, length);
    return p.found ? centsBetween (p.hertz, hertz) : 1.0e9;
}
} // namespace

TEST (DefaultLibraryShaping, AnAttackThatWandersIsBroughtToTheSteadyPitch)
{
    for (double hertz : { 41.2, 61.7, 98.0, 196.0 })
    {
        SCOPED_TRACE (std::to_string (hertz) + " Hz");
        auto v = glidingTone (hertz, 20.0);
        const auto size = v.size();
        const double early = 0.04 + 3.25 / hertz; // the first window that fits after the start
        ASSERT_GT (centsAt (v, hertz, early), 6.0) << "the fixture must start sharp";
        const double steadyBefore = centsAt (v, hertz, 0.75);

        steadyAttackPitch (v, hertz);

        EXPECT_EQ (v.size(), size);
        for (double c = early; c < 0.45; c += 0.03)
            EXPECT_NEAR (centsAt (v, hertz, c), 0.0, 2.5) << "at " << c << " s";
        EXPECT_NEAR (centsAt (v, hertz, 0.75), steadyBefore, 0.1) << "the steady part keeps its pitch";
    }
}

TEST (DefaultLibraryShaping, ASteadyOrShortNoteIsLeftAsItIs)
{
    const auto steady = glidingTone (73.4, 0.0);
    auto v = steady;
    steadyAttackPitch (v, 73.4);
    EXPECT_EQ (v, steady);

    const auto shortNote = glidingTone (73.4, 20.0, 0.5); // too short to have a steady part to measure
    v = shortNote;
    steadyAttackPitch (v, 73.4);
    EXPECT_EQ (v, shortNote);

    std::vector<float> silence ((size_t) rate, 0.0f);
    v = silence;
    steadyAttackPitch (v, 73.4);
    EXPECT_EQ (v, silence);
}
