#include "CCallflowDeskWorker.h"

#include "CCallflowRenderCrew.h"
#include "CRecordLevelGate.h"
#include "CRecordWalk.h"
#include "ICallflowRowSink.h"
#include "core/CLog.h"
#include "core/INotifier.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "storage/COmnitraceFile.h"
#include "trace/decode/CRecordPeek.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/filter/CHeadFilter.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <locale.h>
#include <span>
#include <unistd.h>

namespace {
// How long the idle thread waits for a message before it looks at its stop flag again.
constexpr std::chrono::milliseconds kIdleWait{5};
// How long an offline run lingers after the reading, so the list's refresh shows the end.
constexpr std::chrono::milliseconds kOfflineLinger{2000};
} // namespace

CCallflowDeskWorker::CCallflowDeskWorker(const CallflowDeskServices& services, CCallflowCache& cache)
    : CThread(kName), m_services(services), m_cache(cache), m_logFile(std::make_unique<COmnitraceFile>())
{
    m_receiver.SetName(kName);
    m_receiver.SetCallback(&CCallflowDeskWorker::MessageCallback, this);
    m_receiver.Register(true, services.dispatcher);
}

CCallflowDeskWorker::~CCallflowDeskWorker()
{
    StopAndWait();
    m_receiver.Unregister();
}

// ---- the live road ----

void CCallflowDeskWorker::MessageCallback(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    if (userData)
        static_cast<CCallflowDeskWorker*>(userData)->PushLiveMessage(std::move(message));
}

void CCallflowDeskWorker::PushLiveMessage(std::shared_ptr<CZIRKMessage> message)
{
    if (message && !m_paused.load())
        m_liveQueue.Push(std::move(message));
}

void CCallflowDeskWorker::Pause()
{
    ClearLiveQueue();
    m_paused.store(true);
}

void CCallflowDeskWorker::Process()
{
    if (m_offline.load()) {
        LoadDataFileProc();
        WaitForStop(kOfflineLinger);
        return;
    }
    ProcessLive();
}

void CCallflowDeskWorker::ProcessLive()
{
    while (!m_stop.load()) {
        try {
            auto message = m_liveQueue.TakeOne(kIdleWait, m_stop);
            if (!message)
                continue;
            m_handled.fetch_add(1, std::memory_order_relaxed);
            HandleMessage(message);
            const int interval = m_intervalMs.load();
            if (interval > 0)
                WaitForStop(std::chrono::milliseconds(interval));
        } catch (const std::exception& e) {
            ZLOG_WARNING("process std error:%s", e.what());
        } catch (...) {
            ZLOG_WARNING("process error:%d", errno);
        }
    }
}

// ---- selection ----

void CCallflowDeskWorker::HandleMessage(const std::shared_ptr<CZIRKMessage>& message)
{
    if (!message)
        return;
    const auto device = static_cast<unsigned>(message->GetStoredDevice());
    if (device > 2)
        return;
    if (m_services.filters.IsFilterPass(static_cast<int>(device), message) == 0)
        return;
    if (message->GetProtocol() != CZIRKMessage::PROTOCOL_OMNITRACE)
        return;
    m_maker.Make(message, m_made);
    Take(message->GetMessageNumber(), m_made);
    TakeRows();
}

void CCallflowDeskWorker::Take(uint64_t number, CCallflowRowMaker::Result& made)
{
    if (made.kind == CCallflowRowMaker::Result::kNothing)
        return;
    if (made.kind == CCallflowRowMaker::Result::kFailed) {
        AddFailure(number, made.error, made.index);
        return;
    }
    // Moved: a copy would cost a shared count change on the helper's line and another when it
    // let go of it.
    m_taken.push_back(std::move(made.row));
    const CCallflowPacket& row = *m_taken.back(); // m_taken holds it until TakeRows
    INasAsRowSink* nasAs = made.asn1 ? m_nasAs.load() : nullptr;
    // Holds the row once TakeRows let go of it: the list may be cleared meanwhile.
    std::shared_ptr<const CCallflowPacket> held;
    try {
        auto favorite = m_offline.load() ? nullptr : FavoriteSink(); // our own reference: the dialog may close meanwhile
        const bool toFavorite = favorite && m_services.favorites.Find(static_cast<uint32_t>(row.MsgId()));
        if (nasAs && nasAs->TakesRowsAtOnce()) {
            // Handed over with the others after the list has them (TakeRows): one lock, not one a row.
            if (nasAs != m_nasAsSink)
                TakeRows();
            m_nasAsSink = nasAs;
            m_nasAsRows.push_back(made.nasAs ? std::move(made.nasAs) : m_maker.NasAsRowOf(row));
            m_nasAsNumbers.push_back(number);
            nasAs = nullptr;
        }
        if (!nasAs && !toFavorite)
            return;
        // The dialogs see a row once the list has it.
        held = m_taken.back();
        TakeRows();
        if (nasAs)
            nasAs->AddMadeRow(made.nasAs ? std::move(made.nasAs) : m_maker.NasAsRowOf(row));
        if (toFavorite) {
            const std::string index(row.Index()), ueTime(row.UeTime()), text(row.Message()), pcTime(row.PcTime());
            favorite->AddRow(row.MsgId(), index, ueTime, text, pcTime, row.Color());
        }
    } catch (...) {
        const int error = errno;
        AddFailure(number, error, std::string(row.Index()));
    }
}

void CCallflowDeskWorker::AddFailure(uint64_t number, int error, std::string_view index)
{
    TakeRows();
    const auto shown = static_cast<unsigned long long>(number);
    ZLOG_WARNING("Exception, Index:%llu, error code: %d", shown, error);
    char text[96];
    std::snprintf(text, sizeof text, "Failed to handle message. Index:%llu", shown);
    AddPacket(CCallflowPacket::kNoMessageId, index, {}, text, kFailureColor, {}, {});
}

void CCallflowDeskWorker::TakeRows()
{
    if (!m_taken.empty()) {
        m_cache.AddRows(std::move(m_taken), !m_offline.load());
        m_taken.clear();
    }
    if (!m_nasAsRows.empty())
        HandNasAsRows();
}

void CCallflowDeskWorker::HandNasAsRows()
{
    // Swapped out first: a failure's row goes through TakeRows again.
    m_nasAsRows.swap(m_nasAsHanded);
    m_nasAsNumbers.swap(m_nasAsHandedNumbers);
    std::span<NasAsRowPtr> rest(m_nasAsHanded);
    size_t at = 0; // of rest's first row
    while (!rest.empty()) {
        try {
            m_nasAsSink->AddMadeRows(rest);
            break;
        } catch (...) {
            const int error = errno;
            const auto failed = static_cast<size_t>(
                std::find_if(rest.begin(), rest.end(), [](const NasAsRowPtr& row) { return row != nullptr; }) -
                rest.begin());
            if (failed == rest.size())
                break;
            const uint64_t number = m_nasAsHandedNumbers[at + failed];
            AddFailure(number, error, std::to_string(number));
            rest = rest.subspan(failed + 1);
            at += failed + 1;
        }
    }
    m_nasAsHanded.clear();
    m_nasAsHandedNumbers.clear();
}

std::shared_ptr<const CCallflowPacket> CCallflowDeskWorker::AddPacket(int msgId, std::string_view index,
                                                                      std::string_view ueTime, std::string_view message,
                                                                      uint32_t color, std::string_view pcTime,
                                                                      std::string_view type)
{
    auto row = m_maker.Row(msgId, index, ueTime, message, color, pcTime, type);
    m_cache.Add(row, !m_offline.load());
    return row;
}

// ---- the saved log ----

std::string CCallflowDeskWorker::FormatSystemError(unsigned code)
{
    if (code == 0)
        return "[0]-Unknown Error.";
    std::string text;
    if (locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0)); c != static_cast<locale_t>(0)) {
        if (const char* s = strerror_l(static_cast<int>(code), c))
            text = s;
        freelocale(c);
    }
    std::string result = "[" + std::to_string(code) + "]-" + (text.empty() ? "Unknown Error." : text);
    for (size_t at; (at = result.find("\r\n")) != std::string::npos;)
        result.erase(at, 2);
    return result;
}

int CCallflowDeskWorker::OpenFile(COmnitraceFile& file, const std::string& fileName)
{
    if (file.IsOpen())
        file.Close();
    const std::string path = fileName.empty() ? GetLogFileName() : fileName;
    if (path.empty()) {
        SetLastError(kNoLogText);
        ZLOG_ERROR("%s", kNoLogText);
        return 0;
    }
    // Read-only: the viewer never changes the log it shows.
    if (file.Open(path, 0, 0, 1)) {
        file.Seek(int64_t{COmnitraceFile::kFirstRecord}, CFile::begin);
        return 1;
    }
    // The log's own open says why only in words; the code comes from asking the system again.
    // A file that is there and readable but no log has no code: its reader's words say why.
    const int code = access(path.c_str(), R_OK) == 0 ? 0 : errno;
    const std::string reason = code == 0 && !file.GetLastErrorText().empty()
                                   ? file.GetLastErrorText()
                                   : FormatSystemError(static_cast<unsigned>(code));
    const std::string text = "Open Log File failed: " + path + ", reason:" + reason;
    SetLastError(text);
    ZLOG_ERROR("%s", text.c_str());
    return 0;
}

void CCallflowDeskWorker::LoadDataFileProc()
{
    std::lock_guard fileLock(m_logFileMutex);
    COmnitraceFile& file = *m_logFile;
    if (!OpenFile(file, {}))
        return;
    try {
        ReadRecords(file);
    } catch (const std::exception& e) {
        ZLOG_ERROR("Error in reading file. errcode:%d (%s)", errno, e.what());
        m_services.notifier.ShowMessage(kReadErrorText, kName, INotifier::Error);
    }
    file.Close();
    const bool stopped = m_stop.load();
    ZLOG_INFO("Stop load file, stop flag:%s", stopped ? "TRUE" : "FALSE");
    if (!stopped)
        AddPacket(CCallflowPacket::kNoMessageId, kEndIndex, kEndIndex, kEndText, kEndColor, {}, {});
}

bool CCallflowDeskWorker::MaySelect(const CRecordPeek& record)
{
    if (!MayHandle(record))
        return false;
    const unsigned level = record.ReaderDebugLevel();
    return level >= CCallflowRowMaker::kLowestLevel && level <= CCallflowRowMaker::kHighestLevel;
}

bool CCallflowDeskWorker::MayHandle(const CRecordPeek& record)
{
    return static_cast<unsigned>(record.Device()) <= 2 && record.Protocol() == CZIRKMessage::PROTOCOL_OMNITRACE;
}

void CCallflowDeskWorker::SetRenderThreads(size_t helpers, size_t batchRecords)
{
    m_renderHelpers.store(helpers);
    m_renderBatch.store(batchRecords);
}

// The records' rows are made on several threads and taken here in record order; the filter,
// the list, the dialogs and the log lines see them as a one-by-one reading would.
void CCallflowDeskWorker::ReadRecords(COmnitraceFile& file)
{
    const size_t helpers = m_renderHelpers.load();
    CCallflowRenderCrew crew(helpers == kDefaultHelpers ? CCallflowRenderCrew::DefaultHelpers() : helpers,
                             m_renderBatch.load(), &CCallflowDeskWorker::MaySelect, m_services.database,
                             m_currentDevice, m_maker,
                             [this](CCallflowRenderCrew::Batch& batch) { return TakeBatch(batch); });
    // Records whose definition refuses them are turned down where the log is read, before a
    // helper loads them; the gate is used on that thread alone.
    CRecordLevelGate gate(CCallflowRowMaker::kLowestLevel, CCallflowRowMaker::kHighestLevel);
    CRecordWalk::ForEachKeptRecord(
        file, m_stop, [&gate](const CRecordPeek& record) { return MayHandle(record) && gate.MayPass(record); },
        [&gate] { gate.Refresh(); }, // a database reload counts from the next block read on
        [&crew](const CRecordPeek& record) { return crew.Add(record); }, [&crew] { crew.Flush(); });
    if (!m_stop.load())
        crew.Flush();
}

bool CCallflowDeskWorker::TakeBatch(CCallflowRenderCrew::Batch& batch)
{
    // Taken again per batch: a database reload moves no filter generation.
    m_headFilter.Refresh();
    CRecordPeek record;
    const bool whole = batch.ForEachMade([this, &record](const uint8_t* stored, CCallflowRowMaker::Result& made) {
        if (m_stop.load(std::memory_order_relaxed))
            return false;
        record.View(stored);
        if (FilterPass(record))
            Take(record.Number(), made);
        return true;
    });
    TakeRows();
    return whole;
}

bool CCallflowDeskWorker::FilterPass(const CRecordPeek& record)
{
    CHeadFilter::Head head;
    // Asked as a device's: the manager's filter does not look at the source, and the head
    // check's pass for other sources is the trace viewer's own rule.
    head.source = CZIRKMessage::SOURCE_DEVICE;
    head.device = record.Device();
    head.protocol = record.Protocol();
    head.flag = record.Flag();
    head.length = record.StoredData();
    head.firstWord = record.FirstWord();
    switch (m_headFilter.Decide(head)) {
    case CHeadFilter::Verdict::pass: return true;
    case CHeadFilter::Verdict::fail: return false;
    case CHeadFilter::Verdict::undecided: break;
    }
    // Only the manager's full check can tell: it looks at a message.
    if (!m_filterMessage || m_filterMessage.use_count() != 1)
        m_filterMessage = std::make_shared<CZIRKMessage>();
    record.LoadInto(*m_filterMessage);
    return m_services.filters.IsFilterPass(head.device, m_filterMessage) != 0;
}

// ---- operations for the window ----

void CCallflowDeskWorker::RestartWorker()
{
    StopAndWait();
    ClearLiveQueue();
    Create();
}

void CCallflowDeskWorker::ReloadLogFile()
{
    if (!m_offline.load() || GetLogFileName().empty())
        return;
    StopAndWait();
    ClearLiveQueue();
    ResetList();
    ClearMessages();
    RestartWorker();
}

void CCallflowDeskWorker::ClearMessages()
{
    m_cache.Clear();
    if (INasAsRowSink* nasAs = m_nasAs.load())
        nasAs->ClearRows();
    if (auto favorite = FavoriteSink())
        favorite->ClearRows();
}

void CCallflowDeskWorker::ResetList()
{
    m_cache.Clear();
}

// ---- state ----

void CCallflowDeskWorker::SetLogFileName(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_logFileName = path;
}

std::string CCallflowDeskWorker::GetLogFileName() const
{
    std::lock_guard lock(m_mutex);
    return m_logFileName;
}

std::string CCallflowDeskWorker::GetLastErrorText() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void CCallflowDeskWorker::SetLastError(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_lastError = text;
}

void CCallflowDeskWorker::SetFavoriteSink(std::shared_ptr<IFavoriteRowSink> sink)
{
    std::lock_guard lock(m_mutex);
    m_favorite = std::move(sink);
}

std::shared_ptr<IFavoriteRowSink> CCallflowDeskWorker::FavoriteSink() const
{
    std::lock_guard lock(m_mutex);
    return m_favorite;
}
