// The riff document in memory: header defaults and the modified state, note placement in pitch and string
// lanes, string chains, chord-block queries, re-tuning, and a seeded run of random edits that keeps every
// rule of the model.

#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The end and the muted state are written straight to the note's fields, so both are set before
// the MIDI messages are built and before the lanes take the note. Adding a note makes no string
// links; those need a later relinkStringNotes. The returned shared pointer keeps the note readable
// after it has left the riff.
std::shared_ptr<KQRiffToneNote> addTone (ZUNRiffer& riffer, int string, int fret, int begin, int end, bool muted = false)
{
    auto note = riffer.makeToneNote (begin, 80, string, fret);
    note->end = end;
    note->muted = muted;
    note->buildMidiMessages();
    EXPECT_TRUE (riffer.getContent().addNote (note));
    return note;
}

// A macro rather than a function, so that a failure is reported at the calling line. The problems
// are joined and compared with an empty text, which makes the failure print them.
#define EXPECT_CONSISTENT(content) EXPECT_EQ (checkRiffInvariants (content).joinIntoString ("\n"), "")
} // namespace

TEST (RiffContent, ANewRiffHasItsDefaultsAndIsClean)
{
    RiffContent content;
    EXPECT_EQ (content.measures, 16);
    EXPECT_EQ (content.numerator, 4);
    EXPECT_EQ (content.denominator, 4);
    EXPECT_EQ (content.tempo, 120.0f);
    EXPECT_EQ (content.quantizeIndex, 4);
    EXPECT_EQ (content.keyIndex, 0);
    EXPECT_EQ (content.author, "Quorl Dariv");
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_TRUE (content.isSlotVisible (slot));
    // Lane -1 is velocity, lane 0 is bend, and a controller sits one lane above its MIDI number,
    // so lane 8 carries controller 7.
    const int lanes[] = { 0, 2, -1, 65, 8 };
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ (content.getSlotLane (slot), lanes[slot]);
    EXPECT_EQ (content.getTopSlotLane(), -1) << "slot 2, the velocity lane, is on top";
    EXPECT_TRUE (content.isVelocityLaneVisible());
    EXPECT_TRUE (content.isClean());
    // A 4/4 measure is 4 quarters of 480 ticks, that is 1920.
    EXPECT_EQ (content.getLengthInTicks(), 16 * 1920);
    EXPECT_EQ (content.getControllerLane (0)->getPoints().size(), 0u);
    EXPECT_EQ (content.getControllerLane (8)->controllerNumber, 7);
    // By the same shift controller 127 falls in lane 128, so 129 is past the last lane and gives
    // null instead of a lane.
    EXPECT_EQ (content.getControllerLane (129), nullptr);
    EXPECT_EQ (content.getControllerLane (-1)->laneNumber, -1);
    EXPECT_CONSISTENT (content);
}

TEST (RiffContent, MeasureCountsAndTheModifiedState)
{
    RiffContent content;
    int calls = 0;
    content.onModified = [&calls] { ++calls; };

    // The count is kept within 1..256: 0 and -5 become 1, and 300 becomes 256. The last pair goes
    // back to 16, the count a new riff counts as saved.
    const std::pair<int, int> counts[] = { { 0, 1 }, { 300, 256 }, { -5, 1 }, { 16, 16 } };
    for (auto [asked, stored] : counts)
    {
        content.setMeasureCount (asked);
        EXPECT_EQ (content.measures, stored);
    }
    EXPECT_EQ (calls, 3) << "setting the saved count again calls nothing";
    EXPECT_FALSE (content.isClean()) << "an earlier change stays unsaved";

    // The second argument decides whether the current measure count becomes the saved one. With
    // false the count is still compared with the old saved count, so 16 reads as clean and 8 does
    // not; with true, 8 becomes the saved count.
    content.setClean (true, false);
    EXPECT_TRUE (content.isClean()) << "back at the saved count";
    content.setMeasureCount (8);
    content.setClean (true, false);
    EXPECT_FALSE (content.isClean());
    content.setClean (true, true);
    EXPECT_TRUE (content.isClean());
    EXPECT_EQ (content.savedMeasures, 8);

    // No metre, however odd, makes the length overflow or divide by zero.
    content.setMeasureCount (256);
    // At 256 measures, 1000000/4 would come to 1000000 x 480 x 256 = 122,880,000,000 ticks, far
    // beyond a 32-bit int, and 4/0 would divide by zero. The metre is written straight to the
    // fields, so the length calculation itself has to cope with such values.
    for (auto [n, d] : { std::pair { 1000000, 4 }, { 4, 0 }, { 7, 3 }, { -2, 4 }, { 128, 128 } })
    {
        content.numerator = n;
        content.denominator = d;
        EXPECT_GT (content.getLengthInTicks(), 0) << n << "/" << d;
    }
}

TEST (RiffContent, ToneNotesSitInTheirPitchAndStringLanes)
{
    ZUNRiffer riffer;
    auto& content = riffer.getContent();
    auto a = addTone (riffer, 2, 2, 0, 480);   // pitch 52
    auto b = addTone (riffer, 2, 0, 0, 240);   // pitch 50, same begin: before a in the string lane
    auto legato = riffer.newLegatoNote (0, 80, 100, 200);
    auto fx = riffer.newFXNote (80, 3, 50, 60);
    EXPECT_TRUE (content.addNote (legato));
    EXPECT_TRUE (content.addNote (fx));

    // A tone note is stored twice: in its pitch lane, numbered from pitch 38 (52 - 38 = 14), and
    // in its string lane, numbered from 42 (string 2 gives 44).
    EXPECT_EQ (content.getLane (14).getNotes().front(), a);
    EXPECT_EQ (content.getLane (12).getNotes().front(), b);
    EXPECT_EQ (content.getLane (44).getNotes(), (RiffNoteLane::Notes { b, a }));
    EXPECT_EQ (content.getLane (40).getNotes().front(), legato);
    EXPECT_EQ (content.findNoteAt (14, 480), a) << "the end tick is inside";
    EXPECT_EQ (content.findNoteAt (14, 481), nullptr);
    EXPECT_CONSISTENT (content);

    // Notes that cannot sit in a lane are refused, never stored on the FX lane's key 99.
    auto stringless = riffer.makeToneNote (0, 80, -1, 2);
    // String 3 is open at 55, so fret 30 gives pitch 85 and index 47. The tone lanes end at index
    // 39, which is pitch 77.
    auto tooHigh = riffer.makeToneNote (0, 80, 3, 30);
    auto misplacedFx = riffer.newFXNote (80, 3, 0, 1);
    // The index now names a tone lane, which does not fit an FX note, so the note is refused and
    // not filed among the tones.
    misplacedFx->pitchIndex = 12;
    EXPECT_FALSE (content.addNote (stringless));
    EXPECT_FALSE (content.addNote (tooHigh));
    EXPECT_FALSE (content.addNote (misplacedFx));
    EXPECT_FALSE (content.addNote (nullptr));
    EXPECT_CONSISTENT (content);

    // The second argument limits the result to tone notes; without it the FX and legato notes come
    // too. Both tones begin at 0, and b comes first because its lane 12 precedes lane 14.
    const auto tones = content.collectNotesFromLanes (true, true, true);
    EXPECT_EQ (tones, (std::vector<RiffNotePtr> { b, a }));
    const auto all = content.collectNotesFromLanes (true, false, true);
    EXPECT_EQ (all, (std::vector<RiffNotePtr> { b, a, fx, legato })) << "equal begins keep their lane order";

    // The end of b is still 240 when its begin is moved to 600, so the two calls belong together.
    // The string lane has to be put in order again, since b now begins after a.
    content.setNoteBegin (b, 600);
    content.setNoteEnd (b, 900);
    EXPECT_EQ (content.getLane (44).getNotes(), (RiffNoteLane::Notes { a, b }));
    // Now a covers 0..700 and b covers 600..900. The lane's overlaps must follow a change of the
    // end alone, giving 600..700.
    content.setNoteEnd (a, 700);
    EXPECT_EQ (content.getLane (44).getOverlaps().getTotalRange(), juce::Range<int> (600, 700));

    // Removal has to take the note out of both of its lanes: pitch lane 14 becomes empty, while
    // string lane 44 still holds b.
    content.removeNote (a);
    EXPECT_TRUE (content.isLaneEmpty (14));
    EXPECT_EQ (content.getLane (44).size(), 1);
    EXPECT_CONSISTENT (content);
}

TEST (RiffContent, StringChainsLinkOverlappingNotes)
{
    // Notes are named by the order in which they are added, not by their place in the lane. A note
    // that no pair mentions is expected to have null links.
    struct Case
    {
        const char* what;
        std::vector<std::tuple<int, int, bool>> notes; // begin, end, muted
        std::vector<std::pair<int, int>> links;        // index -> index
    };
    // Two notes link when they overlap by more than 2 ticks: an end at 480 and a begin at 470 give
    // 10 and link, a begin at 478 gives exactly 2 and does not. Muted notes are skipped, so in the
    // transparent case note 0 is measured against note 2, again 480 - 470 = 10.
    const Case cases[] = {
        { "overlap of 10 ticks", { { 0, 480, false }, { 470, 960, false } }, { { 0, 1 } } },
        { "overlap of exactly 2 ticks", { { 0, 480, false }, { 478, 960, false } }, {} },
        { "touching", { { 0, 480, false }, { 480, 960, false } }, {} },
        { "equal begins (the later insert goes first)", { { 0, 480, false }, { 0, 240, false } }, { { 1, 0 } } },
        { "a muted note is transparent", { { 0, 480, false }, { 100, 200, true }, { 470, 960, false } }, { { 0, 2 } } },
        { "leading muted notes have no links", { { 0, 100, true }, { 50, 480, false }, { 470, 960, false } }, { { 1, 2 } } },
        { "a trailing muted note leaves no link to it", { { 0, 480, false }, { 470, 960, true } }, {} },
        { "a chain of three", { { 0, 500, false }, { 480, 1000, false }, { 990, 1200, false } }, { { 0, 1 }, { 1, 2 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new riff for each case, so that notes of the previous case cannot join the chain.
        ZUNRiffer riffer;
        std::vector<std::shared_ptr<KQRiffToneNote>> notes;
        for (auto [b, e, m] : c.notes)
            notes.push_back (addTone (riffer, 2, 0, b, e, m));
        // The range reaches past the latest end in the table, 1200, so every note of the case is
        // relinked.
        riffer.getContent().relinkStringNotes ({ 0, 2000 });

        for (size_t i = 0; i < notes.size(); ++i)
        {
            // Both expectations start as null and are filled from the pairs, so a link that should
            // not exist fails as surely as one that is absent.
            KQRiffToneNote* wantNext = nullptr;
            KQRiffToneNote* wantPrev = nullptr;
            for (auto [from, to] : c.links)
            {
                if ((size_t) from == i)
                    wantNext = notes[(size_t) to].get();
                if ((size_t) to == i)
                    wantPrev = notes[(size_t) from].get();
            }
            EXPECT_EQ (notes[i]->nextLinked, wantNext) << "note " << i;
            EXPECT_EQ (notes[i]->prevLinked, wantPrev) << "note " << i;
        }
        EXPECT_CONSISTENT (riffer.getContent());
    }
}

TEST (RiffContent, RelinkingOnlyTouchesItsRange)
{
    ZUNRiffer riffer;
    auto& content = riffer.getContent();
    auto a = addTone (riffer, 1, 0, 0, 480);
    auto b = addTone (riffer, 1, 0, 470, 960);
    content.relinkStringNotes ({ -1, -1 });
    // Tick 100 lies inside the first note, yet a range without length still relinks nothing.
    content.relinkStringNotes ({ 100, 100 });
    EXPECT_EQ (a->nextLinked, nullptr) << "an empty range changes nothing";

    // The range touches only the first note, and the second begins at 470, well outside it. A note
    // in the range must still find its successor beyond the range.
    content.relinkStringNotes ({ 0, 1 });
    EXPECT_EQ (a->nextLinked, b.get());

    // Removing a linked note clears its neighbours' links to it.
    content.removeNote (b);
    EXPECT_EQ (a->nextLinked, nullptr);
    EXPECT_EQ (b->prevLinked, nullptr);
    EXPECT_CONSISTENT (content);
}

TEST (RiffContent, ChordBlockQueries)
{
    ZUNRiffer riffer;
    auto& content = riffer.getContent();
    auto b0 = riffer.makeChordBlock (0, 0, { 0, 960 });
    auto b1 = riffer.makeChordBlock (1, 9, { 960, 1920 });
    auto b2 = riffer.makeChordBlock (0, 7, { 1920, 2880 });
    // Added out of order on purpose: the list has to sort the blocks by begin.
    content.addChordBlock (b2);
    content.addChordBlock (b0);
    content.addChordBlock (b1);
    EXPECT_EQ (content.getChordBlocks(), (std::vector<ChordBlockPtr> { b0, b1, b2 }));

    // Touching is not overlapping: b0 ends at 960 and b2 begins at 1920, so neither is in the
    // range.
    EXPECT_EQ (content.chordBlocksInRange ({ 960, 1920 }), (std::vector<ChordBlockPtr> { b1 }));
    b1->selected = true;
    EXPECT_TRUE (content.chordBlocksInRange ({ 960, 1920 }).empty()) << "selected blocks are left out";
    EXPECT_EQ (content.chordBlocksInRange ({ 0, 3000 }), (std::vector<ChordBlockPtr> { b0, b2 }));

    // A block that begins at the asked tick is not the answer: at 960 the result is b0, not b1. At
    // 0 nothing begins earlier, so the result is null.
    EXPECT_EQ (content.chordBlockFrom (960), b0);
    EXPECT_EQ (content.chordBlockFrom (0), nullptr);
    // The first block that begins at or after the tick: b1 at 960 is just too early for 961, so b2
    // at 1920 is returned. Past the last begin there is none.
    EXPECT_EQ (content.lowerBoundChordBlock (961), b2);
    EXPECT_EQ (content.lowerBoundChordBlock (3000), nullptr);

    auto same = riffer.makeChordBlock (2, 2, { 960, 1000 });
    content.addChordBlock (same);
    EXPECT_EQ (content.getChordBlocks()[1], same) << "an equal begin goes before the existing block";
    // Removal goes by identity, not by begin: two blocks now begin at 960 and only b1 may go.
    content.removeChordBlock (b1.get());
    EXPECT_EQ (content.getChordBlocks(), (std::vector<ChordBlockPtr> { b0, same, b2 }));
    EXPECT_CONSISTENT (content);
}

TEST (RiffContent, RetuningAStringMovesItsPitches)
{
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);   // the raised flag is looked at below
    auto& content = riffer.getContent();
    auto low = addTone (riffer, 0, 5, 0, 480);        // pitch 45
    auto harmonic = addTone (riffer, 0, 7, 480, 960);
    harmonic->articulation = 2;
    const int harmonicPitch = harmonic->pitchIndex;
    auto other = addTone (riffer, 1, 2, 0, 480);      // pitch 47

    // Retuning takes two steps: the riffer gets the new open pitch, here 38 in place of 40, and
    // then the notes of that string are worked out again from it. Fret 5 now sounds 38 + 5 = 43,
    // so the note moves from lane 7 to lane 5.
    riffer.setOpenStringPitch (0, 38);
    content.retuneString (riffer, 0);
    EXPECT_EQ (low->pitchIndex, 45 - 2 - 38);
    EXPECT_EQ (low->getKeyNumber(), 43);
    // A note with articulation 2 keeps its pitch when the string is retuned.
    EXPECT_EQ (harmonic->pitchIndex, harmonicPitch);
    EXPECT_EQ (other->pitchIndex, 47 - 38);
    EXPECT_EQ (content.getLane (5).getNotes().front(), low);
    EXPECT_TRUE (riffer.isDirtyPart (RiffPart::toneNotes));
    EXPECT_CONSISTENT (content);

    // Tuned so high that a fret would leave the lanes, the note keeps its pitch and takes a new fret.
    auto top = addTone (riffer, 3, 22, 0, 480);       // pitch 77
    // Fret 22 on an open 60 would be pitch 82, index 44, which is the number of a string lane.
    // Keeping pitch 77 gives fret 77 - 60 = 17.
    riffer.setOpenStringPitch (3, 60);
    content.retuneString (riffer, 3);
    EXPECT_EQ (top->getMidiNote(), 77);
    EXPECT_EQ (top->fret, 17);
    EXPECT_CONSISTENT (content);
}

TEST (RiffContent, AssignSharesTheElementsAndMoveTransfersThem)
{
    ZUNRiffer riffer;
    auto& content = riffer.getContent();
    auto note = addTone (riffer, 1, 3, 0, 480);
    auto point = riffer.makeControlPoint (2, 0, 64.0f, 0);
    content.getControllerLane (2)->insertPoint (point);
    content.name = "Groove";
    content.measures = 8;

    // Copying a riff shares its notes and points: the checks compare shared pointers, so they pass
    // only for the very same objects. The header fields are copied by value.
    RiffContent snapshot (content);
    EXPECT_EQ (snapshot.getLane (10).getNotes().front(), note);
    EXPECT_EQ (snapshot.getControllerLane (2)->getPoints().front(), point);
    EXPECT_EQ (snapshot.name, "Groove");
    EXPECT_EQ (snapshot.measures, 8);

    // Clearing drops only this riff's own hold on the elements. Lane 43 of the snapshot, for
    // string 1, must not lose the shared note.
    content.clearElements();
    EXPECT_TRUE (content.isLaneEmpty (10));
    EXPECT_EQ (content.name, "Groove") << "the header stays";
    EXPECT_EQ (snapshot.getLane (44 - 1).size(), 1) << "the snapshot keeps its notes";

    content = std::move (snapshot);
    EXPECT_EQ (content.getLane (43).getNotes().front(), note);
    EXPECT_CONSISTENT (content);
}

TEST (RiffContent, ClearingTheSourceOfACopyLeavesTheCopysPointsAndChainsLinked)
{
    ZUNRiffer riffer;
    auto& content = riffer.getContent();
    auto a = addTone (riffer, 1, 2, 0, 500);
    auto b = addTone (riffer, 1, 5, 480, 900);
    // The notes overlap by 500 - 480 = 20 ticks, enough for a link.
    content.relinkStringNotes ({ 0, 1920 });
    auto* lane = content.getControllerLane (2);
    std::vector<ControlPointPtr> points;
    for (int i = 0; i < 3; ++i)
    {
        points.push_back (riffer.makeControlPoint (2, i * 480, 30.0f * (float) i, ControlPoint::curve));
        lane->insertPoint (points.back());
    }
    // Read before the copy is made, as the reference for both later comparisons. Tick 700 lies
    // between the points at 480 and 960, so the value depends on the links that shape the curve.
    const int middle = lane->valueAt (700);

    // The copy holds the same point objects, and a point's links live inside it. A link changed
    // through the source is therefore seen by the copy as well.
    RiffContent copy (content);
    // A point only the source holds, freed when it is cleared: the copy's last point must not link to it.
    lane->insertPoint (riffer.makeControlPoint (2, 2000, 100.0f, 0));
    content.clearElements();

    EXPECT_CONSISTENT (copy);
    EXPECT_EQ (a->nextLinked, b.get()) << "the copy's slide into the next note stays";
    const auto& kept = copy.getControllerLane (2)->getPoints();
    ASSERT_EQ (kept.size(), 3u);
    EXPECT_EQ (kept[0]->next, points[1].get());
    EXPECT_EQ (kept[2]->next, nullptr);
    EXPECT_EQ (copy.getControllerLane (2)->valueAt (700), middle);

    // The copy put back in place is the riff it was, linked in its own order.
    content.assign (copy);
    EXPECT_CONSISTENT (content);
    EXPECT_EQ (content.getControllerLane (2)->valueAt (700), middle);
}

//==============================================================================
TEST (RiffContent, RandomEditsKeepTheModelConsistent)
{
    ZUNRiffer riffer;
    auto& content = riffer.getContent();
    content.setMeasureCount (4);
    // A fixed seed repeats the same edits on each run, so a reported step number can be reached
    // again.
    juce::Random random (20261217);
    std::vector<RiffNotePtr> notes;
    const int length = content.getLengthInTicks();

    // One more tick on each side takes in notes that begin or end right at the edge of the edited
    // span.
    auto relinkAround = [&content] (TickRange range) { content.relinkStringNotes ({ range.start - 1, range.end + 1 }); };

    for (int step = 0; step < 3000; ++step)
    {
        // With no notes the draw is skipped and the step inserts. Below ten notes each step
        // inserts whatever was drawn, so the other edits have neighbours to work on.
        const int action = notes.empty() ? 0 : random.nextInt (6);
        if (action == 0 || notes.size() < 10)
        {
            const int tick = random.nextInt (length);
            // Rows 0..41 are the lanes below the string lanes, which start at 42. Some rows give
            // no note, and the step then ends without an edit.
            const int row = random.nextInt (42);
            auto note = content.makeNoteForPitchIndex (riffer, tick, 1 + random.nextInt (127), row);
            if (note == nullptr)
                continue;
            // At least one tick long. The end may lie past the riff's length, as only the begin is
            // drawn within it.
            note->end = tick + 1 + random.nextInt (960);
            note->buildMidiMessages();
            ASSERT_TRUE (content.addNote (note)) << "row " << row;
            notes.push_back (note);
            relinkAround ({ note->begin, note->end });
        }
        else
        {
            const auto index = (size_t) random.nextInt ((int) notes.size());
            // A shared pointer of its own, so the note outlives its erasure from the list and its
            // range can still be read for the relink.
            auto note = notes[index];
            // The old span is kept because an edit can break a chain where the note was and make
            // one where it lands. The relink below covers both: a move from 0..480 to 5000..5480
            // relinks 0..5480.
            const TickRange before { note->begin, note->end };
            if (action == 1)
            {
                content.removeNote (note);
                notes.erase (notes.begin() + (std::ptrdiff_t) index);
            }
            else if (action == 2)
            {
                // The length is taken first; after the begin has moved, the difference no longer
                // gives it.
                const int span = note->end - note->begin;
                const int begin = random.nextInt (length);
                content.setNoteBegin (note, begin);
                content.setNoteEnd (note, begin + span);
            }
            else if (action == 3)
                content.setNoteEnd (note, note->begin + 1 + random.nextInt (1920));
            else if (action == 4)
                note->muted = ! note->muted;
            else if (note->isTone())
            {
                // A pitch move: out of the lanes, a new string and fret, back in.
                content.removeNote (note);
                // The pitch moves by -5..5 and stays within 38..77, the pitches that tone lanes
                // 0..39 stand for.
                const int pitch = juce::jlimit (38, 77, note->getMidiNote() + random.nextInt (11) - 5);
                const auto [s, fret] = content.chooseStringAndFret (riffer, pitch, note->begin, note);
                ASSERT_GE (s, 0);
                auto* tone = static_cast<KQRiffToneNote*> (note.get());
                // Pitch and string decide which lanes hold the note, so they change only while it
                // is in none. The messages are rebuilt last, from the final values.
                tone->fret = fret;
                note->setMidiNote (pitch, s);
                note->buildMidiMessages();
                ASSERT_TRUE (content.addNote (note));
            }
            relinkAround (TickRange::united (before, { note->begin, note->end }));
        }

        // Checked after each edit, and fatal, so the report names the first step that broke a rule
        // and not a later consequence.
        const auto problems = checkRiffInvariants (content);
        ASSERT_TRUE (problems.isEmpty()) << "step " << step << ":\n" << problems.joinIntoString ("\n");
    }

    // Chains after ranged relinks equal a relink of the whole riff.
    std::vector<std::pair<KQRiffToneNote*, KQRiffToneNote*>> links;
    // Links are recorded by position, which works because relinking moves no note and both passes
    // collect in the same order.
    for (auto& n : content.collectNotesFromLanes (true, true, false))
        links.emplace_back (asToneNote (n.get())->prevLinked, asToneNote (n.get())->nextLinked);
    // The latest possible end is 7679 + 1920 = 9599, and 7680 + 2000 reaches past it, so this
    // relinks every note.
    content.relinkStringNotes ({ 0, length + 2000 });
    size_t i = 0;
    for (auto& n : content.collectNotesFromLanes (true, true, false))
    {
        EXPECT_EQ (links[i].first, asToneNote (n.get())->prevLinked);
        EXPECT_EQ (links[i].second, asToneNote (n.get())->nextLinked);
        ++i;
    }
}

TEST (RiffContent, MovingARiffInKeepsTheControllerLanesThatTheGeneratorHolds)
{
    ZUNRiffer riffer;
    auto& live = riffer.getContent();
    // A plain pointer to the lane object. It stays good only if a load replaces the lane's
    // contents and never the lane itself.
    auto* held = live.getControllerLane (2);
    ASSERT_NE (held, nullptr);

    // The generator thread renders the lane it holds while states are loaded one after another.
    std::atomic<bool> done { false };
    std::thread generator ([&]
    {
        std::vector<juce::MidiMessage> events;
        while (! done)
        {
            events.clear();
            held->renderLane (events);
        }
    });
    // Each load brings a single point at a new tick, so the final state tells whether the last
    // load won and whether older points were left behind.
    for (int k = 0; k < 200; ++k)
    {
        RiffContent incoming;
        incoming.getControllerLane (2)->insertPoint (riffer.makeControlPoint (2, 480 + k, 64.0f, ControlPoint::stair));
        live = std::move (incoming);
    }
    // Set before the join, since the thread's loop ends only on this flag. The checks follow the
    // join: a fatal one returning earlier would destroy a running std::thread, which terminates
    // the program.
    done = true;
    generator.join();

    EXPECT_EQ (live.getControllerLane (2), held);
    // One point means that each load replaced the points and did not add to them; tick 679 comes
    // from the last round, k = 199.
    ASSERT_EQ (held->getPoints().size(), 1u);
    EXPECT_EQ (held->getPoints()[0]->tick, 480 + 199);
    EXPECT_EQ (held->laneNumber, 2);
}
