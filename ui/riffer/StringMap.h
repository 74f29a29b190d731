#pragma once

// The string view's note map: four string rows (string 3 on top), then the legato row and the FX row. The
// rows' geometry is the left pane's; the gestures, commands, preview and note painting are the base's.
// Message thread only.

#include "ui/riffer/RiffMapBase.h"
#include "ui/riffer/StringViewLeftPane.h"

class StringMap final : public RiffMapBase
{
public:
    StringMap (KQRiffer& riffer, RiffHorizontalScale& scale, NoteMapShared& shared, NoteEditToolManager& tools,
               SortedSelectedElements& selection, MapHeadComponent* ruler, StringViewLeftPane& pane);

    int getNoteHeight() const override { return 15; }
    juce::Range<int> getLaneNoteBounds (int lane) const override;
    void updateWidth() override;
    juce::Range<int> getRowBounds (int row) const override;
    MapCell cellAt (int x, int y) const override;
    void addNoteAt (int x) override;
    void moveSelectedNotesToString (int step) override;

    void selectElementsInside() override;
    void muteElementsInside() override;

    /** First and last row (0..3 strings, 40, 41) a vertical span touches. */
    std::pair<int, int> getRowSpan (int y1, int y2) const;
    /** Strings 0..3, legato, FX. */
    std::array<bool, 6> getRowsInRect (juce::Rectangle<int> r) const;
    /** The fret of the last earlier note on the string that is not a natural harmonic; 0 for none. */
    int inheritedFret (int string, int tick) const;


protected:
    std::vector<int> shownLanes() const override { return { 45, 44, 43, 42, 40, 41 }; }
    void paintRows (juce::Graphics& g, int left, int right, int top, int bottom) override;

private:
    int auxTop() const noexcept { return getHeight() - pane.getAux().getHeight(); }
    RiffNoteList notesInRect() const;
    void drawStringLines (juce::Graphics& g, int x1, int x2);
    std::pair<int, int> visibleMeasureSpan (int left, int right) const;

    StringViewLeftPane& pane;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StringMap)
};
