// Replacing and reshaping the whole riff: the measure count stays within 1..256 and takes the play position,
// the loop and the string chains with it; a riff document loads without undo into a fresh history; a MIDI
// file's riff is one undoable step whose undo and redo bring back each riff, linked and in its own metre; and
// a snapshot in the history never unlinks the live riff's points or chains when it goes.
#include "platform/XmlFiles.h"
#include "riffer/RiffDocument.h"
#include "riffer/RiffInvariants.h"
#include "riffer/RiffMidiImport.h"
#include "riffer/ZUNRiffer.h"
#include "tests/riffer/riffer_test_support.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
// Joins the broken rules into one string, so a failure prints them in full. Being a macro, it also
// reports the line of the test that used it.
#define EXPECT_CONSISTENT(content) EXPECT_EQ (checkRiffInvariants (content).joinIntoString ("\n"), "")

// makeToneNote takes no end, so the end is written afterwards and the MIDI messages are built
// after that, to match the final length. The note goes straight into the content and not through
// the edit controller, so it is set-up and not a step the tests undo.
std::shared_ptr<KQRiffToneNote> addTone (ZUNRiffer& riffer, int string, int fret, int begin, int end)
{
    auto note = riffer.makeToneNote (begin, 80, string, fret);
    note->end = end;
    note->buildMidiMessages();
    EXPECT_TRUE (riffer.getContent().addNote (note));
    return note;
}

// Like addTone it bypasses the edit controller. The point is made as a curve point, which the
// rendering check further down relies on for values between points.
ControlPointPtr addPoint (ZUNRiffer& riffer, int lane, int tick, float value)
{
    auto p = riffer.makeControlPoint (lane, tick, value, ControlPoint::curve);
    riffer.getContent().getControllerLane (lane)->insertPoint (p);
    return p;
}

struct HeldRiffer
{
    // The generator is held before any test code runs; the tests call servePart or resync
    // themselves at the moment they need the player brought up to date.
    HeldRiffer() { riffer.setGeneratorHeld (true); }
    ZUNRiffer riffer;
    // Bound to the riffer above, so riffer has to stay declared before it: members are initialised
    // in the order of declaration.
    RiffContent& content = riffer.getContent();
};

// Takes the message by value, so a temporary from a juce factory can be stamped and handed back in
// one expression.
juce::MidiMessage at (juce::MidiMessage m, double tick)
{
    m.setTimeStamp (tick);
    return m;
}

/** A 3/4 file at 100 bpm: a short line on the A string and a mod-wheel curve. */
juce::MemoryBlock waltzFile()
{
    // 600000 microseconds a quarter note is 100 bpm, the tempo the install test reads back from
    // the clock.
    std::vector<juce::MidiMessage> events { at (juce::MidiMessage::tempoMetaEvent (600000), 0),
                                            at (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0) };
    // Six notes a quarter apart, keys 45 to 50, the last ending at 2400 + 400 = 2800. That fills
    // two bars of 3/4, which are 1440 ticks long.
    for (int i = 0; i < 6; ++i)
    {
        events.push_back (at (juce::MidiMessage::noteOn (1, 45 + i, (juce::uint8) 90), i * 480.0));
        events.push_back (at (juce::MidiMessage::noteOff (1, 45 + i, (juce::uint8) 64), i * 480.0 + 400));
    }
    for (int i = 0; i < 5; ++i)
        events.push_back (at (juce::MidiMessage::controllerEvent (1, 1, 20 * i), i * 300.0 + 10));
    // The events were gathered by kind, not by time. A stable sort keeps the tempo and the metre
    // ahead of the first note, as all three sit at tick 0 and were added in that order.
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.getTimeStamp() < b.getTimeStamp(); });
    return zev::smf::writeSingleTrackFile (events);
}

// Builds the riff without putting it in place; that is the job of installMidiFileRiff. A failed
// import is reported as an expectation and the function still returns what it has.
MidiFileRiff makeWaltz (KQRiffer& riffer)
{
    const auto bytes = waltzFile();
    MidiFileRiff made;
    juce::String error;
    EXPECT_TRUE (makeRiffFromMidiFile (riffer, bytes.getData(), bytes.getSize(), {}, false, made, error)) << error;
    return made;
}

// Returns addresses, so two results are equal only when the same point objects stand in the same
// order. The list does not keep the points alive and is good for comparing, not for reading
// through later.
std::vector<const ControlPoint*> pointsOf (const RiffContent& content, int lane)
{
    std::vector<const ControlPoint*> out;
    for (const auto& p : content.getControllerLane (lane)->getPoints())
        out.push_back (p.get());
    return out;
}
} // namespace

//==============================================================================
TEST (RiffLoading, TheMeasureCountStaysInRangeAndOnlyAnUnsavedCountMarksTheRiffModified)
{
    // Counts above 256 and below 1 are pulled to the nearest limit. The riff is clean only in the
    // row that returns to the saved 16, although the count had been 4 just before.
    const struct { int asked, measures; bool clean; } cases[] = {
        { 300, 256, false }, { 0, 1, false }, { -7, 1, false }, { 8, 8, false }, { 16, 16, true },
    };
    for (const auto& c : cases)
    {
        HeldRiffer r;
        r.content.measures = 4;   // saved: 16
        int modified = 0;
        r.content.onModified = [&modified] { ++modified; };
        // Takes away whatever the set-up left marked, so the check at the end of the loop sees the
        // mark made by the resize itself.
        r.riffer.takeDirtyPart (RiffPart::everything);
        r.riffer.resizeMeasures (c.asked);
        EXPECT_EQ (r.content.measures, c.measures) << c.asked;
        // A 4/4 measure is 1920 ticks, so 8 measures give 15360; the clamped 300 gives 256 * 1920
        // = 491520.
        EXPECT_EQ (r.riffer.getPlayer().getLengthInTicks(), c.measures * 1920) << c.asked;
        EXPECT_EQ (r.content.isClean(), c.clean) << c.asked;
        // The callback runs once when the count differs from the saved one and not at all when the
        // resize brings the riff back to it.
        EXPECT_EQ (modified, c.clean ? 0 : 1) << c.asked;
        EXPECT_TRUE (r.riffer.isDirtyPart (RiffPart::everything)) << "the whole sequence is rebuilt";
    }
}

TEST (RiffLoading, AShorterRiffCutsItsLoopAndALongerOneLinksTheStringsItReaches)
{
    // Two measures end at tick 3840. The loop 1920-7680 is cut to 1920-3840, while one that begins
    // at 5760 has nothing left and becomes 0-0.
    const struct { int start, end, measures, wantStart, wantEnd; } loops[] = {
        { 1920, 7680, 2, 1920, 3840 },   // cut at the new end
        { 5760, 7680, 2, 0, 0 },         // begins past it: cleared
        { 0, 1920, 2, 0, 1920 },         // inside: kept
        { 1920, 7680, 8, 1920, 7680 },   // longer: kept
    };
    for (const auto& l : loops)
    {
        HeldRiffer r;
        r.content.measures = 4;
        r.content.loopEnabled = true;
        r.content.loopStart = l.start;
        r.content.loopEnd = l.end;
        // The loop fields were written directly, so they have to be handed to the player before
        // the resize; the test then compares the content's loop and the player's.
        r.riffer.applyRiffLoop();
        r.riffer.resizeMeasures (l.measures);
        EXPECT_EQ (r.content.loopStart, l.wantStart) << l.start << " " << l.end;
        EXPECT_EQ (r.content.loopEnd, l.wantEnd) << l.start << " " << l.end;
        EXPECT_EQ (r.riffer.getPlayer().getLoopStart(), l.wantStart);
        EXPECT_EQ (r.riffer.getPlayer().getLoopEnd(), l.wantEnd);
        // Holds for the cleared loop too: the range becomes 0-0 but the switch stays on.
        EXPECT_TRUE (r.riffer.getPlayer().isLoopEnabled());
    }

    // Notes beyond a short riff's end were never linked; growing over them links them.
    HeldRiffer r;
    // Four measures end at 7680, so both notes below begin past the end. They share string 1 and
    // overlap between 8200 and 8300; eight measures, 15360 ticks, take them in.
    r.content.measures = 4;
    auto a = addTone (r.riffer, 1, 2, 8000, 8300);
    auto b = addTone (r.riffer, 1, 4, 8200, 8600);
    r.riffer.resizeMeasures (8);
    EXPECT_EQ (a->nextLinked, b.get());
    EXPECT_EQ (b->prevLinked, a.get());
    EXPECT_CONSISTENT (r.content);
}

TEST (RiffLoading, CuttingTheRiffUnderThePlayPositionMovesItToTheLastTickAndKeepsAnEarlierStart)
{
    HeldRiffer r;
    RecordingRiffOutput out;
    r.riffer.setOutput (&out);
    auto& player = r.riffer.getPlayer();
    player.clock.rate = 48000;
    // 6000 quarters a minute at 480 ticks each is 48000 ticks a second, equal to the sample rate.
    // Sample counts given to runPlayer can therefore be read as ticks.
    player.clock.updateTempo (6000.0f);   // one tick a sample
    r.riffer.resizeMeasures (4);
    addTone (r.riffer, 0, 3, 0, 480);
    // The generator is held, so the note has to be served by hand before the player can play it.
    r.riffer.servePart (RiffPart::everything);

    // Stopped at tick 7000: the position and the start both move to the new last tick.
    r.riffer.seekTo (7000);
    // The block has to run before the position is read, which is why a runPlayer follows the seek
    // and the cut alike.
    runPlayer (player, out, 512);
    ASSERT_EQ (player.getCurrentTick(), 7000);
    r.riffer.resizeMeasures (3);
    runPlayer (player, out, 512);
    // Three measures are 5760 ticks, so 7000 lies outside and the position becomes 5759.
    EXPECT_EQ (player.getCurrentTick(), 3 * 1920 - 1);
    r.riffer.resizeMeasures (8);
    EXPECT_EQ (player.getCurrentTick(), 3 * 1920 - 1) << "growing leaves the position alone";

    // Playing from the start into measure 4: the riff ends at once and a stop goes back to the start.
    r.riffer.seekTo (0);
    runPlayer (player, out, 512);
    r.riffer.requestPlay();
    // 6400 samples take the position to about tick 6400, in the fourth measure and well past the
    // 3840 where the riff is about to end.
    runPlayer (player, out, 6400);
    ASSERT_TRUE (player.isPlaying());
    ASSERT_GT (player.getCurrentTick(), 2 * 1920);
    r.riffer.resizeMeasures (2);
    runPlayer (player, out, 1024);
    EXPECT_FALSE (player.isPlaying()) << "the new last tick plays, then the riff ends";
    EXPECT_EQ (player.getCurrentTick(), 0) << "back to where playback started, not to the cut";
    // The riff ended by a cut and not by reaching its old end, so this guards against a note left
    // without its note-off.
    EXPECT_TRUE (out.sounding.empty());
    // out is declared after r and destroyed before it, so the riffer has to let go of the pointer
    // here.
    r.riffer.setOutput (nullptr);
}

//==============================================================================
TEST (RiffLoading, ADocumentLoadsWithoutUndoIntoAFreshHistoryAndRewindsThePlayer)
{
    HeldRiffer r;
    auto& edit = r.riffer.getEditController();
    // Gives the history a step and, below, the player a position, so that the load has something
    // to clear.
    edit.beginTransaction ("Add Note", true);
    edit.addNewNote (10, 0);
    ASSERT_TRUE (edit.canUndo());
    r.riffer.seekTo (1000);
    r.riffer.resync();
    ASSERT_EQ (r.riffer.getPlayer().getCurrentTick(), 1000);
    int wholeRiff = 0;
    // Counts the calls with the range 0 to 0, which stands for the whole riff. The comparison is
    // evaluated first, so such a call adds 1 and any other adds 0.
    edit.setOnRangeChanged ([&wholeRiff] (int a, int b) { wholeRiff += a == 0 && b == 0; });

    // Asks for 300 measures in 3/4, so the load has to apply both the limit of 256 and the metre:
    // 256 * 1440 ticks.
    const auto doc = zev::platform::parseXmlText (R"(<Riff Ver="2.1" Measures="300" Time-Signature="3/4" Quantize="1/8"
        loopMode="true" loopStart="480" loopEnd="960"><String ID="3"><Note Velocity="80" Begin="0" End="480" Fret="2"/></String></Riff>)");
    ASSERT_TRUE (doc) << doc.error;
    loadRiffDocument (r.riffer, doc.document.get(), ".briff");
    EXPECT_FALSE (edit.canUndo()) << "a loaded riff is not undone into the one before";
    EXPECT_EQ (edit.getNumTransactions(), 0);
    EXPECT_EQ (r.content.measures, 256);
    // The count was limited on the way in, yet the riff counts as unmodified after the load.
    EXPECT_TRUE (r.content.isClean());
    EXPECT_EQ (r.riffer.getPlayer().getLengthInTicks(), 256 * 1440);
    EXPECT_TRUE (r.riffer.getPlayer().isLoopEnabled());
    EXPECT_EQ (r.riffer.getPlayer().getLoopStart(), 480);
    EXPECT_EQ (r.riffer.getPlayer().getLoopEnd(), 960);
    EXPECT_EQ (wholeRiff, 1);
    EXPECT_TRUE (r.riffer.isDirtyPart (RiffPart::everything));
    // The rewind is read after a resync, like the seek to 1000 above.
    r.riffer.resync();
    EXPECT_EQ (r.riffer.getPlayer().getCurrentTick(), 0);

    // Three header values are changed before loading nothing: tempo and author survive it, while
    // the name goes back to "Untitled".
    r.content.tempo = 97.0f;
    r.content.author = "Someone";
    r.content.name = "Mine";
    loadRiffDocument (r.riffer, nullptr, ".dorev");
    EXPECT_TRUE (r.content.isLaneEmpty (43));
    // The header stays: a state without a riff empties the riff, it does not make a new one.
    EXPECT_EQ (r.content.name, "Untitled");
    EXPECT_EQ (r.content.measures, 256);
    EXPECT_EQ (r.riffer.getTicksPerMeasure(), 1440);
    EXPECT_EQ (r.content.tempo, 97.0f);
    EXPECT_EQ (r.content.author, "Someone");
    EXPECT_EQ (r.riffer.getPlayer().getLengthInTicks(), 256 * 1440);
    EXPECT_TRUE (r.content.isClean());
    EXPECT_EQ (r.content.extension, ".dorev");
    // The loop of the document loaded before does not carry over: both the switch and the range
    // are reset.
    EXPECT_FALSE (r.riffer.getPlayer().isLoopEnabled());
    EXPECT_EQ (r.riffer.getPlayer().getLoopEnd(), 0);
    EXPECT_FALSE (edit.canUndo());
    EXPECT_CONSISTENT (r.content);
}

TEST (RiffLoading, AMidiFilesRiffIsOneUndoableStepInItsOwnMetre)
{
    HeldRiffer r;
    auto& edit = r.riffer.getEditController();
    auto before = addTone (r.riffer, 2, 3, 0, 960);
    auto beforePoint = addPoint (r.riffer, 8, 100, 40.0f);
    addPoint (r.riffer, 8, 900, 90.0f);
    r.content.name = "Mine";
    r.riffer.getPlayer().clock.updateTempo (120.0f);
    // Moves the player off the beginning, so the later check for tick 0 proves a rewind.
    r.riffer.seekTo (1500);
    r.riffer.resync();

    {
        auto made = makeWaltz (r.riffer);
        // The transaction is opened before the install, so that the whole replacement is recorded
        // in it and can be undone as one step.
        edit.beginTransaction ("Load New Riff From Midi", true);
        installMidiFileRiff (r.riffer, made, "Waltz", false);
    }   // the made riff is gone: the riff in place and the history's copy must not miss it

    // Run after the install and again after the redo, so both have to give the same riff; the
    // trace tells which of the two failed.
    const auto checkWaltz = [&r] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_EQ (r.content.name, "Waltz");
        EXPECT_EQ (r.riffer.getNumerator(), 3);
        EXPECT_EQ (r.riffer.getTicksPerMeasure(), 1440);
        EXPECT_FLOAT_EQ (r.riffer.getPlayer().clock.tempo.load(), 100.0f);
        EXPECT_EQ (r.riffer.getPlayer().getLengthInTicks(), r.content.getLengthInTicks());
        EXPECT_EQ (r.content.collectNotesFromLanes (true, true, false).size(), 6u);
        // The file holds five controller 1 events, which the import puts in lane 2.
        EXPECT_GE (r.content.getControllerLane (2)->getPoints().size(), 5u);
        EXPECT_FALSE (r.content.isClean());
        EXPECT_CONSISTENT (r.content);
    };
    checkWaltz ("installed");
    EXPECT_EQ (edit.getTransactionName (0), "Load New Riff From Midi");
    EXPECT_EQ (r.riffer.getPlayer().getLoopEnd(), 0);
    r.riffer.resync();
    EXPECT_EQ (r.riffer.getPlayer().getCurrentTick(), 0) << "playback starts again from the riff's beginning";
    // Taken before the undo, to tell at the end whether redo returns the same point objects or
    // merely equal ones.
    const auto waltzPoints = pointsOf (r.content, 2);

    ASSERT_TRUE (edit.undo());
    EXPECT_EQ (r.content.name, "Mine");
    ASSERT_EQ (r.content.getLane (44).getNotes().size(), 1u);
    EXPECT_EQ (r.content.getLane (44).getNotes().front(), before) << "the same note objects come back";
    EXPECT_EQ (r.content.getControllerLane (8)->getPoints().front(), beforePoint);
    EXPECT_EQ (r.riffer.getNumerator(), 4);
    EXPECT_FLOAT_EQ (r.riffer.getPlayer().clock.tempo.load(), 120.0f);
    // A new riff has 16 measures, and the undo brings back 4/4 with them: 16 * 1920 ticks.
    EXPECT_EQ (r.riffer.getPlayer().getLengthInTicks(), 16 * 1920);
    EXPECT_CONSISTENT (r.content);

    ASSERT_TRUE (edit.redo());
    checkWaltz ("redone");
    EXPECT_EQ (pointsOf (r.content, 2), waltzPoints);
}

TEST (RiffLoading, AHistoryDroppingItsSnapshotsLeavesTheLiveRiffLinked)
{
    HeldRiffer r;
    auto& edit = r.riffer.getEditController();
    auto a = addTone (r.riffer, 1, 2, 0, 500);
    auto b = addTone (r.riffer, 1, 5, 480, 900);
    // addTone sets only the notes in place here, so the chain is linked explicitly over the first
    // measure, where both notes begin (0 and 480). They overlap by 20 ticks.
    r.content.relinkStringNotes ({ 0, 1920 });
    for (int i = 0; i < 4; ++i)
        addPoint (r.riffer, 2, i * 400, 20.0f * (float) i);
    ASSERT_EQ (a->nextLinked, b.get());
    const auto points = pointsOf (r.content, 2);

    // Clear, undo: the live riff holds the clear's snapshot objects again. A new edit puts the undone clear
    // aside, the next one after an undo frees it with its snapshot.
    edit.beginTransaction ("Clear Riff", true);
    edit.clearRiff();
    ASSERT_TRUE (edit.undo());
    for (int i = 0; i < 2; ++i)
    {
        edit.beginTransaction ("Add Note", true);
        edit.addNewNote (20, 3000);
        EXPECT_FALSE (edit.canRedo());
        ASSERT_TRUE (edit.undo());
    }
    // Drops whatever the two rounds still left in the history, so the checks below see the live
    // riff with no snapshot beside it.
    edit.clearHistory();

    // The link is a plain pointer between notes. A snapshot that cleared the links of its notes
    // when destroyed would clear it in the live riff too, as both hold the same objects.
    EXPECT_EQ (a->nextLinked, b.get()) << "the slide into the next note survives";
    EXPECT_EQ (pointsOf (r.content, 2), points);
    EXPECT_CONSISTENT (r.content);
    std::vector<juce::MidiMessage> rendered;
    r.content.getControllerLane (2)->renderLane (rendered);
    // Four points were added, so more than four messages means that values between them were
    // rendered, which needs the points still linked to each other.
    EXPECT_GT (rendered.size(), 4u) << "the curves between the points still render";
}

TEST (RiffLoading, SeededEditsLoadsAndUndoesKeepEveryRiffLinked)
{
    HeldRiffer r;
    auto& edit = r.riffer.getEditController();
    r.riffer.resizeMeasures (2);
    // A fixed seed gives the same sequence in each run, so the step number in a failure is enough
    // to reach it again.
    juce::Random random (20261217);
    const auto waltz = waltzFile();

    for (int step = 0; step < 600; ++step)
    {
        // Out of ten draws three add a point, two undo and one redoes; delete, add note, clear and
        // load have one each. Undo and redo may find nothing to do, so their results are not
        // checked.
        const int what = random.nextInt (10);
        const int lane = 1 + random.nextInt (3);
        // Fetched anew in each step, since a clear, a load or an undo in the step before may have
        // replaced the points.
        auto& points = r.content.getControllerLane (lane)->getPoints();
        switch (what)
        {
            case 0: case 1: case 2:
                edit.beginTransaction ("Add CC Point", true);
                edit.addCCPoint (lane, r.riffer.makeControlPoint (lane, random.nextInt (3000), (float) random.nextInt (128), random.nextInt (2)));
                break;
            case 3:
                // An empty lane makes this a step without an edit. The test also keeps nextInt
                // from being called with 0, as it needs a positive limit.
                if (! points.empty())
                {
                    edit.beginTransaction ("Delete CC", true);
                    edit.deleteCCPoint (lane, points[(size_t) random.nextInt ((int) points.size())]);
                }
                break;
            case 4:
                edit.beginTransaction ("Add Note", true);
                edit.addNewNote (random.nextInt (40), random.nextInt (3000));
                break;
            case 5:
                edit.beginTransaction ("Clear Riff", true);
                edit.clearRiff();
                break;
            case 6:
            {
                MidiFileRiff made;
                juce::String error;
                ASSERT_TRUE (makeRiffFromMidiFile (r.riffer, waltz.getData(), waltz.getSize(), {}, random.nextBool(), made, error));
                edit.beginTransaction ("Load New Riff From Midi", true);
                installMidiFileRiff (r.riffer, made, "Waltz", random.nextBool());
                break;
            }
            case 7: case 8: edit.undo(); break;
            default: edit.redo(); break;
        }
        // Checked after each step and not once at the end, so a failure names the action that
        // first broke the riff.
        ASSERT_EQ (checkRiffInvariants (r.content).joinIntoString ("\n"), "") << "step " << step << ", action " << what;
        // The player keeps its own length, which has to follow the content through edits, loads
        // and undos alike.
        ASSERT_EQ (r.riffer.getPlayer().getLengthInTicks(), r.content.getLengthInTicks()) << "step " << step;
    }
}
