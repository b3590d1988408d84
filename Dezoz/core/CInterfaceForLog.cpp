#include "CInterfaceForLog.h"

#include "platform/CTextCodec.h"
#include "platform/CThreadName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

// The running program may name itself (the main program defines these); libraries and tests do not.
extern "C" __attribute__((weak)) const char* zirk_product_name();
extern "C" __attribute__((weak)) const char* zirk_product_version();

namespace {

constexpr std::string_view kEndLine = "/*----------------------End-------------------*/ ";
std::atomic<uint64_t> gWriterIds{1};

std::string_view TextOf(std::string_view line, size_t prefixBytes)
{
    return line.substr(prefixBytes, line.size() - prefixBytes - 4); // without CR LF
}

template <typename T>
T ReadAt(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

CInterfaceForLog::CInterfaceForLog() : m_id(gWriterIds.fetch_add(1)) {}

CInterfaceForLog::~CInterfaceForLog()
{
    Close();
}

void CInterfaceForLog::EncodeLine(std::string_view text, std::string& out)
{
    CTextCodec::AppendUtf16LE(text, out);
    out.append("\r\0\n\0", 4);
}

CInterfaceForLog::ThreadQueue& CInterfaceForLog::QueueOfThisThread()
{
    // Keyed by writer id, not address: a writer freed and another made at its address gets new queues.
    thread_local std::unordered_map<uint64_t, std::shared_ptr<ThreadQueue>> mine;
    auto& slot = mine[m_id];
    if (!slot) {
        slot = std::make_shared<ThreadQueue>();
        std::lock_guard lock(m_queuesMutex);
        m_queues.push_back(slot);
    }
    return *slot;
}

bool CInterfaceForLog::Open(const std::string& path)
{
    {
        std::lock_guard lock(m_stateMutex);
        if (m_open || path.empty())
            return false;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        m_fd = fd;
        m_stop = false;
        m_flush = false;
        m_dropped = 0;
        m_writtenSeq = m_nextSeq.load();
        m_lastText.clear();
        m_repeatCount = 0;
        m_pending.clear();
        m_reserveBytes = kMinReserveBytes;
        m_writer = std::thread([this] { WriterLoop(); });
        m_open = true;
    }
    WriteLine("ZIRK trace file");
    if (zirk_product_name && zirk_product_version && zirk_product_name() && zirk_product_version())
        WriteLine(std::string("Version:") + zirk_product_version());
    WriteLine(std::string(49, '_'));
    return true;
}

bool CInterfaceForLog::WriteLine(std::string_view text)
{
    std::string bytes;
    EncodeLine(text, bytes);
    return QueueLine(bytes, 0, false);
}

bool CInterfaceForLog::QueueLine(std::string_view encoded, size_t prefixBytes, bool collapsible)
{
    if (!m_open.load(std::memory_order_relaxed))
        return false;
    ThreadQueue& q = QueueOfThisThread();
    const size_t need = sizeof(LineHeader) + encoded.size();
    CLineBlockPool::BlockPtr fresh;
    for (;;) {
        std::unique_lock lock(q.lock);
        // Checked under the queue's lock: Close clears the flag and then drains every queue under
        // its lock, so no line can slip in after the drain and turn up in the next file.
        if (!m_open.load(std::memory_order_acquire)) {
            lock.unlock();
            m_pool.Give(std::move(fresh));
            return false;
        }
        if (m_pendingBytes.load(std::memory_order_relaxed) + encoded.size() > kMaxPendingBytes) {
            ++m_dropped;
            lock.unlock();
            m_pool.Give(std::move(fresh));
            return true;
        }
        if (q.blocks.empty() || q.blocks.back()->Room() < need) {
            if (!fresh) {
                // Taken (or mapped) with the lock released, so the writer never waits on the
                // pool through this queue; then checked again.
                lock.unlock();
                fresh = m_pool.Take(need);
                continue;
            }
            q.blocks.push_back(std::move(fresh));
        }
        // Numbered under the lock, so the writer only ever waits for a line being copied right now.
        Append(q, m_nextSeq.fetch_add(1, std::memory_order_relaxed), encoded, prefixBytes, collapsible);
        // Counted before the writer can take (and subtract) them. Sequentially consistent, as is
        // the load below, paired with WriterLoop: either the writer sees these bytes or we see it
        // waiting and wake it.
        m_pendingBytes.fetch_add(encoded.size());
        break;
    }
    m_pool.Give(std::move(fresh)); // mapped, but the writer had made room meanwhile
    if (m_writerWaiting.load() && m_writerWaiting.exchange(false))
        m_wake.Set();
    return true;
}

void CInterfaceForLog::Append(ThreadQueue& q, uint64_t seq, std::string_view encoded, size_t prefixBytes,
                              bool collapsible)
{
    const LineHeader header{seq, static_cast<uint32_t>(encoded.size()), static_cast<uint32_t>(prefixBytes), collapsible};
    CLineBlockPool::Block& block = *q.blocks.back();
    std::memcpy(block.Data() + block.used, &header, sizeof header);
    std::memcpy(block.Data() + block.used + sizeof header, encoded.data(), encoded.size());
    block.used += sizeof header + encoded.size();
    q.lineBytes += encoded.size();
}

void CInterfaceForLog::RequestFlush()
{
    m_flush = true;
    m_wake.Set();
}

void CInterfaceForLog::Close()
{
    std::lock_guard stateLock(m_stateMutex);
    if (!m_open)
        return;
    m_open = false;
    m_stop = true;
    m_wake.Set();
    if (m_writer.joinable())
        m_writer.join();
    // Everything still queued goes before the end line; a pending repeat count does not.
    TakeQueued(true);
    WriteInOrder(true);
    std::string end;
    EncodeLine(kEndLine, end);
    WriteAll(end);
    fsync(m_fd);
    close(m_fd);
    m_fd = -1;
    m_pool.Trim(0);
}

CInterfaceForLog::Taken CInterfaceForLog::TakeQueued(bool waitForBusy)
{
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard lock(m_queuesMutex);
        // Queues whose thread has ended (only we hold them) and that hold no lines are dropped.
        std::erase_if(m_queues, [](const auto& q) {
            if (q.use_count() != 1 || !q->lock.try_lock())
                return false;
            const bool empty = q->lineBytes == 0;
            q->lock.unlock();
            return empty;
        });
        queues = m_queues;
    }
    Taken taken;
    for (auto& q : queues) {
        // A queue whose thread was preempted while copying a line is left for the next round:
        // the lines behind it in order wait, but no time is lost waiting for that thread.
        std::unique_lock lock(q->lock, std::defer_lock);
        if (waitForBusy)
            lock.lock();
        else if (!lock.try_lock())
            continue;
        if (q->lineBytes == 0 && !waitForBusy)
            continue;
        const bool busy = q->lineBytes >= kHandOverBytes;
        for (auto& block : q->blocks)
            m_pending.push_back({std::move(block), 0});
        q->blocks.clear();
        // A busy thread gets its next block from here, so it does not go to the pool (with the
        // other busy threads) after every round. Not when closing: nothing may stay behind.
        if (busy && !waitForBusy)
            if (auto fresh = m_pool.TryTake(CLineBlockPool::kBlockBytes))
                q->blocks.push_back(std::move(fresh));
        taken.bytes += q->lineBytes;
        taken.queues += q->lineBytes > 0;
        q->lineBytes = 0;
    }
    m_pendingBytes.fetch_sub(taken.bytes);
    return taken;
}

void CInterfaceForLog::WriteInOrder(bool final)
{
    std::vector<Ref>& refs = m_refs;
    refs.clear();
    for (uint32_t k = 0; k < m_pending.size(); ++k) {
        const CLineBlockPool::Block& block = *m_pending[k].block;
        for (size_t at = m_pending[k].from; at < block.used;) {
            const auto header = ReadAt<LineHeader>(block.Data() + at);
            refs.push_back({header.seq, k, static_cast<uint32_t>(at)});
            at += sizeof header + header.length;
        }
    }
    // Each thread's lines are already in order; only the interleaving is sorted out here.
    std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) { return a.seq < b.seq; });
    std::string& out = m_out;
    out.clear();
    for (const Ref& ref : refs) {
        // A number not queued yet belongs to a line being copied right now: wait for it next round.
        if (ref.seq != m_writtenSeq && !final)
            break;
        Pending& pending = m_pending[ref.block];
        const char* record = pending.block->Data() + ref.offset;
        Emit(record, out);
        // A block's lines are in order, so what is written of it is always a prefix.
        pending.from = ref.offset + sizeof(LineHeader) + ReadAt<LineHeader>(record).length;
        m_writtenSeq = ref.seq + 1;
        if (out.size() >= kWriteBytes) {
            WriteAll(out);
            out.clear();
        }
    }
    if (size_t dropped = m_dropped.exchange(0))
        EncodeLine(std::to_string(dropped) + " lines dropped: the trace writer fell behind.", out);
    WriteAll(out);
    GiveBackWritten();
}

void CInterfaceForLog::GiveBackWritten()
{
    std::vector<CLineBlockPool::BlockPtr>& written = m_written;
    size_t kept = 0;
    for (auto& pending : m_pending) {
        if (pending.from < pending.block->used)
            m_pending[kept++] = std::move(pending);
        else
            written.push_back(std::move(pending.block));
    }
    m_pending.resize(kept);
    m_pool.Give(written);
}

void CInterfaceForLog::Emit(const char* record, std::string& out)
{
    const auto header = ReadAt<LineHeader>(record);
    const std::string_view line(record + sizeof header, header.length);
    if (header.collapsible) {
        const std::string_view text = TextOf(line, header.prefixBytes);
        if (text == m_lastText) {
            ++m_repeatCount;
            return;
        }
        if (m_repeatCount > 0) {
            // The note carries the prefix of the line that ends the run.
            out.append(line.substr(0, header.prefixBytes));
            EncodeLine("Previous line repeats " + std::to_string(m_repeatCount) + " times.", out);
            m_repeatCount = 0;
        }
        m_lastText.assign(text);
    }
    out.append(line);
}

void CInterfaceForLog::WriterLoop()
{
    CThreadName::SetCurrent("TraceLogWriter");
    try {
        m_pool.Stock(m_reserveBytes);
        while (!m_stop) {
            const Taken taken = TakeQueued(false);
            if (taken.bytes == 0 && m_pending.empty() && !m_flush && !WaitForLines()) {
                // Idle for a while: keep only the small reserve.
                m_reserveBytes = kMinReserveBytes;
                m_pool.Trim(m_reserveBytes);
            }
            // Ready for the callers before they need it: twice what this round took, and a
            // block for every thread that logged, as each starts a new one after a round.
            const size_t need = 2 * taken.bytes + taken.queues * CLineBlockPool::kBlockBytes;
            m_reserveBytes = std::max(m_reserveBytes, std::min(need, kMaxPendingBytes));
            m_pool.Stock(m_reserveBytes);
            WriteInOrder(false);
            if (m_flush.exchange(false))
                fdatasync(m_fd);
            if (!m_pending.empty())
                std::this_thread::yield(); // a line is being copied right now
        }
    } catch (const std::exception& e) {
        std::string note;
        CTextCodec::AppendUtf16LE(std::string("std::exception in process:") + e.what(), note);
        WriteAll(note);
    } catch (...) {
        std::string note;
        CTextCodec::AppendUtf16LE("exception in process:" + std::to_string(errno), note);
        WriteAll(note);
    }
}

bool CInterfaceForLog::WaitForLines()
{
    m_writerWaiting = true;
    bool woken = true;
    // Re-checked after announcing the wait, so a line queued in between is not left behind.
    if (m_pendingBytes.load() == 0 && !m_stop && !m_flush)
        woken = m_reserveBytes > kMinReserveBytes ? m_wake.Wait(std::chrono::milliseconds(kIdleTrimMs)) : m_wake.Wait();
    m_writerWaiting = false;
    return woken;
}

void CInterfaceForLog::WriteAll(std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = write(m_fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return; // the text is lost, as a failed write is; the writer goes on
        done += static_cast<size_t>(w);
    }
}
