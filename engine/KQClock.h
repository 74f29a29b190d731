#pragma once

// The base of every clocked task of the engine: the control module's timed messages and ramps, the riff
// player's transport clock, the tab player and its note modules. The instrument ticks every running task
// once per rendered sample (see KQInstrument::addTask). A task's time runs in beats: each tick adds the
// host's beats per sample, read through a pointer so that a tempo change reaches running tasks at once.
//
// Tasks live on the audio thread; they have no locks of their own.

#include <juce_core/juce_core.h>

#include <atomic>

class KQClock
{
public:
    /** position 0, periodMs and beatsPerMs -1, everything else 0. Any thread. */
    KQClock() noexcept = default;
    virtual ~KQClock() = default;

    /** Adds the host increment to the position and, once the position has reached the firing time
        (startTime + (phase + extraPeriods) x periodMs x beatsPerMs), calls process and returns its result.
        False while not running or before the firing time. Audio thread; no allocation. */
    virtual bool tick();

    /** How many of the next `limit` ticks would only move the position: the clock fires at none of them.
        A subclass that does more in tick than the base says so here. Audio thread. */
    virtual int countQuietTicks (int limit) const noexcept;

    /** Moves the position as `count` ticks that do not fire would, addition by addition, so that the clock
        fires at the same tick as when ticked one by one. Audio thread. */
    virtual void skipQuietTicks (int count) noexcept;

    /** Starts the clock at `startPosition`: phase 0 with `immediate` (fires at the first tick when the period
        is 0), else 1 (one period later). `increment` must outlive the running clock. Audio thread, or any
        thread while the clock is not in a task list. */
    virtual void start (double periodMilliseconds, double beatsPerMillisecond, const double* increment,
                        double startPosition, bool immediate, bool ownedByList);

    /** Marks the clock stopped; a stopped clock never fires. Audio thread. */
    virtual void stop() noexcept { running = false; }

    /** The task's work when it fires. True when the task has finished and leaves the task list.
        A ramp returns false and advances `phase` itself to fire again a period later. Audio thread. */
    virtual bool process() = 0;

    bool isRunning() const noexcept { return running; }
    bool isOwnedByList() const noexcept { return owned; }
    double getPosition() const noexcept { return position; }
    double getStartTime() const noexcept { return startTime; }
    double getPhase() const noexcept { return phase; }

    /** The position in beats at which the clock fires next. */
    double getFiringPosition() const noexcept
    {
        return startTime + (phase + extraPeriods) * (periodMs * beatsPerMs);
    }

protected:
    double position = 0.0;
    double periodMs = -1.0;
    double beatsPerMs = -1.0;
    const double* increment = nullptr;
    double startTime = 0.0;
    double extraPeriods = 0.0;
    double phase = 0.0;
    /** Written on the audio thread; the editor reads it (the tab page locks loading while the tab plays). */
    std::atomic<bool> running { false };
    bool owned = false;

    JUCE_DECLARE_NON_COPYABLE (KQClock)
};

/** A duration in milliseconds kept as a length in samples at the process-wide engine rate. Every live timer
    is registered, so that a change of the engine rate (KQInstrument::setSampleRate) recomputes them all:
    samples = (int) (rate x ms x 0.001). */
class KQMillisecondTimer
{
public:
    /** Registers the timer. Message thread; locks the registry; allocates. */
    explicit KQMillisecondTimer (float milliseconds = 0.0f);
    /** Unregisters it. Message thread; locks. */
    ~KQMillisecondTimer();

    /** Stores the time and recomputes the length from the process rate. Any thread that owns the timer. */
    void setTimeMs (float milliseconds) noexcept;
    /** The length again from the stored rate. */
    void recompute() noexcept;

    float getTimeMs() const noexcept { return timeMs; }
    int getLengthSamples() const noexcept { return lengthSamples.load (std::memory_order_relaxed); }

    /** Stores the engine rate as an integer; when it changed, every registered timer is recomputed.
        Message thread (prepare); locks the registry. */
    static void setProcessEngineRate (int rate);
    static int getProcessEngineRate() noexcept;

private:
    float timeMs = 0.0f;
    std::atomic<int> lengthSamples { 0 };

    JUCE_DECLARE_NON_COPYABLE (KQMillisecondTimer)
};
