// The one allocation hook: every form of allocation reaches the observer on the allocating thread, the
// guard counts only its own thread, and a stack walk from the observer can pass over the hook's frames (the
// audit host charges an allocation to the first frame outside them).
#include "tests/support/AllocationGuard.h"
#include "tools/allochook/AllocationHook.h"

#include <gtest/gtest.h>

#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

namespace
{
thread_local bool watching = false;
std::atomic<int> observed { 0 };
std::atomic<int> hookFrames { 0 };

void countWithStack() noexcept
{
    if (! watching)
        return;
    ++observed;
    watching = false; // the stack walk itself is not counted
    void* frames[16];
    const int depth = backtrace (frames, 16);
    watching = true;
    for (int i = 0; i < depth; ++i)
        if (zev::allochook::isInsideHook (reinterpret_cast<std::uintptr_t> (frames[i])))
            ++hookFrames;
}

template <typename T>
T* opaque (T* p)
{
    asm volatile ("" : : "g"(p) : "memory"); // keeps the allocation from being optimised away
    return p;
}
} // namespace

TEST (AllocationHook, EveryFormOfAllocationReachesTheObserver)
{
    void* frames[4];
    ASSERT_GE (backtrace (frames, 4), 0); // loads the unwinder before counting

    observed = 0;
    hookFrames = 0;
    zev::allochook::setObserver (&countWithStack);
    watching = true;
    delete opaque (new int (1));
    delete[] opaque (new int[4]);
    operator delete (opaque (operator new (16, std::align_val_t (64))), std::align_val_t (64));
    delete opaque (new (std::nothrow) int (2));
    const int cxx = observed.exchange (0);
    std::free (opaque (std::malloc (8)));
    std::free (opaque (std::calloc (2, 8)));
    std::free (opaque (std::realloc (nullptr, 8)));
    void* aligned = nullptr;
    ASSERT_EQ (posix_memalign (&aligned, 64, 32), 0);
    std::free (aligned);
    const int c = observed.exchange (0);
    const int framesSeen = hookFrames.exchange (0);
    watching = false;
    zev::allochook::setObserver (nullptr);

    EXPECT_EQ (cxx, 4);
    EXPECT_EQ (c, zev::allochook::replacesCFunctions() ? 4 : 0);
    EXPECT_GE (framesSeen, cxx) << "each call's stack shows the hook's own frames";
    EXPECT_FALSE (zev::allochook::isInsideHook (reinterpret_cast<std::uintptr_t> (&countWithStack)));
}

TEST (AllocationHook, TheGuardCountsItsOwnThreadOnly)
{
    zev::test::AllocationGuard guard;
    std::thread other ([] { delete opaque (new int (3)); });
    other.join();
    const long afterOtherThread = guard.count();
    auto mine = std::make_unique<int> (4);
    EXPECT_EQ (guard.count() - afterOtherThread, 1);
}
