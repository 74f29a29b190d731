#pragma once

// The rule every effect page's live display follows: it runs only while the page shows with its effect and
// the rack on; then its timer polls and the effect fills its display feed, else both stop and the displays
// clear, so a hidden or silent page costs nothing on either thread.

#include "core/ZUNParameterList.h"
#include "core/base/ParameterIds.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace zev::fx
{
inline bool displayShouldRun (const juce::Component& page, ZUNParameterList& list, ParamId effectToggle)
{
    return page.isVisible() && list.getParameterValue (effectToggle) > 0.5f
           && list.getParameterValue (ParamId::fxBypassed) > 0.5f;
}

/** Starts or stops the page's timer and the effect's feed (null when the page has no effect) by `run`. */
template <typename ResetDisplays>
void followDisplayRule (bool run, juce::Timer& timer, int periodMs, std::atomic<bool>* feed, ResetDisplays&& resetDisplays)
{
    if (run)
    {
        if (! timer.isTimerRunning())
            timer.startTimer (periodMs);
        if (feed != nullptr)
            feed->store (true);
        return;
    }
    if (feed != nullptr)
        feed->store (false);
    timer.stopTimer();
    resetDisplays();
}
} // namespace zev::fx
