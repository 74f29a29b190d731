/*
 * Replaces the program's allocation functions so that an observer hears of an allocation before it
 * is made. A call to operator new passes through noteAllocation, which calls the observer if one
 * is set, and then gets its memory from rawAllocate; the C functions do the same and go on to
 * glibc's own entry points. Memory is released through std::free without notice to the observer.
 * The replacements share one linker section, so an address from a stack walk can be tested for
 * lying inside the hook.
 */
#include "tools/allochook/AllocationHook.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // The sanitizers bring their own malloc family, so under them only the C++ operators are
 // replaced.
 #define ZEV_ALLOCHOOK_C_FUNCTIONS 0
#else
 #define ZEV_ALLOCHOOK_C_FUNCTIONS 1
#endif

// Every replacement lives in one section, so a stack walk knows where the hook ends.
#define ZEV_ALLOCHOOK __attribute__ ((section ("zev_allochook"), noinline))

// The linker defines these two symbols itself for a section whose name is a valid C identifier, so
// renaming the section means renaming them too.
extern "C" const char __start_zev_allochook[];
extern "C" const char __stop_zev_allochook[];

namespace
{
std::atomic<zev::allochook::Observer> observer { nullptr };

// Runs on the allocating thread, before the memory exists. An observer that allocates comes back
// in here, so it needs its own guard against recursion.
ZEV_ALLOCHOOK void noteAllocation() noexcept
{
    if (auto* o = observer.load (std::memory_order_relaxed))
        o();
}
} // namespace

#if ZEV_ALLOCHOOK_C_FUNCTIONS
extern "C"
{
// glibc's own allocators under their internal names. Calling plain malloc from the replacements
// would only call the replacement again.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

ZEV_ALLOCHOOK void* malloc (size_t n)
{
    noteAllocation();
    return __libc_malloc (n);
}

ZEV_ALLOCHOOK void* calloc (size_t count, size_t n)
{
    noteAllocation();
    return __libc_calloc (count, n);
}

ZEV_ALLOCHOOK void* realloc (void* p, size_t n)
{
    noteAllocation();
    return __libc_realloc (p, n);
}

ZEV_ALLOCHOOK void* aligned_alloc (size_t alignment, size_t n)
{
    noteAllocation();
    return __libc_memalign (alignment, n);
}

ZEV_ALLOCHOOK void* memalign (size_t alignment, size_t n)
{
    noteAllocation();
    return __libc_memalign (alignment, n);
}

ZEV_ALLOCHOOK int posix_memalign (void** out, size_t alignment, size_t n)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, n);
    // posix_memalign reports failure by its return value and leaves *out as it was.
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace
{
// Goes past the replaced malloc, so one operator new is noted once and not twice. A size of 0
// becomes 1, so that null can only mean failure.
void* rawAllocate (std::size_t n) noexcept { return __libc_malloc (n == 0 ? 1 : n); }
void* rawAllocate (std::size_t n, std::size_t a) noexcept { return __libc_memalign (a, n == 0 ? 1 : n); }
} // namespace
#else
namespace
{
void* rawAllocate (std::size_t n) noexcept { return std::malloc (n == 0 ? 1 : n); }
void* rawAllocate (std::size_t n, std::size_t a) noexcept
{
    void* p = nullptr;
    // posix_memalign takes no alignment below the size of a pointer, so on a 64-bit system 4 is
    // raised to 8.
    return posix_memalign (&p, a < sizeof (void*) ? sizeof (void*) : a, n == 0 ? 1 : n) == 0 ? p : nullptr;
}
} // namespace
#endif

namespace
{
ZEV_ALLOCHOOK void* allocateOrThrow (std::size_t n)
{
    noteAllocation();
    if (void* p = rawAllocate (n))
        return p;
    throw std::bad_alloc();
}

ZEV_ALLOCHOOK void* allocateAlignedOrThrow (std::size_t n, std::align_val_t a)
{
    noteAllocation();
    if (void* p = rawAllocate (n, (std::size_t) a))
        return p;
    throw std::bad_alloc();
}
} // namespace

ZEV_ALLOCHOOK void* operator new (std::size_t n) { return allocateOrThrow (n); }
ZEV_ALLOCHOOK void* operator new[] (std::size_t n) { return allocateOrThrow (n); }
ZEV_ALLOCHOOK void* operator new (std::size_t n, std::align_val_t a) { return allocateAlignedOrThrow (n, a); }
ZEV_ALLOCHOOK void* operator new[] (std::size_t n, std::align_val_t a) { return allocateAlignedOrThrow (n, a); }
ZEV_ALLOCHOOK void* operator new (std::size_t n, const std::nothrow_t&) noexcept { noteAllocation(); return rawAllocate (n); }
ZEV_ALLOCHOOK void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept { noteAllocation(); return rawAllocate (n); }
ZEV_ALLOCHOOK void* operator new (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { noteAllocation(); return rawAllocate (n, (std::size_t) a); }
ZEV_ALLOCHOOK void* operator new[] (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { noteAllocation(); return rawAllocate (n, (std::size_t) a); }

// One free serves every form, aligned ones too, because all the operators above get their memory
// from the malloc family.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

namespace zev::allochook
{
// Null switches the notice off. The relaxed store orders nothing else, so another thread may still
// call the old observer for a moment.
void setObserver (Observer o) noexcept { observer.store (o, std::memory_order_relaxed); }

bool replacesCFunctions() noexcept { return ZEV_ALLOCHOOK_C_FUNCTIONS != 0; }

bool isInsideHook (std::uintptr_t address) noexcept
{
    // The start belongs to the section; the stop is the first address after it.
    return address >= reinterpret_cast<std::uintptr_t> (__start_zev_allochook)
           && address < reinterpret_cast<std::uintptr_t> (__stop_zev_allochook);
}
} // namespace zev::allochook
