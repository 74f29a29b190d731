// The control module inside the engine: the cycle reset of controller 119 heard through a test library, the
// sample clock's re-base, the riffer's play request taken over at a slice, MIDI-guitar string channels, the
// host stop, and what it leaves behind when it goes.
#include "tests/core/control_fixture.h"
#include "tests/engine/sample_fixtures.h"

#include "core/WQLocalPluginController.h"

#include <limits>

using namespace zev::test;

namespace
{
using P = ParamId;

/** The cycle (take) of the voice that started last. */
int newestCycle (KQInstrument& instrument)
{
    // The highest index is taken as the latest start. -1 stands both for no voice and for a voice
    // without a region, so rule it out before comparing takes.
    auto& audio = instrument.getAudioModule();
    const int n = audio.getNumActiveVoices();
    if (n == 0)
        return -1;
    const auto* region = audio.getActiveVoice (n - 1)->getRegion();
    return region != nullptr ? region->getSettings().cycle : -1;
}
} // namespace

// Plays one key four times and tells the takes apart by the cycle number of each voice's region,
// since the three ramps share one length and no sound is compared.
TEST (ControlInEngine, Controller119RestartsTheRoundRobin)
{
    InstrumentFolder lib;
    // Three takes rather than two: a round robin over two would bring the first one back at the
    // third note, and the check that value 126 resets nothing could not tell that from a reset.
    const auto offsets = writeRampFile (lib.file ("bass.kqs"), { { 1, 2, 20000 }, { 1, 2, 20000 }, { 1, 2, 20000 } });
    // Three takes of the open A string's sustain (string 1: articulation 58).
    ASSERT_TRUE (writeDescriptionFile (descriptionFileFor (lib.folder(), "Bass"),
                                       *oneGroupDescription ("Bass", "bass.kqs", offsets, 58, "Sus_A", 45).toXml()));
    KQSampleDatabase db;
    ASSERT_EQ (db.loadInstrument (lib.descriptionPath ("Bass"), "Bass", 1024, nullptr, {}), kqload::ok);

    for (const int cycleMode : { 0, 1 })
    {
        SCOPED_TRACE (cycleMode);
        ControlRig rig (&db);
        rig.instrument.setName ("Bass");
        rig.instrument.setStreaming (false);
        rig.instrument.rebuildVoices();
        rig.instrument.setCycleMode (cycleMode);

        std::vector<int> takes;
        for (int i = 0; i < 2; ++i)
        {
            // Ten samples are rendered so that the voice has started by the time its region is
            // read.
            rig.noteOn (45, 100, 0, 10);
            takes.push_back (newestCycle (rig.instrument));
            rig.noteOff (45, 64, 0, 10);
        }
        ASSERT_NE (takes[0], -1) << "the library plays";
        EXPECT_NE (takes[0], takes[1]) << "repeated notes take turns";

        rig.controller (119, 126);
        rig.noteOn (45, 100, 0, 10);
        EXPECT_NE (newestCycle (rig.instrument), takes[0]) << "only value 127 resets";
        rig.noteOff (45, 64, 0, 10);

        rig.controller (119, 127);
        rig.noteOn (45, 100, 0, 10);
        EXPECT_EQ (newestCycle (rig.instrument), takes[0]) << "after the reset the first take plays again";
    }
}

TEST (ControlInEngine, TimeStampsSurviveTheSampleClockRebase)
{
    ControlRig rig;
    // Puts the clock 1000 samples under the int limit, so the wait below has to cross it while the
    // first note is still held.
    rig.module.advanceSampleClock (std::numeric_limits<int>::max() - 1000);
    rig.noteOn (45); // time-stamped 1000 samples below the limit
    // noteOn has already rendered one sample, so 13229 more make 13230, which is 0.3 s at 44100
    // Hz.
    rig.render (13230 - 1); // the clock passes the limit and is re-based
    EXPECT_LT (rig.module.getClock(), 20000);
    rig.recorder.clear();
    rig.noteOn (47);

    // 0.3 s after the note it starts from: the level of a young note, though the clock was re-based between.
    const auto& e = rig.events().back().event;
    // Key 47 is fret 2 on the string whose open note 45 is still held, so it arrives as a
    // hammer-on (25 on string 1) instead of a sustain (58).
    EXPECT_EQ (e.articulation, 25);
    // A gain of 0.8 dB, about 1.096. It hangs on the age of the held note, so that note's time
    // stamp must move together with the clock.
    EXPECT_NEAR (e.legatoLevel, std::pow (10.0, 0.8 / 20.0), 1e-5);
}

TEST (ControlInEngine, TheRiffPlayRequestTakesEffectAtTheNextSliceAndStopsMidiGuitarStrings)
{
    ControlRig rig;
    rig.params.uiSettings.midiGuitarMode = true;
    const int channelOfString0 = rig.params.uiSettings.midiChannelPerString[0];

    // Key 50 is fret 10 on string 0 (open note 40) but also the open note of string 2, so the
    // string chosen tells which rule placed it.
    rig.noteOn (50, 100, channelOfString0);
    ASSERT_FALSE (rig.module.getHeldNotes().isEmpty());
    EXPECT_EQ (rig.module.getHeldNotes().back().string, 0) << "a string's channel plays that string";
    rig.noteOff (50, 64, channelOfString0);

    // This only leaves a request; the state changes inside the next render, so isPlaying stays
    // false until a sample has gone by. Stopping works the same way.
    rig.players.riffer.requestPlay();
    EXPECT_FALSE (rig.players.riffer.isPlaying());
    rig.render (1);
    EXPECT_TRUE (rig.players.riffer.isPlaying());

    rig.module.setRangeOffset (0); // the forced note had moved the hand
    rig.noteOn (50, 100, channelOfString0);
    EXPECT_EQ (rig.module.getHeldNotes().back().string, 2) << "riff notes are placed by the hand position";

    rig.players.riffer.requestStop();
    rig.render (1);
    EXPECT_FALSE (rig.players.riffer.isPlaying());
}

TEST (ControlInEngine, HostStopSwitchesThePlayersOff)
{
    // tabFollowsHost goes into tPlaybackToggle. The last case has everything off, so stopPlayers
    // must write nothing at all.
    struct Case
    {
        bool tab, tabFollowsHost, riff;
    };
    for (const auto& c : { Case { true, false, true }, Case { true, true, false }, Case { false, false, false } })
    {
        ControlRig rig;
        rig.set (P::tPlayToggle, c.tab ? 1.0f : 0.0f);
        rig.set (P::tPlaybackToggle, c.tabFollowsHost ? 1.0f : 0.0f);
        rig.set (P::rPlayToggle, c.riff ? 1.0f : 0.0f);
        // The set calls above were logged too, so the log is emptied to leave just the writes of
        // stopPlayers.
        rig.paramLog.clear();
        rig.module.stopPlayers();
        EXPECT_EQ (rig.value (P::tPlayToggle), 0.0f);
        EXPECT_EQ (rig.value (P::rPlayToggle), 0.0f);
        // One write for each player that was on: 2, 1 and 0 in the three cases.
        EXPECT_EQ (rig.paramLog.size(), (size_t) ((c.tab ? 1 : 0) + (c.riff ? 1 : 0))) << "only what was on is switched off";
        EXPECT_EQ (rig.players.tabPlayer.getMeasureIndex(), -1) << "without a song the tab player stays put";
    }
}

// The instrument and the parameter list live outside the inner scope, the module and the players
// inside it, so the latter are destroyed first. Their constructors leave pointers in the
// longer-lived two, and the checks after the scope want them taken back.
TEST (ControlInEngine, TheModuleBindsItselfAndLeavesNothingBehind)
{
    TempHome home;
    KQInstrument instrument (2, 1024, nullptr, nullptr, nullptr);
    ZUNParameterList params (nullptr, &instrument, nullptr, quietSettings());
    {
        ZUNLocalCtrlModule module (instrument, params);
        ZUNPlayers players (instrument, params, module);
        EXPECT_EQ (&instrument.getControlModule(), &module);
        EXPECT_EQ (params.controlModule, &module);
        EXPECT_EQ (params.riffer, &players.riffer);
        EXPECT_EQ (params.tabPlayer, &players.tabPlayer);

        // Pending noises and a latch window: tasks of the module in the instrument's list.
        float l[64] {}, r[64] {};
        float* ch[2] { l, r };
        // Key 29 enters a latch mode and key 47 opens its window a sample later. The 64 samples
        // rendered are far shorter than the 45 ms window, so its task is still queued when the
        // scope ends.
        for (const auto& m : { UiMidiMessage::fromBytes (0x90, 29, 100, 0), UiMidiMessage::fromBytes (0x90, 47, 100, 1),
                               UiMidiMessage::fromBytes (0x80, 47, 64, 2) })
            instrument.addPendingInput (m);
        instrument.renderBlock (ch, 2, 64);
        EXPECT_GT (instrument.getNumTasks(), 0);
        EXPECT_EQ (players.tabPlayer.exportToFile (0, nullptr), juce::String()) << "nothing to export without a song";
    }
    // The instrument holds its tasks by pointer, so one left here would be called by the next
    // render after its owner is gone.
    EXPECT_EQ (instrument.getNumTasks(), 0);
    EXPECT_EQ (params.controlModule, nullptr);
    EXPECT_EQ (params.riffer, nullptr);

    float l[600] {}, r[600] {};
    float* ch[2] { l, r };
    instrument.renderBlock (ch, 2, 600); // the tasks are gone: nothing touches the destroyed module
}

// Built by hand because ControlRig gives its parameter list no plug-in controller, and this test
// needs one.
TEST (ControlInEngine, ShownNotesReachThePlugInController)
{
    TempHome home;
    KQInstrument instrument (2, 1024, nullptr, nullptr, nullptr);
    WQLocalPluginController controller (nullptr);
    ZUNParameterList params (nullptr, &instrument, &controller, quietSettings());
    ZUNLocalCtrlModule module (instrument, params);

    float l[64] {}, r[64] {};
    float* ch[2] { l, r };
    instrument.addPendingInput (UiMidiMessage::fromBytes (0x90, 47, 100, 0));
    instrument.renderBlock (ch, 2, 64);

    EXPECT_EQ (controller.getNumPendingDisplayEvents(), 1u);
    EXPECT_EQ (controller.getNumPendingUpdateCodes(), 0u) << "codes wait for an editor";
    // Called directly in place of a message loop, so the queued events reach the active notes at a
    // known point.
    controller.handleAsyncUpdate();
    ASSERT_EQ (controller.getActiveNotes().size(), 1u);
    EXPECT_EQ (controller.getActiveNotes()[0].voiceString, 1);
    EXPECT_EQ (controller.getActiveNotes()[0].voiceFret, 2);

    instrument.addPendingInput (UiMidiMessage::fromBytes (0x80, 47, 64, 0));
    instrument.renderBlock (ch, 2, 64);
    controller.handleAsyncUpdate();
    EXPECT_TRUE (controller.getActiveNotes().empty()) << "the release puts the note out";
}

TEST (ControlInEngine, FxKeysAndTheCapoScratchPlayALoopingSampleOnceWhileTheFxSlidesLoopUntilTheirNoteOff)
{
    // Every FX sound as one looping sample of 0.1 s at note 0, the loop in its middle.
    constexpr int frames = 4410;
    struct Fx
    {
        int key, articulation;
    };
    // Articulation 39, listed for key 89, is used again by the capo scratch below, so that needs
    // no sample of its own.
    const Fx oneShots[] = { { 78, 18 }, { 79, 21 }, { 80, 20 }, { 81, 22 }, { 82, 19 },
                            { 89, 39 }, { 90, 4 },  { 91, 50 }, { 92, 48 }, { 93, 49 } };
    const Fx slides[] = { { 94, 41 }, { 95, 40 }, { 96, 43 }, { 97, 42 } };

    InstrumentFolder lib;
    std::vector<RampSpec> specs;
    std::vector<int> articulations;
    // One-shots first, then slides: this order fixes the index i, which ties a sound to its ramp
    // offset, its sample and its cycle group (id i + 1).
    for (const auto& fx : oneShots)
        articulations.push_back (fx.articulation);
    for (const auto& fx : slides)
        articulations.push_back (fx.articulation);
    for (size_t i = 0; i < articulations.size(); ++i)
        specs.push_back ({ 1, 2, (std::uint64_t) frames });
    const auto offsets = writeRampFile (lib.file ("fx.kqs"), specs);

    KQDescription d;
    d.dbName = "Bass";
    d.compactFiles.add ("fx.kqs");
    for (size_t i = 0; i < articulations.size(); ++i)
    {
        const auto name = "Fx" + juce::String (articulations[i]);
        d.groups.push_back ({ articulations[i], name });
        d.cycleGroups.push_back ({ (int) i + 1, articulations[i], 0, 0 });
        KQDescription::Sample s;
        s.sampleId = (int) i + 1;
        s.groupName = name;
        s.rootNote = 0;
        s.cycleGroupId = (int) i + 1;
        s.compactFileName = "fx.kqs";
        s.offset = offsets[i];
        // A voice that keeps to this loop never reaches the end of the sample by itself, which is
        // what separates slides from one-shots below.
        s.useLoop = 1;
        s.loopStart = 1000;
        s.loopEnd = 3000;
        d.samples.push_back (s);
    }
    ASSERT_TRUE (writeDescriptionFile (descriptionFileFor (lib.folder(), "Bass"), *d.toXml()));
    KQSampleDatabase db;
    ASSERT_EQ (db.loadInstrument (lib.descriptionPath ("Bass"), "Bass", 1024, nullptr, {}), kqload::ok);

    ControlRig rig (&db);
    rig.instrument.setName ("Bass");
    rig.instrument.setStreaming (false);
    rig.instrument.rebuildVoices();
    auto& voices = rig.instrument.getAudioModule();
    // Looks for the articulation instead of counting voices, so other sounds still ringing do not
    // matter.
    const auto sounding = [&voices] (int articulation) {
        for (int i = 0; i < voices.getNumActiveVoices(); ++i)
            if (voices.getActiveVoice (i)->getArticulation() == articulation)
                return true;
        return false;
    };

    for (const auto& fx : oneShots)
    {
        SCOPED_TRACE (fx.key);
        rig.noteOn (fx.key, 100, 0, 10);
        ASSERT_TRUE (sounding (fx.articulation)) << "the key plays its sound";
        // 8820 samples are twice the sample's length, with the key still down: a voice caught in
        // the loop would still be active.
        rig.render (2 * frames);
        EXPECT_FALSE (sounding (fx.articulation)) << "nothing releases it: it plays its sample once and ends";
        rig.noteOff (fx.key);
    }

    // The capo force: key 34 arms it, the next key in range sets the hand and plays only the scratch.
    rig.noteOn (34);
    rig.noteOn (40, 100, 0, 10);
    ASSERT_TRUE (sounding (39));
    rig.render (2 * frames);
    EXPECT_FALSE (sounding (39));
    rig.noteOff (40);

    for (const auto& fx : slides)
    {
        SCOPED_TRACE (fx.key);
        rig.noteOn (fx.key, 100, 0, 10);
        // 17640 samples are four times the sample's length, so only the loop can keep the voice
        // alive.
        rig.render (4 * frames);
        EXPECT_TRUE (sounding (fx.articulation)) << "a slide holds its loop while its key is down";
        rig.noteOff (fx.key, 64, 0, 10);
        // One second leaves time for the release to die away.
        rig.render (44100);
        EXPECT_FALSE (sounding (fx.articulation)) << "and ends with the key";
    }
}
