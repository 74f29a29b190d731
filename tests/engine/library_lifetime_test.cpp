// The loaded regions' lifetime as their outside readers see it: a reader of the current generation gets in,
// one of a retired generation does not, and a retire waits for a reader inside before it returns.
#include "engine/KQLibraryLifetime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (LibraryLifetime, ReadersOfARetiredGenerationStayOut)
{
    KQLibraryLifetime life;
    const auto built = life.generation();
    ASSERT_TRUE (life.enter (built));
    ASSERT_TRUE (life.enter (built)) << "readers nest";
    life.leave();
    life.leave();
    life.retire();
    EXPECT_NE (life.generation(), built);
    EXPECT_FALSE (life.enter (built));
    EXPECT_TRUE (life.enter (life.generation()));
    life.leave();
}

TEST (LibraryLifetime, ARetireWaitsForTheReaderInside)
{
    KQLibraryLifetime life;
    ASSERT_TRUE (life.enter (life.generation()));
    std::atomic<bool> retired { false };
    std::thread loader ([&] {
        life.retire();
        retired = true;
    });
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (retired.load()) << "the regions stay while a reader is inside";
    life.leave();
    loader.join();
    EXPECT_TRUE (retired.load());
}
