#include "COmnitraceFileParser.h"

#include "CIMCMessageWrapper.h"
#include "COmnitraceMessageParser.h"
#include "CPageScan.h"
#include "GetLogRange.h"
#include "OpenIndexedLog.h"
#include "IParseLogProcObject.h"
#include "TraceDeckServices.h"
#include "platform/UsableCores.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/ImcMessages.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

namespace {

unsigned long long Ull(uint64_t n)
{
    return static_cast<unsigned long long>(n);
}

} // namespace

// One read's files and what it has read so far; lives on the reader's thread.
//
// A record is loaded into one message that is read into again and the filter is decided
// from its stored fields (CPageRecordLoader): only a message that may pass is built and
// rendered, so a page through a sparse filter costs little more than reading the records.
class COmnitraceFileParser::Read {
public:
    explicit Read(COmnitraceFileParser& owner) : m_owner(owner), m_parser(owner.m_services) {}

    // Opens the index and the log and reads the range; false (logged) when either fails.
    bool Open()
    {
        if (!OpenIndexedLog(m_owner.m_readPath, m_index, m_log))
            return false;
        if (!m_index.GetAreas(m_first, m_last)) {
            m_first = CLogExtFile::kNotFound;
            m_last = 0;
        }
        m_loader.emplace(m_owner.m_services.filters, m_first, m_last);
        return true;
    }

    // Reads the record at the log's position and keeps its row when it passes and lies in
    // the index's range. False when no record could be read there.
    bool Next(uint64_t& number)
    {
        if (!Load(m_record)) {
            ZLOG_WARNING("error:%d", errno);
            return false;
        }
        Take(m_record);
        number = m_record.number;
        return true;
    }

    // Reads the record at the log's position into record, deciding the filter for it.
    bool Load(Record& record) { return m_loader->Load(m_log, record); }

    // Takes a loaded record in the read's order: renders its message and keeps the row.
    void Take(const Record& record)
    {
        const uint64_t number = record.number;
        if (record.noData)
            ZLOG_ERROR("Read log data error %llu, skip it!", Ull(number));
        Reached(number);
        if (!record.message)
            return;
        m_row.clear();
        if (record.passed)
            m_parser.ProcessPassed(record.message, m_row);
        else
            m_parser.Process(record.message, m_row);
        if (!m_row.empty()) {
            ++m_count;
            m_owner.AddParsedRows(number, m_row);
        }
    }

    // The read went past the record numbered number, whether or not it was kept.
    void Reached(uint64_t number)
    {
        if (!m_begun) {
            m_begun = true;
            {
                std::lock_guard lock(m_owner.m_mtxRows);
                m_owner.m_nRowsSinceFlush = 0;
            }
            PostReadBegin(m_owner.m_sink.get(), m_owner.m_nSerial, number, m_owner.m_bBackward);
        }
        m_lastRead = number;
    }

    // Takes a run a helper scanned, up to a full page: the read's result when the read ends
    // with it (the page is full, the read was stopped, the run ended the read or failed),
    // none when the next run follows. side: "after" forward, "before" backward, for the
    // warning of a run that failed.
    std::optional<bool> TakeRun(const CPageScan::Run& run, const char* side)
    {
        for (const Record& record : run.records) {
            if (Full() || m_owner.m_stop.load())
                return true;
            Take(record);
        }
        if (Full() || m_owner.m_stop.load())
            return true;
        if (run.any)
            Reached(run.lastNumber);
        switch (run.how) {
        case CPageScan::End::whole: return std::nullopt;
        case CPageScan::End::failed:
            ZLOG_WARNING("no record %s message %llu", side, Ull(m_lastRead));
            return false;
        default: return true;
        }
    }

    // What a scan ahead on helper threads starts from; it reads no element before position
    // (forward) or at or above it (backward).
    CPageScan::Plan ScanPlan(uint64_t position) const
    {
        const ScanShape& shape = m_owner.m_scanShape;
        CPageScan::Plan plan;
        plan.path = m_owner.m_readPath;
        plan.backward = m_owner.m_bBackward;
        plan.position = position;
        plan.tableEnd = m_index.GetTableEnd();
        plan.runElements = shape.runElements;
        plan.keptPerRun = shape.keptPerRun;
        plan.helpers = shape.helpers;
        plan.first = m_first;
        plan.last = m_last;
        return plan;
    }

    CLogExtFile& Index() { return m_index; }
    COmnitraceFile& Log() { return m_log; }
    uint64_t First() const { return m_first; }
    uint64_t Last() const { return m_last; }
    bool Full() const { return m_count >= kPageRows; }
    uint64_t Count() const { return m_count; }
    uint64_t LastRead() const { return m_lastRead; }

private:
    COmnitraceFileParser& m_owner;
    CLogExtFile m_index{"OmnitraceParser"};
    COmnitraceFile m_log;
    COmnitraceMessageParser m_parser;
    std::optional<CPageRecordLoader> m_loader;
    Record m_record;
    Row m_row;
    uint64_t m_first = CLogExtFile::kNotFound;
    uint64_t m_last = 0;
    uint64_t m_count = 0;
    uint64_t m_lastRead = 0;
    bool m_begun = false;
};

COmnitraceFileParser::COmnitraceFileParser(const TraceDeckServices& services)
    : CLogWorker("OmnitraceParser", services, CThreadPriority::Role::normal)
{
    Observe();
}

COmnitraceFileParser::~COmnitraceFileParser()
{
    Shutdown();
}

bool COmnitraceFileParser::Load(const std::string& path)
{
    m_strLogFile = path;
    m_bLoaded = false;
    if (path.empty()) {
        ZLOG_ERROR("Log file name is empty!");
        return false;
    }
    std::error_code ec;
    const std::string index = std::filesystem::path(path).replace_extension("lif").string();
    if (!std::filesystem::is_regular_file(index, ec)) {
        ZLOG_ERROR("open file  %s failed,err:%d ", index.c_str(), ec.value());
        ZLOG_ERROR("Load ext file failed!");
        return false;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        ZLOG_WARNING("Thread exit due to open file failed: %s", path.c_str());
        return false;
    }
    m_bLoaded = true;
    return true;
}

void COmnitraceFileParser::StartForeMessage(uint64_t start)
{
    Start(start, false, false);
}

void COmnitraceFileParser::StartReverseMessage(uint64_t start)
{
    Start(start, true, false);
}

void COmnitraceFileParser::StartForeFromFirst()
{
    Start(0, false, true);
}

void COmnitraceFileParser::StartReverseFromLast()
{
    Start(0, true, true);
}

void COmnitraceFileParser::Start(uint64_t start, bool backward, bool fromEnd)
{
    if (m_bReading || !m_bLoaded)
        return;
    StopAndWait();
    m_readPath = m_strLogFile;
    m_nStart = start;
    m_bBackward = backward;
    m_bFromEnd = fromEnd;
    m_bLocate = false;
    Launch();
}

void COmnitraceFileParser::StartLocate(uint64_t number, std::vector<std::string> files)
{
    if (m_bReading)
        return;
    StopAndWait();
    m_nStart = number;
    m_locateFiles = std::move(files);
    m_bLocate = true;
    Launch();
}

void COmnitraceFileParser::Launch()
{
    ++m_nSerial;
    ZLOG_NOTICE("Start OmnitraceFileParser thread");
    m_bReading = true;
    Create();
}

void COmnitraceFileParser::Locate()
{
    int found = -1;
    uint64_t first = 0;
    uint64_t last = 0;
    for (size_t i = 0; i < m_locateFiles.size() && !m_stop.load(); ++i)
        if (GetLogRange(m_locateFiles[i], first, last) && first <= m_nStart && m_nStart <= last) {
            found = static_cast<int>(i);
            break;
        }
    {
        std::lock_guard lock(m_mtxRows);
        m_nLocated = found;
        m_nRangeFirst = first;
        m_nRangeLast = last;
    }
    PostLocated(m_sink.get(), m_nSerial, m_nStart);
}

void COmnitraceFileParser::Process()
{
    if (m_bLocate) {
        Locate();
        return;
    }
    Read read(*this);
    bool ok = false;
    try {
        ok = read.Open();
        if (ok) {
            {
                std::lock_guard lock(m_mtxRows);
                m_nRangeFirst = read.First();
                m_nRangeLast = read.Last();
            }
            PostReadRange(m_sink.get(), m_nSerial);
            if (m_bFromEnd)
                m_nStart = m_bBackward ? read.Last() : read.First();
            ok = m_bBackward ? ReadBackward(read) : ReadForward(read);
        }
    } catch (const std::exception& e) {
        ZLOG_WARNING("%s:%s", m_bBackward ? "Error" : "error", e.what());
        ok = false;
    }
    if (ok) {
        PostReadEnd(m_sink.get(), m_nSerial, read.LastRead(), true);
        if (read.Count() == 0)
            PostReadEmpty(m_sink.get(), m_nSerial);
    } else {
        PostReadEnd(m_sink.get(), m_nSerial, m_nStart, false);
    }
}

bool COmnitraceFileParser::ReadForward(Read& read)
{
    uint64_t position = 0;
    const uint64_t offset = read.Index().GetOffset(m_nStart, &position);
    if (offset == CLogExtFile::kNotFound) {
        ZLOG_ERROR("message %llu failed!", Ull(m_nStart));
        return false;
    }
    read.Log().Seek(static_cast<int64_t>(offset), CFile::begin);
    ZLOG_NOTICE("from %llu, position %llu.", Ull(m_nStart), Ull(offset));
    // A page that is not full after the first records is read on with helpers: the filter
    // passes few messages.
    bool scanned = m_scanShape.helpers == 0;
    for (uint64_t alone = 0; !read.Full() && !m_stop.load(); ++alone) {
        if (!scanned && alone == m_scanShape.alone) {
            scanned = true;
            if (const std::optional<bool> done = ScanForward(read, position + alone * CLogExtFile::kElementSize))
                return *done;
        }
        uint64_t number = 0;
        if (!read.Next(number))
            return false;
        if (number >= read.Last())
            break;
    }
    return true;
}

std::optional<bool> COmnitraceFileParser::ScanForward(Read& read, uint64_t position)
{
    uint64_t expected = read.Log().GetPosition();
    if (read.Log().IsRecoveredInMemory())
        return std::nullopt;
    CPageScan scan(read.ScanPlan(position), m_services.filters, m_stop);
    CPageScan::Run run;
    // Each run begins where the one before ended, unless the index and the log disagree:
    // then the read goes on by itself from there, as from a run too dense to scan ahead.
    while (scan.Next(run) && run.begin == expected && run.how != CPageScan::End::dense) {
        if (const std::optional<bool> done = read.TakeRun(run, "after"))
            return *done;
        expected = run.end;
    }
    if (m_stop.load())
        return true;
    read.Log().Seek(static_cast<int64_t>(expected), CFile::begin);
    return std::nullopt;
}

bool COmnitraceFileParser::ReadBackward(Read& read)
{
    uint64_t found = 0;
    uint64_t position = 0;
    uint64_t offset = read.Index().GetOffset(m_nStart, found, &position, false);
    if (offset == CLogExtFile::kNotFound) {
        ZLOG_ERROR("message %llu failed!", Ull(m_nStart));
        return false;
    }
    // Start at the last element numbered at most the start.
    if (found > m_nStart)
        offset = read.Index().GetOffsetFore(position);
    // Records are read forward a run at a time and taken from the highest down, as a seek per
    // record would refill the log's read buffer for every message; the run's index elements
    // come in one read too.
    constexpr size_t kRun = 1024;
    std::vector<uint64_t> offsets; // descending: the order the records are taken in
    if (offset != CLogExtFile::kNotFound)
        offsets.push_back(offset);
    std::vector<Record> records;
    bool scanned = m_scanShape.helpers == 0;
    uint64_t alone = 0;
    bool whole = true; // the last run held as many elements as it asked for
    while (!read.Full()) {
        // As forward: a page not full after the first records is read on with helpers.
        if (!scanned && alone >= m_scanShape.alone && whole && offsets.empty()) {
            scanned = true;
            if (const std::optional<bool> done = ScanBackward(read, position))
                return *done;
        }
        const size_t have = offsets.size();
        offsets.resize(kRun);
        offsets.resize(have + read.Index().GetOffsetsFore(position, offsets.data() + have, kRun - have));
        if (offsets.empty())
            break;
        whole = offsets.size() == kRun;
        alone += offsets.size();
        records.resize(offsets.size());
        for (size_t i = offsets.size(); i-- > 0;) {
            if (read.Log().GetPosition() != offsets[i])
                read.Log().Seek(static_cast<int64_t>(offsets[i]), CFile::begin);
            read.Load(records[i]);
        }
        for (size_t i = 0; i < offsets.size() && !read.Full(); ++i) {
            if (m_stop.load())
                return true;
            if (!records[i].read) {
                ZLOG_WARNING("error:%d", errno);
                return false;
            }
            read.Take(records[i]);
        }
        offsets.clear();
    }
    return true;
}

std::optional<bool> COmnitraceFileParser::ScanBackward(Read& read, uint64_t& position)
{
    if (read.Log().IsRecoveredInMemory())
        return std::nullopt;
    CPageScan scan(read.ScanPlan(position), m_services.filters, m_stop);
    CPageScan::Run run;
    // From a run too dense to scan ahead the read goes on by itself.
    while (scan.Next(run) && run.how != CPageScan::End::dense) {
        if (const std::optional<bool> done = read.TakeRun(run, "before"))
            return *done;
        position = run.end;
    }
    if (m_stop.load())
        return true;
    return std::nullopt;
}

void COmnitraceFileParser::AddParsedRows(uint64_t number, const Row& row)
{
    std::lock_guard lock(m_mtxRows);
    m_rowsPending.emplace(number, ToFields(row));
    if (++m_nRowsSinceFlush >= kPageRows) {
        PostRowsReady(m_sink.get(), m_nSerial);
        m_nRowsSinceFlush = 0;
    }
}

void COmnitraceFileParser::FlushRows()
{
    std::lock_guard lock(m_mtxRows);
    if (m_rowsPending.empty())
        return;
    for (IParseLogProcObject* listener : m_listeners)
        listener->OnParsePageRows(m_rowsPending);
    m_rowsPending.clear();
}

void COmnitraceFileParser::ReportRange()
{
    uint64_t first;
    uint64_t last;
    {
        std::lock_guard lock(m_mtxRows);
        first = m_nRangeFirst;
        last = m_nRangeLast;
    }
    for (IParseLogProcObject* listener : m_listeners)
        listener->OnParseLogRange(first, last);
}

void COmnitraceFileParser::ReportLocated(uint64_t number)
{
    // The look-up is over: a listener may start a read at once.
    StopAndWait();
    m_bReading = false;
    int index;
    uint64_t first;
    uint64_t last;
    {
        std::lock_guard lock(m_mtxRows);
        index = m_nLocated;
        first = m_nRangeFirst;
        last = m_nRangeLast;
    }
    for (IParseLogProcObject* listener : m_listeners)
        listener->OnParseLogLocated(number, index, first, last);
}

void COmnitraceFileParser::OnStop()
{
    StopAndWait();
    ZLOG_NOTICE("OmnitraceFileParser thread done.");
    FlushRows();
    {
        std::lock_guard lock(m_mtxRows);
        m_nRowsSinceFlush = 0;
    }
    m_bReading = false;
}

// ---- its own messages: a dropped read's late events reach nobody.

void COmnitraceFileParser::OnRowsReady(int64_t read)
{
    if (IsCurrent(read))
        FlushRows();
}

void COmnitraceFileParser::OnReadEmpty(int64_t read)
{
    if (!IsCurrent(read))
        return;
    for (IParseLogProcObject* listener : m_listeners)
        listener->OnParsePageEmpty();
}

void COmnitraceFileParser::OnReadBegin(int64_t read, uint64_t number, bool backward)
{
    if (!IsCurrent(read))
        return;
    for (IParseLogProcObject* listener : m_listeners)
        listener->OnParsePageBegin(number, backward);
}

void COmnitraceFileParser::OnReadEnd(int64_t read, uint64_t last, bool ok)
{
    if (!IsCurrent(read))
        return;
    OnStop();
    for (IParseLogProcObject* listener : m_listeners)
        listener->OnParsePageEnd(last, ok);
}

void COmnitraceFileParser::OnReadRange(int64_t read)
{
    if (IsCurrent(read))
        ReportRange();
}

void COmnitraceFileParser::OnLocated(int64_t read, uint64_t number)
{
    if (IsCurrent(read))
        ReportLocated(number);
}

void COmnitraceFileParser::Reload(uint64_t first)
{
    CMsgGetLoadedLogInf request;
    if (!m_services.requests.GetLoadedInfo(request, kModuleName))
        return;
    DropRead();
    if (Load(request.m_logFile))
        StartForeMessage(first);
}

void COmnitraceFileParser::Close()
{
    if (!m_bLoaded)
        return;
    DropRead();
    ZLOG_NOTICE("OmnitraceFileParser thread done.");
    m_bLoaded = false;
}

void COmnitraceFileParser::DropRead()
{
    StopAndWait();
    std::lock_guard lock(m_mtxRows);
    m_rowsPending.clear();
    m_nRowsSinceFlush = 0;
    m_bReading = false;
    ++m_nSerial;
}

void COmnitraceFileParser::OnMessageLoadingNewLog(CMsgLoadingNewLog*)
{
    PostLogClosing(m_sink.get());
}

void COmnitraceFileParser::OnMessageNewLogLoaded(CMsgNewLogLoaded* message)
{
    uint64_t first = 0;
    uint64_t last = 0;
    if (GetLogRange(message->m_logFile, first, last))
        PostLogReloaded(m_sink.get(), first);
}

size_t COmnitraceFileParser::DefaultHelpers()
{
    return std::clamp<size_t>(UsableCores(), 2, 8) - 1;
}
