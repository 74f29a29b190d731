/*
 * Picks a chain of resampling stages for a host rate and pulls audio from the engine through it.
 * For each slice the lengths are worked out backwards, from host samples to engine samples, and
 * the audio then runs forwards through the stages, so the engine renders just what the stages ask
 * for. The measuring pass leaves its lengths in the chain for the processing pass, which makes the
 * order of the two calls essential. When both rates agree, the engine renders straight into the
 * host buffer and the chain is bypassed.
 */
#include "dsp/RateConverter.h"

namespace
{
    int sanitiseHostRate (int rate) noexcept
    {
        if (rate <= 0)
            return 44100;

        return juce::jlimit (SRCChain::minHostRate, SRCChain::maxHostRate, rate);
    }

    /** k when rate = base * 2^k for k >= 1, else 0. */
    int octavesAbove (int rate, int base) noexcept
    {
        int k = 0;

        // The parity test stops the halving before it would drop a remainder. 176400 over 44100
        // halves twice and gives 2, while 66150 falls to 33075, misses the base and gives 0.
        while (rate > base && rate % 2 == 0)
        {
            rate /= 2;
            ++k;
        }

        return rate == base ? k : 0;
    }
}

SRCChain::SRCChain (int hostSampleRate)
{
    // Sized here for two channels so that the processing calls never have to allocate.
    for (auto& b : buffers)
        b.setSize (2, intermediateCapacity);

    hostRate = sanitiseHostRate (hostSampleRate);

    switch (hostRate)
    {
        case 32000:
            engineRate = 48000;
            // The filter rate of 96000 is a common multiple of both sides: twice 48000 and three
            // times 32000.
            stages.add (new PolyphaseDecimator (std::make_shared<SRCFilter> (96000.0f, 18000.0f, 6)));
            return;

        case 44100:
        case 48000:
            engineRate = hostRate;
            return;

        case 64000:
            engineRate = 48000;
            stages.add (new TwoXInterpolator());
            stages.add (new PolyphaseDecimator (std::make_shared<SRCFilter> (192000.0f, 18000.0f, 6)));
            return;

        default:
            break;
    }

    for (int base : { 44100, 48000 })
    {
        const int k = octavesAbove (hostRate, base);

        // At the highest rate, 768000, k is 4 over 48000, so the stage arrays have room.
        if (k >= 1 && k <= maxStages)
        {
            engineRate = base;

            for (int i = 0; i < k; ++i)
                stages.add (new TwoXInterpolator());

            return;
        }
    }

    // For example, 22050 is fed from 44100 and 50000 from 48000.
    engineRate = hostRate % 11025 == 0 ? 44100 : 48000;
    stages.add (new RationalResampler (engineRate, hostRate));
    general = true;
}

int SRCChain::getNumInputSamples (int numHostSamples) noexcept
{
    int count = numHostSamples;

    // Runs from the last stage to the first, because a stage's input count is the output count of
    // the stage before it.
    for (int k = stages.size(); --k >= 0;)
    {
        outputLengths[k] = count;
        count = stages.getUnchecked (k)->getNumInputSamples (count);
    }

    return count;
}

int SRCChain::peekNumInputSamples (int numHostSamples) const noexcept
{
    int count = numHostSamples;

    // Leaves outputLengths alone, so a measured slice stays valid.
    for (int k = stages.size(); --k >= 0;)
        count = stages.getUnchecked (k)->getNumInputSamples (count);

    return count;
}

void SRCChain::processMono (const float* input, int numInput, float* output, int numOutput) noexcept
{
    const int k = stages.size();

    if (k == 0 || k > maxStages)
        return;

    const float* source = input;
    int sourceLength = numInput;

    for (int j = 0; j < k; ++j)
    {
        const bool last = j == k - 1;
        float* destination = last ? output : buffers[j].getWritePointer (0);
        // Inner lengths come from the last getNumInputSamples call, so that call must have been
        // made for this same slice.
        const int length = last ? numOutput : juce::jmin (outputLengths[j], intermediateCapacity);
        jassert (last || outputLengths[j] <= intermediateCapacity);

        stages.getUnchecked (j)->processMono (source, sourceLength, destination, length);
        source = destination;
        sourceLength = length;
    }
}

void SRCChain::processStereo (float* const* input, int numInput, float* const* output, int numOutput) noexcept
{
    const int k = stages.size();

    if (k == 0 || k > maxStages)
        return;

    const juce::ScopedNoDenormals noDenormals;
    float* const* source = input;
    int sourceLength = numInput;

    for (int j = 0; j < k; ++j)
    {
        const bool last = j == k - 1;
        float* const* destination = last ? output : buffers[j].getArrayOfWritePointers();
        const int length = last ? numOutput : juce::jmin (outputLengths[j], intermediateCapacity);
        jassert (last || outputLengths[j] <= intermediateCapacity);

        stages.getUnchecked (j)->processStereo (source, sourceLength, destination, length);
        // The intermediate buffer just written becomes the next stage's input; each inner stage
        // has its own, so input and output never overlap.
        source = destination;
        sourceLength = length;
    }
}

//==============================================================================
KQRateConverter::KQRateConverter (int hostSampleRate, KQRenderEngine& e) : chain (hostSampleRate), engine (e)
{
    const int host = chain.getHostRate();
    converting = host != chain.getEngineRate();

    if (! converting)
    {
        rateRatio = 1.0f;
        engine.setSampleRate ((float) host);
        engine.setRateRatio (1.0f);
        return;
    }

    // A full slice needs at most this many engine samples whatever phase the stages are in.
    int capacity = sliceSize;

    // The 2/3 decimator takes three samples for two, so 1024 host samples need 1536.
    if (host == 32000)
        capacity = sliceSize * 3 / 2;
    else if (chain.usesGeneralResampler())
        capacity = juce::jmax (sliceSize, (int) std::ceil ((double) sliceSize * chain.getEngineRate() / host) + 2);

    for (auto& t : temporary)
        t.assign ((size_t) capacity, 0.0f);

    rateRatio = (float) chain.getEngineRate() / (float) host;
    engine.setSampleRate ((float) chain.getEngineRate());
    engine.setRateRatio (rateRatio);
}

void KQRateConverter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples <= 0)
        return;

    if (! converting)
    {
        engine.renderBlock (buffer.getArrayOfWritePointers(), numChannels, numSamples);
        return;
    }

    // Done once per block, ahead of the slice loop, since a second call would scale the same
    // offsets again.
    engine.scaleEventOffsets();

    if (numChannels != 1 && numChannels != 2)
        return;

    const int capacity = (int) temporary[0].size();

    for (int start = 0; start < numSamples;)
    {
        const int length = juce::jmin (sliceSize, numSamples - start);
        // Asked afresh for each slice, as the count can vary with the stages' phase; it also
        // stores the lengths the chain reads below.
        const int needed = chain.getNumInputSamples (length);
        jassert (needed <= capacity);
        const int n = juce::jmin (needed, capacity);

        if (numChannels == 2)
        {
            float* engineChannels[2] = { temporary[0].data(), temporary[1].data() };
            float* hostChannels[2] = { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
            engine.renderBlock (engineChannels, 2, n);
            chain.processStereo (engineChannels, n, hostChannels, length);
        }
        else
        {
            float* engineChannels[1] = { temporary[0].data() };
            engine.renderBlock (engineChannels, 1, n);
            chain.processMono (temporary[0].data(), n, buffer.getWritePointer (0, start), length);
        }

        start += length;
    }
}

void KQRateConverter::skip (int numHostSamples) noexcept
{
    if (numHostSamples <= 0)
        return;

    // Peeking suffices because no audio passes through the stages here.
    engine.advanceSampleClock (converting ? chain.peekNumInputSamples (numHostSamples) : numHostSamples);
}
