#pragma once
#include <cstdint>
#include <string>

// One captured row of the audio list: the texts of an audio message, rendered once when it is
// captured, so that showing a row only copies them. Immutable; held through a shared pointer
// by the rows and whoever reads them.
struct CMediaPacket {
    // The id of a row that records a failure to handle its message.
    static constexpr uint32_t kFailureId = 0xFFFFFFFFu;

    uint64_t number = 0;  // the message number the row stands for
    std::string index;    // the message number as text; empty in a failure row made before it
    std::string ueTime;   // the device clock text
    std::string message;  // the decoded payload text
    std::string pcTime;   // "YYYY-MM-DD hh:mm:ss.mmm", when the PC received the message
    uint32_t id = 0;      // the omnitrace message id, or kFailureId

    // The PC time text of a received time stamp.
    static std::string PcTimeText(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                  unsigned second, unsigned millisecond);
};
