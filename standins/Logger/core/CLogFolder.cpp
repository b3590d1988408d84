/*
 * Names, lists and removes the logs of one folder, where a log and its index are a pair sharing a
 * title. Titles are built from the time of the first message, and TitleBefore() orders them with
 * numeric suffixes taken as numbers, which lets Logs() return the oldest first. RemoveOldest()
 * relies on that order and takes the first log that may go. The only state is the path: the folder
 * is read anew at each call.
 */
#include "CLogFolder.h"

#include "core/CLog.h"
#include "core/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

CLogFolder::CLogFolder(std::string path) : m_path(std::move(path)) {}

std::string CLogFolder::TitleOf(const SYSTEMTIME& t)
{
    // Fixed widths with leading zeros make text order equal time order: 5 March 2024, 07:08:09.012
    // gives "20240305_070809_012".
    char text[64];
    std::snprintf(text, sizeof text, "%04u%02u%02u_%02u%02u%02u_%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    return text;
}

std::string CLogFolder::NewLogPath(const SYSTEMTIME& firstMessage) const
{
    return NewLogPath(TitleOf(firstMessage));
}

std::string CLogFolder::NewLogPath(const std::string& title) const
{
    std::error_code ec;
    fs::create_directories(m_path, ec);
    std::string candidate = title;
    // Either file of a pair makes the title taken, so a stray index is not attached to a new log.
    // With "x.otr" and "x_1.lif" present the result is "x_2.otr". The name is only chosen, not
    // reserved: the caller must create the file before asking again.
    for (int n = 1; FileUtils::FileExist(m_path + "/" + candidate + ".otr") ||
                    FileUtils::FileExist(m_path + "/" + candidate + ".lif");
         ++n)
        candidate = title + "_" + std::to_string(n);
    return m_path + "/" + candidate + ".otr";
}

bool CLogFolder::TitleBefore(const std::string& a, const std::string& b)
{
    // Equal up to a "_<digits>" suffix: the shorter run of digits is the smaller number.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    auto digits = [](const std::string& s, size_t from) {
        size_t end = from;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
            ++end;
        return end - from;
    };
    // Goes back to the start of the digit run in which the names part, so that whole numbers are
    // compared. For "x_2.otr" and "x_10.otr" the runs are 1 and 2 digits long, so "x_2" comes
    // first, though plain text order says otherwise.
    size_t start = i;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(a[start - 1])))
        --start;
    const size_t da = digits(a, start), db = digits(b, start);
    if (da != db && da > 0 && db > 0)
        return da < db;
    // Runs of equal length compare correctly as text. The plain title also comes before its "_1",
    // since "." sorts before "_".
    return a < b;
}

std::vector<std::string> CLogFolder::Logs(const std::string& exclude) const
{
    std::vector<std::string> logs;
    std::error_code ec;
    for (fs::directory_iterator it(m_path, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".otr" || !it->is_regular_file(ec))
            continue;
        fs::path index = p;
        index.replace_extension(".lif");
        // The exclusion compares text, so the path must be spelled as the folder's path plus the
        // file name, as NewLogPath() spells it.
        if (p.string() == exclude || !fs::exists(index, ec))
            continue;
        logs.push_back(p.string());
    }
    std::sort(logs.begin(), logs.end(), [](const std::string& a, const std::string& b) {
        return TitleBefore(fs::path(a).filename().string(), fs::path(b).filename().string());
    });
    return logs;
}

bool CLogFolder::RemoveOldest(const std::set<std::string>& keep) const
{
    for (const std::string& log : Logs()) {
        if (keep.count(log))
            continue;
        std::error_code ec;
        fs::path index = log;
        index.replace_extension(".lif");
        const bool removed = fs::remove(log, ec);
        fs::remove(index, ec);
        // One log per call: the caller measures the free space again before giving up another.
        if (removed) {
            ZLOG_NOTICE("the disk is full: removed the oldest log %s", log.c_str());
            return true;
        }
        ZLOG_WARNING("cannot remove the old log %s: %s", log.c_str(), ec.message().c_str());
    }
    return false;
}
