#pragma once
// What the log viewer's benchmarks share: a notifier that shows nothing, and a main that runs
// them on a QApplication (offscreen unless told otherwise) with the sample database loaded,
// its key in a data folder of the run's own.
#include "BenchApp.h"
#include "ui/CGUIWindow.h"
#include "LogBench.h"
#include "core/CFindWorkflow.h"
#include "core/CIMCMessageWrapper.h"
#include "core/CListColumn.h"
#include "core/CLogColors.h"
#include "core/CXMLAdapter.h"
#include "core/GetLogRange.h"
#include "core/INotifier.h"
#include "core/TraceDeckServices.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"
#include "core/CImcBulidIn.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tdbench {

struct Quiet : INotifier {
    void ShowMessage(const std::string&, const std::string&, Icon) override {}
};

// The module's services over a run's folder: its configuration, the shipped column catalogue,
// an IMC endpoint of its own (make a log-loader double first), hidden message windows.
struct Services {
    explicit Services(const zirktest::TempDir& dir)
        : config(dir / "zirk.xml"), colors(config),
          services{imc, columns, colors, CFilterMgr::Instance(), dispatcher, CGUIWindow::Factory(), quiet,
                   *CBankWrapper::Instance(0), CImcBulidIn::Instance()}
    {
        columns.SetConfigFolders({std::string(ZIRK_PROGRAM_DIR) + "/config"}, dir.Path());
        columns.InitColumns();
        columns.BuildCurrentColumns();
    }

    CXMLAdapter config;
    CLogColors colors;
    CListColumn columns;
    CIMCMessageWrapper imc;
    CMessageDispatcher dispatcher;
    Quiet quiet;
    TraceDeckServices services;

    // The names of the shown columns, in order.
    std::vector<std::string> ShownColumns() const
    {
        std::vector<std::string> names;
        for (const CColItem& column : *columns.CurrentColumns())
            names.push_back(column.Name);
        return names;
    }
};

// The search worker over a whole log (its first to its last message, for a collecting
// search), reporting to the listener.
inline std::unique_ptr<CFindWorkflow> WholeLogWorker(const Services& module, CSearchJob& job,
                                                      IFindProcObject& listener, const std::string& log,
                                                      uint64_t first, uint64_t last)
{
    auto worker = std::make_unique<CFindWorkflow>(module.services, job);
    worker->AddListener(&listener);
    worker->SetLogPath(log);
    worker->SetFindRange(std::to_string(first), std::to_string(last));
    return worker;
}

using benchmain::RunUntil;

// The log's first and last numbers, with every message let through the message filter.
inline void OpenWholeLog(const std::string& log, uint64_t& first, uint64_t& last)
{
    GetLogRange(log, first, last);
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    CFilterMgr::Instance().OpenEntireFilter();
}

// A log viewer over a whole log: the log's first and last numbers (every message let through
// the message filter) and the module's services over a folder of the run's own.
struct WholeLog {
    explicit WholeLog(const std::string& log) { OpenWholeLog(log, first, last); }

    uint64_t first = 0;
    uint64_t last = 0;
    zirktest::TempDir dir{logbench::Dir().Path()};
    Services module{dir};
};

inline int Main(int argc, char** argv)
{
    const int status = benchmain::RunWithApplication(argc, argv, logbench::Dir() / "data", [] {
        return CBankWrapper::Instance(0)->LoadDataBase(std::string(ZIRK_PROGRAM_DIR) + "/DB/reports.txt");
    });
    logbench::RemoveDir();
    return status;
}

} // namespace tdbench
