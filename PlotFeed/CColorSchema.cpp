/*
 * Numbers series and value keys from one counter per group and turns the numbers into palette
 * colours. Register must come first, because the lookups give 0 for an unknown name.
 */
#include "CColorSchema.h"

void CColorSchema::Register(const std::string& series, const std::string& group)
{
    m_groupOf[series] = group;
    ColorGroup& g = m_groups[group];
    // A name already in the group keeps its first index, while the counter still moves on.
    g.seriesIndexes.emplace(series, g.counter);
    ++g.counter;
}

bool CColorSchema::Find(std::string_view series, int32_t& index, ColorGroup*& group)
{
    const auto of = m_groupOf.find(series);
    if (of == m_groupOf.end())
        return false;
    const auto g = m_groups.find(of->second);
    if (g == m_groups.end())
        return false;
    const auto s = g->second.seriesIndexes.find(series);
    if (s == g->second.seriesIndexes.end())
        return false;
    index = s->second;
    group = &g->second;
    return true;
}

COLORREF CColorSchema::SeriesColor(std::string_view series)
{
    int32_t index = 0;
    ColorGroup* group = nullptr;
    return Find(series, index, group) ? PaletteColor(index) : 0;
}

COLORREF CColorSchema::ValueColor(std::string_view series, int32_t key)
{
    int32_t index = 0;
    ColorGroup* group = nullptr;
    if (!Find(series, index, group))
        return 0;
    // The first key of a group takes the colour of the series that brought it.
    if (group->valueIndexes.empty())
        group->valueIndexes.emplace(key, index);
    // With A at 0, B at 1 and the counter at 2, key 7 through B takes 1, then key 9 takes 2.
    const auto [it, added] = group->valueIndexes.emplace(key, group->counter);
    if (added)
        ++group->counter;
    return PaletteColor(it->second);
}
