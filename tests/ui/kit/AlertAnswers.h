#pragma once

// Answering the kit's message boxes as a user does, for tests that run real windows: wait for the box,
// press one of its buttons, wait until it has gone.

#include "tests/ui/kit/KitFixtures.h"
#include "ui/kit/KQAlertWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zev::test
{
/** The kit's message box that is modal now, or null. */
inline KQAlertWindow* openBox()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* box = dynamic_cast<KQAlertWindow*> (modal->getModalComponent (i)))
            return box;
    return nullptr;
}

/** Waits for a box, presses its first (1) or second (2) button, waits until it is gone, then lets what the
    answer started run (`afterwards`). Gives the box's message, or "(no box)". */
template <class Afterwards>
juce::String answerBox (int button, Afterwards&& afterwards)
{
    if (! pumpUntil ([] { return openBox() != nullptr; }))
        return "(no box)";
    auto* box = openBox();
    const auto text = box->getMessageText();
    juce::Component::SafePointer<KQAlertWindow> answered (box);
    (button == 1 ? box->getButton1() : box->getButton2())->triggerClick();
    // The next box may open at once: wait for this one to go.
    pumpUntil ([&answered] { return answered == nullptr; });
    afterwards();
    return text;
}

inline juce::String answerBox (int button)
{
    return answerBox (button, [] { pumpMessages (30); });
}
} // namespace zev::test
