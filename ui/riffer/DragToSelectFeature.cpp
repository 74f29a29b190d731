/*
 * Keeps the band's rectangle for the surfaces that derive from the class, and changes the
 * selection or mute of the notes they found under it.
 */
#include "ui/riffer/DragToSelectFeature.h"

void DragToSelectFeature::setDragRect (juce::Point<int> from, juce::Point<int> to, juce::Rectangle<int> bounds)
{
    dragRect = juce::Rectangle<int> (from, to).getIntersection (bounds);
}

void DragToSelectFeature::paintRubberBand (juce::Graphics& g) const
{
    // A drag straight across, say from (10, 20) to (30, 20), is 20 wide and 0 high, so it paints
    // nothing.
    if (dragRect.getWidth() < 1 || dragRect.getHeight() < 1)
        return;
    const auto r = dragRect.toFloat();
    g.setColour (juce::Colour (0x17ffffff));
    g.fillRect (r);
    g.setColour (juce::Colour (0xccffffff));
    g.drawRect (r, 1.0f);
}

void toggleSelectedNotes (SortedSelectedElements& selection, const RiffNoteList& covered)
{
    for (const auto& n : covered)
        if (n != nullptr)
            selection.selectNote (! n->selected, false, n);
}

TickRange muteCoveredNotes (RiffEditController& edits, const RiffNoteList& covered)
{
    if (covered.empty())
        return TickRange::emptyRange();
    edits.beginTransaction ("Mute Note", true);
    return edits.toggleNotesMuted (covered);
}
