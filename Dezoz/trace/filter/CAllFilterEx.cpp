/*
 * Combines the filters of one set into a single answer and passes changes on to them. The
 * constructor puts in the one filter there is, under kOmnitraceFilter, and the other methods reach
 * it through the map.
 */
#include "CAllFilterEx.h"

#include "COmnitraceFilterEx.h"
#include "trace/message/CZIRKMessage.h"

CAllFilterEx::CAllFilterEx(int device)
{
    m_filters.emplace(kOmnitraceFilter, std::make_unique<COmnitraceFilterEx>(device));
}

// Defined here because the header only forward-declares CFilterBaseEx, and the map's unique_ptr
// needs the full type to delete it.
CAllFilterEx::~CAllFilterEx() = default;

int CAllFilterEx::IsPassFilter(const std::shared_ptr<CZIRKMessage>& message)
{
    if (message && message->GetProtocol() == CZIRKMessage::PROTOCOL_TEXT)
        return 1;
    for (const auto& [kind, filter] : m_filters)
        if (!filter->IsPassFilter(message))
            return 0;
    return 1;
}

CFilterBaseEx* CAllFilterEx::GetFilter(int kind) const
{
    const auto it = m_filters.find(kind);
    return it == m_filters.end() ? nullptr : it->second.get();
}

COmnitraceFilterEx* CAllFilterEx::GetOmnitraceFilter() const
{
    // The cast holds because the constructor stores a COmnitraceFilterEx under this key.
    return static_cast<COmnitraceFilterEx*>(GetFilter(kOmnitraceFilter));
}

void CAllFilterEx::SetPassFilter(int kind, uint32_t msgId, int pass)
{
    if (kind != kOmnitraceFilter)
        return;
    if (COmnitraceFilterEx* filter = GetOmnitraceFilter())
        filter->SetFilterPass(msgId, pass);
}

void CAllFilterEx::HideAllExcept(int kind, uint32_t msgId)
{
    COmnitraceFilterEx* filter = kind == kOmnitraceFilter ? GetOmnitraceFilter() : nullptr;
    if (!filter)
        return;
    // This order matters: closing afterwards would hide the chosen message again.
    filter->CloseFilters();
    filter->SetFilterPass(msgId, 1);
}

void CAllFilterEx::OpenFilters()
{
    for (const auto& [kind, filter] : m_filters)
        filter->OpenFilters();
}

void CAllFilterEx::CloseFilters()
{
    for (const auto& [kind, filter] : m_filters)
        filter->CloseFilters();
}
