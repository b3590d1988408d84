#pragma once
#include "BookmarkBroker.h"
#include "CPageFinder.h"
#include "CSearchJob.h"
#include "IBookmarkEvoker.h"
#include "IFindFrame.h"
#include "IProcessOfflineLogObject.h"
#include "IProcessOnlineLogObject.h"
#include "ITraceDeckFrameMessages.h"
#include "ITraceDeckView.h"
#include "OmnitraceMsgPkt.h"
#include "TraceDeckMessages.h"
#include "TraceDeckServices.h"
#include "core/CSizeLog.h"
#include "core/CTaskThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBookmarkStore;
class CCachedCsvLog;
class CDecodedTextRunner;
class CFindDialogLogic;
class CFindWorkflow;
class CLogPager;
class CSameBookmarkLoader;
class CTextLogSavedJob;
class CProcessOfflineJob;
class CProcessOnlineJob;
class CXMLAdapter;

// The log viewer window's logic (one per window): the mode chosen at start-up and the job
// made for it, the list's row table and its 1,000-row reset, the cached CSV rows, the busy
// state and the command enablers, the play state, paging outcomes and message boxes, the
// "no message" retry, going to a message and selecting it, and the display font. The window
// (ITraceDeckView) only shows what it is told and forwards commands here.
//
// The jobs call the listener operations: page calls on the user-interface thread, IMC relays
// on the thread that delivers the IMC message. Relays are posted to the controller's own
// event sink as its typed messages (ITraceDeckFrameMessages) and handled on the
// user-interface thread, so the view is only ever called there. Message boxes go to the
// services' notifier.
//
// Threading: construction, Start, commands, the message handlers, Close and destruction on
// the user-interface thread; the listener operations as said above. Close stops the jobs
// before the sink goes, so nothing is handled after it.
//
// Commands: the enabling rules (CommandEnabled), the key map (MapKey) and row navigation
// (NavigateRow) are pure functions; RunCommand carries out the commands that need no dialog.
// The bookmarks of the shown log live in a store the controller makes per log; it marks the
// list's rows (IBookmarkEvoker) and turns the same-message scan's reports (BookmarkBroker,
// called on the scan's thread, which only posts) into progress and a batch for the store.
// The decoded text of a clicked row is made on the worker "TraceDeckDecode"; only the
// newest click's text is shown.
// The search: the controller owns the keyword matcher and the search worker, and is the
// search dialog's frame (IFindFrame): the search within the page over the list's cells, the
// page's range, going to a found message. The dialog's logic is handed in before Start; it
// gets the loaded log's range (WM_USER+444) when a log is loaded and, online, when the live
// log's range is ready (that call comes on the IMC thread and only posts).
class CTraceDeckController : public IProcessOfflineLogObject,
                             public IProcessOnlineLogObject,
                             public ITraceDeckFrameMessages,
                             public IBookmarkEvoker,
                             public BookmarkBroker,
                             public IFindFrame {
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

    static constexpr int kRowsPerKeyPage = 30;
    static constexpr const char* kDecodeThread = "TraceDeckDecode";

    // Command ids of the menus, the toolbar and the context menu.
    enum Command : unsigned {
        CmdStart = 31001,
        CmdPause = 31002,
        CmdStop = 31003,
        CmdClearLog = 31004,
        CmdFind = 31005,
        CmdFileStart = 31008,
        CmdPrevPage = 31009,
        CmdNextPage = 31010,
        CmdFileEnd = 31011,
        CmdCopy = 31014,
        CmdSavePageAsText = 31016,
        CmdSaveAllAsText = 31017,
        CmdSaveAllAsCsv = 31018,
        CmdGoTo = 31026,
        CmdToggleBookmark = 31027,
        CmdViewBookmarks = 31028,
        CmdNextBookmark = 31029,
        CmdPrevBookmark = 31030,
        CmdDeleteAllBookmarks = 31031,
        CmdBookmarkSame = 31034,
        CmdColumnFirst = 31041,
        CmdColumnOwnerName = 31048,
        CmdColumnLast = 31052,
        CmdShowAsn1Pane = 31053,
        CmdAddFavorite = 31054,
        CmdUnbookmarkSame = 31055,
        CmdAddToFilter = 31056,
        CmdShowStructPane = 31057,
        CmdOpenFs = 31058,
        CmdLogColor = 31064,
    };
    // What the enabling rules look at.
    struct CommandState {
        bool online = false;
        int runState = kRunUnknown;
        Enablers enablers;
        size_t bookmarks = 0; // of the store; 0 without one
        int chip = 0;         // the loaded database's chip type
    };
    static bool CommandEnabled(unsigned command, const CommandState& state);
    bool IsCommandEnabled(unsigned command) const;

    // The keys the window maps; the rest go their usual way, as does any key held with Alt.
    enum class Key { Other, B, C, F, G, S, F2, F3, F4, Up, Down, PageUp, PageDown, Home, End };
    // A command to run and/or a message to post to the frame; consumed keys go no further.
    // find: the search dialog's quick search in that direction (CFindWorkflow's), -1 none.
    struct KeyAction {
        unsigned command = 0;
        unsigned message = 0;
        bool consumed = false;
        int find = -1;
        bool operator==(const KeyAction&) const = default;
    };
    static KeyAction MapKey(Key key, bool ctrl, bool shift, bool alt);

    // A row key (WM_TD_FRM_ROW_UP to _END) on a list of count rows with row selected (-1 for
    // none): the row to select, or the page to read.
    struct RowMove {
        enum Kind { none, select, previousPage, nextPage } kind = none;
        int row = -1;
        bool operator==(const RowMove&) const = default;
    };
    static RowMove NavigateRow(unsigned message, int row, int count);
    // "    Position: 12.5%  |  Page:2/3" (online) or "    Log Position: ..." for message m of a
    // log from f to l; a log of one message is at 100.0%. Empty when m is outside [f, l].
    static std::string PositionText(bool online, uint64_t m, uint64_t f, uint64_t l);

    CTraceDeckController(const TraceDeckServices& services, CXMLAdapter& config, ITraceDeckView& view);
    ~CTraceDeckController() override;
    CTraceDeckController(const CTraceDeckController&) = delete;
    CTraceDeckController& operator=(const CTraceDeckController&) = delete;

    // The mode from the configuration, its job, the play state (online) or the loaded log's
    // first page (offline), and the hexadecimal display flag.
    void Start();
    // Stops the timer, the parser thread and the jobs; the window is going. Repeatable.
    void Close();
    // The worker "TraceDeckFile" for the window's file steps (a log's range read from its
    // index, a page saved as text); their finish steps come back through the controller's
    // event sink and run on the user-interface thread.
    CTaskThread& FileTasks() { return *m_fileTasks; }

    bool IsOnline() const override { return m_online; }
    // The other viewers show the same message (6032).
    void AnnounceMessage(uint64_t number);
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
    void FileStart() override;
    void FileEnd() override;
    void PrevPage();
    void NextPage();
    // Go to a message number: the target, then the job's jump.
    void GoTo(uint64_t number);
    // The page read again from its first row (the shown columns changed).
    void ReloadPage() { Reload(true); }
    // The page again around what is shown (after the log colours changed).
    void ReShowPage();
    // Save All As Text (kind 0) and Save All As CSV (kind 1): the log and its range are found
    // on the export job's thread, then the window asks for the file and the columns, shows
    // the progress window and the export starts.
    void SaveAll(int kind);
    // A command the window does not answer with a dialog of its own (play control, paging,
    // bookmarks, filter, favourites, and the two exports, which ask the window for their file
    // and columns).
    void RunCommand(unsigned command);
    // A click on a row in the column with that header text: the decoded text and the structure.
    void OnRowClicked(const std::string& column, int row);
    // The decoded ASN.1 text of a message, made on the decode worker; the pane keeps its text
    // unless it succeeds.
    void ShowDecodedText(uint64_t number);
    // Insert/Remove Bookmark on the selected row; asks the window for a description.
    void ToggleBookmark();
    // Bookmark (or unbookmark) every message with the selected row's message id.
    void BookmarkSameMessages(bool bookmark);
    // The column menu opens: a database without owner names hides the OwnerName column.
    void OnColumnMenu();
    // A new bookmark store for the log and a same-message scanner over it.
    void OpenLogBookmarks(const std::string& path);
    CBookmarkStore* BookmarkStore() const { return m_bookmarkStore.get(); }
    CSameBookmarkLoader* SameBookmarkLoader() const { return m_sameLoader.get(); }
    // The page timer's tick: the live rows into the list.
    void OnPageTimer();
    // The status text for a message number.
    void ShowPosition(uint64_t number);

    // The search: the matcher and the worker the dialog uses, and the dialog's logic, which
    // listens to the worker from then on (before Start; it outlives Close).
    CSearchJob& SearchJob() { return m_searchJob; }
    CFindWorkflow& FindWorker() { return *m_findWorker; }
    void SetFindDialog(CFindDialogLogic* dialog);
    // IFindFrame
    int FindNextInPage(bool restart, const std::string& column) override;
    int FindPrevInPage(bool restart, const std::string& column) override;
    bool GetPageRange(uint64_t& first, uint64_t& last) override;
    void SetPageFindRow(uint64_t number) override;
    bool GetSelectedNumber(uint64_t& number) override;
    bool IsLiveHalted() const override { return m_runState == kHalted; }
    void ShowMessage(uint64_t number) override;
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
    void OnRowsAppended(LiveRows& rows) override;
    void OnStart() override;
    void OnPause() override;
    void OnStop() override;
    void OnSyncSaveInfo(CMsgSyncSaveInfo& message) override;
    void OnSavingTxtWithZip(CMsgSavingTxtWithZip& message) override;

    // IBookmarkEvoker: the list's marks follow the store.
    void OnBookmarksAdded(const std::vector<uint64_t>* numbers) override;
    void OnBookmarkAdded(uint64_t number) override;
    void OnBookmarksRemoved(const std::vector<uint64_t>& numbers) override;
    void OnBookmarkRemoved(uint64_t number) override;
    void OnBookmarksCleared() override;
    void OnGotoBookmark(uint64_t number) override;
    // BookmarkBroker (the scan's thread): posts only.
    void OnSameBookmarkProgress(uint64_t position) override;
    void OnSameBookmarkStarted(uint64_t first, uint64_t last) override;
    void OnSameBookmarkFinished(uint64_t position) override;
    void OnSameBookmarkResults(const std::vector<uint64_t>& numbers, bool bookmark) override;

    // ITraceDeckFrameMessages: what the controller posted to itself.
    void OnRowKey(unsigned key) override;
    void OnGoToMessage(uint64_t number) override { GoTo(number); }
    void OnSelectTarget() override { SelectTarget(); }
    void OnToggleBookmark() override { ToggleBookmark(); }
    void OnNumberOutOfRange() override;
    void OnClearList(bool live) override;
    void OnReloadPage(bool live) override;
    void OnSameResults(bool bookmark) override { ApplySameResults(bookmark); }
    void OnPageReadEnded(bool ok, uint64_t last) override;
    void OnBeginReached() override;
    void OnEndReached() override;
    void OnNothingToShow() override { NoMessage(); }
    void OnStartConfirmed() override { PlayStarted(); }
    void OnPauseConfirmed() override { PlayHalted(true); }
    void OnStopConfirmed() override { PlayHalted(false); }
    void OnSameScanAbort() override;
    void OnSameScanStarted() override;
    void OnSameScanProgress(uint64_t position) override;
    void OnSameScanFinished(uint64_t position) override;
    void OnTitleChanged() override;
    void OnDisplayFontChanged() override { ApplyDisplayFont(); }
    void OnDatabaseUpdated(int) override { DatabaseChanged(); }
    void OnDecodedText(uint64_t request) override;
    void OnExportStarted() override;
    void OnSaveCachedCsv() override { SaveCachedCsv(); }
    void OnReShow() override { ReShowPage(); }
    void OnFileTasksDone() override;

private:
    void PlayCommand(unsigned command);
    void AddToFilter(bool favourite);
    void MarkRows(const std::vector<uint64_t>& numbers, bool mark);
    void ApplySameResults(bool bookmark);
    void DropBookmarks();
    // The read the controller last asked for: which part of the log it covers.
    struct ReadRequest {
        bool backward = false;
        bool fromEnd = true; // from the log's own end: covers the whole log
        uint64_t start = 0;
    };

    // The log's range read from its index on the file worker; then(ok, first, last) on the
    // user-interface thread.
    void ReadRangeLater(const std::string& path, std::function<void(bool ok, uint64_t first, uint64_t last)> then);
    void Box(const std::string& text);
    void ClearList();
    // Online, user-interface thread: the job's cache keeps only rows the list could show,
    // unless CSV rows are cached.
    void KeepOnlyShowableRows();
    void InsertRows(ParsedRows& rows);
    void InsertRows(LiveRows& rows);
    template <class Rows, class BuildFn>
    void InsertBatch(Rows& rows, BuildFn build);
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
    int FindInPage(bool restart, const std::string& column, bool backward);
    void PostFindRange(uint64_t first, uint64_t last);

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
    size_t m_cachedCsvBytes = 0; // the rows, their map nodes and shared blocks
    CSizeLog m_cachedCsvSize{"cached CSV rows"};

    std::unique_ptr<CBookmarkStore> m_bookmarkStore;
    std::unique_ptr<CSameBookmarkLoader> m_sameLoader;
    std::unique_ptr<CDecodedTextRunner> m_decoder;
    CSearchJob m_searchJob;
    CPageFinder m_pageFinder{m_searchJob};
    std::unique_ptr<CFindWorkflow> m_findWorker;
    std::unique_ptr<CTaskThread> m_fileTasks;
    std::vector<CTaskThread::Finish> m_fileFinishes; // under m_mtxRelay
    uint64_t m_bookmarkLog = 0;                      // counts the logs OpenLogBookmarks took
    CFindDialogLogic* m_findDialog = nullptr; // not owned; set before Start
    // What the scan's thread hands over: its range and its found numbers.
    std::mutex m_mtxSame;
    uint64_t m_sameRange = 0;
    std::vector<uint64_t> m_samePending;

    // What an IMC relay hands to the user-interface thread.
    std::mutex m_mtxRelay;
    std::string m_fontFace;
    int m_fontSize = 0;
    std::deque<std::string> m_savedLogs;     // 6070, one per WM_TD_FRM_SAVE_CACHE
    std::deque<std::string> m_progressPaths; // one per WM_TD_FRM_EXPORT_PROGRESS
};
