/*
 * Finds a record's offset by number in the index, then seeks the log there and deserializes one
 * message, so Read needs both files opened first.
 */
#include "CLogRecordReader.h"

#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CFileException.h"
#include "trace/message/CZIRKMessage.h"

#include <cerrno>

CLogRecordReader::CLogRecordReader(std::string indexUser) : m_index(std::move(indexUser)) {}

bool CLogRecordReader::OpenIndex(const std::string& logPath)
{
    if (m_index.Open(logPath, 0, 0))
        return true;
    m_errno = m_index.GetErrno() ? m_index.GetErrno() : EINVAL;
    return false;
}

bool CLogRecordReader::OpenLog(const std::string& logPath)
{
    // Cleared so that a stale errno isn't reported: an empty path fails in Open before any system
    // call, leaving 0, which becomes EINVAL.
    errno = 0;
    if (m_log.Open(logPath, 0, 0, 1))
        return true;
    m_errno = errno ? errno : EINVAL;
    return false;
}

bool CLogRecordReader::Range(uint64_t& first, uint64_t& last)
{
    return m_index.GetAreas(first, last) != 0;
}

CLogRecordReader::Result CLogRecordReader::Read(uint64_t number, std::shared_ptr<CZIRKMessage>& message)
{
    message.reset();
    uint64_t found = CLogExtFile::kNotFound;
    const uint64_t offset = m_index.GetOffset(number, found, nullptr, true);
    // An offset counts only for the exact number: asked for 7 with found at 9, the result is
    // missing. Errno() is untouched here.
    if (offset == CLogExtFile::kNotFound || found != number)
        return Result::missing;
    auto read = std::make_shared<CZIRKMessage>();
    try {
        // The seek comes before the archive is built, since the archive loads from the file's
        // current position.
        m_log.Seek(static_cast<int64_t>(offset), CFile::begin);
        CArchive archive(&m_log, CArchive::load, 4096);
        if (!read->Serialize(archive))
            return Result::unreadable;
    } catch (const CFileException& e) {
        m_errno = e.Error();
        return Result::failed;
    } catch (const CArchiveException&) {
        m_errno = EIO;
        return Result::failed;
    }
    // Handed over only after Serialize succeeded, so callers don't get a half-read message.
    message = std::move(read);
    return Result::ok;
}
