#pragma once

// The echo of the effect rack: six tempo-synchronised taps in parallel, used as a send effect.
// The summed tap output is scaled by the send level into the wet output and by the echo-to-reverb
// level into the reverb send; both are divided by the number of sounding taps. With two or more
// taps sounding the right input reaches the taps 7 ms late.
//
// Threads: setters from any thread, the audio thread included (atomics; a change that needs a
// larger delay line asks the rack's worker for one). The audio thread runs the taps and feeds the
// meters; the echo page reads the meters on the message thread. setSampleRate is part of prepare.

#include "dsp/CircularBuffer.h"
#include "dsp/DisplayHistory.h"
#include "dsp/EchoTap.h"
#include "dsp/FxHandOff.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <atomic>
#include <memory>

/** Input left/right, wet left/right (with the send gain as companion), reverb send left/right. */
struct KQEchoMeters
{
    KQEchoMeters();

    /** Audio thread; no allocation. */
    void trackStereo (float inL, float inR, float wetL, float wetR, float sendL, float sendR, float g) noexcept;
    void trackMono (float in, float wet, float send, float g) noexcept;
    /** Reader, while the writer is not feeding. */
    void reset() noexcept;

    KQWaveHistory inputLeft, inputRight;
    KQWaveSend wetLeft, wetRight;
    KQWaveHistory sendLeft, sendRight;
};

class KQEchoModule
{
public:
    static constexpr int kNumTaps = 6;

    /** Message thread; allocates the meters, no delay lines yet. */
    explicit KQEchoModule (KQFxWorker& worker);
    ~KQEchoModule();

    /** Prepare (audio stopped): new, cleared lines for the sounding taps when the rate changes. */
    void setSampleRate (double rate);
    float getSampleRate() const noexcept             { return sampleRate.load(); }

    // Settings: any thread, the audio thread included; no allocation, no lock.
    void setTempo (double bpm, int unit) noexcept;
    void setGrid (int index) noexcept;
    /** Levels above +24 dB are taken as +24 dB; ignored while the sends are locked. */
    void setSendLevelDb (float db) noexcept
    {
        if (std::isfinite (db) && ! sendLocked.load()) sendDb.store (juce::jmin (db, 24.0f));
    }
    void setReverbSendDb (float db) noexcept
    {
        if (std::isfinite (db) && ! sendLocked.load()) reverbSendDb.store (juce::jmin (db, 24.0f));
    }
    /** Kinds: 0 low-cut Hz, 1 high-cut Hz, 2 pan, 3 level dB, 4 steps, 5 low-cut on, 6 high-cut on,
        7 feedback %, 8 activated, 9 enabled; flags are value > 0.5; others ignored. */
    void setTapParameter (int tap, int kind, float value) noexcept;
    void setTapActivated (int tap, bool on) noexcept  { setTapParameter (tap, 8, on ? 1.0f : 0.0f); }
    void setTapEnabled (int tap, bool on) noexcept    { setTapParameter (tap, 9, on ? 1.0f : 0.0f); }
    void setTapSteps (int tap, int steps) noexcept    { setTapParameter (tap, 4, (float) steps); }
    /** Activates the first tap that is not activated; its index, or -1 when all are. Message thread. */
    int addTap() noexcept;

    /** Taps both activated and enabled. Any thread. */
    int getSoundingCount() const noexcept;
    double getTempo() const noexcept                  { return bpm.load(); }
    int getUnit() const noexcept                      { return unit.load(); }

    /** Input unchanged; `wet` and `send` (same length, at least as many channels) are overwritten.
        One channel runs the mono path, two the stereo path. Audio thread; no allocation. */
    void process (const juce::dsp::AudioBlock<float>& input, juce::dsp::AudioBlock<float>& wet,
                  juce::dsp::AudioBlock<float>& send) noexcept;

    /** The delay in samples a tap runs with now. Audio thread (or tests after processing). */
    int getTapLength (int tap) const noexcept         { return taps[(size_t) tap]->getLength(); }
    KQEchoTap& getTap (int tap) noexcept              { return *taps[(size_t) tap]; }
    float getSendGain() const noexcept                { return sendGain; }
    float getReverbSendGain() const noexcept          { return reverbSendGain; }

    KQEchoMeters meters;
    std::atomic<bool> meterFeedOn { false };
    /** While set the send levels keep their values (the echo page's lock). Message thread writes it. */
    std::atomic<bool> sendLocked { false };
    /** Message thread, while the meters are not fed. */
    void resetMeters() noexcept                        { meters.reset(); }

private:
    void ensureLines();
    void prepareChunk() noexcept;
    void feedMeters (const juce::dsp::AudioBlock<float>& input, const juce::dsp::AudioBlock<float>& wet,
                     const juce::dsp::AudioBlock<float>& send, float g) noexcept;

    std::array<std::unique_ptr<KQEchoTap>, kNumTaps> taps;
    std::array<KQEchoTap*, kNumTaps> soundingList {};
    int soundingCount = 0;
    float normaliser = 0.0f;
    float sendGain = 0.0f, reverbSendGain = 0.0f;
    float appliedSendDb = 1000.0f, appliedReverbSendDb = 1000.0f;
    CircularBufferMono rightInputDelay { 0.007f, 44100.0f };

    std::atomic<float> sampleRate { 0.0f };
    std::atomic<float> sendDb { -9.0f }, reverbSendDb { -9.0f };
    std::atomic<double> bpm { 60.0 };
    std::atomic<int> unit { 1 };

    KQFxWorker& worker;
    KQFxJob job;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQEchoModule)
};
