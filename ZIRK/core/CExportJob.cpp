/*
 * Builds an export by collecting everything in a staging folder, packing that folder with an
 * external archiver and moving the archive into place. DoWork fixes the order: staging first, then
 * the steps that fill m_content, and Zip last, since it packs what is there and then removes the
 * folder. GatherLogs produces two lists for later steps, the staged log copies for the log and
 * index merge and the throughput sources for MergeThroughput. Steps report trouble through Fail
 * into m_failures, and Guarded turns a throw into such an entry, so one broken step does not stop
 * the rest.
 */
#include "CExportJob.h"

#include "CExportManager.h"

#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "core/FileUtils.h"
#include "core/ImcMessages.h"
#include "platform/CProcessRunner.h"
#include "platform/CReplacingFile.h"
#include "storage/CLogExtFile.h"
#include "storage/CThroughputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

namespace {

std::string JobPath(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

// The path is taken by value, so the caller's string keeps its extension.
std::string JobWithExtension(std::string path, const std::string& extension)
{
    FileUtils::ReplaceExtension(path, extension);
    return path;
}

bool JobStartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal; compare clamps the length and does not
    // throw.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool JobEndsWith(const std::string& text, const std::string& suffix)
{
    // The size is tested first because the unsigned subtraction would wrap for a shorter text and
    // compare would then throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

void CExportJob::Fail(const std::string& file, std::string reason)
{
    // File errors end with the path, which the failure names already.
    const std::string tail = ": " + file;
    // With file "/a/x.bin", the reason "cannot open: /a/x.bin" is cut to "cannot open". A reason
    // that consists of the tail alone is kept, so that it does not become empty.
    if (reason.size() > tail.size() && reason.compare(reason.size() - tail.size(), tail.size(), tail) == 0)
        reason.resize(reason.size() - tail.size());
    ZLOG_AS(LL_WARNING, "CExportJob::DoWork", "Export %s: %s: %s", m_zipPath.c_str(), file.c_str(), reason.c_str());
    m_failures.push_back({file, std::move(reason)});
}

// The text is a printf format with one %d, which receives errno; a new caller has to keep that
// form. The file is what the failure is noted against, and may be a plain description such as "the
// logs".
template <class Step>
void CExportJob::Guarded(const char* text, const std::string& file, Step step)
{
    try {
        step();
    } catch (const std::exception& e) {
        // Logged before Fail, whose own work could change errno.
        ZLOG_AS(LL_WARNING, "CExportJob::DoWork", text, errno);
        Fail(file, e.what());
    } catch (...) {
        ZLOG_AS(LL_WARNING, "CExportJob::DoWork", text, errno);
        Fail(file, "an unknown error");
    }
}

// A source that is there but cannot be copied is a failure; one that is gone is noted by the
// caller when it matters.
void CExportJob::Copy(const std::string& source, const std::string& destination)
{
    std::string why;
    if (!m_manager.CopyExportedFile(source, destination, &why))
        Fail(source, why);
}

CExportJob::Options CExportJob::Options::ForProgram(CXMLAdapter& config, CBankWrapper& bank, std::string dataDir)
{
    Options options;
    options.dataDir = std::move(dataDir);
    options.archiver = config.GetText("Common\\SevenZipPath", "");
    // Both callbacks hold the bank by reference, so the bank must outlive these options and any
    // job that got a copy of them.
    options.copyDatabase = [&bank](const std::string& folder) { bank.CopyDatabaseFiles(folder, 0); };
    options.clearNvm = [&bank] { bank.ClearNVMData(); };
    return options;
}

CExportJob::CExportJob(std::string zipPath, std::vector<std::string> logs, CExportManager& manager, Options options)
    : m_zipPath(std::move(zipPath)), m_logs(std::move(logs)), m_manager(manager), m_options(std::move(options))
{
}

std::string CExportJob::ArchivePath() const
{
    return FileUtils::GetFolderFromFile(m_zipPath) + ".zip";
}

std::vector<std::string> CExportJob::ZipArguments(const std::string& program, unsigned processors,
                                                  const std::string& archive, const std::vector<std::string>& entries)
{
    // The "--" ends the switches, so a file whose name starts with '-' is still taken as a name.
    // The division is whole: 8 processors give -mmt4, 7 give -mmt3.
    std::vector<std::string> argv{program, "a", "-mx1", "-mmt" + std::to_string(processors / 2), "--", archive};
    argv.insert(argv.end(), entries.begin(), entries.end());
    return argv;
}

std::vector<std::string> CExportJob::DumpFiles(const std::string& log)
{
    namespace fs = std::filesystem;
    fs::path folder;
    // Rebuilds the folder component by component, so "/d/omni_data/a" becomes "/d/RecvDump/a",
    // while a name that merely contains the word, such as "omni_data2", stays.
    for (const fs::path& part : fs::path(log).parent_path())
        folder /= part == "omni_data" ? fs::path("RecvDump") : part;
    const std::string title = FileUtils::GetTitleInPath(log);
    // The set sorts by bytes: T.bin comes before T_1.bin because '.' is below '_', and T_10.bin
    // comes before T_2.bin. The first dump with a throughput file later names the merged one, so
    // this order shows in the archive.
    std::set<std::string> dumps;
    const fs::path first = folder / (title + ".bin");
    std::error_code error;
    if (fs::is_regular_file(first, error))
        dumps.insert(first.string());
    // A missing folder sets error and the loop does not run, which gives an empty result. The
    // increment resets error, so an entry whose type cannot be read is skipped without ending the
    // scan.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (JobStartsWith(name, title + "_") && JobEndsWith(name, ".bin") && it->is_regular_file(error))
            dumps.insert(it->path().string());
    }
    return {dumps.begin(), dumps.end()};
}

bool CExportJob::DoWork()
{
    // Cleared so that a repeated run reports its own failures alone.
    m_failures.clear();
    // Without a staging folder there is nowhere to collect, so this is the one step whose failure
    // ends the job early.
    if (!MakeStaging())
        return false;
    if (m_options.copyDatabase)
        Guarded("Export log copy database error:%d", "reports.txt", [&] { m_options.copyDatabase(m_content); });
    std::vector<Staged> staged;
    std::vector<std::string> throughput;
    Guarded("Export log unknown error:%d", "the logs", [&] { GatherLogs(staged, throughput); });
    Guarded("Export log copy 'config' error:%d", JobPath(m_options.dataDir, "config"), [&] { CopyConfig(); });
    Guarded("Export log copy ramdump file error:%d", "the RAM dumps", [&] { CopyExtraFiles(); });
    // Needs the list that GatherLogs filled; if that step threw halfway, the logs staged until
    // then are still merged.
    Guarded("Export log merge otr and lif files error:%d", "the merged log", [&] { MergeLogsAndIndexes(staged); });
    MergeThroughput(throughput);
    Guarded("Export log copy all *.* error:%d", m_manager.GetLogPath(), [&] { CopyTraceFolder(); });
    bool zipped = false;
    // The flag stays false if Zip throws, so the caller is not told of an archive that was not
    // placed.
    Guarded("Export log zip file error:%d", ArchivePath(), [&] { zipped = Zip(); });
    return zipped;
}

bool CExportJob::MakeStaging()
{
    const std::string temp = JobPath(m_options.dataDir, "temp");
    std::string root = JobPath(temp, "export-XXXXXX");
    // mkdtemp overwrites the six X's in root's own buffer with a unique name and creates the
    // folder, so two exports at once do not share one.
    if (!FileUtils::MkDir(temp) || !mkdtemp(root.data())) {
        // errno is saved before the logging, which may overwrite it.
        const int code = errno;
        ZLOG_ERROR("Export: cannot make a staging folder in %s, code:%d", temp.c_str(), code);
        Fail(temp, std::string("cannot make a staging folder there: ") + std::strerror(code));
        return false;
    }
    m_root = root;
    // The content gets a subfolder of its own because the archive is built in m_root; built inside
    // the content, it would lie among the files being packed.
    m_content = JobPath(m_root, "files");
    if (!FileUtils::MkDir(m_content)) {
        const int code = errno;
        ZLOG_ERROR("Export: cannot make %s, code:%d", m_content.c_str(), code);
        Fail(m_content, std::string("cannot make it: ") + std::strerror(code));
        FileUtils::RmDir(m_root, 0);
        return false;
    }
    ZLOG_INFO("Export %s staged in %s", m_zipPath.c_str(), m_root.c_str());
    return true;
}

void CExportJob::GatherLogs(std::vector<Staged>& staged, std::vector<std::string>& throughput)
{
    for (const std::string& log : m_logs) {
        const std::string copy = JobPath(m_content, FileUtils::GetNameInPath(log));
        for (const std::string& dump : DumpFiles(log)) {
            Copy(dump, JobPath(m_content, FileUtils::GetNameInPath(dump)));
            // The throughput file is looked for beside the dump, not beside the log. Just its
            // source path is noted here; MergeThroughput does the copying.
            const std::string tdf = JobWithExtension(dump, "tdf");
            if (FileUtils::FileExist(tdf))
                throughput.push_back(tdf);
        }
        std::string why;
        // A log that could not be copied stays out of staged, so neither the merge nor the index
        // step sees it.
        if (m_manager.CopyExportedFile(log, copy, &why))
            staged.push_back({log, copy});
        else
            Fail(log, why);
        const std::string csv = JobWithExtension(log, "csv");
        if (FileUtils::FileExist(csv)) {
            const std::string name = FileUtils::GetNameInPath(log);
            // The last four characters are dropped as the extension: "log.otr" has 7, keeps 3 and
            // becomes "log.csv". A name under four characters keeps none, since the unsigned
            // subtraction would wrap.
            Copy(csv, JobPath(m_content, name.substr(0, name.size() >= 4 ? name.size() - 4 : 0) + ".csv"));
        }
    }
}

void CExportJob::CopyConfig()
{
    const std::string config = JobPath(m_options.dataDir, "config");
    std::string why;
    if (!m_manager.CopyFolder(JobPath(m_content, "Config"), config, &why))
        Fail(config, why);
}

void CExportJob::CopyExtraFiles()
{
    for (const std::string& extra : m_extraFiles) {
        if (!FileUtils::CpFileEx(extra, JobPath(m_content, FileUtils::GetNameInPath(extra)), 0)) {
            const int code = errno;
            ZLOG_WARNING("Export: extra file %s not copied, code:%d", extra.c_str(), code);
            Fail(extra, std::string("cannot copy it: ") + std::strerror(code));
        }
    }
}

void CExportJob::MergeLogsAndIndexes(const std::vector<Staged>& staged)
{
    std::vector<std::string> copies;
    for (const Staged& s : staged)
        copies.push_back(s.copy);
    CExportManager::NotMerged notMerged;
    const std::vector<std::string> merged = m_manager.MergeOmnitraceFiles(copies, m_content, &notMerged);
    for (const auto& [copy, why] : notMerged) {
        const std::string& file = copy;
        const auto it = std::find_if(staged.begin(), staged.end(), [&file](const Staged& s) { return s.copy == file; });
        // The failure names the source log the user chose; the staged copy is used just when no
        // match is found.
        Fail(it == staged.end() ? copy : it->log, "not merged: " + why);
    }
    if (staged.empty() || m_skipIndex)
        return;
    // An index holds offsets into its own log; merged, each continues where the one before it
    // ends. So only the indexes of merged logs join, and none after a merged log without one.
    const std::vector<std::string>& indexed = merged.empty() ? copies : merged;
    std::vector<std::string> indexes;
    for (const std::string& copy : indexed) {
        // The result is used without a test for end, so each path in the merged list has to be one
        // of the copies handed to the merge, spelled the same.
        const auto it = std::find_if(staged.begin(), staged.end(), [&](const Staged& s) { return s.copy == copy; });
        const std::string index = JobWithExtension(it->log, "lif");
        const std::string target = JobPath(m_content, FileUtils::GetNameInPath(index));
        std::string why;
        if (!m_manager.CopyExportedFile(index, target, &why)) {
            // A missing index is no failure; one that is there and cannot be read is.
            if (why != CExportManager::kNoSuchFile)
                Fail(index, why);
            // With A, B and C merged and no index for B, the loop stops and A's index alone
            // remains. C's would otherwise be joined at the place where B's records begin.
            if (!merged.empty()) {
                ZLOG_WARNING("Export: no index for %s; the merged index covers the logs before it", it->log.c_str());
                break;
            }
            continue;
        }
        indexes.push_back(target);
    }
    // Unmerged logs keep separate indexes, and a single index needs no joining.
    if (merged.empty() || indexes.size() < 2)
        return;
    std::string error;
    if (!CLogExtFile::MergeFiles(indexes, &error)) {
        ZLOG_WARNING("Export: index merge failed: %s", error.c_str());
        Fail(indexes.front(), "the indexes were not merged: " + error);
    }
    // The others go whether or not the merge worked: their offsets count from the start of their
    // own logs and do not fit the merged one.
    for (size_t i = 1; i < indexes.size(); ++i)
        FileUtils::RmFile(indexes[i]);
}

void CExportJob::MergeThroughput(const std::vector<std::string>& throughput)
{
    if (throughput.empty()) {
        ZLOG_AS(LL_INFO, "CExportJob::DoWork", "tdf file size is empty");
        return;
    }
    const std::string target = JobPath(m_content, FileUtils::GetNameInPath(throughput.front()));
    ZLOG_AS(LL_INFO, "CExportJob::DoWork", "dst tdf file:%s", target.c_str());
    ZLOG_AS(LL_INFO, "CExportJob::DoWork", "copy tdf file:%s", throughput.front().c_str());
    // Shared by both guarded steps below. If the copy fails or throws, it stays false, and each
    // further file is noted as not merged instead of being appended to a missing target.
    bool copied = false;
    Guarded("Export log copy tdf file error:%d", throughput.front(), [&] {
        std::string why;
        copied = m_manager.CopyExportedFile(throughput.front(), target, &why);
        if (!copied)
            Fail(throughput.front(), why);
    });
    Guarded("Export log MergeFile tdf file error:%d", "the throughput files", [&] {
        // The first file is already the target, so with three files the second and third are
        // appended in turn. A file that fails leaves its reason in why, and the loop goes on with
        // the next.
        for (size_t next = 1; next < throughput.size(); ++next) {
            std::string why;
            if (!copied)
                why = "not merged: " + FileUtils::GetNameInPath(throughput.front()) + " was not copied";
            else if (!CThroughputFile::MergeFile(target, throughput[next], &why))
                why = "not merged: " + why;
            if (!why.empty())
                Fail(throughput[next], why);
        }
    });
}

void CExportJob::CopyTraceFolder()
{
    // The flush is sent before the folder is copied, so that the copy can include the latest trace
    // output.
    auto* flush = new CMsgFlushTraceLog;
    flush->Send();
    flush->DecRef();
    const std::string source = m_manager.GetLogPath();
    // With no trace folder there is nothing to add, and this is not noted as a failure.
    if (source.empty())
        return;
    const std::string base = m_options.dataDir + "/";
    // With the data folder "/data", the source "/data/Logs/run1" lands in Logs/run1, and so does
    // "/var/run1" from outside it. The slash at the end of base keeps "/data2/run1" from matching.
    const std::string destination = JobStartsWith(source, base)
                                        ? JobPath(m_content, source.substr(base.size()))
                                        : JobPath(JobPath(m_content, "Logs"), FileUtils::GetNameInPath(source));
    ZLOG_AS(LL_INFO, "CExportJob::DoWork", "Src Log path: %s.", source.c_str());
    ZLOG_AS(LL_INFO, "CExportJob::DoWork", "Dest Log path: %s.", destination.c_str());
    std::string why;
    if (!m_manager.CopyFolder(destination, source, &why))
        Fail(source, why);
}

std::string CExportJob::DefaultArchiver()
{
    for (const char* name : {"7zz", "7z"}) {
        const std::string found = CProcessRunner::FindOnPath(name);
        if (!found.empty())
            return found;
    }
    return "7zz";
}

// The archive replaces an older one only once it is whole and on the disk.
bool CExportJob::PlaceArchive(const std::string& built, const std::string& archive, std::string& why)
{
    const std::string folder = FileUtils::GetUpperDir(archive);
    if (!FileUtils::DirExist(folder) && !FileUtils::MkDir(folder)) {
        why = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    CReplacingFile out;
    // The order matters: the built file is taken in after the target is open, and Commit comes
    // last. The chain stops at the first failure, whose text GetError then returns.
    if (out.Open(archive) && out.TakeFile(built) && out.Commit())
        return true;
    why = out.GetError();
    return false;
}

bool CExportJob::Zip()
{
    namespace fs = std::filesystem;
    // The runner starts no shell: the staging folder's entries are named one by one.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(m_content))
        entries.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting gives the archiver the same argument order
    // for the same files.
    std::sort(entries.begin(), entries.end());
    const std::string archive = ArchivePath();
    // Built under its final name, so that the move keeps it.
    const std::string built = JobPath(m_root, FileUtils::GetNameInPath(archive));
    const unsigned processors = m_options.processors ? m_options.processors : std::thread::hardware_concurrency();
    ProcessRequest request;
    request.argv = ZipArguments(m_options.archiver.empty() ? DefaultArchiver() : m_options.archiver, processors, built, entries);
    // The entries are bare names, so they resolve only with the content folder as the working
    // directory; this also keeps the staging path out of the archive.
    request.workingDir = m_content;
    request.timeout = m_options.zipTimeLimit;
    // Runs after the database text has been staged and before the archiver starts, so it happens
    // whatever the archiver's outcome.
    if (m_options.clearNvm)
        m_options.clearNvm();
    std::string why;
    const CExportManager::ZipOutcome outcome = m_manager.ZipOmnitraceFile(request, &why);
    // Returns before the removal below, so the gathered files stay on disk and can still be packed
    // by hand.
    if (outcome == CExportManager::ZipOutcome::notStarted) {
        ZLOG_WARNING("Export: staging folder %s kept", m_root.c_str());
        Fail(archive, why);
        return false;
    }
    bool placed = false;
    if (outcome == CExportManager::ZipOutcome::done) {
        // A reported success is not enough: the archive must also exist before anything at the
        // destination is replaced.
        if (!FileUtils::FileExist(built)) {
            ZLOG_ERROR("Export: the archiver left no archive for %s", archive.c_str());
            Fail(archive, "the archiver left no archive");
        } else if (std::string why; !PlaceArchive(built, archive, why)) {
            ZLOG_ERROR("Export: cannot put the archive at %s: %s", archive.c_str(), why.c_str());
            Fail(archive, "cannot put the archive there: " + why);
        } else {
            placed = true;
            ZLOG_INFO("Export: archive %s made", archive.c_str());
        }
    } else {
        Fail(archive, why);
    }
    // Reached for every outcome but notStarted. If placing failed, the built archive goes with the
    // folder. A failed removal is logged and does not change the result.
    if (!FileUtils::RmDir(m_root, 0))
        ZLOG_ERROR("Delete Output folder: %s fail.", m_root.c_str());
    return placed;
}
