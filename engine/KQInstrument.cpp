/*
 * Renders one instrument. A host block is cut into slices; in each, queued messages and clock
 * tasks act at their sample, the voices add into layer buses, and the layers pass through the
 * configurator's hooks to the output. Tasks live in a list under taskLock; adding, removing or
 * resetting on the rendering thread queues the change when another thread holds that lock, and a
 * later sample applies it. setVoiceCount() rebuilds the voices with the host suspended and the
 * disk thread kept off this instrument; a request made during a render is stored for later.
 */
#include "engine/KQInstrument.h"

#include "core/base/KQPluginController.h"
#include "core/base/KQPluginExtAPI.h"

#include "engine/VoiceParameterUpdater.h"
#include "platform/System.h"
#include "tables/ProcessStatics.h"

#include <algorithm>
#include <cmath>
#include <iostream>

//==============================================================================
void KQOutputFollower::setSampleRate (float rate) noexcept
{
    // One-pole step per sample: after the given seconds, e^-2.2 or about 11 % of the distance is
    // left. At 48000 Hz, 0.01 s gives 1 - exp(-2.2 / 480), about 0.0046.
    const auto coefficient = [rate] (float seconds) { return 1.0f - std::exp (-2.2f / (seconds * rate)); };
    attack = coefficient (0.01f);
    release = coefficient (0.3f);
    decay = coefficient (0.8f);
}

void KQOutputFollower::process (float x) noexcept
{
    // An input equal to the level counts as rising, so silence at level 0 stays in this branch.
    if (x >= level)
    {
        falling = false;
        level = (1.0f - attack) * level + attack * x;
        peak = std::max ((1.0f - decay) * peak, level);
        return;
    }

    if (! falling)
    {
        peak = std::max (peak, level);
        falling = true;
    }

    // On the way down the input's value is not used: the level decays towards 0 until an input
    // reaches it again.
    level = (1.0f - release) * level;
    peak = (1.0f - decay) * peak;
}

void KQOutputFollower::processPair (KQOutputFollower& left, KQOutputFollower& right, const float* l,
                                    const float* r, int n) noexcept
{
    // process()'s steps without its branches (the meter's direction changes with every wave of the signal, so
    // they are mispredicted often), with both channels' chains interleaved and their state in registers.
    struct State
    {
        float level, peak, attack, release, decay;
        bool falling;

        void step (float input) noexcept
        {
            // The magnitude is taken here, whereas process() uses its input as given.
            const float x = std::abs (input);
            const bool rising = x >= level;
            const float up = (1.0f - attack) * level + attack * x;
            const float down = (1.0f - release) * level;
            const float held = falling ? peak : std::max (peak, level);
            const float peakUp = std::max ((1.0f - decay) * peak, up);
            const float peakDown = (1.0f - decay) * held;
            // The level may change only now: both candidates for it and the held peak above are
            // computed from its old value.
            level = rising ? up : down;
            peak = rising ? peakUp : peakDown;
            falling = ! rising;
        }
    };
    State a { left.level, left.peak, left.attack, left.release, left.decay, left.falling };
    State b { right.level, right.peak, right.attack, right.release, right.decay, right.falling };
    for (int s = 0; s < n; ++s)
    {
        a.step (l[s]);
        b.step (r[s]);
    }
    // Only level, peak and direction go back to the members, since the steps leave the
    // coefficients unchanged.
    left.level = a.level;
    left.peak = a.peak;
    left.falling = a.falling;
    right.level = b.level;
    right.peak = b.peak;
    right.falling = b.falling;
}

//==============================================================================
void KQInstrument::TaskListLock::enter() noexcept
{
    const auto self = std::this_thread::get_id();
    // Only this thread ever stores its own id here, so finding it proves that the lock is already
    // held by it. The depth can then be changed without further protection, and nested calls do
    // not block themselves.
    if (owner.load (std::memory_order_acquire) == self)
    {
        ++depth;
        return;
    }

    lock.enter();
    owner.store (self, std::memory_order_release);
    depth = 1;
}

bool KQInstrument::TaskListLock::tryEnter() noexcept
{
    const auto self = std::this_thread::get_id();
    if (owner.load (std::memory_order_acquire) == self)
    {
        ++depth;
        return true;
    }
    // On failure owner and depth stay untouched, as they belong to the thread that holds the lock.
    if (! lock.tryEnter())
        return false;
    owner.store (self, std::memory_order_release);
    depth = 1;
    return true;
}

void KQInstrument::TaskListLock::exit() noexcept
{
    if (--depth > 0)
        return;

    // The owner is cleared before the lock is released; the other way round, this store could wipe
    // the id the next holder has just written.
    owner.store (std::thread::id(), std::memory_order_release);
    lock.exit();
}

bool KQInstrument::TaskListLock::isHeldByCurrentThread() const noexcept
{
    return owner.load (std::memory_order_acquire) == std::this_thread::get_id();
}

//==============================================================================
namespace
{
juce::String layerDatabaseName (const juce::String& base, int layer)
{
    // Layer 0 keeps the plain name; for base "Bass", layer 2 is "BassCom2".
    return layer == 0 ? base : base + "Com" + juce::String (layer);
}
}

KQInstrument::KQInstrument (int channels, int blockFrames, KQSampleDatabase* db, KQPluginExtAPI* hostToUse,
                            const int* channelMap)
    : KQVoiceHost (juce::jlimit (1, 2, channels), juce::jlimit (kMinStreamBlockFrames, kMaxStreamBlockFrames, blockFrames)),
      database (db),
      host (hostToUse),
      stringChannelMap (channelMap),
      audioModule (*this, db)
{
    setName ("unnamed");
    voiceHooks = configurator;
    if (database != nullptr)
    {
        diskForwarder = std::make_unique<DiskThreadForwarder> (*database);
        diskStream = diskForwarder.get();
    }

    {
        const juce::ScopedLock sl (gPluginGlobalLock);
        // A straight line until a sensitivity is set: velocity 0 gives 0, 64 gives about 0.504 and
        // 127 gives 1.
        velocityTable[0].store (0.0f);
        for (int i = 1; i < 128; ++i)
            velocityTable[(size_t) i].store ((float) i / 127.0f);
    }

    for (auto& m : outputMeter)
        m.setSampleRate (getSampleRate());

    // Reserved here so that adding during a render need not allocate; addMidiOutEvent() keeps
    // within this size.
    midiOut.ensureSize (kMidiOutCapacityBytes);
}

KQInstrument::~KQInstrument()
{
    if (zev::platform::diagnosticsEnabled())
        std::cout << "~KQInstrument out" << std::endl;

    // The product's collaborators may be gone already: ending voices must not call them.
    setConfigurator (nullptr);
    setControlModule (nullptr);
    voiceUpdater = nullptr;

    {
        const ScopedTaskLock sl (taskLock);
        for (int i = 0; i < taskCount; ++i)
            if (auto* t = tasks[(size_t) i]; t != nullptr)
            {
                // Every listed task is stopped, but only those the list owns are deleted; the
                // others still belong to whoever added them.
                t->stop();
                if (t->isOwnedByList())
                    delete t;
            }
        taskCount = 0;
    }

    // The voices go while the members of this object still exist, because members are destroyed
    // only after this body ends.
    const juce::ScopedLock sl (rebuildLock);
    audioModule.destroyVoices();
}

//==============================================================================
KQInstrumentEvent& KQInstrument::processEvent (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept
{
    out.reset();
    controlModule->translate (out, message);
    addMidiOutEvent (out);
    audioModule.handleEvent (out);
    return out;
}

void KQInstrument::dispatchEvent (KQInstrumentEvent& event) noexcept
{
    if (! event.ready)
        controlModule->translateEvent (event);

    addMidiOutEvent (event);
    audioModule.handleEvent (event);
}

bool KQInstrument::addMidiOutEvent (const KQInstrumentEvent& event) noexcept
{
    // The map must hold at least four entries, as the span below covers exactly four. A null map
    // gives an empty span.
    const auto* map = stringChannelMap.load (std::memory_order_acquire);
    const auto bytes = makeMidiOutCopy (event, perStringChannels.load (std::memory_order_relaxed),
                                        map != nullptr ? std::span<const int> (map, 4) : std::span<const int>());
    if (! bytes.valid)
        return false;

    // A MidiBuffer grows by allocating; past its reserved room the copy is dropped instead.
    constexpr int bytesPerEvent = 3 + (int) (sizeof (std::int32_t) + sizeof (std::uint16_t));
    // One message takes 3 bytes of data, 4 for its position and 2 for its size, so 9 bytes must
    // still be free.
    if (midiOut.data.size() + bytesPerEvent > kMidiOutCapacityBytes)
        return false;

    const std::uint8_t raw[3] { bytes.status, bytes.data1, bytes.data2 };
    // Counted from the start of the host block: sample 10 of a slice that starts at 64 is placed
    // at 74.
    return midiOut.addEvent (raw, 3, sliceStartInBlock + sampleInSlice);
}

void KQInstrument::clearMidiOut() noexcept
{
    midiOut.clear();
    // renderBlock() only adds to this offset, so it has to be cleared between blocks, or the next
    // block's events would be placed after the end of the last.
    sliceStartInBlock = 0;
}

//==============================================================================
bool KQInstrument::addPendingInput (const UiMidiMessage& message) noexcept
{
    // A full list refuses the message and leaves those already queued alone; the caller learns it
    // from the result.
    if (pendingCount >= kPendingInputCapacity)
        return false;

    pendingInput[(size_t) pendingCount++] = message;
    return true;
}

void KQInstrument::shiftPendingInput (int delta) noexcept
{
    // renderBlock() passes minus the slice length, so after a slice of 256 samples a message at
    // 300 stands at 44 of the next one.
    for (int i = 0; i < pendingCount; ++i)
        pendingInput[(size_t) i].samplePosition += delta;
}

void KQInstrument::scalePendingInput() noexcept
{
    for (int i = 0; i < pendingCount; ++i)
    {
        auto& m = pendingInput[(size_t) i];
        // The cast drops the fraction: position 101 at a scale of 0.5 becomes 50.
        m.samplePosition = (int) ((float) m.samplePosition * eventTimeScale);
    }
}

void KQInstrument::dropPastInput() noexcept
{
    // Messages already due have been shifted below 0. The rest close up in place and keep their
    // order, since kept never passes i; they wait for the next block.
    int kept = 0;
    for (int i = 0; i < pendingCount; ++i)
        if (pendingInput[(size_t) i].samplePosition >= 0)
            pendingInput[(size_t) kept++] = pendingInput[(size_t) i];
    pendingCount = kept;
}

void KQInstrument::processInputAt (int sample) noexcept
{
    // Index loop: the count is read afresh, and handling one message never adds to the list.
    for (int i = 0; i < pendingCount; ++i)
    {
        if (pendingInput[(size_t) i].samplePosition != sample)
            continue;

        // Handling does not take the message off the list. It stays until the shift after the
        // slice makes its position negative and dropPastInput() removes it.
        const UiMidiMessage message = pendingInput[(size_t) i];
        KQInstrumentEvent event;
        processEvent (event, message);

        UiMidiMessage next;
        // At most one follow-up for each message, played at the same sample right after it.
        if (controlModule->followUp (next))
        {
            KQInstrumentEvent second;
            processEvent (second, next);
        }
    }
}

//==============================================================================
void KQInstrument::renderBlock (float* const* channels, int numChannels, int numSamples)
{
    if (channels == nullptr || (numChannels != 1 && numChannels != 2) || numSamples <= 0)
        return;

    // Marks this thread as the renderer for the length of the block. setVoiceCount(),
    // stopAllVoices() and the task calls compare against it, so it is cleared at the end: the same
    // thread may rebuild voices between blocks.
    renderingThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    const bool waits = productWaitsForDisk.load (std::memory_order_relaxed)
                    || (host != nullptr && host->isNonRealtimeRender());
    // The exchange yields the previous mode. Only the change from waiting to not waiting announces
    // what is left over, and with 0 as the threshold any amount counts.
    if (waitForDisk.exchange (waits, std::memory_order_relaxed) && ! waits)
        announceUnannouncedDiskWork (0);

    for (int done = 0; done < numSamples;)
    {
        // renderSlice() refuses more than kMaxSliceSamples, so a longer block goes in pieces and
        // the last one takes the rest.
        const int n = std::min (kMaxSliceSamples, numSamples - done);
        float* sliceChannels[2] { channels[0] + done, numChannels > 1 ? channels[1] + done : nullptr };
        renderSlice (sliceChannels, numChannels, n);
        shiftPendingInput (-n);
        sliceStartInBlock += n;
        done += n;
    }

    dropPastInput();
    if (waits)
        announceUnannouncedDiskWork (kDiskWorkPerWake);
    renderingThread.store (std::thread::id(), std::memory_order_relaxed);
}

void KQInstrument::renderSlice (float* const* out, int numChannels, int n) noexcept
{
    if (n <= 0 || n > kMaxSliceSamples || (numChannels != 1 && numChannels != 2))
        return;

    const juce::ScopedNoDenormals noDenormals;

    controlModule->onSliceStart (n);

    // Cleared first because the layers are added onto the output further down.
    for (int c = 0; c < numChannels; ++c)
        std::fill (out[c], out[c] + n, 0.0f);

    if (voiceUpdater != nullptr)
        voiceUpdater->applyPending();

    // Read once, so a change made by an event in this slice takes effect with the next. The value
    // counts extra layers: 2 means layers 0, 1 and 2, hence the loops up to and including it.
    const int layers = extraLayers;
    const bool mono = dualMono;
    auto& config = *configurator;

    // Next sample at which a queued message is due, so that most samples skip the scan.
    const auto nextDue = [this] (int from) {
        // Stands for nothing due, as w stays below it. With messages at 10 and 40, a search from 0
        // finds 10 and one from 11 finds 40.
        int due = kMaxSliceSamples;
        for (int i = 0; i < pendingCount; ++i)
        {
            const int p = pendingInput[(size_t) i].samplePosition;
            if (p >= from && p < due)
                due = p;
        }
        return due;
    };
    int due = nextDue (0);

    // Where the voices add one frame when they go frame by frame.
    float direct[kMaxLayers][2] {};
    float aux[kMaxLayers][2] {};
    KQVoiceMix frameMix;
    frameMix.highestLayer = layers;
    frameMix.dualMono = mono;
    for (int k = 0; k <= layers; ++k)
        for (int c = 0; c < 2; ++c)
        {
            frameMix.direct[k][c] = &direct[k][c];
            frameMix.aux[k][c] = &aux[k][c];
        }

    for (int w = 0; w < n; ++w)
    {
        // addMidiOutEvent() reads this for the event's time, so it must be set before any message
        // or task acts.
        sampleInSlice = w;

        if (w == due)
        {
            processInputAt (w);
            due = nextDue (w + 1);
        }

        // Success leaves the lock held, so it is released here. On failure the queue stays and the
        // next sample tries again.
        if (pendingTaskChangeCount > 0 && applyPendingTaskChanges())
            taskLock.exit();
        if (taskCount > 0)
            tickTasks();

        // Up to the next message, while no task fires (their ticks only count), nothing acts but the voices:
        // they may render the frames as a run each, which is most of the cost of a block.
        // The task list stays locked through such a run, so no other thread changes it between the count and
        // the skip; when another thread holds it, this sample goes frame by frame.
        int run = std::min (due, n) - w;
        // At w = 10 with a message due at 40 in a slice of 64, the run is at most 30 frames, 10 to
        // 39, so the message still acts before its own frame.
        bool holdingTasks = false;
        if (run >= kMinVoiceRun && taskCount > 0)
        {
            holdingTasks = taskLock.tryEnter();
            // This frame's tick has had its turn above, so only the ticks after it must be quiet.
            // If 5 of the next 29 are, the run is 6 frames; without the lock it is 0.
            run = holdingTasks ? 1 + countQuietTaskTicks (run - 1) : 0;
        }
        const bool ranAhead = run >= kMinVoiceRun && renderVoiceRun (w, run, layers, mono);
        // The skipped ticks are made up only when the voices really ran ahead; otherwise the
        // samples that follow tick them one by one.
        if (ranAhead && holdingTasks)
            skipQuietTaskTicks (run - 1);
        if (holdingTasks)
            taskLock.exit();
        if (ranAhead)
        {
            // The loop adds the last step itself: from 10, a run of 30 sets 39 and goes on at 40.
            w += run - 1;
            continue;
        }

        // The voices add to these cells, so each frame has to start from zero.
        for (int k = 0; k <= layers; ++k)
            direct[k][0] = direct[k][1] = aux[k][0] = aux[k][1] = 0.0f;
        const bool anyEnded = audioModule.addFrame (frameMix, 0);

        for (int k = 0; k <= layers; ++k)
            mixLayerFrame (w, k, layers == 0, direct[k][0], direct[k][1], aux[k][0], aux[k][1]);

        // Only the render ends voices between events (stopAllVoices empties the list itself).
        if (anyEnded)
            audioModule.removeInactiveVoices();
    }

    for (int k = 0; k <= layers; ++k)
        config.processLayer (layerBuffers[(size_t) k], numChannels, n, effectRack, k);
    // Called once all layers have had their own processing and before they are summed, so it can
    // still work on them separately.
    config.mixLayers (layerBuffers.data(), n, effectRack, layers);

    for (int c = 0; c < numChannels; ++c)
    {
        float* dst = out[c];
        for (int k = 0; k <= layers; ++k)
        {
            const float* src = layerBuffers[(size_t) k].channel (c);
            for (int s = 0; s < n; ++s)
                dst[s] += src[s];
        }
    }

    config.afterLayerSum (out, numChannels, n);
    config.processOutput (out, numChannels, n, effectRack);

    // The output gains and the meters need two channels, so a mono render skips both.
    if (numChannels == 2)
    {
        config.applyOutputGains (out[0], out[1], n);
        followOutput (out[0], out[1], n);
    }

    activeVoiceCount.store (audioModule.getNumActiveVoices(), std::memory_order_relaxed);
    controlModule->advanceSampleClock (n);
}

void KQInstrument::followOutput (const float* left, const float* right, int n) noexcept
{
    const auto reads = outputPeakReads.load (std::memory_order_relaxed);
    if (reads != outputPeakReadsSeen)
    {
        outputPeakReadsSeen = reads;
        samplesSinceMeterRead = 0;
    }
    // The meters run only while someone reads them: with an idle time of 2 s at 48000 Hz, they
    // stop after 96000 samples without a read. The first slice that sees a new read starts them
    // again.
    const bool wanted = (double) samplesSinceMeterRead < (double) kMeterIdleSeconds * (double) getSampleRate();
    if (wanted != metersRunning)
    {
        // Starting or stopping: from silence, as a new instrument's meters start.
        metersRunning = wanted;
        for (auto& m : outputMeter)
            m.reset();
    }
    samplesSinceMeterRead += n;
    if (! wanted)
        return;
    KQOutputFollower::processPair (outputMeter[0], outputMeter[1], left, right, n);
    outputMeter[0].publish();
    outputMeter[1].publish();
}

bool KQInstrument::renderVoiceRun (int w, int count, int layers, bool mono) noexcept
{
    auto& buses = runBuses->frames;
    KQVoiceMix mix;
    mix.highestLayer = layers;
    mix.dualMono = mono;
    for (int k = 0; k <= layers; ++k)
        for (int c = 0; c < 2; ++c)
        {
            // Index 0 holds the direct bus and index 1 the aux bus. Only the frames of this run
            // are cleared.
            std::fill (buses[k][0][c], buses[k][0][c] + count, 0.0f);
            std::fill (buses[k][1][c], buses[k][1][c] + count, 0.0f);
            mix.direct[k][c] = buses[k][0][c];
            mix.aux[k][c] = buses[k][1][c];
        }

    // On false the caller renders the same frame by the other path, so renderVoicesAhead() must
    // refuse before it moves any voice on. The layer buffers are untouched at this point.
    if (! audioModule.renderVoicesAhead (mix, count))
        return false;

    // The layer mix of each frame, as the frame-by-frame path does it; a whole layer at once where the
    // configurator says what its mute does over the run.
    std::array<KQConfigurator::LayerRun, kMaxLayers> runs {};
    bool perFrame = false;
    for (int k = 0; k <= layers; ++k)
    {
        runs[(size_t) k] = configurator->layerRunOf (k);
        // One layer that needs its hooks for each frame sends all of them through the frame loop,
        // which calls the hooks in the same order as renderSlice() does: frame by frame, layer by
        // layer.
        perFrame = perFrame || runs[(size_t) k] == KQConfigurator::LayerRun::perFrame;
        // A single layer has no mute to apply.
        if (layers == 0 && runs[(size_t) k] == KQConfigurator::LayerRun::silences)
            runs[(size_t) k] = KQConfigurator::LayerRun::passes;
    }
    if (perFrame)
    {
        for (int f = 0; f < count; ++f)
            for (int k = 0; k <= layers; ++k)
                mixLayerFrame (w + f, k, layers == 0, buses[k][0][0][f], buses[k][0][1][f], buses[k][1][0][f],
                               buses[k][1][1][f]);
        return true;
    }
    for (int k = 0; k <= layers; ++k)
    {
        float* const left = layerBuffers[(size_t) k].left + w;
        float* const right = layerBuffers[(size_t) k].right + w;
        const float* const dl = buses[k][0][0];
        const float* const dr = buses[k][0][1];
        const float* const al = buses[k][1][0];
        const float* const ar = buses[k][1][1];
        // Neither applyLayerMute() nor afterLayerMute() is called on this path. A configurator may
        // therefore answer passes or silences only if its hooks would do just that to every frame
        // of the run.
        if (runs[(size_t) k] == KQConfigurator::LayerRun::silences)
            std::fill (left, left + count, 0.0f);
        else
            for (int f = 0; f < count; ++f)
                left[f] = dl[f] + al[f];
        if (runs[(size_t) k] == KQConfigurator::LayerRun::silences)
            std::fill (right, right + count, 0.0f);
        else
            for (int f = 0; f < count; ++f)
                right[f] = dr[f] + ar[f];
    }
    return true;
}

void KQInstrument::mixLayerFrame (int at, int layer, bool onlyLayer, float directLeft, float directRight,
                                  float auxLeft, float auxRight) noexcept
{
    // Without extra layers there is no layer mute to apply.
    if (! onlyLayer)
    {
        configurator->applyLayerMute (directLeft, directRight, layer);
        configurator->applyLayerMute (auxLeft, auxRight, layer);
    }
    // Only the aux pair is handed over, so this hook cannot change the direct signal. It comes
    // after the mute and runs for a single layer too.
    configurator->afterLayerMute (auxLeft, auxRight, layer);
    layerBuffers[(size_t) layer].left[at] = directLeft + auxLeft;
    layerBuffers[(size_t) layer].right[at] = directRight + auxRight;
}

void KQInstrument::setSampleRate (float rate)
{
    // Written this way round so that NaN is refused along with zero and negative rates.
    if (! (rate > 0.0f))
        return;

    sampleRate.store (rate);
    for (auto& m : outputMeter)
        m.setSampleRate (rate);

    // The rate is cut to a whole number here, so 44100.5 becomes 44100, while the instrument and
    // its meters keep the fraction.
    KQMillisecondTimer::setProcessEngineRate ((int) rate);
}

void KQInstrument::advanceSampleClock (int numEngineSamples)
{
    controlModule->advanceSampleClock (numEngineSamples);
}

//==============================================================================
bool KQInstrument::onRenderingThread() const noexcept
{
    // True inside this instrument's renderBlock() and also on a thread the plug-in controller
    // knows as realtime, so such a thread queues task changes outside a block too.
    return renderingThread.load (std::memory_order_relaxed) == std::this_thread::get_id()
        || KQPluginController::isRealtimeThread();
}

// On false the task was neither listed nor queued, and even one meant to be owned stays with the
// caller. Once queued, an owned task belongs to the list.
bool KQInstrument::addTask (KQClock* task, double periodMs, double beatsPerMs, const double* increment,
                            double startTime, bool immediate, bool owned)
{
    if (task == nullptr)
        return false;

    if (! onRenderingThread())
    {
        const ScopedTaskLock sl (taskLock);
        return addTaskLocked (task, periodMs, beatsPerMs, increment, startTime, immediate, owned);
    }

    // Earlier queued changes go first, so that an older removal of the same task cannot undo this
    // add.
    if (applyPendingTaskChanges())
    {
        const bool added = addTaskLocked (task, periodMs, beatsPerMs, increment, startTime, immediate, owned);
        taskLock.exit();
        return added;
    }

    if (pendingTaskChangeCount >= kPendingTaskChanges)
        return false;
    // The increment is kept as a pointer, so the value it points to must live until the queue is
    // applied and beyond, for as long as the task reads it.
    pendingTaskChanges[(size_t) pendingTaskChangeCount++] = { PendingTaskChange::Kind::add, task, periodMs,
                                                              beatsPerMs, increment, startTime, immediate, owned };
    return true;
}

bool KQInstrument::addTaskLocked (KQClock* task, double periodMs, double beatsPerMs, const double* increment,
                                  double startTime, bool immediate, bool owned) noexcept
{
    // A task listed twice would tick twice per sample, and an owned one would be deleted twice.
    for (int i = 0; i < taskCount; ++i)
        if (tasks[(size_t) i] == task)
        {
            task->start (periodMs, beatsPerMs, increment, startTime, immediate, owned);
            return true;
        }

    if (taskCount >= kTaskCapacity)
    {
        compactTasks();
        if (taskCount >= kTaskCapacity)
            return false;
    }

    task->start (periodMs, beatsPerMs, increment, startTime, immediate, owned);
    tasks[(size_t) taskCount++] = task;
    return true;
}

void KQInstrument::removeTask (KQClock* task)
{
    if (task == nullptr)
        return;

    if (! onRenderingThread())
    {
        const ScopedTaskLock sl (taskLock);
        removeTaskLocked (task);
        return;
    }

    if (applyPendingTaskChanges())
    {
        removeTaskLocked (task);
        taskLock.exit();
        return;
    }

    if (pendingTaskChangeCount < kPendingTaskChanges)
    {
        // The list keeps its pointer until the queue is applied, so the task must not be destroyed
        // before then.
        pendingTaskChanges[(size_t) pendingTaskChangeCount++] = { PendingTaskChange::Kind::remove, task };
        return;
    }
    // No room to queue: only this thread ticks, so a stopped task is unlinked by the next tick.
    task->stop();
}

void KQInstrument::removeTaskLocked (KQClock* task) noexcept
{
    for (int i = 0; i < taskCount; ++i)
        if (tasks[(size_t) i] == task)
        {
            unlinkTaskAt (i);
            return;
        }
}

void KQInstrument::removeAllTasksLocked() noexcept
{
    // While the flag is set, unlinking only empties slots. Otherwise removing A from [A, B] would
    // move B to slot 0 and the loop, going on at 1, would miss it. Inside a tick the old value
    // stays true and the tick does the compacting.
    const bool wasTicking = tickingTasks;
    tickingTasks = true;
    for (int i = 0; i < taskCount; ++i)
        if (tasks[(size_t) i] != nullptr)
            unlinkTaskAt (i);
    tickingTasks = wasTicking;
    if (! tickingTasks)
        compactTasks();
}

// Returns true with taskLock held, and the caller must release it; this lets a further change
// follow in the same hold. The entries are applied in the order they were queued. On false nothing
// has changed.
bool KQInstrument::applyPendingTaskChanges() noexcept
{
    if (! taskLock.tryEnter())
        return false;

    for (int i = 0; i < pendingTaskChangeCount; ++i)
    {
        const auto& c = pendingTaskChanges[(size_t) i];
        switch (c.kind)
        {
            case PendingTaskChange::Kind::add:
                if (! addTaskLocked (c.task, c.periodMs, c.beatsPerMs, c.increment, c.startTime, c.immediate,
                                     c.owned)
                    && c.owned)
                    delete c.task; // the list took it over when the add was queued
                break;
            case PendingTaskChange::Kind::remove: removeTaskLocked (c.task); break;
            case PendingTaskChange::Kind::removeAll: removeAllTasksLocked(); break;
        }
    }
    pendingTaskChangeCount = 0;
    return true;
}

bool KQInstrument::hasTask (const KQClock* task) const noexcept
{
    auto& list = const_cast<TaskListLock&> (taskLock);
    // The list lags behind this thread's queue, so the queue is searched first, from its end: add
    // then remove of a task gives false, while removeAll then add gives true.
    if (onRenderingThread())
    {
        // The latest queued change decides.
        for (int i = pendingTaskChangeCount; --i >= 0;)
            if (const auto& c = pendingTaskChanges[(size_t) i];
                c.kind == PendingTaskChange::Kind::removeAll || c.task == task)
                return c.kind == PendingTaskChange::Kind::add;
        // While another thread holds the list: the task's own state, which only this thread and the list's
        // changes set.
        if (! list.tryEnter())
            return task != nullptr && task->isRunning();
    }
    else
    {
        list.enter();
    }

    bool listed = false;
    for (int i = 0; i < taskCount && ! listed; ++i)
        listed = tasks[(size_t) i] == task;
    list.exit();
    return listed;
}

int KQInstrument::getNumTasks() const noexcept
{
    const ScopedTaskLock sl (taskLock);
    // Emptied slots are still part of taskCount: 5 slots with 2 emptied make 3 tasks. Queued
    // changes are not counted.
    return taskCount - taskTombstones;
}

void KQInstrument::unlinkTaskAt (int index) noexcept
{
    // The caller holds the lock and names a slot in use. An owned task is gone afterwards, and
    // outside a tick the later tasks move down, so neither the pointer nor the index may be used
    // again.
    auto* t = tasks[(size_t) index];
    t->stop();
    if (t->isOwnedByList())
        delete t;

    // While the tasks are ticking, a slot is only emptied: the pass that is walking the list compacts it.
    tasks[(size_t) index] = nullptr;
    ++taskTombstones;
    if (! tickingTasks)
        compactTasks();
}

void KQInstrument::compactTasks() noexcept
{
    if (taskTombstones == 0)
        return;

    // The order of the tasks is kept: [A, empty, C] becomes [A, C] with a count of 2, and the
    // stale copy at the end is cleared.
    int kept = 0;
    for (int i = 0; i < taskCount; ++i)
        if (tasks[(size_t) i] != nullptr)
            tasks[(size_t) kept++] = tasks[(size_t) i];
    for (int i = kept; i < taskCount; ++i)
        tasks[(size_t) i] = nullptr;
    taskCount = kept;
    taskTombstones = 0;
}

void KQInstrument::tickTasks() noexcept
{
    // Every sample while a task runs: when another thread is changing the list, the tasks tick on the next
    // sample instead of this thread waiting.
    if (! taskLock.tryEnter())
        return;
    struct Exit
    {
        TaskListLock& lock;
        ~Exit() { lock.exit(); }
    } exit { taskLock };
    // The lock lets its own holder in again, so a call made from inside a task's tick gets this
    // far; it must not start a second walk.
    if (tickingTasks)
        return;

    tickingTasks = true;
    // The count is read afresh, so a task appended by another's tick is reached in the same walk.
    for (int i = 0; i < taskCount; ++i)
    {
        auto* t = tasks[(size_t) i];
        if (t == nullptr)
            continue;

        // The result is kept in a local because t may be deleted by now. The slot is compared
        // before t is touched again.
        const bool finished = t->tick();
        // A task may have removed (and so deleted) itself inside tick: then its slot is empty already.
        if (tasks[(size_t) i] == t && (finished || ! t->isRunning()))
            unlinkTaskAt (i);
    }
    tickingTasks = false;
    compactTasks();
}

// The smallest answer wins: with a limit of 29 and tasks quiet for 12 and 5 ticks, the result is
// 5. The first task that fires on the next tick makes it 0 and ends the search.
int KQInstrument::countQuietTaskTicks (int limit) noexcept
{
    jassert (taskLock.isHeldByCurrentThread());
    int quiet = limit;
    for (int i = 0; i < taskCount && quiet > 0; ++i)
        if (auto* t = tasks[(size_t) i]; t != nullptr)
            quiet = std::min (quiet, t->countQuietTicks (quiet));
    return quiet;
}

// The count must not exceed what countQuietTaskTicks() returned under the same hold of the lock,
// or a task would be carried past the tick on which it fires.
void KQInstrument::skipQuietTaskTicks (int count) noexcept
{
    jassert (taskLock.isHeldByCurrentThread());
    for (int i = 0; i < taskCount; ++i)
        if (auto* t = tasks[(size_t) i]; t != nullptr)
            t->skipQuietTicks (count);
}

void KQInstrument::reset() noexcept
{
    if (! onRenderingThread())
    {
        const ScopedTaskLock sl (taskLock);
        removeAllTasksLocked();
    }
    else if (applyPendingTaskChanges())
    {
        removeAllTasksLocked();
        taskLock.exit();
    }
    else
    {
        // Everything queued before would be undone by this: only the removal of all stays queued.
        for (int i = 0; i < pendingTaskChangeCount; ++i)
            if (const auto& c = pendingTaskChanges[(size_t) i]; c.kind == PendingTaskChange::Kind::add && c.owned)
                delete c.task;
        // Using the first entry always works, even when the queue was full.
        pendingTaskChanges[0] = { PendingTaskChange::Kind::removeAll };
        pendingTaskChangeCount = 1;
    }

    // The voices are released at once in all three cases, even when the removal of the tasks is
    // still queued.
    KQInstrumentEvent event;
    event.type = KQEventType::releaseAll;
    controlModule->translateEvent (event);
    addMidiOutEvent (event);
    audioModule.handleEvent (event);
}

//==============================================================================
void KQInstrument::setVoiceCount (int count)
{
    const int wanted = juce::jlimit (kMinVoices, kMaxVoices, count);

    // Rebuilding from inside a render would free the voices the renderer is walking.
    if (renderingThread.load (std::memory_order_relaxed) == std::this_thread::get_id())
    {
        // A later request replaces an earlier one; applyDeferredVoiceCount() picks it up outside
        // the render.
        deferredVoiceCount.store (wanted);
        return;
    }

    // Drops an older stored request, which would otherwise replace this newer count later.
    deferredVoiceCount.store (0);

    // Nested with any suspension the host already holds (a load that changes the voice count).
    struct Suspension
    {
        explicit Suspension (KQPluginExtAPI* h) : host (h)
        {
            if (host != nullptr)
                host->setProcessingSuspended (true);
        }
        ~Suspension()
        {
            if (host != nullptr)
                host->setProcessingSuspended (false);
        }
        KQPluginExtAPI* const host;
    } const suspension (host);

    // Only this instrument's voices are rebuilt, so only they leave the disk thread's walk; the other
    // instances keep streaming.
    auto* disk = database != nullptr ? &database->getDiskThread() : nullptr;
    // With a placeholder instead of a real thread the pointer is null and nothing is excluded.
    // Declared after the suspension, so it ends first: the disk thread may walk the new voices
    // before the host processes again.
    const KQDiskThread::ScopedExclusion exclusion (disk != nullptr ? KQDiskThread::of (*disk) : nullptr, this);
    voiceCount.store (wanted);
    rebuildVoices();
}

void KQInstrument::stopAllVoices() noexcept
{
    // The rendering thread goes without the lock and so does not wait for a rebuild here; other
    // threads take it, so that no rebuild frees the voices meanwhile.
    if (renderingThread.load (std::memory_order_relaxed) == std::this_thread::get_id())
    {
        audioModule.stopAllVoices();
        return;
    }

    const juce::ScopedLock sl (rebuildLock);
    audioModule.stopAllVoices();
}

bool KQInstrument::applyDeferredVoiceCount()
{
    // Taking and clearing in one step serves each request once. Call it outside renderBlock(),
    // where setVoiceCount() would only store the request again.
    const int wanted = deferredVoiceCount.exchange (0);
    if (wanted == 0)
        return false;

    setVoiceCount (wanted);
    return true;
}

void KQInstrument::rebuildVoices()
{
    const juce::ScopedLock sl (rebuildLock);
    // Cleared under the lock and before the old voices go, so updates waiting for them are not
    // kept across the rebuild.
    if (voiceUpdater != nullptr)
        voiceUpdater->clear();
    audioModule.rebuildVoices();
}

void KQInstrument::updateActiveVoices (int kind, float value, int note, int mode, float extra) noexcept
{
    const int n = audioModule.getNumAllocatedVoices();
    for (int i = 0; i < n; ++i)
        if (auto* v = audioModule.getVoice (i); v != nullptr && v->isActive())
            configurator->updateVoice (*v, kind, value, note, mode, extra);
}

void KQInstrument::resetCycleCounters() noexcept
{
    audioModule.resetCycleCounter();
    if (database != nullptr)
        database->resetRoundRobin();
}

void KQInstrument::wakeDiskThread() noexcept
{
    if (database != nullptr)
        database->getDiskThread().wake();
}

void KQInstrument::announceUnannouncedDiskWork (int atLeast) noexcept
{
    // The threshold itself is not enough: with 4, a count of 5 wakes the thread and 4 does not.
    const int work = unannouncedDiskWork.load (std::memory_order_relaxed);
    if (work > atLeast)
    {
        unannouncedDiskWork.store (0, std::memory_order_relaxed);
        wakeDiskThread();
    }
}

void KQInstrument::setWaitForDisk (bool shouldWait) noexcept
{
    productWaitsForDisk.store (shouldWait, std::memory_order_relaxed);
    // An offline render keeps the waiting mode on even when the product turns it off, the same
    // rule renderBlock() applies at each block.
    const bool waits = shouldWait || (host != nullptr && host->isNonRealtimeRender());
    // Leaving the mode: the work it left unannounced is for the thread now.
    if (waitForDisk.exchange (waits, std::memory_order_relaxed) && ! waits)
        wakeDiskThread();
}

//==============================================================================
float KQInstrument::getVelocityGain (int velocity) const noexcept
{
    // Velocities outside the table use its ends: -5 reads entry 0 and 200 reads entry 127.
    return velocityTable[(size_t) juce::jlimit (0, 127, velocity)].load (std::memory_order_relaxed);
}

void KQInstrument::setVelocitySensitivity (float s) noexcept
{
    fillVelocityTable (juce::jlimit (0.0f, 1.0f, s));
}

void KQInstrument::setName (const juce::String& newName)
{
    databaseNames[0] = newName;
    // Built in advance, so getDatabaseName() can return a reference without making a string;
    // setName() changes the text behind it.
    for (int k = 1; k < kMaxLayers; ++k)
        databaseNames[(size_t) k] = layerDatabaseName (newName, k);
}

const juce::String& KQInstrument::getDatabaseName (int layer) const noexcept
{
    return databaseNames[(size_t) juce::jlimit (0, kMaxLayers - 1, layer)];
}

void KQInstrument::setExtraLayers (int count) noexcept
{
    extraLayers = juce::jlimit (0, kMaxExtraLayers, count);
}

void KQInstrument::setVelocityThresholds (std::span<const int> thresholds) noexcept
{
    // Readers use one array while the other is filled, and the release store then switches them
    // over. A span handed out earlier keeps its values through one call and is overwritten by the
    // second. Thresholds beyond the maximum are cut off.
    const int next = 1 - currentThresholds.load (std::memory_order_acquire);
    const int n = (int) std::min<std::size_t> (thresholds.size(), kMaxVelocityThresholds);
    std::copy_n (thresholds.begin(), n, velocityThresholds[(size_t) next].begin());
    velocityThresholdCounts[(size_t) next] = n;
    currentThresholds.store (next, std::memory_order_release);
}

std::span<const int> KQInstrument::getVelocityThresholds() const noexcept
{
    // Pairs with the release store, so the count and values seen here are complete. The span
    // points into this object.
    const int c = currentThresholds.load (std::memory_order_acquire);
    return { velocityThresholds[(size_t) c].data(), (std::size_t) velocityThresholdCounts[(size_t) c] };
}

void KQInstrument::setControlModule (KQControlModuleBase* module) noexcept
{
    // Null selects the built-in module, so the render and event code can call through the pointer
    // without a test.
    controlModule = module != nullptr ? module : &defaultControlModule;
}

void KQInstrument::setConfigurator (KQConfigurator* newConfigurator) noexcept
{
    configurator = newConfigurator != nullptr ? newConfigurator : &neutralConfigurator;
    // Must follow each change of the configurator, or the voices would go on calling the previous
    // one.
    voiceHooks = configurator;
}

bool KQInstrument::onDatabaseLoaded (const juce::String& databaseName)
{
    // The configurator alone decides, the neutral one when none is set; no name is stored here.
    return configurator->acceptDatabase (databaseName);
}
