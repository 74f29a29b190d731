#include "engine/ControlTasks.h"

#include "engine/KQControlModule.h"
#include "engine/KQInstrument.h"

#include <algorithm>

namespace
{
/** A task counts one unit per tick. */
constexpr double kOneSample = 1.0;
} // namespace

bool KQCtrlMsgDelay::process()
{
    if (owner != nullptr)
    {
        auto e = event;
        owner->deliver (e);
    }
    return true;
}

bool KQStateToggle::process()
{
    if (target != nullptr)
        *target = ! *target;
    return true;
}

namespace KQControlTasks
{
bool scheduleAfterSamples (KQInstrument& instrument, KQClock& task, int delaySamples) noexcept
{
    instrument.removeTask (&task);

    // The instrument ticks a task for the first time in the sample that schedules it, so a task that must
    // fire d samples later fires on its (d + 1)th tick.
    const double ticks = (double) std::max (0, delaySamples) + 1.0;
    return instrument.addTask (&task, ticks, 1.0, &kOneSample, 0.0, false, false);
}

void cancel (KQInstrument& instrument, KQClock& task) noexcept
{
    instrument.removeTask (&task);
}
} // namespace KQControlTasks
