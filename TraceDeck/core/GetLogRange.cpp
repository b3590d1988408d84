#include "GetLogRange.h"

#include "core/CLog.h"
#include "storage/CLogExtFile.h"

bool GetLogRange(const std::string& logPath, uint64_t& first, uint64_t& last)
{
    std::string error;
    return GetLogRange(logPath, first, last, error);
}

bool GetLogRange(const std::string& logPath, uint64_t& first, uint64_t& last, std::string& error)
{
    CLogExtFile index("TraceDeck-utils");
    if (!index.Open(logPath, 0, 0)) {
        error = index.GetError();
        ZLOG_ERROR("open file %s failed, error: %s", logPath.c_str(), error.c_str());
        return false;
    }
    // An index without elements (an empty log) gives the empty range: every number is
    // outside it.
    if (!index.GetAreas(first, last)) {
        first = CLogExtFile::kNotFound;
        last = 0;
    }
    index.Close();
    return true;
}
