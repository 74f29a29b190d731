/*
 * Hands out the two tree paths that the build defines as macros.
 */
#include "tests/support/TestPaths.h"

namespace zev::test
{
const char* sourceDirectoryPath() noexcept { return ZEV_TEST_SOURCE_DIR; }
const char* binaryDirectoryPath() noexcept { return ZEV_TEST_BINARY_DIR; }
} // namespace zev::test
