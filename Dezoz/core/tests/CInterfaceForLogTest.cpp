#include "core/CInterfaceForLog.h"

#include "platform/CTextCodec.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace {

const std::string kHeader = "ZIRK trace file\r\n" + std::string(49, '_') + "\r\n";
const std::string kEnd = "/*----------------------End-------------------*/ \r\n";

// Where two long texts first differ, for a failure message that does not print them.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i) + ": \"" + a.substr(i, 60) + "\" vs \"" + b.substr(i, 60) + "\"";
}

// Threads take turns under one mutex, so the numbers they log must reach the file in order;
// the sizes make lines cross block ends, and the largest needs a block of its own.
TEST(CInterfaceForLogTest, LinesStayWholeAndInOrderAcrossBlocksAndThreads)
{
    zirktest::TempDir dir;
    const std::string path = dir / "order.log";
    CInterfaceForLog log;
    ASSERT_TRUE(log.Open(path));
    constexpr int kThreads = 6;
    constexpr int kPerThread = 2000;
    const size_t sizes[] = {10, 3000, 50, 700, 1};
    std::mutex turn;
    int next = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                std::lock_guard lock(turn);
                const int n = next++;
                // Lines bigger than a block only now and then: all lines together stay far below the pending bound.
                const size_t size = n % 397 == 0 ? 130000 : sizes[n % 5];
                log.WriteLine("n=" + std::to_string(n) + " " + std::string(size, static_cast<char>('a' + n % 26)));
            }
        });
    for (auto& th : threads)
        th.join();
    log.Close();

    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(path));
    ASSERT_EQ(text.substr(0, kHeader.size()), kHeader);
    ASSERT_GE(text.size(), kHeader.size() + kEnd.size());
    EXPECT_EQ(text.substr(text.size() - kEnd.size()), kEnd);
    int expected = 0;
    size_t at = kHeader.size();
    const size_t stop = text.size() - kEnd.size();
    while (at < stop) {
        const size_t eol = text.find("\r\n", at);
        ASSERT_NE(eol, std::string::npos);
        const std::string number = "n=" + std::to_string(expected) + " ";
        ASSERT_EQ(text.compare(at, number.size(), number), 0) << text.substr(at, 80);
        const size_t body = at + number.size();
        EXPECT_EQ(text.find_first_not_of(static_cast<char>('a' + expected % 26), body), eol) << "line " << expected;
        ++expected;
        at = eol + 2;
    }
    EXPECT_EQ(expected, kThreads * kPerThread);
}

// With the writer held up in a write to a pipe nobody reads, lines are accepted exactly up to the
// pending bound and every one after it is counted in the note, which follows the accepted lines.
TEST(CInterfaceForLogTest, LinesBeyondThePendingBoundAreDroppedAndCountedExactly)
{
    zirktest::TempDir dir;
    const std::string path = dir / "pipe";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int pipeBytes = fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(pipeBytes, 0);

    CInterfaceForLog log;
    ASSERT_TRUE(log.Open(path));
    // More than the pipe holds, less than one piece of a write: once more than the header is in
    // the pipe the writer has taken this line and stays stuck writing it, at the end of its round.
    const std::string filler(static_cast<size_t>(pipeBytes), 'f');
    ASSERT_LT(filler.size() * 2 + 4, CInterfaceForLog::kWriteBytes);
    ASSERT_TRUE(log.WriteLine(filler));
    // Not an ASSERT: the pipe must still be drained below, or closing the log would wait forever.
    EXPECT_TRUE(zirktest::Eventually([&] {
        int queued = 0;
        return ioctl(reader, FIONREAD, &queued) == 0 && queued > static_cast<int>(kHeader.size() * 2);
    }));

    const auto lineText = [](int n) {
        std::string s = std::to_string(n);
        return "n=" + std::string(6 - s.size(), '0') + s + " " + std::string(4087, 'x');
    };
    const size_t encoded = lineText(0).size() * 2 + 4;
    const int accepted = static_cast<int>(CInterfaceForLog::kMaxPendingBytes / encoded);
    const int logged = accepted + 100;
    for (int n = 0; n < logged; ++n)
        EXPECT_TRUE(log.WriteLine(lineText(n))) << "a dropped line still counts as queued";

    std::string bytes;
    std::thread drain([&] {
        fcntl(reader, F_SETFL, 0);
        char buffer[1 << 16];
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<size_t>(n));
    });
    log.Close();
    drain.join();
    close(reader);

    std::string expected = kHeader + filler + "\r\n";
    for (int n = 0; n < accepted; ++n)
        expected += lineText(n) + "\r\n";
    expected += std::to_string(logged - accepted) + " lines dropped: the trace writer fell behind.\r\n" + kEnd;
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(bytes);
    EXPECT_TRUE(text == expected) << FirstDifference(text, expected);
}

} // namespace
