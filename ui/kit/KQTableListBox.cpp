/*
 * Builds a table whose rows paint themselves and hold the cell components the model supplies. The
 * list asks refreshComponentForRow for a row, which passes the row number and selection to update;
 * update asks the model for a component per visible column, and paint lets the model draw the
 * columns that got none. Header callbacks make the existing rows place their cells again. The row
 * turns mouse input into selection, cell clicks, drags and rowActivated, while Return reaches
 * rowActivated through the table's key listener. Column positions are computed from the header
 * whenever needed, so painting, layout and hit tests agree.
 */
#include "ui/kit/KQTableListBox.h"

#include "ui/kit/KQLookAndFeels.h"

std::function<bool()> KQTableListBoxV1::isReturnKeyDown = [] {
    return juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey);
};

KQTableListBoxV1::KQTableListBoxV1 (const juce::String& name, juce::TableListBoxModel* tableModel)
    : juce::TableListBox (name, tableModel)
{
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00ffffff));
    setRowHeight (rowHeight);
    setHeaderHeight (headerHeight);
    // Keeps the selection at no more than one row, which is what keyPressed needs before it
    // activates anything.
    setMultipleSelectionEnabled (false);
    setAutoSizeMenuOptionShown (false);
    // Vertical scrolling keeps its bar; sideways there is neither a bar nor scrolling without one.
    getViewport()->setScrollBarsShown (true, false, true, false);
    setWantsKeyboardFocus (true);
    // The table listens to its own keys, and JUCE asks key listeners before the component's own
    // keyPressed. Return is therefore seen here before the list box handles it.
    addKeyListener (this);
    setLookAndFeel (getLookAndFeelWhite());
}

KQTableListBoxV1::~KQTableListBoxV1()
{
    removeKeyListener (this);
    setLookAndFeel (nullptr);
}

juce::Component* KQTableListBoxV1::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    auto* rowComp = dynamic_cast<TableRowComp*> (existing);
    // Covers both a null component and one of another type. The list has handed over ownership of
    // the old one, so it is deleted here; deleting null does nothing.
    if (rowComp == nullptr)
    {
        delete existing;
        rowComp = new TableRowComp (*this);
    }
    rowComp->update (row, isSelected);
    return rowComp;
}

bool KQTableListBoxV1::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Any key pressed while Return is held counts, as does Return itself.
    const bool returnDown = key.getKeyCode() == juce::KeyPress::returnKey || (isReturnKeyDown && isReturnKeyDown());
    // Returning false leaves the key unconsumed, so the list box can still use it, for example for
    // the arrow keys.
    if (! returnDown || getNumSelectedRows() != 1)
        return false;
    if (auto* kitModel = dynamic_cast<KQTableListBoxModel*> (getModel()))
    {
        kitModel->rowActivated (getSelectedRow (0));
        return true;
    }
    return false;
}

// Goes through the model's rows and refreshes those that have a row component at present; the cast
// gives null for the others. A rebuild is needed when columns are added, removed or moved, since a
// cell may then belong to another column. A change of width needs just new bounds.
void KQTableListBoxV1::updateRowsForColumns (bool rebuildCells)
{
    const int rows = getModel() != nullptr ? getModel()->getNumRows() : 0;
    for (int r = 0; r < rows; ++r)
    {
        if (auto* rowComp = dynamic_cast<TableRowComp*> (getComponentForRowNumber (r)))
        {
            // Passing the row its own number and selection leaves its state as it is but still
            // fetches the cells again.
            if (rebuildCells)
                rowComp->update (rowComp->row, rowComp->isSelected);
            rowComp->resized();
            rowComp->repaint();
        }
    }
}

void KQTableListBoxV1::tableColumnsChanged (juce::TableHeaderComponent* h)
{
    juce::TableListBox::tableColumnsChanged (h);
    updateRowsForColumns (true);
}

void KQTableListBoxV1::tableColumnsResized (juce::TableHeaderComponent* h)
{
    juce::TableListBox::tableColumnsResized (h);
    updateRowsForColumns (false);
}

//==============================================================================
TableRowComp::TableRowComp (juce::TableListBox& table) : owner (table) {}

// The header may already be gone: the list deletes it before its rows.
TableRowComp::~TableRowComp() { columnComponents.clear (true); }

// Hover is tested first, so a selected row under the mouse gets its own, stronger blue. Otherwise
// selection hides the alternating shades, where rows 1, 3, 5 are slightly darker than 0, 2, 4.
juce::Colour TableRowComp::rowColour (bool hovered, bool selected, int rowNumber)
{
    if (hovered)
        return juce::Colour (selected ? 0xff66d0f4 : 0xffd0f0fa);
    if (selected)
        return juce::Colour (0xffa2e2f6);
    return juce::Colour ((rowNumber & 1) != 0 ? 0xfffafafa : 0xffffffff);
}

// Adds up the widths of the visible columns to the left. With widths 100, 60 and 80, index 2 gives
// x = 160 and width 80.
juce::Rectangle<int> TableRowComp::columnPlace (int visibleIndex) const
{
    auto& header = owner.getHeader();
    int x = 0;
    for (int i = 0; i < visibleIndex; ++i)
        x += header.getColumnWidth (header.getColumnIdOfIndex (i, true));
    return { x, 0, header.getColumnWidth (header.getColumnIdOfIndex (visibleIndex, true)), juce::jmax (0, getHeight()) };
}

// Returns 0 when x lies right of the last column, which callers treat as no column. The ranges
// exclude their end: with widths 100 and 60, x = 100 belongs to the second column.
int TableRowComp::columnIdAt (int x) const
{
    auto& header = owner.getHeader();
    const int n = header.getNumColumns (true);
    for (int i = 0; i < n; ++i)
        if (columnPlace (i).getHorizontalRange().contains (x))
            return header.getColumnIdOfIndex (i, true);
    return 0;
}

void TableRowComp::update (int newRow, bool isNowSelected)
{
    // Saves a repaint when nothing changed, but the cells below are fetched again regardless,
    // because the model's data may differ.
    if (newRow != row || isNowSelected != isSelected)
    {
        row = newRow;
        isSelected = isNowSelected;
        repaint();
    }
    auto* model = owner.getModel();
    if (model != nullptr && row >= 0 && row < model->getNumRows())
    {
        auto& header = owner.getHeader();
        const int n = header.getNumColumns (true);
        for (int i = 0; i < n; ++i)
        {
            const int columnId = header.getColumnIdOfIndex (i, true);
            auto* existing = columnComponents[i];
            // The position now shows another column, so its old cell is deleted rather than
            // offered to the model for reuse. The tag set below tells which column a cell was made
            // for.
            if (existing != nullptr && (int) existing->getProperties()["_tableColumnId"] != columnId)
            {
                columnComponents.set (i, nullptr, true);
                existing = nullptr;
            }
            auto* comp = model->refreshComponentForCell (row, columnId, isSelected, existing);
            // The model either gave the same component back or took the old one over.
            columnComponents.set (i, comp, false);
            if (comp != nullptr)
            {
                comp->getProperties().set ("_tableColumnId", columnId);
                addAndMakeVisible (comp);
                comp->setBounds (columnPlace (i));
            }
        }
        // Drops cells of columns that are no longer visible: with five cells and n = 3, the last
        // two are deleted.
        while (columnComponents.size() > n)
            columnComponents.removeLast (1, true);
    }
    else
    {
        // The list can hold rows beyond the model's last one; these keep no cells.
        columnComponents.clear (true);
    }
}

void TableRowComp::resized()
{
    for (int i = columnComponents.size(); --i >= 0;)
        if (auto* c = columnComponents[i])
            c->setBounds (columnPlace (i));
}


void TableRowComp::paint (juce::Graphics& g)
{
    auto* model = owner.getModel();
    if (model == nullptr)
        return;
    // Passing false leaves out child components, so the row does not count as hovered while the
    // mouse is over a cell component.
    g.setColour (rowColour (isMouseOver (false), isSelected, row));
    // Stops one pixel short of the bottom, leaving a line between rows; the model's background
    // hook still gets the full height.
    g.fillRect (0, 0, getWidth(), getHeight() - 1);
    model->paintRowBackground (g, row, getWidth(), getHeight(), isSelected);

    auto& header = owner.getHeader();
    const auto clip = g.getClipBounds();
    const int n = header.getNumColumns (true);
    for (int i = 0; i < n; ++i)
    {
        if (columnComponents[i] != nullptr)
            continue;
        const auto place = columnPlace (i);
        // Columns run from left to right, so once one starts past the clip, the rest do too.
        if (place.getX() >= clip.getRight())
            break;
        if (place.getRight() <= clip.getX())
            continue;
        juce::Graphics::ScopedSaveState state (g);
        if (g.reduceClipRegion (place))
        {
            // Lets the model draw each cell from x = 0. The saved state undoes the shift and the
            // clip before the next column.
            g.setOrigin (place.getX(), 0);
            model->paintCell (g, row, header.getColumnIdOfIndex (i, true), place.getWidth(), getHeight(), isSelected);
        }
    }
}

void TableRowComp::mouseEnter (const juce::MouseEvent&) { repaint(); }
void TableRowComp::mouseExit (const juce::MouseEvent&) { repaint(); }

void TableRowComp::mouseDown (const juce::MouseEvent& e)
{
    isDragging = false;
    selectRowOnMouseUp = false;
    if (! isEnabled())
        return;
    // Pressing a selected row may be the start of a drag of the selection, so the selection change
    // and the cell click wait for mouseUp. An unselected row takes both at once.
    if (owner.isRowSelected (row))
    {
        selectRowOnMouseUp = true;
        return;
    }
    owner.selectRowsBasedOnModifierKeys (row, e.mods, false);
    if (const int columnId = columnIdAt (e.x); columnId != 0)
        if (auto* model = owner.getModel())
            model->cellClicked (row, columnId, e);
}

void TableRowComp::mouseUp (const juce::MouseEvent& e)
{
    // After a drag the delayed click is dropped and the selection stays as it was.
    if (! selectRowOnMouseUp || e.mouseWasDraggedSinceMouseDown() || ! isEnabled())
        return;
    owner.selectRowsBasedOnModifierKeys (row, e.mods, true);
    if (const int columnId = columnIdAt (e.x); columnId != 0)
        if (auto* model = owner.getModel())
            model->cellClicked (row, columnId, e);
}

void TableRowComp::mouseDrag (const juce::MouseEvent& e)
{
    auto* model = owner.getModel();
    // isDragging lets one press start a single drag, although this is called for every move;
    // mouseDown clears it.
    if (! isEnabled() || model == nullptr || ! e.mouseWasDraggedSinceMouseDown() || isDragging)
        return;
    juce::SparseSet<int> rows;
    if (owner.isRowSelected (row))
        rows = owner.getSelectedRows();
    else
        rows.addRange ({ row, row + 1 });
    if (rows.isEmpty())
        return;
    const auto description = model->getDragSourceDescription (rows);
    // A void or empty description is the model's way of refusing the drag.
    if (description.isVoid() || (description.isString() && description.toString().isEmpty()))
        return;
    isDragging = true;
    owner.startDragAndDrop (e, rows, description, true);
}

void TableRowComp::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* model = owner.getModel();
    if (model == nullptr)
        return;
    // Activation concerns the whole row, so it also happens right of the last column, where
    // cellDoubleClicked is not called.
    if (auto* kit = dynamic_cast<KQTableListBoxModel*> (model))
        kit->rowActivated (row);
    if (const int columnId = columnIdAt (e.x); columnId != 0)
        model->cellDoubleClicked (row, columnId, e);
}

juce::String TableRowComp::getTooltip()
{
    const int columnId = columnIdAt (getMouseXYRelative().x);
    auto* model = owner.getModel();
    return columnId != 0 && model != nullptr ? model->getCellTooltip (row, columnId) : juce::String();
}

//==============================================================================
void TableRowCompAccessible::setTexts (const juce::String& controller, const juce::String& parameter)
{
    controllerName = controller;
    parameterName = parameter;
}

juce::String TableRowCompAccessible::getAccessibleText() const
{
    if (parameterName.isNotEmpty())
        return "CC Name: " + controllerName + " is attached to parameter " + parameterName;
    return "CC Name: " + controllerName + " is not attached to any parameter";
}

namespace
{
// Offers the row's sentence as a read-only value. It is composed on each request, so it follows
// the latest setTexts.
class RowText : public juce::AccessibilityTextValueInterface
{
public:
    explicit RowText (TableRowCompAccessible& r) : rowComp (r) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return rowComp.getAccessibleText(); }
    void setValueAsString (const juce::String&) override {}

private:
    TableRowCompAccessible& rowComp;
};

class RowHandler : public juce::AccessibilityHandler
{
public:
    explicit RowHandler (TableRowCompAccessible& r)
        : juce::AccessibilityHandler (r, juce::AccessibilityRole::label, {}, { std::make_unique<RowText> (r) }), rowComp (r)
    {
    }
    juce::String getTitle() const override { return rowComp.getAccessibleText(); }

private:
    TableRowCompAccessible& rowComp;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> TableRowCompAccessible::createAccessibilityHandler()
{
    return std::make_unique<RowHandler> (*this);
}
