/*
 * Turns mouse-down modifiers into an action on the bound parameter and keeps the automation window
 * that results. The opener is shared by the whole process, while each window belongs to its
 * widget.
 */
#include "ui/kit/KQBoundWidget.h"

#include "core/base/KQParam.h"
#include "ui/kit/KQAutomationWindow.h"

#include <atomic>

namespace
{
std::atomic<KQBoundWidget::WindowOpener> windowOpener { nullptr };
}

// The window's content refers back to this widget, so it goes before the KQAutomationControl base
// does.
KQBoundWidget::~KQBoundWidget() { automationWindow.reset(); }

KQBoundWidget::MouseAction KQBoundWidget::mouseActionFor (const juce::ModifierKeys& mods) const noexcept
{
    auto* p = getParameter();
    if (p == nullptr)
        return MouseAction::none;
    // Tested before Ctrl, so Ctrl with the right button opens the window if the parameter is
    // automatable.
    if ((mods.isRightButtonDown() || mods.isAltDown()) && p->automatable)
        return MouseAction::openAutomationWindow;
    if (mods.isCtrlDown() && p->resettable)
        return MouseAction::resetToDefault;
    return MouseAction::none;
}

bool KQBoundWidget::handleAutomationMouseDown (const juce::ModifierKeys& mods)
{
    switch (mouseActionFor (mods))
    {
        case MouseAction::openAutomationWindow:
            showAutomationWindow();
            return true;
        case MouseAction::resetToDefault:
            moveToValue (getParameter()->defaultValue);
            return true;
        case MouseAction::none:
            break;
    }
    return false;
}

void KQBoundWidget::showAutomationWindow()
{
    auto* open = windowOpener.load();
    // The new window is built before the assignment destroys the old one.
    automationWindow = open != nullptr ? open (*this) : openAutomationWindow (*this);
}

void KQBoundWidget::setWindowOpener (WindowOpener opener) noexcept
{
    windowOpener.store (opener);
}
