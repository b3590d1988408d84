#pragma once
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CInterfaceForLog;

// Trace-log levels; the names are written into every line.
enum ELogLevel : int {
    LL_DEBUG = 0,
    LL_INFO = 1,
    LL_NOTICE = 2,
    LL_WARNING = 3,
    LL_ERROR = 4,
    LL_FATAL = 5,
    LL_NONE = 6,
};

// The deliverable's trace log: one per deliverable, written to a UTF-16 trace file
// by a writer thread so callers never wait for the disk.
class CLog {
public:
    static CLog& GetInstance();

    bool Init(const std::string& path);
    void Close();
    void Flush();
    bool IsLogged(int level) const { return level >= m_minLevel; }

    void Log(int level, std::string_view text);
    void LogFunction(int level, std::string_view function, int line, std::string_view text);
    void LogFormat(int level, std::string_view function, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    static const char* LevelName(int level);

    CLog();
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

protected:
    void LogString(int level, std::string_view text);
    bool WriteLogString(int level, std::string_view text);

private:
    // UTF-16LE bytes of the prefixed line with its CR LF; returns the prefix's length in bytes.
    static size_t AppendLine(int level, std::string_view text, std::string& out);

    std::shared_ptr<CInterfaceForLog> m_writer;
    std::mutex m_mutex; // Init and Close
    int m_minLevel = LL_DEBUG;
};

// The qualified name of the enclosing function ("CThread::StopThread"), taken from __PRETTY_FUNCTION__.
consteval std::string_view ZirkFunctionName(std::string_view pretty)
{
    size_t end = pretty.find('(');
    if (end == std::string_view::npos)
        return pretty;
    size_t start = pretty.rfind(' ', end);
    start = start == std::string_view::npos ? 0 : start + 1;
    return pretty.substr(start, end - start);
}

#define ZLOG(level, ...)                                                                         \
    do {                                                                                         \
        CLog& zlog_ = CLog::GetInstance();                                                       \
        if (zlog_.IsLogged(level)) {                                                             \
            constexpr std::string_view zfn_ = ZirkFunctionName(__PRETTY_FUNCTION__);            \
            zlog_.LogFormat(level, zfn_, __LINE__, __VA_ARGS__);                                 \
        }                                                                                        \
    } while (0)
// Lines logged by a step of an operation under the operation's name, as readers of the trace
// log look for it.
#define ZLOG_AS(level, function, ...)                                                             \
    do {                                                                                         \
        CLog& zlog_ = CLog::GetInstance();                                                       \
        if (zlog_.IsLogged(level))                                                               \
            zlog_.LogFormat(level, function, __LINE__, __VA_ARGS__);                             \
    } while (0)
#define ZLOG_DEBUG(...) ZLOG(LL_DEBUG, __VA_ARGS__)
#define ZLOG_INFO(...) ZLOG(LL_INFO, __VA_ARGS__)
#define ZLOG_NOTICE(...) ZLOG(LL_NOTICE, __VA_ARGS__)
#define ZLOG_WARNING(...) ZLOG(LL_WARNING, __VA_ARGS__)
#define ZLOG_ERROR(...) ZLOG(LL_ERROR, __VA_ARGS__)
#define ZLOG_FATAL(...) ZLOG(LL_FATAL, __VA_ARGS__)
