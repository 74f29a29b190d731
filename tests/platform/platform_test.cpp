/*
 * Exercises the platform primitives one by one: lock, queue and semaphore under real threads, then
 * the documents folder, the per-user value store, the open-file limit and the monotonic clock. The
 * threaded tests join their threads before they check the final totals. Tests that look up real
 * folders or the store build a TempHome first, because the lookups are expected to land inside it.
 * The file-limit test changes a setting of the whole process and puts it back at its end.
 */
#include "platform/BoundedFifo.h"
#include "platform/Folders.h"
#include "platform/Semaphore.h"
#include "platform/SpinLock.h"
#include "platform/System.h"
#include "platform/UserRegistry.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using zev::test::TempHome;

TEST (SpinLock, KeepsASharedCounterExactUnderFourContendingThreads)
{
    KQSpinLock lock;
    long counter = 0; // deliberately not atomic: only the lock protects it
    constexpr int kThreads = 4, kIncrements = 200000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back ([&] {
            for (int i = 0; i < kIncrements; ++i)
            {
                // Taken and released once per increment, so the four threads compete for the lock
                // 800,000 times and not just four.
                KQSpinLock::ScopedLock sl (lock);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    // The joins make this plain read well defined without the lock. The total must be 4 * 200,000
    // = 800,000; one lost update would leave it lower.
    EXPECT_EQ (counter, (long) kThreads * kIncrements);
    EXPECT_FALSE (lock.isHeld());
}

TEST (SpinLock, TryEnterFailsWhileHeld)
{
    KQSpinLock lock;
    ASSERT_TRUE (lock.tryEnter());
    // The same thread is refused as well, so the lock is not re-entrant.
    EXPECT_FALSE (lock.tryEnter());
    lock.exit();
    EXPECT_TRUE (lock.tryEnter());
    lock.exit();
}

TEST (BoundedFifo, FourPostersAndOneTakerLoseNothingAndKeepEachPostersOrder)
{
    constexpr int kPosters = 4, kEach = 50000;
    KQBoundedFifo<std::uint32_t> fifo (64);   // small, so the posters meet a full ring often
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t)
        posters.emplace_back ([&fifo, t] {
            // The number goes up only after a successful push, so a refused item is offered again.
            // The poster sits in the top 8 bits and the number in the low 24: item 5 of poster 2
            // is 0x02000005. 50,000 stays well below 2^24, so the number never spills into the
            // poster.
            for (std::uint32_t i = 0; i < (std::uint32_t) kEach;)
                if (fifo.tryPush (((std::uint32_t) t << 24) | i))
                    ++i;
                else
                    std::this_thread::yield();
        });

    std::vector<std::uint32_t> next (kPosters, 0);
    bool inOrder = true;
    // Ends only once 200,000 items are out, so a lost item shows as a loop that does not end, not
    // as a failed check.
    for (int taken = 0; taken < kPosters * kEach;)
    {
        std::uint32_t v = 0;
        if (! fifo.pop (v))
            continue;
        const auto poster = v >> 24;
        // Posters may interleave freely, but each one's numbers must come in sequence. The range
        // check comes before the index, so a garbled item cannot read outside the vector.
        inOrder = inOrder && poster < (std::uint32_t) kPosters && (v & 0xffffffu) == next[poster];
        if (poster < (std::uint32_t) kPosters)
            ++next[poster];
        ++taken;
    }
    // Joined only after the taking: with 64 slots and nobody popping, the posters would retry for
    // ever and the join would never return.
    for (auto& t : posters)
        t.join();
    EXPECT_TRUE (inOrder);
    std::uint32_t v = 0;
    // An item handed out twice would leave one over here.
    EXPECT_FALSE (fifo.pop (v));
    EXPECT_EQ (fifo.size(), 0u);
}

TEST (BoundedFifo, AFullRingRefusesAndARingKeepsWorkingAfterWrapping)
{
    KQBoundedFifo<int> fifo (3);   // rounded up to 4
    EXPECT_EQ (fifo.capacity(), 4u);
    int out = 0;
    // Five rounds push 20 items through 4 slots, so the positions wrap again and again. Values
    // differ by round, 20 to 23 in round 2 after 10 to 13 in round 1, which exposes a stale slot.
    for (int round = 0; round < 5; ++round)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (fifo.tryPush (round * 10 + i));
        EXPECT_FALSE (fifo.tryPush (99));
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_TRUE (fifo.pop (out));
            EXPECT_EQ (out, round * 10 + i);
        }
        EXPECT_FALSE (fifo.pop (out));
    }
}

TEST (Semaphore, NeverExceedsItsMaximum)
{
    KQSemaphore sem (0, 10);
    EXPECT_EQ (sem.getCount(), 0);
    // A wait of 0 only polls: with a count of zero it fails at once.
    EXPECT_FALSE (sem.wait (0));
    EXPECT_TRUE (sem.release (7));
    // 7 + 7 would be 14 but the count stops at 10. The call still succeeds because it added
    // something; only the later release on a full semaphore fails.
    EXPECT_TRUE (sem.release (7));
    EXPECT_EQ (sem.getCount(), 10);
    EXPECT_FALSE (sem.release());
    int taken = 0;
    while (sem.wait (0))
        ++taken;
    EXPECT_EQ (taken, 10);
}

TEST (Semaphore, ConcurrentReleasesStayWithinTheMaximumAndWakeAWaiter)
{
    KQSemaphore sem (0, 10);
    std::atomic<int> woken { 0 };
    std::thread waiter ([&] {
        // Leaves after ten wakes or after 2000 ms without one, so the join below has an end either
        // way.
        while (sem.wait (2000))
            if (++woken >= 10)
                break;
    });
    std::vector<std::thread> releasers;
    for (int t = 0; t < 4; ++t)
        releasers.emplace_back ([&] {
            for (int i = 0; i < 1000; ++i)
            {
                // The result is ignored because refusals are expected: 4000 releases meet a
                // maximum of 10 and a waiter that takes at most ten.
                sem.release();
                EXPECT_LE (sem.getCount(), 10);
            }
        });
    for (auto& t : releasers)
        t.join();
    waiter.join();
    EXPECT_GE (woken.load(), 1);
    EXPECT_LE (sem.getCount(), 10);
}

TEST (Semaphore, WaitTimesOut)
{
    KQSemaphore sem (0, 1);
    const auto start = zev::platform::monotonicMilliseconds();
    EXPECT_FALSE (sem.wait (30));
    // 25 and not 30, to leave room for rounding between the two millisecond readings.
    EXPECT_GE (zev::platform::monotonicMilliseconds() - start, 25);
}

TEST (Folders, DocumentsFollowXdgDocumentsDirThenHome)
{
    TempHome home;
    EXPECT_EQ (zev::platform::getUserDocumentsFolder(), home.documents());
    EXPECT_EQ (zev::platform::getMakerFolder(), home.documents().getChildFile ("Quorl Dariv"));
    EXPECT_FALSE (home.documents().exists()) << "looking the folder up must not create it";

    // With the variable gone and no user-dirs file written yet, the plain Documents folder under
    // the home is the last resort.
    unsetenv ("XDG_DOCUMENTS_DIR");
    EXPECT_EQ (zev::platform::getUserDocumentsFolder(), home.home().getChildFile ("Documents"));

    home.config().createDirectory();
    // $HOME is written literally, as the desktop writes it, so the lookup has to expand it itself.
    home.config().getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    home.home().getChildFile ("Papers").createDirectory(); // the desktop's entry counts only when it exists
    EXPECT_EQ (zev::platform::getUserDocumentsFolder(), home.home().getChildFile ("Papers"));
}

TEST (Folders, ChildOfRefusesSegmentsThatLeaveTheFolder)
{
    const juce::File base ("/tmp/zev-base");
    EXPECT_EQ (zev::platform::childOf (base, { "Configs", "ZEV_info.xml" }), base.getChildFile ("Configs/ZEV_info.xml"));
    // One bad segment spoils the whole path even after a good one, and the result is an empty
    // File, not the part that was fine. Deeper paths are passed as several segments, never as
    // "a/b".
    for (const char* bad : { "..", ".", "", "a/b", "a\\b", "/etc" })
        EXPECT_EQ (zev::platform::childOf (base, { "ok", bad }), juce::File()) << bad;
}

TEST (UserRegistry, RoundTripsAValueAndReadsAMissingOneAsEmpty)
{
    TempHome home;
    EXPECT_EQ (zev::platform::readUserRegistryValue ("Quorl Zev", "SamplePath"), "");
    ASSERT_TRUE (zev::platform::writeUserRegistryValue ("Quorl Zev", "SamplePath", "/data/Zev Samples"));
    EXPECT_EQ (zev::platform::readUserRegistryValue ("Quorl Zev", "SamplePath"), "/data/Zev Samples");
    EXPECT_EQ (zev::platform::readUserRegistryValue ("Quorl Zev", "Other"), "");
    // Values are kept per product: the same name under another product reads as empty.
    EXPECT_EQ (zev::platform::readUserRegistryValue ("Another Product", "SamplePath"), "");
    EXPECT_TRUE (zev::platform::getUserRegistryFile ("Quorl Zev").isAChildOf (home.config()));
}

TEST (UserRegistry, AStoreThatCannotBeReadIsNeitherWaitedOnNorReplaced)
{
    TempHome home;
    const auto file = zev::platform::getUserRegistryFile ("Quorl Zev");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (zev::platform::readUserRegistryValue ("Quorl Zev", "SamplePath"), "") << "a pipe would block the read";
    EXPECT_FALSE (zev::platform::writeUserRegistryValue ("Quorl Zev", "SamplePath", "/x"));
    // The pipe has to go before the next store is written as a regular file in its place.
    ASSERT_TRUE (file.deleteFile());

    const auto deep = "<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 30000) + "</PROPERTIES>";
    ASSERT_TRUE (file.replaceWithText (deep));
    EXPECT_EQ (zev::platform::readUserRegistryValue ("Quorl Zev", "SamplePath"), "");
    EXPECT_FALSE (zev::platform::writeUserRegistryValue ("Quorl Zev", "SamplePath", "/x"));
    // A write must read the store before it adds a value. When that read fails it has to give up,
    // since a fresh store with only the new value would lose all that was there.
    EXPECT_EQ (file.loadFileAsString(), deep);
}

TEST (System, OpenFileLimitRisesWithoutPassingTheHardLimit)
{
    rlimit before {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    // Only the soft limit goes down, because an unprivileged process can raise it again but not
    // the hard one. The minimum is needed as a soft limit above the hard one is rejected.
    lowered.rlim_cur = std::min<rlim_t> (256, before.rlim_max);
    ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &lowered), 0);

    const long got = zev::platform::raiseOpenFileLimit (8192);
    rlimit after {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ ((rlim_t) got, after.rlim_cur);
    EXPECT_LE (after.rlim_cur, after.rlim_max);
    // Exactly what was asked for, or the hard limit where that is lower: a hard limit of 4096
    // gives 4096.
    EXPECT_EQ (after.rlim_cur, std::min<rlim_t> (8192, after.rlim_max));

    // Asking for more than the hard limit stops at it.
    zev::platform::raiseOpenFileLimit (after.rlim_max == RLIM_INFINITY ? 1L << 20 : (long) after.rlim_max + 1000);
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &after), 0);
    EXPECT_LE (after.rlim_cur, after.rlim_max);
    // The limit belongs to the process, so later tests would otherwise run with the changed one.
    setrlimit (RLIMIT_NOFILE, &before);
}

TEST (System, MonotonicClockNeverRunsBackwards)
{
    auto last = zev::platform::monotonicNanoseconds();
    for (int i = 0; i < 10000; ++i)
    {
        const auto now = zev::platform::monotonicNanoseconds();
        // Equal readings are fine, as two calls may fall within one tick of the clock.
        ASSERT_GE (now, last);
        last = now;
    }
}
