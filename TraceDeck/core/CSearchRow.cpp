#include "CSearchRow.h"

#include "CSearchJob.h"

#include <algorithm>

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
    const auto feeds = static_cast<size_t>(std::count(m_text.begin(), m_text.end(), '\n'));
    return feeds + 1 > std::max<size_t>(m_ends.size(), 1);
}
