// The voice parameter updater: the modulation wheel reaches the sounding pitched voices at the start of a
// slice, and the modulation settings reach every tracked voice.

#include "core/base/KQParam.h"
#include "engine/KQInstrument.h"
#include "engine/VoiceParameterUpdater.h"
#include "tests/engine/instrument_test_fixtures.h"

#include <gtest/gtest.h>

using zev::test::noteEvent;
using zev::test::render;
using zev::test::TestLibrary;

namespace
{
/** Hands every started voice to the updater, as the product's configurator does. */
struct HandingConfigurator final : KQNeutralConfigurator
{
    // Stays null until the rig fills it in; prepareVoiceStart uses it without a check, so it must
    // be set before the first note starts.
    KQVoiceParameterUpdater* updater = nullptr;

    void prepareVoiceStart (KQVoiceStartInfo& info, const KQSampleRegion&, KQVoiceEnvelope::Settings&,
                            const KQInstrumentEvent&, KQVoice& voice, int) noexcept override
    {
        // Unpitched voices are handed over too, with the flag false, so leaving them untracked is
        // the updater's decision and not this configurator's.
        updater->addVoice (voice, info.pitched);
    }
};

// Members are built in declaration order: the instrument takes the address of the library's
// database, and the updater takes the instrument, so library, instrument and updater must keep
// this order.
struct Rig
{
    explicit Rig (float rate = 44100.0f)
        : library ({ { "Bass", { 40, 41, 42 } } }), instrument (2, 1024, &library.db, nullptr, nullptr),
          updater (instrument)
    {
        // Indexed by slot number. The times are in milliseconds: a period of 260 gives an LFO of
        // 1000 / 260, about 3.85 Hz. If numSlots grew past nine, the extra slots would silently
        // start at 0.
        const float values[KQVoiceParameterUpdater::numSlots] = { 50, 6, 260, 260, 750, 500, 500, 0, 0 };
        for (int s = 0; s < KQVoiceParameterUpdater::numSlots; ++s)
        {
            slots[(size_t) s].setValue (values[s]);
            updater.bindSlot (s, &slots[(size_t) s]);
        }
        autoMod.setValue (true);
        updater.bindAutoModSwitch (&autoMod);

        configurator.updater = &updater;
        instrument.setSampleRate (rate);
        instrument.setStreaming (false);
        instrument.setName ("Bass");
        instrument.rebuildVoices();
        instrument.setConfigurator (&configurator);
        instrument.setVoiceParameterUpdater (&updater);
    }

    // Dispatches the event directly, so the voice starts without a render. The result is the last
    // voice in the active list, which means the note must be one the library holds (40, 41 or 42)
    // and must really start.
    KQVoice* play (int note, bool pitched = true)
    {
        auto e = noteEvent (KQEventType::noteOn, note);
        e.holdB = pitched;
        instrument.dispatchEvent (e);
        auto& m = instrument.getAudioModule();
        return m.getActiveVoice (m.getNumActiveVoices() - 1);
    }

    // Only stores the value; a test must also call the matching mark function and render before it
    // expects sounding voices to follow.
    void setSlot (int slot, float v) { slots[(size_t) slot].setValue (v); }

    TestLibrary library;
    KQInstrument instrument;
    KQVoiceParameterUpdater updater;
    HandingConfigurator configurator;
    std::array<KQParamFloat, KQVoiceParameterUpdater::numSlots> slots;
    KQParamBool autoMod;
};
} // namespace

TEST (VoiceModulation, WithTheWheelDownNothingIsTracked)
{
    Rig rig;
    // Marked as changed although the value is still 0, so the updater has to look at the wheel and
    // decide against tracking.
    rig.updater.markWheelChanged();
    render (rig.instrument, 64);
    EXPECT_FALSE (rig.updater.isTracking());

    auto* v = rig.play (40);
    render (rig.instrument, 64);
    EXPECT_EQ (rig.updater.getNumTrackedVoices(), 0);
    EXPECT_FALSE (v->isModulatorActive());
}

TEST (VoiceModulation, TheWheelTracksSoundingPitchedVoicesAndNewOnes)
{
    Rig rig;
    auto* pitched = rig.play (40);
    auto* unpitched = rig.play (41, false);

    rig.setSlot (KQVoiceParameterUpdater::wheel, 0.5f);
    rig.updater.markWheelChanged();
    // Both voices started before the wheel moved; the start of this slice is what picks up the
    // pitched one.
    render (rig.instrument, 64);

    EXPECT_TRUE (rig.updater.isTracking());
    EXPECT_TRUE (rig.updater.isTracked (*pitched));
    EXPECT_FALSE (rig.updater.isTracked (*unpitched));
    EXPECT_TRUE (pitched->isModulatorActive());
    EXPECT_FALSE (unpitched->isModulatorActive());
    EXPECT_TRUE (pitched->getModulator().isShaped());
    EXPECT_NEAR (pitched->getModulator().getLfoFrequency(), 1000.0f / 260.0f, 1e-4f);

    // No render follows this note: with tracking already on, a voice is added and modulated as it
    // starts.
    auto* later = rig.play (42);
    EXPECT_TRUE (rig.updater.isTracked (*later));
    EXPECT_TRUE (later->isModulatorActive());

    // An ended voice is no longer tracked.
    rig.instrument.stopAllVoices();
    EXPECT_EQ (rig.updater.getNumTrackedVoices(), 0);
}

TEST (VoiceModulation, ChangedSettingsReachTrackedVoicesAtTheNextSlice)
{
    Rig rig;
    rig.setSlot (KQVoiceParameterUpdater::wheel, 1.0f);
    rig.updater.markWheelChanged();
    // Turns tracking on before the notes, so both voices are tracked from their start.
    render (rig.instrument, 16);
    auto* a = rig.play (40);
    auto* b = rig.play (41);

    rig.setSlot (KQVoiceParameterUpdater::period, 500.0f);
    rig.updater.markTimeChanged();
    EXPECT_NEAR (a->getModulator().getLfoFrequency(), 1000.0f / 260.0f, 1e-4f);   // not before the slice
    render (rig.instrument, 16);
    // 1000 / 500 ms = 2 Hz.
    EXPECT_NEAR (a->getModulator().getLfoFrequency(), 2.0f, 1e-5f);
    EXPECT_NEAR (b->getModulator().getLfoFrequency(), 2.0f, 1e-5f);

    rig.setSlot (KQVoiceParameterUpdater::pitchRange, 200.0f);
    rig.setSlot (KQVoiceParameterUpdater::volumeRange, 3.0f);
    rig.updater.markPitchRangeChanged();
    rig.updater.markVolumeRangeChanged();
    render (rig.instrument, 16);
    // The pitch range is divided by 100, so 200 becomes 2.0, while the volume range of 3 arrives
    // unscaled.
    EXPECT_NEAR (a->getModulator().getPitchDepth(), 2.0f, 1e-5f);
    EXPECT_NEAR (a->getModulator().getGainDepth(), 3.0f, 1e-5f);

    // Wheel down: tracking ends, and the tracked voices take the amount 0.
    rig.setSlot (KQVoiceParameterUpdater::wheel, 0.0f);
    rig.updater.markWheelChanged();
    // 2000 samples are about 45 ms at 44100 Hz; the check below asks only that the amount has
    // dropped under 0.5, not that it is exactly 0.
    render (rig.instrument, 2000);
    EXPECT_FALSE (rig.updater.isTracking());
    EXPECT_LT (a->getModulator().getAmount(), 0.5f);
}

TEST (VoiceModulation, ANewVoiceTimesItsShapeInSamplesOfTheEngineRate)
{
    Rig rig (48000.0f);
    rig.setSlot (KQVoiceParameterUpdater::wheel, 1.0f);
    rig.updater.markWheelChanged();
    render (rig.instrument, 16);

    auto* v = rig.play (40);
    // At 48 samples per millisecond, the 260 ms delay ends at 12480, the 750 ms attack adds 36000
    // to reach 48480, and the 500 ms hold adds 24000 to reach 72480. Timing based on 44100 Hz
    // would fail all three.
    EXPECT_EQ (v->getModulator().getDelayEnd(), 12480);
    EXPECT_EQ (v->getModulator().getAttackEnd(), 48480);
    EXPECT_EQ (v->getModulator().getHoldEnd(), 72480);
}
