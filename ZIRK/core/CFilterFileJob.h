#pragma once
#include "COmnitraceFilterTree.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CBankWrapper;

// A message filter file read and its lines resolved against the message tree, or a file
// written from a copy of the pass flags, on the thread "FilterFile", so that the window's
// thread never waits on the disk or on 30,000 lines (COmnitraceFilterFile). One job at a
// time; its outcome waits here until the owner takes it. A job changes no pass flag: the
// owner applies the outcome.
//
// Threading: Start*, Finish, Busy and destruction on the owner's thread. `ready` runs on the
// worker once the outcome waits and may only post to the owner's thread. Finish and the
// destructor join the worker; the destructor first asks a load under way to stop early and
// drops its outcome.
class CFilterFileJob {
public:
    struct Outcome {
        enum class What { Saved, SaveFailed, Unreadable, NoHeader, Loaded };
        What what = What::Unreadable;
        std::string path;
        std::string error;                            // SaveFailed, Unreadable: the reason
        std::vector<std::pair<int, uint32_t>> passed; // Loaded: leaf and message id of each line let through
    };
    using Ready = std::function<void()>;

    CFilterFileJob() = default;
    ~CFilterFileJob();
    CFilterFileJob(const CFilterFileJob&) = delete;
    CFilterFileJob& operator=(const CFilterFileJob&) = delete;

    // Started and not yet finished.
    bool Busy() const { return m_busy; }
    // False, nothing started, while Busy.
    bool StartLoad(std::string path, std::shared_ptr<const COmnitraceFilterTree> tree, const CBankWrapper& bank,
                   Ready ready);
    // passByNode: each leaf's state (1 shown) by node number.
    bool StartSave(std::string path, std::shared_ptr<const COmnitraceFilterTree> tree, std::vector<uint8_t> passByNode,
                   Ready ready);
    // Waits for the job to end and takes its outcome; only while Busy.
    Outcome Finish();

    // The jobs' bodies. A load keeps the lines whose message the database names and the tree
    // holds, and gives up (its outcome is not wanted) once stop is set.
    static Outcome Load(const std::string& path, const COmnitraceFilterTree& tree, const CBankWrapper& bank,
                        const std::atomic<bool>& stop);
    static Outcome Save(const std::string& path, const COmnitraceFilterTree& tree, const std::vector<uint8_t>& passByNode);

private:
    bool Start(std::function<Outcome()> body, Outcome::What onThrow, std::string path, Ready ready);

    bool m_busy = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    Outcome m_outcome; // under m_mutex
    std::thread m_thread;
};
