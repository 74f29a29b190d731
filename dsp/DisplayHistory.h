#pragma once

// Level and gain-reduction points carried from the audio thread to the effect views through a
// four-slot single-writer, single-reader queue. The writer (audio thread) feeds samples and
// pushes a point when one is due; the reader (a message-thread timer) pops one point per tick.
// A full queue holds points back in the accumulator instead of overwriting unread ones.

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <utility>
#include <vector>

class KQWaveSimple
{
public:
    /** Message thread; allocates. */
    KQWaveSimple (float pointRate, float emptyValue, float sampleRate);
    virtual ~KQWaveSimple() = default;

    /** Unread points, 0 to 3. Either side; no allocation. */
    virtual int getNumReady() const noexcept;

    /** The oldest unread point, or the empty value when none is ready. Reader; no allocation. */
    float popValue() noexcept;

    /** Drops unread points. Reader, while the writer is not feeding. */
    void reset() noexcept;

    /** Counts one sample; true when a point is due. Writer; no allocation. */
    bool tick() noexcept;

    /** Offsets within the next n samples at which tick would report a point, as if tick ran n
        times. Writer; allocates only when the list must grow. */
    void pointOffsets (int numSamples, std::vector<int>& offsets);

    int getSamplesPerPoint() const noexcept { return samplesPerPoint; }
    int getCounter() const noexcept         { return counter; }
    float getEmptyValue() const noexcept    { return emptyValue; }

    static float toDb (float x) noexcept;

protected:
    int freeSlots() const noexcept { return capacity - getNumReady() - 1; }
    int claimWriteSlot() const noexcept { return writeIndex.load (std::memory_order_relaxed); }
    void publishWrite() noexcept;

    int counter = 0;
    int samplesPerPoint;
    float sampleRate;
    float emptyValue;
    float pointRate;
    const int capacity = 4;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::vector<float> ring;
};

/** The largest value per point, in dB, never below its floor. */
class KQWaveHistory : public KQWaveSimple
{
public:
    /** The empty value is also the floor in dB. Message thread; allocates. */
    KQWaveHistory (float pointRate, float emptyValue, float sampleRate);

    /** Writer; no allocation. */
    void trackPeak (float value) noexcept { if (value > peak) peak = value; }

    /** Publishes the point unless the queue is full. Writer; no allocation. */
    void pushPoint() noexcept;

    float getFloorGain() const noexcept { return floorGain; }

private:
    float floorDb;
    float floorGain;
    float peak;
};

/** The largest value per point together with a companion value taken at that peak. */
class KQWaveSend : public KQWaveSimple
{
public:
    KQWaveSend (float pointRate, float emptyValue, float sampleRate);

    void trackPeak (float value, float companionValue) noexcept
    {
        if (value > peak)
        {
            peak = value;
            companion = companionValue;
        }
    }

    void pushPoint() noexcept;

    /** (peak dB, companion dB); the floor twice when nothing is ready. Reader; no allocation. */
    std::pair<float, float> popPair() noexcept;

private:
    float floorDb;
    float floorGain;
    float peak;
    float companion = 1.0f;
    std::vector<std::pair<float, float>> pairRing;
};

/** The smallest gain per point, in dB. */
class KQGRHistory : public KQWaveSimple
{
public:
    KQGRHistory (float pointRate, float sampleRate);

    void trackMin (float gain) noexcept { if (gain < minimumGain) minimumGain = gain; }
    void pushPoint() noexcept;

private:
    float minimumGain = 1.0f;
};

/** Input and output meters of a stereo effect: input L, input R, output L, output R, 20 points
    per second, floor -60 dB, timed by the first history. */
class KQInOutHistory
{
public:
    KQInOutHistory();

    /** Writer; no allocation. */
    void trackStereo (float inL, float inR, float outL, float outR) noexcept;
    void trackMono (float in, float out) noexcept;
    void feedStereo (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<const float>& output) noexcept;
    void feedMono (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<const float>& output) noexcept;

    /** Reader, while the writer is not feeding. */
    void resetAll() noexcept;

    KQWaveHistory& operator[] (int i) noexcept { return histories[i]; }

    KQWaveHistory histories[4];
};
