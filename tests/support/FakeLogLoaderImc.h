#pragma once
// The log loader's IMC side, for tests: a double of the component that loads saved logs and
// writes the capture's log files, speaking exactly the contract the log viewers rely on
// (LogLoaderContract.h checks it):
// - AnnounceLog posts 6025, then 6026 with the log's path, devices and protocols;
// - 6029 is answered in the sender's call (path, lists, result 0, answered) once a log was
//   announced in offline mode; never before, never online;
// - 6031 is answered in the sender's call with result 0: one name (request value 1) is the
//   capture being written, else the newest log; a list is up to the count asked of the
//   newest logs, oldest first;
// - online, StartUp asks the main window's play state (6041) and, while it is 0 (started),
//   begins a capture at once; on the re-posted Start (flag set) a capture begins when none
//   runs (the beginning hook makes its file);
// - on the main window's re-posted Pause or Stop (flag set) the capture is finished, inside
//   that handler: the finishing hook runs, then the file joins the logs as the newest;
// - OpenLogAndSaveCsv announces the log, then sends 6060 with the CSV file (or with the
//   error text when the log does not exist) and, when no viewer took it, answers 6066 itself
//   with "no log viewer is open".
// SetSilent makes it answer nothing. It registers at construction: make it before any viewer.
// Header-only: any test program linked with Dezoz can include it.
#include "ImcTestSupport.h"
#include "core/CImcBulidIn.h"
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"
#include "core/ImcMessages.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace zirktest {

class FakeLogLoaderImc : public ImcListener {
public:
    enum class Mode { offline, online };
    static constexpr const char* kNoViewerText = "no log viewer is open";
    static constexpr const char* kCsvAction = "OpenLogAndSaveCsv";

    explicit FakeLogLoaderImc(Mode mode = Mode::offline) : m_mode(mode)
    {
        for (uint32_t id : {IMC_GET_LOADEDLOGINF, IMC_GET_LOGFILENAMES, IMC_START, IMC_PAUSE, IMC_STOP})
            m_transfer.Listen(id);
        m_transfer.Register(this);
    }
    ~FakeLogLoaderImc() { m_transfer.Unregister(); }
    FakeLogLoaderImc(const FakeLogLoaderImc&) = delete;
    FakeLogLoaderImc& operator=(const FakeLogLoaderImc&) = delete;

    void SetMode(Mode mode)
    {
        std::lock_guard lock(m_mutex);
        m_mode = mode;
    }
    void SetSilent(bool silent) { m_silent = silent; }
    // The count of the last list request (6031 for more than one name); 0 before any.
    int LastListCount() const { return m_lastListCount; }

    // A saved log was loaded: 6025 and 6026 are posted (call it off the hub's thread to wait
    // for their delivery with waitDelivered).
    void AnnounceLog(const std::string& path, std::vector<int> devices = {0}, std::vector<int> protocols = {1},
                     bool waitDelivered = false)
    {
        auto* loading = new CMsgLoadingNewLog;
        loading->Post();
        loading->DecRef();
        {
            std::lock_guard lock(m_mutex);
            m_loaded = path;
            m_devices = devices;
            m_protocols = protocols;
        }
        auto* loaded = new CMsgNewLogLoaded;
        loaded->m_logFile = path;
        loaded->m_devices = std::move(devices);
        loaded->m_protocols = std::move(protocols);
        loaded->Post();
        loaded->DecRef();
        if (waitDelivered)
            DrainImcHub();
    }
    // Forgets the loaded log: 6029 goes unanswered again.
    void Unload()
    {
        std::lock_guard lock(m_mutex);
        m_loaded.clear();
    }

    // A capture writes this file from now on.
    void StartCapture(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        m_capture = path;
    }
    // Makes the file of a capture that begins by itself (StartUp, the re-posted Start) and
    // returns its path; without it such a capture does not begin.
    void OnBeginCapture(std::function<std::string()> hook)
    {
        std::lock_guard lock(m_mutex);
        m_begin = std::move(hook);
    }
    // The online start-up: a capture begins when the main window's play state is 0.
    void StartUp()
    {
        SetMode(Mode::online);
        if (CImcBulidIn().GetPlayState() == CAPTURE_START)
            BeginCapture();
    }
    // Runs when a capture is finished, on the thread of the re-posted Pause or Stop, before
    // the file joins the logs (the test closes the file and its index here).
    void OnFinishCapture(std::function<void(const std::string&)> hook)
    {
        std::lock_guard lock(m_mutex);
        m_finish = std::move(hook);
    }
    void FinishCapture()
    {
        std::string capture;
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(m_mutex);
            capture = std::exchange(m_capture, {});
            hook = m_finish;
        }
        if (capture.empty())
            return;
        if (hook)
            hook(capture);
        AddLog(capture);
    }
    // A finished log, the newest so far.
    void AddLog(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        m_logs.push_back(path);
    }

    // The remote "open log and save CSV", from a thread other than the hub's.
    void OpenLogAndSaveCsv(const std::string& log, const std::string& csv)
    {
        auto* request = new CMsgSaveCSVOnly;
        struct stat st{};
        if (stat(log.c_str(), &st) == 0) {
            AnnounceLog(log, {0}, {1}, true);
            request->m_csvFile = csv;
        } else {
            request->m_errorText = "cannot open " + log;
        }
        request->Send();
        if (!request->m_accepted) {
            auto* done = new CMsgIpcActionDone;
            done->m_result = kNoViewerText;
            done->m_action = kCsvAction;
            done->Send();
            done->DecRef();
        }
        request->DecRef();
    }

    long OnMsgReceived(CMessage* message) override
    {
        if (m_silent)
            return 0;
        switch (message->GetMsgId()) {
        case IMC_GET_LOADEDLOGINF:
            if (auto* m = dynamic_cast<CMsgGetLoadedLogInf*>(message))
                AnswerLoaded(*m);
            return 0;
        case IMC_GET_LOGFILENAMES:
            if (auto* m = dynamic_cast<CMsgGetLogFilesName*>(message))
                AnswerNames(*m);
            return 0;
        case IMC_START:
            if (auto* m = dynamic_cast<CMsgStart*>(message); m && m->m_fromMainWindow)
                BeginCapture();
            return 0;
        case IMC_PAUSE:
            if (auto* m = dynamic_cast<CMsgPause*>(message); m && m->m_fromMainWindow)
                FinishCapture();
            return 0;
        case IMC_STOP:
            if (auto* m = dynamic_cast<CMsgStop*>(message); m && m->m_fromMainWindow)
                FinishCapture();
            return 0;
        default:
            return 0;
        }
    }

private:
    void BeginCapture()
    {
        std::function<std::string()> hook;
        {
            std::lock_guard lock(m_mutex);
            if (!m_capture.empty() || !m_begin)
                return;
            hook = m_begin;
        }
        const std::string path = hook();
        StartCapture(path);
    }

    void AnswerLoaded(CMsgGetLoadedLogInf& m)
    {
        std::lock_guard lock(m_mutex);
        if (m_mode != Mode::offline || m_loaded.empty())
            return;
        m.m_logFile = m_loaded;
        m.m_devices = m_devices;
        m.m_protocols = m_protocols;
        m.m_result = 0;
        m.m_answered = true;
    }

    void AnswerNames(CMsgGetLogFilesName& m)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> names;
        if (m.m_requestValue == 1) {
            if (!m_capture.empty())
                names.push_back(m_capture);
            else if (!m_logs.empty())
                names.push_back(m_logs.back());
        } else if (m.m_requestValue > 0) {
            m_lastListCount = m.m_requestValue;
            const size_t count = std::min(m_logs.size(), static_cast<size_t>(m.m_requestValue));
            names.assign(m_logs.end() - static_cast<std::ptrdiff_t>(count), m_logs.end());
        }
        m.m_names = std::move(names);
        m.m_result = 0;
    }

    CMessageTransfer m_transfer;
    std::mutex m_mutex;
    Mode m_mode;
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_lastListCount{0};
    std::string m_loaded;
    std::vector<int> m_devices;
    std::vector<int> m_protocols;
    std::string m_capture;
    std::vector<std::string> m_logs; // oldest first
    std::function<void(const std::string&)> m_finish;
    std::function<std::string()> m_begin;
};

} // namespace zirktest
