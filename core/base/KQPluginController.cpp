/*
 * Sorts posts into queues according to the calling thread. A per-thread depth, raised and lowered
 * by RealtimeScope, tells whether the poster may grow a queue and wake the message thread.
 * Realtime posts only try the ring, and the timer later delivers the display events and update
 * codes among them.
 */
#include "core/base/KQPluginController.h"

namespace
{
thread_local int realtimeDepth = 0;
}

KQPluginController::RealtimeScope::RealtimeScope() noexcept { ++realtimeDepth; }
KQPluginController::RealtimeScope::~RealtimeScope() { --realtimeDepth; }

bool KQPluginController::isRealtimeThread() noexcept { return realtimeDepth > 0; }

KQPluginController::KQPluginController (juce::AudioProcessor* processorToUse) : processor (processorToUse)
{
    activeNotes.reserve (64);
}

KQPluginController::~KQPluginController()
{
    // The timer and any pending update are stopped first, so that no callback starts while the
    // queues are emptied.
    stopTimer();
    cancelPendingUpdate();
    activeNotes.clear();
    displayEvents.clear();
    uiMidiMessages.clear();
    controlEvents.clear();
    updateCodes.clear();
}

void KQPluginController::postUpdate (EditorUpdateCode code)
{
    if (! hasEditor())
        return;
    const bool realtime = isRealtimeThread();
    if (post (updateCodes, updateCodeNumber (code), ! realtime, droppedUpdateCodes) && ! realtime)
        triggerAsyncUpdate();
}

void KQPluginController::postControlMessage (const KQInstrumentEvent& event)
{
    // No update is triggered, because this queue is drained by the audio thread and not by the
    // message thread.
    post (controlEvents, event, ! isRealtimeThread(), droppedControlEvents);
}

void KQPluginController::postUiMidiMessage (const UiMidiMessage& message)
{
    post (uiMidiMessages, message, ! isRealtimeThread(), droppedUiMidi);
}

void KQPluginController::postNoteDisplayEvent (const KQInstrumentEvent& event)
{
    // Growth is refused even off realtime threads, so a full ring drops the event for any poster.
    if (post (displayEvents, event, false, droppedDisplayEvents) && ! isRealtimeThread())
        triggerAsyncUpdate();
}

void KQPluginController::timerCallback()
{
    timerWork();
    if (displayEvents.size() > 0 || updateCodes.size() > 0)
        handleAsyncUpdate();
}

KQPluginController::DropCounts KQPluginController::getDropCounts() const noexcept
{
    DropCounts d;
    d.updateCodes = droppedUpdateCodes.load (std::memory_order_relaxed);
    d.controlEvents = droppedControlEvents.load (std::memory_order_relaxed);
    d.uiMidiMessages = droppedUiMidi.load (std::memory_order_relaxed);
    d.displayEvents = droppedDisplayEvents.load (std::memory_order_relaxed);
    return d;
}
