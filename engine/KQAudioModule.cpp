/*
 * Turns note events into voices from a pool and adds what they play to the mix buses. A note on
 * looks up a region, then takes an idle voice or steals one, which first fades out while the new
 * note waits in it; a note off looks for the sounding voice, then for the waiting note. The list
 * of active voices drives releasing and rendering, and ended voices stay in it until
 * removeInactiveVoices runs. The pool is filled and emptied under voiceLock, which the streaming
 * refill tries without waiting.
 */
#include "engine/KQAudioModule.h"

#include "engine/KQInstrument.h"
#include "engine/KQDSVoice.h"
#include "engine/KQMemoryVoice.h"
#include "engine/VoiceParameterUpdater.h"

#include <algorithm>

namespace
{
bool isSustainRegionGroup (int groupId) noexcept
{
    // Both ranges include their ends: 30 and 56 pass, 31 and 55 do not.
    return (groupId >= 56 && groupId <= 59) || (groupId >= 27 && groupId <= 30);
}


static_assert (KQVoiceMix::kMaxLayers == KQInstrument::kMaxLayers);
// renderVoicesAhead refuses runs longer than its stack buffers, so the longest slice has to fit
// into them.
static_assert (KQAudioModule::kMaxRunFrames >= KQInstrument::kMaxSliceSamples);
} // namespace

KQAudioModule::KQAudioModule (KQInstrument& owner, KQSampleDatabase* sampleDatabase)
    : instrument (owner), database (sampleDatabase)
{
    // The pool is sized and typed at once, so the owner must already know its voice count and
    // streaming mode.
    allocateVoices (instrument.isStreaming());
}

KQAudioModule::~KQAudioModule()
{
    destroyVoices();
}

KQVoice* KQAudioModule::getVoice (int index) const noexcept
{
    return index >= 0 && index < allocated ? voices[(size_t) index].get() : nullptr;
}

int KQAudioModule::firstLayer() const noexcept
{
    // Dual mono plays one selected layer in two channel slots; otherwise layers count up from 0
    // and share slot 0.
    return instrument.isDualMono() ? instrument.getConfigurator().getSelectedLayer() : 0;
}

//==============================================================================
void KQAudioModule::handleEvent (const KQInstrumentEvent& event) noexcept
{
    const bool dualMono = instrument.isDualMono();
    const int first = firstLayer();
    const int extra = instrument.getExtraLayers();

    switch (event.type)
    {
        case KQEventType::noteOn:
        {
            const auto* primary = startNote (event, 0, first, nullptr);
            // No region or no voice for the first pick gives up the whole note: the second side or
            // the extra layers are not tried.
            if (primary == nullptr)
                return;

            if (dualMono)
                startNote (event, 1, first, primary);
            else
                for (int k = 1; k <= extra; ++k)
                    startNote (event, 0, k, primary);
            return;
        }

        case KQEventType::noteOff:
        case KQEventType::noteOffMarkOnly:
            // Mirrors the note on: the same slots and layers are released one by one, since each
            // has a voice of its own.
            releaseNote (event, false, 0, first);
            if (dualMono)
                releaseNote (event, false, 1, first);
            else
                for (int k = 1; k <= extra; ++k)
                    releaseNote (event, false, 0, k);
            return;

        case KQEventType::groupedRelease: releaseGroup (event); return;
        case KQEventType::releaseAll: releaseAllVoices(); return;
        case KQEventType::releaseSustained: releaseSustainedVoices(); return;
        default: return;
    }
}

KQVoice* KQAudioModule::findVoiceToStart (int& index) noexcept
{
    // A voice that has ended but is still listed is passed over here. Once the list is full, such
    // a voice can be picked below and starts without a fade.
    if (activeCount < allocated)
    {
        for (int i = 0; i < allocated; ++i)
            if (! listed[(size_t) i] && ! voices[(size_t) i]->isActive())
            {
                index = i;
                return voices[(size_t) i].get();
            }
        return nullptr;
    }

    // Steal the earliest start; a voice that already fades out for a stolen note keeps that note, but one
    // whose waiting note was cancelled fades out for nothing and is taken first.
    KQVoice* oldest = nullptr;
    for (int i = 0; i < activeCount; ++i)
    {
        auto* v = voices[(size_t) activeList[(size_t) i]].get();
        if (v->isPending())
        {
            if (v->getPendingNote().region != nullptr)
                continue;
            index = activeList[(size_t) i];
            return v;
        }
        if (oldest == nullptr || v->getStartOrder() < oldest->getStartOrder())
        {
            oldest = v;
            index = activeList[(size_t) i];
        }
    }
    // Null when all listed voices are fading out for notes that still wait; startNote then drops
    // the new note.
    return oldest;
}

void KQAudioModule::appendActive (int index) noexcept
{
    // A voice taken from a full list already has its entry, and a second one would render it twice
    // per frame.
    if (listed[(size_t) index] || activeCount >= kMaxVoices)
        return;
    listed[(size_t) index] = true;
    activeList[(size_t) activeCount++] = (std::uint16_t) index;
}

const KQSampleRegion* KQAudioModule::startNote (const KQInstrumentEvent& event, int channelSlot, int layer,
                                                const KQSampleRegion* primary) noexcept
{
    if (database == nullptr || allocated == 0)
        return nullptr;

    int position = cycleCounter;
    auto* region = database->selectRegion (instrument.getDatabaseName (layer), event.articulation, event.note,
                                           event.velocity, instrument.getVelocityThresholds(),
                                           instrument.getCycleMode(), position, channelSlot == 1, primary);
    // Stored before the null check, so the position after the lookup counts even when no region
    // was found.
    cycleCounter = position;
    if (region == nullptr)
        return nullptr;

    int index = -1;
    auto* voice = findVoiceToStart (index);
    if (voice == nullptr)
    {
        rememberDropped ({ event.articulation, event.note, event.pitchOffset, channelSlot, layer });
        droppedNotes.fetch_add (1, std::memory_order_relaxed);
        return nullptr;
    }

    // A voice picked from the full list may have ended meanwhile; it is then started directly like
    // an idle one.
    const bool steal = voice->isActive();
    if (steal)
    {
        voice->beginQuickFade (true);
        voice->releaseIfSustained();
    }

    KQVoiceStartInfo info;
    info.note = event.note;
    // A voice velocity of 1 or more replaces the played one for the sound only, as the region was
    // already chosen by the played velocity: 90 with a voice velocity of 40 selects by 90 and
    // starts at 40, with 0 it starts at 90.
    info.velocity = (float) (event.voiceVelocity >= 1 ? event.voiceVelocity : event.velocity);
    info.constant75 = 75.0f;
    info.transpose = event.pitchOffset;
    info.bendable = event.holdA;
    info.auxiliaryBus = false;
    info.pitched = event.holdB;
    info.sustainable = event.sustainable;
    info.oneShot = event.oneShot;
    info.gain = 1.0f;
    info.unset1 = info.unset2 = -1.0f;
    info.extraGain = 1.0f;

    KQVoiceEnvelope::Settings envelope;
    // Runs before the voice gets the note, because a started or waiting note takes its envelope
    // from here and nothing else in this method sets it.
    instrument.getConfigurator().prepareVoiceStart (info, *region, envelope, event, *voice, layer);

    // A stolen voice keeps its place in the active list, so only a direct start is appended.
    if (steal)
        voice->setPendingNote (region, info, envelope, channelSlot, layer);
    else if (voice->start (region, info, envelope, channelSlot, layer))
        appendActive (index);
    else
        return nullptr;

    if (layer == 0 && isSustainRegionGroup (region->getSettings().groupId))
    {
        instrument.setLastSustainRegion (region);
        instrument.getControlModule().notifyEditor (EditorUpdateCode::lastRegionChanged);
    }

    // Also returned for a note that still waits in a stolen voice, so the remaining layers are
    // matched to it before it sounds.
    return region;
}

KQVoice* KQAudioModule::findReleaseMatch (const KQInstrumentEvent& event, bool anyReleaseState, int channelSlot,
                                          int layer) const noexcept
{
    // The first match in list order wins, so of two equal notes one note off releases one voice.
    // The offset belongs to the match: note 60 with offset 2 is not ended by a note off for 60
    // with offset 0.
    for (int i = 0; i < activeCount; ++i)
    {
        auto* v = voices[(size_t) activeList[(size_t) i]].get();
        if (v->isActive() && (anyReleaseState || ! v->isReleased()) && v->getArticulation() == event.articulation
            && v->getNote() == event.note && v->getTranspose() == event.pitchOffset
            && v->getChannelSlot() == channelSlot && v->getLayer() == layer)
            return v;
    }
    return nullptr;
}

// Ignores the note: all active voices of the articulation in this slot and layer are asked, not
// just the one that matched.
void KQAudioModule::cutArticulation (int articulation, int channelSlot, int layer) noexcept
{
    for (int i = 0; i < activeCount; ++i)
    {
        auto* v = voices[(size_t) activeList[(size_t) i]].get();
        if (v->isActive() && v->getArticulation() == articulation && v->getChannelSlot() == channelSlot
            && v->getLayer() == layer)
            v->releaseIfSustained();
    }
}

void KQAudioModule::rememberDropped (const DroppedNote& d) noexcept
{
    // Entries stand oldest first, and a full memory gives up its oldest one to take the new.
    if (droppedCount == kDroppedMemory)
    {
        std::copy (dropped.begin() + 1, dropped.end(), dropped.begin());
        --droppedCount;
    }
    dropped[(size_t) droppedCount++] = d;
}

bool KQAudioModule::forgetDropped (const DroppedNote& d) noexcept
{
    for (int i = 0; i < droppedCount; ++i)
    {
        const auto& e = dropped[(size_t) i];
        if (e.articulation == d.articulation && e.note == d.note && e.transpose == d.transpose
            && e.channelSlot == d.channelSlot && e.layer == d.layer)
        {
            // Closes the gap and keeps the order: A, B, C without B becomes A, C. One entry goes
            // per call, so a note dropped twice absorbs two note offs.
            std::copy (dropped.begin() + i + 1, dropped.begin() + droppedCount, dropped.begin() + i);
            --droppedCount;
            return true;
        }
    }
    return false;
}

void KQAudioModule::releaseNote (const KQInstrumentEvent& event, bool all, int channelSlot, int layer) noexcept
{
    // The release of a note that found no voice would otherwise end a later note of the same pitch.
    if (droppedCount > 0 && forgetDropped ({ event.articulation, event.note, event.pitchOffset, channelSlot, layer }))
        return;

    auto* v = findReleaseMatch (event, all, channelSlot, layer);

    if (v == nullptr)
    {
        // A grouped release ends here and leaves waiting notes alone; only a single note off goes
        // on to cancel one.
        if (all)
            return;

        // The note may still wait in a voice that fades out for it: it must not start after its note off.
        for (int i = 0; i < activeCount; ++i)
        {
            auto* w = voices[(size_t) activeList[(size_t) i]].get();
            const auto& p = w->getPendingNote();
            // The waiting note is compared through its own region and start info, as the voice's
            // own note is still the one fading out.
            if (w->isPending() && p.region != nullptr && p.region->getSettings().groupId == event.articulation
                && p.info.note == event.note && p.info.transpose == event.pitchOffset
                && p.channelSlot == channelSlot && p.layer == layer)
            {
                // A null region cancels the note while the fade goes on; findVoiceToStart prefers
                // a voice in this state.
                w->setPendingNote (nullptr, p.info, p.envelope, p.channelSlot, p.layer);
                return;
            }
        }
        return;
    }

    // For a grouped release the match only proves that this note has a voice; then the whole
    // articulation is cut, so a release for note 60 also reaches 64.
    if (all)
        cutArticulation (event.articulation, channelSlot, layer);
    else if (event.type == KQEventType::noteOffMarkOnly)
        v->requestRelease();
    else
        v->startRelease();
}

void KQAudioModule::releaseGroup (const KQInstrumentEvent& event) noexcept
{
    const int first = firstLayer();
    releaseNote (event, true, 0, first);

    if (instrument.isDualMono())
    {
        releaseNote (event, true, 1, first);
        return;
    }

    // A layer is cut only if it holds a voice of this very note, and a remembered drop is used up
    // instead of cutting anything. Layers are judged separately, so one may be cut while another
    // plays on.
    for (int k = 1; k <= instrument.getExtraLayers(); ++k)
        if (! (droppedCount > 0 && forgetDropped ({ event.articulation, event.note, event.pitchOffset, 0, k }))
            && findReleaseMatch (event, true, 0, k) != nullptr)
            cutArticulation (event.articulation, 0, k);
}

void KQAudioModule::releaseAllVoices() noexcept
{
    // A record kept beyond this point could swallow the note off of a later note with the same
    // pitch.
    droppedCount = 0;
    for (int i = 0; i < activeCount; ++i)
    {
        auto* v = voices[(size_t) activeList[(size_t) i]].get();

        // A stolen note waiting for its voice would start after everything was released, and never end.
        if (v->isPending())
        {
            const auto& p = v->getPendingNote();
            v->setPendingNote (nullptr, p.info, p.envelope, p.channelSlot, p.layer);
        }

        // A voice already in its release is left alone, so the release does not start over.
        if (v->isActive() && ! v->isReleased())
            v->startRelease();
    }
}

void KQAudioModule::releaseSustainedVoices() noexcept
{
    // Unlike releaseAllVoices this keeps waiting notes and the memory of dropped ones.
    for (int i = 0; i < activeCount; ++i)
    {
        auto* v = voices[(size_t) activeList[(size_t) i]].get();
        if (v->isActive() && v->isSustainable() && ! v->isReleased())
            v->startRelease();
    }
}

void KQAudioModule::stopAllVoices() noexcept
{
    droppedCount = 0;
    // Walks the whole pool instead of the active list, so a voice missing from the list is stopped
    // too.
    for (int i = 0; i < allocated; ++i)
    {
        auto* v = voices[(size_t) i].get();
        if (v != nullptr && v->isActive())
        {
            v->beginQuickFade (false);
            v->finish();
        }
    }

    // The flags are found through the list, so they are cleared before the count. A flag left set
    // would keep findVoiceToStart from handing out that voice as idle.
    for (int i = 0; i < activeCount; ++i)
        listed[(size_t) activeList[(size_t) i]] = false;
    activeCount = 0;
}

void KQAudioModule::removeInactiveVoices() noexcept
{
    // Compacts in place, which works because the write position cannot pass the read position. The
    // order survives: 4, 7, 2 with 7 ended becomes 4, 2.
    int kept = 0;
    for (int i = 0; i < activeCount; ++i)
    {
        const auto index = activeList[(size_t) i];
        if (voices[(size_t) index]->isActive())
            activeList[(size_t) kept++] = index;
        else
            listed[(size_t) index] = false;
    }
    activeCount = kept;
}

void KQAudioModule::addToMix (const KQVoiceMix& mix, const KQVoice& v, int at, const float* left, const float* right,
                              int count) noexcept
{
    // Layers above the highest bus fall into it: with a highest layer of 2, layer 5 lands in bus
    // 2. With 0 all voices share bus 0.
    const int layer = mix.highestLayer > 0 ? juce::jlimit (0, mix.highestLayer, v.getLayer()) : 0;
    float* const* bus = v.getStartInfo().auxiliaryBus ? mix.aux[layer] : mix.direct[layer];
    if (mix.dualMono)
    {
        // In dual mono a voice feeds one side, chosen by its channel slot, and only its left
        // signal is used.
        float* d = bus[v.getChannelSlot() == 1 ? 1 : 0] + at;
        for (int j = 0; j < count; ++j)
            d[j] += left[j];
        return;
    }
    float* dl = bus[0] + at;
    float* dr = bus[1] + at;
    for (int j = 0; j < count; ++j)
    {
        dl[j] += left[j];
        dr[j] += right[j];
    }
}

bool KQAudioModule::addFrame (const KQVoiceMix& mix, int at, const bool* selected) noexcept
{
    // Voices started at this frame are already listed, so one pass renders each voice once.
    const int active = activeCount;
    bool anyEnded = false;
    for (int i = 0; i < active; ++i)
    {
        // The flags go by position in the active list, not by voice index, so the list must not be
        // compacted between making and using them.
        if (selected != nullptr && ! selected[i])
            continue;
        auto* v = voices[(size_t) activeList[(size_t) i]].get();
        float l = 0.0f, r = 0.0f;
        // The frame in which a voice reports its end is not mixed. The caller has to remove ended
        // voices afterwards.
        if (! v->renderFrame (l, r))
        {
            anyEnded = true;
            continue;
        }
        addToMix (mix, *v, at, &l, &r, 1);
    }
    return anyEnded;
}

bool KQAudioModule::renderVoicesAhead (const KQVoiceMix& mix, int count) noexcept
{
    // Each refusal comes before a voice is rendered or a bus written, so after false the caller
    // can still render the same frames another way.
    if (count <= 0 || count > kMaxRunFrames || mix.highestLayer < 0 || mix.highestLayer >= KQVoiceMix::kMaxLayers)
        return false;

    std::array<bool, kMaxVoices> inStep {};
    int inStepCount = 0;
    // All placements are collected first: a blocking voice found halfway would leave earlier
    // voices already advanced.
    for (int i = 0; i < activeCount; ++i)
    {
        const auto placement = voices[(size_t) activeList[(size_t) i]]->runPlacement();
        if (placement == KQVoice::RunPlacement::blocksRun)
            return false;
        inStep[(size_t) i] = placement == KQVoice::RunPlacement::inStep;
        inStepCount += inStep[(size_t) i] ? 1 : 0;
    }

    alignas (32) float left[kMaxRunFrames];
    alignas (32) float right[kMaxRunFrames];
    // In the last loop addFrame stands left of the ||; on the right, the short circuit would skip
    // rendering the remaining frames once this is true.
    bool anyEnded = false;
    for (int i = 0; i < activeCount; ++i)
    {
        if (inStep[(size_t) i])
            continue;
        auto* v = voices[(size_t) activeList[(size_t) i]].get();
        int done = 0;
        // A voice can end one note and go on with its waiting one within the run. With 64 frames
        // asked and 20 returned without the last one added, 19 are mixed, and the next call asks
        // for 44 and places them from frame 20.
        while (done < count && v->isActive())
        {
            bool lastAdded = false;
            const int k = v->renderFrames (left, right, count - done, lastAdded);
            // Without progress the loop would not end.
            if (k <= 0)
                break;
            // Placed after each part: a note that starts in a voice when its old one ends may go elsewhere.
            addToMix (mix, *v, done, left, right, lastAdded ? k : k - 1);
            anyEnded = anyEnded || ! lastAdded;
            done += k;
        }
        anyEnded = anyEnded || ! v->isActive();
    }

    // The others frame by frame, in their order, after the voices that ran ahead: each frame's sum holds
    // the same terms, added in another order.
    for (int f = 0; f < count && inStepCount > 0; ++f)
        anyEnded = addFrame (mix, f, inStep.data()) || anyEnded;

    // Waits until both passes are over, because inStep refers to positions in the list as it was
    // at the start.
    if (anyEnded)
        removeInactiveVoices();
    return true;
}

//==============================================================================
void KQAudioModule::rebuildVoices()
{
    stopAllVoices();
    destroyVoices();
    // Emptied between the two pools, so no entry for an old voice is carried over to the new ones.
    instrument.getConfigurator().clearReleasingVoices();
    allocateVoices (instrument.isStreaming());
}

void KQAudioModule::destroyVoices()
{
    stopAllVoices();

    // Taken only after the voices have stopped. Holding it while they are deleted keeps
    // refillStreamingVoices from using a pointer to a voice that is going away.
    const std::lock_guard<std::mutex> guard (voiceLock);
    for (auto& v : voices)
        v.reset();
    rawVoices.fill (nullptr);
    allocated = 0;
}

void KQAudioModule::allocateVoices (bool streaming)
{
    // The mutex is not recursive, so this must not be called with voiceLock held; rebuildVoices
    // relies on destroyVoices having let go of it.
    const std::lock_guard<std::mutex> guard (voiceLock);

    for (auto& v : voices)
        v.reset();

    // A count below zero gives an empty pool, in which startNote returns before it looks for a
    // region.
    allocated = juce::jlimit (0, kMaxVoices, instrument.getVoiceCount());
    streamingVoices = streaming;

    for (int i = 0; i < allocated; ++i)
    {
        if (streaming)
            voices[(size_t) i] = std::make_unique<KQDSVoice> (instrument, this, instrument.getStreamBlockFrames());
        else
            voices[(size_t) i] = std::make_unique<KQMemoryVoice> (instrument, this);
        rawVoices[(size_t) i] = voices[(size_t) i].get();
    }
    for (int i = allocated; i < kMaxVoices; ++i)
        rawVoices[(size_t) i] = nullptr;

    activeCount = 0;
    listed.fill (false);
}

void KQAudioModule::refillStreamingVoices() noexcept
{
    // While the pool is being built or destroyed this round is skipped instead of making the
    // caller wait.
    std::unique_lock<std::mutex> guard (voiceLock, std::try_to_lock);
    if (! guard.owns_lock())
        return;

    // Only the first allocated entries are passed, because the rest of the array is null.
    refillVoices (std::span<KQVoice* const> (rawVoices.data(), (size_t) allocated));
}

void KQAudioModule::onVoiceFinished (KQVoice& voice)
{
    // The active list is left as it is, so a voice that ends during a loop over the list does not
    // shift the entries under it; removeInactiveVoices drops it later.
    instrument.getConfigurator().removeReleasingVoice (voice);
    if (auto* updater = instrument.getVoiceParameterUpdater())
        updater->removeVoice (voice);
}
