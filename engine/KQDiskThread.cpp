/*
 * Runs two threads for one sample database: one refills the registered clients, the other logs
 * starved waits. A caller releases a semaphore; run() takes it, drains surplus wake-ups and walks
 * the clients under passLock. The client and exclusion lists and the handshake in pause() use that
 * same lock, so a change to them returns only once a pass in progress has ended. start() and
 * stop() are serialised by startLock, and forDatabase() creates, starts and hands over the thread.
 */
#include "engine/KQDiskThread.h"

#include "platform/System.h"

#include <algorithm>
#include <chrono>

std::atomic<int> KQDiskThread::passDelayMicroseconds { 0 };

KQDiskThread::KQDiskThread() = default;

void KQDiskThread::setPassDelayForTesting (int microseconds) noexcept
{
    // A negative delay becomes 0, which run() takes as none; 2000000 becomes 1000000, one second.
    passDelayMicroseconds.store (std::clamp (microseconds, 0, 1000000));
}

KQDiskThread::~KQDiskThread()
{
    stop();
}

void KQDiskThread::start()
{
    const std::lock_guard<std::mutex> sl (startLock);
    // A joinable thread has been started already; state 2 means run() has ended, and such a record
    // does not start again.
    if (thread.joinable() || state.load() == 2)
        return;
    stopFlag.store (false);
    thread = std::thread ([this] { run(); });
    watcher = std::thread ([this] { watch(); });
}

void KQDiskThread::stop() noexcept
{
    const std::lock_guard<std::mutex> sl (startLock);
    // The flag must be set before the releases: a loop woken first could miss it, wait again and
    // leave join() hanging.
    stopFlag.store (true);
    semaphore.release (1);
    starved.release (1);
    // Joining itself would make a thread throw, which ends the program in a noexcept function.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    if (watcher.joinable() && watcher.get_id() != std::this_thread::get_id())
        watcher.join();
}

void KQDiskThread::wake() noexcept
{
    semaphore.release (1);
}

void KQDiskThread::wakeAndWait (int timeoutMs) noexcept
{
    // Counted before the wake, so the pass it starts finds a waiter and releases passEnded.
    passWaiters.fetch_add (1);
    wake();
    passEnded.wait (std::max (0, timeoutMs));
    passWaiters.fetch_sub (1);
}

namespace
{
std::int64_t steadyMs() noexcept
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // At least 1, because 0 in passStartedMs means no pass and 0 in lastLogMs means no line yet.
    return std::max<std::int64_t> (1, std::chrono::duration_cast<std::chrono::milliseconds> (now).count());
}
} // namespace

void KQDiskThread::reportStarvedStream() noexcept
{
    // Counted before the release, so the woken watch thread finds it; reports made before it wakes
    // share one wake-up.
    starvedReports.fetch_add (1);
    starved.release (1);
}

juce::String KQDiskThread::starvedStreamMessage (std::int64_t passMs, bool paused, bool running)
{
    juce::String why;
    if (passMs > 0)
        why = "the disk thread has been inside one read for " + juce::String ((double) passMs / 1000.0, 1) + " s";
    else if (paused)
        why = "the disk thread is held paused";
    else if (! running)
        why = "the disk thread is not running";
    else
        why = "the disk thread ran without reading it";
    return "Quorl Zev: an offline render waited in vain for sample data from the disk (" + why
         + "), so the render has silence where the data was missing. Check that the drive holding the sample "
           "library is connected and readable and not busy with other work, then render again.";
}

void KQDiskThread::watch()
{
    zev::platform::setCurrentThreadName ("Zev Disk Watch");
    std::int64_t handled = 0, lastLogMs = 0;
    for (;;)
    {
        starved.wait();
        if (stopFlag.load())
            return;
        const auto reports = starvedReports.load();
        const auto now = steadyMs();
        // After a line at 50000 ms, a report at 57000 is skipped and stays unhandled, so one at
        // 61000 logs for both.
        if (reports == handled || (lastLogMs != 0 && now - lastLogMs < kStarvedLogIntervalMs))
            continue;
        handled = reports;
        lastLogMs = now;
        const auto since = passStartedMs.load();
        juce::Logger::writeToLog (starvedStreamMessage (since != 0 ? std::max<std::int64_t> (1, now - since) : 0,
                                                        pauses.load() > 0, state.load() == 1));
        starvedLogs.fetch_add (1);
    }
}

void KQDiskThread::pause() noexcept
{
    pauses.fetch_add (1);
    // A pass checks the count under the lock: once we have held the lock, no pass refills any more.
    const std::lock_guard<std::mutex> handshake (passLock);
}

void KQDiskThread::resume() noexcept
{
    // A failed exchange reloads n. At 0 the loop ends without subtracting, so a surplus resume
    // cannot make the count negative.
    int n = pauses.load();
    while (n > 0 && ! pauses.compare_exchange_weak (n, n - 1))
    {
    }
    // n is the count before the subtraction: 1 to 0 wakes the thread, 2 to 1 does not.
    if (n == 1)
        wake();
}

void KQDiskThread::setPaused (int paused) noexcept
{
    if (paused != 0)
        pause();
    else
        resume();
}

int KQDiskThread::isPaused() const noexcept
{
    return pauses.load() > 0 ? 1 : 0;
}

void KQDiskThread::addInstrument (Client* instrument)
{
    if (instrument == nullptr)
        return;
    const std::lock_guard<std::mutex> sl (passLock);
    // A client listed twice would be refilled twice in one pass.
    if (std::find (instruments.begin(), instruments.end(), instrument) == instruments.end())
        instruments.push_back (instrument);
}

void KQDiskThread::removeInstrument (Client* instrument)
{
    const std::lock_guard<std::mutex> sl (passLock);
    instruments.erase (std::remove (instruments.begin(), instruments.end(), instrument), instruments.end());
}

void KQDiskThread::excludeInstrument (Client* instrument)
{
    const std::lock_guard<std::mutex> sl (passLock);
    for (auto& e : exclusions)
        if (e.first == instrument)
        {
            ++e.second;
            return;
        }
    exclusions.emplace_back (instrument, 1);
}

void KQDiskThread::includeInstrument (Client* instrument)
{
    {
        const std::lock_guard<std::mutex> sl (passLock);
        for (auto it = exclusions.begin(); it != exclusions.end(); ++it)
            if (it->first == instrument)
            {
                // With two exclusions held, the first include leaves 1 and the entry stays. After
                // an erase the iterator is invalid, hence the break.
                if (--it->second <= 0)
                    exclusions.erase (it);
                break;
            }
    }
    // Woken after the lock is released, so the pass need not wait for it here.
    wake();
}

bool KQDiskThread::isExcluded (Client* instrument) const
{
    const std::lock_guard<std::mutex> sl (passLock);
    for (const auto& e : exclusions)
        if (e.first == instrument)
            return true;
    return false;
}

int KQDiskThread::instrumentCount() const
{
    const std::lock_guard<std::mutex> sl (passLock);
    return (int) instruments.size();
}

void KQDiskThread::run()
{
    zev::platform::setCurrentThreadName ("Zev Disk");
    zev::platform::requestCurrentThreadPriority (zev::platform::ThreadPriority::high);
    state.store (1);
    while (! stopFlag.load())
    {
        semaphore.wait();
        if (stopFlag.load())
            break;
        // From the wake-up: the test hook's delay stands for a disk slow to answer.
        passStartedMs.store (steadyMs());
        if (const int delay = passDelayMicroseconds.load (std::memory_order_relaxed); delay > 0)
            std::this_thread::sleep_for (std::chrono::microseconds (delay));
        // A pass serves every request made before it starts, so the wake-ups queued meanwhile add nothing.
        while (semaphore.wait (0))
        {
        }

        {
            const std::lock_guard<std::mutex> sl (passLock);
            // A held pause skips the passEnded release too, so a caller in wakeAndWait() can run
            // to its time-out.
            if (pauses.load() != 0)
            {
                passStartedMs.store (0);
                continue;
            }
            for (auto* instrument : instruments)
            {
                const bool excluded = std::any_of (exclusions.begin(), exclusions.end(),
                                                   [instrument] (const auto& e) { return e.first == instrument; });
                if (instrument != nullptr && ! excluded)
                    instrument->refillStreamingVoices();
            }
            passStartedMs.store (0);
            passes.fetch_add (1);
        }
        if (passWaiters.load() > 0)
            passEnded.release (1);
    }
    state.store (2);
}

KQDiskThread& KQDiskThread::forDatabase (KQSampleDatabase& database)
{
    // Without it, two loaders asking at once could each create a thread for the same database.
    static std::mutex attachLock;
    const std::lock_guard<std::mutex> sl (attachLock);
    if (auto* existing = dynamic_cast<KQDiskThread*> (&database.getDiskThread()))
        return *existing;

    auto created = std::make_unique<KQDiskThread>();
    // Taken before the move, which empties the pointer but leaves the object where it is.
    auto& result = *created;
    // A loader may have paused the database's placeholder: the new thread starts with that pause held.
    if (database.getDiskThread().isPaused() != 0)
        created->pauses.store (1);
    // Started only after the pause is taken over, so no pass can slip in before it.
    created->start();
    database.attachDiskThread (std::move (created));
    return result;
}
