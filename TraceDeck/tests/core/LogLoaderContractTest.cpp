// The log-loader contract, run against the double the viewers' tests use.
#include "FakeLogLoaderImc.h"
#include "LogLoaderContract.h"

namespace {

class FakeLoaderDriver {
public:
    explicit FakeLoaderDriver(const std::string& folder) : m_folder(folder)
    {
        m_loader.OnFinishCapture([this](const std::string&) {
            std::string error;
            EXPECT_TRUE(m_capture->Finish(error)) << error;
        });
    }

    void LoadLog(const std::string& path)
    {
        m_loader.SetMode(zirktest::FakeLogLoaderImc::Mode::offline);
        m_loader.AnnounceLog(path, {0, 1}, {1, 1});
    }

    std::string StartCapture()
    {
        m_loader.SetMode(zirktest::FakeLogLoaderImc::Mode::online);
        const std::string path = m_folder + "/capture.otr";
        m_capture = std::make_unique<CLogGenerator>(genlog::Catalog(), genlog::Count(1000000, 500));
        std::string error;
        EXPECT_TRUE(m_capture->Begin(path, error)) << error;
        m_loader.StartCapture(path);
        return path;
    }
    void Capture(uint64_t messages)
    {
        std::string error;
        EXPECT_TRUE(m_capture->Append(messages, error)) << error;
    }
    uint64_t LastCaptured() const { return m_capture->LastNumber(); }

    std::vector<std::string> MakeLogs(int n)
    {
        std::vector<std::string> logs;
        for (int i = 0; i < n; ++i) {
            const std::string path = m_folder + "/log" + std::to_string(m_made) + ".otr";
            genlog::WriteLog(path, genlog::Count(30, 100 * m_made++));
            m_loader.AddLog(path);
            logs.push_back(path);
        }
        return logs;
    }

    void OpenLogAndSaveCsv(const std::string& log, const std::string& csv) { m_loader.OpenLogAndSaveCsv(log, csv); }

private:
    std::string m_folder;
    zirktest::FakeLogLoaderImc m_loader;
    std::unique_ptr<CLogGenerator> m_capture;
    int m_made = 0;
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(FakeLogLoaderImc, LogLoaderContract, FakeLoaderDriver);
