/*
 * Scans a range of a log on a background thread for messages whose id equals that of a chosen
 * omnitrace message. Start stores the request and creates the thread; Process then fetches the
 * chosen message through GetMessage, takes its id, and reads the log a second time in sequence
 * from the offset the index gives. Matches gather in a local vector and reach the broker in one
 * call after the loop, so the log and the broker must be set before Start.
 */
#include "CSameBookmarkLoader.h"

#include "BookmarkBroker.h"
#include "core/CLog.h"
#include "platform/CArchiveException.h"
#include "platform/CFileException.h"
#include "storage/CLogExtFile.h"
#include "storage/CLogRecordReader.h"
#include "storage/COmnitraceFile.h"
#include "trace/decode/CMessageAgent.h"
#include "trace/message/CZIRKMessage.h"

#include <cerrno>
#include <cinttypes>
#include <vector>

CSameBookmarkLoader::CSameBookmarkLoader() : CThread("BookmarkSameMsg", CThreadPriority::Role::bulk) {}

CSameBookmarkLoader::~CSameBookmarkLoader()
{
    // Waits here because the thread runs this class's Process and uses its members, which must
    // outlive the run.
    StopAndWait();
}

void CSameBookmarkLoader::SetLog(const std::string& logPath, uint64_t first, uint64_t last)
{
    m_strLogFile = logPath;
    m_nFirst = first;
    m_nLast = last;
}

bool CSameBookmarkLoader::Start(uint64_t number, bool bookmark)
{
    // m_bBusy is set only once the scan loop is about to begin and cleared before the last broker
    // calls; IsRunning is there for the rest of the run.
    if (m_bBusy.load() || IsRunning())
        return false;
    // Stored before Create, since the new thread reads the request from the members.
    m_nMsgNumber = number;
    m_bBookmark = bookmark;
    Create();
    return true;
}

bool CSameBookmarkLoader::GetMessage(uint64_t number, std::shared_ptr<CZIRKMessage>& message)
{
    CLogRecordReader reader("SameBookmarkLoader");
    if (!reader.OpenIndex(m_strLogFile)) {
        ZLOG_ERROR("Open ext file %s failed,  reason:%d ", m_strLogFile.c_str(), reader.Errno());
        return false;
    }
    if (!reader.OpenLog(m_strLogFile)) {
        ZLOG_WARNING("GetMessage: open file failed: %s, reason:%d", m_strLogFile.c_str(), reader.Errno());
        return false;
    }
    switch (reader.Read(number, message)) {
    case CLogRecordReader::Result::ok:
        return true;
    case CLogRecordReader::Result::missing:
        ZLOG_ERROR("message number = %" PRIu64 " do not exist in log file.", number);
        return false;
    case CLogRecordReader::Result::unreadable:
        return false;
    case CLogRecordReader::Result::failed:
        ZLOG_WARNING("GetMessage: read log file failed. reason:%d", reader.Errno());
        return false;
    }
    return false;
}

void CSameBookmarkLoader::Process()
{
    std::shared_ptr<CZIRKMessage> reference;
    if (!GetMessage(m_nMsgNumber, reference))
        return;
    EMessageType kind = MESSAGE_TYPE_OTHER;
    unsigned long id = 0;
    CMessageAgent::GetMsgIdType(reference.get(), kind, id);
    if (kind != MESSAGE_TYPE_OMNITRACE)
        return;

    CLogExtFile index("GetMessage");
    if (!index.Open(m_strLogFile, 0, 0)) {
        ZLOG_ERROR("Open ext file %s failed. reason:%d", m_strLogFile.c_str(), index.GetErrno());
        return;
    }
    COmnitraceFile log;
    // Cleared so that the reason logged below is not left over from an earlier call.
    errno = 0;
    if (!log.Open(m_strLogFile, 0, 0, 1)) {
        ZLOG_ERROR("open log file %s failed, reason:%d", m_strLogFile.c_str(), errno);
        return;
    }
    const uint64_t offset = index.GetOffset(m_nFirst);
    if (offset == CLogExtFile::kNotFound) {
        ZLOG_ERROR("Get message %" PRIu64 " from log file error!", m_nFirst);
        // This path reports the end without a start before it, so the broker cannot count on the
        // two coming in pairs.
        m_pBroker->OnSameBookmarkFinished(0);
        return;
    }

    std::vector<uint64_t> found;
    // Starting at m_nFirst makes the final figure 0 when no record is read.
    uint64_t current = m_nFirst;
    uint64_t counter = 0;
    m_bBusy = true;
    m_pBroker->OnSameBookmarkStarted(m_nFirst, m_nLast);
    try {
        log.Seek(static_cast<int64_t>(offset), CFile::begin);
        // One message loaded again and again: the log's reader then allocates nothing per record.
        auto message = std::make_shared<CZIRKMessage>();
        while (!m_stop.load()) {
            if (!log.GetNextMessage(message)) {
                // Short of the header: a record runs past the end of the records.
                if (log.GetPosition() < log.GetHeaderPosition())
                    ZLOG_WARNING("bookmark: reading log file error. cause:%d, pos:%" PRIu64,
                                 static_cast<int>(CArchiveException::endOfFile), log.GetPosition());
                break;
            }
            if (CZIRKMessage::StoredDataBytes(message->GetDataLength()) == 0)
                ZLOG_ERROR("Read log data error %" PRIu64 ", skip it!", current + 1);
            current = message->GetMessageNumber();
            // Counts records, while the reported figure is a distance in message numbers: from
            // 5000 with consecutive numbers, the thousandth record is 5999 and 999 is reported.
            if (++counter == kProgressEvery) {
                counter = 0;
                m_pBroker->OnSameBookmarkProgress(current - m_nFirst);
            }
            if (message->GetMsgId() == id)
                found.push_back(current);
            // Tested after the comparison so that the last message takes part; >= also ends the
            // scan when that exact number is absent.
            if (current >= m_nLast)
                break;
        }
    } catch (const CFileException& e) {
        ZLOG_WARNING("bookmark: reading log file error. reason:%d, Pos:%" PRIu64, e.Error(), log.GetPosition());
    } catch (const std::exception& e) {
        ZLOG_WARNING("bookmark: reading log file error. reason:%d, Pos:%" PRIu64 " (%s)", errno, log.GetPosition(), e.what());
    }
    m_bBusy = false;
    if (!found.empty())
        m_pBroker->OnSameBookmarkResults(found, m_bBookmark.load());
    m_pBroker->OnSameBookmarkFinished(current - m_nFirst);
}
