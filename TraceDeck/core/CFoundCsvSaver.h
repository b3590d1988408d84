#pragma once
#include "CFoundResults.h"
#include "IFoundCsvSaverMessages.h"
#include "core/CThread.h"
#include "core/IWorkerEventSink.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Saves the search results as CSV (CFoundResults::SaveCsv) on its thread "FoundCsvSave", so
// the results window stays usable meanwhile; done(ok, error) then runs on the user-interface
// thread. One save at a time.
//
// Threading: construction, Save, OnSaved and destruction on the user-interface thread.
class CFoundCsvSaver : public IFoundCsvSaverMessages, public CThread {
public:
    using Done = std::function<void(bool ok, const std::string& error)>;

    explicit CFoundCsvSaver(const WorkerSinkFactory& sinks);
    ~CFoundCsvSaver() override;

    // False when a save is going.
    bool Save(std::vector<std::string> columns, std::shared_ptr<const CFoundRowStore> rows,
              std::string path, Done done);
    bool IsBusy() const { return m_busy; }

    // IFoundCsvSaverMessages: the save ended; done runs.
    void OnSaved() override;

protected:
    void Process() override;

private:
    std::unique_ptr<IWorkerEventSink> m_sink;
    bool m_busy = false; // user-interface thread
    Done m_done;
    // Written before the thread starts, read by it, taken back after its event.
    std::vector<std::string> m_columns;
    std::shared_ptr<const CFoundRowStore> m_rows;
    std::string m_path;
    bool m_ok = false;
    std::string m_error;
};
