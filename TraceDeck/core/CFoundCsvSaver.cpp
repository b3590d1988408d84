/*
 * Runs one CSV save at a time: Save stores the inputs and starts the thread, Process writes the
 * file and posts its end through the sink, and OnSaved joins the thread before it reads the
 * result.
 */
#include "CFoundCsvSaver.h"

#include "core/CLog.h"

CFoundCsvSaver::CFoundCsvSaver(const WorkerSinkFactory& sinks)
    : CThread("FoundCsvSave", CThreadPriority::Role::bulk), m_sink(sinks(*this))
{
}

CFoundCsvSaver::~CFoundCsvSaver()
{
    // The thread must end first, since Process posts through m_sink.
    StopAndWait();
    m_sink.reset();
}

bool CFoundCsvSaver::Save(std::vector<std::string> columns, std::shared_ptr<const CFoundRowStore> rows,
                          std::string path, Done done)
{
    if (m_busy)
        return false;
    StopAndWait(); // the last run has posted its end and is leaving
    m_busy = true;
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    m_path = std::move(path);
    m_done = std::move(done);
    Create();
    return true;
}

void CFoundCsvSaver::Process()
{
    m_error.clear();
    m_ok = CFoundResults::SaveCsv(m_columns, *m_rows, m_path, m_error);
    if (!m_ok)
        ZLOG_ERROR("%s", m_error.c_str());
    PostSaved(m_sink.get());
}

void CFoundCsvSaver::OnSaved()
{
    StopAndWait();
    m_busy = false;
    m_rows.reset();
    if (m_done) {
        // m_busy is already false and m_done is emptied before the call, so a Save from inside
        // done is accepted and its callback kept.
        const Done done = std::move(m_done);
        m_done = nullptr;
        done(m_ok, m_error);
    }
}
