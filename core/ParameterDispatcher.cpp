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
enum Index
{
    pan = 5, width = 6, soundMode = 7, capo = 16, pitchBend = 17, vibratoWheel = 18, metronome = 20,
    insertVelocity = 21, riffSync = 22, tabSync = 25, firstTuner = 382, holdPedal = 386, playMode = 387,
    autoLegato = 388, bendRange = 389, modPitchRange = 391, modVolumeRange = 392, modTime = 393,
    cycleMode = 395, capoLogic = 398, hostParameterCount = 404, firstSolo = 405, firstMute = 408,
    riffPlay = 411, riffHostSync = 412, tabPlay = 413, tabHostPlayback = 414, tabTrack = 415,
    masterTune = 416, maxVoices = 417, velocitySensitivity = 418
};

constexpr int kMaxCapo = 11;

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
    if (controlModule == module)
        controlModule = nullptr;
}

void ZUNParameterList::setNotifyingHost (int index, float value, bool updateModified)
{
    if (auto* ext = extension())
    {
        ext->setParameterNotifyingHost (index, value, updateModified);
        return;
    }

    setParameter (index, value);
    auto* p = parameters[index];
    p->markListenersDirty (nullptr);
    if (updateModified && p->storedInState && p->tracksModified)
        updateModifiedState (index);
}

void ZUNParameterList::setTabParameter (int index, float value) noexcept
{
    // Pitch bend and vibrato move with the music; they never make the preset differ from its file.
    if (index >= 0 && index < kNumParameters)
        setNotifyingHost (index, value, index != 17 && index != 18);
}

float ZUNParameterList::getTabParameterAt (int index, float proportion) noexcept
{
    return index >= 0 && index < kNumParameters ? parameters[index]->normalisedToValue (proportion) : 0.0f;
}

void ZUNParameterList::postTabUpdate (int code) noexcept
{
    if (controller != nullptr)
        controller->postUpdate (code);
}

void ZUNParameterList::tabSongLoaded (int tracks, int chosenTrack)
{
    auto* p = parameters[tabTrack];
    p->maximum = (float) juce::jmax (0, tracks - 1);
    p->defaultValue = (float) chosenTrack;
    setParameter (tabTrack, (float) chosenTrack);
}

bool ZUNParameterList::postControlEvent (const KQInstrumentEvent& event)
{
    if (controller == nullptr)
        return false;
    controller->postControlMessage (event);
    return true;
}

void ZUNParameterList::applyOnAudioThread (const KQInstrumentEvent& event)
{
    if (KQPluginController::isRealtimeThread() || ! postControlEvent (event))
        applyControlEvent (event);
}

void ZUNParameterList::applyControlEvent (const KQInstrumentEvent& event) noexcept
{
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

void ZUNParameterList::postEditorUpdate (int code)
{
    if (controller != nullptr)
        controller->postUpdate (code);
}

void ZUNParameterList::markChanged (int index) noexcept
{
    parameters[index]->markListenersDirty (nullptr);
}

bool ZUNParameterList::boolValue (int index) const noexcept
{
    return parameters[index]->getValueAsFloat() > 0.5f;
}

void ZUNParameterList::setBool (int index, bool on) noexcept
{
    static_cast<KQParamBool*> (parameters[index])->setValue (on);
}

bool ZUNParameterList::isAnySoloOn() const noexcept
{
    return boolValue (firstSolo) || boolValue (firstSolo + 1) || boolValue (firstSolo + 2);
}

int ZUNParameterList::intValue (int index) const noexcept
{
    return kqTruncateToInt (parameters[index]->getValueAsFloat());
}

float ZUNParameterList::floatValue (int index) const noexcept
{
    return parameters[index]->getValueAsFloat();
}

//==============================================================================
void ZUNParameterList::dispatch (int index, float value)
{
    if (index >= 31 && index <= 380)
    {
        applyEffectParameter (index, value);
        return;
    }

    auto* p = parameters[index];
    const bool on = value > 0.5f;
    const int whole = kqTruncateToInt (value);

    switch (index)
    {
        case pan:
        {
            p->setValueFromFloat (value);
            const float v = floatValue (pan);
            panLeft.setValue (v <= 0.0f ? 1.0f : std::abs (1.0f - v / 100.0f));
            panRight.setValue (v <= 0.0f ? std::abs (1.0f + v / 100.0f) : 1.0f);
            break;
        }

        case soundMode:
            p->setValueFromFloat (value);
            if (isLive())
                applySoundMode (intValue (soundMode));
            break;

        case capo:            applyCapo (whole); break;
        case pitchBend:       applyPitchBend (value); break;
        case vibratoWheel:    applyVibratoWheel (value); break;

        case metronome:
            p->setValueFromFloat (value);
            if (riffer != nullptr)
                riffer->setMetronomeOn (boolValue (metronome));
            break;

        case insertVelocity:
            p->setValueFromFloat (value);
            if (riffer != nullptr)
                riffer->setDefaultInsertVelocity (intValue (insertVelocity));
            break;

        case riffSync:        applyRiffTempoSync (on); break;

        case tabSync:
            p->setValueFromFloat (value);
            applyTabTempoSync();
            break;

        case firstTuner:
        case firstTuner + 1:
        case firstTuner + 2:
        case firstTuner + 3:
            // Tuners only lower a string, by two semitones at most; a file's value beyond that is brought in.
            p->setValueFromFloat ((float) std::clamp (whole, -2, 0));
            if (auto* module = localControlModule())
            {
                const int t = index - firstTuner;
                module->setOpenString (t, kOpenStringNotes[(size_t) t] + intValue (index));
            }
            break;

        case holdPedal:       applyHoldPedal (on); break;

        case modPitchRange:
        case modVolumeRange:
            p->setValueFromFloat (value);
            if (voiceUpdater != nullptr)
            {
                if (index == modPitchRange)
                    voiceUpdater->markPitchRangeChanged();
                else
                    voiceUpdater->markVolumeRangeChanged();
            }
            break;

        case modTime:
            p->setValueFromFloat ((float) whole);
            if (voiceUpdater != nullptr)
                voiceUpdater->markTimeChanged();
            break;

        case cycleMode:
            p->setValueFromFloat (value);
            if (instrument != nullptr)
            {
                instrument->setCycleMode (intValue (cycleMode));
                if (isLive())
                    instrument->resetCycleCounters();
            }
            break;

        case capoLogic:       applyCapoLogic (whole); break;
        case hostParameterCount: break;

        case firstSolo:
        case firstSolo + 1:
        case firstSolo + 2:   applySolo (index - firstSolo, on); break;

        case firstMute:
        case firstMute + 1:
        case firstMute + 2:   applyMute (index - firstMute, on); break;

        case riffPlay:        applyRiffPlay (on); break;
        case riffHostSync:    applyRiffHostSync (on); break;
        case tabPlay:         applyTabPlay (on); break;

        case tabHostPlayback:
            p->setValueFromFloat (value);
            if (boolValue (tabHostPlayback) && isLive())
                setNotifyingHost (tabSync, 1.0f, true);
            break;

        case tabTrack:        applyTabTrack (whole); break;

        case masterTune:
            p->setValueFromFloat (value);
            if (instrument != nullptr)
                instrument->setA4Reference (intValue (masterTune));
            break;

        case maxVoices:       applyVoiceCount (whole); break;

        case velocitySensitivity:
            p->setValueFromFloat (value);
            if (instrument != nullptr)
                instrument->setVelocitySensitivity (floatValue (velocitySensitivity) * 0.01f);
            break;

        case width:
            storeValue (index, value);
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
        int index;
        bool on;
    };
    constexpr int soloMic2 = firstSolo, soloMic3 = firstSolo + 1, soloDi = firstSolo + 2;
    constexpr int muteMic2 = firstMute, muteMic3 = firstMute + 1, muteDi = firstMute + 2;

    // The orders are the ones hosts have always been told the changes in.
    static constexpr Step diOnly[] = { { muteMic3, false }, { muteMic2, false }, { soloDi, false },
                                       { soloMic3, false }, { soloMic2, false }, { muteDi, true } };
    static constexpr Step mixedDi[] = { { muteMic3, true }, { muteMic2, true }, { soloDi, true },
                                        { muteDi, false },  { soloMic3, false }, { soloMic2, false } };
    static constexpr Step allOff[] = { { muteDi, false }, { muteMic3, false }, { muteMic2, false },
                                       { soloDi, false }, { soloMic3, false }, { soloMic2, false } };

    const Step* steps = mode == 1 ? diOnly : mode == 3 ? mixedDi : allOff;
    for (int i = 0; i < 6; ++i)
        setBool (steps[i].index, steps[i].on);

    for (int i = firstSolo; i <= muteDi; ++i)
        markChanged (i);
}

void ZUNParameterList::applySolo (int channel, bool on)
{
    setBool (firstSolo + channel, on);
    if (! isLive())
        return;

    const bool anySolo = isAnySoloOn();
    for (int k = 0; k < 3; ++k)
    {
        const bool mute = anySolo ? ! boolValue (firstSolo + k) : savedMutes[(size_t) k].load();
        setBool (firstMute + k, mute);
    }
    for (int k = 0; k < 3; ++k)
        markChanged (firstMute + k);
}

void ZUNParameterList::applyMute (int channel, bool on)
{
    savedMutes[(size_t) channel] = on;
    setBool (firstMute + channel, on);

    if (! isLive() || ! isAnySoloOn())
        return;

    for (int k = 0; k < 3; ++k)
        setBool (firstSolo + k, ! boolValue (firstMute + k));
    for (int k = 0; k < 3; ++k)
        markChanged (firstSolo + k);
}

void ZUNParameterList::applyCapo (int newCapo)
{
    // The hand position is computed from the capo; a file's value outside 0 to 11 is brought in.
    const int before = intValue (capo);
    parameters[capo]->setValueFromFloat ((float) std::clamp (newCapo, 0, kMaxCapo));
    const int after = intValue (capo);

    if (isLive())
    {
        // Notes held by the pedal belong to the old hand position: let them go.
        KQInstrumentEvent release;
        release.type = KQEventType::releaseSustained;
        postControlEvent (release);
    }

    if (auto* module = localControlModule())
        module->setRangeOffset (toInt ((std::int64_t) module->getRangeOffset() + after - before));
}

void ZUNParameterList::applyCapoLogic (int value)
{
    parameters[capoLogic]->setValueFromFloat ((float) value);
    capoLogicCopy = intValue (capoLogic);

    if (auto* module = localControlModule())
        module->setRangeOffset (capoLogicCopy == 1 && module->getRangeOffset() > 0 ? 0 : module->getRangeOffset());

    postEditorUpdate (19);

    if (auto* ext = extension())
        if (auto* keyboard = ext->getKeyboardState())
            keyboard->setRangeWidth (capoLogicCopy != 0 ? 18 : 0);
}

void ZUNParameterList::applyPitchBend (float x)
{
    const float v = floatValue (pitchBend);
    const bool crosses = (v <= 0.75f && x > 0.75f) || (v <= -0.75f && x > -0.75f) || (v >= 0.75f && x < 0.75f)
                         || (v >= -0.75f && x < -0.75f);
    if (isLive() && crosses)
        postControlEvent (bendNoiseEvent());

    if (x == v)
        return;

    parameters[pitchBend]->setValueFromFloat (x);
    const float semitones = (float) intValue (bendRange) * x;
    if (instrument != nullptr && std::isfinite (semitones))
        instrument->setPitchBendRatio (semitonesToRatio (semitones));
}

void ZUNParameterList::applyVibratoWheel (float x)
{
    const float v = floatValue (vibratoWheel);
    if (isLive() && ((v <= 0.75f && x > 0.75f) || (v >= 0.75f && x < 0.75f)))
        postControlEvent (bendNoiseEvent());

    if (x == v)
        return;

    parameters[vibratoWheel]->setValueFromFloat (x);
    if (voiceUpdater != nullptr)
        voiceUpdater->markWheelChanged();
}

void ZUNParameterList::applyHoldPedal (bool on)
{
    setBool (holdPedal, on);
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
        const auto& content = riffer->getContent();
        auto& clock = riffer->getPlayer().clock;
        clock.updateTempo (on ? (float) tempo : content.tempo);
        clock.updateMetre (on ? numerator : content.numerator, on ? denominator : content.denominator);
        riffer->requestTempoMetreRebuild();
    }
    setBool (riffSync, on);
}

void ZUNParameterList::applyRiffPlay (bool on)
{
    if (on == boolValue (riffPlay))
        return;

    if (on)
    {
        savedPlayMode = intValue (playMode);
        setNotifyingHost (playMode, 0.0f, false);
        savedAutoLegatoMode = intValue (autoLegato);
        setNotifyingHost (autoLegato, 0.0f, false);
        setNotifyingHost (tabPlay, 0.0f, false);
        setBool (riffPlay, true);
        if (riffer != nullptr)
            riffer->requestPlay();
        return;
    }

    setBool (riffPlay, false);
    // A start the audio thread has not taken yet is withdrawn too, or the riff would start switched off.
    if (riffer != nullptr && (riffer->isPlaying() || riffer->isPlayRequested()))
        riffer->requestStop();
    setNotifyingHost (playMode, (float) savedPlayMode, false);
    setNotifyingHost (autoLegato, (float) savedAutoLegatoMode, false);
}

void ZUNParameterList::applyRiffHostSync (bool on)
{
    lastHostSamplePosition = -1;
    setBool (riffHostSync, on);
    setNotifyingHost (riffSync, on ? 1.0f : -1.0f, true);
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
        const bool running = tabPlayer->isRunning();
        if (! on && running)
        {
            instrument->removeTask (tabPlayer);
        }
        else if (on && ! running && tabPlayer->hasSong())
        {
            setNotifyingHost (riffPlay, 0.0f, true);
            tabIncrement = beatsPerSample;
            const double factor = boolValue (tabSync) ? 1.0 : tempo / (double) tabPlayer->getSongTempo();
            instrument->addTask (tabPlayer, factor, 1.0, &tabIncrement, lastPpqPosition.load(), true, false);
        }
    }

    // The switch shows what the player does, so it stays off without a song.
    setBool (tabPlay, tabPlayer != nullptr && tabPlayer->isRunning());
}

void ZUNParameterList::applyTabTrack (int track)
{
    if (tabPlayer == nullptr)
        return;

    if (! tabPlayer->isPlayableTrack (track))
    {
        // A refused choice shows the track that plays.
        parameters[tabTrack]->setValueFromFloat ((float) tabPlayer->getTrackIndex());
        return;
    }

    parameters[tabTrack]->setValueFromFloat ((float) track);

    KQInstrumentEvent select;
    select.type = ZUNControlEvent::tabSelectTrack;
    select.note = track;
    applyOnAudioThread (select);
}

//==============================================================================
void ZUNParameterList::applyVoiceCount (int voices)
{
    parameters[maxVoices]->setValueFromFloat ((float) voices);
    if (instrument == nullptr)
        return;

    const int wanted = std::clamp (voices, KQInstrument::kMinVoices, KQInstrument::kMaxVoices);
    if (requestedVoiceCount.exchange (wanted) == wanted)
        return;

    // Rebuilding suspends processing, which waits for the audio callback: never from the audio thread, and
    // never inside the AAX lock, which the audio callback may be waiting for. The controller's timer does it.
    if (insideGlobalLock() || KQPluginController::isRealtimeThread())
    {
        pendingVoiceCount = wanted;
        return;
    }

    pendingVoiceCount = 0;
    instrument->setVoiceCount (wanted);
}
