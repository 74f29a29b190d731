#pragma once

// The undo history page of the riff editor's right pane: one 26-px row per entry of the riff's history with
// the entry's name, done rows white, undone rows grey, the next entry to redo marked blue. A click on a row
// undoes or redoes until that row is the next to redo (a click below the last row redoes everything); two
// buttons below the list undo and redo one step. The list follows the history through its change messages,
// also while the page is hidden. Message thread only.

#include "ui/kit/FXButtons.h"
#include "ui/kit/KQViewport.h"
#include "ui/riffer/RiffScrollBars.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class RiffEditController;

class UndoRedoEditor : public KQViewPortContentComponent,
                       public juce::ChangeListener
{
public:
    static constexpr int rowHeight = 26;
    static constexpr int listWidth = 136;

    /** `onHistoryChanged` runs after every click that moved through the history. */
    UndoRedoEditor (RiffEditController& edits, std::function<void()> onHistoryChanged);
    ~UndoRedoEditor() override;

    /** Resizes the list when the number of entries changed, then repaints. */
    void refresh();
    /** 136 x max (view height, 26 x (entries + 1)), keeping its position; the bar's range follows. */
    void updateSize();

    /** Undoes or redoes until `row` is the next entry to redo; false (nothing done) when it already is. */
    bool moveTo (int row);

    int getHoverRow() const noexcept { return hoverRow; }
    int getRowCount() const noexcept { return rowCount; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    RiffEditController& edits;
    std::function<void()> onHistoryChanged;
    int hoverRow = -1;
    int rowCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoRedoEditor)
};

class HistoryPanel : public juce::Component,
                     public juce::Button::Listener,
                     public juce::ScrollBar::Listener
{
public:
    HistoryPanel (RiffEditController& edits, std::function<void()> onHistoryChanged);
    ~HistoryPanel() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void buttonClicked (juce::Button*) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    UndoRedoEditor& getList() noexcept { return list; }
    RightPanelScrollBar& getScrollBar() noexcept { return scrollBar; }
    FXClickButton& getUndoButton() noexcept { return undoButton; }
    FXClickButton& getRedoButton() noexcept { return redoButton; }

private:
    RiffEditController& edits;
    std::function<void()> onHistoryChanged;
    RightPanelScrollBar scrollBar;
    UndoRedoEditor list;
    KQViewport viewport;
    FXClickButton undoButton, redoButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryPanel)
};
