// A child program for the core tests: what must happen in a process of its own
// (crashing, being killed while holding a lock, several writers at once).
#include "core/CCrashHandler.h"
#include "core/CRWFile.h"
#include "core/CXMLAdapter.h"
#include "platform/CReplacingFile.h"
#include "platform/CThreadName.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

// Exported (the program is linked with -rdynamic) so the crash file's backtrace names them.
extern "C" {

__attribute__((noinline)) void CrashBySegv()
{
    // Laundered through a volatile so the compiler cannot see the address is bad.
    static volatile uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
}

__attribute__((noinline)) int CrashByRecursion(int depth)
{
    if (depth < 0)
        return 0;
    volatile char pad[512];
    pad[depth % sizeof pad] = static_cast<char>(depth);
    return CrashByRecursion(depth + 1) + pad[(depth + 1) % sizeof pad];
}

__attribute__((noinline)) void CrashByAbort()
{
    // Called through a pointer the compiler cannot see through, so the call is not the last
    // instruction of this function and its return address still lies inside it.
    void (*volatile end)() = std::abort;
    end();
}

__attribute__((noinline)) void CrashByUncaught()
{
    throw std::runtime_error("boom");
}

// The processor's trap is wanted here, not the undefined-behaviour sanitizer's report.
__attribute__((noinline, no_sanitize("undefined"))) int CrashByDivision(int divisor)
{
    volatile int numerator = 7;
    return numerator / divisor;
}

__attribute__((noinline)) void CrashOnWorkerThread()
{
    std::thread worker([] {
        CThreadName::SetCurrent("CrashWorker");
        CCrashHandler::PrepareThread();
        CrashBySegv();
    });
    worker.join();
}

} // extern "C"

namespace {

int Crash(const std::string& folder, const std::string& marker, const std::string& kind)
{
    if (!CCrashHandler::Install(folder, marker))
        return 3;
    if (kind == "segv")
        CrashBySegv();
    else if (kind == "recursion")
        return CrashByRecursion(0);
    else if (kind == "abort")
        CrashByAbort();
    else if (kind == "uncaught")
        CrashByUncaught();
    else if (kind == "division") {
        volatile int zero = 0;
        return CrashByDivision(zero);
    }
    else if (kind == "thread")
        CrashOnWorkerThread();
    return 4; // still alive: the fault did not happen
}

// Each round opens the file anew (a read under the lock), sets and flushes.
int Hammer(const std::string& file, const std::string& id, int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        CXMLAdapter store(file);
        store.SetInt("Hammer/Writer" + id + "/Round", i);
        store.SetText("Hammer/Last", "writer " + id + " round " + std::to_string(i) + std::string(200, 'x'));
        if (!store.Flush())
            return 1;
    }
    return 0;
}

// Takes the file's lock, tells its pid through the flag file and waits to be killed.
int Hold(const std::string& file, const std::string& flagFile)
{
    CRWFile lock(file + ".lock");
    lock.Lock();
    // Whole or not at all: the test reads the pid as soon as the file is there.
    if (!CReplacingFile::ReplaceWith(flagFile, std::to_string(getpid()), CReplacingFile::ModeRule::shared))
        return 6;
    std::this_thread::sleep_for(std::chrono::seconds(60));
    lock.UnLock();
    return 5;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "crash" && argc == 5)
        return Crash(argv[2], argv[3], argv[4]);
    if (command == "hammer" && argc == 5)
        return Hammer(argv[2], argv[3], std::atoi(argv[4]));
    if (command == "hold" && argc == 4)
        return Hold(argv[2], argv[3]);
    std::fprintf(stderr, "usage: zirk_core_child crash <folder> <marker> <kind> | hammer <file> <id> <rounds> | "
                         "hold <file> <flag-file>\n");
    return 2;
}
