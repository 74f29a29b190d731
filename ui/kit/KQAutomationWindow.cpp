/*
 * Shows which parameter each automation source drives and lets the user assign, learn or clear the
 * source of one bound control. The content component is the table's model and the buttons'
 * listener: it reads the parameter list's ccMap, where -1 means unmapped, to fill rows, cells and
 * tooltips. A button press goes through reassignAutomation, which edits ccMap or sets the learn
 * target, and the table is then refreshed. openAutomationWindow wraps the content in a window and
 * puts it on the primary display.
 */
#include "ui/kit/KQAutomationWindow.h"

#include "core/base/KQAutomationControl.h"
#include "core/base/KQParameterList.h"
#include "tables/EditorTables.h"
#include "ui/kit/KQBoundWidget.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"

#include <ZevPictures.h>

namespace
{
constexpr juce::uint32 kTitleColour = 0xFF3C3C3C;
} // namespace

KQAutomationContentV1::CustomTableListBox::CustomTableListBox (const juce::String& name, KQAutomationContentV1* o)
    : KQTableListBoxV1 (name, o), owner (o)
{
}

juce::Component* KQAutomationContentV1::CustomTableListBox::refreshComponentForRow (int row, bool isSelected,
                                                                                  juce::Component* existing)
{
    // JUCE hands over ownership of the existing row component: it must be returned for reuse or
    // deleted here. A null one fails the cast too, and deleting null does nothing.
    auto* rowComponent = dynamic_cast<TableRowCompAccessible*> (existing);
    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new TableRowCompAccessible (*this);
    }
    // JUCE can ask for rows past the end to fill the visible area; those get empty texts and do
    // not index ccMap.
    if (row >= 0 && row < kNumRows)
    {
        auto* list = owner->control.getParameterList();
        rowComponent->setTexts (automationRowName (row),
                                owner->getParameterName (list != nullptr ? list->ccMap[(size_t) row].load() : -1));
    }
    else
    {
        rowComponent->setTexts ({}, {});
    }
    rowComponent->update (row, isSelected);
    return rowComponent;
}

KQAutomationContentV1::KQAutomationContentV1 (KQAutomationControl& boundControl, KQAutomationWindowV1* owningWindow)
    : WhiteComponent (owningWindow, true), control (boundControl), window (owningWindow)
{
    titleImage = loadCachedImage (ZevPictures::WhiteTitleCPC_png, ZevPictures::WhiteTitleCPC_pngSize);

    auto& t = *table.emplace ("CPC list", this);
    addAndMakeVisible (t);
    const int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    t.getHeader().addColumn ("MIDI CC", kSourceColumn, 219, 40, -1, columnFlags);
    t.getHeader().addColumn ("Controller", kControllerColumn, 219, 40, -1, columnFlags);

    assignButton.emplace (this, ZevPictures::WhiteIconOK_png, ZevPictures::WhiteIconOK_pngSize);
    learnButton.emplace (this, ZevPictures::WhiteIconLearn_png, ZevPictures::WhiteIconLearn_pngSize);
    clearButton.emplace (this, ZevPictures::WhiteIconDelete_png, ZevPictures::WhiteIconDelete_pngSize);
    // The order must match the button list in the loop below. The index moves on in the setTitle()
    // call, after both uses of the same text.
    const char* tips[3] = { "__cpcAssign", "__cpcMidiLearn", "__cpcClearCC" };
    int i = 0;
    for (auto* b : { assignButton.get(), learnButton.get(), clearButton.get() })
    {
        b->setTooltip (TRANS (tips[i]));
        b->setTitle (TRANS (tips[i++]));
        addAndMakeVisible (b);
    }

    // Runs resized(), which uses the table and the buttons unchecked, so they must all exist by
    // now.
    setSize (460, 600);

    if (auto* list = control.getParameterList())
    {
        const int p = control.getParameterIndex();
        // Preselects the row mapped to this control's parameter and keeps the row above it in
        // view: for row 5, row 4 is scrolled in as well. There is no break, so with several mapped
        // rows the last one ends up selected. A negative index skips the search.
        for (int row = 0; row < kNumRows && p >= 0; ++row)
        {
            if (list->ccMap[(size_t) row].load() == p)
            {
                t.selectRow (row);
                t.scrollToEnsureRowIsOnscreen (juce::jmax (0, row - 1));
            }
        }
    }
}

KQAutomationContentV1::~KQAutomationContentV1()
{
    // The content is the table's model, so it is detached first; otherwise the table could call
    // back into an object being torn down.
    if (auto* t = table.get())
    {
        t->setAccessible (false);
        t->setModel (nullptr);
    }
    clearButton.reset();
    learnButton.reset();
    assignButton.reset();
    table.reset();
    titleImage = {};
}

juce::String KQAutomationContentV1::automationRowName (int row)
{
    return row >= 0 && row < kNumRows ? automationSourceName (row) : juce::String();
}

juce::String KQAutomationContentV1::getParameterName (int parameterIndex) const
{
    if (parameterIndex < 0 || control.getParameterList() == nullptr)
        return {};
    // The text shown is the parameter's id. An index the list does not know gives an empty string.
    if (auto* p = control.getParameterList()->getParameter (parameterIndex))
        return p->id;
    return {};
}

juce::String KQAutomationContentV1::getControllerText (int row) const
{
    // These two rows have fixed targets, so they are answered before the range and list checks and
    // show their text even without a parameter list.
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

void KQAutomationContentV1::paintRowBackground (juce::Graphics&, int, int, int, bool) {}

void KQAutomationContentV1::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto text = columnId == kSourceColumn ? automationRowName (row) : getControllerText (row);
    if (text.isEmpty())
        return;
    g.setColour (juce::Colours::black);
    g.setFont (getFont (kFontHelveticaRegular14));
    // The text box keeps the full cell width after the 20 pixel indent and ellipses are off, so a
    // long name is cut at the cell's edge.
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

    // This is -1 when nothing is selected. While one of the two fixed rows is selected, all three
    // buttons do nothing.
    const int row = table->getLastRowSelected();
    if (row == kRifferStrumRow || row == kCycleResetRow)
        return;

    // Learn and Clear pass -1 as the row. Assign without a selection does too, and then just
    // removes the present mapping.
    reassignAutomation (*list, p, button == assignButton.get() ? row : -1, button == learnButton.get());

    // JUCE finishes the modal state asynchronously, so the table is still there for the refresh
    // below.
    if (documentWindow->isCurrentlyModal())
        documentWindow->exitModalState (0);

    table->updateContent();
    table->repaint();
}

void KQAutomationContentV1::paint (juce::Graphics& g)
{
    WhiteComponent::paint (g);
    if (titleImage.isValid())
        g.drawImage (titleImage, 18, 22, 27, 27, 0, 0, titleImage.getWidth(), titleImage.getHeight());
    g.setColour (juce::Colour (kTitleColour));
    g.setFont (getLanguageFont());
    g.drawText (TRANS ("CPC"), 55, 27, 200, 12, juce::Justification::topLeft, true);
}

void KQAutomationContentV1::resized()
{
    WhiteComponent::resized();
    const int w = getWidth(), h = getHeight();
    table->setBounds (11, 60, w - 22, h - 120);
    assignButton->setBounds (w - 121, h - 48, 26, 26);
    learnButton->setBounds (w - 89, h - 48, 26, 26);
    clearButton->setBounds (w - 57, h - 48, 26, 26);
    auto& header = table->getHeader();
    // Both columns return to equal widths on each resize, even after the user dragged them. At a
    // width of 460 each gets 439 / 2 = 219, together the table's 438.
    header.setColumnWidth (kSourceColumn, (w - 21) / 2);
    header.setColumnWidth (kControllerColumn, (w - 21) / 2);
}

//==============================================================================
void reassignAutomation (KQParameterList& list, int parameter, int row, bool learn)
{
    // Needs a parameter of 0 or more, since -1 marks a free entry. Moving parameter 12 from row 3
    // to row 7 sets entry 3 to -1 and then entry 7 to 12, replacing what row 7 held. Only the
    // first matching entry is freed.
    for (auto& entry : list.ccMap)
    {
        // Reset on every turn, because a failed exchange overwrites it with the entry's actual
        // value.
        int expected = parameter;
        if (entry.compare_exchange_strong (expected, -1))
            break;
    }

    // A valid row wins over learn. Learning leaves the parameter unmapped for now and just records
    // it as the target.
    if (row >= 0 && row < KQAutomationContentV1::kNumRows)
        list.ccMap[(size_t) row].store (parameter);
    else if (learn)
        list.learnTarget.store (parameter);

    list.updateCcMapModified();
}

//==============================================================================
KQAutomationWindowV1::KQAutomationWindowV1 (KQAutomationControl& control)
    : KQWindowWhite ("CPC", false), content (control, this)
{
    // The content is a member, so the window must not delete it; true sizes the window to fit the
    // content.
    setContentNonOwned (&content, true);
    setResizeLimits (380, 400, 8192, 8192);
}

KQAutomationWindowV1::~KQAutomationWindowV1()
{
    // The tooltip window is a child of this window and the content is a member, so both are
    // detached before the members and the base class are destroyed.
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

    // Without a display the caller still gets a valid window, but one that is neither on the
    // desktop nor visible.
    if (display == nullptr)
        return window;

    const auto area = display->userArea;
    // Centres in the user area, which leaves out task bars and docks: an area at (0, 40) of 1920
    // by 1040 gives (960, 560).
    w.setCentrePosition (area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2);
    w.setAlwaysOnTop (true);
    w.addToDesktop();
    w.setVisible (true);
    w.toFront (true);
    return window;
}
