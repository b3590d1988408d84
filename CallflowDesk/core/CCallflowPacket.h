#pragma once
#include <cstdint>
#include <string>

// One row of the signalling list: the texts of its cells, its text colour (COLORREF
// 0x00BBGGRR) and the database message id (-1 for the failure and end rows). Immutable once
// made and always held through a shared pointer, so readers on any thread may keep it.
class CCallflowPacket {
public:
    static constexpr int kNoMessageId = -1;

    CCallflowPacket(int msgId, std::string index, std::string ueTime, std::string message, uint32_t color,
                    std::string pcTime, std::string type);

    const std::string m_index;   // the message number in decimal, "********" for the end row
    const std::string m_ueTime;
    const std::string m_type;    // shown only in the five-column layout
    const std::string m_message;
    const uint32_t m_color;
    const std::string m_pcTime;
    const int m_msgId;
};
