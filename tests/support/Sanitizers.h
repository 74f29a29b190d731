#pragma once

// A sanitizer build runs several times slower: waits that a test gives a program or a window to act scale
// with it, where the test is about what happens, not how soon.

namespace zev::test
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderSanitizer = true;
inline constexpr int kSanitizerSlowdown = 4;
#else
inline constexpr bool kUnderSanitizer = false;
inline constexpr int kSanitizerSlowdown = 1;
#endif

/** A wait in milliseconds for this build. */
constexpr int scaledWait (int ms) noexcept { return ms * kSanitizerSlowdown; }
} // namespace zev::test
