#include "dsp/PartitionedConvolution.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> noise (int n, unsigned seed, float level = 0.5f)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> u (-level, level);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = u (gen);
    return v;
}

/** A decaying noise response, as a room's. */
std::vector<float> response (int n, unsigned seed)
{
    auto h = noise (n, seed);
    for (int i = 0; i < n; ++i)
        h[(size_t) i] *= std::exp (-3.0f * (float) i / (float) juce::jmax (1, n));
    return h;
}

std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            for (size_t k = 0; k < h.size() && i + k < y.size(); ++k)
                y[i + k] += (double) x[i] * h[k];
    return y;
}

/** Error energy against the reference, in dB under the reference's energy. */
double errorDb (const std::vector<float>& y, const std::vector<double>& ref)
{
    double e = 0.0, r = 0.0;
    for (size_t i = 0; i < ref.size(); ++i)
    {
        e += (y[i] - ref[i]) * (y[i] - ref[i]);
        r += ref[i] * ref[i];
    }
    return r > 0.0 ? 10.0 * std::log10 (e / r + 1.0e-30) : (e == 0.0 ? -400.0 : 400.0);
}

/** Runs the whole input through in blocks whose sizes cycle through `blocks`. */
std::vector<float> run (KQPartitionedConvolution& c, const std::vector<float>& x, std::vector<int> blocks, bool inPlace)
{
    std::vector<float> y (x.size(), 0.0f);
    size_t done = 0, next = 0;
    while (done < x.size())
    {
        const int n = (int) std::min ((size_t) blocks[next++ % blocks.size()], x.size() - done);
        if (inPlace)
        {
            std::copy (x.begin() + (std::ptrdiff_t) done, x.begin() + (std::ptrdiff_t) done + n, y.begin() + (std::ptrdiff_t) done);
            c.process (y.data() + done, y.data() + done, n);
        }
        else
        {
            c.process (x.data() + done, y.data() + done, n);
        }
        done += (size_t) n;
    }
    return y;
}
} // namespace

TEST (RealFft, MatchesTheDefinitionAndInvertsAtEverySize)
{
    // Every size the stages use and the ones around them: an even and an odd count of doublings.
    for (int size = 2; size <= 8192; size *= 2)
    {
        SCOPED_TRACE (size);
        KQRealFft fft (size);
        const auto x = noise (size, (unsigned) size);
        auto time = x;
        std::vector<float> re ((size_t) size / 2 + 1), im ((size_t) size / 2 + 1);
        fft.forward (time.data(), re.data(), im.data());

        double worst = 0.0, scale = 0.0;
        for (int k = 0; k <= size / 2; ++k)
        {
            double sr = 0.0, si = 0.0;
            for (int n = 0; n < size; ++n)
            {
                const double a = -2.0 * juce::MathConstants<double>::pi * (double) k * n / size;
                sr += x[(size_t) n] * std::cos (a);
                si += x[(size_t) n] * std::sin (a);
            }
            const auto at = (size_t) fft.positionOf (k);
            worst = std::max (worst, std::hypot (re[at] - sr, im[at] - si));
            scale = std::max (scale, std::hypot (sr, si));
        }
        EXPECT_LT (worst, 1e-5 * scale * std::log2 ((double) size) + 1e-6);

        std::vector<float> back ((size_t) size);
        fft.inverse (re.data(), im.data(), back.data());
        for (int n = 0; n < size; ++n)
            ASSERT_NEAR (back[(size_t) n] / (float) (size / 2), x[(size_t) n], 1e-5f) << n;
    }
}

TEST (PartitionedConvolution, EqualsDirectConvolutionForAnyLengthAndBlockSizes)
{
    // Lengths at and around every stage's edge, and one long enough for the last stage to hold many partitions;
    // responses that start with silence (a first reflection, a pre-delay) move the stages to larger blocks
    // (silence of 127, 128, 300, 511 and 1000 samples: a head of 64, 128, 256 and the largest).
    struct Case { int length; std::vector<int> blocks; bool inPlace; int silence = 0; };
    const Case cases[] = {
        { 1, { 512 }, false },       { 63, { 1, 7, 64 }, false },  { 64, { 64 }, true },
        { 65, { 33, 31 }, false },   { 512, { 100 }, false },      { 513, { 2048 }, true },
        { 4096, { 64, 1 }, false },  { 4097, { 37, 511, 3 }, true }, { 30000, { 128, 512, 2048, 5 }, false },
        { 5000, { 64, 333 }, false, 127 }, { 5000, { 1, 127, 64 }, true, 128 }, { 9000, { 512 }, false, 300 },
        { 20000, { 2048, 3 }, false, 511 }, { 40000, { 100, 1000 }, true, 1000 }, { 1000, { 64 }, false, 999 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("length " + std::to_string (c.length) + ", silence " + std::to_string (c.silence));
        auto h = response (c.length, (unsigned) c.length);
        std::fill (h.begin(), h.begin() + c.silence, 0.0f);
        // An impulse, a burst of noise, silence long enough to hear the whole tail, then more noise.
        std::vector<float> x ((size_t) (3 * c.length + 3000), 0.0f);
        x[0] = 1.0f;
        const auto burst = noise (700, 3);
        std::copy (burst.begin(), burst.end(), x.begin() + 10);
        const auto late = noise (900, 4);
        std::copy (late.begin(), late.end(), x.begin() + (std::ptrdiff_t) (x.size() - 1000));

        KQPartitionedConvolution conv (h.data(), (int) h.size());
        const auto y = run (conv, x, c.blocks, c.inPlace);
        EXPECT_LT (errorDb (y, directConvolution (x, h)), -100.0);
    }
}

TEST (PartitionedConvolution, ResultsDoNotDependOnBlocksResetsOrSkippedSilence)
{
    // A phrase, a long silence (the engine drains and skips it), and a second phrase at a multiple of every
    // stage's block: from there on a fresh engine fed only the second phrase must give the same bits.
    // A response that starts at once, and one behind 300 samples of silence (larger stages).
    for (const int silence : { 0, 300 })
    {
        SCOPED_TRACE ("silence " + std::to_string (silence));
        auto h = response (9000, 11);
        std::fill (h.begin(), h.begin() + silence, 0.0f);
        const auto first = noise (5000, 12), second = noise (5000, 13);
        constexpr size_t secondAt = 12 * 4096;
        std::vector<float> x (secondAt + second.size() + 10000, 0.0f);
        std::copy (first.begin(), first.end(), x.begin());
        std::copy (second.begin(), second.end(), x.begin() + (std::ptrdiff_t) secondAt);

        KQPartitionedConvolution a (h.data(), (int) h.size());
        const auto ya = run (a, x, { 256 }, false);
        EXPECT_LT (errorDb (ya, directConvolution (x, h)), -100.0);

        std::vector<float> alone (x.begin() + (std::ptrdiff_t) secondAt, x.end());
        KQPartitionedConvolution fresh (h.data(), (int) h.size());
        const auto yFresh = run (fresh, alone, { 256 }, false);
        EXPECT_TRUE (std::equal (yFresh.begin(), yFresh.end(), ya.begin() + (std::ptrdiff_t) secondAt)) << "skipped silence";

        // Other block sizes, and an engine reset after other input, give the same bits.
        KQPartitionedConvolution b (h.data(), (int) h.size());
        EXPECT_EQ (run (b, x, { 1, 7, 64, 300, 2048 }, true), ya) << "block sizes";

        KQPartitionedConvolution c (h.data(), (int) h.size());
        run (c, noise (7001, 14), { 100 }, false);
        c.reset();
        EXPECT_EQ (run (c, x, { 256 }, false), ya) << "after a reset";
    }
}

TEST (PartitionedConvolution, ProcessingDoesNotAllocate)
{
    const auto h = response (50000, 21);
    KQPartitionedConvolution conv (h.data(), (int) h.size());
    auto x = noise (512, 22);
    std::vector<float> y (512);
    zev::test::AllocationGuard guard;
    for (int k = 0; k < 200; ++k)
        conv.process (x.data(), y.data(), 1 + (k * 37) % 512);
    EXPECT_EQ (guard.count(), 0);
}
