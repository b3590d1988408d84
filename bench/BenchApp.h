#pragma once
// The viewers' benchmark mains with widgets: an offscreen QApplication over the data folder.
#include "BenchMain.h"

#include <QApplication>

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

inline int RunWithApplication(int argc, char** argv, const std::filesystem::path& data)
{
    return RunWithApplication(argc, argv, data, [] { return true; });
}

} // namespace benchmain
