/*
 * Edits the pass flags of one filter set through a message tree that a background thread builds.
 * The first call of Tree joins that thread, takes the result and creates the batches; from then on
 * m_tree stays the same and is shared with the file job. Clicks write flags straight into the
 * filter and only mark an announcement as due, while Apply posts it. File loads come back through
 * FinishFile, which changes the filter on the caller's thread, not on the job's.
 */
#include "CMessageFilterEditor.h"

#include "core/CLog.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CAllFilterEx.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/filter/COmnitraceFilterEx.h"
#include "platform/CThreadName.h"

#include <exception>
#include <stdexcept>

namespace {

constexpr uint32_t kNoMessageIndex = 0xFFFFFFFFu;

// Throws when the set or its filter is missing. The constructor calls this in its initialiser
// list, so no tree thread exists yet when it fails.
COmnitraceFilterEx* FilterOf(const std::shared_ptr<CAllFilterEx>& set)
{
    COmnitraceFilterEx* filter = set ? set->GetOmnitraceFilter() : nullptr;
    if (!filter)
        throw std::invalid_argument("a filter set without a message filter");
    return filter;
}

} // namespace

CMessageFilterEditor::Target CMessageFilterEditor::FindTarget(CFilterMgr& filters, const CDeviceIDFilter& devices,
                                                              bool online)
{
    Target target;
    for (int slot = 0; slot < CDeviceIDFilter::kDevices && target.slot < 0; ++slot) {
        if (devices.IsProtocolDevice(slot))
            target.slot = slot;
    }
    // Offline, a missing protocol device ends the search with What::None, and nothing is
    // registered.
    if (target.slot < 0) {
        if (!online)
            return target;
        target.slot = 0;
    }
    // Registered before the set is fetched, so that the lookup comes after the manager knows the
    // slot.
    filters.RegisterFilterPane(target.slot);
    target.set = filters.GetAllFilter(target.slot);
    const bool ready = target.set && target.set->GetOmnitraceFilter();
    target.what = ready ? Target::What::Ready : Target::What::NoFilter;
    return target;
}

CMessageFilterEditor::CMessageFilterEditor(CBankWrapper& bank, std::shared_ptr<CAllFilterEx> set, int device)
    : m_bank(bank), m_set(std::move(set)), m_filter(FilterOf(m_set)), m_device(device)
{
    m_maker = std::thread([this] {
        CThreadName::SetCurrent("FilterTree");
        std::shared_ptr<const COmnitraceFilterTree> tree;
        try {
            tree = std::make_shared<const COmnitraceFilterTree>(m_bank.GetCategoryNodes(),
                                                                ChipHasCore(m_bank.CheckDataFormat()));
        } catch (const std::exception& e) {
            ZLOG_ERROR("The message filter tree could not be made: %s", e.what());
            // An empty tree stands in for a failed one, because Tree dereferences the pointer
            // without a check and TreeReady would otherwise stay false.
            tree = std::make_shared<const COmnitraceFilterTree>(std::vector<CategoryNode>{}, false);
        }
        std::lock_guard lock(m_madeMutex);
        m_made = std::move(tree);
    });
}

CMessageFilterEditor::~CMessageFilterEditor()
{
    // The listener goes first, so it is no longer registered while the join below may wait for a
    // slow tree.
    Detach();
    if (m_maker.joinable())
        m_maker.join();
}

bool CMessageFilterEditor::TreeReady() const
{
    std::lock_guard lock(m_madeMutex);
    // m_made is the maker's result and m_tree the copy taken by the first Tree call; either one
    // shows that the maker is done.
    return m_tree || m_made;
}

const COmnitraceFilterTree& CMessageFilterEditor::Tree() const
{
    if (!m_tree) {
        if (m_maker.joinable())
            m_maker.join();
        std::lock_guard lock(m_madeMutex);
        // Set before the batches are made: their callback runs PassOf, which calls Tree again and
        // must find m_tree filled.
        m_tree = m_made;
        m_batches = std::make_unique<CFilterTreeBatches>(*m_tree, [this](int leaf) { return PassOf(leaf); });
    }
    return *m_tree;
}

CFilterTreeBatches& CMessageFilterEditor::Batches()
{
    Tree();
    return *m_batches;
}

void CMessageFilterEditor::Attach(IOmnitraceFilterEvent* listener)
{
    m_listener = listener;
    m_filter->AddOjbect(listener);
}

void CMessageFilterEditor::Detach()
{
    if (m_listener)
        m_filter->RemoveObject(m_listener);
    m_listener = nullptr;
}

int CMessageFilterEditor::PassOf(int leaf) const
{
    const uint32_t index = m_bank.GetMsgIndexFromTree(Tree().At(leaf).msgId);
    // The bank's "no index" value is turned into -1 here, before the cast to int, so it never
    // reaches the filter as a position.
    return index == kNoMessageIndex ? -1 : m_filter->GetPassAt(static_cast<int>(index));
}

void CMessageFilterEditor::SetSubtree(int node, int state)
{
    const auto& nodes = Tree().Nodes();
    // A subtree is the contiguous range from the node up to, not including, End(node), so a leaf
    // clicked by itself takes the same path. m_tree can be used directly because Tree was called
    // above.
    for (int at = node; at < m_tree->End(node); ++at) {
        const COmnitraceFilterTree::Node& n = nodes[static_cast<size_t>(at)];
        if (!n.leaf)
            continue;
        const uint32_t index = m_bank.GetMsgIndexFromTree(n.msgId);
        if (index != kNoMessageIndex)
            m_filter->SetPassAt(static_cast<int>(index), state);
    }
    m_applyDue = true;
}

void CMessageFilterEditor::Apply()
{
    auto* refresh = new CMsgRefrshViewerByFilter;
    refresh->Post();
    refresh->DecRef();
    m_applyDue = false;
}

void CMessageFilterEditor::Ok()
{
    if (m_applyDue)
        Apply();
}

bool CMessageFilterEditor::StartSave(const std::string& path, CFilterFileJob::Ready ready)
{
    if (m_job.Busy())
        return false;
    // The flags are copied on this thread before the job starts, so later clicks do not alter the
    // file being written. Inner nodes and leaves without an index (PassOf -1) are stored as 0.
    std::vector<uint8_t> passByNode(Tree().Nodes().size(), 0);
    for (size_t node = 0; node < passByNode.size(); ++node)
        passByNode[node] = m_tree->Nodes()[node].leaf && PassOf(static_cast<int>(node)) == 1;
    return m_job.StartSave(path, m_tree, std::move(passByNode), std::move(ready));
}

bool CMessageFilterEditor::StartLoad(const std::string& path, CFilterFileJob::Ready ready)
{
    // Called for its effect: it waits for the maker and fills m_tree, which is passed on below.
    Tree();
    return m_job.StartLoad(path, m_tree, m_bank, std::move(ready));
}

CMessageFilterEditor::FileOutcome CMessageFilterEditor::FinishFile()
{
    FileOutcome outcome = m_job.Finish();
    using What = FileOutcome::What;
    // For a save or an unreadable file the filter must stay as it is, so the steps below are
    // skipped.
    if (outcome.what != What::Loaded && outcome.what != What::NoHeader)
        return outcome;
    // This blocks every message, so it has to come before the loop; afterwards it would wipe out
    // the lines just let through.
    m_filter->UpdateFilterBuffer();
    for (const auto& [leaf, msgId] : outcome.passed)
        m_filter->UpdateFilter(msgId, 1);
    // Comes after the flags are final, since the batches read each leaf's state through PassOf.
    Batches().CheckAll();
    if (outcome.what == What::Loaded)
        Apply();
    return outcome;
}
