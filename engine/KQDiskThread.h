#pragma once

// The process-wide disk-streaming thread. Streaming voices never read files on the audio thread: they grant
// the thread their next blocks and wake it through a counting semaphore (initial count 0, maximum 10); each
// wake-up runs one refill pass over every registered instrument, which fills the granted blocks and closes
// the sample files that voices have finished with.
//
// Pausing is counted and handshaken: pause() returns only after a pass already under way has ended, no pass
// refills anything while any pause is held, and one caller's resume never ends another's pause. Loaders
// pause for a database load; the instrument pauses around rebuilding its voices, so no voice is destroyed
// while a pass walks them.
//
// A second, sleeping thread writes the log line when the disk stops delivering in an off-line render: the
// audio thread only counts the starved wait and releases that thread's semaphore.

#include "engine/SampleDatabase.h"
#include "platform/Semaphore.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class KQDiskThread final : public KQDiskStreamControl
{
public:
    /** What the thread walks: one per instrument; its refill pass is KQAudioModule::refillStreamingVoices
        (refillVoices over its voices). Disk thread, under the thread's pass lock. */
    class Client
    {
    public:
        virtual ~Client() = default;
        virtual void refillStreamingVoices() = 0;
    };

    /** A thread record that is not running yet. */
    KQDiskThread();
    /** Stops and joins the thread. */
    ~KQDiskThread() override;

    /** Creates the semaphore's thread and asks for a high priority (refused quietly where the system does
        not allow it), and the watch thread. Once; later calls do nothing. Message or loader thread. */
    void start();

    /** Ends both threads and joins them, so the record outlives every pass. Safe to call twice; the threads
        waiting on their semaphores end at once. Any thread but the disk thread. */
    void stop() noexcept override;

    /** One refill pass; a release beyond the maximum of 10 is dropped (voices repeat their wake-ups).
        Any thread, audio included: lock-free, never blocks. */
    void wake() noexcept override;
    /** Wakes the thread and waits until a pass has ended (or the time-out, or a pause holding the passes
        off), without the blind sleep of the default. The audio thread in wait-for-disk mode only. */
    void wakeAndWait (int timeoutMs) noexcept override;
    /** Counts a starved wait and wakes the watch thread, which writes one log line for the reports it finds
        (at most one line per kStarvedLogIntervalMs): what the thread was doing, and what to do. Any thread,
        audio included: lock-free, never blocks. */
    void reportStarvedStream() noexcept override;
    static constexpr int kStarvedLogIntervalMs = 10000;
    /** Starved waits reported, and log lines written for them (for tests and diagnostics). */
    std::int64_t getStarvedReportCount() const noexcept { return starvedReports.load(); }
    std::int64_t getStarvedLogCount() const noexcept { return starvedLogs.load(); }
    /** The log line for a starved stream, given what the thread was doing: inside one pass for `passMs`
        milliseconds (0: no pass under way), held paused, or not running. */
    static juce::String starvedStreamMessage (std::int64_t passMs, bool paused, bool running);

    /** Takes one pause and waits until a pass in progress has ended. Any thread but the disk thread. */
    void pause() noexcept;
    /** Gives back one pause (never below none); the last one wakes the thread for what waited. */
    void resume() noexcept;

    /** Non-zero takes a pause, zero gives one back (the loaders' calls). */
    void setPaused (int paused) noexcept override;
    /** 1 while any pause is held. */
    int isPaused() const noexcept override;
    int getPauseCount() const noexcept { return pauses.load(); }

    /** Holds a pause for its lifetime. */
    class ScopedPause
    {
    public:
        explicit ScopedPause (KQDiskThread& t) noexcept : thread (t) { thread.pause(); }
        ~ScopedPause() { thread.resume(); }
        ScopedPause (const ScopedPause&) = delete;
        ScopedPause& operator= (const ScopedPause&) = delete;

    private:
        KQDiskThread& thread;
    };

    /** Keeps the passes away from one instrument only, for rebuilding its voices: waits for a pass in
        progress, and until the matching includeInstrument no pass walks it, while every other instrument
        keeps streaming (a global pause would starve the other plug-in instances for the rebuild's length).
        Counted per instrument. Message or loader thread; allocates. */
    void excludeInstrument (Client* instrument);
    void includeInstrument (Client* instrument);
    bool isExcluded (Client* instrument) const;

    /** Holds an exclusion for its lifetime; does nothing for a null thread. */
    class ScopedExclusion
    {
    public:
        ScopedExclusion (KQDiskThread* t, Client* c) : thread (t), client (c) { if (thread != nullptr) thread->excludeInstrument (client); }
        ~ScopedExclusion() { if (thread != nullptr) thread->includeInstrument (client); }
        ScopedExclusion (const ScopedExclusion&) = delete;
        ScopedExclusion& operator= (const ScopedExclusion&) = delete;

    private:
        KQDiskThread* thread;
        Client* client;
    };

    /** The thread behind a database's stream control, or null while the database has none. Any thread. */
    static KQDiskThread* of (KQDiskStreamControl& control) noexcept { return dynamic_cast<KQDiskThread*> (&control); }

    /** Registers an instrument once; waits for a pass in progress. Message or loader thread; allocates. */
    void addInstrument (Client* instrument);
    /** Removes every entry of it; when this returns no pass uses it any more. Message or loader thread. */
    void removeInstrument (Client* instrument);
    /** Any thread; locks (waits for a pass in progress). */
    int instrumentCount() const;

    /** 0 created, 1 running, 2 ended. */
    int getState() const noexcept { return state.load(); }
    /** Passes that ran refills (for tests and diagnostics). */
    std::int64_t getPassCount() const noexcept { return passes.load(); }

    /** Test hook: every pass starts `microseconds` after its wake-up, as a slow disk would deliver (0, the
        default, none). Process-wide; any thread. */
    static void setPassDelayForTesting (int microseconds) noexcept;

    /** The thread of `database`: attaches and starts one the first time. Message or loader thread. */
    static KQDiskThread& forDatabase (KQSampleDatabase& database);

private:
    KQSemaphore semaphore { 0, 10 };
    KQSemaphore passEnded { 0, 1 };         // released after a pass while someone waits for one
    std::atomic<int> passWaiters { 0 };
    std::thread thread;
    std::atomic<bool> stopFlag { false };
    std::atomic<int> state { 0 };
    std::atomic<int> pauses { 0 };
    std::atomic<std::int64_t> passes { 0 };
    mutable std::mutex passLock;            // guards the list and every pass
    std::vector<Client*> instruments;
    std::vector<std::pair<Client*, int>> exclusions;   // under passLock
    std::mutex startLock;
    static std::atomic<int> passDelayMicroseconds;

    // The watch.
    KQSemaphore starved { 0, 1 };
    std::thread watcher;
    std::atomic<std::int64_t> starvedReports { 0 };
    std::atomic<std::int64_t> starvedLogs { 0 };
    std::atomic<std::int64_t> passStartedMs { 0 };   // steady clock, 0 between passes

    void run();
    void watch();
};
