#pragma once
// Logs, throughput files and outside programs for the export tests.
#include "platform/CProcessRunner.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"

#include <LogTestSupport.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace exporttest {

inline ProcessResult RunProgram(std::vector<std::string> argv, const std::string& workingDir = {})
{
    ProcessRequest request;
    request.argv = std::move(argv);
    request.workingDir = workingDir;
    request.timeout = std::chrono::minutes(2);
    return CProcessRunner::Run(request);
}

inline std::string Tool()
{
    return ZIRK_PROGRAM_DIR "/zirk-tool";
}

// A finished log of count one-byte records (50 bytes each) from first, and its index.
inline void WriteIndexedLog(const std::string& path, uint64_t first, int count)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    logtest::WriteLog(path, first, count, 1);
    CLogExtFile index("test");
    ASSERT_EQ(index.CreateFromLog(path), 1) << path;
}

// A throughput file of count samples of kind 1 whose values start at first.
inline void WriteThroughput(const std::string& path, unsigned first, int count)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    CThroughputFile file;
    ASSERT_EQ(file.Open(path, CFile::modeCreate | CFile::modeWrite), 1) << file.GetLastErrorText();
    for (int i = 0; i < count; ++i) {
        RWTSPt sample(CSystemTime(SYSTEMTIME{2024, 5, 2, 14, 10, 20, static_cast<uint16_t>(i % 60), 0}),
                      first + static_cast<unsigned>(i), 1);
        file.WritePT(sample);
    }
    file.Close();
}

// Every file below the folder, as relative paths, with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = zirktest::ReadFile(entry.path().string());
    }
    return files;
}

} // namespace exporttest
