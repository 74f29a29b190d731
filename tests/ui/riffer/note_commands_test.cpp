// The note maps' commands, keys and menu, and the preview: velocity rounding, fixed levels and steps (kept within
// 1..127), transposition joining one entry within its time window and choosing strings, grid moves at the riff's
// ends, moves between strings refused whole, key and menu dispatch, and the preview's MIDI through the plug-in
// controller's queue (key switch before the note, the note-off after its time, no note left hanging).

#include "tests/ui/riffer/CoupledRiffer.h"
#include "tests/ui/riffer/NoteMapRig.h"

#include <thread>

using zev::test::NoteMapRig;

namespace
{
const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

// The text character is left at zero, so the maps have only the key code and the modifiers to go
// by.
juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }
} // namespace

TEST (NoteCommands, VelocityRoundingAndFixedLevels)
{
    // Rounding goes to the nearest multiple of five, so 1 becomes 0 and 127 becomes 125. Fixing
    // leaves 0 alone and picks a level by range; the pairs 31/32, 95/96 and 125/126 sit on either
    // side of a change of level.
    struct Case
    {
        int velocity, rounded, fixed;
    } cases[] = { { 0, 0, 0 },     { 1, 0, 30 },     { 3, 5, 30 },    { 31, 30, 30 },   { 32, 30, 60 }, { 64, 65, 80 },
                  { 95, 95, 80 },  { 96, 95, 100 },  { 124, 125, 100 }, { 125, 125, 100 }, { 126, 125, 127 }, { 127, 125, 127 } };
    for (int command : { 12, 13 })
    {
        // Each command gets its own rig, because the first would leave changed velocities behind
        // for the second.
        NoteMapRig rig;
        std::vector<RiffNotePtr> notes;
        int t = 0;
        for (const auto& c : cases)
        {
            // Notes begin 240 ticks apart and last 200, so none overlap, even when the string
            // repeats after four.
            notes.push_back (rig.tone (t % 4, 3, t * 240, t * 240 + 200, c.velocity));
            ++t;
        }
        notes.push_back (rig.other (kRiffFxLane, 0, 100));
        // 124 tells the two commands apart: rounding gives 125, fixing gives 100.
        notes.back()->velocity = 124;
        // Only the first note is selected, yet the checks below expect all notes to change and the
        // selection to be empty afterwards.
        rig.selection.selectNote (true, true, notes.front());
        rig.stringMap.performCommand (command);
        // The bound is the case table, since the list of notes holds one more entry, the FX note
        // at its end.
        for (size_t i = 0; i < std::size (cases); ++i)
            EXPECT_EQ (notes[i]->velocity, command == 12 ? cases[i].rounded : cases[i].fixed) << cases[i].velocity;
        EXPECT_EQ (notes.back()->velocity, command == 12 ? 125 : 100) << "FX notes too";
        EXPECT_TRUE (rig.selection.getSelectedNotes().isEmpty());
        EXPECT_EQ (rig.history().back(), juce::String (command == 12 ? "Rounding All Note's Velocity" : "Fixing All Note's Velocity"));
        rig.edits.undo();
        EXPECT_EQ (notes.front()->velocity, 0);
        // This note had become 0 or 30, so it is the one that shows the undo took effect; the
        // first note stayed at 0 throughout.
        EXPECT_EQ (notes[1]->velocity, 1);
    }
}

TEST (NoteCommands, VelocityStepsKeepEveryNoteWithinOneTo127)
{
    struct Case
    {
        int command;
        std::vector<int> before, after;
        // Null means that the command must leave no entry in the undo history.
        const char* entry;
    };
    // Each note is clamped on its own and the spread of a group is not kept: command 29 takes ten
    // off, so 60 becomes 50 while 5 stops at 1. The entry's name depends on whether one note or
    // several are selected.
    const std::vector<Case> cases = {
        { 26, { 126, 127 }, { 127, 127 }, "Change Group Notes' Velocity" },
        { 29, { 5, 60 }, { 1, 50 }, "Change Group Notes' Velocity" },
        { 28, { 1, 1 }, { 1, 1 }, nullptr },
        { 27, { 120 }, { 127 }, "Change Note's Velocity" },
        { 29, { 4 }, { 1 }, "Change Note's Velocity" },
    };
    for (const auto& c : cases)
    {
        NoteMapRig rig;
        std::vector<RiffNotePtr> notes;
        for (size_t i = 0; i < c.before.size(); ++i)
        {
            notes.push_back (rig.tone ((int) i, 3, 0, 240, c.before[i]));
            rig.selection.selectNote (true, false, notes.back());
        }
        // Counted after the notes are added, because adding them writes entries of its own.
        const auto entries = rig.history().size();
        rig.stringMap.performCommand (c.command);
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ (notes[i]->velocity, c.after[i]) << c.command;
        if (c.entry == nullptr)
        {
            EXPECT_EQ (rig.history().size(), entries);
        }
        else
        {
            EXPECT_EQ (rig.history().back(), juce::String (c.entry));
        }
    }
}

TEST (NoteCommands, TranspositionJoinsWithinTwoSecondsAndChoosesStrings)
{
    NoteMapRig rig;
    // The two notes share a pitch but lie on different strings, so one expected value would fit
    // both while their frets differ.
    auto a = rig.tone (0, 5, 0, 240);   // A1 45 on E
    auto b = rig.tone (1, 0, 480, 720);   // A1 45 on A
    rig.selection.selectNote (true, false, a);
    rig.selection.selectNote (true, false, b);
    const auto entries = rig.history().size();
    // Each press raises the selection by a semitone, 45 to 46 to 47. The single entry expected
    // below depends on both presses falling within the joining window, so nothing slow may be put
    // between them.
    EXPECT_TRUE (rig.stringMap.keyPressed (key (juce::KeyPress::rightKey, ctrl)));
    EXPECT_TRUE (rig.stringMap.keyPressed (key (juce::KeyPress::rightKey, ctrl)));
    EXPECT_EQ (a->getMidiNote(), 47);
    EXPECT_EQ (rig.history().size(), entries + 1) << "two presses, one entry";
    EXPECT_EQ (rig.history().back(), juce::String ("Change Notes' Pitch"));
    // A press on the map in between starts a new entry.
    rig.setTool (EditTool::Select);
    // Tick 100 on string 0 lies inside the first note, so the click leaves that note selected
    // alone, and the second has to be added again before the next press.
    rig.click (rig.stringMap, { rig.xOf (100), rig.stringY (0) });
    rig.selection.selectNote (true, false, b);
    EXPECT_TRUE (rig.stringMap.keyPressed (key (juce::KeyPress::rightKey, ctrl)));
    EXPECT_EQ (rig.history().size(), entries + 2);

    // An octave up moves each note to a string that plays it, through the riffer's string choice.
    const auto planned = rig.riffer.planStringAssignment (rig.selection.getSelectedNotes().getNotes(), 12);
    EXPECT_TRUE (rig.stringMap.keyPressed (key (juce::KeyPress::rightKey, ctrl.withFlags (juce::ModifierKeys::shiftModifier))));
    for (size_t i = 0; i < planned.size(); ++i)
    {
        // A negative entry names no string, so there is nothing to compare for that note. Entries
        // match the selected notes by index.
        if (planned[i] >= 0)
        {
            EXPECT_EQ (rig.selection.getSelectedNotes().getNotes()[i]->string, planned[i]);
        }
    }
    for (const auto& n : rig.selection.getSelectedNotes().getNotes())
        EXPECT_TRUE (rig.riffer.isFretAllowed (n->string, n->getProperty (RiffNoteProperty::fret), false));

    // A note at the top of the range stops the whole transposition.
    NoteMapRig r2;
    auto top = r2.tone (3, 22, 0, 240);   // 77
    auto low = r2.tone (0, 3, 0, 240);
    r2.selection.selectNote (true, false, top);
    r2.selection.selectNote (true, false, low);
    const auto before = r2.history().size();
    // The low note at 43 has room to rise, but the one at 77 has none, so neither may move and no
    // entry may appear.
    r2.pianoMap.performCommand (18);
    EXPECT_EQ (top->getMidiNote(), 77);
    EXPECT_EQ (low->getMidiNote(), 43);
    EXPECT_EQ (r2.history().size(), before);
}

TEST (NoteCommands, GridMovesStopAtTheRiffsEnds)
{
    // A short riff is enough here, and all positions near its end are computed from its length and
    // grid.
    NoteMapRig rig (2);
    const int length = rig.riffer.getRiffLengthTicks(), g = rig.riffer.getGridTicks();
    auto first = rig.tone (0, 3, 0, 100);
    rig.selection.selectNote (true, true, first);
    const auto entries = rig.history().size();
    // The note already begins at tick 0, so the move to the left changes nothing and must not
    // write an empty entry.
    rig.stringMap.performCommand (24);
    EXPECT_EQ (first->begin, 0);
    EXPECT_EQ (rig.history().size(), entries);
    // The note begins 10 ticks before the last grid line. The move must land it on that line,
    // since a whole grid step from here would put its begin only 10 ticks before the riff's end.
    auto last = rig.tone (1, 3, length - g - 10, length - 20);
    rig.selection.selectNote (true, true, last);
    rig.stringMap.performCommand (25);
    EXPECT_EQ (last->begin, length - g);
    EXPECT_EQ (rig.history().back(), juce::String ("Move Note"));
    // Both notes are now selected. The first cannot go further left, so it must hold back the last
    // one too, although that has plenty of room.
    rig.selection.selectNote (true, false, first);
    rig.stringMap.keyPressed (key (juce::KeyPress::leftKey, shift));
    EXPECT_EQ (first->begin, 0);
    EXPECT_EQ (last->begin, length - g);
}

TEST (NoteCommands, StringMovesAreRefusedWholeAndAdjacentSelection)
{
    NoteMapRig rig;
    auto top = rig.tone (3, 2, 0, 240);
    auto mid = rig.tone (1, 2, 480, 720);
    rig.selection.selectNote (true, false, top);
    rig.selection.selectNote (true, false, mid);
    const auto entries = rig.history().size();
    // The note on string 3 has no higher string to go to, so the other one must stay on string 1
    // as well. The key still counts as used.
    EXPECT_TRUE (rig.stringMap.keyPressed (key (juce::KeyPress::upKey, shift)));
    EXPECT_EQ (top->string, 3);
    EXPECT_EQ (mid->string, 1);
    EXPECT_EQ (rig.history().size(), entries);
    EXPECT_TRUE (rig.stringMap.keyPressed (key (juce::KeyPress::downKey, shift)));
    EXPECT_EQ (top->string, 2);
    EXPECT_EQ (mid->string, 0);
    // The move keeps the pitch and changes the fret: fret 2 on string 3 and fret 7 on string 2 are
    // both 57.
    EXPECT_EQ (top->getMidiNote(), 57);
    EXPECT_EQ (rig.history().back(), juce::String ("Move Group Notes' Position"));

    // Previous and next walk the string's lane in the string view.
    auto later = rig.tone (0, 7, 960, 1200);
    // After the move down this note lies on string 0, in the same lane as the later one, which
    // makes the two neighbours for the arrow keys.
    rig.selection.selectNote (true, true, mid);
    rig.stringMap.keyPressed (key (juce::KeyPress::rightKey));
    EXPECT_TRUE (later->selected);
    EXPECT_EQ (rig.selection.getSelectedNotes().size(), 1u);
    rig.stringMap.keyPressed (key (juce::KeyPress::leftKey));
    EXPECT_TRUE (mid->selected);
}

TEST (NoteCommands, KeyTableAndMenuDispatch)
{
    NoteMapRig rig;
    auto a = rig.tone (0, 3, 0, 480);
    auto b = rig.tone (0, 3, 240, 720);   // overlapping: Alt+L removes it
    rig.selection.selectNote (true, true, a);
    // An unused key must return false, because JUCE then offers it to the parent components. The
    // Alt state is a separate column since it does not travel in the key press.
    struct Case
    {
        juce::KeyPress press;
        bool alt;
        bool used;
    } cases[] = { { key (juce::KeyPress::leftKey), true, false }, { key (juce::KeyPress::rightKey), true, false },
                  { key ('l'), false, false },                      { key (juce::KeyPress::upKey), false, false },
                  { key ('x'), false, false },                      { key ('g'), false, true } };
    for (const auto& c : cases)
    {
        // The maps take Alt from the shared tools: the same key press for L is refused without it
        // here and accepted with it below.
        rig.tools.setModifierKeys (c.alt ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys());
        EXPECT_EQ (rig.stringMap.keyPressed (c.press), c.used) << c.press.getTextDescription();
    }
    rig.tools.setModifierKeys (juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_TRUE (rig.stringMap.keyPressed (key ('l')));
    EXPECT_EQ (rig.history().back(), juce::String ("Deoverlap All"));
    EXPECT_LE (a->end, b->begin);
    // Without this reset the following keys would still be taken as Alt combinations.
    rig.tools.setModifierKeys ({});
    // Up and Down transpose in the piano roll only.
    rig.selection.selectNote (true, true, a);
    EXPECT_TRUE (rig.pianoMap.keyPressed (key (juce::KeyPress::upKey)));
    EXPECT_EQ (a->getMidiNote(), 44);

    // P: the loop becomes the selection's range.
    EXPECT_TRUE (rig.stringMap.keyPressed (key ('p')));
    EXPECT_EQ (rig.head.getLoopStart(), a->begin);
    EXPECT_EQ (rig.head.getLoopEnd(), a->end);

    // The menu: its ids, its enabled entries, and where each choice goes.
    rig.selection.clearAll();
    // The selection was cleared first because the enabled entries depend on it: with nothing
    // selected, ids 3 to 7 are listed but disabled.
    rig.stringMap.buildContextMenu();
    std::vector<int> ids, enabled;
    // The iterator does not descend into submenus by default, and separators carry id 0, so only
    // the top level's own choices are collected.
    for (juce::PopupMenu::MenuItemIterator it (rig.stringMap.getContextMenu()); it.next();)
        if (it.getItem().itemID != 0)
        {
            ids.push_back (it.getItem().itemID);
            if (it.getItem().isEnabled)
                enabled.push_back (it.getItem().itemID);
        }
    EXPECT_EQ (ids, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17 }));
    EXPECT_EQ (enabled, (std::vector<int> { 1, 2, 8, 10, 11, 12, 13, 14, 15, 16, 17 }));
    // Results go three ways: 103 chooses tool 3, 4 and 0 are passed on as menu commands, and 26 is
    // carried out by the map itself, raising the velocity from 80 to 81. Zero is what JUCE reports
    // for a menu closed without a choice.
    rig.stringMap.handleMenuResult (103);
    rig.stringMap.handleMenuResult (4);
    rig.stringMap.handleMenuResult (0);
    rig.selection.selectNote (true, true, a);
    rig.stringMap.handleMenuResult (26);
    EXPECT_EQ (rig.chosenTools, (std::vector<int> { 3 }));
    EXPECT_EQ (rig.menuCommands, (std::vector<int> { 4, 0 }));
    EXPECT_EQ (a->velocity, 81);
}

TEST (NoteCommands, InspectorVelocityAndLegatoTypeFollowTheRiffersRules)
{
    const auto typeOf = [] (const RiffNotePtr& n) { return n->getProperty (RiffNoteProperty::legatoType); };
    const auto articulationOf = [] (const RiffNotePtr& n) { return n->getProperty (RiffNoteProperty::articulation); };
    // The same steps run on two riffers, because only the coupled one ties a legato note's type to
    // its velocity; the other must leave the second value alone.
    for (bool coupled : { false, true })
    {
        SCOPED_TRACE (coupled ? "coupled riffer" : "the instrument's riffer");
        NoteMapRig rig (8, 300, coupled ? std::make_unique<zev::test::CoupledRiffer>() : nullptr);
        auto legato = rig.other (kRiffLegatoLane, 0, 240);
        auto tone = rig.tone (0, 3, 480, 720, 80);
        // The undo checks below compare with these starting values, so the test stops here if they
        // differ.
        ASSERT_EQ (legato->velocity, 80);
        ASSERT_EQ (typeOf (legato), 0);
        rig.selection.selectNote (true, true, legato);
        rig.selection.selectNote (true, false, tone);
        const int entries = rig.edits.getNumTransactions();

        // Velocity: the tone note takes the accent from 126; the legato note the type its velocity asks for.
        rig.edits.beginTransaction ("Update Selected Note's Velocity", true);
        rig.stringMap.setSelectedNotesProperty (RiffNoteProperty::velocity, 126, true);
        EXPECT_EQ (rig.edits.getNumTransactions(), entries + 1);
        EXPECT_EQ (articulationOf (tone), 1);
        EXPECT_EQ (legato->velocity, 126);
        EXPECT_EQ (typeOf (legato), coupled ? 2 : 0);
        EXPECT_TRUE (rig.edits.undo());
        EXPECT_TRUE (legato->velocity == 80 && typeOf (legato) == 0 && tone->velocity == 80 && articulationOf (tone) == 0)
            << "one undo gives back velocities, type and articulation";

        // Legato type: the velocity the type asks for; tone notes have no type.
        rig.edits.beginTransaction ("Update Selected Note's Legato Type", true);
        rig.stringMap.setSelectedNotesProperty (RiffNoteProperty::legatoType, 1, true);
        EXPECT_EQ (typeOf (legato), 1);
        // With the coupled riffer type 1 asks for velocity 64; otherwise the old 80 stays.
        EXPECT_EQ (legato->velocity, coupled ? 64 : 80);
        EXPECT_EQ (tone->velocity, 80);
        EXPECT_TRUE (rig.edits.undo());
        EXPECT_TRUE (legato->velocity == 80 && typeOf (legato) == 0);
    }
}

TEST (NoteCommands, CtrlRightClickOnlyTogglesTheNote)
{
    NoteMapRig rig;
    auto a = rig.tone (0, 3, 0, 480);
    auto b = rig.tone (1, 3, 0, 480);
    rig.selection.selectNote (true, true, b);
    rig.setTool (EditTool::Select, ctrl);
    const juce::Point<float> at { rig.xOf (200), rig.stringY (0) };
    // As with a real pointer, a move reaches the map before the press does.
    rig.stringMap.mouseMove (zev::test::mouseEvent (rig.stringMap, at, ctrl));
    rig.stringMap.mouseDown (zev::test::mouseEvent (rig.stringMap, at, ctrl.withFlags (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_TRUE (a->selected);
    EXPECT_TRUE (b->selected);
    // The call returns true if a menu was open, so false shows that the right button brought up
    // none.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

//==============================================================================
TEST (NotePreview, KeySwitchBeforeTheNoteAndNoteOffAfterItsTime)
{
    NoteMapRig rig;
    auto a = rig.tone (1, 5, 0, 480, 90);   // D2 50
    rig.edits.setNoteArticulation (a, 3);
    // The key switch's number and velocity are read from the note's own message, so the expected
    // texts follow whatever the articulation produces.
    const auto& ks = asToneNote (a.get())->messages[KQRiffToneNote::articulationOnSlot];
    ASSERT_TRUE (ks.isNoteOn());
    const auto ksOn = "on " + std::to_string (ks.getNoteNumber()) + " " + std::to_string (ks.getVelocity());
    const auto ksOff = "off " + std::to_string (ks.getNoteNumber()) + " " + std::to_string (ks.getVelocity());

    // The clock starts before the preview: its timer runs from the call, however long the call takes.
    const auto started = juce::Time::getMillisecondCounter();
    rig.stringMap.previewNote (a, true);
    // The key switch is released at once, in the same batch, while the note's own note-off has to
    // wait for its timer.
    EXPECT_EQ (rig.controller.takeText(), (std::vector<std::string> { ksOn, "on 50 90", ksOff }));
    std::vector<std::string> later;
    // Polling ends with the first batch that arrives, and the two-second limit keeps a lost
    // note-off from hanging the test.
    while (later.empty() && juce::Time::getMillisecondCounter() - started < 2000)
    {
        zev::test::pumpMessages (20);
        later = rig.controller.takeText();
    }
    EXPECT_EQ (later, (std::vector<std::string> { "off 50 80" }));
    // Only the lower bound is checked, because a busy message loop may deliver the note-off late
    // but never early.
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 240u);

    // Muted notes are never heard; FX notes send their note-off first.
    a->muted = true;
    rig.stringMap.previewNote (a, false);
    EXPECT_TRUE (rig.controller.takeText().empty());
    auto fx = rig.other (kRiffFxLane, 960, 1200);
    rig.stringMap.previewNote (fx, false);
    const auto fxText = rig.controller.takeText();
    // The size is asserted before indexing, since an empty or shorter result would make the
    // accesses below invalid.
    ASSERT_EQ (fxText.size(), 2u);
    EXPECT_EQ (fxText[0].substr (0, 4), "off ");
    EXPECT_EQ (fxText[1].substr (0, 3), "on ");
    // Off: nothing at all.
    a->muted = false;
    // The note has just been unmuted, so the silence can come only from this setting.
    rig.shared.previewOnClick = false;
    rig.stringMap.previewNote (a, true);
    EXPECT_TRUE (rig.controller.takeText().empty());
}

TEST (NotePreview, ThePressedKeyIsReleasedEvenAfterADragOrWhilePlaying)
{
    for (bool playing : { false, true })
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");
        NoteMapRig rig;
        rig.shared.playing = playing;
        auto a = rig.tone (1, 5, 960, 1440, 90);   // D2 50
        // An off-velocity of 0 differs from the 80 seen in the timed preview, so the release can
        // be recognised by its text.
        asToneNote (a.get())->offVelocity = 0;
        rig.setTool (EditTool::Select);
        // Tick 1200 is the middle of the note, well away from both ends, so the drag moves the
        // note instead of changing its length.
        const juce::Point<float> from { rig.xOf (1200), rig.stringY (1) };
        // Press, drag up two frets, release.
        rig.gesture (rig.stringMap, from, { from.translated (0, -20.0f), from.translated (0, -40.0f) });
        EXPECT_EQ (a->getMidiNote(), 52);
        const auto sent = rig.controller.takeText();
        // Note-ons less note-offs for key 50. The drag has changed the note's pitch to 52 by the
        // time of the release, so a note-off built from the current pitch would leave 50 sounding
        // and the count at 1.
        int sounding50 = 0;
        for (const auto& s : sent)
        {
            if (s.rfind ("on 50 ", 0) == 0)
                ++sounding50;
            if (s.rfind ("off 50 ", 0) == 0)
                --sounding50;
        }
        EXPECT_EQ (sounding50, 0) << "the pressed key's note-off went out";
        // The last message is pinned only while playing; when stopped, only the balance for key 50
        // is checked.
        if (playing)
        {
            EXPECT_EQ (sent.back(), "off 50 0") << "the release sends the pressed key with the note's off-velocity";
        }
        EXPECT_EQ (rig.stringMap.getSoundingPreviewKey(), -1);
        // About 600 ms of messages lets note-off timers that are still pending fire before the rig
        // is destroyed.
        for (int i = 0; i < 30; ++i)
            zev::test::pumpMessages (20);
    }
}

TEST (NotePreview, AHundredAndFirstTimedPreviewGetsNoTimer)
{
    NoteMapRig rig;
    auto a = rig.other (kRiffLegatoLane, 0, 240);
    for (int i = 0; i < 101; ++i)
        rig.stringMap.previewNote (a, true);
    // This drops what the calls sent directly. JUCE timers fire on the message thread, which has
    // not been pumped yet, so no timed note-off is lost here.
    rig.controller.take();
    int offs = 0;
    const auto started = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - started < 700)
    {
        zev::test::pumpMessages (20);
        offs += (int) rig.controller.take().size();
    }
    // Each timer contributes one message, so 101 previews yielding 100 shows the limit on pending
    // timers.
    EXPECT_EQ (offs, 100);
}
