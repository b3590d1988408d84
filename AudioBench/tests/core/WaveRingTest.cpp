// The wave output's ring without a sink: what a run's writes queue, the last partial buffer
// at the run's end, a fresh start on Open, and Close releasing a writer on a full ring.
#include "core/CWaveRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Counting(size_t n, uint8_t from = 0)
{
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), from);
    return bytes;
}

std::vector<uint8_t> ReadAll(CWaveRing& ring)
{
    std::vector<uint8_t> out(CWaveRing::kBuffers * CWaveRing::kBufferBytes + 1);
    out.resize(ring.Read(out.data(), out.size()));
    return out;
}

TEST(WaveRingTest, WritesQueueWholeBuffersAndTheRunsEndQueuesTheRest)
{
    struct Case {
        size_t bytes;
        int queued;
        int queuedAtEnd;
    } cases[] = {
        {8192, 1, 1},
        {8191, 0, 1},
        {100000, 12, 13},
        {20 * 8192, 20, 20},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        CWaveRing ring;
        ring.Open();
        const auto bytes = Counting(c.bytes);
        ring.Write(bytes.data(), bytes.size());
        EXPECT_EQ(ring.Queued(), c.queued) << c.bytes;
        ring.EndRun();
        EXPECT_EQ(ring.Queued(), c.queuedAtEnd) << c.bytes;
        EXPECT_EQ(ring.QueuedBytes(), c.bytes) << c.bytes;
        EXPECT_EQ(ReadAll(ring), bytes) << c.bytes << ": the reader gets every byte, in order";
        EXPECT_EQ(ring.Queued(), 0) << c.bytes;
    }
}

// Writes in odd pieces, read in odd pieces while the writer goes on, give the same stream.
TEST(WaveRingTest, ReadsFreeBuffersAsTheyEmpty)
{
    CWaveRing ring;
    ring.Open();
    const auto bytes = Counting(3 * 8192 + 100, 7);
    ring.Write(bytes.data(), 5000);
    ring.Write(bytes.data() + 5000, 4000);
    ASSERT_EQ(ring.Queued(), 1);
    std::vector<uint8_t> out(8192);
    EXPECT_EQ(ring.Read(out.data(), 8000), 8000u);
    EXPECT_EQ(ring.Queued(), 1) << "192 bytes of the buffer are still to be taken";
    EXPECT_EQ(ring.Read(out.data() + 8000, 1000), 192u);
    EXPECT_EQ(ring.Queued(), 0);
    ring.Write(bytes.data() + 9000, bytes.size() - 9000);
    ring.EndRun();
    std::vector<uint8_t> rest = ReadAll(ring);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, bytes);
}

// Open after a run that left a partial buffer and queued bytes starts from nothing.
TEST(WaveRingTest, OpenStartsFromAnEmptyRing)
{
    CWaveRing ring;
    ring.Open();
    const auto old = Counting(8192 + 500, 1);
    ring.Write(old.data(), old.size());
    ring.Close();
    const auto dropped = Counting(10);
    ring.Write(dropped.data(), dropped.size());
    EXPECT_EQ(ring.QueuedBytes(), 0u) << "closed: writes are dropped";

    ring.Open();
    const auto fresh = Counting(300, 50);
    ring.Write(fresh.data(), fresh.size());
    ring.EndRun();
    EXPECT_EQ(ReadAll(ring), fresh) << "no old bytes and no leading silence";
}

TEST(WaveRingTest, AWriterOnAFullRingWaitsForTheReaderAndCloseReleasesIt)
{
    CWaveRing ring;
    ring.Open();
    const auto bytes = Counting(22 * 8192);
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        ring.Write(bytes.data(), bytes.size());
        returned = true;
    });
    // The writer fills all 20 buffers and waits.
    while (ring.Queued() < CWaveRing::kBuffers)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * CWaveRing::kPollMs));
    EXPECT_FALSE(returned);
    // The reader frees one buffer: the writer fills it and waits again.
    std::vector<uint8_t> out(8192);
    ASSERT_EQ(ring.Read(out.data(), out.size()), 8192u);
    while (ring.Queued() < CWaveRing::kBuffers)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(returned);

    const auto closed = std::chrono::steady_clock::now();
    ring.Close();
    writer.join();
    const auto waited = std::chrono::steady_clock::now() - closed;
    EXPECT_TRUE(returned);
    // Woken at once; the bound is loose for a shared machine but far below a writer left
    // waiting for the sink.
    EXPECT_LT(waited, std::chrono::seconds(1));
    EXPECT_EQ(ring.QueuedBytes(), 0u);
}

} // namespace
