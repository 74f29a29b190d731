#pragma once

// The piano roll's note map: a row per key (77 on top, 38 at the bottom, no gaps), then the legato row and the FX
// row. The key rows are the keyboard's semitone rows in the left pane. A note added here is a tone note of the
// clicked pitch on the string and fret the riffer chooses; optionally each string's notes are joined by a path.
// Message thread only.

#include "ui/riffer/PianoRollViewLeftPane.h"
#include "ui/riffer/RiffMapBase.h"

class PianoRollMap final : public RiffMapBase
{
public:
    PianoRollMap (KQRiffer& riffer, RiffHorizontalScale& scale, NoteMapShared& shared, NoteEditToolManager& tools,
                  SortedSelectedElements& selection, MapHeadComponent* ruler, PianoRollViewLeftPane& pane);

    int getNoteHeight() const override { return juce::jmax (1, (int) pane.getKeyboard().getLayout().rowHeight); }
    juce::Range<int> getLaneNoteBounds (int lane) const override;
    void updateWidth() override;
    juce::Range<int> getRowBounds (int row) const override;
    MapCell cellAt (int x, int y) const override;
    void addNoteAt (int x) override;

    void selectElementsInside() override;
    void muteElementsInside() override;

    std::pair<int, int> getRowSpan (int y1, int y2) const;
    /** Rows 0..39, legato, FX. */
    std::array<bool, 42> getRowsInRect (juce::Rectangle<int> r) const;

    void resized() override {}

    /** Segments the last string-path paint stroked as curves and as lines (how it chose). */
    int getCurveSegments() const noexcept { return curveSegments; }
    int getLineSegments() const noexcept { return lineSegments; }

protected:
    std::vector<int> shownLanes() const override;
    void paintRows (juce::Graphics& g, int left, int right, int top, int bottom) override;
    void paintAboveStatic (juce::Graphics& g, const VisibleSpan& span) override;

private:
    int auxTop() const noexcept { return getHeight() - pane.getAux().getHeight(); }
    RiffNoteList notesInRect() const;
    void drawStringPaths (juce::Graphics& g, int startTick, int endTick, int top, int bottom);
    void addPathSegment (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, int top, int bottom);

    PianoRollViewLeftPane& pane;
    int curveSegments = 0, lineSegments = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollMap)
};
