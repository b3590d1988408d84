// The Logger on the live road: the simulator program on a pseudo-terminal, the device-link
// library as the program loads it, and logs of 1 MiB read back with zirk-tool.
#include "CDevsimProcess.h"
#include "CTraceGenerator.h"
#include "GeneratedLogSupport.h"
#include "LoggerTestSupport.h"
#include "core/CXMLAdapter.h"
#include "platform/CAppPaths.h"
#include "storage/COmnitraceFile.h"
#include "storage/CThroughputFile.h"
#include "FakeMainWindowImc.h"
#include "ImcTestSupport.h"
#include "core/CImcBulidIn.h"
#include "core/ImcMessages.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The device sends one message more than this, its ready message, so the checks below compare
// against kCount + 1, that is 200001.
constexpr uint64_t kCount = 200000;
const std::string kLibrary = std::string(ZIRK_PROGRAM_DIR "/libCommunications.so");

// zirk-tool, which must succeed.
ProcessResult RunTool(const std::vector<std::string>& args)
{
    ProcessResult r = loggertest::Tool(args);
    EXPECT_TRUE(r.Succeeded()) << args[0] << " " << args[1] << ": " << r.error << r.err;
    return r;
}

// Settings for device slot 0. The library keeps the settings it read when it was loaded, so this
// has to run before the observer loads it; a later change would need global_comm_SetCommSettings,
// as the second test uses.
void UsePseudoTerminal(const std::string& path)
{
    CXMLAdapter& config = CXMLAdapter::Instance();
    const std::string slot = CCommProfile::Section(0) + "\\";
    config.SetText(slot + "COMName", path);
    config.SetText(slot + "ProtocolType", "RawData");
    config.SetInt(slot + "BaudRate", 3000000);
    config.SetInt(slot + "Enabled", 0);
    config.Flush();
}

TEST(LoggerRoad, ACaptureIsRecordedWholeAcrossItsLogsWithTheirRawDumps)
{
    CDevsimProcess sim;
    std::string error;
    // The seed and the mix have to match those given to the CTraceGenerator further down, which
    // makes the same stream again for the comparison. Changing one side only makes the data check
    // fail at the first message that differs.
    ASSERT_TRUE(sim.Start(CDevsimProcess::ProgramIn(ZIRK_PROGRAM_DIR),
                          {"--rate", "0", "--count", std::to_string(kCount), "--seed", "11", "--mix", "all"}, error))
        << error;
    ASSERT_FALSE(sim.Ports().empty());
    UsePseudoTerminal(sim.Ports()[0].path);

    zirktest::TempDir dir;
    loggertest::ManualProbe probe;
    loggertest::Boxes boxes;
    CMessageDispatcher dispatcher;
    CDeviceObserver observer(kLibrary, dispatcher);
    ASSERT_NE(observer.GetLibraryHandle(), nullptr);
    using SetTitle = int (*)(const char*);
    // The entry point is looked up through the observer's own handle, so the title reaches the
    // same loaded library that writes the dump.
    auto setTitle = reinterpret_cast<SetTitle>(dlsym(observer.GetLibraryHandle(), "global_comm_SetRecvDumpTitle"));
    ASSERT_NE(setTitle, nullptr);

    CLoggerSettings settings;
    // The small limit spreads the capture over many files, so that the change from one log to the
    // next is tested too; the test later requires more than five logs.
    settings.maxLogBytes = CLoggerSettings::kMiB;
    settings.minFreeBytes = 0;
    CLogger::Parts parts = loggertest::MakeParts(dir / "omni_data", probe, boxes, true, &dispatcher, settings);
    // Naming the dump after the log is what lets the test find it later by the log's stem. The
    // hook holds a pointer into the library; the logger is declared after the observer and so is
    // destroyed before it.
    parts.titleHook = [setTitle](const std::string& title) { setTitle(title.c_str()); };
    CLogger logger(std::move(parts));
    logger.Init();
    // Recording is on before the device is opened, because the ready message is the first one
    // expected in the logs and would otherwise count as unrecorded.
    logger.Recorder().SetRecording(true);
    ASSERT_TRUE(observer.OpenDevice(0));
    ASSERT_TRUE(zirktest::Eventually([&] { return logger.Recorder().GetStatus().recorded >= kCount + 1; }, 240s))
        << logger.Recorder().GetStatus().recorded << " recorded";
    // The device is closed first so that nothing more arrives while the last log is finished; the
    // files are read only after both steps.
    observer.CloseDevice(0);
    logger.Recorder().Finish();

    // The stream as the simulator made it: its ready message, then the generator's.
    auto catalog = genlog::Catalog();
    CTraceGenerator generator(catalog, 11);
    ASSERT_TRUE(generator.SetMix("all", error)) << error;
    // The ready message has an empty payload and takes index 0, so the generator's message k is
    // found at expected[k + 1].
    std::vector<std::string> expected{
        CTraceGenerator::Compose(catalog->Chip(), *catalog->Tables().GetRecord(catalog->ReadyId()), {})};
    SimMessage generated;
    for (uint64_t k = 0; k < kCount; ++k) {
        generator.Next(generated);
        expected.push_back(generated.data);
    }

    const auto logs = logger.Folder().Logs();
    ASSERT_GT(logs.size(), 5u) << "1 MiB logs";
    // Both counters run on across the logs: next checks the numbers that zirk-tool lists, index
    // checks the data read through COmnitraceFile. If the first log lists 0 to 999, the second has
    // to begin at 1000.
    uint64_t next = 0;
    size_t index = 0;
    const std::string dumps = CAppPaths::DataSubDir("RecvDump");
    for (const std::string& log : logs) {
        // A log may exceed the size limit by its header room, but by no more.
        EXPECT_LE(fs::file_size(log), CLoggerSettings::kMiB + COmnitraceFile::kHeaderRoom) << log;
        const std::vector<uint64_t> listed = loggertest::ListedNumbers(RunTool({"log", "list", log}).out);
        ASSERT_FALSE(listed.empty()) << log;
        for (uint64_t number : listed)
            ASSERT_EQ(number, next++) << log << ": every message once, numbers contiguous";
        const std::string lif = fs::path(log).replace_extension(".lif").string();
        // The lookup spans the first to the last number of the log, and finding the last one shows
        // that the index reaches the log's end.
        const ProcessResult lookup =
            RunTool({"index", "lookup", lif, std::to_string(listed.front()), std::to_string(listed.back())});
        EXPECT_NE(lookup.out.find(std::to_string(listed.back()) + ": offset"), std::string::npos) << lookup.out;
        EXPECT_TRUE(fs::exists(dumps + "/" + fs::path(log).stem().string() + ".bin")) << "the raw dump of " << log;

        COmnitraceFile file;
        ASSERT_TRUE(file.Open(log, 0, 0, 1));
        auto message = std::make_shared<CZIRKMessage>();
        // The bound on index keeps a surplus message from reading past expected. Such a surplus
        // would still be noticed, because the listed numbers would then run beyond kCount + 1.
        while (file.GetNextMessage(message) && index < expected.size()) {
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(message->GetRawData()), message->GetDataLength()),
                      expected[index])
                << "message " << index;
            ++index;
        }
    }
    EXPECT_EQ(next, kCount + 1);
    EXPECT_EQ(index, expected.size()) << "data as sent";
    EXPECT_TRUE(boxes.Texts().empty());
}

// Number of samples in a throughput file, or 0 when it cannot be opened, so a missing file and an
// empty one look the same here. It opens without denying others, unlike the export.
uint64_t Samples(const std::string& tdf)
{
    CThroughputFile file;
    return file.Open(tdf, CFile::modeRead | CFile::shareDenyNone) ? file.GetCount() : 0;
}

// Dumps whose names begin with "UE0_" rather than with a log's stem. A folder that cannot be
// opened gives an empty set, since the error code overload then yields an end iterator instead of
// throwing.
std::set<std::string> OwnTitledDumps(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".bin" && entry.path().filename().string().rfind("UE0_", 0) == 0)
            names.insert(entry.path().filename().string());
    return names;
}

// The raw dump of a log ends with the log, while the device goes on sending: a save that
// closes the log being written (IMC 6035) and one after Pause (the dump runs on while
// paused) can merge the log's throughput file, which the export opens denying writers. While
// paused the stream's dump takes a name of its own; after Start the next log has its dump.
TEST(LoggerRoad, ALogsRawDumpEndsWithItSoThatASaveMergesItsThroughput)
{
    CDevsimProcess sim;
    std::string error;
    // No count is given here, because the stream has to go on through the close, the pause and the
    // restart below.
    ASSERT_TRUE(sim.Start(CDevsimProcess::ProgramIn(ZIRK_PROGRAM_DIR), {"--rate", "2000", "--seed", "3"}, error))
        << error;
    ASSERT_FALSE(sim.Ports().empty());

    zirktest::TempDir dir;
    loggertest::ManualProbe probe;
    loggertest::Boxes boxes;
    CMessageDispatcher dispatcher;
    CDeviceObserver observer(kLibrary, dispatcher);
    ASSERT_NE(observer.GetLibraryHandle(), nullptr);
    using SetTitle = int (*)(const char*);
    auto setTitle = reinterpret_cast<SetTitle>(dlsym(observer.GetLibraryHandle(), "global_comm_SetRecvDumpTitle"));
    ASSERT_NE(setTitle, nullptr);
    // Given to the library, as the AT pane gives it: a library that another test of this
    // program loaded keeps the settings it read then.
    CCommProfile profile;
    profile.device = 0;
    profile.protocolType = CCommProfile::PROTOCOL_RAW;
    profile.baudRate = 3000000;
    profile.SetComName(sim.Ports()[0].path);
    using SetSettings = int (*)(CCommProfile);
    auto setSettings =
        reinterpret_cast<SetSettings>(dlsym(observer.GetLibraryHandle(), "global_comm_SetCommSettings"));
    ASSERT_NE(setSettings, nullptr);
    // The settings have to be in place before OpenDevice, which is given only the slot number.
    ASSERT_EQ(setSettings(profile), 0);
    zirktest::FakeMainWindowImc mainWindow; // started, as at start-up
    CLoggerSettings settings;
    settings.minFreeBytes = 0;
    CLogger::Parts parts = loggertest::MakeParts(CAppPaths::DataSubDir("omni_data"), probe, boxes, true, &dispatcher,
                                                 settings);
    parts.titleHook = [setTitle](const std::string& title) { setTitle(title.c_str()); };
    CLogger logger(std::move(parts));
    logger.Init();
    ASSERT_TRUE(observer.OpenDevice(0));

    const std::string dumps = CAppPaths::DataSubDir("RecvDump");
    // A log and its dump files share a stem: the log "A.otr" has "A.tdf" and "A.bin" in the dump
    // folder.
    const auto tdfOf = [&](const std::string& log) { return dumps + "/" + fs::path(log).stem().string() + ".tdf"; };
    const auto binOf = [&](const std::string& log) { return dumps + "/" + fs::path(log).stem().string() + ".bin"; };
    // Waits for 200 messages beyond the count at the moment of the call, so it can be used again
    // after each step and proves that recording is going on now, not just that it once did.
    const auto recordsSome = [&] {
        const uint64_t from = logger.Recorder().GetStatus().recorded;
        return zirktest::Eventually([&] { return logger.Recorder().GetStatus().recorded >= from + 200; }, 30s);
    };
    // The export's throughput step: the first dump's samples, then the other's appended.
    const auto mergesInto = [&](const std::string& first, const std::string& other, const char* name) {
        // The merge changes its target, so it works on a copy and the first dump's file stays as
        // it was for the second merge. With 3 samples in one file and 5 in the other, the result
        // must hold 8.
        const std::string merged = dir / name;
        fs::copy_file(tdfOf(first), merged);
        const uint64_t expected = Samples(tdfOf(first)) + Samples(tdfOf(other));
        EXPECT_EQ(CThroughputFile::MergeFile(merged, tdfOf(other), &error), 1) << error;
        EXPECT_EQ(Samples(merged), expected);
    };
    ASSERT_TRUE(recordsSome());
    const std::string first = logger.Recorder().CurrentLog();
    ASSERT_FALSE(first.empty()) << "recording from Init";
    // No wait stands between this message and the merge, so the log's throughput file has to be
    // free of its writer by the time Send returns.
    CMsgCloseOnlineLog closeFirst;
    closeFirst.Send();
    // Closed for the save while the capture goes on: its throughput reads as a later log's would.
    mergesInto(first, first, "first.tdf");
    ASSERT_TRUE(recordsSome()) << "the capture goes on";
    const std::string second = logger.Recorder().CurrentLog();
    ASSERT_FALSE(second.empty());
    ASSERT_NE(second, first);
    // The stream reaches the dump's file at each throughput sample.
    ASSERT_TRUE(zirktest::Eventually([&] { return fs::exists(binOf(second)) && fs::file_size(binOf(second)) > 0; }, 30s))
        << "the dump is being written";

    // Such dumps may be in the folder already, so the later check looks for growth and not for
    // presence.
    const auto ownBefore = OwnTitledDumps(dumps);
    CImcBulidIn().Pause("test");
    // Pause travels through the message hub; without draining it the current log could be read
    // before the recorder has acted.
    ASSERT_TRUE(zirktest::DrainImcHub());
    EXPECT_EQ(logger.Recorder().CurrentLog(), "");
    CMsgCloseOnlineLog closePaused;
    closePaused.Send();
    // The second log was ended by the pause and not by the close message, and its file must be
    // just as free for the merge.
    mergesInto(first, second, "second.tdf");
    ASSERT_TRUE(zirktest::Eventually([&] { return OwnTitledDumps(dumps).size() > ownBefore.size(); }, 30s))
        << "what comes while paused is stored under a name of its own";

    CImcBulidIn().Start("test");
    ASSERT_TRUE(zirktest::DrainImcHub());
    ASSERT_TRUE(recordsSome());
    const std::string third = logger.Recorder().CurrentLog();
    ASSERT_FALSE(third.empty());
    EXPECT_NE(third, second);
    EXPECT_TRUE(fs::exists(binOf(third))) << "the next log has its dump";
    observer.CloseDevice(0);
    logger.Stop();
    EXPECT_TRUE(boxes.Texts().empty());
}

} // namespace
