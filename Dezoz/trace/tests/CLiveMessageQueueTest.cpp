/*
 * Checks how CLiveMessageQueue limits its messages and how its blocking takes are woken. The first
 * test follows the count through pushes, a take and a Clear on one thread; the second uses a
 * helper thread to end a wait.
 */
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CLiveMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

// Messages taken all at once wait until each is in hand, so the bound holds either way;
// a Clear while some are taken leaves nothing to lower.
TEST(CLiveMessageQueueTest, TheBoundCountsWhatWaitsAndWhatIsTakenButNotInHand)
{
    CLiveMessageQueue queue(3);
    const std::atomic<bool> running{false};
    for (int i = 0; i < 6; ++i)
        queue.Push(std::make_shared<CZIRKMessage>());
    // A push is refused once more than 3 are waiting, so 4 of the 6 fit and 2 are dropped.
    EXPECT_EQ(queue.Count(), 4u) << "3 waiting take one more";
    EXPECT_EQ(queue.Dropped(), 2u);

    CLiveMessageQueue::Batch batch;
    queue.TakeAll(batch, 0ms, running);
    EXPECT_EQ(batch.size(), 4u);
    EXPECT_FALSE(queue.Push(std::make_shared<CZIRKMessage>())) << "taken, not in hand: still waiting";
    queue.InHand();
    queue.InHand();
    // 4 - 2 = 2, which leaves room for two pushes; the third brings the drops to 2 + 1 + 1 = 4.
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_TRUE(queue.Push(std::make_shared<CZIRKMessage>()));
    EXPECT_TRUE(queue.Push(std::make_shared<CZIRKMessage>()));
    EXPECT_FALSE(queue.Push(std::make_shared<CZIRKMessage>()));
    EXPECT_EQ(queue.Dropped(), 4u);

    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    // Two of the taken messages were not yet in hand at the Clear, so a late InHand meets a count
    // of 0.
    queue.InHand();
    EXPECT_EQ(queue.Count(), 0u) << "nothing below nothing";
    EXPECT_EQ(queue.TakeOne(0ms, running), nullptr);
}

TEST(CLiveMessageQueueTest, ATakeWaitsForAPushOrAStop)
{
    CLiveMessageQueue queue(10);
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        std::this_thread::sleep_for(20ms);
        queue.Push(std::make_shared<CZIRKMessage>());
    });
    EXPECT_NE(queue.TakeOne(10s, stop), nullptr) << "woken by the push";
    pusher.join();

    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        // Set before Wake, or the woken take could see no stop and wait on.
        stop = true;
        queue.Wake();
    });
    const auto start = std::chrono::steady_clock::now();
    CLiveMessageQueue::Batch batch;
    queue.TakeAll(batch, 10s, stop);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "woken by the stop";
    EXPECT_TRUE(batch.empty());
    stopper.join();
}
