#include "engine/KQClock.h"

#include <algorithm>
#include <cmath>

bool KQClock::tick()
{
    if (! running)
        return false;

    if (increment != nullptr)
        position += *increment;

    if (position >= getFiringPosition())
        return process();

    return false;
}

int KQClock::countQuietTicks (int limit) const noexcept
{
    if (! running)
        return limit;

    const double firing = getFiringPosition();
    if (increment == nullptr)
        return position >= firing ? 0 : limit;

    const double step = *increment;
    double p = position;
    // Far from the firing time the additions cannot reach it: each one rounds by at most half an ulp of
    // values no larger than m, so `limit` of them stay within limit x m x 2^-53 of the exact sum, and the
    // margin below is several times that. The renders call this at every sample they cannot run ahead, so
    // the loop would make a slice quadratic.
    if (limit > 0 && step >= 0.0 && std::isfinite (step) && std::isfinite (p) && std::isfinite (firing))
    {
        const double span = (double) limit * step;
        const double m = std::max (std::abs (p), std::abs (firing)) + span;
        if (p + span + ((double) limit + 4.0) * m * 0x1p-50 < firing)
            return limit;
    }
    for (int i = 0; i < limit; ++i)
    {
        p += step;
        if (p >= firing)
            return i;
    }
    return limit;
}

void KQClock::skipQuietTicks (int count) noexcept
{
    if (! running || increment == nullptr)
        return;

    const double step = *increment;
    for (int i = 0; i < count; ++i)
        position += step;
}

void KQClock::start (double periodMilliseconds, double beatsPerMillisecond, const double* incrementSource,
                     double startPosition, bool immediate, bool ownedByList)
{
    periodMs = periodMilliseconds;
    beatsPerMs = beatsPerMillisecond;
    increment = incrementSource;
    position = startPosition;
    startTime = startPosition;
    extraPeriods = 0.0;
    phase = immediate ? 0.0 : 1.0;
    owned = ownedByList;
    running = true;
}

//==============================================================================
namespace
{
std::atomic<int> engineRate { 44100 };

struct TimerRegistry
{
    juce::CriticalSection lock;
    juce::Array<KQMillisecondTimer*> timers;
};

TimerRegistry& registry()
{
    static TimerRegistry r;
    return r;
}
} // namespace

KQMillisecondTimer::KQMillisecondTimer (float milliseconds)
{
    setTimeMs (milliseconds);
    auto& r = registry();
    const juce::ScopedLock sl (r.lock);
    r.timers.add (this);
}

KQMillisecondTimer::~KQMillisecondTimer()
{
    auto& r = registry();
    const juce::ScopedLock sl (r.lock);
    r.timers.removeAllInstancesOf (this);
}

void KQMillisecondTimer::setTimeMs (float milliseconds) noexcept
{
    timeMs = milliseconds;
    recompute();
}

void KQMillisecondTimer::recompute() noexcept
{
    lengthSamples.store ((int) ((float) engineRate.load (std::memory_order_relaxed) * timeMs * 0.001f),
                         std::memory_order_relaxed);
}

void KQMillisecondTimer::setProcessEngineRate (int rate)
{
    if (engineRate.exchange (rate) == rate)
        return;

    auto& r = registry();
    const juce::ScopedLock sl (r.lock);
    for (auto* t : r.timers)
        t->recompute();
}

int KQMillisecondTimer::getProcessEngineRate() noexcept
{
    return engineRate.load (std::memory_order_relaxed);
}
