#include "CMessageFilterEditor.h"

#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CAllFilterEx.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/filter/COmnitraceFilterEx.h"
#include "trace/filter/COmnitraceFilterFile.h"

#include <stdexcept>

namespace {

constexpr uint32_t kNoMessageIndex = 0xFFFFFFFFu;

} // namespace

CMessageFilterEditor::Target CMessageFilterEditor::FindTarget(CFilterMgr& filters, const CDeviceIDFilter& devices,
                                                              bool online)
{
    Target target;
    for (int slot = 0; slot < CDeviceIDFilter::kDevices && target.slot < 0; ++slot) {
        if (devices.IsProtocolDevice(slot))
            target.slot = slot;
    }
    if (target.slot < 0) {
        if (!online)
            return target;
        target.slot = 0;
    }
    filters.RegisterFilterPane(target.slot);
    target.set = filters.GetAllFilter(target.slot);
    const bool ready = target.set && target.set->GetOmnitraceFilter();
    target.what = ready ? Target::What::Ready : Target::What::NoFilter;
    return target;
}

CMessageFilterEditor::CMessageFilterEditor(CBankWrapper& bank, std::shared_ptr<CAllFilterEx> set, int device)
    : m_bank(bank), m_set(std::move(set)), m_filter(m_set ? m_set->GetOmnitraceFilter() : nullptr), m_device(device)
{
    if (!m_filter)
        throw std::invalid_argument("a filter set without a message filter");
    Rebuild();
}

CMessageFilterEditor::~CMessageFilterEditor()
{
    Detach();
}

void CMessageFilterEditor::Rebuild()
{
    m_tree = std::make_unique<COmnitraceFilterTree>(m_bank.GetCategoryNodes(), ChipHasCore(m_bank.CheckDataFormat()));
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
    const uint32_t index = m_bank.GetMsgIndexFromTree(m_tree->At(leaf).msgId);
    return index == kNoMessageIndex ? -1 : m_filter->GetPassAt(static_cast<int>(index));
}

void CMessageFilterEditor::SetSubtree(int node, int state)
{
    const auto& nodes = m_tree->Nodes();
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

bool CMessageFilterEditor::Save(const std::string& path, std::string& error) const
{
    std::vector<COmnitraceFilterFile::Row> rows;
    rows.reserve(m_tree->LeafCount());
    const auto& nodes = m_tree->Nodes();
    for (int leaf = 0; leaf < static_cast<int>(nodes.size()); ++leaf) {
        if (!nodes[static_cast<size_t>(leaf)].leaf)
            continue;
        COmnitraceFilterFile::Row row;
        m_tree->PathOf(leaf, row.core, row.module, row.name);
        row.state = PassOf(leaf) == 1 ? 1 : 0;
        rows.push_back(std::move(row));
    }
    return COmnitraceFilterFile::Save(path, rows, error);
}

CMessageFilterEditor::LoadResult CMessageFilterEditor::Load(const std::string& path)
{
    LoadResult result;
    std::string text;
    if (!COmnitraceFilterFile::ReadText(path, text, result.error))
        return result;
    m_filter->UpdateFilterBuffer();
    Rebuild();
    const COmnitraceFilterFile::Content content = COmnitraceFilterFile::Parse(text);
    if (content.status != COmnitraceFilterFile::Status::Ok) {
        result.what = LoadResult::What::NoHeader;
        return result;
    }
    for (const COmnitraceFilterFile::Line& line : content.passed) {
        int reportNo = 0;
        uint32_t msgId = 0;
        if (!m_bank.OmnitraceNameToID(line.core, line.module, line.name, reportNo, msgId))
            continue;
        const int leaf = m_tree->FindLeaf(line.core, line.module, line.name);
        if (leaf < 0)
            continue;
        m_filter->UpdateFilter(msgId, 1);
        result.passed.push_back(leaf);
    }
    result.what = LoadResult::What::Loaded;
    Apply();
    return result;
}
