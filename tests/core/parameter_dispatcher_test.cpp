// The parameter dispatcher against the real engine, control module, riffer, tab player and effect rack: the pan
// law, the sound modes and the solo/mute coupling, the bend thresholds, capo and tuners, the voice count with
// its deferrals, the AAX lock, riff and tab play, and what the rack takes from its parameters.
#include "tests/core/dispatcher_rig.h"
#include "tests/support/AllocationGuard.h"

#include "core/base/MusicHelpers.h"
#include "engine/VoiceParameterUpdater.h"
#include "tables/ProcessStatics.h"

#include <future>
#include <memory>

using namespace zev::test;

namespace
{
enum : int
{
    soloMic2 = 405, soloMic3 = 406, soloDi = 407, muteMic2 = 408, muteMic3 = 409, muteDi = 410
};

/** The six solo and mute switches in index order. */
std::vector<bool> soloAndMute (DispatcherRig& rig)
{
    std::vector<bool> v;
    for (int i = soloMic2; i <= muteDi; ++i)
        v.push_back (rig.on (i));
    return v;
}

int countBendNoises (const std::vector<KQInstrumentEvent>& events)
{
    int n = 0;
    for (const auto& e : events)
        n += e.type == KQEventType::noteOn && e.articulation == 60 && e.key == 0 && e.voiceVelocity == 80 && e.ready;
    return n;
}

/** A rig whose processor was created under the given plug-in wrapper, as JUCE's wrappers create theirs. */
std::unique_ptr<DispatcherRig> rigUnder (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto rig = std::make_unique<DispatcherRig>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return rig;
}

/** Whether another thread would have to wait for gPluginGlobalLock right now. */
bool globalLockIsHeldElsewhere()
{
    return std::async (std::launch::async, [] {
               const bool free = gPluginGlobalLock.tryEnter();
               if (free)
                   gPluginGlobalLock.exit();
               return ! free;
           }).get();
}

void renderOneSlice (KQInstrument& instrument)
{
    float l[64] {}, r[64] {};
    float* ch[2] { l, r };
    instrument.renderBlock (ch, 2, 64);
}
} // namespace

//==============================================================================
TEST (Dispatcher, PanLawGivesFullGainToTheSideThePanPointsAt)
{
    DispatcherRig rig;
    EXPECT_EQ (rig.list.panLeft.getValue(), 1.0f) << "the defaults leave both sides at full gain";
    EXPECT_EQ (rig.list.panRight.getValue(), 1.0f);

    const struct { float pan, left, right; } cases[] = {
        { -50, 1, 0.5f }, { 50, 0.5f, 1 }, { 0, 1, 1 }, { -100, 1, 0 }, { 100, 0, 1 }, { 25, 0.75f, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        rig.set (5, c.pan);
        EXPECT_FLOAT_EQ (rig.list.panLeft.getValue(), c.left);
        EXPECT_FLOAT_EQ (rig.list.panRight.getValue(), c.right);
        EXPECT_EQ (rig.value (5), c.pan);
    }
}

TEST (Dispatcher, TheWidthIsOneValueForTheHostTheWidgetsAndTheState)
{
    DispatcherRig rig;
    auto* host = rig.list.getParameter (6)->hostParameter;
    ASSERT_NE (host, nullptr);
    auto& ranged = static_cast<juce::RangedAudioParameter&> (*host);

    rig.set (6, 20.0f);
    EXPECT_EQ (rig.value (6), 20.0f);
    EXPECT_FLOAT_EQ (ranged.convertFrom0to1 (ranged.getValue()), 20.0f) << "the host sees what the widgets show";

    ranged.setValueNotifyingHost (ranged.convertTo0to1 (55.0f));
    EXPECT_FLOAT_EQ (rig.value (6), 55.0f) << "automation arrives as it was sent";
}

TEST (Dispatcher, SoundModesSetSoloAndMuteWithoutTouchingTheSavedMutes)
{
    const struct { int mode; std::vector<bool> expected; } cases[] = {
        // solo Mic2, Mic3, DI, mute Mic2, Mic3, DI
        { 1, { false, false, false, false, false, true } },
        { 3, { false, false, true, true, true, false } },
        { 2, { false, false, false, false, false, false } },
        { 0, { false, false, false, false, false, false } },
        { 9, { false, false, false, false, false, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        DispatcherRig rig;
        rig.set (muteMic3, 1.0f);   // a saved mute the sound modes must not change
        rig.set (7, (float) c.mode);
        EXPECT_EQ (soloAndMute (rig), c.expected);
        EXPECT_FALSE (rig.list.savedMutes[0].load());
        EXPECT_TRUE (rig.list.savedMutes[1].load());
        EXPECT_FALSE (rig.list.savedMutes[2].load());
    }

    DispatcherRig notLive (false);
    notLive.set (7, 3.0f);
    EXPECT_EQ (soloAndMute (notLive), std::vector<bool> (6, false)) << "before the first prepare the mode is only stored";
    EXPECT_EQ (notLive.value (7), 3.0f);
}

TEST (Dispatcher, SoloMutesTheOthersAndMutingRetracesTheSolos)
{
    DispatcherRig rig;
    rig.set (soloMic3, 1.0f);
    EXPECT_EQ (soloAndMute (rig), (std::vector<bool> { false, true, false, true, false, true }));

    rig.set (muteDi, 0.0f);
    EXPECT_EQ (soloAndMute (rig), (std::vector<bool> { false, true, true, true, false, false }))
        << "unmuting DI while a solo is on makes it a solo too";

    rig.set (soloMic3, 0.0f);
    rig.set (soloDi, 0.0f);
    EXPECT_EQ (soloAndMute (rig), std::vector<bool> (6, false)) << "no solo: the saved mutes come back";

    rig.set (muteMic2, 1.0f);
    rig.set (soloDi, 1.0f);
    rig.set (soloDi, 0.0f);
    EXPECT_EQ (soloAndMute (rig), (std::vector<bool> { false, false, false, true, false, false }))
        << "the user's own mute survives a solo";
}

TEST (Dispatcher, BendAndWheelPostTheirNoiseOnlyWhenCrossingAThreshold)
{
    const struct { int index; float from, to; int noises; } cases[] = {
        { 17, 0.7f, 0.8f, 1 },   { 17, 0.8f, 0.9f, 0 },  { 17, 0.8f, 0.7f, 1 },  { 17, -0.8f, -0.7f, 1 },
        { 17, -0.7f, -0.8f, 1 }, { 17, 0.0f, 0.5f, 0 },  { 17, -0.9f, 0.9f, 1 }, { 17, 0.75f, 0.76f, 1 },
        { 18, 0.7f, 0.8f, 1 },   { 18, 0.8f, 0.7f, 1 },  { 18, 0.1f, 0.6f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.index << ": " << c.from << " -> " << c.to);
        DispatcherRig rig;
        rig.set (c.index, c.from);
        rig.drained();
        rig.set (c.index, c.to);
        EXPECT_EQ (countBendNoises (rig.drained()), c.noises);
        EXPECT_EQ (rig.value (c.index), c.to);
    }

    DispatcherRig notLive (false);
    notLive.set (17, 0.9f);
    EXPECT_EQ (countBendNoises (notLive.drained()), 0) << "no noise before the first prepare";
}

TEST (Dispatcher, PitchBendSetsTheRatioFromTheBendRangeOnlyWhenTheValueChanges)
{
    DispatcherRig rig;
    rig.set (389, 7.0f);
    rig.set (17, 0.5f);
    EXPECT_FLOAT_EQ (rig.instrument.getPitchBendRatio(), semitonesToRatio (3.5f));

    rig.set (389, 12.0f);
    rig.set (17, 0.5f);
    EXPECT_FLOAT_EQ (rig.instrument.getPitchBendRatio(), semitonesToRatio (3.5f)) << "the same bend again: nothing";

    rig.set (17, -1.0f);
    EXPECT_FLOAT_EQ (rig.instrument.getPitchBendRatio(), semitonesToRatio (-12.0f));

    rig.set (17, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (rig.instrument.getPitchBendRatio())) << "a broken value never reaches the voices";
}

TEST (Dispatcher, TheWheelRaisesTheUpdaterFlagOnlyOnAChange)
{
    DispatcherRig rig;
    auto* updater = rig.list.getVoiceParameterUpdater();
    ASSERT_NE (updater, nullptr);
    EXPECT_EQ (rig.instrument.getVoiceParameterUpdater(), updater) << "the list's updater serves the instrument";

    rig.set (18, 0.4f);
    EXPECT_EQ (updater->getSlotValue (KQVoiceParameterUpdater::wheel), 0.4f);
    rig.set (393, 333.9f);
    EXPECT_EQ (rig.value (393), 333.0f) << "the vibrato time is kept in whole milliseconds";
    EXPECT_EQ (updater->getSlotValue (KQVoiceParameterUpdater::period), 333.0f);
}

TEST (Dispatcher, CapoMovesTheHandAndReleasesThePedalledNotes)
{
    DispatcherRig rig;
    rig.set (16, 3.0f);
    EXPECT_EQ (rig.module.getRangeOffset(), 3);
    const auto events = rig.drained();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].type, KQEventType::releaseSustained);

    rig.module.setRangeOffset (10);
    rig.set (16, 5.0f);
    EXPECT_EQ (rig.module.getRangeOffset(), 12) << "moved by the capo's change, +2";
    rig.set (16, 0.0f);
    EXPECT_EQ (rig.module.getRangeOffset(), 7);

    rig.set (398, 1.0f);
    EXPECT_EQ (rig.module.getRangeOffset(), 0) << "capo logic on brings a raised hand back";
    EXPECT_EQ (rig.processor.getKeyboardState()->getRangeWidth(), 18);
    rig.set (398, 0.0f);
    EXPECT_EQ (rig.processor.getKeyboardState()->getRangeWidth(), 0);

    for (const float absurd : { 2e9f, -2e9f, 40.0f })
    {
        rig.set (16, absurd);
        EXPECT_GE (rig.value (16), 0.0f) << "a file's capo is brought into 0 to 11";
        EXPECT_LE (rig.value (16), 11.0f);
        EXPECT_GE (rig.module.getRangeOffset(), 0);
        EXPECT_LE (rig.module.getRangeOffset(), 18);
    }
}

TEST (Dispatcher, TunersLowerTheOpenStrings)
{
    DispatcherRig rig;
    const struct { int index; float value; int string, note; } cases[] = {
        { 382, -2, 0, 38 }, { 383, -1, 1, 44 }, { 384, 0, 2, 50 }, { 385, -1, 3, 54 },
        { 382, 7, 0, 40 }, { 385, -30, 3, 53 },   // stored values beyond the range are brought in
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        rig.set (c.index, c.value);
        EXPECT_EQ (rig.module.getOpenString (c.string), c.note);
        EXPECT_EQ (rig.players.riffer.getOpenStringPitch (c.string), c.note);
    }
    EXPECT_EQ (rig.module.getLowestPlayable(), 40 + rig.module.getRangeOffset());
}

TEST (Dispatcher, MaxVoicesRebuildsOnlyOnAChangeOfTheClampedCount)
{
    DispatcherRig rig;
    EXPECT_EQ (rig.instrument.getVoiceCount(), 64) << "applying the default 64 rebuilt nothing";

    const struct { float value; int count; int rebuilds; } steps[] = {
        { 100, 100, 1 }, { 100, 100, 0 }, { 1, 2, 1 }, { 0, 2, 0 }, { 1000, 256, 1 }, { 257, 256, 0 }, { 64, 64, 1 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.value);
        rig.forget();
        rig.set (417, s.value);
        EXPECT_EQ (rig.instrument.getVoiceCount(), s.count);
        EXPECT_EQ (rig.instrument.getAudioModule().getNumAllocatedVoices(), s.count);
        EXPECT_EQ (rig.processor.suspensions.load(), s.rebuilds);
        EXPECT_EQ (rig.processor.resumptions.load(), s.rebuilds);
    }
}

TEST (Dispatcher, AVoiceCountSetWhileRenderingWaitsForTheTimer)
{
    DispatcherRig rig;
    rig.list.ccMap[(size_t) KQParameterList::sourceOfController (20)].store (417);
    rig.instrument.addPendingInput (UiMidiMessage::fromBytes (0xB0, 20, 127, 0));
    renderOneSlice (rig.instrument);

    EXPECT_EQ (rig.value (417), 128.0f);
    EXPECT_EQ (rig.instrument.getVoiceCount(), 64) << "no rebuild under the renderer";
    rig.controller.timerWork();
    EXPECT_EQ (rig.instrument.getVoiceCount(), 128);

    {
        const KQPluginController::RealtimeScope audio;
        rig.set (417, 40.0f);
    }
    EXPECT_EQ (rig.instrument.getVoiceCount(), 128) << "nor on the audio thread outside the render";
    rig.controller.timerWork();
    EXPECT_EQ (rig.instrument.getVoiceCount(), 40);
    EXPECT_FALSE (rig.list.applyDeferredVoiceCount()) << "applied once";
}

TEST (Dispatcher, TheAaxWrapperSerialisesEveryDispatchUnderTheGlobalLock)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_AAX, juce::AudioProcessor::wrapperType_VST3 })
    {
        const bool aax = type == juce::AudioProcessor::wrapperType_AAX;
        SCOPED_TRACE (aax ? "AAX" : "VST3");
        auto rig = rigUnder (type);
        ASSERT_EQ (rig->processor.wrapperType, type);

        // Riff host sync switches riff sync through the processor, from inside the dispatch.
        bool heldDuringDispatch = false;
        rig->processor.onNotify = [&] { heldDuringDispatch = globalLockIsHeldElsewhere(); };
        rig->set (412, 1.0f);
        EXPECT_EQ (heldDuringDispatch, aax);
        EXPECT_FALSE (globalLockIsHeldElsewhere()) << "released afterwards";

        // Suspending waits for the audio callback, which under AAX may wait for this lock: the timer rebuilds.
        rig->set (417, 100.0f);
        EXPECT_EQ (rig->instrument.getVoiceCount(), aax ? 64 : 100);
        rig->controller.timerWork();
        EXPECT_EQ (rig->instrument.getVoiceCount(), 100);
    }
}

TEST (Dispatcher, RiffPlaySavesThePlayModesAndGivesThemBack)
{
    DispatcherRig rig;
    auto& riffer = rig.players.riffer;
    rig.set (387, 2.0f);
    rig.set (388, 2.0f);
    rig.forget();

    rig.set (411, 1.0f);
    EXPECT_TRUE (rig.on (411));
    EXPECT_EQ (rig.value (387), 0.0f);
    EXPECT_EQ (rig.value (388), 0.0f);
    EXPECT_FALSE (rig.on (413));
    EXPECT_TRUE (riffer.isPlayRequested());
    ASSERT_EQ (rig.processor.notified.size(), 3u);
    for (const auto& call : rig.processor.notified)
        EXPECT_FALSE (call.updateModified) << call.index;

    rig.set (411, 1.0f);
    EXPECT_EQ (rig.processor.notified.size(), 3u) << "the same state again does nothing";

    riffer.resync();   // the audio thread takes the request
    ASSERT_TRUE (riffer.isPlaying());
    rig.set (411, 0.0f);
    EXPECT_FALSE (riffer.isPlayRequested());
    riffer.resync();
    EXPECT_FALSE (riffer.isPlaying());
    EXPECT_EQ (rig.value (387), 2.0f);
    EXPECT_EQ (rig.value (388), 2.0f);

    rig.set (411, 1.0f);
    rig.set (411, 0.0f);   // before any block took the request
    riffer.resync();
    EXPECT_FALSE (riffer.isPlaying()) << "a withdrawn start never plays";
}

TEST (Dispatcher, RiffHostSyncSwitchesRiffSyncAndAsksForASeek)
{
    DispatcherRig rig;
    rig.list.lastHostSamplePosition = 4096;
    rig.set (412, 1.0f);
    EXPECT_EQ (rig.list.lastHostSamplePosition.load(), -1);
    EXPECT_TRUE (rig.on (22));
    ASSERT_FALSE (rig.processor.notified.empty());
    EXPECT_EQ (rig.processor.notified[0].index, 22);
    EXPECT_TRUE (rig.processor.notified[0].updateModified);
    rig.set (412, 0.0f);
    EXPECT_FALSE (rig.on (22));
}

TEST (Dispatcher, TabPlayFollowsWhatThePlayerDoes)
{
    DispatcherRig rig;
    auto& tab = rig.players.tabPlayer;

    rig.set (413, 1.0f);
    EXPECT_FALSE (rig.on (413)) << "no song: tab play stays off";
    EXPECT_FALSE (rig.instrument.hasTask (&tab));

    tab.setSong (makeSong (3, 8));
    rig.set (411, 1.0f);
    rig.list.lastPpqPosition = 6.0;
    rig.set (413, 1.0f);
    EXPECT_TRUE (rig.on (413));
    EXPECT_TRUE (rig.instrument.hasTask (&tab));
    EXPECT_FALSE (rig.on (411)) << "the tab takes over from the riff";
    EXPECT_EQ (tab.getPosition(), 6.0) << "it starts where the host is";
    EXPECT_EQ (tab.getStepFactor(), 1.0) << "following the host's tempo";

    rig.set (413, 0.0f);
    EXPECT_FALSE (rig.on (413));
    EXPECT_FALSE (rig.instrument.hasTask (&tab));

    rig.set (25, 0.0f);
    rig.list.setHostTempo (150.0, 4, 4);
    rig.set (413, 1.0f);
    EXPECT_DOUBLE_EQ (tab.getStepFactor(), 1.5) << "host tempo / the song's 100";
    rig.set (413, 0.0f);
}

TEST (Dispatcher, TabTrackAndTempoSyncReachThePlayerOnlyAtTheBlockEnd)
{
    DispatcherRig rig;
    auto& tab = rig.players.tabPlayer;

    rig.set (415, 2.0f);
    EXPECT_EQ (rig.value (415), 0.0f) << "no song: the track stays";

    auto song = makeSong (3, 8);
    song->tracks[1].percussion = true;
    song->tracks[2].measures.resize (2);
    tab.setSong (std::move (song));

    const struct { float track; float shown; int playing; } cases[] = {
        { 9, 0, 0 }, { 1, 0, 0 }, { -1, 0, 0 }, { 2, 2, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.track);
        rig.set (415, c.track);
        EXPECT_EQ (rig.value (415), c.shown);
        rig.blockEnd();
        EXPECT_EQ (tab.getTrackIndex(), c.playing);
    }
    EXPECT_EQ (tab.getMeasureIndex(), 0);
    EXPECT_TRUE (tab.isRestartPending());

    rig.set (415, 0.0f);
    EXPECT_EQ (tab.getTrackIndex(), 2) << "the audio thread's player is not written from here";
    rig.blockEnd();
    EXPECT_EQ (tab.getTrackIndex(), 0);

    rig.list.setHostTempo (90.0, 4, 4);
    rig.set (25, 0.0f);
    EXPECT_EQ (tab.getStepFactor(), 1.0);
    rig.blockEnd();
    EXPECT_DOUBLE_EQ (tab.getStepFactor(), 0.9);
    EXPECT_DOUBLE_EQ (rig.list.tabIncrement, rig.list.beatsPerSample);
}

TEST (Dispatcher, TheHoldPedalUpdateWaitsForTheAudioThread)
{
    DispatcherRig rig;
    rig.set (386, 1.0f);
    EXPECT_TRUE (rig.on (386));
    EXPECT_EQ (rig.controller.getNumPendingControlEvents(), 1u) << "queued, not applied to voices from here";
    rig.blockEnd();
    EXPECT_EQ (rig.controller.getNumPendingControlEvents(), 0u);

    const KQPluginController::RealtimeScope audio;
    rig.set (386, 0.0f);
    EXPECT_EQ (rig.controller.getNumPendingControlEvents(), 0u) << "the audio thread applies it at once";
}

TEST (Dispatcher, EngineSettings)
{
    DispatcherRig rig;
    rig.set (395, 2.0f);
    EXPECT_EQ (rig.instrument.getCycleMode(), 2);
    rig.set (416, 432.0f);
    EXPECT_EQ (rig.instrument.getA4Reference(), 432);
    rig.set (418, 50.0f);
    EXPECT_FLOAT_EQ (rig.instrument.getVelocityGain (127), 1.0f);
    EXPECT_FLOAT_EQ (rig.instrument.getVelocityGain (1), 0.5f + 0.5f / 127.0f);

    auto& riffer = rig.players.riffer;
    rig.set (20, 0.0f);
    EXPECT_FALSE (riffer.isMetronomeOn());
    rig.set (21, 100.0f);
    EXPECT_EQ (riffer.getDefaultInsertVelocity(), 100);
    rig.set (21, 300.0f);
    EXPECT_EQ (riffer.getDefaultInsertVelocity(), 127) << "a note velocity stays a MIDI velocity";

    const float before = rig.list.getParameter (404)->getValueAsFloat();
    rig.set (404, 12.0f);
    EXPECT_EQ (rig.list.getParameter (404)->getValueAsFloat(), before) << "404 is never acted on";
    rig.set (426, 1.0f);
    rig.set (-1, 1.0f);
}

TEST (Dispatcher, TheRackTakesEveryEffectParameter)
{
    DispatcherRig rig;
    auto& rack = rig.rack;
    const struct { int index; float value; std::function<bool()> took; } cases[] = {
        { 31, 0, [&] { return ! rack.areEffectsOn(); } },
        { 31, 1, [&] { return rack.areEffectsOn(); } },
        { 32, -1, [&] { return ! rack.isCompressorOn(); } },
        { 36, -30, [&] { return rack.compressor.getThreshold() == -30.0f; } },
        { 37, 4, [&] { return rack.compressor.getRatio() == 4.0f; } },
        { 35, 1, [&] { return rack.compressor.isSoftKnee(); } },
        { 41, 6, [&] { return rack.compressor.getMakeupGain() == 6.0f; } },
        { 44, -1, [&] { return ! rack.mainEq.isOn(); } },
        { 45, 4, [&] { return rack.mainEq.getMakeupGainDb() == 4.0f; } },
        { 54 + 2, 2500, [&] { return rack.mainEq.getBandSettings (2).frequency == 2500.0f; } },
        { 78 + 7, 4, [&] { return rack.mainEq.getBandSettings (7).order == 4; } },
        { 94 + 5, 1, [&] { return rack.mainEq.getBandSettings (5).enabled; } },
        { 46 + 1, 3e9f, [&] { return rack.mainEq.getBandSettings (1).type == 0; } },   // a file's absurd type
        { 110, 1, [&] { return rack.isEchoOn(); } },
        { 111, 40, [&] { return rig.value (111) == 17.0f && rack.echo.getTap (0).gridIndex.load() == 17; } },
        { 113, -1, [&] { return ! rack.isTempoSync() && rack.echo.getTempo() == 60.0; } },
        { 112, 90, [&] { return rack.echo.getTempo() == 90.0; } },
        { 116 + 4, 1, [&] { return rack.echo.getTap (4).activated.load(); } },
        { 128 + 5, 3, [&] { return rack.echo.getTap (5).steps.load() == 3; } },
        { 140 + 1, -40, [&] { return rack.echo.getTap (1).panValue.load() == -40.0f; } },
        { 170 + 3, 300, [&] { return rack.echo.getTap (3).lowCutFrequency.load() == 300.0f; } },
        { 176, -1, [&] { return ! rack.reverb.isEnabled(); } },
        { 179, 7, [&] { return rig.value (179) == 3.0f && rack.reverb.getIrRow() == 3; } },
        { 186, 1, [&] { return rack.channelEqs[0]->isOn(); } },
        { 251 + 9, 700, [&] { return rack.channelEqs[1]->getBandSettings (0).frequency == 700.0f; } },
        { 316 + 24 + 3, -6, [&] { return rack.channelEqs[2]->getBandSettings (2).gain == -6.0f; } },
        { 316, -1, [&] { return ! rack.channelEqs[2]->isOn(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        rig.set (c.index, c.value);
        EXPECT_TRUE (c.took());
    }
}

TEST (Dispatcher, WhatTheAudioThreadSetsAllocatesNothing)
{
    DispatcherRig rig;
    rig.players.tabPlayer.setSong (makeSong (2, 4));

    // Controllers assigned to parameters arrive on the audio thread: the wheel, the bend, the pedal, levels,
    // effect settings, the tab's track and the riff sync the host transport switches.
    const struct { int index; float value; } changes[] = {
        { 17, 0.9f }, { 17, 0.1f }, { 18, 0.8f }, { 386, 1.0f }, { 386, 0.0f }, { 4, 1.2f }, { 5, -30.0f },
        { 7, 3.0f },  { 406, 1.0f }, { 410, 0.0f }, { 16, 2.0f }, { 382, -1.0f }, { 36, -24.0f }, { 54, 300.0f },
        { 116 + 2, 1.0f }, { 176, -1.0f }, { 186, 1.0f }, { 415, 1.0f }, { 25, 0.0f }, { 22, 1.0f }, { 395, 0.0f },
    };

    const KQPluginController::RealtimeScope audio;
    AllocationGuard guard;
    for (const auto& c : changes)
        rig.set (c.index, c.value);
    rig.list.setHostTempo (133.0, 7, 8);
    rig.blockEnd();
    EXPECT_EQ (guard.count(), 0);
}
