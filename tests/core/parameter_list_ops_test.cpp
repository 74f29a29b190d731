// The list operations around the dispatcher: every default through it before the host sees a parameter, the
// preparation at the engine rate, the host tempo reaching the riff clock and the tab, a loaded riff's
// settings, gestures, the modified test, the slide ramp, and the riffer's grid and metronome helpers.
#include "tests/core/dispatcher_rig.h"

#include "riffer/KQMidiPlayerV1.h"

#include <cmath>

using namespace zev::test;

namespace
{
// Counts gesture callbacks and nothing else. The value and change callbacks are pure virtual in
// JUCE, so they need empty bodies here.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int begins = 0, ends = 0;
};
} // namespace

TEST (ParamListOps, EveryDefaultPassesTheDispatcherBeforeTheHostSeesAParameter)
{
    DispatcherRig rig (false);

    // Values only the dispatcher produces: the engine and the rack took the defaults.
    EXPECT_FLOAT_EQ (rig.list.panLeft.getValue(), 1.0f);
    EXPECT_EQ (rig.instrument.getA4Reference(), 440);
    EXPECT_EQ (rig.instrument.getCycleMode(), 1);
    EXPECT_EQ (rig.rack.compressor.getThreshold(), -18.0f);
    EXPECT_TRUE (rig.rack.channelEqs[2]->isOn());
    EXPECT_FALSE (rig.rack.channelEqs[0]->isOn());
    EXPECT_EQ (rig.processor.getKeyboardState()->getRangeWidth(), 18) << "capo logic's default is on";
    EXPECT_EQ (rig.rack.mainEq.getSampleRate(), 44100.0f) << "the rack is prepared at the fixed rate";

    // Host parameters start at the values just applied and follow later changes.
    int hostCount = 0;
    // Counts the indices up to 403 that own a host parameter. The processor must hold exactly that
    // many, so a parameter registered twice or outside the list breaks the equality below.
    for (int i = 0; i <= 403; ++i)
        hostCount += rig.list.getParameter (i)->hostParameter != nullptr;
    EXPECT_EQ ((int) rig.processor.getParameters().size(), hostCount);
    for (int i = 404; i < ZUNParameterList::kNumParameters; ++i)
        EXPECT_EQ (rig.list.getParameter (i)->hostParameter, nullptr) << i;

    // getValue() gives the normalised 0 to 1 value, so the check converts it back through the
    // parameter's own range before comparing it with 1.5.
    auto& master = static_cast<juce::RangedAudioParameter&> (*rig.list.getParameter (ParamId::mMasterVol)->hostParameter);
    rig.set (ParamId::mMasterVol, 1.5f);
    EXPECT_FLOAT_EQ (master.convertFrom0to1 (master.getValue()), 1.5f);
}

// Built by hand instead of with the rig, because the riffer's content must already hold a path
// when applyAllAndCreateHostParameters runs. Nothing sets list.riffPath directly, so the expected
// text has to come from the riffer during that call.
TEST (ParamListOps, TheRiffPathComesFromTheRiffer)
{
    zev::test::TempHome home;
    RecordingProcessor processor;
    KQInstrument instrument (2, 1024, nullptr, &processor, nullptr);
    ZUNParameterList list (&processor, &instrument, nullptr, noSettingsFiles());
    ZUNLocalCtrlModule module (instrument, list);
    ZUNPlayers players (instrument, list, module);
    processor.list = &list;
    players.riffer.getContent().path = "/riffs/Groove.briff";
    list.applyAllAndCreateHostParameters (processor);
    EXPECT_EQ (list.riffPath, "/riffs/Groove.briff");
}

// Changes the rate on the list and then calls prepare(), which has to carry it to the list's own
// factors, the rack and the riff clock. Setting the member alone is not what is tested.
TEST (ParamListOps, PrepareTakesTheEngineRateEverywhere)
{
    DispatcherRig rig (false);
    rig.list.setHostTempo (90.0, 4, 4);
    rig.list.sampleRate = 48000.0;
    rig.list.prepare();

    EXPECT_DOUBLE_EQ (rig.list.inverseSampleRate, 1.0 / 48000.0);
    // 90 beats a minute are 1.5 beats a second, so at 48000 Hz one sample is 1.5 / 48000 =
    // 0.00003125 beats.
    EXPECT_DOUBLE_EQ (rig.list.beatsPerSample, 1.5 / 48000.0);
    EXPECT_EQ (rig.rack.mainEq.getSampleRate(), 48000.0f);
    EXPECT_EQ (rig.rack.reverb.getSampleRate(), 48000.0);

    // The clock's advance is in beats per sample as well, but uses the riff's 120 instead of the
    // host's 90: new rate, old tempo.
    const auto& clock = rig.players.riffer.getPlayer().clock;
    EXPECT_EQ (clock.rate, 48000);
    EXPECT_DOUBLE_EQ (clock.advance.load(), 120.0 / 60.0 / 48000.0) << "the riff keeps its own tempo while not synced";
}

TEST (ParamListOps, HostTempoReachesTheRiffClockOnlyWhileRiffSyncIsOn)
{
    // A quarter note is 480 ticks, so a beat is 1920 / denominator and a measure is the numerator
    // times that. For 7/8 this gives 240 and 1680. 3/4 and 6/8 share 1440 ticks a measure and
    // differ in the beat.
    const struct { int numerator, denominator; int perBeat, perMeasure; } metres[] = {
        { 3, 4, 480, 1440 }, { 6, 8, 240, 1440 }, { 7, 8, 240, 1680 }, { 4, 4, 480, 1920 },
    };
    for (const auto& m : metres)
    {
        SCOPED_TRACE (testing::Message() << m.numerator << "/" << m.denominator);
        DispatcherRig rig;
        auto& riffer = rig.players.riffer;
        auto& clock = riffer.getPlayer().clock;
        rig.set (ParamId::rSyncToggle, 1.0f);
        // Reading a request also clears it. This drops whatever the switch above left behind, so
        // the request checked further down must come from setHostTempo.
        riffer.takeTempoMetreRebuildRequest();

        rig.list.setHostTempo (90.0, m.numerator, m.denominator);
        EXPECT_EQ (clock.tempo.load(), 90.0f);
        EXPECT_EQ (clock.ticksPerBeatUnit, m.perBeat);
        EXPECT_EQ (clock.ticksPerMeasure, m.perMeasure);
        // The clock starts at 4/4, so the last row is the one metre that must not raise the flag.
        // Taking the flag clears it, which the call with 91 beats a minute relies on: new tempo,
        // same metre, no flag.
        EXPECT_EQ (clock.takeMetreChanged(), m.numerator != 4 || m.denominator != 4);
        EXPECT_DOUBLE_EQ (clock.advance.load(), 90.0 / 60.0 / 44100.0);
        EXPECT_TRUE (riffer.takeTempoMetreRebuildRequest());

        rig.list.setHostTempo (91.0, m.numerator, m.denominator);
        EXPECT_FALSE (clock.takeMetreChanged()) << "taken, and the same metre again is no change";
    }

    // A new rig, with riff sync still at its default, off. The steps from here to the end build on
    // one another, so their order matters.
    DispatcherRig rig;
    auto& riffer = rig.players.riffer;
    auto& clock = riffer.getPlayer().clock;
    riffer.takeTempoMetreRebuildRequest();
    rig.list.setHostTempo (150.0, 3, 4);
    EXPECT_EQ (clock.tempo.load(), 120.0f) << "riff sync off: the clock is left alone";
    EXPECT_EQ (clock.ticksPerMeasure, 1920);
    EXPECT_FALSE (riffer.takeTempoMetreRebuildRequest());

    // The 150 and 3/4 sent while sync was off were kept by the list. Switching on applies them
    // without another setHostTempo, and 3 * 480 gives the 1440 ticks.
    rig.set (ParamId::rSyncToggle, 1.0f);
    EXPECT_EQ (clock.tempo.load(), 150.0f) << "switching sync on takes the host's tempo and metre at once";
    EXPECT_EQ (clock.ticksPerMeasure, 1440);
    rig.set (ParamId::rSyncToggle, 0.0f);
    EXPECT_EQ (clock.tempo.load(), 120.0f) << "and off gives the riff its own back";
    EXPECT_EQ (clock.ticksPerMeasure, 1920);

    riffer.takeTempoMetreRebuildRequest();
    // Suppression holds back the rebuild request, not the clock update. The measure was 1920 ticks
    // before this block, so the 1440 expected at the end shows that 3/4 was still taken while
    // suppressed.
    riffer.setTempoMetreRebuildSuppressed (true);
    rig.set (ParamId::rSyncToggle, 1.0f);
    rig.list.setHostTempo (100.0, 3, 4);
    EXPECT_FALSE (riffer.takeTempoMetreRebuildRequest()) << "no rebuild request while suppressed";

    rig.list.setHostTempo (100.0, 0, -4);
    EXPECT_EQ (clock.ticksPerMeasure, 1440) << "a nonsense metre leaves the clock as it was";
}

TEST (ParamListOps, HostTempoReachesTheTabIncrementOnlyWhileTabSyncIsOn)
{
    DispatcherRig rig;
    rig.list.setHostTempo (90.0, 4, 4);
    EXPECT_DOUBLE_EQ (rig.list.tabIncrement, 1.5 / 44100.0);

    // With sync off the increment is frozen, not reset: 60 beats a minute would give 1.0 / 44100,
    // yet the value from 90 stays.
    rig.set (ParamId::tSyncToggle, 0.0f);
    rig.list.setHostTempo (60.0, 4, 4);
    EXPECT_DOUBLE_EQ (rig.list.tabIncrement, 1.5 / 44100.0);
}

TEST (ParamListOps, ALoadedRiffsSettingsGoToTheRiffClock)
{
    DispatcherRig rig;
    auto& riffer = rig.players.riffer;
    auto& content = riffer.getContent();
    {
        // As a riff load writes them: under the content's lock, which the riffer's generator thread takes.
        const juce::ScopedLock sl (riffer.getContentLock());
        content.tempo = 100.0f;
        content.numerator = 7;
        content.denominator = 8;
        content.quantizeIndex = 10;   // "1/8Tri"
    }
    // Moves the bend off centre first; otherwise the check for 0 after applyRiffSettings would
    // prove nothing.
    rig.set (ParamId::mPitchBend, 0.5f);
    rig.forget();

    rig.list.applyRiffSettings();
    auto& clock = riffer.getPlayer().clock;
    EXPECT_FALSE (rig.on (ParamId::rSyncToggle));
    EXPECT_EQ (clock.tempo.load(), 100.0f);
    // 7/8 is seven beats of 240 ticks, 1680 in total.
    EXPECT_EQ (clock.ticksPerMeasure, 1680);
    EXPECT_TRUE (clock.takeMetreChanged()) << "set by the change, not lost to the second update";
    EXPECT_EQ (clock.quantizeIndex, 10);
    // A plain 1/8 is 240 ticks and its triplet two thirds of that, 160.
    EXPECT_EQ (clock.gridTicks, 160);
    EXPECT_TRUE (clock.triplet);
    EXPECT_EQ (rig.value (ParamId::mPitchBend), 0.0f) << "the pitch bend goes back to the centre";

    // Now the riff is set to follow host playback. The same call then turns riff sync on, and the
    // content's 70 loses to the host's 90.
    rig.set (ParamId::rSyncHostPlaybackToggle, 1.0f);
    rig.list.setHostTempo (90.0, 4, 4);
    content.tempo = 70.0f;
    rig.list.applyRiffSettings();
    EXPECT_TRUE (rig.on (ParamId::rSyncToggle)) << "a riff that follows the host keeps the host's tempo";
    EXPECT_EQ (clock.tempo.load(), 90.0f);
}

TEST (ParamListOps, GesturesOpenOncePerParameterUpTo403)
{
    DispatcherRig rig;
    GestureCounter counter;
    rig.processor.addListener (&counter);

    // An index past the host parameters and a negative one are both ignored, so no begin reaches
    // the listener.
    rig.list.beginParameterGesture (ParamId::numHostParams);
    rig.list.beginParameterGesture (-1);
    EXPECT_EQ (counter.begins, 0);
    rig.list.endParameterGesture (ParamId::mRelGain);
    EXPECT_EQ (counter.ends, 0) << "no gesture was open";
    rig.list.beginParameterGesture (ParamId::mRelGain);
    // The second begin finds the gesture open and is swallowed, as is the second end below. Begins
    // are not nested: one end closes the gesture however often it was begun.
    rig.list.beginParameterGesture (ParamId::mRelGain);
    EXPECT_EQ (counter.begins, 1);
    rig.list.endParameterGesture (ParamId::mRelGain);
    rig.list.endParameterGesture (ParamId::mRelGain);
    EXPECT_EQ (counter.ends, 1);

    // The counter is declared after the rig and so is destroyed before it; the processor must let
    // go of the pointer first.
    rig.processor.removeListener (&counter);
}

TEST (ParamListOps, ModifiedWhenTheRiffAloneWasEdited)
{
    DispatcherRig rig;
    rig.list.resetModifiedState();
    EXPECT_FALSE (rig.list.isModified());
    // No parameter has changed since the reset, so this flag has to be enough by itself.
    rig.list.riffModified = true;
    EXPECT_TRUE (rig.list.isModified());
}

TEST (ParamListOps, EngineSideValuesThroughTheDispatcher)
{
    DispatcherRig rig;
    // Rows run in order on one rig, each giving the value set and the value read back. The two
    // differ where the reading has its own form: the compressor switched off reads -1, and 55.9 is
    // cut to 55, not rounded to 56.
    const struct { ParamId index; float set, read; } cases[] = {
        { ParamId::mWidth, 20, 20 }, { ParamId::fxCompToggle, 0, -1 }, { ParamId::fxCompToggle, 1, 1 }, { ParamId::fxCompSoftKnee, 0, 0 }, { ParamId::fxCompSoftKnee, 1, 1 }, { ParamId::fxChannelEq1Toggle, 0, 0 },
        { ParamId::numHostParams, 7, 0 }, { ParamId::fxDelayBpmSync, -1, -1 }, { ParamId::mBuzzFreq, 55.9f, 55 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (paramIndex (c.index));
        rig.set (c.index, c.set);
        EXPECT_EQ (rig.value (c.index), c.read);
    }
    // Indices just outside both ends of the list read as 0 instead of touching memory beyond it.
    EXPECT_EQ (rig.list.getParameterValue (-1), 0.0f);
    EXPECT_EQ (rig.list.getParameterValue (ZUNParameterList::kNumParameters), 0.0f);
}

TEST (ParamListOps, SlideRampTimesAndSteps)
{
    DispatcherRig rig;
    // With n the size of the interval in semitones, the shortest slide is 50 + 100n/6 ms. Lower
    // velocity adds (128 - velocity) / 127 of a span of 870n/12 + 210 - 100n/6 ms. For -7 at 100
    // that is 166.7 + 28/127 * 600.8, about 299.1 ms.
    const struct { int semitones, velocity; double seconds; } cases[] = {
        { 12, 127, (250.0 + 880.0 / 127.0) / 1000.0 },   // about 256.9 ms
        { 12, 1, 1.13 },
        { 0, 64, (50.0 + 64.0 / 127.0 * 210.0) / 1000.0 },
        { -7, 100, (50.0 + 700.0 / 6.0 + 28.0 / 127.0 * (870.0 * 7.0 / 12.0 + 210.0 - 700.0 / 6.0)) / 1000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.semitones << " at " << c.velocity);
        rig.list.computeSlideRamp (c.semitones, c.velocity);
        const auto& r = rig.list.slideRamp;
        EXPECT_NEAR (r.timeSeconds, c.seconds, 1e-5);
        // The time uses the interval's size, but the ratios keep its sign. At -7 the up ratio is
        // about 0.667, below 1, so both steps turn negative. At 0 both ratios are 1 and both steps
        // 0.
        EXPECT_FLOAT_EQ (r.upRatio, std::exp2 (c.semitones / 12.0f));
        EXPECT_FLOAT_EQ (r.downRatio, std::exp2 (-c.semitones / 12.0f));
        // A step is the distance between 1 and the ratio, divided by the slide's length in
        // samples. An octave at velocity 1 lasts 1.13 * 44100 = 49833 samples, so the up step is 1
        // / 49833.
        EXPECT_NEAR (r.upStep, (r.upRatio - 1.0) / (c.seconds * 44100.0), 1e-9);
        EXPECT_NEAR (r.downStep, (1.0 - r.downRatio) / (c.seconds * 44100.0), 1e-9);
    }
}

TEST (RiffClockHelpers, QuantizeGridsByName)
{
    // Straight grids start at 1920 ticks and halve with each index, so index 3 is 1920 / 8 = 240.
    // Triplets begin at 8 with two thirds of a half note, 960 * 2 / 3 = 640, and halve in the same
    // way down to 20 at 13.
    const struct { int index; int ticks; bool triplet; } cases[] = {
        { 0, 1920, false }, { 3, 240, false }, { 4, 120, false }, { 7, 15, false },
        { 8, 640, true },   { 10, 160, true }, { 13, 20, true },
        { 14, 120, false }, { -1, 120, false },   // outside the list: the 1/16 grid
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const auto grid = quantizeGridFromIndex (c.index);
        EXPECT_EQ (grid.ticks, c.ticks);
        EXPECT_EQ (grid.triplet, c.triplet);
    }
}

TEST (RiffClockHelpers, MetronomeClickFromSoundAndVelocity)
{
    KQMidiPlayerV1 player;
    // Sounds 0 to 4 count up from note 78, while 5 and 6 jump to 92 and 93. Sounds outside the
    // list fall back to 78. The stored velocity is one byte, so 300 wraps to 300 - 256 = 44, and
    // the message is limited to 127 after that: 200 becomes 127, but 300 stays 44.
    const struct { int sound, velocity; int note, byte, messageVelocity; } cases[] = {
        { 0, 100, 78, 100, 100 }, { 4, 100, 82, 100, 100 }, { 5, 90, 92, 90, 90 }, { 6, 127, 93, 127, 127 },
        { 2, 200, 80, 200, 127 }, { 9, 100, 78, 100, 100 }, { -3, 300, 78, 44, 44 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sound);
        player.setMetronome (c.sound, c.velocity);
        const auto& m = player.getMetronome();
        EXPECT_EQ (m.note, c.note);
        EXPECT_EQ (m.velocity, c.byte);
        // 0x90 is a note-on for MIDI channel 1.
        EXPECT_EQ (m.message[0], 0x90);
        EXPECT_EQ (m.message[1], c.note);
        EXPECT_EQ (m.message[2], c.messageVelocity);
        EXPECT_EQ (m.lastClickTick, -1);
    }
}
