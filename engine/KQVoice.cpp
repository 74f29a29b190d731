/*
 * Runs a voice from start to finish: start binds it to a sample region and works out its gain,
 * tuning and end position, the render calls read frames through virtual operations, and finish
 * makes it idle or starts the note waiting to replace it. The file opened at start is closed
 * through a queue, filled by the voice as it finishes and emptied by refillVoices, so that closing
 * normally stays off the rendering path. Sample rate, velocity table, A4 reference and disk stream
 * come from a host object shared between voices.
 */
#include "engine/KQVoice.h"

#include "core/base/MusicHelpers.h"
#include "engine/SampleDatabase.h"
#include "platform/System.h"

#include <algorithm>
#include <cmath>

namespace
{
// Cents of the A4 references 430..450 Hz.
constexpr std::array<int, 21> kA4Cents { -40, -36, -32, -28, -24, -20, -16, -12, -8, -4, 0,
                                          4, 8, 12, 16, 20, 23, 27, 31, 35, 39 };

// One counter for all voices, so two voices stamped in the same millisecond still have a definite
// order.
std::atomic<std::uint64_t> gStartOrder { 0 };
} // namespace

//==============================================================================
KQVoiceHost::KQVoiceHost (int streamChannelCount, int streamBlockFrameCount) noexcept
    : streamChannels (std::clamp (streamChannelCount, 1, 2)),
      streamBlockFrames (std::max (1, streamBlockFrameCount))
{
    fillVelocityTable (1.0f);
}

// Sensitivity blends between a flat gain of 1 and a linear curve: at 0.5, velocity 64 gives 0.5 +
// 0.5 x 64 / 127, about 0.75. Velocity 0 stays silent at any sensitivity.
void KQVoiceHost::fillVelocityTable (float sensitivity) noexcept
{
    const float s = std::clamp (sensitivity, 0.0f, 1.0f);
    velocityTable[0].store (0.0f, std::memory_order_relaxed);
    for (int i = 1; i < 128; ++i)
        velocityTable[(std::size_t) i].store ((1.0f - s) + s * (float) i / 127.0f, std::memory_order_relaxed);
}

void KQVoiceHost::announceDiskWork() noexcept
{
    // In wait-for-disk mode the work is only counted here and the thread is not woken.
    if (waitForDisk.load (std::memory_order_relaxed))
        unannouncedDiskWork.fetch_add (1, std::memory_order_relaxed);
    else if (diskStream != nullptr)
        diskStream->wake();
}

//==============================================================================
KQVoice::KQVoice (KQVoiceHost& owner, Listener* voiceListener)
    : host (owner),
      lowPass (std::make_unique<LowPassFilter>()),
      biquad (std::make_unique<BiquadFilter>()),
      modulator (owner.sampleRate.load()),
      listener (voiceListener),
      closeQueue (std::make_unique<CloseQueue>())
{
    lowPass->setParamOfKind (Dsp::paramSampleRate, owner.sampleRate.load());
}

KQVoice::~KQVoice()
{
    // Whatever the disk thread has not closed yet is closed here; the voice-count change destroys voices
    // only while the disk thread is paused.
    closeFinishedRegions();
}

// The loop end is exclusive and may equal the frame count: in a region of 1000 frames an end of
// 1000 is accepted and 1001 is not. A region with unusable loop points plays without a loop.
bool KQVoice::regionLoops (const KQSampleRegion& r) noexcept
{
    const auto& s = r.getSettings();
    return s.useLoop != 0 && s.loopStart >= 0 && s.loopStart < s.loopEnd && s.loopEnd <= r.getFrameCount();
}

// Also called by beginQuickFade, so a voice that starts to fade moves to the end of the start
// order.
void KQVoice::stamp() noexcept
{
    startStamp = zev::platform::monotonicMilliseconds();
    startOrder = gStartOrder.fetch_add (1, std::memory_order_relaxed) + 1;
}

bool KQVoice::start (KQSampleRegion* newRegion, const KQVoiceStartInfo& startInfo,
                     const KQVoiceEnvelope::Settings& envelopeSettings, int slot, int newLayer)
{
    // These tests come before any change, so a refused start leaves the voice as it was.
    if (isActive() || newRegion == nullptr || ! newRegion->isOpen() || newRegion->getFrameCount() <= 0)
        return false;

    region = newRegion;
    groupGainRegion = nullptr;
    // Remembered so that queueClose gives back the file only if this start opened it.
    fileOpened = region->openFile();
    loops = regionLoops (*region) && ! startInfo.oneShot;

    const float rate = std::max (1.0f, host.sampleRate.load (std::memory_order_relaxed));
    position = startInfo.startPosition;
    // A 44100 Hz sample at a 48000 Hz output gives 0.91875 source frames per output frame. The
    // floor of 1 on the rate above rules out a division by zero.
    rateRatio = (double) region->getSampleRate() / (double) rate;
    step = 1.0;

    info = startInfo;
    envelope.settings = envelopeSettings;
    envelope.restartAttack();
    envelope.setSampleRate (rate);

    // The finite test must precede the cast, since a NaN passes through clamp and has no valid
    // integer value. The result is a table index from 0 to 127, and from the next line on
    // info.velocity holds a gain, no longer a MIDI velocity.
    const float v = std::isfinite (info.velocity) ? std::clamp (info.velocity, 0.0f, 127.0f) : 0.0f;
    info.velocity = host.velocityTable[(std::size_t) (int) v].load (std::memory_order_relaxed);

    // Positions count from the start offset, so both limits are moved by it: 10000 frames with an
    // offset of 400 end at position 9600.
    info.endPosition = region->getFrameCount() - info.startOffset;
    info.preloadEnd = region->getPreloadEnd() - info.startOffset;

    // Reads the region and info.transpose, so both must be set by now.
    recomputeTune();
    updateStep();

    channelSlot = slot;
    layer = newLayer;
    sustainedReleaseMarker = false;
    transition = {};
    releasedForSlide = false;
    active.store (true, std::memory_order_relaxed);
    stamp();
    return true;
}

void KQVoice::recomputeTune() noexcept
{
    if (region == nullptr)
        return;
    // The region's tune is in cents, 100 to the semitone.
    float ratio = semitonesToRatio ((float) region->tune() / 100.0f);

    const int a4 = host.a4Reference.load (std::memory_order_relaxed);
    // A reference of 442 Hz reads entry 12, 8 cents up; 440 and values outside the table leave the
    // pitch alone.
    if (a4 != 440 && a4 >= 430 && a4 <= 450)
        ratio *= semitonesToRatio ((float) kA4Cents[(std::size_t) (a4 - 430)] / 100.0f);

    if (info.transpose != 0)
        ratio *= semitonesToRatio ((float) info.transpose);
    tuneRatio = ratio;
}

double KQVoice::advance() noexcept
{
    position += step;
    return position;
}

void KQVoice::readFrame (double, float& left, float& right) noexcept { left = right = 0.0f; }
void KQVoice::frameAt (std::int64_t, float& left, float& right) noexcept { left = right = 0.0f; }
void KQVoice::interpolatedFrame (std::int64_t, double, float& left, float& right) noexcept { left = right = 0.0f; }

void KQVoice::setPitchRamp (double value, double increment, double target) noexcept
{
    rampValue = value;
    rampIncrement = increment;
    rampTarget = target;
}

bool KQVoice::renderFrame (float& left, float& right) noexcept
{
    // An active voice without a region reports true and leaves left and right untouched.
    if (! isActive() || region == nullptr)
        return isActive();
    return renderOne (left, right);
}

namespace
{
// A voice kind without a loop of its own reads through the virtual frame operations.
struct VirtualFrames
{
    KQVoice& voice;
    void read (double at, float& l, float& r) noexcept { voice.readFrame (at, l, r); }
    void advance() noexcept { voice.advance(); }
    void settle() noexcept {}
    template <typename View>
    bool view (View&) noexcept { return false; }
};
} // namespace

bool KQVoice::renderOne (float& l, float& r) noexcept { return renderOneWith (VirtualFrames { *this }, l, r); }

int KQVoice::renderFrames (float* l, float* r, int count, bool& lastAdded) noexcept
{
    return renderWith (VirtualFrames { *this }, l, r, count, lastAdded);
}

KQVoice::RunPlacement KQVoice::runPlacement() noexcept
{
    if (! isActive())
        return RunPlacement::ahead;
    if (info.held)
        return RunPlacement::blocksRun;
    // finish starts the pending note at once, so such a voice can change its region partway
    // through a run.
    if (pendingFlag)
        return RunPlacement::inStep;
    // A shared group gain that has settled changes with none of the voices' calls.
    float factor = 1.0f;
    if (region != nullptr && groupGain() == KQVoiceHooks::GroupGain::shared
        && ! host.voiceHooks->steadyGroupGain (*region, *this, factor))
        return RunPlacement::inStep;
    return RunPlacement::ahead;
}

void KQVoice::startRelease() noexcept
{
    if (! isActive() || envelope.isReleased())
        return;
    // The guard above makes a second call do nothing. A voice held by requestRelease has already
    // been given to the hooks, so it is not added again below.
    envelope.startRelease();
    if (! info.held && host.voiceHooks != nullptr)
        host.voiceHooks->addReleasingVoice (*this);
}

void KQVoice::requestRelease() noexcept
{
    if (! isActive() || envelope.isReleased())
        return;
    // Set before startRelease can run below, because startRelease tests it to avoid adding the
    // voice twice.
    info.held = true;
    if (host.voiceHooks != nullptr)
        host.voiceHooks->addReleasingVoice (*this);
    // With no ramp to wait for, nothing would ever start the release: a looping sample would sound for ever.
    if (rampIncrement == 0.0)
        startRelease();
}

void KQVoice::releaseIfSustained() noexcept
{
    if (! isActive() || ! info.sustainable)
        return;
    // Comes before startRelease, which returns early for a voice already releasing; that voice
    // still gets the shorter release and the marker.
    envelope.shortenReleaseToQuick();
    sustainedReleaseMarker = true;
    startRelease();
}

void KQVoice::beginQuickFade (bool steal) noexcept
{
    // True lets finish start the note stored by setPendingNote; false also cancels an earlier
    // steal.
    pendingFlag = steal;
    stamp();
    envelope.beginQuickFade (host.sampleRate.load (std::memory_order_relaxed));
}

// Only stores the note. The velocity must still be the MIDI value, since start maps it through the
// table when finish passes it on.
void KQVoice::setPendingNote (KQSampleRegion* r, const KQVoiceStartInfo& startInfo,
                              const KQVoiceEnvelope::Settings& envelopeSettings, int slot, int newLayer) noexcept
{
    pendingNote.region = r;
    pendingNote.info = startInfo;
    pendingNote.envelope = envelopeSettings;
    pendingNote.channelSlot = slot;
    pendingNote.layer = newLayer;
}

void KQVoice::startModulator() noexcept
{
    modulator.start (host.sampleRate.load (std::memory_order_relaxed));
}

void KQVoice::queueClose() noexcept
{
    if (! fileOpened || region == nullptr)
        return;
    // Cleared first, so a repeated call cannot close the same file twice.
    fileOpened = false;
    const auto& file = region->getReader().getFile();
    if (file == nullptr)
        return;

    // The counters count files, not slots: write 10 and read 7 mean three are waiting. The acquire
    // pairs with the release in closeFinishedRegions, so a slot is reused only after it has been
    // emptied.
    const auto w = closeWrite.load (std::memory_order_relaxed);
    if (w - closeRead.load (std::memory_order_acquire) >= (std::uint32_t) kCloseQueueSize)
    {
        // The disk thread has not run for a long time: close here rather than lose the count.
        file->close();
        return;
    }
    (*closeQueue)[w % kCloseQueueSize] = file;
    // The release publishes the slot filled above; advancing the counter earlier would let the
    // reader take an empty slot.
    closeWrite.store (w + 1, std::memory_order_release);
    // A close rides on the next pass; in wait-for-disk mode passes are rarer, so the closes count towards one.
    if (host.waitForDisk.load (std::memory_order_relaxed))
        host.unannouncedDiskWork.fetch_add (1, std::memory_order_relaxed);
}

void KQVoice::closeFinishedRegions() noexcept
{
    auto r = closeRead.load (std::memory_order_relaxed);
    const auto w = closeWrite.load (std::memory_order_acquire);
    while (r != w)
    {
        auto file = std::move ((*closeQueue)[r % kCloseQueueSize]);
        if (file != nullptr)
            file->close();
        // The reference is dropped before the counter moves on, so this thread is done with the
        // file by the time the slot is free.
        file.reset();
        ++r;
        closeRead.store (r, std::memory_order_release);
    }
}

int KQVoice::getQueuedCloseCount() const noexcept
{
    return (int) (closeWrite.load (std::memory_order_acquire) - closeRead.load (std::memory_order_acquire));
}

void KQVoice::finish() noexcept
{
    onStopped();
    queueClose();
    // Must come before the pending note is started below, because start refuses an active voice.
    active.store (false, std::memory_order_relaxed);
    position = 0.0;
    step = 0.0;
    // The close waits for the disk thread's next pass. A streaming voice wakes the thread at every note
    // start and for every block it asks for, so its closes ride on those passes (the queue never fills);
    // waking for them too would double the passes, each a sleep and a wake-up of the thread. Nothing else
    // wakes the thread for memory voices.
    if (host.diskStream != nullptr && ! isStreaming())
        host.diskStream->wake();
    // The listener is told before a pending note reuses the voice, so it still finds the finished
    // note's region and layer.
    if (listener != nullptr)
        listener->onVoiceFinished (*this);

    if (pendingFlag)
    {
        // Flag and region are cleared before start, so the note is tried once; if start refuses
        // it, the voice stays idle.
        pendingFlag = false;
        auto* next = pendingNote.region;
        pendingNote.region = nullptr;
        if (next != nullptr)
            start (next, pendingNote.info, pendingNote.envelope, pendingNote.channelSlot, pendingNote.layer);
    }
}

void refillVoices (std::span<KQVoice* const> voices) noexcept
{
    // All refills come before any close, so closing files does not delay sample data that a
    // sounding voice needs. The second loop includes memory voices, which also queue closes.
    for (auto* v : voices)
        if (v != nullptr && v->isStreaming())
            v->refillStep();
    for (auto* v : voices)
        if (v != nullptr)
            v->closeFinishedRegions();
}
