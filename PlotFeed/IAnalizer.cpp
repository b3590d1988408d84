/*
 * Collects the points and list values of one input, taking point colours from the instance's
 * series table or its colour schema. The lists grow until ClearLists is called.
 */
#include "IAnalizer.h"

#include "CColorSchema.h"
#include "PluginInstance.h"

void IAnalizer::ClearLists()
{
    // Only the count drops, so the old points and their string buffers are there to be reused.
    m_pointCount = 0;
    m_values.clear();
}

void IAnalizer::AddSeriesPoint(std::string_view series, double x, double y)
{
    // Init gave every series its colour from the schema: one lookup instead of two.
    const auto it = m_instance->series.find(series);
    if (it != m_instance->series.end())
        AddPoint(series, it->second.color, {}, x, y);
}

void IAnalizer::AddValuePoint(std::string_view series, int32_t key, std::string_view label, double x, double y)
{
    if (!m_instance->series.contains(series))
        return;
    AddPoint(series, m_instance->colors ? m_instance->colors->ValueColor(series, key) : 0, label, x, y);
}

void IAnalizer::AddPoint(std::string_view series, COLORREF color, std::string_view label, double x, double y)
{
    // Growing may move the points, so a span taken from Points earlier is no longer valid.
    if (m_pointCount == m_points.size())
        m_points.emplace_back();
    GraphPoint_& p = m_points[m_pointCount++];
    p.x = x;
    p.y = y;
    p.color = color;
    p.color2 = color;
    p.series = series;
    p.label = label;
    // A reused slot still holds the texts of an earlier input.
    p.tooltip.clear();
    p.extra.clear();
}

void IAnalizer::AddListValue(std::string_view name, uint32_t signalId, uint32_t targetTs, double time,
                             std::vector<uint32_t> values)
{
    ListValue& v = m_values.emplace_back();
    // The id field has 16 bits, so only the low half is kept.
    v.id = static_cast<uint16_t>(signalId & 0xFFFF);
    v.name = name;
    v.targetTs = static_cast<double>(targetTs);
    v.time = time;
    v.values = std::move(values);
}
