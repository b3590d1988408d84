#pragma once
#include "CLogFolder.h"
#include "CLogOpener.h"
#include "CLogRecorder.h"
#include "CLoggerSettings.h"
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CMessage;
class CMessageDispatcher;
class CMsgGetLoadedLogInf;
class CMsgGetLogFilesName;
class IFreeSpaceProbe;

#define LOGGER_EXPORT __attribute__((visibility("default")))

// The Logger: records the live stream online (CLogRecorder) and opens saved logs offline,
// and answers for both on the IMC hub:
// - online, Init asks the main window's play state (6041): while it is 0 (started, as at
//   start-up) the Logger records at once, so the first log begins with the first message;
// - 6037/6038/6039 as the main window re-posts them (flag set): Start records (the next
//   message begins a new log), Pause and Stop finish the log inside the handler, so a viewer
//   that registered later and asks 6031 in its own handler of the same re-post gets the
//   finished log;
// - 6031: one name (request value 1) is the log being written, else the newest log; a list
//   is at most the count asked of the newest logs, oldest first; always result 0;
// - 6035 finishes the log being written (result 0);
// - 6029 is answered (path, devices, protocols, result 0, answered) once a log was opened
//   offline; online and before that it stays unanswered.
// Opening offline posts 6025, then 6026; a failure shows a box and keeps the loaded log.
//
// The IMC endpoint is registered at construction: the session makes the Logger before any
// viewer module registers. Init starts recording's receiver and thread (online); Stop
// finishes the log and joins, safe twice. The IMC handlers run on the sender's or the hub's
// thread; every other call on any thread.
class CLogger final : public ImcListener {
public:
    using Box = std::function<void(const std::string& text)>;
    static constexpr const char* kNoViewerText = "no log viewer is open";
    static constexpr const char* kCsvAction = "OpenLogAndSaveCsv";

    struct Parts {
        bool online = true;
        std::string folder;                    // omni_data of the data folder
        CLoggerSettings settings;
        IFreeSpaceProbe* probe = nullptr;      // required
        CMessageDispatcher* dispatcher = nullptr; // online: where the recorder registers
        CLogRecorder::TitleHook titleHook;     // each log's title, for the raw dump
        Box box;                               // tells the user of a failure
    };

    struct Status {
        bool online = true;
        CLogRecorder::Status recording;
        uint64_t minFreeBytes = 0;
        std::string loaded;
    };

    // The process's Logger, made at the first call from the configuration (composition point).
    LOGGER_EXPORT static CLogger* Instance();
    LOGGER_EXPORT void Stop();

    explicit CLogger(Parts parts);
    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    void Init();
    // Offline: opens the log or raw stream file; false (after the box) when it cannot.
    bool OpenLog(const std::string& path);
    // The same on the Logger's thread "LoggerOpen", so that a big conversion or index build
    // does not hold the window; one open at a time (a second waits for the first).
    void OpenLogInBackground(const std::string& path);
    // The remote "open log and save as CSV": opens, then hands the request to the viewers.
    void OpenLogAndSaveCsv(const std::string& log, const std::string& csv);
    // Who hears how far a background open has come (its conversion and index build, then
    // Done); set once, before the first open.
    void SetOpenProgress(LogOpenProgress::Hook progress);

    Status GetStatus() const;
    CLogRecorder& Recorder() { return m_recorder; }
    const CLogFolder& Folder() const { return m_folder; }

    long OnMsgReceived(CMessage* message) override;

private:
    bool Load(const std::string& path, std::string& error);
    void AnswerLoaded(CMsgGetLoadedLogInf& message);
    void AnswerNames(CMsgGetLogFilesName& message);
    void OnPlayState(bool record);
    // Returns once what was posted before has been delivered (the hub keeps the order).
    // Not on the hub's own thread.
    void WaitAnnounced();

    const bool m_online;
    const CLoggerSettings m_settings;
    CLogFolder m_folder;
    CLogRecorder m_recorder;
    CLogOpener m_opener;
    CMessageDispatcher* m_dispatcher;
    Box m_box;
    CMessageTransfer m_transfer;

    // Orders Init's look at the play state against the re-posts.
    std::mutex m_playMutex;
    uint64_t m_playChanges = 0;
    mutable std::mutex m_mutex;
    bool m_initialised = false;
    bool m_stopped = false;
    bool m_hasLoaded = false;
    std::thread m_openThread; // under m_openMutex
    std::mutex m_openMutex;
    LogOpenProgress::Hook m_openProgress;
    CLogOpener::Opened m_loaded;
};
