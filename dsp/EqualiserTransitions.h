#pragma once

// The equaliser's three ways of changing its filtering without a jump, all mixed with the
// equaliser's one 0.1 s crossfade: FilterSwitch (old filtering to new after a 2205-sample
// warm-up of the new one), BandFadeOut (one filter leaves a chain) and FiltersFadeIn (dry to
// filtered). Built on the rack's worker with their scratch buffers; the audio thread wires their
// filters in, runs them and hands them back when replaced.

#include "dsp/Fades.h"
#include "dsp/RBJFilter.h"
#include "dsp/FxHandOff.h"

#include <memory>
#include <vector>

using KQFilterList = std::vector<std::shared_ptr<RBJFilter>>;

/** Scratch for one block of up to kMaxBlock samples per channel. */
class KQEqTransition
{
public:
    static constexpr int kMaxBlock = 512;

    virtual ~KQEqTransition() = default;

    /** Whether the crossfade has ended after the last block. Audio thread. */
    bool isFinished() const noexcept { return fade != nullptr && fade->position == -1; }

    KQCrossFade* fade = nullptr;

protected:
    /** Worker: allocates the scratch. */
    KQEqTransition();

    /** Copies n <= kMaxBlock samples of one or two channels into the scratch. */
    void copyToScratch (int n, float* const* channels, int numChannels) noexcept;
    void mix (int n, float* const* channels, int numChannels, int offset) noexcept;

    std::vector<float> left, right;
    float* scratch[2] {};
};

class FilterSwitch : public KQEqTransition
{
public:
    static constexpr int kWarmUpSamples = 2205;

    /** Audio thread; n <= kMaxBlock; no allocation. */
    void process (int n, float* const* channels) noexcept;
    void processMono (int n, float* samples) noexcept;

    int band = -1;
    std::shared_ptr<RBJFilter> to, from;
    int warmUpElapsed = 0;

private:
    void run (int n, float* const* channels, int numChannels) noexcept;
};

class BandFadeOut : public KQEqTransition
{
public:
    /** Worker: reserves room for a whole chain. */
    BandFadeOut() { filters.reserve (8); }

    void process (int n, float* const* channels) noexcept;
    void processMono (int n, float* samples) noexcept;

    int position = 0;
    KQFilterList filters;

private:
    void run (int n, float* const* channels, int numChannels) noexcept;
};

class FiltersFadeIn : public KQEqTransition
{
public:
    FiltersFadeIn() { filters.reserve (8); }

    void process (int n, float* const* channels) noexcept;
    void processMono (int n, float* samples) noexcept;

    KQFilterList filters;
    std::shared_ptr<RBJFilter> single;

private:
    void run (int n, float* const* channels, int numChannels) noexcept;
};
