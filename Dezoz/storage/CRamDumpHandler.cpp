/*
 * Captures a device's memory over its command link: a handshake, the region list, then each region
 * block by block into a file that is announced once it is fully written. Process frames a run on
 * the thread, and Run orders the stages and stops at the first that fails. Replies come in through
 * SyncBytes or SyncMessage, are copied into m_queue, and are taken out by WaitForReply, which the
 * stages call after sending. The serial and USB variants share the queue, the packet checks and
 * the block cursor, but send and wait differently. A stop request ends the waits and loops through
 * m_stop.
 */
#include "CRamDumpHandler.h"

#include "CFileSaver.h"
#include "CRamDumpLayout.h"
#include "CRamDumpPacket.h"
#include "IRamDumpLink.h"
#include "core/CLog.h"
#include "core/ImcMessages.h"
#include "platform/IClock.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/COmnitraceMessageLooper.h"
#include "trace/road/CReplyTap.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace {
constexpr const char* kOkText = "okokok";
const std::vector<uint8_t> kDumpWord = {'D', 'U', 'M', 'P', 'D', 'U', 'M', 'P', 0};

std::string DataText(const std::vector<uint8_t>& data)
{
    const char* text = reinterpret_cast<const char*>(data.data());
    // A reply need not end in a zero byte, so the search for one is bounded by the size of the
    // data.
    return std::string(text, strnlen(text, data.size()));
}

void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Buffers of replies kept for the next ones: a block reply is 10 KiB, taken every round trip.
constexpr size_t kSpareBuffers = 4;

// Copies the half-open range from..to: Slice(request, 8, 16) gives bytes 8 to 15. Both ends must
// lie within bytes.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// Reads the check word that follows the payload, low byte first: the bytes 0x34 0x12 give 0x1234.
// The result is 0 when the reply ends too early; it serves the log text only, not the decision
// about the reply.
uint16_t ReceivedCrc(const std::vector<uint8_t>& reply)
{
    const size_t at = CRamDumpPacket::kHeaderSize + CRamDumpPacket::StatedLength(reply);
    return at + 2 <= reply.size() ? static_cast<uint16_t>(reply[at] | reply[at + 1] << 8) : 0;
}
} // namespace

CRamDumpHandler::CRamDumpHandler(int device, const CRamDumpRoad& road)
    : CThread("RamDumpHandler"), m_device(device), m_road(road)
{
    std::error_code ec;
    std::filesystem::create_directories(m_road.folder, ec);
}

CRamDumpHandler::~CRamDumpHandler()
{
    // The run uses this object's members, so it has to be over before they are destroyed. An
    // exception that left the destructor would terminate the process.
    try {
        StopAndWait();
    } catch (...) {
        ZLOG_WARNING("Exception thrown from ~CRamDumpHandler");
    }
}

void CRamDumpHandler::StartIdleThread(bool usb)
{
    m_usb = usb;
    const int64_t started = m_startMs.load();
    // A negative start time means that a new run has not recorded its own yet, so its age is not
    // judged.
    if (started >= 0 && m_road.clock->NowMs() - static_cast<uint64_t>(started) > kStaleRunMs) {
        ZLOG_WARNING("Ram dump thread maybe error or sleep, kill it!");
        StopThread(true);
    }
    if (IsRunning()) {
        ZLOG_WARNING("StartIdleThread(Device%d) is running, thread will not be started again.", m_device);
        return;
    }
    // Cleared before the start: the new run records its own start time.
    m_startMs = -1;
    Create();
}

void CRamDumpHandler::StopThread(bool wait)
{
    {
        // Set under the queue's mutex: otherwise WaitForReply could see m_stop still false, miss
        // this notification and then sleep until its timeout.
        std::lock_guard lock(m_queueMutex);
        m_stop = true;
        m_queueCond.notify_all();
    }
    CThread::StopThread(wait);
}

// ---- receive queue ----

void CRamDumpHandler::SyncMessage(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    // An empty message is queued with length 0; Matches turns it down later because it has no
    // data.
    if (message)
        static_cast<CRamDumpHandler*>(userData)->Receive(
            {message->GetStoredDevice(), message->GetProtocol(), message->GetSource(), message->GetRawData(),
             message->IsEmpty() ? 0 : message->GetDataLength()});
}

void CRamDumpHandler::SyncBytes(void* userData, const CReplyTap::Bytes& reply)
{
    static_cast<CRamDumpHandler*>(userData)->Receive(reply);
}

void CRamDumpHandler::Receive(const CReplyTap::Bytes& reply)
{
    {
        std::lock_guard lock(m_queueMutex);
        std::vector<uint8_t> bytes;
        if (!m_spare.empty()) {
            bytes = std::move(m_spare.back());
            m_spare.pop_back();
        }
        // Copies the bytes, so the sender's buffer is needed only during this call. A spare buffer
        // brings its capacity along, which saves an allocation when it is large enough.
        bytes.assign(reply.data, reply.data + reply.length);
        m_queue.push_back({reply.device, reply.protocol, reply.source, std::move(bytes)});
        // SpinForReply reads this counter without the lock; its acquire load pairs with this
        // release.
        m_arrivals.fetch_add(1, std::memory_order_release);
    }
    // Outside the lock: the run, once woken, does not have to wait for it again.
    m_queueCond.notify_all();
}

// The caller holds m_queueMutex. A buffer without capacity, such as one left by a swap with a
// fresh vector, is not worth a place.
void CRamDumpHandler::KeepSpareLocked(std::vector<uint8_t>&& bytes)
{
    if (m_spare.size() < kSpareBuffers && bytes.capacity() > 0)
        m_spare.push_back(std::move(bytes));
}

// Prefers the link's tap, which hands over plain bytes; without one, a looper registered with the
// dispatcher delivers whole messages. Both paths end in Receive, and CloseReplies undoes whichever
// was used.
void CRamDumpHandler::OpenReplies()
{
    m_tap = m_road.link->Replies();
    if (m_tap) {
        m_tapKey = m_tap->AttachBytes(m_device, &CRamDumpHandler::SyncBytes, this);
        return;
    }
    m_receiver = std::make_unique<COmnitraceMessageLooper>();
    m_receiver->SetName("RamDumpHandlerName");
    m_receiver->SetCallback(&CRamDumpHandler::SyncMessage, this);
    m_receiver->Register(true, *m_road.dispatcher);
}

void CRamDumpHandler::CloseReplies()
{
    if (m_tap) {
        m_tap->Detach(m_tapKey);
        m_tap = nullptr;
    }
    if (m_receiver) {
        m_receiver->Unregister();
        m_receiver.reset();
    }
    // Nothing can be added any more: what is left here is a late answer to this run.
    ClearQueue();
}

void CRamDumpHandler::ClearQueue()
{
    std::lock_guard lock(m_queueMutex);
    for (Reply& reply : m_queue)
        KeepSpareLocked(std::move(reply.data));
    m_queue.clear();
}

// Decides whether a queued reply answers the current step; WaitForReply throws away what is turned
// down here. A region list is told from a late handshake by the absence of DUMP in its text, and
// DataText ends at the first zero byte, so only the bytes before that are searched.
bool CRamDumpHandler::Matches(const Reply& reply, ReplyKind kind) const
{
    if (reply.device != m_device || reply.protocol != CZIRKMessage::PROTOCOL_RAMDUMP ||
        reply.source == CZIRKMessage::SOURCE_COMMAND || reply.data.empty())
        return false;
    switch (kind) {
    case REPLY_HANDSHAKE:
        return DataText(reply.data).find("DUMPDUMP") != std::string::npos;
    case REPLY_REGION_LIST:
        return DataText(reply.data).find("DUMP") == std::string::npos;
    default:
        return true;
    }
}

// The caller reads seen while it holds m_queueMutex, so a reply queued after that changes the
// counter and ends the spin. The clock is read once per 64 polls to keep the polling tight. True
// also means a stop request, not only a reply.
bool CRamDumpHandler::SpinForReply(uint64_t seen, CReplySpin::Micros time) const
{
    const auto until = std::chrono::steady_clock::now() + time;
    do {
        for (int i = 0; i < 64; ++i) {
            if (m_arrivals.load(std::memory_order_acquire) != seen || m_stop.load(std::memory_order_relaxed))
                return true;
            CpuPause();
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// Spins first, once a call, as long as the spin policy lets it; then waits on the queue's
// condition, since the run may hold a real-time priority.
int CRamDumpHandler::WaitForReply(ReplyKind kind, std::vector<uint8_t>* data, uint32_t timeoutMs)
{
    IClock& clock = *m_road.clock;
    const uint64_t start = clock.NowMs();
    bool spun = false;
    std::unique_lock lock(m_queueMutex);
    while (!m_stop.load()) {
        // Replies are taken in order of arrival, and those that do not match are gone for good.
        // The first match ends the call and leaves later replies queued.
        while (!m_queue.empty()) {
            Reply reply = std::move(m_queue.front());
            m_queue.pop_front();
            const bool matches = Matches(reply, kind);
            // Pieces add up in data over several calls, which is how a reply delivered in parts is
            // joined. A handshake is only recognised; its bytes are not handed out.
            if (matches && data && kind != REPLY_HANDSHAKE) {
                // The first piece changes places with the caller's buffer instead of being copied.
                if (data->empty())
                    data->swap(reply.data);
                else
                    data->insert(data->end(), reply.data.begin(), reply.data.end());
            }
            KeepSpareLocked(std::move(reply.data));
            if (matches)
                return 0;
        }
        // The time is checked after the queue, so a timeout of 0 still takes a reply that is
        // already there. SyncStart relies on this.
        const uint64_t waited = clock.NowMs() - start;
        if (waited >= timeoutMs)
            return 1;
        if (!spun) {
            spun = true;
            if (const auto spin = m_spin.Next(); spin.count() > 0) {
                const uint64_t seen = m_arrivals.load(std::memory_order_relaxed);
                // Receive needs the mutex to add a reply, so it must be free during the spin.
                // Afterwards the loop looks at the queue again, whether or not the spin caught
                // something.
                lock.unlock();
                const bool caught = SpinForReply(seen, spin);
                lock.lock();
                if (caught)
                    m_spin.Caught();
                else
                    m_spin.Missed();
                continue;
            }
        }
        // Waits only for what is left: with a timeout of 300 ms and 120 ms gone, at most 180 ms.
        // An early wake-up just goes round the loop again.
        clock.Wait(m_queueCond, lock, timeoutMs - waited);
    }
    // A stop gives the same code as a timeout; callers look at m_stop to tell them apart.
    return 1;
}

// ---- sending ----

bool CRamDumpHandler::Sleep(uint32_t ms) { return m_road.clock->Sleep(ms, &m_stopEvent); }

int CRamDumpHandler::SendText(const std::string& text) { return m_road.link->SendText(m_device, text); }

int CRamDumpHandler::SendRaw(const std::vector<uint8_t>& bytes)
{
    return m_road.link->SendRaw(m_device, bytes.data(), static_cast<int>(bytes.size()));
}

// Sends again at once after a failure, up to kSendAttempts times, and gives the code of the last
// try.
int CRamDumpHandler::SendRepeated(const std::vector<uint8_t>& bytes)
{
    int code = 0;
    for (int i = 0; i < kSendAttempts; ++i) {
        code = SendRaw(bytes);
        if (code == 0)
            return 0;
    }
    return code;
}

bool CRamDumpHandler::ChangeBaudrate(int mode) { return m_road.link->ChangeBaudrate(m_device, mode, m_usb.load()); }

// ---- a run ----

void CRamDumpHandler::RaisePriority()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    const int error = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    if (error != 0)
        ZLOG_INFO("Ram dump run keeps its normal priority (real-time refused, error:%d)", error);
}

void CRamDumpHandler::Process()
{
    m_spin = CReplySpin(m_road.replySpin);
    RaisePriority();
    // The reply source is opened before Run sends anything, so the first answer already finds the
    // queue connected.
    OpenReplies();
    m_startMs = static_cast<int64_t>(m_road.clock->NowMs());
    // This value stands when Run throws a std::exception.
    int result = RESULT_FAILED;
    try {
        result = Run();
    } catch (const std::exception& e) {
        ZLOG_ERROR("Ram dump run error: %s", e.what());
    }
    // Reached whether Run returned or threw a std::exception: mode 0 is the counterpart of the
    // handshakes' mode 1. The outcome of this switch does not change the run's result.
    ChangeBaudrate(0);
    CloseReplies();
    m_lastResult = result;
}

int CRamDumpHandler::Run()
{
    const bool usb = m_usb.load();
    int result = usb ? SyncStartUsb() : SyncStart();
    if (result != RESULT_OK) {
        ZLOG_WARNING("Ram dump proc sync error!");
        return result;
    }
    const bool chip200 = m_road.chip200 && m_road.chip200();
    std::vector<DumpRegion> regions;
    result = usb ? SendGetInfoUsb(regions) : SendGetInfo(regions);
    if (result != RESULT_OK) {
        ZLOG_WARNING("Ram dump proc SendGetInfo error!");
        return result;
    }
    // The list comes from the device, so it is held against the layout's bounds before a file is
    // created for it.
    if (!CRamDumpLayout::WithinBounds(regions)) {
        ZLOG_WARNING("Ram dump region list refused: %d regions, %llu bytes", static_cast<int>(regions.size()),
                     static_cast<unsigned long long>(CRamDumpLayout::FileSize(regions)));
        return RESULT_NO_REGIONS;
    }
    CFileSaver& saver = *m_road.saver;
    if (!saver.New(m_road.folder))
        return RESULT_FAILED;
    // From here on each failing return removes the file that New started, so a partial dump is not
    // left in the folder.
    if (!saver.HasRoomFor(CRamDumpLayout::FileSize(regions))) {
        ZLOG_WARNING("Not enough disk space for the ram dump of %llu bytes",
                     static_cast<unsigned long long>(CRamDumpLayout::FileSize(regions)));
        saver.RemoveFile();
        return RESULT_FAILED;
    }
    result = WriteRegions(regions, chip200);
    if (result != RESULT_OK) {
        saver.RemoveFile();
        return result;
    }
    // Finish has to come before the wait for the writer. The ready message is posted only after
    // that wait succeeds, so its receivers get the path of a complete file.
    saver.Finish();
    if (!saver.WaitWritten()) {
        ZLOG_WARNING("Ram dump file not written completely, not announced");
        saver.RemoveFile();
        return RESULT_FAILED;
    }
    auto* ready = new CMsgRamDumpFileReady(saver.GetPath());
    ready->Post(); // the hub takes its own reference
    ready->DecRef();
    return RESULT_OK;
}

// The number of regions picks the file's form. The large form has a file header and a header
// before each region; the other has no headers and fills the space between neighbouring regions
// with as many zeros as CRamDumpLayout::Gap gives. The last flag makes the block reader send the
// finish request after the final region.
int CRamDumpHandler::WriteRegions(const std::vector<DumpRegion>& regions, bool chip200)
{
    const bool large = CRamDumpLayout::IsLarge(regions.size());
    if (large && !WriteBytes(CRamDumpLayout::FileHeader(static_cast<uint16_t>(regions.size()), chip200)))
        return RESULT_FAILED;
    for (size_t i = 0; i < regions.size(); ++i) {
        const DumpRegion& region = regions[i];
        const bool last = i + 1 == regions.size();
        if (large && !WriteBytes(CRamDumpLayout::RegionHeader(region, chip200)))
            return RESULT_FAILED;
        const int result = m_usb.load() ? GetDumpDataUsb(region.length, region.address, last)
                                        : GetDumpData(region.length, region.address, last);
        if (result != RESULT_OK)
            return result;
        if (!large && !last && !WriteZeros(CRamDumpLayout::Gap(region, regions[i + 1])))
            return RESULT_FAILED;
    }
    return RESULT_OK;
}

// Writes in pieces, so one small shared buffer serves a gap of any length. If kSerialBlock were
// 1000, a count of 2500 would go out as 1000, 1000 and 500. A count of 0 writes nothing and
// succeeds.
bool CRamDumpHandler::WriteZeros(uint64_t count)
{
    static const std::vector<uint8_t> zeros(kSerialBlock, 0);
    while (count > 0) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count, zeros.size()));
        if (!m_road.saver->Set(zeros.data(), piece))
            return false;
        count -= piece;
    }
    return true;
}

bool CRamDumpHandler::WriteBytes(const std::vector<uint8_t>& bytes)
{
    return m_road.saver->Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// ---- handshakes ----

int CRamDumpHandler::SyncStart()
{
    // The text goes out about every 100 ms. A successful send ends the loop from the fourth
    // attempt on, or on the last one; an earlier success does not. A failure on the last attempt
    // ends the handshake with its code.
    for (int attempt = 1;; ++attempt) {
        const int code = SendText(kOkText);
        if (Sleep(100))
            return RESULT_STOPPED;
        if (code == 0 && attempt >= 4)
            break;
        if (attempt == kSendAttempts) {
            if (code == 0)
                break;
            ZLOG_WARNING("Send command RESPONSE_ASSERT ok failed");
            return code;
        }
    }
    // Tries the switch up to 16 times. Failure is not fatal here: the wait for the handshake below
    // decides.
    for (int i = 0; i < 16 && !ChangeBaudrate(1); ++i) {
    }
    IClock& clock = *m_road.clock;
    // A wait that times out also ends its window, so a silent device uses about 2 s of each, some
    // 16 s for all eight. The 5 s limit matters while replies keep coming.
    for (int window = 0; window < 8 && !m_stop.load(); ++window) {
        const uint64_t begin = clock.NowMs();
        int answered = 0;
        // One answered reply completes the handshake: the replies that have come by then are
        // answered too, but no further one is waited for.
        uint32_t waitMs = 2000;
        while (clock.NowMs() - begin < 5000 && WaitForReply(REPLY_HANDSHAKE, nullptr, waitMs) == 0) {
            if (SendRaw(kDumpWord) == 0) {
                ++answered;
                waitMs = 0;
            }
            Sleep(1);
        }
        if (answered > 0)
            return RESULT_OK;
    }
    if (m_stop.load())
        return RESULT_STOPPED;
    ZLOG_WARNING("SendAndWaitHandShake failed");
    return RESULT_FAILED;
}

int CRamDumpHandler::SyncStartUsb()
{
    // Here the speed is switched before the first text, and each text that was sent gets its own
    // wait of up to 2 s. The dump word then goes out once the reply has come, after a short pause.
    ChangeBaudrate(1);
    int code = 0;
    bool replied = false;
    for (int attempt = 0; attempt < kSendAttempts && !replied && !m_stop.load(); ++attempt) {
        code = SendText(kOkText);
        if (code != 0)
            ZLOG_WARNING("send %s failed, times:%d, errorcode:%d", kOkText, attempt, code);
        else
            replied = WaitForReply(REPLY_HANDSHAKE, nullptr, 2000) == 0;
    }
    if (m_stop.load())
        return RESULT_STOPPED;
    if (!replied) {
        ZLOG_WARNING("SendAndWait okokok failed");
        // The code is 0 when the last text was sent but stayed unanswered, which must not pass as
        // success.
        return code != 0 ? code : RESULT_FAILED;
    }
    if (Sleep(50))
        return RESULT_STOPPED;
    code = SendRepeated(kDumpWord);
    if (code != 0)
        ZLOG_WARNING("SendAndWaitHandShake failed");
    return code;
}

// ---- region list ----

int CRamDumpHandler::AcceptRegionList(const std::vector<uint8_t>& reply, std::vector<DumpRegion>& regions)
{
    // ParseRegions gets a bare pointer and the length stated in the reply, so the reply must pass
    // the check first. Otherwise regions is left as it was.
    if (CRamDumpPacket::CheckReply(reply, true) != CRamDumpPacket::ReplyState::Ok)
        return RESULT_FAILED;
    const bool chip200 = m_road.chip200 && m_road.chip200();
    regions = CRamDumpPacket::ParseRegions(reply.data() + CRamDumpPacket::kHeaderSize,
                                           CRamDumpPacket::StatedLength(reply), chip200);
    for (const auto& region : regions)
        ZLOG_INFO("Read dump info: addr: 0x%08x, len: 0x%8x", region.address, region.length);
    return RESULT_OK;
}

// Joins pieces until CheckReply no longer calls the reply incomplete. A timeout merely uses up one
// of the 32 rounds: with waits of 300 ms, a silent device costs about 9.6 s for each request.
// AcceptRegionList then judges whatever has been gathered.
int CRamDumpHandler::ReadRegionList(uint32_t waitMs, std::vector<DumpRegion>& regions)
{
    std::vector<uint8_t> reply;
    for (int wait = 0; wait < 32; ++wait) {
        WaitForReply(REPLY_REGION_LIST, &reply, waitMs);
        if (CRamDumpPacket::CheckReply(reply, true) != CRamDumpPacket::ReplyState::Incomplete || m_stop.load())
            break;
    }
    return AcceptRegionList(reply, regions);
}

// The request loops end alike on a stop and on used-up attempts; this tells the two apart.
int CRamDumpHandler::RegionListFailed() const
{
    if (m_stop.load())
        return RESULT_STOPPED;
    ZLOG_WARNING("Send command SendRspGetInfo failed!");
    return RESULT_NO_REGIONS;
}

int CRamDumpHandler::SendGetInfo(std::vector<DumpRegion>& regions)
{
    const auto request = CRamDumpPacket::RegionListRequest();
    for (int attempt = 0; attempt < kSendAttempts && !m_stop.load(); ++attempt)
        if (SendRaw(request) == 0 && ReadRegionList(300, regions) == RESULT_OK)
            return RESULT_OK;
    return RegionListFailed();
}

int CRamDumpHandler::SendGetInfoUsb(std::vector<DumpRegion>& regions)
{
    const auto request = CRamDumpPacket::RegionListRequest();
    // The request goes over USB as two sends, the header first and then the remaining bytes.
    const auto header = Slice(request, 0, CRamDumpPacket::kHeaderSize);
    const auto check = Slice(request, CRamDumpPacket::kHeaderSize, request.size());
    for (int attempt = 0; attempt < kSendAttempts && !m_stop.load(); ++attempt) {
        if (Sleep(500))
            break;
        // Drops what is left from the previous attempt, so that old pieces are not joined to the
        // new answer.
        ClearQueue();
        if (SendRaw(header) == 0 && SendRaw(check) == 0 && ReadRegionList(2000, regions) == RESULT_OK)
            return RESULT_OK;
    }
    return RegionListFailed();
}

// ---- blocks ----

// 0 when a reply complete by its stated length (or n + 12 bytes) arrived, else the wait's code.
int CRamDumpHandler::ReadBlockSerial(uint32_t n, std::vector<uint8_t>& reply)
{
    // Counts silent waits only, and a piece that arrives does not set it back: five timeouts of
    // 300 ms reach 1500 and end the reading.
    uint32_t waited = 0;
    while (!m_stop.load()) {
        const int code = WaitForReply(REPLY_BLOCK, &reply, 300);
        // Either test ends the reading. For n = 1000 the first is met at 1000 + kReplyOverhead
        // bytes. A result of 0 says only that no more is awaited; GetDumpData still judges the
        // reply.
        if (reply.size() >= n + CRamDumpPacket::kReplyOverhead ||
            CRamDumpPacket::CheckReply(reply, false) != CRamDumpPacket::ReplyState::Incomplete)
            return 0;
        if (code != 0) {
            waited += 300;
            if (waited >= 1500) {
                ZLOG_WARNING("Wait timeout %d", static_cast<int>(waited));
                return code;
            }
        }
    }
    return 1;
}

int CRamDumpHandler::ReadBlockUsb(uint32_t n, std::vector<uint8_t>& reply)
{
    int failures = 0;
    while (!m_stop.load()) {
        const int code = WaitForReply(REPLY_BLOCK, &reply, 500);
        // A reply that states more than n bytes is refused by the caller anyway, so the rest of it
        // is not waited for.
        if (reply.size() >= n + CRamDumpPacket::kReplyOverhead || CRamDumpPacket::StatedLength(reply) > n ||
            CRamDumpPacket::CheckReply(reply, false) != CRamDumpPacket::ReplyState::Incomplete)
            return 0;
        // Eight waits of 500 ms without a matching piece, about 4 s in all, end the reading;
        // pieces in between do not reset the count.
        if (code != 0 && ++failures >= 8)
            return code;
    }
    return 1;
}

CRamDumpHandler::BlockCursor::BlockCursor(uint32_t length, uint32_t blockSize)
    : length(length), blockSize(blockSize), n(std::min(blockSize, length))
{
}

// Takes a checked block. The caller has made sure that stated is at least 1 and at most c.n, so
// length - done cannot wrap below zero. The bytes are handed to the saver first; if that fails,
// the cursor stays where it was.
bool CRamDumpHandler::Accept(BlockCursor& c, const std::vector<uint8_t>& reply, uint16_t stated)
{
    if (!m_road.saver->Set(reply.data() + CRamDumpPacket::kHeaderSize, stated))
        return false;
    // The cursor moves by what came, not by what was asked: with length 2500, blockSize 1000 and a
    // first reply of 600 bytes, done becomes 600 and the next request asks for 1000 from there. At
    // done 2000, n shrinks to 500.
    c.done += stated;
    ++c.sequence;
    c.n = std::min(c.blockSize, c.length - c.done);
    // Starting again from 0 makes the retry limit apply to each block instead of the whole region.
    c.retries = 0;
    return true;
}

// Tells why the block loop ended. Used-up retries are looked at first, so they win over a stop
// that came at the same time.
int CRamDumpHandler::BlocksOutcome(const BlockCursor& c, int retryLimit, const char* retriesUsedUp) const
{
    if (c.retries >= retryLimit) {
        ZLOG_WARNING("%s", retriesUsedUp);
        return RESULT_FAILED;
    }
    if (m_stop.load()) {
        ZLOG_WARNING("Thread is stop with uncompleted!");
        return RESULT_STOPPED;
    }
    return RESULT_OK;
}

int CRamDumpHandler::GetDumpData(uint32_t length, uint32_t address, bool last)
{
    BlockCursor c(length, kSerialBlock);
    while (!m_stop.load() && c.done < length && c.retries < kSerialRetries) {
        // A late answer to an earlier request could otherwise be taken for this block's.
        ClearQueue();
        // A retry repeats the same sequence, address and size, since only Accept moves the cursor.
        // The cursor is new for each region, so the sequence starts over with it.
        const int sent = SendRepeated(CRamDumpPacket::BlockRequest(c.sequence, address + c.done, c.n));
        if (sent != 0) {
            ZLOG_WARNING("Send command SendReqGetCMD failed, errcode:%d", sent);
            return sent;
        }
        std::vector<uint8_t> reply;
        const int code = ReadBlockSerial(c.n, reply);
        if (m_stop.load())
            break;
        // Checked once: the reply is a whole block, so its CRC is the costly part of taking it.
        const auto state = CRamDumpPacket::CheckReply(reply, false);
        if (code != 0 || state == CRamDumpPacket::ReplyState::Incomplete) {
            ZLOG_WARNING("Wait command SendReqGetCMD failed, ReadTime:%d,  ErrCode:%d", c.retries, code);
            ++c.retries;
            continue;
        }
        const uint16_t stated = CRamDumpPacket::StatedLength(reply);
        if (stated == 0)
            continue;
        // A longer payload would run past the block: with 500 bytes left of a region, accepting
        // 600 would make the unsigned length - done wrap to a huge value.
        if (stated > c.n) {
            ZLOG_WARNING("Block reply of %d bytes for %d asked, ReadTime: %d", stated, static_cast<int>(c.n), c.retries);
            ++c.retries;
            continue;
        }
        if (state != CRamDumpPacket::ReplyState::Ok) {
            ZLOG_WARNING("Crc new: 0x%04x, old: 0x%04x, ReadTime: %d",
                         CRamDumpPacket::CheckWord(reply.data(), CRamDumpPacket::kHeaderSize + stated),
                         ReceivedCrc(reply), c.retries);
            ++c.retries;
            continue;
        }
        if (!Accept(c, reply, stated))
            return RESULT_FAILED;
    }
    const int outcome = BlocksOutcome(c, kSerialRetries, "GetDataCmd failed because retry time is over!");
    // Only after the last region is the device told that the transfer is over; earlier regions
    // return here.
    if (outcome != RESULT_OK || !last)
        return outcome;
    int code = 0;
    const auto finish = CRamDumpPacket::FinishRequest(c.sequence);
    for (int i = 0; i < kSendAttempts && !m_stop.load(); ++i) {
        code = SendRaw(finish);
        if (code == 0)
            return RESULT_OK;
    }
    ZLOG_WARNING("Send command SendFinishCMD failed!");
    // The code is still 0 here only if a stop came before the first send.
    return code != 0 ? code : RESULT_STOPPED;
}

int CRamDumpHandler::GetDumpDataUsb(uint32_t length, uint32_t address, bool last)
{
    if (Sleep(200)) {
        ZLOG_WARNING("Thread is stop with uncompleted!");
        return RESULT_STOPPED;
    }
    ClearQueue();
    BlockCursor c(length, kUsbBlock);
    std::vector<uint8_t> reply; // its buffer goes round with the receive queue's
    while (!m_stop.load() && c.done < length && c.retries < kUsbRetries) {
        ClearQueue();
        // Over USB the 20 bytes of the request go out in order as pieces of 8, 8 and 4.
        const auto request = CRamDumpPacket::BlockRequest(c.sequence, address + c.done, c.n);
        SendRepeated(Slice(request, 0, 8));
        SendRepeated(Slice(request, 8, 16));
        const int sent = SendRepeated(Slice(request, 16, 20));
        if (sent != 0) {
            ZLOG_WARNING("Send command SendReqGetCMD failed, errcode:%d", sent);
            continue;
        }
        // Without this the new block would be appended to the previous one. The capacity survives,
        // and WaitForReply swaps the buffer back into the spares with the first piece.
        reply.clear();
        const int code = ReadBlockUsb(c.n, reply);
        if (m_stop.load())
            break;
        const auto state = CRamDumpPacket::CheckReply(reply, false);
        if (code != 0 || state == CRamDumpPacket::ReplyState::Incomplete) {
            ZLOG_WARNING("Wait command SendReqGetCMD failed, seq:%d, ErrCode:%d", c.sequence, code);
            continue;
        }
        const uint16_t stated = CRamDumpPacket::StatedLength(reply);
        if (stated == 0)
            continue;
        // The size is tested here too, because Accept relies on stated not exceeding c.n.
        if (stated > c.n || state != CRamDumpPacket::ReplyState::Ok) {
            ++c.retries;
            continue;
        }
        if (!Accept(c, reply, stated))
            return RESULT_FAILED;
    }
    const int outcome = BlocksOutcome(c, kUsbRetries, "GetDataCmd failed!");
    if (outcome != RESULT_OK || !last)
        return outcome;
    // The finish request is split as well, into 8 and 4 bytes, and carries the sequence number
    // that follows the last accepted block.
    const auto finish = CRamDumpPacket::FinishRequest(c.sequence);
    SendRepeated(Slice(finish, 0, 8));
    const int code = SendRepeated(Slice(finish, 8, 12));
    if (code != 0)
        ZLOG_WARNING("Send command SendFinishCMD failed!");
    return code;
}
