// The instrument's configurator: gains by articulation, the sound modes, the DI delay, voice start and
// release preparation, the releasing-voice list and the output stage.

#include "core/ZEVConfigurator.h"
#include "core/ZUNParameterList.h"
#include "dsp/FxModule.h"
#include "engine/KQMemoryVoice.h"
#include "engine/VoiceParameterUpdater.h"
#include "tests/engine/instrument_test_fixtures.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using zev::test::noteEvent;
using zev::test::TestLibrary;

namespace
{
// Every articulation the tables name, as one database with one note per group.
const std::vector<int> kGroups { 4, 5, 13, 16, 17, 18, 22, 23, 31, 35, 39, 40, 48, 52, 55, 59, 60 };

// Gives the group at index i the note 40 + i, so the 17 groups take notes 40 to 56. Bench::noteOf
// relies on this same rule.
std::vector<int> notesFor (const std::vector<int>& groups)
{
    std::vector<int> notes;
    for (size_t i = 0; i < groups.size(); ++i)
        notes.push_back (40 + (int) i);
    return notes;
}

// Wires an instrument, its parameters, the configurator and an effect rack to a small sample
// library, without a host. Tests call the configurator directly or send events through the
// instrument.
struct Bench
{
    // The same block size goes to the library and the instrument, so start positions split into
    // blocks the way the samples are stored. The three databases have the same notes and groups.
    explicit Bench (int blockFrames = 1024)
        : library ({ { "Cfg", notesFor (kGroups), kGroups }, { "CfgCom1", notesFor (kGroups), kGroups },
                     { "CfgCom2", notesFor (kGroups), kGroups } },
                   blockFrames),
          instrument (2, blockFrames, &library.db, nullptr, nullptr),
          list (nullptr, &instrument, nullptr),
          configurator (instrument, list),
          rack (KQFxWorker::manual)
    {
        // Puts every parameter at its default, so a test has to set just the ones it is about.
        for (int i = 0; i < list.getNumParameters(); ++i)
            list.storeValue (i, list.getParameter (i)->defaultValue);
        instrument.setStreaming (false);
        // Must match the first database's name, which region() looks up as well.
        instrument.setName ("Cfg");
        instrument.setConfigurator (&configurator);
        // Comes last, when the name, the streaming mode and the configurator are in place.
        instrument.rebuildVoices();
    }

    /** Sets a float parameter and lets its smoother reach the value. */
    void setSettled (int index, float v)
    {
        // Storing sets the target, while the smoothed value moves one step per call. Without the
        // 8000 steps a test would meet a gain still on its way. Parameters of other types are just
        // stored.
        list.storeValue (index, v);
        if (auto* f = dynamic_cast<KQParamFloat*> (list.getParameter (index)))
            for (int i = 0; i < 8000; ++i)
                f->nextSmoothedValue();
    }

    const KQSampleRegion& region (int groupId)
    {
        // Nothing is checked for null here, so the group must be one of kGroups.
        return *library.db.findGroup ("Cfg", groupId)->getCycleGroups()[0]->getRegion (0);
    }

    // The inverse of notesFor: group 59 is at index 15 and gets note 55. A group outside the list
    // would give 57, a note that no group has.
    int noteOf (int groupId) const
    {
        return 40 + (int) (std::find (kGroups.begin(), kGroups.end(), groupId) - kGroups.begin());
    }

    // The order of these members matters. Each is built from those above it, and they are
    // destroyed in reverse, so the configurator can detach itself while the instrument still
    // exists.
    TestLibrary library;   // its instrument folder is also the settings' home
    KQInstrument instrument;
    ZUNParameterList list;
    ZEVConfigurator configurator;
    KQFxModuleV1 rack;
};

// Fills both channels to their full length, so a test may look at any frame.
KQLayerBuffer constantLayer (float left, float right)
{
    KQLayerBuffer b;
    std::fill (std::begin (b.left), std::end (b.left), left);
    std::fill (std::begin (b.right), std::end (b.right), right);
    return b;
}
} // namespace

//==============================================================================
TEST (Configurator, GroupGainByArticulation)
{
    Bench b;
    b.setSettled (ZEVConfigurator::fretAttackGain, 0.8f);
    b.setSettled (ZEVConfigurator::fretReleaseGain, 0.6f);
    b.setSettled (ZEVConfigurator::fxGain, 1.2f);
    b.setSettled (ZEVConfigurator::releaseGain, 0.4f);

    // Never started: applyGroupGain needs it for its transition gain, which is the factor for
    // groups 23 and 31.
    KQMemoryVoice voice (b.instrument, nullptr);
    voice.transition.gain = 0.3f;

    // The expected factor is a fixed number, a gain parameter, or both multiplied. Group 60, for
    // instance, takes 0.5 * 1.2 = 0.6, which turns 0.5 into 0.3 and -0.25 into -0.15. The last
    // four groups pass unchanged.
    const std::pair<int, float> cases[] = {
        { 13, 1.5f * 0.8f }, { 16, 1.5f * 0.8f }, { 17, 2.0f * 0.6f }, { 18, 1.2f }, { 22, 1.2f }, { 39, 1.2f },
        { 48, 1.2f }, { 60, 0.5f * 1.2f }, { 35, 0.4f }, { 23, 0.3f }, { 31, 0.3f }, { 52, 0.9f }, { 55, 0.9f },
        { 4, 1.0f }, { 5, 1.0f }, { 40, 1.0f }, { 59, 1.0f },
    };
    for (auto [group, factor] : cases)
    {
        // Different levels and signs on the two sides, so mixed-up channels would show.
        float l = 0.5f, r = -0.25f;
        b.configurator.applyGroupGain (l, r, b.region (group), voice);
        EXPECT_NEAR (l, 0.5f * factor, 1e-5f) << "group " << group;
        EXPECT_NEAR (r, -0.25f * factor, 1e-5f) << "group " << group;
    }
}

TEST (Configurator, SoundModesCombineTheLayers)
{
    struct Case
    {
        int mode;
        float l0a, r0a;   // frame 0: the 3 ms ambience line still holds zeros
        float l0b, r0b;   // frame 200: the side signal has come through
        float l1, r1, l2, r2;
    };
    const float g1 = 0.8f, g2 = 0.5f, g3 = 0.7f, g4 = 0.9f;
    // The first layer is taken as mid on the left (1.0) and side on the right (0.4). The side is
    // also scaled by the second gain and by 0.501187, which is -6 dB: 0.8 * 0.5 * 0.4 * 0.501187
    // is about 0.080, so the outputs settle near 0.72 and 0.88.
    const float mid = g1 * 1.0f, side = g1 * g2 * 0.4f * 0.501187f;
    // Mode 0 has all layers with the side signal, mode 1 drops the third layer, mode 2 drops the
    // side signal, and mode 3 keeps the third layer alone. In modes 0 to 2 the second layer sends
    // its left channel to both sides; the third does so wherever it sounds.
    const Case cases[] = {
        { 0, mid, mid, mid - side, mid + side, g3 * 0.5f, g3 * 0.5f, g4 * 0.25f, g4 * 0.25f },
        { 1, mid, mid, mid - side, mid + side, g3 * 0.5f, g3 * 0.5f, 0.0f, 0.0f },
        { 2, mid, mid, mid, mid, g3 * 0.5f, g3 * 0.5f, g4 * 0.25f, g4 * 0.25f },
        { 3, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, g4 * 0.25f, g4 * 0.25f },
        { 5, 1.0f, 0.4f, 1.0f, 0.4f, 0.5f, 0.2f, 0.25f, 0.1f },   // unknown modes change nothing
    };

    for (const auto& c : cases)
    {
        // A new bench for each mode, because the ambience line keeps its contents between calls
        // and frame 0 must meet an empty one.
        Bench b;
        b.setSettled (ZEVConfigurator::mic1Volume, g1);
        b.setSettled (ZEVConfigurator::mic2Volume, g2);
        b.setSettled (ZEVConfigurator::mic3Volume, g3);
        b.setSettled (ZEVConfigurator::diVolume, g4);
        b.list.storeValue (ZEVConfigurator::soundMode, (float) c.mode);

        std::array<KQLayerBuffer, 3> layers { constantLayer (1.0f, 0.4f), constantLayer (0.5f, 0.2f),
                                              constantLayer (0.25f, 0.1f) };
        b.configurator.mixLayers (layers.data(), 512, &b.rack, 2);

        EXPECT_NEAR (layers[0].left[0], c.l0a, 1e-5f) << "mode " << c.mode;
        EXPECT_NEAR (layers[0].right[0], c.r0a, 1e-5f) << "mode " << c.mode;
        // At 44.1 kHz the 3 ms line is about 132 frames long, so frame 200 lies safely behind it.
        EXPECT_NEAR (layers[0].left[200], c.l0b, 1e-5f) << "mode " << c.mode;
        EXPECT_NEAR (layers[0].right[200], c.r0b, 1e-5f) << "mode " << c.mode;
        EXPECT_NEAR (layers[1].left[300], c.l1, 1e-5f) << "mode " << c.mode;
        EXPECT_NEAR (layers[1].right[300], c.r1, 1e-5f) << "mode " << c.mode;
        EXPECT_NEAR (layers[2].left[300], c.l2, 1e-5f) << "mode " << c.mode;
        EXPECT_NEAR (layers[2].right[300], c.r2, 1e-5f) << "mode " << c.mode;
    }
}

TEST (Configurator, TheDiDelaysByWholeSamplesAndStopsAtOnceAtZero)
{
    Bench b;
    b.list.storeValue (ZEVConfigurator::diDelay, 256.0f);

    KQLayerBuffer di;
    // A single impulse shows the delay directly: it must leave frame 0 and appear at frame 256,
    // with zeros everywhere else.
    di.left[0] = 1.0f;
    di.right[0] = 0.5f;
    b.configurator.processLayer (di, 2, 512, &b.rack, 2);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (di.left[i], i == 256 ? 1.0f : 0.0f) << i;
    EXPECT_EQ (di.right[0], 0.5f);   // the right channel is not delayed

    // Other layers are never delayed.
    KQLayerBuffer mic;
    mic.left[0] = 1.0f;
    // The last argument is the layer index. Index 2 is the delayed one, so the same call with 1
    // must leave the impulse where it is.
    b.configurator.processLayer (mic, 2, 512, &b.rack, 1);
    EXPECT_EQ (mic.left[0], 1.0f);

    // The delay was 256 a moment ago. The new value has to apply from the first frame, with no
    // glide and nothing left over from the line.
    b.list.storeValue (ZEVConfigurator::diDelay, 0.0f);
    KQLayerBuffer next;
    next.left[3] = 1.0f;
    b.configurator.processLayer (next, 2, 512, &b.rack, 2);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (next.left[i], i == 3 ? 1.0f : 0.0f) << i;
}

TEST (Configurator, LayerMutesOnlyForTheProductLayers)
{
    Bench b;
    b.list.storeValue (ZEVConfigurator::firstLayerMute + 1, 1.0f);
    // A mute looked up as firstLayerMute + layer without a limit would reach this parameter for
    // layer 3 and silence it. The last case expects that layer to stay audible.
    b.list.storeValue (ParamId::rPlayToggle, 1.0f);   // the parameter after the mutes

    const std::pair<int, bool> cases[] = { { 0, false }, { 1, true }, { 2, false }, { 3, false } };
    for (auto [layer, muted] : cases)
    {
        float l = 0.5f, r = 0.5f;
        b.configurator.applyLayerMute (l, r, layer);
        EXPECT_EQ (l == 0.0f && r == 0.0f, muted) << "layer " << layer;
    }
}

//==============================================================================
TEST (Configurator, VoiceStartPositionsAndEnvelopesByArticulation)
{
    // One articulation with its expected start point and envelope. For group 23 the base position
    // is 40 ms, or 1764 frames. A start time of 20 ms, 15 ms short of 35, becomes a delay of 0.015
    // s, and the position moves back by the same 661.5 frames.
    struct Case
    {
        int group;
        float startMs;
        int blockFrames;
        // Counted from the beginning of startBlock. With blocks of 1024 frames, frame 1102 becomes
        // block 1, offset 1024 and position 78; with 32768 it stays in block 0.
        double position;
        int block;
        std::int64_t offset;
        float delay;
        float attack, decay, sustain, release;
    };
    // Parameter envelope: attack 100 ms, decay 500 ms, sustain 0 dB, release 50 ms.
    const Case cases[] = {
        { 13, 35.0f, 1024, 0.0, 0, 0, 0.0f, 0.005f, 0.5f, -99.0f, 0.05f },
        { 40, 35.0f, 1024, 1544.0, 0, 0, 0.0f, 0.1f, 0.5f, 0.0f, 0.05f },      // 1543.5 rounds up
        { 18, 35.0f, 1024, 1544.0, 0, 0, 0.0f, 0.005f, 0.5f, 0.0f, 10.0f },
        { 5, 35.0f, 1024, 0.0, 0, 0, 0.0f, 0.2f, 0.5f, 0.0f, 0.05f },
        { 52, 35.0f, 1024, 0.0, 0, 0, 0.0f, 0.005f, 0.5f, 0.0f, 0.05f },
        { 23, 50.0f, 32768, 1764.0, 0, 0, 0.0f, 0.1f, 0.5f, 0.0f, 0.05f },
        { 23, 20.0f, 32768, 1102.0, 0, 0, 0.015f, 0.1f, 0.5f, 0.0f, 0.05f },    // 1764 - 661.5, truncated
        { 23, 20.0f, 1024, 78.0, 1, 1024, 0.015f, 0.1f, 0.5f, 0.0f, 0.05f },    // split by the block size
    };

    for (const auto& c : cases)
    {
        // The block size is fixed when the bench is built, so each case needs its own.
        Bench b (c.blockFrames);
        // Positions are frames of the 44.1 kHz samples at either engine rate.
        for (const float engineRate : { 44100.0f, 48000.0f })
        {
            b.instrument.setSampleRate (engineRate);
            // The expected positions hold for this sample rate alone, so the test stops if the
            // library delivers another.
            ASSERT_EQ (b.region (c.group).getSampleRate(), 44100.0f);
            b.list.storeValue (ZEVConfigurator::startTime, c.startMs);
            KQMemoryVoice voice (b.instrument, nullptr);
            auto event = noteEvent (KQEventType::noteOn, b.noteOf (c.group), c.group);
            // Set for all groups, though only group 23 may pass it on. The others must leave the
            // start info at -1.
            event.slideStart[0] = 0.25f;

            KQVoiceStartInfo info;
            KQVoiceEnvelope::Settings env;
            b.configurator.prepareVoiceStart (info, b.region (c.group), env, event, voice, 0);

            SCOPED_TRACE ("group " + std::to_string (c.group) + " start " + std::to_string (c.startMs) + " engine "
                          + std::to_string (engineRate));
            EXPECT_DOUBLE_EQ (info.startPosition, c.position);
            EXPECT_EQ (info.startBlock, c.block);
            EXPECT_EQ (info.startOffset, c.offset);
            EXPECT_NEAR (env.delayTime, c.delay, 1e-6f);
            EXPECT_NEAR (env.attackTime, c.attack, 1e-6f);
            EXPECT_NEAR (env.decayTime, c.decay, 1e-6f);
            EXPECT_NEAR (env.sustainDb, c.sustain, 1e-6f);
            EXPECT_NEAR (env.releaseTime, c.release, 1e-6f);
            // Follows the release parameter of 50 ms for every group, even for 18, whose own
            // release is 10 s.
            EXPECT_NEAR (env.quickTime, 0.05f, 1e-6f);
            EXPECT_FALSE (env.longRelease);
            EXPECT_EQ (env.curveType, c.group == 23 ? KQVoiceEnvelope::rationalAttack : 0);
            EXPECT_EQ (info.slideStart, c.group == 23 ? 0.25f : -1.0f);
        }
    }
}

TEST (Configurator, HoldPedalExtraAttackSlidesAndSustainAttacks)
{
    Bench b;
    b.list.storeValue (ParamId::holdPedalTog, 1.0f);   // "Hold Pedal Tog"
    KQMemoryVoice voice (b.instrument, nullptr);

    // Clears both results before each call, so a value left by the previous case cannot satisfy a
    // check. The voice is shared by all the calls.
    const auto prepare = [&] (KQInstrumentEvent e, int group, KQVoiceStartInfo& info, KQVoiceEnvelope::Settings& env) {
        info = {};
        env = {};
        b.configurator.prepareVoiceStart (info, b.region (group), env, e, voice, 0);
    };
    KQVoiceStartInfo info;
    KQVoiceEnvelope::Settings env;

    // With the pedal parameter on, group 40 gets the long release, while group 17 is exempt.
    prepare (noteEvent (KQEventType::noteOn, 40, 40), 40, info, env);
    EXPECT_TRUE (env.longRelease);
    prepare (noteEvent (KQEventType::noteOn, 40, 17), 17, info, env);
    EXPECT_FALSE (env.longRelease);

    auto late = noteEvent (KQEventType::noteOn, 40, 40);
    late.extraAttack = 2.0f;
    prepare (late, 40, info, env);
    // The extra attack is added to the parameter's: 2.0 s + 0.1 s.
    EXPECT_NEAR (env.attackTime, 2.1f, 1e-6f);

    // A sustain note without a slide starts its attack after the start time: (100 - 35) ms.
    prepare (noteEvent (KQEventType::noteOn, 40, 59), 59, info, env);
    EXPECT_NEAR (env.attackTime, 0.065f, 1e-6f);

    // A slide into a sustain note skips 200 ms and glides up from the ramp's down ratio.
    ZEVSlideRamp ramp { 1.1224620f, 0.8908987f, 0.3f, 0.0001f, 0.0002f };
    // Handed over as a pointer, so the ramp has to stay alive while voices are prepared with it.
    b.configurator.setSlideRamp (&ramp);
    auto slide = noteEvent (KQEventType::noteOn, 40, 59);
    // The fret count is what makes this a slide; the plain note of group 59 above leaves it unset.
    slide.slideFrets = 2;
    prepare (slide, 59, info, env);
    // 200 ms at 44.1 kHz are 8820 frames. The attack is the ramp's own 0.3 s instead of the 65 ms
    // of the plain note.
    EXPECT_DOUBLE_EQ (info.startPosition, 44100.0 * 0.2);
    EXPECT_NEAR (env.attackTime, 0.3f, 1e-6f);
    // 0.8908987 is two semitones down, matching the two frets.
    EXPECT_NEAR (voice.getPitchRampValue(), 0.8908987, 1e-6);
}

TEST (Configurator, UpdateVoiceShortensOneReleaseOrFollowsTheHoldPedal)
{
    Bench b;
    auto& module = b.instrument.getAudioModule();
    auto e = noteEvent (KQEventType::noteOn, b.noteOf (59), 59);
    b.instrument.dispatchEvent (e);
    auto fx = noteEvent (KQEventType::noteOn, b.noteOf (18), 18);
    b.instrument.dispatchEvent (fx);
    // Has to hold before the voices are fetched, because the pointers are dereferenced at once.
    // Voices are listed in the order in which they were started.
    ASSERT_EQ (module.getNumActiveVoices(), 2);
    auto& voice = *module.getActiveVoice (0);
    auto& fxVoice = *module.getActiveVoice (1);

    b.configurator.updateVoice (voice, 1, 25.0f, b.noteOf (59) + 1, 6, 0.0f);   // another note: nothing
    EXPECT_NEAR (voice.getEnvelope().settings.releaseTime, 0.05f, 1e-6f);

    // The same update sent through the instrument, now with the matching note: 25 ms becomes 0.025
    // s for both the release and the quick time.
    b.instrument.updateActiveVoices (1, 25.0f, b.noteOf (59), 6, 0.0f);
    const auto& s = voice.getEnvelope().settings;
    EXPECT_NEAR (s.releaseTime, 0.025f, 1e-6f);
    EXPECT_NEAR (s.quickTime, 0.025f, 1e-6f);
    EXPECT_EQ (s.curveType, KQVoiceEnvelope::quadratic);
    // The length is cut to whole frames: 0.025 * 44100 = 1102.5 gives 1102.
    EXPECT_EQ (voice.getEnvelope().getReleaseLength(), (std::int64_t) (0.025f * 44100.0f));

    b.list.storeValue (ParamId::holdPedalTog, 1.0f);
    // With 0 as first argument the update follows the hold pedal instead of a given time, and the
    // -1 values single out no note. The held release is 90 s, or 3,969,000 frames.
    b.instrument.updateActiveVoices (0, -1.0f, -1, -1, -1.0f);
    EXPECT_EQ (voice.getEnvelope().getReleaseLength(), (std::int64_t) (90.0f * 44100.0f));
    EXPECT_NE (fxVoice.getEnvelope().getReleaseLength(), (std::int64_t) (90.0f * 44100.0f));   // hold-exempt
}

//==============================================================================
TEST (Configurator, The251stReleasingVoiceCutsTheOldestNotYetCut)
{
    Bench b;
    // More voices than the 251 notes need, so none is taken away from a sounding note before the
    // release.
    b.instrument.setVoiceCount (256);
    for (int i = 0; i < 251; ++i)
    {
        auto e = noteEvent (KQEventType::noteOn, b.noteOf (59), 59);
        b.instrument.dispatchEvent (e);
    }
    auto& module = b.instrument.getAudioModule();
    ASSERT_EQ (module.getNumActiveVoices(), 251);

    // One event releases all the voices, so the list passes its limit of 250 within this call.
    auto off = noteEvent (KQEventType::releaseAll, 0);
    b.instrument.dispatchEvent (off);
    // The cut voice stays in the list until it has finished, so the count is still 251. The limit
    // shows in the first voice alone, which is the oldest.
    EXPECT_EQ (b.configurator.getNumReleasingVoices(), 251);
    EXPECT_TRUE (module.getActiveVoice (0)->isSustainedReleased());
    for (int i = 1; i < 251; ++i)
        ASSERT_FALSE (module.getActiveVoice (i)->isSustainedReleased()) << i;

    juce::AudioBuffer<float> out (2, 512);
    // 20 blocks of 512 frames are 10,240, well beyond the 2205 frames of a 50 ms release.
    for (int i = 0; i < 20; ++i)   // the 50 ms release ends every voice; finished voices leave the list
        b.instrument.renderBlock (out.getArrayOfWritePointers(), 2, 512);
    EXPECT_EQ (module.getNumActiveVoices(), 0);
    EXPECT_EQ (b.configurator.getNumReleasingVoices(), 0);
}

TEST (Configurator, BlockOutputGainsEqualTheFrameByFrameOnesSettledOrMoving)
{
    for (const bool settle : { true, false })
    {
        SCOPED_TRACE (settle ? "settled" : "moving");
        // Two complete benches, because each call moves the smoothers on. Running both ways on one
        // bench would start the second from other gains.
        Bench frames, block;
        KQParamFloat panLeft[2], panRight[2];
        for (int k = 0; k < 2; ++k)
        {
            panLeft[k].setValue (0.5f);
            panRight[k].setValue (0.9f);
            // Both pairs take the same number of steps and so start equal: 20,000 to be at rest,
            // 30 to be caught halfway.
            for (int i = 0; i < (settle ? 20000 : 30); ++i)
            {
                panLeft[k].nextSmoothedValue();
                panRight[k].nextSmoothedValue();
            }
        }
        frames.configurator.setPanGains (&panLeft[0], &panRight[0]);
        block.configurator.setPanGains (&panLeft[1], &panRight[1]);
        frames.setSettled (ZEVConfigurator::masterVolume, 0.8f);
        block.setSettled (ZEVConfigurator::masterVolume, 0.8f);

        std::vector<float> l (300), r (300);
        for (int i = 0; i < 300; ++i)
            l[(size_t) i] = r[(size_t) i] = std::sin (0.03f * (float) i);
        auto l2 = l, r2 = r;
        for (int i = 0; i < 300; ++i)
            frames.configurator.applyOutputGain (l[(size_t) i], r[(size_t) i]);
        // The whole block in one call against 300 single calls above, on copies of the same sine.
        block.configurator.applyOutputGains (l2.data(), r2.data(), 300);
        for (int i = 0; i < 300; ++i)
        {
            // Compared exactly, not within a tolerance: the block version may be faster but must
            // give the very same floats.
            ASSERT_EQ (l2[(size_t) i], l[(size_t) i]) << i;
            ASSERT_EQ (r2[(size_t) i], r[(size_t) i]) << i;
        }
    }
}

TEST (Configurator, OutputStagePanMasterAndTheRackOnlyWhenItRuns)
{
    Bench b;
    KQParamFloat panLeft, panRight;
    panLeft.setValue (0.5f);
    panRight.setValue (1.0f);
    for (int i = 0; i < 8000; ++i)
    {
        panLeft.nextSmoothedValue();
        panRight.nextSmoothedValue();
    }
    b.configurator.setPanGains (&panLeft, &panRight);
    b.setSettled (ZEVConfigurator::masterVolume, 0.8f);

    float l = 1.0f, r = 1.0f;
    b.configurator.applyOutputGain (l, r);
    // Pan times master volume: 0.5 * 0.8 on the left and 1.0 * 0.8 on the right.
    EXPECT_NEAR (l, 0.4f, 1e-5f);
    EXPECT_NEAR (r, 0.8f, 1e-5f);

    // With the effects off the rack must not touch the signal at all, so the samples are compared
    // exactly.
    b.rack.setEffectsOn (false);
    juce::AudioBuffer<float> buffer (2, 600);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 600; ++i)
            buffer.setSample (ch, i, std::sin (0.01f * (float) i));
    juce::AudioBuffer<float> copy (buffer);
    b.configurator.processOutput (buffer.getArrayOfWritePointers(), 2, 600, &b.rack);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ (buffer.getSample (0, i), copy.getSample (0, i));

    b.rack.setEffectsOn (true);
    // The effects are on now, so the single channel is the one reason left to skip the rack. The
    // buffer is still unchanged from the first call, and the same copy serves again.
    b.configurator.processOutput (buffer.getArrayOfWritePointers(), 1, 600, &b.rack);   // mono: never
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ (buffer.getSample (0, i), copy.getSample (0, i));
}

TEST (Configurator, DetachesItselfFromTheInstrument)
{
    zev::test::TempHome home;
    KQInstrument instrument (2, 1024, nullptr, nullptr, nullptr);
    ZUNParameterList list (nullptr, &instrument, nullptr);
    {
        // Ends before the instrument does. Its destructor must put a neutral configurator in its
        // place, or the instrument would keep a pointer to a dead object.
        ZEVConfigurator configurator (instrument, list);
        instrument.setConfigurator (&configurator);
        EXPECT_EQ (&instrument.getConfigurator(), &configurator);
    }
    EXPECT_NE (dynamic_cast<KQNeutralConfigurator*> (&instrument.getConfigurator()), nullptr);
}

TEST (Configurator, AFullSliceWithTheRackAllocatesNothingAndStaysFinite)
{
    Bench b;
    // The rack is made ready before it is attached: rate, parameters, preparation, then the work
    // still pending. Anything allocated here is done before the guard starts to count.
    b.rack.setEngineSampleRate (44100.0f);
    b.rack.bindParameters();
    b.rack.prepare (false);
    b.rack.runPendingWork();
    b.instrument.setEffectRack (&b.rack);
    b.instrument.setExtraLayers (2);
    // Fewer voices than the 17 groups played in turn, so the run can also meet a full set of
    // voices.
    b.instrument.setVoiceCount (16);
    b.list.storeValue (ZEVConfigurator::diDelay, 100.0f);

    juce::AudioBuffer<float> out (2, 512);
    long allocations = 0;
    bool finite = true;
    double energy = 0.0;
    for (int block = 0; block < 120; ++block)
    {
        const int group = kGroups[(size_t) block % kGroups.size()];
        auto on = noteEvent (KQEventType::noteOn, b.noteOf (group), group);
        // Index block + 7 in a cycle of 17 is the group played 10 blocks earlier, so from block 10
        // on each note-off meets a note that was started.
        auto off = noteEvent (KQEventType::noteOff, b.noteOf (kGroups[(size_t) (block + 7) % kGroups.size()]),
                              kGroups[(size_t) (block + 7) % kGroups.size()]);
        // Steps through the modes 0 to 3, 30 blocks each, while notes are sounding.
        b.list.storeValue (ZEVConfigurator::soundMode, (float) (block / 30));

        // Built after the events and read before the sample checks, so that it covers just the
        // dispatching and rendering.
        zev::test::AllocationGuard guard;
        b.instrument.dispatchEvent (on);
        b.instrument.dispatchEvent (off);
        b.instrument.renderBlock (out.getArrayOfWritePointers(), 2, block % 3 == 0 ? 512 : 300);
        // The first 10 blocks are a warm-up and may allocate.
        if (block >= 10)
            allocations += guard.count();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 300; ++i)
            {
                finite = finite && std::isfinite (out.getSample (ch, i));
                energy += (double) out.getSample (ch, i) * out.getSample (ch, i);
            }
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (finite);
    // Silence would be finite as well, so this makes sure that something was played.
    EXPECT_GT (energy, 0.01);
}
