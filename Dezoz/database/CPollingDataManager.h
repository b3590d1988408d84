#pragma once
#include "CPollingData.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

// Gathers the segments of polling records per message id, so that the whole record can
// be rendered when its last segment arrives. One store serves every device.
class CPollingDataManager {
public:
    // The caller's buffer for a whole record.
    static constexpr int kWholeBufferSize = 65536;
    // Highest segment number taken (headers carry 7 bits), so a record stays small and its
    // length fits an int.
    static constexpr uint32_t kMaxSegmentNumber = 0xFF;

    // The device number is accepted and ignored.
    static CPollingDataManager& Instance(int device = 0);

    // Appends the segment when it is the next of the id's record; any other number starts
    // the record anew, with empty places before it.
    void InsertData(uint32_t msgId, const CPollingData& segment);
    // Copies the record's segments in order into buffer (kWholeBufferSize bytes). 1 with the
    // total and complete (0 when a place is empty); 0, outputs untouched, for a null buffer
    // or an unknown id; 0, total untouched, when the record does not fit.
    int GetWholeData(uint8_t* buffer, uint32_t msgId, int& total, int& complete) const;
    // Bytes of the record's segments; 0 for an unknown id.
    int GetDataLen(uint32_t msgId) const;
    // Drops every record gathered so far.
    void Clear();

    CPollingDataManager() = default;
    virtual ~CPollingDataManager() = default;
    CPollingDataManager(const CPollingDataManager&) = delete;
    CPollingDataManager& operator=(const CPollingDataManager&) = delete;

private:
    std::map<uint32_t, std::vector<CPollingData>> m_records;
    mutable std::mutex m_mutex;
};
