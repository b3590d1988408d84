#include "core/CSearchCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

// Every member runs each piece of work once, and a member's failure reaches the owner without
// spoiling the next run.
TEST(CSearchCrewTest, EveryMemberWorksAndAFailureReachesTheOwner)
{
    CSearchCrew crew(3, "CrewTest");
    ASSERT_EQ(crew.Size(), 4u);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::atomic<int>> runs(crew.Size());
        crew.Run([&](size_t member) { ++runs[member]; });
        for (const auto& count : runs)
            EXPECT_EQ(count.load(), 1) << "round " << round;
    }
    for (const size_t failing : {size_t{0}, size_t{2}}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(crew.Run([&](size_t member) {
            ++ran;
            if (member == failing)
                throw std::runtime_error("no room");
        }),
                     std::runtime_error)
            << "member " << failing;
        EXPECT_EQ(ran.load(), 4);
    }
    std::atomic<int> ran{0};
    crew.Run([&](size_t) { ++ran; });
    EXPECT_EQ(ran.load(), 4);
}
