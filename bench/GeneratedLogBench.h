#pragma once
// What the log viewer's benchmarks share: generated logs of the sample database in the
// benchmark folder (LogBench.h), and the machine's load to report beside every figure.
#include "CLogGenerator.h"
#include "CSimCatalog.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace genbench {

inline double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

inline std::shared_ptr<const CSimCatalog> Catalog()
{
    std::string error;
    // Held, not a literal: GCC 12 misreads the literal's concatenations (-Warray-bounds) once inlined.
    static const std::string programDir = ZIRK_PROGRAM_DIR;
    return CSimCatalog::Load(programDir + "/DB/reports.txt", programDir + "/config/dbkey", error);
}

// A generated log of at least bytes with its index; false (the benchmark skipped) when it
// cannot be made.
inline bool GenerateLog(benchmark::State& state, const std::string& path, uint64_t bytes,
                        CLogGenerator::Options options = {})
{
    auto catalog = Catalog();
    if (!catalog) {
        state.SkipWithError("the sample database does not load");
        return false;
    }
    options.count = UINT64_MAX;
    CLogGenerator generator(catalog, options);
    std::string error;
    bool ok = generator.Begin(path, error);
    while (ok && std::filesystem::file_size(path) < bytes)
        ok = generator.Append(100000, error);
    ok = ok && generator.Finish(error);
    if (!ok)
        state.SkipWithError(("log: " + error).c_str());
    return ok;
}

// A generated log of that many messages with its index; false (the benchmark skipped) when it
// cannot be made.
inline bool WriteLog(benchmark::State& state, const std::string& path, uint64_t messages)
{
    auto catalog = Catalog();
    if (!catalog) {
        state.SkipWithError("the sample database does not load");
        return false;
    }
    CLogGenerator::Options options;
    options.count = messages;
    CLogGenerator generator(catalog, options);
    std::string error;
    if (!generator.Write(path, error)) {
        state.SkipWithError(("log: " + error).c_str());
        return false;
    }
    return true;
}

} // namespace genbench
