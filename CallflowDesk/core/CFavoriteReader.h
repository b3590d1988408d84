#pragma once
#include "ICallflowRowSink.h"
#include "core/CThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CBankWrapper;
class CCustomizedFavorite;
class CMessageReaderEx;
class CZIRKMessage;

// One row of the favourites list.
struct FavoriteRow {
    std::string index;
    std::string ueTime;
    std::string message;
    std::string pcTime;
    uint32_t msgId = 0;
    uint32_t color = 0;
};

// The rows of the favourite signals dialog. Offline its thread "favorite" reads the loaded log
// and keeps every message of device 0 or 1, protocol 1, whose id is a favourite and whose text
// is not empty; online the frame hands it its favourite live rows (IFavoriteRowSink). Rows wait
// in a queue until the dialog's timer takes them.
//
// A refresh (also a new log, and a deletion offline) stops the reading, drops what is queued
// and counts a generation, so the dialog empties its list before the rows of the new reading
// arrive: nothing is listed twice.
//
// Threading: SetLogFile, Refresh, Delete, Take and Stop on the user-interface thread; the reading
// on "favorite"; AddRow on the frame thread. The queue has its own mutex. The destructor stops
// and joins the thread.
class CFavoriteReader : public IFavoriteRowSink, private CThread {
public:
    static constexpr const char* kName = "favorite";
    static constexpr const char* kSelectText = "Please select at least one message!";

    // database: the one devices 0 and 1 share, which tells the ASN.1 messages' colour.
    CFavoriteReader(CCustomizedFavorite& favorites, const CBankWrapper& database);
    ~CFavoriteReader() override;

    // Online: nothing is read; refresh and delete leave the rows alone.
    void SetLive(bool live) { m_live.store(live); }
    bool IsLive() const { return m_live.load(); }

    // Reads this log from its first record (stopping a reading under way).
    void SetLogFile(const std::string& path);
    // Reads the log again from its first record; the queued rows go.
    void Refresh();
    // Removes each signal once from the favourites, then refreshes unless live. False (nothing
    // changed) when no id is given.
    bool Delete(const std::set<uint32_t>& msgIds);
    void Stop();
    bool IsReading() const { return IsRunning(); }

    // IFavoriteRowSink: the live rows.
    void AddRow(int msgId, const std::string& index, const std::string& ueTime, const std::string& message,
                const std::string& pcTime, uint32_t color) override;
    void ClearRows() override;

    // The queued rows, oldest first; a changed generation means: empty the list first.
    std::vector<FavoriteRow> Take(uint64_t& generation);

    // One record of the log to a queued row or nothing (the thread's; tests call it).
    void HandleMessage(const std::shared_ptr<CZIRKMessage>& message);

protected:
    void Process() override;

private:
    void Restart();
    void Push(FavoriteRow row);

    CCustomizedFavorite& m_favorites;
    const CBankWrapper& m_database;
    std::unique_ptr<CMessageReaderEx> m_reader; // the thread's
    std::atomic<bool> m_live{false};
    std::string m_path; // set while the thread is stopped

    std::mutex m_mutex;
    std::vector<FavoriteRow> m_queue;
    uint64_t m_generation = 0;
};
