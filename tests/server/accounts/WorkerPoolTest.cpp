#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "server/accounts/AttemptLimiter.h"
#include "server/accounts/WorkerPool.h"

namespace server::accounts {
namespace {

TEST(WorkerPoolTest, AFullQueueRefusesAndWhatWasTakenRunsBeforeTheEnd) {
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> ran{0};
    {
        WorkerPool pool(1, 2);
        std::promise<void> started;
        ASSERT_TRUE(pool.Post([&] {
            started.set_value();
            released.wait();
            ++ran;
        }));
        started.get_future().wait();  // the worker is busy; the queue is empty
        EXPECT_TRUE(pool.Post([&] { ++ran; }));
        EXPECT_TRUE(pool.Post([&] { ++ran; }));
        EXPECT_FALSE(pool.Post([&] { ++ran; }));
        release.set_value();
    }
    EXPECT_EQ(ran, 3);
}

TEST(AttemptLimiterTest, AKeyWaitsForTheEndOfAFullWindowAndAForgivenAttemptIsNotCounted) {
    AttemptLimiter limiter(600, 2);
    for (int i = 0; i < 3; ++i) limiter.Count("a", 1000 + i);
    limiter.Forgive("a");
    EXPECT_EQ(limiter.WaitLeft("a", 3, 1010), 0);
    limiter.Count("a", 1010);
    EXPECT_EQ(limiter.WaitLeft("a", 3, 1010), 590);
    EXPECT_EQ(limiter.WaitLeft("a", 3, 1600), 0);
    // Full of live windows, a new key goes uncounted rather than pushing a limited one out.
    limiter.Count("b", 1010);
    limiter.Count("c", 1010);
    EXPECT_EQ(limiter.WaitLeft("c", 1, 1010), 0);
    EXPECT_EQ(limiter.WaitLeft("a", 3, 1010), 590);
}

}  // namespace
}  // namespace server::accounts
