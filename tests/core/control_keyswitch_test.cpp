// Key switches of the control module, driven by MIDI as the host sends it: play modes and their latching,
// string and capo keys, FX, repeat, generator and buzz keys, the parameter keys, CC 119 and MIDI learn.
// Each scenario checks the events on their way to the audio module, the editor codes and the state.
#include "tests/core/control_fixture.h"

#include <functional>

using namespace zev::test;

namespace
{
// One input of a scenario. What a and b hold depends on kind: key and velocity for on and off,
// number and value for cc, the parameter index in a for param, the number of samples in a for
// wait. The float is read for param only.
struct Step
{
    enum Kind
    {
        on,
        off,
        cc,
        param,
        wait
    };
    Kind kind;
    int a = 0;
    int b = 0;
    float value = 0.0f;
};

// Short builders that let a scenario read as a list of played actions. Velocity falls back to 100
// for a key press and 64 for a release, so a row that depends on it should name it.
Step On (int key, int velocity = 100) { return { Step::on, key, velocity }; }
Step Off (int key, int velocity = 64) { return { Step::off, key, velocity }; }
Step CC (int number, int v) { return { Step::cc, number, v }; }
// The id is stored as a plain index and cast back to ParamId in perform.
Step Param (ParamId id, float v) { return { Step::param, paramIndex (id), 0, v }; }
Step Wait (int samples) { return { Step::wait, samples }; }

// A table row: `before` and `steps` are played on the same rig, then what `steps` produced is
// compared. Rows are brace lists without member names, so the order of the members matters; those
// with defaults come last and can be left out.
struct Scenario
{
    const char* name;
    std::vector<Step> before;   // sets the scene; its output is not checked
    std::vector<Step> steps;
    // An empty list passes whatever was sent, so a row that expects silence has to say so in
    // `absent`.
    std::vector<Ev> events;     // in this order among the events of `steps`
    // No recorded event may match an entry. { noteOn } with no other field thus bans every
    // note-on, noises included.
    std::vector<Ev> absent = {};
    std::vector<EditorUpdateCode> codes = {}; // in this order among the editor codes of `steps`
    // Runs last and gets the rig by non-const reference, so it can play further keys, as the rows
    // for 107 and 99 do.
    std::function<void (ControlRig&)> check = {};
};

// Keys and controllers render one sample each, so two in a row never fall on the same sample. A
// parameter change goes through the dispatcher at once and renders nothing; longer stretches of
// time need a wait step.
void perform (ControlRig& rig, const Step& s)
{
    switch (s.kind)
    {
        case Step::on: rig.noteOn (s.a, s.b); break;
        case Step::off: rig.noteOff (s.a, s.b); break;
        case Step::cc: rig.controller (s.a, s.b); break;
        case Step::param: rig.set (static_cast<ParamId> (s.a), s.value); break;
        case Step::wait: rig.render (s.a); break;
    }
}

// Walks both lists once and skips codes that are not wanted next. A code listed twice must have
// been posted twice: { keyboard, keyboard, view } needs two keyboard codes and a view code after
// them.
bool codesInOrder (const std::vector<int>& got, const std::vector<EditorUpdateCode>& wanted)
{
    size_t w = 0;
    for (size_t g = 0; g < got.size() && w < wanted.size(); ++g)
        if (got[g] == updateCodeNumber (wanted[w]))
            ++w;
    return w == wanted.size();
}

// Each scenario gets a new rig, which keeps the hand position, play mode and last note of one row
// out of the next.
void run (const Scenario& sc)
{
    SCOPED_TRACE (sc.name);
    ControlRig rig;
    for (const auto& s : sc.before)
        perform (rig, s);
    // Both logs are emptied between the two phases while the module keeps its state, so counts
    // made in `check` cover `steps` alone.
    rig.recorder.clear();
    rig.paramLog.clear();
    for (const auto& s : sc.steps)
        perform (rig, s);

    // Expectations rather than assertions, so a failing row prints its events and the remaining
    // checks and rows still run.
    EXPECT_TRUE (containsInOrder (rig.events(), sc.events)) << "events were:\n" << describe (rig.events());
    for (const auto& a : sc.absent)
        EXPECT_EQ (countMatching (rig.events(), a), 0) << "events were:\n" << describe (rig.events());
    EXPECT_TRUE (codesInOrder (rig.recorder.codes, sc.codes)) << "codes were " << ::testing::PrintToString (rig.recorder.codes);
    if (sc.check)
        sc.check (rig);
}

using P = ParamId;
// The editor codes the module posts, by what they tell the editor.
constexpr auto strings = EditorUpdateCode::stringPlayStatesChanged, articulation = EditorUpdateCode::articulationChanged,
               view = EditorUpdateCode::instrumentViewChanged, assignment = EditorUpdateCode::stringAssignmentChanged,
               keyboard = EditorUpdateCode::keyboardDisplayChanged;
// These stand as the first field of Ev in the tables, where the fields run type, articulation,
// note, string, fret, velocity, voiceFret, slideFrets.
constexpr int noteOn = KQEventType::noteOn, noteOff = KQEventType::noteOff, markOnly = KQEventType::noteOffMarkOnly,
              grouped = KQEventType::groupedRelease;
} // namespace

// To read the rows: the open strings are 40, 45, 50 and 55, and a fret is the note minus its open
// string, so 48 on string 1 is fret 3. Articulation numbers fall as the string rises: sustain is
// 59 on string 0 and 58 on string 1, hammer-on 26 and 25, pull-off 34 and 33. getPlayMode gives 62
// for sustain, 63 for harmonics, 64 for palm mute and 67 for the latch of key 29.
TEST (ControlKeySwitches, PlayModeKeysChooseTheArticulationOfTheNextNotes)
{
    // The latch rows wait 2000 samples after the chord because the window lasts 1984 at 44100 Hz;
    // a key played after that moves the shape. The last two rows mark the end of the fretboard:
    // forced onto string 0, key 63 would need fret 23 and is refused, while key 62 at fret 22
    // still plays.
    const Scenario scenarios[] = {
        { "24 returns to sustain after palm mute",
          { On (26) }, { On (24), On (45) },
          { { noteOn, 58, 45, 1, 0 } }, {}, { articulation, strings },
          [] (ControlRig& r) { EXPECT_EQ (r.module.getPlayMode(), 62); } },

        { "25 plays natural harmonics at their positions",
          {}, { On (25), On (52), On (59) },
          { { noteOn, 29, 52, 1, any, any, 7 }, { noteOn, 30, 59, 0, any, any, 3 } }, {}, { articulation, strings },
          [] (ControlRig& r) {
              // Key 25 leaves its mode on, and with both keys still down each harmonic is kept in
              // the list.
              EXPECT_EQ (r.module.getPlayMode(), 63);
              EXPECT_EQ (r.module.getHarmonicNotes().size(), 2);
          } },

        { "25 in the harmonic mode ignores keys outside its table",
          { On (25) }, { On (75), On (76) }, {}, { { noteOn } } },

        { "26 palm-mutes: the string's sample with note 0",
          {}, { On (26), On (47) },
          { { noteOn, 11, 0, 1, 2 } }, {}, { articulation },
          [] (ControlRig& r) { EXPECT_EQ (r.module.getHeldNotes()[0].key, 47); } },

        { "27 with nothing held enters slide-in and lifts the hand to fret 2; the mode ends with the notes",
          {}, { On (27), On (52), On (45), Off (52), Off (45) },
          { { noteOn, 45, 52, 2, 2 }, { noteOn, 47, 45, 0, 5 } }, {}, { view, articulation, articulation },
          [] (ControlRig& r) {
              // Slide-in lasts as long as its notes, so releasing 52 and 45 brings sustain back.
              // The hand stays at fret 2, which is also why 45 went to string 0, fret 5, and not
              // to the open string 1.
              EXPECT_EQ (r.module.getPlayMode(), 62);
              EXPECT_EQ (r.module.getRangeOffset(), 2);
          } },

        { "27 below fret 2 in slide-in mode plays sustain",
          { Param (P::mCapoLogicSwitch, 0) }, { On (27), On (46) },
          { { noteOn, 58, 46, 1, 1 } } },

        { "27 over a note from fret 3 slides it out of a white key",
          { On (48) }, { On (27, 90) },
          { { markOnly, 58, 48, any, any, any, any, -4 }, { noteOff, 58, 48 }, { noteOn, 54, 48, 1, 3, 90 } }, {},
          { strings, articulation },
          [] (ControlRig& r) {
              // With a note held, key 27 acts on that note and the mode reads sustain afterwards.
              // The slide-out stays filed under key 48, so releasing 48 ends it. A black key
              // borrows the sample of the white key below: 49 is sent as note 48 with pitchOffset
              // 1.
              EXPECT_EQ (r.module.getPlayMode(), 62);
              // Ends the check if the list has another size, before index 0 is read.
              ASSERT_EQ (r.module.getHeldNotes().size(), 1);
              EXPECT_EQ (r.module.getHeldNotes()[0].articulation, 54);
          } },

        { "27 slides a black key out from the white key below it",
          { On (49) }, { On (27, 90) },
          { { noteOff, 58, 49 }, { noteOn, 54, 48, 1, 3, 90 } }, {}, {},
          [] (ControlRig& r) { EXPECT_EQ (r.module.getHeldNotes()[0].pitchOffset, 1); } },

        { "27 with the hold pedal releases grouped and without the slide-off pass",
          { Param (P::holdPedalTog, 1), On (48) }, { On (27, 90) },
          { { grouped, 58, 48 }, { noteOn, 54, 48 } }, { { markOnly } } },

        { "releasing a slide-out as the only note sounds the string release noise",
          { On (48), On (27, 90) }, { Off (48, 40) },
          { { noteOff, 54, 48 }, { noteOn, 17, any, any, any, 90 } } },

        { "releasing a slide-out takes the lower release velocity when auto-off is off",
          { Param (P::autoOffVelocity, 0), On (48), On (27, 90) }, { Off (48, 40) },
          { { noteOn, 17, any, any, any, 40 } } },

        { "28 latches a chord and moves the whole shape as slides",
          { On (28, 100) }, { On (43), On (48), Wait (2000), On (50) },
          { { noteOn, 59, 43, 0, 3 }, { noteOn, 58, 48, 1, 3 },
            { noteOn, 39, 0 }, { markOnly, 59, 43 }, { noteOn, 59, 45, 0, 5, any, any, 2 },
            { noteOn, 39, 0 }, { markOnly, 58, 48 }, { noteOn, 58, 50, 1, 5, any, any, 2 } },
          {}, { view },
          [] (ControlRig& r) {
              // The move is measured from 48 here: 50 - 48 = 2 frets. So 43 at fret 3 goes to 45
              // at fret 5, 48 goes to 50, and the hand goes from 0 to 2.
              EXPECT_EQ (r.module.getRangeOffset(), 2) << "the hand follows the latched shape";
              EXPECT_FALSE (r.module.isLatchWindowOpen());
              // The count covers the chord as well as the move, which is why one of each noise is
              // expected and not none.
              EXPECT_EQ (countMatching (r.events(), { noteOn, 16 }), 1) << "a slide makes no fret noise";
              EXPECT_EQ (countMatching (r.events(), { noteOn, 15 }), 1);
          } },

        { "the latched slides release their scratches after the slide time, and the mode returns",
          { On (28, 100), On (43), On (48), Wait (2000), On (50) },
          { Wait (7000), Off (43), Off (48), Off (50) },
          { { grouped, 39 }, { grouped, 39 } }, {}, { articulation },
          [] (ControlRig& r) { EXPECT_EQ (r.module.getPlayMode(), 62); } },

        { "29 latches a chord, moves it by hammer-ons and falls back by pull-offs",
          { On (29, 100) }, { On (43), On (48), Wait (2000), On (50), Off (50) },
          { { grouped, 59, 43 }, { noteOn, 26, 45, 0, 5 }, { grouped, 58, 48 }, { noteOn, 25, 50, 1, 5 },
            { noteOn, 34, 43, 0, 3 }, { noteOn, 33, 48, 1, 3 } },
          {}, {},
          [] (ControlRig& r) {
              // Releasing 50 undoes only the move. Keys 43 and 48 are still down, so the latch
              // mode stays on and both notes are held at their first frets again.
              EXPECT_EQ (r.module.getPlayMode(), 67);
              EXPECT_EQ (r.module.getHeldNotes().size(), 2);
          } },

        { "29 ends with its last note and restores the mode it came from",
          { On (26), On (29, 100), On (43), Wait (2000), Off (43) }, {},
          {}, {}, {},
          [] (ControlRig& r) { EXPECT_EQ (r.module.getPlayMode(), 64); } },

        { "a latched shape does not leave the fretboard",
          { On (29, 100), On (43), Wait (2000) }, { On (100), On (63) },
          {}, { { noteOn } }, {},
          [] (ControlRig& r) { EXPECT_EQ (r.module.getForcedString(), -1); } },

        { "a forced string moves the latched shape by its latched note",
          { On (29, 100), On (43), Wait (2000) }, { On (100), On (62) },
          { { noteOn, 26, 62, 0, 22 } } },
    };

    for (const auto& s : scenarios)
        run (s);
}

// The window starts with the first chord note, not with key 29, and is measured in milliseconds.
// The two tempos check that musical time has no part in it.
TEST (ControlKeySwitches, LatchWindowClosesExactly45MillisecondsAfterTheFirstLatchedNote)
{
    for (const double bpm : { 120.0, 60.0 })
    {
        SCOPED_TRACE (bpm);
        ControlRig rig;
        rig.params.setHostTempo (bpm, 4, 4);
        rig.noteOn (29);
        rig.noteOn (43); // handled at the first sample of this render
        // 0.045 * 44100 = 1984.5, cut to 1984 by the cast.
        const int window = (int) (45.0 * 0.001 * 44100.0);
        // The noteOn call has rendered one sample already, so 1983 more bring the total to 1984
        // with the window still open. The sample after that closes it.
        rig.render (window - 1);
        EXPECT_TRUE (rig.module.isLatchWindowOpen());
        rig.render (1);
        EXPECT_FALSE (rig.module.isLatchWindowOpen());
    }
}

TEST (ControlKeySwitches, StringAndCapoKeysPlaceTheNextNote)
{
    // Keys 100, 101 and 103 force strings 0, 1 and 3. A forced string cannot go below its open
    // note: string 3 starts at 55, so 50 is dropped, yet the force is used up. Key 34 arms the
    // capo instead, and arming a string force cancels it.
    const Scenario scenarios[] = {
        { "100 forces the next note onto string 0 and the hand follows",
          {}, { On (100, 100), On (50), On (52) },
          { { noteOn, 59, 50, 0, 10 }, { noteOn, 58, 52, 1, 7 } }, {}, { keyboard, assignment, view },
          [] (ControlRig& r) {
              EXPECT_EQ (r.module.getForcedString(), -1) << "the force applies to one note";
              // On string 0 key 50 is fret 10, which pulls the hand to 6. That places the next
              // note too: 52 goes to string 1, fret 7, where a hand at 0 would have taken string
              // 2, fret 2.
              EXPECT_EQ (r.module.getRangeOffset(), 6);
          } },

        { "101 with a soft key forces the string but leaves the hand",
          {}, { On (101, 40), On (55) },
          { { noteOn, 58, 55, 1, 10 } }, {}, {},
          [] (ControlRig& r) { EXPECT_EQ (r.module.getRangeOffset(), 0); } },

        { "103 and a note below string 3 plays nothing and clears the force",
          {}, { On (103), On (50) },
          {}, { { noteOn } }, { assignment },
          [] (ControlRig& r) { EXPECT_EQ (r.module.getForcedString(), -1); } },

        { "the harmonic mode refuses string forces",
          { On (25) }, { On (102) },
          {}, {}, { assignment },
          [] (ControlRig& r) { EXPECT_EQ (r.module.getForcedString(), -1); } },

        { "34 then 45 moves the hand to fret 5 with a scratch; releasing 45 plays nothing",
          {}, { On (34), On (45, 70), Off (45) },
          { { noteOn, 39, 0, any, any, 70 } }, { { noteOff }, { noteOn, 38 }, { noteOn, 17 } }, { keyboard, keyboard, view },
          [] (ControlRig& r) {
              // The capo key counts from the lowest open string: 45 - 40 = 5. The key is spent on
              // moving the hand, so it starts no pitched note and its release has nothing to end.
              EXPECT_EQ (r.module.getRangeOffset(), 5);
              EXPECT_FALSE (r.module.isCapoForceArmed());
          } },

        { "with the capo logic off only key 40 takes the capo",
          { Param (P::mCapoLogicSwitch, 0) }, { On (34), On (45), On (40) },
          { { noteOn, 39, 0 } }, { { noteOn, 58 } }, {},
          [] (ControlRig& r) { EXPECT_EQ (r.module.getRangeOffset(), 0); } },

        { "a string force disarms the capo",
          {}, { On (34), On (100) },
          {}, {}, { keyboard, keyboard, assignment },
          [] (ControlRig& r) { EXPECT_FALSE (r.module.isCapoForceArmed()); } },

        { "107 switches the capo logic by velocity",
          {}, { On (107, 20) },
          {}, {}, {},
          [] (ControlRig& r) {
              // A soft press writes 0 and a loud one 1. The second press is made here so that the
              // value can be read between the two.
              EXPECT_EQ (r.value (P::mCapoLogicSwitch), 0.0f);
              r.noteOn (107, 100);
              EXPECT_EQ (r.value (P::mCapoLogicSwitch), 1.0f);
          } },

        { "the sustain pedal (controller 64) makes a note on the same string cut its predecessor grouped",
          { Param (P::autoLegato, 0) }, { CC (64, 127), On (45), On (47) },
          { { grouped, 58, 45 }, { noteOn, 58, 47, 1, 2 } }, { { noteOff, 58, 45 } } },

        { "99 switches Auto Legato: velocity 64 slides, 63 hammers",
          {}, { On (99, 64) },
          {}, {}, {},
          [] (ControlRig& r) {
              // The border lies between 63 and 64. Since the first press leaves 2, the 1 read next
              // must come from the second press.
              EXPECT_EQ (r.value (P::autoLegato), 2.0f);
              r.noteOn (99, 63);
              EXPECT_EQ (r.value (P::autoLegato), 1.0f);
          } },
    };

    for (const auto& s : scenarios)
        run (s);
}

// FX, palm-muted and dead notes are sent with note 0. The dead note still carries its place, so
// key 85 over 47 shows string 1, fret 2. Buzz is an event of its own beside the held note, 7 on
// string 1 and 6 on string 2, and has to be ended separately.
TEST (ControlKeySwitches, FxRepeatGeneratorAndBuzzKeys)
{
    // The generator keys work from the last note even after its release. From 45 on string 1, key
    // 86 gives 45 + 7 = 52 on string 2, fret 2; key 83 gives 45 - 5 = 40, the open string 0; key
    // 88 gives 45 + 12 = 57 on string 3, fret 2. At the edges they differ: 83 on string 0 goes up
    // instead (43 + 7 = 50), while 88 from string 2 finds no string and stays silent.
    const Scenario scenarios[] = {
        { "78 hits the rim with note 0", {}, { On (78, 90) }, { { noteOn, 18, 0, any, any, 90 } } },
        { "89 scratches, 90 breathes", {}, { On (89), On (90) }, { { noteOn, 39, 0 }, { noteOn, 4, 0 } } },
        { "91 stops everything before the string slap",
          { On (45) }, { On (91) },
          { { noteOff, 58, 45 }, { KQEventType::releaseAll }, { noteOn, 50, 0 } } },
        { "94 ends the sustained voices, then slides; its release ends the slide",
          {}, { On (94), Off (94) },
          { { KQEventType::releaseSustained }, { noteOn, 41, 0 }, { noteOff, 41, 0 } } },
        { "97 slides with articulation 42", {}, { On (97) }, { { noteOn, 42, 0 } } },

        { "87 repeats the held note at the key's velocity and its release ends it",
          { On (45) }, { On (87, 70), Off (87) },
          { { noteOn, 58, 45, 1, 0, 70 }, { noteOff, 58, 45 } } },
        { "85 turns the repeated note into a dead note",
          { On (47) }, { On (85, 60) },
          { { noteOn, 11, 0, 1, 2, 60 } } },
        { "87 with nothing held repeats the last note",
          { On (45), Off (45) }, { On (87) },
          { { noteOn, 58, 45 } } },
        { "85 keeps a harmonic a harmonic",
          { On (25), On (52) }, { On (85) },
          { { noteOn, 29, 52 } } },

        { "86 plays a fifth above the last note on the next string",
          { On (45), Off (45) }, { On (86, 80), Off (86) },
          { { noteOn, 57, 52, 2, 2, 80 }, { noteOff, 57, 52 } } },
        { "83 plays a fourth below on the next lower string",
          { On (45), Off (45) }, { On (83) },
          { { noteOn, 59, 40, 0, 0 } } },
        { "83 on the lowest string goes a fifth up instead",
          { On (43), Off (43) }, { On (83) },
          { { noteOn, 58, 50, 1, 5 } } },
        { "88 plays the octave two strings up",
          { On (45), Off (45) }, { On (88) },
          { { noteOn, 56, 57, 3, 2 } } },
        { "88 from the upper strings plays nothing",
          { On (52), Off (52) }, { On (88) },
          {}, { { noteOn } } },
        { "84 replays the last note in the current mode",
          { On (45), Off (45), On (26) }, { On (84) },
          { { noteOn, 11, 0, 1, 0 } } },
        { "the generators play nothing before any note", {}, { On (83), On (84), On (86), On (88) }, {}, { { noteOn } } },

        { "98 buzzes the held notes and its release ends the buzz",
          { On (45) }, { On (98), Off (98) },
          { { noteOn, 7, 45 }, { noteOff, 7, 45 } } },
        { "while 98 is held every loud note buzzes; its release carries the buzz off",
          { On (98) }, { On (52, 90), Off (52) },
          { { noteOn, 6, 52 }, { noteOn, 57, 52 }, { noteOff, 57, 52 }, { noteOff, 6, 52 } } },
    };

    for (const auto& s : scenarios)
        run (s);
}

TEST (ControlKeySwitches, FxKeysAreNotSustainable)
{
    ControlRig rig;
    rig.noteOn (80);
    // Exactly one event, which also makes index 0 valid for the checks below.
    ASSERT_EQ (rig.events().size(), 1u);
    EXPECT_FALSE (rig.events()[0].event.sustainable);
    EXPECT_FALSE (rig.events()[0].event.holdA);
}

TEST (ControlMidiLearn, LearnsAPitchBendThenPlaysIt)
{
    ControlRig rig;
    // The entry is cleared first, so a mapping found afterwards can only have been learned.
    rig.params.ccMap[(size_t) KQParameterList::kSourcePitchBend].store (-1);
    // A parameter index here arms learning; -1 means that nothing is waiting.
    rig.params.learnTarget.store (paramIndex (P::mPitchBend));

    // The highest 14-bit value: were it applied during learning, the parameter would read 1 and
    // not 0.
    rig.pitchBend (16383);
    EXPECT_EQ (rig.params.ccMap[(size_t) KQParameterList::kSourcePitchBend].load(), paramIndex (P::mPitchBend));
    EXPECT_EQ (rig.params.learnTarget.load(), -1);
    EXPECT_EQ (rig.value (P::mPitchBend), 0.0f) << "learning applies no value";

    // Once mapped, the bend range 0 to 16383 is spread over -1 to 1.
    rig.pitchBend (0);
    EXPECT_FLOAT_EQ (rig.value (P::mPitchBend), -1.0f);
    rig.pitchBend (16383);
    EXPECT_FLOAT_EQ (rig.value (P::mPitchBend), 1.0f);
}

// Each message goes to a new rig with an empty map and learning armed. A learnable one stores the
// armed index under its source and disarms; any other must leave map and target as they were, so
// learning goes on waiting.
TEST (ControlMidiLearn, SourcesAndTheControllersThatAreNeverLearned)
{
    struct Case
    {
        const char* name;
        UiMidiMessage message;
        int source; // -1: not learned
    };
    // The two refused keys lie on either side of the range 40 to 97. The last row sends 200, which
    // does not fit the 7 bits of a MIDI data byte.
    const Case cases[] = {
        { "note-on velocity", UiMidiMessage::fromBytes (0x90, 50, 90, 0), KQParameterList::kSourceNoteOnVelocity },
        { "note-off velocity", UiMidiMessage::fromBytes (0x80, 50, 90, 0), KQParameterList::kSourceNoteOffVelocity },
        { "channel pressure", UiMidiMessage::fromBytes (0xD0, 64, 0, 0), KQParameterList::kSourceChannelPressure },
        { "controller 7", UiMidiMessage::fromBytes (0xB0, 7, 64, 0), KQParameterList::sourceOfController (7) },
        { "a key switch below 40", UiMidiMessage::fromBytes (0x90, 26, 90, 0), -1 },
        { "a key above 97", UiMidiMessage::fromBytes (0x90, 99, 90, 0), -1 },
        { "data entry (6)", UiMidiMessage::fromBytes (0xB0, 6, 64, 0), -1 },
        { "NRPN (99)", UiMidiMessage::fromBytes (0xB0, 99, 64, 0), -1 },
        { "the cycle reset (119)", UiMidiMessage::fromBytes (0xB0, 119, 127, 0), -1 },
        { "a data byte with its top bit set", UiMidiMessage::fromBytes (0xB0, 200, 64, 0), -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlRig rig;
        for (auto& m : rig.params.ccMap)
            m.store (-1);
        // Just an index to recognise later in the map; the test does not depend on which parameter
        // it names.
        rig.params.learnTarget.store (5);
        rig.send (c.message);

        if (c.source < 0)
        {
            EXPECT_EQ (rig.params.learnTarget.load(), 5);
            for (auto& m : rig.params.ccMap)
                EXPECT_EQ (m.load(), -1);
        }
        else
        {
            EXPECT_EQ (rig.params.learnTarget.load(), -1);
            EXPECT_EQ (rig.params.ccMap[(size_t) c.source].load(), 5);
        }
    }
}

TEST (ControlMidiLearn, AMappedControllerSetsItsParameterAndController119IsNeverMapped)
{
    ControlRig rig;
    rig.controller (1, 127); // the default map sends the modulation wheel to the vibrato
    EXPECT_FLOAT_EQ (rig.value (ParamId::mVibrato), 1.0f);

    // Written straight into the map, because learning refuses controller 119 and could not create
    // this entry.
    rig.params.ccMap[(size_t) KQParameterList::sourceOfController (119)].store (4);
    const float before = rig.value (ParamId::mMasterVol);
    // Both the reset value 127 and a value that resets nothing are sent, since neither may fall
    // through to the map.
    rig.controller (119, 127);
    rig.controller (119, 3);
    EXPECT_EQ (rig.value (ParamId::mMasterVol), before);
}
