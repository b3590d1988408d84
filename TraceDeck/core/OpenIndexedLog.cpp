/*
 * Opens the index before the log and stops at the first failure, so a false result can mean that
 * the index object was opened and the log was not.
 */
#include "OpenIndexedLog.h"
#include "core/CLog.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"

bool OpenIndexedLog(const std::string& path, CLogExtFile& index, COmnitraceFile& log)
{
    if (!index.Open(path, 0, 0)) {
        ZLOG_WARNING("Open file %s failed! err:%s", path.c_str(), index.GetError().c_str());
        return false;
    }
    if (!log.Open(path, 0, 0, 1)) {
        ZLOG_WARNING("Open file %s failed! err:%s", path.c_str(), log.GetLastErrorText().c_str());
        return false;
    }
    return true;
}
