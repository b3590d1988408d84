#include "CSearchRow.h"

#include "CSearchJob.h"

#include <cstring>

void CSearchRow::Clear()
{
    m_text.clear();
    m_ends.clear();
}

void CSearchRow::Add(std::string_view cell)
{
    const std::string_view trimmed = CSearchJob::Trim(cell);
    if (!m_ends.empty())
        m_text += '\n';
    m_text += trimmed;
    m_ends.push_back(m_text.size());
}

std::string_view CSearchRow::Cell(size_t at) const
{
    const size_t begin = at == 0 ? 0 : m_ends[at - 1] + 1;
    return std::string_view(m_text).substr(begin, m_ends[at] - begin);
}

bool CSearchRow::CellHoldsLineFeed() const
{
    const size_t between = m_ends.empty() ? 0 : m_ends.size() - 1;
    size_t feeds = 0;
    const char* const end = m_text.data() + m_text.size();
    for (const char* at = m_text.data(); at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (!at)
            return false;
        if (++feeds > between)
            return true;
    }
    return false;
}
