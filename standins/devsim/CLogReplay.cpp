#include "CLogReplay.h"

#include "CFrameDecoder.h"
#include "CLinkFrame.h"
#include "core/CUtil.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CFile.h"
#include "platform/CFileException.h"
#include "trace/CZIRKMessage.h"

namespace {

constexpr uint64_t kLogStart = 4; // records start after the header offset

} // namespace

CLogReplay::CLogReplay() = default;

CLogReplay::~CLogReplay()
{
    m_archive.reset();
    m_file.reset();
}

bool CLogReplay::Open(const std::string& path, std::string& error)
{
    m_file = std::make_unique<CFile>();
    CFile::OpenError openError;
    if (!m_file->Open(path, CFile::modeRead | CFile::shareDenyNone, &openError)) {
        error = "cannot open " + path + ": " + openError.text;
        return false;
    }
    uint8_t head[4] = {};
    const unsigned got = m_file->Read(head, 4);
    if (got == 4 && head[0] == CLinkFrame::kSync0 && head[1] == CLinkFrame::kSync1) {
        // A received raw stream.
        m_raw = true;
        m_file->SeekToBegin();
        m_decoder = std::make_unique<CFrameDecoder>([this](const CLinkFrame& f) {
            if (f.IsMessage())
                m_frames.push_back({f.code, std::string(reinterpret_cast<const char*>(f.data), f.length), f.logSource});
        });
        return true;
    }
    if (got < 4) {
        error = path + " is neither a log file nor a received stream";
        return false;
    }
    const uint32_t headerOffset = static_cast<uint32_t>(head[0] | head[1] << 8 | head[2] << 16) |
                                  static_cast<uint32_t>(head[3]) << 24;
    const uint64_t length = m_file->GetLength();
    // A log whose writer never finished it has no header yet: its records run to the end.
    m_end = headerOffset >= kLogStart && headerOffset <= length ? headerOffset : length;
    m_archive = std::make_unique<CArchive>(m_file.get(), CArchive::load, 64 * 1024);
    return true;
}

bool CLogReplay::Next(SimMessage& out, std::chrono::milliseconds& gap)
{
    gap = std::chrono::milliseconds(0);
    if (m_raw)
        return NextFrame(out);
    return m_archive && NextRecord(out, gap);
}

bool CLogReplay::NextFrame(SimMessage& out)
{
    uint8_t buffer[16 * 1024];
    while (m_frames.empty()) {
        const unsigned n = m_file->Read(buffer, sizeof buffer);
        if (n == 0) {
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
    while (m_archive->Tell() < m_end) {
        CZIRKMessage record;
        try {
            if (!record.Serialize(*m_archive) && record.IsEmpty())
                continue;
        } catch (const CArchiveException&) {
            ++m_damaged;
            return false;
        } catch (const CFileException&) {
            ++m_damaged;
            return false;
        }
        if (record.GetSource() == CZIRKMessage::SOURCE_COMMAND)
            continue;
        if (m_device >= 0 && record.GetStoredDevice() != m_device)
            continue;
        const uint64_t ms = CUtil::SystemTimeToInt64(record.GetPCTime());
        if (m_previousMs != 0 && ms > m_previousMs)
            gap = std::chrono::milliseconds(ms - m_previousMs);
        m_previousMs = ms;
        out.protocol = record.GetProtocol();
        out.logSource = record.GetStoredLogSrc();
        out.data.assign(reinterpret_cast<const char*>(record.GetRawData()), record.GetDataLength());
        return true;
    }
    return false;
}
