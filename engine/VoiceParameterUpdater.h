#pragma once

// Carries the modulation-wheel settings (the automatic vibrato of sounding notes) from the parameters to the
// voices. The parameter dispatcher only raises change flags, from any thread; the instrument applies them at
// the start of every slice on the rendering thread, and the configurator hands it every new and every ended
// voice there too, so the voices are only ever touched by the thread that renders them.

#include "core/base/ParameterIds.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

class KQInstrument;
class KQParameterList;
class KQParamFloat;
class KQParamBool;
class KQVoice;

class KQVoiceParameterUpdater
{
public:
    /** The modulation parameters in slot order, with the modulator setting each one feeds (same index). */
    enum Slot
    {
        pitchRange = 0,   // "S-Mod Pitch Range", cents
        volumeRange,      // "S-Mod Volume Range", dB
        period,           // "S-Mod Time", ms
        startTime,        // "S-Mod Start Time", ms
        attackTime,       // "S-Mod Attack Time", ms
        holdTime,         // "S-Mod Hold Time", ms
        decayTime,        // "S-Mod Decay Time", ms
        sustain,          // "S-Mod Sustain", percent
        wheel,            // "M-Vibrato", 0..1
        numSlots
    };

    static constexpr std::array<ParamId, numSlots> kSlotParameters { ParamId::sModPitchRange, ParamId::sModVolumeRange,
                                                                     ParamId::sModTime,       ParamId::sModStartTime,
                                                                     ParamId::sModAttackTime, ParamId::sModHoldTime,
                                                                     ParamId::sModDecayTime,  ParamId::sModSustain,
                                                                     ParamId::mVibrato };
    static constexpr ParamId kAutoModSwitch = ParamId::sAutoModToggle;
    static constexpr int kMaxTrackedVoices = 256;

    /** Unbound slots read their catalogue defaults. Message thread. */
    explicit KQVoiceParameterUpdater (KQInstrument& instrument, KQParameterList* parameterList = nullptr);

    /** Binds the nine slots and the automatic-modulation switch to the list's parameters by index (a slot
        whose parameter is missing or not a float keeps its default). Message thread. */
    void bindParameters();

    /** Binds one slot (null unbinds). Message thread, before rendering. */
    void bindSlot (int slot, KQParamFloat* parameter) noexcept;
    void bindAutoModSwitch (KQParamBool* parameter) noexcept { autoModSwitch = parameter; }

    //==============================================================================
    // Rendering thread; none allocates or locks.

    /** The voice's nine modulator settings from the slots and its shaped mode from the switch; a voice whose
        modulator is not running yet starts it (its delay, attack and hold end in samples at the engine rate). */
    void applyToVoice (KQVoice& voice) noexcept;

    /** Tracks a pitched voice that has just started, while the wheel is up, and applies the settings. */
    void addVoice (KQVoice& voice, bool pitched) noexcept;

    /** Resets a voice's modulation (unit gains) and stops tracking it. */
    void removeVoice (KQVoice& voice) noexcept;

    /** The wheel moved: tracking ends at 0.001 or below; otherwise, when nothing is tracked, every active
        pitched voice is tracked. Every tracked voice then takes the wheel amount and both depths. */
    void rebuild() noexcept;

    /** Applies the changes flagged since the last call to every tracked voice (wheel, period, volume range,
        pitch range, in that order). At the start of every slice. */
    void applyPending() noexcept;

    /** Forgets every tracked voice without touching it (the voices are about to be destroyed). Message
        thread while nothing renders, or the rendering thread. */
    void clear() noexcept { trackedCount = 0; }

    void stopTracking() noexcept { tracking = false; }
    bool isTracking() const noexcept { return tracking; }
    int getNumTrackedVoices() const noexcept { return trackedCount; }
    bool isTracked (const KQVoice& voice) const noexcept;
    /** The note of the last voice handed in by the configurator; -1 before. */
    int getLastNote() const noexcept { return lastNote; }
    void setLastNote (int note) noexcept { lastNote = note; }

    //==============================================================================
    // Change flags: any thread, lock-free.

    void markWheelChanged() noexcept { wheelChanged.store (true, std::memory_order_release); }
    void markTimeChanged() noexcept { timeChanged.store (true, std::memory_order_release); }
    void markVolumeRangeChanged() noexcept { volumeRangeChanged.store (true, std::memory_order_release); }
    void markPitchRangeChanged() noexcept { pitchRangeChanged.store (true, std::memory_order_release); }

    /** The value a slot reads now (bound parameter or default). Any thread. */
    float getSlotValue (int slot) const noexcept;
    bool isAutoModulationOn() const noexcept;

private:
    int indexOf (const KQVoice& voice) const noexcept;
    void track (KQVoice& voice) noexcept;

    KQInstrument& instrument;
    KQParameterList* const parameterList;

    std::array<KQParamFloat*, numSlots> slots {};
    KQParamBool* autoModSwitch = nullptr;

    std::array<KQVoice*, kMaxTrackedVoices> tracked {};
    int trackedCount = 0;
    bool tracking = false;
    int lastNote = -1;

    std::atomic<bool> wheelChanged { false }, timeChanged { false }, volumeRangeChanged { false },
        pitchRangeChanged { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQVoiceParameterUpdater)
};
