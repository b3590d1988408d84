#include "CInterfaceForLog.h"

#include "platform/CTextCodec.h"
#include "platform/CThreadName.h"

#include <algorithm>
#include <cerrno>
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
        m_carry = {};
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
    {
        std::lock_guard lock(q.lock);
        // Checked under the queue's lock: Close clears the flag and then drains every queue under
        // its lock, so no line can slip in after the drain and turn up in the next file.
        if (!m_open.load(std::memory_order_acquire))
            return false;
        if (m_pendingBytes.load(std::memory_order_relaxed) + encoded.size() > kMaxPendingBytes) {
            ++m_dropped;
            return true;
        }
        // Numbered under the lock, so the writer only ever waits for a line being copied right now.
        const uint64_t seq = m_nextSeq.fetch_add(1, std::memory_order_relaxed);
        q.entries.push_back({seq, static_cast<uint32_t>(q.bytes.size()), static_cast<uint32_t>(encoded.size()),
                             static_cast<uint32_t>(prefixBytes), collapsible});
        q.bytes.append(encoded);
        // Counted before the writer can take (and subtract) them. Sequentially consistent, as is
        // the load below, paired with WriterLoop: either the writer sees these bytes or we see it
        // waiting and wake it.
        m_pendingBytes.fetch_add(encoded.size());
    }
    if (m_writerWaiting.load() && m_writerWaiting.exchange(false))
        m_wake.Set();
    return true;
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
    std::vector<Batch> batches;
    TakeQueued(batches);
    WriteInOrder(batches, true);
    std::string end;
    EncodeLine(kEndLine, end);
    WriteAll(end);
    fsync(m_fd);
    close(m_fd);
    m_fd = -1;
}

bool CInterfaceForLog::TakeQueued(std::vector<Batch>& batches)
{
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard lock(m_queuesMutex);
        // Queues whose thread has ended (only we hold them) and that are empty are dropped.
        std::erase_if(m_queues, [](const auto& q) {
            std::lock_guard ql(q->lock);
            return q.use_count() == 1 && q->entries.empty();
        });
        queues = m_queues;
    }
    bool any = false;
    size_t taken = 0;
    for (auto& q : queues) {
        Batch b;
        {
            std::lock_guard lock(q->lock);
            if (q->entries.empty())
                continue;
            b.bytes.swap(q->bytes);
            b.entries.swap(q->entries);
            q->bytes.swap(q->spareBytes);
            q->entries.swap(q->spareEntries);
        }
        b.from = q;
        taken += b.bytes.size();
        batches.push_back(std::move(b));
        any = true;
    }
    m_pendingBytes.fetch_sub(taken);
    return any;
}

void CInterfaceForLog::GiveBack(std::vector<Batch>& batches)
{
    for (auto& b : batches) {
        if (!b.from)
            continue;
        b.bytes.clear();
        b.entries.clear();
        std::lock_guard lock(b.from->lock);
        if (b.from->spareBytes.capacity() < b.bytes.capacity()) {
            b.from->spareBytes.swap(b.bytes);
            b.from->spareEntries.swap(b.entries);
        }
    }
    batches.clear();
}

void CInterfaceForLog::WriteInOrder(std::vector<Batch>& batches, bool final)
{
    if (!m_carry.entries.empty())
        batches.push_back(std::move(m_carry));
    m_carry = {};
    std::vector<Ref>& refs = m_refs;
    refs.clear();
    for (const auto& b : batches)
        for (const auto& e : b.entries)
            refs.push_back({e.seq, &b, &e});
    // Each thread's lines are already in order; only the interleaving is sorted out here.
    std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) { return a.seq < b.seq; });
    std::string& out = m_out;
    out.clear();
    size_t i = 0;
    for (; i < refs.size(); ++i) {
        // A number not queued yet belongs to a line being copied right now: wait for it next round.
        if (refs[i].seq != m_writtenSeq && !final)
            break;
        Emit(*refs[i].batch, *refs[i].entry, out);
        m_writtenSeq = refs[i].seq + 1;
    }
    for (; i < refs.size(); ++i) {
        const Entry& e = *refs[i].entry;
        m_carry.entries.push_back({e.seq, static_cast<uint32_t>(m_carry.bytes.size()), e.length, e.prefixBytes,
                                   e.collapsible});
        m_carry.bytes.append(refs[i].batch->bytes, e.offset, e.length);
    }
    if (size_t dropped = m_dropped.exchange(0))
        EncodeLine(std::to_string(dropped) + " lines dropped: the trace writer fell behind.", out);
    WriteAll(out);
    GiveBack(batches);
}

void CInterfaceForLog::Emit(const Batch& batch, const Entry& e, std::string& out)
{
    const std::string_view line(batch.bytes.data() + e.offset, e.length);
    if (e.collapsible) {
        const std::string_view text = TextOf(line, e.prefixBytes);
        if (text == m_lastText) {
            ++m_repeatCount;
            return;
        }
        if (m_repeatCount > 0) {
            // The note carries the prefix of the line that ends the run.
            out.append(line.substr(0, e.prefixBytes));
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
        std::vector<Batch> batches;
        while (!m_stop) {
            if (!TakeQueued(batches) && m_carry.entries.empty() && !m_flush) {
                m_writerWaiting = true;
                // Re-checked after announcing the wait, so a line queued in between is not left behind.
                if (m_pendingBytes.load() == 0 && !m_stop && !m_flush)
                    m_wake.Wait();
                m_writerWaiting = false;
            }
            WriteInOrder(batches, false);
            if (m_flush.exchange(false))
                fdatasync(m_fd);
            if (!m_carry.entries.empty())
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
