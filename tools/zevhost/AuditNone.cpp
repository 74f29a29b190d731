#include "tools/zevhost/Audit.h"

namespace zevhost::audit
{
bool isAvailable() noexcept { return false; }
bool seesCLibraryCalls() noexcept { return false; }
void markThisThread() noexcept {}
void unmarkThisThread() noexcept {}
Counts counts() noexcept { return {}; }
void printFirstStacks() {}
} // namespace zevhost::audit
