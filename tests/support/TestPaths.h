#pragma once

// Where the tests find the source and build trees. Every test source includes this header (the build force-
// includes it); the paths themselves are compiled into the support library alone, so a test's object does not
// depend on where its checkout lies and a compiler cache shares it between checkouts.

namespace zev::test
{
/** The source tree and the build tree, as absolute paths. Any thread. */
const char* sourceDirectoryPath() noexcept;
const char* binaryDirectoryPath() noexcept;
} // namespace zev::test

#define ZEV_SOURCE_DIR (::zev::test::sourceDirectoryPath())
#define ZEV_BINARY_DIR (::zev::test::binaryDirectoryPath())
