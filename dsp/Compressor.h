#pragma once

// Stereo-linked feed-forward compressor: a peak or RMS level follower, the static curve as a
// table of linear gains, a gain smoother with attack and release (optionally derived from the
// crest factor), then makeup or automatic gain.
//
// Threads: setters from any thread (they store atomics; a curve change asks the rack's worker to
// build a new table); the worker builds tables; the audio thread takes the newest table at the
// start of a chunk and runs the compressor; the compressor page reads meters and the curve's path.

#include "dsp/CompressorCurve.h"
#include "dsp/DisplayHistory.h"
#include "dsp/EnvelopeFollowers.h"
#include "dsp/FxHandOff.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

class KQCompressor
{
public:
    static constexpr int kMaxBlock = 512;

    /** Builds the curve and leaves the first table pending. Message thread; allocates. */
    explicit KQCompressor (KQFxWorker& worker);
    ~KQCompressor();

    /** Prepare: not while processing. Followers keep their state. */
    void setSampleRate (double rate);

    /** Makes the newest table from the worker the active one. Audio thread; no allocation. */
    void takePendingTable() noexcept;

    /** In place, one or two channels, any length (longer blocks run in pieces of kMaxBlock).
        Audio thread; no allocation. */
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    // Setters: any thread (the audio thread included); no allocation, no lock.
    void setAttackTime (float ms) noexcept;
    void setReleaseTime (float ms) noexcept;
    void setThreshold (float db) noexcept;
    void setRatio (float ratio) noexcept;
    void setSoftKnee (bool on) noexcept;
    void setRmsDetection (bool on) noexcept        { rmsDetection.store (on); }
    void setAutoGain (bool on) noexcept            { autoGain.store (on); }
    void setAutoRelease (bool on) noexcept         { autoRelease.store (on); }
    void setMakeupGain (float db) noexcept;
    void setLevelAttackTime (float ms) noexcept;
    void setLevelReleaseTime (float ms) noexcept;

    float getThreshold() const noexcept            { return threshold.load(); }
    float getRatio() const noexcept                { return ratio.load(); }
    bool isSoftKnee() const noexcept               { return softKnee.load(); }
    float getMakeupGain() const noexcept           { return makeupGainDb.load(); }

    /** Whether a table waits for the audio thread. Any thread. */
    bool hasPendingTable() const noexcept          { return pendingTable.hasItem(); }

    /** The linear gain the active table gives a level. Audio thread. */
    double gainForLevel (double level) const noexcept;

    /** The smoothed compressor gain (before makeup). Audio thread. */
    double getCurrentGain() const noexcept         { return gain; }

    /** The curve; the compressor page draws a copy of its path. Message thread; locks. */
    std::vector<CurvePathElement> getCurvePath()   { return curve.getPathCopy(); }
    /** Worker-owned: read only while holding the worker's lock. */
    KQCurveModel& getCurveModel() noexcept         { return curve; }

    /** Off: the modes without automatic release or gain run sample by sample, as the others do, rather than
        in passes over the piece (the same results; tests compare the two). Not while processing. */
    void setPassesAllowed (bool allowed) noexcept  { passesAllowed = allowed; }

    /** Meters, message thread. */
    void readMeters (float input[2], float output[2], float& gainReduction) noexcept;
    void resetMeters() noexcept;
    std::atomic<bool> meterFeedOn { false };

private:
    struct Table : KQFxDisposable
    {
        std::unique_ptr<KQInterpolatedTable> table;
        float threshold = 0.0f, ratio = 1.0f;
    };

    void rebuildCurve();
    void applySettings() noexcept;
    void processPiece (float* l, float* r, int n) noexcept;
    template <bool rms, bool autoRel, bool withAutoGain>
    void processPieceWith (float* l, float* r, int n) noexcept;
    template <bool rms>
    void processPieceInPasses (float* l, float* r, int n, bool feed) noexcept;
    template <bool rms, bool autoRel, bool withAutoGain>
    double detect (double d, double attackMs) noexcept;
    double computeAutoGain (float d) noexcept;
    void feedMeters (int n, bool stereo) noexcept;

    // Meters
    KQGRHistory grHistory;
    KQWaveHistory inputLeft, inputRight, outputLeft, outputRight;
    std::vector<float> inputLevels, outputSamples, gains;   // pairs, pairs, singles
    std::vector<int> boundaryPositions;
    std::atomic<int> meterChannels { 1 };

    // Detection and smoothing (audio thread)
    const KQInterpolatedTable* lookup = nullptr;
    double lookupStart = -60.0;
    double lookupStartLinear = 0.001;
    double gain = 1.0;
    double makeupLinear = 1.0;
    CfAttRelEnvelope gainSmoother { 44100.0 };
    PeakAttRelEnvelope peakFollower { 44100.0 };
    AttRelEnvelopeV1 rmsFollower { 44100.0 };
    double level = 0.0;
    double meanSquare = 0.0;
    double crestPeak = 1e-6, crestMean = 1e-6;
    EnvelopeDetectorV1 crestAverager { 44100.0 };
    CfAttRelEnvelope autoReleaseSmoother { 44100.0 };
    float releaseCeilingMs = 2000.0f;
    AutoGainEnvelope autoGainFollower { 44100.0 };
    Table* activeTable = nullptr;
    bool passesAllowed = true;

    // Settings (any thread)
    std::atomic<float> ratio { 4.0f }, threshold { -18.0f };
    std::atomic<bool> softKnee { false };
    std::atomic<float> attackTime { 1.0f }, releaseTime { 10.0f }, makeupGainDb { 1.0f };
    std::atomic<bool> rmsDetection { false }, autoGain { false }, autoRelease { false };
    std::atomic<float> levelAttackTime { 0.1f }, levelReleaseTime { 1.0f };
    std::atomic<int> settingsVersion { 0 };
    int appliedVersion = 0;
    float sampleRate = 44100.0f;

    // Curve (worker)
    KQCurveModel curve;
    float curveThreshold = -18.0f, curveRatio = 4.0f;
    bool curveSoftKnee = false;

    KQFxWorker& worker;
    KQFxMailbox<Table> pendingTable;
    KQFxJob curveJob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQCompressor)
};
