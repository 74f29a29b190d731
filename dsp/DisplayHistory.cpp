/*
 * Condenses per-sample peaks or lowest gains into a few dB points per second and hands them from
 * one writer thread to one reader thread without locks. The writer tracks samples, asks tick or
 * pointOffsets when a point is due, then calls pushPoint, which fills a slot before publishing the
 * write index. The reader pops from the other end and moves only the read index. When the queue is
 * full, pushPoint returns before clearing its accumulator, so the held peak or minimum goes into a
 * later point.
 */
#include "dsp/DisplayHistory.h"

#include <cmath>

// At 44100 Hz and 20 points per second a point covers 2205 samples. The ring is sized from
// capacity, which therefore has to stay declared before it.
KQWaveSimple::KQWaveSimple (float rate, float empty, float sr)
    : samplesPerPoint (juce::jmax (1, (int) (sr / rate))), sampleRate (sr), emptyValue (empty), pointRate (rate),
      ring ((size_t) capacity, empty)
{
}

int KQWaveSimple::getNumReady() const noexcept
{
    const int w = writeIndex.load (std::memory_order_acquire);
    const int r = readIndex.load (std::memory_order_acquire);
    // Equal indices mean empty, so one slot always stays free and at most three points wait.
    // Wrapped example: w = 1 and r = 3 give 4 - 2 = 2.
    return w >= r ? w - r : capacity - (r - w);
}

float KQWaveSimple::popValue() noexcept
{
    if (getNumReady() <= 0)
        return emptyValue;

    const int r = readIndex.load (std::memory_order_relaxed);
    const float v = ring[(size_t) r];
    // The value is copied out first; the release store then gives the slot back to the writer.
    readIndex.store ((r + 1) % capacity, std::memory_order_release);
    return v;
}

void KQWaveSimple::reset() noexcept
{
    // Writes both indices, so neither side may be running. The sample counter and the value being
    // gathered carry on.
    writeIndex.store (0);
    readIndex.store (0);
}

bool KQWaveSimple::tick() noexcept
{
    if (++counter >= samplesPerPoint)
    {
        counter = 0;
        return true;
    }

    return false;
}

void KQWaveSimple::pointOffsets (int n, std::vector<int>& offsets)
{
    offsets.clear();
    int last = -1;

    // With 5 samples per point, counter 3 and n = 8, points fall at offsets 1 and 6 and the
    // counter ends at 1. The counter is advanced here, so calling tick for the same samples would
    // count them twice.
    for (int at = samplesPerPoint - counter - 1; at < n; at += samplesPerPoint)
    {
        offsets.push_back (at);
        last = at;
    }

    counter = last >= 0 ? n - 1 - last : counter + n;
}

float KQWaveSimple::toDb (float x) noexcept
{
    // Written as a negation so that NaN also lands on -100 dB, along with zero and negative
    // values.
    if (! (x > 0.0f))
        return -100.0f;

    return juce::jmax (-100.0f, 20.0f * std::log10 (x));
}

void KQWaveSimple::publishWrite() noexcept
{
    const int w = writeIndex.load (std::memory_order_relaxed);
    // Release order makes the slot's contents visible before the reader sees the new index.
    writeIndex.store ((w + 1) % capacity, std::memory_order_release);
}

//==============================================================================
namespace
{
    float floorGainOf (float floorDb) noexcept
    {
        return floorDb <= -100.0f ? 0.0f : std::pow (10.0f, floorDb / 20.0f);
    }
}

// The peak starts at the floor's gain, 0.001 for -60 dB, so silence reads as the floor.
KQWaveHistory::KQWaveHistory (float rate, float empty, float sr)
    : KQWaveSimple (rate, empty, sr), floorDb (empty), floorGain (floorGainOf (empty)), peak (floorGain)
{
}

void KQWaveHistory::pushPoint() noexcept
{
    // The peak survives a full queue, but tick has already restarted its count, so the next
    // attempt comes a whole point later.
    if (freeSlots() <= 0)
        return;

    ring[(size_t) claimWriteSlot()] = toDb (peak);
    peak = floorGain;
    publishWrite();
}

KQWaveSend::KQWaveSend (float rate, float empty, float sr)
    : KQWaveSimple (rate, empty, sr), floorDb (empty), floorGain (floorGainOf (empty)), peak (floorGain),
      pairRing ((size_t) capacity, { 0.0f, 0.0f })
{
}

void KQWaveSend::pushPoint() noexcept
{
    if (freeSlots() <= 0)
        return;

    // Pairs go to pairRing, not to the base ring, so the reader has to use popPair rather than
    // popValue. If nothing rose above the floor, the companion reads 0 dB.
    pairRing[(size_t) claimWriteSlot()] = { toDb (peak), toDb (companion) };
    peak = floorGain;
    companion = 1.0f;
    publishWrite();
}

std::pair<float, float> KQWaveSend::popPair() noexcept
{
    if (getNumReady() <= 0)
        return { floorDb, floorDb };

    const int r = readIndex.load (std::memory_order_relaxed);
    const auto v = pairRing[(size_t) r];
    readIndex.store ((r + 1) % capacity, std::memory_order_release);
    return v;
}

// Stored points never exceed 0 dB, so the empty value of 1 cannot be mistaken for one.
KQGRHistory::KQGRHistory (float rate, float sr) : KQWaveSimple (rate, 1.0f, sr)
{
}

void KQGRHistory::pushPoint() noexcept
{
    if (freeSlots() <= 0)
        return;

    ring[(size_t) claimWriteSlot()] = toDb (minimumGain);
    minimumGain = 1.0f;
    publishWrite();
}

//==============================================================================
KQInOutHistory::KQInOutHistory()
    : histories { { 20.0f, -60.0f, 44100.0f }, { 20.0f, -60.0f, 44100.0f },
                  { 20.0f, -60.0f, 44100.0f }, { 20.0f, -60.0f, 44100.0f } }
{
}

void KQInOutHistory::trackStereo (float inL, float inR, float outL, float outR) noexcept
{
    histories[0].trackPeak (inL);
    histories[1].trackPeak (inR);
    histories[2].trackPeak (outL);
    histories[3].trackPeak (outR);

    // The first history's counter times all four, so their points cover the same samples; the
    // other counters do not run.
    if (histories[0].tick())
        for (auto& h : histories)
            h.pushPoint();
}

// The right-hand histories get no points here, so popping them yields the empty value of -60 once
// drained.
void KQInOutHistory::trackMono (float in, float out) noexcept
{
    histories[0].trackPeak (in);
    histories[2].trackPeak (out);

    if (histories[0].tick())
    {
        histories[0].pushPoint();
        histories[2].pushPoint();
    }
}

void KQInOutHistory::feedStereo (const juce::dsp::AudioBlock<const float>& in, const juce::dsp::AudioBlock<const float>& out) noexcept
{
    if (in.getNumChannels() < 2 || out.getNumChannels() < 2)
        return;

    const auto n = juce::jmin (in.getNumSamples(), out.getNumSamples());

    for (size_t i = 0; i < n; ++i)
        trackStereo (in.getSample (0, (int) i), in.getSample (1, (int) i), out.getSample (0, (int) i), out.getSample (1, (int) i));
}

void KQInOutHistory::feedMono (const juce::dsp::AudioBlock<const float>& in, const juce::dsp::AudioBlock<const float>& out) noexcept
{
    if (in.getNumChannels() < 1 || out.getNumChannels() < 1)
        return;

    const auto n = juce::jmin (in.getNumSamples(), out.getNumSamples());

    for (size_t i = 0; i < n; ++i)
        trackMono (in.getSample (0, (int) i), out.getSample (0, (int) i));
}

void KQInOutHistory::resetAll() noexcept
{
    for (auto& h : histories)
        h.reset();
}
