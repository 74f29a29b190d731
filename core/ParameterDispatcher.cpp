// What a change of each parameter does to the engine, the control module, the riffer and the tab player.
// The effect rack's parameters are in ParameterDispatcherEffects.cpp.
#include "core/ZUNParameterList.h"

#include "core/base/KQPluginExtAPI.h"
#include "core/base/MusicHelpers.h"
#include "core/WQLocalPluginController.h"
#include "engine/KQInstrument.h"
#include "engine/KQMidiKeyboardState.h"
#include "engine/VoiceParameterUpdater.h"
#include "engine/ZUNLocalCtrlModule.h"
#include "riffer/KQRiffer.h"
#include "tab/KQTabPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using P = ParamId;

constexpr int kMaxCapo = 11;

// Saturates instead of wrapping: a 64-bit sum of 2147483648 comes back as 2147483647.
int toInt (std::int64_t v) noexcept
{
    return (int) std::clamp<std::int64_t> (v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

/** The bend and wheel noise: a note-on of articulation 60, complete as it is. */
KQInstrumentEvent bendNoiseEvent() noexcept
{
    KQInstrumentEvent e;
    e.type = KQEventType::noteOn;
    e.articulation = 60;
    e.key = 0;
    e.voiceVelocity = 80;
    e.ready = true;
    return e;
}
} // namespace

//==============================================================================
KQPluginExtAPI* ZUNParameterList::extension() const noexcept
{
    // Null when the processor does not implement the interface; setNotifyingHost() then changes
    // the parameter directly.
    return dynamic_cast<KQPluginExtAPI*> (processor);
}

ZUNLocalCtrlModule* ZUNParameterList::localControlModule() const noexcept
{
    return dynamic_cast<ZUNLocalCtrlModule*> (controlModule);
}

int ZUNParameterList::getStringChannel (int string) const noexcept
{
    return string >= 0 && string < 4 ? uiSettings.midiChannelPerString[(size_t) string] : -1;
}

KQPluginController* ZUNParameterList::getControlController() const noexcept
{
    return controller;
}

void ZUNParameterList::attachControlModule (ZUNLocalCtrlModule* module) noexcept
{
    controlModule = module;
}

void ZUNParameterList::detachControlModule (ZUNLocalCtrlModule* module) noexcept
{
    // Only the module that is still attached is cleared, so a late detach by a replaced module
    // does not remove its successor.
    if (controlModule == module)
        controlModule = nullptr;
}

void ZUNParameterList::setNotifyingHost (ParamId id, float value, bool updateModified)
{
    const int index = paramIndex (id);
    if (auto* ext = extension())
    {
        ext->setParameterNotifyingHost (index, value, updateModified);
        return;
    }

    // Without the extension the same job is done by hand: set the value, mark the listeners, and
    // update the modified state only for parameters that are both stored and tracked.
    setParameter (index, value);
    auto* p = parameters[index];
    p->markListenersDirty (nullptr);
    if (updateModified && p->storedInState && p->tracksModified)
        updateModifiedState (index);
}

void ZUNParameterList::setTabParameter (ParamId id, float value) noexcept
{
    // Pitch bend and vibrato move with the music; they never make the preset differ from its file.
    if (paramIndex (id) >= 0 && paramIndex (id) < kNumParameters)
        setNotifyingHost (id, value, id != P::mPitchBend && id != P::mVibrato);
}

float ZUNParameterList::getTabParameterAt (ParamId id, float proportion) noexcept
{
    const int index = paramIndex (id);
    return index >= 0 && index < kNumParameters ? parameters[index]->normalisedToValue (proportion) : 0.0f;
}

void ZUNParameterList::postTabUpdate (EditorUpdateCode code) noexcept
{
    if (controller != nullptr)
        controller->postUpdate (code);
}

void ZUNParameterList::tabSongLoaded (int tracks, int chosenTrack)
{
    // Track numbers start at 0: five tracks give a maximum of 4, and no tracks still give 0. The
    // range is set before the value is announced, so whoever reacts to the new track sees the new
    // limits.
    auto* p = &param (P::tTrackIndex);
    p->maximum = (float) juce::jmax (0, tracks - 1);
    p->defaultValue = (float) chosenTrack;
    // Through the processor: the controls bound to the track choice (and the host) hear of the new track.
    setNotifyingHost (P::tTrackIndex, (float) chosenTrack, false);
}

bool ZUNParameterList::postControlEvent (const KQInstrumentEvent& event)
{
    // False tells the caller that nothing was queued; applyOnAudioThread() then applies the event
    // itself.
    if (controller == nullptr)
        return false;
    controller->postControlMessage (event);
    return true;
}

void ZUNParameterList::applyOnAudioThread (const KQInstrumentEvent& event)
{
    // On the realtime thread the event takes effect at once, and from elsewhere it is queued. Only
    // without a controller to queue it is it applied on a calling thread that is not the realtime
    // one.
    if (KQPluginController::isRealtimeThread() || ! postControlEvent (event))
        applyControlEvent (event);
}

void ZUNParameterList::applyControlEvent (const KQInstrumentEvent& event) noexcept
{
    // Handles the control events that this class creates for itself; other types fall through
    // without effect. Each target is checked because the player or the instrument may not be
    // there.
    switch (event.type)
    {
        case ZUNControlEvent::tabSelectTrack:
            if (tabPlayer != nullptr)
                tabPlayer->selectTrack (event.note);
            break;
        case ZUNControlEvent::tabTempoSync:
            if (tabPlayer != nullptr)
                tabPlayer->applyTempoSync();
            break;
        case ZUNControlEvent::holdPedalUpdate:
            if (instrument != nullptr)
                instrument->updateActiveVoices (0, -1.0f, -1, -1, -1.0f);
            break;
        default:
            break;
    }
}

void ZUNParameterList::postEditorUpdate (EditorUpdateCode code)
{
    if (controller != nullptr)
        controller->postUpdate (code);
}

void ZUNParameterList::markChanged (ParamId id) noexcept
{
    param (id).markListenersDirty (nullptr);
}

bool ZUNParameterList::boolValue (ParamId id) const noexcept
{
    // Exactly 0.5 counts as off, the same threshold dispatch() uses for incoming values.
    return param (id).getValueAsFloat() > 0.5f;
}

void ZUNParameterList::setBool (ParamId id, bool on) noexcept
{
    static_cast<KQParamBool&> (param (id)).setValue (on);
}

bool ZUNParameterList::isAnySoloOn() const noexcept
{
    return boolValue (P::mMic2Solo) || boolValue (P::mMic3Solo) || boolValue (P::mDiSolo);
}

int ZUNParameterList::intValue (ParamId id) const noexcept
{
    return kqTruncateToInt (param (id).getValueAsFloat());
}

float ZUNParameterList::floatValue (ParamId id) const noexcept
{
    return param (id).getValueAsFloat();
}

//==============================================================================
void ZUNParameterList::dispatch (int index, float value)
{
    const auto id = static_cast<ParamId> (index);
    // This test relies on the effect parameters being one unbroken run in ParamId, with both named
    // ends included.
    if (paramIndex (P::fxBypassed) <= index && index <= paramIndex (P::fxChannelEq3FreqEx8))
    {
        applyEffectParameter (index, value);
        return;
    }

    auto* p = parameters[index];
    // These two come from the incoming value. Cases that call intValue() or floatValue() after
    // storing work with what the parameter kept instead, which may differ.
    const bool on = value > 0.5f;
    const int whole = kqTruncateToInt (value);

    switch (id)
    {
        case P::mPan:
        {
            p->setValueFromFloat (value);
            // Only the side away from the pan direction is turned down. At -50 the left stays at 1
            // and the right becomes 0.5; at 25 the left becomes 0.75 and the right stays at 1.
            const float v = floatValue (P::mPan);
            panLeft.setValue (v <= 0.0f ? 1.0f : std::abs (1.0f - v / 100.0f));
            panRight.setValue (v <= 0.0f ? std::abs (1.0f + v / 100.0f) : 1.0f);
            break;
        }

        case P::mDarivMode:
            p->setValueFromFloat (value);
            // The mode is stored in any case, but it moves the solo and mute switches only while
            // the list is live.
            if (isLive())
                applySoundMode (intValue (P::mDarivMode));
            break;

        case P::mCapo:            applyCapo (whole); break;
        case P::mPitchBend:       applyPitchBend (value); break;
        case P::mVibrato:    applyVibratoWheel (value); break;

        case P::rMetronome:
            p->setValueFromFloat (value);
            if (riffer != nullptr)
                riffer->setMetronomeOn (boolValue (P::rMetronome));
            break;

        case P::rInsertVel:
            p->setValueFromFloat (value);
            if (riffer != nullptr)
                riffer->setDefaultInsertVelocity (intValue (P::rInsertVel));
            break;

        case P::rSyncToggle:        applyRiffTempoSync (on); break;

        case P::tSyncToggle:
            // Stored first, because the event that applyTabTempoSync() sends carries no value of
            // its own.
            p->setValueFromFloat (value);
            applyTabTempoSync();
            break;

        case P::str4Tuner:
        case P::str3Tuner:
        case P::str2Tuner:
        case P::str1Tuner:
            // Tuners only lower a string, by two semitones at most; a file's value beyond that is brought in.
            p->setValueFromFloat ((float) std::clamp (whole, -2, 0));
            if (auto* module = localControlModule())
            {
                const int t = paramOffset (id, P::str4Tuner);
                // Computed from the fixed open note each time, so repeated tuner changes do not
                // add up.
                module->setOpenString (t, kOpenStringNotes[(size_t) t] + intValue (id));
            }
            break;

        case P::holdPedalTog:       applyHoldPedal (on); break;

        case P::sModPitchRange:
        case P::sModVolumeRange:
            p->setValueFromFloat (value);
            if (voiceUpdater != nullptr)
            {
                if (id == P::sModPitchRange)
                    voiceUpdater->markPitchRangeChanged();
                else
                    voiceUpdater->markVolumeRangeChanged();
            }
            break;

        case P::sModTime:
            p->setValueFromFloat ((float) whole);
            if (voiceUpdater != nullptr)
                voiceUpdater->markTimeChanged();
            break;

        case P::cycleModeSwitch:
            p->setValueFromFloat (value);
            if (instrument != nullptr)
            {
                instrument->setCycleMode (intValue (P::cycleModeSwitch));
                if (isLive())
                    instrument->resetCycleCounters();
            }
            break;

        case P::mCapoLogicSwitch:       applyCapoLogic (whole); break;
        case P::numHostParams: break;

        // The three solos, and likewise the three mutes, must stay next to each other and in the
        // same channel order, since the offset from the first one serves as the channel number 0
        // to 2.
        case P::mMic2Solo:
        case P::mMic3Solo:
        case P::mDiSolo:          applySolo (paramOffset (id, P::mMic2Solo), on); break;

        case P::mMic2Mute:
        case P::mMic3Mute:
        case P::mDiMute:          applyMute (paramOffset (id, P::mMic2Mute), on); break;

        case P::rPlayToggle:        applyRiffPlay (on); break;
        case P::rSyncHostPlaybackToggle:    applyRiffHostSync (on); break;
        case P::tPlayToggle:         applyTabPlay (on); break;

        case P::tPlaybackToggle:
            p->setValueFromFloat (value);
            // Switching this on also switches tSyncToggle on; switching it off leaves tSyncToggle
            // as it is.
            if (boolValue (P::tPlaybackToggle) && isLive())
                setNotifyingHost (P::tSyncToggle, 1.0f, true);
            break;

        case P::tTrackIndex:        applyTabTrack (whole); break;

        case P::masterTune:
            p->setValueFromFloat (value);
            if (instrument != nullptr)
                instrument->setA4Reference (intValue (P::masterTune));
            break;

        case P::maxVoices:       applyVoiceCount (whole); break;

        case P::velSensitivity:
            p->setValueFromFloat (value);
            if (instrument != nullptr)
                instrument->setVelocitySensitivity (floatValue (P::velSensitivity) * 0.01f);
            break;

        case P::mWidth:
            storeValue (id, value);
            break;

        default:
            // Stored only: the engine reads these from the list when it needs them.
            p->setValueFromFloat (value);
            break;
    }
}

//==============================================================================
void ZUNParameterList::applySoundMode (int mode)
{
    struct Step
    {
        ParamId id;
        bool on;
    };
    constexpr ParamId soloMic2 = P::mMic2Solo, soloMic3 = P::mMic3Solo, soloDi = P::mDiSolo;
    constexpr ParamId muteMic2 = P::mMic2Mute, muteMic3 = P::mMic3Mute, muteDi = P::mDiMute;

    // The orders are the ones hosts have always been told the changes in.
    static constexpr Step diOnly[] = { { muteMic3, false }, { muteMic2, false }, { soloDi, false },
                                       { soloMic3, false }, { soloMic2, false }, { muteDi, true } };
    static constexpr Step mixedDi[] = { { muteMic3, true }, { muteMic2, true }, { soloDi, true },
                                        { muteDi, false },  { soloMic3, false }, { soloMic2, false } };
    static constexpr Step allOff[] = { { muteDi, false }, { muteMic3, false }, { muteMic2, false },
                                       { soloDi, false }, { soloMic3, false }, { soloMic2, false } };

    // Mode 1 ends with mDiMute as the only switch set. Mode 3 mutes both mics and solos the DI,
    // and any other number clears all six. The values are written with setBool(), so the linking
    // in applySolo() and applyMute() does not interfere halfway through.
    const Step* steps = mode == 1 ? diOnly : mode == 3 ? mixedDi : allOff;
    for (int i = 0; i < 6; ++i)
        setBool (steps[i].id, steps[i].on);

    // Listeners are marked in a second pass, when all six switches already hold their final
    // values. The loop takes in each index from mMic2Solo to mDiMute.
    for (int i = 0; i <= paramOffset (muteDi, soloMic2); ++i)
        markChanged (paramIdAt (soloMic2, i));
}

void ZUNParameterList::applySolo (int channel, bool on)
{
    setBool (paramIdAt (P::mMic2Solo, channel), on);
    // When not live, the switch is stored as given and no mutes are derived from it.
    if (! isLive())
        return;

    // While any solo is on, the channels without one are muted: solo on channel 0 alone gives
    // mutes false, true, true. When the last solo goes off, the mutes return to those kept in
    // savedMutes.
    const bool anySolo = isAnySoloOn();
    for (int k = 0; k < 3; ++k)
    {
        const bool mute = anySolo ? ! boolValue (paramIdAt (P::mMic2Solo, k)) : savedMutes[(size_t) k].load();
        setBool (paramIdAt (P::mMic2Mute, k), mute);
    }
    for (int k = 0; k < 3; ++k)
        markChanged (paramIdAt (P::mMic2Mute, k));
}

void ZUNParameterList::applyMute (int channel, bool on)
{
    // Remembers the mute that was asked for. The mutes derived by applySolo() do not pass through
    // here, so they cannot overwrite what it restores later.
    savedMutes[(size_t) channel] = on;
    setBool (paramIdAt (P::mMic2Mute, channel), on);

    if (! isLive() || ! isAnySoloOn())
        return;

    // With a solo on, the solos become the inverse of the mutes. If channel 0 is soloed and
    // channel 1 is then unmuted, the mutes are false, false, true and the solos true, true, false.
    for (int k = 0; k < 3; ++k)
        setBool (paramIdAt (P::mMic2Solo, k), ! boolValue (paramIdAt (P::mMic2Mute, k)));
    for (int k = 0; k < 3; ++k)
        markChanged (paramIdAt (P::mMic2Solo, k));
}

void ZUNParameterList::applyCapo (int newCapo)
{
    // The hand position is computed from the capo; a file's value outside 0 to 11 is brought in.
    const int before = intValue (P::mCapo);
    // The capo is read back before and after storing, so the range offset below moves by the
    // change that really took place, not by the one asked for.
    param (P::mCapo).setValueFromFloat ((float) std::clamp (newCapo, 0, kMaxCapo));
    const int after = intValue (P::mCapo);

    if (isLive())
    {
        // Notes held by the pedal belong to the old hand position: let them go.
        KQInstrumentEvent release;
        release.type = KQEventType::releaseSustained;
        postControlEvent (release);
    }

    // The offset is shifted, not replaced, so the player's own hand position survives. Going from
    // capo 2 to 5 turns an offset of 1 into 4; asking for 15 from capo 9 stops at 11 and adds only
    // 2.
    if (auto* module = localControlModule())
        module->setRangeOffset (toInt ((std::int64_t) module->getRangeOffset() + after - before));
}

void ZUNParameterList::applyCapoLogic (int value)
{
    param (P::mCapoLogicSwitch).setValueFromFloat ((float) value);
    capoLogicCopy = intValue (P::mCapoLogicSwitch);

    // With logic 1 a positive offset is reset to 0, while zero and negative offsets stay. With
    // other values the current offset is simply set again.
    if (auto* module = localControlModule())
        module->setRangeOffset (capoLogicCopy == 1 && module->getRangeOffset() > 0 ? 0 : module->getRangeOffset());

    postEditorUpdate (EditorUpdateCode::keyboardDisplayChanged);

    if (auto* ext = extension())
        if (auto* keyboard = ext->getKeyboardState())
            keyboard->setRangeWidth (capoLogicCopy != 0 ? 18 : 0);
}

void ZUNParameterList::applyPitchBend (float x)
{
    // The old value has to be read before the new one is stored: the noise test and the check for
    // an unchanged value both compare the two.
    const float v = floatValue (P::mPitchBend);
    // The noise sounds when the wheel passes 0.75 or -0.75 in either direction. Moving from 0.5 to
    // 0.8 triggers it and from 0.8 to 0.9 does not; a jump from -1 to 1 passes both marks but
    // posts a single event.
    const bool crosses = (v <= 0.75f && x > 0.75f) || (v <= -0.75f && x > -0.75f) || (v >= 0.75f && x < 0.75f)
                         || (v >= -0.75f && x < -0.75f);
    if (isLive() && crosses)
        postControlEvent (bendNoiseEvent());

    if (x == v)
        return;

    param (P::mPitchBend).setValueFromFloat (x);
    // The range scales the wheel position: a bendRange of 2 with the wheel at 0.5 gives 1
    // semitone. A result that is not finite never reaches the instrument, which then keeps its
    // previous ratio.
    const float semitones = (float) intValue (P::bendRange) * x;
    if (instrument != nullptr && std::isfinite (semitones))
        instrument->setPitchBendRatio (semitonesToRatio (semitones));
}

void ZUNParameterList::applyVibratoWheel (float x)
{
    const float v = floatValue (P::mVibrato);
    // Works as in applyPitchBend(), but with the single threshold 0.75: from 0.7 to 0.8 and back
    // gives one noise each way.
    if (isLive() && ((v <= 0.75f && x > 0.75f) || (v >= 0.75f && x < 0.75f)))
        postControlEvent (bendNoiseEvent());

    if (x == v)
        return;

    param (P::mVibrato).setValueFromFloat (x);
    if (voiceUpdater != nullptr)
        voiceUpdater->markWheelChanged();
}

void ZUNParameterList::applyHoldPedal (bool on)
{
    // The switch is stored before the event is sent, because the event says only that the voices
    // need an update and not where the pedal stands.
    setBool (P::holdPedalTog, on);
    if (instrument == nullptr)
        return;

    // Voices belong to the rendering thread: from any other thread the update waits for the block's end.
    KQInstrumentEvent update;
    update.type = ZUNControlEvent::holdPedalUpdate;
    applyOnAudioThread (update);
}

//==============================================================================
void ZUNParameterList::applyRiffTempoSync (bool on)
{
    if (riffer != nullptr)
    {
        // The riffer gets the new setting together with the current tempo and metre before the
        // rebuild is requested. The switch itself is stored below even when there is no riffer.
        riffer->setFollowsHost (on, tempo, numerator, denominator);
        riffer->requestTempoMetreRebuild();
    }
    setBool (P::rSyncToggle, on);
}

void ZUNParameterList::applyRiffPlay (bool on)
{
    // A repeated value must end here. A second start would save the modes already forced to 0 over
    // the player's own, and the later stop would then restore 0.
    if (on == boolValue (P::rPlayToggle))
        return;

    if (on)
    {
        // Each mode is saved before it is set to 0 for the time the riff plays, and the stop
        // branch puts both back. None of these changes marks the preset as modified.
        savedPlayMode = intValue (P::playMode);
        setNotifyingHost (P::playMode, 0.0f, false);
        savedAutoLegatoMode = intValue (P::autoLegato);
        setNotifyingHost (P::autoLegato, 0.0f, false);
        // Riff and tab do not play together: starting one switches the other off, here and in
        // applyTabPlay().
        setNotifyingHost (P::tPlayToggle, 0.0f, false);
        setBool (P::rPlayToggle, true);
        if (riffer != nullptr)
            riffer->requestPlay();
        return;
    }

    setBool (P::rPlayToggle, false);
    // A start the audio thread has not taken yet is withdrawn too, or the riff would start switched off.
    if (riffer != nullptr && (riffer->isPlaying() || riffer->isPlayRequested()))
        riffer->requestStop();
    setNotifyingHost (P::playMode, (float) savedPlayMode, false);
    setNotifyingHost (P::autoLegato, (float) savedAutoLegatoMode, false);
}

void ZUNParameterList::applyRiffHostSync (bool on)
{
    lastHostSamplePosition = -1;
    setBool (P::rSyncHostPlaybackToggle, on);
    setNotifyingHost (P::rSyncToggle, on ? 1.0f : -1.0f, true);
}

//==============================================================================
void ZUNParameterList::applyTabTempoSync()
{
    if (tabPlayer == nullptr)
        return;

    KQInstrumentEvent sync;
    sync.type = ZUNControlEvent::tabTempoSync;
    applyOnAudioThread (sync);
}

void ZUNParameterList::applyTabPlay (bool on)
{
    if (isLive() && tabPlayer != nullptr && instrument != nullptr)
    {
        // Only a real change acts. Switching on a running player or off a stopped one goes
        // straight to the last line, which refreshes the switch.
        const bool running = tabPlayer->isRunning();
        if (! on && running)
        {
            instrument->removeTask (tabPlayer);
        }
        else if (on && ! running && tabPlayer->hasSong())
        {
            // The riff is switched off first, so that the play mode and legato setting it had
            // forced are restored before the tab starts.
            setNotifyingHost (P::rPlayToggle, 0.0f, true);
            // Passed by address below, so it is a member that outlives this call and not a local
            // variable.
            tabIncrement = beatsPerSample;
            // With sync on, the song runs at factor 1. Otherwise the factor is the current tempo
            // over the song's own: 120 against 100 gives 1.2.
            const double factor = boolValue (P::tSyncToggle) ? 1.0 : tempo / (double) tabPlayer->getSongTempo();
            instrument->addTask (tabPlayer, factor, 1.0, &tabIncrement, lastPpqPosition.load(), true, false);
        }
    }

    // The switch shows what the player does, so it stays off without a song.
    setBool (P::tPlayToggle, tabPlayer != nullptr && tabPlayer->isRunning());
}

void ZUNParameterList::applyTabTrack (int track)
{
    if (tabPlayer == nullptr)
        return;

    // Checked on the calling thread, so the event below is sent only for a track the player has
    // accepted.
    if (! tabPlayer->isPlayableTrack (track))
    {
        // A refused choice shows the track that plays.
        param (P::tTrackIndex).setValueFromFloat ((float) tabPlayer->getTrackIndex());
        return;
    }

    param (P::tTrackIndex).setValueFromFloat ((float) track);

    KQInstrumentEvent select;
    select.type = ZUNControlEvent::tabSelectTrack;
    // The track number travels in the note field, which applyControlEvent() hands to
    // selectTrack().
    select.note = track;
    applyOnAudioThread (select);
}

//==============================================================================
void ZUNParameterList::applyVoiceCount (int voices)
{
    param (P::maxVoices).setValueFromFloat ((float) voices);
    if (instrument == nullptr)
        return;

    // Only the count given to the instrument is limited here; the parameter was handed the number
    // as it came.
    const int wanted = std::clamp (voices, KQInstrument::kMinVoices, KQInstrument::kMaxVoices);
    // The exchange records the request and also tells whether it is new, so asking twice for the
    // same count rebuilds once.
    if (requestedVoiceCount.exchange (wanted) == wanted)
        return;

    // Rebuilding suspends processing, which waits for the audio callback: never from the audio thread, and
    // never inside the AAX lock, which the audio callback may be waiting for. The controller's timer does it.
    if (insideGlobalLock() || KQPluginController::isRealtimeThread())
    {
        pendingVoiceCount = wanted;
        return;
    }

    // Drops a count left waiting by an earlier call, so that it is not applied later over this
    // newer one.
    pendingVoiceCount = 0;
    instrument->setVoiceCount (wanted);
}
