#pragma once
// The log-loader contract as one table that every implementation runs: the double
// (FakeLogLoaderImc) and the Logger module. Instantiate it with a driver of the loader:
//
//     INSTANTIATE_TYPED_TEST_SUITE_P(Name, LogLoaderContract, DriverType);
//
// A driver D puts its loader through the states the contract speaks of:
//   explicit D(const std::string& folder);  makes the loader (registered with the hub before
//                                          anything else the test registers); files go there
//   void LoadLog(const std::string& path);  loads a finished log offline, as a user would
//   std::string StartUp();                 starts the loader online as the program starts it,
//                                          nobody asking for a capture; the file being written
//                                          once messages come (empty when none is)
//   void Capture(uint64_t messages);       that many more messages come from the device; they
//                                          are in the capture, readable, while one runs
//   uint64_t LastCaptured() const;         the number of the last message captured
//   std::vector<std::string> MakeLogs(int n);  n more finished logs, oldest first
//   void OpenLogAndSaveCsv(const std::string& log, const std::string& csv);  the remote request
// The test program provides the sample databases' key (genlog::Environment).
#include "FakeMainWindowImc.h"
#include "GeneratedLogSupport.h"
#include "ImcTestSupport.h"
#include "ZirkTestSupport.h"
#include "core/CImcBulidIn.h"
#include "core/ImcMessages.h"
#include "storage/CLogExtFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace loadercontract {

// The first and last numbers and the element count of a log's index, read as a viewer reads it.
struct IndexView {
    bool opened = false;
    uint64_t first = 0;
    uint64_t last = 0;
    unsigned elements = 0;
};

inline IndexView ReadIndex(const std::string& log)
{
    IndexView view;
    CLogExtFile index("contract");
    if (!index.Open(log, 0, 0))
        return view;
    view.opened = index.GetAreas(view.first, view.last) != 0;
    view.elements = index.GetElementCnt();
    return view;
}

// A log viewer window's side of 6060: takes the request when nobody took it before.
class CsvWindow : public zirktest::ImcProbe {
public:
    CsvWindow()
        : zirktest::ImcProbe({IMC_IPC_SAVE_CSV_ONLY}, [this](CMessage* message) {
              auto* request = dynamic_cast<CMsgSaveCSVOnly*>(message);
              if (!request || request->m_accepted)
                  return;
              request->m_accepted = true;
              std::lock_guard lock(m_mutex);
              m_took = true;
              m_csv = request->m_csvFile;
              m_error = request->m_errorText;
          })
    {
    }
    bool Took() const
    {
        std::lock_guard lock(m_mutex);
        return m_took;
    }
    std::string Csv() const
    {
        std::lock_guard lock(m_mutex);
        return m_csv;
    }
    std::string Error() const
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    mutable std::mutex m_mutex;
    bool m_took = false;
    std::string m_csv;
    std::string m_error;
};

} // namespace loadercontract

template <class Driver>
class LogLoaderContract : public ::testing::Test {
protected:
    zirktest::TempDir m_dir;
    Driver m_loader{m_dir.Path()};
    zirktest::FakeMainWindowImc m_mainWindow;

    std::string WriteLog(const std::string& name, uint64_t count, uint64_t first)
    {
        const std::string path = m_dir / name;
        genlog::WriteLog(path, genlog::Count(count, first));
        return path;
    }
};

TYPED_TEST_SUITE_P(LogLoaderContract);

TYPED_TEST_P(LogLoaderContract, A_SavedLogIsAnnouncedBeforeAndAfterItLoads)
{
    const std::string log = this->WriteLog("saved.otr", 20, 100);
    zirktest::ImcProbe viewer({IMC_LOADING_NEWLOG, IMC_NEWLOG_LOADED});
    this->m_loader.LoadLog(log);
    ASSERT_TRUE(viewer.WaitFor(2));
    ASSERT_TRUE(zirktest::DrainImcHub());
    ASSERT_EQ(viewer.Ids(), (std::vector<uint32_t>{IMC_LOADING_NEWLOG, IMC_NEWLOG_LOADED}));
    auto* loaded = dynamic_cast<CMsgNewLogLoaded*>(viewer.All()[1].message);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->m_logFile, log);
    EXPECT_FALSE(loaded->m_devices.empty());
    EXPECT_EQ(loaded->m_devices.size(), loaded->m_protocols.size());
    EXPECT_TRUE(loadercontract::ReadIndex(loaded->m_logFile).opened) << "every announced log has its index";
}

TYPED_TEST_P(LogLoaderContract, TheLoadedLogIsAnsweredOnlyOnceALogIsLoaded)
{
    CMsgGetLoadedLogInf before;
    EXPECT_EQ(CImcBulidIn().GetLoadedInfo(before, "contract"), 0);
    EXPECT_FALSE(before.m_answered);
    EXPECT_EQ(before.m_result, -1);

    const std::string log = this->WriteLog("saved.otr", 20, 0);
    zirktest::ImcProbe viewer({IMC_NEWLOG_LOADED});
    this->m_loader.LoadLog(log);
    ASSERT_TRUE(viewer.WaitFor(1));
    auto* announced = dynamic_cast<CMsgNewLogLoaded*>(viewer.All()[0].message);
    ASSERT_TRUE(announced);

    CMsgGetLoadedLogInf after;
    ASSERT_EQ(CImcBulidIn().GetLoadedInfo(after, "contract"), 1);
    EXPECT_EQ(after.m_result, 0);
    EXPECT_TRUE(after.m_answered);
    EXPECT_EQ(after.m_logFile, log);
    EXPECT_EQ(after.m_devices, announced->m_devices);
    EXPECT_EQ(after.m_protocols, announced->m_protocols);
}

TYPED_TEST_P(LogLoaderContract, OnlineTheCaptureRunsFromStartUpWhileThePlayStateIsStarted)
{
    // The main window's play state is 0 (started) from its start: no one asks for a capture.
    const std::string capture = this->m_loader.StartUp();
    ASSERT_FALSE(capture.empty()) << "a capture runs from start-up";
    this->m_loader.Capture(20);
    std::string name;
    int device = -1;
    ASSERT_EQ(CImcBulidIn().GetLogFileName(name, device), 1);
    EXPECT_EQ(name, capture);
    EXPECT_EQ(loadercontract::ReadIndex(capture).last, this->m_loader.LastCaptured());

    // Pause finishes it; Start begins the next, which the next messages go into.
    CImcBulidIn().Pause("contract");
    ASSERT_TRUE(zirktest::DrainImcHub());
    CImcBulidIn().Start("contract");
    ASSERT_TRUE(zirktest::DrainImcHub());
    this->m_loader.Capture(10);
    ASSERT_EQ(CImcBulidIn().GetLogFileName(name, device), 1);
    EXPECT_NE(name, capture);
    const auto next = loadercontract::ReadIndex(name);
    ASSERT_TRUE(next.opened);
    EXPECT_EQ(next.elements, 10u);
    EXPECT_EQ(next.last, this->m_loader.LastCaptured());
    std::vector<std::string> finished;
    ASSERT_EQ(CImcBulidIn().GetLogFilesName(5, finished, device), 1);
    EXPECT_EQ(finished, std::vector<std::string>{capture}) << "the finished logs, not the capture";
}

TYPED_TEST_P(LogLoaderContract, OnlineNoCaptureRunsFromStartUpWhileThePlayStateIsPaused)
{
    this->m_mainWindow.SetPlayState(CAPTURE_PAUSE);
    EXPECT_EQ(this->m_loader.StartUp(), "");
    std::vector<std::string> names;
    int device = -1;
    CImcBulidIn().GetLogFilesName(1, names, device);
    EXPECT_TRUE(names.empty()) << names.front();
}

TYPED_TEST_P(LogLoaderContract, OneNameIsTheCaptureWhileItRunsAndTheFinishedLogInAViewersPauseHandler)
{
    const std::string capture = this->m_loader.StartUp();
    this->m_loader.Capture(120);
    std::string name;
    int device = -1;
    ASSERT_EQ(CImcBulidIn().GetLogFileName(name, device), 1);
    EXPECT_EQ(name, capture);
    const auto running = loadercontract::ReadIndex(name);
    ASSERT_TRUE(running.opened) << "the index of the capture reads while it is written";
    EXPECT_EQ(running.last, this->m_loader.LastCaptured());

    // A viewer registered after the loader asks in its own handler of the re-posted Pause.
    std::mutex mutex;
    std::string named;
    loadercontract::IndexView seen;
    zirktest::ImcProbe viewer({IMC_PAUSE}, [&](CMessage* message) {
        auto* pause = dynamic_cast<CMsgPause*>(message);
        if (!pause || !pause->m_fromMainWindow)
            return;
        std::string file;
        int any = -1;
        CImcBulidIn().GetLogFileName(file, any);
        std::lock_guard lock(mutex);
        named = file;
        seen = loadercontract::ReadIndex(file);
    });
    this->m_loader.Capture(30);
    CImcBulidIn().Pause("contract");
    ASSERT_TRUE(viewer.WaitFor(2)) << "the request and the main window's re-post";
    ASSERT_TRUE(zirktest::DrainImcHub());
    std::lock_guard lock(mutex);
    EXPECT_EQ(named, capture);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.last, this->m_loader.LastCaptured());
    EXPECT_EQ(seen.elements, 150u) << "the index is complete";
}

TYPED_TEST_P(LogLoaderContract, AListIsTheNewestLogsOldestFirst)
{
    const std::vector<std::string> logs = this->m_loader.MakeLogs(5);
    ASSERT_EQ(logs.size(), 5u);
    std::vector<std::string> names;
    int device = -1;
    ASSERT_EQ(CImcBulidIn().GetLogFilesName(3, names, device), 1);
    EXPECT_EQ(names, (std::vector<std::string>{logs[2], logs[3], logs[4]}));
}

TYPED_TEST_P(LogLoaderContract, TheFirstWindowTakesACsvRequestAndTheLoaderAnswersWhenNoneDoes)
{
    const std::string log = this->WriteLog("remote.otr", 20, 0);
    const std::string csv = this->m_dir / "remote.csv";
    zirktest::ImcProbe done({IMC_IPC_ACTION_DONE});
    {
        loadercontract::CsvWindow first, second;
        zirktest::ImcProbe loaded({IMC_NEWLOG_LOADED});
        this->m_loader.OpenLogAndSaveCsv(log, csv);
        EXPECT_TRUE(first.Took());
        EXPECT_FALSE(second.Took()) << "a window that finds the request taken does nothing";
        EXPECT_EQ(first.Csv(), csv);
        EXPECT_EQ(first.Error(), "");
        EXPECT_EQ(loaded.Count(), 1u) << "the log is opened before the request";
        EXPECT_EQ(done.Count(), 0u) << "the window that took it answers";
    }
    {
        loadercontract::CsvWindow only;
        this->m_loader.OpenLogAndSaveCsv(this->m_dir / "missing.otr", csv);
        EXPECT_TRUE(only.Took());
        EXPECT_EQ(only.Csv(), "");
        EXPECT_NE(only.Error(), "") << "a log that cannot be opened comes with its reason";
    }
    this->m_loader.OpenLogAndSaveCsv(log, csv);
    ASSERT_EQ(done.Count(), 1u);
    auto* answer = dynamic_cast<CMsgIpcActionDone*>(done.All()[0].message);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->m_result, "no log viewer is open");
}

REGISTER_TYPED_TEST_SUITE_P(LogLoaderContract, A_SavedLogIsAnnouncedBeforeAndAfterItLoads,
                            TheLoadedLogIsAnsweredOnlyOnceALogIsLoaded,
                            OnlineTheCaptureRunsFromStartUpWhileThePlayStateIsStarted,
                            OnlineNoCaptureRunsFromStartUpWhileThePlayStateIsPaused,
                            OneNameIsTheCaptureWhileItRunsAndTheFinishedLogInAViewersPauseHandler,
                            AListIsTheNewestLogsOldestFirst,
                            TheFirstWindowTakesACsvRequestAndTheLoaderAnswersWhenNoneDoes);
