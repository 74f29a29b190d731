#pragma once

// The eight-band parametric equaliser. Continuous settings (frequency, gain, Q, upper frequency)
// retune the running filters in place on the audio thread. Structural changes (type, order, a band
// switched in or out, solo, on/off, a new rate, a preset) never swap filters abruptly: the rack's
// worker builds the new filters and the transition object, queues them as one change, and the
// audio thread wires them in at the start of a block and crossfades (FilterSwitch, BandFadeOut,
// FiltersFadeIn). What the audio thread lets go travels back to the worker inside the change.
//
// Threads: setters from any thread, the audio thread included (atomics only); the worker builds
// changes; the audio thread processes; the views read settings, curves and analysis on the message
// thread. setSampleRate is part of prepare and must not run while audio does.

#include "dsp/EqualiserAnalysis.h"
#include "dsp/EqualiserTransitions.h"
#include "dsp/FxHandOff.h"
#include "dsp/SwitchableFilters.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

enum EQFilterType
{
    eqLowCut = 0,
    eqLowShelf = 1,
    eqPeak = 2,
    eqHighShelf = 3,
    eqHighCut = 4,
    eqBandPass = 5
};

enum EQBandParam
{
    eqParamType = 0,
    eqParamQ = 1,
    eqParamGain = 2,
    eqParamOrder = 3,
    eqParamFrequency = 4,
    eqParamActivated = 5,
    eqParamEnabled = 6,
    eqParamUpperFrequency = 7
};

/** One band's settings as plain values. */
struct EQBandSettings
{
    float frequency = 20.0f, upper = 20000.0f, gain = 0.0f, q = 1.0f;
    int order = 2, type = eqPeak;
    bool enabled = false, activated = false;
};

class KQEQV1 : public KQEQHistory, public juce::ChangeBroadcaster
{
public:
    static constexpr int kNumBands = 8;
    static constexpr int kMaxBlock = KQEqTransition::kMaxBlock;

    /** Band 0 at 1 kHz on, the others off; filters built for 44100 Hz. Message thread; allocates. */
    explicit KQEQV1 (KQFxWorker& worker);
    ~KQEQV1() override;

    /** Prepare, not while processing: rebuilds every band filter (one crossfade, ends a solo). */
    void setSampleRate (float rate);
    float getSampleRate() const noexcept            { return sampleRate.load(); }

    // Settings: any thread, the audio thread included; no allocation, no lock.
    void setBandParameter (int band, int kind, float value) noexcept;
    void setSoloBand (int band) noexcept;
    void setMakeupGainDb (float db) noexcept;
    void setOn (bool on) noexcept;
    /** The rack's master switch: fade out to dry, or fade the filters in again; setOn is kept. */
    void fadeOutFilters() noexcept                  { suspended.store (true); job.requestRun(); }
    void fadeIn() noexcept                          { suspended.store (false); job.requestRun(); }
    /** A preset batch: setters only store until rebuildFilters, which makes it one crossfade. */
    void beginBatch() noexcept                      { initialized.store (false); }
    void rebuildFilters() noexcept;
    /** Applies every queued change and builds the filters from the current settings now, so that the
        first block after a prepare plays them. Not while processing; locks the worker. */
    void rebuildNow() { buildAndApplyRebuildNow(); }

    bool isOn() const noexcept                      { return on.load(); }
    int getSoloBand() const noexcept                { return soloBand.load(); }
    float getMakeupGainDb() const noexcept          { return makeupDb.load(); }
    EQBandSettings getBandSettings (int band) const noexcept;

    /** Applies queued changes and retuning; true when the filters must run (on or fading out).
        Audio thread; no allocation. */
    bool prepareToProcess() noexcept;
    /** Whether a fade-out runs or is about to start (the rack keeps running for it). Audio thread. */
    bool isFadingOut() const noexcept;

    /** Audio thread; no allocation. Blocks longer than kMaxBlock run in pieces. Channels 0 and 1
        only. Passes the block unchanged while off and not fading. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void processStereo (juce::dsp::AudioBlock<float>& block) noexcept;
    void processMono (juce::dsp::AudioBlock<float>& block) noexcept;

    std::atomic<bool> analysisOn { false };

    /** The switch state (0 steady, 1 band switch, 2 to 5 filter switch, 6 band fade-out, 7 fade-in). */
    int getSwitchState() const noexcept             { return fst.load(); }

    // Queries for the views: message thread (getBandResponse allocates).
    std::pair<float, float> getBandRange (int band) const noexcept;
    int countActivatedBands() const noexcept;
    int firstFreeBand() const noexcept;
    bool isBandPass (int band) const noexcept;
    bool isCutType (int band) const noexcept;
    void getBandResponse (int band, const std::vector<float>& angularFrequencies, std::vector<float>& magnitudesDb) const;
    float getBandMagnitudeAt (int band, float log10Frequency) const;
    void computeDisplayFrequencies (int count, std::vector<float>& out) const;
    static float logFrequencyStep (int count) noexcept;
    float toAngularFrequency (float hz) const noexcept;

    /** A filter of the band's type designed from the given settings. Any thread; allocates. */
    static std::shared_ptr<RBJFilter> makeBandFilter (const EQBandSettings& s, float sampleRate);
    static std::pair<float, float> bandRangeOf (const EQBandSettings& s) noexcept;

private:
    struct Change;
    struct AtomicBand
    {
        std::atomic<float> frequency { 20.0f }, upper { 20000.0f }, gain { 0.0f }, q { 1.0f };
        std::atomic<int> order { 2 }, type { eqPeak };
        std::atomic<bool> enabled { false }, activated { false };
    };

    /** The structure the audio side will have once every queued change is applied. Worker. */
    struct Shadow
    {
        std::array<EQBandSettings, kNumBands> bands {};
        int solo = -1;
        bool on = false;
        int rebuilds = 0;
    };

    // Worker side
    void runJob();
    void buildChanges();
    bool queueChange (std::unique_ptr<Change> change);
    std::unique_ptr<Change> newChange (int kind) const;
    std::shared_ptr<RBJFilter> makeSoloFilterFor (const EQBandSettings& s, float rate) const;
    void buildAndApplyRebuildNow();

    // Audio side
    void applyChange (Change& c) noexcept;
    void applyContinuous() noexcept;
    void letGo (Change& c, std::shared_ptr<void> p) noexcept;
    void letGoList (Change& c, KQFilterList& list) noexcept;
    void rebuildWorkingList (Change& c) noexcept;
    void replaceSoloFilter (Change& c, int band) noexcept;
    void fadeOutBand (Change& c, int band) noexcept;
    void endSolo (Change& c) noexcept;
    void installSwitch (Change& c, std::shared_ptr<FilterSwitch> s, int state) noexcept;
    void updateSoloFilter (int band) noexcept;
    /** Every filter of the list over two distinct buffers, as run() of each in turn would. */
    void runChained (const KQFilterList& filters, float* const* ch, int n) noexcept;
    void runPiece (float* const* channels, int numChannels, int n) noexcept;
    bool inWorkingList (int band) const noexcept;

    // Settings (any thread)
    std::array<AtomicBand, kNumBands> settings;
    std::atomic<int> soloBand { -1 };
    std::atomic<bool> on { false }, suspended { false }, initialized { false };
    std::atomic<int> rebuildRequests { 0 };
    std::atomic<float> makeupDb { 0.0f };
    std::atomic<float> sampleRate { 0.0f };

    // Audio side
    struct AudioBand
    {
        EQBandSettings design;
        bool activated = false, enabled = false;
    };

    std::array<std::shared_ptr<RBJFilter>, kNumBands> bandFilters;
    std::array<AudioBand, kNumBands> audioBands;
    KQFilterList previousList, workingList, emptyList;
    std::vector<int> workingBands;
    int audioSolo = -1;
    std::shared_ptr<RBJFilter> soloFilter;
    EQBandSettings soloDesign;
    std::shared_ptr<SwitchableFilters> setWrapper;
    std::shared_ptr<RBJFilter> replacedBandFilter;
    std::shared_ptr<FilterSwitch> filterSwitch;
    std::shared_ptr<BandFadeOut> bandFadeOut;
    std::shared_ptr<FiltersFadeIn> filtersFadeIn;
    KQCrossFade crossfade { 0.1f };
    std::atomic<int> fst { 0 };
    bool audioOn = false;
    bool fadingOut = false;
    float makeupFactor = 1.0f;

    Shadow shadow;
    KQFxRing<Change*, 64> changes;
    KQFxWorker& worker;
    KQFxJob job;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQEQV1)
};
