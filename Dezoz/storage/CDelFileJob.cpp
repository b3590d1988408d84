/*
 * Works through a list of log files from front to back and logs for each one whether it was kept,
 * deleted or could not be deleted. One failed deletion does not stop the rest, but an exception
 * ends the job with false.
 */
#include "CDelFileJob.h"

#include "COpenFileRegistry.h"
#include "core/CLog.h"
#include "core/FileUtils.h"

#include <cerrno>

CDelFileJob::CDelFileJob(std::list<std::string> paths, std::shared_ptr<const COpenFileRegistry> openFiles)
    : m_paths(std::move(paths)), m_openFiles(std::move(openFiles))
{
}

bool CDelFileJob::DoWork()
{
    try {
        while (!m_paths.empty()) {
            const std::string& path = m_paths.front();
            // Checked again here: a writer may have opened the file since the pass chose it.
            if (m_openFiles && m_openFiles->Contains(path))
                ZLOG_NOTICE("Keep log file %s, it is open for writing.", path.c_str());
            else if (FileUtils::FileExist(path) && FileUtils::RmFile(path))
                ZLOG_NOTICE("Delete log file %s automatically.", path.c_str());
            else
                ZLOG_NOTICE("Delete log file %s failed, error:%d.", path.c_str(), errno);
            // path refers to the front element, so the pop must come after its last use.
            m_paths.pop_front();
        }
        return true;
    } catch (...) {
        ZLOG_WARNING("DelFileJob error:%d", errno);
        return false;
    }
}
