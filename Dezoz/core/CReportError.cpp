/*
 * Writes prefixed error lines to a report file through a shared writer. SetEnable puts a fresh
 * writer in place, WriteLog borrows it for one line and Stop closes it. Each takes the mutex only
 * to reach the pointer, so opening, writing and closing happen outside it.
 */
#include "CReportError.h"

#include "CInterfaceForLog.h"
#include "CLog.h"
#include "platform/CThreadName.h"
#include "platform/PlatformTypes.h"

#include <cstdio>
#include <utility>

CReportError& CReportError::Instance(const std::string& folder)
{
    static CReportError report(folder);
    return report;
}

CReportError::CReportError(std::string folder) : m_folder(std::move(folder)) {}

CReportError::~CReportError()
{
    Stop();
}

std::string CReportError::GetFilePath() const
{
    return m_folder + "/" + kFileName;
}

void CReportError::SetEnable(bool enable)
{
    m_enabled = enable;
    if (!enable)
        return;
    auto writer = std::make_shared<CInterfaceForLog>();
    // Without a folder there is no file: lines are then dropped, like a file that cannot be made.
    if (!m_folder.empty() && !writer->Open(GetFilePath()))
        ZLOG_WARNING("cannot create %s", GetFilePath().c_str());
    std::shared_ptr<CInterfaceForLog> old;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out rather than overwritten, so the old writer's last reference is not dropped
        // under the mutex; a WriteLog still holding it keeps it alive until its line is written.
        old = std::exchange(m_writer, std::move(writer));
    }
    // old closes its file as it goes
}

void CReportError::SetMode(bool mode)
{
    m_mode = mode;
}

void CReportError::WriteLog(std::string_view text)
{
    if (!IsAvailable())
        return;
    std::shared_ptr<CInterfaceForLog> writer;
    {
        std::lock_guard lock(m_mutex);
        writer = m_writer;
    }
    if (!writer)
        return;
    const SYSTEMTIME t = GetLocalSystemTime();
    char prefix[64];
    // The level is right-aligned to seven characters, so "ERROR" gets two spaces before it.
    snprintf(prefix, sizeof prefix, "%02d-%02d-%02d %02d:%02d:%02d.%03d T:%04X %7s: ", t.wYear, t.wMonth, t.wDay,
             t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, CThreadName::CurrentId(), CLog::LevelName(LL_ERROR));
    std::string line(prefix);
    line.append(text);
    writer->WriteLine(line);
}

void CReportError::Stop()
{
    if (!m_enabled)
        return;
    std::shared_ptr<CInterfaceForLog> writer;
    {
        std::lock_guard lock(m_mutex);
        writer = m_writer;
    }
    if (writer)
        writer->Close();
}
