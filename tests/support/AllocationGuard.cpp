/*
 * Counts allocations per thread: the observer adds to a running total only while its thread has a
 * live guard, and each guard reports the growth since its own start, so guards can nest.
 */
#include "tests/support/AllocationGuard.h"

#include "tools/allochook/AllocationHook.h"

namespace
{
thread_local int activeGuards = 0;
thread_local long allocations = 0;

void noteAllocation() noexcept
{
    if (activeGuards > 0)
        ++allocations;
}
} // namespace

namespace zev::test
{
AllocationGuard::AllocationGuard() noexcept : start (allocations)
{
    zev::allochook::setObserver (&noteAllocation);
    ++activeGuards;
}

AllocationGuard::~AllocationGuard()
{
    --activeGuards;
}

long AllocationGuard::count() const noexcept
{
    return allocations - start;
}

bool AllocationGuard::countsCAllocations() noexcept
{
    return zev::allochook::replacesCFunctions();
}
} // namespace zev::test
