#pragma once

// Zero-latency convolution with a non-uniform partition, for long impulse responses at any host block size.
// The first H taps run as a direct filter (H = 64, or up to 256 where the response starts with that much
// silence); the rest is split into uniformly partitioned stages of H, 8H, 64H and 256H samples (7, 7 and 3
// partitions, the last stage as many as the response needs; a larger stage only where it would hold more
// than four partitions), each computed by overlap-save once its own block of input is complete. A stage's
// partitions start one of its blocks into the response, so its output is ready exactly when it is due:
// nothing waits for the host's block to fill, and the cost per sample is the same whether the host sends
// 32 or 2048 samples at a time.

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

/** A real FFT of a power-of-two size through a complex one of half that size, on split real and imaginary
    arrays. Spectra hold bins 0 ... size / 2 in an order of the transform's own (`positionOf`): bit-reversed,
    bin size / 2 last, which spares both directions a reordering pass; spectra are only multiplied bin by bin
    and summed, for which any fixed order serves. Unscaled both ways. Any thread; allocates only when built. */
class KQRealFft
{
public:
    explicit KQRealFft (int size);

    int getSize() const noexcept { return 2 * half; }
    /** Where bin k (0 ... size / 2) is in a spectrum. */
    int positionOf (int bin) const noexcept { return bin < half ? reversed[(size_t) bin] : half; }
    /** `time` (size samples) to bins 0 ... size / 2 in `re`, `im`. Audio thread safe: no allocation. */
    void forward (const float* time, float* re, float* im) noexcept;
    /** Bins 0 ... size / 2 to `time` (size samples), scaled by size / 2. */
    void inverse (const float* re, const float* im, float* time) noexcept;
    /** As inverse, writing only samples size / 2 ... size - 1 to `out` (size / 2 samples). */
    void inverseSecondHalf (const float* re, const float* im, float* out) noexcept;

private:
    template <bool inverseTransform>
    void complexTransform (float* re, float* im) noexcept;

    int half;
    std::vector<int> reversed;                     // bit-reversed index of every complex point
    std::vector<float> stageCos, stageSin;         // radix-2: twiddles of the last pass (an odd count left)
    std::vector<float> quadCos, quadSin;           // radix-4: W^j, W^2j, W^3j of every pass, one after another
    std::vector<float> postCos, postSin;           // of the real split, in the spectra's order
    std::vector<float> zRe, zIm;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRealFft)
};

/** One channel of convolution. Built off the audio thread (allocates); `process` and `reset` on the audio
    thread, no allocation, no lock. */
class KQPartitionedConvolution
{
public:
    /** The direct head's length: 64 taps, or up to kMaxHeadTaps as the response's leading zeros allow. */
    static constexpr int kHeadTaps = 64, kMaxHeadTaps = 256;

    /** The response `ir` of `length` samples (none: silence). */
    KQPartitionedConvolution (const float* ir, int length);
    ~KQPartitionedConvolution();

    /** Clears every stored input: the next sample starts from silence. */
    void reset() noexcept;
    /** out[i] = the response convolved with everything fed so far, for n samples of input (any n). `in` and
        `out` may be the same array. Input that follows a fully decayed silence is skipped cheaply, with the
        same result. */
    void process (const float* in, float* out, int n) noexcept;

    int getLength() const noexcept { return length; }

private:
    struct Stage;

    void processSegment (const float* in, float* out, int n) noexcept;
    void skipSilentSegment (int n) noexcept;

    int length = 0;
    int headTaps = kHeadTaps;
    std::vector<float> head;                       // the first taps, reversed
    std::vector<int> headNonZero;                  // where head is not zero
    std::vector<float> history;                    // headTaps - 1 earlier inputs, then the segment
    std::vector<std::unique_ptr<Stage>> stages;
    std::int64_t silentRun = 0, drainedAfter = 0;   // zero inputs in a row; how many leave every store clear

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPartitionedConvolution)
};
