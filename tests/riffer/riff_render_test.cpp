// The riff rendered as MIDI: key switches placed before their notes, slides, repeats and spacing; the FX and
// legato lists, chord markers, tempo and metre; the generator's parts and the chase lists; the key mapping.
#include "riffer/RiffKeyMapping.h"
#include "riffer/RiffMidiRenderer.h"
#include "riffer/ZUNRiffer.h"
#include "tests/riffer/riffer_test_support.h"

#include <gtest/gtest.h>

namespace
{
// A riffer whose generator thread is held, so a test decides when a part is rebuilt by calling
// servePart, prepareChase or the renderer itself. Its helpers add finished notes straight to the
// content without taking the content lock. With the default tuning the open strings 0 to 3 sound
// 40, 45, 50 and 55, which gives the keys expected below: string 1, fret 2 is 45 + 2 = 47.
struct Rig
{
    Rig() { riffer.setGeneratorHeld (true); }

    // Fields are set before buildMidiMessages and the note is added last, so the content receives
    // it complete. A refused note fails the test here rather than as a puzzling difference in the
    // rendered list.
    std::shared_ptr<KQRiffToneNote> tone (int string, int fret, int begin, int end, int articulation = 0, int slide = 0,
                                          bool muted = false)
    {
        auto note = riffer.makeToneNote (begin, 80, string, fret);
        note->end = end;
        note->articulation = articulation;
        note->slideOutType = slide;
        note->muted = muted;
        note->buildMidiMessages();
        EXPECT_TRUE (riffer.getContent().addNote (note));
        return note;
    }

    void legato (int begin, int end)
    {
        auto note = riffer.newLegatoNote (0, 90, begin, end);
        note->buildMidiMessages();
        EXPECT_TRUE (riffer.getContent().addNote (note));
    }

    /** Note-ons of the rendered tone list as "tick:key", in tick order. */
    std::vector<std::string> noteOns()
    {
        KQSequenceEvents events;
        zev::riffrender::renderToneNotes (riffer.getContent(), events);
        // The sort is stable so that events on the same tick keep the order in which they were
        // rendered. Key switches are note-ons too and therefore appear in the result beside the
        // notes.
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.isNoteOn())
                out.push_back (std::to_string ((int) e.tick) + ":" + std::to_string (e.bytes[1]));
        return out;
    }

    ZUNRiffer riffer;
};

using Ons = std::vector<std::string>;
} // namespace

TEST (RiffRender, KeySwitchesGoBeforeTheirNotes)
{
    // Keys 24 to 27 choose the articulation and 100 to 103 the string. Each switch needs a tick of
    // its own before the note: in the first case 24 goes out at 0 and 101 at 1, which pushes the
    // note from 0 to 2. In the one-tick case the switches can't go before the note at 100, so they
    // take 101 and 102 and the second note sounds at 103.
    const struct
    {
        const char* name;
        std::function<void (Rig&)> build;
        Ons expected;
    } cases[] = {
        { "a note at 0 with a string switch moves to 2", [] (Rig& r) { r.tone (1, 2, 0, 480); }, { "0:24", "1:101", "2:47" } },
        { "a natural harmonic at 0 moves to 1", [] (Rig& r) { r.tone (1, 7, 0, 480, 2); }, { "0:25", "1:52" } },
        { "a repeated articulation is sent once",
          [] (Rig& r) { r.tone (0, 3, 0, 400); r.tone (0, 5, 480, 900); }, { "0:24", "1:100", "2:43", "479:100", "480:45" } },
        { "a legato note inside the first sends it again",
          [] (Rig& r) { r.tone (0, 3, 0, 400); r.tone (0, 5, 480, 900); r.legato (200, 300); },
          { "0:24", "1:100", "2:43", "478:24", "479:100", "480:45" } },
        { "a note one tick after another, needing two switches, starts three after it",
          [] (Rig& r) { r.tone (0, 3, 100, 400); r.tone (2, 0, 101, 400, 3); }, { "98:24", "99:100", "100:43", "101:26", "102:102", "103:50" } },
        { "a muted note renders nothing", [] (Rig& r) { r.tone (1, 2, 0, 480, 0, 0, true); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each case, since whether a switch is sent depends on the notes before it.
        Rig rig;
        c.build (rig);
        EXPECT_EQ (rig.noteOns(), c.expected);
    }
}

TEST (RiffRender, ASlideIntoTheNextNoteSendsItsSwitchAndNoArticulationAfter)
{
    // Each sliding note overlaps its target, as 0 to 500 does the note at 480. The first one needs
    // articulation, slide and string switches, so it moves from 0 to 3. Key 24 comes again at 997,
    // although the articulation is still 0, because the note before was reached by a slide.
    Rig rig;
    rig.tone (1, 2, 0, 500, 0, 1);     // slides (type 1, key 28) into the next note on string 1
    rig.tone (1, 4, 480, 900);
    rig.tone (1, 6, 1000, 1400, 0, 2); // a chain with another slide type
    rig.tone (1, 7, 1380, 1700, 0, 1);
    rig.tone (1, 9, 1690, 2000);
    // The second note is reached by sliding (no articulation); the chain's later slide-out, of another type,
    // goes 10 ticks before its target, inside the note that slides.
    EXPECT_EQ (rig.noteOns(), (Ons { "0:24", "1:28", "2:101", "3:47", "479:101", "480:49", "997:24", "998:29", "999:101",
                                     "1000:51", "1379:101", "1380:52", "1680:28", "1689:101", "1690:54" }));
}

TEST (RiffRender, NotesEndTwoTicksEarlyUnlessTheyAreShort)
{
    Rig rig;
    // Ending two ticks early would put this note's end at 100, on its own start, so it keeps 102.
    // The longer note ends at 300 - 2 = 298.
    rig.tone (1, 2, 100, 102);
    rig.tone (2, 2, 200, 300);
    KQSequenceEvents events;
    zev::riffrender::renderToneNotes (rig.riffer.getContent(), events);
    std::vector<std::pair<int, int>> offs;   // note, tick
    for (const auto& e : events)
        if (e.isNoteOff() && e.stringIndex >= 0)
            offs.push_back ({ e.bytes[1], (int) e.tick });
    EXPECT_EQ (offs, (std::vector<std::pair<int, int>> { { 47, 102 }, { 52, 298 } }));
}

TEST (RiffRender, FxLegatoAndChordMarkers)
{
    Rig rig;
    auto fx = rig.riffer.newFXNote (100, 5, 10, 50);
    // Muted, so it must add nothing: the lane gives two events, one on and one off, rather than
    // four.
    auto muted = rig.riffer.newFXNote (100, 1, 60, 70);
    muted->muted = true;
    rig.riffer.getContent().addNote (fx);
    rig.riffer.getContent().addNote (muted);
    rig.legato (100, 200);
    rig.riffer.getContent().addChordBlock (rig.riffer.makeChordBlock (3, 7, { 960, 1920 }));

    KQSequenceEvents events;
    zev::riffrender::renderNotePairs (rig.riffer.getContent().getLane (kRiffFxLane), events);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].bytes[1], 89);
    // The note-off carries the tick of its note-on, here the FX note's beginning.
    EXPECT_EQ (events[1].noteOnTick, 10.0);
    // Emptied so that the count of two below covers the legato lane alone.
    events.clear();
    zev::riffrender::renderNotePairs (rig.riffer.getContent().getLane (kRiffLegatoLane), events);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].bytes[1], 27);

    std::vector<juce::MidiMessage> markers;
    zev::riffrender::buildChordMarkers (rig.riffer.getContent(), markers);
    ASSERT_EQ (markers.size(), 1u);
    // Meta event 6 is the MIDI marker. It stands at the start of the block's range and carries the
    // chord's name as text.
    EXPECT_EQ (markers[0].getMetaEventType(), 6);
    EXPECT_EQ (markers[0].getTimeStamp(), 960.0);
    EXPECT_EQ (markers[0].getTextFromTextMetaEvent(), rig.riffer.getContent().getChordBlocks()[0]->chord.getName());
}

//==============================================================================
TEST (RiffGenerator, AFullRebuildFillsTheSequenceAndTheFileExport)
{
    Rig rig;
    rig.riffer.setTimeSignature (6, 8);
    rig.riffer.getPlayer().clock.updateTempo (90.0f);
    rig.tone (1, 2, 0, 480);
    rig.riffer.getContent().getControllerLane (2)->insertPoint (rig.riffer.makeControlPoint (2, 240, 64.0f, 0));
    rig.riffer.servePart (RiffPart::everything);

    auto& player = rig.riffer.getPlayer();
    // servePart only prepares the new lists; the player takes them over in applyPendingChanges, so
    // its getters are read after this call.
    player.applyPendingChanges();
    // Articulation switch, string switch and note, each an on and an off: 3 * 2 = 6.
    EXPECT_EQ (player.getNoteList (KQMidiMessageSequence::toneList).size(), 6u);
    ASSERT_GE (player.getNumTracks(), 1);

    // A 6/8 riff at 90 quarter notes a minute plays at 90 in other programs too.
    const auto tempo = player.getTempoEvent();
    // Bytes 3 to 5 hold the microseconds per quarter note, high byte first: 60,000,000 / 90 =
    // 666,666 = 0x0A2C2A.
    EXPECT_EQ (std::vector<int> (tempo.getRawData() + 3, tempo.getRawData() + 6), (std::vector<int> { 0x0A, 0x2C, 0x2A }));
    const auto metre = player.getTimeSignatureEvent();
    // The denominator is stored as a power of two: 2^3 = 8, while byte 3 holds the 6 as it is.
    EXPECT_EQ (metre.getRawData()[3], 6);
    EXPECT_EQ (metre.getRawData()[4], 3);
}

TEST (RiffGenerator, PartsAreTakenInOrderAndAWholeRebuildSwallowsTheRest)
{
    Rig rig;
    auto& r = rig.riffer;
    // While a whole rebuild is pending, marks for single parts are absorbed and don't read as
    // dirty. Once it has been taken, the same marks stand by themselves, as the checks after the
    // take show. The held generator leaves them alone in the meantime.
    r.markDirty (RiffPart::everything);
    r.markDirty (RiffPart::toneNotes);
    r.markLaneDirty (4);
    EXPECT_FALSE (r.isDirtyPart (RiffPart::toneNotes));
    EXPECT_TRUE (r.takeDirtyPart (RiffPart::everything));
    r.markDirty (RiffPart::toneNotes);
    r.markDirty (RiffPart::fxNotes);
    EXPECT_TRUE (r.isDirtyPart (RiffPart::toneNotes)) << "tone notes";
    EXPECT_TRUE (r.isDirtyPart (RiffPart::fxNotes)) << "FX notes";
    EXPECT_TRUE (r.requestTempoMetreRebuild());
    EXPECT_TRUE (r.isDirtyPart (RiffPart::tempoAndMetre));

    // Released, the thread serves everything soon.
    r.setGeneratorHeld (false);
    // Polls for up to 400 * 5 ms = 2 seconds and goes on as soon as the three parts are clear, so
    // a quick thread costs no waiting.
    for (int i = 0; i < 400 && (r.isDirtyPart (RiffPart::toneNotes) || r.isDirtyPart (RiffPart::fxNotes) || r.isDirtyPart (RiffPart::tempoAndMetre)); ++i)
        juce::Thread::sleep (5);
    EXPECT_FALSE (r.isDirtyPart (RiffPart::toneNotes) || r.isDirtyPart (RiffPart::fxNotes) || r.isDirtyPart (RiffPart::tempoAndMetre));
}

TEST (RiffGenerator, TheChaseHoldsTheNextNotesSwitchesAndTheControllersInForce)
{
    Rig rig;
    auto& r = rig.riffer;
    auto& player = r.getPlayer();
    rig.tone (1, 2, 1000, 1400, 3);                    // palm mute on string 1
    rig.tone (2, 2, 600, 800, 0, 0, true);             // muted: passed over
    r.getContent().getControllerLane (8)->insertPoint (r.makeControlPoint (8, 100, 90.0f, 0));
    r.getContent().getControllerLane (8)->insertPoint (r.makeControlPoint (8, 2000, 10.0f, 0));

    // Returns a copy of the chase, because its return type is plain auto. The references below
    // bind to those copies, so a later call can't change a result already taken.
    const auto chaseAt = [&] (int tick)
    {
        r.prepareChase (tick);
        player.applyPendingChanges();
        return player.getChase();
    };

    // At tick 0 no chase is kept: tick -1 marks it as absent and both lists are empty.
    const auto& zero = chaseAt (0);
    EXPECT_EQ (zero.tick, -1);
    EXPECT_TRUE (zero.keySwitches.empty());
    EXPECT_TRUE (zero.controllers.empty());

    const auto& c = chaseAt (500);
    EXPECT_EQ (c.tick, 500);
    // Two switches as on and off pairs, so the articulation's note-on is at index 0 and the
    // string's at index 2. They belong to the note at 1000, since the one at 600 is muted.
    ASSERT_EQ (c.keySwitches.size(), 4u);
    EXPECT_EQ (c.keySwitches[0].bytes[1], 26);
    EXPECT_EQ (c.keySwitches[2].bytes[1], 101);
    // At 500 the point at 100 is in force and the one at 2000 is not yet reached, so a single
    // message remains: controller 7 with the value 90.
    ASSERT_EQ (c.controllers.size(), 1u);
    EXPECT_EQ (c.controllers[0].bytes[0], 0xB0);
    EXPECT_EQ (c.controllers[0].bytes[1], 7);
    EXPECT_EQ (c.controllers[0].bytes[2], 90);

    // An FX note that comes first leaves only the controller values.
    r.getContent().addNote (r.newFXNote (100, 0, 700, 800));
    const auto& fxFirst = chaseAt (500);
    EXPECT_TRUE (fxFirst.keySwitches.empty());
    EXPECT_EQ (fxFirst.controllers.size(), 1u);
}

TEST (RiffGenerator, TheLoopsStartHasItsChaseBeforeTheLoopComesRound)
{
    Rig rig;
    auto& r = rig.riffer;
    auto& player = r.getPlayer();
    rig.tone (1, 2, 1000, 1400, 3);   // palm mute on string 1
    r.getContent().loopEnabled = true;
    r.setLoopRange (960, 1920);
    // A full rebuild prepares the loop chase too. It is made for the loop's start, 960, and so
    // finds the note at 1000.
    r.servePart (RiffPart::everything);
    player.applyPendingChanges();
    EXPECT_EQ (player.getLoopChase().tick, 960);
    ASSERT_EQ (player.getLoopChase().keySwitches.size(), 4u);
    EXPECT_EQ (player.getLoopChase().keySwitches[0].bytes[1], 26);

    // Switched off, the loop leaves none.
    r.getContent().loopEnabled = false;
    // The flag alone changes nothing in the player: the loop is applied first, then its chase is
    // prepared again and handed over.
    r.applyRiffLoop();
    r.prepareLoopChase();
    player.applyPendingChanges();
    EXPECT_EQ (player.getLoopChase().tick, -1);
}

TEST (RiffGenerator, ARebuildWhilePlayingLeavesTheChaseToTheStop)
{
    Rig rig;
    auto& r = rig.riffer;
    auto& player = r.getPlayer();
    zev::test::RecordingRiffOutput out;
    player.setOutput (&out);
    rig.tone (1, 2, 1000, 1400);
    r.servePart (RiffPart::everything);
    // Playback starts at 300, and the final check expects that tick rather than the one reached
    // when the player stops.
    r.seekTo (300);
    player.requestPlay();
    zev::test::runPlayer (player, out, 1024);
    ASSERT_TRUE (player.isPlaying());
    EXPECT_EQ (player.takeChaseRequest(), -1);

    rig.tone (2, 2, 2000, 2400);
    // Rebuilds the tone list in the middle of playback; the stop that follows is what must ask for
    // a new chase.
    r.servePart (RiffPart::toneNotes);
    player.requestStop();
    zev::test::runPlayer (player, out, 1024);
    EXPECT_EQ (player.takeChaseRequest(), 300) << "the stop renews the chase where playback started";
    // The output is destroyed before the rig, so the player has to drop it here.
    player.setOutput (nullptr);
}

//==============================================================================
TEST (RiffKeyMapping, Table)
{
    using namespace zev::riffkeys;
    // Articulations 0 and 1 share key 24. Values outside 0 to 4 have no key and give -1.
    const struct { int articulation, key; } keys[] = { { 0, 24 }, { 1, 24 }, { 2, 25 }, { 3, 26 }, { 4, 27 }, { 5, -1 }, { -1, -1 } };
    for (const auto& k : keys)
        EXPECT_EQ (articulationToKeySwitch (k.articulation), k.key) << k.articulation;

    // On key 24 the velocity decides: 126 reads as articulation 1 and 125 as 0. A key that is no
    // articulation switch, such as 60, gives 0.
    const struct { int key, velocity, articulation; } back[] = { { 24, 126, 1 }, { 24, 125, 0 }, { 25, 1, 2 }, { 26, 1, 3 }, { 27, 1, 4 }, { 60, 1, 0 } };
    for (const auto& b : back)
        EXPECT_EQ (keySwitchToArticulation (b.key, b.velocity), b.articulation) << b.key << " " << b.velocity;

    // The velocity has to agree with the articulation: 0 at 127 is lowered to 80, and 1 at 100 is
    // raised to 127. In the other direction, a velocity of 126 turns 0 into 1 and 100 turns 1 into
    // 0, while 3 keeps its articulation and velocity.
    EXPECT_EQ (velocityForArticulation (0, 127), 80);
    EXPECT_EQ (velocityForArticulation (1, 100), 127);
    EXPECT_EQ (velocityForArticulation (1, 127), 127);
    EXPECT_EQ (velocityForArticulation (3, 127), 127);
    EXPECT_EQ (articulationForVelocity (0, 126), 1);
    EXPECT_EQ (articulationForVelocity (1, 100), 0);
    EXPECT_EQ (articulationForVelocity (3, 127), 3);
    EXPECT_EQ (slideOutTypeToKey (2), 29);
    // 0 means there is no key for this slide type, unlike the -1 used for articulations.
    EXPECT_EQ (slideOutTypeToKey (3), 0);
    EXPECT_EQ (keyToSlideOutType (28), 1);
    EXPECT_EQ (legatoTypeToKey (1), 98);
    EXPECT_EQ (legatoTypeToKey (7), 27);
    // The FX keys are not one run: type 4 is key 82, but type 5 jumps to 89.
    EXPECT_EQ (fxArticulationToKey (4), 82);
    EXPECT_EQ (fxArticulationToKey (5), 89);
    EXPECT_EQ (fxArticulationToKey (13), 97);
    EXPECT_TRUE (isUpperFxKey (80));
    EXPECT_FALSE (isUpperFxKey (79));
    EXPECT_TRUE (isUpperFxKey (97));
    EXPECT_FALSE (isUpperFxKey (88));
    // One key for each string, 100 for string 0 up to 103 for string 3.
    EXPECT_EQ (getStringKeyRange(), (std::pair<int, int> { 100, 103 }));
}
