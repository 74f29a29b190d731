#include "core/Zev2AudioProcessor.h"

#include "core/base/EditorUpdateCodes.h"
#include "core/base/KQWarningPresenter.h"
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/MusicHelpers.h"
#include "core/base/Settings.h"
#include "engine/KQDiskThread.h"
#include "engine/KQMidiKeyboardState.h"
#include "engine/SampleRegion.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "platform/XmlFiles.h"
#include "presets/KQPresetManager.h"
#include "presets/PresetPaths.h"
#include "riffer/RiffDocument.h"
#include "riffer/RiffMidiImport.h"
#include "tables/SharedVocabulary.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

namespace
{
std::atomic<int> liveInstances { 0 };

// Every live processor, for the process-wide counters. Message thread.
juce::CriticalSection liveProcessorsLock;
juce::Array<Zev2AudioProcessor*> liveProcessors;

// MIDI buffers: a MidiBuffer event is its bytes after a position and a size.
constexpr int kMidiEventHeaderBytes = (int) (sizeof (std::int32_t) + sizeof (std::uint16_t));
constexpr int kScratchMidiBytes = 4096;
constexpr int kHostMidiReserveBytes = 2048;

/** Selects the interface language from the settings, then gives the stream block size. */
int readStartupSettings()
{
    selectLanguageFromSettings();
    return readBufSizeSetting();
}

juce::String appName()
{
    return juce::String (getAppInfo().getProductCode());
}

juce::String readText (const char* section, const char* key)
{
    return readConfigValue (section, appName(), key).toString();
}

int readInt (const char* section, const char* key)
{
    const auto text = readText (section, key);
    return text.contains ("NotFound") ? 0 : text.getIntValue();
}

juce::String loadingThreadName()
{
    return appName() + " Loading Thread " + juce::String (liveInstances.load() + 1);
}

/** The database file of `name` in the library folder; refuses names that are no plain file name. */
juce::File databaseFile (const juce::String& folder, const juce::String& name)
{
    if (! zev::state::isUsableDatabaseName (name) || ! juce::File::isAbsolutePath (folder))
        return {};
    return zev::platform::childOf (juce::File (folder), { name + "_DBConfig.cf" });
}

bool isNoteOn (const juce::MidiMessageMetadata& m) noexcept
{
    return m.numBytes == 3 && (m.data[0] & 0xF0) == 0x90 && m.data[2] > 0;
}

/** Hands `keep` the messages of `midi`, in order, that fit in `room` (each costs `cost` of it). What does not
    fit is dropped, note-ons first: room stays for every later message that is no note-on, so a burst of notes
    never costs a note off, controller or pedal of the block, and no note hangs. Returns the dropped count.
    Audio thread; no allocation. */
template <typename Cost, typename Keep>
int keepWithinRoom (const juce::MidiBuffer& midi, int room, Cost cost, Keep keep) noexcept
{
    int reserved = 0;
    for (const auto m : midi)
        if (! isNoteOn (m))
            reserved += cost (m);

    int used = 0, dropped = 0;
    for (const auto m : midi)
    {
        const int c = cost (m);
        const bool noteOn = isNoteOn (m);
        if (! noteOn)
            reserved -= c;
        if (used + c + (noteOn ? reserved : 0) > room)
        {
            ++dropped;
            continue;
        }
        used += c;
        keep (m);
    }
    return dropped;
}

UiMidiMessage inputFrom (const juce::MidiMessage& m, int position, int source) noexcept
{
    const auto* raw = m.getRawData();
    UiMidiMessage u;
    u.byteCount = m.getRawDataSize();
    u.status = (std::uint8_t) (raw[0] & 0xF0);
    u.channel = (std::uint8_t) (raw[0] & 0x0F);
    u.data1 = raw[1];
    u.data2 = u.byteCount == 3 ? raw[2] : (std::uint8_t) 0;
    u.samplePosition = position;
    u.merged = 1;
    u.followUp = 0;
    u.reserved1 = -1;
    u.reserved2 = -1;
    u.source = (std::uint8_t) source;
    return u;
}
} // namespace

//==============================================================================
Zev2AudioProcessor::Zev2AudioProcessor()
    : juce::Thread (loadingThreadName()),
      bufSize (readStartupSettings()),
      sampleDatabase (getSampleDatabase()),
      instrument (getAppInfo().getSampleChannelCount(), bufSize, sampleDatabase, this, nullptr),
      controller (this),
      paramList (this, &instrument, &controller),
      configurator (instrument, paramList),
      controlModule (instrument, paramList),
      players (instrument, paramList, controlModule)
{
    // The database's streaming thread runs from the first instance on; loads pause it.
    if (sampleDatabase != nullptr)
        KQDiskThread::forDatabase (*sampleDatabase);

    configurator.setPanGains (&paramList.panLeft, &paramList.panRight);
    configurator.setSlideRamp (&paramList.slideRamp);
    instrument.setConfigurator (&configurator);
    instrument.setEffectRack (&effectRack);
    paramList.effectRack = &effectRack;
    paramList.stateLinks = this;
    effectRack.bindParameters();
    controller.attach (&paramList, this);

    const int defaultLayers[] = { 95, 63, 31 };
    if (instrument.getVelocityThresholds().empty())
        instrument.setVelocityThresholds (defaultLayers);

    // The riff's events and the keyboard's notes may land anywhere in a host block; room for a dense block
    // keeps the audio thread from growing these.
    riffMidi.ensureSize ((size_t) kScratchMidiBytes);
    keyboardScratch.ensureSize ((size_t) kScratchMidiBytes);

    if (zev::platform::diagnosticsEnabled())
    {
        std::printf ("processor const\n");
        std::fflush (stdout);
    }

    fillCentsRatioTable();
    purgeAtStart.store (readText ("info", "PurgeAtStart") == "1");

    paramList.applyAllAndCreateHostParameters (*this);

    bool presetLoaded = false;
    if (auto* presets = paramList.getGlobalPresetManager())
    {
        const auto folder = getAppInfo().getPresetFolder();
        if (folder.isNotEmpty())
            presetLoaded = presets->loadPreset (zev::platform::childOf (juce::File (folder),
                                                                        { "Default." + presets->getFileExtension() })
                                                    .getFullPathName());
    }
    if (! presetLoaded)
        loadInstrument (getAppInfo().getDefaultDatabaseName(), false);

    if (! players.tabPlayer.hasSong() && paramList.tabPath.isNotEmpty())
        players.tabPlayer.loadTabFile (paramList.tabPath);

    instrument.setSampleVersion (readInt ("inst", "SampleVersion"));

    if (sampleDatabase != nullptr)
        KQDiskThread::forDatabase (*sampleDatabase).addInstrument (&instrument);

    refreshTailLength();

    liveInstances.fetch_add (1);
    {
        const juce::ScopedLock sl (liveProcessorsLock);
        liveProcessors.add (this);
    }

    if (wrapperType == wrapperType_Standalone)
        prepareToPlay (44100.0, 512);
}

Zev2AudioProcessor::~Zev2AudioProcessor()
{
    if (zev::platform::diagnosticsEnabled())
    {
        std::printf ("processor dest\n");
        std::fflush (stdout);
    }

    {
        const juce::ScopedLock sl (liveProcessorsLock);
        liveProcessors.removeFirstMatchingValue (this);
    }

    // A host state still queued is dropped; one being read is finished first.
    stateReader.stop();

    // The controller's timer reads the parameter list: it stops, and lets go of the list, before anything goes.
    controller.stopTimer();
    controller.attach (nullptr, nullptr);

    // The load checks this between samples; a load that is still busy after a few seconds says so.
    signalThreadShouldExit();
    if (! waitForThreadToExit (5000))
    {
        juce::Logger::writeToLog ("Quorl Zev: the sample load is slow to stop");
        waitForLoadingThread();
    }

    if (sampleDatabase != nullptr)
        if (auto* disk = KQDiskThread::of (sampleDatabase->getDiskThread()))
            disk->removeInstrument (&instrument);

    instrument.stopAllVoices();
    releaseDatabases();
    liveInstances.fetch_sub (1);

    instrument.setEffectRack (nullptr);
    paramList.effectRack = nullptr;
    instrument.setConfigurator (nullptr);
}

int Zev2AudioProcessor::getInstanceCount() noexcept
{
    return liveInstances.load();
}

//==============================================================================
const juce::String Zev2AudioProcessor::getName() const { return "Quorl Zev"; }
void Zev2AudioProcessor::releaseResources() {}
double Zev2AudioProcessor::getTailLengthSeconds() const { return tailSeconds.load (std::memory_order_relaxed); }
bool Zev2AudioProcessor::acceptsMidi() const { return true; }
bool Zev2AudioProcessor::producesMidi() const { return true; }
namespace
{
std::atomic<Zev2AudioProcessor::EditorFactory> editorFactory { nullptr };
}

void Zev2AudioProcessor::setEditorFactory (EditorFactory factory) noexcept { editorFactory.store (factory); }

namespace
{
std::atomic<KQWarningPresenter*> warningPresenter { nullptr };
}

void Zev2AudioProcessor::setWarningPresenter (KQWarningPresenter* presenter) noexcept { warningPresenter.store (presenter); }
bool Zev2AudioProcessor::hasEditor() const { return editorFactory.load() != nullptr; }

juce::AudioProcessorEditor* Zev2AudioProcessor::createEditor()
{
    // The editor reads the riff and the tab as it is built: never while the worker replaces them.
    const std::lock_guard<std::mutex> gate (editorGate);
    stateReader.waitUntilIdle();
    auto* make = editorFactory.load();
    auto* editor = make != nullptr ? make (*this) : nullptr;
    // The controller's update codes reach the editor from here on.
    if (auto* target = dynamic_cast<KQEditorUpdateSink*> (editor))
        controller.attachEditor (target);
    return editor;
}

Zev2AudioProcessor::RealtimeCounters Zev2AudioProcessor::getRealtimeCounters() const noexcept
{
    RealtimeCounters c;
    c.lateStreamBlocks = instrument.lateStreamBlocks.load (std::memory_order_relaxed);
    const auto drops = controller.getDropCounts();
    c.droppedEvents = (std::int64_t) drops.updateCodes + drops.controlEvents + drops.uiMidiMessages
                      + drops.displayEvents + keyboardState.getDroppedEvents() + droppedInput.load()
                      + droppedMidiOut.load() + instrument.getAudioModule().getDroppedNotes()
                      + heldWhileSilent.getDroppedNotes();
    return c;
}

int Zev2AudioProcessor::getProcessCallbackLocks (const void** out, int max)
{
    const juce::ScopedLock sl (liveProcessorsLock);
    int n = 0;
    for (auto* p : liveProcessors)
        if (n < max && out != nullptr)
            out[n++] = &p->getCallbackLock();
    return n;
}

RiffExportResult Zev2AudioProcessor::exportRiffOfOnlyInstance (int kind)
{
    Zev2AudioProcessor* only = nullptr;
    {
        const juce::ScopedLock sl (liveProcessorsLock);
        if (liveProcessors.size() != 1)
            return { {}, "The riff export needs exactly one instance in this process." };
        only = liveProcessors.getFirst();
    }
    return only->exportRiff (kind);
}

Zev2AudioProcessor* Zev2AudioProcessor::getOnlyInstance()
{
    const juce::ScopedLock sl (liveProcessorsLock);
    return liveProcessors.size() == 1 ? liveProcessors.getFirst() : nullptr;
}

Zev2AudioProcessor::TabPlayResult Zev2AudioProcessor::playTabOfOnlyInstance (int step, const juce::String& path,
                                                                            int track, bool followHostTempo)
{
    Zev2AudioProcessor* only = nullptr;
    {
        const juce::ScopedLock sl (liveProcessorsLock);
        if (liveProcessors.size() != 1)
            return { 0.0, "Playing a tab needs exactly one instance in this process." };
        only = liveProcessors.getFirst();
    }
    only->stateReader.waitUntilIdle();
    auto& player = only->players.tabPlayer;
    if (step == 0)
    {
        if (! only->loadTabFile (path))
            return { 0.0, player.getLastLoadError() };
        if (track >= 0)
        {
            if (! player.isPlayableTrack (track))
                return { 0.0, "Track " + juce::String (track) + " of " + path + " is not one the tab player plays." };
            only->setParameterNotifyingHost (ParamId::tTrackIndex, (float) track, true);
        }
        // The sync switch resets the player's clock when the audio thread takes it: before play is pressed.
        only->setParameterNotifyingHost (ParamId::tSyncToggle, followHostTempo ? 1.0f : 0.0f, true);
        return { player.getSongSeconds(), {} };
    }
    only->setParameterNotifyingHost (ParamId::tPlayToggle, 1.0f, true);
    if (! player.isRunning())
        return { 0.0, "The tab player did not start." };
    return { player.getSongSeconds(), {} };
}

Zev2AudioProcessor::RealtimeCounters Zev2AudioProcessor::getProcessRealtimeCounters()
{
    RealtimeCounters sum;
    const juce::ScopedLock sl (liveProcessorsLock);
    for (auto* p : liveProcessors)
    {
        const auto c = p->getRealtimeCounters();
        sum.lateStreamBlocks += c.lateStreamBlocks;
        sum.droppedEvents += c.droppedEvents;
    }
    return sum;
}
int Zev2AudioProcessor::getNumPrograms() { return 1; }
int Zev2AudioProcessor::getCurrentProgram() { return 0; }
void Zev2AudioProcessor::setCurrentProgram (int) {}
const juce::String Zev2AudioProcessor::getProgramName (int) { return {}; }
void Zev2AudioProcessor::changeProgramName (int, const juce::String&) {}
const juce::String Zev2AudioProcessor::getInputChannelName (int i) const { return juce::String (i + 1); }
const juce::String Zev2AudioProcessor::getOutputChannelName (int i) const { return juce::String (i + 1); }
bool Zev2AudioProcessor::isInputChannelStereoPair (int) const { return true; }
bool Zev2AudioProcessor::isOutputChannelStereoPair (int) const { return true; }
bool Zev2AudioProcessor::silenceInProducesSilenceOut() const { return false; }

juce::String Zev2AudioProcessor::getStatusText() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

std::vector<juce::String> Zev2AudioProcessor::getAcquiredDatabases() const
{
    const juce::ScopedLock sl (statusLock);
    return acquiredDatabases;
}

//==============================================================================
// Suspension

void Zev2AudioProcessor::setProcessingSuspended (bool shouldSuspend)
{
    // Our own counter rather than JUCE's flag: a suspended JUCE processor is not called at all, and the
    // wrappers then pass the host's MIDI straight back out. Suspending waits for the block in progress
    // (the callback lock); resuming needs no lock, so an offline block may wait for it (below).
    if (shouldSuspend)
    {
        // Already suspended, no block can be rendering: no lock to wait for. So a state read on the worker
        // never needs the lock an offline block holds while it waits for that read.
        for (int n = suspendCount.load(); n > 0;)
            if (suspendCount.compare_exchange_weak (n, n + 1))
                return;
        const juce::ScopedLock sl (getCallbackLock());
        suspendCount.fetch_add (1);
        return;
    }

    for (int n = suspendCount.load(); n > 0 && ! suspendCount.compare_exchange_weak (n, n - 1);)
    {
    }
}

void Zev2AudioProcessor::waitWhileSuspendedOffline() const noexcept
{
    // An offline render has no deadline: it waits for a sample load rather than rendering its silence.
    // Only for the loading thread: another suspension's holder may need the callback lock this block holds
    // (a state read that starts a load or changes the voice count). Bounded, so a load that never ends
    // cannot hang the host's bounce.
    for (int waited = 0; suspendCount.load() > 0 && (isThreadRunning() || stateReader.isBusy()) && waited < 120000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

bool Zev2AudioProcessor::isNonRealtimeRender()
{
    return isNonRealtime() || offlineRendering.load();
}

void Zev2AudioProcessor::waitForLoadingThread() const
{
    stateReader.waitUntilIdle();
    waitForLoadingThreadOnly();
}

void Zev2AudioProcessor::waitForLoadingThreadOnly() const
{
    while (isThreadRunning())
        juce::Thread::sleep (2);
}

//==============================================================================
// Loading

void Zev2AudioProcessor::loadInstrument (const juce::String& databaseName, bool reloadDatabase)
{
    loadInstrument (databaseName.toStdString(), reloadDatabase);
}

void Zev2AudioProcessor::loadInstrument (const std::string& dbName, bool reloadDatabase)
{
    juce::ignoreUnused (reloadDatabase); // the loading thread gives back exactly what this instance held
    stateReader.waitUntilIdle();
    const juce::ScopedLock gate (renderGate);
    waitForLoadingThreadOnly();

    const juce::String name (dbName);
    const auto tuneFolder = getAppInfo().getTuneFolder();
    const juce::File tune (paramList.tunePath);
    if (paramList.tunePath.isEmpty() || ! juce::File::isAbsolutePath (paramList.tunePath) || ! tune.existsAsFile()
        || tune.getFileExtension().fromFirstOccurrenceOf (".", false, false) != name)
    {
        paramList.tunePath = tuneFolder.isNotEmpty()
                                 ? zev::platform::childOf (juce::File (tuneFolder), { "Tune_Default." + name }).getFullPathName()
                                 : juce::String();
    }

    if (sampleDatabase != nullptr && paramList.tunePath.isNotEmpty())
        sampleDatabase->loadSampleInfo (paramList.tunePath);

    if (name == instrument.getName() && sampleMemoryMB() > 50.0f)
        return;

    // Taken here and given back by the loading thread when it ends.
    setProcessingSuspended (true);
    instrument.stopAllVoices();
    instrument.setName (name);
    instrument.setExtraLayers (readInt ("info", "NumComs"));
    startLoading();
}

void Zev2AudioProcessor::startLoading()
{
    // The wait cursor only where a window shows it: without an editor the display machinery (juce::Desktop)
    // is never started by a load.
    // The state worker never asks for the editor: JUCE holds the editor's lock while one is built, and the
    // build waits for the worker. No editor is open while the worker reads.
    loadShowsCursor.store (! stateReader.isWorkerThread() && getActiveEditor() != nullptr);
    // A state call on another thread leaves the editor alone: the editor sees the load on its own timer.
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto* editor = dynamic_cast<Zev2EditorHooks*> (getActiveEditor()))
            if (getActiveEditor()->isVisible())
                editor->beginLoadingState();

    libraryLifetime.retire();
    loadInProgress.store (true);
    if (! startThread (juce::Thread::Priority::high))
    {
        loadInProgress.store (false);
        setProcessingSuspended (false);   // no thread: nothing will give the suspension back
    }
}

void Zev2AudioProcessor::run()
{
    // Cursor calls belong to the message thread.
    const bool cursor = loadShowsCursor.load();
    if (cursor)
        juce::MessageManager::callAsync ([] { juce::MouseCursor::showWaitCursor(); });

    auto* disk = sampleDatabase != nullptr ? &sampleDatabase->getDiskThread() : nullptr;
    if (disk != nullptr)
        disk->setPaused (1);

    juce::String status;
    auto folder = readText ("inst", "InstDir");
    if (folder.contains ("NotFound"))
    {
        if (zev::platform::diagnosticsEnabled())
        {
            std::printf ("Get Inst Dir Error\n");
            std::fflush (stdout);
        }
        status = "InstDir Read Error; ";
    }
    else if (! juce::File::isAbsolutePath (folder))
    {
        // Nothing could load from here: say so rather than fall silent.
        juce::Logger::writeToLog ("Quorl Zev: the sample folder \"" + folder + "\" is empty or not an absolute path");
        status = "InstDir \"" + folder + "\" is not an absolute folder; ";
    }

    std::vector<juce::String> names;
    if (readInt ("info", "HasCmInst") != 0)
        names.push_back (juce::String (getAppInfo().getCommonDatabaseName()));
    for (int layer = 0; layer <= instrument.getExtraLayers(); ++layer)
        names.push_back (instrument.getDatabaseName (layer));

    // A processor being destroyed cancels its load between samples, so the destructor's wait stays short.
    struct CancellableLoad final : KQSampleLoadClient
    {
        CancellableLoad (KQSampleLoadClient& i, const juce::Thread& t) : inner (i), thread (t) {}
        bool isStreaming() const override { return inner.isStreaming(); }
        bool onDatabaseLoaded (const juce::String& n) override { return inner.onDatabaseLoaded (n); }
        bool isLoadCancelled() const override { return thread.threadShouldExit(); }
        KQSampleLoadClient& inner;
        const juce::Thread& thread;
    } client (instrument, *this);

    int total = 0;
    bool mainLoaded = false;
    std::vector<juce::String> acquired;
    for (const auto& name : names)
    {
        int result = kqload::noDocument;
        const auto file = databaseFile (folder, name);
        if (threadShouldExit())
            status << "cancelled; ";
        else if (sampleDatabase != nullptr && file != juce::File())
            result = sampleDatabase->loadInstrument (file.getFullPathName(), name, bufSize, &client, {});
        if (result == kqload::ok)
            acquired.push_back (name);
        mainLoaded = mainLoaded || (result == kqload::ok && name == instrument.getDatabaseName (0));
        total += result;
        status << juce::String (total) << "; ";
    }

    // A library whose main database does not load would play nothing: the one in use stays, and what this
    // load took goes back.
    bool kept = false;
    {
        const juce::ScopedLock sl (statusLock);
        kept = ! mainLoaded && databaseInUse.isNotEmpty() && ! acquiredDatabases.empty();
        if (kept)
        {
            juce::Logger::writeToLog ("Quorl Zev: the sample library \"" + instrument.getName()
                                      + "\" did not load; \"" + databaseInUse + "\" stays in use");
            status << "kept " << databaseInUse << "; ";
            acquired.swap (acquiredDatabases);
        }
        else if (mainLoaded)
        {
            databaseInUse = instrument.getName();
            layersInUse = instrument.getExtraLayers();
        }
    }
    if (kept)
    {
        instrument.setName (databaseInUse);
        instrument.setExtraLayers (layersInUse);
    }

    // The uses of the previous load go back only now, so databases shared by both stay loaded.
    std::vector<juce::String> previous;
    {
        const juce::ScopedLock sl (statusLock);
        previous = std::exchange (acquiredDatabases, std::move (acquired));
    }
    instrument.setLastSustainRegion (nullptr);
    libraryLifetime.retire();
    if (sampleDatabase != nullptr)
        for (const auto& name : previous)
            sampleDatabase->releaseInstrument (name);

    // Also after a failure: voices may still point at regions of what was released.
    instrument.rebuildVoices();
    if (total == 0)
    {
        status = "Success";
        loadTuneFiles();
    }

    {
        const juce::ScopedLock sl (statusLock);
        statusText = status;
    }

    loadInProgress.store (false);
    setProcessingSuspended (false);
    if (disk != nullptr)
        disk->setPaused (0);

    if (cursor)
        juce::MessageManager::callAsync ([] { juce::MouseCursor::hideWaitCursor(); });
    sendChangeMessage();
}

void Zev2AudioProcessor::loadTuneFiles()
{
    if (sampleDatabase == nullptr)
        return;

    const auto folder = getAppInfo().getTuneFolder();
    if (folder.isNotEmpty())
    {
        const auto commonExtension = "." + juce::String (getAppInfo().getCommonDatabaseName());
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (folder), false, "Tune*",
                                                                juce::File::findFiles))
            if (entry.getFile().getFileExtension() == commonExtension)
                sampleDatabase->loadSampleInfo (entry.getFile());
    }

    if (paramList.tunePath.isNotEmpty())
        sampleDatabase->loadSampleInfo (paramList.tunePath);
}

void Zev2AudioProcessor::releaseDatabases()
{
    // The sample editor is pointed at the last sustained region: that region goes with its database.
    instrument.setLastSustainRegion (nullptr);
    std::vector<juce::String> held;
    {
        const juce::ScopedLock sl (statusLock);
        held.swap (acquiredDatabases);
    }
    libraryLifetime.retire();
    if (sampleDatabase != nullptr)
        for (const auto& name : held)
            sampleDatabase->releaseInstrument (name);
}

//==============================================================================
// Audio

void Zev2AudioProcessor::prepareToPlay (double sampleRate, int)
{
    const int rate = (int) sampleRate;
    hostSampleRate.store ((double) rate);

    auto converter = std::make_unique<KQRateConverter> (rate, instrument);
    const int engineRate = converter->getEngineRate();
    {
        const juce::ScopedLock sl (getCallbackLock());
        std::swap (rateConverter, converter);
    }
    converter.reset();

    getKeyboardState()->reset();

    effectRack.setEngineSampleRate ((float) engineRate);
    paramList.sampleRate = engineRate;
    paramList.prepare();
    if (paramList.preparedFlag == 0)
        paramList.preparedFlag = 1;
}

void Zev2AudioProcessor::setHostTempo (double bpm, int numerator, int denominator)
{
    if (bpm == paramList.tempo && numerator == paramList.numerator && denominator == paramList.denominator)
        return;

    paramList.setHostTempo (bpm, numerator, denominator);
    controller.postUpdate (EditorUpdateCode::hostTempoChanged);
    effectRack.setHostTempo (bpm, denominator);   // the rack follows only while "FX-Delay-BPMSync" is on
}

void Zev2AudioProcessor::mergeInput (const juce::MidiBuffer& midi, int source) noexcept
{
    // Only two- and three-byte messages reach the instrument.
    const auto cost = [] (const juce::MidiMessageMetadata& m) { return m.numBytes == 2 || m.numBytes == 3 ? 1 : 0; };
    const int room = KQInstrument::kPendingInputCapacity - instrument.getNumPendingInput();
    const int dropped = keepWithinRoom (midi, room, cost, [this, source] (const juce::MidiMessageMetadata& m) {
        if (m.numBytes == 2 || m.numBytes == 3)
            instrument.addPendingInput (inputFrom (m.getMessage(), m.samplePosition, source));
    });
    droppedInput.fetch_add (dropped, std::memory_order_relaxed);
}

void Zev2AudioProcessor::copyMidiOut (juce::MidiBuffer& midi, int numSamples, int roomAtEntry) noexcept
{
    midi.clear();
    auto& out = instrument.getMidiOut();
    if (out.isEmpty())
    {
        // The instrument counts its MIDI out positions from the block's start: a quiet block restarts the count too.
        instrument.clearMidiOut();
        return;
    }

    if (paramList.uiSettings.midiOut)
    {
        // The instrument stamps its events in engine samples; the host counts its own.
        const double scale = rateConverter != nullptr && rateConverter->isConverting()
                                 ? (double) hostSampleRate.load() / rateConverter->getEngineRate()
                                 : 1.0;
        // The host's buffer keeps the room it came with (JUCE's wrappers reserve 2048 bytes); beyond it a
        // copy would allocate, so it is dropped and counted.
        const int room = juce::jmax (kHostMidiReserveBytes, roomAtEntry);
        for (const auto metadata : out)
        {
            if (midi.data.size() + metadata.numBytes + kMidiEventHeaderBytes > room)
            {
                droppedMidiOut.fetch_add (1, std::memory_order_relaxed);
                continue;
            }
            const int position = juce::jlimit (0, juce::jmax (0, numSamples - 1),
                                               (int) (metadata.samplePosition * scale));
            midi.addEvent (metadata.data, metadata.numBytes, position);
        }
    }
    instrument.clearMidiOut();
}

void Zev2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const KQPluginController::RealtimeScope realtime;
    const int numSamples = buffer.getNumSamples();
    bypassedLastBlock = false;

    if (suspendCount.load() > 0 && isNonRealtime())
        waitWhileSuspendedOffline();

    if (suspendCount.load() > 0 || rateConverter == nullptr)
    {
        // Silence, and the host's input (audio and MIDI) does not come back out. The keys the player holds
        // meanwhile sound once the instrument can play.
        heldWhileSilent.take (midi);
        buffer.clear();
        midi.clear();
        return;
    }

    bool playing = false;
    double ppq = 0.0;
    std::int64_t samplePos = 0;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying() || position->getIsRecording();
            const double bpm = position->getBpm().orFallback (120.0);
            const auto signature = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
            ppq = position->getPpqPosition().orFallback (0.0);
            samplePos = position->getTimeInSamples().orFallback (0);
            setHostTempo (bpm, signature.numerator, signature.denominator);
        }
    }

    if (loadInProgress.load())
        blocksDuringLoad.fetch_add (1);

    // Emptied here rather than after the block, so that the last block's riff MIDI can be looked at.
    riffMidi.clear();
    transportFollow (playing, ppq, samplePos, numSamples);

    // The keyboard's notes join a copy in reserved storage rather than growing the host's buffer, which is
    // replaced by the MIDI out below anyway.
    // JUCE's keyboard merge locks, so the pressed keys hear of the host's notes through the keyboard
    // state's queue; what does not fit the reserved storage is dropped and counted.
    const int roomAtEntry = midi.data.size();
    keyboardScratch.clear();
    if (! heldWhileSilent.isEmpty())
    {
        heldWhileSilent.replayInto (keyboardScratch, kScratchMidiBytes / 2);
        for (const auto m : keyboardScratch)
            keyboardState.noteHostMessage (m.data, m.numBytes);
    }
    const int dropped = keepWithinRoom (
        midi, kScratchMidiBytes - keyboardScratch.data.size(),
        [] (const juce::MidiMessageMetadata& m) { return m.numBytes + kMidiEventHeaderBytes; },
        [this] (const juce::MidiMessageMetadata& m) {
            keyboardScratch.addEvent (m.data, m.numBytes, m.samplePosition);
            keyboardState.noteHostMessage (m.data, m.numBytes);
        });
    droppedInput.fetch_add (dropped, std::memory_order_relaxed);
    keyboardState.takeScreenKeys (keyboardScratch, kScratchMidiBytes);

    instrument.clearPendingInput();
    mergeInput (keyboardScratch, 0);
    mergeInput (riffMidi, 1);

    rateConverter->process (buffer);
    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    copyMidiOut (midi, numSamples, roomAtEntry);
    controller.processBlockEnd();
}

void Zev2AudioProcessor::transportFollow (bool playing, double ppq, std::int64_t samplePos, int numSamples)
{
    auto isOn = [this] (ParamId id) { auto* p = paramList.getParameter (id); return p != nullptr && p->getValueAsFloat() > 0.5f; };
    const bool riffFollows = isOn (ParamId::rSyncHostPlaybackToggle);
    const bool tabFollows = isOn (ParamId::tPlaybackToggle);
    auto tabPlaying = [&isOn] { return isOn (ParamId::tPlayToggle); };

    // The dispatcher resets these too (riff sync and tab play switched on), so they live in the list.
    auto& hostWasPlaying = paramList.hostWasPlaying;
    auto& lastPpqPosition = paramList.lastPpqPosition;
    auto& lastHostSamplePosition = paramList.lastHostSamplePosition;
    const bool wasPlaying = hostWasPlaying;

    auto& riffer = players.riffer;
    auto& player = riffer.getPlayer();

    // A riff that ended by itself switches its play parameter off.
    if (player.takePlaybackEnded() && isOn (ParamId::rPlayToggle))
        setParameterNotifyingHost (ParamId::rPlayToggle, 0.0f, true);

    // 1. Host start and stop.
    bool startRequested = false;
    if (riffFollows && playing && ! wasPlaying)
        startRequested = true;

    if (! playing && wasPlaying)
    {
        if (riffFollows)
            player.stopWithHost();
        hostWasPlaying = false;
        lastPpqPosition = 0.0;
        controlModule.stopPlayers();
        instrument.reset();
    }
    else if (playing)
    {
        if (wasPlaying && tabFollows && lastPpqPosition.load() > ppq && tabPlaying())
            setParameterNotifyingHost (ParamId::tPlayToggle, 0.0f, true);
        lastPpqPosition = ppq;
        hostWasPlaying = true;
    }

    // 2. Tab follow.
    if (tabFollows && ! tabPlaying())
    {
        const int numerator = juce::jmax (1, paramList.numerator);
        const int denominator = juce::jmax (1, paramList.denominator);
        const double measure = ppq / ((4.0 / denominator) * numerator);
        if (players.tabPlayer.seekToMeasurePosition (measure) && hostWasPlaying)
            setParameterNotifyingHost (ParamId::tPlayToggle, 1.0f, true);
    }

    if (! riffFollows)
        return;

    // 3. Riff position.
    const double previousTick = riffTickPosition;
    bool jump = false;
    if (lastHostSamplePosition.load() >= 0)
    {
        if (ppq < 0.0)
        {
            jump = lastHostSamplePosition.load() != 0;
            lastHostSamplePosition = 0;
        }
        else if (previousTick < 0.0)
        {
            lastHostSamplePosition = samplePos;
        }
    }

    riffTickPosition = ppq * kRiffTicksPerQuarter;
    const int lastTick = juce::jmax (0, riffer.getRiffLengthTicks() - 1);
    const int target = riffTickPosition < 0.0 ? 0 : juce::jmin (lastTick, (int) std::ceil (riffTickPosition));
    if (jump || lastHostSamplePosition.load() != samplePos)
    {
        lastHostSamplePosition = samplePos;
        player.seekForHost (target);
    }

    // 4. Riff play.
    if (! playing)
        return;

    if (startRequested && ! player.isPlaying())
    {
        player.startWithHost (target);
        setParameterNotifyingHost (ParamId::rPlayToggle, 1.0f, true);
    }

    if (player.isPlaying() && player.isFollowingHost())
    {
        // The block spans host samples: the riff's ticks and offsets use the host rate, so its notes land
        // where they belong whatever rate the engine renders at.
        const double hostRate = juce::jmax (1.0, hostSampleRate.load());
        const double hostBeatsPerSample = paramList.tempo / 60.0 / hostRate;
        const double endTick = riffTickPosition + numSamples * hostBeatsPerSample * kRiffTicksPerQuarter;
        player.renderNextBlock (riffMidi, juce::jmax (0.0, riffTickPosition), endTick, hostBeatsPerSample);
    }

    if (ppq >= 0.0)
        lastHostSamplePosition.fetch_add (numSamples);
}

void Zev2AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);
    // Silence, or the host's input where its bus is on: the wrappers hand over scratch channels for an input
    // bus that is off, holding whatever the last block left there (or memory never written).
    const int passed = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    for (int channel = passed; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    if (suspendCount.load() > 0 || rateConverter == nullptr)
        return;

    // The notes sounding now would hang when the bypass ends: the host's note-offs meanwhile never reach them.
    const KQPluginController::RealtimeScope realtime;
    if (! std::exchange (bypassedLastBlock, true))
        instrument.reset();

    // The engine's clocks keep running so that timed work and the riff stay in step with the host.
    rateConverter->skip (buffer.getNumSamples());
    players.riffer.getPlayer().updatePlayState (true);
}

//==============================================================================
// Parameter setters

void Zev2AudioProcessor::setParameterFromControl (int index, float value, KQAutomationControl* source)
{
    if (index < 0 || index >= ZUNParameterList::kNumParameters)
        return;

    paramList.setParameter (index, value);
    auto* p = paramList.getParameter (index);
    if (p == nullptr)
        return;
    p->markListenersDirty (source);
    if (p->storedInState && p->tracksModified)
        paramList.updateModifiedState (index);
}

void Zev2AudioProcessor::setParameterNotifyingHost (int index, float value, bool updateModified)
{
    if (index < 0 || index >= ZUNParameterList::kNumParameters)
        return;

    paramList.setParameter (index, value);
    // The controller's flag, not getActiveEditor: this runs on the audio thread too, and JUCE's editor
    // pointer sits behind a lock.
    if (! controller.hasEditor())
        return;
    auto* p = paramList.getParameter (index);
    if (p == nullptr)
        return;
    p->markListenersDirty (nullptr);
    if (updateModified && p->storedInState && p->tracksModified)
        paramList.updateModifiedState (index);
}

//==============================================================================
// State and files

bool Zev2AudioProcessor::applyStateTree (const juce::XmlElement& state)
{
    if (! state.hasTagName (zev::state::kRootTag))
        return false;
    // A host state still being read came first: this one (a preset, a file) follows it.
    stateReader.waitUntilIdle();
    return applyStateTreeNow (state);
}

bool Zev2AudioProcessor::applyStateTreeNow (const juce::XmlElement& state)
{
    if (! state.hasTagName (zev::state::kRootTag))
        return false;

    waitForLoadingThreadOnly();
    // The state reaches the control module, the tab player and the rack: nothing renders meanwhile.
    const KQScopedSuspension suspension (this);
    return zev::state::readState (paramList, state, this);
}

void Zev2AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A save right after a load gives the state just loaded, never the one before it or part of it.
    stateReader.waitUntilIdle();
    if (auto tree = zev::state::writeState (paramList, this))
        copyXmlToBinary (*tree, destData);
}

void Zev2AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto size = (size_t) juce::jmax (0, sizeInBytes);
    // The host's thread does not wait for a large state's parse and read: it goes to the worker, and so does
    // any state behind it. Processing stays suspended until the worker is done. Not while an editor is
    // open: its views read the riff and the tab on the message thread without a lock. JUCE's editor lock is
    // let go before the gate is taken (an editor's build holds it, then the gate).
    if (data != nullptr && getActiveEditor() == nullptr)
    {
        const std::lock_guard<std::mutex> gate (editorGate);
        if (! controller.hasEditor() && (size > kInlineStateBytes || stateReader.isBusy()))
        {
            stateReader.submit (juce::MemoryBlock (data, size));
            return;
        }
    }
    applyHostState (data, size);
}

void Zev2AudioProcessor::applyHostState (const void* data, size_t size)
{
    waitForLoadingThreadOnly();
    auto reading = zev::platform::parseBinaryXml (data, size);
    if (reading.document != nullptr && ! reading.document->hasTagName (zev::state::kRootTag))
        reading = { nullptr, "its root element is not " + juce::String (zev::state::kRootTag) };
    if (reading.document == nullptr)
    {
        noteStateRefused ("The host's state", reading.error);
        return;
    }
    noteStateRefused ({}, {});
    applyStateTreeNow (*reading.document);
}

void Zev2AudioProcessor::saveStateToFile (juce::File file)
{
    if (auto tree = zev::state::writeState (paramList, this))
        zev::platform::writeXmlFile (*tree, file);
}

bool Zev2AudioProcessor::loadStateFromFile (juce::File file)
{
    auto reading = zev::platform::readXmlFile (file);
    if (reading.document != nullptr && ! reading.document->hasTagName (zev::state::kRootTag))
        reading = { nullptr, "its root element is not " + juce::String (zev::state::kRootTag) };
    if (reading.document == nullptr || ! applyStateTree (*reading.document))
    {
        noteStateRefused ("The state file \"" + file.getFullPathName() + "\"", reading.error);
        return false;
    }
    noteStateRefused ({}, {});

    if (auto* presets = paramList.getGlobalPresetManager())
        presets->setCurrentPreset (file.getFullPathName(), true);
    return true;
}

void Zev2AudioProcessor::noteStateRefused (const juce::String& source, const juce::String& why)
{
    const juce::ScopedLock lock (statusLock);
    lastStateError = source.isEmpty() ? juce::String() : source + " was not loaded: " + why + ".";
    if (lastStateError.isNotEmpty())
        juce::Logger::writeToLog ("Quorl Zev: " + lastStateError);
}

juce::String Zev2AudioProcessor::getLastStateError() const
{
    stateReader.waitUntilIdle();
    const juce::ScopedLock lock (statusLock);
    return lastStateError;
}

void Zev2AudioProcessor::showWarning (const juce::String& message)
{
    if (auto* presenter = warningPresenter.load())
        presenter->presentWarning (TRANS ("Warning"), message, getActiveEditor());
    else
        juce::Logger::writeToLog ("Quorl Zev: " + message);
}

bool Zev2AudioProcessor::setSamplePath (juce::String folder)
{
    auto* disk = sampleDatabase != nullptr ? KQDiskThread::of (sampleDatabase->getDiskThread()) : nullptr;
    const int instruments = disk != nullptr ? disk->instrumentCount() : 1;

    if (liveInstances.load() == 1 && instruments == 1)
    {
        if (folder != readText ("inst", "InstDir"))
        {
            // A folder without the instrument's database would leave nothing to play: the library in use stays.
            if (! databaseFile (folder, instrument.getDatabaseName (0)).existsAsFile())
            {
                showWarning (TRANS ("SetPathError4"));
                return false;
            }
            waitForLoadingThread();
            writeConfigValue ("inst", appName(), "InstDir", folder);
            // Windows that show the old library's regions let go of them before the regions go.
            if (auto* editor = dynamic_cast<Zev2EditorHooks*> (getActiveEditor()))
                editor->libraryReleasing();
            // Giving the uses back frees the samples at once: no voice may be rendering from them.
            const KQScopedSuspension suspension (this);
            instrument.stopAllVoices();
            releaseDatabases();
            loadInstrument (instrument.getName().toStdString(), true);
            return true;
        }

        showWarning (TRANS ("SetPathError3"));
        return false;
    }

    showWarning (TRANS ("SetPathError1") + appName() + TRANS ("SetPathError2"));
    return false;
}

void Zev2AudioProcessor::renderBlockWithMidi (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    stateReader.waitUntilIdle();
    const juce::ScopedLock gate (renderGate);
    waitForLoadingThreadOnly();

    if (rateConverter == nullptr)
    {
        // Never prepared by a host: there is no rate to render at.
        buffer.clear();
        return;
    }

    setProcessingSuspended (true);

    instrument.clearPendingInput();
    mergeInput (midi, 0);

    offlineRendering.store (true);
    instrument.setWaitForDisk (true);
    rateConverter->process (buffer);
    // The flag first: the instrument reads it through isNonRealtimeRender when it leaves the wait.
    offlineRendering.store (false);
    instrument.setWaitForDisk (false);
    // An offline render's notes are the export's, not the host's: none of them reach the next block's MIDI out.
    instrument.clearMidiOut();

    setProcessingSuspended (false);
}

//==============================================================================
// What the state reaches

std::unique_ptr<juce::XmlElement> Zev2AudioProcessor::writeRiffXml() { return ::writeRiffXml (players.riffer.getContent()); }
juce::String Zev2AudioProcessor::getRiffFilePath() { return players.riffer.getContent().path; }
juce::String Zev2AudioProcessor::getRiffName() { return players.riffer.getContent().name; }
juce::String Zev2AudioProcessor::getRiffExtension() { return players.riffer.getContent().extension; }

void Zev2AudioProcessor::loadRiff (const juce::XmlElement* riff, const juce::String& defaultExtension)
{
    auto& riffer = players.riffer;
    if (riffer.isPlaying())
        setParameterNotifyingHost (ParamId::rPlayToggle, 0.0f, true);

    loadRiffDocument (riffer, riff, defaultExtension);
    auto& content = riffer.getContent();
    if (riff != nullptr)
    {
        // A state may come from anyone: the riff is later saved as folder + name + extension, so each
        // part must stay what it says (a plain name, a riff extension, a folder that exists).
        const auto name = zev::state::withoutTrailingStars (riff->getStringAttribute ("Name"));
        content.name = name.isEmpty() || zev::platform::childOf (juce::File ("/riffs"), { name }) != juce::File()
                           ? name : juce::String ("Untitled");
        const auto extension = riff->getStringAttribute ("Ext", defaultExtension);
        if (extension.equalsIgnoreCase (kRiffFileExtension)
            || extension.equalsIgnoreCase ("." + juce::String (zev::presets::kSiblingRiffExtension)))
            content.extension = extension;
        const auto path = riff->getStringAttribute ("Path");
        // Only a folder inside the user's riff tree: a state names where the riff is saved next.
        const juce::File riffTree (getAppInfo().getRiffFolder());
        if (juce::File::isAbsolutePath (path) && zev::state::isExistingFileOrFolder (path)
            && (juce::File (path) == riffTree || juce::File (path).isAChildOf (riffTree)))
            content.path = path;
    }
    riffer.contentChanged();
    // The riff's MIDI is ready before the first block: a host that bounces offline right after restoring a
    // project would otherwise start its transport before the generator thread rebuilt it, and lose the riff's
    // first notes.
    riffer.servePart (RiffPart::everything);
}

RiffExportResult Zev2AudioProcessor::exportRiff (int kind)
{
    // The riff of a host state still being read.
    stateReader.waitUntilIdle();
    auto& riffer = players.riffer;
    if (riffExporter == nullptr)
        riffExporter = std::make_unique<RiffExporter> (juce::File::getSpecialLocation (juce::File::tempDirectory),
                                                       juce::String (getAppInfo().getProductCode()));
    // The export reads the sequence as the riff stands now, not as the generator thread last built it.
    riffer.servePart (RiffPart::everything);
    const auto& content = riffer.getContent();
    if (kind == 0)
    {
        const int mode = riffer.getExportMode();
        return riffExporter->exportMidi (content, riffer.getPlayer(), content.name, mode == 1, mode == 2,
                                         [this] (int s) { return paramList.getStringChannel (s) + 1; });
    }
    if (kind == 1)
    {
        bool prepared = false;
        {
            const juce::ScopedLock sl (getCallbackLock());
            prepared = rateConverter != nullptr;
        }
        if (! prepared)
            return { {}, "The plug-in has not been prepared to play yet, so the riff cannot be rendered." };
        // At the tempo that plays: the host's while the riff follows it, else the riff's.
        return riffExporter->exportWav (riffer.getPlayer(), content.name, riffer.getRiffLengthTicks(),
                                        (double) riffer.getPlayer().clock.tempo.load(), getHostSampleRate(),
                                        [this] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { renderBlockWithMidi (buffer, midi); });
    }
    return { {}, "There is no such export." };
}

bool Zev2AudioProcessor::loadRiffFromMidiFile (const juce::File& file, juce::String& error)
{
    stateReader.waitUntilIdle();
    juce::MemoryBlock bytes;
    if (! zev::platform::readRegularFile (file, 16 * 1024 * 1024, bytes, error))
        return false;
    auto& riffer = players.riffer;
    MidiImportSettings settings;
    auto value = [this] (const char* id) {
        const int i = paramList.indexOfId (id);
        return i >= 0 ? paramList.getParameterValue (i) : 0.0f;
    };
    settings.capoLogic = value ("M-Capo Logic Switch") > 0.5f;
    settings.autoLegato = juce::roundToInt (value ("Auto Legato"));
    settings.rangeOffset = controlModule.getRangeOffset();
    const bool keepMetre = value ("R-Sync Toggle") > 0.5f;

    MidiFileRiff made;
    if (! makeRiffFromMidiFile (riffer, bytes.getData(), bytes.getSize(), settings, keepMetre, made, error))
        return false;
    if (riffer.isPlaying())
        setParameterNotifyingHost (ParamId::rPlayToggle, 0.0f, true);
    riffer.getEditController().beginTransaction ("Load New Riff From Midi", true);
    installMidiFileRiff (riffer, made, file.getFileNameWithoutExtension(), keepMetre);
    controller.postUpdate (EditorUpdateCode::riffChanged);
    return true;
}

void Zev2AudioProcessor::cancelRiffPlayRequest()
{
    auto& player = players.riffer.getPlayer();
    if (player.isPlaying())
        player.clearPlayRequest();
}

void Zev2AudioProcessor::setRiffMetronome (int sound, int velocity)
{
    players.riffer.getPlayer().setMetronome (sound, velocity);
}

bool Zev2AudioProcessor::loadTabFile (const juce::String& path)
{
    return players.tabPlayer.loadTabFile (path);
}

std::vector<int> Zev2AudioProcessor::getVelocityLayers()
{
    const auto layers = instrument.getVelocityThresholds();
    return { layers.begin(), layers.end() };
}

void Zev2AudioProcessor::setVelocityLayer (int position, int value)
{
    auto layers = getVelocityLayers();
    if (position < 1 || position > (int) layers.size())
        return;
    layers[(size_t) position - 1] = value;
    instrument.setVelocityThresholds (layers);
}

juce::String Zev2AudioProcessor::getDatabaseName() { return instrument.getName(); }

void Zev2AudioProcessor::resetHandPositionAndPlayMode()
{
    // Processing is suspended while a state is read, so these writes never meet the audio thread.
    controlModule.setRangeOffset (0);
    controlModule.setPlayMode (ZUNLocalCtrlModule::modeSustain);
}

void Zev2AudioProcessor::applyRiffSettings()
{
    // The riff clock follows the document just read (its tempo, metre and grid, or the host when synced); the
    // list posts the riff page's update itself.
    paramList.applyRiffSettings();
}

//==============================================================================
// What the controller reaches

void Zev2AudioProcessor::processEvent (KQInstrumentEvent& scratch, const UiMidiMessage& message) noexcept
{
    instrument.processEvent (scratch, message);
}

void Zev2AudioProcessor::dispatchEvent (KQInstrumentEvent& event) noexcept
{
    instrument.dispatchEvent (event);
}

void Zev2AudioProcessor::handleTransportCommand (const KQInstrumentEvent& event) noexcept
{
    players.tabPlayer.handleTransportCommand (event.type, event.seekMeasure, event.seekBeat);
}

void Zev2AudioProcessor::syncKeyboardMode()
{
    getKeyboardState()->syncMode (controlModule.isCapoForceArmed(), controlModule.getPlayMode());
}

const KQSampleRegion* Zev2AudioProcessor::getLastStartedRegion()
{
    return instrument.getLastSustainRegion();
}

void Zev2AudioProcessor::messageThreadTick()
{
    keyboardState.applyHostNotes();
    refreshTailLength();
}

double Zev2AudioProcessor::tailSecondsFor (const ZUNParameterList& list, KQFxModuleV1& rack,
                                           double irSeconds) noexcept
{
    // Each stage rings into the next: the voices' release, the echo's repeats down to -60 dB, the reverb.
    auto value = [&list] (ParamId id) {
        auto* p = list.getParameter (id);
        return p != nullptr ? (double) p->getValueAsFloat() : 0.0;
    };

    double tail = juce::jmax (0.0, value (ParamId::mReleaseTime)) * 0.001;
    if (! rack.areEffectsOn())
        return tail;

    if (value (ParamId::fxDelayToggle) > 0.5 && rack.isEchoOn())
    {
        double echo = 0.0;
        for (int k = 0; k < KQEchoModule::kNumTaps; ++k)
        {
            auto& tap = rack.echo.getTap (k);
            if (! tap.isSounding())
                continue;
            const double delay = KQEchoTap::delaySeconds (rack.echo.getTempo(), rack.echo.getUnit(),
                                                          tap.gridIndex.load(), tap.steps.load());
            const double feedback = juce::jlimit (0.0, 0.99, tap.feedbackPercent.load() * 0.01);
            const double repeats = feedback <= 0.001 ? 1.0 : 1.0 + std::ceil (std::log (0.001) / std::log (feedback));
            echo = juce::jmax (echo, delay * repeats);
        }
        tail += echo;
    }

    if (value (ParamId::fxReverbToggle) > 0.5 && rack.reverb.isEnabled())
        tail += irSeconds * juce::jmax (1.0, value (ParamId::fxReverbSize) / 100.0) + value (ParamId::fxReverbPreDelay) * 0.001;

    return juce::jlimit (0.0, 600.0, tail);
}

void Zev2AudioProcessor::refreshTailLength()
{
    const std::scoped_lock sl (tailLock);
    const int row = effectRack.reverb.getIrRow();
    if (row != tailIrRow)
    {
        juce::AudioBuffer<float> response;
        double rate = 0.0;
        tailIrSeconds = effectRack.reverb.getIrBuffer (row, response, rate) && rate > 0.0
                            ? response.getNumSamples() / rate
                            : 0.0;
        tailIrRow = row;
    }
    tailSeconds.store (tailSecondsFor (paramList, effectRack, tailIrSeconds), std::memory_order_relaxed);
}

//==============================================================================
// Effect preset framing

void Zev2AudioProcessor::beginEqualiserBatch() { effectRack.mainEq.beginBatch(); }
void Zev2AudioProcessor::endEqualiserBatch() { effectRack.mainEq.rebuildFilters(); }
void Zev2AudioProcessor::beginReverbBatch() { effectRack.reverb.prepared.store (false); }

void Zev2AudioProcessor::endReverbBatch()
{
    effectRack.reverb.prepared.store (true);
    effectRack.reverb.reloadCurrentIr();
}

juce::String Zev2AudioProcessor::getReverbIrPath() { return reverbIrPath; }

void Zev2AudioProcessor::setReverbIrPath (const juce::String& path)
{
    reverbIrPath = path;
    effectRack.reverb.setUserIrPath (path);
    if (path.isNotEmpty() && effectRack.reverb.loadIrFile())
        effectRack.reverb.reloadCurrentIr();
}
