/*
 * Counts the allocations, locks, yields, waits and I/O that marked threads make, by standing in
 * front of the C library's functions. A replacement finds the real function, reports to note and
 * forwards the call. note filters by the thread's mark, by nesting and by the caller's address,
 * then raises an atomic tally and keeps the first few stacks. The library range and the exempt
 * locks belong in place before a thread is marked, and the stacks are for reading once the marked
 * threads are done.
 */
#include "tools/zevhost/Audit.h"

#include "tools/allochook/AllocationHook.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

#include <dlfcn.h>
#include <link.h>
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

// Every function of the audit that sits on the stack of a counted call lives in one section, so that the
// first frame outside it is the caller the call is charged to.
#define ZEVHOST_HOOK __attribute__ ((section ("zevaudit_hooks"), noinline))

// The linker provides __start_ and __stop_ symbols for a section whose name is a valid C
// identifier, so renaming the section means renaming these too.
extern "C" const char __start_zevaudit_hooks[];
extern "C" const char __stop_zevaudit_hooks[];

namespace
{
// The values index tallies and both name tables, so their order must match.
enum Kind { allocation, lock, yield, wait, io, wrapperLock };

// A depth, not a flag: marks may nest, and each must be undone on the same thread.
thread_local int marked = 0;
thread_local int inside = 0;   // a counted call that calls another is counted once
thread_local int inAutomation = 0;
std::atomic<std::int64_t> tallies[6] {};

// Fixed storage, so that keeping a stack allocates nothing on the audited thread.
constexpr int kStacks = 4, kFrames = 40;
void* stacks[kStacks][kFrames];
int stackDepths[kStacks] {};
int stackKinds[kStacks] {};
std::atomic<int> stacksTaken { 0 };

// A start of 0 means no library was chosen; a null entry in exempt is a free slot.
std::atomic<std::uintptr_t> libraryStart { 0 }, libraryEnd { 0 };
std::atomic<const void*> exempt[64] {};

/** Whether the caller of the hooked function (the first frame outside the hooks) is the plug-in's code. */
bool fromAuditedLibrary (void* const* frames, int depth) noexcept
{
    const auto start = libraryStart.load (std::memory_order_relaxed), end = libraryEnd.load (std::memory_order_relaxed);
    // Without a chosen library every caller counts.
    if (start == 0)
        return true;
    const auto hooksStart = reinterpret_cast<std::uintptr_t> (__start_zevaudit_hooks);
    const auto hooksEnd = reinterpret_cast<std::uintptr_t> (__stop_zevaudit_hooks);
    for (int i = 0; i < depth; ++i)
    {
        // Frames run from the innermost outwards, so the hooks come first and are skipped; the
        // first other frame alone decides, even if the library appears further up.
        const auto a = reinterpret_cast<std::uintptr_t> (frames[i]);
        if ((a >= hooksStart && a < hooksEnd) || zev::allochook::isInsideHook (a))
            continue;
        return a >= start && a < end;
    }
    return false;
}

[[maybe_unused]] bool isExempt (const void* mutex) noexcept
{
    for (auto& e : exempt)
        if (e.load (std::memory_order_relaxed) == mutex)
            return true;
    return false;
}

// Scoped, so that each early return in note lowers the count again.
struct Reentry
{
    Reentry() noexcept { ++inside; }
    ~Reentry() { --inside; }
};

// Must stay out of line and in the hook section: inlined into code elsewhere, its frame would be
// taken for the caller.
ZEVHOST_HOOK void note (Kind kind) noexcept
{
    if (marked == 0 || inside > 0)
        return;
    // Taken before backtrace, because what note itself calls may reach a hooked function and would
    // otherwise come back here.
    const Reentry guard;
    void* frames[kFrames];
    const int depth = backtrace (frames, kFrames);
    if (! fromAuditedLibrary (frames, depth))
        return;
    // Only locks are diverted during automation; an allocation or a wait there still counts as the
    // plug-in's. No stack is kept for these.
    if (kind == lock && inAutomation > 0)
    {
        tallies[wrapperLock].fetch_add (1, std::memory_order_relaxed);
        return;
    }
    tallies[kind].fetch_add (1, std::memory_order_relaxed);
    // ZEVHOST_AUDIT_STACKS=lock (or allocation, yield, wait, io) keeps the stacks of that kind only.
    static const char* const only = std::getenv ("ZEVHOST_AUDIT_STACKS");
    static const char* const kindNames[] = { "allocation", "lock", "yield", "wait", "io", "wrapper" };
    if (only != nullptr && __builtin_strcmp (only, kindNames[kind]) != 0)
        return;
    // The atomic increment hands each counted call its own slot, so two threads never fill the
    // same one. Past the fourth, only the counter moves.
    const int slot = stacksTaken.fetch_add (1, std::memory_order_relaxed);
    if (slot < kStacks)
    {
        stackKinds[slot] = kind;
        stackDepths[slot] = depth;
        for (int i = 0; i < depth; ++i)
            stacks[slot][i] = frames[i];
    }
}

// Allocations come through the program's allocation hook (tools/allochook), which calls this.
ZEVHOST_HOOK void noteAllocation() noexcept { note (allocation); }

// RTLD_NEXT skips this program's own definition and finds the next one in the search order, which
// is the C library's. Asking for the default symbol would return the replacement and recurse
// without end.
template <typename F>
F real (const char* name) noexcept
{
    return reinterpret_cast<F> (dlsym (RTLD_NEXT, name));
}
} // namespace

namespace zevhost::audit
{
bool isAvailable() noexcept { return true; }
bool seesCLibraryCalls() noexcept { return ZEVHOST_AUDIT_C_LIBRARY != 0 && zev::allochook::replacesCFunctions(); }

void markThisThread() noexcept
{
    // backtrace loads its unwinder on first use, which allocates: before any thread is marked.
    static const bool warmed = [] {
        void* frames[4];
        return backtrace (frames, 4) >= 0;
    }();
    (void) warmed;
    zev::allochook::setObserver (&noteAllocation);
    // Raised last, so that the warm-up and the observer's installation are not counted.
    ++marked;
}

void unmarkThisThread() noexcept { --marked; }
void beginHostAutomation() noexcept { ++inAutomation; }
void endHostAutomation() noexcept { --inAutomation; }

// Walks the loaded objects and compares names as exact strings, so the path must be spelt as the
// loader knows it. With no match both bounds become 0 and every caller counts again.
void auditOnlyLibrary (const char* path) noexcept
{
    struct Search
    {
        const char* path;
        std::uintptr_t start = 0, end = 0;
    } search { path };
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data) {
            auto& s = *static_cast<Search*> (data);
            if (info->dlpi_name == nullptr || __builtin_strcmp (info->dlpi_name, s.path) != 0)
                return 0;
            // The range spans all loadable segments, from the lowest start to the highest end.
            // With a base of 0x7000 and segments at 0 (size 0x1000) and 0x2000 (size 0x500), it is
            // 0x7000 up to 0x9500.
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& h = info->dlpi_phdr[i];
                if (h.p_type != PT_LOAD)
                    continue;
                const auto a = (std::uintptr_t) (info->dlpi_addr + h.p_vaddr);
                s.start = s.start == 0 ? a : (a < s.start ? a : s.start);
                s.end = a + h.p_memsz > s.end ? a + h.p_memsz : s.end;
            }
            // A non-zero result ends the walk.
            return 1;
        },
        &search);
    libraryStart.store (search.start);
    libraryEnd.store (search.end);
}

// Claims the first free slot atomically, so several threads may register locks at once. When all
// 64 are taken the mutex is not stored and goes on being counted.
void exemptLock (const void* mutex) noexcept
{
    for (auto& e : exempt)
    {
        // Reset for each slot, because a failed exchange overwrites it with the value it found.
        const void* none = nullptr;
        if (e.compare_exchange_strong (none, mutex))
            return;
    }
}

// The tallies are read one after another, so while marked threads still run the figures may belong
// to slightly different moments.
Counts counts() noexcept
{
    Counts c;
    c.allocations = tallies[allocation].load();
    c.locks = tallies[lock].load();
    c.yields = tallies[yield].load();
    c.waits = tallies[wait].load();
    c.io = tallies[io].load();
    c.wrapperLocks = tallies[wrapperLock].load();
    return c;
}

void printFirstStacks()
{
    static const char* const names[] = { "allocation", "lock", "yield", "wait", "I/O" };
    // stacksTaken keeps rising past the kept stacks, hence the cap.
    const int n = stacksTaken.load() < kStacks ? stacksTaken.load() : kStacks;
    for (int i = 0; i < n; ++i)
    {
        // Five names suffice, since note returns before keeping a stack for a wrapper lock.
        const char* name = names[stackKinds[i]];
        (void) ! write (2, "audit: the audio thread's ", 26);
        (void) ! write (2, name, __builtin_strlen (name));
        (void) ! write (2, " from:\n", 7);
        backtrace_symbols_fd (stacks[i], stackDepths[i], 2);
    }
}
} // namespace zevhost::audit

#if ZEVHOST_AUDIT_C_LIBRARY
// These carry the C library's names and signatures, so the dynamic linker can bind a plug-in's
// calls to them. The real function is looked up once per replacement and kept. note runs before
// the forwarded call, so a call that blocks is already counted.
extern "C"
{
//==============================================================================
// Locks, yields, waits and I/O, as the C library offers them.

ZEVHOST_HOOK int pthread_mutex_lock (pthread_mutex_t* m)
{
    static const auto next = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    if (! isExempt (m))
        note (lock);
    return next (m);
}

ZEVHOST_HOOK int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    static const auto next = real<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    note (lock);
    return next (l);
}

ZEVHOST_HOOK int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    static const auto next = real<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    note (lock);
    return next (l);
}

ZEVHOST_HOOK int sched_yield() noexcept
{
    static const auto next = real<int (*)()> ("sched_yield");
    note (yield);
    return next();
}

ZEVHOST_HOOK int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    static const auto next = real<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
    note (wait);
    return next (c, m);
}

ZEVHOST_HOOK int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    static const auto next = real<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> ("pthread_cond_timedwait");
    note (wait);
    return next (c, m, t);
}

ZEVHOST_HOOK int nanosleep (const struct timespec* t, struct timespec* rest)
{
    static const auto next = real<int (*) (const struct timespec*, struct timespec*)> ("nanosleep");
    note (wait);
    return next (t, rest);
}

ZEVHOST_HOOK int clock_nanosleep (clockid_t clock, int flags, const struct timespec* t, struct timespec* rest)
{
    static const auto next = real<int (*) (clockid_t, int, const struct timespec*, struct timespec*)> ("clock_nanosleep");
    note (wait);
    return next (clock, flags, t, rest);
}

ZEVHOST_HOOK int sem_wait (sem_t* s)
{
    static const auto next = real<int (*) (sem_t*)> ("sem_wait");
    note (wait);
    return next (s);
}

// Counts whatever the descriptor refers to, be it a file, a pipe or a terminal. printFirstStacks
// writes through here too, which counts only on a marked thread.
ZEVHOST_HOOK ssize_t write (int fd, const void* data, size_t n)
{
    static const auto next = real<ssize_t (*) (int, const void*, size_t)> ("write");
    note (io);
    return next (fd, data, n);
}

ZEVHOST_HOOK ssize_t read (int fd, void* data, size_t n)
{
    static const auto next = real<ssize_t (*) (int, void*, size_t)> ("read");
    note (io);
    return next (fd, data, n);
}

ZEVHOST_HOOK ssize_t send (int fd, const void* data, size_t n, int flags)
{
    static const auto next = real<ssize_t (*) (int, const void*, size_t, int)> ("send");
    note (io);
    return next (fd, data, n, flags);
}

ZEVHOST_HOOK ssize_t sendmsg (int fd, const struct msghdr* message, int flags)
{
    static const auto next = real<ssize_t (*) (int, const struct msghdr*, int)> ("sendmsg");
    note (io);
    return next (fd, message, flags);
}
}
#endif
