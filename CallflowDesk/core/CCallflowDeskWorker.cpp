#include "CCallflowDeskWorker.h"

#include "CRecordWalk.h"
#include "ICallflowRowSink.h"
#include "core/CLog.h"
#include "core/INotifier.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "storage/COmnitraceFile.h"
#include "trace/decode/CRecordPeek.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <locale.h>
#include <unistd.h>

namespace {
// How long the idle thread waits for a message before it looks at its stop flag again.
constexpr std::chrono::milliseconds kIdleWait{5};
// How long an offline run lingers after the reading, so the list's refresh shows the end.
constexpr std::chrono::milliseconds kOfflineLinger{2000};
constexpr unsigned kLowestLevel = 3;
constexpr unsigned kHighestLevel = 5;

// The PC-time text "YYYY-MM-DD hh:mm:ss.mmm" in text, which holds kPcTimeChars: each field at
// least as wide as shown, wider when its value needs it. Written by hand: the formatted print
// took a tenth of a saved log's reading.
constexpr size_t kPcTimeChars = 64;

char* PutNumber(char* out, unsigned value, int width)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = width - n; pad > 0; --pad)
        *out++ = '0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

std::string_view PcTimeText(const CSystemTime& t, char (&text)[kPcTimeChars])
{
    const struct {
        unsigned value;
        int width;
        char after;
    } fields[] = {{t.wYear, 4, '-'},   {t.wMonth, 2, '-'},  {t.wDay, 2, ' '},          {t.wHour, 2, ':'},
                  {t.wMinute, 2, ':'}, {t.wSecond, 2, '.'}, {t.wMilliseconds, 3, '\0'}};
    char* out = text;
    for (const auto& f : fields) {
        out = PutNumber(out, f.value, f.width);
        if (f.after != '\0')
            *out++ = f.after;
    }
    return {text, static_cast<size_t>(out - text)};
}
} // namespace

CCallflowDeskWorker::CCallflowDeskWorker(const CallflowDeskServices& services, CCallflowCache& cache)
    : CThread(kName), m_services(services), m_cache(cache), m_logFile(std::make_unique<COmnitraceFile>())
{
    m_receiver.SetName(kName);
    m_receiver.SetCallback(&CCallflowDeskWorker::MessageCallback, this);
    m_receiver.Register(true, services.dispatcher);
}

CCallflowDeskWorker::~CCallflowDeskWorker()
{
    StopAndWait();
    m_receiver.Unregister();
}

// ---- the live road ----

void CCallflowDeskWorker::MessageCallback(void* userData, std::shared_ptr<CZIRKMessage> message)
{
    if (userData)
        static_cast<CCallflowDeskWorker*>(userData)->PushLiveMessage(std::move(message));
}

void CCallflowDeskWorker::PushLiveMessage(std::shared_ptr<CZIRKMessage> message)
{
    if (message && !m_paused.load())
        m_liveQueue.Push(std::move(message));
}

void CCallflowDeskWorker::Pause()
{
    ClearLiveQueue();
    m_paused.store(true);
}

void CCallflowDeskWorker::Process()
{
    if (m_offline.load()) {
        LoadDataFileProc();
        WaitForStop(kOfflineLinger);
        return;
    }
    ProcessLive();
}

void CCallflowDeskWorker::ProcessLive()
{
    while (!m_stop.load()) {
        try {
            auto message = m_liveQueue.TakeOne(kIdleWait, m_stop);
            if (!message)
                continue;
            m_handled.fetch_add(1, std::memory_order_relaxed);
            HandleMessage(message);
            const int interval = m_intervalMs.load();
            if (interval > 0)
                WaitForStop(std::chrono::milliseconds(interval));
        } catch (const std::exception& e) {
            ZLOG_WARNING("process std error:%s", e.what());
        } catch (...) {
            ZLOG_WARNING("process error:%d", errno);
        }
    }
}

// ---- selection ----

uint32_t CCallflowDeskWorker::GetMessageColor(const std::string& moduleName)
{
    if (moduleName.find("EPS_PLAIN_DUMP") != std::string::npos ||
        moduleName.find("EPS_SECURITY_DUMP") != std::string::npos)
        return 0x00FFFF66;
    if (moduleName.find("IP_PKG_DUMP") != std::string::npos)
        return 0x00FA8C46;
    return 0x00FFCC66;
}

uint32_t CCallflowDeskWorker::LevelColor(unsigned level)
{
    static constexpr uint32_t kColors[] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00E6E6E6,
                                           0x006EF0F0, 0x000000FF, 0x0000FF00};
    return kColors[std::min<unsigned>(level, 6)];
}

void CCallflowDeskWorker::HandleMessage(const std::shared_ptr<CZIRKMessage>& message)
{
    if (!message)
        return;
    const auto device = static_cast<unsigned>(message->GetStoredDevice());
    if (device > 2)
        return;
    if (m_services.filters.IsFilterPass(static_cast<int>(device), message) == 0)
        return;
    if (message->GetProtocol() != CZIRKMessage::PROTOCOL_OMNITRACE)
        return;
    std::string index;
    try {
        Select(message, index);
    } catch (...) {
        const auto number = static_cast<unsigned long long>(message->GetMessageNumber());
        ZLOG_WARNING("Exception, Index:%llu, error code: %d", number, errno);
        char text[96];
        std::snprintf(text, sizeof text, "Failed to handle message. Index:%llu", number);
        AddPacket(CCallflowPacket::kNoMessageId, index, {}, text, kFailureColor, {}, {});
    }
}

void CCallflowDeskWorker::Select(const std::shared_ptr<CZIRKMessage>& message, std::string& index)
{
    m_reader.SetMessage(message);
    const unsigned level = m_reader.GetDebugLevel();
    if (level < kLowestLevel || level > kHighestLevel)
        return;
    // The texts go into the frame thread's own strings, whose room stays from record to
    // record; the row copies them into its one allocation.
    Texts& t = m_texts;
    t.message.clear();
    m_reader.GetDataStr(t.message);
    if (t.message.empty())
        return;
    index = std::to_string(message->GetMessageNumber());
    char pcTime[kPcTimeChars];
    const std::string_view pcText = PcTimeText(message->GetPCTime(), pcTime);
    t.ueTime.clear();
    m_reader.GetCommTSStr(t.ueTime);
    t.type.clear();
    m_reader.GetTypeStr(t.type);
    const auto msgId = static_cast<int>(m_reader.GetMsgId());
    t.moduleName.clear();
    m_reader.GetModuleNameStr(t.moduleName);

    const int current = m_currentDevice.load();
    const bool asn1 = current >= 0 && current <= 2 && m_services.database.IsAsn1Message(t.moduleName) != 0;
    const uint32_t color = asn1 ? GetMessageColor(t.moduleName) : LevelColor(level);
    AddPacket(msgId, index, t.ueTime, t.message, color, pcText, t.type);
    INasAsRowSink* nasAs = m_nasAs.load();
    auto favorite = m_offline.load() ? nullptr : FavoriteSink(); // our own reference: the dialog may close meanwhile
    const bool toFavorite = favorite && m_services.favorites.Find(static_cast<uint32_t>(msgId));
    if (!(asn1 && nasAs) && !toFavorite)
        return;
    const std::string pcTimeText(pcText);
    if (asn1 && nasAs)
        nasAs->AddRow(index, t.ueTime, t.message, pcTimeText, color);
    if (toFavorite)
        favorite->AddRow(msgId, index, t.ueTime, t.message, pcTimeText, color);
}

std::shared_ptr<const CCallflowPacket> CCallflowDeskWorker::AddPacket(int msgId, std::string_view index,
                                                                      std::string_view ueTime, std::string_view message,
                                                                      uint32_t color, std::string_view pcTime,
                                                                      std::string_view type)
{
    auto row = m_rows.Make(msgId, index, ueTime, message, color, pcTime, type);
    m_cache.Add(row, !m_offline.load());
    return row;
}

// ---- the saved log ----

std::string CCallflowDeskWorker::FormatSystemError(unsigned code)
{
    if (code == 0)
        return "[0]-Unknown Error.";
    std::string text;
    if (locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0)); c != static_cast<locale_t>(0)) {
        if (const char* s = strerror_l(static_cast<int>(code), c))
            text = s;
        freelocale(c);
    }
    std::string result = "[" + std::to_string(code) + "]-" + (text.empty() ? "Unknown Error." : text);
    for (size_t at; (at = result.find("\r\n")) != std::string::npos;)
        result.erase(at, 2);
    return result;
}

int CCallflowDeskWorker::OpenFile(COmnitraceFile& file, const std::string& fileName)
{
    if (file.IsOpen())
        file.Close();
    const std::string path = fileName.empty() ? GetLogFileName() : fileName;
    if (path.empty()) {
        SetLastError(kNoLogText);
        ZLOG_ERROR("%s", kNoLogText);
        return 0;
    }
    // Read-only: the viewer never changes the log it shows.
    if (file.Open(path, 0, 0, 1)) {
        file.Seek(int64_t{COmnitraceFile::kFirstRecord}, CFile::begin);
        return 1;
    }
    // The log's own open says why only in words; the code comes from asking the system again.
    // A file that is there and readable but no log has no code: its reader's words say why.
    const int code = access(path.c_str(), R_OK) == 0 ? 0 : errno;
    const std::string reason = code == 0 && !file.GetLastErrorText().empty()
                                   ? file.GetLastErrorText()
                                   : FormatSystemError(static_cast<unsigned>(code));
    const std::string text = "Open Log File failed: " + path + ", reason:" + reason;
    SetLastError(text);
    ZLOG_ERROR("%s", text.c_str());
    return 0;
}

void CCallflowDeskWorker::LoadDataFileProc()
{
    std::lock_guard fileLock(m_logFileMutex);
    COmnitraceFile& file = *m_logFile;
    if (!OpenFile(file, {}))
        return;
    try {
        ReadRecords(file);
    } catch (const std::exception& e) {
        ZLOG_ERROR("Error in reading file. errcode:%d (%s)", errno, e.what());
        m_services.notifier.ShowMessage(kReadErrorText, kName, INotifier::Error);
    }
    file.Close();
    const bool stopped = m_stop.load();
    ZLOG_INFO("Stop load file, stop flag:%s", stopped ? "TRUE" : "FALSE");
    if (!stopped)
        AddPacket(CCallflowPacket::kNoMessageId, kEndIndex, kEndIndex, kEndText, kEndColor, {}, {});
}

bool CCallflowDeskWorker::MaySelect(const CRecordPeek& record)
{
    if (static_cast<unsigned>(record.Device()) > 2 || record.Protocol() != CZIRKMessage::PROTOCOL_OMNITRACE)
        return false;
    const unsigned level = record.ReaderDebugLevel();
    return level >= kLowestLevel && level <= kHighestLevel;
}

void CCallflowDeskWorker::ReadRecords(COmnitraceFile& file)
{
    CRecordWalk::ForEach(
        file, m_stop,
        [this](const std::shared_ptr<CZIRKMessage>& message) {
            HandleMessage(message);
            m_reader.InitParams(); // lets go of the message
            return true;
        },
        &CCallflowDeskWorker::MaySelect);
}

// ---- operations for the window ----

void CCallflowDeskWorker::RestartWorker()
{
    StopAndWait();
    ClearLiveQueue();
    Create();
}

void CCallflowDeskWorker::ReloadLogFile()
{
    if (!m_offline.load() || GetLogFileName().empty())
        return;
    StopAndWait();
    ClearLiveQueue();
    ResetList();
    ClearMessages();
    RestartWorker();
}

void CCallflowDeskWorker::ClearMessages()
{
    m_cache.Clear();
    if (INasAsRowSink* nasAs = m_nasAs.load())
        nasAs->ClearRows();
    if (auto favorite = FavoriteSink())
        favorite->ClearRows();
}

void CCallflowDeskWorker::ResetList()
{
    m_cache.Clear();
}

// ---- state ----

void CCallflowDeskWorker::SetLogFileName(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_logFileName = path;
}

std::string CCallflowDeskWorker::GetLogFileName() const
{
    std::lock_guard lock(m_mutex);
    return m_logFileName;
}

std::string CCallflowDeskWorker::GetLastErrorText() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void CCallflowDeskWorker::SetLastError(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_lastError = text;
}

void CCallflowDeskWorker::SetFavoriteSink(std::shared_ptr<IFavoriteRowSink> sink)
{
    std::lock_guard lock(m_mutex);
    m_favorite = std::move(sink);
}

std::shared_ptr<IFavoriteRowSink> CCallflowDeskWorker::FavoriteSink() const
{
    std::lock_guard lock(m_mutex);
    return m_favorite;
}
