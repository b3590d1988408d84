/*
 * Asks the log loader for its newest file names and passes on, in the same order, those whose
 * files are big enough to hold a record.
 */
#include "NewestAudioLogs.h"

#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/FileUtils.h"

namespace {
// A log of this size or less holds no record.
constexpr int64_t kEmptyLogSize = 4;
} // namespace

bool NewestAudioLogs(CImcBulidIn& requests, int count, std::vector<std::string>& logs)
{
    std::vector<std::string> names;
    int value = -1;
    if (!requests.GetLogFilesName(count, names, value))
        return false;
    logs.clear();
    for (std::string& name : names) {
        if (FileUtils::GetFileSize(name) <= kEmptyLogSize) {
            ZLOG_ERROR("The log file: %s size is 0. Don't audio data file.", name.c_str());
            continue;
        }
        logs.push_back(std::move(name));
    }
    // True even when every name was dropped, so logs can be empty here.
    return true;
}
