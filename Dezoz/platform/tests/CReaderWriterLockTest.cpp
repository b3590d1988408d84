/*
 * Checks whom the lock lets in while a reader holds it and a writer waits, with default and with
 * writer preference. Each test publishes the writer's kernel thread id and polls its state, so
 * that the decisive request comes only when the writer is really blocked.
 */
#include "platform/CReaderWriterLock.h"
#include "platform/CThreadName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

char ThreadState(unsigned tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // Searched from the end, since a thread name may itself contain a parenthesis. In "7 (a) b) S"
    // the state is two characters after the last one.
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// A reader takes the shared side again while a writer is already waiting.
TEST(CReaderWriterLockTest, NestedSharedLockPassesAWaitingWriter)
{
    CReaderWriterLock lock;
    std::shared_lock outer(lock);
    std::atomic<unsigned> writerTid{0};
    std::atomic<bool> written{false};
    std::thread writer([&] {
        writerTid = CThreadName::CurrentId();
        std::unique_lock exclusive(lock);
        written = true;
    });
    // S means sleeping: the writer has stored its id and is now blocked.
    while (writerTid == 0 || ThreadState(writerTid) != 'S')
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(written);
    EXPECT_TRUE(lock.try_lock_shared()) << "the nested shared request must not queue behind the writer";
    lock.unlock_shared();
    // The nested hold is given back, but outer still keeps the shared side.
    EXPECT_FALSE(lock.try_lock());
    outer.unlock();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock_shared());
    lock.unlock();
}

// With writers preferred, a waiting writer holds back a new reader.
TEST(CReaderWriterLockTest, WaitingWriterHoldsBackNewReadersWhenPreferred)
{
    CReaderWriterLock lock(CReaderWriterLock::Prefer::Writers);
    std::shared_lock first(lock);
    std::atomic<unsigned> writerTid{0};
    std::atomic<bool> written{false};
    std::thread writer([&] {
        writerTid = CThreadName::CurrentId();
        std::unique_lock exclusive(lock);
        written = true;
    });
    while (writerTid == 0 || ThreadState(writerTid) != 'S')
        std::this_thread::sleep_for(1ms);
    std::atomic<bool> secondReader{false};
    std::thread reader([&] {
        std::shared_lock shared(lock);
        secondReader = true;
        EXPECT_TRUE(written) << "the new reader must come after the waiting writer";
    });
    // Gives the second reader time to reach the lock; it must still be held back although only a
    // reader owns it.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(secondReader);
    first.unlock();
    writer.join();
    reader.join();
    EXPECT_TRUE(secondReader);
}

} // namespace
