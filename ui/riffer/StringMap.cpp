/*
 * Turns mouse positions on the string map into rows and ticks, and clicks, drags and commands into
 * note edits. Rows 0 to 3 are the strings, 40 is legato and 41 is FX. The geometry comes from the
 * left pane: string rows are placed relative to its dots column, the two lower rows relative to
 * the bottom edge. addNoteAt and moveSelectedNotesToString open a transaction before they edit and
 * then hand the changed tick range to relinkAndNotify.
 */
#include "ui/riffer/StringMap.h"

StringMap::StringMap (KQRiffer& r, RiffHorizontalScale& s, NoteMapShared& sh, NoteEditToolManager& t,
                      SortedSelectedElements& sel, MapHeadComponent* head, StringViewLeftPane& p)
    : RiffMapBase (r, s, sh, t, sel, head, false), pane (p)
{
    setTitle (juce::translate ("__stringMap"));
    setHelpText (juce::translate ("__stringMapHelp"));
    buildContextMenu();
    setOpaque (true);
}

// The pane's rows are relative to its dots column, so getDotsY() shifts them into map coordinates.
// The row is clamped to 0..3, so 40 or 41 would yield string 3's bar; their place comes from
// getLaneNoteBounds.
juce::Range<int> StringMap::getRowBounds (int row) const
{
    const auto& layout = pane.getLayout();
    const int top = pane.getDotsY() + layout.rows[(size_t) juce::jlimit (0, 3, row)].getStart();
    return { top, top + 15 };
}

juce::Range<int> StringMap::getLaneNoteBounds (int lane) const
{
    if (lane == kRiffLegatoLane || lane == kRiffFxLane)
    {
        const auto row = pane.getAux().getRow (lane - kRiffLegatoLane);
        const int h = getNoteHeight();
        // Centres the note in its row and truncates: a 20 px row starting at 0 puts a 15 px note 2
        // px below auxTop() (2.5 cut to 2).
        const int top = (int) ((double) auxTop() + row.getStart() + (row.getLength() - h) * 0.5);
        return { top, top + h };
    }
    return getRowBounds (lane - kRiffFirstStringLane);
}

void StringMap::updateWidth() { applyWidth (pane.getHeight()); }

MapCell StringMap::cellAt (int x, int y) const
{
    // Tick 0 lies at x = 10. At 0.5 px per tick, x = 110 gives tick 200 and x = 0 gives -20; the
    // tick is not clamped here, addNoteAt does that itself.
    const int tick = (int) std::lround ((x - 10) / scale.pixelsPerTick);
    int row = -1;
    if (y < 0)
        row = -1;
    else if (y < auxTop())
    {
        for (int s = 3; s >= 0; --s)
        {
            const auto bar = getRowBounds (s);
            if (y < bar.getStart())
                break;   // the gap between two bars belongs to no row
            if (y < bar.getEnd())
            {
                row = s;
                break;
            }
        }
    }
    else
    {
        const int yy = y - auxTop();
        if (yy < pane.getAux().getRow (0).getEnd())
            row = 40;
        else if (yy < pane.getAux().getRow (1).getEnd())
            row = 41;
    }
    if (row < 0)
        return {};
    return { row, tick };
}

// An edge that falls into a gap takes the nearest bar inward, so a span lying wholly in one gap
// comes back reversed. At zoom 1, with the dots column at 0, the span 39..42 between strings 3 and
// 2 gives {2, 3}. Callers therefore must not rely on the order of the pair.
std::pair<int, int> StringMap::getRowSpan (int y1, int y2) const
{
    const int lo = juce::jmin (y1, y2), hi = juce::jmax (y1, y2);
    const auto auxRow = [&] (int i) { return pane.getAux().getRow (i); };
    int first = 3;
    if (lo >= 0)
    {
        if (lo < auxTop())
        {
            first = 40;
            for (int s = 3; s >= 0; --s)
                if (getRowBounds (s).getEnd() > lo)
                {
                    first = s;
                    break;
                }
        }
        else
            first = lo - auxTop() < auxRow (0).getEnd() ? 40 : 41;
    }
    int last = 3;
    if (hi >= 0)
    {
        last = -1;
        if (hi < auxTop())
        {
            for (int s = 0; s <= 3; ++s)
                if (getRowBounds (s).getStart() < hi)
                {
                    last = s;
                    break;
                }
        }
        else
        {
            const int h = hi - auxTop();
            last = auxRow (1).getStart() < h ? 41 : auxRow (0).getStart() < h ? 40 : -1;
        }
    }
    // A span that ends above string 3's bar reaches no bar and counts as string 3.
    if (last == -1)
        last = first;
    return { first, last };
}

std::array<bool, 6> StringMap::getRowsInRect (juce::Rectangle<int> r) const
{
    std::array<bool, 6> rowFlags {};
    const auto [first, last] = getRowSpan (r.getY(), r.getBottom());
    const bool firstString = first < 4, lastString = last < 4;
    if (firstString && lastString)
        for (int s = juce::jmin (first, last); s <= juce::jmax (first, last); ++s)
            rowFlags[(size_t) s] = true;
    else if (! firstString && ! lastString)
        for (int a = juce::jmin (first, last); a <= juce::jmax (first, last); ++a)
            rowFlags[(size_t) (a - 40 + 4)] = true;
    else
    {
        // String 0 is the lowest string and borders the legato row, so a mixed span covers the
        // strings from s down to 0 and the lower rows from 40 up to a. For example {2, 40} sets
        // flags 0, 1, 2 and 4.
        const int s = firstString ? first : last, a = firstString ? last : first;
        for (int i = 0; i <= s; ++i)
            rowFlags[(size_t) i] = true;
        for (int i = 40; i <= a; ++i)
            rowFlags[(size_t) (i - 40 + 4)] = true;
    }
    return rowFlags;
}

RiffNoteList StringMap::notesInRect() const
{
    RiffNoteList out;
    const auto r = dragRect;
    const int start = (int) ((r.getX() - 10) / scale.pixelsPerTick);
    const int end = (int) ((r.getRight() - 10) / scale.pixelsPerTick);
    // A rectangle narrower than one tick after truncation covers nothing. The result is ordered by
    // row, not by time.
    if (end < start + 1)
        return out;
    const auto rowFlags = getRowsInRect (r);
    for (int i = 0; i < 6; ++i)
        if (rowFlags[(size_t) i])
        {
            const int lane = i < 4 ? kRiffFirstStringLane + i : kRiffLegatoLane + (i - 4);
            for (const auto& n : content.getLane (lane).getNotesInRange (start, end, false))
                out.push_back (n);
        }
    return out;
}

void StringMap::selectElementsInside()
{
    const auto covered = notesInRect();
    if (dragRect.getWidth() > 0 && ! covered.empty())
        toggleSelectedNotes (selection, covered);
    repaint();
    // Sent even when the rectangle covered no note.
    selection.sendSelectionChanged();
}

void StringMap::muteElementsInside()
{
    const auto covered = notesInRect();
    if (covered.empty())
        return;
    const auto range = muteCoveredNotes (edits, covered);
    repaint();
    repaintRuler();
    relinkAndNotify (range);
}

int StringMap::inheritedFret (int string, int tick) const
{
    // Without an earlier note, or when it is not a tone note, the fret is 0.
    const auto prev = content.getLane (kRiffFirstStringLane + string).previousNoteBefore (tick, true, nullptr);
    const auto* t = asToneNote (prev.get());
    return t != nullptr ? t->fret : 0;
}

void StringMap::addNoteAt (int x)
{
    const int row = cellUnderMouse.row;
    RiffNotePtr added;
    if (tools.noteUnderMouse == nullptr && row != -1)
    {
        const int length = riffer.getRiffLengthTicks();
        const int g = gridTicks();
        // A note begins inside the riff: a click in the right margin lands on the last grid step.
        int tick = juce::jlimit (0, juce::jmax (0, length - 1), (int) std::lround ((x - 10) / scale.pixelsPerTick));
        edits.beginTransaction ("Add Note", true);
        if (row == 40 || row == 41)
        {
            // The latest begin is one grid step before the riff's end: with length 3840 and a step
            // of 240 that is 3600. A riff shorter than one step gives 0.
            if (riffer.snapToGrid || tick > length - g)
                tick = juce::jmin (tick, juce::jmax (0, length - g));
            added = edits.addNewNote (row, tick);
        }
        else
        {
            // Looked up at the clicked tick, before snapping moves it back, so a note that begins
            // between the grid line and the click still passes on its fret.
            const int fret = inheritedFret (row, tick);
            if (riffer.snapToGrid)
                tick -= tick % g;
            tick = juce::jmin (tick, juce::jmax (0, length - g));
            auto note = riffer.makeToneNote (tick, riffer.getDefaultInsertVelocity(), row, fret);
            note->end = tick + g;
            // Follows the assignment of the end, so that the messages are built for the final
            // length.
            note->buildMidiMessages();
            const auto prev = content.getLane (kRiffFirstStringLane + row).previousNoteBefore (tick, false, nullptr);
            edits.addNote (note);
            // A slide-out neighbour that ends no later than one tick after the new begin is
            // stretched to overlap the new note by 20 ticks: a begin of 480 gives it the end 500.
            if (prev != nullptr && prev->getProperty (RiffNoteProperty::slideOutType) != 0 && prev->end - note->begin <= 1)
                edits.setNoteEnd (prev, note->begin + 20);
            added = note;
        }
        tools.noteUnderMouse = added;
        if (added != nullptr)
        {
            refreshVelocityLane();
            previewNote (added, true);
            drawDragActive = true;
            relinkAndNotify (TickRange::make (added->begin, added->end));
        }
    }
    finishAddedNote (added);
}

// Checks the whole selection before it edits, so either the move is valid for every tone or
// nothing moves. With tones on strings 2 and 3, a delta of 1 does nothing. Notes that are not
// tones are left out of the check and the count.
void StringMap::moveSelectedNotesToString (int delta)
{
    const auto& list = selection.getSelectedNotes().getNotes();
    int tones = 0;
    for (const auto& n : list)
        if (n->isTone())
        {
            if (n->string + delta < 0 || n->string + delta > 3)
                return;
            ++tones;
        }
    if (tones == 0)
        return;
    edits.beginTransaction (tones == 1 ? "Move Note's Position" : "Move Group Notes' Position", true);
    relinkAndNotify (edits.moveNotesAcrossStrings (list, delta, 0));
    if (shared.previewOnClick)
        previewNote (selection.getSelectedNotes().first(), true);
    repaint();
}

std::pair<int, int> StringMap::visibleMeasureSpan (int left, int right) const
{
    const float measureWidth = (float) riffer.getTicksPerMeasure() * scale.pixelsPerTick;
    const int measures = content.measures;
    int k = measureWidth > 0.0f ? (int) ((float) (left + 10) / measureWidth) : 0;
    if (k < 1)
        k = 0;
    // With measures 240 px wide and right = 1000, 980 / 240 rounds up to 5, plus one makes 6, cut
    // to the riff's measure count. The jmax with k below keeps the span from turning negative when
    // the view starts beyond the last measure.
    const int last = juce::jmin (measures, (int) std::ceil ((float) (right - 20) / juce::jmax (1.0f, measureWidth)) + 1);
    return { (int) scale.tickToX ((double) k * riffer.getTicksPerMeasure()),
             (int) scale.tickToX ((double) juce::jmax (k, last) * riffer.getTicksPerMeasure()) };
}

void StringMap::drawStringLines (juce::Graphics& g, int x1, int x2)
{
    g.setColour (juce::Colour (shared.darkTheme ? 0xffb4b4b4 : 0xff000000));
    for (int s = 0; s < 4; ++s)
        g.fillRect ((float) x1, (float) (pane.getLayout().centres[(size_t) s] + pane.getDotsY()), (float) (x2 - x1), 1.0f);
}

void StringMap::paintRows (juce::Graphics& g, int left, int right, int top, int bottom)
{
    const bool dark = shared.darkTheme;
    g.setColour (juce::Colour (dark ? 0xff282828 : 0xffc8cdd0));
    g.fillRect (left, top, right - left, bottom - top);
    const auto [x1, x2] = visibleMeasureSpan (left, right);
    const auto& aux = pane.getAux();
    // The lower rows are measured up from the bottom edge with a 5 px margin; at height 222 and 20
    // px rows the lines fall at 197 and 177. The string lines are drawn last, over the grid.
    const int fxY = getHeight() - 5 - aux.getRow (1).getLength();
    const int legatoY = fxY - aux.getRow (0).getLength();
    g.setColour (juce::Colour (dark ? 0xff646464 : 0xff1c2224));
    g.fillRect (x1, fxY, x2 - x1, 1);
    g.fillRect (x1, legatoY, x2 - x1, 1);
    paintGridLines (g, top, bottom);
    drawStringLines (g, x1, x2);
}
