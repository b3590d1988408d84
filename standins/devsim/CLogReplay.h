#pragma once
#include "SimMessage.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class CFile;
class CFrameDecoder;
class COmnitraceFile;

// Plays back a stored log as a device stream: a log file (".otr", read through the core's
// log file class without changing it) or a received raw stream (".bin" in RecvDump: link
// frames). Messages that the PC sent (command echoes) are left out. Reads as it goes, so
// logs of any size replay in little memory.
class CLogReplay {
public:
    CLogReplay();
    ~CLogReplay();
    CLogReplay(const CLogReplay&) = delete;
    CLogReplay& operator=(const CLogReplay&) = delete;

    // False with the reason when the file cannot be read as either kind.
    bool Open(const std::string& path, std::string& error);
    // The next message, and how long after the one before it the device sent it (0 when
    // the file does not say); false at the end of the log.
    bool Next(SimMessage& out, std::chrono::milliseconds& gap);
    // Only the messages of one device (of a log that holds several); -1 for all.
    void SetDevice(int device) { m_device = device; }
    // The log was damaged or unfinished: only its complete records are played.
    bool Recovered() const;

private:
    bool OpenFile(const std::string& path, std::string& error);
    bool NextRecord(SimMessage& out, std::chrono::milliseconds& gap);
    bool NextFrame(SimMessage& out);

    std::unique_ptr<COmnitraceFile> m_log;
    std::unique_ptr<CFile> m_raw;
    std::unique_ptr<CFrameDecoder> m_decoder;
    std::deque<SimMessage> m_frames;
    uint64_t m_previousMs = 0;   // PC time of the previous message
    int m_device = -1;
};
