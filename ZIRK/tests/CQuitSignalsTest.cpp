// The quit signals in a child process: the first SIGTERM runs the close on the user-interface
// thread; a second one while that close still runs ends the process at once.
#include "CQuitSignals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

namespace {

// Both signals go to this thread, as the kernel sends a process's signal to the one thread
// that does not block it (main blocks them before any thread starts).
[[noreturn]] void CloseThatReceivesASecondSignal()
{
    CQuitSignals::Block();
    CQuitSignals quit([](int signal) {
        std::fprintf(stderr, "closing on signal %d\n", signal);
        // The close is still running here.
        pthread_kill(pthread_self(), SIGTERM);
        std::fprintf(stderr, "the second signal did not end the process\n");
        _exit(0);
    });
    pthread_kill(pthread_self(), SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    std::fprintf(stderr, "the first signal never arrived\n");
    _exit(3);
}

} // namespace

TEST(CQuitSignalsTest, FirstSignalClosesSecondEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CloseThatReceivesASecondSignal(), testing::KilledBySignal(SIGTERM), "closing on signal 15");
}
