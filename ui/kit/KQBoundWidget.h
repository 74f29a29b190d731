#pragma once

#include "core/base/KQAutomationControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A widget bound to one parameter, with the mouse gestures every bound widget offers: the right button or
    Alt opens the parameter's automation window, Ctrl resets it to its default. The widget keeps the window
    it opened last. Message thread only. */
class KQBoundWidget : public KQAutomationControl
{
public:
    using KQAutomationControl::KQAutomationControl;

    /** Destroys the automation window. */
    ~KQBoundWidget() override;

    enum class MouseAction
    {
        none,
        openAutomationWindow,
        resetToDefault
    };

    /** What a mouse-down with these modifiers asks of the bound parameter: the right button or Alt opens
        the automation window when the parameter is automatable, Ctrl resets when it is resettable; an
        unbound widget offers neither. */
    MouseAction mouseActionFor (const juce::ModifierKeys& mods) const noexcept;

    /** Applies mouseActionFor before the widget's own mouse-down handling; true when it acted. */
    bool handleAutomationMouseDown (const juce::ModifierKeys& mods);

    /** Opens the automation window for this widget, replacing the one it opened before. */
    void showAutomationWindow();

    /** The window last opened for this widget, or null. */
    juce::Component* getAutomationWindow() const noexcept { return automationWindow.get(); }

    /** Builds and shows the automation window of a widget; tests put their own in place. */
    using WindowOpener = std::unique_ptr<juce::Component> (*) (KQBoundWidget&);
    /** Process-wide; null puts the kit's automation window (`openAutomationWindow`) back. */
    static void setWindowOpener (WindowOpener opener) noexcept;

private:
    std::unique_ptr<juce::Component> automationWindow;
};
