#pragma once

// One tap of the echo: a stereo feedback delay of a number of note values at a tempo, with
// feedback, level, balance pan and switchable low-cut and high-cut filters on its output.
//
// The delay line is a ring with spare capacity, read `length` samples behind the write position.
// A new length (tempo, grid, steps) therefore never clears or reallocates on the audio thread:
// when it fits the ring the read position glides over a short crossfade; when it does not, the
// rack's worker allocates a larger ring, the audio thread copies the recent history into it and
// swaps. Lines exist only for taps that have sounded; the length is capped at kMaxSeconds.

#include "dsp/FxHandOff.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

struct KQEchoLine : KQFxDisposable
{
    /** Worker; allocates (may throw std::bad_alloc). */
    explicit KQEchoLine (int capacity) : left ((size_t) capacity, 0.0f), right ((size_t) capacity, 0.0f) {}

    int capacity() const noexcept { return (int) left.size(); }

    std::vector<float> left, right;
};

class KQEchoTap
{
public:
    static constexpr double kMaxSeconds = 20.0;
    static constexpr double kGlideSeconds = 0.01;

    /** Message thread. No line until the tap first sounds. */
    KQEchoTap();

    /** Delay in seconds: unit x factor (grid) x steps x 60 / bpm, with bpm truncated and clamped to
        1 ... 300, a unit of 0 or less taken as 4 and capped at 64, grid clamped to 0 ... 17, steps to
        1 ... 64, the result capped at kMaxSeconds. Any thread. */
    static double delaySeconds (double bpm, int unit, int gridIndex, int steps) noexcept;
    /** Samples for that delay at the rate: at least 1. Any thread. */
    static int delaySamples (double bpm, int unit, int gridIndex, int steps, double rate) noexcept;
    /** Ring size the worker allocates for a delay: room to grow a little without reallocating. */
    static int capacityFor (int length, double rate) noexcept;

    /** Balance law: pan -100 ... 100 to left and right gains. */
    static void makePanGains (float pan, float& leftGain, float& rightGain) noexcept;

    // Settings written by the echo module from any thread.
    std::atomic<float> lowCutFrequency { 150.0f }, highCutFrequency { 3000.0f };
    std::atomic<float> feedbackPercent { 50.0f }, levelDb { 0.0f }, panValue { 0.0f };
    std::atomic<int> steps { 2 }, gridIndex { 1 };
    std::atomic<bool> enabled { false }, lowCutOn { false }, highCutOn { false }, activated { false };

    bool isSounding() const noexcept { return activated.load() && enabled.load(); }

    /** Audio thread, once per chunk before processing: takes a larger ring, follows the wanted
        length and the settings. No allocation. */
    void prepareChunk (int wantedLength, float rate) noexcept;

    /** Audio thread; in place. A tap without a ring outputs silence. */
    void processStereo (float& left, float& right) noexcept;
    void processMono (float& x) noexcept;

    /** Prepare (audio stopped): a fresh cleared ring for `length` at the new rate, or none. */
    void resetForRate (float rate, int length, bool allocateLine);

    /** Worker: posts a larger ring when `length` does not fit the last one; false when the
        allocation failed (the tap keeps its ring and length). */
    bool ensureCapacity (int length, double rate);

    int getLength() const noexcept          { return length; }
    int getCapacity() const noexcept        { return line != nullptr ? line->capacity() : 0; }
    bool hasLine() const noexcept           { return line != nullptr; }

    void setWorker (KQFxWorker* w) noexcept { worker = w; }

private:
    void updateFilters (float rate) noexcept;
    float readDelayed (const std::vector<float>& ring) const noexcept;

    // Audio thread
    KQEchoLine* line = nullptr;
    int position = 0;
    int length = 0;
    int glideFrom = 0, glidePosition = -1, glideLength = 441;
    float feedback = 0.5f, level = 1.0f, leftGain = 1.0f, rightGain = 1.0f;
    float appliedLevelDb = 0.0f, appliedPan = 0.0f;
    float appliedLowCut = -1.0f, appliedHighCut = -1.0f, appliedRate = 0.0f;
    juce::dsp::IIR::Coefficients<float>::Ptr lowCutCoefficients, highCutCoefficients;
    juce::dsp::IIR::Filter<float> lowCutLeft, lowCutRight, highCutLeft, highCutRight;

    // Worker
    int postedCapacity = 0;
    KQFxMailbox<KQEchoLine> nextLine;
    KQFxWorker* worker = nullptr;

public:
    ~KQEchoTap();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQEchoTap)
};
