// The disk-streaming thread: registration, counted and handshaken pauses, stopping.

#include "engine/KQDiskThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace
{
using namespace std::chrono_literals;

/** A client whose pass can be held open until the test lets it go. */
class GatedClient final : public KQDiskThread::Client
{
public:
    std::atomic<int> passes { 0 };
    std::atomic<bool> inside { false };

    void refillStreamingVoices() override
    {
        std::unique_lock<std::mutex> l (m);
        inside = true;
        cv.notify_all();
        cv.wait (l, [this] { return ! gated; });
        inside = false;
        ++passes;
    }

    void close()
    {
        const std::lock_guard<std::mutex> l (m);
        gated = true;
    }

    void open()
    {
        {
            const std::lock_guard<std::mutex> l (m);
            gated = false;
        }
        cv.notify_all();
    }

    bool waitUntilInside()
    {
        std::unique_lock<std::mutex> l (m);
        return cv.wait_for (l, 5s, [this] { return inside.load(); });
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool gated = false;
};

bool eventually (const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (1ms);
    }
    return true;
}

TEST (DiskThread, RegistersEachInstrumentOnce)
{
    GatedClient a, b;   // declared before the thread, so they outlive its passes
    KQDiskThread t;
    t.addInstrument (&a);
    t.addInstrument (&a);
    t.addInstrument (&b);
    t.addInstrument (nullptr);
    EXPECT_EQ (t.instrumentCount(), 2);
    t.removeInstrument (&a);
    EXPECT_EQ (t.instrumentCount(), 1);
    t.removeInstrument (&a);
    EXPECT_EQ (t.instrumentCount(), 1);
}

TEST (DiskThread, WakesRunPassesAndStopEndsAWaitingThreadAtOnce)
{
    GatedClient c;   // declared before the thread, so they outlive its passes
    KQDiskThread t;
    t.addInstrument (&c);
    EXPECT_EQ (t.getState(), 0);
    t.start();
    ASSERT_TRUE (eventually ([&] { return t.getState() == 1; }));

    t.wake();
    ASSERT_TRUE (eventually ([&] { return c.passes.load() == 1; }));

    const auto before = std::chrono::steady_clock::now();
    t.stop();
    EXPECT_LT (std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ (t.getState(), 2);   // joined: the record is no longer used
    t.stop();
    t.start();                     // a stopped thread stays stopped
    EXPECT_EQ (t.getState(), 2);
}

TEST (DiskThread, StopWaitsForAPassInProgress)
{
    GatedClient c;   // declared before the thread, so they outlive its passes
    KQDiskThread t;
    t.addInstrument (&c);
    t.start();
    c.close();
    t.wake();
    ASSERT_TRUE (c.waitUntilInside());

    auto stopped = std::async (std::launch::async, [&] { t.stop(); });
    EXPECT_EQ (stopped.wait_for (100ms), std::future_status::timeout);
    c.open();
    EXPECT_EQ (stopped.wait_for (5s), std::future_status::ready);
    EXPECT_EQ (t.getState(), 2);
    EXPECT_EQ (c.passes.load(), 1);
}

TEST (DiskThread, PausesAreCountedAndNeverGoBelowNone)
{
    GatedClient c;   // declared before the thread, so they outlive its passes
    KQDiskThread t;
    t.addInstrument (&c);
    t.start();

    t.setPaused (1);     // the first loader
    t.setPaused (1);     // a second loader
    t.setPaused (0);     // the first one is done: the second still loads
    EXPECT_EQ (t.isPaused(), 1);
    t.wake();
    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (c.passes.load(), 0);

    t.setPaused (0);     // the last resume wakes the thread for what waited
    EXPECT_EQ (t.isPaused(), 0);
    ASSERT_TRUE (eventually ([&] { return c.passes.load() == 1; }));

    t.resume();          // unbalanced: ignored
    EXPECT_EQ (t.getPauseCount(), 0);
    {
        KQDiskThread::ScopedPause p (t);
        EXPECT_EQ (t.isPaused(), 1);
    }
    EXPECT_EQ (t.isPaused(), 0);
}

TEST (DiskThread, PauseWaitsForThePassUnderWayAndHoldsFromTheNext)
{
    GatedClient c;   // declared before the thread, so they outlive its passes
    KQDiskThread t;
    t.addInstrument (&c);
    t.start();
    c.close();
    t.wake();
    ASSERT_TRUE (c.waitUntilInside());

    // The pause must not return while the pass still walks the voices.
    auto paused = std::async (std::launch::async, [&] { t.pause(); });
    EXPECT_EQ (paused.wait_for (100ms), std::future_status::timeout);
    EXPECT_EQ (t.isPaused(), 1);
    c.open();
    ASSERT_EQ (paused.wait_for (5s), std::future_status::ready);
    EXPECT_EQ (c.passes.load(), 1);

    for (int i = 0; i < 20; ++i)
        t.wake();
    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (c.passes.load(), 1);   // wake-ups during the pause do nothing

    t.resume();
    ASSERT_TRUE (eventually ([&] { return c.passes.load() >= 2; }));
}

TEST (DiskThread, RemovingAnInstrumentWaitsForThePassUsingIt)
{
    GatedClient c;   // declared before the thread, so they outlive its passes
    KQDiskThread t;
    t.addInstrument (&c);
    t.start();
    c.close();
    t.wake();
    ASSERT_TRUE (c.waitUntilInside());

    auto removed = std::async (std::launch::async, [&] { t.removeInstrument (&c); });
    EXPECT_EQ (removed.wait_for (100ms), std::future_status::timeout);
    c.open();
    ASSERT_EQ (removed.wait_for (5s), std::future_status::ready);
    const int passes = c.passes.load();
    t.wake();
    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (c.passes.load(), passes);
}

TEST (DiskThread, ExcludingOneInstrumentKeepsTheOthersStreaming)
{
    GatedClient rebuilt, other;   // declared before the thread, so they outlive its passes
    KQDiskThread t;
    t.addInstrument (&rebuilt);
    t.addInstrument (&other);
    t.start();
    rebuilt.close();
    t.wake();
    ASSERT_TRUE (rebuilt.waitUntilInside());

    // The exclusion waits for the pass that walks the instrument.
    auto excluded = std::async (std::launch::async, [&] { t.excludeInstrument (&rebuilt); });
    EXPECT_EQ (excluded.wait_for (100ms), std::future_status::timeout);
    rebuilt.open();
    ASSERT_EQ (excluded.wait_for (5s), std::future_status::ready);
    EXPECT_TRUE (t.isExcluded (&rebuilt));

    const int before = rebuilt.passes.load();
    const int othersBefore = other.passes.load();
    t.wake();
    ASSERT_TRUE (eventually ([&] { return other.passes.load() > othersBefore; }));
    EXPECT_EQ (rebuilt.passes.load(), before);
    EXPECT_EQ (t.isPaused(), 0);

    {
        KQDiskThread::ScopedExclusion twice (&t, &rebuilt);   // counted: the inner end keeps it excluded
    }
    EXPECT_TRUE (t.isExcluded (&rebuilt));
    t.includeInstrument (&rebuilt);
    EXPECT_FALSE (t.isExcluded (&rebuilt));
    ASSERT_TRUE (eventually ([&] { return rebuilt.passes.load() > before; }));
}

TEST (DiskThread, DatabaseGetsOneThreadThatKeepsAPlaceholderPause)
{
    KQSampleDatabase db;
    db.getDiskThread().setPaused (1);   // a loader paused before any thread existed
    auto& t = KQDiskThread::forDatabase (db);
    EXPECT_EQ (&KQDiskThread::forDatabase (db), &t);
    EXPECT_EQ (&db.getDiskThread(), static_cast<KQDiskStreamControl*> (&t));
    EXPECT_EQ (t.isPaused(), 1);
    ASSERT_TRUE (eventually ([&] { return t.getState() == 1; }));
    db.getDiskThread().setPaused (0);
    EXPECT_EQ (t.isPaused(), 0);
}
} // namespace
