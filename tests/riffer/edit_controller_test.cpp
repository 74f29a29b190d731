// The riff's edit commands and history: entries joined or forced, history names and position, the modified
// state, drags that merge into one action, the ranges an undo reports, what each note action and command does,
// and a seeded run of random commands whose undo-all and redo-all give back the documents exactly.

#include "core/base/MusicHelpers.h"
#include "riffer/KQRiffer.h"
#include "riffer/RiffAutoModulation.h"
#include "riffer/RiffEditController.h"
#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"
#include "tables/ChordTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

namespace
{
// A macro and not a function, so that a failed check is reported at the line of the test that used
// it. The model's problems come back as text and are compared with an empty string, which makes a
// failure print the broken rules themselves. It does not stop the test; loops that should end at
// the first broken state use ASSERT_EQ on modelProblems instead.
#define EXPECT_CONSISTENT(riffer) EXPECT_EQ (modelProblems (riffer), "")

/** The model's own rules plus the velocity lane holding exactly the notes of lanes 0..41. */
std::string modelProblems (ZUNRiffer& riffer)
{
    auto& content = riffer.getContent();
    auto problems = checkRiffInvariants (content);
    // Multisets of addresses: a note filed twice on one side and once on the other makes the two
    // differ, which plain sets would hide. Since objects and not values are compared, a copy of a
    // note in the velocity lane counts as a mismatch too.
    std::multiset<const KQRiffElementBase*> inLanes, inVelocityLane;
    // The upper bound is inclusive because the FX lane is the last one whose notes have to appear
    // in the velocity lane.
    for (int lane = 0; lane <= kRiffFxLane; ++lane)
        for (const auto& note : content.getLane (lane).getNotes())
            inLanes.insert (note.get());
    for (auto* item : content.getVelocityLane().items)
        inVelocityLane.insert (item);
    if (inLanes != inVelocityLane)
        problems.add ("the velocity lane does not hold the riff's notes");
    return problems.joinIntoString ("\n").toStdString();
}

/** Every note of every lane with the fields an edit can change, and the string chains. */
std::string dump (const RiffContent& content)
{
    // The text is what the undo and redo tests compare, so a field missing here can change without
    // those tests noticing. It tells nothing about object identity; tests that need the same
    // object back compare pointers. A new field that an edit can change should be added here.
    std::ostringstream out;
    for (int lane = 0; lane < kRiffLaneCount; ++lane)
    {
        // Notes of equal begins keep no meaningful order in a pitch lane: the dump sorts each lane's texts.
        std::vector<std::string> texts;
        for (const auto& n : content.getLane (lane).getNotes())
        {
            std::ostringstream text;
            text << " [" << n->kind << " " << n->begin << "-" << n->end << " v" << n->velocity << " m" << n->muted << " p"
                << n->pitchIndex << " s" << n->string;
            for (int property : { 6, 7, 8, 9, 10, 11 })
                text << " " << n->getProperty (property);
            // A link is written as the begin of the neighbour, or -1 for none, because an address
            // would differ from run to run and mean nothing in a failure message. A chain that is
            // wrongly joined after an undo therefore shows up even if the notes themselves are
            // right.
            if (auto* tone = asToneNote (n.get()))
                text << " <" << (tone->prevLinked != nullptr ? tone->prevLinked->begin : -1) << " >"
                    << (tone->nextLinked != nullptr ? tone->nextLinked->begin : -1);
            text << "]";
            texts.push_back (text.str());
        }
        // Lanes from kRiffFirstStringLane on are left in their stored order, so for them the order
        // of the notes is part of what two dumps compare.
        if (lane < kRiffFirstStringLane)
            std::sort (texts.begin(), texts.end());
        out << "lane " << lane << ":";
        for (const auto& t : texts)
            out << t;
        out << "\n";
    }
    // The count starts at -1, one below the numbered controllers. A lane that does not exist and a
    // lane without points both leave no text, so an undo that leaves an empty lane behind still
    // equals the document before it.
    for (int lane = -1; lane < kControllerLaneCount; ++lane)
    {
        const auto* c = content.getControllerLane (lane);
        if (c == nullptr || c->isEmpty())
            continue;
        out << "cc " << lane << ":";
        for (const auto& p : c->getPoints())
            out << " [" << p->tick << " " << p->value << " " << p->curveType << " " << p->tickProportion << " " << p->valueProportion << "]";
        out << "\n";
    }
    // Blocks are written in stored order, so an undo that restores the blocks but not their
    // sequence gives a different text.
    for (const auto& b : content.getChordBlocks())
    {
        out << "chord " << b->begin << "-" << b->end << " " << b->chord.root << " " << b->chord.kind << " " << b->chord.base << " "
            << b->chord.extension << " " << b->chord.alteration << " " << b->chord.bass << " (";
        for (int n : b->chord.notes)
            out << n << " ";
        out << ")\n";
    }
    // The measure count, tempo and key close the text. AKeyChange tests cut the string at its last
    // "key", so nothing that follows the key index may contain that word. The saved measure count
    // and the clean state are not included and are checked separately.
    out << "measures " << content.measures << " tempo " << content.tempo << " key " << content.keyIndex << "\n";
    return out.str();
}

// One riffer with its edit controller, fresh for each use, so histories of different cases do not
// mix. The constructor hands the controller a callback that captures this, so a Fixture has to
// stay where it was built: a copied or moved one would still report into the old object.
struct Fixture
{
    Fixture()
    {
        riffer.setGeneratorHeld (true);
        edit.setOnRangeChanged ([this] (int s, int e) { reported.push_back ({ s, e }); });
    }

    // Adding the note and setting its end share one forced entry, so one undo removes the whole
    // note. That entry stays current afterwards: edits made without a beginTransaction of their
    // own join "Add Note". The null check is an EXPECT because gtest's ASSERT macros return
    // without a value and cannot be used in a function that returns something.
    RiffNotePtr tone (int string, int fret, int begin, int end)
    {
        edit.beginTransaction ("Add Note", true);
        auto note = edit.addNewToneNote (string, fret, begin);
        EXPECT_NE (note, nullptr);
        edit.setNoteEnd (note, end);
        return note;
    }

    // Has to be declared before edit, because members are initialised in the order of their
    // declaration and edit is bound by calling into riffer.
    ZUNRiffer riffer;
    RiffEditController& edit = riffer.getEditController();
    // Ranges in the order they were reported, from edits as well as from undo. Tests clear the
    // list right before the undo they want to look at.
    std::vector<TickRange> reported;
};
} // namespace

//==============================================================================
TEST (RiffEditController, EntriesJoinUnderTheSameNameUnlessForcedAndTheModifiedStateFollowsThePosition)
{
    Fixture f;
    auto& content = f.riffer.getContent();
    // Counts the calls that tell a listener the riff was modified; the callback refers to this
    // local, so both live in the same scope as the fixture.
    int modifiedCalls = 0;
    content.onModified = [&] { ++modifiedCalls; };

    // With an empty history both directions answer false and do nothing, which is also what ends
    // the "while (undo())" loops further down.
    EXPECT_FALSE (f.edit.undo());
    EXPECT_FALSE (f.edit.redo());

    // The steps give a begin of 0, then 10 and 20 in one joined entry, then 30 in a forced one.
    // The three undos below therefore have to step back to 20, to 0 and finally to no note at all.
    f.edit.beginTransaction ("Add Note", true);
    auto a = f.edit.addNewToneNote (1, 3, 0);
    f.edit.beginTransaction ("Move Note", true);
    f.edit.moveNoteX (a, 10);
    f.edit.beginTransaction ("Move Note", false);   // joins
    f.edit.moveNoteX (a, 10);
    f.edit.beginTransaction ("Move Note", true);    // forced: a second entry
    f.edit.moveNoteX (a, 10);
    f.edit.beginTransaction ("Mute Note", true);    // begun without an action: no entry

    // Fatal, since the name checks below index entries 0 to 2. The begun but unused "Mute Note"
    // must not appear in the count: an entry comes into being with its first action, not with
    // beginTransaction.
    ASSERT_EQ (f.edit.getNumTransactions(), 3);
    EXPECT_EQ (f.edit.getHistoryPosition(), 3);
    const char* names[] = { "Add Note", "Move Note", "Move Note" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (f.edit.getTransactionName (i), names[i]);
    EXPECT_FALSE (content.isClean());
    EXPECT_GT (modifiedCalls, 0);

    // The note pointer stays usable through all undos because the test shares ownership of it,
    // even after the last one has taken the note out of the riff.
    EXPECT_TRUE (f.edit.undo());
    EXPECT_EQ (a->begin, 20);
    EXPECT_EQ (f.edit.getHistoryPosition(), 2);
    EXPECT_EQ (f.edit.getTransactionName (2), "Move Note") << "a redoable entry keeps its name";
    EXPECT_TRUE (f.edit.undo());
    EXPECT_EQ (a->begin, 0) << "the joined entry undoes both moves";
    EXPECT_TRUE (f.edit.undo());
    EXPECT_TRUE (content.isClean());
    EXPECT_TRUE (content.getLane (kRiffFirstStringLane + 1).isEmpty());
    EXPECT_FALSE (f.edit.undo());
    EXPECT_CONSISTENT (f.riffer);

    // A measure count changed outside the history keeps the riff modified with nothing left to undo.
    content.measures = 8;
    // The count was written straight into the content, so nothing has told the controller about
    // it. updateModifiedState has to be called by hand, and it notifies exactly once for this
    // change.
    modifiedCalls = 0;
    f.edit.updateModifiedState();
    EXPECT_FALSE (content.isClean());
    EXPECT_EQ (modifiedCalls, 1);
    // Clean needs two things at once: no entry applied, and a measure count equal to the saved
    // one. Setting the saved count to 8 restores the second condition while the history still
    // stands at position 0.
    content.savedMeasures = 8;
    f.edit.updateModifiedState();
    EXPECT_TRUE (content.isClean());

    EXPECT_TRUE (f.edit.redo());
    EXPECT_FALSE (content.isClean());
    EXPECT_EQ (f.edit.getHistoryPosition(), 1);
    // Clearing drops the entries but leaves the document as it is, here with the redone note still
    // in place, and the model has to remain consistent.
    f.edit.clearHistory();
    EXPECT_EQ (f.edit.getNumTransactions(), 0);
    EXPECT_CONSISTENT (f.riffer);
}

// Each drag runs two steps under one name and has to end as one action, not just one entry. Its
// undo then has to return to the state before the first step, and its redo has to land on the
// state after the second, which holds only if the merged action keeps the first old and the last
// new values.
TEST (RiffEditController, ADragMergesIntoOneActionHoldingTheFirstOldAndTheLastNewState)
{
    // The first merge of each kind is where handing the history its own new action back would free it.
    Fixture f;
    auto n = f.tone (1, 5, 0, 480);
    auto fx = f.edit.addNewNote (kRiffFxLane, 960);
    auto legato = f.edit.addNewNote (kRiffLegatoLane, 1920);
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (legato, nullptr);

    // One kind of drag: two successive steps, a reader for the state they change, and the value
    // after both. The reader returns a single int, so cases with several affected fields pack them
    // into one number.
    struct Drag
    {
        const char* name;
        std::function<void()> step1, step2;
        std::function<int()> value;
        int expected;
    };
    // String 1 is open at MIDI 45, so fret 5 sounds 50. Nine semitones up is 59, which is still on
    // string 1 at fret 14; two semitones up is fret 7. The expected values of the "pitch" and
    // "fret" cases below come from this.
    const int pitch0 = n->pitchIndex;
    // Moves take offsets, so 120 and 240 add up to a begin of 360, while the setters take absolute
    // values and the second simply wins. The "mute" drag ends where it began, at 0, and must still
    // be one action that can be undone and redone.
    const std::vector<Drag> drags {
        { "velocity", [&] { f.edit.setNoteVelocity (n, 70); }, [&] { f.edit.setNoteVelocity (n, 90); }, [&] { return n->velocity; }, 90 },
        { "move", [&] { f.edit.moveNoteX (n, 120); }, [&] { f.edit.moveNoteX (n, 240); }, [&] { return n->begin; }, 360 },
        { "begin", [&] { f.edit.setNoteBegin (n, 100); }, [&] { f.edit.setNoteBegin (n, 200); }, [&] { return n->begin; }, 200 },
        { "end", [&] { f.edit.setNoteEnd (n, 600); }, [&] { f.edit.setNoteEnd (n, 700); }, [&] { return n->end; }, 700 },
        { "pitch", [&] { f.edit.setNotePitch (n, pitch0 + 2); }, [&] { f.edit.setNotePitch (n, pitch0 + 9); },
          [&] { return n->pitchIndex * 100 + n->string * 10 + n->getProperty (8); }, (pitch0 + 9) * 100 + 1 * 10 + 14 },
        { "fret", [&] { f.edit.setNoteFret (n, 6); }, [&] { f.edit.setNoteFret (n, 7); }, [&] { return n->getProperty (8) * 100 + n->pitchIndex; }, 700 + pitch0 + 2 },
        { "off velocity", [&] { f.edit.setNoteOffVelocity (n, 10); }, [&] { f.edit.setNoteOffVelocity (n, 20); }, [&] { return n->getProperty (9); }, 20 },
        { "articulation", [&] { f.edit.setNoteArticulation (n, 2); }, [&] { f.edit.setNoteArticulation (n, 3); }, [&] { return n->getProperty (11); }, 3 },
        { "slide out", [&] { f.edit.setNoteSlideOutType (n, 1); }, [&] { f.edit.setNoteSlideOutType (n, 2); }, [&] { return n->getProperty (10); }, 2 },
        { "mute", [&] { f.edit.setNoteMuted (n, true); }, [&] { f.edit.setNoteMuted (n, false); }, [&] { return (int) n->muted; }, 0 },
        { "fx articulation", [&] { f.edit.setFXNoteArticulation (fx, 4); }, [&] { f.edit.setFXNoteArticulation (fx, 7); }, [&] { return fx->getProperty (6); }, 7 },
        { "legato type", [&] { f.edit.setLegatoType (legato, 1); }, [&] { f.edit.setLegatoType (legato, 3); }, [&] { return legato->getProperty (7); }, 3 },
    };

    for (const auto& drag : drags)
    {
        SCOPED_TRACE (drag.name);
        const int position = f.edit.getHistoryPosition();
        const int before = drag.value();
        const auto document = dump (f.riffer.getContent());
        // The first begin is forced so the drag cannot join the one before it. The second, with
        // the same name and not forced, is what a continued drag does: it keeps the entry open so
        // the next action can merge into the last.
        f.edit.beginTransaction (juce::String ("Drag ") + drag.name, true);
        drag.step1();
        f.edit.beginTransaction (juce::String ("Drag ") + drag.name, false);
        drag.step2();
        EXPECT_EQ (f.edit.getHistoryPosition(), position + 1);
        // The position alone would also rise by one if both actions were kept side by side in the
        // entry; this count shows that they became one.
        EXPECT_EQ (f.edit.getHistory().getNumActionsInCurrentTransaction(), 1);
        EXPECT_EQ (drag.value(), drag.expected);
        const auto dragged = dump (f.riffer.getContent());
        EXPECT_CONSISTENT (f.riffer);
        ASSERT_TRUE (f.edit.undo());
        EXPECT_EQ (drag.value(), before);
        EXPECT_EQ (dump (f.riffer.getContent()), document);
        EXPECT_CONSISTENT (f.riffer);
        ASSERT_TRUE (f.edit.redo());
        EXPECT_EQ (dump (f.riffer.getContent()), dragged);
        EXPECT_CONSISTENT (f.riffer);
        // The last undo puts the document back to where this drag found it, so the cases do not
        // depend on their order. The entry it leaves behind is dropped when the next drag performs
        // its first action.
        ASSERT_TRUE (f.edit.undo());
    }

    // A begin change then an end change on one note stay two actions.
    f.edit.beginTransaction ("Resize", true);
    // A begin change and an end change hold different old and new values, so merging one into the
    // other would lose one of them. They share the entry, which means one undo still reverts both.
    f.edit.setNoteBegin (n, 60);
    f.edit.setNoteEnd (n, 600);
    EXPECT_EQ (f.edit.getHistory().getNumActionsInCurrentTransaction(), 2);
}

// An action carries the tick range that has to be refreshed. After a merge that range must cover
// each position the note has been at, and an undo of several actions must report one joined range
// instead of one per action.
TEST (RiffEditController, TheMergedMoveCoversEveryPositionAndAnUndoReportsTheJoinedRanges)
{
    Fixture f;
    auto n = f.tone (0, 5, 0, 480);
    f.edit.beginTransaction ("Move Note", true);
    f.edit.moveNoteX (n, 120);
    f.edit.moveNoteX (n, 240);
    // The history lends out pointers to actions it still owns. They are valid only while the entry
    // exists, so the test reads them before anything else is performed.
    juce::Array<const juce::UndoableAction*> actions;
    f.edit.getHistory().getActionsInCurrentTransaction (actions);
    ASSERT_EQ (actions.size(), 1);
    auto* move = dynamic_cast<const NoteMoveXAction*> (actions[0]);
    ASSERT_NE (move, nullptr);
    EXPECT_EQ (move->oldBegin, 0);
    EXPECT_EQ (move->newBegin, 360);
    // The note began at 0 and ended at 480; moved by 120 and 240 it ends at 840. The range runs
    // from the earliest begin to the latest end, so the places the note left are refreshed along
    // with the place it reached.
    EXPECT_EQ (move->range, (TickRange { 0, 840 }));

    // Two moves over (0, 480) and (480, 960) of different notes: one report, (0, 960).
    Fixture g;
    auto a = g.tone (0, 5, 0, 240);
    auto b = g.tone (2, 5, 720, 960);
    g.edit.beginTransaction ("Move Notes", true);
    // The first note goes from 0-240 to 240-480 and covers (0, 480); the second goes from 720-960
    // to 480-720 and covers (480, 960). The ranges touch at 480 and come back as one.
    g.edit.moveNoteX (a, 240);
    g.edit.moveNoteX (b, -240);
    g.reported.clear();
    ASSERT_TRUE (g.edit.undo());
    ASSERT_EQ (g.reported.size(), 1u);
    EXPECT_EQ (g.reported[0], (TickRange { 0, 960 }));

    // Property changes that are not moves report nothing on undo.
    g.edit.beginTransaction ("Change Note's Velocity", true);
    // A velocity change moves nothing in time, so its undo leaves the callback silent. Code that
    // needs to react to such an undo cannot rely on the range report.
    g.edit.setNoteVelocity (a, 100);
    g.reported.clear();
    ASSERT_TRUE (g.edit.undo());
    EXPECT_TRUE (g.reported.empty());
    EXPECT_CONSISTENT (g.riffer);
}

TEST (RiffEditController, SingleNoteActions)
{
    {   // Slide-out types reach into or stop at the next note on the string, and undo gives the end back.
        Fixture f;
        // The next note on string 1 begins at 1200, and the gap from 960 to there is what the
        // slide has to bridge. Type 1 ends the note at 1220, 20 ticks inside the next note; type 0
        // brings a reaching note back to 1200.
        auto a = f.tone (1, 3, 0, 960);
        f.tone (1, 5, 1200, 1440);
        f.edit.beginTransaction ("Change Note's Articulation", true);
        f.edit.setNoteSlideOutType (a, 1);
        EXPECT_EQ (a->end, 1220);
        EXPECT_CONSISTENT (f.riffer);
        f.edit.undo();
        EXPECT_EQ (a->end, 960);
        f.edit.beginTransaction ("Change Note's End", true);
        // Starts from an end that is already 20 ticks past the next begin. Choosing the slide
        // again must not add another 20 and give 1240, so applying the type repeatedly is
        // harmless.
        f.edit.setNoteEnd (a, 1220);
        f.edit.setNoteSlideOutType (a, 1);
        EXPECT_EQ (a->end, 1220) << "already reaching into the next note";
        f.edit.beginTransaction ("Change Note's Articulation", true);
        f.edit.setNoteSlideOutType (a, 0);
        EXPECT_EQ (a->end, 1200);
        EXPECT_CONSISTENT (f.riffer);
    }
    {   // A fret moves the note between pitch lanes and leaves its string lane alone; a pitch its string can
        // play keeps the string; one no string can reach changes nothing.
        Fixture f;
        // String 2 is open at 50, so fret 3 is MIDI 53. Fret 5 raises the pitch index by 2, and an
        // index of p0 + 4 is MIDI 57, fret 7 on the same string.
        auto n = f.tone (2, 3, 0, 480);
        const int p0 = n->pitchIndex;
        f.edit.setNoteFret (n, 5);
        EXPECT_EQ (n->pitchIndex, p0 + 2);
        // The note is looked up through its new pitch lane, at tick 10 inside its span. Changing
        // the field without refiling the note would pass the check above and fail here.
        EXPECT_EQ (f.riffer.getContent().findNoteAt (p0 + 2, 10), n);
        EXPECT_EQ (n->string, 2);
        f.edit.setNotePitch (n, p0 + 4);
        EXPECT_EQ (n->string, 2);
        EXPECT_EQ (n->getProperty (8), 7);
        f.edit.setNotePitch (n, 0);   // below string 2: a lower string takes it
        EXPECT_LT (n->string, 2);
        // Tests the relation between the sounding note, the open string and the fret instead of
        // fixed numbers, so it holds for whichever lower string was chosen.
        EXPECT_EQ (n->getMidiNote() - f.riffer.getOpenStringNote (n->string), n->getProperty (8));
        EXPECT_CONSISTENT (f.riffer);
        const int entries = f.edit.getNumTransactions();
        f.edit.setNoteFret (n, -40);
        EXPECT_EQ (f.edit.getNumTransactions(), entries) << "a fret off the pitch lanes is refused";
        while (f.edit.undo())
            EXPECT_CONSISTENT (f.riffer);
    }
    {   // Muting an FX note reports the whole riff; deleting and undoing puts the same object back.
        Fixture f;
        // The action of an FX note carries the empty range (0, 0) and not the note's own span, in
        // contrast to the deletion below, which returns exactly 480 to 960.
        auto fx = f.edit.addNewNote (kRiffFxLane, 0);
        f.edit.beginTransaction ("Mute Note", true);
        f.edit.setNoteMuted (fx, true);
        juce::Array<const juce::UndoableAction*> actions;
        f.edit.getHistory().getActionsInCurrentTransaction (actions);
        EXPECT_EQ (asNoteMoveAction (actions[0])->range, (TickRange { 0, 0 }));
        auto n = f.tone (0, 4, 480, 960);
        f.edit.beginTransaction ("Delete Note", true);
        EXPECT_EQ (f.edit.deleteNote (n), (TickRange { 480, 960 }));
        // The deleted note is still alive through the test's own pointer, so its pitch index can
        // be read to look into the lane it has left. After the undo the lane must hold that very
        // object: other code may keep pointers to it, and later actions in the history refer to
        // it.
        EXPECT_EQ (f.riffer.getContent().findNoteAt (n->pitchIndex, 500), nullptr);
        f.edit.undo();
        EXPECT_EQ (f.riffer.getContent().findNoteAt (n->pitchIndex, 500), n);
        EXPECT_CONSISTENT (f.riffer);
    }
}

//==============================================================================
TEST (RiffEditController, SelectionCommands)
{
    using Spans = std::vector<std::pair<int, int>>;
    // Reads begin and end at the moment of the call, in the order of the list passed in and not in
    // lane order, so the expected lists below follow the order of the command's result or
    // arguments.
    auto spans = [] (const std::vector<RiffNotePtr>& notes)
    {
        Spans out;
        for (const auto& n : notes)
            out.push_back ({ n->begin, n->end });
        return out;
    };

    {   // Split: a note is cut only strictly inside it; the snap rounds to the grid.
        Fixture f;
        // The cut at 170 lies inside the first note, which becomes 0-170 and 170-480. The second
        // begins exactly at 170 and is not cut, but it is still among the returned parts, so the
        // result can serve as the new selection right of the cut. The range covers just the note
        // that changed.
        auto a = f.tone (0, 5, 0, 480);
        auto b = f.tone (1, 5, 170, 600);
        auto [parts, range] = f.edit.splitNotes ({ a, b }, 170);
        EXPECT_EQ (spans (parts), (Spans { { 170, 480 }, { 170, 600 } }));
        EXPECT_EQ (a->end, 170);
        EXPECT_EQ (range, (TickRange { 0, 480 }));
        f.riffer.snapToGrid = true;
        auto [parts2, range2] = f.edit.splitNotes ({ b }, 350);   // grid 120: 360
        EXPECT_EQ (spans (parts2), (Spans { { 360, 600 } }));
        EXPECT_CONSISTENT (f.riffer);
    }
    {   // Glue: two of one pitch become one; a single one swallows its lane successor.
        Fixture f;
        // The pair is handed over with the later note first, and the result still runs from the
        // earliest begin to the latest end, 0 to 720. The lone third note has no partner in the
        // selection, so the next note of its pitch lane is taken in: 0-100 and 300-400 become
        // 0-400.
        auto a = f.tone (0, 5, 0, 240);
        auto b = f.tone (0, 5, 480, 720);
        auto c = f.tone (1, 7, 0, 100);
        auto d = f.tone (1, 7, 300, 400);
        auto [glued, range] = f.edit.glueNotes ({ b, a, c });
        EXPECT_EQ (spans (glued), (Spans { { 0, 720 }, { 0, 400 } }));
        EXPECT_EQ (f.riffer.getContent().getLane (a->pitchIndex).size(), 1);
        EXPECT_EQ (f.riffer.getContent().getLane (d->pitchIndex).size(), 1);
        EXPECT_CONSISTENT (f.riffer);
    }
    {   // Restrict: both notes beginning at 0 end where the next one begins.
        Fixture f;
        auto a = f.tone (0, 5, 0, 600);
        auto b = f.tone (1, 5, 0, 500);
        auto c = f.tone (2, 5, 480, 960);
        // The next begin after 0 is 480, shared by both notes of the first group; notes with equal
        // begins do not cut each other. The last note has nothing after it and keeps its end at
        // 960.
        f.edit.restrictSelectedNotes ({ a, b, c });
        EXPECT_EQ (spans ({ a, b, c }), (Spans { { 0, 480 }, { 0, 480 }, { 480, 960 } }));
        EXPECT_CONSISTENT (f.riffer);
    }
    {   // Expand: to the next bar line with nothing after; at most two bar lines on with a far next note.
        Fixture f;
        // A measure is 1920 ticks. The first note has no successor on its string and grows from
        // 1000 to the bar line at 1920. The second has one at 5000, which is beyond the second bar
        // line, so it stops at 3840 instead of reaching it.
        auto a = f.tone (0, 5, 0, 1000);
        auto b = f.tone (1, 5, 0, 1000);
        f.tone (1, 7, 5000, 5100);
        f.edit.expandSelectedNotes ({ a, b });
        EXPECT_EQ (a->end, 1920);
        EXPECT_EQ (b->end, 3840);
        EXPECT_CONSISTENT (f.riffer);
    }
    {   // Quantize note-offs on a 240 grid never leave half a step or less.
        Fixture f;
        int index = 0;
        // Searches for the setting by what it does, so the case does not depend on the order of
        // the quantize list. The assertion after the loop is needed because the search can end
        // without a match.
        for (; index < 20; ++index)
        {
            f.riffer.setQuantize (index);
            if (f.riffer.getGridTicks() == 240 && ! f.riffer.isQuantizeTriplet())
                break;
        }
        ASSERT_EQ (f.riffer.getGridTicks(), 240);
        auto a = f.tone (0, 5, 100, 250);
        auto b = f.tone (1, 5, 200, 250);
        // Ends first: 250 rounds to 240. For the first note that leaves 140 ticks, more than half
        // a step of 120, and is kept. The second would be 40 ticks long, so its end goes one step
        // on to 480.
        f.edit.quantizeNotes ({ a, b }, false, {});
        EXPECT_EQ (a->end, 240);
        EXPECT_EQ (b->end, 480);
        // Begins next: 100 is nearer to 0 than to 240, and 200 is nearer to 240. Rounding the
        // second note's begin is possible without losing it because the end was pushed to 480
        // before.
        f.edit.quantizeNotes ({ a, b }, true, {});
        EXPECT_EQ (a->begin, 0);
        EXPECT_EQ (b->begin, 240);
        EXPECT_CONSISTENT (f.riffer);
    }
}

//==============================================================================
TEST (RiffEditController, StringAndPitchMoves)
{
    // Each case gives a note by string and fret, the offset in strings, and the string and fret it
    // has to end on.
    struct Case
    {
        int string, fret, offset, wantString, wantFret;
    };
    // Standard tuning 40, 45, 50, 55.
    const Case cases[] = {
        { 0, 7, 1, 1, 2 },    // same pitch one string up
        { 3, 4, 1, 3, 4 },    // the top string stays
        { 0, 3, 1, 1, 10 },   // below the A string: the lowest fret of the pitch class
        { 2, 1, -1, 1, 6 },
    };
    for (const auto& c : cases)
    {
        Fixture f;
        auto n = f.tone (c.string, c.fret, 0, 480);
        // The wanted pitch is computed from the wanted string and fret, because in the octave case
        // it differs from the pitch before the move.
        const int pitch = n->pitchIndex, expectedPitch = f.riffer.getOpenStringNote (c.wantString) + c.wantFret - kRiffLowestNote;
        f.edit.beginTransaction ("Change Note's String", true);
        f.edit.moveNotesAcrossStrings ({ n }, c.offset, 0);
        EXPECT_EQ (n->string, c.wantString) << c.string << " " << c.fret;
        EXPECT_EQ (n->getProperty (8), c.wantFret) << c.string << " " << c.fret;
        EXPECT_EQ (n->pitchIndex, expectedPitch);
        // String lanes follow the pitch lanes in the same numbering, so the note must also be
        // found under the lane of its new string, and after the undo under the old one.
        EXPECT_EQ (f.riffer.getContent().findNoteAt (kRiffFirstStringLane + c.wantString, 10), n);
        EXPECT_CONSISTENT (f.riffer);
        f.edit.undo();
        EXPECT_EQ (n->string, c.string);
        EXPECT_EQ (n->pitchIndex, pitch);
        EXPECT_EQ (f.riffer.getContent().findNoteAt (kRiffFirstStringLane + c.string, 10), n);
        EXPECT_CONSISTENT (f.riffer);
    }

    Fixture f;
    auto high = f.tone (3, 19, 0, 480);   // pitch index 36
    // Index 36 plus 12 would be 48, past the last pitch lane 39. The move is cut off at 39, MIDI
    // 77, and not refused, and the string and fret are chosen for the pitch actually reached.
    f.edit.moveNotesXAndPitch ({ high }, 12, 0);
    EXPECT_EQ (high->pitchIndex, 39) << "clamped to the top lane";
    EXPECT_EQ (high->getMidiNote() - f.riffer.getOpenStringNote (high->string), high->getProperty (8));
    EXPECT_CONSISTENT (f.riffer);

    // A natural harmonic moved up two semitones goes to the first string listed for its new note.
    auto harmonic = f.riffer.makeToneNote (960, 80, 2, 12);
    harmonic->articulation = 2;
    harmonic->pitchIndex = 12;   // MIDI 50
    harmonic->end = 1440;
    harmonic->buildMidiMessages();
    f.edit.beginTransaction ("Add Note", true);
    f.edit.addNote (harmonic);
    f.edit.beginTransaction ("Change Notes' Pitch", true);
    // The requested string 2 is not kept: a harmonic may sit only on the strings listed for its
    // note, and for MIDI 52 the first of these is string 1. Property 8 then holds 14, the pitch
    // index, and not the distance from the open string, which would be 7. Code that reads this
    // property as a fret has to leave harmonics out.
    f.edit.moveNotesPitchOnStrings ({ harmonic }, { 2 }, 2, 0);
    EXPECT_EQ (harmonic->pitchIndex, 14);
    EXPECT_EQ (harmonic->string, 1);
    EXPECT_EQ (harmonic->getProperty (8), 14);
    EXPECT_CONSISTENT (f.riffer);

    // Forcing a harmonic of MIDI 52 onto string 0 (its second candidate) is taken, onto string 2 refused.
    const int entries = f.edit.getNumTransactions();
    // An empty range is how the command says it refused; a caller can tell from it that nothing
    // has to be refreshed.
    EXPECT_TRUE (f.edit.forceNotesStringAndFret ({ harmonic }, { 2 }, { -1 }).isEmpty());
    EXPECT_EQ (f.edit.getNumTransactions(), entries);
    f.edit.beginTransaction ("Change Note's String", true);
    EXPECT_FALSE (f.edit.forceNotesStringAndFret ({ harmonic }, { 0 }, { -1 }).isEmpty());
    EXPECT_EQ (harmonic->string, 0);
    EXPECT_EQ (harmonic->pitchIndex, 14) << "a forced change keeps the pitch lane";
    EXPECT_CONSISTENT (f.riffer);
    while (f.edit.undo())
        ASSERT_EQ (modelProblems (f.riffer), "");
}

// Group actions compute each note's new times or velocity on its own and then apply a limit, so
// notes of one selection can change by different amounts. The cases use notes near those limits,
// where the undo has to restore stored values because reversing the arithmetic would not give them
// back.
TEST (RiffEditController, GroupTimesAndVelocities)
{
    {   // Time stretch by 2/3; a note too short to survive the ratio keeps a tick.
        Fixture f;
        // Times are multiplied first and divided with the remainder dropped: 100 * 2 / 3 is 66 and
        // 101 * 2 / 3 is 67. For the third note both 3 and 4 give 2, so its end is raised to 3 to
        // keep it one tick long.
        auto a = f.tone (0, 5, 480, 960);
        auto b = f.tone (1, 5, 100, 101);
        auto c = f.tone (2, 5, 3, 4);
        f.edit.beginTransaction ("Time-Stretch", true);
        // The action goes straight to the history, which takes ownership of the object passed to
        // perform, so the test must not delete it or keep a pointer to it.
        f.edit.getHistory().perform (new GroupNotesMoveXAction (f.riffer, { a, b, c }, 2, 3));
        EXPECT_EQ (std::make_pair (a->begin, a->end), std::make_pair (320, 640));
        EXPECT_EQ (std::make_pair (b->begin, b->end), std::make_pair (66, 67));
        EXPECT_EQ (std::make_pair (c->begin, c->end), std::make_pair (2, 3));
        EXPECT_CONSISTENT (f.riffer);
        f.edit.getHistory().perform (new GroupNotesMoveXAction (f.riffer, { a }, 1, 0));
        EXPECT_EQ (a->begin, 320) << "a zero denominator changes nothing";
        f.edit.undo();
        EXPECT_EQ (std::make_pair (a->begin, a->end), std::make_pair (480, 960));
        EXPECT_CONSISTENT (f.riffer);
    }
    {   // Random moves stay inside the riff and keep a tick; random velocities stay within 1..127.
        Fixture f;
        const int length = f.riffer.getContent().getLengthInTicks();
        // One note lies close to the start and one close to the end, so offsets of up to 400 ticks
        // often point outside the riff. The begin is what has to stay inside; the checks below do
        // not bound the end by the riff's length.
        auto a = f.tone (0, 5, 10, 20);
        auto b = f.tone (1, 5, length - 30, length - 1);
        auto quiet = f.tone (2, 5, 0, 100);
        // A velocity of 2 with a random change of up to 100 would often fall to 0 or lower. The
        // random command has to stop at 1, whereas the plain shift after the loop takes 30 - 50
        // down to 0.
        f.edit.setNoteVelocity (quiet, 2);
        for (int i = 0; i < 50; ++i)
        {
            f.edit.beginTransaction ("Humanize Positions & Velocities", true);
            f.edit.humanizePositions ({ a, b }, 400);
            f.edit.humanizeVelocities ({ a, b, quiet }, 100);
            for (const auto& n : { a, b })
            {
                EXPECT_GE (n->begin, 0);
                EXPECT_LE (n->begin, length - 1);
                EXPECT_GT (n->end, n->begin);
            }
            for (const auto& n : { a, b, quiet })
                EXPECT_TRUE (n->velocity >= 1 && n->velocity <= 127) << n->velocity;
            ASSERT_EQ (modelProblems (f.riffer), "");
        }
        f.edit.beginTransaction ("Change Group Notes' Velocity", true);
        f.edit.setNoteVelocity (quiet, 30);
        f.edit.shiftNotesVelocity ({ quiet }, -50);
        EXPECT_EQ (quiet->velocity, 0) << "a plain offset clamps to 0..127";
    }
    {   // Two +5 steps on one selection merge; the same on another selection of equal size does not.
        Fixture f;
        auto a = f.tone (0, 5, 0, 100);
        auto b = f.tone (1, 5, 0, 100);
        auto c = f.tone (2, 5, 0, 100);
        f.edit.beginTransaction ("Change Group Notes' Velocity", true);
        f.edit.shiftNotesVelocity ({ a, b }, 5);
        f.edit.shiftNotesVelocity ({ a, b }, 5);
        EXPECT_EQ (f.edit.getHistory().getNumActionsInCurrentTransaction(), 1);
        // The selection has the same size and the same offset but holds another note. Merging it
        // would attach old velocities to the wrong notes, so the members have to be compared, not
        // just their number. Both actions share one entry, and the single undo returns all three
        // notes to 80.
        f.edit.shiftNotesVelocity ({ a, c }, 5);
        EXPECT_EQ (f.edit.getHistory().getNumActionsInCurrentTransaction(), 2);
        f.edit.undo();
        EXPECT_EQ (a->velocity, 80);
        EXPECT_EQ (b->velocity, 80);
        EXPECT_EQ (c->velocity, 80);
    }
    {   // Ramps: 20..100 over 0..1920, with and without the fixed levels; equal ticks give the first velocity.
        struct Ramp
        {
            int tick;
            bool fix;
            int want;
        };
        // The velocity at a tick is 20 + 80 * tick / 1920: 960 gives 60 and 1920 gives 100. At
        // 3840 the line runs on to 180 and is cut to 127. With the fixed levels, 20 at tick 0 goes
        // to the nearest level, 30, while 60 and 100 are levels already.
        const Ramp ramps[] = { { 960, false, 60 }, { 960, true, 60 }, { 1920, false, 100 }, { 1920, true, 100 }, { 0, true, 30 }, { 3840, false, 127 } };
        for (const auto& r : ramps)
        {
            Fixture f;
            auto n = f.tone (0, 5, r.tick, r.tick + 100);
            f.edit.setElementsVelocityRamp ({ n.get() }, 0.0f, 1920.0f, 20, 100, r.fix);
            EXPECT_EQ (n->velocity, r.want) << r.tick << " " << r.fix;
            // A ramp between equal ticks has no slope; the first velocity is used instead of
            // dividing by a length of 0.
            f.edit.setElementsVelocityRamp ({ n.get() }, 500.0f, 500.0f, 44, 100, false);
            EXPECT_EQ (n->velocity, 44);
        }
    }
    {   // Group begins and ends keep every note at least a tick long.
        Fixture f;
        auto a = f.tone (0, 5, 0, 100);
        auto b = f.tone (1, 5, 50, 400);
        f.edit.beginTransaction ("Change Notes' Begin", true);
        // The first note ends at 100, so its begin stops at 99 although 200 was asked for; the
        // second moves freely from 50 to 250. Pulling the ends back by 1000 then leaves each at
        // its begin plus 1, which is 100 and 251.
        f.edit.shiftNotesBegin ({ a, b }, 200);
        EXPECT_EQ (a->begin, 99);
        EXPECT_EQ (b->begin, 250);
        f.edit.beginTransaction ("Change Notes' End", true);
        f.edit.shiftNotesEnd ({ a, b }, -1000);
        EXPECT_EQ (a->end, 100);
        EXPECT_EQ (b->end, 251);
        EXPECT_CONSISTENT (f.riffer);
        // Two entries, two undos. Shifting back by the same offsets would not restore the notes
        // that hit a limit, so the original 50 and 400 show that the old times were stored.
        f.edit.undo();
        f.edit.undo();
        EXPECT_EQ (std::make_pair (b->begin, b->end), std::make_pair (50, 400));
        EXPECT_CONSISTENT (f.riffer);
    }
}

//==============================================================================
TEST (RiffEditController, ControllerPoints)
{
    Fixture f;
    // References to the lanes held by the content. They are used through the whole test, so the
    // content must not be given new lane objects while it runs.
    auto& bend = *f.riffer.getContent().getControllerLane (kBendLane);
    auto& mod = *f.riffer.getContent().getControllerLane (2);
    auto ticks = [] (const MidiController& c)
    {
        std::vector<int> out;
        for (const auto& p : c.getPoints())
            out.push_back (p->tick);
        return out;
    };

    // Three points moved 480 earlier past a fourth change places with it; undo restores the order.
    f.edit.beginTransaction ("Draw Modulation CC Curve", true);
    // The first type passed goes to the points at the start of the curve and the second to the
    // last point: the first point has type 1 and the last 0. This mixed selection is used again
    // for the curve-type undo further down.
    auto drawn = f.edit.addCCCurve (2, 1, 0, { { 240, 10 }, { 600, 20 }, { 700, 30 }, { 800, 40 } });
    ASSERT_EQ (drawn.size(), 4u);
    EXPECT_EQ (drawn[0]->curveType, 1);
    EXPECT_EQ (drawn[3]->curveType, 0);
    f.edit.beginTransaction ("Move CC Points", true);
    // 600, 700 and 800 become 120, 220 and 320, so two of them pass the unselected point at 240
    // and the lane has to be sorted again. The undo is checked by tick and by object, since equal
    // ticks in the right order could still belong to the wrong points.
    f.edit.moveCCPointsInTime (2, { drawn[1], drawn[2], drawn[3] }, -480);
    EXPECT_EQ (ticks (mod), (std::vector<int> { 120, 220, 240, 320 }));
    EXPECT_CONSISTENT (f.riffer);
    f.edit.undo();
    EXPECT_EQ (ticks (mod), (std::vector<int> { 240, 600, 700, 800 }));
    EXPECT_EQ (mod.getPoints()[1], drawn[1]);
    EXPECT_CONSISTENT (f.riffer);

    // Values stay within the lane's range; a reset keeps only the points that were not 0.
    auto b = f.riffer.makeControlPoint (kBendLane, 0, 95.0f, 0);
    f.edit.addCCPoint (kBendLane, b);
    // 95 + 20 stops at 100, the top of the bend lane, while 10 + 200 stops at 127, the top of a
    // numbered controller. The limit follows the lane and not the point.
    f.edit.changeCCPointsValue (kBendLane, { b }, 20.0f);
    EXPECT_EQ (b->value, 100.0f);
    f.edit.changeCCPointsValue (2, { drawn[0] }, 200.0f);
    EXPECT_EQ (drawn[0]->value, 127.0f);
    f.edit.beginTransaction ("CC - Release", true);
    f.edit.resetCCPointsValue (kBendLane, { b });
    EXPECT_EQ (b->value, 0.0f);
    f.edit.undo();
    EXPECT_EQ (b->value, 100.0f);

    // Anchors: the last point takes the middle; equal values keep the middle instead of dividing by zero.
    f.edit.moveCCAnchorPoint (kBendLane, b, { 100, 50.0f });
    EXPECT_EQ (b->tickProportion, 0.5f);
    EXPECT_EQ (b->curveType, 1);
    auto c0 = f.riffer.makeControlPoint (5, 0, 0.0f, 0);
    auto c1 = f.riffer.makeControlPoint (5, 480, 100.0f, 0);
    f.edit.addCCPoint (5, c0);
    f.edit.addCCPoint (5, c1);
    // Between (0, 0) and (480, 100) the anchor (120, 50) lies at a quarter of the time and half of
    // the value.
    f.edit.moveCCAnchorPoint (5, c0, { 120, 50.0f });
    EXPECT_FLOAT_EQ (c0->tickProportion, 0.25f);
    EXPECT_FLOAT_EQ (c0->valueProportion, 0.5f);
    // Written directly and outside the history, just to make both ends equal. The value proportion
    // would then be a division by 0, so 0.5 is used whatever the anchor's value is.
    c1->value = 0.0f;
    f.edit.moveCCAnchorPoint (5, c0, { 120, 50.0f });
    EXPECT_FLOAT_EQ (c0->valueProportion, 0.5f);

    // A drag of one point merges, and its undo goes back to before the first move.
    f.edit.beginTransaction ("Move Bend CC Point", true);
    f.edit.moveCCPoint (kBendLane, b, { 100, 10.0f });
    f.edit.beginTransaction ("Move Bend CC Point", false);
    // The target is absolute, so the second step replaces the first. The undo has to go back to
    // tick 0 and value 100, not to tick 100 and value 10 where the first step left the point.
    f.edit.moveCCPoint (kBendLane, b, { 200, 20.0f });
    EXPECT_EQ (f.edit.getHistory().getNumActionsInCurrentTransaction(), 1);
    f.edit.undo();
    EXPECT_EQ (b->tick, 0);
    EXPECT_EQ (b->value, 100.0f);

    // A curve-type change of a mixed selection undoes to each point's own type.
    f.edit.beginTransaction ("Change Modulation CC Curve Type", true);
    // All four points get type 1, the last of which had 0. One old type for the whole action would
    // not be enough to undo this; each point needs its own.
    f.edit.setCCPointsCurve (2, drawn, 1);
    f.edit.undo();
    EXPECT_EQ (drawn[0]->curveType, 1);
    EXPECT_EQ (drawn[3]->curveType, 0);

    // Pasting bend points into a controller lane maps -100..100 onto 0..127 and replaces the span.
    auto p0 = f.riffer.makeControlPoint (kBendLane, 0, -100.0f, 0);
    auto p1 = f.riffer.makeControlPoint (kBendLane, 240, 0.0f, 0);
    auto p2 = f.riffer.makeControlPoint (kBendLane, 480, 100.0f, 0);
    f.edit.beginTransaction ("Paste", true);
    // The points are placed at 480, 720 and 960, and the end is returned so that a following paste
    // can go on from there. The existing points at 600, 700 and 800 lie in that span and go; the
    // one at 240 stays.
    EXPECT_EQ (f.edit.pasteCCPoints ({ p0, p1, p2 }, 480, 2), 960);
    EXPECT_EQ (ticks (mod), (std::vector<int> { 240, 480, 720, 960 }));
    // The objects passed in are the ones converted: a value v becomes (v + 100) * 127 / 200, so 0
    // gives 63.5. Whoever wants to paste the same points again has to pass clones.
    EXPECT_FLOAT_EQ (p0->value, 0.0f);
    EXPECT_FLOAT_EQ (p1->value, 63.5f);
    EXPECT_FLOAT_EQ (p2->value, 127.0f);
    EXPECT_CONSISTENT (f.riffer);
    f.edit.undo();
    EXPECT_EQ (ticks (mod), (std::vector<int> { 240, 600, 700, 800 }));

    // Quantizing: of points landing on one tick the last stays; a stretch of 1/2 halves the ticks.
    f.edit.beginTransaction ("Quantize CC", true);
    // On a grid of 120, 700 goes to 720 and 800 to 840, while 600 is on the grid already.
    f.edit.quantizeControlPoints ({ drawn[1], drawn[2], drawn[3] }, {});   // grid 120: 600, 720, 840
    EXPECT_EQ (ticks (mod), (std::vector<int> { 240, 600, 720, 840 }));
    f.edit.getHistory().perform (new CCPointsTickChangeAction (f.riffer, 2, mod.getPoints(), 1, 2));
    EXPECT_EQ (ticks (mod), (std::vector<int> { 120, 300, 360, 420 }));
    EXPECT_CONSISTENT (f.riffer);
    while (f.edit.undo())
        ASSERT_EQ (modelProblems (f.riffer), "");
    // The loop has undone the additions as well, so both lanes must be empty. The value written by
    // hand above does not disturb this, because taking a point out does not depend on its value.
    EXPECT_TRUE (mod.isEmpty());
    EXPECT_TRUE (bend.isEmpty());
}

//==============================================================================
TEST (RiffEditController, ChordBlocks)
{
    Fixture f;
    auto& content = f.riffer.getContent();
    auto spans = [&]
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& b : content.getChordBlocks())
            out.push_back ({ b->begin, b->end });
        return out;
    };
    using Spans = std::vector<std::pair<int, int>>;
    // Three blocks that touch without a gap, kept by pointer so the test can follow each through
    // re-sorting, deletion and undo.
    auto a = f.riffer.makeChordBlock (0, 0, { 0, 960 });
    auto b = f.riffer.makeChordBlock (0, 7, { 960, 1920 });
    auto c = f.riffer.makeChordBlock (0, 5, { 1920, 3840 });
    f.edit.beginTransaction ("Add Chord Block", true);
    for (const auto& block : { a, b, c })
        f.edit.addChordBlock (block);

    // A move past other blocks re-sorts the lane; two end changes merge, undo returns to the start.
    f.edit.beginTransaction ("Move Chord Blocks", true);
    // The last block moves from 1920-3840 to 0-1920 and then shares its begin with the first. The
    // block that was there before stays in front, and the lane remains in order of begin.
    f.edit.moveChordBlock (c, -1920);
    EXPECT_EQ (spans(), (Spans { { 0, 960 }, { 0, 1920 }, { 960, 1920 } }));
    EXPECT_CONSISTENT (f.riffer);
    f.edit.undo();
    f.edit.beginTransaction ("Change Chord Block End", true);
    f.edit.setChordBlockEnd (c, 4320);
    f.edit.beginTransaction ("Change Chord Block End", false);
    f.edit.setChordBlockEnd (c, 4800);
    EXPECT_EQ (f.edit.getHistory().getNumActionsInCurrentTransaction(), 1);
    f.edit.undo();
    EXPECT_EQ (c->end, 3840);

    // A chord change undoes to the exact old chord, notes and all.
    const auto before = c->chord;
    // A copy is changed and handed over. Changing the block's chord in place would leave
    // updateChord without an old chord to store for the undo.
    RiffChord seventh = c->chord;
    seventh.notes.push_back (10);
    seventh.kind = 3;
    f.edit.beginTransaction ("Change Chord", true);
    f.edit.updateChord (c, seventh);
    EXPECT_EQ (c->chord.notes.size(), before.notes.size() + 1);
    f.edit.undo();
    EXPECT_EQ (c->chord.notes, before.notes);
    EXPECT_EQ (c->chord.kind, before.kind);

    // A time stretch 3/2 of (0, 1920) and (1920, 3840).
    f.edit.beginTransaction ("Time-Stretch", true);
    // Begin and end are scaled from tick 0 and not from the block's own begin: 1920 * 3 / 2 is
    // 2880 and 3840 * 3 / 2 is 5760. Neighbouring blocks therefore still touch after a stretch.
    f.edit.getHistory().perform (new GroupChordBlockMoveAction (f.riffer, { b, c }, 3, 2));
    EXPECT_EQ (std::make_pair (c->begin, c->end), std::make_pair (2880, 5760));
    f.edit.undo();

    // Pasting over blocks deletes those inside and cuts those reaching in; undo brings back the same blocks.
    auto pasted = f.riffer.makeChordBlock (0, 2, { 0, 1000 });
    f.edit.beginTransaction ("Paste", true);
    // The pasted block lands on 500-1500. The first block is cut at its end, from 960 to 500, and
    // the second at its begin, from 960 to 1500; the third is not reached. The return value is the
    // end of the paste.
    EXPECT_EQ (f.edit.pasteChordBlock (pasted, 500), 1500);
    EXPECT_EQ (spans(), (Spans { { 0, 500 }, { 500, 1500 }, { 1500, 1920 }, { 1920, 3840 } }));
    EXPECT_CONSISTENT (f.riffer);
    f.edit.undo();
    EXPECT_EQ (spans(), (Spans { { 0, 960 }, { 960, 1920 }, { 1920, 3840 } }));
    f.edit.beginTransaction ("Delete Chord Block", true);
    // The blocks are named out of lane order, so removal and undo must not rely on the order of
    // the list. After the undo the front block has to be the same object, not an equal copy.
    f.edit.deleteChordBlocks ({ c, a });
    EXPECT_EQ (spans(), (Spans { { 960, 1920 } }));
    f.edit.undo();
    EXPECT_EQ (content.getChordBlocks().front(), a);
    EXPECT_CONSISTENT (f.riffer);
}

//==============================================================================
TEST (RiffEditController, WholeRiffCommands)
{
    {   // Velocities rounded to fives and fixed to the five levels; unchanged notes enter no history.
        Fixture f;
        std::vector<RiffNotePtr> notes;
        for (int v : { 12, 13, 15, 0, 31, 60, 126, 127 })
        {
            // The notes are spaced 240 ticks apart so that they do not touch on their shared
            // string. Setting the velocity joins the note's own "Add Note" entry.
            notes.push_back (f.tone (1, 5, (int) notes.size() * 240, (int) notes.size() * 240 + 100));
            f.edit.setNoteVelocity (notes.back(), v);
        }
        f.edit.beginTransaction ("Rounding All Note's Velocity", true);
        // 12 rounds to 10 and 13 to 15, while 15 is already a multiple of five. That one gets no
        // action, hence two actions for three notes.
        f.edit.roundNotesVelocity ({ notes[0], notes[1], notes[2] });
        EXPECT_EQ (f.edit.getHistory().getNumActionsInCurrentTransaction(), 2);
        EXPECT_EQ (notes[0]->velocity, 10);
        EXPECT_EQ (notes[1]->velocity, 15);
        f.edit.beginTransaction ("Fixing All Note's Velocity", true);
        f.edit.fixNotesVelocity ({ notes[3], notes[4], notes[5], notes[6], notes[7] });
        // Nearest levels for 0, 31, 60, 126 and 127.
        const int fixed[] = { 0, 30, 60, 127, 127 };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (notes[(size_t) i + 3]->velocity, fixed[i]);
    }
    {   // Note-ons rounded: (2-3) begins at 0, (3-4) would vanish and is deleted; de-overlap within a lane.
        Fixture f;
        auto a = f.tone (0, 5, 2, 3);
        auto b = f.tone (1, 5, 3, 4);
        f.edit.beginTransaction ("Rounding All Note's Note On", true);
        f.edit.roundAllNoteOns();
        EXPECT_EQ (a->begin, 0);
        EXPECT_EQ (f.riffer.getContent().findNoteAt (b->pitchIndex, 3), nullptr);
        Fixture g;
        // Three overlapping notes in one pitch lane. Each end is cut to the begin of the note that
        // follows it, 500 to 100 and 600 to 200, and the last has no successor and keeps 300.
        auto x = g.tone (0, 5, 0, 500);
        auto y = g.tone (0, 5, 100, 600);
        auto z = g.tone (0, 5, 200, 300);
        g.edit.beginTransaction ("Deoverlap All", true);
        g.edit.deoverlapAll();
        EXPECT_EQ (std::make_pair (x->end, y->end), std::make_pair (100, 200));
        EXPECT_EQ (z->end, 300);
        EXPECT_CONSISTENT (g.riffer);
    }
    {   // Settings: a tempo drag is one entry; an unchanged measure count none; a retuned string keeps pitches
        // inside the playable range.
        Fixture f;
        auto& content = f.riffer.getContent();
        f.edit.beginTransaction ("Change Riffer's Tempo", false);
        f.edit.setTempo (125.0f);
        // The second tempo merges into the first, so the undo goes back to the 120 from before
        // both.
        f.edit.setTempo (130.0f);
        EXPECT_EQ (f.edit.getNumTransactions(), 1);
        EXPECT_EQ (f.edit.getHistory().getNumActionsInCurrentTransaction(), 1);
        f.edit.undo();
        EXPECT_EQ (content.tempo, 120.0f);
        f.edit.beginTransaction ("Change Number Of Bars", true);
        // The count asked for is the present one, so no action is performed. The one entry still
        // counted is the undone tempo change, which an unused beginTransaction does not discard.
        f.edit.setMeasureCount (content.measures);
        EXPECT_EQ (f.edit.getNumTransactions(), 1);
        f.edit.setMeasureCount (8);
        EXPECT_EQ (content.measures, 8);
        f.edit.undo();
        EXPECT_EQ (content.measures, 16);
        EXPECT_TRUE (content.isClean());

        auto high = f.tone (3, 20, 0, 480);   // MIDI 75
        f.edit.beginTransaction ("Change Tuner", true);
        // The string goes up from 55 to 58. A note normally keeps its fret and changes its sound,
        // but 58 + 20 is 78 and the highest lane is MIDI 77, so the fret drops to 19. The undo has
        // to restore both the tuning and the fret of the notes that were limited.
        f.edit.setTuner (3, 0, 3);   // open 58: fret 20 would be 78
        EXPECT_EQ (high->getProperty (8), 19);
        EXPECT_EQ (high->getMidiNote(), 77);
        EXPECT_CONSISTENT (f.riffer);
        f.edit.undo();
        EXPECT_EQ (high->getProperty (8), 20);
        EXPECT_EQ (high->getMidiNote(), 75);
        EXPECT_CONSISTENT (f.riffer);
    }
    {   // Stretch by 2/1, new and clear riffs and their undo with the same notes.
        Fixture f;
        auto& content = f.riffer.getContent();
        auto a = f.tone (0, 5, 0, 7680);
        f.edit.beginTransaction ("Time-Stretch", true);
        // Twice as long: the end goes from 7680 to 15360, and the returned range reaches as far as
        // the stretched note does.
        const auto range = f.edit.timeStretch (2, 1);
        EXPECT_EQ (a->end, 15360);
        EXPECT_EQ (range.end, 15360);
        f.edit.beginTransaction ("Clear Riff", true);
        // The range is the full length, 16 measures of 1920 ticks, whatever notes were there.
        EXPECT_EQ (f.edit.clearRiff(), (TickRange { 0, 30720 }));
        EXPECT_TRUE (content.getLane (a->pitchIndex).isEmpty());
        EXPECT_CONSISTENT (f.riffer);
        f.edit.undo();
        EXPECT_EQ (content.findNoteAt (a->pitchIndex, 100), a);
        EXPECT_CONSISTENT (f.riffer);
        // Makes the old riff longer than a new one, again outside the history. The range returned
        // by newRiff is 32 * 1920 = 61440, the length before the change, so the measures that
        // disappear are refreshed too. The undo has to bring back the 32 measures along with the
        // notes.
        content.measures = 32;
        f.edit.beginTransaction ("New Riff", true);
        EXPECT_EQ (f.edit.newRiff ({}), (TickRange { 0, 61440 }));
        EXPECT_EQ (content.measures, 16);
        f.edit.undo();
        EXPECT_EQ (content.measures, 32);
        EXPECT_EQ (content.findNoteAt (a->pitchIndex, 100), a);
        EXPECT_EQ (modelProblems (f.riffer), "");
    }
}

// Extends the single-note drags to whole selections, controller points, chord blocks and riff
// settings. Three steps are made and not two, because the third has to merge into an action that
// is itself the result of a merge.
TEST (RiffEditController, EveryGroupDragMergesAndUndoesToWhereItBegan)
{
    Fixture f;
    auto a = f.tone (0, 5, 0, 480);
    auto b = f.tone (2, 3, 960, 1440);
    auto p0 = f.riffer.makeControlPoint (2, 0, 10.0f, 0);
    auto p1 = f.riffer.makeControlPoint (2, 480, 20.0f, 0);
    f.edit.addCCPoint (2, p0);
    f.edit.addCCPoint (2, p1);
    auto block = f.riffer.makeChordBlock (0, 0, { 0, 1920 });
    f.edit.addChordBlock (block);
    const RiffNoteList both { a, b };

    // Steps that take an absolute target, such as the chord end, the key and the measure count,
    // compute it from the present state, so each repetition goes on from the one before like the
    // offsets do.
    const std::vector<std::pair<const char*, std::function<void()>>> drags {
        { "move", [&] { f.edit.moveNotesX (both, 60); } },
        { "pitch", [&] { f.edit.moveNotesXAndPitch (both, 1, 30); } },
        { "strings", [&] { f.edit.moveNotesAcrossStrings (both, 1, 0); } },
        { "force", [&] { f.edit.forceNotesStringAndFret (both, { 1 }, { 4 }); } },
        { "begins", [&] { f.edit.shiftNotesBegin (both, 10); } },
        { "velocities", [&] { f.edit.shiftNotesVelocity (both, 3); } },
        { "ramp", [&] { f.edit.setElementsVelocityRamp ({ a.get(), b.get() }, 0.0f, 1920.0f, 10, 100, false); } },
        { "cc ticks", [&] { f.edit.moveCCPointsInTime (2, { p0, p1 }, 40); } },
        { "cc values", [&] { f.edit.changeCCPointsValue (2, { p0, p1 }, 5.0f); } },
        { "cc anchor", [&] { f.edit.moveCCAnchorPoint (2, p0, { 100, 15.0f }); } },
        { "chord", [&] { f.edit.moveChordBlock (block, 120); } },
        { "chord end", [&] { f.edit.setChordBlockEnd (block, block->end + 60); } },
        { "key", [&] { f.edit.changeKey ((f.riffer.getContent().keyIndex + 1) % 24); } },
        { "measures", [&] { f.edit.setMeasureCount (f.riffer.getContent().measures + 1); } },
    };
    for (const auto& [name, step] : drags)
    {
        SCOPED_TRACE (name);
        const auto before = dump (f.riffer.getContent());
        f.edit.beginTransaction (juce::String ("Drag ") + name, true);
        step();
        f.edit.beginTransaction (juce::String ("Drag ") + name, false);
        step();
        step();
        // Must be one even where a repeated step can change less than the first, for example the
        // note from string 2, which has reached the top string after one move.
        EXPECT_EQ (f.edit.getHistory().getNumActionsInCurrentTransaction(), 1);
        const auto dragged = dump (f.riffer.getContent());
        EXPECT_CONSISTENT (f.riffer);
        ASSERT_TRUE (f.edit.undo());
        EXPECT_EQ (dump (f.riffer.getContent()), before);
        ASSERT_TRUE (f.edit.redo());
        EXPECT_EQ (dump (f.riffer.getContent()), dragged);
        EXPECT_CONSISTENT (f.riffer);
        // Leaves the document as this drag found it, so the next case starts from the same notes,
        // points and block.
        ASSERT_TRUE (f.edit.undo());
    }
}

// A lane keeps an index for lookups that has to be rebuilt after its notes change. Moving a group
// note by note could rebuild it for each note; this test bounds the work to one build per lane and
// step, and checks that lookups are not left with an old index.
TEST (RiffEditController, AGroupDragStepBuildsEachLanesIndexOnceAndLeavesItCurrent)
{
    // Sixteen long notes on two strings, each overlapping the next, so every lane has overlaps to get wrong.
    Fixture f;
    RiffNoteList notes;
    // Begins are 120 ticks apart on alternating strings, so notes on one string are 240 apart and,
    // being 400 long, overlap the next by 160. Five different frets spread the notes over several
    // pitch lanes as well.
    for (int i = 0; i < 16; ++i)
        notes.push_back (f.tone (i % 2, 2 + i % 5, 1920 + i * 120, 1920 + i * 120 + 400));
    ASSERT_EQ (notes.size(), 16u);

    auto buildCounts = [&]
    {
        std::vector<std::uint32_t> counts;
        for (int lane = 0; lane < kRiffLaneCount; ++lane)
            counts.push_back (f.riffer.getContent().getLane (lane).getIndexBuildCount());
        return counts;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps {
        { "move", [&] { f.edit.moveNotesX (notes, 60); } },
        { "move back", [&] { f.edit.moveNotesX (notes, -180); } },
        { "pitch", [&] { f.edit.moveNotesXAndPitch (notes, 2, 30); } },
        { "strings", [&] { f.edit.moveNotesAcrossStrings (notes, 1, 15); } },
        { "ends", [&] { f.edit.shiftNotesEnd (notes, 250); } },
        { "begins", [&] { f.edit.shiftNotesBegin (notes, -90); } },
        { "undo", [&] { f.edit.undo(); } },
        { "redo", [&] { f.edit.redo(); } },
    };
    for (const auto& [name, step] : steps)
    {
        SCOPED_TRACE (name);
        // Undo and redo act on the entry left by the step before them, here "begins", so they get
        // no entry of their own.
        if (juce::String (name) != "undo" && juce::String (name) != "redo")
            f.edit.beginTransaction (juce::String ("Drag ") + name, true);
        const auto before = buildCounts();
        step();
        // Taken before the consistency check, so a build caused by that check falls between two
        // steps and is not charged to either.
        const auto after = buildCounts();
        int rebuilt = 0;
        for (int lane = 0; lane < kRiffLaneCount; ++lane)
        {
            // Unsigned counters that only go up, so the difference is the number of builds in this
            // step. The minimum of two rebuilt lanes below keeps a step that does nothing at all
            // from passing.
            EXPECT_LE (after[(size_t) lane] - before[(size_t) lane], 1u) << "lane " << lane;
            rebuilt += after[(size_t) lane] != before[(size_t) lane] ? 1 : 0;
        }
        EXPECT_GE (rebuilt, 2);
        EXPECT_CONSISTENT (f.riffer);
    }
}

//==============================================================================
// Transformations: key changes, chord rebuilds and their fallbacks, the note movers, clearing a measure and
// the automatic modulation curve.

namespace
{
/** Every fretted tone note on a fret its string has, sounding open string + fret. */
std::string fretProblems (ZUNRiffer& riffer)
{
    // Empty when all is well, like modelProblems, so a failure prints the string, fret and sound
    // of each note that does not fit. It complements the model's own rules with the tuning of the
    // riffer at hand.
    std::ostringstream out;
    for (int s = 0; s < kRiffStringCount; ++s)
        for (const auto& n : riffer.getContent().getLane (kRiffFirstStringLane + s).getNotes())
        {
            // Harmonics are skipped because their fret property does not count semitones from the
            // open string.
            if (n->getProperty (RiffNoteProperty::articulation) == 2)
                continue;
            const int fret = n->getProperty (RiffNoteProperty::fret);
            if (! riffer.isFretAllowed (s, fret, false) || riffer.getOpenStringNote (s) + fret != n->getMidiNote())
                out << "string " << s << " fret " << fret << " MIDI " << n->getMidiNote() << "; ";
        }
    return out.str();
}

ChordBlockPtr addBlock (Fixture& f, int begin, int end, int root, const char* kind, int bass)
{
    auto block = f.riffer.makeChordBlock (0, root, { begin, end });
    // Replaces the chord given by makeChordBlock before the block is added, so the kind and bass
    // belong to the block from the start and need no history entry of their own. The bass is a
    // pitch class like the root, and an equal root and bass means there is no separate bass.
    block->chord.set (root, chordKindFromName (kind), bass, {});
    f.edit.beginTransaction ("Add Chord Block", true);
    f.edit.addChordBlock (block);
    return block;
}

std::vector<int> midiNotes (const RiffNoteList& notes)
{
    std::vector<int> out;
    for (const auto& n : notes)
        out.push_back (n->getMidiNote());
    return out;
}

std::vector<std::pair<int, int>> stringsAndFrets (const RiffNoteList& notes)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& n : notes)
        out.push_back ({ n->string, n->getProperty (RiffNoteProperty::fret) });
    return out;
}

RiffNotePtr harmonicNote (Fixture& f, int pitchIndex, int begin)
{
    // The string is the first one listed for the harmonic's MIDI note, the same choice the movers
    // make, so a moved harmonic can be compared with it. The fields set afterwards need the
    // messages rebuilt before the note goes into the riff.
    auto h = f.riffer.makeToneNote (begin, 80, harmonicStringCandidate (pitchIndex + kRiffLowestNote, 0), pitchIndex);
    h->articulation = 2;
    h->pitchIndex = (std::int16_t) pitchIndex;
    h->end = begin + 480;
    h->buildMidiMessages();
    f.edit.beginTransaction ("Add Note", true);
    f.edit.addNote (h);
    return h;
}
} // namespace

// Keys 0 to 11 are major and 12 to 23 minor, each from C upwards, so 21 is A minor. A diatonic
// chord goes to the chord on the same degree of the new key and can change its kind; the notes
// under the block follow the change of root, kind and bass. Cases without notes check the chord
// alone.
TEST (RiffTransformations, AKeyChangeMapsEachChordBlockAndTheNotesUnderIt)
{
    struct Case
    {
        int from, to, root;
        const char* kind;
        int bass, wantRoot;
        const char* wantKind;
        int wantBass;
        std::vector<int> notes, wantNotes;   // MIDI notes under the block, and after
    };
    // The first case in numbers: the root goes from C to A, three semitones down, which gives 45,
    // 49 and 52. Major to minor then lowers the third from 49 to 48. In the Em7 case nine up gives
    // 52, 56, 59 and 62, and the third goes from 56 to 55.
    const Case cases[] = {
        { 0, 21, 0, "Maj", 0, 9, "min", 9, { 48, 52, 55 }, { 45, 48, 52 } },       // C to Am
        { 0, 21, 4, "min", 4, 0, "Maj", 0, {}, {} },                                // Em to C
        // G7 to Em7: the third goes down; the group can move down three semitones neither on its strings nor
        // one string lower together (G is on the lowest string), so it moves up nine, one string higher.
        { 0, 21, 7, "7", 7, 4, "m7", 4, { 43, 47, 50, 53 }, { 52, 55, 59, 62 } },
        { 0, 21, 2, "min", 2, 11, "dim", 11, {}, {} },                              // Dm to Bdim
        { 0, 21, 11, "dim", 11, 7, "Maj", 7, {}, {} },                              // Bdim to G
        { 0, 21, 0, "sus4", 0, 9, "sus4", 9, {}, {} },                              // not diatonic: the kind stays
        { 21, 0, 9, "min", 9, 0, "Maj", 0, {}, {} },                                // Am to C
        { 21, 0, 0, "Maj", 0, 4, "min", 4, {}, {} },                                // C in A minor to Em
        { 0, 2, 7, "7", 11, 9, "7", 1, { 47, 50, 53 }, { 49, 52, 55 } },            // G7/B to A7/C#: the bass interval stays
        { 0, 2, 0, "Maj", 0, 2, "Maj", 2, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.from) + " to " + std::to_string (c.to) + " root " + std::to_string (c.root) + " " + c.kind);
        Fixture f;
        // Set directly, as a starting point and not as an edit, so that transposeKey reads the key
        // the case begins in.
        f.riffer.getContent().keyIndex = c.from;
        auto block = addBlock (f, 0, 1920, c.root, c.kind, c.bass);
        RiffNoteList notes;
        for (size_t i = 0; i < c.notes.size(); ++i)
        {
            // The notes are placed 240 ticks apart inside the block's measure, since membership is
            // decided by time. Adding returns null where no note can be made, and the test cannot
            // go on without one.
            notes.push_back (f.edit.addNewNote (c.notes[i] - kRiffLowestNote, (int) i * 240));
            ASSERT_NE (notes.back(), nullptr);
        }
        f.edit.beginTransaction ("Transpose Key", true);
        f.edit.transposeKey (c.to);
        EXPECT_EQ (f.riffer.getContent().keyIndex, c.to);
        EXPECT_EQ (block->chord.root, c.wantRoot);
        EXPECT_EQ (block->chord.kind, chordKindFromName (c.wantKind));
        EXPECT_EQ (block->chord.bass, c.wantBass);
        EXPECT_EQ (midiNotes (notes), c.wantNotes);
        EXPECT_EQ (fretProblems (f.riffer), "");
        EXPECT_CONSISTENT (f.riffer);
    }
}

// A key change touches blocks, the notes under them, loose notes and the key itself. They share
// one entry, so a single undo has to restore the whole document, and a note must not be moved
// twice when two blocks cover it.
TEST (RiffTransformations, NotesUnderNoBlockFollowTheScaleAndTheWholeChangeIsOneEntry)
{
    Fixture f;
    auto& content = f.riffer.getContent();
    addBlock (f, 0, 1920, 0, "Maj", 0);
    addBlock (f, 960, 2880, 7, "7", 7);   // overlaps the first: a note under both moves once
    // Tick 1000 lies under both blocks. From 48 one move of two semitones gives the 50 expected
    // below; a second one would give 52.
    auto shared = f.edit.addNewNote (48 - kRiffLowestNote, 1000);   // C, a fifth below G
    auto user = addBlock (f, 5760, 7680, 0, "User", 0);
    // Edits the block that is already in the riff, through the shared pointer and outside the
    // history. The dump is therefore taken after this line, so that the undo is compared with a
    // document that has these notes.
    user->chord.set (0, kChordKindUser, 0, { 48, 51, 56 });
    RiffNoteList scale;
    // These notes start at 3840, after the second block has ended at 2880 and before the user
    // chord begins at 5760, so no chord guides them and they follow the scale.
    for (int midi : { 48, 50, 52, 53, 55, 57, 59 })   // C major in measure 2
        scale.push_back (f.edit.addNewNote (midi - kRiffLowestNote, 3840 + (int) scale.size() * 240));
    const auto before = dump (content);
    const int entries = f.edit.getNumTransactions();

    f.edit.beginTransaction ("Transpose Key", true);
    f.edit.transposeKey (2);   // C to D: everything two semitones up
    EXPECT_EQ (f.edit.getNumTransactions(), entries + 1);
    EXPECT_EQ (f.edit.getTransactionName (entries), "Transpose Key");
    EXPECT_EQ (shared->getMidiNote(), 50);
    EXPECT_EQ (midiNotes (scale), (std::vector<int> { 50, 52, 54, 55, 57, 59, 61 }));
    EXPECT_EQ (content.getChordBlocks()[1]->chord.root, 9);
    EXPECT_EQ (user->chord.notes, (std::vector<int> { 50, 53, 58 })) << "a user chord's own notes follow its root";
    EXPECT_EQ (user->chord.root, 2);
    const auto transposed = dump (content);
    EXPECT_EQ (fretProblems (f.riffer), "");
    EXPECT_CONSISTENT (f.riffer);

    ASSERT_TRUE (f.edit.undo());
    EXPECT_EQ (dump (content), before);
    ASSERT_TRUE (f.edit.redo());
    EXPECT_EQ (dump (content), transposed);
    // Back to C major, so the second key change starts from the same notes as the first.
    ASSERT_TRUE (f.edit.undo());

    // C major to A minor: the scale's notes become A natural minor's (in some octave).
    f.edit.beginTransaction ("Transpose Key", true);
    f.edit.transposeKey (21);
    // C major and A natural minor consist of the same seven pitch classes. A full set therefore
    // shows two things: no note has left the scale, and no two degrees have ended on the same one.
    // The octave is left open on purpose of the folding by 12.
    std::set<int> classes;
    for (const auto& n : scale)
        classes.insert (n->getMidiNote() % 12);
    EXPECT_EQ (classes, (std::set<int> { 9, 11, 0, 2, 4, 5, 7 }));
    EXPECT_EQ (fretProblems (f.riffer), "");
    EXPECT_CONSISTENT (f.riffer);

    // Changing the key alone moves nothing.
    f.edit.beginTransaction ("Change Key", true);
    const auto keyOnly = dump (content);
    f.edit.changeKey (5);
    EXPECT_EQ (content.keyIndex, 5);
    // The key stands at the end of the dump, so cutting both texts at the last "key" compares
    // everything but the key index.
    EXPECT_EQ (dump (content).substr (0, keyOnly.rfind ("key")), keyOnly.substr (0, keyOnly.rfind ("key")));
}

// A root change is tried in three ways, in this order: each note on its own string, the whole
// group one string over, and at last a separate choice per note. The cases are made so that each
// way is the one that has to be taken, and the wanted strings and frets tell which it was.
TEST (RiffTransformations, AChordBlocksRootChangeKeepsStringsThenMovesAcrossThemThenPlansEachNote)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> notes;   // string, fret
        int oldRoot, newRoot;
        std::vector<std::pair<int, int>> want;
    };
    // With open strings 40, 45, 50 and 55: 43 and 47 up five are 48 and 52, fret 3 on string 1 and
    // fret 2 on string 2. Steps beyond six semitones turn round, so -7 is played as +5 and 7 as
    // -5, while 6 stays. In the last case 77 + 2 is above the top lane and becomes 67, fret 17 on
    // string 2.
    const Case cases[] = {
        { "up 2 on their strings", { { 1, 3 }, { 2, 2 } }, 0, 2, { { 1, 5 }, { 2, 4 } } },
        { "up 5 one string higher together", { { 0, 3 }, { 1, 2 } }, 0, 5, { { 1, 3 }, { 2, 2 } } },
        { "-7 as +5", { { 0, 3 }, { 1, 2 } }, 7, 0, { { 1, 3 }, { 2, 2 } } },
        { "7 as -5", { { 1, 3 }, { 2, 2 } }, 0, 7, { { 0, 3 }, { 1, 2 } } },
        { "6 as 6", { { 0, 3 }, { 1, 2 } }, 0, 6, { { 1, 4 }, { 2, 3 } } },
        { "no common offset: each note planned", { { 2, 21 }, { 3, 0 } }, 0, 3, { { 3, 19 }, { 3, 3 } } },
        { "above the top string: an octave down", { { 3, 22 } }, 0, 2, { { 2, 17 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        RiffNoteList notes;
        // Each note starts half a measure quarter after the other, 480 ticks, so that collecting
        // them by time gives the order in which they were made.
        for (const auto& [s, fret] : c.notes)
            notes.push_back (f.tone (s, fret, (int) notes.size() * 480, (int) notes.size() * 480 + 240));
        auto block = addBlock (f, 0, 1920, c.oldRoot, "Maj", c.oldRoot);
        const auto before = dump (f.riffer.getContent());
        RiffNoteList under;
        f.riffer.collectNotesUnderChordBlock (under, *block);
        ASSERT_EQ (under, notes);
        EXPECT_TRUE (std::all_of (under.begin(), under.end(), [] (auto& n) { return n->chordMark; }));
        f.edit.beginTransaction ("Change Chord", true);
        // The notes are rebuilt from the old and new chord given as arguments, and the block gets
        // its new chord in the same entry. One undo then reverts both, and the block and the notes
        // under it cannot be left in different chords.
        f.riffer.rebuildChordNotes (under, c.oldRoot, c.newRoot, 0, 0, c.oldRoot, c.newRoot);
        f.edit.updateChord (block, RiffChord (c.newRoot, 0));
        EXPECT_EQ (stringsAndFrets (notes), c.want);
        EXPECT_EQ (fretProblems (f.riffer), "");
        EXPECT_CONSISTENT (f.riffer);
        ASSERT_TRUE (f.edit.undo());
        EXPECT_EQ (dump (f.riffer.getContent()), before);
    }
}

// A chord change is applied in steps: the root moves all notes, a changed kind moves the degrees
// that differ, and a changed bass moves the first note. The notes in each case are laid out in
// time from the bass upwards.
TEST (RiffTransformations, ChordKindAndBassSteps)
{
    struct Case
    {
        const char* what;
        std::vector<int> notes;
        int oldRoot, newRoot;
        const char *oldKind, *newKind;
        int oldBass, newBass;
        std::vector<int> want;
    };
    // The sus2 case guards the degree step: 50 becomes 51 once, although the new kind has more
    // than one degree that could claim the note. For the bass, 48 + 4 is 52 and does not pass the
    // next note, but 48 + 5 is 53, above 51, and is taken an octave lower at 41. A bass of -1
    // means that no bass step is asked for.
    const Case cases[] = {
        { "major to minor: the third down", { 48, 52, 55 }, 0, 0, "Maj", "min", -1, -1, { 48, 51, 55 } },
        { "7 to M7: the seventh up", { 48, 52, 58 }, 0, 0, "7", "M7", -1, -1, { 48, 52, 59 } },
        { "a sus2's second is one degree: moved once", { 48, 50, 55 }, 0, 0, "sus2", "7#9", -1, -1, { 48, 51, 55 } },
        { "C to C/E", { 48, 52, 55 }, 0, 0, "Maj", "Maj", 0, 4, { 52, 52, 55 } },
        { "a bass above the next note goes down", { 48, 51, 55 }, 0, 0, "min", "min", 0, 5, { 41, 51, 55 } },
        { "root bass before and after: no bass step", { 52, 60 }, 0, 2, "Maj", "Maj", 0, 2, { 54, 62 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        RiffNoteList notes;
        for (int midi : c.notes)
        {
            notes.push_back (f.edit.addNewNote (midi - kRiffLowestNote, (int) notes.size() * 480));
            ASSERT_NE (notes.back(), nullptr);
        }
        f.edit.beginTransaction ("Change Chord", true);
        f.riffer.rebuildChordNotes (notes, c.oldRoot, c.newRoot, chordKindFromName (c.oldKind), chordKindFromName (c.newKind),
                                    c.oldBass, c.newBass);
        EXPECT_EQ (midiNotes (notes), c.want);
        EXPECT_EQ (fretProblems (f.riffer), "");
        EXPECT_CONSISTENT (f.riffer);
    }
}

// Calls the note movers directly, without a chord or key, to pin down their limits: the highest
// playable note, a move that would leave a string, the range of harmonics, and the search for a
// string in an order that can be changed.
TEST (RiffTransformations, TheMoversStayOnPlayableStringsAndHarmonicsTurnAtTheirRange)
{
    Fixture f;
    // A move no string can take goes an octave the other way instead of off the fretboard: +11 from MIDI 67
    // would be 78, so it is -1.
    auto high = f.tone (1, 22, 0, 240);
    f.edit.beginTransaction ("Move", true);
    f.riffer.moveNotesBySemitones ({ high }, 11);
    EXPECT_EQ (high->getMidiNote(), 66);
    EXPECT_EQ (fretProblems (f.riffer), "");

    // Without force a note that leaves its string moves nothing.
    auto low = f.tone (1, 1, 480, 720);
    auto other = f.tone (2, 5, 960, 1200);
    // The note that could move comes first in the list. That it is still at 55 shows that the
    // whole group is checked before any note is changed, so a refusal leaves no half-moved chord.
    EXPECT_FALSE (f.riffer.moveNotesKeepingStrings ({ other, low }, -3, false));
    EXPECT_EQ (other->getMidiNote(), 55);
    // With force the low note, 46 - 3 = 43, goes below its open string 45 and lands on string 0 at
    // fret 3, while the other stays on string 2.
    EXPECT_TRUE (f.riffer.moveNotesKeepingStrings ({ other, low }, -3, true));
    EXPECT_EQ (stringsAndFrets ({ other, low }), (std::vector<std::pair<int, int>> { { 2, 2 }, { 0, 3 } }));
    EXPECT_EQ (fretProblems (f.riffer), "");

    // Harmonics: +4 from pitch index 34 leaves 2..36, so it and the notes after it move by -8.
    auto h1 = harmonicNote (f, 34, 1920);
    auto h2 = harmonicNote (f, 10, 2880);
    f.edit.beginTransaction ("Move", true);
    // 34 + 4 is 38, past 36, so the offset turns into 4 - 12 = -8 and gives 26. The second
    // harmonic would have had room for +4 but takes -8 as well, 10 to 2, so the interval between
    // the two is kept.
    f.riffer.moveHarmonicsBySemitones ({ h1, h2 }, 4);
    EXPECT_EQ (h1->pitchIndex, 26);
    EXPECT_EQ (h2->pitchIndex, 2);
    EXPECT_EQ (h1->string, harmonicStringCandidate (26 + kRiffLowestNote, 0));
    EXPECT_CONSISTENT (f.riffer);

    // String planning follows the riffer's string order and never names a string the instrument lacks.
    f.riffer.stringOrder = { 3, 2, 1, 0 };
    EXPECT_EQ (f.riffer.findPlayableString (true, 3, 50), 2) << "upwards in this order is toward string 0";
    f.riffer.stringOrder = { 0, 7, 1, 2 };
    EXPECT_EQ (f.riffer.findPlayableString (true, 7, 50), 1) << "a string the instrument lacks is passed over";
    EXPECT_EQ (f.riffer.findPlayableString (true, 5, 50), -1) << "a string not in the order has no position";
    EXPECT_CONSISTENT (f.riffer);
}

// Notes and controller points are cut by different rules. A note belongs to the measure it begins
// in, so one that reaches in from before stays. Points are removed from the measure's first tick
// up to and including the next bar line.
TEST (RiffTransformations, ClearingAMeasureDeletesItsNotesAndFourControllerLanesUpToTheNextBarLine)
{
    Fixture f;
    auto before = f.tone (0, 3, 1800, 2000);   // begins in measure 0
    auto inside = f.tone (1, 3, 1920, 2400);
    auto legato = f.edit.addNewNote (kRiffLegatoLane, 2500);
    auto fx = f.edit.addNewNote (kRiffFxLane, 3800);
    auto after = f.tone (2, 3, 3840, 4000);
    // The ticks lie on both sides of each boundary: 1920 and 3840 go, 1919 and 3841 stay. Lane 12
    // gets the same points as a control and has to keep all five.
    for (int lane : { 0, 2, 65, 11, 12 })
        for (int tick : { 1919, 1920, 3000, 3840, 3841 })
            f.edit.addCCPoint (lane, f.riffer.makeControlPoint (lane, tick, 1.0f, 0));
    f.edit.beginTransaction ("Dice Generation", true);
    f.riffer.clearMeasure (1);
    auto& content = f.riffer.getContent();
    EXPECT_EQ (content.findNoteAt (before->pitchIndex, 1900), before);
    EXPECT_EQ (content.findNoteAt (after->pitchIndex, 3900), after);
    EXPECT_TRUE (content.getLane (kRiffFirstStringLane + 1).isEmpty());
    EXPECT_TRUE (content.getLane (kRiffLegatoLane).isEmpty());
    EXPECT_TRUE (content.getLane (kRiffFxLane).isEmpty());
    for (int lane : { 0, 2, 65, 11 })
    {
        std::vector<int> ticks;
        for (const auto& p : content.getControllerLane (lane)->getPoints())
            ticks.push_back (p->tick);
        EXPECT_EQ (ticks, (std::vector<int> { 1919, 3841 })) << lane;
    }
    EXPECT_EQ (content.getControllerLane (12)->getPoints().size(), 5u);
    EXPECT_CONSISTENT (f.riffer);

    // An empty measure still loses its points.
    f.edit.addCCPoint (2, f.riffer.makeControlPoint (2, 9000, 5.0f, 0));
    // Measure 4 runs from 7680 to 9600 and holds just the new point, no notes. The lane is left
    // with the two points that outlived the first clearing.
    f.riffer.clearMeasure (4);
    EXPECT_EQ (content.getControllerLane (2)->getPoints().size(), 2u);
    // Measure numbers on either side of the valid ones are accepted and must be harmless.
    f.riffer.clearMeasure (-1);
    f.riffer.clearMeasure (kRiffMaxMeasures);
    (void) legato;
    (void) fx;
}

// The curve for one note has four points: 0 at its begin, the full depth after a delay, the full
// depth again before the end, and 0 on the last tick inside the note. The depth follows the note's
// velocity.
TEST (RiffTransformations, AutoModulationSwellsUnderLongFrettedNotesOnly)
{
    auto curve = [] (Fixture& f)
    {
        std::vector<std::pair<int, float>> points;
        for (const auto& p : f.riffer.getContent().getControllerLane (2)->getPoints())
            points.push_back ({ p->tick, p->value });
        return points;
    };
    {
        Fixture f;
        // The first note is long enough but open, the second is fretted but just 240 ticks long.
        // Each fails one of the two conditions, so neither gets a curve.
        auto open = f.tone (1, 0, 0, 960);
        auto shortNote = f.tone (2, 3, 960, 1200);   // 240 ticks
        f.edit.beginTransaction ("CC - Auto Mod", true);
        f.edit.addAutoModulation ({ open, shortNote });
        EXPECT_TRUE (curve (f).empty());
    }
    {
        Fixture f;
        auto n = f.tone (1, 5, 1000, 1800);   // 800 ticks
        f.edit.setNoteVelocity (n, 127);
        f.edit.addCCPoint (2, f.riffer.makeControlPoint (2, 1200, 64.0f, 0));   // inside: replaced
        f.edit.addCCPoint (2, f.riffer.makeControlPoint (2, 3000, 64.0f, 0));   // outside: kept
        // The snapshot of the shared generator is compared after the call. Edits run beside audio
        // playback, so a draw from that generator here would change what the other side gets next.
        const auto random = getRandomState();
        f.edit.beginTransaction ("CC - Auto Mod", true);
        // The same note is passed twice and must still give one curve. It lasts from 1000 to 1800:
        // the swell is reached 120 ticks in, the fall starts 120 ticks before the end, and the
        // last point is at 1799 so it does not reach into a note beginning at 1800.
        f.edit.addAutoModulation ({ n, n });
        const std::vector<std::pair<int, float>> want { { 1000, 0.0f }, { 1120, 120.0f }, { 1680, 120.0f }, { 1799, 0.0f }, { 3000, 64.0f } };
        EXPECT_EQ (curve (f), want);
        const auto& points = f.riffer.getContent().getControllerLane (2)->getPoints();
        EXPECT_EQ (points[0]->curveType, ControlPoint::curve);
        EXPECT_NEAR (points[0]->tickProportion, 0.65f, 0.01f);
        EXPECT_NEAR (points[0]->valueProportion, 0.37f, 0.01f);
        EXPECT_NEAR (points[2]->tickProportion, 0.57f, 0.01f);
        EXPECT_NEAR (points[2]->valueProportion, 0.25f, 0.01f) << "from 120 toward 0, three quarters up";
        EXPECT_EQ (points[3]->curveType, ControlPoint::stair);
        const auto r = getRandomState();
        EXPECT_TRUE (r.x == random.x && r.y == random.y && r.z == random.z) << "the audio thread's sequence is not drawn from";

        ASSERT_TRUE (f.edit.undo());
        EXPECT_EQ (curve (f), (std::vector<std::pair<int, float>> { { 1200, 64.0f }, { 3000, 64.0f } }));
    }
    {
        // 1000 ticks: delay 360; a legato note inside the note ends the curve there.
        Fixture f;
        // Longer than the 800-tick note above, and the delay grows from 120 to 360 ticks.
        auto n = f.tone (1, 5, 0, 1000);
        f.edit.setNoteVelocity (n, 127);
        f.edit.addAutoModulation ({ n });
        EXPECT_EQ (curve (f)[1].first, 360);
        Fixture g;
        auto m = g.tone (1, 5, 0, 1000);
        auto slur = g.edit.addNewNote (kRiffLegatoLane, 600);
        // The legato note begins at 600, so the curve has to be back at its end on 599, although
        // the note itself sounds until 1000.
        g.edit.addAutoModulation ({ m });
        EXPECT_EQ (curve (g).back().first, 599);
        (void) slur;
    }
    {
        // Neighbours of equal depth: the earlier one varies.
        seedModulationRandom (7);
        Fixture f;
        auto a = f.tone (1, 5, 0, 960);
        auto b = f.tone (1, 7, 1920, 2880);
        for (auto& n : { a, b })
            f.edit.setNoteVelocity (n, 43);   // depth 50
        f.edit.addAutoModulation ({ a, b });
        // Four points per note, so index 1 is the swell of the first and index 5 that of the
        // second. The first is moved 10 or 20 away from 50; the second then already differs from
        // its neighbour and keeps 50.
        const auto points = curve (f);
        ASSERT_EQ (points.size(), 8u);
        EXPECT_TRUE (points[1].second == 30.0f || points[1].second == 40.0f || points[1].second == 60.0f || points[1].second == 70.0f)
            << points[1].second;
        EXPECT_EQ (points[5].second, 50.0f);
        EXPECT_CONSISTENT (f.riffer);
    }
}

TEST (RiffTransformations, ModulationDrawsFromTwoThreadsStayInRange)
{
    // Each draw holds the generator's lock; run under the thread sanitizer this shows any unguarded access.
    std::atomic<int> bad { 0 };
    auto draw = [&]
    {
        // The bound passed to randomInt is itself a possible result, so 3 is in range. The main
        // thread runs the same loop while the other is going, which is what makes the draws
        // compete.
        for (int i = 0; i < 20000; ++i)
            if (const int v = randomInt (3); v < 0 || v > 3)
                ++bad;
    };
    std::thread other (draw);
    draw();
    other.join();
    EXPECT_EQ (bad.load(), 0);
    for (int d : { 15, 20, 50, 110, 120 })
        for (int i = 0; i < 50; ++i)
        {
            // Whatever the depth, the result is never the one passed in and at most 20 away.
            // Starting at 15, the lowest allowed depth, it can therefore only go up.
            const int v = varyModulationDepth (d);
            EXPECT_GE (v, 15);
            EXPECT_NE (v, d);
            EXPECT_LE (std::abs (v - d), 20);
        }
}

//==============================================================================
TEST (RiffEditController, ASeededRunOfCommandsUndoesAndRedoesToTheExactDocuments)
{
    Fixture f;
    auto& content = f.riffer.getContent();
    // Six notes over the four strings, so that the first steps already find something to work on.
    // The fifth and sixth return to strings 0 and 1 long after the first notes there have ended.
    for (int i = 0; i < 6; ++i)
        f.tone (i % 4, 2 + i, i * 480, i * 480 + 600);

    // Both generators get fixed seeds: this one chooses the commands and their arguments, the
    // other feeds those commands that draw random numbers themselves. Without the second, a
    // failing step could not be repeated.
    std::mt19937 random (20261217);
    seedModulationRandom (20261217);
    // Gives 0 to n - 1. The argument must be above 0, so callers that choose from a list check for
    // an empty one first.
    auto pick = [&] (int n) { return (int) (random() % (unsigned) n); };
    auto anyNote = [&]() -> RiffNotePtr
    {
        auto notes = content.collectNotesFromLanes (true, false, true);
        for (int lane : { kRiffLegatoLane, kRiffFxLane })
            for (const auto& n : content.getLane (lane).getNotes())
                notes.push_back (n);
        return notes.empty() ? nullptr : notes[(size_t) pick ((int) notes.size())];
    };
    auto someBlock = [&]() -> ChordBlockPtr
    {
        const auto& blocks = content.getChordBlocks();
        return blocks.empty() ? nullptr : blocks[(size_t) pick ((int) blocks.size())];
    };
    const std::array<int, 3> ccLanes { kBendLane, 2, 12 };
    // Up to three different points, in random order and not sorted by tick. A point drawn twice is
    // dropped, so the list can be shorter than asked for, and it is empty for an empty lane.
    auto somePoints = [&] (int lane)
    {
        ControlPointList list;
        const auto& points = content.getControllerLane (lane)->getPoints();
        for (int i = 0, n = 1 + pick (3); i < n && ! points.empty(); ++i)
            if (auto p = points[(size_t) pick ((int) points.size())]; std::find (list.begin(), list.end(), p) == list.end())
                list.push_back (p);
        return list;
    };
    // Up to four different notes in random order, tone, legato and FX notes mixed. Group commands
    // thus get selections that do not suit them entirely and have to cope with the notes they
    // cannot change.
    auto someNotes = [&]
    {
        std::vector<RiffNotePtr> list;
        for (int i = 0, n = 1 + pick (4); i < n; ++i)
            if (auto note = anyNote(); note != nullptr && std::find (list.begin(), list.end(), note) == list.end())
                list.push_back (note);
        return list;
    };

    // Rounds short enough that the history (30000 units, ten per action) drops nothing.
    for (int round = 0; round < 3; ++round)
    {
    // Clearing makes the present document the point that undo-all returns to. The document itself
    // is not reset, so each round goes on from the state the previous one redid.
    f.edit.clearHistory();
    const auto initial = dump (content);
    for (int step = 0; step < 700; ++step)
    {
        const int kind = pick (67);
        // A third of the steps join the last entry, so drags merge.
        f.edit.beginTransaction ("Step " + juce::String (kind), pick (3) != 0);
        auto n = anyNote();
        // Kinds 0 to 2 can work without an existing note and kind 3 checks for itself, so an
        // emptied riff can fill up again. For the others the step ends here; the entry just begun
        // has no action and leaves no trace.
        if (n == nullptr && kind > 3)
            continue;
        switch (kind)
        {
            case 0: f.edit.addNewNote (pick (42), pick (8000)); break;
            case 1: f.edit.addNewToneNote (pick (4), pick (12), pick (8000)); break;
            // Clones are pasted because the chosen notes are part of the riff already; the same
            // object must not be filed twice.
            case 2: { auto list = someNotes(); std::vector<RiffNotePtr> copies;
                      for (auto& c : list) copies.push_back (c->clone (f.riffer));
                      f.edit.pasteNotes (copies, pick (8000)); break; }
            case 3: if (n != nullptr) f.edit.deleteNote (n); break;
            case 4: f.edit.moveNoteX (n, pick (961) - 480); break;
            // The begin is kept at least one tick before the end and not below 0, so the setter
            // gets times that are valid for a note. The next case does the same for the end.
            case 5: f.edit.setNoteBegin (n, std::max (0, n->end - 1 - pick (600))); break;
            case 6: f.edit.setNoteEnd (n, n->begin + 1 + pick (900)); break;
            case 7: f.edit.setNotePitch (n, pick (40)); break;
            case 8: f.edit.setNoteMuted (n, ! n->muted); break;
            case 9: f.edit.setNoteVelocity (n, 1 + pick (127)); break;
            case 10: f.edit.setNoteOffVelocity (n, pick (128)); break;
            case 11: f.edit.setNoteSlideOutType (n, pick (3)); break;
            case 12: f.edit.setNoteArticulation (n, pick (6)); break;
            case 13: f.edit.setFXNoteArticulation (n, pick (14)); break;
            case 14: f.edit.setLegatoType (n, pick (2)); break;
            case 15: f.edit.setNoteFret (n, pick (15)); break;
            case 16: f.edit.toggleNotesMuted (someNotes()); break;
            case 17: f.edit.splitNotes (someNotes(), pick (8000)); break;
            case 18: f.edit.glueNotes (someNotes()); break;
            case 19: f.edit.restrictSelectedNotes (someNotes()); break;
            case 20: f.edit.expandSelectedNotes (someNotes()); break;
            case 21: f.edit.quantizeNotes (someNotes(), pick (2) == 0, {}); break;
            case 22: { auto list = someNotes(); RiffNoteList copies;
                       // The shifted copies get their messages rebuilt, since begin and end were
                       // written directly to the fields.
                       for (auto& c : list) { auto copy = c->clone (f.riffer); copy->begin += 960; copy->end += 960; copy->buildMidiMessages(); copies.push_back (copy); }
                       f.edit.addNotes (copies); break; }
            case 23: f.edit.moveNotesX (someNotes(), pick (961) - 480); break;
            case 24: f.edit.humanizePositions (someNotes(), pick (200)); break;
            case 25: f.edit.moveNotesXAndPitch (someNotes(), pick (13) - 6, pick (481) - 240); break;
            case 26: { auto list = someNotes(); std::vector<int> strings;
                       // One string per note, in the same order as the notes, with -1 for those
                       // that are not tone notes and have no string.
                       for (auto& c : list) strings.push_back (c->isTone() ? pick (4) : -1);
                       f.edit.moveNotesPitchOnStrings (list, strings, pick (13) - 6, pick (481) - 240); break; }
            case 27: f.edit.moveNotesXAndFXType (someNotes(), pick (3) - 1, pick (481) - 240); break;
            case 28: f.edit.moveNotesAcrossStrings (someNotes(), pick (3) - 1, 0); break;
            case 29: f.edit.forceNotesStringAndFret (someNotes(), { pick (4) }, { -1 }); break;
            case 30: f.edit.shiftNotesBegin (someNotes(), pick (481) - 240); break;
            case 31: f.edit.shiftNotesEnd (someNotes(), pick (481) - 240); break;
            case 32: f.edit.shiftNotesVelocity (someNotes(), pick (41) - 20); break;
            // Ticks rise by at least 1 from point to point, so the shape is in order and holds no
            // tick twice. Two labels share this body, which makes new curves twice as likely as
            // most other commands.
            case 34: case 35: { std::vector<std::pair<int, float>> shape;
                       for (int i = 0, t = pick (8000), k = 1 + pick (5); i < k; ++i, t += 1 + pick (300)) shape.push_back ({ t, (float) pick (128) });
                       f.edit.addCCCurve (ccLanes[(size_t) pick (3)], pick (2), pick (2), shape); break; }
            case 36: { const int lane = ccLanes[(size_t) pick (3)]; auto points = somePoints (lane);
                       { if (! points.empty()) f.edit.moveCCPointsInTime (lane, points, pick (961) - 480); } break; }
            case 37: { const int lane = ccLanes[(size_t) pick (3)]; auto points = somePoints (lane);
                       { if (! points.empty()) f.edit.moveCCPoint (lane, points[0], { pick (8000), (float) pick (128) }); } break; }
            case 38: { const int lane = ccLanes[(size_t) pick (3)]; auto points = somePoints (lane);
                       f.edit.changeCCPointsValue (lane, points, (float) (pick (81) - 40)); break; }
            case 39: { const int lane = ccLanes[(size_t) pick (3)]; auto points = somePoints (lane);
                       { if (! points.empty()) f.edit.moveCCAnchorPoint (lane, points[0], { points[0]->tick + pick (200), (float) pick (128) }); } break; }
            case 40: { const int lane = ccLanes[(size_t) pick (3)]; f.edit.setCCPointsCurve (lane, somePoints (lane), pick (2)); break; }
            case 41: { const int lane = ccLanes[(size_t) pick (3)]; auto points = somePoints (lane);
                       { if (pick (2) == 0) f.edit.resetCCPointsValue (lane, points); else f.edit.deleteCCPoints (lane, points); } break; }
            case 42: { const int lane = ccLanes[(size_t) pick (3)]; auto points = somePoints (lane);
                       // somePoints gives a random order, but a paste needs its points by tick.
                       // The target lane is drawn separately from the source, so bend points also
                       // land in numbered lanes and the other way round, and their values are
                       // converted.
                       std::sort (points.begin(), points.end(), [] (auto& a, auto& b) { return a->tick < b->tick; });
                       ControlPointList copies; for (auto& p : points) copies.push_back (p->clone (f.riffer));
                       f.edit.pasteCCPoints (copies, pick (8000), ccLanes[(size_t) pick (3)]); break; }
            case 43: { const int lane = ccLanes[(size_t) pick (3)]; auto points = somePoints (lane);
                       { if (! points.empty()) f.edit.quantizeControlPoints (points, {}); } break; }
            case 44: { auto block = f.riffer.makeChordBlock (0, pick (12), TickRange::make (0, 1 + pick (1920)));
                       f.edit.pasteChordBlock (block, pick (8000)); break; }
            case 45: { auto block = someBlock(); if (block != nullptr) f.edit.moveChordBlock (block, pick (961) - 480); break; }
            // The new begin can fall up to 240 ticks before the old one, but it stays below the
            // end, so the block keeps at least one tick.
            case 46: { auto block = someBlock(); if (block != nullptr) f.edit.setChordBlockBegin (block, std::min (block->end - 1, block->begin + pick (481) - 240)); break; }
            case 47: { auto block = someBlock(); if (block != nullptr) f.edit.setChordBlockEnd (block, std::max (block->begin + 1, block->end + pick (481) - 240)); break; }
            case 48: { auto block = someBlock(); if (block != nullptr) { RiffChord chord = block->chord; chord.root = pick (12); chord.notes.push_back (pick (12)); f.edit.updateChord (block, chord); } break; }
            case 49: { auto block = someBlock(); if (block != nullptr) f.edit.deleteChordBlocks ({ block }); break; }
            case 50: f.edit.roundAllNoteOns(); break;
            case 51: f.edit.roundAllNoteOffs(); break;
            case 52: f.edit.deoverlapAll(); break;
            case 53: if (pick (2) == 0) f.edit.roundAllVelocities(); else f.edit.fixAllVelocities(); break;
            // Run in a quarter of the draws. Numerator and denominator are chosen apart, so
            // besides 2/3 and 3/2 a stretch by 1 comes up too and has to be harmless.
            case 54: if (pick (4) == 0) { f.edit.timeStretch (pick (2) == 0 ? 2 : 3, pick (2) == 0 ? 3 : 2); } break;
            // Kept rare, because an emptied riff leaves the following commands with little to work
            // on.
            case 55: if (pick (8) == 0) { f.edit.clearRiff(); } break;
            case 56: f.edit.setTempo (60.0f + (float) pick (120)); break;
            case 57: f.edit.setMeasureCount (8 + pick (16)); f.edit.changeKey (pick (24)); break;
            case 58: f.edit.transposeKey (pick (24)); break;
            case 59: { auto block = someBlock(); if (block == nullptr) break;
                       RiffNoteList under; f.riffer.collectNotesUnderChordBlock (under, *block);
                       // The old chord is copied first: the rebuild needs both the old and the new
                       // one, and updateChord replaces the block's chord. In half of the runs -1
                       // is passed for the new bass, which leaves out the bass step.
                       const auto old = block->chord; RiffChord chord = old;
                       chord.set (pick (12), pick (42), pick (13) - 1, {});
                       f.riffer.rebuildChordNotes (under, old.root, chord.root, old.kind, chord.kind, old.bass, pick (2) == 0 ? chord.bass : -1);
                       f.edit.updateChord (block, chord); break; }
            case 60: f.riffer.moveNotesBySemitones (someNotes(), pick (25) - 12); break;
            case 61: { RiffNoteList harmonics;
                       // Turns the drawn tone note into a harmonic first, since harmonics are
                       // otherwise rare here. The harmonics are then picked out by articulation 2,
                       // as moveHarmonicsBySemitones is meant for those.
                       if (n->isTone()) f.edit.setNoteArticulation (n, 2);
                       for (auto& c : content.collectNotesFromLanes (true, true, false))
                           if (c->getProperty (11) == 2 && pick (2) == 0) harmonics.push_back (c);
                       f.riffer.moveHarmonicsBySemitones (harmonics, pick (25) - 12); break; }
            case 62: f.riffer.moveNotesKeepingStrings (someNotes(), pick (13) - 6, pick (2) == 0); break;
            case 63: f.riffer.moveNotesAcrossStrings (someNotes(), pick (13) - 6); break;
            case 64: if (pick (3) == 0) f.riffer.clearMeasure (pick (content.measures)); break;
            case 65: f.edit.addAutoModulation (someNotes()); break;
            // Kinds without a case of their own, 33 and 66, end here. The command takes bare
            // pointers, and the list of shared ones keeps the notes alive until it returns.
            default: { auto list = someNotes(); std::vector<KQRiffElementBase*> items;
                       for (auto& c : list) items.push_back (c.get());
                       f.edit.setElementsVelocityRamp (items, (float) pick (4000), (float) pick (8000), pick (128), pick (128), pick (2) == 0); break; }
        }
        // Checked after each command and not just at the end, so the step that broke a rule is the
        // one reported and not a later one that stumbled over it.
        const auto problems = modelProblems (f.riffer);
        ASSERT_EQ (problems, "") << "step " << step << " kind " << kind;
    }

    const auto final = dump (content);
    // Guards against a run that hardly edited anything, for which undo-all would prove little. The
    // limit on the next line matters as much: a history above its size drops its oldest entries,
    // and undo-all could no longer reach the initial document.
    ASSERT_GT (f.edit.getHistoryPosition(), 30);
    ASSERT_LT (f.edit.getHistory().getNumberOfUnitsTakenUpByStoredCommands(), 30000);
    while (f.edit.canUndo())
    {
        // Read before the undo, while the entry about to be undone is still the one below the
        // position.
        const auto name = f.edit.getTransactionName (f.edit.getHistoryPosition() - 1);
        ASSERT_TRUE (f.edit.undo());
        ASSERT_EQ (modelProblems (f.riffer), "") << "undoing " << name << " at " << f.edit.getHistoryPosition();
    }
    EXPECT_EQ (dump (content), initial) << "round " << round;
    // At position 0 the clean state hangs on the measure count alone. In later rounds that count
    // can differ from the saved one, because an earlier round changed it and its history was
    // cleared since.
    EXPECT_EQ (content.isClean(), content.measures == content.savedMeasures);
    while (f.edit.canRedo())
    {
        ASSERT_TRUE (f.edit.redo());
        ASSERT_EQ (modelProblems (f.riffer), "");
    }
    // Redoing from the very bottom also shows that actions still refer to the right objects after
    // a full undo. The next round starts from this document.
    EXPECT_EQ (dump (content), final) << "round " << round;
    }
}
