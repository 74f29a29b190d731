#pragma once

#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQTableListBox.h"
#include "ui/kit/KQWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KQAutomationControl;
class KQAutomationWindowV1;
class KQBoundWidget;
class KQParameterList;

/** The automation window's content: the 132 controller sources with the parameter each one drives, and
    three buttons that act for the widget's parameter: assign it to the selected source, arm MIDI learn,
    or clear its assignment. Rows 122 and 123 (controllers 118 and 119) carry fixed functions and cannot be
    changed. Message thread only. */
class KQAutomationContentV1 : public WhiteComponent,
                              public KQTableListBoxModel,
                              public juce::Button::Listener
{
public:
    /** The table of sources: its rows tell screen readers the source and the parameter it drives. */
    class CustomTableListBox : public KQTableListBoxV1
    {
    public:
        CustomTableListBox (const juce::String& name, KQAutomationContentV1* owner);
        juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;

        KQAutomationContentV1* const owner;
    };

    static constexpr int kNumRows = 132;
    static constexpr int kRifferStrumRow = 122;
    static constexpr int kCycleResetRow = 123;
    static constexpr int kSourceColumn = 1;
    static constexpr int kControllerColumn = 2;

    /** Selects the last row assigned to the widget's parameter, showing the row above it. */
    KQAutomationContentV1 (KQAutomationControl& control, KQAutomationWindowV1* window);
    ~KQAutomationContentV1() override;

    /** The source name of a row; empty outside 0 to 131. */
    static juce::String automationRowName (int row);

    /** The id of a parameter of the widget's list; empty for a negative index or no parameter. */
    juce::String getParameterName (int parameterIndex) const;

    /** The text of a row's Controller column: the fixed function of rows 122 and 123, else the id of the
        parameter assigned to the row (empty when none). */
    juce::String getControllerText (int row) const;

    juce::String getTooltipForRow (int row) const;

    juce::TableListBox& getTable() noexcept { return *table.get(); }
    juce::Button& getAssignButton() noexcept { return *assignButton.get(); }
    juce::Button& getLearnButton() noexcept { return *learnButton.get(); }
    juce::Button& getClearButton() noexcept { return *clearButton.get(); }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool isSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool isSelected) override;
    juce::String getCellTooltip (int row, int columnId) override;

    /** The three actions; ignored outside a document window and while row 122 or 123 is selected. */
    void buttonClicked (juce::Button*) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    KQAutomationControl& control;
    KQAutomationWindowV1* window;
    juce::Image titleImage;
    ComponentSlot<CustomTableListBox> table;
    ComponentSlot<FXClickButton> assignButton, learnButton, clearButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQAutomationContentV1)
};

/** The white window titled "CPC" that holds the content for one widget. Closing it hides it; the widget
    keeps it until it opens another one or is destroyed. Message thread only. */
class KQAutomationWindowV1 : public KQWindowWhite
{
public:
    /** Builds the window and its content; does not show it. */
    explicit KQAutomationWindowV1 (KQAutomationControl& control);
    ~KQAutomationWindowV1() override;

    KQAutomationContentV1& getContent() noexcept { return content; }

    /** Shows tooltips (a tooltip window checking every 123 ms) or none. */
    void setTooltipsEnabled (bool enabled);
    bool areTooltipsEnabled() const noexcept { return tooltipWindow != nullptr; }

private:
    KQAutomationContentV1 content;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQAutomationWindowV1)
};

/** Builds a new automation window for the widget, centres it on the primary display and shows it always on
    top; the widget keeps it, replacing the one it opened before. Without a display the window is built but
    not shown. Tooltips follow the parameter list's setting. Message thread; allocates. */
std::unique_ptr<juce::Component> openAutomationWindow (KQBoundWidget& control);

/** Takes `parameter` off the first controller source it is assigned to, then assigns it to `row` (0 to 131)
    or, with `learn` and no row, arms MIDI learn for it (the next controller moved takes it); the map's
    modified flag follows. Message thread. */
void reassignAutomation (KQParameterList& list, int parameter, int row, bool learn);
