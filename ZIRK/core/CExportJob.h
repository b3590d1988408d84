#pragma once
#include "storage/CJob.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class CBankWrapper;
class CExportManager;
class CXMLAdapter;

// One export: the listed logs (the first receives the others' records), their dumps, cached
// CSVs, merged index and throughput files, the data folder's configuration, extra files and
// the run's trace folder, packed by 7-Zip into one zip archive.
//
// Archive layout (top level): reports.txt, the first log's name, each dump's name (.bin),
// <log title>.csv, the first index's name (.lif, unless skip-index), the first throughput
// file's name (.tdf), Config/, each extra file's name, the trace folder at its place below
// the data folder (Logs/<run>).
//
// Staging is a fresh private folder under the data folder's temp; the archive is built there
// and then takes the zip path less its extension plus ".zip" through a replacing file: whole
// and on the disk before it replaces anything there. The job removes only what it made, and
// changes no source.
//
// A step that fails does not stop the export; it is noted with the file it concerns and the
// reason (Failures), so that whoever asked for the export is told what the archive lacks.
// A missing index, dump or cached CSV is no failure: they go into an export when present.
//
// Threads: DoWork runs on a pool worker or on the exporter's caller; nothing else touches
// the job meanwhile. The exporter sets the extra files and flags before it runs.
class CExportJob : public CJob {
public:
    struct Options {
        std::string dataDir;  // holds temp/ and config/; the trace folder lies below it
        std::string archiver; // 7-Zip: a path or a name on PATH; empty: 7zz, then 7z
        std::chrono::milliseconds zipTimeLimit{50 * 30000};
        unsigned processors = 0; // the archiver gets half of them (-mmt)
        // Copies device 0's database text into the folder; clears its stored NVM payloads.
        std::function<void(const std::string& folder)> copyDatabase;
        std::function<void()> clearNvm;

        // The running program's: 7-Zip from the setting Common\SevenZipPath, device 0's bank.
        static Options ForProgram(CXMLAdapter& config, CBankWrapper& bank, std::string dataDir);
    };

    // A step that failed: the file it concerns (a source, the merged file, the archive) and why.
    struct Failure {
        std::string file;
        std::string reason;
    };

    CExportJob(std::string zipPath, std::vector<std::string> logs, CExportManager& manager, Options options);

    // The export; false when no archive came to the zip path.
    bool DoWork() override;
    // What failed in DoWork, in the order of the steps; empty for a whole success.
    const std::vector<Failure>& Failures() const { return m_failures; }
    const char* GetName() const override { return "Export"; }

    std::string GetZipPath() const { return m_zipPath; }
    // Where the archive goes: the zip path less its extension, plus ".zip".
    std::string ArchivePath() const;

    std::vector<std::string> m_extraFiles;
    int m_skipIndex = 0;
    int m_remote = 0;
    // A save the user started: its end hides the save-wait dialog and shows the completion box.
    bool m_notice = false;

    // The archiver's arguments: a -mx1 -mmt<processors/2> -- <archive> <entries>.
    static std::vector<std::string> ZipArguments(const std::string& program, unsigned processors,
                                                 const std::string& archive, const std::vector<std::string>& entries);
    // 7-Zip found on PATH: 7zz, then 7z; "7zz" when neither is there.
    static std::string DefaultArchiver();
    // The dumps of a log, in ordinal order: T.bin, then T_*.bin, in the log's folder with each
    // path component "omni_data" replaced by "RecvDump".
    static std::vector<std::string> DumpFiles(const std::string& log);

private:
    struct Staged {
        std::string log;
        std::string copy;
    };

    void Fail(const std::string& file, std::string reason);
    // Runs a step; a throw is logged with the step's text, noted against the file, and the
    // export goes on.
    template <class Step>
    void Guarded(const char* text, const std::string& file, Step step);
    void Copy(const std::string& source, const std::string& destination);
    bool MakeStaging();
    void GatherLogs(std::vector<Staged>& staged, std::vector<std::string>& throughput);
    void CopyConfig();
    void CopyExtraFiles();
    void MergeLogsAndIndexes(const std::vector<Staged>& staged);
    void MergeThroughput(const std::vector<std::string>& throughput);
    void CopyTraceFolder();
    bool Zip();
    static bool PlaceArchive(const std::string& built, const std::string& archive, std::string& why);

    const std::string m_zipPath;
    const std::vector<std::string> m_logs;
    CExportManager& m_manager;
    Options m_options;
    std::string m_root;    // the private staging folder
    std::string m_content; // what goes into the archive
    std::vector<Failure> m_failures;
};
