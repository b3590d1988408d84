/*
 * Reads a stored file back as the messages a device sent. Open looks at the first two bytes and
 * sets up one of two sources: m_raw, whose bytes pass through m_decoder into the queue m_frames,
 * or m_log, which yields records directly. Next draws from the source that is set and returns
 * false when there is none. Open clears both sources first, so an object can be used for one file
 * after another.
 */
#include "CLogReplay.h"

#include "CFrameDecoder.h"
#include "CLinkFrame.h"
#include "core/CUtil.h"
#include "platform/CFile.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <exception>
#include <sys/stat.h>

CLogReplay::CLogReplay() = default;

CLogReplay::~CLogReplay() = default;

bool CLogReplay::Recovered() const
{
    return m_log && m_log->IsRecoveredInMemory();
}

bool CLogReplay::Open(const std::string& path, std::string& error)
{
    // State of an earlier file must go, above all its queued frames and its last time, which would
    // give a false first gap. The device filter is kept.
    m_log.reset();
    m_raw.reset();
    m_frames.clear();
    m_previousMs = 0;
    try {
        return OpenFile(path, error);
    } catch (const std::exception& e) {
        error = "cannot read " + path + ": " + e.what();
    }
    // Reached only after an exception, which may have left a source half set up.
    m_log.reset();
    m_raw.reset();
    return false;
}

bool CLogReplay::OpenFile(const std::string& path, std::string& error)
{
    struct stat st{};
    // A failing stat is passed over here, because the open below reports the reason.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    auto file = std::make_unique<CFile>();
    CFile::OpenError openError;
    if (!file->Open(path, CFile::modeRead | CFile::shareDenyNone, &openError)) {
        error = openError.text;
        return false;
    }
    uint8_t head[2] = {};
    // The sync bytes belong to the first frame, hence the rewind before decoding. A file shorter
    // than two bytes is tried as a log.
    if (file->Read(head, 2) == 2 && head[0] == CLinkFrame::kSync0 && head[1] == CLinkFrame::kSync1) {
        // A received raw stream.
        file->SeekToBegin();
        m_raw = std::move(file);
        // The callback keeps this pointer, which stays valid because the object can be neither
        // copied nor moved. Frames that are not messages are dropped.
        m_decoder = std::make_unique<CFrameDecoder>([this](const CLinkFrame& f) {
            if (f.IsMessage())
                m_frames.push_back({f.code, std::string(reinterpret_cast<const char*>(f.data), f.length), f.logSource});
        });
        return true;
    }
    // Closes this handle before the log class opens the same path itself.
    file.reset();
    m_log = std::make_unique<COmnitraceFile>();
    if (!m_log->Open(path, 0, 0, 1)) {
        error = path + " is neither a log file nor a received stream: " + m_log->GetLastErrorText();
        m_log.reset();
        return false;
    }
    // Opening alone does not prove the file is a log, so its content is checked as well.
    if (!m_log->LooksLikeLog()) {
        error = path + " is neither a log file nor a received stream";
        m_log.reset();
        return false;
    }
    return true;
}

bool CLogReplay::Next(SimMessage& out, std::chrono::milliseconds& gap)
{
    gap = std::chrono::milliseconds(0);
    if (m_raw)
        return NextFrame(out);
    return m_log && NextRecord(out, gap);
}

bool CLogReplay::NextFrame(SimMessage& out)
{
    uint8_t buffer[16 * 1024];
    // One read can complete several frames or none. Queued frames are served first, and the file
    // is read again only when the queue is empty.
    while (m_frames.empty()) {
        const unsigned n = m_raw->Read(buffer, sizeof buffer);
        if (n == 0) {
            // At the end of the file the decoder gets a last chance to deliver, so the queue is
            // checked once more.
            m_decoder->Idle();
            if (m_frames.empty())
                return false;
            break;
        }
        m_decoder->Feed(buffer, n);
    }
    out = std::move(m_frames.front());
    m_frames.pop_front();
    return true;
}

bool CLogReplay::NextRecord(SimMessage& out, std::chrono::milliseconds& gap)
{
    for (;;) {
        const auto record = m_log->GetNextMessage();
        if (!record)
            return false;
        if (record->IsEmpty() || record->GetSource() == CZIRKMessage::SOURCE_COMMAND)
            continue;
        if (m_device >= 0 && record->GetStoredDevice() != m_device)
            continue;
        const uint64_t ms = CUtil::SystemTimeToInt64(record->GetPCTime());
        // Skipped records do not touch m_previousMs, so the gap spans them: records kept at 1000
        // and 1500 ms are 500 apart whatever lay between. A time that runs backwards gives no gap
        // and becomes the new base.
        if (m_previousMs != 0 && ms > m_previousMs)
            gap = std::chrono::milliseconds(ms - m_previousMs);
        m_previousMs = ms;
        out.protocol = record->GetProtocol();
        out.logSource = record->GetStoredLogSrc();
        out.data.assign(reinterpret_cast<const char*>(record->GetRawData()), record->GetDataLength());
        return true;
    }
}
