// Automatic saving in ZIRK as a person runs it, on a real X server, against the simulated
// device: auto-save on at 20 MiB with its folder in the scratch folder, the Logger recording
// the simulator's stream (the capture peer asks for it) into logs of 8 MiB. Once the finished
// logs pass the limit, the driver creates the tick file: the clock module (AutoSaveClockModule)
// moves the auto-save timer's time on by one period, the timer's size check runs and one
// archive "<yyyymmdd_hhmmss>.zip" appears, which python's zipfile reads whole and which lists
// the logs and the run's trace log, with every log's throughput merged into one file.
#include "CDevsimProcess.h"
#include "EndToEndSupport.h"

#include "platform/CProcessRunner.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kLimitMiB = 20;
constexpr uint64_t kLogMiB = 8;
// The size check sums the newest 20 finished logs.
constexpr size_t kCheckedLogs = 20;

// Reads the archive whole (testzip) and prints "<size> <name>" a line for each member.
constexpr const char* kZipReader = R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        sys.exit('corrupt member: ' + bad)
    for member in z.infolist():
        print(member.file_size, member.filename)
)";

struct Logs {
    uint64_t bytes = 0;  // of the logs with their index
    size_t count = 0;
    std::string oldest; // title
};

// The Logger's logs ("<title>.otr" beside its index "<title>.lif").
Logs IndexedLogs(const fs::path& folder)
{
    Logs logs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const fs::path& log = entry.path();
        if (log.extension() != ".otr" || !fs::exists(fs::path(log).replace_extension(".lif"), error))
            continue;
        const uintmax_t size = fs::file_size(log, error);
        if (error)
            continue; // gone meanwhile
        ++logs.count;
        logs.bytes += size;
        const std::string title = log.stem().string();
        if (logs.oldest.empty() || title < logs.oldest)
            logs.oldest = title;
    }
    return logs;
}

// The size check counts finished logs; the one being written is at most a log's size.
bool FinishedPastLimit(const fs::path& folder)
{
    const Logs logs = IndexedLogs(folder);
    return logs.bytes > (kLimitMiB + kLogMiB + 1) * kMiB;
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

std::vector<std::string> Archives(const fs::path& folder)
{
    static const std::regex kName(R"(^\d{8}_\d{6}\.zip$)");
    std::vector<std::string> names = FolderEntries(folder);
    std::erase_if(names, [](const std::string& name) { return !std::regex_match(name, kName); });
    return names;
}

// Member name -> size, as python's zipfile reads them; empty with the reason when it cannot.
std::map<std::string, uint64_t> ZipMembers(const fs::path& archive, std::string& problem)
{
    ProcessRequest request;
    request.argv = {ZIRK_PYTHON, "-c", kZipReader, archive.string()};
    const ProcessResult result = CProcessRunner::Run(request);
    std::map<std::string, uint64_t> members;
    if (!result.Succeeded()) {
        problem = "zipfile: " + result.error + result.err;
        return members;
    }
    std::istringstream lines(result.out);
    uint64_t size = 0;
    std::string name;
    while (lines >> size && std::getline(lines >> std::ws, name))
        members[name] = size;
    return members;
}

TEST(AutoSaveEndToEnd, OneWholeArchiveOfTheLogsAtTheTickAfterTheLimit)
{
    const fs::path program = ZIRK_PROGRAM_DIR;
    const zirktest::TempDir scratch;
    const fs::path root = scratch.Path();
    const fs::path data = root / "data";
    const fs::path autosave = root / "autosave";
    const fs::path tick = root / "tick";
    const fs::path zirkFolder = root / "program";
    ASSERT_TRUE(endtoend::MakeProgramFolder(
        program, {{"libCommand.so", ZIRK_CAPTURE_PEER}, {"libAudioBench.so", ZIRK_AUTOSAVE_CLOCK}}, zirkFolder));
    endtoend::UseScratchHome(root, data);
    setenv("ZIRK_AUTOSAVE_TICK_FILE", tick.c_str(), 1);

    CDevsimProcess devsim;
    std::string error;
    ASSERT_TRUE(endtoend::StartDevice(devsim, program, data, 50000, error)) << error;
    ASSERT_TRUE(endtoend::SetConfig(program, data,
                                    {{"Common\\AutoSave", "true"},
                                     {"Common\\MaxSaveFileSize", std::to_string(kLimitMiB)},
                                     {"Common\\AutoSaveFolder", autosave.string()},
                                     {"Logger\\MaxFilesizeInMB", std::to_string(kLogMiB)}}));

    endtoend::ZirkChild zirk(zirkFolder, data, {"-c", "-s"}, "autosave");
    ASSERT_TRUE(zirk.Started());
    // The trace log and the simulator's output, should a step fail.
    const auto report = [&] { return endtoend::Report(zirk, devsim); };
    ASSERT_TRUE(zirk.WaitForLine("the auto-save timer runs on the clock given", 60s)) << report();
    ASSERT_TRUE(zirk.WaitForLine("Start-up done: online", 60s)) << report();
    ASSERT_TRUE(zirk.WaitForLine("end-to-end peer: capture asked for", 60s)) << report();
    ASSERT_TRUE(zirktest::Eventually([&] { return FinishedPastLimit(data / "omni_data"); }, 300s, 200ms))
        << "the finished logs stay below " << kLimitMiB << " MiB: " << IndexedLogs(data / "omni_data").bytes
        << " bytes\n" << report();
    const Logs atTick = IndexedLogs(data / "omni_data");
    ASSERT_LE(atTick.count, kCheckedLogs) << "the size check looks at the newest logs only";

    {
        std::ofstream created(tick);
        created << '\n';
    }
    ASSERT_TRUE(zirktest::Eventually([&] { return !fs::exists(tick); }, 60s, 50ms)) << "the clock takes the tick\n"
                                                                                     << report();
    ASSERT_TRUE(zirktest::Eventually([&] { return !Archives(autosave).empty(); }, 180s, 200ms))
        << "no archive in " << autosave << "\n" << report();
    const std::vector<std::string> archives = Archives(autosave);
    ASSERT_EQ(archives.size(), 1u);

    std::string problem;
    const auto members = ZipMembers(autosave / archives.front(), problem);
    ASSERT_TRUE(problem.empty()) << problem;
    // The logs are merged into the oldest, with their index; more than one log went in.
    const auto log = members.find(atTick.oldest + ".otr");
    ASSERT_NE(log, members.end()) << atTick.oldest << ".otr is not in " << archives.front();
    EXPECT_GT(log->second, kLogMiB * kMiB) << "the logs are merged into " << log->first;
    EXPECT_TRUE(members.count(atTick.oldest + ".lif")) << "the index of " << atTick.oldest;
    const auto traceLog = std::find_if(members.begin(), members.end(), [](const auto& member) {
        return member.first.rfind("Logs/", 0) == 0 && member.first.ends_with("/ZIRK.log");
    });
    EXPECT_NE(traceLog, members.end()) << "the run's trace log";
    std::printf("%s: %zu members, %s of %llu bytes from %zu logs of %llu bytes at the tick\n", archives.front().c_str(),
                members.size(), log->first.c_str(), static_cast<unsigned long long>(log->second), atTick.count,
                static_cast<unsigned long long>(atTick.bytes));

    // A slow machine may reach the limit after a real period: that check saves, the tick's does not.
    const std::string trace = zirk.Log();
    const size_t tickAt = trace.find("end-to-end clock: a tick taken");
    const size_t saveAt = trace.find("Total size:");
    std::printf("the size check that saved ran %s the driver's tick\n", saveAt > tickAt ? "after" : "before");
    // The log being written when the save came was closed for it, with its raw dump: the
    // throughput files of every log merge into one.
    EXPECT_TRUE(std::any_of(members.begin(), members.end(), [](const auto& m) { return m.first.ends_with(".tdf"); }))
        << "the throughput file";
    EXPECT_EQ(trace.find(": not merged: "), std::string::npos) << "a file the export could not merge";

    EXPECT_EQ(zirk.Terminate(SIGTERM, 120s), 0) << report();
    EXPECT_EQ(FolderEntries(autosave), archives) << "one archive, and nothing beside it";
    devsim.Stop();
}

} // namespace
