#pragma once
#include "platform/PlatformTypes.h"

#include <string>
#include <string_view>

// What happens when the program faults.
//
// A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) runs a handler on an alternate
// stack that writes a text crash file "zirk_crashlog-YYYYMMDD-hhmmssmmm.dmp" (signal, fault
// address, thread, backtrace) into the log folder given at start-up, notes it in a marker file
// and ends the process with that signal. Only async-signal-safe calls run in the handler:
// everything it needs is prepared by Install. The next start reads the marker once
// (TakePendingCrashMessage) and shows the crash message.
//
// C++ exceptions are caught by the guards of thread bodies, the IMC loop and the message pump,
// which log them with LogCaughtException and carry on.
class CCrashHandler {
public:
    static constexpr const char* kCrashMessage =
        "ZIRK encounter a error! Please press Ctrl+S to export log and send it to us, it will help us "
        "to improve the ZIRK. Thank you for cooperation.";
    static constexpr const char* kCrashFailedMessage = "Create the dump file fail! please close ZIRK and restart it!";

    // Installs the handlers and an alternate stack for the calling thread. logFolder empty:
    // the data folder's Logs; markerFile empty: DefaultMarkerFile(). May be called again to
    // move the folders.
    static bool Install(const std::string& logFolder, const std::string& markerFile = {});
    static bool IsInstalled();
    // Gives the calling thread an alternate stack of its own (freed when the thread ends), so a
    // stack overflow there is reported too. Worker threads call it as they start; nothing
    // happens before Install.
    static void PrepareThread();

    // The crash message to show for a crash of an earlier run, or empty when there was none.
    // The marker is removed, so the message is given once. crashFile gets the crash file's
    // path (empty when it could not be written).
    static std::string TakePendingCrashMessage(const std::string& markerFile = {}, std::string* crashFile = nullptr);
    static std::string DefaultMarkerFile();

    // Logs at ERROR "Exception throw from <where>" and the text of the exception being
    // handled. Call it inside a catch block.
    static void LogCaughtException(std::string_view where);
    // Runs body; an exception it throws is logged as above. True when body returned normally.
    template <class Body>
    static bool Guard(std::string_view where, Body&& body)
    {
        try {
            body();
            return true;
        } catch (...) {
            LogCaughtException(where);
            return false;
        }
    }

    // "<folder>/zirk_crashlog-YYYYMMDD-hhmmssmmm.dmp" for the given local time.
    static std::string CrashFileName(const std::string& folder, const SYSTEMTIME& time);
};
