#pragma once
// The signalling viewer's core tests: its services built from test parts, a database of
// chosen messages, and recorders of what the viewer hands to its dialogs and its frame.
#include "DbTestSupport.h"
#include "ManualEventSink.h"
#include "RenderTestSupport.h"
#include "ZirkTestSupport.h"
#include "core/CCallflowCache.h"
#include "core/CCallflowDeskWorker.h"
#include "core/CallflowDeskServices.h"
#include "core/ICallflowDeskFrameMessages.h"
#include "core/ICallflowRowSink.h"
#include "database/CBankWrapper.h"
#include "core/CImcBulidIn.h"
#include "core/CXMLAdapter.h"
#include "database/CCustomizedFavorite.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cftest {

// The messages of the selection tests: one per debug level, the three kinds of ASN.1 dump,
// and one whose text is empty. Chip type 100 (five columns).
enum : uint32_t {
    kInfo = 0x10, kValue, kSig, kWarning, kError, kEmpty,
    kEpsPlain = 0x20, kEpsSecurity, kIpPkg, kRrc,
};

// A format line of the database: the text and its one argument.
inline std::string Trace(const std::string& format)
{
    return "MVTEL_TRACE(\"" + format + "\"" + (format.empty() ? "" : ", v") + ");";
}

inline std::vector<rendertest::Def> SelectionDefs()
{
    return {
        {kInfo, "MM", "INFO_MSG", Trace("info %d"), "P_INFO"},
        {kValue, "MM", "VALUE_MSG", Trace("value %d"), "P_VALUE"},
        {kSig, "MM", "SIG_MSG", Trace("attach %d"), "P_SIG"},
        {kWarning, "MM", "WARNING_MSG", Trace("warning %d"), "P_WARNING"},
        {kError, "MM", "ERROR_MSG", Trace("error %d"), "P_ERROR"},
        {kEmpty, "MM", "EMPTY_MSG", Trace(""), "P_SIG"},
        {kEpsPlain, "EPS_PLAIN_DUMP", "EPS_PLAIN", Trace("nas %d"), "P_SIG"},
        {kEpsSecurity, "EPS_SECURITY_DUMP", "EPS_SECURITY", Trace("nas %d"), "P_SIG"},
        {kIpPkg, "IP_PKG_DUMP", "IP_PKG", Trace("ip %d"), "P_SIG"},
        {kRrc, "LTE_RRC_UL_DCCH_DUMP", "RRC_UL", Trace("rrc %d"), "P_SIG"},
    };
}

// Loads the selection database for every device; the message filter passes everything.
class SelectionDb {
public:
    SelectionDb()
    {
        static int version = 0;
        rendertest::LoadDatabase(m_dir, ++version, 100, SelectionDefs());
        CFilterMgr::Instance().OpenEntireFilter();
    }

private:
    zirktest::TempDir m_dir;
};

// Puts ZIRK_DATA_DIR back when it goes: declared before a rendertest::TestDb, which points the
// variable at its own folder and unsets it at the end, it keeps the program's data folder for
// the tests after it.
class DataDirRestore {
public:
    DataDirRestore()
    {
        if (const char* dir = std::getenv("ZIRK_DATA_DIR"))
            m_dir = dir;
    }
    ~DataDirRestore()
    {
        if (m_dir)
            setenv("ZIRK_DATA_DIR", m_dir->c_str(), 1);
    }
    DataDirRestore(const DataDirRestore&) = delete;
    DataDirRestore& operator=(const DataDirRestore&) = delete;

private:
    std::optional<std::string> m_dir;
};

// A live message of the selection database with one argument word.
inline std::shared_ptr<CZIRKMessage> Live(uint32_t id, uint64_t number = 1, int device = 0, uint32_t argument = 7)
{
    auto message = rendertest::Omni(100, id, rendertest::Words({argument}), -1, 0, device);
    message->SetMessageNumber(number);
    return message;
}

// Rows a dialog double was given, as lines, under a lock (the frame thread adds them).
class RowLines {
public:
    void Add(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_rows.push_back(std::move(line));
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_rows.clear();
    }
    std::vector<std::string> Rows() const
    {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_rows;
};

// The frame's side of the core's messages, doing nothing: a test's frame overrides what it
// follows.
class FrameMessages : public ICallflowDeskFrameMessages {
public:
    void OnChangeDatabase(int, bool) override {}
    void OnSetTitle() override {}
    void OnClearMessages() override {}
    void OnRestartWorker() override {}
    void OnShowMessage(uint64_t) override {}
    void OnPlayState(int) override {}
    void OnReloadLog() override {}
    void OnFavoriteClosed() override {}
    void OnRemoteTextQueued() override {}
    void OnFontChanged() override {}
    void OnCachedTextQueued() override {}
    void OnRemotePcapQueued() override {}
    void OnDecodedText(uint64_t) override {}
    void OnExportDone(uint64_t) override {}
};

// The NAS/AS dialog's rows as "index message colour" lines; AddRow may throw on demand.
class NasAsRecorder : public INasAsRowSink, public RowLines {
public:
    void AddRow(const std::string& index, const std::string&, const std::string& message, const std::string&,
                uint32_t color) override
    {
        if (m_throw)
            throw std::runtime_error("dialog gone");
        Add(index + " " + message + " " + std::to_string(color));
    }
    void ClearRows() override { Clear(); }
    bool m_throw = false;
};

// The favourites dialog's rows as "id index" lines.
class FavoriteRecorder : public IFavoriteRowSink, public RowLines {
public:
    void AddRow(int msgId, const std::string& index, const std::string&, const std::string&, const std::string&,
                uint32_t) override
    {
        Add(std::to_string(msgId) + " " + index);
    }
    void ClearRows() override { Clear(); }
};

// The core's services as a test makes them: its own dispatcher and favourites list, the
// process's filter and database, a notifier that keeps what it is asked to show, a settings
// store of its own.
class Services {
public:
    Services()
        : m_favorites({m_dir.Path()}, *CBankWrapper::Instance(0)), m_config(m_dir / "zirk.xml"),
          m_services{m_dispatcher, CFilterMgr::Instance(), *CBankWrapper::Instance(0), m_favorites, m_notifier,
                     m_config, nullptr, CImcBulidIn::Instance()}
    {
    }

    const CallflowDeskServices& Get() const { return m_services; }
    CMessageDispatcher& Dispatcher() { return m_dispatcher; }
    CCustomizedFavorite& Favorites() { return m_favorites; }
    dbtest::RecordingNotifier& Notifier() { return m_notifier; }
    CXMLAdapter& Config() { return m_config; }
    const zirktest::TempDir& Dir() const { return m_dir; }

private:
    zirktest::TempDir m_dir;
    CMessageDispatcher m_dispatcher;
    CCustomizedFavorite m_favorites;
    dbtest::RecordingNotifier m_notifier;
    CXMLAdapter m_config;
    CallflowDeskServices m_services;
};

// The index texts of the cached rows, in order.
inline std::vector<std::string> Indexes(const CCallflowCache& cache)
{
    std::vector<std::string> indexes;
    for (size_t i = 0, n = cache.Size(); i < n; ++i)
        if (auto row = cache.Row(i))
            indexes.emplace_back(row->Index());
    return indexes;
}

} // namespace cftest
