#pragma once
// What the viewers' benchmark mains share: a data folder with the program's database key (the
// sample database is enciphered with it) as ZIRK_DATA_DIR, and the run of the benchmarks chosen
// on the command line. BenchApp.h adds the application for benchmarks with widgets.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchmain {

inline void UseDataFolder(const std::filesystem::path& data)
{
    std::filesystem::create_directories(data / "config");
    // Held, not a literal: GCC 12 misreads the literal's concatenations (-Warray-bounds) once inlined.
    static const std::string programDir = ZIRK_PROGRAM_DIR;
    std::filesystem::copy_file(programDir + "/config/dbkey", data / "config/dbkey",
                               std::filesystem::copy_options::overwrite_existing);
    setenv("ZIRK_DATA_DIR", data.c_str(), 1);
}

inline int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchmain
