#pragma once
#include "platform/CProcessRunner.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CDiskManager;
class CFile;
class COmnitraceFileHeader;

// The primitives of a log export: copying files and folders with logging, merging logs by
// their records, running the archiver, and asking the logging side (IMC 6035, 6031, 6029)
// which logs there are. It keeps the run's trace-log folder, asked once of the main window
// (IMC 6034) when the process-wide object is made.
//
// Log layout the merge relies on: a little-endian 32-bit header offset H at byte 0, records
// from byte 4 to H, the header at H. The merged log holds the first log's records, each later
// log's records in list order, then a default base header; it ends right after that header.
//
// Files that never go into an export: the database key ("dbkey") and lock files ("*.lock").
//
// Threads: every operation runs on its caller's thread; several exports may use one object at
// once (the trace-log folder is set at construction and only read after).
class CExportManager {
public:
    // Outcome of one archiver run.
    enum class ZipOutcome { done, notStarted, timedOut, failed };

    // The process's export manager; the first call asks the main window for the trace-log folder.
    static CExportManager& Instance();

    explicit CExportManager(std::string logPath) : m_logPath(std::move(logPath)) {}

    std::string GetLogPath() const { return m_logPath; }

    // Runs the archiver request (its argument vector is logged) and reads its output while it
    // runs. done: exit 0, or 1 (warnings, logged); notStarted: the program could not start;
    // timedOut: killed at the request's time-out; failed: exit 2 or more, or a signal.
    // why (when given) says what went wrong for any outcome but done.
    ZipOutcome ZipOmnitraceFile(const ProcessRequest& request, std::string* why = nullptr);
    // Copies the source tree below the destination (made when missing); sub-folders whose name
    // begins with a dot are skipped. A missing source copies nothing and is no failure. False,
    // with why (when given) naming the file and the reason, when something was not copied.
    bool CopyFolder(const std::string& destination, const std::string& source, std::string* why = nullptr);
    // The staged copies folder/<name of each path> are merged into the first; the later ones
    // are deleted. Returns the paths (of the list) whose records are in the merged log, first
    // included; empty when the first copy is no closed log (then nothing is merged or deleted).
    // notMerged (when given) receives each path of the list left out, with the reason.
    using NotMerged = std::vector<std::pair<std::string, std::string>>;
    std::vector<std::string> MergeOmnitraceFiles(const std::vector<std::string>& paths, const std::string& folder,
                                                 NotMerged* notMerged = nullptr);
    bool OpenFile(CFile& file, const std::string& path, unsigned flags, std::string* why = nullptr);
    // Copies a file, making the destination's folder; true when copied, else why (when given)
    // says why not ("no such file" for a missing source).
    static constexpr const char* kNoSuchFile = "no such file";
    bool CopyExportedFile(const std::string& source, const std::string& destination, std::string* why = nullptr);
    // Appends the logs to export: online the newest (at most count, fewer when automatic
    // deletion keeps fewer) after the current log was closed; offline the loaded log, first.
    void GetOmnitraceName(std::vector<std::string>& list, int count, bool online, const CDiskManager* disk);
    // IMC 6061 with the list, for the viewers that cache those files; always 1.
    static int PostEraseFileCaching(const std::vector<std::string>& list);

    // True for the names CopyFolder leaves out.
    static bool NeverExported(const std::string& name);

private:
    bool CopyFolderEntries(const std::string& destination, const std::string& source, std::string* why);
    // Appends the source's records at the destination's header offset; false, with why, when
    // skipped.
    bool AppendRecords(CFile& destination, CFile& source, uint32_t& headerOffset, std::string& why);
    void DeleteMerged(const std::string& source, const std::string& destination);
    void WriteMergedHeader(const std::string& destination, uint32_t headerOffset, COmnitraceFileHeader& header);

    const std::string m_logPath;
};
