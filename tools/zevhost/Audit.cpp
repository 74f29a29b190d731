#include "tools/zevhost/Audit.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ZEVHOST_AUDIT_C_LIBRARY 0
#else
 #define ZEVHOST_AUDIT_C_LIBRARY 1
#endif

namespace
{
enum Kind { allocation, lock, yield, wait, io };

thread_local int marked = 0;
thread_local int inside = 0;   // a counted call that calls another is counted once
std::atomic<std::int64_t> tallies[5] {};

constexpr int kStacks = 4, kFrames = 40;
void* stacks[kStacks][kFrames];
int stackDepths[kStacks] {};
int stackKinds[kStacks] {};
std::atomic<int> stacksTaken { 0 };

struct Reentry
{
    Reentry() noexcept { ++inside; }
    ~Reentry() { --inside; }
};

void note (Kind kind) noexcept
{
    if (marked == 0 || inside > 0)
        return;
    const Reentry guard;
    tallies[kind].fetch_add (1, std::memory_order_relaxed);
    const int slot = stacksTaken.fetch_add (1, std::memory_order_relaxed);
    if (slot < kStacks)
    {
        stackKinds[slot] = kind;
        stackDepths[slot] = backtrace (stacks[slot], kFrames);
    }
}

template <typename F>
F real (const char* name) noexcept
{
    return reinterpret_cast<F> (dlsym (RTLD_NEXT, name));
}
} // namespace

namespace zevhost::audit
{
bool isAvailable() noexcept { return true; }
bool seesCLibraryCalls() noexcept { return ZEVHOST_AUDIT_C_LIBRARY != 0; }

void markThisThread() noexcept
{
    // backtrace loads its unwinder on first use, which allocates: before any thread is marked.
    static const bool warmed = [] {
        void* frames[4];
        return backtrace (frames, 4) >= 0;
    }();
    (void) warmed;
    ++marked;
}

void unmarkThisThread() noexcept { --marked; }

Counts counts() noexcept
{
    Counts c;
    c.allocations = tallies[allocation].load();
    c.locks = tallies[lock].load();
    c.yields = tallies[yield].load();
    c.waits = tallies[wait].load();
    c.io = tallies[io].load();
    return c;
}

void printFirstStacks()
{
    static const char* const names[] = { "allocation", "lock", "yield", "wait", "I/O" };
    const int n = stacksTaken.load() < kStacks ? stacksTaken.load() : kStacks;
    for (int i = 0; i < n; ++i)
    {
        const char* name = names[stackKinds[i]];
        (void) ! write (2, "audit: the audio thread's ", 26);
        (void) ! write (2, name, __builtin_strlen (name));
        (void) ! write (2, " from:\n", 7);
        backtrace_symbols_fd (stacks[i], stackDepths[i], 2);
    }
}
} // namespace zevhost::audit

//==============================================================================
// Allocation: every form of operator new, and the C functions where no sanitizer owns them.

#if ZEVHOST_AUDIT_C_LIBRARY
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t n)
{
    note (allocation);
    return __libc_malloc (n);
}

void* calloc (size_t count, size_t n)
{
    note (allocation);
    return __libc_calloc (count, n);
}

void* realloc (void* p, size_t n)
{
    note (allocation);
    return __libc_realloc (p, n);
}

void* aligned_alloc (size_t alignment, size_t n)
{
    note (allocation);
    return __libc_memalign (alignment, n);
}

void* memalign (size_t alignment, size_t n)
{
    note (allocation);
    return __libc_memalign (alignment, n);
}

int posix_memalign (void** out, size_t alignment, size_t n)
{
    note (allocation);
    void* p = __libc_memalign (alignment, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

//==============================================================================
// Locks, yields, waits and I/O, as the C library offers them.

int pthread_mutex_lock (pthread_mutex_t* m)
{
    static const auto next = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    note (lock);
    return next (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    static const auto next = real<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    note (lock);
    return next (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    static const auto next = real<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    note (lock);
    return next (l);
}

int sched_yield() noexcept
{
    static const auto next = real<int (*)()> ("sched_yield");
    note (yield);
    return next();
}

int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    static const auto next = real<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
    note (wait);
    return next (c, m);
}

int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    static const auto next = real<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> ("pthread_cond_timedwait");
    note (wait);
    return next (c, m, t);
}

int nanosleep (const struct timespec* t, struct timespec* rest)
{
    static const auto next = real<int (*) (const struct timespec*, struct timespec*)> ("nanosleep");
    note (wait);
    return next (t, rest);
}

int clock_nanosleep (clockid_t clock, int flags, const struct timespec* t, struct timespec* rest)
{
    static const auto next = real<int (*) (clockid_t, int, const struct timespec*, struct timespec*)> ("clock_nanosleep");
    note (wait);
    return next (clock, flags, t, rest);
}

int sem_wait (sem_t* s)
{
    static const auto next = real<int (*) (sem_t*)> ("sem_wait");
    note (wait);
    return next (s);
}

ssize_t write (int fd, const void* data, size_t n)
{
    static const auto next = real<ssize_t (*) (int, const void*, size_t)> ("write");
    note (io);
    return next (fd, data, n);
}

ssize_t read (int fd, void* data, size_t n)
{
    static const auto next = real<ssize_t (*) (int, void*, size_t)> ("read");
    note (io);
    return next (fd, data, n);
}

ssize_t send (int fd, const void* data, size_t n, int flags)
{
    static const auto next = real<ssize_t (*) (int, const void*, size_t, int)> ("send");
    note (io);
    return next (fd, data, n, flags);
}

ssize_t sendmsg (int fd, const struct msghdr* message, int flags)
{
    static const auto next = real<ssize_t (*) (int, const struct msghdr*, int)> ("sendmsg");
    note (io);
    return next (fd, message, flags);
}
}

namespace
{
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
    return posix_memalign (&p, a < sizeof (void*) ? sizeof (void*) : a, n == 0 ? 1 : n) == 0 ? p : nullptr;
}
} // namespace
#endif

namespace
{
void* allocateOrThrow (std::size_t n)
{
    note (allocation);
    if (void* p = rawAllocate (n))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t n, std::align_val_t a)
{
    note (allocation);
    if (void* p = rawAllocate (n, (std::size_t) a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t n) { return allocateOrThrow (n); }
void* operator new[] (std::size_t n) { return allocateOrThrow (n); }
void* operator new (std::size_t n, std::align_val_t a) { return allocateAlignedOrThrow (n, a); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allocateAlignedOrThrow (n, a); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept { note (allocation); return rawAllocate (n); }
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept { note (allocation); return rawAllocate (n); }
void* operator new (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { note (allocation); return rawAllocate (n, (std::size_t) a); }
void* operator new[] (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { note (allocation); return rawAllocate (n, (std::size_t) a); }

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
