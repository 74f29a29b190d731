/*
 * Keeps the modulators of sounding pitched voices in step with the instrument's parameters. Voices
 * enter a fixed-size list through addVoice while the wheel is up, or through a scan in rebuild
 * when it rises, and receive the full set of values on entry. Later changes arrive as atomic flags
 * that applyPending turns into updates of the listed voices. The list holds plain pointers, so a
 * voice has to go through removeVoice before its object goes away.
 */
#include "engine/VoiceParameterUpdater.h"

#include "core/base/KQParameterList.h"
#include "engine/KQInstrument.h"
#include "engine/KQVoice.h"

namespace
{
// The catalogue defaults, for slots without a parameter.
constexpr std::array<float, KQVoiceParameterUpdater::numSlots> kDefaults { 50.0f, 6.0f, 260.0f, 260.0f, 750.0f,
                                                                            500.0f, 500.0f, 0.0f, 0.0f };
// An amount equal to the threshold still counts as off.
constexpr float kWheelOffThreshold = 0.001f;
} // namespace

KQVoiceParameterUpdater::KQVoiceParameterUpdater (KQInstrument& owner, KQParameterList* list)
    : instrument (owner), parameterList (list)
{
}

void KQVoiceParameterUpdater::bindParameters()
{
    if (parameterList == nullptr)
        return;

    // The cast gives null for a parameter that is absent or of another type, and getSlotValue then
    // falls back to the slot's default.
    for (int s = 0; s < numSlots; ++s)
        bindSlot (s, dynamic_cast<KQParamFloat*> (parameterList->getParameter (kSlotParameters[(size_t) s])));

    autoModSwitch = dynamic_cast<KQParamBool*> (parameterList->getParameter (kAutoModSwitch));
}

void KQVoiceParameterUpdater::bindSlot (int slot, KQParamFloat* parameter) noexcept
{
    if (slot >= 0 && slot < numSlots)
        slots[(size_t) slot] = parameter;
}

float KQVoiceParameterUpdater::getSlotValue (int slot) const noexcept
{
    if (slot < 0 || slot >= numSlots)
        return 0.0f;

    const auto* p = slots[(size_t) slot];
    return p != nullptr ? p->getValue() : kDefaults[(size_t) slot];
}

bool KQVoiceParameterUpdater::isAutoModulationOn() const noexcept
{
    // Without a bound switch, auto modulation counts as on.
    return autoModSwitch != nullptr ? autoModSwitch->getValue() : true;
}

int KQVoiceParameterUpdater::indexOf (const KQVoice& voice) const noexcept
{
    for (int i = 0; i < trackedCount; ++i)
        if (tracked[(size_t) i] == &voice)
            return i;
    return -1;
}

bool KQVoiceParameterUpdater::isTracked (const KQVoice& voice) const noexcept
{
    return indexOf (voice) >= 0;
}

void KQVoiceParameterUpdater::track (KQVoice& voice) noexcept
{
    // A full list or a voice already in it leaves everything unchanged, so no voice is listed
    // twice.
    if (trackedCount < kMaxTrackedVoices && indexOf (voice) < 0)
        tracked[(size_t) trackedCount++] = &voice;
}

// Sets all slots and the mode before starting the modulator, so it starts with current values. One
// that is already active is not started again. Slots other than the wheel, the period and the two
// ranges are sent only here, as is the mode.
void KQVoiceParameterUpdater::applyToVoice (KQVoice& voice) noexcept
{
    for (int s = 0; s < numSlots; ++s)
        voice.setModulatorParameter (s, getSlotValue (s));

    voice.setModulatorMode (isAutoModulationOn());

    if (! voice.isModulatorActive())
        voice.startModulator();
}

void KQVoiceParameterUpdater::addVoice (KQVoice& voice, bool pitched) noexcept
{
    // A voice that starts while the wheel is down is skipped here; rebuild finds it if it is still
    // active when the wheel rises.
    if (! pitched || ! tracking || isTracked (voice))
        return;

    track (voice);
    applyToVoice (voice);
}

void KQVoiceParameterUpdater::removeVoice (KQVoice& voice) noexcept
{
    const int i = indexOf (voice);
    if (i < 0)
        return;

    voice.resetModulator();
    // Closes the gap and keeps the order: removing A from A, B, C leaves B, C and a cleared third
    // entry, with a count of 2.
    for (int j = i + 1; j < trackedCount; ++j)
        tracked[(size_t) j - 1] = tracked[(size_t) j];
    tracked[(size_t) --trackedCount] = nullptr;
}

void KQVoiceParameterUpdater::rebuild() noexcept
{
    const float amount = getSlotValue (wheel);

    if (amount <= kWheelOffThreshold)
    {
        // Only stops new voices from entering. Those already listed stay, so that the loop below
        // can send them the lowered amount.
        tracking = false;
    }
    else if (! tracking || trackedCount == 0)
    {
        auto& module = instrument.getAudioModule();
        for (int i = 0; i < module.getNumActiveVoices(); ++i)
        {
            auto* v = module.getActiveVoice (i);
            // After the wheel has been down, some voices may still be listed; skipping them avoids
            // a second full setup.
            if (v->isActive() && v->getStartInfo().pitched && ! isTracked (*v))
            {
                track (*v);
                applyToVoice (*v);
            }
        }
        tracking = true;
    }

    // Also when the wheel went down: the voices fade their vibrato out rather than keep the last amount.
    for (int i = 0; i < trackedCount; ++i)
    {
        auto* v = tracked[(size_t) i];
        v->setModulatorParameter (wheel, amount);
        v->setModulatorParameter (volumeRange, getSlotValue (volumeRange));
        v->setModulatorParameter (pitchRange, getSlotValue (pitchRange));
    }
}

void KQVoiceParameterUpdater::applyPending() noexcept
{
    // The flag is cleared before the values are read, so a change flagged during the update is
    // picked up by the next call instead of being lost.
    if (wheelChanged.exchange (false, std::memory_order_acq_rel))
        rebuild();

    // The value is read once, so the listed voices all get the same one even if the parameter
    // moves meanwhile.
    const auto applyToAll = [this] (int slot) {
        const float value = getSlotValue (slot);
        for (int i = 0; i < trackedCount; ++i)
            tracked[(size_t) i]->setModulatorParameter (slot, value);
    };

    if (timeChanged.exchange (false, std::memory_order_acq_rel))
        applyToAll (period);
    if (volumeRangeChanged.exchange (false, std::memory_order_acq_rel))
        applyToAll (volumeRange);
    if (pitchRangeChanged.exchange (false, std::memory_order_acq_rel))
        applyToAll (pitchRange);
}
