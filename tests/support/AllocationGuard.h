#pragma once

// Counts heap allocations made on the current thread while a guard is alive: every form of
// operator new, and malloc, calloc, realloc, aligned_alloc and posix_memalign (the C functions only
// in builds without a sanitizer, which intercepts them itself). Linking this file into a test
// replaces the global allocation functions of that test program.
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
