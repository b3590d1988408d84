// The log-loader contract the viewers rely on, run against the Logger itself.
#include "LogLoaderContract.h"
#include "LoggerTestSupport.h"
#include "core/CImcBulidIn.h"

namespace {

class LoggerDriver {
public:
    explicit LoggerDriver(const std::string& folder) : m_folder(folder + "/omni_data")
    {
        m_logger = std::make_unique<CLogger>(loggertest::MakeParts(m_folder, m_probe, m_boxes, false, nullptr));
    }

    void LoadLog(const std::string& path) { EXPECT_TRUE(m_logger->OpenLog(path)); }

    std::string StartUp()
    {
        m_logger.reset();
        m_logger = std::make_unique<CLogger>(loggertest::MakeParts(m_folder, m_probe, m_boxes, true, &m_dispatcher));
        m_logger->Init();
        // The Logger names a log after its first message: that message is taken now and
        // counts as the first of the next Capture.
        Feed(1);
        m_ahead = 1;
        return m_logger->Recorder().CurrentLog();
    }
    void Capture(uint64_t messages)
    {
        const uint64_t taken = std::min(messages, m_ahead);
        m_ahead -= taken;
        Feed(messages - taken);
    }
    // The dispatcher numbers from 0; the first message went in with StartUp.
    uint64_t LastCaptured() const { return m_fed - 1; }

    std::vector<std::string> MakeLogs(int n)
    {
        std::filesystem::create_directories(m_folder);
        std::vector<std::string> logs;
        for (int i = 0; i < n; ++i, ++m_made) {
            char title[32];
            std::snprintf(title, sizeof title, "20260101_0000%02d_000.otr", m_made);
            logs.push_back(m_folder + "/" + title);
            genlog::WriteLog(logs.back(), genlog::Count(30, 100 * m_made));
        }
        return logs;
    }

    void OpenLogAndSaveCsv(const std::string& log, const std::string& csv) { m_logger->OpenLogAndSaveCsv(log, csv); }

private:
    void Feed(uint64_t messages)
    {
        EXPECT_TRUE(loggertest::Feed(m_dispatcher, m_logger->Recorder(), m_fed, messages));
        m_fed += messages;
        m_logger->Recorder().Sync();
    }

    std::string m_folder;
    loggertest::ManualProbe m_probe;
    loggertest::Boxes m_boxes;
    CMessageDispatcher m_dispatcher;
    std::unique_ptr<CLogger> m_logger;
    uint64_t m_fed = 0;
    uint64_t m_ahead = 0;
    int m_made = 0;
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Logger, LogLoaderContract, LoggerDriver);
