/*
 * Turns a fatal signal into a text report and lets the next run learn of it. Install copies the
 * paths and the zone offset into static memory, since the handler must not allocate. On a crash
 * OnFatalSignal writes the report, then a marker file that holds the report's path, and ends the
 * process with the same signal. An uncaught exception takes the same way, through OnTerminate and
 * abort. TakePendingCrashMessage later reads the marker and removes it. Other threads call
 * PrepareThread themselves, after Install, to get a signal stack.
 */
#include "CCrashHandler.h"

#include "CLog.h"
#include "platform/CAppPaths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// After a stack overflow the handler can run only on a stack of its own. It has to hold a path
// buffer of more than PATH_MAX bytes, the frame list and what backtrace needs.
constexpr size_t kAltStackSize = 128 * 1024;
constexpr int kMaxFrames = 128;

// Everything the handler reads, prepared outside signal context.
struct CrashState {
    char folder[PATH_MAX] = {};
    char marker[PATH_MAX] = {};
    long utcOffsetSeconds = 0; // the local zone's offset when installed
    char uncaught[512] = {};   // what() of an exception that reached std::terminate
};

CrashState gState;
std::atomic<bool> gInstalled{false};
// Thread id of the one writing the report; 0 means nobody, as no thread has that id.
std::atomic<long> gWriterThread{0};
std::terminate_handler gPreviousTerminate = nullptr;

const char* CrashSignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Buffered writes to a descriptor with no allocation and no locale: safe in a signal handler.
class SignalSafeWriter {
public:
    // The descriptor is borrowed: the destructor writes out what is buffered but does not close
    // it.
    explicit SignalSafeWriter(int fd) : m_fd(fd) {}
    ~SignalSafeWriter() { Flush(); }
    SignalSafeWriter(const SignalSafeWriter&) = delete;
    SignalSafeWriter& operator=(const SignalSafeWriter&) = delete;

    SignalSafeWriter& Put(const char* text)
    {
        while (*text)
            Put(*text++);
        return *this;
    }
    SignalSafeWriter& Put(char c)
    {
        if (m_used == sizeof m_buf)
            Flush();
        m_buf[m_used++] = c;
        return *this;
    }
    // Digits come out lowest first and are put in reverse, and width only pads: Dec(7, 3) gives
    // "007". The loop runs at least once, so 0 gives "0". A 64-bit number has at most 20 digits.
    SignalSafeWriter& Dec(uint64_t value, int width = 0)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        for (int i = n; i < width; ++i)
            Put('0');
        while (n)
            Put(digits[--n]);
        return *this;
    }
    SignalSafeWriter& Hex(uintptr_t value)
    {
        Put("0x");
        // Starts at the highest four bits and skips no zeros, so addresses have a fixed length.
        for (int shift = static_cast<int>(sizeof value * 8) - 4; shift >= 0; shift -= 4)
            Put("0123456789abcdef"[(value >> shift) & 0xF]);
        return *this;
    }
    void Flush()
    {
        size_t done = 0;
        while (done < m_used) {
            // write may take only a part or be interrupted, so it is repeated for the rest. After
            // any other failure the rest is dropped, and the buffer is emptied all the same so
            // that Put can go on.
            const ssize_t n = write(m_fd, m_buf + done, m_used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        m_used = 0;
    }

private:
    int m_fd;
    char m_buf[512];
    size_t m_used = 0;
};

// Broken-down local time from the real-time clock and the cached offset (localtime_r is
// not async-signal-safe).
SYSTEMTIME LocalTimeNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t seconds = static_cast<int64_t>(ts.tv_sec) + gState.utcOffsetSeconds;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds toward zero, so a time before 1970 needs a correction: -1 second gives day 0
    // and rest -1, which becomes day -1 and 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. For 1970-01-01, doy is 306 and mp is 10, which gives day 1,
    // month 1 and, with one year added for January and February, 1970.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(rest / 3600);
    t.wMinute = static_cast<uint16_t>(rest / 60 % 60);
    t.wSecond = static_cast<uint16_t>(rest % 60);
    t.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return t;
}

// Appends src to dst (capacity cap) without overflowing; no library calls.
void Append(char* dst, size_t cap, const char* src)
{
    // The text in dst must already end with a zero, as the new text starts there. What does not
    // fit is cut off silently.
    size_t n = 0;
    while (n < cap - 1 && dst[n])
        ++n;
    while (n < cap - 1 && *src)
        dst[n++] = *src++;
    dst[n] = '\0';
}

// Pads with zeros but never shortens: 5 with width 2 gives "05", while 123 stays "123".
void AppendDec(char* dst, size_t cap, unsigned value, int width)
{
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && n < 15);
    char text[24];
    int k = 0;
    for (int i = n; i < width && k < 16; ++i)
        text[k++] = '0';
    while (n)
        text[k++] = digits[--n];
    text[k] = '\0';
    Append(dst, cap, text);
}

// Every part has a fixed width, so names sort by time: 5 March, 07:08:09.010, ends in
// "0305-070809010.dmp". It runs in the signal handler and therefore uses only the two helpers
// above.
void BuildCrashFileName(char* out, size_t cap, const char* folder, const SYSTEMTIME& t)
{
    out[0] = '\0';
    Append(out, cap, folder);
    Append(out, cap, "/zirk_crashlog-");
    AppendDec(out, cap, t.wYear, 4);
    AppendDec(out, cap, t.wMonth, 2);
    AppendDec(out, cap, t.wDay, 2);
    Append(out, cap, "-");
    AppendDec(out, cap, t.wHour, 2);
    AppendDec(out, cap, t.wMinute, 2);
    AppendDec(out, cap, t.wSecond, 2);
    AppendDec(out, cap, t.wMilliseconds, 3);
    Append(out, cap, ".dmp");
}

uintptr_t InstructionAddress(void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!uc)
        return 0;
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

void WriteReport(int fd, int sig, const siginfo_t* info, void* context, const SYSTEMTIME& t)
{
    SignalSafeWriter w(fd);
    w.Put("ZIRK crash report\n");
    w.Put("time: ").Dec(t.wYear, 4).Put('-').Dec(t.wMonth, 2).Put('-').Dec(t.wDay, 2).Put(' ');
    w.Dec(t.wHour, 2).Put(':').Dec(t.wMinute, 2).Put(':').Dec(t.wSecond, 2).Put('.').Dec(t.wMilliseconds, 3);
    w.Put('\n');
    w.Put("signal: ").Dec(static_cast<uint64_t>(sig)).Put(" (").Put(CrashSignalName(sig)).Put(")\n");
    if (info) {
        w.Put("code: ");
        if (info->si_code < 0)
            w.Put('-');
        // Widened before the sign is changed, because the smallest int has no positive
        // counterpart.
        w.Dec(static_cast<uint64_t>(info->si_code < 0 ? -static_cast<int64_t>(info->si_code) : info->si_code));
        w.Put('\n');
        // Only a fault raised by the processor has an address; a sent signal carries the sender.
        if (info->si_code > 0)
            w.Put("fault address: ").Hex(reinterpret_cast<uintptr_t>(info->si_addr)).Put('\n');
        else
            w.Put("sent by process: ").Dec(static_cast<uint64_t>(info->si_pid)).Put('\n');
    }
    w.Put("instruction address: ").Hex(InstructionAddress(context)).Put('\n');
    // A thread name has at most 16 bytes with its zero, so the last byte here stays zero.
    char name[17] = {};
    prctl(PR_GET_NAME, name, 0, 0, 0);
    w.Put("process: ").Dec(static_cast<uint64_t>(getpid())).Put('\n');
    w.Put("thread: ").Dec(static_cast<uint64_t>(syscall(SYS_gettid))).Put(" \"").Put(name).Put("\"\n");
    if (gState.uncaught[0])
        w.Put("uncaught exception: ").Put(gState.uncaught).Put('\n');
    w.Put("backtrace:\n");
    // The backtrace goes straight to the descriptor. Without this flush it would land in the file
    // ahead of the buffered text.
    w.Flush();
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
}

void WriteAllRaw(int fd, const char* text)
{
    // The temporary writer ends with this statement, and its destructor does the writing.
    SignalSafeWriter(fd).Put(text);
}

// Restores the default action and raises the signal again, so that the parent process sees the
// real cause of death. A signal is blocked while its handler runs and must be unblocked first.
// Should raise return, the exit code is 128 + sig, 139 for SIGSEGV.
[[noreturn]] void EndWithSignal(int sig)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context)
{
    const long self = syscall(SYS_gettid);
    long expected = 0;
    // The first thread to crash claims the report. On failure, expected receives the id of the
    // holder, which tells a second fault in the same thread from a crash in another one.
    if (!gWriterThread.compare_exchange_strong(expected, self)) {
        if (expected == self)
            EndWithSignal(sig); // a fault while writing the report
        // Another thread is writing the report and will end the process.
        for (int i = 0; i < 100; ++i) {
            timespec pause{0, 100 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        EndWithSignal(sig);
    }

    const SYSTEMTIME t = LocalTimeNow();
    char file[PATH_MAX + 64];
    BuildCrashFileName(file, sizeof file, gState.folder, t);
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        WriteReport(fd, sig, info, context, t);
        close(fd);
    }
    // The marker is made even if the report could not be opened. It then stays empty, which the
    // next run reads as a crash without a file.
    if (gState.marker[0]) {
        const int marker = open(gState.marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (marker >= 0) {
            if (fd >= 0)
                WriteAllRaw(marker, file);
            close(marker);
        }
    }
    SignalSafeWriter err(STDERR_FILENO);
    err.Put("ZIRK: fatal signal ").Dec(static_cast<uint64_t>(sig)).Put(" (").Put(CrashSignalName(sig)).Put(")");
    if (fd >= 0)
        err.Put(", crash report ").Put(file);
    err.Put('\n');
    err.Flush();
    EndWithSignal(sig);
}

// Keeps the text of an exception nobody caught for the report, then ends as before.
void OnTerminate()
{
    // Rethrowing is the way to reach the text of an exception of unknown type.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            gState.uncaught[0] = '\0';
            Append(gState.uncaught, sizeof gState.uncaught, e.what());
        } catch (...) {
            gState.uncaught[0] = '\0';
            Append(gState.uncaught, sizeof gState.uncaught, "(not a std::exception)");
        }
    }
    // A handler that aborts raises SIGABRT, which brings the kept text into OnFatalSignal. The
    // abort below serves when there was no handler or it returned.
    if (gPreviousTerminate)
        gPreviousTerminate();
    std::abort();
}

struct ThreadAltStack {
    void* memory = nullptr;
    ~ThreadAltStack()
    {
        // Runs at the end of the thread. The stack is switched off before it is freed, or a late
        // signal would run on released memory.
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

} // namespace

bool CCrashHandler::Install(const std::string& logFolder, const std::string& markerFile)
{
    const std::string folder = logFolder.empty() ? CAppPaths::DataSubDir("Logs") : logFolder;
    const std::string marker = markerFile.empty() ? DefaultMarkerFile() : markerFile;
    // Equal length is refused too, as the closing zero needs a byte. Nothing has been changed at
    // this point.
    if (folder.size() >= sizeof gState.folder || marker.size() >= sizeof gState.marker)
        return false;
    std::memcpy(gState.folder, folder.c_str(), folder.size() + 1);
    std::memcpy(gState.marker, marker.c_str(), marker.size() + 1);
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // Fixed from here on: a later change to or from summer time shows in reports only after
    // another Install.
    gState.utcOffsetSeconds = local.tm_gmtoff;

    // The first backtrace loads the unwinder (and allocates): done here, not in the handler.
    void* frame[1];
    backtrace(frame, 1);

    // A second Install only renews the paths and the offset. Setting the terminate handler twice
    // would make OnTerminate its own predecessor, and it would call itself without end.
    if (!gInstalled.exchange(true)) {
        gPreviousTerminate = std::set_terminate(OnTerminate);
        struct sigaction action {};
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int sig : kCrashSignals)
            sigaction(sig, &action, nullptr);
    }
    // Must follow the exchange above, since PrepareThread does nothing until gInstalled is set. It
    // serves the calling thread only.
    PrepareThread();
    return true;
}

bool CCrashHandler::IsInstalled()
{
    return gInstalled.load();
}

void CCrashHandler::PrepareThread()
{
    thread_local ThreadAltStack altStack;
    if (!gInstalled.load() || altStack.memory)
        return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // one set by someone else (a sanitizer) stays
    void* memory = std::malloc(kAltStackSize);
    if (!memory)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        std::free(memory);
        return;
    }
    // Stored only once the stack is in use, so the destructor never switches off one that was set
    // elsewhere.
    altStack.memory = memory;
}

std::string CCrashHandler::DefaultMarkerFile()
{
    return CAppPaths::DataSubDir("Logs") + "/zirk_crash_pending";
}

std::string CCrashHandler::TakePendingCrashMessage(const std::string& markerFile, std::string* crashFile)
{
    const std::string marker = markerFile.empty() ? DefaultMarkerFile() : markerFile;
    std::ifstream in(marker, std::ios::binary);
    if (!in)
        return {};
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    // Removed at once, so a crash is reported a single time. With no marker the function has
    // already returned an empty text and left crashFile untouched.
    std::remove(marker.c_str());
    const std::string file = text.str();
    if (crashFile)
        *crashFile = file;
    if (file.empty()) {
        ZLOG_WARNING("the previous run crashed; its crash file could not be written");
        return kCrashFailedMessage;
    }
    ZLOG_WARNING("the previous run crashed, dump in %s", file.c_str());
    return kCrashMessage;
}

void CCrashHandler::LogCaughtException(std::string_view where)
{
    std::string what;
    // Has a current exception only when called from within a catch block; elsewhere just the place
    // is logged.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "(not a std::exception)";
        }
    }
    // The length is passed along because a string_view need not end with a zero.
    ZLOG_ERROR("Exception throw from %.*s", static_cast<int>(where.size()), where.data());
    if (!what.empty())
        ZLOG_ERROR("exception: %s", what.c_str());
}

// Shares the handler's builder, so both give the same name for the same time.
std::string CCrashHandler::CrashFileName(const std::string& folder, const SYSTEMTIME& time)
{
    char name[PATH_MAX + 64];
    BuildCrashFileName(name, sizeof name, folder.c_str(), time);
    return name;
}
