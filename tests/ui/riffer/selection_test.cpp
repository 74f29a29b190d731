// The riff editor's one selection and its clipboard: the order of the lists, flags equal to membership, the
// callbacks of clearing, edits that reorder selected elements behind the lists' backs, the clipboard round trip,
// and deleting a mixed selection as one named history entry that one undo takes back.

#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"
#include "ui/riffer/DragToSelectFeature.h"
#include "ui/riffer/SortedSelectedElements.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// Rig ties a selection to one riffer and its edit controller, and its three callbacks write their
// names to calls, so a test can check which ran and in what order. The callbacks capture this and
// edits refers into riffer, so a Rig must stay where it was built and not be copied. riffer comes
// before edits because members are initialised in declaration order.
struct Rig
{
    ZUNRiffer riffer;
    RiffEditController& edits = riffer.getEditController();
    std::vector<std::string> calls;
    // The constructor takes the callbacks as notes, chords, points. That is not the order they run
    // in: clearing all three kinds logs notes, points, chords.
    SortedSelectedElements selection { [this] { calls.push_back ("notes"); }, [this] { calls.push_back ("chords"); },
                                       [this] { calls.push_back ("points"); } };

    Rig()
    {
        // The measure count is set on the content directly, not through the edit controller, so
        // contentChanged() has to follow to tell the riffer about it.
        riffer.getContent().setMeasureCount (8);
        riffer.contentChanged();
    }

    /** A tone note in the riff (one history entry of its own). */
    RiffNotePtr tone (int string, int fret, int begin, int end)
    {
        // The note is finished before it joins the riff: first its end, then the MIDI messages,
        // then addNote. The transaction opened in between gives each call its own undo step.
        auto n = riffer.makeToneNote (begin, 80, string, fret);
        n->end = end;
        n->buildMidiMessages();
        edits.beginTransaction ("Add Note", true);
        edits.addNote (n);
        return n;
    }

    /** A note outside the riff, for the ordering rules alone. */
    RiffNotePtr loose (int begin, int pitchIndex, int end)
    {
        // makeToneNote gives every loose note string 0 and fret 0, so the pitch index is
        // overwritten to set the lane key that the sorting uses. No MIDI messages are built,
        // because the note never enters a lane.
        auto n = riffer.makeToneNote (begin, 80, 0, 0);
        n->pitchIndex = (std::int16_t) pitchIndex;
        n->end = end;
        return n;
    }

    // Adds a controller point as its own history entry and returns the very object that was added,
    // so a test can select it and later read its flag.
    ControlPointPtr point (int lane, int tick, float value)
    {
        auto p = riffer.makeControlPoint (lane, tick, value, 0);
        edits.beginTransaction ("Add CC Point", true);
        edits.addCCPoint (lane, p);
        return p;
    }

    // Adds a chord block over begin to end as its own history entry. The first two arguments of
    // makeChordBlock stay 0, since these tests look at the position alone.
    ChordBlockPtr block (int begin, int end)
    {
        auto b = riffer.makeChordBlock (0, 0, { begin, end });
        edits.beginTransaction ("Add Chord", true);
        edits.addChordBlock (b);
        return b;
    }

    // Start ticks in list order, so one comparison checks both which notes are selected and how
    // they are sorted.
    std::vector<int> begins() const
    {
        std::vector<int> out;
        for (const auto& n : selection.getSelectedNotes().getNotes())
            out.push_back (n->begin);
        return out;
    }

    // Counts from the legato lane up to kRiffLaneCount, so a note left behind by a delete shows up
    // whichever of these lanes holds it.
    int notesInRiff() const
    {
        int n = 0;
        for (int lane = kRiffLegatoLane; lane < kRiffLaneCount; ++lane)
            n += riffer.getContent().getLane (lane).size();
        return n;
    }
};

/** Flags equal membership, and no element is listed twice. */
void expectFlagsMatch (const SortedSelectedElements& selection, const RiffContent& content)
{
    // Raw pointers make this a set of identities: two notes with equal fields remain two entries,
    // and only the same object listed again makes insert report false.
    std::set<const KQRiffNote*> listed;
    for (const auto& n : selection.getSelectedNotes().getNotes())
    {
        EXPECT_TRUE (n->selected);
        EXPECT_TRUE (listed.insert (n.get()).second) << "a note listed twice";
    }
    // The other direction: a riff note that carries the flag without being listed fails here, and
    // so does a listed one without the flag. Listed notes outside the riff are covered by the
    // first loop alone.
    for (int lane = kRiffLegatoLane; lane < kRiffLaneCount; ++lane)
        for (const auto& n : content.getLane (lane).getNotes())
            EXPECT_EQ (n->selected, listed.count (n.get()) == 1) << "note at " << n->begin;
}
} // namespace

// Sorting is by begin, then pitch index, then end, all ascending, and add and remove report
// whether they changed the list.
TEST (Selection, NotesKeepTheOrderOfBeginThenLaneThenEnd)
{
    Rig rig;
    auto& list = rig.selection.getSelectedNotes();
    const auto a = rig.loose (480, 10, 600), b = rig.loose (480, 5, 900), c = rig.loose (0, 20, 100),
               d = rig.loose (480, 5, 700);
    for (const auto& n : { a, b, c, d })
        EXPECT_TRUE (list.add (n));
    // c leads with begin 0 although its index 20 is the highest. The other three begin at 480:
    // index 5 comes before 10, and between the two notes with index 5, d ends at 700 and b at 900.
    const RiffNoteList expected { c, d, b, a };
    EXPECT_EQ (list.getNotes(), expected);

    // Equal keys: the newest goes before the ones already there, one by one or all at once.
    const auto e1 = rig.loose (960, 3, 1000), e2 = rig.loose (960, 3, 1000), e3 = rig.loose (960, 3, 1000);
    list.add (e1);
    list.add (e2);
    list.add (e3);
    // The three notes at 960 sort behind everything at 480 or earlier, so they are the last three
    // entries.
    EXPECT_EQ (RiffNoteList (list.getNotes().end() - 3, list.getNotes().end()), (RiffNoteList { e3, e2, e1 }));
    SelectedNoteList batch;
    const auto f1 = rig.loose (960, 3, 1000), f2 = rig.loose (960, 3, 1000), f3 = rig.loose (960, 3, 1000);
    batch.add (f1);
    // f1 is already in the batch, so its repeat is skipped. f2 goes before f1 and f3 before f2,
    // the same result as adding them one at a time.
    batch.addAll ({ f2, f3, f1 });
    EXPECT_EQ (batch.getNotes(), (RiffNoteList { f3, f2, f1 }));

    // Adding a selected note and removing an unselected one change nothing.
    EXPECT_FALSE (list.add (a));
    // The outsider would sort to the very front, ahead of c. Removal must find that exact note,
    // not whatever stands at its place, so the count stays at 4 + 3 = 7.
    const auto outsider = rig.loose (0, 0, 10);
    EXPECT_FALSE (list.remove (outsider));
    EXPECT_EQ (list.size(), 7u);
    EXPECT_EQ (list.first(), c);

    // A successful removal also clears the note's flag, so the list and the flags never need
    // separate upkeep by the caller.
    EXPECT_TRUE (list.remove (b));
    EXPECT_FALSE (b->selected);
    EXPECT_EQ (list.size(), 6u);
    list.clear();
    for (const auto& n : { a, c, d, e1, e2, e3 })
        EXPECT_FALSE (n->selected);
}

TEST (Selection, TickRangesSkipMutedEndsAndUniteTheParts)
{
    Rig rig;
    auto& list = rig.selection.getSelectedNotes();
    // With nothing selected the result is the special empty range, not a range of length zero at
    // some tick.
    EXPECT_EQ (list.getTickRange(), TickRange::emptyRange());
    auto muted = rig.loose (100, 0, 5000);
    muted->muted = true;
    list.add (muted);
    // A muted note counts with its begin but not its end, so 100 to 5000 gives just 100 to 100.
    // The next, unmuted note then brings the end to 300.
    EXPECT_EQ (list.getTickRange(), (TickRange { 100, 100 }));
    list.add (rig.loose (200, 1, 300));
    EXPECT_EQ (list.getTickRange(), (TickRange { 100, 300 }));

    // A point goes after points of its own tick; chords keep the order they were picked in.
    auto& points = rig.selection.getPointList (2);
    const auto p1 = rig.riffer.makeControlPoint (2, 960, 10.0f, 0), p2 = rig.riffer.makeControlPoint (2, 480, 20.0f, 0),
               p3 = rig.riffer.makeControlPoint (2, 960, 30.0f, 0);
    for (const auto& p : { p1, p2, p3 })
        points.add (p);
    // Ties go the opposite way from notes: p1 and p3 share tick 960 and the later p3 lands behind
    // p1.
    EXPECT_EQ (points.getPoints(), (ControlPointList { p2, p1, p3 }));
    EXPECT_EQ (points.getTickRange(), (TickRange { 480, 960 }));
    // An index past the end gives null, so callers may probe without checking the size first.
    EXPECT_EQ (points.getAt (5), nullptr);
    rig.selection.getPointList (7).add (rig.riffer.makeControlPoint (7, 3000, 1.0f, 0));
    // The range spans the lists of several controller lanes: lane 2 gives 480 to 960 and lane 7
    // adds 3000.
    EXPECT_EQ (rig.selection.getSelectedPointsTickRange(), (TickRange { 480, 3000 }));

    const auto b1 = rig.riffer.makeChordBlock (0, 0, { 4000, 5000 }), b2 = rig.riffer.makeChordBlock (0, 0, { 50, 60 });
    rig.selection.selectChordBlock (b1);
    rig.selection.selectChordBlock (b2);
    EXPECT_EQ (rig.selection.getSelectedChordBlocks().getBlocks(), (ChordBlockList { b1, b2 }));
    // Since blocks keep their picking order, the first block need not begin earliest. The range
    // must look at all of them: the begin 50 comes from b2 and the end 5000 from b1.
    EXPECT_EQ (rig.selection.getSelectedChordBlocks().getTickRange(), (TickRange { 50, 5000 }));
    // Notes cover 100 to 300, points 480 to 3000 and chords 50 to 5000, so the chords set both
    // ends of the union.
    EXPECT_EQ (rig.selection.getTickRange(), (TickRange { 50, 5000 }));
    rig.selection.deselectChordBlock (b1);
    EXPECT_FALSE (b1->selected);
    EXPECT_EQ (rig.selection.getSelectedChordBlocks().getBlocks(), (ChordBlockList { b2 }));
}

TEST (Selection, ClearingRunsTheCallbacksOfWhatItCleared)
{
    Rig rig;
    // Clearing an empty selection has nothing to report and must leave the log empty.
    rig.selection.clearAll();
    EXPECT_TRUE (rig.calls.empty());

    rig.selection.selectNote (true, false, rig.loose (0, 0, 10));
    rig.selection.clearAll();
    // Clearing notes also runs the points callback, although no point was selected. The chords
    // callback stays silent because no chord was.
    EXPECT_EQ (rig.calls, (std::vector<std::string> { "notes", "points" }));

    rig.calls.clear();
    rig.selection.getPointList (3).add (rig.riffer.makeControlPoint (3, 0, 1.0f, 0));
    rig.selection.selectChordBlock (rig.riffer.makeChordBlock (0, 0, { 0, 10 }));
    rig.selection.clearAll();
    // Without selected notes their callback does not run, and points are reported ahead of chords.
    EXPECT_EQ (rig.calls, (std::vector<std::string> { "points", "chords" }));
    EXPECT_TRUE (rig.selection.isEmpty());

    // The velocity lane's list neither counts nor clears with the controller lanes.
    const auto v = rig.riffer.makeControlPoint (-1, 0, 1.0f, 0);
    // Index -1 addresses the velocity lane. Its point stays selected while isEmpty() still says
    // true, so isEmpty() says nothing about that list.
    rig.selection.getPointList (-1).add (v);
    EXPECT_TRUE (rig.selection.isEmpty());
    EXPECT_FALSE (rig.selection.clearControlPoints());
    EXPECT_TRUE (v->selected);

    // An exclusive pick clears the rest first.
    const auto a = rig.loose (0, 0, 10), b = rig.loose (20, 0, 30);
    // The first flag selects or deselects, the second makes the pick exclusive. With the second
    // false, a simply joins; the exclusive pick of b then drops a.
    rig.selection.selectNote (true, false, a);
    rig.selection.selectNote (true, true, b);
    EXPECT_FALSE (a->selected);
    EXPECT_EQ (rig.selection.getSelectedNotes().getNotes(), (RiffNoteList { b }));
    rig.selection.selectNote (false, true, b);
    EXPECT_TRUE (rig.selection.getSelectedNotes().isEmpty());
}

// Adding a tone note also puts an element into the velocity lane. Picking that element selects the
// note behind it, not the element itself.
TEST (Selection, VelocityLaneHandlesSelectTheirNotes)
{
    Rig rig;
    const auto note = rig.tone (1, 3, 0, 480);
    auto& velocity = rig.riffer.getContent().getVelocityLane();
    // front() on an empty list would be undefined, so the test stops here if the lane got no
    // element.
    ASSERT_FALSE (velocity.items.empty());
    rig.selection.selectNoteOfElement (true, false, *velocity.items.front());
    EXPECT_TRUE (note->selected);
    EXPECT_EQ (rig.selection.getSelectedNotes().first(), note);
    rig.selection.selectNoteOfElement (false, false, *velocity.items.front());
    EXPECT_FALSE (note->selected);

    KQRiffElementBase strange;
    // An element of a kind that leads to no note is ignored. The selection was emptied just
    // before, so isEmpty() shows that nothing was added.
    strange.kind = 7;
    rig.selection.selectNoteOfElement (true, false, strange);
    EXPECT_TRUE (rig.selection.isEmpty());
}

TEST (Selection, StaysCorrectAfterEditsThatReorderSelectedNotes)
{
    // An edit moves selected notes past each other while they stay selected; the list's order is stale then.
    Rig rig;
    // The notes sit on three strings, 240 ticks long and 480 apart, so they can pass each other
    // without sharing a string.
    const auto a = rig.tone (0, 3, 0, 240), b = rig.tone (1, 3, 480, 720), c = rig.tone (2, 3, 960, 1200);
    for (const auto& n : { a, b, c })
        rig.selection.selectNote (true, false, n);

    rig.edits.beginTransaction ("Move Notes", true);
    // The argument is a distance, not a target: a goes from 0 to 1440 and ends at 1680. The list
    // must sort itself again before it is read or searched, because a search trusting the old
    // order could miss a.
    rig.edits.moveNoteX (a, 1440);   // a now begins after c
    EXPECT_EQ (rig.begins(), (std::vector<int> { 480, 960, 1440 }));
    EXPECT_EQ (rig.selection.getSelectedNotesTickRange(), (TickRange { 480, 1680 }));

    // Removing the moved note takes out that very note.
    rig.selection.selectNote (false, false, a);
    EXPECT_FALSE (a->selected);
    EXPECT_EQ (rig.selection.getSelectedNotes().getNotes(), (RiffNoteList { b, c }));
    expectFlagsMatch (rig.selection, rig.riffer.getContent());

    // Adding it back, twice, lists it once.
    rig.selection.selectNote (true, false, a);
    rig.selection.selectNote (true, false, a);
    EXPECT_EQ (rig.selection.getSelectedNotes().getNotes(), (RiffNoteList { b, c, a }));

    // Another reorder, then removing a note that did not move.
    rig.edits.moveNotesX ({ b }, 2400);   // b: 2880
    rig.selection.selectNote (false, false, c);
    EXPECT_EQ (rig.selection.getSelectedNotes().getNotes(), (RiffNoteList { a, b }));
    expectFlagsMatch (rig.selection, rig.riffer.getContent());
}

TEST (Selection, DeletingTheSelectionAfterAReorderDeletesExactlyItAndUndoesInOneStep)
{
    Rig rig;
    // keep starts between a and b and stays unselected. It is the note a delete working by stale
    // position could hit by mistake.
    const auto a = rig.tone (0, 3, 0, 240), b = rig.tone (1, 3, 480, 720), keep = rig.tone (3, 5, 100, 200);
    rig.selection.selectNote (true, false, a);
    rig.selection.selectNote (true, false, b);
    rig.edits.beginTransaction ("Move Notes", true);
    // a moves from 0 to 1000 and so passes b at 480, which reverses the two selected notes.
    rig.edits.moveNotesX ({ a }, 1000);
    ASSERT_EQ (rig.notesInRiff(), 3);

    // The position counts the entries done so far, so it is also the index of the next entry. That
    // is why the name is read at entries after the delete.
    const int entries = rig.edits.getHistoryPosition();
    deleteSelectedElements (rig.selection, rig.edits);
    EXPECT_EQ (rig.notesInRiff(), 1);
    EXPECT_EQ (rig.riffer.getContent().getLane (kRiffFirstStringLane + 3).getNotes().front(), keep);
    EXPECT_TRUE (rig.selection.isEmpty());
    EXPECT_FALSE (a->selected);
    EXPECT_FALSE (b->selected);
    EXPECT_EQ (rig.edits.getHistoryPosition(), entries + 1);
    EXPECT_EQ (rig.edits.getTransactionName (entries), "Delete Notes");

    ASSERT_TRUE (rig.edits.undo());
    EXPECT_EQ (rig.notesInRiff(), 3);
    // The check covers the whole riff after the undo, since restored notes must fit back into
    // their lanes. Joining the reports makes a failure print them all.
    EXPECT_EQ (checkRiffInvariants (rig.riffer.getContent()).joinIntoString ("\n"), "");
}

TEST (Selection, DeleteNamesTheKindsItDeletes)
{
    // All eight combinations of the three kinds. The name lists the kinds present in the fixed
    // order notes, chords, CC, joined by an ampersand.
    const struct
    {
        bool notes, chords, points;
        const char* name;
    } cases[] = {
        { false, false, false, "Delete" },          { true, false, false, "Delete Notes" },
        { false, true, false, "Delete Chords" },    { false, false, true, "Delete CC" },
        { true, true, false, "Delete Notes & Chords" }, { true, false, true, "Delete Notes & CC" },
        { false, true, true, "Delete Chords & CC" }, { true, true, true, "Delete Notes & Chords & CC" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh rig, so history and selection start empty. The elements are added
        // through the edit controller, which is why before is read only after them.
        Rig rig;
        if (c.notes)
            rig.selection.selectNote (true, false, rig.tone (0, 3, 0, 100));
        if (c.chords)
            rig.selection.selectChordBlock (rig.block (0, 1920));
        if (c.points)
            rig.selection.getPointList (5).add (rig.point (5, 10, 20.0f));
        EXPECT_EQ (deleteTransactionName (rig.selection), c.name);
        // Only the notes-only case gets a second note. It is added ahead of before, so its own
        // entry is not counted, and it stays unselected so the first delete leaves it alone.
        const auto extra = c.notes && ! c.chords && ! c.points ? rig.tone (1, 3, 200, 300) : nullptr;
        const int before = rig.edits.getHistoryPosition();
        deleteSelectedElements (rig.selection, rig.edits);
        // With nothing selected the entry holds no action, and the history keeps no empty entry.
        const bool any = c.notes || c.chords || c.points;
        EXPECT_EQ (rig.edits.getHistoryPosition(), before + (any ? 1 : 0));
        if (any)
        {
            EXPECT_EQ (rig.edits.getTransactionName (before), c.name);
        }
        if (extra != nullptr)
        {
            // A second delete of the same kind right after opens its own entry: one undo never takes back both.
            rig.selection.selectNote (true, false, extra);
            deleteSelectedElements (rig.selection, rig.edits);
            EXPECT_EQ (rig.edits.getHistoryPosition(), before + 2);
            EXPECT_EQ (rig.edits.getTransactionName (before + 1), c.name);
        }
    }
}

TEST (Selection, MixedDeleteIsOneEntryThatOneUndoRestores)
{
    Rig rig;
    const auto note = rig.tone (2, 4, 960, 1440);
    const auto b1 = rig.block (0, 1920), b2 = rig.block (1920, 3840);
    // Two controller lanes, 3 and 40, make sure the delete goes through every lane's list and not
    // just one.
    const auto p1 = rig.point (3, 100, 10.0f), p2 = rig.point (3, 200, 20.0f), q = rig.point (40, 50, 64.0f);
    rig.selection.selectNote (true, false, note);
    rig.selection.selectChordBlocks ({ b1, b2 });
    rig.selection.getPointList (3).setFrom ({ p1, p2 });
    rig.selection.getPointList (40).add (q);
    const int before = rig.edits.getHistoryPosition();

    std::vector<ChordBlock*> closed;
    rig.calls.clear();
    // The optional callback is run for each deleted chord block, here recording them in selection
    // order.
    const auto range = deleteSelectedElements (rig.selection, rig.edits, [&] (const ChordBlockPtr& b) { closed.push_back (b.get()); });

    EXPECT_EQ (rig.calls, (std::vector<std::string> { "notes", "points", "chords" }));
    EXPECT_EQ (closed, (std::vector<ChordBlock*> { b1.get(), b2.get() }));
    // The returned range is that of the notes alone: the chords reach from 0 to 3840 and the
    // points lie at 50 to 200, yet the result is 960 to 1440.
    EXPECT_EQ (range, (TickRange { 960, 1440 }));
    EXPECT_EQ (rig.edits.getHistoryPosition(), before + 1);
    EXPECT_EQ (rig.edits.getTransactionName (before), "Delete Notes & Chords & CC");
    auto& content = rig.riffer.getContent();
    EXPECT_EQ (rig.notesInRiff(), 0);
    EXPECT_TRUE (content.getChordBlocks().empty());
    EXPECT_TRUE (content.getControllerLane (3)->isEmpty());
    EXPECT_TRUE (content.getControllerLane (40)->isEmpty());
    EXPECT_TRUE (rig.selection.isEmpty());
    // Deleted elements live on through the test's pointers, so their flags can still be read. A
    // flag left on would return with the element on undo.
    for (bool flag : { note->selected, b1->selected, b2->selected, p1->selected, p2->selected, q->selected })
        EXPECT_FALSE (flag);

    ASSERT_TRUE (rig.edits.undo());
    EXPECT_EQ (rig.notesInRiff(), 1);
    EXPECT_EQ (content.getChordBlocks().size(), 2u);
    EXPECT_EQ (content.getControllerLane (3)->getPoints().size(), 2u);
    EXPECT_EQ (content.getControllerLane (40)->getPoints().size(), 1u);
    EXPECT_EQ (rig.edits.getHistoryPosition(), before);

    // Redo must take out the same mixture again as one step, leaving a riff that still keeps its
    // rules.
    ASSERT_TRUE (rig.edits.redo());
    EXPECT_EQ (rig.notesInRiff(), 0);
    EXPECT_EQ (checkRiffInvariants (content).joinIntoString ("\n"), "");
}

TEST (Selection, UndoLeavesGoneElementsUntilTheyAreRemoved)
{
    Rig rig;
    const auto note = rig.tone (0, 5, 0, 480);
    const auto p = rig.point (2, 0, 1.0f);
    const auto b = rig.block (0, 960);
    rig.selection.selectNote (true, false, note);
    rig.selection.getPointList (2).add (p);
    rig.selection.selectChordBlock (b);
    // Three additions undone: the elements leave the riff but not the selection.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (rig.edits.undo());
    EXPECT_FALSE (rig.selection.isEmpty());
    // The selection does not follow undo by itself. removeMissing compares it with the riff, drops
    // what is gone and clears those flags.
    rig.selection.removeMissing (rig.riffer);
    EXPECT_TRUE (rig.selection.isEmpty());
    EXPECT_FALSE (note->selected);
    EXPECT_FALSE (p->selected);
    EXPECT_FALSE (b->selected);
}

TEST (Clipboard, CopyCutAndPasteCloneThroughTheClipboard)
{
    Rig rig;
    auto& content = rig.riffer.getContent();
    const auto a = rig.tone (0, 3, 0, 480), b = rig.tone (1, 5, 240, 720);
    const auto chord = rig.block (0, 1920);
    const auto p1 = rig.point (2, 0, 10.0f), p2 = rig.point (2, 960, 90.0f);
    // b is picked before a, yet the copy must start with a at tick 0, because the clipboard
    // follows the sorted list and not the picking order.
    rig.selection.selectNote (true, false, b);
    rig.selection.selectNote (true, false, a);
    rig.selection.selectChordBlock (chord);
    rig.selection.getPointList (2).setFrom ({ p1, p2 });

    rig.selection.copyToClipboard (rig.riffer);
    const auto& clipNotes = rig.selection.getClipboardNotes();
    ASSERT_EQ (clipNotes.size(), 2u);
    EXPECT_EQ (clipNotes[0]->begin, 0);   // in the selection's order
    EXPECT_EQ (clipNotes[1]->begin, 240);
    for (const auto& n : clipNotes)
    {
        EXPECT_FALSE (n->selected);
        EXPECT_TRUE (n != a && n != b) << "clones, not the riff's notes";
    }
    // The clipboard holds one inner list for each lane with selected points. Only lane 2 has some,
    // so there is one list with both points in tick order.
    ASSERT_EQ (rig.selection.getClipboardPoints().size(), 1u);
    EXPECT_EQ (rig.selection.getClipboardPoints()[0].size(), 2u);
    EXPECT_EQ (rig.selection.getClipboardPoints()[0][1]->value, 90.0f);
    ASSERT_EQ (rig.selection.getClipboardChordBlocks().size(), 1u);
    EXPECT_NE (rig.selection.getClipboardChordBlocks()[0], chord);

    // Cut: the copy, then the selection deleted.
    rig.edits.beginTransaction ("Cut Notes & CC & Chords", true);
    deleteSelectedElements (rig.selection, rig.edits);
    EXPECT_EQ (rig.notesInRiff(), 0);

    // Paste at bar 2: the clipboard's own objects go in, become the selection, and fresh clones refill it.
    auto paste = [&] (int at)
    {
        rig.edits.beginTransaction ("Paste Notes & CC & Chord", true);
        auto& notes = rig.selection.getClipboardNotes();
        // The offset must be read before pasteNotes, which moves the clipboard's own notes. The
        // first paste gives 1920 - 0; the second gives 3840 - 1920, since the clipboard was
        // refilled from the notes pasted at 1920. Points and chords shift by the same amount.
        const int offset = at - notes.front()->begin;
        rig.edits.pasteNotes (notes, at);
        for (const auto& list : rig.selection.getClipboardPoints())
            rig.edits.pasteCCPoints (list, list.front()->tick + offset, list.front()->lane);
        for (const auto& block : rig.selection.getClipboardChordBlocks())
            rig.edits.pasteChordBlock (block, block->begin + offset);
        // The old selection goes first so that only the pasted elements end up selected. Copying
        // again is needed because those objects now belong to the riff; a second paste of them
        // would insert the same objects twice.
        rig.selection.clearAll();
        rig.selection.selectClipboard();
        rig.selection.copyToClipboard (rig.riffer);
    };
    paste (1920);
    EXPECT_EQ (rig.notesInRiff(), 2);
    EXPECT_EQ (rig.begins(), (std::vector<int> { 1920, 2160 }));
    expectFlagsMatch (rig.selection, content);
    EXPECT_EQ (rig.selection.getPointList (2).size(), 2u);
    EXPECT_EQ (rig.selection.getSelectedChordBlocks().size(), 1u);
    EXPECT_TRUE (rig.selection.getSelectedChordBlocks().getBlocks()[0]->selected);

    paste (3840);
    EXPECT_EQ (rig.notesInRiff(), 4);
    EXPECT_EQ (rig.begins(), (std::vector<int> { 3840, 4080 }));
    expectFlagsMatch (rig.selection, content);
    // The cut removed the first two points, so the four here are two from each paste. The two
    // chord blocks come about the same way.
    EXPECT_EQ (content.getControllerLane (2)->getPoints().size(), 4u);
    EXPECT_EQ (content.getChordBlocks().size(), 2u);
    EXPECT_EQ (checkRiffInvariants (content).joinIntoString ("\n"), "");

    // Copying only chord blocks empties the other parts of the clipboard.
    rig.selection.clearAll();
    rig.selection.selectChordBlock (content.getChordBlocks().front());
    rig.selection.copyToClipboard (rig.riffer);
    EXPECT_TRUE (rig.selection.getClipboardNotes().empty());
    EXPECT_TRUE (rig.selection.getClipboardPoints().empty());
    // One part with content is enough for the clipboard to count as filled.
    EXPECT_FALSE (rig.selection.isClipboardEmpty());
}

TEST (Selection, SelectAllTakesEveryNoteOnceInOrder)
{
    Rig rig;
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 16; ++i)
            rig.tone (s, 2 + s, i * 120, i * 120 + 100);
    rig.selection.selectAllNotes (rig.riffer.getContent());
    EXPECT_EQ (rig.selection.getSelectedNotes().size(), 64u);
    const auto& notes = rig.selection.getSelectedNotes().getNotes();
    // Four strings have a note at each start tick, so neighbours may be equal and the check allows
    // that.
    for (size_t i = 1; i < notes.size(); ++i)
        EXPECT_LE (notes[i - 1]->begin, notes[i]->begin);
    expectFlagsMatch (rig.selection, rig.riffer.getContent());
    // A second select-all adds nothing.
    rig.selection.selectAllNotes (rig.riffer.getContent());
    EXPECT_EQ (rig.selection.getSelectedNotes().size(), 64u);
}

TEST (RubberBand, CoveredNotesToggleTheirMembershipAndMuteInOneEntry)
{
    Rig rig;
    const auto a = rig.tone (0, 3, 0, 240), b = rig.tone (0, 5, 480, 720), c = rig.tone (0, 7, 960, 1200);
    rig.selection.selectNote (true, false, b);

    // A band over a and b: a joins, b leaves, c is not covered.
    toggleSelectedNotes (rig.selection, { a, b });
    EXPECT_TRUE (a->selected);
    EXPECT_FALSE (b->selected);
    EXPECT_FALSE (c->selected);
    EXPECT_EQ (rig.selection.getSelectedNotes().getNotes(), (RiffNoteList { a }));
    // The same band again reverses the first: a leaves and b returns. Two identical toggles
    // restore the starting selection.
    toggleSelectedNotes (rig.selection, { a, b });
    EXPECT_EQ (rig.selection.getSelectedNotes().getNotes(), (RiffNoteList { b }));

    const int before = rig.edits.getHistoryPosition();
    muteCoveredNotes (rig.edits, { a, c });
    EXPECT_TRUE (a->muted);
    EXPECT_TRUE (c->muted);
    EXPECT_FALSE (b->muted);
    EXPECT_EQ (rig.edits.getHistoryPosition(), before + 1);
    EXPECT_EQ (rig.edits.getTransactionName (before), "Mute Note");
    // Muting toggles as well: a was muted above, so this call unmutes it in a second entry. Two
    // undos are then needed, the first muting a again, the second clearing both a and c.
    muteCoveredNotes (rig.edits, { a });
    EXPECT_FALSE (a->muted);
    ASSERT_TRUE (rig.edits.undo());
    ASSERT_TRUE (rig.edits.undo());
    EXPECT_FALSE (a->muted);
    EXPECT_FALSE (c->muted);
    // Nothing covered: no entry.
    const int now = rig.edits.getHistoryPosition();
    muteCoveredNotes (rig.edits, {});
    EXPECT_EQ (rig.edits.getHistoryPosition(), now);
}

TEST (RubberBand, TheBandIsClippedAndPaintedOnlyWhenItHasArea)
{
    // The smallest concrete owner: the element handling does nothing, so only the rectangle and
    // its painting are tested.
    struct Owner final : DragToSelectFeature
    {
        void selectElementsInside() override {}
        void muteElementsInside() override {}
    } owner;
    const juce::Rectangle<int> bounds (0, 0, 100, 50);
    // The drag runs up and to the left, from (80, 40) to (20, 10). The corners are sorted, so
    // width and height come out positive as 60 and 30.
    owner.setDragRect ({ 80, 40 }, { 20, 10 }, bounds);
    EXPECT_EQ (owner.getDragRect(), juce::Rectangle<int> (20, 10, 60, 30));
    // Sorted, this drag covers x 90 to 150 and y -20 to 10. Clipping to 100 by 50 leaves 10 by 10
    // pixels at (90, 0).
    owner.setDragRect ({ 90, 10 }, { 150, -20 }, bounds);
    EXPECT_EQ (owner.getDragRect(), juce::Rectangle<int> (90, 0, 10, 10));
    owner.setDragRect ({ 200, 10 }, { 300, 20 }, bounds);
    EXPECT_TRUE (owner.getDragRect().isEmpty());

    auto paint = [&owner]
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        owner.paintRubberBand (g);
        return image;
    };
    owner.setDragRect ({ 3, 3 }, { 3, 6 }, bounds);   // a click without sideways movement
    auto image = paint();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
    owner.setDragRect ({ 3, 3 }, { 4, 4 }, bounds);
    image = paint();
    // The threshold sits 8 below 0xcc to leave room for rounding in the blending. The pixel at (4,
    // 4) stays clear because the right and bottom edges are exclusive.
    EXPECT_GT (image.getPixelAt (3, 3).getAlpha(), 0xcc - 8) << "the one pixel carries the outline";
    EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
    owner.clearDragRect();
    EXPECT_TRUE (owner.getDragRect().isEmpty());
}
