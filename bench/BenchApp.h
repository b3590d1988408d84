#pragma once
// The viewers' benchmark mains with widgets: an offscreen QApplication over the data folder.
#include "BenchMain.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace benchmain {

// The benchmarks on an application over the data folder; `prepare` runs once the application
// exists (a database load, say), and its false ends the run with 1.
template <typename Prepare>
int RunWithApplication(int argc, char** argv, const std::filesystem::path& data, Prepare prepare)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    UseDataFolder(data);
    QApplication app(argc, argv);
    if (!prepare())
        return 1;
    return RunBenchmarks(argc, argv);
}

// Runs the event loop from start() until done() holds, or at most `limitMs`; seconds from the
// start.
inline double RunUntil(const std::function<void()>& start, const std::function<bool()>& done,
                       int limitMs = 1800000)
{
    using Clock = std::chrono::steady_clock;
    QEventLoop loop;
    Clock::time_point began;
    bool started = false;
    QTimer::singleShot(10, &loop, [&] {
        began = Clock::now();
        started = true;
        start();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (started && done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return std::chrono::duration<double>(Clock::now() - began).count();
}

inline int RunWithApplication(int argc, char** argv, const std::filesystem::path& data)
{
    return RunWithApplication(argc, argv, data, [] { return true; });
}

} // namespace benchmain
