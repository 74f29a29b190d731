#pragma once

// The kit's tooltip window. JUCE's tooltip window is opaque, so the parts of a balloon tooltip outside the
// balloon (its rounded corners, beside its notch) would show as a black box; this one is transparent there.

#include "ui/kit/KQLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KQTooltipWindow : public juce::TooltipWindow
{
public:
    /** Polls every `delayMs` like JUCE's tooltip window; drawn by the default kit look. Message thread. */
    explicit KQTooltipWindow (juce::Component* parent = nullptr, int delayMs = 123) : juce::TooltipWindow (parent, delayMs)
    {
        setOpaque (false);
        setLookAndFeel (getLookAndFeelV1());
    }

    ~KQTooltipWindow() override { setLookAndFeel (nullptr); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTooltipWindow)
};
