/*
 * Finds the log whose range of numbers covers a message, reads the record there and builds its
 * text for the side effect of storing the payloads. RenderAgain holds the mutex throughout,
 * because the log list, the kept ranges and the one open reader are shared by its calls; Logs,
 * MayHold and RenderFrom rely on that lock. The reader stays open between calls, so successive
 * numbers from one log do not open it again.
 */
#include "CPayloadRecall.h"

#include "CLogRecordReader.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <climits>

CPayloadRecall::CPayloadRecall(LogList logs) : m_list(std::move(logs)) {}

CPayloadRecall::~CPayloadRecall() = default;

CPayloadRecall::LogList CPayloadRecall::LoggerLogs(bool online)
{
    if (!online) {
        return [] {
            CMsgGetLoadedLogInf message;
            CImcBulidIn imc;
            if (!imc.GetLoadedInfo(message, "CPayloadRecall") || message.m_logFile.empty())
                return std::vector<std::string>{};
            return std::vector<std::string>{message.m_logFile};
        };
    }
    return [] {
        CImcBulidIn imc;
        std::vector<std::string> logs;
        std::vector<std::string> names;
        int value = 0;
        if (imc.GetLogFilesName(1, names, value))
            logs = names;
        // The finished ones come oldest first.
        names.clear();
        if (imc.GetLogFilesName(INT_MAX, names, value))
            logs.insert(logs.end(), names.rbegin(), names.rend());
        // Only adjacent repeats go: if the first call gives d and the second b, c, d, the list d,
        // d, c, b becomes d, c, b.
        logs.erase(std::unique(logs.begin(), logs.end()), logs.end());
        return logs;
    };
}

const std::vector<std::string>& CPayloadRecall::Logs()
{
    const auto now = std::chrono::steady_clock::now();
    // An empty answer is kept for kListAge as well, so a failed lookup is not repeated for every
    // message.
    if (!m_hasList || now - m_listed >= kListAge) {
        m_logs = m_list ? m_list() : std::vector<std::string>{};
        m_listed = now;
        m_hasList = true;
    }
    return m_logs;
}

void CPayloadRecall::RenderAgain(uint64_t msgNo)
{
    std::lock_guard lock(m_mutex);
    const std::vector<std::string> logs = Logs();
    for (size_t i = 0; i < logs.size(); ++i) {
        if (MayHold(logs[i], msgNo, i == 0) && RenderFrom(logs[i], msgNo, i == 0))
            return;
    }
}

bool CPayloadRecall::MayHold(const std::string& log, uint64_t msgNo, bool newest)
{
    // The newest log may still grow: its range is not kept.
    if (newest)
        return true;
    auto it = m_ranges.find(log);
    if (it == m_ranges.end()) {
        CLogRecordReader reader("PayloadRecall");
        uint64_t first = 0, last = 0;
        // A log that cannot be read gets no entry in m_ranges, so the next call tries it again.
        if (!reader.OpenIndex(log) || !reader.Range(first, last))
            return false;
        it = m_ranges.emplace(log, std::make_pair(first, last)).first;
    }
    // Both ends count: a range of 100 to 200 admits 100 and 200.
    return msgNo >= it->second.first && msgNo <= it->second.second;
}

bool CPayloadRecall::RenderFrom(const std::string& log, uint64_t msgNo, bool newest)
{
    // m_openLog is set only after both opens succeed; a failed open leaves no reader, and the next
    // call starts afresh.
    if (log != m_openLog || !m_reader) {
        m_reader = std::make_unique<CLogRecordReader>("PayloadRecall");
        m_openLog.clear();
        if (!m_reader->OpenIndex(log) || !m_reader->OpenLog(log)) {
            ZLOG_WARNING("cannot read %s to render message %llu again: error %d", log.c_str(),
                         static_cast<unsigned long long>(msgNo), m_reader->Errno());
            m_reader.reset();
            return false;
        }
        m_openLog = log;
    }
    std::shared_ptr<CZIRKMessage> message;
    CLogRecordReader::Result result = m_reader->Read(msgNo, message);
    if (result == CLogRecordReader::Result::missing && newest) {
        // The log being written: its index may have grown since it was opened.
        m_reader->Follow();
        result = m_reader->Read(msgNo, message);
    }
    if (result != CLogRecordReader::Result::ok || !message)
        return false;
    // Rendering the text stores the message's payloads.
    CMessageReaderEx reader(message);
    std::string text;
    reader.GetDataStr(text);
    return true;
}
