/*
 * Keeps one value and a seen flag for each of three devices, updated record by record through Note
 * and listed by Seen.
 */
#include "CDeviceValues.h"

#include "trace/message/CZIRKMessage.h"

bool CDeviceValues::Note(int source, int device, uint32_t protocolWord)
{
    if (source != CZIRKMessage::SOURCE_DEVICE || device < 0 || device > 2)
        return false;
    bool changed = !m_seen[device];
    m_seen[device] = true;
    // A value of 1 is final, and device 0 starts with it. For device 1 the words 0, 2, 1, 3 leave
    // 0, 2, 1, 1, and Note returns true, true, true, false.
    if (m_values[device] != 1 && m_values[device] != static_cast<int>(protocolWord)) {
        m_values[device] = static_cast<int>(protocolWord);
        changed = true;
    }
    return changed;
}

std::vector<CDevPtInfo::Item> CDeviceValues::Seen() const
{
    std::vector<CDevPtInfo::Item> seen;
    for (int device = 0; device < 3; ++device)
        if (m_seen[device])
            seen.emplace_back(device, m_values[device]);
    return seen;
}

void CDeviceValues::Clear()
{
    *this = CDeviceValues();
}
