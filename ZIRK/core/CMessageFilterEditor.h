#pragma once
#include "COmnitraceFilterTree.h"

#include <memory>
#include <string>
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
// into them (COmnitraceFilterFile): a load blocks every message first, checks the header,
// then lets through each line whose message the database names and the tree holds.
//
// The editor keeps the filter set alive, so a set that the manager drops (a database change)
// stays valid until the window goes. The window that listens to the filter is attached here
// and detached when the editor goes (or on Detach), so the filter never calls a destroyed
// window. User-interface thread only, like the filter's listener calls.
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
    // The tree; Rebuild and Load replace it (node numbers stay while the database does).
    const COmnitraceFilterTree& Tree() const { return *m_tree; }
    // The tree built again from the database as it is now.
    void Rebuild();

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

    // The pass flags as a filter file, one line per leaf in tree order.
    bool Save(const std::string& path, std::string& error) const;
    struct LoadResult {
        enum class What { Unreadable, NoHeader, Loaded };
        What what = What::Unreadable;
        std::string error;       // Unreadable: why
        std::vector<int> passed; // Loaded: the leaves let through
    };
    // Unreadable changes nothing; otherwise every message is blocked and the tree built anew,
    // and a file with its header lets its lines through and posts 6056.
    LoadResult Load(const std::string& path);

private:
    CBankWrapper& m_bank;
    std::shared_ptr<CAllFilterEx> m_set;
    COmnitraceFilterEx* m_filter;
    const int m_device;
    std::unique_ptr<COmnitraceFilterTree> m_tree;
    IOmnitraceFilterEvent* m_listener = nullptr;
    bool m_applyDue = false;
};
