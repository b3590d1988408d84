#include "core/CDeferredRelease.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct FreedLog {
    std::mutex mutex;
    std::vector<std::pair<int, std::thread::id>> freed; // what, where
};

struct Freed {
    FreedLog& log;
    int number;
    ~Freed()
    {
        std::lock_guard lock(log.mutex);
        log.freed.emplace_back(number, std::this_thread::get_id());
    }
};

} // namespace

// A closing window hands the rows over and must not free them itself: they go on the release
// thread, in the order handed, and all of them before the release's owner is gone.
TEST(DeferredReleaseTest, FreesOnItsThreadInOrderAndAllBeforeItGoes)
{
    constexpr int kHanded = 200;
    FreedLog log;
    {
        CDeferredRelease release;
        for (int n = 0; n < kHanded; ++n)
            release.Release(std::unique_ptr<Freed>(new Freed{log, n}));
    }
    ASSERT_EQ(log.freed.size(), static_cast<size_t>(kHanded));
    for (int n = 0; n < kHanded; ++n) {
        EXPECT_EQ(log.freed[static_cast<size_t>(n)].first, n);
        EXPECT_NE(log.freed[static_cast<size_t>(n)].second, std::this_thread::get_id()) << n;
        EXPECT_EQ(log.freed[static_cast<size_t>(n)].second, log.freed.front().second) << "one thread";
    }
}
