#include "CFindWorkflow.h"

#include "CIMCMessageWrapper.h"
#include "CListColumn.h"
#include "COmnitraceMessageParser.h"
#include "CSearchCrew.h"
#include "CSearchJob.h"
#include "CSearchMatcher.h"
#include "CSearchSieve.h"
#include "GetLogRange.h"
#include "TraceDeckServices.h"
#include "platform/UsableCores.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/INotifier.h"
#include "core/ImcMessages.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace {

unsigned long long Ull(uint64_t n)
{
    return static_cast<unsigned long long>(n);
}

long long Ll(uint64_t n)
{
    return static_cast<long long>(n);
}

// Records read at once when walking backwards: reading a run forward keeps the log's read
// buffer, where a seek per record would refill it every time.
constexpr size_t kBackwardRun = 1024;
// A forward batch ends early once its records take this many bytes (records of up to 64 KiB),
// so that a window of large records holds some tens of MiB at most.
constexpr size_t kForwardBatchBytes = size_t(1) << 20;
// A record without data: its length broke a bound.
constexpr uint32_t kRecordBytes = CZIRKMessage::kRecordSize;
// Batch entries a crew member takes at a time: short, so that the members end a batch
// close together rather than waiting for one that took a long last chunk.
constexpr size_t kMatchChunk = 64;
constexpr size_t kBatchChunks = CFindWorkflow::kForwardBatch / kMatchChunk;

constexpr const char* kOpenIndexFailed = "Open log ext file failed!";
constexpr const char* kOpenLogFailed = "Open log file failed!";

} // namespace

// What one crew member matches with; its own cache lines, as each member writes its lane at
// every entry.
struct alignas(64) CFindWorkflow::Lane {
    Lane(const TraceDeckServices& services, const CSearchJob& job, const std::vector<CColItem>& columns)
        : parser(services), sieve(job, columns, services.database), matcher(services, job, columns)
    {
    }
    COmnitraceMessageParser parser; // the hits' whole rows
    CSearchSieve sieve;             // which messages need no rendering
    CSearchMatcher matcher;         // the others
    // Each record is loaded into the member's own message: its copy stays in the member's cache.
    std::shared_ptr<CZIRKMessage> message = std::make_shared<CZIRKMessage>();
};

// Whole records as the log holds them, copied in a row: the reading thread only copies, and
// the member that matches a record loads it.
struct CFindWorkflow::Records {
    using Entry = RecordAt;
    void Clear()
    {
        used = 0;
        entries.clear();
    }
    void Add(const uint8_t* record, uint32_t size) { entries.push_back(Copy(record, size)); }
    // Entry i of entries made room for.
    void Put(size_t i, const uint8_t* record, uint32_t size) { entries[i] = Copy(record, size); }
    Entry Copy(const uint8_t* record, uint32_t size) { return {Append(record, size), size}; }
    // Copies records in a row; where they start.
    size_t Append(const uint8_t* records, size_t size)
    {
        if (used + size > bytes.size())
            bytes.resize(std::max(used + size, 2 * bytes.size()));
        std::memcpy(bytes.data() + used, records, size);
        used += size;
        return used - size;
    }
    const uint8_t* Record(size_t i) const { return bytes.data() + entries[i].at; }
    uint64_t Number(size_t i) const { return CZIRKMessage::RecordNumber(Record(i), entries[i].size); }

    std::vector<uint8_t> bytes; // grows, never shrinks
    size_t used = 0;
    std::vector<Entry> entries;
};

// A forward scan's batches in flight. Whichever member finds the steering free and work for
// it takes the oldest batches whose chunks are all matched, in order, and reads the next batch
// into a free slot: no member waits for one that lost its processor, as long as it is not
// the one matching a chunk the oldest batch lacks. The members claim chunks in reading order
// from one counter over all batches (chunk c of the scan is chunk c % kBatchChunks of batch
// c / kBatchChunks), only of batches read.
struct CFindWorkflow::Window {
    struct Slot {
        Records batch;
        std::vector<char> hits;
        std::vector<Row> rows;
        struct alignas(64) Done {
            std::atomic<uint32_t> chunks{0}; // of this batch, matched
        } done;
    };
    explicit Window(size_t slots) : slots(slots) {}
    Slot& SlotOf(uint64_t batch) { return slots[batch % slots.size()]; }
    // Whether the oldest batch can be taken or a slot is free to read into.
    bool SteeringWanted()
    {
        const uint64_t from = taken.load(std::memory_order_acquire);
        const uint64_t to = read.load(std::memory_order_acquire);
        if (from < to && SlotOf(from).done.chunks.load(std::memory_order_acquire) == kBatchChunks)
            return true;
        return more.load(std::memory_order_relaxed) && to - from < slots.size();
    }
    // Wakes the waiting members: a batch was read or matched whole, or the scan ends.
    void Signal()
    {
        events.value.fetch_add(1, std::memory_order_release);
        events.value.notify_all();
    }
    void Finish()
    {
        quit.store(true, std::memory_order_release);
        Signal();
    }

    std::vector<Slot> slots;
    struct alignas(64) Counter {
        std::atomic<uint64_t> value{0};
    };
    Counter nextChunk; // the next chunk a member claims
    struct alignas(64) Progress {
        std::atomic<uint64_t> read{0};  // batches read
        std::atomic<uint64_t> taken{0}; // batches whose results were taken
        std::atomic<bool> more{true};   // the log or the range goes on
    };
    Progress progress;
    std::atomic<uint64_t>& read = progress.read;
    std::atomic<uint64_t>& taken = progress.taken;
    std::atomic<bool>& more = progress.more;
    struct alignas(64) Events {
        std::atomic<uint32_t> value{0};
    } events;
    std::atomic<bool> quit{false};
    std::mutex steering; // the log and the taking of results
    // Under steering:
    std::exception_ptr readError;
    bool ended = false; // every batch read was taken
};

struct CFindWorkflow::Scan {
    Scan(const char* label, const char* function, bool collecting)
        : function(function), collecting(collecting), index(label)
    {
    }
    void Close()
    {
        log.Close();
        index.Close();
    }

    const char* function;
    const bool collecting; // found messages are rendered whole and queued
    std::string path;
    CLogExtFile index;
    COmnitraceFile log;
    std::shared_ptr<const std::vector<CColItem>> all; // the current set, for found rows
    std::unique_ptr<CSearchCrew> crew;
    std::vector<std::unique_ptr<Lane>> lanes; // one per crew member
    // The batch being matched, in the order it is taken in: a record, whether it was read
    // whole, whether it is a hit, and a hit's whole row.
    Records batch;
    std::vector<char> whole;
    std::vector<char> hits;
    std::vector<Row> rows;
    uint64_t first = 0; // the index's numbers
    uint64_t last = 0;
    uint64_t current = 0;
    uint64_t count = 0;
    int flag = 1;
};

CFindWorkflow::CFindWorkflow(const TraceDeckServices& services, CSearchJob& job)
    // Not a bulk thread: the user waits for a search (its crew starts from this thread and
    // keeps its priority).
    : CLogWorker("FindWorkflow", services, CThreadPriority::Role::normal), m_job(job)
{
    Observe();
}

CFindWorkflow::~CFindWorkflow()
{
    Shutdown();
}

void CFindWorkflow::SetLogPath(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_logPath = path;
}

std::string CFindWorkflow::GetLogPath() const
{
    std::lock_guard lock(m_mutex);
    return m_logPath;
}

bool CFindWorkflow::InitUpdate()
{
    CMsgGetLoadedLogInf request;
    if (!m_services.requests.GetLoadedInfo(request, CIMCMessageWrapper::kModuleName))
        return false;
    SetLogPath(request.m_logFile);
    if (request.m_logFile.empty()) {
        ZLOG_ERROR("Loaded log file name is empty!");
        return false;
    }
    uint64_t first = 0;
    uint64_t last = 0;
    return GetLogRange(request.m_logFile, first, last);
}

bool CFindWorkflow::SetFindRange(const std::string& first, const std::string& last)
{
    const int64_t from = std::strtoll(first.c_str(), nullptr, 10);
    const int64_t to = std::strtoll(last.c_str(), nullptr, 10);
    {
        std::lock_guard lock(m_mutex);
        m_rangeFirst = from;
        m_rangeLast = to;
    }
    return from >= 0 && to > 0;
}

void CFindWorkflow::GetFindRange(int64_t& first, int64_t& last) const
{
    std::lock_guard lock(m_mutex);
    first = m_rangeFirst;
    last = m_rangeLast;
}

void CFindWorkflow::SetMatchThreads(size_t threads)
{
    std::lock_guard lock(m_mutex);
    m_matchThreads = threads;
}

size_t CFindWorkflow::MatchThreads(bool everyMessageRendered) const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_matchThreads != 0)
            return m_matchThreads;
    }
    if (!everyMessageRendered)
        return kSkippingMatchThreads;
    // A core is left for the user-interface thread and the log's reading threads.
    return std::clamp<size_t>(UsableCores(), 2, kRenderingMatchThreads + 1) - 1;
}

int CFindWorkflow::StartFind(uint64_t from, int direction)
{
    const bool listMode = m_job.ListMode();
    if (!listMode) {
        const std::string path = GetLogPath();
        if (path.empty()) {
            Notify("Error: Log file name is empty!");
            return 0;
        }
        uint64_t first = 0;
        uint64_t last = 0;
        if (!GetLogRange(path, first, last)) {
            Notify("Get message range failed!");
            return 0;
        }
        if (direction == kBackward && from < first) {
            Notify("To log file begin!");
            return 0;
        }
        if (direction == kForward && from > last) {
            Notify("To log file end!");
            return 0;
        }
    }
    StopAndWait();
    DropFoundResults(); // a stopped scan's hits are not the new one's
    {
        std::lock_guard lock(m_mutex);
        m_start = from;
        m_direction = direction;
        m_listMode = listMode;
    }
    Create();
    return 1;
}

// ---- the worker

void CFindWorkflow::Process()
{
    bool listMode = false;
    int direction = kForward;
    {
        std::lock_guard lock(m_mutex);
        listMode = m_listMode;
        direction = m_direction;
    }
    try {
        if (!listMode && direction == kForward)
            FindInFileContentForNextMsg();
        else if (!listMode)
            FindInFileContentForPrevMsg();
        else if (direction == kForward)
            FindInFileContent();
        else
            FindInLogContentReverse();
    } catch (const std::exception& e) {
        ZLOG_AS(LL_ERROR, "CFindWorkflow::Process", "Exception thread. (%s)", e.what());
    }
}

bool CFindWorkflow::OpenFiles(Scan& scan, bool logFirst, PostEnd postEnd, uint64_t endNumber)
{
    scan.path = GetLogPath();
    const auto openIndex = [&] {
        if (scan.index.Open(scan.path, 0, 0))
            return true;
        ZLOG_AS(LL_ERROR, scan.function, "Open ext file %s failed, error:%d (%s)", scan.path.c_str(),
                scan.index.GetErrno(), scan.index.GetError().c_str());
        Notify(kOpenIndexFailed);
        return false;
    };
    const auto openLog = [&] {
        if (scan.log.Open(scan.path, 0, 0, 1))
            return true;
        ZLOG_AS(LL_WARNING, scan.function, "open file failed: %s (%s)", scan.path.c_str(),
                scan.log.GetLastErrorText().c_str());
        Notify(kOpenLogFailed);
        return false;
    };
    const bool opened = logFirst ? openLog() && openIndex() : openIndex() && openLog();
    // A failed scan still ends with its end event, so its listener is never left waiting.
    if (!opened) {
        postEnd(m_sink.get(), endNumber, 0);
        return false;
    }
    if (!scan.index.GetAreas(scan.first, scan.last)) {
        ZLOG_AS(LL_ERROR, scan.function, "The index of %s names no message", scan.path.c_str());
        scan.Close();
        postEnd(m_sink.get(), endNumber, 0);
        return false;
    }
    scan.all = m_services.columns.CurrentColumns();
    scan.lanes.push_back(std::make_unique<Lane>(m_services, m_job, *scan.all));
    scan.crew = std::make_unique<CSearchCrew>(MatchThreads(!scan.lanes.front()->sieve.MessageOnly()) - 1, "FindMatch");
    while (scan.lanes.size() < scan.crew->Size())
        scan.lanes.push_back(std::make_unique<Lane>(m_services, m_job, *scan.all));
    return true;
}

void CFindWorkflow::MatchBatch(Scan& scan, size_t count)
{
    scan.hits.assign(count, 0);
    if (scan.collecting && scan.rows.size() < count)
        scan.rows.resize(count);
    // The members read the batch through a copy of its pointers, not through the scan, whose
    // fields the reading thread writes.
    const Entries entries{scan.batch.bytes.data(), scan.batch.entries.data(), scan.whole.data(), scan.hits.data(),
                          scan.collecting ? scan.rows.data() : nullptr, scan.all.get()};
    // Each member takes the next chunk of entries until none is left; an entry's hit flag and
    // row are written by the member that took it alone. The counter has a cache line of its own.
    struct alignas(64) Next {
        std::atomic<size_t> value{0};
    } next;
    scan.crew->Run([&](size_t member) {
        Lane& lane = *scan.lanes[member];
        lane.sieve.Refresh();
        lane.matcher.Refresh();
        for (size_t from = next.value.fetch_add(kMatchChunk); from < count;
             from = next.value.fetch_add(kMatchChunk)) {
            const size_t to = std::min(count, from + kMatchChunk);
            for (size_t i = from; i < to && !m_stop.load(std::memory_order_relaxed); ++i)
                MatchEntry(entries, lane, i);
        }
    });
}

void CFindWorkflow::MatchChunk(Scan& scan, Window& window, Lane& lane, uint64_t chunk, uint64_t& refreshed) const
{
    const uint64_t batch = chunk / kBatchChunks;
    Window::Slot& slot = window.SlotOf(batch);
    if (refreshed != batch) {
        lane.sieve.Refresh();
        lane.matcher.Refresh();
        refreshed = batch;
    }
    const Entries entries{slot.batch.bytes.data(), slot.batch.entries.data(), nullptr, slot.hits.data(),
                          scan.collecting ? slot.rows.data() : nullptr, scan.all.get()};
    const size_t count = slot.batch.entries.size();
    const size_t from = static_cast<size_t>(chunk % kBatchChunks) * kMatchChunk;
    const size_t to = std::min(count, from + kMatchChunk);
    for (size_t i = from; i < to && !m_stop.load(std::memory_order_relaxed); ++i)
        MatchEntry(entries, lane, i);
    if (slot.done.chunks.fetch_add(1, std::memory_order_acq_rel) + 1 == kBatchChunks)
        window.Signal();
}

void CFindWorkflow::MatchEntry(const Entries& entries, Lane& lane, size_t i) const
{
    if (entries.whole && !entries.whole[i])
        return;
    const std::shared_ptr<CZIRKMessage>& entry = lane.message;
    CZIRKMessage& message = *entry;
    message.LoadRecord(entries.bytes + entries.records[i].at, entries.records[i].size);
    if (lane.sieve.MayHit(message) && lane.matcher.IsHit(entry, &m_stop)) {
        entries.hits[i] = 1;
        if (entries.rows) {
            entries.rows[i].clear();
            lane.parser.ProcessColumns(entry, *entries.all, entries.rows[i]);
        }
    }
}

void CFindWorkflow::Count(Scan& scan, uint64_t number)
{
    scan.current = number;
    if (++scan.count < kProgressEvery)
        return;
    scan.count = 0;
    PostScanProgress(m_sink.get(), number);
    if (scan.collecting) {
        std::lock_guard lock(m_mtxQueue);
        if (!m_queue.empty() && !m_parsePosted) {
            m_parsePosted = true;
            PostHitsWaiting(m_sink.get());
        }
    }
}

void CFindWorkflow::CountRun(Scan& scan, const Records& batch, size_t from, size_t to)
{
    if (from >= to)
        return;
    // Count of each message, with only the numbers of those posted looked up.
    while (to - from >= kProgressEvery - scan.count) {
        from += static_cast<size_t>(kProgressEvery - scan.count - 1);
        scan.count = kProgressEvery - 1;
        Count(scan, batch.Number(from++));
    }
    if (from < to) {
        scan.count += to - from;
        scan.current = batch.Number(to - 1);
    }
}

void CFindWorkflow::PostForResult(uint64_t number, Row& row)
{
    FoundRecord record;
    record.number = number;
    record.fields = ToFields(row);
    std::unique_lock lock(m_mtxQueue);
    while (m_queue.size() >= kQueueLimit && !m_stop.load()) {
        if (!m_parsePosted) {
            m_parsePosted = true;
            PostHitsWaiting(m_sink.get());
        }
        // Woken when the queue is taken; the stop flag is looked at now and then.
        m_queueRoom.wait_for(lock, std::chrono::milliseconds(20));
    }
    m_queue.push_back(std::move(record));
}

size_t CFindWorkflow::ReadBatch(Scan& scan, uint64_t to, Records& batch, bool& more)
{
    batch.Clear();
    while (batch.entries.size() < kForwardBatch && batch.used < kForwardBatchBytes) {
        // The records the log's buffer holds in a row are copied at once.
        size_t bytes = 0;
        size_t records = 0;
        const uint8_t* run = scan.log.TakeNextRecords(kForwardBatch - batch.entries.size(), bytes, records);
        if (!run) {
            more = false;
            break;
        }
        const size_t base = batch.Append(run, bytes);
        for (size_t at = base; at < base + bytes;) {
            const uint8_t* record = batch.bytes.data() + at;
            const uint32_t size = CZIRKMessage::RecordSize(record);
            const uint64_t number = CZIRKMessage::RecordNumber(record, size);
            if (number > to) {
                more = false;
                batch.used = at;
                return batch.entries.size();
            }
            // A record that does not read back whole is used as it was read.
            if (size == kRecordBytes)
                ZLOG_AS(LL_ERROR, scan.function, "Read log data error %llu, skip it!", Ull(number));
            batch.entries.push_back({at, size});
            at += size;
            if (number >= to) {
                more = false;
                batch.used = at;
                return batch.entries.size();
            }
        }
    }
    return batch.entries.size();
}

template <class Take>
void CFindWorkflow::ReadForward(Scan& scan, uint64_t to, Take take)
{
    // Alone, a batch is matched right after it is read, while the reading still holds it in
    // the cache.
    Window window(scan.crew->Size() > 1 ? kForwardWindow : 1);
    scan.crew->Run([&](size_t member) { Work(scan, window, to, take, member); });
    // A failed read ends the scan once the batches before it are taken.
    if (window.readError && window.ended)
        std::rethrow_exception(window.readError);
}

template <class Take>
void CFindWorkflow::Work(Scan& scan, Window& window, uint64_t to, Take& take, size_t member)
{
    Lane& lane = *scan.lanes[member];
    uint64_t refreshed = UINT64_MAX;
    try {
        for (;;) {
            // The events are read before the end is looked at: an end signalled in between
            // changes them, so the wait below returns at once instead of sleeping for good.
            const uint32_t seen = window.events.value.load(std::memory_order_acquire);
            if (window.quit.load(std::memory_order_acquire))
                break;
            if (m_stop.load()) {
                window.Finish();
                break;
            }
            if (window.SteeringWanted() && window.steering.try_lock()) {
                std::lock_guard lock(window.steering, std::adopt_lock);
                Steer(scan, window, to, take);
                continue;
            }
            uint64_t chunk = window.nextChunk.value.load(std::memory_order_relaxed);
            if (chunk / kBatchChunks < window.read.load(std::memory_order_acquire)) {
                if (window.nextChunk.value.compare_exchange_weak(chunk, chunk + 1, std::memory_order_relaxed))
                    MatchChunk(scan, window, lane, chunk, refreshed);
                continue;
            }
            // Woken by the next batch read or matched whole, or the end.
            window.events.value.wait(seen, std::memory_order_acquire);
        }
    } catch (...) {
        window.Finish();
        throw;
    }
}

template <class Take>
void CFindWorkflow::Steer(Scan& scan, Window& window, uint64_t to, Take& take)
{
    uint64_t taken = window.taken.load(std::memory_order_relaxed);
    uint64_t read = window.read.load(std::memory_order_relaxed);
    while (taken < read && window.SlotOf(taken).done.chunks.load(std::memory_order_acquire) == kBatchChunks) {
        Window::Slot& oldest = window.SlotOf(taken);
        const size_t count = oldest.batch.entries.size();
        size_t from = 0;
        for (size_t i = 0; i <= count; ++i) {
            if (i < count && !oldest.hits[i])
                continue;
            CountRun(scan, oldest.batch, from, i);
            from = i + 1;
            if (m_stop.load() || (i < count && !take(oldest.batch.Number(i), scan.collecting ? &oldest.rows[i] : nullptr))) {
                window.Finish();
                return;
            }
        }
        window.taken.store(++taken, std::memory_order_release);
    }
    if (window.more.load(std::memory_order_relaxed) && read - taken < window.slots.size()) {
        Window::Slot& slot = window.SlotOf(read);
        bool more = true;
        try {
            ReadBatch(scan, to, slot.batch, more);
        } catch (...) {
            window.readError = std::current_exception();
            more = false;
        }
        window.more.store(more, std::memory_order_relaxed);
        const size_t count = slot.batch.entries.size();
        if (count != 0 && !window.readError) {
            slot.hits.assign(count, 0);
            if (scan.collecting && slot.rows.size() < count)
                slot.rows.resize(count);
            slot.done.chunks.store(0, std::memory_order_relaxed);
            window.read.store(++read, std::memory_order_release);
            window.Signal();
        }
    }
    if (taken == read && !window.more.load(std::memory_order_relaxed)) {
        window.ended = true;
        window.Finish();
    }
}

void CFindWorkflow::FindInFileContentForNextMsg()
{
    Scan scan("FindWorkflow1", "CFindWorkflow::FindInFileContentForNextMsg", false);
    uint64_t start = 0;
    {
        std::lock_guard lock(m_mutex);
        start = m_start;
    }
    if (!OpenFiles(scan, false, PostEndReached, start))
        return;
    if (start < scan.first || start > scan.last) {
        ZLOG_AS(LL_ERROR, scan.function, "Message %llu lies outside %llu..%llu", Ull(start), Ull(scan.first),
                Ull(scan.last));
        scan.Close();
        PostEndReached(m_sink.get(), start, 0);
        return;
    }
    uint64_t found = 0;
    uint64_t position = 0;
    const uint64_t offset = scan.index.GetOffset(start, found, &position, false);
    if (offset == CLogExtFile::kNotFound) {
        ZLOG_AS(LL_ERROR, scan.function, "Read message %lld error.", Ll(start));
        scan.Close();
        PostEndReached(m_sink.get(), start, 0);
        return;
    }
    scan.current = found;
    scan.log.Seek(static_cast<int64_t>(offset), CFile::begin);
    PostScanBegin(m_sink.get(), scan.first, scan.last);
    PostScanProgress(m_sink.get(), scan.current);
    bool hit = false;
    try {
        ReadForward(scan, UINT64_MAX, [&](uint64_t number, Row*) {
            Count(scan, number);
            hit = true;
            return false;
        });
    } catch (const std::exception& e) {
        ZLOG_AS(LL_WARNING, scan.function, "Exception on Read message. (%s)", e.what());
        scan.flag = 0;
    }
    scan.Close();
    if (hit)
        PostHitFound(m_sink.get(), scan.current);
    else
        PostEndReached(m_sink.get(), scan.current, scan.flag);
}

template <class Take>
void CFindWorkflow::WalkBackward(Scan& scan, uint64_t offset, uint64_t position, Take take)
{
    std::vector<uint64_t> offsets(kBackwardRun); // descending: the order the records are taken in
    size_t count = 0;
    if (offset != CLogExtFile::kNotFound)
        offsets[count++] = offset;
    bool more = count > 0;
    while (more) {
        // The index's elements a block at a time; fewer than asked for: its first was reached.
        const size_t wanted = kBackwardRun - count;
        const size_t got = scan.index.GetOffsetsFore(position, offsets.data() + count, wanted);
        count += got;
        more = got == wanted;
        if (count == 0)
            break;
        scan.batch.Clear();
        scan.batch.entries.resize(count);
        scan.whole.assign(count, 0);
        for (size_t i = count; i-- > 0;) {
            if (scan.log.GetPosition() != offsets[i])
                scan.log.Seek(static_cast<int64_t>(offsets[i]), CFile::begin);
            uint32_t size = 0;
            if (const uint8_t* record = scan.log.TakeNextRecord(size)) {
                scan.batch.Put(i, record, size);
                scan.whole[i] = size != kRecordBytes;
            }
        }
        MatchBatch(scan, count);
        for (size_t i = 0; i < count; ++i) {
            if (m_stop.load()) {
                ZLOG_AS(LL_INFO, scan.function, "Thread stop.");
                return;
            }
            if (!scan.whole[i]) {
                // A record that does not read back whole is skipped.
                ZLOG_AS(LL_WARNING, scan.function, "Record at %llu does not read back, skip it!", Ull(offsets[i]));
                ++scan.count;
                continue;
            }
            if (!take(scan.batch.Number(i), scan.hits[i] != 0, scan.collecting ? &scan.rows[i] : nullptr))
                return;
        }
        count = 0;
    }
}

void CFindWorkflow::FindInFileContentForPrevMsg()
{
    Scan scan("FindWorkflow2", "CFindWorkflow::FindInFileContentForPrevMsg", false);
    uint64_t start = 0;
    {
        std::lock_guard lock(m_mutex);
        start = m_start;
    }
    scan.current = start;
    if (!OpenFiles(scan, true, PostBeginReached, start))
        return;
    if (start < scan.first || start > scan.last) {
        ZLOG_AS(LL_ERROR, scan.function, "Message %llu lies outside %llu..%llu", Ull(start), Ull(scan.first),
                Ull(scan.last));
        scan.Close();
        PostBeginReached(m_sink.get(), start, 0);
        return;
    }
    uint64_t found = 0;
    uint64_t position = 0;
    uint64_t offset = scan.index.GetOffset(start, found, &position, false);
    if (offset == CLogExtFile::kNotFound) {
        ZLOG_AS(LL_ERROR, scan.function, "get message %lld error.", Ll(start));
        scan.Close();
        PostBeginReached(m_sink.get(), start, 0);
        return;
    }
    PostScanBegin(m_sink.get(), scan.first, scan.last);
    PostScanProgress(m_sink.get(), start);
    // Start at the last element numbered at most the start.
    if (found > start)
        offset = scan.index.GetOffsetFore(position);
    bool hit = false;
    try {
        WalkBackward(scan, offset, position, [&](uint64_t number, bool isHit, Row*) {
            Count(scan, number);
            hit = isHit;
            return !hit;
        });
    } catch (const std::exception& e) {
        ZLOG_AS(LL_ERROR, scan.function, "read msg error, %d (%s)", errno, e.what());
        scan.flag = 0;
    }
    scan.Close();
    if (hit)
        PostHitFound(m_sink.get(), scan.current);
    else
        PostBeginReached(m_sink.get(), scan.current, scan.flag);
}

void CFindWorkflow::FindInFileContent()
{
    Scan scan("FindWorkflow3", "CFindWorkflow::FindInFileContent", true);
    int64_t rangeFirst = 0;
    int64_t rangeLast = 0;
    GetFindRange(rangeFirst, rangeLast);
    const uint64_t from = static_cast<uint64_t>(std::max<int64_t>(rangeFirst, 0));
    const uint64_t to = static_cast<uint64_t>(std::max<int64_t>(rangeLast, 0));
    scan.current = from;
    if (!OpenFiles(scan, false, PostScanEnd, from))
        return;
    uint64_t found = 0;
    const uint64_t offset = scan.index.GetOffset(from, found, nullptr, false);
    if (offset == CLogExtFile::kNotFound || from > scan.last) {
        ZLOG_AS(LL_ERROR, scan.function, "Read message %lld error!", Ll(from));
        scan.Close();
        PostScanEnd(m_sink.get(), from, 0);
        return;
    }
    scan.log.Seek(static_cast<int64_t>(offset), CFile::begin);
    PostScanBegin(m_sink.get(), scan.first, scan.last);
    try {
        // Both ends are included: a range of one message reads that message.
        ReadForward(scan, to, [&](uint64_t number, Row* row) {
            Count(scan, number);
            PostForResult(number, *row);
            return true;
        });
    } catch (const std::exception& e) {
        ZLOG_AS(LL_ERROR, scan.function, "exception on read message %llu. %d (%s)", Ull(scan.current), errno,
                e.what());
        scan.flag = 0;
    }
    scan.Close();
    PostScanEnd(m_sink.get(), scan.current, scan.flag);
}

void CFindWorkflow::FindInLogContentReverse()
{
    Scan scan("FindWorkflow4", "CFindWorkflow::FindInLogContentReverse", true);
    int64_t rangeFirst = 0;
    int64_t rangeLast = 0;
    GetFindRange(rangeFirst, rangeLast);
    const uint64_t from = static_cast<uint64_t>(std::max<int64_t>(rangeFirst, 0));
    const uint64_t to = static_cast<uint64_t>(std::max<int64_t>(rangeLast, 0));
    scan.current = to;
    if (!OpenFiles(scan, true, PostScanEnd, to))
        return;
    uint64_t found = 0;
    uint64_t position = 0;
    uint64_t offset = scan.index.GetOffset(to, found, &position, false);
    if (offset == CLogExtFile::kNotFound || to < scan.first) {
        ZLOG_AS(LL_ERROR, scan.function, "read msg %lld error.", Ll(to));
        scan.Close();
        PostScanEnd(m_sink.get(), to, 0);
        return;
    }
    if (found > to)
        offset = scan.index.GetOffsetFore(position);
    PostScanBegin(m_sink.get(), scan.first, scan.last);
    PostScanProgress(m_sink.get(), to);
    try {
        WalkBackward(scan, offset, position, [&](uint64_t number, bool hit, Row* row) {
            if (number < from)
                return false;
            Count(scan, number);
            if (hit)
                PostForResult(number, *row);
            return number > from;
        });
    } catch (const std::exception& e) {
        ZLOG_AS(LL_ERROR, scan.function, "exception:%d (%s)", errno, e.what());
        scan.flag = 0;
    }
    scan.Close();
    PostScanEnd(m_sink.get(), scan.current, scan.flag);
}

void CFindWorkflow::Notify(const std::string& text)
{
    m_services.notifier.ShowMessage(text, CIMCMessageWrapper::kModuleName, INotifier::Error);
}

// ---- the user-interface thread

bool CFindWorkflow::DispatchFoundResults()
{
    if (m_handed == m_handOver.size()) {
        m_handOver.clear();
        m_handed = 0;
        {
            std::lock_guard lock(m_mtxQueue);
            m_handOver.swap(m_queue);
        }
        m_queueRoom.notify_all();
    }
    const auto start = std::chrono::steady_clock::now();
    const size_t end = std::min(m_handOver.size(), m_handed + kHitsPerTurn);
    while (m_handed < end) {
        for (IFindProcObject* listener : m_listeners)
            if (listener)
                listener->OnWorkFindResultItem(m_handOver[m_handed]);
        // Freed in the turn that handed it over, not all at once with the next take.
        RowFields().swap(m_handOver[m_handed].fields);
        if (++m_handed % 64 == 0 && std::chrono::steady_clock::now() - start > kTurnBudget)
            break;
    }
    std::lock_guard lock(m_mtxQueue);
    // While hits are left, the caller posts the next batch event, so one is on its way at a
    // time and a turn of the event loop hands over one batch.
    m_parsePosted = m_handed < m_handOver.size() || !m_queue.empty();
    return m_parsePosted;
}

void CFindWorkflow::DropFoundResults()
{
    m_handOver.clear();
    m_handed = 0;
    {
        std::lock_guard lock(m_mtxQueue);
        m_queue.clear();
        m_parsePosted = false;
    }
    m_queueRoom.notify_all();
}

template <class Call>
void CFindWorkflow::EachListener(Call call)
{
    for (IFindProcObject* listener : m_listeners)
        if (listener)
            call(*listener);
}

void CFindWorkflow::OnHitsWaiting()
{
    if (DispatchFoundResults())
        PostHitsWaiting(m_sink.get());
}

void CFindWorkflow::OnScanProgress(uint64_t number)
{
    EachListener([&](IFindProcObject& l) { l.OnWorkFindProcProgress(number); });
}

void CFindWorkflow::OnScanBegin(uint64_t first, uint64_t last)
{
    EachListener([&](IFindProcObject& l) { l.OnWorkFindProcBegin(first, last); });
}

// Every hit is handed over before the end, over as many turns as it takes.
void CFindWorkflow::OnScanEnd(uint64_t last, int flag)
{
    if (DispatchFoundResults())
        PostScanEnd(m_sink.get(), last, flag);
    else
        EachListener([&](IFindProcObject& l) { l.OnWorkFindProcEnd(last, flag); });
}

void CFindWorkflow::OnScanReset()
{
    DropFoundResults();
    EachListener([&](IFindProcObject& l) { l.OnWorkFindReset(); });
}

void CFindWorkflow::OnEndReached(uint64_t last, int flag)
{
    EachListener([&](IFindProcObject& l) { l.OnWorkFindReachEnd(last, flag); });
}

void CFindWorkflow::OnHitFound(uint64_t number)
{
    EachListener([&](IFindProcObject& l) { l.OnWorkFindMsgFound(number); });
}

void CFindWorkflow::OnBeginReached(uint64_t last, int flag)
{
    EachListener([&](IFindProcObject& l) { l.OnWorkFindReachBegin(last, flag); });
}

void CFindWorkflow::OnMessageLoadingNewLog(CMsgLoadingNewLog*)
{
    StopThread(true);
    PostScanReset(m_sink.get());
}

void CFindWorkflow::OnMessageNewLogLoaded(CMsgNewLogLoaded* message)
{
    if (message)
        SetLogPath(message->m_logFile);
}
