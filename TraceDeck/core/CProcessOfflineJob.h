#pragma once
#include "CLogPager.h"
#include "COptMessageObject.h"
#include "IProcessOfflineJobMessages.h"
#include "core/IWorkerEventSink.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IProcessOfflineLogObject;

// The saved-log job: the one loaded log of an offline frame, read a page at a time.
// Init learns the loaded log by asking for it (IMC 6029); afterwards IMC 6025 and 6026 announce
// each newly loaded log, whose first page the page reader reads unasked. Paging commands and Go
// To (n - 500 forward, then OnTargetInPage(n)) reach the listener as page calls.
//
// Threading: paging, Init and destruction on the user-interface thread. The IMC handlers run
// on the delivering thread: 6025 and 6026 hand what they learnt (range, path, loaded flag, a
// message box) to the user-interface thread as the job's messages (IProcessOfflineJobMessages),
// and the listener hears of them there; the other relays call the listener on the delivering thread.
class CProcessOfflineJob : public CLogPager, public IProcessOfflineJobMessages {
public:
    static constexpr const char* kRangeFailedText = "Get log message number range failed!";

    explicit CProcessOfflineJob(const TraceDeckServices& services);
    ~CProcessOfflineJob() override;

    // Before Init.
    void AddListener(IProcessOfflineLogObject* listener);
    // The trace log in the run's log folder, the IMC fan-out, the page reader, then the loaded
    // log (6029); true when one is loaded (its range is learnt by the first read).
    bool Init();
    // Out of range before the range is known.
    void JumpToSpecNumber(uint64_t n);

    // IProcessOfflineJobMessages
    void OnLoadingLog() override;
    void OnLogLoaded(uint64_t first, uint64_t last) override;
    void OnLogRangeFailed() override;

    void OnMessageLoadingNewLog(CMsgLoadingNewLog* message) override;
    void OnMessageNewLogLoaded(CMsgNewLogLoaded* message) override;
    void OnMessageSaveCSVOnly(CMsgSaveCSVOnly* message) override;

private:
    std::vector<IProcessOfflineLogObject*> m_lstListeners; // not owned
    std::unique_ptr<IWorkerEventSink> m_sink;
    bool m_joined = false;
    // What the IMC handlers learnt, one entry per event posted, until the user-interface
    // thread takes it.
    std::mutex m_handOffMutex;
    std::deque<std::string> m_announcedLogs;
    std::deque<std::string> m_boxTexts;
};
