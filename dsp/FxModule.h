#pragma once

// The effect section: compressor and main equaliser in place, then the echo and the convolution
// reverb as send effects whose wet outputs are added to the chunk; the echo also feeds the reverb.
// Beside the chain the rack owns the three channel equalisers and the two delay lines that the
// configurator's channel stages use, the page the effect panel shows, and the worker thread that
// does every member's heavy work (see dsp/FxHandOff.h).
//
// Threads: process, processChunk, processChannelEq, isActive on the audio thread; setters and
// switches from any thread; prepare while the audio callback does not run; the page fields on the
// message thread.

#include "dsp/CircularBuffer.h"
#include "dsp/Compressor.h"
#include "dsp/EchoModule.h"
#include "dsp/Equaliser.h"
#include "dsp/FxHandOff.h"
#include "dsp/Reverb.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

class KQFxModuleV1
{
public:
    static constexpr int kChunkSize = 512;

    /** Builds every member at 44100 Hz and starts the worker thread. Message thread; allocates. */
    explicit KQFxModuleV1 (KQFxWorker::Mode workerMode = KQFxWorker::threaded);
    virtual ~KQFxModuleV1();

    /** Re-reads the switches (a no-op here: they are set through the setters below) and sizes the
        work buffers. Message thread. */
    virtual void bindParameters();
    /** Every member at 44100 Hz (useDefaultRate) or at the engine rate. Not while processing. */
    virtual void prepare (bool useDefaultRate);
    virtual void reset() {}

    /** Sizes the work buffers for chunks of 512; unchanged buffers are not reallocated. */
    void prepareBuffers();

    /** The instrument's engine rate that prepare (false) uses. Any thread. */
    void setEngineSampleRate (float rate) noexcept   { engineRate.store (rate); }

    /** Any length, in chunks of at most 512 samples; an empty block does nothing. One or two
        channels (a third and more pass untouched). Audio thread; no allocation, no lock. */
    void process (juce::dsp::AudioBlock<float> block) noexcept;
    /** One chunk of at most 512 samples, in place. Audio thread. */
    void processChunk (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Whether the output stage must run the rack: the effects are on, or a fade-out of the main
        equaliser or the reverb has still to finish. Audio thread. */
    bool isActive() const noexcept;

    /** The master switch ("FX-Bypassed" holds not bypassed). Any thread; no allocation. */
    void setBypassed (bool bypassed) noexcept;

    /** Channel equaliser k (0 ... 2) on a microphone channel. Audio thread. */
    void processChannelEq (int k, const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** The host's tempo: passed to the echo while tempo sync is on. Any thread, the audio thread
        included; no allocation. */
    void setHostTempo (double bpm, int denominator) noexcept;

    /** Parameter index of one band setting of equaliser 0 (main) to 3; -1 for an unknown
        equaliser or kind. The band is added without a range test. */
    static int eqParameterIndex (int equaliser, int band, int kind) noexcept;

    // The switch parameters the rack reads before every chunk. Any thread.
    void setEffectsOn (bool on) noexcept             { effectsOn.store (on); }
    void setCompressorOn (bool on) noexcept          { compressorOn.store (on); }
    void setEchoOn (bool on) noexcept                { echoOn.store (on); }
    void setTempoSync (bool on) noexcept             { tempoSync.store (on); }
    /** "M-DI Delay": a whole number of samples, 0 ... 500. */
    void setDiDelaySamples (int samples) noexcept;
    bool areEffectsOn() const noexcept               { return effectsOn.load(); }
    bool isCompressorOn() const noexcept             { return compressorOn.load(); }
    bool isEchoOn() const noexcept                   { return echoOn.load(); }
    bool isTempoSync() const noexcept                { return tempoSync.load(); }
    int getChunkSize() const noexcept                { return chunkSize; }

    /** Runs every member's pending heavy work now on the calling thread (tests, offline renders).
        Not the audio thread. */
    void runPendingWork()                            { worker.runPendingWork(); }
    KQFxWorker& getWorker() noexcept                 { return worker; }

private:
    KQFxWorker worker;      // first: outlives every member that posts work to it

    std::atomic<bool> effectsOn { true }, compressorOn { true }, echoOn { false }, tempoSync { true };
    std::atomic<float> engineRate { 44100.0f };

public:
    KQCompressor compressor;
    KQEchoModule echo;
    KQIRReverb reverb;
    KQEQV1 mainEq;
    std::array<std::unique_ptr<KQEQV1>, 3> channelEqs;
    CircularBufferMono diDelay { 0.001f, 44100.0f };
    CircularBufferMono sideDelay { 0.001f, 44100.0f };

    /** The effect panel's page (0 compressor, 1 equaliser, 2 echo, 3 reverb). Message thread. */
    int effectPage = 1;
    int requestedEffectPage = 1;

private:
    juce::AudioBuffer<float> echoWetBuffer, sendBuffer, reverbInputBuffer;
    int chunkSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQFxModuleV1)
};
