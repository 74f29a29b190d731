// The riff editor's right pane without a window: the scale circle's hit table and toggles, the MIDI tools on a
// known riff (humanize within its amounts, every time-stretch factor and its limits, the swing quantize hand-off,
// the dice, chord following and the scale box), the history page's clicks and buttons, every option stored in
// its variable, the riffer and the settings and shown again by a new page, and the pane's radio buttons.

#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"
#include "tables/RiffEditTables.h"
#include "tables/SharedVocabulary.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/riffer/RifferRightPane.h"
#include "ui/riffer/SortedSelectedElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using zev::test::leftButton;
using zev::test::mouseEvent;
using zev::test::pumpMessages;

namespace
{
/** The pane with everything the viewer would hand it, each callback counted. */
struct PaneRig
{
    ZUNRiffer riffer;
    // A reference into the riffer above it, so the riffer has to stay declared first.
    RiffEditController& edits = riffer.getEditController();
    SortedSelectedElements selection { {}, {}, {} };
    int pageIndex = 0;
    int exportMode = 1, noteDisplay = 1, metronomeSound = 0, metronomeVelocity = 100;
    bool infoBarFeedback = false, staysAtStop = false;
    int cursorTick = 0;
    // Empty stands for a cursor that is on no chord.
    ChordBlockPtr chordUnderCursor;
    // Reading a name that was not counted yet creates it with 0, so a test can compare a callback
    // that did not happen with 0 directly.
    std::map<std::string, int> calls;
    std::vector<int> swings, measureCounts;
    std::vector<juce::String> messages;

    explicit PaneRig (int page = 0) : pageIndex (page) { riffer.setGeneratorHeld (true); }

    // The links hold pointers to the rig's members and lambdas that capture this. The rig must
    // therefore outlive a page built from them and must not be copied or moved meanwhile.
    RifferRightPane::Links links()
    {
        RifferRightPane::Links l;
        l.pageIndex = &pageIndex;
        l.historyChanged = [this] { ++calls["history"]; };
        l.midi.measureCountHandler = [this] (int m) { measureCounts.push_back (m); riffer.resizeMeasures (m); };
        l.midi.repaintMaps = [this] { ++calls["repaint"]; };
        // Records the swing and then really quantizes, as the viewer would. It opens no
        // transaction of its own, so a test that calls the page's swingQuantize begins one first.
        l.midi.swingQuantize = [this] (int s) {
            swings.push_back (s);
            edits.quantizeNotes (selection.getSelectedNotes().getNotes(), true, riffer.makeSwingPositions (s));
        };
        // Drops selected notes that are no longer in the riff, for instance after the dice
        // replaced them.
        l.midi.selectionRefresh = [this] { ++calls["selection"]; selection.removeMissing (riffer); };
        l.midi.chordQuery = [this] { return chordUnderCursor; };
        l.midi.cursorTick = [this] { return cursorTick; };
        l.midi.afterEdit = [this] { ++calls["afterEdit"]; };
        l.midi.showMessage = [this] (const juce::String& m) { messages.push_back (m); };
        l.options = { &exportMode, &infoBarFeedback, &noteDisplay, &metronomeSound, &metronomeVelocity, &staysAtStop };
        l.noteDisplayChanged = [this] { ++calls["noteDisplay"]; };
        return l;
    }

    // Opens a transaction for each note, and the three edits that follow join it. One call is thus
    // one history entry, which is what the tests count on when they compare entry numbers.
    RiffNotePtr note (int string, int fret, int begin, int end, int velocity = 80)
    {
        edits.beginTransaction ("Add Note", true);
        auto n = edits.addNewToneNote (string, fret, begin);
        edits.setNoteEnd (n, end);
        edits.setNoteVelocity (n, velocity);
        return n;
    }
};

// Turns a clock-face angle into a point on the component: 0 is twelve o'clock and the angle grows
// clockwise. The cosine is subtracted because y grows downwards, so 90 degrees gives the centre
// plus 50 in x.
juce::Point<float> atAngle (const juce::Component& c, double degrees, double radius = 50.0)
{
    const double a = juce::degreesToRadians (degrees);
    return { (float) (c.getWidth() / 2.0 + radius * std::sin (a)), (float) (c.getHeight() / 2.0 - radius * std::cos (a)) };
}

// Change messages are delivered later through the message queue, and several sent before delivery
// merge into one callback. The count equals the number of clicks only if the queue runs after each
// one.
struct CountingListener : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};
} // namespace

//==============================================================================
TEST (ScaleCircle, AnglesMapToPitchClassesClockwiseFromTwelve)
{
    std::array<std::uint8_t, 12> flags {};
    // The strip holds 12 frames of 296 pixels under each other, 12 * 296 = 3552. The circle shows
    // them at half size, hence the width of 148.
    KQCircleV4 circle (juce::Image (juce::Image::ARGB, 296, 296, true), juce::Image (juce::Image::ARGB, 296, 3552, true), 12,
                       flags.data(), 0);
    ASSERT_EQ (circle.getWidth(), 148);
    struct Case
    {
        double degrees;
        int segment;
    };
    // A segment is 30 degrees wide and centred on its multiple of 30, so segment 0 reaches from
    // 345 to 15 degrees. The cases stay a tenth of a degree off the borders, where rounding could
    // decide: 344.9 gives 11 and 345.1 gives 0.
    const Case cases[] = { { 0.0, 0 },    { 14.9, 0 },   { 345.1, 0 },  { 359.5, 0 },  { 15.1, 1 },   { 30.0, 1 },
                           { 44.9, 1 },   { 45.1, 2 },   { 90.0, 3 },   { 120.0, 4 },  { 180.0, 6 },  { 200.0, 7 },
                           { 270.0, 9 },  { 300.0, 10 }, { 330.0, 11 }, { 344.9, 11 } };
    for (const auto& c : cases)
        EXPECT_EQ (circle.segmentAt (atAngle (circle, c.degrees)), c.segment) << c.degrees << " degrees";
    EXPECT_EQ (circle.segmentAt (atAngle (circle, 90.0, 5.0)), 3) << "the distance from the centre does not matter";
}

TEST (ScaleCircle, AClickTogglesItsPitchClassTheRootStaysAndEveryClickNotifies)
{
    std::array<std::uint8_t, 12> flags {};
    // The circle works directly on this array, so the test sets and reads the flags without asking
    // the circle. Pitch class 2 is also the root, lit from the start.
    flags[2] = 1;
    KQCircleV4 circle (juce::Image (juce::Image::ARGB, 296, 296, true), juce::Image (juce::Image::ARGB, 296, 3552, true), 12,
                       flags.data(), 2);
    CountingListener listener;
    circle.addChangeListener (&listener);
    // Pumps after the click so that its change message reaches the listener before the next click
    // can merge with it.
    auto click = [&] (double degrees) { circle.mouseDown (mouseEvent (circle, atAngle (circle, degrees), leftButton)); pumpMessages (5); };

    // 270 / 30 = 9, the pitch class of A.
    click (270.0); // A on
    EXPECT_EQ (flags[9], 1);
    EXPECT_EQ (listener.count, 1);
    click (272.0); // A off again
    EXPECT_EQ (flags[9], 0);
    click (60.0); // D, the root: stays on
    EXPECT_EQ (flags[2], 1);
    EXPECT_EQ (listener.count, 3) << "the root's click still tells the listener";

    circle.setRoot (7);
    EXPECT_EQ (flags[7], 1) << "a new root is lit at once";
    // Once the root is 7, pitch class 2 is an ordinary segment again and the same click that was
    // refused before now clears it.
    click (60.0);
    EXPECT_EQ (flags[2], 0) << "the old root can go now";

    // From the keyboard: the arrows walk the segments clockwise, Space toggles the one in focus.
    for (int i = 0; i < 11; ++i)
        circle.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (circle.getFocusSegment(), 11);
    // Right from 11 and back left must end on 11 again, which shows that the focus wraps round to
    // 0. If it stopped at the end, the left arrow would lead to 10.
    circle.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    circle.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (circle.getFocusSegment(), 11);
    circle.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    pumpMessages (5);
    EXPECT_EQ (flags[11], 1);
    // Four clicks and one Space make five. The arrow keys move the focus without notifying.
    EXPECT_EQ (listener.count, 5);
    circle.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    pumpMessages (5);
    EXPECT_EQ (flags[11], 0);

    circle.setEnabled (false);
    click (270.0);
    EXPECT_EQ (flags[9], 0);
    EXPECT_EQ (listener.count, 6) << "a disabled circle ignores clicks";
    // The listener is declared after the circle and so is destroyed before it. Taking it off first
    // leaves the circle no pointer to a dead object.
    circle.removeChangeListener (&listener);
}

TEST (ScaleCircle, ItPaintsTheCallersFlagsAsTheyAreAtEachPaint)
{
    // Frame i of the strip fills only a small square of its own colour at its own place.
    juce::Image strip (juce::Image::ARGB, 40, 40 * 12, true);
    {
        // The inner block ends the Graphics object before the strip is handed to the circle, so
        // the drawing is complete by then.
        juce::Graphics g (strip);
        for (int i = 0; i < 12; ++i)
        {
            g.setColour (juce::Colour ((juce::uint8) (20 * i), 200, 100));
            // Frame i gets a 6 by 6 square in a grid six squares wide, shifted down to its own
            // frame. Frame 7 is drawn at x = 6, y = 280 + 6 = 286.
            g.fillRect (2 * (i % 6) * 3, 40 * i + 2 * (i / 6) * 3, 6, 6);
        }
    }
    std::array<std::uint8_t, 12> flags {};
    KQCircleV4 circle (juce::Image (juce::Image::ARGB, 40, 40, true), strip, 12, flags.data(), 0);
    // Looks at one pixel inside segment i's square, at half the strip's scale: for i = 7 that is
    // (4, 4). The background is transparent, so some alpha there means that this frame was
    // painted.
    auto lit = [&] (int i) {
        const auto image = circle.createComponentSnapshot (circle.getLocalBounds(), false);
        return image.getPixelAt ((i % 6) * 3 + 1, (i / 6) * 3 + 1).getAlpha() > 0;
    };
    EXPECT_FALSE (lit (4));
    flags[4] = 1; // changed elsewhere, no call to the circle
    EXPECT_TRUE (lit (4));
    EXPECT_FALSE (lit (5));
}

//==============================================================================
TEST (MidiTools, HumanizeMovesTheSelectedNotesWithinTheAmountsAsOneEntry)
{
    PaneRig rig;
    MidiPanel page (rig.riffer, rig.selection, rig.links().midi);
    auto& w = page.getWidgets();
    std::vector<RiffNotePtr> notes;
    // Starts run from 1920 to 7200 over four strings, so two notes on one string lie 1920 ticks
    // apart. The largest shift of 30 ticks can therefore neither make them overlap nor push one
    // below tick 0.
    for (int i = 0; i < 12; ++i)
        notes.push_back (rig.note (i % 4, 3 + i % 5, 1920 + 480 * i, 1920 + 480 * i + 240, 60 + i));
    auto untouched = rig.note (1, 2, 15000, 15240, 90);

    // Nothing selected, or both amounts 0: nothing, no entry.
    const int entries = rig.edits.getNumTransactions();
    // An amount is set but nothing is selected yet. The second try turns it round: notes selected,
    // amount 0.
    w.getPositionsSlider().setValue (10.0);
    w.humanize();
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);
    for (auto& n : notes)
        rig.selection.selectNote (true, false, n);
    w.getPositionsSlider().setValue (0.0);
    w.humanize();
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);

    struct Case
    {
        int positions, velocities;
        const char* entry;
    };
    // The entry's name tells which of the two amounts was above 0, so there is one case for each
    // combination that changes something.
    for (const auto& c : { Case { 10, 0, "Humanize Positions" }, Case { 0, 20, "Humanize Velocities" },
                           Case { 30, 5, "Humanize Positions & Velocities" } })
    {
        std::vector<std::pair<int, int>> before;
        std::vector<int> velocities;
        for (auto& n : notes)
        {
            before.push_back ({ n->begin, n->end });
            velocities.push_back (n->velocity);
        }
        w.getPositionsSlider().setValue (c.positions);
        w.getVelocitiesSlider().setValue (c.velocities);
        w.humanize();
        // The sum stays at entries + 1 in each round, because the undo at the end of a round
        // leaves its entry to be redone and the next humanize replaces it.
        ASSERT_EQ (rig.edits.getNumTransactions(), entries + 1) << c.entry;
        // The history position counts the entries that are done, so the latest done one is at
        // position - 1.
        EXPECT_EQ (rig.edits.getTransactionName (rig.edits.getHistoryPosition() - 1), c.entry);
        EXPECT_EQ (w.getPositionsSlider().getValue(), 0.0) << "the used sliders go back to 0";
        EXPECT_EQ (w.getVelocitiesSlider().getValue(), 0.0);
        bool moved = false, changed = false;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            // The allowed shift is the amount in ticks to either side. Begin and end have to move
            // together, or the note's length would change.
            const int shift = notes[i]->begin - before[i].first;
            EXPECT_LE (std::abs (shift), c.positions) << c.entry;
            EXPECT_EQ (notes[i]->end - notes[i]->begin, before[i].second - before[i].first) << "lengths stay";
            EXPECT_LE (std::abs (notes[i]->velocity - velocities[i]), c.velocities) << c.entry;
            moved |= shift != 0;
            changed |= notes[i]->velocity != velocities[i];
        }
        // It is enough that one of the twelve notes moved. With an amount of 0 none may, so the
        // positions-only case also proves that velocities were left alone, and the other way
        // round.
        EXPECT_EQ (moved, c.positions > 0) << c.entry;
        EXPECT_EQ (changed, c.velocities > 0) << c.entry;
        EXPECT_EQ (untouched->begin, 15000) << "notes outside the selection stay";
        EXPECT_EQ (untouched->velocity, 90);
        rig.edits.undo();
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ (notes[i]->begin, before[i].first) << "one undo takes the whole humanize back";
    }
    // One repaint for each of the three effective calls. The two that did nothing asked for none.
    EXPECT_EQ (rig.calls["repaint"], 3);
}

TEST (MidiTools, TimeStretchByEachFactorGrowsTheRiffAtMostTo256Measures)
{
    for (int i = 0; i < 6; ++i)
    {
        // A fresh rig for each factor, so that neither the length nor the history of the previous
        // stretch carries over.
        PaneRig rig;
        MidiPanel page (rig.riffer, rig.selection, rig.links().midi);
        auto& w = page.getWidgets();
        rig.riffer.resizeMeasures (4);
        const int T = rig.riffer.getTicksPerMeasure();
        auto a = rig.note (0, 5, 0, 960);
        // This note fills the fourth and last measure, so its end at 4 * T decides how far a
        // longer riff has to grow.
        auto b = rig.note (1, 2, 3 * T, 4 * T);
        w.getTimeStretchBox().setSelectedItemIndex (i, juce::dontSendNotification);
        w.timeStretch();
        const auto ratio = kTimeStretchRatios[i];
        // Multiplying before dividing keeps the integer arithmetic as exact as it can be: 960 * 4
        // / 3 is 1280, while 4 / 3 taken first would be 1.
        EXPECT_EQ (b->begin, 3 * T * ratio.numerator / ratio.denominator) << kTimeStretchFactors[i];
        EXPECT_EQ (a->end, 960 * ratio.numerator / ratio.denominator);
        EXPECT_EQ (rig.edits.getTransactionName (rig.edits.getHistoryPosition() - 1), "Time-Stretch");
        // A stretched riff gets the whole measures up to the new end and one more. Doubling four
        // measures ends at 8 * T and gives 9; 4/3 ends in the sixth measure and gives 5 + 1 = 6.
        // Shrinking leaves the count at 4.
        const int expectedMeasures = ratio.numerator > ratio.denominator ? (4 * T * ratio.numerator / ratio.denominator) / T + 1 : 4;
        EXPECT_EQ (rig.riffer.getContent().measures, expectedMeasures) << kTimeStretchFactors[i];
        EXPECT_EQ (rig.calls["afterEdit"], 1);
        EXPECT_EQ (rig.calls["repaint"], 1);
    }

    // A riff filling all 256 measures cannot be doubled: the page says so and nothing changes.
    PaneRig rig;
    MidiPanel page (rig.riffer, rig.selection, rig.links().midi);
    auto& w = page.getWidgets();
    rig.riffer.resizeMeasures (kRiffMaxMeasures);
    const int T = rig.riffer.getTicksPerMeasure();
    // The note ends at 181 * T. Doubled that would be 362 * T, beyond the limit, but times 4/3 it
    // is about 241.3 * T and fits. The limit thus goes by where the notes end, not by the number
    // of measures, which is 256 in both tries.
    auto last = rig.note (0, 5, 180 * T, 181 * T);
    const int entries = rig.edits.getNumTransactions();
    w.getTimeStretchBox().setSelectedItemIndex (5, juce::dontSendNotification);
    w.timeStretch();
    EXPECT_EQ (last->begin, 180 * T);
    // A refused stretch must not leave an empty entry in the history.
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);
    ASSERT_EQ (rig.messages.size(), 1u);
    EXPECT_EQ (rig.messages[0], juce::translate ("__riffTimeStretchTooLong"));

    // 4/3 fits: the riff ends inside measure 256.
    w.getTimeStretchBox().setSelectedItemIndex (3, juce::dontSendNotification);
    w.timeStretch();
    EXPECT_EQ (last->end, 181 * T * 4 / 3);
    // The measure count was at its maximum already and stays there, although 256 * 4 / 3 would be
    // more.
    EXPECT_EQ (rig.riffer.getContent().measures, kRiffMaxMeasures);

    // No factor chosen: nothing at all.
    w.getTimeStretchBox().setSelectedItemIndex (-1, juce::dontSendNotification);
    const int after = rig.edits.getNumTransactions();
    w.timeStretch();
    EXPECT_EQ (rig.edits.getNumTransactions(), after);
}

TEST (MidiTools, QuantizeHandsTheSwingToTheViewerWhichPutsNotesOnSwungPositions)
{
    PaneRig rig;
    MidiPanel page (rig.riffer, rig.selection, rig.links().midi);
    auto& w = page.getWidgets();
    rig.riffer.setQuantize (4);
    const int grid = rig.riffer.getGridTicks();
    // Both notes start a few ticks late, 10 and 7, so that quantizing has something to correct.
    auto onBeat = rig.note (0, 5, 10, 100);
    auto offBeat = rig.note (1, 5, grid + 7, grid + 90);
    rig.selection.selectNote (true, false, onBeat);
    rig.selection.selectNote (true, false, offBeat);

    w.getSwingSlider().setValue (50.0);
    // The rig's quantize handler begins no transaction, so the entry that takes the moved notes is
    // opened here.
    rig.edits.beginTransaction ("Quantize Swing", true);
    w.swingQuantize();
    ASSERT_EQ (rig.swings, std::vector<int> { 50 });
    EXPECT_EQ (w.getSwingSlider().getValue(), 0.0);
    // The expected places come from the same function that the handler used, with the same swing.
    // The check that position 1 lies behind the grid line makes sure that the swing had an effect
    // at all.
    const auto positions = rig.riffer.makeSwingPositions (50);
    ASSERT_GE (positions.size(), 2u);
    EXPECT_GT (positions[1], grid) << "every second position is late";
    EXPECT_EQ (onBeat->begin, positions[0]);
    EXPECT_EQ (offBeat->begin, positions[1]);
}

TEST (MidiTools, TheDiceFillsTheMeasureUnderTheCursorOneEntryAPress)
{
    PaneRig rig;
    MidiPanel page (rig.riffer, rig.selection, rig.links().midi);
    auto& w = page.getWidgets();
    const int T = rig.riffer.getTicksPerMeasure();
    // A tick in the middle of the third measure: the dice has to find the measure's start at 2 * T
    // and not begin at the cursor.
    rig.cursorTick = 2 * T + 333;
    w.getNoteCountBox().setSelectedItemIndex (7, juce::sendNotificationSync); // 8 notes
    w.getStyleBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    w.getVelocityVariationBox().setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (rig.riffer.diceChoices.noteCount, 7);
    EXPECT_EQ (rig.riffer.diceChoices.style, 1);
    w.getRootBox().setSelectedItemIndex (9, juce::sendNotificationSync);
    ASSERT_EQ (rig.riffer.generatorScale.getRoot(), 9);

    // Seeds the dice, presses the button and returns begin and pitch of the notes in the riff.
    // triggerClick only posts the click, so without the pump the notes would be read before the
    // dice ran.
    auto play = [&] (std::uint32_t seed) {
        w.seedDice (seed);
        w.getDiceButton().triggerClick();
        pumpMessages (20);
        std::vector<std::pair<int, int>> out;
        for (const auto& n : rig.riffer.getContent().collectNotesFromLanes (true, true, true))
            out.push_back ({ n->begin, n->pitchIndex });
        return out;
    };
    const auto first = play (11);
    ASSERT_EQ (first.size(), 8u);
    for (const auto& [begin, pitch] : first)
    {
        EXPECT_GE (begin, 2 * T);
        EXPECT_LT (begin, 3 * T);
        // pitchIndex counts from the riff's lowest note, so that note is added before the
        // remainder by 12 gives the pitch class.
        EXPECT_TRUE (rig.riffer.generatorScale.isInScale ((pitch + kRiffLowestNote) % 12));
    }
    EXPECT_EQ (first.front().first, 2 * T) << "the root on the measure's first step";
    EXPECT_EQ ((first.front().second + kRiffLowestNote) % 12, 9);
    EXPECT_EQ (play (11), first) << "the same seed, the same line (the old one replaced)";
    // The second press gives the same notes but is still an entry of its own, so each press can be
    // undone by itself.
    EXPECT_EQ (rig.edits.getNumTransactions(), 2);
    EXPECT_EQ (rig.edits.getTransactionName (0), "Dice Generation");
    EXPECT_EQ (rig.edits.getTransactionName (1), "Dice Generation");
    // Each press replaces notes, so the page asks once per press for a selection without the
    // removed ones.
    EXPECT_EQ (rig.calls["selection"], 2);
}

TEST (MidiTools, TheRootFollowsTheChordUnderTheCursorAndTheScaleBoxTheCircle)
{
    PaneRig rig;
    // The root is the key index modulo 12: 14 gives 2, which is D. The key is set before the page
    // is built because the page reads it then.
    rig.riffer.getContent().keyIndex = 14; // D minor
    MidiPanel page (rig.riffer, rig.selection, rig.links().midi);
    auto& w = page.getWidgets();
    auto& scale = rig.riffer.generatorScale;
    EXPECT_EQ (w.getRootBox().getSelectedItemIndex(), 2) << "the riff's key";
    EXPECT_EQ (scale.getRoot(), 2);

    rig.chordUnderCursor = rig.riffer.makeChordBlock (0, 7, { 0, 1920 });
    // Calling the timer directly makes the check independent of the timer's real interval.
    w.timerCallback();
    EXPECT_EQ (w.getRootBox().getSelectedItemIndex(), 7);
    // While a chord decides the root, the box is locked and shows the chord's root as text, here 7
    // for G.
    EXPECT_FALSE (w.getRootBox().isEnabled());
    EXPECT_EQ (w.getRootBox().customText, "G");
    EXPECT_EQ (scale.getRoot(), 7);
    EXPECT_TRUE (scale.isInScale (7));

    rig.chordUnderCursor.reset();
    w.timerCallback();
    EXPECT_TRUE (w.getRootBox().isEnabled());
    // The page has to remember that the root came from a chord. Leaving the chord brings the key
    // back, whereas a root chosen by hand further down survives the same timer call.
    EXPECT_EQ (scale.getRoot(), 2) << "off the chords the key's root comes back";

    w.getRootBox().setSelectedItemIndex (5, juce::sendNotificationSync); // chosen by hand
    EXPECT_EQ (scale.getRoot(), 5);
    w.timerCallback();
    EXPECT_EQ (scale.getRoot(), 5) << "the timer leaves a hand-picked root alone off the chords";

    // The scale box names what the circle shows: Major at F, then a set no table row has.
    w.getScaleBox().setSelectedItemIndex (34, juce::sendNotificationSync);
    EXPECT_TRUE (scale.isInScale (10) && ! scale.isInScale (11));
    auto& circle = w.getCircle();
    circle.mouseDown (mouseEvent (circle, atAngle (circle, 330.0), leftButton)); // B on
    pumpMessages (20);
    // The box has to follow the circle in both directions: to the user scale when no row matches,
    // and back to the row once the flags match it again.
    EXPECT_EQ (w.getScaleBox().getSelectedItemIndex(), RiffScale::kUserScale);
    circle.mouseDown (mouseEvent (circle, atAngle (circle, 330.0), leftButton)); // B off: Major again
    pumpMessages (20);
    EXPECT_EQ (w.getScaleBox().getSelectedItemIndex(), 34);
}

//==============================================================================
TEST (HistoryPage, AClickUndoesOrRedoesUpToTheChosenRow)
{
    PaneRig rig;
    HistoryPanel page (rig.edits, [&rig] { ++rig.calls["history"]; });
    page.setSize (156, 400);
    auto& list = page.getList();
    // Clicks the middle of a row. With 26 pixels a row, row 2 is hit at y = 65.
    auto click = [&] (int row) { list.mouseDown (mouseEvent (list, { 20.0f, 26.0f * (float) row + 13.0f }, leftButton)); };

    // Empty: the first row and the undo button do nothing; a click lower down still calls back.
    click (0);
    // With an empty history the position is 0, so row 0 counts as the current row and the undo
    // button has nothing to take back. Neither reports a change.
    page.buttonClicked (&page.getUndoButton());
    EXPECT_EQ (rig.calls["history"], 0);
    click (3);
    EXPECT_EQ (rig.calls["history"], 1);

    auto a = rig.note (0, 1, 0, 100);
    auto b = rig.note (1, 1, 200, 300);
    auto c = rig.note (2, 1, 400, 500);
    // The list learns of new entries by change message, so the row count is right only after the
    // queue has run.
    pumpMessages (20);
    EXPECT_EQ (list.getRowCount(), 3) << "the list follows the history's change messages";
    // Three rows need just 78 pixels, but the list fills the 368 that remain of the page, so
    // clicks below the last row still reach it.
    EXPECT_EQ (list.getHeight(), 400 - 32) << "at least the view's height";

    click (0);
    // A row's number is the history position that a click leads to: row 0 leaves nothing done, row
    // 2 leaves two entries done.
    EXPECT_EQ (rig.edits.getHistoryPosition(), 0) << "the first row undoes everything";
    EXPECT_TRUE (rig.riffer.getContent().getLane (kRiffFirstStringLane).isEmpty());
    click (2);
    EXPECT_EQ (rig.edits.getHistoryPosition(), 2);
    // Redo brings back the same note object and not a copy, so pointers held elsewhere, such as b
    // here, are valid for the riff again.
    EXPECT_EQ (rig.riffer.getContent().findNoteAt (b->pitchIndex, 200), b);
    const int calls = rig.calls["history"];
    click (2);
    EXPECT_EQ (rig.calls["history"], calls) << "the current row: nothing at all";
    // There is no row 9. The target is limited to the number of entries, which is 3.
    click (9);
    EXPECT_EQ (rig.edits.getHistoryPosition(), 3) << "below the last row: everything redone";

    page.buttonClicked (&page.getUndoButton());
    EXPECT_EQ (rig.edits.getHistoryPosition(), 2);
    page.buttonClicked (&page.getRedoButton());
    page.buttonClicked (&page.getRedoButton());
    EXPECT_EQ (rig.edits.getHistoryPosition(), 3);
    // The four are the click on row 9, the undo and both redos. The second redo had nothing left
    // to do and still called back, unlike the undo on the empty history above.
    EXPECT_EQ (rig.calls["history"], calls + 4);

    // The keyboard steps like the buttons and jumps to either end.
    list.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (rig.edits.getHistoryPosition(), 2);
    list.keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_EQ (rig.edits.getHistoryPosition(), 0);
    // Up at position 0 stays there and must not go negative.
    list.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (rig.edits.getHistoryPosition(), 0);
    list.keyPressed (juce::KeyPress (juce::KeyPress::endKey));
    EXPECT_EQ (rig.edits.getHistoryPosition(), 3);

    // A new edit after an undo drops the undone rows.
    click (1);
    rig.note (3, 1, 600, 700);
    pumpMessages (20);
    EXPECT_EQ (list.getRowCount(), 2);
    (void) a;
    (void) c;
}

TEST (HistoryPage, TheNextEntryToRedoIsBlueAndTheHoveredRowStaysGrey)
{
    PaneRig rig;
    HistoryPanel page (rig.edits, [] {});
    page.setSize (156, 300);
    for (int i = 0; i < 3; ++i)
        rig.note (i, 1, 200 * i, 200 * i + 100);
    pumpMessages (20);
    auto& list = page.getList();
    // Samples a pixel near the right edge and just below the row's top, away from the text. For
    // row 2 that is y = 54.
    auto rowColour = [&] (int row) {
        const auto image = list.createComponentSnapshot (list.getLocalBounds(), false);
        return image.getPixelAt (list.getWidth() - 3, 26 * row + 2);
    };
    // Four rows are sampled for three entries, so the empty space below the last row is covered
    // too.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ (rowColour (row), juce::Colour (0xff282828)) << "all done: no row is blue";
    rig.edits.undo();
    pumpMessages (20);
    // One undo of three leaves position 2, and row 2 is the entry that a redo would bring back.
    EXPECT_EQ (rowColour (2), juce::Colour (0xff006088));
    // y = 30 lies in the second row, 30 / 26 = 1.
    list.mouseMove (mouseEvent (list, { 10.0f, 30.0f }));
    EXPECT_EQ (list.getHoverRow(), 1);
    EXPECT_EQ (rowColour (1), juce::Colour (0xff3c3c3c));
    list.mouseExit (mouseEvent (list, { 10.0f, -5.0f }));
    EXPECT_EQ (rowColour (1), juce::Colour (0xff3c3c3c)) << "the hovered row stays marked";
}

//==============================================================================
TEST (RifferOptions, EachOptionIsStoredAndShownAgainByANewPage)
{
    // Stands before the first use of a settings file, so that the paths asked for below are worked
    // out with the temporary home in place.
    zev::test::TempHome home;
    const juce::String app (getAppInfo().getProductCode());
    auto file = getConfigFile ("info", app);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Starting from an empty file means that a value read back later was written by the page in
    // this test.
    ASSERT_TRUE (file.replaceWithText (""));
    auto stored = [&] (const char* key) { return readConfigValue ("info", app, key).toString(); };

    PaneRig rig;
    // The options are pointers to the rig's variables. The second page below gets the same ones
    // and so shows what the first page stored there.
    auto links = rig.links();
    {
        RifferOptionPanel page (rig.riffer, links.options, links.noteDisplayChanged);
        page.getExportBox().setSelectedItemIndex (2, juce::sendNotificationSync);
        EXPECT_EQ (rig.exportMode, 2);
        EXPECT_EQ (rig.riffer.getExportMode(), 2);
        // The settings keep the mode's name and not its index, while the variable and the riffer
        // get the index.
        EXPECT_EQ (stored ("riffExportMode"), kStringAssignModeNames[2]) << "the name the settings reader looks up";

        page.getNoteDisplayBox().setSelectedItemIndex (5, juce::sendNotificationSync);
        EXPECT_EQ (rig.noteDisplay, 5);
        EXPECT_EQ (stored ("riffNoteDisp"), "__RiffDispPos");
        EXPECT_EQ (rig.calls["noteDisplay"], 1) << "the viewer repaints its map at once";

        page.getMetronomeBox().setSelectedItemIndex (5, juce::sendNotificationSync);
        EXPECT_EQ (rig.metronomeSound, 5);
        // The player takes a MIDI note and not the box's index. Three choices are checked because
        // the notes do not simply count up with the index: 2 gives 80, 5 gives 92 and 6 gives 93.
        EXPECT_EQ (rig.riffer.getPlayer().getMetronome().note, 92);
        page.getMetronomeBox().setSelectedItemIndex (6, juce::sendNotificationSync);
        EXPECT_EQ (rig.riffer.getPlayer().getMetronome().note, 93);
        page.getMetronomeBox().setSelectedItemIndex (2, juce::sendNotificationSync);
        EXPECT_EQ (rig.riffer.getPlayer().getMetronome().note, 80);

        // The slider reports a drag or a typed value to its page directly.
        page.getVelocitySlider().setValue (0.0, juce::dontSendNotification);
        // The value was set without a notification, so the page's listener method is called by
        // hand in place of the slider.
        page.sliderValueChanged (&page.getVelocitySlider());
        EXPECT_EQ (rig.metronomeVelocity, 0);
        const auto m = rig.riffer.getPlayer().getMetronome();
        EXPECT_EQ (m.velocity, 0);
        // 0x90 is a note-on on channel 1, followed by note and velocity. The prepared message has
        // to change with the slider, or the player would go on sending the old velocity.
        EXPECT_EQ (m.message[0], 0x90);
        EXPECT_EQ (m.message[1], 80);
        EXPECT_EQ (m.message[2], 0);
        page.getVelocitySlider().setValue (117.0, juce::dontSendNotification);
        page.sliderValueChanged (&page.getVelocitySlider());
        EXPECT_EQ (rig.riffer.getPlayer().getMetronome().velocity, 117);
        EXPECT_EQ (stored ("riffMetronomeVel"), kConfigKeyNotFound) << "the metronome lives in the plug-in state";

        page.getCursorModeBox().setSelectedItemIndex (1, juce::sendNotificationSync);
        EXPECT_TRUE (rig.staysAtStop);
        EXPECT_EQ (rig.riffer.getPlayer().getStopMode(), 1);
        // The setting is the opposite of the variable: staying at the stop position is stored as
        // "false" for going back to the start.
        EXPECT_EQ (stored ("riffAutoBackToStart"), "false");
        page.getCursorModeBox().setSelectedItemIndex (0, juce::sendNotificationSync);
        EXPECT_EQ (stored ("riffAutoBackToStart"), "true");
        // Back to the second choice, which is not the one the box was built with, so the new page
        // below has something to prove.
        page.getCursorModeBox().setSelectedItemIndex (1, juce::sendNotificationSync);

        page.getFeedbackBox().setSelectedItemIndex (0, juce::sendNotificationSync);
        // The feedback box has its "on" choice first: index 0 means true.
        EXPECT_TRUE (rig.infoBarFeedback);
        EXPECT_EQ (stored ("riffInfoBarFeedbackEnabled"), "true");
    }

    RifferOptionPanel again (rig.riffer, links.options, {});
    EXPECT_EQ (again.getExportBox().getSelectedItemIndex(), 2);
    EXPECT_EQ (again.getNoteDisplayBox().getSelectedItemIndex(), 5);
    EXPECT_EQ (again.getMetronomeBox().getSelectedItemIndex(), 2);
    EXPECT_EQ (again.getVelocitySlider().getValue(), 117.0);
    EXPECT_EQ (again.getCursorModeBox().getSelectedItemIndex(), 1);
    EXPECT_EQ (again.getFeedbackBox().getSelectedItemIndex(), 0);

    // A load replaced the metronome values: the page shows them again and writes nothing.
    rig.metronomeSound = 4;
    rig.metronomeVelocity = 33;
    // The values changed behind the page's back, so it is told to read them again. The player must
    // keep 117, since a refresh that sent notifications would write back as if the user had
    // chosen.
    again.refreshFromValues();
    EXPECT_EQ (again.getMetronomeBox().getSelectedItemIndex(), 4);
    EXPECT_EQ (again.getVelocitySlider().getValue(), 33.0);
    EXPECT_EQ (rig.riffer.getPlayer().getMetronome().velocity, 117) << "showing is not choosing";

    // A stored export name outside the list reads as -1: the box stays empty.
    rig.exportMode = -1;
    RifferOptionPanel unknown (rig.riffer, links.options, {});
    EXPECT_EQ (unknown.getExportBox().getSelectedItemIndex(), -1);
    EXPECT_TRUE (unknown.getExportBox().getText().isEmpty());
}

//==============================================================================
TEST (RifferRightPaneTest, TheStoredPageOpensAndTheButtonsActAsOneRadioGroup)
{
    PaneRig rig (1);
    RifferRightPane pane (rig.riffer, rig.selection, rig.links());
    pane.setSize (156, 500);
    EXPECT_EQ (pane.getShownPage(), 1);
    EXPECT_TRUE (pane.getButton (1).getToggleState());
    EXPECT_FALSE (pane.getButton (0).getToggleState());

    // A click on a lit toggle would normally switch it off. In a radio group it must stay lit, or
    // no button would match the page shown.
    pane.getButton (1).triggerClick(); // the lit one: stays
    pumpMessages (20);
    EXPECT_EQ (pane.getShownPage(), 1);
    EXPECT_TRUE (pane.getButton (1).getToggleState());

    pane.getButton (2).triggerClick();
    pumpMessages (20);
    EXPECT_EQ (pane.getShownPage(), 2);
    // The pane writes the new page through the pointer from the links, so the choice outlives the
    // pane.
    EXPECT_EQ (rig.pageIndex, 2);
    EXPECT_FALSE (pane.getButton (1).getToggleState());
    EXPECT_TRUE (pane.getButton (2).getToggleState());

    // The wheel scrolls the MIDI tools, and nothing on the options page.
    pane.showPage (1);
    auto& bar = pane.getMidiPage().getScrollBar();
    juce::MouseWheelDetails wheel {};
    // A negative deltaY scrolls down, so the range start has to grow from 0.
    wheel.deltaY = -1.0f;
    pane.mouseWheelMove (mouseEvent (pane, { 50.0f, 300.0f }), wheel);
    EXPECT_GT (bar.getCurrentRangeStart(), 0.0);
    const double at = bar.getCurrentRangeStart();
    pane.showPage (2);
    pane.mouseWheelMove (mouseEvent (pane, { 50.0f, 300.0f }), wheel);
    // The hidden pages keep their places: neither the MIDI tools nor the history may move while
    // the options are shown.
    EXPECT_EQ (bar.getCurrentRangeStart(), at);
    EXPECT_EQ (pane.getHistoryPage().getScrollBar().getCurrentRangeStart(), 0.0);

    // The line under the buttons is drawn over the pages.
    for (int page = 0; page < 3; ++page)
    {
        pane.showPage (page);
        const auto image = pane.createComponentSnapshot (pane.getLocalBounds(), false);
        // The line is checked on each of the three pages, because a page painted after it could
        // cover it.
        EXPECT_EQ (image.getPixelAt (70, 40), juce::Colours::black) << page;
        EXPECT_EQ (image.getPixelAt (150, 20), juce::Colour (0xff282828)) << page;
    }

    // 7 names no page. The pane then shows none, reports -1 and lights no button, rather than
    // falling back to some page.
    PaneRig outside (7);
    RifferRightPane none (outside.riffer, outside.selection, outside.links());
    EXPECT_EQ (none.getShownPage(), -1);
    for (int page = 0; page < 3; ++page)
        EXPECT_FALSE (none.getButton (page).getToggleState());
}

//==============================================================================
TEST (RifferRightPaneTest, ASeededRunOfToolsAndHistoryClicksKeepsTheRiffWhole)
{
    PaneRig rig (1);
    RifferRightPane pane (rig.riffer, rig.selection, rig.links());
    pane.setSize (160, 660);
    auto& tools = pane.getMidiPage().getWidgets();
    auto& list = pane.getHistoryPage().getList();
    // The dice and the step generator both have fixed seeds, so the steps come in the same order
    // on each run and the step number in a failure message leads back to it.
    tools.seedDice (77);
    std::mt19937 random (2026);
    // Gives 0 to n - 1, so n has to be at least 1.
    auto pick = [&random] (int n) { return (int) (random() % (std::uint32_t) n); };
    const int T = rig.riffer.getTicksPerMeasure();

    int mostEntries = 0;
    for (int step = 0; step < 300; ++step)
    {
        // Twelve equally likely numbers, with some actions on two of them: dice, added notes and
        // history clicks come up twice as often as the others.
        switch (pick (12))
        {
            case 0:
            case 1:
                // A whole measure plus a tick inside it, so the cursor stays within the riff
                // however far it has been stretched.
                rig.cursorTick = pick (rig.riffer.getContent().measures) * T + pick (T);
                tools.getNoteCountBox().setSelectedItemIndex (pick (17), juce::sendNotificationSync);
                tools.getStyleBox().setSelectedItemIndex (pick (5), juce::sendNotificationSync);
                tools.getDiceButton().triggerClick();
                break;
            case 2:
                rig.selection.selectAllNotes (rig.riffer.getContent());
                tools.getPositionsSlider().setValue (pick (101), juce::dontSendNotification);
                tools.getVelocitiesSlider().setValue (pick (51), juce::dontSendNotification);
                tools.humanize();
                break;
            case 3:
                tools.getTimeStretchBox().setSelectedItemIndex (pick (6), juce::dontSendNotification);
                tools.timeStretch();
                break;
            case 4:
            {
                auto& circle = tools.getCircle();
                // The angle may hit the root's segment as well, which must stay lit; the scale
                // check after the step relies on that.
                circle.mouseDown (mouseEvent (circle, atAngle (circle, pick (360)), leftButton));
                break;
            }
            case 5: tools.getRootBox().setSelectedItemIndex (pick (12), juce::sendNotificationSync); break;
            case 6: tools.getScaleBox().setSelectedItemIndex (pick (74), juce::sendNotificationSync); break;
            case 7:
                rig.selection.selectAllNotes (rig.riffer.getContent());
                tools.getSwingSlider().setValue (pick (101), juce::dontSendNotification);
                rig.edits.beginTransaction ("Quantize", true);
                tools.swingQuantize();
                break;
            case 8:
            case 9:
                rig.edits.beginTransaction ("Add Note", true);
                // The place is random, so a new note may land on an older one or start close to
                // the riff's end. The invariants checked below must hold in those cases too.
                rig.edits.addNewToneNote (pick (4), pick (12), pick (rig.riffer.getContent().measures * T));
                break;
            default:
                // The range reaches two rows past the last entry, so some clicks land below the
                // list and redo everything. With 3 entries y runs from 0 to 129.
                list.mouseDown (mouseEvent (list, { 20.0f, (float) pick (26 * (rig.edits.getNumTransactions() + 2)) }, leftButton));
                // Undoing can take notes out of the riff that are still selected, so the selection
                // is cleaned before a later step uses it.
                rig.selection.removeMissing (rig.riffer);
                break;
        }
        // Delivers the dice button's posted click and the history's change message. Without it the
        // checks below would see the riff before the dice, and a list one step behind.
        pumpMessages (1);
        // The check returns a list of broken rules, so an empty text means that the riff is whole,
        // and a failure prints the rules themselves.
        ASSERT_EQ (checkRiffInvariants (rig.riffer.getContent()).joinIntoString ("\n"), "") << "step " << step;
        ASSERT_TRUE (rig.riffer.generatorScale.isInScale (rig.riffer.generatorScale.getRoot())) << "step " << step;
        for (const auto& n : rig.riffer.getContent().collectNotesFromLanes (true, false, false))
            ASSERT_LE (n->end, kRiffMaxMeasures * T) << "step " << step;
        ASSERT_EQ (list.getRowCount(), rig.edits.getNumTransactions());
        // Keeps the highest number seen, because an edit after an undo drops entries and the final
        // count could be small even after a busy run.
        mostEntries = std::max (mostEntries, rig.edits.getNumTransactions());
    }
    EXPECT_GT (mostEntries, 10) << "the run did edit";
}
