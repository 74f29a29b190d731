#pragma once

// The kit's table: fixed row and header heights, a transparent background, the white look and rows of its
// own that paint hover, selection and alternating colours. Its models add one hook to JUCE's table model,
// rowActivated: a double-click on a row, or Return while exactly one row is selected. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The table model of every kit table. */
class KQTableListBoxModel : public juce::TableListBoxModel
{
public:
    /** The user double-clicked the row, or pressed Return with only that row selected. */
    virtual void rowActivated (int /*row*/) {}
};

class KQTableListBoxV1 : public juce::TableListBox,
                         public juce::KeyListener
{
public:
    KQTableListBoxV1 (const juce::String& name, juce::TableListBoxModel* model);
    ~KQTableListBoxV1() override;

    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::TableListBox::keyPressed;

    /** Whether Return is held at this moment: JUCE's own key state, which it keeps on every platform.
        Tests replace it. */
    static std::function<bool()> isReturnKeyDown;

    static constexpr int rowHeight = 26;
    static constexpr int headerHeight = 26;

    /** The rows are the kit's own, so the table moves their cells itself when the columns change. */
    void tableColumnsChanged (juce::TableHeaderComponent*) override;
    void tableColumnsResized (juce::TableHeaderComponent*) override;

private:
    void updateRowsForColumns (bool rebuildCells);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTableListBoxV1)
};

/** One row: hover, selection and alternating colours, and the cell components the model gives. In a
    KQTableListBoxV1, resizing or moving a column moves its cells. */
class TableRowComp : public juce::Component,
                     public juce::TooltipClient
{
public:
    explicit TableRowComp (juce::TableListBox& owner);
    ~TableRowComp() override;

    /** Rebuilds the row's cell components for that row and selection. */
    void update (int newRow, bool isNowSelected);

    /** The fill of the row for its state. */
    static juce::Colour rowColour (bool hovered, bool selected, int row);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    juce::Component* getCellComponent (int visibleIndex) const { return columnComponents[visibleIndex]; }

    juce::TableListBox& owner;
    int row = -1;
    bool isSelected = false, isDragging = false, selectRowOnMouseUp = false;

protected:
    juce::Rectangle<int> columnPlace (int visibleIndex) const;
    int columnIdAt (int x) const;

private:
    juce::OwnedArray<juce::Component> columnComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableRowComp)
};

/** A row that describes itself to screen readers by a controller name and a parameter name. */
class TableRowCompAccessible : public TableRowComp
{
public:
    using TableRowComp::TableRowComp;

    void setTexts (const juce::String& controller, const juce::String& parameter);
    juce::String getAccessibleText() const;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String controllerName, parameterName;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableRowCompAccessible)
};
