#pragma once

// Small clocked tasks of the control module: play an event a few milliseconds later, or flip a flag.
// They run in the instrument's task list on the rendering thread.
//
// Their time is counted in engine samples, not in beats: a delay must last the same at every tempo, and
// whole numbers of samples add up exactly where a sum of beat fractions would drift by a sample.

#include "engine/KQClock.h"
#include "core/base/InstrumentEvent.h"

class KQControlModule;
class KQInstrument;

/** Sends one event when it fires, through its control module (which prepares it unless it is ready). */
class KQCtrlMsgDelay : public KQClock
{
public:
    KQCtrlMsgDelay() noexcept = default;

    /** The module that plays the event. Message thread, before the task is scheduled. */
    void setOwner (KQControlModule* module) noexcept { owner = module; }

    /** Plays the event and ends the task. Rendering thread. */
    bool process() override;

    KQInstrumentEvent event;

private:
    KQControlModule* owner = nullptr;

    JUCE_DECLARE_NON_COPYABLE (KQCtrlMsgDelay)
};

/** Flips a flag when it fires and ends. */
class KQStateToggle : public KQClock
{
public:
    KQStateToggle() noexcept = default;

    void setTarget (bool* flag) noexcept { target = flag; }
    bool process() override;

private:
    bool* target = nullptr;

    JUCE_DECLARE_NON_COPYABLE (KQStateToggle)
};

namespace KQControlTasks
{
/** Schedules `task` (not owned by the list) to fire `delaySamples` samples after the current sample of the
    rendering thread; a task already in the list is taken out and scheduled afresh. False when the
    instrument's task list is full. Rendering thread; no allocation. */
bool scheduleAfterSamples (KQInstrument& instrument, KQClock& task, int delaySamples) noexcept;

/** Takes the task out of the list when it is there. Rendering thread. */
void cancel (KQInstrument& instrument, KQClock& task) noexcept;
} // namespace KQControlTasks
