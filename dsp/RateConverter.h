#pragma once

// Conversion between the engine rate (44100 or 48000 Hz) and the host rate. The converter cuts a
// host block into slices of at most 1024 host samples, asks the engine for exactly the number of
// engine samples the stages need for each slice and converts them.
//
// Host rates with a fixed chain: 32000 (2/3 decimator from 48000), 44100 and 48000 (direct),
// 64000 (2x, then 2/3), 88200, 96000 (2x), 176400, 192000 (2x, 2x). Every other rate from 8000 to
// 768000 Hz plays at the right speed too: 2^k multiples of an engine rate take k 2x stages, any
// other rate one windowed-sinc RationalResampler from 44100 (rates that are multiples of 11025)
// or 48000. Rates below 8000 Hz are served as 8000 and above 768000 as 768000, and a rate of 0 or
// less (no rate known) as a direct render at 44100.

#include "dsp/RateStages.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** What the converter drives: the instrument, rendering at the engine rate. */
class KQRenderEngine
{
public:
    virtual ~KQRenderEngine() = default;

    /** The rate the engine renders at from now on. Called from prepare; the engine may allocate. */
    virtual void setSampleRate (float rate) = 0;

    /** Engine rate / host rate, for event offsets. Called from prepare. */
    virtual void setRateRatio (float ratio) = 0;

    /** Offsets of pending events: host samples to engine samples (offset x ratio in single
        precision, truncated). Audio thread. */
    virtual void scaleEventOffsets() = 0;

    /** Renders numSamples engine-rate samples into 1 or 2 channels, overwriting them; any other
        channel count renders nothing. Audio thread; must not allocate. */
    virtual void renderBlock (float* const* channels, int numChannels, int numSamples) = 0;

    /** Moves the engine's sample clock on by a block that is not rendered. Audio thread. */
    virtual void advanceSampleClock (int numEngineSamples) = 0;
};

class SRCChain
{
public:
    static constexpr int maxStages = 5;
    static constexpr int minHostRate = 8000;
    static constexpr int maxHostRate = 768000;
    /** Samples per channel of each intermediate buffer: room for the 1.5 x growth of the 64 kHz
        path's interpolator over a full 1024-sample slice. */
    static constexpr int intermediateCapacity = 2048 + 16;

    /** Message thread (prepare); allocates. */
    explicit SRCChain (int hostSampleRate);

    int getEngineRate() const noexcept { return engineRate; }
    /** The rate the chain produces (the host rate after the limits above). */
    int getHostRate() const noexcept   { return hostRate; }
    int getNumStages() const noexcept  { return stages.size(); }
    SRC* getStage (int i) const noexcept { return stages[i]; }
    int getStageOutputLength (int i) const noexcept { return outputLengths[i]; }
    bool usesGeneralResampler() const noexcept { return general; }

    /** Engine samples needed for numHostSamples; stores every stage's output length.
        Audio thread; no allocation. */
    int getNumInputSamples (int numHostSamples) noexcept;

    /** Engine samples for numHostSamples without storing anything or changing any stage.
        Audio thread; no allocation. */
    int peekNumInputSamples (int numHostSamples) const noexcept;

    /** Run the stages for the slice last measured by getNumInputSamples. The stereo form runs
        with flush-to-zero. Audio thread; no allocation. */
    void processMono (const float* input, int numInput, float* output, int numOutput) noexcept;
    void processStereo (float* const* input, int numInput, float* const* output, int numOutput) noexcept;

private:
    juce::OwnedArray<SRC> stages;
    int engineRate = 44100;
    int hostRate = 44100;
    juce::AudioBuffer<float> buffers[maxStages];
    int outputLengths[maxStages] {};
    bool general = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SRCChain)
};

class KQRateConverter
{
public:
    static constexpr int sliceSize = 1024;

    /** Builds the chain and tells the engine its rate and rate ratio. Never throws for any rate.
        Message thread (prepare); allocates. */
    KQRateConverter (int hostSampleRate, KQRenderEngine& engine);

    /** Fills the buffer (the host's channel and sample counts) with the engine's output for this
        block. While converting, a buffer with neither 1 nor 2 channels is left as it is. Runs with
        flush-to-zero. Audio thread; no allocation. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Moves the engine's clock on by a host block that is not rendered. Audio thread. */
    void skip (int numHostSamples) noexcept;

    int getEngineRate() const noexcept  { return chain.getEngineRate(); }
    bool isConverting() const noexcept  { return converting; }
    float getRateRatio() const noexcept { return rateRatio; }
    const SRCChain& getChain() const noexcept { return chain; }
    int getTemporaryCapacity() const noexcept { return (int) temporary[0].size(); }

private:
    SRCChain chain;
    KQRenderEngine& engine;
    bool converting = false;
    float rateRatio = 1.0f;
    std::vector<float> temporary[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRateConverter)
};
