#pragma once
#include "OmnitraceMsgPkt.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The cached CSV log: the rows a live window kept, written beside each log the main program
// saves, as "<log without extension>.csv", on the thread "CacheCsvLog".
//
// Layout (UTF-8, CR LF line ends): the header "Index, PC Time, UE Time, ModuleName, SubName,
// Message, Length", then per row in ascending message number the number and the six texts,
// joined by ", ", unquoted (the row's Message has its commas turned into semicolons already);
// line breaks inside a line are dropped ("\r\n") or become blanks.
//
// The file is replaced whole or not at all. A bookmark file has the same name (its first line
// is "#Bookmark#") and is never replaced. Rows that could not be written are logged and kept:
// the next save writes them with its own rows.
//
// Threading: Save and Flush from any thread; the destructor writes what is queued, then joins.
class CCachedCsvLog {
public:
    using Rows = std::map<uint64_t, std::shared_ptr<OmnitraceMsgPkt>>;
    static constexpr const char* kHeader = "Index, PC Time, UE Time, ModuleName, SubName, Message, Length\r\n";

    CCachedCsvLog();
    ~CCachedCsvLog();
    CCachedCsvLog(const CCachedCsvLog&) = delete;
    CCachedCsvLog& operator=(const CCachedCsvLog&) = delete;

    // Queues the rows for the CSV file of the saved log; returns at once.
    void Save(const std::string& savedLog, Rows rows);
    // Waits until everything queued so far is written or kept.
    void Flush();
    // Rows kept after a failed write, waiting for the next save.
    size_t KeptRows() const;

    // The CSV file's name for a saved log: its extension replaced by "csv".
    static std::string CsvPath(const std::string& savedLog);
    // The whole file's bytes.
    static std::string Format(const Rows& rows);
    // The file's first line is "#Bookmark#".
    static bool IsBookmarkFile(const std::string& path);

private:
    struct Job {
        std::string path;
        Rows rows;
    };

    void Run();
    void Write(Job& job);

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Job> m_queue;
    Rows m_kept;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread;
};
