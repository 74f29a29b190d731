#pragma once

// The rack's convolution reverb. All shaping happens to the impulse response, off the audio path:
// a size envelope, bass and treble shelves filtered into it and silence in front as pre-delay. The
// audio path scales the input by one wet gain, convolves (zero latency, a non-uniform partition whose
// cost per sample does not depend on the block size), fades out when switched off and feeds the reverb
// page's meters. A response is resampled to the engine rate and normalised as JUCE's convolution does
// it, and a new one crossfades in over 50 ms.
//
// Threads: setters from any thread, the audio thread included (atomics); the rack's worker shapes
// the response and builds its convolution; the audio thread installs it, crossfades and gives the
// old one back to the worker. The user file is read on the caller's thread (message or preset
// loader). prepare/setSampleRate must not run while audio does.

#include "dsp/Biquad.h"
#include "dsp/DisplayHistory.h"
#include "dsp/Fades.h"
#include "dsp/FxHandOff.h"
#include "dsp/ImpulseResponses.h"
#include "dsp/PartitionedConvolution.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <atomic>
#include <memory>
#include <mutex>

class KQIRReverb
{
public:
    static constexpr int kHeadroom = 96000;
    static constexpr int kNumRows = 5;

    /** Reads the built-in rows and prepares for 44100 Hz, 512 samples. Message thread; allocates. */
    explicit KQIRReverb (KQFxWorker& worker);
    ~KQIRReverb();

    /** Prepare: not while processing. */
    void prepare (double rate, int maximumBlockSize);
    void setSampleRate (double rate);
    double getSampleRate() const noexcept            { return currentRate.load(); }
    int getMaximumBlockSize() const noexcept         { return maxBlockSize.load(); }

    /** Fully wet output for one or two channels of equal length (longer blocks run in pieces).
        Audio thread; no allocation, no lock. */
    void process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept;

    // Settings: any thread, the audio thread included; no allocation, no lock.
    void setEnabled (bool on) noexcept;
    void setBassEnabled (bool on) noexcept;
    void setTrebleEnabled (bool on) noexcept;
    void setIrRow (int row) noexcept;
    void setSize (int size) noexcept;
    void setPredelayMs (int ms) noexcept;
    void setBassGainDb (float db) noexcept;
    void setTrebleGainDb (float db) noexcept;
    void setVolumeDb (float db) noexcept             { if (std::isfinite (db)) volumeDb.store (juce::jmin (db, 40.0f)); }
    void setSendDb (float db) noexcept;

    /** Clears the engine's state at the start of the next block. Any thread. */
    void resetConvolution() noexcept                 { resetRequested.store (true); }
    /** Starts the 0.1 s fade-out at the next block. Any thread. */
    void startFadeOut() noexcept                     { fadeRequested.store (true); }

    bool isEnabled() const noexcept                  { return enabled.load(); }
    /** Whether a fade-out runs or is about to start. Audio thread. */
    bool isFading() const noexcept                   { return fade.position >= 0 || fadeRequested.load (std::memory_order_relaxed); }
    int getIrRow() const noexcept                    { return row.load(); }
    int getPredelaySamples() const noexcept          { return predelaySamplesFor (predelayMs.load(), currentRate.load()); }
    static int predelaySamplesFor (int ms, double rate) noexcept;

    /** Message thread or preset loader; reads the file on the calling thread, locks briefly. */
    void setUserIrPath (const juce::String& path);
    /** Loads the user path into row 4: false (row 4 unchanged, the path may be retried) when the
        path is empty, not a file, not a readable WAV or absurdly long; true when loaded or already
        loaded. The caller reloads the current row afterwards. */
    bool loadIrFile();
    /** Shapes the current row again with the current settings and hands it over. Any thread. */
    void reloadCurrentIr() noexcept                  { reloadRequests.fetch_add (1); job.requestRun(); }

    /** Copies the row's current response (without pre-delay) and its rate. Message thread; locks,
        allocates. False when the row does not exist. */
    bool getIrBuffer (int row, juce::AudioBuffer<float>& out, double& rate);
    int getNumRows();

    /** The preset loader clears it while it applies a preset; while clear, setters only store. */
    std::atomic<bool> prepared { false };
    std::atomic<bool> sendLocked { false };
    std::atomic<bool> metersActive { false };
    KQInOutHistory meters;
    juce::String name { "Preset" };

    /** The wet gain the next block uses. Audio thread. */
    float getWetGain() const noexcept                { return wetGain; }

private:
    /** The convolution of one shaped response at the engine rate, a channel for each side. */
    struct Engine : KQFxDisposable
    {
        std::array<std::unique_ptr<KQPartitionedConvolution>, 2> channels;
        void reset() noexcept;
        void process (const juce::dsp::AudioBlock<const float>& in, juce::dsp::AudioBlock<float>& out) noexcept;
    };

    /** Resamples the response to `rate`, normalises it and partitions it. Worker or prepare. */
    static std::unique_ptr<Engine> makeEngine (const juce::AudioBuffer<float>& response, double responseRate, double rate);

    struct Applied
    {
        int row = -1, size = 100, predelaySamples = 0, reloads = 0;
        bool bassOn = false, trebleOn = false;
        float bassDb = 0.0f, trebleDb = 0.0f;
    };

    void shape();
    std::unique_ptr<Engine> shapeNow (bool force);
    std::unique_ptr<Engine> handOver (int row);
    void installPendingEngine() noexcept;
    void convolve (const juce::dsp::AudioBlock<const float>& in, juce::dsp::AudioBlock<float>& out) noexcept;
    bool rowExists (int r) const noexcept;
    void updateWetGain() noexcept;
    void processPiece (const juce::dsp::AudioBlock<const float>& in, juce::dsp::AudioBlock<float>& out) noexcept;

    // Audio thread (prepare installs directly): the engine playing, the one fading out, the crossfade.
    Engine* current = nullptr;
    Engine* previous = nullptr;
    juce::LinearSmoothedValue<float> crossfade;
    juce::AudioBuffer<float> crossfadeGains, previousOutput;
    std::atomic<double> currentRate { 0.0 };
    std::atomic<int> maxBlockSize { 512 };
    juce::AudioBuffer<float> wetBuffer;
    KQFadeOut fade { 0.1f };
    float wetGain = 1.0f;
    float appliedVolume = 1000.0f, appliedSend = 1000.0f;
    int appliedGainRow = -1;

    // Settings (any thread)
    std::atomic<int> row { 2 }, size { 100 }, predelayMs { 0 };
    std::atomic<float> bassGainDb { 0.0f }, trebleGainDb { 0.0f }, sendDb { -9.0f }, volumeDb { 0.0f };
    std::atomic<bool> bassOn { false }, trebleOn { false }, enabled { false };
    std::atomic<bool> resetRequested { false }, fadeRequested { false };
    std::atomic<int> reloadRequests { 0 };

    // Worker (under the worker's lock)
    std::array<std::unique_ptr<KQImpulseResponse>, kNumRows> rows;
    BiquadFilter bassFilter, trebleFilter;
    Applied applied;
    double shapingRate = 44100.0;
    juce::AudioBuffer<float> lastResponse;     // the last response handed over, for a new rate
    double lastResponseRate = 44100.0;

    std::mutex pathLock;
    juce::String userPath;

    KQFxWorker& worker;
    KQFxMailbox<Engine> pendingEngine;
    KQFxJob job;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQIRReverb)
};
