/*
 * Turns the log jobs' callbacks into lines of text, in the order they arrive, so that a test can
 * compare a whole sequence with expected strings. Nearly every handler formats its arguments and
 * hands the line to one locked append; the test reads the list as a copy or takes it and leaves it
 * empty. Live rows take another path: they write no line and gather in a public map that the mutex
 * does not cover.
 */
#pragma once
// A listener that writes down every call it gets, in order, for the log jobs' tests.
#include "core/IProcessOfflineLogObject.h"
#include "core/IProcessOnlineLogObject.h"
#include "core/ImcMessages.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tdtest {

// The map is ordered, so its first and last keys are the lowest and highest numbers: keys 5, 7 and
// 9 give "rows 3 5..9". The empty case returns early because there is no first or last element to
// read.
inline std::string Rows(const ParsedRows& rows)
{
    if (rows.empty())
        return "rows 0";
    return "rows " + std::to_string(rows.size()) + " " + std::to_string(rows.begin()->first) + ".." +
           std::to_string(rows.rbegin()->first);
}

// Both jobs' listener: the calls as lines ("loading 0", "page 1000 0..999 fore", "finished 999
// ok", "no message", "target 300", "begin", "end", "out of range", "range ready <path>", ...).
class JobCalls : public IProcessOfflineLogObject, public IProcessOnlineLogObject {
public:
    std::vector<std::string> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> Take()
    {
        // Reading and emptying happen under one lock, so a call arriving meanwhile lands either in
        // this result or in the next one, never in both.
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }
    int Finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    ParsedRows appended; // the live rows moved out of the cache
    std::function<void()> onAppended; // runs as each batch comes
    bool keepRows = false;            // copy the fields and leave the batch whole, as the window does

    void OnPageLoading(uint64_t n) override { Add("loading " + std::to_string(n)); }
    void OnPageLoaded(ParsedRows& rows, bool backward) override
    {
        // Cutting five characters drops the leading "rows ", and the line has to be built before
        // the batch is cleared.
        Add("page " + Rows(rows).substr(5) + (backward ? " back" : " fore"));
        rows.clear();
    }
    void OnReadFinished(uint64_t n, bool ok) override
    {
        // The line is stored before the count rises, so a thread that sees the new count can also
        // find the line. Add has to return before the lock below is taken, because it locks the
        // same non-recursive mutex.
        Add("finished " + std::to_string(n) + (ok ? " ok" : " failed"));
        std::lock_guard lock(m_mutex);
        ++m_finished;
    }
    void OnNoMessage() override { Add("no message"); }
    void OnTargetInPage(uint64_t target) override { Add("target " + std::to_string(target)); }
    void OnReachBegin() override { Add("begin"); }
    void OnReachEnd() override { Add("end"); }
    void OnIndexOutOfRange() override { Add("out of range"); }
    void OnShowMessage(uint64_t n) override { Add("show " + std::to_string(n)); }
    void OnDatabaseChanged(int device) override { Add("database " + std::to_string(device)); }
    void OnClear() override { Add("clear"); }
    void OnRefreshByFilter() override { Add("refresh"); }
    void OnSetDispFontSize(CMsgSetDispFontSize& m) override { Add("font " + std::to_string(m.m_size)); }

    void OnLoadingNewLog() override { Add("loading new log"); }
    void OnNewLogLoaded(const std::string& path, uint64_t first, uint64_t last) override
    {
        Add("new log " + path + " " + std::to_string(first) + "-" + std::to_string(last));
    }
    void OnSaveCsvOnly(CMsgSaveCSVOnly& request) override { Add("csv " + request.m_csvFile); }

    void OnLogRangeReady(const std::string& path) override { Add("range ready " + path); }
    void OnRowsAppended(LiveRows& rows) override
    {
        // The hook runs while the batch is still whole, before any fields are moved out.
        if (onAppended)
            onAppended();
        // A number already gathered keeps its first fields, since emplace does not overwrite.
        for (auto& [number, row] : rows)
            appended.emplace(number, keepRows ? row.fields : std::move(row.fields));
        if (!keepRows)
            rows.clear();
    }
    void OnStart() override { Add("start"); }
    void OnPause() override { Add("pause"); }
    void OnStop() override { Add("stop"); }
    void OnSyncSaveInfo(CMsgSyncSaveInfo& m) override { Add("saved " + m.m_target); }
    void OnSavingTxtWithZip(CMsgSavingTxtWithZip&) override { Add("zip"); }

private:
    void Add(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(line));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    int m_finished = 0;
};

} // namespace tdtest
