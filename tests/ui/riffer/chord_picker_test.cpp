// The chord picker and its keyboard: which extension and alteration buttons each type and extension allow, the
// bass note's place in the note list (kept through type changes, and never a real chord note taken out), root
// changes resetting the bass, the keyboard lighting and toggling notes (never down to no note), the keys of the
// window, OK, Cancel and Transpose with their history entries, the exported MIDI after a transpose, a deleted
// block hiding its picker, and the picker's painting.

#include "riffer/RiffExport.h"
#include "riffer/StandardMidiFile.h"
#include "tests/support/TempHome.h"
#include "tests/ui/riffer/LaneRig.h"

using zev::test::LaneRig;

namespace
{
std::vector<int> enabledIndices (ChordSelector& p, int column, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        if (p.getButton (column, i)->isEnabled())
            out.push_back (i);
    return out;
}
std::vector<int> selectedIndices (ChordSelector& p, int column, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        if (p.getButton (column, i)->selected)
            out.push_back (i);
    return out;
}
void press (ChordSelector& p, int column, int index) { p.getButton (column, index)->press(); }
} // namespace

TEST (ChordPicker, LoadsABlocksChordIntoItsButtons)
{
    LaneRig rig;
    auto& p = rig.openPicker (rig.block (0, 1920));
    EXPECT_EQ (selectedIndices (p, ChordSelector::rootColumn, 12), std::vector<int> { 0 });
    EXPECT_EQ (selectedIndices (p, ChordSelector::typeColumn, 9), std::vector<int> { 0 });
    EXPECT_TRUE (selectedIndices (p, ChordSelector::extensionColumn, 4).empty());
    EXPECT_TRUE (selectedIndices (p, ChordSelector::alterationColumn, 8).empty());
    EXPECT_EQ (selectedIndices (p, ChordSelector::bassColumn, 12), std::vector<int> { 0 });
    EXPECT_EQ (enabledIndices (p, ChordSelector::alterationColumn, 8), std::vector<int> { 5 }) << "only add11";
    EXPECT_FALSE (p.getButton (ChordSelector::typeColumn, 8)->isEnabled()) << "user is never chosen";
    EXPECT_EQ (p.getButton (ChordSelector::typeColumn, 0)->text, "Maj");
    EXPECT_EQ (p.getButton (ChordSelector::alterationColumn, 7)->text, "add13");
    EXPECT_FALSE (p.isChordChanged());
}

TEST (ChordPicker, AvailabilityOfExtensionsAndAlterations)
{
    struct Case
    {
        int type, extension;   // -1: no extension pressed
        std::vector<int> extensions, alterations;
    };
    // Types Maj min sus2 sus4 aug dim 5 oct; extensions 7 Maj7 add9 6; alterations b5 b9 9 #9 11 add11 add#11 add13.
    const Case cases[] = {
        { 0, -1, { 0, 1, 2, 3 }, { 5 } },
        { 0, 0, { 0, 1, 2, 3 }, { 0, 1, 2, 3, 5, 7 } },
        { 1, 0, { 0, 1, 2, 3 }, { 0, 2, 4, 5 } },
        { 0, 1, { 0, 1, 2, 3 }, { 0, 2, 6, 7 } },
        { 0, 2, { 0, 1, 2, 3 }, { 5 } },
        { 1, 2, { 0, 1, 2, 3 }, { 5 } },
        { 0, 3, { 0, 1, 2, 3 }, { 2, 5 } },
        { 1, 1, { 0, 1, 2, 3 }, {} },
        { 1, 3, { 0, 1, 2, 3 }, {} },
        { 2, -1, { 0 }, { 5 } },
        { 2, 0, { 0 }, {} },
        { 3, 0, { 0 }, {} },
        { 4, -1, { 0 }, {} },
        { 5, 0, { 0 }, {} },
        { 6, -1, {}, {} },
        { 7, -1, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + std::to_string (c.type) + " extension " + std::to_string (c.extension));
        LaneRig rig;
        auto& p = rig.openPicker (rig.block (0, 1920));
        if (c.type != 0)
            press (p, ChordSelector::typeColumn, c.type);
        if (c.extension >= 0)
            press (p, ChordSelector::extensionColumn, c.extension);
        EXPECT_EQ (enabledIndices (p, ChordSelector::extensionColumn, 4), c.extensions);
        EXPECT_EQ (enabledIndices (p, ChordSelector::alterationColumn, 8), c.alterations);
        // The chord follows the buttons, its notes from its kind.
        EXPECT_EQ (p.getWorkingChord().base, c.type);
        EXPECT_EQ (p.getWorkingChord().kind, chordKindFromParts (c.type, c.extension >= 0 ? c.extension : 5, 9));
    }
}

TEST (ChordPicker, TypeChangesResetWhatTheyNoLongerAllow)
{
    LaneRig rig;
    auto& p = rig.openPicker (rig.block (0, 1920));
    press (p, ChordSelector::extensionColumn, 1);   // C Maj7
    press (p, ChordSelector::alterationColumn, 6);  // add#11
    EXPECT_EQ (p.getWorkingChord().alteration, 6);
    press (p, ChordSelector::typeColumn, 3);        // sus4
    EXPECT_EQ (p.getWorkingChord().extension, 5);
    EXPECT_EQ (p.getWorkingChord().alteration, 9);
    EXPECT_TRUE (selectedIndices (p, ChordSelector::extensionColumn, 4).empty());
    EXPECT_TRUE (enabledIndices (p, ChordSelector::alterationColumn, 8).empty());

    press (p, ChordSelector::typeColumn, 6);        // 5
    EXPECT_TRUE (enabledIndices (p, ChordSelector::extensionColumn, 4).empty());
    EXPECT_TRUE (selectedIndices (p, ChordSelector::alterationColumn, 8).empty());
    EXPECT_EQ (p.getWorkingChord().getName(), "C5");

    // The chosen type or root cannot be switched off.
    press (p, ChordSelector::typeColumn, 6);
    EXPECT_TRUE (p.getButton (ChordSelector::typeColumn, 6)->selected);
    press (p, ChordSelector::rootColumn, 0);
    EXPECT_TRUE (p.getButton (ChordSelector::rootColumn, 0)->selected);
    EXPECT_EQ (p.getWorkingRoot(), 0);
}

TEST (ChordPicker, TheBassNoteLeadsTheListAndNoChordNoteIsLost)
{
    LaneRig rig;
    auto& p = rig.openPicker (rig.block (0, 1920));
    press (p, ChordSelector::bassColumn, 4);   // E
    EXPECT_EQ (p.getWorkingChord().notes, (std::vector<int> { 40, 48, 52, 55 }));
    EXPECT_EQ (p.getWorkingChord().getName(), "C/E");
    EXPECT_TRUE (p.isChordChanged());
    press (p, ChordSelector::bassColumn, 0);   // back to the root
    EXPECT_EQ (p.getWorkingChord().notes, (std::vector<int> { 48, 52, 55 }));
    EXPECT_EQ (p.getWorkingChord().getName(), "C");

    // A type change keeps the bass in front of the new voicing; taking the root as bass afterwards removes only it.
    press (p, ChordSelector::bassColumn, 7);   // G
    press (p, ChordSelector::typeColumn, 1);   // Cm/G
    EXPECT_EQ (p.getWorkingChord().notes, (std::vector<int> { 43, 48, 51, 55 }));
    EXPECT_TRUE (p.hasBassNoteInList());
    press (p, ChordSelector::extensionColumn, 0);   // Cm7/G
    EXPECT_EQ (p.getWorkingChord().notes.front(), 43);
    press (p, ChordSelector::bassColumn, 0);
    RiffChord cm7 (0, chordKindFromParts (1, 0, 9));
    EXPECT_EQ (p.getWorkingChord().notes, cm7.notes) << "every note of Cm7 is still there";
    EXPECT_EQ (p.getWorkingBass(), 0);

    // A chord whose list carries no bass note (a transposed block): choosing the root as bass removes nothing.
    LaneRig other;
    auto b = other.block (0, 1920);
    RiffChord withoutBassNote (0, 0);
    withoutBassNote.set (0, 0, 4, {});
    other.edits.updateChord (b, withoutBassNote);
    auto& q = other.openPicker (b);
    EXPECT_FALSE (q.hasBassNoteInList());
    press (q, ChordSelector::bassColumn, 0);
    EXPECT_EQ (q.getWorkingChord().notes, (std::vector<int> { 48, 52, 55 }));
    press (q, ChordSelector::bassColumn, 9);   // another bass is put in front, not over the root
    EXPECT_EQ (q.getWorkingChord().notes, (std::vector<int> { 45, 48, 52, 55 }));
}

TEST (ChordPicker, ARootChangeResetsTheBass)
{
    LaneRig rig;
    auto& p = rig.openPicker (rig.block (0, 1920));
    press (p, ChordSelector::bassColumn, 4);
    press (p, ChordSelector::rootColumn, 2);   // D
    EXPECT_EQ (p.getWorkingBass(), 2);
    EXPECT_EQ (selectedIndices (p, ChordSelector::bassColumn, 12), std::vector<int> { 2 });
    EXPECT_EQ (p.getWorkingChord().notes, (std::vector<int> { 50, 54, 57 }));
    EXPECT_EQ (selectedIndices (p, ChordSelector::rootColumn, 12), std::vector<int> { 2 });
}

TEST (ChordPicker, TheKeyboardLightsAndTogglesNotes)
{
    LaneRig rig;
    auto& p = rig.openPicker (rig.block (0, 1920));
    auto& k = p.getKeyboard();
    for (int n = 36; n < 84; ++n)
        EXPECT_EQ (k.keyForNote (n)->on, n == 48 || n == 52 || n == 55) << n;

    k.keyForNote (50)->press();
    EXPECT_EQ (k.getLitNotes(), (std::vector<int> { 48, 50, 52, 55 }));
    zev::test::pumpMessages (30);
    EXPECT_EQ (p.getWorkingChord().notes, (std::vector<int> { 48, 50, 52, 55 }));
    EXPECT_EQ (p.getWorkingChord().getName(), "Cadd9");
    k.keyForNote (50)->press();
    zev::test::pumpMessages (30);
    EXPECT_EQ (p.getWorkingChord().notes, (std::vector<int> { 48, 52, 55 }));
    EXPECT_EQ (p.getWorkingChord().getName(), "C");
    EXPECT_EQ (selectedIndices (p, ChordSelector::typeColumn, 9), std::vector<int> { 0 });

    // The last lit key cannot be switched off: a chord always has a note.
    k.keyForNote (52)->press();
    k.keyForNote (55)->press();
    zev::test::pumpMessages (30);
    EXPECT_EQ (k.getLitNotes(), std::vector<int> { 48 });
    k.keyForNote (48)->press();
    zev::test::pumpMessages (30);
    EXPECT_TRUE (k.keyForNote (48)->on);
    EXPECT_EQ (k.getLitNotes(), std::vector<int> { 48 });
    EXPECT_EQ (p.getWorkingChord().notes, std::vector<int> { 48 });

    // A note of 77 or more lights a key outside the shown 312 px.
    RiffChord high (0, 0);
    high.set (0, 41, 0, { 60, 64, 79 });
    rig.edits.updateChord (p.getChordBlock(), high);
    p.loadChord();
    EXPECT_TRUE (k.keyForNote (79)->on);
    EXPECT_GT (k.keyForNote (79)->getParentComponent()->getBoundsInParent().getX() + k.keyForNote (79)->getX(), 312);
}

TEST (ChordPicker, OkCancelKeysAndTheirHistoryEntries)
{
    LaneRig rig;
    auto b = rig.block (0, 1920);
    auto& p = rig.openPicker (b);
    const int entries = rig.edits.getNumTransactions();
    // Return with an unchanged chord closes without an entry; Escape closes without a change.
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    zev::test::pumpMessages (50);
    EXPECT_FALSE (p.isVisible());
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);
    p.setVisible (true);
    press (p, ChordSelector::rootColumn, 9);
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    zev::test::pumpMessages (50);
    EXPECT_FALSE (p.isVisible());
    EXPECT_EQ (b->chord.getName(), "C");
    EXPECT_EQ (rig.edits.getNumTransactions(), entries);

    // OK with a change: one "Change Chord" entry, undone as a whole.
    p.setVisible (true);
    p.loadChord();
    press (p, ChordSelector::rootColumn, 9);
    press (p, ChordSelector::typeColumn, 1);
    p.getOkButton()->triggerClick();
    zev::test::pumpMessages (50);
    EXPECT_EQ (b->chord.getName(), "Am");
    EXPECT_EQ (rig.lastEntry(), "Change Chord");
    EXPECT_FALSE (p.isVisible());
    EXPECT_TRUE (rig.edits.undo());
    EXPECT_EQ (b->chord.getName(), "C");
}

TEST (ChordPicker, TransposeRepitchesTheNotesUnderTheBlockInTheExport)
{
    zev::test::TempHome home;
    LaneRig rig (2);
    auto b = rig.block (0, 1920);
    // C E G on the A and D strings (open 45 and 50: frets 3, 2, 5).
    auto c = rig.tone (1, 3, 0, 400);     // 48
    auto e = rig.tone (2, 2, 480, 880);   // 52
    auto g = rig.tone (2, 5, 960, 1360);  // 55
    auto after = rig.tone (1, 3, 1920, 2300);   // beyond the block: stays
    const std::vector<int> before { c->getMidiNote(), e->getMidiNote(), g->getMidiNote() };
    auto& p = rig.openPicker (b);
    press (p, ChordSelector::rootColumn, 2);   // D major
    p.getTransposeButton()->triggerClick();
    zev::test::pumpMessages (50);
    EXPECT_EQ (rig.lastEntry(), "Transpose Chord");
    EXPECT_EQ (b->chord.getName(), "D");
    EXPECT_EQ (c->getMidiNote(), before[0] + 2);
    EXPECT_EQ (e->getMidiNote(), before[1] + 2);
    EXPECT_EQ (g->getMidiNote(), before[2] + 2);
    EXPECT_EQ (after->getMidiNote(), 48);

    rig.riffer.servePart (RiffPart::everything);
    RiffExporter exporter (home.documents(), "ZEV");
    const auto written = exporter.exportMidi (rig.content, rig.riffer.getPlayer(), "Transposed", false, false, [] (int s) { return s + 1; });
    ASSERT_TRUE (written) << written.error;
    juce::MidiFile file;
    juce::FileInputStream in ((juce::File (written.path)));
    ASSERT_TRUE (file.readFrom (in));
    std::vector<int> ons;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* ev : *file.getTrack (t))
            if (ev->message.isNoteOn() && ev->message.getNoteNumber() >= 40 && ev->message.getNoteNumber() < 70)
                ons.push_back (ev->message.getNoteNumber());
    std::sort (ons.begin(), ons.end());
    EXPECT_EQ (ons, (std::vector<int> { 48, 50, 54, 57 })) << "D F# A under the block, the C after it";

    // Undo puts chord and notes back in one step.
    EXPECT_TRUE (rig.edits.undo());
    EXPECT_EQ (b->chord.getName(), "C");
    EXPECT_EQ (c->getMidiNote(), before[0]);
}

TEST (ChordPicker, ADeletedBlockHidesItsPicker)
{
    LaneRig rig;
    auto b = rig.block (0, 1920);
    auto other = rig.block (1920, 3840);
    auto& p = rig.openPicker (b);
    // Deleting another block leaves it; deleting its own block hides it.
    rig.selection.selectChordBlock (other);
    rig.edits.beginTransaction ("Delete", true);
    rig.chords.deleteSelectedChordBlocks();
    EXPECT_TRUE (p.isVisible());
    rig.setTool (EditTool::Erase);
    rig.click (rig.chords, { rig.xOf (900), 10.0f });
    EXPECT_FALSE (p.isVisible());
    EXPECT_EQ (rig.blocks(), "");
    // A picker that is gone is never reached through the block.
    rig.picker.reset();
    closeChordPickerOf (b);
}

TEST (ChordPickerPaint, ButtonsTitlesAndTheChordName)
{
    LaneRig rig;
    auto& p = rig.openPicker (rig.block (0, 1920, 9, 1));
    p.resized();
    juce::Image image (juce::Image::ARGB, p.getWidth(), p.getHeight(), true);
    {
        juce::Graphics g (image);
        p.paintEntireComponent (g, true);
    }
    auto centre = [&] (int column, int index) {
        auto* b = p.getButton (column, index);
        return image.getPixelAt (b->getX() + 4, b->getY() + 3);
    };
    EXPECT_TRUE (zev::test::near (centre (ChordSelector::rootColumn, 9), juce::Colour (0xffa4e8ff))) << "A is chosen";
    EXPECT_TRUE (zev::test::near (centre (ChordSelector::rootColumn, 0), juce::Colour (0xff282828)));
    EXPECT_TRUE (zev::test::near (centre (ChordSelector::typeColumn, 1), juce::Colour (0xffa4e8ff))) << "min";
    // The body, the lit keys of A C E (57, 60, 64) and an unlit key.
    EXPECT_TRUE (zev::test::near (image.getPixelAt (60, 30), juce::Colour (0xff1e1e1e)));
    auto keyPixel = [&] (int note) {
        auto* k = p.getKeyboard().keyForNote (note);
        const auto at = k->getScreenBounds().getPosition() - p.getScreenBounds().getPosition();
        return image.getPixelAt (at.x + 3, at.y + k->getHeight() - 6);
    };
    EXPECT_TRUE (zev::test::near (keyPixel (57), juce::Colour (0xffa4e8ff)));
    EXPECT_TRUE (zev::test::near (keyPixel (55), juce::Colour (0xffb4b4b4)));
    EXPECT_TRUE (zev::test::near (keyPixel (58), juce::Colour (0xff191919)));
}
