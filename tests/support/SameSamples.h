#pragma once

// Bit-for-bit comparison of two interleaved stereo renders, for the tests that hold two ways of playing to
// the very same output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zev::test
{
/** Fails at the first sample that differs (naming the frame, the side and both values), and when `expected`
    never reaches `minimumPeak`: two silent renders prove nothing. */
inline void expectSameSamples (const std::vector<float>& expected, const std::vector<float>& got,
                               const char* expectedName, const char* gotName, float minimumPeak)
{
    ASSERT_EQ (got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp (&got[i], &expected[i], sizeof (float)) != 0)
        {
            ADD_FAILURE() << "first difference at frame " << i / 2 << (i % 2 ? " right" : " left") << ": "
                          << expectedName << " " << expected[i] << ", " << gotName << " " << got[i];
            return;
        }
    float peak = 0.0f;
    for (const auto s : expected)
        peak = std::max (peak, std::abs (s));
    EXPECT_GT (peak, minimumPeak);
}
} // namespace zev::test
