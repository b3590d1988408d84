/*
 * Walks a saved log on its own thread and queues a row for each record whose message id is a
 * favourite; AddRow puts ready-made rows into the same queue. A new path or a refresh stops the
 * running pass, empties the queue, raises the generation and starts again. The consumer drains the
 * queue with Take and can tell from the generation that rows it took earlier are out of date.
 */
#include "CFavoriteReader.h"

#include "CCallflowDeskWorker.h"
#include "CRecordWalk.h"
#include "core/CLog.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "storage/COmnitraceFile.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/message/CZIRKMessage.h"

#include <cstdio>
#include <utility>

CFavoriteReader::CFavoriteReader(CCustomizedFavorite& favorites, const CBankWrapper& database)
    : CThread(kName, CThreadPriority::Role::bulk), m_favorites(favorites), m_database(database), m_reader(std::make_unique<CMessageReaderEx>())
{
}

CFavoriteReader::~CFavoriteReader()
{
    // The thread uses this class's members in Process, so it must have ended before they are
    // destroyed.
    StopAndWait();
}

void CFavoriteReader::SetLogFile(const std::string& path)
{
    // Process reads m_path without a lock, so the path may change only while the thread is
    // stopped.
    StopAndWait();
    m_path = path;
    Restart();
}

void CFavoriteReader::Refresh()
{
    if (m_live.load())
        return;
    StopAndWait();
    Restart();
}

void CFavoriteReader::Restart()
{
    {
        // Emptying and counting up under one lock keeps Take from pairing old rows with the new
        // generation.
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        ++m_generation;
    }
    if (!m_live.load())
        Create();
}

bool CFavoriteReader::Delete(const std::set<uint32_t>& msgIds)
{
    if (msgIds.empty())
        return false;
    for (uint32_t id : msgIds)
        m_favorites.DelSignal(id);
    // One new pass after all ids are removed, not one per id. While m_live is set this returns at
    // once and queued rows stay.
    Refresh();
    return true;
}

void CFavoriteReader::Stop()
{
    StopAndWait();
}

void CFavoriteReader::Process()
{
    if (m_live.load())
        return;
    if (m_path.empty()) {
        ZLOG_NOTICE("Log file name is null!");
        return;
    }
    COmnitraceFile file;
    if (!file.Open(m_path, 0, 0, 1)) {
        ZLOG_NOTICE("Open Log File failed: %s, reason:%s", m_path.c_str(), file.GetLastErrorText().c_str());
        return;
    }
    file.Seek(int64_t{COmnitraceFile::kFirstRecord}, CFile::begin);
    try {
        CRecordWalk::ForEach(file, m_stop, [this](const std::shared_ptr<CZIRKMessage>& message) {
            HandleMessage(message);
            m_reader->InitParams(); // lets go of the message
            return true;
        });
    } catch (const std::exception& e) {
        ZLOG_ERROR("Error reading log file: %s", e.what());
    }
    file.Close();
}

void CFavoriteReader::HandleMessage(const std::shared_ptr<CZIRKMessage>& message)
{
    const int device = message->GetStoredDevice();
    if ((device != 0 && device != 1) || message->GetProtocol() != CZIRKMessage::PROTOCOL_OMNITRACE)
        return;
    // Caught per record, so a record that cannot be decoded costs its own row and the walk goes
    // on; an exception from the walk itself ends the pass in Process.
    try {
        m_reader->SetMessage(message);
        const uint32_t msgId = m_reader->GetMsgId();
        if (!m_favorites.Find(msgId))
            return;
        FavoriteRow row;
        m_reader->GetDataStr(row.message);
        if (row.message.empty())
            return;
        row.msgId = msgId;
        row.index = std::to_string(message->GetMessageNumber());
        const CSystemTime& t = message->GetPCTime();
        char pcTime[64];
        // The precisions pad with zeros: month 3 becomes 03 and 7 milliseconds 007.
        std::snprintf(pcTime, sizeof pcTime, "%4.4u-%2.2u-%2.2u %2.2u:%2.2u:%2.2u.%3.3u", unsigned{t.wYear},
                      unsigned{t.wMonth}, unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute},
                      unsigned{t.wSecond}, unsigned{t.wMilliseconds});
        row.pcTime = pcTime;
        m_reader->GetCommTSStr(row.ueTime);
        std::string module;
        m_reader->GetModuleNameStr(module);
        row.color = m_database.IsAsn1Message(module) ? CCallflowDeskWorker::GetMessageColor(module)
                                                        : CCallflowDeskWorker::LevelColor(m_reader->GetDebugLevel());
        Push(std::move(row));
    } catch (const std::exception& e) {
        ZLOG_ERROR("Exception, Failed to handle message. Index:%llu (%s)",
                   static_cast<unsigned long long>(message->GetMessageNumber()), e.what());
    }
}

void CFavoriteReader::AddRow(int msgId, const std::string& index, const std::string& ueTime,
                             const std::string& message, const std::string& pcTime, uint32_t color)
{
    Push({index, ueTime, message, pcTime, static_cast<uint32_t>(msgId), color});
}

void CFavoriteReader::ClearRows()
{
    // A running pass is not stopped here: rows it pushes afterwards count towards the new
    // generation.
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    ++m_generation;
}

void CFavoriteReader::Push(FavoriteRow row)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(row));
}

std::vector<FavoriteRow> CFavoriteReader::Take(uint64_t& generation)
{
    std::lock_guard lock(m_mutex);
    // Read under the same lock as the swap, so the number belongs to exactly the rows returned.
    generation = m_generation;
    return std::exchange(m_queue, {});
}
