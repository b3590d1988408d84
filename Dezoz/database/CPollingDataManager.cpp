/*
 * Collects record segments in one vector per message id, where a segment's number is its position.
 * InsertData grows or restarts a record, and GetWholeData joins its segments into the caller's
 * buffer. One mutex guards the map, so devices that use the same message id share one record.
 */
#include "CPollingDataManager.h"

#include "core/CLog.h"

#include <cerrno>
#include <cstring>
#include <exception>

CPollingDataManager& CPollingDataManager::Instance(int)
{
    static CPollingDataManager manager;
    return manager;
}

void CPollingDataManager::InsertData(uint32_t msgId, const CPollingData& segment)
{
    const auto number = static_cast<uint32_t>(segment.GetSN());
    std::lock_guard lock(m_mutex);
    try {
        // A number no header can carry (a negative one read as unsigned) would make a
        // record of billions of empty places.
        if (number > kMaxSegmentNumber) {
            ZLOG_WARNING("Insert data error:%d, segment number %u out of range, msgid:%u", EINVAL, number, msgId);
            return;
        }
        auto it = m_records.find(msgId);
        // With segments 0 to 2 held, number 3 is appended. A repeated 2 restarts the record as two
        // empty places and the new segment.
        if (it != m_records.end() && number == it->second.size()) {
            it->second.push_back(segment);
            return;
        }
        // A new record, or one out of sequence that replaces the old.
        std::vector<CPollingData> record(number);
        record.push_back(segment);
        // The record is built aside first, so running out of memory while building it leaves the
        // old one in place.
        m_records[msgId] = std::move(record);
    } catch (const std::exception&) {
        ZLOG_WARNING("Insert data error:%d", errno);
    }
}

int CPollingDataManager::GetWholeData(uint8_t* buffer, uint32_t msgId, int& total, int& complete) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_records.find(msgId);
    if (!buffer || it == m_records.end())
        return 0;
    try {
        complete = 1;
        int copied = 0;
        for (const CPollingData& segment : it->second) {
            // An empty place adds no bytes: later segments close up behind it, and only complete =
            // 0 tells of the gap.
            if (segment.IsEmpty()) {
                complete = 0;
                continue;
            }
            // Subtracting keeps the test within range: with 10000 bytes copied, 55536 are left and
            // a segment of 60000 is refused.
            if (segment.GetLength() > kWholeBufferSize - copied) {
                ZLOG_WARNING("Error data:msgid:%u", msgId);
                return 0;
            }
            std::memcpy(buffer + copied, segment.GetData(), static_cast<size_t>(segment.GetLength()));
            copied += segment.GetLength();
        }
        total = copied;
        return 1;
    } catch (const std::exception&) {
        ZLOG_WARNING("Get whole data error:%d", errno);
        return 0;
    }
}

void CPollingDataManager::Clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

int CPollingDataManager::GetDataLen(uint32_t msgId) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_records.find(msgId);
    if (it == m_records.end())
        return 0;
    // At most 256 segments of 65534 bytes, 16776704 in all, so the sum fits an int.
    int length = 0;
    for (const CPollingData& segment : it->second)
        length += segment.GetLength();
    return length;
}
