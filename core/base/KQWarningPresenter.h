#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class Component;
}

/** How the processor shows the user a warning without knowing any window: the user interface implements it
    (ui/kit's alert window) and the plug-in registers it with the processor. */
class KQWarningPresenter
{
public:
    virtual ~KQWarningPresenter() = default;

    /** Shows `message` under `title` with one button and returns at once; `near` (the open editor, may be
        null) is the window it belongs to. Message thread. */
    virtual void presentWarning (const juce::String& title, const juce::String& message, juce::Component* near) = 0;
};
