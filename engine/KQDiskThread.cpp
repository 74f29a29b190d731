#include "engine/KQDiskThread.h"

#include "platform/System.h"

#include <algorithm>
#include <chrono>

std::atomic<int> KQDiskThread::passDelayMicroseconds { 0 };

KQDiskThread::KQDiskThread() = default;

void KQDiskThread::setPassDelayForTesting (int microseconds) noexcept
{
    passDelayMicroseconds.store (std::clamp (microseconds, 0, 1000000));
}

KQDiskThread::~KQDiskThread()
{
    stop();
}

void KQDiskThread::start()
{
    const std::lock_guard<std::mutex> sl (startLock);
    if (thread.joinable() || state.load() == 2)
        return;
    stopFlag.store (false);
    thread = std::thread ([this] { run(); });
}

void KQDiskThread::stop() noexcept
{
    const std::lock_guard<std::mutex> sl (startLock);
    stopFlag.store (true);
    semaphore.release (1);
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void KQDiskThread::wake() noexcept
{
    semaphore.release (1);
}

void KQDiskThread::wakeAndWait (int timeoutMs) noexcept
{
    passWaiters.fetch_add (1);
    wake();
    passEnded.wait (std::max (0, timeoutMs));
    passWaiters.fetch_sub (1);
}

void KQDiskThread::pause() noexcept
{
    pauses.fetch_add (1);
    // A pass checks the count under the lock: once we have held the lock, no pass refills any more.
    const std::lock_guard<std::mutex> handshake (passLock);
}

void KQDiskThread::resume() noexcept
{
    int n = pauses.load();
    while (n > 0 && ! pauses.compare_exchange_weak (n, n - 1))
    {
    }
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
                if (--it->second <= 0)
                    exclusions.erase (it);
                break;
            }
    }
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
    zev::platform::requestCurrentThreadPriority (zev::platform::ThreadPriority::high);
    state.store (1);
    while (! stopFlag.load())
    {
        semaphore.wait();
        if (stopFlag.load())
            break;
        if (const int delay = passDelayMicroseconds.load (std::memory_order_relaxed); delay > 0)
            std::this_thread::sleep_for (std::chrono::microseconds (delay));
        // A pass serves every request made before it starts, so the wake-ups queued meanwhile add nothing.
        while (semaphore.wait (0))
        {
        }

        {
            const std::lock_guard<std::mutex> sl (passLock);
            if (pauses.load() != 0)
                continue;
            for (auto* instrument : instruments)
            {
                const bool excluded = std::any_of (exclusions.begin(), exclusions.end(),
                                                   [instrument] (const auto& e) { return e.first == instrument; });
                if (instrument != nullptr && ! excluded)
                    instrument->refillStreamingVoices();
            }
            passes.fetch_add (1);
        }
        if (passWaiters.load() > 0)
            passEnded.release (1);
    }
    state.store (2);
}

KQDiskThread& KQDiskThread::forDatabase (KQSampleDatabase& database)
{
    static std::mutex attachLock;
    const std::lock_guard<std::mutex> sl (attachLock);
    if (auto* existing = dynamic_cast<KQDiskThread*> (&database.getDiskThread()))
        return *existing;

    auto created = std::make_unique<KQDiskThread>();
    auto& result = *created;
    // A loader may have paused the database's placeholder: the new thread starts with that pause held.
    if (database.getDiskThread().isPaused() != 0)
        created->pauses.store (1);
    created->start();
    database.attachDiskThread (std::move (created));
    return result;
}
