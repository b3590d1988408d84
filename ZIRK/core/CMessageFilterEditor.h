#pragma once
#include "CFilterFileJob.h"
#include "CFilterTreeBatches.h"
#include "COmnitraceFilterTree.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CAllFilterEx;
class CBankWrapper;
class CDeviceIDFilter;
class CFilterMgr;
class COmnitraceFilterEx;
class IOmnitraceFilterEvent;

// What the message filter window edits: the omnitrace filter of one filter set, shown as the
// database's message tree (COmnitraceFilterTree). A click writes the pass flags of every
// message below the node at once; Apply tells the viewers (IMC 6056) and OK does so only when
// a click has not been announced yet. Filter files are saved from the pass flags and loaded
// into them on the file job's thread (CFilterFileJob); a load's outcome is applied when the
// window takes it: a file with its header blocks every message, then lets through each line
// whose message the database names and the tree holds; an unreadable file changes nothing.
// The window's items come from the batches (CFilterTreeBatches).
//
// The editor keeps the filter set alive, so a set that the manager drops (a database change)
// stays valid until the window goes. The window that listens to the filter is attached here
// and detached when the editor goes (or on Detach), so the filter never calls a destroyed
// window. User-interface thread only, like the filter's listener calls.
//
// The tree is made on the thread "FilterTree", started by the constructor, so that opening
// the window does not hold its thread: the window waits for TreeReady before it asks for the
// tree; Tree and Batches wait for it themselves. The destructor joins that thread and the
// file job's; FinishFile joins the file job's.
class CMessageFilterEditor {
public:
    // The window's slot: the first device slot with the trace protocol, or slot 0 online when
    // there is none; its filter set registered with the manager.
    struct Target {
        enum class What { None, NoFilter, Ready };
        What what = What::None;
        int slot = -1;
        std::shared_ptr<CAllFilterEx> set;
    };
    static Target FindTarget(CFilterMgr& filters, const CDeviceIDFilter& devices, bool online);

    CMessageFilterEditor(CBankWrapper& bank, std::shared_ptr<CAllFilterEx> set, int device);
    ~CMessageFilterEditor();
    CMessageFilterEditor(const CMessageFilterEditor&) = delete;
    CMessageFilterEditor& operator=(const CMessageFilterEditor&) = delete;

    int Device() const { return m_device; }
    COmnitraceFilterEx& Filter() const { return *m_filter; }
    // The tree has been made; Tree and Batches would not wait.
    bool TreeReady() const;
    // The database's tree as it was when the editor was made (an empty one, logged, when it
    // could not be read).
    const COmnitraceFilterTree& Tree() const;
    // The window's items and boxes, a batch at a time.
    CFilterTreeBatches& Batches();

    // The filter's one listener; Detach removes it unless another has taken its place.
    void Attach(IOmnitraceFilterEvent* listener);
    void Detach();

    // A leaf's pass flag: 1 or 0, -1 for a message without an index.
    int PassOf(int leaf) const;
    // A click on a node's box: every message below the node gets the state (the listener is
    // not told); an apply becomes due.
    void SetSubtree(int node, int state);
    bool ApplyDue() const { return m_applyDue; }
    // Posts 6056; nothing is due afterwards.
    void Apply();
    // OK: Apply when one is due.
    void Ok();

    // Filter files on the file job's thread. `ready` runs there once the outcome waits and may
    // only post to the window, which then calls FinishFile on its own thread. False while a
    // file job is busy. A save writes the pass flags as they are now, one line per leaf.
    bool StartSave(const std::string& path, CFilterFileJob::Ready ready);
    bool StartLoad(const std::string& path, CFilterFileJob::Ready ready);
    bool FileBusy() const { return m_job.Busy(); }
    using FileOutcome = CFilterFileJob::Outcome;
    // Waits for the file job and applies its outcome: a loaded file blocks every message, lets
    // its lines through and posts 6056; a file without the header leaves every message blocked
    // and posts nothing; an unreadable file or a save changes no flag. When flags changed, the
    // boxes are handed out again (Batches). Only while FileBusy.
    FileOutcome FinishFile();

private:
    CBankWrapper& m_bank;
    std::shared_ptr<CAllFilterEx> m_set;
    COmnitraceFilterEx* m_filter;
    const int m_device;
    // Made on m_maker, handed over under m_madeMutex, taken by the first Tree.
    mutable std::thread m_maker;
    mutable std::mutex m_madeMutex;
    std::shared_ptr<const COmnitraceFilterTree> m_made;
    mutable std::shared_ptr<const COmnitraceFilterTree> m_tree; // shared with the file job
    mutable std::unique_ptr<CFilterTreeBatches> m_batches;
    IOmnitraceFilterEvent* m_listener = nullptr;
    bool m_applyDue = false;
    CFilterFileJob m_job; // last: its thread is joined before the rest goes
};
