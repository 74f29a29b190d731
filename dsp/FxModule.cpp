/*
 * Sends audio in chunks through the compressor and the main equaliser in place, then mixes the
 * echo and reverb outputs onto the chunk. The compressor, echo, reverb and equalisers share one
 * worker, and prepare, process and setBypassed pass rates, audio and fades on to them. The stereo
 * work buffers are sized in prepareBuffers, which the constructor calls, so the audio path only
 * takes views of them. Prepare clears delay lines and rebuilds equalisers, which is why it must
 * not overlap with processing.
 */
#include "dsp/FxModule.h"

#include "core/base/ParameterIds.h"

KQFxModuleV1::KQFxModuleV1 (KQFxWorker::Mode workerMode)
    : worker (workerMode), compressor (worker), echo (worker), reverb (worker), mainEq (worker)
{
    for (auto& eq : channelEqs)
        eq = std::make_unique<KQEQV1> (worker);

    prepareBuffers();
    diDelay.clear();
    diDelay.setLengthSamples (256);
    sideDelay.clear();
    sideDelay.setLengthSeconds (0.003f);
}

KQFxModuleV1::~KQFxModuleV1() = default;

void KQFxModuleV1::bindParameters()
{
    prepareBuffers();
}

void KQFxModuleV1::prepareBuffers()
{
    chunkSize = kChunkSize;

    // A buffer that already has two channels of the right length is skipped, so calling this again
    // from bindParameters leaves its storage alone.
    for (auto* b : { &echoWetBuffer, &sendBuffer, &reverbInputBuffer })
        if (b->getNumChannels() != 2 || b->getNumSamples() != chunkSize)
            b->setSize (2, chunkSize);
}

void KQFxModuleV1::setDiDelaySamples (int samples) noexcept
{
    diDelay.setLengthSamples (juce::jlimit (1, 500, samples));
}

void KQFxModuleV1::prepare (bool useDefaultRate)
{
    // reset() is virtual and empty here, so an override runs before any member receives its new
    // rate.
    reset();
    const float rate = useDefaultRate ? 44100.0f : engineRate.load();
    compressor.setSampleRate (rate);
    echo.setSampleRate (rate);
    mainEq.setSampleRate (rate);
    reverb.setSampleRate (rate);

    for (auto& eq : channelEqs)
        eq->setSampleRate (rate);

    // A prepare at the rate the equalisers already had changes no rate, but the settings may have moved
    // (the defaults, a state) while their changes wait for the worker: start from the settings.
    mainEq.rebuildNow();
    for (auto& eq : channelEqs)
        eq->rebuildNow();

    diDelay.clear();
    diDelay.setSampleRate (rate);
    sideDelay.clear();
    sideDelay.setSampleRate (rate);
}

void KQFxModuleV1::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const int n = (int) block.getNumSamples();

    if (n < 1 || block.getNumChannels() < 1 || chunkSize < 1)
        return;

    // Chains are written for one or two channels.
    auto chain = block.getSubsetChannelBlock (0, juce::jmin ((size_t) 2, block.getNumChannels()));

    // A block of 1200 samples runs as chunks of 512, 512 and 176, so a chunk never exceeds the
    // work buffers.
    for (int start = 0; start < n; start += chunkSize)
    {
        auto chunk = chain.getSubBlock ((size_t) start, (size_t) juce::jmin (chunkSize, n - start));
        processChunk (juce::dsp::ProcessContextReplacing<float> (chunk));
    }
}

void KQFxModuleV1::processChunk (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& x = context.getOutputBlock();
    const size_t n = juce::jmin (x.getNumSamples(), (size_t) chunkSize);
    const size_t c = juce::jmin (x.getNumChannels(), (size_t) 2);

    if (n == 0 || c == 0)
        return;

    auto chunk = x.getSubsetChannelBlock (0, c).getSubBlock (0, n);

    if (compressorOn.load (std::memory_order_relaxed))
    {
        compressor.takePendingTable();
        compressor.process (chunk);
    }

    mainEq.process (juce::dsp::ProcessContextReplacing<float> (chunk));

    const bool echoRuns = echoOn.load (std::memory_order_relaxed) && echo.getSoundingCount() > 0;
    // A reverb that is no longer enabled still runs while it fades, so its tail can finish.
    const bool reverbRuns = reverb.isEnabled() || reverb.isFading();

    if (! echoRuns && ! reverbRuns)
        return;

    // These views are cut to the chunk's channels and length, so a short last chunk uses only the
    // start of each buffer.
    auto a = juce::dsp::AudioBlock<float> (echoWetBuffer).getSubsetChannelBlock (0, c).getSubBlock (0, n);
    auto b = juce::dsp::AudioBlock<float> (sendBuffer).getSubsetChannelBlock (0, c).getSubBlock (0, n);
    auto in = juce::dsp::AudioBlock<float> (reverbInputBuffer).getSubsetChannelBlock (0, c).getSubBlock (0, n);

    // The echo gets two destinations: a is mixed into the output below, b is what it sends on to
    // the reverb.
    if (echoRuns)
        echo.process (chunk, a, b);

    if (reverbRuns)
    {
        if (echoRuns)
        {
            // The sum goes into a buffer of its own because the chunk must stay without the echo
            // send until the final mix.
            for (size_t ch = 0; ch < c; ++ch)
                juce::FloatVectorOperations::add (in.getChannelPointer (ch), chunk.getChannelPointer (ch),
                                                  b.getChannelPointer (ch), (int) n);

            // The send is already part of the input sum, so b is free to receive the reverb's
            // output.
            reverb.process (juce::dsp::AudioBlock<const float> (in), b);
        }
        else
        {
            reverb.process (juce::dsp::AudioBlock<const float> (chunk), b);
        }
    }

    // The echo's reverb send was overwritten by the reverb's output: it is heard only through it.
    if (echoRuns)
        chunk.add (a);

    if (reverbRuns)
        chunk.add (b);
}

bool KQFxModuleV1::isActive() const noexcept
{
    return mainEq.isFadingOut() || reverb.isFading() || effectsOn.load (std::memory_order_relaxed);
}

void KQFxModuleV1::setBypassed (bool bypassed) noexcept
{
    // Switching off does not cut the sound: isActive stays true while the equaliser or reverb fade
    // started below is running, even though this flag is already false.
    effectsOn.store (! bypassed);

    if (bypassed)
    {
        mainEq.fadeOutFilters();

        if (reverb.isEnabled())
            reverb.startFadeOut();
    }
    else
    {
        mainEq.fadeIn();

        if (reverb.isEnabled())
            reverb.resetConvolution();
    }
}

void KQFxModuleV1::processChannelEq (int k, const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (k >= 0 && k < (int) channelEqs.size())
        channelEqs[(size_t) k]->process (context);
}

void KQFxModuleV1::setHostTempo (double bpm, int denominator) noexcept
{
    // With sync off the tempo is dropped, not remembered, so turning sync on later has no effect
    // on the echo until the next call.
    if (tempoSync.load())
        echo.setTempo (bpm, denominator);
}

// Finds the kind's distance from the start of the main equaliser's block, adds the band and
// applies the sum to the chosen block. For e = 2, band = 3, kind = 4 that is the distance from
// fxEqFilterType1 to fxEqFreq1, plus 3, counted from fxChannelEq2FilterType1.
int KQFxModuleV1::eqParameterIndex (int e, int band, int kind) noexcept
{
    using P = ParamId;
    static constexpr ParamId firstOfBlock[] = { P::fxEqFilterType1, P::fxChannelEq1FilterType1, P::fxChannelEq2FilterType1,
                                                P::fxChannelEq3FilterType1 };
    // The main equaliser's families in kind order; every block lays its families out alike.
    static constexpr ParamId familyOfKind[] = { P::fxEqFilterType1, P::fxEqQ1,         P::fxEqGain1,    P::fxEqOrder1,
                                                P::fxEqFreq1,       P::fxEqActivated1, P::fxEqEnabled1, P::fxEqFreqEx1 };

    if (e < 0 || e > 3 || kind < 0 || kind > 7)
        return -1;

    return paramIndex (paramIdAt (firstOfBlock[e], paramOffset (familyOfKind[kind], P::fxEqFilterType1) + band));
}
