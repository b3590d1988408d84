#pragma once
#include "IProcessOfflineLogObject.h"
#include "IProcessOnlineLogObject.h"
#include "ITraceDeckView.h"
#include "OmnitraceMsgPkt.h"
#include "TraceDeckServices.h"
#include "core/IMessageProc.h"
#include "core/WindowMessageNumbers.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCachedCsvLog;
class CLogPager;
class CTextLogSavedJob;
class CProcessOfflineJob;
class CProcessOnlineJob;
class CXMLAdapter;

// The frame's own window messages, posted to the controller's event sink.
constexpr unsigned WM_TD_FRM_GOTO = WM_USER + 406;           // wParam the message number
constexpr unsigned WM_TD_FRM_SELECT_TARGET = WM_USER + 407;  // the go-to target is on the page
constexpr unsigned WM_TD_FRM_OUT_OF_RANGE = WM_USER + 410;
constexpr unsigned WM_TD_FRM_CLEAR = WM_USER + 411;          // offline Clear
constexpr unsigned WM_TD_FRM_OFFLINE_RELOAD = WM_USER + 412;
constexpr unsigned WM_TD_FRM_PAGE_LOADING = WM_USER + 415;
constexpr unsigned WM_TD_FRM_READ_FINISHED = WM_USER + 416;  // wParam ok, lParam the number
constexpr unsigned WM_TD_FRM_BEGIN = WM_USER + 417;
constexpr unsigned WM_TD_FRM_END = WM_USER + 418;
constexpr unsigned WM_TD_FRM_ONLINE_BEGIN = WM_USER + 419;
constexpr unsigned WM_TD_FRM_ONLINE_END = WM_USER + 420;
constexpr unsigned WM_TD_FRM_NO_MESSAGE = WM_USER + 421;
constexpr unsigned WM_TD_FRM_START = WM_USER + 422;
constexpr unsigned WM_TD_FRM_PAUSE = WM_USER + 423;
constexpr unsigned WM_TD_FRM_STOP = WM_USER + 424;
constexpr unsigned WM_TD_FRM_ONLINE_CLEAR = WM_USER + 425;
constexpr unsigned WM_TD_FRM_RELOAD = WM_USER + 432;
constexpr unsigned WM_TD_FRM_TITLE = WM_USER + 436;
constexpr unsigned WM_TD_FRM_DISPLAY_FONT = WM_USER + 441;   // the font in the controller
constexpr unsigned WM_TD_FRM_DATABASE = WM_USER + 442;       // wParam the device
constexpr unsigned WM_TD_FRM_EXPORT_PROGRESS = WM_USER + 465; // the path in the controller
constexpr unsigned WM_TD_FRM_SAVE_CACHE = WM_USER + 466;      // the saved log in the controller
constexpr unsigned WM_TD_FRM_RESHOW = WM_USER + 467;

// The log viewer window's logic (one per window): the mode chosen at start-up and the job
// made for it, the list's row table and its 1,000-row reset, the cached CSV rows, the busy
// state and the command enablers, the play state, paging outcomes and message boxes, the
// "no message" retry, going to a message and selecting it, and the display font. The window
// (ITraceDeckView) only shows what it is told and forwards commands here.
//
// The jobs call the listener operations: page calls on the user-interface thread, IMC relays
// on the thread that delivers the IMC message. Relays are posted to the controller's own
// event sink and handled on the user-interface thread (OnMessage), so the view is only ever
// called there. Message boxes go to the services' notifier.
//
// Threading: construction, Start, commands, OnMessage, Close and destruction on the
// user-interface thread; the listener operations as said above. Close stops the jobs before
// the sink goes, so nothing is handled after it.
class CTraceDeckController : public IProcessOfflineLogObject, public IProcessOnlineLogObject, public IMessageProc {
public:
    static constexpr uint64_t kNoTarget = std::numeric_limits<uint64_t>::max();
    static constexpr int kMaxRows = 1000;
    static constexpr int kPageTimerMs = 200;
    static constexpr const char* kModuleName = "TraceDeck";
    enum RunState { kRunUnknown = -1, kRunning = 0, kHalted = 1 };
    struct Enablers {
        bool start = false;
        bool pause = true;
        bool stop = true;
        bool paging = true; // File Start, File End, Previous and Next Page
        bool operator==(const Enablers&) const = default;
    };

    CTraceDeckController(const TraceDeckServices& services, CXMLAdapter& config, ITraceDeckView& view);
    ~CTraceDeckController() override;
    CTraceDeckController(const CTraceDeckController&) = delete;
    CTraceDeckController& operator=(const CTraceDeckController&) = delete;

    // The mode from the configuration, its job, the play state (online) or the loaded log's
    // first page (offline), and the hexadecimal display flag.
    void Start();
    // Stops the timer, the parser thread and the jobs; the window is going. Repeatable.
    void Close();

    bool IsOnline() const { return m_online; }
    int GetRunState() const { return m_runState; }
    const Enablers& GetEnablers() const { return m_enablers; }
    bool IsBusy() const { return m_busy; }
    bool HexDisplay() const { return m_hexDisplay; }
    void SetHexDisplay(bool on) { m_hexDisplay = on; }
    uint64_t GoToTarget() const { return m_goToTarget; }
    const std::string& LogPath() const { return m_logPath; }
    CProcessOfflineJob* OfflineJob() const { return m_offlineJob.get(); }
    CProcessOnlineJob* OnlineJob() const { return m_onlineJob.get(); }
    CTextLogSavedJob* SaveJob() const { return m_saveJob.get(); }
    // The cached CSV log's writer; null unless online with TraceDeck\cachecsvlog on at start.
    CCachedCsvLog* CachedCsvLog() const { return m_csvLog.get(); }

    // The list as the controller filled it: rows, their message numbers, and the row table
    // (row -> database message id, 0 for a row without one).
    int RowCount() const;
    uint64_t RowNumber(int row) const;
    std::map<int, int> RowTable() const;
    bool IsCachingCsv() const { return m_cacheCsv.load(); }
    size_t CachedCsvRows() const;

    // Commands of the window.
    void FileStart();
    void FileEnd();
    void PrevPage();
    void NextPage();
    // Go to a message number: the target, then the job's jump.
    void GoTo(uint64_t number);
    // The page again around what is shown (after the log colours changed).
    void ReShowPage();
    // Save All As Text (kind 0) and Save All As CSV (kind 1): the log and its range are found
    // on the export job's thread, then the window asks for the file and the columns, shows
    // the progress window and the export starts.
    void SaveAll(int kind);
    // The page timer's tick: the live rows into the list.
    void OnPageTimer();
    // The status text for a message number.
    void ShowPosition(uint64_t number);
    // A go-to entry: decimal digits only, at most 2^64 - 1 (spaces around are allowed).
    static bool ParseMessageNumber(const std::string& text, uint64_t& number);

    // IPageListener (both jobs)
    void OnPageLoading(uint64_t number) override;
    void OnPageLoaded(ParsedRows& rows, bool selectLast) override;
    void OnReadFinished(uint64_t number, bool ok) override;
    void OnNoMessage() override;
    void OnTargetInPage(uint64_t target) override;
    void OnReachBegin() override;
    void OnReachEnd() override;
    void OnIndexOutOfRange() override;
    void OnShowMessage(uint64_t number) override;
    void OnDatabaseChanged(int device) override;
    void OnClear() override;
    void OnRefreshByFilter() override;
    void OnSetDispFontSize(CMsgSetDispFontSize& message) override;
    // IProcessOfflineLogObject
    void OnLoadingNewLog() override;
    void OnNewLogLoaded(const std::string& path, uint64_t first, uint64_t last) override;
    void OnSaveCsvOnly(CMsgSaveCSVOnly& request) override;
    // IProcessOnlineLogObject
    void OnLogRangeReady(const std::string& path) override;
    void OnRowsAppended(ParsedRows& rows) override;
    void OnStart() override;
    void OnPause() override;
    void OnStop() override;
    void OnSyncSaveInfo(CMsgSyncSaveInfo& message) override;
    void OnSavingTxtWithZip(CMsgSavingTxtWithZip& message) override;

    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    // The read the controller last asked for: which part of the log it covers.
    struct ReadRequest {
        bool backward = false;
        bool fromEnd = true; // from the log's own end: covers the whole log
        uint64_t start = 0;
    };

    void Post(unsigned message, uint64_t wParam = 0, int64_t lParam = 0);
    void Box(const std::string& text);
    void ClearList();
    void InsertRows(ParsedRows& rows);
    ITraceDeckView::ListRow BuildRow(uint64_t number, const RowFields& fields, size_t columnCount, int& messageId);
    void CacheCsvRow(uint64_t number, const RowFields& fields);
    void DropCachedCsv();
    void BusyState();
    void RestoredState();
    void NoMessage();
    void Reload(bool busy);
    void SelectTarget();
    void PlayStarted();
    void PlayHalted(bool paused);
    void DatabaseChanged();
    void ApplyDisplayFont();
    bool ReviewAllowed() const;
    CLogPager* Pager() const;
    bool WholeRange(uint64_t& first, uint64_t& last) const;
    int FindRow(uint64_t number) const;
    void ContinueSaveAll(int kind, bool prepared);
    void SaveCachedCsv();
    std::string TakeRelayed(std::deque<std::string>& queue);

    const TraceDeckServices& m_services;
    CXMLAdapter& m_config;
    ITraceDeckView& m_view;
    std::unique_ptr<IWorkerEventSink> m_sink;
    std::unique_ptr<CProcessOnlineJob> m_onlineJob;
    std::unique_ptr<CProcessOfflineJob> m_offlineJob;
    std::unique_ptr<CTextLogSavedJob> m_saveJob;
    std::unique_ptr<CCachedCsvLog> m_csvLog;

    bool m_online = true;
    int m_runState = kRunUnknown;
    Enablers m_enablers;
    bool m_busy = false;
    bool m_hexDisplay = false;
    bool m_timerRunning = false;
    uint64_t m_goToTarget = kNoTarget;
    std::string m_logPath;
    ReadRequest m_read;

    // The list's rows, under the insertion lock (the live rows arrive under the job's lock).
    mutable std::mutex m_mtxInsert;
    std::vector<uint64_t> m_rowNumbers;
    std::map<int, int> m_rowTable;
    std::vector<int> m_pendingIds; // message ids of the rows being added

    std::atomic<bool> m_cacheCsv{false};
    mutable std::mutex m_mtxCache;
    std::map<uint64_t, std::shared_ptr<OmnitraceMsgPkt>> m_cachedCsv;

    // What an IMC relay hands to the user-interface thread.
    std::mutex m_mtxRelay;
    std::string m_fontFace;
    int m_fontSize = 0;
    std::deque<std::string> m_savedLogs;     // 6070, one per WM_TD_FRM_SAVE_CACHE
    std::deque<std::string> m_progressPaths; // one per WM_TD_FRM_EXPORT_PROGRESS
};
