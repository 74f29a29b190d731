#include "tests/support/AllocationGuard.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ZEV_GUARD_C_FUNCTIONS 0
#else
 #define ZEV_GUARD_C_FUNCTIONS 1
#endif

namespace
{
    thread_local int activeGuards = 0;
    thread_local long allocations = 0;

    inline void noteAllocation() noexcept
    {
        if (activeGuards > 0)
            ++allocations;
    }
}

#if ZEV_GUARD_C_FUNCTIONS
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t n)
    {
        noteAllocation();
        return __libc_malloc (n);
    }

    void* calloc (size_t count, size_t n)
    {
        noteAllocation();
        return __libc_calloc (count, n);
    }

    void* realloc (void* p, size_t n)
    {
        noteAllocation();
        return __libc_realloc (p, n);
    }

    void* aligned_alloc (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }

    void* memalign (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }

    int posix_memalign (void** out, size_t alignment, size_t n)
    {
        noteAllocation();
        void* p = __libc_memalign (alignment, n);

        if (p == nullptr)
            return 12; // ENOMEM

        *out = p;
        return 0;
    }
}

namespace
{
    void* rawAllocate (std::size_t n) noexcept            { return __libc_malloc (n == 0 ? 1 : n); }
    void* rawAllocate (std::size_t n, std::size_t a) noexcept { return __libc_memalign (a, n == 0 ? 1 : n); }
}
#else
namespace
{
    void* rawAllocate (std::size_t n) noexcept            { return std::malloc (n == 0 ? 1 : n); }
    void* rawAllocate (std::size_t n, std::size_t a) noexcept
    {
        void* p = nullptr;
        return posix_memalign (&p, a < sizeof (void*) ? sizeof (void*) : a, n == 0 ? 1 : n) == 0 ? p : nullptr;
    }
}
#endif

namespace
{
    void* allocateOrThrow (std::size_t n)
    {
        noteAllocation();

        if (void* p = rawAllocate (n))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t n, std::align_val_t a)
    {
        noteAllocation();

        if (void* p = rawAllocate (n, (std::size_t) a))
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t n)                                    { return allocateOrThrow (n); }
void* operator new[] (std::size_t n)                                  { return allocateOrThrow (n); }
void* operator new (std::size_t n, std::align_val_t a)                { return allocateAlignedOrThrow (n, a); }
void* operator new[] (std::size_t n, std::align_val_t a)              { return allocateAlignedOrThrow (n, a); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept    { noteAllocation(); return rawAllocate (n); }
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept  { noteAllocation(); return rawAllocate (n); }
void* operator new (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept   { noteAllocation(); return rawAllocate (n, (std::size_t) a); }
void* operator new[] (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { noteAllocation(); return rawAllocate (n, (std::size_t) a); }

void operator delete (void* p) noexcept                               { std::free (p); }
void operator delete[] (void* p) noexcept                             { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                  { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept             { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept           { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept        { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept      { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

namespace zev::test
{
AllocationGuard::AllocationGuard() noexcept : start (allocations)
{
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
    return ZEV_GUARD_C_FUNCTIONS != 0;
}
} // namespace zev::test
