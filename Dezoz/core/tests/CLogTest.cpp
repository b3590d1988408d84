/*
 * Checks what the CLog singleton writes: line layout, collapsed repeats, lines refused outside an
 * open file, and queued lines at Close. The fixture opens a log in a temporary folder for each
 * test. The tests close the log themselves before reading, since the end line and the last queued
 * lines are only certain to be there after Close; TearDown then closes it again.
 */
#include "core/CLog.h"

#include "platform/CTextCodec.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace {

// The file's text with every time stamp and thread id replaced by fixed marks.
std::string MaskedText(const std::string& path)
{
    std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(path));
    // Ids longer than four hex digits are masked to the same TTTT, so the expected text does not
    // depend on the id's length.
    static const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} T:[0-9A-F]{4,})");
    return std::regex_replace(text, stamp, "YYYY-MM-DD hh:mm:ss.mmm T:TTTT");
}

class CLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CLog::GetInstance().Init(m_path)); }
    void TearDown() override { CLog::GetInstance().Close(); }

    // Must stay before m_path, whose initializer uses it: members are initialized in declaration
    // order.
    zirktest::TempDir m_dir;
    std::string m_path = m_dir / "ZIRK.log";
};

TEST_F(CLogTest, FileBytesWithRepeatCollapsing)
{
    CLog& log = CLog::GetInstance();
    log.Log(LL_INFO, "first");
    log.Log(LL_INFO, "same");
    log.Log(LL_INFO, "same");
    log.Log(LL_INFO, "");      // ignored, does not break the run
    log.Log(LL_INFO, "same");
    // A different line ends the run: "same" came three times, so one is written and the other two
    // become the note placed before this line.
    log.LogFormat(LL_WARNING, "CThread::StopThread", 42, "stop %s %d", "thread", 7);
    log.LogFunction(LL_DEBUG, "Fn", 3, "text");
    log.Log(LL_NOTICE, "\xE4\xB8\xAD"); // beyond Latin-1 survives
    log.Close();

    const std::string raw = zirktest::ReadFile(m_path);
    ASSERT_GE(raw.size(), 2u);
    EXPECT_NE(raw.substr(0, 2), std::string("\xFF\xFE")) << "no byte-order mark";
    // Level names are right-aligned to seven columns after one space, so INFO follows four spaces
    // and WARNING one.
    EXPECT_EQ(MaskedText(m_path),
              "ZIRK trace file\r\n"
              "_________________________________________________\r\n"
              "YYYY-MM-DD hh:mm:ss.mmm T:TTTT    INFO: first\r\n"
              "YYYY-MM-DD hh:mm:ss.mmm T:TTTT    INFO: same\r\n"
              "YYYY-MM-DD hh:mm:ss.mmm T:TTTT WARNING: Previous line repeats 2 times.\r\n"
              "YYYY-MM-DD hh:mm:ss.mmm T:TTTT WARNING: CThread::StopThread(42): stop thread 7\r\n"
              "YYYY-MM-DD hh:mm:ss.mmm T:TTTT   DEBUG: Fn(3): text\r\n"
              "YYYY-MM-DD hh:mm:ss.mmm T:TTTT  NOTICE: \xE4\xB8\xAD\r\n"
              "/*----------------------End-------------------*/ \r\n");
}

TEST_F(CLogTest, LinesOutsideAnOpenFileAreDropped)
{
    CLog& log = CLog::GetInstance();
    EXPECT_FALSE(log.Init(m_dir / "other.log")) << "already open";
    log.Log(LL_INFO, "kept");
    log.Close();
    log.Log(LL_INFO, "after close");
    // The log is closed by now, so these two calls fail because of their paths and not because a
    // file is open.
    EXPECT_FALSE(log.Init(""));
    EXPECT_FALSE(log.Init(m_dir / "missing-folder/x.log"));
    const std::string text = MaskedText(m_path);
    EXPECT_NE(text.find("kept"), std::string::npos);
    EXPECT_EQ(text.find("after close"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "other.log"));
}

TEST_F(CLogTest, QueuedLinesAreWrittenBeforeTheEndLine)
{
    CLog& log = CLog::GetInstance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            // Thread and line number make each text unique, so repeat collapsing cannot swallow a
            // line and 4 * 5000 = 20000 must be found.
            for (int i = 0; i < 5000; ++i)
                log.LogFormat(LL_INFO, "W", 1, "t%d line %d", t, i);
        });
    for (auto& th : threads)
        th.join();
    log.Close();
    const std::string text = MaskedText(m_path);
    size_t lines = 0;
    for (size_t p = 0; (p = text.find(": W(1): t", p)) != std::string::npos; ++p)
        ++lines;
    EXPECT_EQ(lines, 20000u);
    const std::string end = "/*----------------------End-------------------*/ \r\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST_F(CLogTest, ThreadIdIsTheKernelIdInHex)
{
    CLog::GetInstance().Log(LL_ERROR, "x");
    CLog::GetInstance().Close();
    // Decoded without MaskedText, which would replace the id this test needs.
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(m_path));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(T:([0-9A-F]{4,})   ERROR: x)")));
    EXPECT_EQ(std::stoul(m[1].str(), nullptr, 16), static_cast<unsigned long>(gettid()));
}

} // namespace
