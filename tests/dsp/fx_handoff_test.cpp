/*
 * Checks how objects and work pass between an audio thread and a worker: a mailbox holding one
 * item, a ring, job requests and the retiring of objects. Counted objects show when something is
 * freed, and an AllocationGuard shows that the requesting side does not allocate. Manual workers
 * make the moment of freeing exact, while the job test uses a worker with a thread of its own.
 */
#include "dsp/FxHandOff.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // Keeps a reference to the counter, which must therefore outlive each object; the tests
    // declare the counter first.
    struct Counted : KQFxDisposable
    {
        explicit Counted (int v, std::atomic<int>& live) : value (v), alive (live) { ++alive; }
        ~Counted() override { --alive; }
        int value;
        std::atomic<int>& alive;
    };
}

TEST (FxHandOff, AllocationGuardSeesAllocationsOnItsOwnThreadOnly)
{
    zev::test::AllocationGuard guard;
    auto block = std::make_unique<std::vector<int>> (100);
    juce::HeapBlock<float> heap ((size_t) 64, true);
    // The vector object and its storage make two allocations; the HeapBlock uses the C functions
    // and counts only where the guard sees those.
    EXPECT_GE (guard.count(), zev::test::AllocationGuard::countsCAllocations() ? 3 : 2);

    const long before = guard.count();
    std::thread other ([] { auto v = std::make_unique<std::vector<int>> (10); });
    other.join();
    EXPECT_LE (guard.count() - before, 2) << "the thread object itself may allocate here, its body not";
    block->push_back ((int) heap[0]);
}

TEST (FxHandOff, MailboxKeepsOnlyTheNewestUntakenItem)
{
    std::atomic<int> live { 0 };
    KQFxMailbox<Counted> box;
    box.post (std::make_unique<Counted> (1, live));
    box.post (std::make_unique<Counted> (2, live));
    EXPECT_EQ (live.load(), 1) << "the replaced item is freed by the producer";

    // take hands over a raw pointer that the caller must delete.
    std::unique_ptr<Counted> taken (box.take());
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (taken->value, 2);
    EXPECT_EQ (box.take(), nullptr);
}

TEST (FxHandOff, RingIsFifoAndRefusesWhenFull)
{
    // A ring of size 4 holds three items, so the fourth push must fail.
    KQFxRing<int, 4> ring;

    for (int i = 0; i < 3; ++i)
    {
        int v = i;
        EXPECT_TRUE (ring.push (v));
    }

    int extra = 9;
    EXPECT_FALSE (ring.push (extra));
    EXPECT_EQ (ring.freeSpace(), 0);

    for (int i = 0; i < 3; ++i)
    {
        int v = -1;
        ASSERT_TRUE (ring.pop (v));
        EXPECT_EQ (v, i);
    }

    int v = -1;
    EXPECT_FALSE (ring.pop (v));
}

TEST (FxHandOff, JobRequestsCoalesceAndRunOffTheRequestingThread)
{
    KQFxWorker worker;
    std::atomic<int> runs { 0 };
    std::atomic<bool> ranElsewhere { false };
    const auto requester = std::this_thread::get_id();
    KQFxJob job (worker, [&] { ++runs; ranElsewhere = std::this_thread::get_id() != requester; });

    {
        zev::test::AllocationGuard guard;

        for (int i = 0; i < 100; ++i)
            job.requestRun();

        EXPECT_EQ (guard.count(), 0) << "requesting work must not allocate";
    }

    for (int i = 0; i < 200 && job.isPending(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    // Gives a run that has already begun time to finish before the counters are read.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_GE (runs.load(), 1);
    EXPECT_LT (runs.load(), 100);
    EXPECT_TRUE (ranElsewhere.load());
}

TEST (FxHandOff, RetiredObjectsAreFreedByTheWorkerNotTheRetiringThread)
{
    std::atomic<int> live { 0 };
    KQFxWorker worker (KQFxWorker::manual);
    auto* object = new Counted (1, live);

    {
        zev::test::AllocationGuard guard;
        EXPECT_TRUE (worker.canRetire());
        // Ownership passes to the worker here; deleting the object afterwards would free it twice.
        EXPECT_TRUE (worker.retire (object));
        EXPECT_EQ (guard.count(), 0);
    }

    EXPECT_EQ (live.load(), 1);
    worker.runPendingWork();
    EXPECT_EQ (live.load(), 0);
}
