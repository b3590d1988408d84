/*
 * Writes queued messages into a log and its index, starting a new pair when the size limit is
 * reached. Producers only append batches under m_queueMutex; the writer thread, or a caller of
 * Finish() or Sync(), swaps the queue out and then writes under m_fileMutex, so producers do not
 * wait for the disk. The methods ending in "Locked" need m_fileMutex held. Written records wait in
 * m_pending until a flush puts them into the index. Too little space or a failed write closes the
 * log and sets m_diskFull, which EnoughSpaceLocked() clears when space returns.
 */
#include "CLogRecorder.h"

#include "CLogFolder.h"
#include "IFreeSpaceProbe.h"
#include "core/CLog.h"
#include "core/FileUtils.h"
#include "platform/CThreadName.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace {

// Also wakes the writer when no message comes, so that the flush and the disk check still take
// place.
constexpr auto kTick = std::chrono::seconds(1);

uint64_t NowMs()
{
    using namespace std::chrono;
    // The steady clock, since a change of the wall clock would stretch or cut the flush interval.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The protocol and flag as the record stores them.
uint32_t ProtocolWord(const CZIRKMessage& message)
{
    // The flag goes into the upper 16 bits and the protocol into the lower: flag 1 with protocol 2
    // gives 0x00010002. The masks keep a wide or negative value out of the other half.
    return (static_cast<uint32_t>(message.GetFlag()) & 0xFFFF) << 16 | (static_cast<uint32_t>(message.GetProtocol()) & 0xFFFF);
}

SYSTEMTIME TimeOfFirst(const CZIRKMessage& message)
{
    const SYSTEMTIME& stamped = message.GetPCTime();
    // A year of 0 marks a message without a time stamp; the log is then named after the present
    // time.
    return stamped.wYear != 0 ? stamped : GetLocalSystemTime();
}

} // namespace

CLogRecorder::CLogRecorder(CLogFolder& folder, IFreeSpaceProbe& probe, CLoggerSettings settings)
    : m_folder(folder), m_probe(probe), m_settings(settings)
{
    SetName("Logger");
}

CLogRecorder::~CLogRecorder()
{
    Stop();
}

void CLogRecorder::SetTitleHook(TitleHook hook)
{
    // The hook is called with this mutex held, so a slow hook holds up the writing.
    std::lock_guard lock(m_fileMutex);
    m_titleHook = std::move(hook);
}

void CLogRecorder::SetWarn(Warn warn)
{
    std::lock_guard lock(m_fileMutex);
    m_warn = std::move(warn);
}

void CLogRecorder::Keep(const std::string& path)
{
    std::lock_guard lock(m_fileMutex);
    // One path at most is kept: a new one replaces the last, and an empty one lifts the
    // protection.
    m_keep.clear();
    if (!path.empty())
        m_keep.insert(path);
}

void CLogRecorder::StartThread()
{
    std::lock_guard lock(m_queueMutex);
    // A second call does nothing, and after Stop() no thread is started again. Assigning to a
    // joinable std::thread would end the program.
    if (m_thread.joinable() || m_stopping)
        return;
    m_thread = std::thread([this] { Run(); });
}

void CLogRecorder::SetRecording(bool on)
{
    std::lock_guard lock(m_fileMutex);
    // Leaves the current log open. Batches still queued when recording goes off are counted as
    // unrecorded once they are taken.
    m_recording = on;
}

void CLogRecorder::Push(std::shared_ptr<CZIRKMessage> message)
{
    auto batch = std::make_shared<CMessageBatch>(1);
    batch->Add(std::move(message));
    PushBatch(batch);
}

void CLogRecorder::PushBatch(const MessageBatchPtr& batch)
{
    // Turns messages away before they are queued, so the queue does not grow while nothing is
    // written. The flags are read without the file lock and may change right after, so
    // WriteLocked() checks them again.
    if (!m_recording.load() || m_diskFull.load()) {
        m_unrecorded.fetch_add(batch->Size());
        return;
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(batch);
        m_queuedMessages += batch->Size();
        m_queuedBytes += batch->HeldBytes();
    }
    m_queueCond.notify_one();
}

CMessageReceiverBase::Backlog CLogRecorder::GetBacklog() const
{
    std::lock_guard lock(m_queueMutex);
    return {m_queuedMessages, m_queuedBytes};
}

CLogRecorder::Queue CLogRecorder::TakeQueue()
{
    std::lock_guard lock(m_queueMutex);
    m_queuedMessages = 0;
    m_queuedBytes = 0;
    // Swaps the whole queue out in one step and sets the backlog to zero with it; the lock is gone
    // before any writing starts.
    return std::exchange(m_queue, {});
}

void CLogRecorder::Run()
{
    CThreadName::SetCurrent("LoggerWriter");
    for (;;) {
        {
            std::unique_lock lock(m_queueMutex);
            m_queueCond.wait_for(lock, kTick, [this] { return m_stopping || !m_queue.empty(); });
            // What is still queued stays there: Stop() writes it through Finish() after joining
            // this thread.
            if (m_stopping)
                return;
        }
        try {
            const Queue queue = TakeQueue();
            std::lock_guard lock(m_fileMutex);
            WriteQueueLocked(queue);
            // About once a second the log and the index are brought up to date and the space is
            // checked; the turns between only hand the log's held records to the file. An
            // exception in a turn is logged and the loop goes on.
            if (NowMs() - m_lastFlushMs >= 1000) {
                FlushLocked();
                EnoughSpaceLocked();
                m_lastFlushMs = NowMs();
            } else {
                WriteHeldLocked();
            }
        } catch (const std::exception& e) {
            ZLOG_ERROR("the Logger's writer: %s", e.what());
        }
    }
}

void CLogRecorder::WriteQueueLocked(const Queue& queue)
{
    for (const MessageBatchPtr& batch : queue)
        for (const auto& message : *batch)
            WriteLocked(*message);
}

void CLogRecorder::WriteLocked(const CZIRKMessage& message)
{
    if (!m_recording || m_diskFull || m_stopped) {
        m_unrecorded.fetch_add(1);
        return;
    }
    const uint64_t size = static_cast<uint64_t>(CZIRKMessage::kRecordSize) +
                          CZIRKMessage::StoredDataBytes(message.GetDataLength());
    // Finishes the log before a record would pass the limit: at position 900 with a limit of 1000,
    // a record of 150 bytes goes into the next log. A log without records is exempt, or a message
    // larger than the limit would never find a place.
    if (m_log && m_log->GetPosition() > COmnitraceFile::kFirstRecord && m_log->GetPosition() + size > m_settings.maxLogBytes)
        FinishLocked();
    if (!m_log && !BeginLocked(message)) {
        m_unrecorded.fetch_add(1);
        return;
    }
    const uint64_t offset = m_log->GetPosition();
    if (!m_log->WriteMessage(message)) {
        // Cut back first, then stop: stopping finishes the log, which would otherwise flush and
        // index records that may be incomplete. The failed message is not in m_pending yet, so it
        // is counted separately below.
        DropUnflushedLocked();
        StopForSpaceLocked("cannot write " + m_logPath + " (the disk may be full)");
        m_unrecorded.fetch_add(1);
        return;
    }
    // The length is the distance the write moved the position: from 100 to 340 gives offset 100
    // and length 240.
    m_pending.push_back({message.GetMessageNumber(), static_cast<uint32_t>(offset),
                         static_cast<uint32_t>(m_log->GetPosition() - offset)});
    if (m_devices.Note(message.GetSource(), message.GetStoredDevice(), ProtocolWord(message)))
        StoreDevicesLocked();
    // Counted when written, before the flush; DropUnflushedLocked() takes it back if the record is
    // lost.
    ++m_recorded;
}

void CLogRecorder::StoreDevicesLocked()
{
    COmnitraceFileHeaderEx* header = m_log->GetLogFileHeader();
    for (const auto& [device, value] : m_devices.Seen())
        header->SetDeviceInfo(CDeviceInfo(device, value, "UE" + std::to_string(device)));
}

bool CLogRecorder::BeginLocked(const CZIRKMessage& first)
{
    if (!EnoughSpaceLocked())
        return false;
    // The log is named after its first message, which is why none is created before a message
    // arrives.
    const std::string path = m_folder.NewLogPath(TimeOfFirst(first));
    auto log = std::make_unique<COmnitraceFile>();
    auto index = std::make_unique<CLogExtFile>("Logger");
    if (!log->Open(path, 1, 1, 0)) {
        StopForSpaceLocked("cannot create the log " + path + ": " + log->GetLastErrorText());
        return false;
    }
    // Starts with an empty device list, so that the header names the devices seen in this log.
    log->GetLogFileHeader()->EraseAllDeviceInfo();
    if (!index->Open(path, 1, 1)) {
        const std::string error = index->GetError();
        // The log was created a moment ago and holds no message, so it is closed and deleted
        // instead of being left without an index.
        log->Close();
        FileUtils::RmFile(path);
        StopForSpaceLocked("cannot create the index of " + path + ": " + error);
        return false;
    }
    // Set only once both files are open: elsewhere a non-null m_log is taken to mean that m_index
    // is there too.
    m_log = std::move(log);
    m_index = std::move(index);
    m_logPath = path;
    m_devices.Clear();
    m_flushedEnd = COmnitraceFile::kFirstRecord;
    m_lastFlushMs = NowMs();
    ZLOG_INFO("recording into %s", path.c_str());
    if (m_titleHook)
        m_titleHook(FileUtils::GetTitleInPath(path));
    return true;
}

void CLogRecorder::FlushLocked()
{
    if (!m_log)
        return;
    try {
        // The log goes first, so that the index does not point at records that have not reached
        // the file.
        m_log->Flush();
    } catch (const std::exception& e) {
        DropUnflushedLocked();
        StopForSpaceLocked("cannot write " + m_logPath + ": " + e.what());
        return;
    }
    try {
        if (!m_pending.empty())
            m_index->WriteElements(m_pending.data(), m_pending.size());
        m_index->WriteHeader();
        m_pending.clear();
        // Moves only after the index was written, together with the clearing of m_pending: what
        // lies before it is indexed, what lies after it can be cut off.
        m_flushedEnd = m_log->GetPosition();
    } catch (const std::exception& e) {
        // The index's own bytes: a log without its index is rebuilt when opened.
        ZLOG_ERROR("cannot write the index of %s: %s", m_logPath.c_str(), e.what());
    }
}

// Between the syncs of each second, each turn's records go to the file as they are taken, so
// that the program's death loses none of them; the index follows at the sync.
void CLogRecorder::WriteHeldLocked()
{
    if (!m_log)
        return;
    try {
        m_log->WriteHeld();
    } catch (const std::exception& e) {
        DropUnflushedLocked();
        StopForSpaceLocked("cannot write " + m_logPath + ": " + e.what());
    }
}

void CLogRecorder::DropUnflushedLocked()
{
    // A failed write may have put part of a record on disk: cut the log back to the records
    // the index already holds, so that it keeps only whole ones.
    const uint64_t dropped = m_pending.size();
    m_pending.clear();
    // Moves the lost records from one count to the other: with 10 recorded and 3 pending, 7 stay
    // recorded and 3 are added to the unrecorded.
    m_recorded -= dropped;
    m_unrecorded.fetch_add(dropped);
    try {
        m_log->SetLength(m_flushedEnd);
    } catch (const std::exception& e) {
        ZLOG_ERROR("cannot cut %s back to its whole records: %s", m_logPath.c_str(), e.what());
    }
}

std::string CLogRecorder::FinishLocked()
{
    if (!m_log)
        return {};
    FlushLocked();
    m_log->Close();
    m_index->Close();
    m_log.reset();
    m_index.reset();
    m_pending.clear();
    ZLOG_INFO("finished the log %s", m_logPath.c_str());
    // The raw dump of the log ends with it, so that its export can read it whole.
    if (m_titleHook)
        m_titleHook({});
    // Hands the path to the caller and clears it, so the status shows no current log and the
    // finished one may be removed when space runs short.
    return std::exchange(m_logPath, {});
}

std::string CLogRecorder::Finish()
{
    // Takes the queue on the caller's own thread instead of waiting for the writer's next turn, so
    // the waiting messages still go into the log being finished.
    const Queue queue = TakeQueue();
    std::lock_guard lock(m_fileMutex);
    WriteQueueLocked(queue);
    return FinishLocked();
}

// Writes and flushes like Finish() but leaves the log open, so that a reader finds the records and
// their index on disk while recording goes on.
void CLogRecorder::Sync()
{
    const Queue queue = TakeQueue();
    std::lock_guard lock(m_fileMutex);
    WriteQueueLocked(queue);
    FlushLocked();
}

void CLogRecorder::CheckDisk()
{
    std::lock_guard lock(m_fileMutex);
    EnoughSpaceLocked();
}

bool CLogRecorder::EnoughSpaceLocked()
{
    const std::string& folder = m_folder.Path();
    uint64_t free = 0;
    if (!m_probe.FreeBytes(folder, free))
        return true; // a folder not made yet: the log's own creation tells
    // The log being written is protected as well as the one set by Keep(); deleting it would pull
    // the file from under the writer.
    std::set<std::string> keep = m_keep;
    if (!m_logPath.empty())
        keep.insert(m_logPath);
    // Removes one log at a time and measures again, so no more go than needed: with a minimum of
    // 5000 MiB, 4900 free and logs of 50 MiB, two are removed.
    while (free < m_settings.minFreeBytes && m_settings.removeOldestWhenFull && m_folder.RemoveOldest(keep)) {
        if (!m_probe.FreeBytes(folder, free))
            break;
    }
    m_freeBytes = free;
    // After a stop the disk must gain at least one largest record over what it had then: a
    // refused write would otherwise resume, fail and tell the user again at every check.
    const uint64_t largestRecord = static_cast<uint64_t>(CZIRKMessage::kRecordSize) + 65536;
    // After a write refused with 6000 MiB free and a minimum of 5000, recording resumes only at
    // 6000 MiB plus one largest record. After a stop at 4000 MiB the minimum of 5000 decides.
    const uint64_t needed =
        m_diskFull ? std::max(m_settings.minFreeBytes, m_freeAtStop + largestRecord) : m_settings.minFreeBytes;
    if (free >= needed) {
        if (m_diskFull) {
            ZLOG_NOTICE("free space is back (%llu MiB): recording again",
                        static_cast<unsigned long long>(free / CLoggerSettings::kMiB));
            m_diskFull = false;
        }
        return true;
    }
    // DiskFullOperation 0, and every other value, stops recording.
    char text[256];
    std::snprintf(text, sizeof text, "The disk of %s has %llu MiB free, less than the %llu MiB the Logger keeps free: "
                  "recording stops until space returns.", folder.c_str(),
                  static_cast<unsigned long long>(free / CLoggerSettings::kMiB),
                  static_cast<unsigned long long>(m_settings.minFreeBytes / CLoggerSettings::kMiB));
    // Does nothing when recording has already stopped, so the repeated checks do not repeat the
    // warning.
    StopForSpaceLocked(text);
    return false;
}

void CLogRecorder::StopForSpaceLocked(const std::string& why)
{
    if (m_diskFull)
        return;
    // Set before the log is finished: if the flush in there fails too, it comes back to this
    // method, which then returns at once instead of calling itself without end.
    m_diskFull = true;
    FinishLocked();
    // Measured after the log is closed, so its last bytes are counted. If the probe fails, 0
    // leaves the minimum, or one largest record if that is more, as the mark for resuming.
    if (!m_probe.FreeBytes(m_folder.Path(), m_freeAtStop))
        m_freeAtStop = 0;
    ZLOG_ERROR("%s", why.c_str());
    if (m_warn)
        m_warn(why);
}

void CLogRecorder::Stop()
{
    {
        std::lock_guard lock(m_queueMutex);
        m_stopping = true;
    }
    m_queueCond.notify_all();
    // The thread has to end before Finish() writes the rest of the queue. A thread cannot join
    // itself, hence the check for a call from the writer.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    Finish();
    std::lock_guard lock(m_fileMutex);
    // From here on WriteLocked() only counts messages as unrecorded, so a late one cannot begin a
    // new log.
    m_stopped = true;
}

std::string CLogRecorder::CurrentLog() const
{
    std::lock_guard lock(m_fileMutex);
    return m_logPath;
}

CLogRecorder::Status CLogRecorder::GetStatus() const
{
    // One lock for the whole snapshot, so that path, size and counts belong together. The free
    // space is the value of the last disk check, not a new measurement.
    std::lock_guard lock(m_fileMutex);
    Status status;
    status.log = m_logPath;
    status.logBytes = m_log ? m_log->GetPosition() : 0;
    status.recorded = m_recorded;
    status.unrecorded = m_unrecorded.load();
    status.recording = m_recording;
    status.diskFull = m_diskFull;
    status.freeBytes = m_freeBytes;
    return status;
}
