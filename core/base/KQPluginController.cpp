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
    startTimer (kTimerPeriodMs);
}

KQPluginController::~KQPluginController()
{
    stopTimer();
    cancelPendingUpdate();
    activeNotes.clear();
    displayEvents.clear();
    uiMidiMessages.clear();
    controlEvents.clear();
    updateCodes.clear();
}

void KQPluginController::postUpdate (int code)
{
    if (! hasEditor())
        return;
    if (post (updateCodes, code, ! isRealtimeThread(), droppedUpdateCodes))
        triggerAsyncUpdate();
}

void KQPluginController::postControlMessage (const KQInstrumentEvent& event)
{
    post (controlEvents, event, ! isRealtimeThread(), droppedControlEvents);
}

void KQPluginController::postUiMidiMessage (const UiMidiMessage& message)
{
    post (uiMidiMessages, message, ! isRealtimeThread(), droppedUiMidi);
}

void KQPluginController::postNoteDisplayEvent (const KQInstrumentEvent& event)
{
    post (displayEvents, event, false, droppedDisplayEvents);
    triggerAsyncUpdate();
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
