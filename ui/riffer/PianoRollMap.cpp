/*
 * Places notes on a grid whose rows follow a piano keyboard and whose x axis is time. Rows 0 to 39
 * are pitches with 0 at the bottom, and rows 40 and 41 lie beneath them in the auxiliary strip.
 * Mouse positions become a row and tick in cellAt, while drag rectangles become row flags and then
 * lists of notes to select or mute. Painting lays down the row background first, then the optional
 * paths that link each string's notes, then the dynamic content. Every conversion between x and
 * ticks here allows for a 10 px left margin and must stay in step with the scale's own.
 */
#include "ui/riffer/PianoRollMap.h"

PianoRollMap::PianoRollMap (KQRiffer& r, RiffHorizontalScale& s, NoteMapShared& sh, NoteEditToolManager& t,
                            SortedSelectedElements& sel, MapHeadComponent* head, PianoRollViewLeftPane& p)
    : RiffMapBase (r, s, sh, t, sel, head, true), pane (p)
{
    setTitle (juce::translate ("__pianoRollMap"));
    setHelpText (juce::translate ("__pianoRollMapHelp"));
    buildContextMenu();
    // JUCE draws nothing behind an opaque component, so the background fill in paintRows has to
    // keep covering the whole rectangle it is given.
    setOpaque (true);
}

// Lanes are listed in screen order from top to bottom: highest pitch first, then the two auxiliary
// lanes.
std::vector<int> PianoRollMap::shownLanes() const
{
    std::vector<int> lanes;
    for (int lane = 39; lane >= 0; --lane)
        lanes.push_back (lane);
    lanes.push_back (kRiffLegatoLane);
    lanes.push_back (kRiffFxLane);
    return lanes;
}

// Covers pitch rows only. The clamp turns 40 or 41 into the top pitch row, so auxiliary rows have
// to go through getLaneNoteBounds.
juce::Range<int> PianoRollMap::getRowBounds (int row) const
{
    return pane.getKeyboard().getLayout().semitoneRows[(size_t) juce::jlimit (0, 39, row)];
}

juce::Range<int> PianoRollMap::getLaneNoteBounds (int lane) const
{
    if (lane == kRiffLegatoLane || lane == kRiffFxLane)
    {
        // Auxiliary rows are measured from auxTop, and the note is centred in its row. With auxTop
        // at 400, a row starting at 0 and 30 px long, and notes 20 px high, the bounds are 405 to
        // 425.
        const auto row = pane.getAux().getRow (lane - kRiffLegatoLane);
        const int h = getNoteHeight();
        const int top = (int) ((double) auxTop() + row.getStart() + (row.getLength() - h) * 0.5);
        return { top, top + h };
    }
    return getRowBounds (lane);
}

void PianoRollMap::updateWidth() { applyWidth (pane.getHeight()); }

MapCell PianoRollMap::cellAt (int x, int y) const
{
    // The tick is not limited to the riff: at 0.5 px per tick, x = 110 gives 200, but x = 0 gives
    // -20.
    const int tick = (int) ((float) (x - 10) / scale.pixelsPerTick);
    int row = -1;
    if (y <= 0)
        return {};
    if (y < auxTop())
    {
        const auto& rows = pane.getKeyboard().getLayout().semitoneRows;
        if (y >= rows[0].getEnd())
            row = 0;
        else if (y < rows[39].getEnd())
            row = 39;
        else
        {
            // Rows need not all match the average height, so the division only gives a first guess
            // and the two loops walk to the real row. The floor of 1 px avoids dividing by zero
            // before the layout has a size.
            const float rh = juce::jmax (1.0f, pane.getKeyboard().getLayout().rowHeight);
            int i = juce::jlimit (0, 39, 39 - (int) ((float) (y - rows[39].getStart()) / rh));
            while (i > 0 && y >= rows[(size_t) i].getEnd())
                --i;
            // Runs after the downward walk, so a y in a gap between two rows ends on the upper
            // one.
            while (i < 39 && y < rows[(size_t) i].getStart())
                ++i;
            row = i;
        }
    }
    else
    {
        const int yy = y - auxTop();
        if (pane.getAux().getRow (0).contains (yy))
            row = 40;
        else if (pane.getAux().getRow (1).contains (yy))
            row = 41;
    }
    if (row < 0)
        return {};
    return { row, tick };
}

// Returns the topmost and bottommost rows touched between two y values given in either order.
// Since pitch rows count upwards, first is usually the larger number when both are pitches.
std::pair<int, int> PianoRollMap::getRowSpan (int y1, int y2) const
{
    const int lo = juce::jmin (y1, y2), hi = juce::jmax (y1, y2);
    const auto auxRow = [&] (int i) { return pane.getAux().getRow (i); };
    int first = 39;
    if (lo > 0)
    {
        if (lo < auxTop())
        {
            first = 40;
            // Searches from the top of the screen down, so the first row ending below lo is the
            // topmost one touched.
            for (int r = 39; r >= 0; --r)
                if (getRowBounds (r).getEnd() > lo)
                {
                    first = r;
                    break;
                }
        }
        else
            first = lo - auxTop() < auxRow (0).getEnd() ? 40 : 41;
    }
    int last = 39;
    if (hi > 0)
    {
        last = -1;
        if (hi < auxTop())
        {
            // Searches from the bottom up, so the first row starting above hi is the lowest one
            // touched.
            for (int r = 0; r <= 39; ++r)
                if (getRowBounds (r).getStart() < hi)
                {
                    last = r;
                    break;
                }
        }
        else
        {
            const int h = hi - auxTop();
            last = auxRow (1).getStart() < h ? 41 : auxRow (0).getStart() < h ? 40 : -1;
        }
    }
    if (last == -1)
        last = first;
    return { first, last };
}

std::array<bool, 42> PianoRollMap::getRowsInRect (juce::Rectangle<int> r) const
{
    std::array<bool, 42> rowFlags {};
    const auto [first, last] = getRowSpan (r.getY(), r.getBottom());
    const bool firstKey = first < 40, lastKey = last < 40;
    if (firstKey == lastKey)
        for (int i = juce::jmin (first, last); i <= juce::jmax (first, last); ++i)
            rowFlags[(size_t) i] = true;
    else
    {
        // Row numbers are not continuous on screen: 0 sits directly above 40. A span from pitch
        // row 5 to row 41 therefore means rows 5 down to 0 plus 40 and 41, not 5 to 41.
        const int k = firstKey ? first : last, a = firstKey ? last : first;
        for (int i = 0; i <= k; ++i)
            rowFlags[(size_t) i] = true;
        for (int i = 40; i <= a; ++i)
            rowFlags[(size_t) i] = true;
    }
    return rowFlags;
}

RiffNoteList PianoRollMap::notesInRect() const
{
    RiffNoteList out;
    const auto r = dragRect;
    const int start = (int) ((r.getX() - 10) / scale.pixelsPerTick);
    const int end = (int) ((r.getRight() - 10) / scale.pixelsPerTick);
    // A rectangle that spans less than one tick, such as a click without a drag, covers no notes.
    if (end < start + 1)
        return out;
    const auto rowFlags = getRowsInRect (r);
    for (int i = 0; i < 42; ++i)
        if (rowFlags[(size_t) i])
            for (const auto& n : content.getLane (i).getNotesInRange (start, end, false))
                out.push_back (n);
    return out;
}

void PianoRollMap::selectElementsInside()
{
    const auto covered = notesInRect();
    if (! covered.empty())
        toggleSelectedNotes (selection, covered);
    repaint();
    selection.sendSelectionChanged();
}

void PianoRollMap::muteElementsInside()
{
    const auto covered = notesInRect();
    if (covered.empty())
        return;
    const auto range = muteCoveredNotes (edits, covered);
    repaint();
    repaintRuler();
    relinkAndNotify (range);
}

void PianoRollMap::addNoteAt (int x)
{
    const int row = cellUnderMouse.row;
    RiffNotePtr added;
    if (tools.noteUnderMouse == nullptr && row != -1)
    {
        const int length = riffer.getRiffLengthTicks();
        const int g = gridTicks();
        // A note begins inside the riff: a click in the right margin lands on the last grid step.
        int tick = juce::jlimit (0, juce::jmax (0, length - 1), (int) std::lround ((x - 10) / scale.pixelsPerTick));
        // Leaves room for one grid step: with a length of 1920 and a grid of 120, tick 1900
        // becomes 1800. A riff shorter than one step gives 0.
        tick = juce::jmin (tick, juce::jmax (0, length - g));
        edits.beginTransaction ("Add Note", true);
        added = edits.addNewNote (row, tick);
        tools.noteUnderMouse = added;
        if (added != nullptr)
        {
            TickRange range = TickRange::make (added->begin, added->end);
            if (const auto* t = asToneNote (added.get()))
            {
                // The string is only known once the note exists, so its neighbour is looked up
                // after adding. The new note is passed along to be left out of the search.
                const auto prev = content.getLane (kRiffFirstStringLane + t->string).previousNoteBefore (added->begin, false, added.get());
                if (prev != nullptr && prev->getProperty (RiffNoteProperty::slideOutType) != 0 && prev->end - added->begin <= 1)
                    TickRange::unite (range, edits.setNoteEnd (prev, added->begin + 20));
            }
            relinkAndNotify (range);
            refreshVelocityLane();
            previewNote (added, false);
            drawDragActive = true;
        }
    }
    // Reached even when nothing was added, in which case the pointer is null.
    finishAddedNote (added);
    notesChanged();
}

void PianoRollMap::paintRows (juce::Graphics& g, int left, int right, int top, int bottom)
{
    const bool dark = shared.darkTheme;
    const int x0 = juce::jmax (left, 10);
    g.setColour (juce::Colour (dark ? 0xff282828 : 0xffc8cdd0));
    g.fillRect (left, top, right - left, bottom - top);
    const auto& aux = pane.getAux();
    // The auxiliary separators are placed upwards from the bottom edge, above a 5 px margin.
    const int fxY = getHeight() - 5 - aux.getRow (1).getLength();
    const int legatoY = fxY - aux.getRow (0).getLength();
    g.setColour (juce::Colour (dark ? 0xff646464 : 0xff1c2224));
    g.fillRect (x0, fxY, right - x0, 1);
    g.fillRect (x0, legatoY, right - x0, 1);
    const auto& layout = pane.getKeyboard().getLayout();
    for (int note = PianoKeyLayout::firstKey; note < PianoKeyLayout::endKey; ++note)
    {
        const int i = note - PianoKeyLayout::firstKey;
        const int s = note % 12;
        // C and F have a white key directly below them, with no black row to mark the boundary, so
        // a line is drawn at their lower edge instead.
        if (s == 0 || s == 5)
        {
            g.setColour (juce::Colour (s == 0 ? (dark ? 0xff3c3c3c : 0xffa6abae) : (dark ? 0xff373737 : 0xffb8bec0)));
            g.fillRect (x0, layout.keyExtents[(size_t) i].getEnd(), right - x0, 1);
        }
        else if (! isWhiteKey (note) && right - x0 >= 1)
        {
            const auto row = layout.semitoneRows[(size_t) i];
            g.setColour (juce::Colour (dark ? 0xff202020 : 0xffbec4c6));
            g.fillRect (x0, row.getStart(), right - x0, row.getLength());
        }
    }
    // Drawn last, as the black key bands would otherwise cover the grid lines.
    paintGridLines (g, top, bottom);
}

void PianoRollMap::addPathSegment (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, int top, int bottom)
{
    if (juce::jmax (from.y, to.y) < (float) top || juce::jmin (from.y, to.y) > (float) bottom)
        return;
    juce::Path p;
    p.startNewSubPath (from);
    if (std::abs (to.x - from.x) > 25.0f && std::abs (to.y - from.y) > 25.0f)
    {
        // Both control points share the middle x and take their y from an endpoint, so the curve
        // leaves and arrives level and never goes outside the height tested above. From (100, 50)
        // to (160, 90) the middle is 130.
        const float mx = (from.x + to.x) / 2.0f;
        p.cubicTo ({ mx, from.y }, { mx, to.y }, to);
        ++curveSegments;
    }
    else
    {
        p.lineTo (to);
        ++lineSegments;
    }
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

// Each string's path starts at its open note's key, visits its notes in time order and returns to
// that key at the riff's end. A string with no notes to visit gets no path.
void PianoRollMap::drawStringPaths (juce::Graphics& g, int startTick, int endTick, int top, int bottom)
{
    curveSegments = lineSegments = 0;
    const auto& layout = pane.getKeyboard().getLayout();
    const auto centreOf = [&] (int lane) { const auto r = getLaneNoteBounds (lane); return (float) (r.getStart() + r.getEnd()) / 2.0f; };
    for (int s = 0; s < 4; ++s)
    {
        g.setColour (juce::Colour (kStringColours[(size_t) s]));
        const int open = juce::jlimit (PianoKeyLayout::firstKey, PianoKeyLayout::endKey - 1, riffer.getOpenStringNote (s));
        const auto ext = layout.keyExtents[(size_t) (open - PianoKeyLayout::firstKey)];
        const float y0 = (float) (ext.getStart() + ext.getEnd()) / 2.0f;
        const KQRiffNote* previous = nullptr;
        float previousCentre = y0;
        bool firstNote = true;
        for (const auto& n : content.getLane (kRiffFirstStringLane + s).getNotes())
        {
            if (n->getProperty (RiffNoteProperty::articulation) == 2)
                continue;
            const float h = centreOf (n->getLane (false));
            const float xb = scale.tickToX (n->begin);
            // A link ending left of the view is not drawn, but its note is still remembered below
            // as the start of the next link.
            if (n->begin > startTick)
            {
                if (firstNote)
                    addPathSegment (g, { 0.0f, y0 }, { xb, h }, top, bottom);
                else if (previous != nullptr && previous->pitchIndex != n->pitchIndex)
                    addPathSegment (g, { juce::jmin (xb, scale.tickToX (previous->end)), previousCentre }, { xb, h }, top, bottom);
                else if (previous != nullptr && previous->end < n->begin)
                    g.fillRect (scale.tickToX (previous->end), h, xb - scale.tickToX (previous->end), 2.0f);
            }
            firstNote = false;
            previous = n.get();
            previousCentre = h;
            // Checked after drawing, so the link that runs off the right edge is still painted. It
            // relies on notes being sorted by start.
            if (n->begin >= endTick)
                break;
        }
        // If the loop stopped early, previous begins at or past endTick, and the closing link is
        // skipped because more notes may follow.
        if (previous != nullptr && previous->end < riffer.getRiffLengthTicks() && previous->begin < endTick)
            addPathSegment (g, { scale.tickToX (previous->end), previousCentre },
                            { scale.tickToX (riffer.getRiffLengthTicks()), y0 }, top, bottom);
    }
}

void PianoRollMap::paintAboveStatic (juce::Graphics& g, const VisibleSpan& span)
{
    if (shared.connectNotes)
    {
        const int startTick = (int) ((float) (span.left - 10) / scale.pixelsPerTick);
        const int endTick = juce::jmin (riffer.getRiffLengthTicks(), (int) ((float) (span.right - 10) / scale.pixelsPerTick));
        drawStringPaths (g, startTick, endTick, span.top, span.bottom);
    }
    // Comes after the paths so that the dynamic content lies over them.
    paintDynamic (g, span);
}
