#include "CAudioCaptureWorker.h"

#include "core/CLog.h"
#include "core/INotifier.h"
#include "platform/CFileException.h"
#include "storage/COmnitraceFile.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/message/CZIRKMessage.h"

#include <cerrno>
#include <cstring>
#include <exception>

namespace {
// How long the idle thread waits for a message before it looks at its stop flag again.
constexpr std::chrono::milliseconds kIdleWait{5};
// Made rows are offered to the rows at least this often within a long batch.
constexpr size_t kHandOverRows = 256;

// Whether a record read from a log keeps its data: a record that breaks a bound comes without.
bool IsSound(const CZIRKMessage& message)
{
    return !message.IsEmpty() && !(message.GetProtocol() == CZIRKMessage::PROTOCOL_OMNITRACE &&
                                   message.GetDataLength() > CZIRKMessage::kMaxOmnitraceData);
}
} // namespace

CAudioCaptureWorker::CAudioCaptureWorker(const AudioBenchServices& services, const CAudioMessageIds& ids,
                                         CAudioRows& rows)
    : CThread(kName), m_services(services), m_ids(ids), m_rows(rows)
{
    m_receiver.SetName(kReceiverName);
    m_receiver.SetCallback(&CAudioCaptureWorker::MessageCallback, this);
    m_receiver.Register(true, services.dispatcher);
}

CAudioCaptureWorker::~CAudioCaptureWorker()
{
    StopAndWait();
    m_receiver.Unregister();
}

// ---- the live road ----

void CAudioCaptureWorker::MessageCallback(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    if (userData)
        static_cast<CAudioCaptureWorker*>(userData)->PushLiveMessage(std::move(message));
}

void CAudioCaptureWorker::PushLiveMessage(std::shared_ptr<CZIRKMessage> message)
{
    m_received.fetch_add(1, std::memory_order_relaxed);
    if (!message || message->IsEmpty() || m_paused.load() || !MayCapture(*message))
        return;
    if (m_liveQueue.Push(std::move(message)))
        m_kept.fetch_add(1, std::memory_order_relaxed);
}

bool CAudioCaptureWorker::MayCapture(const CZIRKMessage& message) const
{
    // What the handler would pass over never takes a place in the bounded queue: a fast
    // stream of other messages would otherwise crowd the audio ones out.
    const auto device = static_cast<unsigned>(message.GetStoredDevice());
    return device <= 1 && message.GetProtocol() == CZIRKMessage::PROTOCOL_OMNITRACE &&
           m_ids.Contains(message.GetMsgId());
}

void CAudioCaptureWorker::Process()
{
    if (m_offline.load()) {
        LoadDataFileProc();
        // A stop ends the linger at once, so a restart never meets an unfinished run.
        WaitForStop(std::chrono::milliseconds(m_linger.load()));
        return;
    }
    ProcessLive();
}

void CAudioCaptureWorker::ProcessLive()
{
    CLiveMessageQueue::Batch batch;
    while (!m_stop.load()) {
        const uint64_t clears = m_clears.load();
        m_liveQueue.TakeAll(batch, kIdleWait, m_stop);
        HandleBatch(batch, clears);
        HandOver(false);
    }
    HandOver(true);
}

void CAudioCaptureWorker::HandleBatch(CLiveMessageQueue::Batch& batch, uint64_t clears)
{
    for (; !batch.empty(); batch.pop_front()) {
        if (m_stop.load() || m_clears.load() != clears) {
            // A stop lets go of the rest as a Clear would; after a Clear nothing counts them.
            if (m_clears.load() == clears)
                for (size_t i = 0; i < batch.size(); ++i)
                    m_liveQueue.InHand();
            batch.clear();
            return;
        }
        m_liveQueue.InHand();
        try {
            if (batch.front() && !batch.front()->IsEmpty())
                Handle(batch.front(), m_made);
        } catch (const std::exception& e) {
            ZLOG_WARNING("process std error:%s", e.what());
        } catch (...) {
            ZLOG_WARNING("process error:%d", errno);
        }
        m_handled.fetch_add(1, std::memory_order_relaxed);
        if (m_made.size() >= kHandOverRows)
            HandOver(false);
    }
}

void CAudioCaptureWorker::HandOver(bool wait)
{
    if (m_made.empty())
        return;
    if (wait)
        m_rows.AddAll(m_made);
    else
        m_rows.TryAdd(m_made);
}

void CAudioCaptureWorker::ClearLiveQueue()
{
    m_clears.fetch_add(1);
    m_liveQueue.Clear();
}

void CAudioCaptureWorker::Restart()
{
    StopAndWait();
    ClearLiveQueue();
    Create();
}

// ---- the capture handler ----

void CAudioCaptureWorker::HandleMessage(const std::shared_ptr<CZIRKMessage>& message)
{
    std::vector<CAudioRows::Row> made;
    Handle(message, made);
    m_rows.AddAll(made);
}

void CAudioCaptureWorker::Handle(const std::shared_ptr<CZIRKMessage>& message, std::vector<CAudioRows::Row>& made)
{
    if (!message)
        return;
    const auto device = static_cast<unsigned>(message->GetStoredDevice());
    if (device > 1)
        return;
    std::string index;
    try {
        if (m_services.filters.IsFilterPass(static_cast<int>(device), message) == 0)
            return;
        if (message->GetProtocol() != CZIRKMessage::PROTOCOL_OMNITRACE)
            return;
        Capture(message, index, made);
    } catch (...) {
        const auto number = static_cast<unsigned long long>(message->GetMessageNumber());
        ZLOG_WARNING("Exception, Index:%llu, error code: %d", number, errno);
        auto row = std::make_shared<CMediaPacket>();
        row->number = message->GetMessageNumber();
        row->index = index;
        row->message = "Failed to handle message. Index:" + std::to_string(number);
        row->id = CMediaPacket::kFailureId;
        made.push_back(std::move(row));
    }
    m_reader.InitParams(); // lets go of the message
}

void CAudioCaptureWorker::Capture(const std::shared_ptr<CZIRKMessage>& message, std::string& index,
                                  std::vector<CAudioRows::Row>& made)
{
    m_reader.SetMessage(message);
    const uint32_t id = m_reader.GetMsgId();
    if (!m_ids.Contains(id))
        return;
    auto row = std::make_shared<CMediaPacket>();
    row->number = message->GetMessageNumber();
    row->id = id;
    index = std::to_string(row->number);
    row->index = index;
    if (!RenderRow(m_reader, *message, *row))
        return;
    made.push_back(std::move(row));
}

bool CAudioCaptureWorker::RenderRow(CMessageReaderEx& reader, const CZIRKMessage& message, CMediaPacket& row)
{
    reader.GetDataStr(row.message);
    if (row.message.empty())
        return false;
    const CSystemTime& t = message.GetPCTime();
    row.pcTime = CMediaPacket::PcTimeText(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    reader.GetCommTSStr(row.ueTime);
    return true;
}

// ---- the stored log ----

void CAudioCaptureWorker::SetLogPath(const std::string& path)
{
    std::lock_guard lock(m_pathMutex);
    m_logPath = path;
}

std::string CAudioCaptureWorker::GetLogPath() const
{
    std::lock_guard lock(m_pathMutex);
    return m_logPath;
}

bool CAudioCaptureWorker::OpenFile(COmnitraceFile& file, const std::string& path)
{
    const std::string name = path.empty() ? GetLogPath() : path;
    if (name.empty()) {
        ZLOG_ERROR("Log file name is null!");
        return false;
    }
    file.Close();
    // Read-only: the module never changes a log it reads.
    if (file.Open(name, 0, 0, 1))
        return true;
    ZLOG_ERROR("Open Log File failed: %s, reason:%s", name.c_str(), file.GetLastErrorText().c_str());
    return false;
}

void CAudioCaptureWorker::LoadDataFileProc()
{
    std::lock_guard loadLock(m_loadMutex);
    COmnitraceFile file;
    if (!OpenFile(file, {}))
        return;
    try {
        ReadRecords(file);
    } catch (const std::exception& e) {
        ZLOG_ERROR("Error in reading file. errcode:%d (%s)", errno, e.what());
        m_services.notifier.ShowMessage(kReadErrorText, kName, INotifier::Error);
    }
    file.Close();
    ZLOG_INFO("Stop load file, stop flag:%s", m_stop.load() ? "TRUE" : "FALSE");
}

void CAudioCaptureWorker::ReadRecords(COmnitraceFile& file)
{
    // Every call either advances past a record or answers 0 (at the header, or at a record
    // cut short), so a damaged log cannot hold the reading in one place.
    auto message = std::make_shared<CZIRKMessage>();
    uint64_t broken = 0;
    while (!m_stop.load() && file.GetNextMessage(message)) {
        if (!IsSound(*message)) {
            ZLOG_ERROR("Read log data error %llu, skip it!", static_cast<unsigned long long>(++broken));
            continue;
        }
        HandleMessage(message);
        // A message the rows do not keep is read into again; a kept one is left alone.
        if (message.use_count() != 1)
            message = std::make_shared<CZIRKMessage>();
    }
}
