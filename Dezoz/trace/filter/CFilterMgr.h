#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class CAllFilterEx;
class CZIRKMessage;

// The process-wide message filter: one filter set, built over device 0's database, serves
// every device and every viewer. The first argument of every operation names a pane or a
// device and is ignored. Every operation runs under one mutex, which is taken before the
// database's lock; listeners are called with it held.
//
// The generation counts the changes of the set itself (made, dropped, replaced), not those of
// its flags: a reader that keeps the set (CHeadFilter) reads it without the lock and takes it
// again when the generation moved.
class CFilterMgr {
public:
    static CFilterMgr& Instance();

    CFilterMgr(const CFilterMgr&) = delete;
    CFilterMgr& operator=(const CFilterMgr&) = delete;

    // Builds the set (reading the default filter file) when there is none; returns 1.
    int AddNewDefaultFilter(int device);
    int RegisterFilterPane(int pane);
    // Drops the set and builds a fresh one: earlier flags and the listener are gone.
    void RefreshFilterPane(int pane, int value);
    void DeleteOldFilter(int pane);
    // The set, or an empty pointer when there is none.
    std::shared_ptr<CAllFilterEx> GetAllFilter(int pane);
    // The same with the generation it belongs to.
    std::shared_ptr<CAllFilterEx> GetAllFilter(int pane, uint64_t& generation);
    uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }
    void SetFilterPass(int pane, int kind, uint32_t msgId, int pass);
    void OpenEntireFilter();
    void CloseEntireFilter();
    void HideAllExceptOne(int pane, int kind, uint32_t msgId);
    // 1 when there is no set or the set passes the message, else 0.
    int IsFilterPass(int pane, const std::shared_ptr<CZIRKMessage>& message);

private:
    CFilterMgr();
    ~CFilterMgr();
    void AddDefaultLocked();
    void ClearLocked();

    std::map<int, std::shared_ptr<CAllFilterEx>> m_sets;
    std::mutex m_mutex;
    std::atomic<uint64_t> m_generation{0}; // written under m_mutex
};
