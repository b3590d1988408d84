/*
 * Runs the application object that the test program itself was started with: its run folder name,
 * its handling of exceptions thrown by event handlers, and a first start and exit. The log is the
 * main witness: a test lets the application write it, closes it and then searches the text. The
 * log, the notifier and the application are shared by the whole process, so the tests have to put
 * back what they set.
 */
#include "CMainFrame.h"
#include "CZIRKApp.h"

#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "platform/CAppPaths.h"
#include "platform/CTextCodec.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>

namespace {

CZIRKApp& App()
{
    // The cast is unchecked: the test program must have created a CZIRKApp as its application
    // object before any test calls this.
    return *static_cast<CZIRKApp*>(QCoreApplication::instance());
}

std::string LogText(const std::string& path)
{
    // The log is stored as UTF-16LE, so a search for plain text needs the conversion first.
    return CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(path));
}

// Throws from its handler of every user event; counts the events it gets.
class CFaulty : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++m_seen;
        // Just the first user event throws. The second returns normally, which lets the test tell
        // a loop that goes on from one that stopped.
        if (m_seen == 1)
            throw std::runtime_error("handler failed");
        return true;
    }
    int m_seen = 0;
};

} // namespace

TEST(CZIRKAppTest, RunFolderNameFromTheStartTime)
{
    SYSTEMTIME t;
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 7;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 1;
    // Month, day and time are padded to two digits: March 7, 9:05:01 gives 20240307_090501.
    EXPECT_EQ(CZIRKApp::RunFolderName(t), "20240307_090501");
}

TEST(CZIRKAppTest, AnExceptionInAHandlerIsLoggedAndTheLoopGoesOn)
{
    zirktest::TempDir dir;
    const std::string log = dir / "ZIRK.log";
    ASSERT_TRUE(CLog::GetInstance().Init(log));

    CFaulty faulty;
    QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
    // Both events are queued before the loop runs, so a single processEvents call has to survive
    // the first one's exception and still deliver the second.
    QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(faulty.m_seen, 2) << "the event after the faulty one is still handled";

    CLog::GetInstance().Close();
    const std::string text = LogText(log);
    EXPECT_NE(text.find("CZIRKApp::Run("), std::string::npos) << text;
    EXPECT_NE(text.find("Exception throw from PumpMessage()"), std::string::npos) << text;
    EXPECT_NE(text.find("handler failed"), std::string::npos) << text;
}

TEST(CZIRKAppTest, FirstStartMakesTheRunFolderAndTraceFile)
{
    const std::string logs = CAppPaths::DataDir() + "/Logs";
    // The test needs a data folder without logs; an earlier start in the same folder would make it
    // fail here.
    ASSERT_FALSE(std::filesystem::exists(logs));

    ASSERT_TRUE(App().InitInstance({"ZIRK", "-s", "-b", "capture.otr"}));
    const std::string run = App().RunFolder();
    EXPECT_EQ(std::filesystem::path(run).parent_path().string(), logs);
    EXPECT_TRUE(std::regex_match(std::filesystem::path(run).filename().string(),
                                 std::regex(R"(\d{8}_\d{6})")));
    ASSERT_NE(App().MainFrame(), nullptr);
    EXPECT_EQ(App().MainFrame()->LogFolder(), run);
    EXPECT_TRUE(App().MainFrame()->isVisible());

    // Runs what the start left queued, so that a file opened late would show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(App().MainFrame()->IsOnline());
    EXPECT_TRUE(App().MainFrame()->MdiArea()->subWindowList().empty()) << "a file name opens nothing";

    App().ExitInstance();
    // The notifier is global and would otherwise outlast this test.
    CNotifierHost::Instance().Set(nullptr);
    const std::string text = LogText(run + "/ZIRK.log");
    EXPECT_NE(text.find("Version:" + std::string(ZIRK_TEST_VERSION)), std::string::npos) << text;
    EXPECT_NE(text.find("Command line: ZIRK -s -b capture.otr"), std::string::npos) << text;
    EXPECT_NE(text.find("NewDevice , DeviceNum:2 Status:-1 Protocol:1"), std::string::npos) << text;
}
