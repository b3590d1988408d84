/*
 * Keeps an ordered list of log files and merges them into one on a worker thread. Add sorts each
 * new choice by creation time and appends it, and the row methods let the user change the order
 * that the merge will use. Start checks the list and the target, then gives the worker its own
 * copies, so the list can be edited while Merge runs. The result goes to the view under
 * m_viewMutex, and Detach takes the same mutex to cut the view off.
 */
#include "CMultiFileMerge.h"

#include "IMultiFileMergeView.h"

#include "core/CLog.h"
#include "core/FileUtils.h"
#include "platform/CThreadName.h"
#include "platform/CThreadPriority.h"
#include "storage/COmnitraceFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <strings.h>
#include <tuple>

namespace {

// Local time fields in order, so that keys compare as times do.
auto TimeKey(const SYSTEMTIME& t)
{
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

} // namespace

std::string CMultiFileMerge::FailedText(const std::string& reason)
{
    std::string text = kFailedText;
    text += '\n';
    text += reason;
    return text;
}

CMultiFileMerge::CMultiFileMerge(std::string dataFolder) : m_dataFolder(std::move(dataFolder)) {}

// The view is detached before the wait, so a merge that finishes during destruction no longer
// notifies it; the merge itself still runs to its end.
CMultiFileMerge::~CMultiFileMerge()
{
    Detach();
    Wait();
}

void CMultiFileMerge::Add(const std::vector<std::string>& chosen)
{
    if (chosen.empty())
        return;
    std::vector<std::pair<SYSTEMTIME, std::string>> files;
    for (const std::string& path : chosen) {
        SYSTEMTIME created{};
        FileUtils::GetFileSystemTime(path, created, FileUtils::CreationTime);
        files.emplace_back(created, path);
    }
    // Only the new files are sorted; those already listed keep their places, including any moves
    // made by hand.
    for (std::string& path : InCreationOrder(std::move(files)))
        m_paths.push_back(std::move(path));
    // The extension comes from the first path as chosen, not the earliest file, and the latest Add
    // decides for the whole list. The kind selects both the merge routine and the suffix in
    // DefaultTarget.
    m_extension = FileUtils::GetExtension(chosen.front());
    m_kind = strcasecmp(m_extension.c_str(), "otr") == 0 ? Kind::Otr : Kind::Bin;
}

std::vector<std::string> CMultiFileMerge::InCreationOrder(std::vector<std::pair<SYSTEMTIME, std::string>> files)
{
    // Equal times are all kept: without a birth time many files share one.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const auto first = TimeKey(a.first);
        const auto second = TimeKey(b.first);
        // The path breaks ties, so files with equal times come out in the same order however they
        // were chosen.
        return first != second ? first < second : a.second < b.second;
    });
    std::vector<std::string> paths;
    for (auto& file : files)
        paths.push_back(std::move(file.second));
    return paths;
}

bool CMultiFileMerge::MoveUp(size_t row)
{
    if (row == 0 || row >= m_paths.size())
        return false;
    std::swap(m_paths[row - 1], m_paths[row]);
    return true;
}

bool CMultiFileMerge::MoveDown(size_t row)
{
    // Written as row + 1 because size() - 1 would wrap around for an empty list. With three paths,
    // row 1 can move down and row 2 cannot.
    if (row + 1 >= m_paths.size())
        return false;
    std::swap(m_paths[row], m_paths[row + 1]);
    return true;
}

bool CMultiFileMerge::Remove(size_t row)
{
    if (row >= m_paths.size())
        return false;
    m_paths.erase(m_paths.begin() + static_cast<std::ptrdiff_t>(row));
    return true;
}

CMultiFileMerge::Row CMultiFileMerge::RowOf(const std::string& path)
{
    SYSTEMTIME time{};
    // On failure the time is cleared again, so the row shows "00000 00:00:00" instead of a partly
    // filled time.
    if (!FileUtils::GetFileSystemTime(path, time, FileUtils::LastWriteTime))
        time = SYSTEMTIME{};
    char text[48];
    std::snprintf(text, sizeof text, "%d%02d%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    return {FileUtils::GetNameInPath(path), text, path};
}

std::string CMultiFileMerge::DefaultTarget(std::time_t now) const
{
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // The local time becomes a file name that sorts by date, such as 20240305_140709 for 5 March
    // 2024, 14:07:09.
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    return m_dataFolder + "/omni_data/" + stamp + (m_kind == Kind::Otr ? ".otr" : ".bin");
}

std::string CMultiFileMerge::NamingAFile(const std::string& error, const std::string& target,
                                         const std::vector<std::string>& sources)
{
    // Makes sure that the reason mentions a file: an empty error gets a general text, one that
    // already contains the name of the target or a source stays unchanged, and any other gets the
    // target in front.
    if (error.empty())
        return target + ": the merge failed for a reason it did not give";
    const auto named = [&error](const std::string& path) {
        return error.find(FileUtils::GetNameInPath(path)) != std::string::npos;
    };
    if (named(target) || std::any_of(sources.begin(), sources.end(), named))
        return error;
    return target + ": " + error;
}

bool CMultiFileMerge::IsOneOf(const std::string& target, const std::vector<std::string>& paths)
{
    return std::any_of(paths.begin(), paths.end(), [&target](const std::string& path) {
        std::error_code error;
        // The text comparison catches identical paths, equivalent() catches another spelling or a
        // link to the same file. With the error_code overload a target that does not exist yet
        // yields false instead of an exception.
        return path == target || std::filesystem::equivalent(path, target, error);
    });
}

CMultiFileMerge::Outcome CMultiFileMerge::Start(const std::string& target, IMultiFileMergeView& view,
                                                std::string& result)
{
    if (m_paths.empty())
        return Outcome::Nothing;
    // An earlier worker writes m_failure, so it has to be joined before the text is cleared and
    // before m_worker is assigned again.
    Wait();
    m_failure.clear();
    // One file needs no merge: its own path is the result, and neither the view nor the worker is
    // touched.
    if (m_paths.size() == 1) {
        result = m_paths.front();
        return Outcome::Single;
    }
    // Merging a file into itself would destroy it before it is read.
    if (IsOneOf(target, m_paths)) {
        m_failure = target + ": the merged file would replace one of the files it is merged from";
        return Outcome::Refused;
    }
    FileUtils::MkDir(FileUtils::GetUpperDir(target));
    result = target;
    {
        // The view is in place before the thread starts, so even a merge that ends at once finds
        // it.
        std::lock_guard lock(m_viewMutex);
        m_view = &view;
    }
    m_worker = std::thread([this, target, sources = m_paths, kind = m_kind] { Merge(target, sources, kind); });
    return Outcome::Started;
}

void CMultiFileMerge::Merge(std::string target, std::vector<std::string> sources, Kind kind)
{
    CThreadName::SetCurrent("MultiFileMerge");
    CThreadPriority::SetCurrentBulk();
    std::string error;
    const unsigned merged = kind == Kind::Bin ? COmnitraceFile::MergeBinLogFiles(target, sources, &error)
                                              : COmnitraceFile::MergeOmnitraceFiles(target, sources, &error);
    // Exactly 1 counts as success; any other return value is treated as a failure, with or without
    // an error text.
    if (merged != 1) {
        ZLOG_AS(LL_ERROR, "CLoadMultiFileDlg::OnBnClickedOk", "merging %zu files into %s failed: %s", sources.size(),
                target.c_str(), error.c_str());
        // Stored before the view is told, so the reason is complete by the time the notification
        // arrives. The view itself receives the raw error.
        m_failure = NamingAFile(error, target, sources);
    }
    std::lock_guard lock(m_viewMutex);
    if (m_view)
        m_view->PostMergeDone(merged == 1, target, error);
}

void CMultiFileMerge::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

// Waits for a PostMergeDone in progress; once this returns, the worker makes no further call to
// the view. It must not be called from inside PostMergeDone, because the mutex is not recursive.
void CMultiFileMerge::Detach()
{
    std::lock_guard lock(m_viewMutex);
    m_view = nullptr;
}
