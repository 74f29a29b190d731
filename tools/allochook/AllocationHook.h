#pragma once

// The program's one replacement of the global allocation functions: every form of operator new, and malloc,
// calloc, realloc, aligned_alloc, memalign and posix_memalign (the C functions only in builds without a
// sanitizer, which intercepts them itself). Each allocation first calls the observer, when one is set.
// Linking AllocationHook.cpp into a program replaces the functions of that program; the tests' allocation
// guard (tests/support/AllocationGuard) and the audio-thread audit of zevhost_audit observe through it.

#include <cstdint>

namespace zev::allochook
{
/** Called on the allocating thread before each allocation. It must not allocate. */
using Observer = void (*)() noexcept;

/** Process-wide; null for none. Any thread. */
void setObserver (Observer observer) noexcept;

/** Whether the C functions are replaced too, not only operator new. */
bool replacesCFunctions() noexcept;

/** Whether `address` lies in the replacement functions' own code, so a stack walk can pass over them to
    the caller that allocated. */
bool isInsideHook (std::uintptr_t address) noexcept;
} // namespace zev::allochook
