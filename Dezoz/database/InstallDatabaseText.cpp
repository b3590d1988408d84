/*
 * Installs a database text in steps ordered so that a failure leaves the folder in use unchanged.
 * The candidate must first yield a version; then the target folder is chosen, the text in use is
 * copied to a ".bak" and the new text replaces the target. Only after both copies succeed is the
 * database folder switched. Each step records its failure in the one DatabaseInstall that is
 * returned.
 */
#include "InstallDatabaseText.h"

#include "CBankWrapper.h"
#include "CDataReader.h"
#include "core/CLog.h"
#include "platform/CReplacingFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Equivalence needs existing paths, so a folder not yet created is compared by its normalised path
// instead; if either path cannot be resolved, the two count as different.
bool SameFolder(const std::string& a, const std::string& b)
{
    std::error_code errorA, errorB;
    if (fs::equivalent(a, b, errorA))
        return true;
    const fs::path x = fs::weakly_canonical(fs::path(a).lexically_normal(), errorA);
    const fs::path y = fs::weakly_canonical(fs::path(b).lexically_normal(), errorB);
    return !errorA && !errorB && x == y;
}

// The folder to write: the one in use, or the data folder's counterpart of a shipped one.
std::string TargetFolder(const std::string& inUse, const DatabaseFolders& folders)
{
    if (folders.program.empty() || folders.data.empty() || SameFolder(folders.program, folders.data))
        return inUse;
    // With program "/p" and data "/d", a folder in use of "/p/DB/0" gives "/d/DB/0"; any other
    // folder is written where it is.
    for (const char* sub : {"/DB", "/DB/0"}) {
        if (SameFolder(inUse, folders.program + sub))
            return folders.data + sub;
    }
    return inUse;
}

// Always returns false, so a copy step can record its failure and return in one statement.
bool Fail(DatabaseInstall& result, const std::string& what, int error)
{
    result.outcome = DatabaseInstall::Outcome::copyFailed;
    result.error = error;
    result.reason = what + ": " + std::strerror(error);
    return false;
}

// Replaces target whole with a copy of source; the target keeps its mode (0644 when new).
bool CopyReplacing(const std::string& source, const std::string& target, DatabaseInstall& result)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(result, "cannot read " + source, errno);
    CReplacingFile out;
    bool ok = out.Open(target, CReplacingFile::ModeRule::keepOld);
    std::vector<char> buffer(1 << 20);
    int readError = 0;
    while (ok) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // Saved at once, since the close below may change errno.
        if (got < 0)
            readError = errno;
        if (got <= 0)
            break;
        ok = out.Write(buffer.data(), static_cast<size_t>(got));
    }
    ::close(in);
    // A partly read source must not be committed over the target.
    if (readError != 0) {
        out.Discard();
        return Fail(result, "cannot read " + source, readError);
    }
    if (!ok || !out.Commit())
        return Fail(result, "cannot write " + target + " (" + out.GetError() + ")", out.GetErrno());
    return true;
}

} // namespace

DatabaseInstall InstallDatabaseText(const std::string& path, const DatabaseFolders& folders)
{
    DatabaseInstall result;
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error))
        return result;
    EChipType chip{};
    if (CDataReader::ReadVersion(path, result.version, chip) != CDataReader::DB_NO_ERROR) {
        ZLOG_ERROR("%s does not read as a database text (no version); nothing installed", path.c_str());
        result.outcome = DatabaseInstall::Outcome::noVersion;
        return result;
    }
    const std::string inUse = CBankWrapper::GetDBPath();
    if (inUse.empty()) {
        Fail(result, "no database folder is set", ENOENT);
        ZLOG_ERROR("%s", result.reason.c_str());
        return result;
    }
    const std::string folder = TargetFolder(inUse, folders);
    result.target = folder + "/" + CBankWrapper::kDatabaseFileName;
    const bool moves = folder != inUse;
    // create_directories also returns false when the folder already exists, so only the error code
    // tells a failure.
    if (moves && !fs::create_directories(folder, error) && error) {
        Fail(result, "cannot create " + folder, error.value());
        ZLOG_ERROR("%s", result.reason.c_str());
        return result;
    }
    // Still resolved in the old folder: on a move, the backup holds the text from there but lies
    // beside the new target.
    const std::string current = CBankWrapper::GetDBFilePath();
    if (fs::is_regular_file(current, error)) {
        if (!CopyReplacing(current, result.target + ".bak", result)) {
            ZLOG_ERROR("%s", result.reason.c_str());
            return result;
        }
        result.backup = result.target + ".bak";
    }
    if (!CopyReplacing(path, result.target, result)) {
        ZLOG_ERROR("%s", result.reason.c_str());
        return result;
    }
    if (moves) {
        result.previousFolder = inUse;
        CBankWrapper::SetDBPath(folder);
    }
    result.outcome = DatabaseInstall::Outcome::installed;
    ZLOG_NOTICE("%s (version 0x%08x) installed as %s", path.c_str(), result.version, result.target.c_str());
    return result;
}
