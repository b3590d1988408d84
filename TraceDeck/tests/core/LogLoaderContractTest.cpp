// The log-loader contract, run against the double the viewers' tests use.
#include "FakeLogLoaderImc.h"
#include "LogLoaderContract.h"

namespace {

// Adapts the fake loader to the driver that the typed contract suite runs against. The loader's
// begin hook opens a generated capture file and hands back its path, Capture appends to that file,
// and the finish hook closes it. m_capturing is true only between the two hooks, and m_last
// carries the numbering from one capture to the next.
class FakeLoaderDriver {
public:
    explicit FakeLoaderDriver(const std::string& folder) : m_folder(folder)
    {
        // Both hooks hold this, so the driver must stay at one address while the loader can call
        // them.
        m_loader.OnFinishCapture([this](const std::string&) {
            std::string error;
            EXPECT_TRUE(m_capture->Finish(error)) << error;
            m_capturing = false;
        });
        m_loader.OnBeginCapture([this] { return BeginCapture(); });
    }

    void LoadLog(const std::string& path)
    {
        m_loader.SetMode(zirktest::FakeLogLoaderImc::Mode::offline);
        m_loader.AnnounceLog(path, {0, 1}, {1, 1});
    }

    std::string StartUp()
    {
        m_loader.StartUp();
        std::string name;
        int device = -1;
        // The name is read back through CImcBulidIn, not taken from BeginCapture; with no capture
        // running the answer is empty.
        return m_capturing && CImcBulidIn().GetLogFileName(name, device) ? name : "";
    }
    void Capture(uint64_t messages)
    {
        // Messages that come while no capture runs are numbered but stored nowhere.
        std::string error;
        if (m_capturing) {
            EXPECT_TRUE(m_capture->Append(messages, error)) << error;
        }
        // The count moves on even with no capture: ten messages after 499 give 509, and the next
        // capture begins at 510.
        m_last += messages;
    }
    uint64_t LastCaptured() const { return m_last; }

    std::vector<std::string> MakeLogs(int n)
    {
        std::vector<std::string> logs;
        for (int i = 0; i < n; ++i) {
            const std::string path = m_folder + "/log" + std::to_string(m_made) + ".otr";
            // Logs of 30 messages start 100 apart, 0 to 29 and then 100 to 129, so their numbers
            // do not overlap until the names do.
            genlog::WriteLog(path, genlog::Count(30, 100 * m_made++));
            m_loader.AddLog(path);
            logs.push_back(path);
        }
        return logs;
    }

    void OpenLogAndSaveCsv(const std::string& log, const std::string& csv) { m_loader.OpenLogAndSaveCsv(log, csv); }

private:
    // The loader's beginning hook: a new file, its numbers after the last message.
    std::string BeginCapture()
    {
        const std::string path = m_folder + "/capture" + std::to_string(m_captures++) + ".otr";
        m_capture = std::make_unique<CLogGenerator>(genlog::Catalog(), genlog::Count(1000000, m_last + 1));
        std::string error;
        EXPECT_TRUE(m_capture->Begin(path, error)) << error;
        m_capturing = true;
        return path;
    }

    std::string m_folder;
    zirktest::FakeLogLoaderImc m_loader;
    std::unique_ptr<CLogGenerator> m_capture;
    bool m_capturing = false;
    uint64_t m_last = 499; // the first capture's numbers begin at 500
    int m_captures = 0;
    int m_made = 0;
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(FakeLogLoaderImc, LogLoaderContract, FakeLoaderDriver);
