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
// The six switches lie next to each other in this order, solos first. The helper below walks from
// soloMic2 to muteDi, and every expected list in the tests has the same order.
constexpr ParamId soloMic2 = ParamId::mMic2Solo, soloMic3 = ParamId::mMic3Solo, soloDi = ParamId::mDiSolo;
constexpr ParamId muteMic2 = ParamId::mMic2Mute, muteMic3 = ParamId::mMic3Mute, muteDi = ParamId::mDiMute;

/** The six solo and mute switches in index order. */
std::vector<bool> soloAndMute (DispatcherRig& rig)
{
    std::vector<bool> v;
    // The bound is inclusive, so muteDi itself is read. A parameter inserted between the two ends
    // would lengthen the result and make each comparison with a six-element list fail.
    for (int i = 0; i <= paramOffset (muteDi, soloMic2); ++i)
        v.push_back (rig.on (paramIdAt (soloMic2, i)));
    return v;
}

int countBendNoises (const std::vector<KQInstrumentEvent>& events)
{
    int n = 0;
    // The bool is added as 0 or 1. An event counts when all five conditions hold, so other events
    // in the drained queue do not disturb the number.
    for (const auto& e : events)
        n += e.type == KQEventType::noteOn && e.articulation == 60 && e.key == 0 && e.voiceVelocity == 80 && e.ready;
    return n;
}

/** A rig whose processor was created under the given plug-in wrapper, as JUCE's wrappers create theirs. */
std::unique_ptr<DispatcherRig> rigUnder (juce::AudioProcessor::WrapperType type)
{
    // JUCE's AudioProcessor takes its wrapperType from this setting while it is being constructed,
    // so the type has to be set before the rig is made.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto rig = std::make_unique<DispatcherRig>();
    // Reset so that a processor created later on this thread does not inherit the type of this
    // one.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return rig;
}

/** Whether another thread would have to wait for gPluginGlobalLock right now. */
bool globalLockIsHeldElsewhere()
{
    // The question is asked from another thread because a lock that its owner may enter again
    // would look free to the thread holding it. std::launch::async is needed for that: a deferred
    // task would run inside get() on the calling thread.
    return std::async (std::launch::async, [] {
               // tryEnter returns at once instead of waiting, so the check cannot deadlock when
               // the caller holds the lock and waits in get(). A lock taken here is given back
               // before the answer is returned.
               const bool free = gPluginGlobalLock.tryEnter();
               if (free)
                   gPluginGlobalLock.exit();
               return ! free;
           }).get();
}

// Renders 64 frames into two zeroed local buffers. The sound is dropped; what matters is that
// pending input is handled during a render.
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

    // The side the pan points away from loses its gain in a straight line, 1 - |pan| / 100, while
    // the other stays at 1. A pan of 25 gives left 1 - 0.25 = 0.75 and right 1.
    const struct { float pan, left, right; } cases[] = {
        { -50, 1, 0.5f }, { 50, 0.5f, 1 }, { 0, 1, 1 }, { -100, 1, 0 }, { 100, 0, 1 }, { 25, 0.75f, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        // One rig takes the cases in turn, so going from -50 to 50 must also bring the right side
        // back from 0.5 to 1.
        rig.set (ParamId::mPan, c.pan);
        EXPECT_FLOAT_EQ (rig.list.panLeft.getValue(), c.left);
        EXPECT_FLOAT_EQ (rig.list.panRight.getValue(), c.right);
        EXPECT_EQ (rig.value (ParamId::mPan), c.pan);
    }
}

TEST (Dispatcher, TheWidthIsOneValueForTheHostTheWidgetsAndTheState)
{
    DispatcherRig rig;
    auto* host = rig.list.getParameter (ParamId::mWidth)->hostParameter;
    ASSERT_NE (host, nullptr);
    // The cast gives access to the range conversion. It is unchecked, so it holds as long as the
    // host parameter is a RangedAudioParameter.
    auto& ranged = static_cast<juce::RangedAudioParameter&> (*host);

    rig.set (ParamId::mWidth, 20.0f);
    EXPECT_EQ (rig.value (ParamId::mWidth), 20.0f);
    EXPECT_FLOAT_EQ (ranged.convertFrom0to1 (ranged.getValue()), 20.0f) << "the host sees what the widgets show";

    // The other direction: the host sends a normalised value and the list must report 55 in the
    // units the widgets use.
    ranged.setValueNotifyingHost (ranged.convertTo0to1 (55.0f));
    EXPECT_FLOAT_EQ (rig.value (ParamId::mWidth), 55.0f) << "automation arrives as it was sent";
}

TEST (Dispatcher, SoundModesSetSoloAndMuteWithoutTouchingTheSavedMutes)
{
    // Mode 1 mutes DI, mode 3 solos DI and mutes both microphones, and the remaining modes, the
    // unknown 9 included, clear all six switches.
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
        // A new rig for each mode, so the switches left by one mode cannot show up in the next.
        DispatcherRig rig;
        rig.set (muteMic3, 1.0f);   // a saved mute the sound modes must not change
        rig.set (ParamId::mDarivMode, (float) c.mode);
        // The Mic3 mute set before is off again in every mode but 3: the switch follows the mode,
        // while the saved copy checked below keeps what the user chose.
        EXPECT_EQ (soloAndMute (rig), c.expected);
        // The saved mutes are indexed Mic2, Mic3, DI. In mode 3 the Mic2 switch is on and this
        // entry must still be false.
        EXPECT_FALSE (rig.list.savedMutes[0].load());
        EXPECT_TRUE (rig.list.savedMutes[1].load());
        EXPECT_FALSE (rig.list.savedMutes[2].load());
    }

    // The false argument gives a rig that has not been prepared. Mode 3 would set three switches
    // on a live one.
    DispatcherRig notLive (false);
    notLive.set (ParamId::mDarivMode, 3.0f);
    EXPECT_EQ (soloAndMute (notLive), std::vector<bool> (6, false)) << "before the first prepare the mode is only stored";
    EXPECT_EQ (notLive.value (ParamId::mDarivMode), 3.0f);
}

// The steps build on each other in one rig, so their order matters: each expected list depends on
// the solos and saved mutes left by the step before.
TEST (Dispatcher, SoloMutesTheOthersAndMutingRetracesTheSolos)
{
    DispatcherRig rig;
    rig.set (soloMic3, 1.0f);
    EXPECT_EQ (soloAndMute (rig), (std::vector<bool> { false, true, false, true, false, true }));

    // DI was muted by the Mic3 solo, not by the user. After this there are two solos, and Mic2 is
    // the one source still muted.
    rig.set (muteDi, 0.0f);
    EXPECT_EQ (soloAndMute (rig), (std::vector<bool> { false, true, true, true, false, false }))
        << "unmuting DI while a solo is on makes it a solo too";

    // After the first line DI is still a solo; the second removes the last one. No mute was saved
    // up to here, so all six switches end off.
    rig.set (soloMic3, 0.0f);
    rig.set (soloDi, 0.0f);
    EXPECT_EQ (soloAndMute (rig), std::vector<bool> (6, false)) << "no solo: the saved mutes come back";

    // This mute is made with no solo on, so it is saved as the user's own. Soloing DI and dropping
    // it again must end with Mic2 muted and nothing else.
    rig.set (muteMic2, 1.0f);
    rig.set (soloDi, 1.0f);
    rig.set (soloDi, 0.0f);
    EXPECT_EQ (soloAndMute (rig), (std::vector<bool> { false, false, false, true, false, false }))
        << "the user's own mute survives a solo";
}

TEST (Dispatcher, BendAndWheelPostTheirNoiseOnlyWhenCrossingAThreshold)
{
    const struct { ParamId index; float from, to; int noises; } cases[] = {
        { ParamId::mPitchBend, 0.7f, 0.8f, 1 },   { ParamId::mPitchBend, 0.8f, 0.9f, 0 },  { ParamId::mPitchBend, 0.8f, 0.7f, 1 },  { ParamId::mPitchBend, -0.8f, -0.7f, 1 },
        { ParamId::mPitchBend, -0.7f, -0.8f, 1 }, { ParamId::mPitchBend, 0.0f, 0.5f, 0 },  { ParamId::mPitchBend, -0.9f, 0.9f, 1 }, { ParamId::mPitchBend, 0.75f, 0.76f, 1 },
        { ParamId::mVibrato, 0.7f, 0.8f, 1 },   { ParamId::mVibrato, 0.8f, 0.7f, 1 },  { ParamId::mVibrato, 0.1f, 0.6f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << paramIndex (c.index) << ": " << c.from << " -> " << c.to);
        DispatcherRig rig;
        // Moving to the start value can cross the threshold itself, as 0 to 0.8 does, so the queue
        // is emptied before the change that is counted.
        rig.set (c.index, c.from);
        rig.drained();
        rig.set (c.index, c.to);
        EXPECT_EQ (countBendNoises (rig.drained()), c.noises);
        EXPECT_EQ (rig.value (c.index), c.to);
    }

    DispatcherRig notLive (false);
    // The same jump would give one noise on a prepared rig.
    notLive.set (ParamId::mPitchBend, 0.9f);
    EXPECT_EQ (countBendNoises (notLive.drained()), 0) << "no noise before the first prepare";
}

// The ratio is computed when the bend value changes, from the range in force at that moment: 7
// semitones at half bend give 3.5.
TEST (Dispatcher, PitchBendSetsTheRatioFromTheBendRangeOnlyWhenTheValueChanges)
{
    DispatcherRig rig;
    rig.set (ParamId::bendRange, 7.0f);
    rig.set (ParamId::mPitchBend, 0.5f);
    EXPECT_FLOAT_EQ (rig.instrument.getPitchBendRatio(), semitonesToRatio (3.5f));

    // A new range alone does not recompute the ratio, and neither does repeating the bend of 0.5.
    // Had it been recomputed, the result would be 12 * 0.5 = 6 semitones instead of 3.5.
    rig.set (ParamId::bendRange, 12.0f);
    rig.set (ParamId::mPitchBend, 0.5f);
    EXPECT_FLOAT_EQ (rig.instrument.getPitchBendRatio(), semitonesToRatio (3.5f)) << "the same bend again: nothing";

    // The new bend now picks up the range of 12 set earlier, so the full downward bend is 12
    // semitones, one octave.
    rig.set (ParamId::mPitchBend, -1.0f);
    EXPECT_FLOAT_EQ (rig.instrument.getPitchBendRatio(), semitonesToRatio (-12.0f));

    // NaN is unequal to every value, so a test for a changed value alone would let it through to
    // the ratio.
    rig.set (ParamId::mPitchBend, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (rig.instrument.getPitchBendRatio())) << "a broken value never reaches the voices";
}

TEST (Dispatcher, TheWheelRaisesTheUpdaterFlagOnlyOnAChange)
{
    DispatcherRig rig;
    auto* updater = rig.list.getVoiceParameterUpdater();
    ASSERT_NE (updater, nullptr);
    // Both must point to the same object, otherwise values the list writes into the slots would
    // not reach the instrument's voices.
    EXPECT_EQ (rig.instrument.getVoiceParameterUpdater(), updater) << "the list's updater serves the instrument";

    rig.set (ParamId::mVibrato, 0.4f);
    EXPECT_EQ (updater->getSlotValue (KQVoiceParameterUpdater::wheel), 0.4f);
    // The fraction is cut off, not rounded: 333.9 becomes 333, and the updater's slot gets the
    // same whole number as the parameter.
    rig.set (ParamId::sModTime, 333.9f);
    EXPECT_EQ (rig.value (ParamId::sModTime), 333.0f) << "the vibrato time is kept in whole milliseconds";
    EXPECT_EQ (updater->getSlotValue (KQVoiceParameterUpdater::period), 333.0f);
}

TEST (Dispatcher, CapoMovesTheHandAndReleasesThePedalledNotes)
{
    DispatcherRig rig;
    rig.set (ParamId::mCapo, 3.0f);
    EXPECT_EQ (rig.module.getRangeOffset(), 3);
    // Draining also empties the queue. The capo change must have posted exactly one event, the
    // release of the sustained notes.
    const auto events = rig.drained();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].type, KQEventType::releaseSustained);

    // The hand is moved away from the capo's position first, so the next change shows that the
    // capo shifts it by the difference: 5 - 3 = 2 takes it from 10 to 12, not to 5. Going back to
    // 0 takes off 5 and leaves 7.
    rig.module.setRangeOffset (10);
    rig.set (ParamId::mCapo, 5.0f);
    EXPECT_EQ (rig.module.getRangeOffset(), 12) << "moved by the capo's change, +2";
    rig.set (ParamId::mCapo, 0.0f);
    EXPECT_EQ (rig.module.getRangeOffset(), 7);

    // With the logic on, the keyboard state gets a range width of 18, and 0 once it is off again.
    rig.set (ParamId::mCapoLogicSwitch, 1.0f);
    EXPECT_EQ (rig.module.getRangeOffset(), 0) << "capo logic on brings a raised hand back";
    EXPECT_EQ (rig.processor.getKeyboardState()->getRangeWidth(), 18);
    rig.set (ParamId::mCapoLogicSwitch, 0.0f);
    EXPECT_EQ (rig.processor.getKeyboardState()->getRangeWidth(), 0);

    // The capo is limited to 0 to 11 before it moves the hand, and the hand stays within 0 to 18.
    // Both limits are checked because the hand is shifted by the difference and could leave its
    // range even with a valid capo.
    for (const float absurd : { 2e9f, -2e9f, 40.0f })
    {
        rig.set (ParamId::mCapo, absurd);
        EXPECT_GE (rig.value (ParamId::mCapo), 0.0f) << "a file's capo is brought into 0 to 11";
        EXPECT_LE (rig.value (ParamId::mCapo), 11.0f);
        EXPECT_GE (rig.module.getRangeOffset(), 0);
        EXPECT_LE (rig.module.getRangeOffset(), 18);
    }
}

TEST (Dispatcher, TunersLowerTheOpenStrings)
{
    DispatcherRig rig;
    // The strings are numbered the other way round in the module: str4Tuner changes string 0 and
    // str1Tuner string 3. The open notes are 40, 45, 50 and 55, and a tuner reaches from -2 to 0,
    // so 7 leaves string 0 at 40 and -30 gives 55 - 2 = 53.
    const struct { ParamId index; float value; int string, note; } cases[] = {
        { ParamId::str4Tuner, -2, 0, 38 }, { ParamId::str3Tuner, -1, 1, 44 }, { ParamId::str2Tuner, 0, 2, 50 }, { ParamId::str1Tuner, -1, 3, 54 },
        { ParamId::str4Tuner, 7, 0, 40 }, { ParamId::str1Tuner, -30, 3, 53 },   // stored values beyond the range are brought in
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (paramIndex (c.index));
        rig.set (c.index, c.value);
        EXPECT_EQ (rig.module.getOpenString (c.string), c.note);
        // The riffer answers for the open strings too, so a tuner has to reach it as well as the
        // control module.
        EXPECT_EQ (rig.players.riffer.getOpenStringPitch (c.string), c.note);
    }
    // The last str4Tuner case brought string 0 back to 40, which is why the lowest playable note
    // is counted from there.
    EXPECT_EQ (rig.module.getLowestPlayable(), 40 + rig.module.getRangeOffset());
}

// The count is clamped to 2 to 256 and then compared with the current one. A request of 0 after 1
// therefore rebuilds nothing, as both give 2, and 257 after 1000 stays at 256.
TEST (Dispatcher, MaxVoicesRebuildsOnlyOnAChangeOfTheClampedCount)
{
    DispatcherRig rig;
    EXPECT_EQ (rig.instrument.getVoiceCount(), 64) << "applying the default 64 rebuilt nothing";

    // The steps run in this order on one rig, and each rebuild number depends on the count left by
    // the step before.
    const struct { float value; int count; int rebuilds; } steps[] = {
        { 100, 100, 1 }, { 100, 100, 0 }, { 1, 2, 1 }, { 0, 2, 0 }, { 1000, 256, 1 }, { 257, 256, 0 }, { 64, 64, 1 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.value);
        // Clears the suspension counters, so each step is charged with its own rebuild alone.
        rig.forget();
        rig.set (ParamId::maxVoices, s.value);
        EXPECT_EQ (rig.instrument.getVoiceCount(), s.count);
        EXPECT_EQ (rig.instrument.getAudioModule().getNumAllocatedVoices(), s.count);
        // A rebuild suspends processing once and resumes it once. A missing resumption would leave
        // the processor silent.
        EXPECT_EQ (rig.processor.suspensions.load(), s.rebuilds);
        EXPECT_EQ (rig.processor.resumptions.load(), s.rebuilds);
    }
}

TEST (Dispatcher, AVoiceCountSetWhileRenderingWaitsForTheTimer)
{
    DispatcherRig rig;
    // Maps controller 20 to the voice count, so the change can arrive as MIDI input inside a
    // render.
    rig.list.ccMap[(size_t) KQParameterList::sourceOfController (20)].store (paramIndex (ParamId::maxVoices));
    // 0xB0 is a control change on the first channel. Controller 20 at its maximum 127 sets the
    // parameter to 128, and the message waits in the queue until the render below takes it.
    rig.instrument.addPendingInput (UiMidiMessage::fromBytes (0xB0, 20, 127, 0));
    renderOneSlice (rig.instrument);

    // The parameter already shows the new value while the engine still has 64 voices; the two
    // agree again after the timer has run.
    EXPECT_EQ (rig.value (ParamId::maxVoices), 128.0f);
    EXPECT_EQ (rig.instrument.getVoiceCount(), 64) << "no rebuild under the renderer";
    rig.controller.timerWork();
    EXPECT_EQ (rig.instrument.getVoiceCount(), 128);

    {
        // Marks this thread as the audio thread until the inner block ends, so the dispatcher must
        // defer although no render is running.
        const KQPluginController::RealtimeScope audio;
        rig.set (ParamId::maxVoices, 40.0f);
    }
    EXPECT_EQ (rig.instrument.getVoiceCount(), 128) << "nor on the audio thread outside the render";
    rig.controller.timerWork();
    EXPECT_EQ (rig.instrument.getVoiceCount(), 40);
    // A false result means nothing was left waiting, so the timer's pass used up the deferred
    // count.
    EXPECT_FALSE (rig.list.applyDeferredVoiceCount()) << "applied once";
}

TEST (Dispatcher, TheAaxWrapperSerialisesEveryDispatchUnderTheGlobalLock)
{
    // VST3 is the counter-case: the same steps must run without the lock and rebuild at once.
    for (const auto type : { juce::AudioProcessor::wrapperType_AAX, juce::AudioProcessor::wrapperType_VST3 })
    {
        const bool aax = type == juce::AudioProcessor::wrapperType_AAX;
        SCOPED_TRACE (aax ? "AAX" : "VST3");
        auto rig = rigUnder (type);
        ASSERT_EQ (rig->processor.wrapperType, type);

        // Riff host sync switches riff sync through the processor, from inside the dispatch.
        bool heldDuringDispatch = false;
        // The callback runs on the dispatching thread in the middle of set, which is the moment
        // the lock has to be held. It stores the answer so the check can follow once the dispatch
        // has returned.
        rig->processor.onNotify = [&] { heldDuringDispatch = globalLockIsHeldElsewhere(); };
        rig->set (ParamId::rSyncHostPlaybackToggle, 1.0f);
        EXPECT_EQ (heldDuringDispatch, aax);
        EXPECT_FALSE (globalLockIsHeldElsewhere()) << "released afterwards";

        // Suspending waits for the audio callback, which under AAX may wait for this lock: the timer rebuilds.
        rig->set (ParamId::maxVoices, 100.0f);
        // Under AAX the count stays at 64 until the timer runs, while VST3 has its 100 voices
        // already. After timerWork both must have 100.
        EXPECT_EQ (rig->instrument.getVoiceCount(), aax ? 64 : 100);
        rig->controller.timerWork();
        EXPECT_EQ (rig->instrument.getVoiceCount(), 100);
    }
}

TEST (Dispatcher, RiffPlaySavesThePlayModesAndGivesThemBack)
{
    DispatcherRig rig;
    auto& riffer = rig.players.riffer;
    // Both modes get a value other than 0, so it shows that starting the riff sets them to 0 and
    // stopping it brings them back.
    rig.set (ParamId::playMode, 2.0f);
    rig.set (ParamId::autoLegato, 2.0f);
    // Drops the notifications of the setup, so the three counted below belong to the start of the
    // riff.
    rig.forget();

    rig.set (ParamId::rPlayToggle, 1.0f);
    EXPECT_TRUE (rig.on (ParamId::rPlayToggle));
    EXPECT_EQ (rig.value (ParamId::playMode), 0.0f);
    EXPECT_EQ (rig.value (ParamId::autoLegato), 0.0f);
    EXPECT_FALSE (rig.on (ParamId::tPlayToggle));
    EXPECT_TRUE (riffer.isPlayRequested());
    ASSERT_EQ (rig.processor.notified.size(), 3u);
    // Switching these parameters for playback must not mark the state as modified, since the user
    // did not change them.
    for (const auto& call : rig.processor.notified)
        EXPECT_FALSE (call.updateModified) << call.index;

    rig.set (ParamId::rPlayToggle, 1.0f);
    EXPECT_EQ (rig.processor.notified.size(), 3u) << "the same state again does nothing";

    // A request to play and actual playing are two states. The switch changes the request at once,
    // and resync, called here by hand, turns it into playing or stopping.
    riffer.resync();   // the audio thread takes the request
    ASSERT_TRUE (riffer.isPlaying());
    rig.set (ParamId::rPlayToggle, 0.0f);
    EXPECT_FALSE (riffer.isPlayRequested());
    riffer.resync();
    EXPECT_FALSE (riffer.isPlaying());
    // The modes come back with the stop, so both must show the 2 saved at the start.
    EXPECT_EQ (rig.value (ParamId::playMode), 2.0f);
    EXPECT_EQ (rig.value (ParamId::autoLegato), 2.0f);

    // On and off arrive between two resyncs, so the riffer finds no request left when it looks.
    rig.set (ParamId::rPlayToggle, 1.0f);
    rig.set (ParamId::rPlayToggle, 0.0f);   // before any block took the request
    riffer.resync();
    EXPECT_FALSE (riffer.isPlaying()) << "a withdrawn start never plays";
}

TEST (Dispatcher, RiffHostSyncSwitchesRiffSyncAndAsksForASeek)
{
    DispatcherRig rig;
    // Any real position will do here; it has to be replaced by -1, the value that asks for a seek.
    rig.list.lastHostSamplePosition = 4096;
    rig.set (ParamId::rSyncHostPlaybackToggle, 1.0f);
    EXPECT_EQ (rig.list.lastHostSamplePosition.load(), -1);
    EXPECT_TRUE (rig.on (ParamId::rSyncToggle));
    ASSERT_FALSE (rig.processor.notified.empty());
    EXPECT_EQ (rig.processor.notified[0].index, paramIndex (ParamId::rSyncToggle));
    // Unlike the switches made by riff play, this one does count as a modification.
    EXPECT_TRUE (rig.processor.notified[0].updateModified);
    rig.set (ParamId::rSyncHostPlaybackToggle, 0.0f);
    EXPECT_FALSE (rig.on (ParamId::rSyncToggle));
}

TEST (Dispatcher, TabPlayFollowsWhatThePlayerDoes)
{
    DispatcherRig rig;
    auto& tab = rig.players.tabPlayer;

    // The request is refused without a song: the switch falls back to off and no task is added to
    // the instrument.
    rig.set (ParamId::tPlayToggle, 1.0f);
    EXPECT_FALSE (rig.on (ParamId::tPlayToggle)) << "no song: tab play stays off";
    EXPECT_FALSE (rig.instrument.hasTask (&tab));

    tab.setSong (makeSong (3, 8));
    // The riff is started first, so it shows that tab play switches it off. Riff and tab do not
    // play together.
    rig.set (ParamId::rPlayToggle, 1.0f);
    rig.list.lastPpqPosition = 6.0;
    rig.set (ParamId::tPlayToggle, 1.0f);
    EXPECT_TRUE (rig.on (ParamId::tPlayToggle));
    EXPECT_TRUE (rig.instrument.hasTask (&tab));
    EXPECT_FALSE (rig.on (ParamId::rPlayToggle)) << "the tab takes over from the riff";
    EXPECT_EQ (tab.getPosition(), 6.0) << "it starts where the host is";
    EXPECT_EQ (tab.getStepFactor(), 1.0) << "following the host's tempo";

    rig.set (ParamId::tPlayToggle, 0.0f);
    EXPECT_FALSE (rig.on (ParamId::tPlayToggle));
    EXPECT_FALSE (rig.instrument.hasTask (&tab));

    rig.set (ParamId::tSyncToggle, 0.0f);
    // With tab sync off the step factor is the host tempo divided by the song's: 150 / 100 = 1.5.
    rig.list.setHostTempo (150.0, 4, 4);
    rig.set (ParamId::tPlayToggle, 1.0f);
    EXPECT_DOUBLE_EQ (tab.getStepFactor(), 1.5) << "host tempo / the song's 100";
    rig.set (ParamId::tPlayToggle, 0.0f);
}

TEST (Dispatcher, TabTrackAndTempoSyncReachThePlayerOnlyAtTheBlockEnd)
{
    DispatcherRig rig;
    auto& tab = rig.players.tabPlayer;

    rig.set (ParamId::tTrackIndex, 2.0f);
    EXPECT_EQ (rig.value (ParamId::tTrackIndex), 0.0f) << "no song: the track stays";

    auto song = makeSong (3, 8);
    // Prepares the song for the cases below: track 1 is percussion, which cannot be selected, and
    // track 2 is cut to two measures. The edits come before the move, as the song belongs to the
    // player afterwards.
    song->tracks[1].percussion = true;
    song->tracks[2].measures.resize (2);
    tab.setSong (std::move (song));

    // Track 9 and -1 do not exist and track 1 is percussion, so the parameter stays at 0 for all
    // three. Track 2 is accepted.
    const struct { float track; float shown; int playing; } cases[] = {
        { 9, 0, 0 }, { 1, 0, 0 }, { -1, 0, 0 }, { 2, 2, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.track);
        rig.set (ParamId::tTrackIndex, c.track);
        EXPECT_EQ (rig.value (ParamId::tTrackIndex), c.shown);
        // The block end passes the chosen track to the player, so getTrackIndex is asked after it.
        rig.blockEnd();
        EXPECT_EQ (tab.getTrackIndex(), c.playing);
    }
    // The change to track 2 puts the player at the first measure with a restart pending.
    EXPECT_EQ (tab.getMeasureIndex(), 0);
    EXPECT_TRUE (tab.isRestartPending());

    // The parameter is already 0 here while the player still reports track 2 until the next block
    // end.
    rig.set (ParamId::tTrackIndex, 0.0f);
    EXPECT_EQ (tab.getTrackIndex(), 2) << "the audio thread's player is not written from here";
    rig.blockEnd();
    EXPECT_EQ (tab.getTrackIndex(), 0);

    rig.list.setHostTempo (90.0, 4, 4);
    rig.set (ParamId::tSyncToggle, 0.0f);
    // The new tempo is known, but the player keeps its factor until the block end; then it is 90 /
    // 100 = 0.9.
    EXPECT_EQ (tab.getStepFactor(), 1.0);
    rig.blockEnd();
    EXPECT_DOUBLE_EQ (tab.getStepFactor(), 0.9);
    EXPECT_DOUBLE_EQ (rig.list.tabIncrement, rig.list.beatsPerSample);
}

// The same parameter takes two ways: from another thread the change is queued until the block end,
// on the audio thread it is applied directly and nothing is queued.
TEST (Dispatcher, TheHoldPedalUpdateWaitsForTheAudioThread)
{
    DispatcherRig rig;
    rig.set (ParamId::holdPedalTog, 1.0f);
    EXPECT_TRUE (rig.on (ParamId::holdPedalTog));
    EXPECT_EQ (rig.controller.getNumPendingControlEvents(), 1u) << "queued, not applied to voices from here";
    rig.blockEnd();
    EXPECT_EQ (rig.controller.getNumPendingControlEvents(), 0u);

    // Stays in force to the end of the test, so the second change counts as coming from the audio
    // thread.
    const KQPluginController::RealtimeScope audio;
    rig.set (ParamId::holdPedalTog, 0.0f);
    EXPECT_EQ (rig.controller.getNumPendingControlEvents(), 0u) << "the audio thread applies it at once";
}

TEST (Dispatcher, EngineSettings)
{
    DispatcherRig rig;
    rig.set (ParamId::cycleModeSwitch, 2.0f);
    EXPECT_EQ (rig.instrument.getCycleMode(), 2);
    rig.set (ParamId::masterTune, 432.0f);
    EXPECT_EQ (rig.instrument.getA4Reference(), 432);
    // A sensitivity of 50 keeps half the gain fixed and scales the other half with velocity: 0.5 +
    // 0.5 * 127 / 127 = 1 at the top and about 0.504 at velocity 1.
    rig.set (ParamId::velSensitivity, 50.0f);
    EXPECT_FLOAT_EQ (rig.instrument.getVelocityGain (127), 1.0f);
    EXPECT_FLOAT_EQ (rig.instrument.getVelocityGain (1), 0.5f + 0.5f / 127.0f);

    auto& riffer = rig.players.riffer;
    rig.set (ParamId::rMetronome, 0.0f);
    EXPECT_FALSE (riffer.isMetronomeOn());
    rig.set (ParamId::rInsertVel, 100.0f);
    EXPECT_EQ (riffer.getDefaultInsertVelocity(), 100);
    rig.set (ParamId::rInsertVel, 300.0f);
    EXPECT_EQ (riffer.getDefaultInsertVelocity(), 127) << "a note velocity stays a MIDI velocity";

    // The value is read before the call, so the check does not depend on what this entry holds.
    const float before = rig.list.getParameter (ParamId::numHostParams)->getValueAsFloat();
    rig.set (ParamId::numHostParams, 12.0f);
    EXPECT_EQ (rig.list.getParameter (ParamId::numHostParams)->getValueAsFloat(), before) << "404 is never acted on";
    // One index just past the last parameter and one below the first. There is nothing to compare;
    // the calls just have to return.
    rig.set (static_cast<ParamId> (ZUNParameterList::kNumParameters), 1.0f);
    rig.set (static_cast<ParamId> (-1), 1.0f);
}

TEST (Dispatcher, TheRackTakesEveryEffectParameter)
{
    DispatcherRig rig;
    auto& rack = rig.rack;
    // The numbers in the names start at 1 and the rack's at 0, so fxEqFreq3 is band 2 and
    // fxDelayTime6 is tap 5. In these rows -1 switches off, and fxBypassed at 1 means the effects
    // are on. Values out of range are brought in for the parameter as well: grid 40 becomes 17 and
    // IR type 7 becomes 3.
    const struct { ParamId index; float value; std::function<bool()> took; } cases[] = {
        { ParamId::fxBypassed, 0, [&] { return ! rack.areEffectsOn(); } },
        { ParamId::fxBypassed, 1, [&] { return rack.areEffectsOn(); } },
        { ParamId::fxCompToggle, -1, [&] { return ! rack.isCompressorOn(); } },
        { ParamId::fxCompThres, -30, [&] { return rack.compressor.getThreshold() == -30.0f; } },
        { ParamId::fxCompRatio, 4, [&] { return rack.compressor.getRatio() == 4.0f; } },
        { ParamId::fxCompSoftKnee, 1, [&] { return rack.compressor.isSoftKnee(); } },
        { ParamId::fxCompMakeupGain, 6, [&] { return rack.compressor.getMakeupGain() == 6.0f; } },
        { ParamId::fxEqToggle, -1, [&] { return ! rack.mainEq.isOn(); } },
        { ParamId::fxEqMakeupGain, 4, [&] { return rack.mainEq.getMakeupGainDb() == 4.0f; } },
        { ParamId::fxEqFreq3, 2500, [&] { return rack.mainEq.getBandSettings (2).frequency == 2500.0f; } },
        { ParamId::fxEqOrder8, 4, [&] { return rack.mainEq.getBandSettings (7).order == 4; } },
        { ParamId::fxEqEnabled6, 1, [&] { return rack.mainEq.getBandSettings (5).enabled; } },
        { ParamId::fxEqFilterType2, 3e9f, [&] { return rack.mainEq.getBandSettings (1).type == 0; } },   // a file's absurd type
        { ParamId::fxDelayToggle, 1, [&] { return rack.isEchoOn(); } },
        { ParamId::fxDelayGrid, 40, [&] { return rig.value (ParamId::fxDelayGrid) == 17.0f && rack.echo.getTap (0).gridIndex.load() == 17; } },
        { ParamId::fxDelayBpmSync, -1, [&] { return ! rack.isTempoSync() && rack.echo.getTempo() == 60.0; } },
        { ParamId::fxDelayBpm, 90, [&] { return rack.echo.getTempo() == 90.0; } },
        { ParamId::fxDelayActivated5, 1, [&] { return rack.echo.getTap (4).activated.load(); } },
        { ParamId::fxDelayTime6, 3, [&] { return rack.echo.getTap (5).steps.load() == 3; } },
        { ParamId::fxDelayPan2, -40, [&] { return rack.echo.getTap (1).panValue.load() == -40.0f; } },
        { ParamId::fxDelayLowcutFreq4, 300, [&] { return rack.echo.getTap (3).lowCutFrequency.load() == 300.0f; } },
        { ParamId::fxReverbToggle, -1, [&] { return ! rack.reverb.isEnabled(); } },
        { ParamId::fxReverbIrType, 7, [&] { return rig.value (ParamId::fxReverbIrType) == 3.0f && rack.reverb.getIrRow() == 3; } },
        { ParamId::fxChannelEq1Toggle, 1, [&] { return rack.channelEqs[0]->isOn(); } },
        { ParamId::fxChannelEq2Freq1, 700, [&] { return rack.channelEqs[1]->getBandSettings (0).frequency == 700.0f; } },
        { ParamId::fxChannelEq3Gain3, -6, [&] { return rack.channelEqs[2]->getBandSettings (2).gain == -6.0f; } },
        { ParamId::fxChannelEq3Toggle, -1, [&] { return ! rack.channelEqs[2]->isOn(); } },
    };
    // All rows share one rig and run in order, so fxDelayBpm 90 is applied with the tempo sync
    // already off from the row before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (paramIndex (c.index));
        rig.set (c.index, c.value);
        EXPECT_TRUE (c.took());
    }
}

TEST (Dispatcher, WhatTheAudioThreadSetsAllocatesNothing)
{
    DispatcherRig rig;
    // The song is made and set before the guard exists, because building it allocates. It also
    // gives tTrackIndex 1 a track to select.
    rig.players.tabPlayer.setSong (makeSong (2, 4));

    // Controllers assigned to parameters arrive on the audio thread: the wheel, the bend, the pedal, levels,
    // effect settings, the tab's track and the riff sync the host transport switches.
    const struct { ParamId index; float value; } changes[] = {
        { ParamId::mPitchBend, 0.9f }, { ParamId::mPitchBend, 0.1f }, { ParamId::mVibrato, 0.8f }, { ParamId::holdPedalTog, 1.0f }, { ParamId::holdPedalTog, 0.0f }, { ParamId::mMasterVol, 1.2f }, { ParamId::mPan, -30.0f },
        { ParamId::mDarivMode, 3.0f },  { ParamId::mMic3Solo, 1.0f }, { ParamId::mDiMute, 0.0f }, { ParamId::mCapo, 2.0f }, { ParamId::str4Tuner, -1.0f }, { ParamId::fxCompThres, -24.0f }, { ParamId::fxEqFreq1, 300.0f },
        { ParamId::fxDelayActivated3, 1.0f }, { ParamId::fxReverbToggle, -1.0f }, { ParamId::fxChannelEq1Toggle, 1.0f }, { ParamId::tTrackIndex, 1.0f }, { ParamId::tSyncToggle, 0.0f }, { ParamId::rSyncToggle, 1.0f }, { ParamId::cycleModeSwitch, 0.0f },
    };

    const KQPluginController::RealtimeScope audio;
    // Counting starts here, after the rig, the song and the table are set up. Nothing in the loop
    // below may allocate, and that includes a SCOPED_TRACE, which builds a message.
    AllocationGuard guard;
    for (const auto& c : changes)
        rig.set (c.index, c.value);
    // The tempo change and the block end belong to the measured part, because that is where the
    // deferred track and tab sync are handed to the player.
    rig.list.setHostTempo (133.0, 7, 8);
    rig.blockEnd();
    EXPECT_EQ (guard.count(), 0);
}
