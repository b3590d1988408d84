/*
 * Writes the log lines for a walk that meets a cut, unsteppable or broken record; stopping or
 * skipping is left to the caller.
 */
#include "CRecordWalk.h"

#include "core/CLog.h"

void CRecordWalk::LogCutShort(const CArchiveException& e, uint64_t number, uint64_t position)
{
    ZLOG_WARNING("ArchiveException, message number:%llu, cause: %d", static_cast<unsigned long long>(number),
                 static_cast<int>(e.GetCause()));
    ZLOG_WARNING("the log ends inside a record at %llu; reading stops", static_cast<unsigned long long>(position));
}

void CRecordWalk::LogStuck(uint64_t position)
{
    ZLOG_WARNING("record at %llu cannot be stepped over; reading stops", static_cast<unsigned long long>(position));
}

void CRecordWalk::LogBroken(const CRecordPeek& record, uint64_t number)
{
    // The number read from the record and the one passed in are logged separately, since they need
    // not agree.
    ZLOG_WARNING("bad trace record %llu: data length %u, protocol %d",
                 static_cast<unsigned long long>(record.Number()), record.Length(), record.Protocol());
    ZLOG_ERROR("Read log data error %llu, skip it!", static_cast<unsigned long long>(number));
}
