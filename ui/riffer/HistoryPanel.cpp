/*
 * Draws the riff's edit history as a list and moves through it by click, key or button. Entries
 * stand in time order, and the history position splits them: rows with a smaller index are done,
 * and the row at that index is the next to redo. The list and the two step buttons undo or redo
 * through the shared edit controller, then refresh the list and run the owner's callback. The list
 * also listens to the history, so changes made elsewhere end in the same refresh. The panel owns
 * the scroll bar and passes its movements on to the viewport.
 */
#include "ui/riffer/HistoryPanel.h"

#include "riffer/RiffEditController.h"
#include "ui/kit/KQFonts.h"
#include "ui/riffer/RightPaneCommon.h"

#include <algorithm>
#include <tuple>

namespace
{
// Entry i of the result is row i of the list. With A, B and C done and D undone, the undo names
// come as C, B, A and are turned round; D follows at index 3, which is also the history position.
juce::StringArray entryNames (const RiffEditController& edits)
{
    const auto& history = edits.getHistory();
    auto names = history.getUndoDescriptions();   // latest first
    std::reverse (names.begin(), names.end());
    names.addArray (history.getRedoDescriptions());
    return names;
}

/** The list as a screen reader sees it: a list whose value names the current position. */
class HistoryListAccessibility : public juce::AccessibilityHandler
{
public:
    HistoryListAccessibility (UndoRedoEditor& list, std::function<juce::String()> value)
        : juce::AccessibilityHandler (list, juce::AccessibilityRole::list, {}, { std::make_unique<Value> (std::move (value)) })
    {
    }

private:
    struct Value : public juce::AccessibilityTextValueInterface
    {
        explicit Value (std::function<juce::String()> v) : text (std::move (v)) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return text(); }
        void setValueAsString (const juce::String&) override {}
        std::function<juce::String()> text;
    };
};
} // namespace

//==============================================================================
UndoRedoEditor::UndoRedoEditor (RiffEditController& e, std::function<void()> callback)
    : edits (e), onHistoryChanged (std::move (callback))
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setTitle (juce::translate ("__riffHistBtn"));
    edits.addHistoryListener (this);
    rowCount = edits.getNumTransactions();
    // One blank row follows the entries, so 5 entries give 156 px. A click on an entry leaves that
    // entry undone, so the blank row is what lets a click redo the last one too.
    setSize (listWidth, rowHeight * (rowCount + 1));
}

// The controller is held by reference and may outlive the list, so the list must leave its
// listeners.
UndoRedoEditor::~UndoRedoEditor() { edits.removeHistoryListener (this); }

void UndoRedoEditor::refresh()
{
    const int count = edits.getNumTransactions();
    if (count != rowCount)
    {
        rowCount = count;
        updateSize();
    }
    // Needed even when the count is unchanged: an undo moves the position, and with it the
    // colours, without adding or removing an entry.
    repaint();
}

void UndoRedoEditor::updateSize()
{
    auto* view = getViewport();
    auto* bar = view != nullptr ? view->getVerticalScrollBar() : nullptr;
    const int viewHeight = view != nullptr ? view->getHeight() : 0;
    setSize (listWidth, juce::jmax (viewHeight, rowHeight * (rowCount + 1)));
    // The total handed to the bar is at least the bar's own height, so a short list never gives a
    // range smaller than its visible part.
    if (bar != nullptr)
        RightPane::updateScrollRange (*bar, juce::jmax (getHeight(), bar->getHeight()), bar->getHeight());
}

// Takes single steps until the position equals `row`: from position 3, row 1 needs two undos. A
// row past the end is allowed, because the first redo that fails ends the loop. The result is true
// once a move was tried, even when a step stopped it short.
bool UndoRedoEditor::moveTo (int row)
{
    const int next = edits.getHistoryPosition();
    if (row == next || row < 0)
        return false;
    if (row > next)
    {
        for (int i = next; i < row; ++i)
            if (! edits.redo())
                break;
    }
    else
    {
        for (int i = row; i < next; ++i)
            if (! edits.undo())
                break;
    }
    refresh();
    if (onHistoryChanged)
        onHistoryChanged();
    return true;
}

void UndoRedoEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (RightPane::background));
    g.setFont (getLanguageFont());

    const auto names = entryNames (edits);
    const int total = names.size();
    const int next = edits.getHistoryPosition();
    const int y = getY();
    const int viewHeight = getViewport() != nullptr ? getViewport()->getHeight() : getHeight();
    // Limits the drawing to rows near the view. Scrolled down by 60 px (y is -60) in a view of 260
    // px, rows 2 to 13 are drawn, or fewer when the list ends sooner.
    const int first = juce::jmax (-y / rowHeight, 0);
    const int last = juce::jmin ((viewHeight - y) / rowHeight + 2, total);
    const int w = getWidth();
    const juce::Colour grey (0xff808080);

    for (int i = first; i < last; ++i)
    {
        const int top = rowHeight * i;
        juce::Colour text = i < next ? juce::Colours::white : grey;
        // Hover wins over the blue of the next entry. When everything is done, `next` equals the
        // number of entries and no row is blue.
        if (i == hoverRow || i == next)
        {
            g.setColour (juce::Colour (i == hoverRow ? 0xff3c3c3c : 0xff006088));
            g.fillRect (0, top, w, rowHeight);
        }
        g.setColour (text);
        // Entry names are the edit code's own; the translation table names the common ones.
        g.drawText (juce::translate (names[i]), 9, top, w - 9, rowHeight, juce::Justification::centredLeft, true);
    }
}

void UndoRedoEditor::mouseMove (const juce::MouseEvent& e)
{
    const int row = e.y / rowHeight;
    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
}

void UndoRedoEditor::mouseDown (const juce::MouseEvent& e) { moveTo (juce::jmax (0, e.y) / rowHeight); }

void UndoRedoEditor::changeListenerCallback (juce::ChangeBroadcaster*) { refresh(); }

bool UndoRedoEditor::keyPressed (const juce::KeyPress& key)
{
    // Up and Down step through the history as the buttons do; Home and End go to either end.
    const int next = edits.getHistoryPosition(), count = edits.getNumTransactions();
    int target = -1;
    if (key.isKeyCode (juce::KeyPress::upKey))
        target = juce::jmax (0, next - 1);
    else if (key.isKeyCode (juce::KeyPress::downKey))
        target = juce::jmin (next + 1, count);
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        target = 0;
    else if (key.isKeyCode (juce::KeyPress::endKey))
        target = count;
    else
        return false;
    // The key counts as handled even at either end, where the target equals the position and
    // nothing moves.
    moveTo (target);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> UndoRedoEditor::createAccessibilityHandler()
{
    // The value is worked out when it is asked for, so it follows the history. It names the last
    // entry done, one before the position, and is empty when nothing is done.
    return std::make_unique<HistoryListAccessibility> (*this, [this] {
        const int next = edits.getHistoryPosition();
        if (next <= 0)
            return juce::String();
        return edits.getTransactionName (next - 1);
    });
}

//==============================================================================
HistoryPanel::HistoryPanel (RiffEditController& e, std::function<void()> callback)
    : edits (e), onHistoryChanged (callback), list (e, std::move (callback)), viewport (&list, nullptr, &scrollBar),
      undoButton (this, nullptr, 0), redoButton (this, nullptr, 0)
{
    for (auto [button, image, tip] : { std::tuple { &undoButton, "PianoUndo_png", "__RiffUndo" },
                                       std::tuple { &redoButton, "PianoRedo_png", "__RiffRedo" } })
    {
        button->image = RightPane::picture (image);
        button->overlayUnderImage = false;
        button->setTooltip (juce::translate (tip));
        button->setTitle (juce::translate (tip));
    }
    addAndMakeVisible (viewport);
    addAndMakeVisible (scrollBar);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    setOpaque (true);
    // The panel itself takes no clicks, but its children still do.
    setInterceptsMouseClicks (false, true);
    scrollBar.addListener (this);
}

HistoryPanel::~HistoryPanel() { scrollBar.removeListener (this); }

void HistoryPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    viewport.setBounds (0, 0, w - 20, h - 32);
    scrollBar.setBounds (w - 13, 0, 6, h - 32);
    undoButton.setBounds (w - 65, h - 29, 26, 26);
    redoButton.setBounds (undoButton.getRight() + 10, h - 29, 26, 26);
    // Comes last because the list reads the heights of the viewport and the scroll bar set above.
    list.updateSize();
}

void HistoryPanel::paint (juce::Graphics& g)
{
    // The panel is opaque, so the two fills together must cover all of it: the list area and the
    // 32 px button strip.
    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (RightPane::background));
    g.fillRect (0, 0, w, h - 32);
    g.setColour (juce::Colour (RightPane::buttonStrip));
    g.fillRect (0, h - 32, w, 32);
}

void HistoryPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    scrollBar.mouseWheelMove (e, wheel);
}

void HistoryPanel::buttonClicked (juce::Button* b)
{
    if (b == &undoButton)
    {
        // With nothing to undo, neither the refresh nor the owner's callback runs.
        if (edits.getHistoryPosition() <= 0)
            return;
        edits.undo();
    }
    else if (b == &redoButton)
        edits.redo();
    else
        return;
    list.refresh();
    if (onHistoryChanged)
        onHistoryChanged();
}

void HistoryPanel::scrollBarMoved (juce::ScrollBar* bar, double start)
{
    // The bar is a child of the panel, not of the viewport, so its movement has to be handed over
    // here.
    if (bar == &scrollBar)
        viewport.scrollBarMoved (bar, start);
}
