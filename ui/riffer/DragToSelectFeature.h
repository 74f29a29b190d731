#pragma once

// The rubber band of the riff editor's surfaces (the note maps, the controller lane, the chord lane): the
// rectangle being dragged, its painting, and the two operations an owner runs on what lies inside when the drag
// ends. Which elements lie inside is the owner's business. Message thread only.

#include "ui/riffer/SortedSelectedElements.h"

#include <juce_graphics/juce_graphics.h>

class DragToSelectFeature
{
public:
    DragToSelectFeature() = default;
    virtual ~DragToSelectFeature() = default;

    /** The note maps toggle each covered note's membership in the selection; the lanes select what they cover. */
    virtual void selectElementsInside() = 0;
    /** The note maps invert each covered note's mute in one "Mute Note" entry; the lanes do nothing. */
    virtual void muteElementsInside() = 0;

    /** The band spanned by two points (corners in any order), clipped to `bounds`; empty outside them. */
    void setDragRect (juce::Point<int> from, juce::Point<int> to, juce::Rectangle<int> bounds);
    void clearDragRect() noexcept { dragRect = {}; }
    juce::Rectangle<int> getDragRect() const noexcept { return dragRect; }

    /** A faint fill and a bright outline, when the band is at least one pixel each way. Owners call it after
        painting their content. */
    void paintRubberBand (juce::Graphics& g) const;

protected:
    juce::Rectangle<int> dragRect;
};

/** What the note maps do with the notes under the band on Select: each one's membership is inverted. */
void toggleSelectedNotes (SortedSelectedElements& selection, const RiffNoteList& covered);

/** What the note maps do on Mute: each covered note's mute is inverted, all in one new "Mute Note" entry; nothing
    covered makes no entry. The tone notes' range. */
TickRange muteCoveredNotes (RiffEditController& edits, const RiffNoteList& covered);
