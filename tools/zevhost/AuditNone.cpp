/*
 * Lets callers use the audit unconditionally: marks do nothing, counts stay zero, and isAvailable
 * tells them that zero means unmeasured.
 */
#include "tools/zevhost/Audit.h"

namespace zevhost::audit
{
bool isAvailable() noexcept { return false; }
bool seesCLibraryCalls() noexcept { return false; }
void markThisThread() noexcept {}
void unmarkThisThread() noexcept {}
void beginHostAutomation() noexcept {}
void endHostAutomation() noexcept {}
void auditOnlyLibrary (const char*) noexcept {}
void exemptLock (const void*) noexcept {}
Counts counts() noexcept { return {}; }
void printFirstStacks() {}
} // namespace zevhost::audit
