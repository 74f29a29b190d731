#pragma once

// The sound engine's top object: it receives every note instruction as a KQInstrumentEvent, lets the
// control module turn raw input into events, runs the control tasks, owns the audio module with all voices
// and renders in slices of at most 512 samples at the engine rate, mixing the voices into layer buffers that
// the configurator combines, equalises and sends through the effect rack.
//
// Threads: rendering, events and tasks belong to the thread that renders (the host's audio thread or an
// offline render). The settings setters below are plain stores safe from any thread unless their comment
// says otherwise. Voices are rebuilt only while the renderer is stopped (setVoiceCount suspends the host
// around it) and never while the disk thread walks them.

#include "core/base/InstrumentEvent.h"
#include "engine/KQConfigurator.h"
#include "dsp/RateConverter.h"
#include "engine/KQAudioModule.h"
#include "engine/KQClock.h"
#include "engine/KQControlModuleBase.h"
#include "engine/KQDiskThread.h"
#include "core/base/UiMidiMessage.h"
#include "engine/KQVoice.h"
#include "engine/SampleDatabase.h"
#include "platform/SpinLock.h"

class KQPluginExtAPI;

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <span>
#include <thread>

class KQVoiceParameterUpdater;

/** Level meter of one output channel: a fast-attack follower with a slowly decaying peak. */
class KQOutputFollower
{
public:
    /** Coefficients for the rate: attack 10 ms, release 300 ms, peak decay 800 ms (as 1 - e^(-2.2/(t r))). */
    void setSampleRate (float rate) noexcept;
    /** One sample's magnitude. Audio thread; no allocation. */
    void process (float magnitude) noexcept;
    /** process() of the magnitudes of a run of samples of two channels, one follower each. Audio thread. */
    static void processPair (KQOutputFollower& left, KQOutputFollower& right, const float* l, const float* r,
                             int n) noexcept;
    void reset() noexcept
    {
        level = peak = 0.0f;
        falling = false;
        shownPeak.store (0.0f, std::memory_order_relaxed);
    }

    /** Makes the current peak the one the meters read. Audio thread, once a slice; no allocation. */
    void publish() noexcept { shownPeak.store (peak, std::memory_order_relaxed); }

    float getLevel() const noexcept { return level; }
    float getPeak() const noexcept { return peak; }
    /** The peak of the last published slice. Any thread; no lock. */
    float getShownPeak() const noexcept { return shownPeak.load (std::memory_order_relaxed); }

private:
    float attack = 0.0f, release = 0.0f, decay = 0.0f;
    float level = 0.0f, peak = 0.0f;
    bool falling = false;
    std::atomic<float> shownPeak { 0.0f };
};

class KQInstrument : public KQRenderEngine,
                     public KQSampleLoadClient,
                     public KQVoiceHost,
                     public KQDiskThread::Client
{
public:
    static constexpr int kMaxSliceSamples = KQLayerBuffer::kMaxSamples;
    // Shorter runs go frame by frame: a run has a set-up cost per voice.
    static constexpr int kMinVoiceRun = 8;
    static constexpr int kMaxExtraLayers = 10;
    static constexpr int kMaxLayers = kMaxExtraLayers + 1;
    static constexpr int kMinVoices = 2;
    static constexpr int kMaxVoices = KQAudioModule::kMaxVoices;
    static constexpr int kDefaultVoiceCount = 64;
    static constexpr int kPendingInputCapacity = 1000;
    static constexpr int kTaskCapacity = 512;
    static constexpr int kMaxVelocityThresholds = 16;
    static constexpr int kMidiOutCapacityBytes = 8192;

    /** Builds the audio module with its voices (64 at first). `database` may be null (no notes sound);
        `host` may be null (nothing to suspend, never off-line); `stringChannelMap` points to 4 MIDI
        channels, one per string, and may be null. Message thread; allocates; takes gPluginGlobalLock while
        it fills the velocity table. */
    KQInstrument (int streamChannels, int streamBlockFrames, KQSampleDatabase* database,
                  KQPluginExtAPI* host, const int* stringChannelMap);

    /** Stops and frees the voices and the owned tasks. Message thread, after the renderer stopped and the
        instrument left the disk thread. */
    ~KQInstrument() override;

    //==============================================================================
    // Events (rendering thread; none allocates)

    /** Resets `out`, lets the control module translate `message` into it, makes its MIDI-out copy and hands
        it to the audio module. Returns `out`. */
    KQInstrumentEvent& processEvent (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept;

    /** Plays an event built without input: unless its `ready` flag is set the control module prepares it
        first; then the MIDI-out copy and the audio module. */
    void dispatchEvent (KQInstrumentEvent& event) noexcept;
    void sendEvent (KQInstrumentEvent& event) noexcept { dispatchEvent (event); }

    /** Appends the event's MIDI-out copy (if it makes one) at the current engine sample since the last
        clearMidiOut. Returns whether it did; false also when the buffer's reserved room is used up. */
    bool addMidiOutEvent (const KQInstrumentEvent& event) noexcept;

    /** The MIDI-out messages since the last clear, positioned in engine samples. Rendering thread. */
    juce::MidiBuffer& getMidiOut() noexcept { return midiOut; }
    /** Empties the MIDI-out buffer (keeping its storage) and restarts its sample positions at 0.
        Rendering thread, at the start of a block. */
    void clearMidiOut() noexcept;

    //==============================================================================
    // Input messages of the current block (rendering thread unless said otherwise)

    /** Queues a message for the sample its position names; false (dropped) when 1000 are queued. */
    bool addPendingInput (const UiMidiMessage& message) noexcept;
    void clearPendingInput() noexcept { pendingCount = 0; }
    /** Adds d to every queued position. */
    void shiftPendingInput (int delta) noexcept;
    /** The factor scalePendingInput applies (engine rate / host rate). Any thread before rendering. */
    void setEventTimeScale (float factor) noexcept { eventTimeScale = factor; }
    /** Multiplies every queued position by the factor, truncating. */
    void scalePendingInput() noexcept;
    int getNumPendingInput() const noexcept { return pendingCount; }
    const UiMidiMessage& getPendingInput (int index) const noexcept { return pendingInput[(size_t) index]; }

    //==============================================================================
    // Rendering (KQRenderEngine)

    /** Renders in slices of at most 512 samples into 1 or 2 channels, overwriting them (any other count
        renders nothing). Queued input moves back by each slice; input left in the past is dropped at the end.
        Rendering thread; no allocation, no lock but the task list's spin lock. */
    void renderBlock (float* const* channels, int numChannels, int numSamples) override;

    /** One slice of at most 512 samples. Rendering thread. */
    void renderSlice (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The engine rate: output meters, process-wide millisecond timers. Message thread while not rendering. */
    void setSampleRate (float rate) override;
    void setRateRatio (float ratio) override { setEventTimeScale (ratio); }
    void scaleEventOffsets() override { scalePendingInput(); }
    void advanceSampleClock (int numEngineSamples) override;

    //==============================================================================
    // Control tasks

    /** Starts the task (KQClock::start with these values) and appends it; the instrument ticks it once per
        rendered sample until it finishes or is removed. A task already listed is only restarted. False, and
        the task not started, when 512 tasks run; the caller then keeps it. Any thread, the rendering thread
        included (also from inside a task); never allocates. Other threads take the task list's spin lock; the
        rendering thread never waits for it: while another thread holds it, the change is queued and made at the
        next rendered sample, in order. */
    bool addTask (KQClock* task, double periodMs, double beatsPerMs, const double* increment, double startTime,
                  bool immediate, bool owned);

    /** Stops and unlinks a listed task, deleting it when the list owns it; nothing for a task not listed.
        Any thread; on the rendering thread, queued like addTask while another thread holds the list. */
    void removeTask (KQClock* task);

    bool hasTask (const KQClock* task) const noexcept;
    int getNumTasks() const noexcept;

    /** Stops every task (deleting the owned ones), then releases every voice through a release-all event
        that the control module prepares. Rendering thread; the tasks' part is queued like addTask while
        another thread holds the list. */
    void reset() noexcept;

    //==============================================================================
    // Voices

    /** Clamps to 2..256, then rebuilds the voices with the host suspended and the disk thread
        paused. Message thread. Called on the rendering thread itself (a controller assigned to the
        parameter) it only records the count: applyDeferredVoiceCount applies it later. Allocates. */
    void setVoiceCount (int count);
    int getVoiceCount() const noexcept { return voiceCount.load (std::memory_order_relaxed); }

    /** Applies a count that setVoiceCount had to defer; true when it did. Message thread. */
    bool applyDeferredVoiceCount();

    /** Rebuilds the voices for the current count and streaming flag. Only while nothing renders and the
        instrument is not being refilled (the disk thread is kept out for the duration). Allocates. */
    void rebuildVoices();

    /** Ends every voice at once. Rendering thread, or while nothing renders: off the rendering thread it holds
        the rebuild lock, so a voice-count change on another thread cannot free the voices it walks. */
    void stopAllVoices() noexcept;

    /** The configurator's updateVoice for every active voice. Rendering thread. */
    void updateActiveVoices (int kind, float value, int note, int mode, float extra) noexcept;

    /** The audio module's round-robin counter and every cycle group of the database back to the start.
        Any thread. */
    void resetCycleCounters() noexcept;

    /** The disk thread's refill pass over this instrument's voices (skipped while they are rebuilt).
        Disk thread only. */
    void refillStreamingVoices() noexcept override { audioModule.refillStreamingVoices(); }

    /** Releases the disk thread's semaphore once. Any thread. */
    void wakeDiskThread() noexcept;

    /** In wait-for-disk mode the voices' grants and closes wake nobody; the thread is woken at the end of a
        block once more than this many are waiting (or when a voice waits for its block). */
    static constexpr int kDiskWorkPerWake = 16;

    /** Streaming voices wait for late blocks while this holds, or while the host renders off-line
        (checked at the start of every block). The product sets it for its own offline renders. Any thread. */
    void setWaitForDisk (bool shouldWait) noexcept;
    bool shouldWaitForDisk() const noexcept { return waitForDisk.load (std::memory_order_relaxed); }

    /** Build streaming (true) or memory voices at the next rebuild. While nothing renders. */
    void setStreaming (bool shouldStream) noexcept { streaming = shouldStream; }
    bool isStreaming() const override { return streaming; }

    KQAudioModule& getAudioModule() noexcept { return audioModule; }
    const KQAudioModule& getAudioModule() const noexcept { return audioModule; }
    int getActiveVoiceCount() const noexcept { return activeVoiceCount.load (std::memory_order_relaxed); }

    //==============================================================================
    // What voices read (rendering thread; lock-free)

    float getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int getStreamChannels() const noexcept { return streamChannels; }
    int getStreamBlockFrames() const noexcept { return streamBlockFrames; }
    /** Megabytes (2^20 bytes) of all streaming voice buffers. Any thread. */
    float getStreamMemoryMB() const noexcept { return streamMemoryMB.load (std::memory_order_relaxed); }
    /** Stream blocks that voices reached before the disk thread had filled them. Any thread. */
    std::int64_t getLateStreamBlocks() const noexcept { return lateStreamBlocks.load (std::memory_order_relaxed); }

    /** The gain of a velocity 0..127 (clamped): entry 0 is 0. */
    float getVelocityGain (int velocity) const noexcept;
    /** Entry i = (1 - s) + s x i / 127 for i = 1..127. Any thread. */
    void setVelocitySensitivity (float sensitivity) noexcept;

    float getPitchBendRatio() const noexcept { return pitchBendRatio.load (std::memory_order_relaxed); }
    void setPitchBendRatio (float ratio) noexcept { pitchBendRatio.store (ratio, std::memory_order_relaxed); }
    /** Two further pitch ratios of every voice; 1 in this product. */
    float getGain2() const noexcept { return gain2.load (std::memory_order_relaxed); }
    float getGain3() const noexcept { return gain3.load (std::memory_order_relaxed); }
    int getA4Reference() const noexcept { return a4Reference.load (std::memory_order_relaxed); }
    void setA4Reference (int hertz) noexcept { a4Reference.store (hertz, std::memory_order_relaxed); }

    //==============================================================================
    // Note choice

    /** The sample database name; the layer databases are this name + "Com" + the layer number.
        Message or loader thread, while nothing renders; allocates. */
    void setName (const juce::String& newName);
    const juce::String& getName() const noexcept { return databaseNames[0]; }
    /** The database of a layer (0 the main one). */
    const juce::String& getDatabaseName (int layer) const noexcept;

    /** The installed sample library's version (setting "SampleVersion"). Any thread. */
    void setSampleVersion (int version) noexcept { sampleVersion.store (version, std::memory_order_relaxed); }
    int getSampleVersion() const noexcept { return sampleVersion.load (std::memory_order_relaxed); }

    /** Extra sample layers, clamped to 0..10. While nothing renders. */
    void setExtraLayers (int count) noexcept;
    int getExtraLayers() const noexcept { return extraLayers; }

    /** Every note starts two mono voices on the configurator's selected layer. While nothing renders. */
    void setDualMono (bool on) noexcept { dualMono = on; }
    bool isDualMono() const noexcept { return dualMono; }

    /** Velocity layer split points for the region choice (at most 16, the rest ignored). Message thread. */
    void setVelocityThresholds (std::span<const int> thresholds) noexcept;
    /** The split points in force. Rendering thread. */
    std::span<const int> getVelocityThresholds() const noexcept;

    void setCycleMode (int mode) noexcept { cycleMode.store (mode, std::memory_order_relaxed); }
    int getCycleMode() const noexcept { return cycleMode.load (std::memory_order_relaxed); }

    /** The region of the last layer-0 note of a sustain articulation (56 to 59, 27 to 30). Any thread. */
    const KQSampleRegion* getLastSustainRegion() const noexcept { return lastSustainRegion.load(); }
    void setLastSustainRegion (const KQSampleRegion* region) noexcept { lastSustainRegion.store (region); }

    //==============================================================================
    // Collaborators (set while nothing renders)

    void setControlModule (KQControlModuleBase* module) noexcept;
    KQControlModuleBase& getControlModule() noexcept { return *controlModule; }

    /** Null restores the neutral configurator. */
    void setConfigurator (KQConfigurator* newConfigurator) noexcept;
    KQConfigurator& getConfigurator() noexcept { return *configurator; }

    void setEffectRack (KQFxModuleV1* rack) noexcept { effectRack = rack; }
    KQFxModuleV1* getEffectRack() const noexcept { return effectRack; }

    /** The updater whose pending changes apply at the start of every slice; may be null. */
    void setVoiceParameterUpdater (KQVoiceParameterUpdater* updater) noexcept { voiceUpdater = updater; }
    KQVoiceParameterUpdater* getVoiceParameterUpdater() const noexcept { return voiceUpdater; }

    KQSampleDatabase* getSampleDatabase() const noexcept { return database; }
    /** The plug-in the instrument was built for, or null. */
    KQPluginExtAPI* getHost() const noexcept { return host; }

    /** MIDI out on the channel of the note's string (else channel 1). Any thread. */
    void setPerStringChannels (bool on) noexcept { perStringChannels.store (on, std::memory_order_relaxed); }
    bool usesPerStringChannels() const noexcept { return perStringChannels.load (std::memory_order_relaxed); }

    /** The 4 channels (0 to 15, by string) per-string MIDI out uses; null for none. The map must outlive the
        instrument's rendering. Message thread, before audio runs. */
    void setStringChannelMap (const int* map) noexcept { stringChannelMap.store (map, std::memory_order_release); }

    //==============================================================================
    /** The configurator's answer for a database just read. Loader thread. */
    bool onDatabaseLoaded (const juce::String& databaseName) override;

    const KQOutputFollower& getOutputFollower (int channel) const noexcept { return outputMeter[channel == 0 ? 0 : 1]; }
    /** The output peak of channel 0 (left) or 1 (right) as the meters show it. Any thread; no lock.
        The meters follow the output only while something reads them: after kMeterIdleSeconds without a read
        the render leaves them out (they cost as much as a voice), and the next read starts them again from
        silence, so a peak shows one slice after the first read. */
    float getOutputPeak (int channel) const noexcept
    {
        outputPeakReads.fetch_add (1, std::memory_order_relaxed);
        return getOutputFollower (channel).getShownPeak();
    }
    static constexpr float kMeterIdleSeconds = 1.0f;
    /** Whether the last slice ran the output meters. Rendering thread. */
    bool outputMetersRunning() const noexcept { return metersRunning; }
    /** Layer buffers of the last slice. */
    const KQLayerBuffer& getLayerBuffer (int layer) const noexcept { return layerBuffers[(size_t) layer]; }
    /** The sample of the current slice being rendered (MIDI-out positions, control tasks). */
    int getSampleInSlice() const noexcept { return sampleInSlice; }

private:
    /** Wakes the disk thread when more than `atLeast` grants and closes wait unannounced. Audio thread. */
    void announceUnannouncedDiskWork (int atLeast) noexcept;

    class TaskListLock
    {
    public:
        void enter() noexcept;
        /** Enters only when that needs no wait. */
        bool tryEnter() noexcept;
        void exit() noexcept;
        bool isHeldByCurrentThread() const noexcept;

    private:
        KQSpinLock lock;
        std::atomic<std::thread::id> owner {};
        int depth = 0;
    };

    struct ScopedTaskLock
    {
        explicit ScopedTaskLock (const TaskListLock& l) noexcept : lock (const_cast<TaskListLock&> (l)) { lock.enter(); }
        ~ScopedTaskLock() { lock.exit(); }
        TaskListLock& lock;
    };

    /** What the voices wake: always the database's current streaming thread, which the database may be
        given after this instrument was built. */
    class DiskThreadForwarder final : public KQDiskStreamControl
    {
    public:
        explicit DiskThreadForwarder (KQSampleDatabase& db) noexcept : database (db) {}
        void setPaused (int paused) noexcept override { database.getDiskThread().setPaused (paused); }
        int isPaused() const noexcept override { return database.getDiskThread().isPaused(); }
        void wake() noexcept override { database.getDiskThread().wake(); }
        void wakeAndWait (int timeoutMs) noexcept override { database.getDiskThread().wakeAndWait (timeoutMs); }
        void reportStarvedStream() noexcept override { database.getDiskThread().reportStarvedStream(); }
        void stop() noexcept override {}

    private:
        KQSampleDatabase& database;
    };

    void tickTasks() noexcept;
    void compactTasks() noexcept;
    bool onRenderingThread() const noexcept;
    bool addTaskLocked (KQClock* task, double periodMs, double beatsPerMs, const double* increment,
                        double startTime, bool immediate, bool owned) noexcept;
    void removeTaskLocked (KQClock* task) noexcept;
    void removeAllTasksLocked() noexcept;
    /** Makes the queued changes when the list is free now; false while another thread holds it. */
    bool applyPendingTaskChanges() noexcept;
    void unlinkTaskAt (int index) noexcept;
    void processInputAt (int sample) noexcept;
    void dropPastInput() noexcept;
    void rebuildVoicesLocked();

    KQSampleDatabase* const database;
    KQPluginExtAPI* const host;
    std::atomic<const int*> stringChannelMap;

    std::atomic<bool> productWaitsForDisk { false };
    bool streaming = true;
    std::atomic<int> voiceCount { kDefaultVoiceCount };
    std::atomic<int> deferredVoiceCount { 0 };
    std::atomic<std::thread::id> renderingThread {};
    std::atomic<int> activeVoiceCount { 0 };
    std::atomic<const KQSampleRegion*> lastSustainRegion { nullptr };
    bool dualMono = false;
    int extraLayers = 0;
    std::array<juce::String, kMaxLayers> databaseNames;

    std::array<std::array<int, kMaxVelocityThresholds>, 2> velocityThresholds {};
    std::array<int, 2> velocityThresholdCounts {};
    std::atomic<int> currentThresholds { 0 };

    std::atomic<int> cycleMode { 0 };
    std::atomic<int> sampleVersion { 0 };
    std::atomic<bool> perStringChannels { false };

    std::array<UiMidiMessage, kPendingInputCapacity> pendingInput {};
    int pendingCount = 0;
    float eventTimeScale = 1.0f;

    KQControlModuleBase defaultControlModule;
    KQControlModuleBase* controlModule = &defaultControlModule;
    KQNeutralConfigurator neutralConfigurator;
    KQConfigurator* configurator = &neutralConfigurator;
    KQFxModuleV1* effectRack = nullptr;
    KQVoiceParameterUpdater* voiceUpdater = nullptr;

    std::array<KQOutputFollower, 2> outputMeter;
    mutable std::atomic<std::uint32_t> outputPeakReads { 0 };
    std::uint32_t outputPeakReadsSeen = 0;
    /** Samples rendered since the meters were last read; starts idle. */
    std::int64_t samplesSinceMeterRead = std::numeric_limits<std::int64_t>::max() / 2;
    bool metersRunning = false;
    /** Runs the output meters over the slice while they are read. Rendering thread. */
    void followOutput (const float* left, const float* right, int n) noexcept;
    std::array<KQLayerBuffer, kMaxLayers> layerBuffers;

    // Per layer the direct and the auxiliary pair, a run of frames each: where the voices add a run of
    // frames in which nothing else acts, before the per-frame layer mix.
    struct RunBuses
    {
        alignas (32) float frames[kMaxLayers][2][2][kMaxSliceSamples];
    };
    std::unique_ptr<RunBuses> runBuses = std::make_unique<RunBuses>();
    /** Renders frames w .. w + count - 1 of the voices by runs into the layer buffers; false when a voice
        must go frame by frame. */
    bool renderVoiceRun (int w, int count, int layers, bool mono) noexcept;
    /** How many of the next `limit` samples no listed task fires at. With the task lock held. */
    int countQuietTaskTicks (int limit) noexcept;
    /** Ticks every listed task `count` times where countQuietTaskTicks said none fires; the lock held since. */
    void skipQuietTaskTicks (int count) noexcept;
    /** One frame of one layer's direct and auxiliary pairs through the configurator's layer mutes into the
        layer buffer; `onlyLayer` without extra layers. */
    void mixLayerFrame (int at, int layer, bool onlyLayer, float directLeft, float directRight, float auxLeft,
                        float auxRight) noexcept;

    std::array<KQClock*, kTaskCapacity> tasks {};
    int taskCount = 0;
    int taskTombstones = 0;
    TaskListLock taskLock;
    bool tickingTasks = false;

    /** A change the rendering thread could not make because another thread held the list. */
    struct PendingTaskChange
    {
        enum class Kind { add, remove, removeAll };
        Kind kind = Kind::add;
        KQClock* task = nullptr;
        double periodMs = 0.0, beatsPerMs = 0.0;
        const double* increment = nullptr;
        double startTime = 0.0;
        bool immediate = false, owned = false;
    };
    static constexpr int kPendingTaskChanges = 64;
    std::array<PendingTaskChange, kPendingTaskChanges> pendingTaskChanges {};
    int pendingTaskChangeCount = 0; // touched by the rendering thread only

    juce::MidiBuffer midiOut;
    int sampleInSlice = 0;
    int sliceStartInBlock = 0;

    juce::CriticalSection rebuildLock;
    std::unique_ptr<DiskThreadForwarder> diskForwarder;

    // Last: built from the fields above.
    KQAudioModule audioModule;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQInstrument)
};
