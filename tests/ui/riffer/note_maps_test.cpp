// The note maps' shared base and their layouts: what lies under the mouse (cells with the string view's gaps and
// the piano roll's truncation, the 10-pixel end zone, a selected note winning), zoom and scrolling, each tool's
// press and drag as table cases, the clamps of time, string, fret and pitch moves, copy-move, begin and end drags,
// the note added in the right margin, and a scripted session whose undo leaves the riff document unchanged.

#include "tests/ui/riffer/NoteMapRig.h"

#include "riffer/RiffInvariants.h"

using zev::test::NoteMapRig;

namespace
{
const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys alt { juce::ModifierKeys::altModifier };
} // namespace

TEST (NoteMapLayout, StringRowsComeFromThePaneAndGapsHitNothing)
{
    NoteMapRig rig;
    // At zoom 1 the dots column is centred above the 53-pixel row marks: y 24; string 3's row 23 px into it.
    EXPECT_EQ (rig.stringPane.getDotsY(), 24);
    EXPECT_EQ (rig.stringMap.getRowBounds (3), juce::Range<int> (47, 62));
    EXPECT_EQ (rig.stringMap.getRowBounds (0), juce::Range<int> (107, 122));
    EXPECT_EQ (rig.stringMap.getLaneNoteBounds (40), juce::Range<int> (173, 188));
    EXPECT_EQ (rig.stringMap.getLaneNoteBounds (41), juce::Range<int> (197, 212));

    struct Case
    {
        int y;
        int row;
    } cases[] = { { 46, -1 }, { 47, 3 }, { 61, 3 }, { 62, -1 }, { 66, -1 }, { 67, 2 }, { 121, 0 }, { 122, -1 },
                  { 168, -1 }, { 169, 40 }, { 192, 40 }, { 193, 41 }, { 216, 41 }, { 217, -1 }, { -1, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (rig.stringMap.cellAt (100, c.y).row, c.row) << "y " << c.y;

    // The string view rounds to the nearest tick, the piano roll truncates.
    const int x = (int) rig.xOf (480) - 1;
    EXPECT_EQ (rig.stringMap.cellAt (x, 50).tick, (int) std::lround ((x - 10) / rig.scale.pixelsPerTick));
    EXPECT_LT (rig.pianoMap.cellAt (x, 100).tick, 480);
    EXPECT_GE (rig.stringMap.cellAt (x + 1, 50).tick, 480);
}

TEST (NoteMapLayout, PianoRowsFollowTheKeyboard)
{
    NoteMapRig rig;
    const auto& layout = rig.pianoPane.getKeyboard().getLayout();
    EXPECT_EQ (layout.height(), 494);
    EXPECT_EQ (layout.semitoneRows[77 - 38], juce::Range<int> (10, 22));
    EXPECT_EQ (layout.keyExtents[77 - 38], juce::Range<int> (1, 21));
    EXPECT_EQ (layout.semitoneRows[72 - 38], juce::Range<int> (70, 82));
    EXPECT_EQ (layout.keyExtents[72 - 38], juce::Range<int> (63, 82));
    EXPECT_EQ (layout.semitoneRows[0], juce::Range<int> (478, 490));
    EXPECT_EQ (layout.keyExtents[0], juce::Range<int> (475, 494));
    EXPECT_EQ (rig.pianoMap.getNoteHeight(), 12);

    struct Case
    {
        int y;
        int row;
    } cases[] = { { 0, -1 }, { 1, 39 }, { 10, 39 }, { 21, 39 }, { 22, 38 }, { 489, 0 }, { 492, 0 }, { 500, 40 }, { 520, 41 }, { 545, -1 } };
    const int auxTop = rig.pianoMap.getHeight() - rig.pianoPane.getAux().getHeight();
    ASSERT_EQ (auxTop, 494);
    for (const auto& c : cases)
        EXPECT_EQ (rig.pianoMap.cellAt (100, c.y).row, c.row) << "y " << c.y;
    // A zoom range asking for more than 1.43 is clamped, and the same range again changes nothing.
    rig.pianoPane.setVerticalZoomFromRange (0.0f, 0.1f, true);
    EXPECT_FLOAT_EQ (rig.verticalZoom, 1.43f);
    const int h = rig.pianoPane.getHeight();
    rig.pianoPane.setVerticalZoomFromRange (0.0f, 0.1f, true);
    EXPECT_EQ (rig.pianoPane.getHeight(), h);
    EXPECT_EQ (rig.pianoMap.getNoteHeight(), (int) layout.rowHeight);
}

TEST (NoteMapHover, EndZoneAndSelectedNoteWins)
{
    NoteMapRig rig;
    rig.scale.setZoom (1.0f);
    // 172 ticks at zoom 1 is 20 px: the midpoint is 10 px from both ends, and a tie picks the end.
    auto a = rig.tone (2, 3, 480, 480 + 171);
    const float mid = (rig.xOf (a->begin) + rig.xOf (a->end)) / 2.0f;
    auto& tm = rig.tools;
    struct Case
    {
        float x;
        bool onEdge;
        bool begin;
    } cases[] = { { rig.xOf (a->begin) + 2.0f, true, true }, { rig.xOf (a->end) - 2.0f, true, false }, { mid, true, false } };
    for (const auto& c : cases)
    {
        rig.stringMap.updateHover ({ c.x, rig.stringY (2) });
        EXPECT_EQ (tm.noteUnderMouse, a);
        EXPECT_EQ (! tm.notOnNoteEdge, c.onEdge) << c.x;
        EXPECT_EQ (tm.edgeIsBegin, c.begin) << c.x;
    }
    // A long note's body is no end; Select over an end becomes LengthDrag.
    auto b = rig.tone (1, 5, 1920, 3840);
    rig.stringMap.updateHover ({ rig.xOf (2800), rig.stringY (1) });
    EXPECT_TRUE (tm.notOnNoteEdge);
    EXPECT_EQ (tm.getEffectiveTool(), EditTool::Select);
    rig.stringMap.updateHover ({ rig.xOf (3840) - 3.0f, rig.stringY (1) });
    EXPECT_EQ (tm.getEffectiveTool(), EditTool::LengthDrag);

    // Under b lies a later unselected note; the selected one wins even on its body.
    auto c = rig.tone (1, 7, 2400, 3000);
    rig.stringMap.updateHover ({ rig.xOf (2700), rig.stringY (1) });
    EXPECT_EQ (tm.noteUnderMouse, c);
    rig.selection.selectNote (true, true, b);
    rig.stringMap.updateHover ({ rig.xOf (2700), rig.stringY (1) });
    EXPECT_EQ (tm.noteUnderMouse, b);

    // Outside the component: no cell, no note.
    rig.stringMap.updateHover ({ -5.0f, -5.0f });
    EXPECT_FALSE (rig.stringMap.getCellUnderMouse().isValid());
    EXPECT_EQ (tm.noteUnderMouse, nullptr);
}

TEST (NoteMapScale, ZoomLimitsAndScrollToShowTick)
{
    NoteMapRig rig (64);
    rig.scale.setZoom (19.0f);
    rig.stringMap.zoomIn();
    EXPECT_FLOAT_EQ (rig.scale.zoom, 20.0f);
    rig.scale.minZoom = 0.5f;
    for (int i = 0; i < 40; ++i)
        rig.stringMap.zoomOut();
    EXPECT_FLOAT_EQ (rig.scale.zoom, 0.5f);
    EXPECT_EQ (rig.stringMap.getWidth(), (int) std::ceil ((double) rig.riffer.getRiffLengthTicks() * rig.scale.pixelsPerTick) + 20);

    rig.scale.setZoom (1.0f);
    rig.stringMap.updateWidth();
    rig.stringMap.scrollToX (0);
    const auto tickAt = [&] (int px) { return (int) std::ceil ((px - 10) / rig.scale.pixelsPerTick); };
    // A tick 40 px from the right edge stays; 39 px moves the view.
    int t40 = tickAt (NoteMapRig::viewWidth - 40);
    while (rig.xOf (t40) < NoteMapRig::viewWidth - 40.0f)
        ++t40;
    rig.stringMap.scrollToShowTick (t40);
    EXPECT_EQ (rig.stringMap.viewX(), 0);
    int t39 = t40;
    while ((int) rig.xOf (t39) < NoteMapRig::viewWidth - 39)
        ++t39;
    rig.stringMap.scrollToShowTick (t39);
    EXPECT_GT (rig.stringMap.viewX(), 0);

    // A range that gives the current zoom does not scroll.
    rig.scale.minZoom = RiffHorizontalScale::lowestZoom;
    rig.stringMap.setZoomFromRange (0.25f, 0.5f, false);
    const float zoom = rig.scale.zoom;
    EXPECT_NEAR (rig.stringMap.getWidth(), NoteMapRig::viewWidth * 4, 25);
    rig.stringMap.scrollToX (100);
    rig.stringMap.setZoomFromRange (0.25f, 0.5f, false);
    EXPECT_EQ (rig.scale.zoom, zoom);
    EXPECT_EQ (rig.stringMap.viewX(), 100);
}

//==============================================================================
TEST (NoteMapTools, PressTable)
{
    struct Case
    {
        const char* name;
        int tool;
        juce::ModifierKeys keys;
        bool onFirst;               // press on note a (else on empty space of string 0)
        std::vector<int> selectedBefore;   // indices of a, b
        std::vector<int> selectedAfter;
        int notesAfter;
        const char* lastEntry;
    };
    const std::vector<Case> cases = {
        { "select replaces", EditTool::Select, {}, true, { 1 }, { 0 }, 2, "Add Note" },
        { "ctrl adds", EditTool::Select, ctrl, true, { 1 }, { 0, 1 }, 2, "Add Note" },
        { "ctrl keeps the only one", EditTool::Select, ctrl, true, { 0 }, { 0 }, 2, "Add Note" },
        { "ctrl removes one of two", EditTool::Select, ctrl, true, { 0, 1 }, { 1 }, 2, "Add Note" },
        { "shift keeps the selection", EditTool::Select, shift, true, { 1 }, { 1 }, 2, "Add Note" },
        { "empty space clears", EditTool::Select, {}, false, { 0, 1 }, {}, 2, "Add Note" },
        { "draw adds a note", EditTool::Draw, {}, false, { 1 }, { 2 }, 3, "Add Note" },
        { "erase deletes", EditTool::Erase, {}, true, {}, {}, 1, "Delete Selected Notes" },
        { "mute inverts", EditTool::Mute, {}, true, {}, {}, 2, "Mute Note" },
        { "split cuts", EditTool::Split, {}, true, {}, { 3 }, 3, "Split Notes" },
        { "glue joins", EditTool::Glue, {}, true, {}, { 0 }, 1, "Glue Notes" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoteMapRig rig;
        auto a = rig.tone (0, 3, 480, 960);
        auto b = rig.tone (0, 3, 960, 1440);
        std::vector<RiffNotePtr> notes { a, b };
        for (int i : c.selectedBefore)
            rig.selection.selectNote (true, false, notes[(size_t) i]);
        rig.setTool (c.tool, c.keys);
        const float x = c.onFirst ? rig.xOf (700) : rig.xOf (2400);
        rig.click (rig.stringMap, { x, rig.stringY (0) }, c.keys);
        EXPECT_EQ (rig.notesInRiff(), c.notesAfter);
        EXPECT_EQ (rig.history().back(), juce::String (c.lastEntry));
        const auto& sel = rig.selection.getSelectedNotes().getNotes();
        std::vector<int> got;
        for (const auto& n : sel)
            got.push_back (n == a ? 0 : n == b ? 1 : n->begin == 2400 ? 2 : 3);
        std::sort (got.begin(), got.end());
        EXPECT_EQ (got, c.selectedAfter);
        if (c.tool == EditTool::Mute)
        {
            EXPECT_TRUE (a->muted);
        }
        if (c.tool == EditTool::Split)
        {
            EXPECT_NEAR (rig.riffer.getContent().getLane (42).getNotes().front()->end, 700, 9);
        }
        EXPECT_TRUE (checkRiffInvariants (rig.riffer.getContent()).isEmpty());
    }
}

TEST (NoteMapTools, RubberBandTogglesAndMutesInOneEntry)
{
    NoteMapRig rig;
    auto a = rig.tone (2, 3, 480, 960);
    auto b = rig.tone (3, 5, 480, 960);
    auto c = rig.tone (0, 5, 480, 960);
    b->muted = true;
    rig.setTool (EditTool::Mute);
    // From the gap between strings 3 and 2 down into string 2: both neighbours of the gap.
    rig.gesture (rig.stringMap, { rig.xOf (300), 63.0f }, { { rig.xOf (1200), 66.0f } });
    EXPECT_TRUE (a->muted);
    EXPECT_FALSE (b->muted);
    EXPECT_FALSE (c->muted);
    EXPECT_EQ (rig.history().back(), juce::String ("Mute Note"));
    EXPECT_EQ (rig.history().size(), 4u);

    rig.setTool (EditTool::Select);
    rig.gesture (rig.stringMap, { rig.xOf (300), 40.0f }, { { rig.xOf (1200), 130.0f } });
    EXPECT_EQ (rig.selection.getSelectedNotes().size(), 3u);
    // With Shift the press keeps the selection, and a second band over one of them toggles it out.
    rig.gesture (rig.stringMap, { rig.xOf (300), 100.0f }, { { rig.xOf (1200), 125.0f } }, shift);
    EXPECT_EQ (rig.selection.getSelectedNotes().size(), 2u);
    EXPECT_FALSE (c->selected);
}

TEST (NoteMapDrag, TimeStringFretAndPitchClamps)
{
    struct Case
    {
        const char* name;
        bool piano;
        juce::ModifierKeys keys;
        float dx, dy;
        int begin, string, midi;
    };
    // The pressed note: string 1 (A), fret 5 (D), at tick 960; a second selected note on string 0 at tick 480.
    const std::vector<Case> cases = {
        { "right by a quarter", false, {}, 56.0f, 0.0f, 1440, 1, 50 },
        { "far left stops at the start", false, {}, -400.0f, 0.0f, 480, 1, 50 },
        { "up a fret", false, {}, 0.0f, -20.0f, 960, 1, 51 },
        { "down past fret 0 stops at the other note's fret 0", false, {}, 0.0f, 2000.0f, 960, 1, 47 },
        { "shift up a string keeps the pitch", false, shift, 0.0f, -15.0f, 960, 2, 50 },
        // D cannot sound on the G string: the same pitch class, the lowest fret.
        { "shift far up stops at the top string", false, shift, 0.0f, -400.0f, 960, 3, 62 },
        { "piano up two keys", true, {}, 0.0f, -24.0f, 960, 1, 52 },
        { "piano far down stops at the lowest key", true, {}, 0.0f, 2000.0f, 960, 0, 38 + 50 - 43 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoteMapRig rig;
        auto lead = rig.tone (0, 3, 480, 720);   // G1 43
        auto pressed = rig.tone (1, 5, 960, 1200);   // D2 50
        rig.selection.selectNote (true, false, lead);
        rig.selection.selectNote (true, false, pressed);
        rig.setTool (EditTool::Select, c.keys);
        RiffMapBase& map = c.piano ? (RiffMapBase&) rig.pianoMap : (RiffMapBase&) rig.stringMap;
        const juce::Point<float> from { rig.xOf (1080), c.piano ? rig.keyY (50 - 38) : rig.stringY (1) };
        const int before = (int) rig.history().size();
        rig.gesture (map, from, { from + juce::Point<float> (c.dx / 2, c.dy / 2), from + juce::Point<float> (c.dx, c.dy) }, c.keys);
        EXPECT_EQ (pressed->begin, c.begin);
        EXPECT_EQ (pressed->string, c.string);
        EXPECT_EQ (pressed->getMidiNote(), c.midi);
        EXPECT_EQ ((int) rig.history().size(), before + 1) << "one entry per drag";
        EXPECT_TRUE (rig.history().back().startsWith ("Move Notes"));
        EXPECT_TRUE (checkRiffInvariants (rig.riffer.getContent()).isEmpty());
        rig.edits.undo();
        EXPECT_EQ (pressed->begin, 960);
        EXPECT_EQ (pressed->getMidiNote(), 50);
        EXPECT_EQ (lead->getMidiNote(), 43);
    }
}

TEST (NoteMapDrag, SnappedLeftDragLandsThePressedNoteOnTheGrid)
{
    NoteMapRig rig;
    rig.riffer.snapToGrid = true;   // 120-tick grid
    auto first = rig.tone (0, 3, 50, 200);
    auto pressed = rig.tone (1, 5, 500, 700);
    rig.selection.selectNote (true, false, first);
    rig.selection.selectNote (true, false, pressed);
    rig.setTool (EditTool::Select);
    const juce::Point<float> from { rig.xOf (600), rig.stringY (1) };
    rig.gesture (rig.stringMap, from, { from.translated (-300.0f, 0.0f) });
    EXPECT_EQ (pressed->begin % 120, 0);
    EXPECT_GE (first->begin, 0);
    EXPECT_EQ (pressed->begin - first->begin, 450);
}

TEST (NoteMapDrag, BelowOneStepNothingAndCopyMoveAddsClonesInOneEntry)
{
    NoteMapRig rig;
    auto a = rig.tone (1, 5, 960, 1200);
    rig.setTool (EditTool::Select);
    const auto doc = rig.document();
    const auto entries = rig.history().size();
    const juce::Point<float> from { rig.xOf (1080), rig.stringY (1) };
    // Less than a tick and less than a row: no snapshot, no entry.
    rig.gesture (rig.stringMap, from, { from.translated (0.05f, 3.0f) });
    EXPECT_EQ (rig.history().size(), entries);
    EXPECT_EQ (rig.document(), doc);

    // Alt over a note is CopyMove: the original stays, the clone moves, one entry.
    rig.gesture (rig.stringMap, from, { from.translated (28.0f, 0.0f), from.translated (56.0f, 0.0f) }, alt);
    EXPECT_EQ (a->begin, 960);
    EXPECT_EQ (rig.notesInRiff(), 2);
    EXPECT_EQ (rig.history().size(), entries + 1);
    EXPECT_EQ (rig.history().back(), juce::String ("Copy-Move Notes"));
    const auto& sel = rig.selection.getSelectedNotes().getNotes();
    ASSERT_EQ (sel.size(), 1u);
    EXPECT_NE (sel.front(), a);
    EXPECT_EQ (sel.front()->begin, 1440);
    // Pressing with CopyMove and releasing without moving adds nothing.
    rig.gesture (rig.stringMap, { rig.xOf (1500), rig.stringY (1) }, {}, alt);
    EXPECT_EQ (rig.notesInRiff(), 2);
    rig.edits.undo();
    EXPECT_EQ (rig.notesInRiff(), 1);
    EXPECT_EQ (rig.document(), doc);
}

TEST (NoteMapDrag, BeginAndEndDragsAreOneEntryAndKeepALength)
{
    NoteMapRig rig;
    rig.riffer.snapToGrid = true;
    auto a = rig.tone (1, 5, 960, 1440);
    auto b = rig.tone (2, 5, 960, 1200);
    rig.selection.selectNote (true, false, a);
    rig.selection.selectNote (true, false, b);
    rig.setTool (EditTool::Select);
    const auto entries = rig.history().size();
    // Grab a's begin, drag far right: no note gets shorter than one grid step.
    const juce::Point<float> beginEdge { rig.xOf (960) + 2.0f, rig.stringY (1) };
    rig.gesture (rig.stringMap, beginEdge, { beginEdge.translated (10.0f, 0), beginEdge.translated (20.0f, 0), beginEdge.translated (400.0f, 0) });
    EXPECT_EQ (b->end - b->begin, 120);
    EXPECT_EQ (a->begin, b->begin);
    EXPECT_EQ (rig.history().size(), entries + 1);
    EXPECT_EQ (rig.history().back(), juce::String ("Change Notes' Begin"));

    // a's end to the right by a quarter, rounded up to the grid, in one entry.
    const juce::Point<float> endEdge { rig.xOf (1440) - 2.0f, rig.stringY (1) };
    rig.gesture (rig.stringMap, endEdge, { endEdge.translated (20.0f, 0), endEdge.translated (50.0f, 0) });
    EXPECT_EQ (a->end % 120, 0);
    EXPECT_GT (a->end, 1440);
    EXPECT_EQ (rig.history().back(), juce::String ("Change Notes' End"));
    EXPECT_EQ (rig.history().size(), entries + 2);
}

TEST (NoteMapDraw, MarginClickBeginsInsideTheRiffAndStretchIsPartOfAddNote)
{
    NoteMapRig rig (2);
    rig.setTool (EditTool::Draw);
    const int length = rig.riffer.getRiffLengthTicks();
    // The right margin lies past the riff's last tick.
    rig.click (rig.stringMap, { (float) rig.stringMap.getWidth() - 3.0f, rig.stringY (0) });
    rig.click (rig.pianoMap, { (float) rig.pianoMap.getWidth() - 3.0f, rig.keyY (10) });
    rig.click (rig.stringMap, { (float) rig.stringMap.getWidth() - 3.0f, (float) rig.stringMap.getLaneNoteBounds (41).getStart() + 5.0f });
    ASSERT_EQ (rig.notesInRiff(), 3);
    for (int lane : { 42, 41 })
        for (const auto& n : rig.riffer.getContent().getLane (lane).getNotes())
        {
            EXPECT_LT (n->begin, length);
            EXPECT_LE (n->end, length);
        }
    const auto piano = rig.riffer.getContent().getLane (10).getNotes();
    ASSERT_EQ (piano.size(), 1u);
    EXPECT_LE (piano.front()->end, length);

    // A drawn note stretched right and down 14 px: longer, one velocity step softer, one entry.
    NoteMapRig r2;
    r2.setTool (EditTool::Draw);
    const auto entries = r2.history().size();
    const juce::Point<float> at { r2.xOf (960), r2.stringY (2) };
    r2.gesture (r2.stringMap, at, { at.translated (30.0f, 7.0f), at.translated (112.0f, 14.0f) });
    const auto& notes = r2.riffer.getContent().getLane (44).getNotes();
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes.front()->begin, 960);
    EXPECT_GT (notes.front()->end, 960 + 120 * 4);
    EXPECT_EQ (notes.front()->velocity, r2.riffer.getDefaultInsertVelocity() - 1);
    EXPECT_EQ (r2.history().size(), entries + 1);
    r2.edits.undo();
    EXPECT_EQ (r2.notesInRiff(), 0);
}

TEST (NoteMapDraw, InheritedFretAndSlideReachingIntoTheNewNote)
{
    NoteMapRig rig;
    rig.scale.setZoom (20.0f);   // 2.3 px a tick: a press lands on the tick it means
    rig.stringMap.updateWidth();
    rig.riffer.snapToGrid = true;
    rig.riffer.setQuantize (3);
    const int g = rig.riffer.getGridTicks();
    ASSERT_EQ (g, 240);
    auto plain = rig.tone (2, 7, 0, 240);
    auto harmonic = rig.tone (2, 12, 240, 480);
    rig.edits.setNoteArticulation (harmonic, 2);
    rig.setTool (EditTool::Draw);
    rig.click (rig.stringMap, { rig.xOf (959), rig.stringY (2) });
    const auto added = rig.selection.getSelectedNotes().first();
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->begin, 959 - 959 % g);
    EXPECT_EQ (added->end - added->begin, g);
    EXPECT_EQ (added->getProperty (RiffNoteProperty::fret), 7);

    // A sliding note that ends before the new one reaches 20 ticks into it.
    auto slide = rig.tone (0, 3, 1920, 1920 + 240);
    rig.edits.setNoteSlideOutType (slide, 1);
    rig.click (rig.stringMap, { rig.xOf (1920 + 340), rig.stringY (0) });
    const auto second = rig.selection.getSelectedNotes().first();
    EXPECT_EQ (slide->end, second->begin + 20);
}

TEST (NoteMapSession, ScriptedGesturesUndoToTheSameDocument)
{
    NoteMapRig rig;
    auto a = rig.tone (0, 3, 0, 480);
    auto b = rig.tone (1, 5, 960, 1440);
    auto c = rig.tone (2, 2, 1920, 2400);
    rig.riffer.getContent().setClean (true, true);
    rig.edits.clearHistory();
    const auto start = rig.document();

    rig.setTool (EditTool::Draw);
    rig.gesture (rig.stringMap, { rig.xOf (2880), rig.stringY (3) }, { { rig.xOf (3300), rig.stringY (3) } });   // draw
    rig.setTool (EditTool::Select);
    rig.gesture (rig.stringMap, { rig.xOf (1200), rig.stringY (1) }, { { rig.xOf (1200) + 30.0f, rig.stringY (1) - 20.0f } });   // drag
    rig.gesture (rig.pianoMap, { rig.xOf (2100), rig.keyY (c->pitchIndex) }, { { rig.xOf (2100) + 56.0f, rig.keyY (c->pitchIndex) - 24.0f } },
                 alt);   // copy-move
    rig.gesture (rig.stringMap, { rig.xOf (480) - 2.0f, rig.stringY (0) }, { { rig.xOf (700), rig.stringY (0) } });   // resize
    rig.setTool (EditTool::Split);
    rig.click (rig.stringMap, { rig.xOf (300), rig.stringY (0) });
    rig.setTool (EditTool::Glue);
    rig.click (rig.stringMap, { rig.xOf (100), rig.stringY (0) });
    rig.setTool (EditTool::Mute);
    rig.click (rig.stringMap, { rig.xOf (100), rig.stringY (0) });

    const auto names = rig.history();
    const std::vector<juce::String> expected { "Add Note", "Move Notes", "Copy-Move Notes", "Change Notes' End", "Split Notes", "Glue Notes", "Mute Note" };
    EXPECT_EQ (names, expected);
    EXPECT_NE (rig.document(), start);
    EXPECT_TRUE (checkRiffInvariants (rig.riffer.getContent()).isEmpty());
    while (rig.edits.undo())
        rig.selection.removeMissing (rig.riffer);
    EXPECT_EQ (rig.document(), start);
    juce::ignoreUnused (a, b);
}
