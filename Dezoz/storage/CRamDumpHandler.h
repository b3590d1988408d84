#pragma once
#include "CRamDumpRoad.h"
#include "CReplySpin.h"
#include "DumpRegion.h"
#include "core/CThread.h"
#include "trace/road/CReplyTap.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class COmnitraceMessageLooper;
class CZIRKMessage;

// Reads the memory of one device (0 or 1) that stopped in its RAM dump mode into a dump
// file. A run ("RamDumpHandler"): handshake, link to dump speed, region list, the regions
// block by block under a CRC, finish command, link speed back, IMC_RAM_DUMP_FILE_READY.
// Commands go out through the road's link; replies come back as protocol-2 trace messages,
// straight from the link's receive callback while a run waits for them when the link offers
// that (IRamDumpLink::Replies: their bytes, before the message for the road is built), else
// through the road's dispatcher. Either way the run takes them only between its start and
// its end. A run waiting for a reply first spins for it (CReplySpin), then sleeps.
class CRamDumpHandler : public CThread {
public:
    enum Result : int {
        RESULT_OK = 0,
        RESULT_FAILED = 1,  // handshake failed or retries used up
        RESULT_STOPPED = 7,
        RESULT_NO_REGIONS = 11,
    };
    enum ReplyKind { REPLY_HANDSHAKE = 0, REPLY_REGION_LIST = 1, REPLY_BLOCK = 2 };

    static constexpr int kSerialBlock = 512;
    static constexpr int kUsbBlock = 10240;
    static constexpr int kSendAttempts = 32;
    static constexpr int kSerialRetries = 32;
    static constexpr int kUsbRetries = 16;
    static constexpr uint64_t kStaleRunMs = 600 * 1000;

    CRamDumpHandler(int device, const CRamDumpRoad& road);
    ~CRamDumpHandler() override;

    // Starts a run unless one is going (a run older than 600 s is stopped first).
    void StartIdleThread(bool usb);
    void StopThread(bool wait = true) override;
    int GetDevice() const { return m_device; }
    // The outcome of the last run that ended; -1 before any.
    int LastResult() const { return m_lastResult.load(); }

    // 0: a reply of the kind arrived (its data appended to `data` unless a handshake);
    // 1: time-out or stop.
    int WaitForReply(ReplyKind kind, std::vector<uint8_t>* data, uint32_t timeoutMs);

protected:
    void Process() override;

private:
    // A reply as it arrived, its bytes copied into a buffer that is used again.
    struct Reply {
        int device;
        int protocol;
        int source;
        std::vector<uint8_t> data;
    };
    static void SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message);
    static void SyncBytes(void* userData, const CReplyTap::Bytes& reply);
    void Receive(const CReplyTap::Bytes& reply);
    void KeepSpareLocked(std::vector<uint8_t>&& bytes);
    // The run's reply path: attached at its start, detached (and the queue emptied) at its end.
    void OpenReplies();
    void CloseReplies();
    void ClearQueue();
    bool Matches(const Reply& reply, ReplyKind kind) const;
    // Spins until a reply arrives after the `seen`-th, a stop, or the time passes; false
    // when the time passed.
    bool SpinForReply(uint64_t seen, CReplySpin::Micros time) const;

    int Run();
    void RaisePriority();
    bool ChangeBaudrate(int mode);
    int SendText(const std::string& text);
    int SendRaw(const std::vector<uint8_t>& bytes);
    // Sends up to kSendAttempts times; the first success (0) or the last code.
    int SendRepeated(const std::vector<uint8_t>& bytes);
    bool Sleep(uint32_t ms);

    int SyncStart();
    int SyncStartUsb();
    int SendGetInfo(std::vector<DumpRegion>& regions);
    int SendGetInfoUsb(std::vector<DumpRegion>& regions);
    int AcceptRegionList(const std::vector<uint8_t>& reply, std::vector<DumpRegion>& regions);
    // Collects a region list reply in waits of the given length and takes it when it is valid.
    int ReadRegionList(uint32_t waitMs, std::vector<DumpRegion>& regions);
    int RegionListFailed() const;
    int GetDumpData(uint32_t length, uint32_t address, bool last);
    int GetDumpDataUsb(uint32_t length, uint32_t address, bool last);
    // Where the block loop of one region stands.
    struct BlockCursor {
        BlockCursor(uint32_t length, uint32_t blockSize);
        const uint32_t length;
        const uint32_t blockSize;
        uint32_t done = 0;
        uint32_t n; // bytes asked for in the next request
        uint8_t sequence = 1;
        int retries = 0;
    };
    // Hands an accepted block to the writer and moves on; false when the writer refused it.
    bool Accept(BlockCursor& c, const std::vector<uint8_t>& reply, uint16_t stated);
    // How a region's block loop ended: RESULT_OK when every block arrived.
    int BlocksOutcome(const BlockCursor& c, int retryLimit, const char* retriesUsedUp) const;
    int ReadBlockSerial(uint32_t n, std::vector<uint8_t>& reply);
    int ReadBlockUsb(uint32_t n, std::vector<uint8_t>& reply);
    // Hands the regions to the writer in the file's layout.
    int WriteRegions(const std::vector<DumpRegion>& regions, bool chip200);
    bool WriteZeros(uint64_t count);
    bool WriteBytes(const std::vector<uint8_t>& bytes);

    const int m_device;
    CRamDumpRoad m_road;
    std::atomic<int64_t> m_startMs{-1};
    std::deque<Reply> m_queue;                 // under m_queueMutex
    std::vector<std::vector<uint8_t>> m_spare; // under m_queueMutex
    std::mutex m_queueMutex;
    std::condition_variable m_queueCond;
    std::atomic<uint64_t> m_arrivals{0}; // replies queued so far; written under m_queueMutex
    CReplySpin m_spin{CReplySpin::Micros{0}}; // the run's thread only
    std::atomic<bool> m_usb{false};
    std::atomic<int> m_lastResult{-1};
    std::unique_ptr<COmnitraceMessageLooper> m_receiver;
    CReplyTap* m_tap = nullptr; // the run's thread only
    uint64_t m_tapKey = 0;
};
