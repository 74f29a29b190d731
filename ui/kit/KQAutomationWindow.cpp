#include "ui/kit/KQAutomationWindow.h"

#include "core/base/KQAutomationControl.h"
#include "core/base/KQParameterList.h"
#include "tables/EditorTables.h"
#include "ui/kit/KQBoundWidget.h"

namespace
{
constexpr juce::uint32 kTitleColour = 0xFF3C3C3C;
constexpr juce::uint32 kSelectedRowColour = 0xFFD6E6F5;
} // namespace

KQAutomationContentV1::KQAutomationContentV1 (KQAutomationControl& boundControl, KQAutomationWindowV1* owningWindow)
    : control (boundControl), window (owningWindow), table ("CPC list", this)
{
    addAndMakeVisible (table);
    const int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    table.getHeader().addColumn ("MIDI CC", kSourceColumn, 219, 40, -1, columnFlags);
    table.getHeader().addColumn ("Controller", kControllerColumn, 219, 40, -1, columnFlags);

    for (auto* b : { &assignButton, &learnButton, &clearButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    assignButton.setButtonText ("OK");
    learnButton.setButtonText ("L");
    clearButton.setButtonText ("X");
    assignButton.setTooltip (TRANS ("__cpcAssign"));
    learnButton.setTooltip (TRANS ("__cpcMidiLearn"));
    clearButton.setTooltip (TRANS ("__cpcClearCC"));

    setSize (460, 600);

    if (auto* list = control.getParameterList())
    {
        const int p = control.getParameterIndex();
        for (int row = 0; row < kNumRows && p >= 0; ++row)
        {
            if (list->ccMap[(size_t) row].load() == p)
            {
                table.selectRow (row);
                table.scrollToEnsureRowIsOnscreen (juce::jmax (0, row - 1));
            }
        }
    }
}

KQAutomationContentV1::~KQAutomationContentV1()
{
    for (auto* b : { &assignButton, &learnButton, &clearButton })
        b->removeListener (this);
    table.setModel (nullptr);
}

juce::String KQAutomationContentV1::automationRowName (int row)
{
    return row >= 0 && row < kNumRows ? automationSourceName (row) : juce::String();
}

juce::String KQAutomationContentV1::getParameterName (int parameterIndex) const
{
    if (parameterIndex < 0 || control.getParameterList() == nullptr)
        return {};
    if (auto* p = control.getParameterList()->getParameter (parameterIndex))
        return p->id;
    return {};
}

juce::String KQAutomationContentV1::getControllerText (int row) const
{
    if (row == kCycleResetRow)
        return kAutomationExtraTargets[0];
    if (row == kRifferStrumRow)
        return kAutomationExtraTargets[1];
    if (row < 0 || row >= kNumRows || control.getParameterList() == nullptr)
        return {};
    return getParameterName (control.getParameterList()->ccMap[(size_t) row].load());
}

juce::String KQAutomationContentV1::getTooltipForRow (int row) const
{
    if (row < 0 || row >= kNumRows)
        return {};
    const auto name = getParameterName (control.getParameterList() != nullptr
                                            ? control.getParameterList()->ccMap[(size_t) row].load()
                                            : -1);
    return "CC Name:" + automationRowName (row)
           + (name.isNotEmpty() ? " is attached to parameter " + name : juce::String (" is not attached to any parameter"));
}

int KQAutomationContentV1::getNumRows() { return kNumRows; }

void KQAutomationContentV1::paintRowBackground (juce::Graphics& g, int, int, int, bool isSelected)
{
    if (isSelected)
        g.fillAll (juce::Colour (kSelectedRowColour));
}

void KQAutomationContentV1::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto text = columnId == kSourceColumn ? automationRowName (row) : getControllerText (row);
    if (text.isEmpty())
        return;
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (14.0f));
    g.drawText (text, 20, 0, width, height, juce::Justification::centredLeft, false);
}

juce::String KQAutomationContentV1::getCellTooltip (int row, int) { return getTooltipForRow (row); }

void KQAutomationContentV1::buttonClicked (juce::Button* button)
{
    auto* documentWindow = findParentComponentOfClass<juce::DocumentWindow>();
    auto* list = control.getParameterList();
    const int p = control.getParameterIndex();
    if (documentWindow == nullptr || list == nullptr || p < 0)
        return;

    const int row = table.getLastRowSelected();
    if (row == kRifferStrumRow || row == kCycleResetRow)
        return;

    reassignAutomation (*list, p, button == &assignButton ? row : -1, button == &learnButton);

    if (documentWindow->isCurrentlyModal())
        documentWindow->exitModalState (0);

    table.updateContent();
    table.repaint();
}

void KQAutomationContentV1::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colour (kTitleColour));
    g.setFont (juce::Font (12.0f));
    g.drawText (TRANS ("CPC"), 55, 27, 200, 12, juce::Justification::topLeft, true);
}

void KQAutomationContentV1::resized()
{
    const int w = getWidth(), h = getHeight();
    table.setBounds (11, 60, w - 22, h - 120);
    assignButton.setBounds (w - 121, h - 48, 26, 26);
    learnButton.setBounds (w - 89, h - 48, 26, 26);
    clearButton.setBounds (w - 57, h - 48, 26, 26);
    auto& header = table.getHeader();
    header.setColumnWidth (kSourceColumn, (w - 21) / 2);
    header.setColumnWidth (kControllerColumn, (w - 21) / 2);
}

//==============================================================================
void reassignAutomation (KQParameterList& list, int parameter, int row, bool learn)
{
    for (auto& entry : list.ccMap)
    {
        int expected = parameter;
        if (entry.compare_exchange_strong (expected, -1))
            break;
    }

    if (row >= 0 && row < KQAutomationContentV1::kNumRows)
        list.ccMap[(size_t) row].store (parameter);
    else if (learn)
        list.learnTarget.store (parameter);

    list.updateCcMapModified();
}

//==============================================================================
KQAutomationWindowV1::KQAutomationWindowV1 (KQAutomationControl& control)
    : juce::DocumentWindow ("CPC", juce::Colours::white, juce::DocumentWindow::closeButton, false),
      content (control, this)
{
    setUsingNativeTitleBar (false);
    setContentNonOwned (&content, true);
    setResizable (true, false);
    setResizeLimits (380, 400, 8192, 8192);
}

KQAutomationWindowV1::~KQAutomationWindowV1()
{
    tooltipWindow.reset();
    clearContentComponent();
}

void KQAutomationWindowV1::setTooltipsEnabled (bool enabled)
{
    if (! enabled)
    {
        tooltipWindow.reset();
        return;
    }
    if (tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
        tooltipWindow->setOpaque (false);
    }
}

void KQAutomationWindowV1::closeButtonPressed() { setVisible (false); }

//==============================================================================
std::unique_ptr<juce::Component> openAutomationWindow (KQBoundWidget& control)
{
    auto window = std::make_unique<KQAutomationWindowV1> (control);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display != nullptr)
        window->setResizeLimits (380, 400, display->totalArea.getWidth(), display->totalArea.getHeight());

    auto& w = *window;

    auto* list = control.getParameterList();
    w.setTooltipsEnabled (list == nullptr || list->showsTooltips());

    if (display == nullptr)
        return window;

    const auto area = display->userArea;
    w.setCentrePosition (area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2);
    w.setAlwaysOnTop (true);
    w.addToDesktop();
    w.setVisible (true);
    w.toFront (true);
    return window;
}
