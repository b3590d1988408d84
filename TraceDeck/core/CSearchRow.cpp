/*
 * Keeps one message's cells in a single string, with a line feed before each cell but the first,
 * and their end offsets in a vector beside it. A cell's start follows from the end before it, so
 * text and offsets must change together. BeginCell hands out the string itself, and EndCell or
 * DropCell has to close what it began.
 */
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

std::string& CSearchRow::BeginCell()
{
    m_cellStart = m_text.size();
    if (!m_ends.empty())
        m_text += '\n';
    m_cellBegin = m_text.size();
    return m_text;
}

void CSearchRow::EndCell()
{
    const std::string_view written = std::string_view(m_text).substr(m_cellBegin);
    const std::string_view trimmed = CSearchJob::Trim(written);
    if (trimmed.size() != written.size()) {
        // The trimmed view points into the written one, so the distance is the number of leading
        // bytes: " ab " gives lead 1 and size 2. Both are taken before the erase moves the bytes.
        const size_t lead = static_cast<size_t>(trimmed.data() - written.data());
        const size_t size = trimmed.size();
        if (lead > 0)
            m_text.erase(m_cellBegin, lead);
        m_text.resize(m_cellBegin + size);
    }
    m_ends.push_back(m_text.size());
}

void CSearchRow::DropCell()
{
    m_text.resize(m_cellStart);
}

void CSearchRow::DropFirstCell()
{
    // The cut includes the line feed after the cell: "ab\nc" with ends 2 and 4 is cut by 3,
    // leaving "c" with end 1.
    const size_t cut = m_ends.size() > 1 ? m_ends[0] + 1 : m_text.size();
    m_text.erase(0, cut);
    m_ends.erase(m_ends.begin());
    for (size_t& end : m_ends)
        end -= cut;
}

std::string_view CSearchRow::Cell(size_t at) const
{
    const size_t begin = at == 0 ? 0 : m_ends[at - 1] + 1;
    return std::string_view(m_text).substr(begin, m_ends[at] - begin);
}

bool CSearchRow::CellHoldsLineFeed() const
{
    // Three cells have two separators, so a third line feed must lie inside a cell.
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
