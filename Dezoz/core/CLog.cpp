#include "CLog.h"

#include "CInterfaceForLog.h"
#include "platform/CTextCodec.h"
#include "platform/CThreadName.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr const char* kLevelNames[] = {"DEBUG", "INFO", "NOTICE", "WARNING", "ERROR", "FATAL", "NONE"};

// Set when this thread's line buffers are destroyed: at exit the main thread's go before the
// statics, whose destructors may still log. Their lines are dropped then.
thread_local bool tBuffersGone = false;

// Made after every per-thread buffer a line passes through, so destroyed before them.
struct BuffersGuard {
    ~BuffersGuard() { tBuffersGone = true; }
};

void GuardBuffers()
{
    thread_local BuffersGuard guard;
    (void)guard;
}
} // namespace

CLog& CLog::GetInstance()
{
    // Never freed: objects destroyed late at exit may still log; their lines are then dropped.
    static CLog* instance = [] {
        auto* log = new CLog;
        std::atexit([] { GetInstance().Close(); });
        return log;
    }();
    return *instance;
}

CLog::CLog() : m_writer(std::make_shared<CInterfaceForLog>()) {}

CLog::~CLog()
{
    Close();
}

const char* CLog::LevelName(int level)
{
    return level >= 0 && level <= LL_NONE ? kLevelNames[level] : "";
}

bool CLog::Init(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    return m_writer->Open(path);
}

void CLog::Close()
{
    std::lock_guard lock(m_mutex);
    m_writer->Close();
}

void CLog::Flush()
{
    m_writer->RequestFlush();
}

void CLog::Log(int level, std::string_view text)
{
    if (!IsLogged(level))
        return;
    LogString(level, text);
}

void CLog::LogFunction(int level, std::string_view function, int line, std::string_view text)
{
    if (!IsLogged(level))
        return;
    try {
        std::string s;
        s.reserve(function.size() + text.size() + 16);
        s.append(function).append("(").append(std::to_string(line)).append("): ").append(text);
        LogString(level, s);
    } catch (...) {
        // logging never raises into the caller
    }
}

void CLog::LogFormat(int level, std::string_view function, int line, const char* format, ...)
{
    if (!IsLogged(level))
        return;
    try {
        char stackBuf[512];
        std::string s;
        s.reserve(function.size() + 16);
        s.append(function).append("(").append(std::to_string(line)).append("): ");
        va_list args;
        va_start(args, format);
        va_list copy;
        va_copy(copy, args);
        int n = vsnprintf(stackBuf, sizeof stackBuf, format, args);
        va_end(args);
        if (n >= 0 && static_cast<size_t>(n) < sizeof stackBuf) {
            s.append(stackBuf, static_cast<size_t>(n));
        } else if (n >= 0) {
            size_t prefix = s.size();
            s.resize(prefix + static_cast<size_t>(n) + 1);
            vsnprintf(s.data() + prefix, static_cast<size_t>(n) + 1, format, copy);
            s.resize(prefix + static_cast<size_t>(n));
        }
        va_end(copy);
        LogString(level, s);
    } catch (...) {
        // logging never raises into the caller
    }
}

void CLog::LogString(int level, std::string_view text)
{
    if (text.empty() || tBuffersGone)
        return;
    // Built into this thread's buffer; runs of identical texts are collapsed by the writer,
    // which sees the lines in the order they were logged.
    thread_local std::string line;
    line.clear();
    const size_t prefix = AppendLine(level, text, line);
    m_writer->QueueLine(line, prefix, true);
    GuardBuffers();
}

bool CLog::WriteLogString(int level, std::string_view text)
{
    if (tBuffersGone)
        return false;
    std::string line;
    const size_t prefix = AppendLine(level, text, line);
    const bool queued = m_writer->QueueLine(line, prefix, false);
    GuardBuffers();
    return queued;
}

namespace {

// Appends the ASCII text as UTF-16LE.
void AppendAscii16(std::string_view ascii, std::string& out)
{
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
}

// "YYYY-MM-DD hh:mm:ss." of one second, as UTF-16LE.
std::string DatePrefix16(time_t second)
{
    std::tm t{};
    localtime_r(&second, &t);
    char buf[32];
    int n = snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:%02d.", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                     t.tm_hour, t.tm_min, t.tm_sec);
    std::string out;
    AppendAscii16(std::string_view(buf, static_cast<size_t>(n)), out);
    return out;
}

} // namespace

size_t CLog::AppendLine(int level, std::string_view text, std::string& out)
{
    // The parts of the prefix that change at most once a second are kept per thread, already encoded.
    thread_local time_t cachedSecond = -1;
    thread_local std::string date16;
    thread_local const std::string thread16 = [] {
        char buf[24];
        int n = snprintf(buf, sizeof buf, " T:%04X ", CThreadName::CurrentId());
        std::string s;
        AppendAscii16(std::string_view(buf, static_cast<size_t>(n)), s);
        return s;
    }();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec != cachedSecond) {
        date16 = DatePrefix16(ts.tv_sec);
        cachedSecond = ts.tv_sec;
    }
    const int ms = static_cast<int>(ts.tv_nsec / 1000000);
    char level7[16];
    snprintf(level7, sizeof level7, "%7s: ", LevelName(level));
    out += date16;
    const char msDigits[3] = {static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                              static_cast<char>('0' + ms % 10)};
    AppendAscii16(std::string_view(msDigits, 3), out);
    out += thread16;
    AppendAscii16(level7, out);
    const size_t prefix = out.size();
    CInterfaceForLog::EncodeLine(text, out);
    return prefix;
}
