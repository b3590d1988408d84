#pragma once
#include "platform/CSystemTime.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The folder of the Logger's logs (omni_data): each log "<title>.otr" with its index
// "<title>.lif". Titles are the time of the log's first message, "%Y%m%d_%H%M%S_mmm", with
// "_<n>" added when the name is taken, so that name order is time order.
//
// Stateless beyond its path: every call looks at the folder. Any thread.
class CLogFolder {
public:
    explicit CLogFolder(std::string path);

    const std::string& Path() const { return m_path; }
    // A path for a new log whose first message came at the time; nothing of that title
    // (log, index or raw dump title) exists yet. Creates the folder.
    std::string NewLogPath(const SYSTEMTIME& firstMessage) const;
    // A path for a new log of the title (or the title with "_<n>").
    std::string NewLogPath(const std::string& title) const;
    // The logs that have their index, oldest first; the excluded path is left out.
    std::vector<std::string> Logs(const std::string& exclude = {}) const;
    // Removes the oldest log (with its index) not in keep; false when there is none.
    bool RemoveOldest(const std::set<std::string>& keep) const;

    // Name order that puts "x_2" before "x_10".
    static bool TitleBefore(const std::string& a, const std::string& b);
    // "%Y%m%d_%H%M%S_mmm" of the time.
    static std::string TitleOf(const SYSTEMTIME& time);

private:
    std::string m_path;
};
