/*
 * Carries out the steps of a log export on the file system and over IMC messages, each callable on
 * its own. GetOmnitraceName yields the list of logs; CopyExportedFile and CopyFolder bring files
 * into a folder; MergeOmnitraceFiles then joins the copies there into the first one, so it needs
 * the copying done before it; ZipOmnitraceFile runs the archiver as a child process. The merge
 * rests on the 32-bit offset in a log's first four bytes, which is checked before use and moved
 * forward after each append. Failures come back as a result plus an optional text, with the
 * details in the trace log.
 */
#include "CExportManager.h"

#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/FileUtils.h"
#include "core/ImcMessages.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CFile.h"
#include "platform/CFileException.h"
#include "storage/CDiskManager.h"
#include "storage/COmnitraceFile.h"
#include "storage/COmnitraceFileHeader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace {

// Records begin right after the four bytes of the header offset, so this is also the smallest
// valid offset and the size of a log that holds nothing.
constexpr uint32_t kMergeFirstRecord = 4;
constexpr int kMergeDeleteAttempts = 10;
// The archiver's output goes into the trace log up to this much per stream.
constexpr size_t kLoggedOutput = 8192;

std::string ManagerPath(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

// For the trace log only: the process is started from the argument vector itself. {"zip", "a b"}
// becomes "zip" "a b", so an argument with blanks can still be told apart.
std::string ZipCommandText(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& arg : argv)
        text += (text.empty() ? "\"" : " \"") + arg + "\"";
    return text;
}

// Lets the callers report a reason without testing the optional pointer each time; a null why
// drops the text.
void Say(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
}

// 8192 bytes pass unchanged; 8193 bytes come out as the first 8192 followed by "...".
std::string CutZipOutput(const std::string& text)
{
    return text.size() <= kLoggedOutput ? text : text.substr(0, kLoggedOutput) + "...";
}

// A file shorter than four bytes gives false and leaves offset untouched, so callers set it to 0
// beforehand, as their log lines print it either way.
bool ReadHeaderOffset(CFile& file, uint32_t& offset)
{
    uint8_t bytes[4] = {};
    file.SeekToBegin();
    if (file.Read(bytes, 4) != 4)
        return false;
    // Each byte is widened to an unsigned 32-bit value before its shift, so a top byte of 0x80 or
    // more does not run into a sign bit. The bytes 10 02 00 00 (hex) give 0x210, which is 528.
    offset = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    return true;
}

// The mirror of ReadHeaderOffset, independent of the machine's byte order. It leaves the file
// position at 4, so whoever writes next has to seek first.
void WriteHeaderOffset(CFile& file, uint32_t offset)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                              static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 24)};
    file.SeekToBegin();
    file.Write(bytes, 4);
}

// A closed log: its header offset lies between the first record and the end.
bool SoundHeaderOffset(CFile& file, uint32_t& offset)
{
    // Both ends are included: in a 100-byte file 4 (no records) and 100 pass, while 0 and 101 are
    // refused. AppendRecords relies on the lower bound when it subtracts 4.
    return ReadHeaderOffset(file, offset) && offset >= kMergeFirstRecord && offset <= file.GetLength();
}

} // namespace

CExportManager& CExportManager::Instance()
{
    // A local static is built once even when several threads arrive together; the others wait
    // until the path has been fetched.
    static CExportManager instance(CImcBulidIn::Instance().GetFmtLogPath());
    return instance;
}

bool CExportManager::NeverExported(const std::string& name)
{
    const std::string lock = ".lock";
    // The length test must come first: for a name shorter than ".lock" the unsigned subtraction
    // would wrap and compare would throw. "a.lock" and ".lock" match, "a.lock.txt" does not.
    return name == "dbkey" ||
           (name.size() >= lock.size() && name.compare(name.size() - lock.size(), lock.size(), lock) == 0);
}

// Sorts the run's result in a fixed order: not started, timed out, ended by a signal, then the
// exit code. The later fields are only looked at once the earlier cases are ruled out.
CExportManager::ZipOutcome CExportManager::ZipOmnitraceFile(const ProcessRequest& request, std::string* why)
{
    const std::string command = ZipCommandText(request.argv);
    ZLOG_INFO("zip command is: %s", command.c_str());
    const ProcessResult result = CProcessRunner::Run(request);
    if (!result.started) {
        ZLOG_ERROR("ZipOmnitraceFile fail, ErrCode: %d, CreateProcess parameters: %s (%s)", ENOENT, command.c_str(),
                   result.error.c_str());
        Say(why, "the archiver " + (request.argv.empty() ? std::string() : request.argv.front()) +
                     " did not start: " + result.error);
        return ZipOutcome::notStarted;
    }
    if (result.timedOut) {
        ZLOG_WARNING("ZipOmnitraceFile timeout, ErrCode: %d", ETIMEDOUT);
        // The cast to whole seconds truncates, so a limit of 1500 ms is reported as 1 s.
        Say(why, "the archiver took longer than " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(request.timeout).count()) +
                     " s and was ended");
        return ZipOutcome::timedOut;
    }
    ZLOG_INFO("Zip proc: %s%s", CutZipOutput(result.out).c_str(), CutZipOutput(result.err).c_str());
    // For a signalled process exitCode holds the signal number. Tested after the exit codes,
    // signal 1 would pass for a mere warning.
    if (result.signaled) {
        ZLOG_ERROR("ZipOmnitraceFile: the archiver ended on signal %d", result.exitCode);
        Say(why, "the archiver ended on signal " + std::to_string(result.exitCode));
        return ZipOutcome::failed;
    }
    if (result.exitCode >= 2) {
        ZLOG_ERROR("ZipOmnitraceFile: the archiver failed with exit code %d", result.exitCode);
        // The error stream explains a failure best; standard output stands in when it is empty.
        // The caller's text takes at most 300 characters of it, while the log line above has up to
        // 8192 per stream.
        const std::string said = result.err.empty() ? result.out : result.err;
        Say(why, "the archiver failed with exit code " + std::to_string(result.exitCode) +
                     (said.empty() ? std::string() : ": " + said.substr(0, 300)));
        return ZipOutcome::failed;
    }
    if (result.exitCode == 1)
        ZLOG_WARNING("ZipOmnitraceFile: the archiver warned (exit code 1); the archive is kept");
    return ZipOutcome::done;
}

bool CExportManager::CopyFolder(const std::string& destination, const std::string& source, std::string* why)
{
    // The destination is made before the source is looked at, so a missing source still leaves an
    // empty folder behind and counts as success.
    if (!FileUtils::DirExist(destination) && !FileUtils::MkDir(destination)) {
        ZLOG_ERROR("Create folder: %s fail.", destination.c_str());
        Say(why, "cannot make " + destination + ": " + std::strerror(errno));
        return false;
    }
    if (!FileUtils::DirExist(source))
        return true;
    return CopyFolderEntries(destination, source, why);
}

bool CExportManager::CopyFolderEntries(const std::string& destination, const std::string& source, std::string* why)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code forms of the constructor and of increment are used so that an unreadable
    // folder becomes a result and not an exception.
    fs::directory_iterator it(source, error);
    if (error) {
        Say(why, "cannot read " + source + ": " + error.message());
        return false;
    }
    // When increment fails it turns the iterator into the end iterator. The loop then stops as if
    // it were finished, and only the test of error after it tells the two cases apart.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string target = ManagerPath(destination, name);
        std::error_code kindError;
        // symlink_status does not follow links, so a link to a folder is not entered and a cycle
        // of links cannot recurse. Such a link fails the regular-file test below as well and is
        // left out; a link to a regular file does reach the copy.
        if (fs::is_directory(it->symlink_status(kindError))) {
            // Only folders are skipped for a leading dot; files with such names are copied.
            if (name.front() == '.')
                continue;
            if (!FileUtils::DirExist(target) && !FileUtils::MkDir(target)) {
                ZLOG_ERROR(" Create folder: %s fail.", target.c_str());
                Say(why, "cannot make " + target + ": " + std::strerror(errno));
                return false;
            }
            CopyFolder(target, ManagerPath(source, name));
        } else if (fs::is_regular_file(it->status(kindError)) && !NeverExported(name)) {
            const std::string from = ManagerPath(source, name);
            std::string reason;
            // The first file that cannot be copied ends the walk of this folder; what was copied
            // before it stays in place.
            if (!CopyExportedFile(from, target, &reason)) {
                ZLOG_ERROR("CopyFile %s to %s fail. errCode::%d", from.c_str(), target.c_str(), errno);
                Say(why, from + ": " + reason);
                return false;
            }
        }
    }
    if (error)
        Say(why, "cannot read " + source + ": " + error.message());
    return !error;
}

bool CExportManager::OpenFile(CFile& file, const std::string& path, unsigned flags, std::string* why)
{
    // Tested ahead of Open so that a missing file is reported with the fixed text kNoSuchFile
    // rather than with the text of the open error.
    if (!FileUtils::FileExist(path)) {
        ZLOG_ERROR("File: %s doesn't exist.", path.c_str());
        Say(why, kNoSuchFile);
        return false;
    }
    CFile::OpenError error;
    if (!file.Open(path, flags, &error)) {
        ZLOG_ERROR("Open file: %s error! ErrorMessage: %s.", path.c_str(), error.text.substr(0, 1024).c_str());
        Say(why, error.text.substr(0, 1024));
        return false;
    }
    return true;
}

bool CExportManager::CopyExportedFile(const std::string& source, const std::string& destination, std::string* why)
{
    try {
        std::string trimmed = destination;
        // Trailing separators go first, otherwise the last cut would fall behind the name:
        // "/out/a.log/" becomes "/out/a.log" and its parent "/out".
        while (!trimmed.empty() && FileUtils::IsSeparator(trimmed.back()))
            trimmed.pop_back();
        const size_t cut = trimmed.find_last_of("\\/");
        const std::string parent = cut == std::string::npos ? std::string() : trimmed.substr(0, cut);
        // A folder that cannot be made is only logged here; the copy below then decides the
        // result. The parent is empty for a bare name and for a file directly under the root, and
        // nothing is made then.
        if (!parent.empty() && !FileUtils::DirExist(parent) && !FileUtils::MkDir(parent))
            ZLOG_ERROR("Path: %s.", parent.c_str());
        if (!FileUtils::FileExist(source)) {
            ZLOG_ERROR("File: %s doesn't exist.", source.c_str());
            Say(why, kNoSuchFile);
            return false;
        }
        const bool copied = FileUtils::CpFileEx(source, destination, 0) != 0;
        if (!copied) {
            // errno is saved before the logging call, which may change it, so the log and the
            // caller name the same error.
            const int code = errno;
            ZLOG_ERROR("ErrCode: %d, Can't copy file: %s to: %s", code, source.c_str(), destination.c_str());
            Say(why, std::string("cannot copy it: ") + std::strerror(code));
        }
        ZLOG_NOTICE("Copying file: %s", source.c_str());
        return copied;
    } catch (const std::exception& e) {
        ZLOG_FATAL("copy file error at %d", errno);
        Say(why, std::string("cannot copy it: ") + e.what());
        return false;
    }
}

// Works on the copies in folder, found by the name part of each path, while the result and
// notMerged speak in the caller's original paths. The first copy is checked once; after that
// headerOffset carries the end of the merged records from one append to the next and finally to
// WriteMergedHeader.
std::vector<std::string> CExportManager::MergeOmnitraceFiles(const std::vector<std::string>& paths,
                                                             const std::string& folder, NotMerged* notMerged)
{
    const auto leftOut = [notMerged](const std::string& path, const std::string& why) {
        if (notMerged)
            notMerged->emplace_back(path, why);
    };
    // With no log or a single one there is nothing to join: the list comes back as it is, and no
    // file is opened or checked.
    if (paths.size() < 2)
        return paths;
    COmnitraceFileHeader header; // created now
    const std::string destination = ManagerPath(folder, FileUtils::GetNameInPath(paths.front()));
    ZLOG_NOTICE("Merge dst file: %s", destination.c_str());
    uint32_t headerOffset = 0;
    {
        // The inner block ends the life of this read-only file object before the loop opens the
        // same path for writing.
        CFile first;
        std::string why;
        const bool opened = OpenFile(first, destination, CFile::modeRead, &why);
        if (opened && !SoundHeaderOffset(first, headerOffset)) {
            ZLOG_ERROR("Merge dst file: %s is no closed log (header offset %u of %llu bytes); nothing merged",
                       destination.c_str(), headerOffset, static_cast<unsigned long long>(first.GetLength()));
            why = "it is no finished log, the others cannot be merged into it";
        }
        // why is set by a failed open or by the bad offset above, so a non-empty text stands for
        // either case.
        if (!why.empty()) {
            // Nothing is merged or deleted: every copy goes into the archive as it is.
            leftOut(paths.front(), why);
            return {};
        }
    }
    std::vector<std::string> merged{paths.front()};
    for (size_t i = 1; i < paths.size(); ++i) {
        const std::string source = ManagerPath(folder, FileUtils::GetNameInPath(paths[i]));
        {
            // Both file objects live in this block only, so they are gone before DeleteMerged
            // removes the source.
            CFile to;
            CFile from;
            std::string why;
            // The destination is opened afresh for each source. If that fails, only this source is
            // reported as left out, and the loop goes on with the next.
            const bool toOpen = OpenFile(to, destination, CFile::modeReadWrite, &why);
            ZLOG_NOTICE("Merge src file: %s", source.c_str());
            if (toOpen && OpenFile(from, source, CFile::modeRead, &why) && AppendRecords(to, from, headerOffset, why))
                merged.push_back(paths[i]);
            else
                leftOut(paths[i], toOpen ? why : "cannot open the merged log: " + why);
        }
        // The staged copy goes whether or not its records were taken; a refused one is named in
        // notMerged by its original path.
        DeleteMerged(source, destination);
    }
    // Needed after the last append, as the header then in the file came with a source. It also
    // runs when every source was refused: headerOffset is then still the first log's own.
    WriteMergedHeader(destination, headerOffset, header);
    return merged;
}

// Refuses a source before anything is written where it can, and moves the offset only after the
// records are in. With a destination offset of 104 and a source offset of 54, 50 bytes of records
// are added and the offset becomes 154.
bool CExportManager::AppendRecords(CFile& destination, CFile& source, uint32_t& headerOffset, std::string& why)
{
    try {
        uint32_t sourceOffset = 0;
        if (!SoundHeaderOffset(source, sourceOffset)) {
            ZLOG_WARNING("Merge src file: %s is no closed log (header offset %u of %llu bytes); not appended",
                         source.GetFilePath().c_str(), sourceOffset, static_cast<unsigned long long>(source.GetLength()));
            why = "it is no finished log";
            return false;
        }
        const uint64_t records = sourceOffset - kMergeFirstRecord;
        // records is 64 bits wide, so the sum cannot wrap: 3,000,000,000 + 2,000,000,000 stays
        // 5,000,000,000 and is refused, where 32 bits would give 705,032,704 and pass. This check
        // also makes the narrowing cast below lossless.
        if (headerOffset + records > COmnitraceFile::kMaxRecordsEnd) {
            ZLOG_WARNING("Merge src file: %s not appended: the merged log would pass 4 GiB", source.GetFilePath().c_str());
            why = "the merged log would pass 4 GiB";
            return false;
        }
        // The source's header comes along; the next source or the merged header overwrites it.
        COmnitraceFile::LogMergeInfo info{&source, &destination};
        if (!COmnitraceFile::MergeOmnitraceFiles(&info)) {
            ZLOG_WARNING("Merge src file: %s not appended", source.GetFilePath().c_str());
            why = "its records could not be appended";
            return false;
        }
        headerOffset += static_cast<uint32_t>(records);
        // Written after the records: if the append fails halfway, the file still carries the old
        // offset and the bytes behind it do not count as records.
        WriteHeaderOffset(destination, headerOffset);
        return true;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Merge src file: %s not appended: %s", source.GetFilePath().c_str(), e.what());
        why = std::string("its records could not be appended: ") + e.what();
        // The destination's offset still names its last complete state.
        return false;
    }
}

// Tries up to ten times in a row, without a pause. The merged log's existence is tested before
// each try, so a source is kept when there is no merged log beside it.
void CExportManager::DeleteMerged(const std::string& source, const std::string& destination)
{
    for (int attempt = 0; attempt < kMergeDeleteAttempts; ++attempt) {
        if (!FileUtils::FileExist(source) || !FileUtils::FileExist(destination))
            return;
        ZLOG_NOTICE("Delete merge file:%s", source.c_str());
        if (FileUtils::RmFile(source))
            return;
        ZLOG_ERROR("Delete file %s fail, ErrCode: %d.", source.c_str(), errno);
    }
}

// Has no result: a failure is only logged, and the merge still returns its list of merged paths.
void CExportManager::WriteMergedHeader(const std::string& destination, uint32_t headerOffset,
                                       COmnitraceFileHeader& header)
{
    CFile file;
    CFile::OpenError error;
    if (!file.Open(destination, CFile::modeReadWrite, &error)) {
        ZLOG_ERROR("Open file to write merged fileHeader fail.");
        return;
    }
    try {
        WriteHeaderOffset(file, headerOffset);
        // The seek is required, since writing the offset left the position at 4, where the first
        // record begins.
        file.Seek(headerOffset, CFile::begin);
        CArchive archive(&file, CArchive::store, 4096);
        header.Serialize(archive);
        // The archive buffers up to 4096 bytes. It has to be closed before the file position is
        // read, or the cut below would fall short of the header's end.
        archive.Close();
        // Nothing of an older header may follow the new one.
        file.SetLength(file.GetPosition());
    } catch (const CFileException& e) {
        ZLOG_ERROR("Serialize fileHeader fail, ErrorMessage: %s.", std::string(e.what()).substr(0, 1024).c_str());
    } catch (const CArchiveException& e) {
        ZLOG_ERROR("Serialize fileHeader fail, ErrorMessage: %s.", std::string(e.what()).substr(0, 1024).c_str());
    } catch (...) {
        ZLOG_ERROR("Serialize fileHeader fail, Reason: %d.", errno);
    }
}

void CExportManager::GetOmnitraceName(std::vector<std::string>& list, int count, bool online, const CDiskManager* disk)
{
    CImcBulidIn imc;
    if (!online) {
        auto* message = new CMsgGetLoadedLogInf;
        message->m_result = -1;
        // Offline, count and disk play no part: there is at most one log, and without one the list
        // stays as it was. It goes to the front, which makes it the first log for a later merge.
        if (imc.GetLoadedInfo(*message, "Export") && !message->m_logFile.empty()) {
            list.insert(list.begin(), message->m_logFile);
            ZLOG_INFO("The file: %s size is %d.", message->m_logFile.c_str(),
                      static_cast<int>(FileUtils::GetFileSize(message->m_logFile)));
        }
        message->DecRef();
        return;
    }
    // The log being written has to be closed before the names are asked for, since the merge
    // accepts only logs with a finished header offset. If closing fails, nothing is listed.
    if (!imc.CloseOnlineLogFile())
        return;
    count = CDiskManager::RecentFileCount(disk, count);
    std::vector<std::string> names;
    int value = -1;
    if (!imc.GetLogFilesName(count, names, value))
        return;
    for (const std::string& name : names) {
        const int64_t size = FileUtils::GetFileSize(name);
        // Four bytes or fewer hold no record, so such a log is left out, and fewer than count
        // names may result. The comparison is done in signed 64 bits, so a negative size fails it
        // too.
        if (size > kMergeFirstRecord) {
            list.push_back(name);
            ZLOG_INFO("The file: %s size is %d.", name.c_str(), static_cast<int>(size));
        } else {
            ZLOG_ERROR("The file: %s size is 0.", name.c_str());
        }
    }
}

int CExportManager::PostEraseFileCaching(const std::vector<std::string>& list)
{
    auto* message = new CMsgEraseFileCaching;
    message->m_files = list;
    message->Post();
    // Gives up the maker's reference, so the message must not be touched after this.
    message->DecRef();
    return 1;
}
