#pragma once

// Counts heap allocations made on the current thread while a guard is alive, as the program's allocation
// hook sees them (tools/allochook: every form of operator new, and the C functions in builds without a
// sanitizer). Every test program links the hook through the test support library.
//
//     zev::test::AllocationGuard guard;
//     rack.process (block);
//     EXPECT_EQ (guard.count(), 0);

namespace zev::test
{
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    /** Allocations on this thread since the guard was made. */
    long count() const noexcept;

    /** Whether this build counts malloc and friends, not only operator new. */
    static bool countsCAllocations() noexcept;

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

private:
    long start;
};
} // namespace zev::test
