/*
 * Holds the search keywords in memory and mirrors the front of that list into numbered
 * configuration keys: Load fills the list from them, Add reorders it and writes them back.
 */
#include "CFindKeywordHistory.h"

#include "core/CLog.h"
#include "core/CTextCase.h"
#include "core/CXMLAdapter.h"

#include <algorithm>

CFindKeywordHistory::CFindKeywordHistory(CXMLAdapter& config) : m_config(config) {}

std::string CFindKeywordHistory::Key(size_t position)
{
    return "TraceDeck\\SearchKeywords\\keyword_" + std::to_string(position);
}

void CFindKeywordHistory::Load()
{
    m_entries.clear();
    for (size_t i = 1; i <= kStored; ++i) {
        bool found = false;
        const std::string keyword = m_config.GetText(Key(i), "", &found);
        if (keyword.empty())
            break;
        m_entries.push_back(keyword);
    }
}

void CFindKeywordHistory::Add(const std::string& keyword)
{
    const std::string upper = CTextCase::Upper(keyword);
    const auto same = std::find_if(m_entries.begin(), m_entries.end(),
                                   [&](const std::string& entry) { return CTextCase::Upper(entry) == upper; });
    // Erased before the insertion, which would invalidate the iterator. Adding "a" to "b, A, c"
    // gives "a, b, c".
    if (same != m_entries.end())
        m_entries.erase(same);
    m_entries.insert(m_entries.begin(), keyword);
    // An insertion at the top shifts the entries behind it, so each stored position is rewritten.
    for (size_t i = 0; i < std::min(kStored, m_entries.size()); ++i)
        m_config.SetText(Key(i + 1), m_entries[i]);
    if (!m_config.Flush())
        ZLOG_ERROR("The keyword history was not saved: %s", m_config.GetFlushError().c_str());
}
