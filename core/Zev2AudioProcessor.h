#pragma once

// The object a host creates for every instance of the instrument: it owns the sound engine and its
// companions, runs one loading thread of its own, serves the host's audio callback and state calls.
//
// Threads: construction, destruction, state and file calls on the message thread (the host may call the
// state calls on another non-audio thread); processBlock on the host's audio thread, which holds the
// callback lock; the loading thread while a sample load runs; renderBlockWithMidi on the message thread,
// where the riff's audio export renders. Processing is suspended by a counter under the callback lock, so
// the load, a voice-count change and an offline render can overlap without one resuming audio under another.
// While no editor is open, a host state above kInlineStateBytes (and any state behind it) is read on the state
// worker instead of the host's thread; processing is suspended until it is in.

#include "core/BackgroundStateReader.h"
#include "core/EffectPresets.h"
#include "core/HeldWhileSilent.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/StateTree.h"
#include "core/WQLocalPluginController.h"
#include "core/ZEVConfigurator.h"
#include "core/ZUNParameterList.h"
#include "core/ZUNPlayers.h"
#include "dsp/FxModule.h"
#include "dsp/RateConverter.h"
#include "engine/KQInstrument.h"
#include "engine/KQLibraryLifetime.h"
#include "engine/KQMidiKeyboardState.h"
#include "engine/ZUNLocalCtrlModule.h"
#include "riffer/RiffExport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KQWarningPresenter;

/** The editor as the processor sees it. The editor lives above the processor: the plug-in registers the
    factory that builds it, and the processor tells an open editor when a load starts. */
class Zev2EditorHooks
{
public:
    /** Shows the loading state until the processor's change message ends it. Message thread. */
    virtual void beginLoadingState() = 0;
    /** The library's databases are about to be given back: nothing may hold one of their regions after
        this returns. Message thread. */
    virtual void libraryReleasing() {}

protected:
    ~Zev2EditorHooks() = default;
};

class Zev2AudioProcessor : public juce::Thread,
                           public KQPluginExtAPI,
                           public juce::ChangeBroadcaster,
                           private KQStateLinks,
                           private KQControllerLinks,
                           private KQFxPresetTarget
{
public:
    Zev2AudioProcessor();
    ~Zev2AudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool hasEditor() const override;
    /** Builds the editor and, when it takes update codes, attaches it to the controller (the editor
        detaches itself as it goes). Message thread. */
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int) const override;
    bool isOutputChannelStereoPair (int) const override;
    bool silenceInProducesSilenceOut() const override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    //==============================================================================
    using KQPluginExtAPI::setParameterFromControl;
    using KQPluginExtAPI::setParameterNotifyingHost;
    void setParameterFromControl (int index, float value, KQAutomationControl* source) override;
    void setParameterNotifyingHost (int index, float value, bool updateModified) override;
    bool setSamplePath (juce::String folder) override;
    void saveStateToFile (juce::File file) override;
    bool loadStateFromFile (juce::File file) override;
    void setProcessingSuspended (bool shouldSuspend) override;
    bool isNonRealtimeRender() override;
    void renderBlockWithMidi (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Applies a ZUN_STATE tree as a state, file or global preset does: waits for a running load, then reads
        it with processing suspended. False (nothing changed) for another root. Message thread. */
    bool applyStateTree (const juce::XmlElement& state) override;
    KQFxPresetTarget* getFxPresetTarget() override { return this; }
    KQMidiKeyboardState* getKeyboardState() const noexcept override { return &keyboardState; }

    //==============================================================================
    /** The host's tempo and metre: the list, the riff clock, the editor and the tempo-synced echo.
        Audio thread; no allocation. */
    void setHostTempo (double bpm, int numerator, int denominator);

    /** Starts loading `dbName` (and the common and layer databases) on the loading thread, unless it is
        loaded already with enough samples in memory. Waits for a running load first. Message thread. */
    void loadInstrument (const std::string& dbName, bool reloadDatabase);
    /** Gives back every database use this instance took. Message thread, not while loading. */
    void releaseDatabases();

    /** Blocks until a host state still being read is in (see setStateInformation), then until the loading
        thread is idle (2 ms polls). Not the loading thread. */
    void waitForLoadingThread() const;
    /** A host state handed over and not yet in effect: it is read on a worker of its own. Any thread. */
    bool isReadingHostState() const noexcept { return stateReader.isBusy(); }

    /** Host states with more text than this are read on a worker: the host's call only copies them. */
    static constexpr size_t kInlineStateBytes = 1024 * 1024;
    /** From the start of a load until its result is in (the loading thread may still be ending). */
    bool isLoading() const { return loadInProgress.load(); }
    /** Retired before the loaded sample regions may go away (a load starting, databases given back): what
        holds a region across calls reads it only inside the lifetime's enter and leave. Any thread. */
    KQLibraryLifetime& getLibraryLifetime() noexcept { return libraryLifetime; }
    std::uint64_t getLibraryGeneration() const noexcept { return libraryLifetime.generation(); }
    bool isProcessingSuspended() const noexcept { return suspendCount.load() > 0; }

    /** Blocks that rendered while a load was changing the databases; never more than 0. Any thread. */
    int getBlocksRenderedDuringLoads() const noexcept { return blocksDuringLoad.load(); }

    /** The result of the last load: "Success", or the running totals of the load codes. Any thread. */
    juce::String getStatusText() const;

    /** Why the last state from the host or a file was refused (a refusal keeps the current state); empty
        after a state that was read. Any thread. */
    juce::String getLastStateError() const;

    /** Live processors in this process. */
    static int getInstanceCount() noexcept;

    /** What the audio thread had to give up, counted since construction: stream blocks the disk had not
        filled in time, and events dropped because a fixed queue or buffer was full (controller queues,
        on-screen keys, instrument input, MIDI out), and note starts that found no voice. Any thread. */
    struct RealtimeCounters
    {
        std::int64_t lateStreamBlocks = 0;
        std::int64_t droppedEvents = 0;
    };
    RealtimeCounters getRealtimeCounters() const noexcept;

    /** The sum over every live processor of this process. Message thread. */
    static RealtimeCounters getProcessRealtimeCounters();

    /** The callback locks of the live processors of this process (up to `max`), for audits that leave out
        the lock JUCE's wrappers take around every block. Returns how many. Message thread. */
    static int getProcessCallbackLocks (const void** out, int max);

    /** exportRiff of the one live processor of this process, for hosts that drive the export from outside
        (zevhost); refused while there is none or more than one. Message thread; blocks while it renders. */
    static RiffExportResult exportRiffOfOnlyInstance (int kind);
    /** The one live processor of this process, or null while there is none or more than one (for hosts
        that drive the editor from a script). Message thread. */
    static Zev2AudioProcessor* getOnlyInstance();

    /** For hosts that play a tab file through the plug-in as a user of the tab page does (zevhost --tab), on
        the one live processor of this process. Step 0 loads `path`, chooses `track` (-1: the one the
        player picks) and switches "T-Sync Toggle" off unless `followHostTempo` (the file's tempi as
        written); step 1 switches "T-Play Toggle" on. A host renders a block between the steps, which takes
        the track and sync choices to the audio thread. Gives the song's length in seconds at the file's tempi,
        or a reason. Message thread. */
    struct TabPlayResult
    {
        double seconds = 0.0;
        juce::String error;
        explicit operator bool() const noexcept { return error.isEmpty(); }
    };
    static TabPlayResult playTabOfOnlyInstance (int step, const juce::String& path, int track, bool followHostTempo);

    /** The longest tail `list` and `rack` can ring with a reverb response of `irSeconds`: release, then
        the echo's repeats down to -60 dB, then the reverb. Message thread. */
    static double tailSecondsFor (const ZUNParameterList& list, KQFxModuleV1& rack, double irSeconds) noexcept;

    /** Builds the editor of a processor. Without one (a processor built outside the plug-in) there is no
        editor. Process-wide; set before the host asks for an editor. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (Zev2AudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    /** Shows the processor's warnings; without one they only go to the log. Process-wide; set with the
        editor factory. */
    static void setWarningPresenter (KQWarningPresenter* presenter) noexcept;

    ZUNParameterList& getParameterList() noexcept { return paramList; }
    KQInstrument& getInstrument() noexcept { return instrument; }
    ZUNLocalCtrlModule& getControlModule() noexcept { return controlModule; }
    ZUNRiffer& getRiffer() noexcept { return players.riffer; }

    /** The riff as a MIDI file (kind 0) or as audio rendered offline (kind 1), in this instance's own export
        folder; an empty path and a reason otherwise. Message thread; blocks while it renders. */
    RiffExportResult exportRiff (int kind);
    /** A MIDI file becomes the riff, with its tempo and metre unless "R-Sync Toggle" is on; false with a
        reason and the riff untouched for a file that cannot be read. Message thread. */
    bool loadRiffFromMidiFile (const juce::File& file, juce::String& error);
    /** The riff's MIDI of the last block, at host samples. Any thread while no block runs. */
    const juce::MidiBuffer& getLastRiffMidi() const noexcept { return riffMidi; }
    KQTabPlayer& getTabPlayer() noexcept { return players.tabPlayer; }
    KQFxModuleV1& getRack() noexcept { return effectRack; }
    WQLocalPluginController& getController() noexcept { return controller; }
    KQSampleDatabase* getDatabase() const noexcept { return sampleDatabase; }
    /** The databases this instance holds a use of, in load order. Message thread. */
    std::vector<juce::String> getAcquiredDatabases() const;

private:
    void run() override;
    void startLoading();
    void loadTuneFiles();
    void transportFollow (bool playing, double ppq, std::int64_t samplePos, int numSamples);
    void mergeInput (const juce::MidiBuffer& midi, int source) noexcept;
    void copyMidiOut (juce::MidiBuffer& midi, int numSamples, int roomAtEntry) noexcept;
    void showWarning (const juce::String& message);
    void noteStateRefused (const juce::String& source, const juce::String& why);
    void waitWhileSuspendedOffline() const noexcept;
    void waitForLoadingThreadOnly() const;
    void applyHostState (const void* data, size_t size);
    bool applyStateTreeNow (const juce::XmlElement& state);

    // KQStateLinks
    std::unique_ptr<juce::XmlElement> writeRiffXml() override;
    juce::String getRiffFilePath() override;
    juce::String getRiffName() override;
    juce::String getRiffExtension() override;
    void loadRiff (const juce::XmlElement* riff, const juce::String& defaultExtension) override;
    void cancelRiffPlayRequest() override;
    void setRiffMetronome (int sound, int velocity) override;
    bool loadTabFile (const juce::String& path) override;
    std::vector<int> getVelocityLayers() override;
    void setVelocityLayer (int position, int value) override;
    juce::String getDatabaseName() override;
    void resetHandPositionAndPlayMode() override;
    void loadInstrument (const juce::String& databaseName, bool reloadDatabase) override;
    void applyRiffSettings() override;
    KQFxPresetTarget* getEffectRack() override { return this; }

    // KQControllerLinks
    void processEvent (KQInstrumentEvent& scratch, const UiMidiMessage& message) noexcept override;
    void dispatchEvent (KQInstrumentEvent& event) noexcept override;
    void handleTransportCommand (const KQInstrumentEvent& event) noexcept override;
    void syncKeyboardMode() override;
    const KQSampleRegion* getLastStartedRegion() override;
    void messageThreadTick() override;
    void refreshTailLength();

    // KQFxPresetTarget
    void beginEqualiserBatch() override;
    void endEqualiserBatch() override;
    void beginReverbBatch() override;
    void endReverbBatch() override;
    juce::String getReverbIrPath() override;
    void setReverbIrPath (const juce::String& path) override;

    //==============================================================================
    mutable KQMidiKeyboardState keyboardState;
    juce::String statusText;
    juce::String lastStateError;   // under statusLock
    int bufSize = 0;
    KQSampleDatabase* sampleDatabase = nullptr;
    KQInstrument instrument;
    WQLocalPluginController controller;
    ZUNParameterList paramList;
    ZEVConfigurator configurator;
    ZUNLocalCtrlModule controlModule;
    ZUNPlayers players;
    KQFxModuleV1 effectRack;
    std::unique_ptr<KQRateConverter> rateConverter;
    std::unique_ptr<RiffExporter> riffExporter;   // message thread
    double riffTickPosition = 0.0;
    juce::MidiBuffer riffMidi;
    bool bypassedLastBlock = false;   // audio thread
    HeldWhileSilent heldWhileSilent;  // audio thread

    std::atomic<int> suspendCount { 0 };
    std::atomic<bool> offlineRendering { false };
    std::atomic<bool> loadInProgress { false };
    KQLibraryLifetime libraryLifetime;
    std::atomic<bool> loadShowsCursor { false };   // set where the load starts, read by the loading thread
    std::atomic<int> blocksDuringLoad { 0 };
    juce::CriticalSection renderGate;   // an offline render and the start of a load exclude each other
    mutable juce::CriticalSection statusLock;
    std::vector<juce::String> acquiredDatabases;   // message thread, or the loading thread while it runs
    // The main database and extra layers of the last load that played, kept when a later one fails.
    juce::String databaseInUse;                    // like acquiredDatabases
    int layersInUse = 0;
    juce::String reverbIrPath;
    juce::MidiBuffer keyboardScratch;   // host MIDI with the on-screen keyboard's notes, in reserved storage
    std::atomic<double> tailSeconds { 0.0 };
    // The constructor and the controller's timer refresh the tail: in a VST3 on Linux the timer runs on the
    // wrapper's own message thread while the host may still be constructing the processor.
    std::mutex tailLock;
    int tailIrRow = -1;                 // under tailLock: the reverb row whose length tailIrSeconds holds
    double tailIrSeconds = 0.0;
    std::atomic<std::int64_t> droppedInput { 0 }, droppedMidiOut { 0 };

    std::mutex editorGate;   // an editor being built and a state handed to the worker exclude each other
    // Last: it reads states into everything above, and stops first.
    BackgroundStateReader stateReader {
        [this] (const juce::MemoryBlock& state) { applyHostState (state.getData(), state.getSize()); },
        [this] { setProcessingSuspended (true); },
        [this] { setProcessingSuspended (false); }
    };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zev2AudioProcessor)
};
