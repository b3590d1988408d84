#pragma once
// The log viewer's tests: its services built from test parts, the sample database, and a
// few readers of what the viewer renders.
#include "GeneratedLogSupport.h"
#include "ManualEventSink.h"
#include "ZirkTestSupport.h"
#include "core/CIMCMessageWrapper.h"
#include "core/CListColumn.h"
#include "core/CLogColors.h"
#include "core/TraceDeckServices.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "database/CBankWrapper.h"
#include "platform/CProcessRunner.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"
#include "core/CImcBulidIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace tdtest {

// The program folder's shipped configuration (the default column catalogue).
inline std::string ShippedConfig()
{
    return std::string(ZIRK_PROGRAM_DIR) + "/config";
}

// Loads a sample database for every device; the message filter passes everything.
inline void LoadSampleDatabase(int chip = 100)
{
    ASSERT_NE(CBankWrapper::Instance(0)->LoadDataBase(genlog::Database(chip)), 0);
    CFilterMgr::Instance().OpenEntireFilter();
}

// Keeps the message boxes it is asked to show.
class RecordingNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back(text);
    }
    std::vector<std::string> Shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_shown;
};

// The module's services as a test makes them: its own IMC fan-out, catalogue (the shipped
// default, saved into the test's folder), colours (over the test's own configuration file),
// dispatcher and event sinks; the process's message filter.
class Services {
public:
    Services()
        : m_config(m_dir / "config/zirk.xml"), m_colors(m_config),
          m_services{m_imc, m_columns, m_colors, CFilterMgr::Instance(), m_dispatcher, m_sinks.Factory(), m_notifier,
                     *CBankWrapper::Instance(0), CImcBulidIn::Instance(),
                     nullptr}
    {
        m_columns.SetConfigFolders({ShippedConfig()}, m_dir / "config");
        m_columns.InitColumns();
        m_columns.BuildCurrentColumns();
    }

    TraceDeckServices& Get() { return m_services; }
    zirktest::ManualEventSinks& Sinks() { return m_sinks; }
    CIMCMessageWrapper& Imc() { return m_imc; }
    CListColumn& Columns() { return m_columns; }
    CMessageDispatcher& Dispatcher() { return m_dispatcher; }
    RecordingNotifier& Notifier() { return m_notifier; }
    const zirktest::TempDir& Dir() const { return m_dir; }

private:
    zirktest::TempDir m_dir;
    CXMLAdapter m_config;
    CLogColors m_colors;
    CIMCMessageWrapper m_imc;
    CListColumn m_columns;
    CMessageDispatcher m_dispatcher;
    zirktest::ManualEventSinks m_sinks;
    RecordingNotifier m_notifier;
    TraceDeckServices m_services;
};

// A log of every kind the viewer renders: protocols 0, 1 and 2, devices 0 to 2, sources 1
// and 3, a gap after every 97 numbers.
inline CLogGenerator::Options MixedLog(uint64_t count, uint64_t first)
{
    CLogGenerator::Options o = genlog::Count(count, first);
    o.protocols = {1, 1, 1, 0, 1, 2};
    o.devices = {0, 1, 2};
    o.sources = {1, 1, 3};
    o.gapEvery = 97;
    return o;
}

// The tool's tab-separated listing as rows of its title's columns.
inline std::vector<std::map<std::string, std::string>> Listing(const std::string& log)
{
    ProcessRequest request;
    request.argv = {std::string(ZIRK_PROGRAM_DIR) + "/zirk-tool", "log", "list", "--db", genlog::Database(100), log};
    const ProcessResult r = CProcessRunner::Run(request);
    EXPECT_TRUE(r.Succeeded()) << r.error << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> titles;
    for (std::istringstream t(line); std::getline(t, line, '\t');)
        titles.push_back(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        std::map<std::string, std::string> row;
        size_t start = 0;
        for (const std::string& title : titles) {
            const size_t tab = std::min(line.find('\t', start), line.size());
            row[title] = line.substr(start, tab - start);
            start = tab + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

// A cell as the tool prints it: one line, no tabs.
inline std::string OneCell(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

} // namespace tdtest
