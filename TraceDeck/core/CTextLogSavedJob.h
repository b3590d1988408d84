#pragma once
#include "CLogWorker.h"
#include "ParsedRows.h"
#include "ITextLogSavedJobMessages.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IClock;
class ILogParserObject;
struct TraceDeckServices;

// The log viewer's text and CSV export: writes a range of the current log (the capture's file
// online, the loaded saved log offline) with chosen columns, on its own thread
// "TextLogSavedJob", which finds the log, reads it, renders the rows and writes the file.
//
// File layout (UTF-8 text, no byte-order mark, every line ending in CR LF): the separator is
// TAB for text and "," for CSV. The header is every chosen column name followed by the
// separator, then an empty line. Each message that passes the filters gives one line: per
// column its text (nothing when the message has none) followed by the separator. In CSV every
// "," of a text becomes ";" and the text of "PC Time" is put between single quotes; nothing
// else is quoted. Line breaks inside a line become blanks.
//
// The output is written through a replacing file: an existing file is replaced only by a
// complete export; a failed or stopped run leaves it as it was. A missing folder is made.
//
// Runs: PrepareSavingLog finds the log (IMC 6031 online when no log is known, 6029 offline)
// and retries its range (6,000 times, 5 ms apart on the services' clock); StartSavingLog
// exports the set range; SaveCsvOnRequest (IMC 6060) does both for the whole log with fixed
// columns and answers with IMC 6066 once the file is complete, or with the reason it is not.
// A request that comes while the start-up database load runs waits (up to a minute) until the
// main window has the database and its filters, so a tool never gets rows rendered without it.
// One run at a time: a start while one runs is refused.
//
// Events reach the listeners (ILogParserObject) on the user-interface thread: start, progress
// every 1,000 messages, end. They are posted (ITextLogSavedJobMessages), never sent, so a stop
// never waits for the user-interface thread.
//
// Threading: construction, AddListener, the start calls, the message handlers and destruction
// on the user-interface thread, except SaveCsvOnRequest, which the IMC delivering thread
// calls. The log and range setters and getters may be called on any thread. 6025 stops a run;
// 6026 makes the newly loaded log the next run's source.
class CTextLogSavedJob : public CLogWorker<ILogParserObject, ITextLogSavedJobMessages> {
public:
    enum Kind { kText = 0, kCsv = 1 };
    static constexpr int kRangeTries = 6000;
    static constexpr uint32_t kRangeRetryMs = 5;
    static constexpr int kIndexTries = 1000;
    static constexpr uint32_t kIndexRetryMs = 10;
    // A request waits this long for the main window to have the database loaded (IMC 6036).
    static constexpr int kDatabaseTries = 600;
    static constexpr uint32_t kDatabaseRetryMs = 100;
    static constexpr uint64_t kRequestLimitMs = 20 * 60 * 1000;
    static constexpr uint64_t kProgressEvery = 1000;
    static constexpr const char* kRequestAction = "OpenLogAndSaveCSVFile";
    static constexpr const char* kBusyText = "A file is currently being converted!";

    explicit CTextLogSavedJob(const TraceDeckServices& services);
    ~CTextLogSavedJob() override;

    // The log to export and its range.
    void SetLog(const std::string& path, uint64_t first, uint64_t last);
    std::string GetLogPath() const;
    void GetLogRange(uint64_t& first, uint64_t& last) const;
    // The export range, both ends included, and the columns in output order.
    void SetSavingRange(uint64_t from, uint64_t to);
    void GetSavingRange(uint64_t& from, uint64_t& to) const;
    void SetColumns(std::vector<std::string> columns);
    std::vector<std::string> GetColumns() const;

    // A run is going (from its start until its file is finished).
    bool IsBusy() const { return m_busy.load(); }

    // Finds the log and its range on the worker; done(found) then runs on the user-interface
    // thread. False when a run is going.
    bool PrepareSavingLog(bool online, std::function<void(bool)> done);
    // Exports the set range and columns to path. False when a run is going.
    bool StartSavingLog(int kind, const std::string& path);
    // IMC 6060 to this window: the whole loaded log as CSV with the fixed columns, answered
    // with 6066. A request with an error text, without a path, or while a run is going is
    // answered at once, on this thread. True when the export started.
    bool SaveCsvOnRequest(const std::string& csvPath, const std::string& errorText);

    // Answers a CSV request: IMC 6066, sent, with the result (empty for success).
    static void Reply(const std::string& result);
    // The columns of a requested CSV export, in output order.
    static const std::vector<std::string>& RequestColumns();
    // The header and one message's line as the export writes them.
    static std::string FormatHeader(int kind, const std::vector<std::string>& columns);
    static void AppendLine(int kind, const std::vector<std::string>& columns, const Row& row, std::string& out);

    // ITextLogSavedJobMessages: the preparation's callback, then the listeners.
    void OnPrepared(bool found) override;
    void OnSaveProgress(uint64_t number) override;
    void OnSaveStarted(uint64_t from, uint64_t to) override;
    void OnSaveEnded(uint64_t last, int result) override;

    void OnMessageLoadingNewLog(CMsgLoadingNewLog* message) override;
    void OnMessageNewLogLoaded(CMsgNewLogLoaded* message) override;

protected:
    void Process() override;

private:
    struct Run {
        bool prepare = false;
        bool online = false;
        bool exportLog = false;
        bool request = false; // answered with 6066
        int kind = kText;
        std::string path;
    };
    struct Outcome {
        int result = 0;
        uint64_t last = 0;
        std::string error; // the reply's text when it failed
    };

    bool Begin(Run run);
    bool FindLog(bool online);
    bool FindRange(const std::string& log);
    bool WaitForDatabase();
    Outcome Export(const Run& run);
    bool ReadRange(const std::string& log, uint64_t from, uint64_t to, const std::vector<std::string>& columns,
                   int kind, class CReplacingFile& out, Outcome& outcome, uint64_t started, bool limited);
    bool OpenIndex(class CLogExtFile& index, const std::string& log);
    IClock& Clock() const;

    std::function<void(bool)> m_prepared; // user-interface thread

    std::mutex m_mtxStart; // one start at a time, from either thread
    std::atomic<bool> m_busy{false};
    Run m_run; // the running run's request; written before the thread starts

    mutable std::mutex m_mutex; // what follows
    std::string m_logPath;
    uint64_t m_first = 0;
    uint64_t m_last = 0;
    uint64_t m_from = 0;
    uint64_t m_to = 0;
    std::vector<std::string> m_columns;
};
