/*
 * Keeps a series' points together with what refers to them by index, the balloon labels and the
 * first-undrawn mark, and draws them. Changes reach the chart through Changed, which asks for a
 * redraw; the chart later calls Draw, which finds the visible range, leaves the points to the
 * subclass and puts the labels on top.
 */
#include "CChartSerie.h"

#include "CChartCtrl.h"
#include "CChartFonts.h"
#include "CChartPainter.h"

#include <algorithm>

CChartSerie::CChartSerie(CChartCtrl& chart, unsigned id, CChartAxis* horizontal, CChartAxis* vertical)
    : m_chart(chart), m_id(id), m_horizontal(horizontal), m_vertical(vertical)
{
}

CChartSerie::~CChartSerie() = default;

void CChartSerie::Changed()
{
    m_chart.RefreshCtrl();
}

void CChartSerie::SetName(const std::string& name)
{
    m_name = name;
    Changed();
}

void CChartSerie::SetColor(ChartColor colour)
{
    m_colour = colour;
    Changed();
}

void CChartSerie::SetVisible(bool visible)
{
    m_visible = visible;
    Changed();
}

void CChartSerie::SetPerPointColour(bool on)
{
    m_perPointColour = on;
    Changed();
}

void CChartSerie::AddPoint(double x, double y)
{
    // The point stores the series colour of this moment; a later SetColor does not recolour it
    // while per-point colours are on.
    AddPoint(x, y, m_colour);
}

void CChartSerie::AddPoint(double x, double y, ChartColor colour, SChartPointUserData* user)
{
    m_points.Add(x, y, colour, user);
    Changed();
}

void CChartSerie::SetPoints(const double* x, const double* y, std::size_t count)
{
    ClearSerie();
    for (std::size_t i = 0; i < count; ++i)
        m_points.Add(x[i], y[i], m_colour);
    Changed();
}

void CChartSerie::SetPointUserData(std::size_t index, SChartPointUserData* user)
{
    m_points.SetUserData(index, user);
}

void CChartSerie::RemovePointsFromBegin(std::size_t count)
{
    count = std::min(count, m_points.Size());
    m_points.RemoveFront(count);
    // Labels on removed points must go before the shift, or their unsigned index would wrap: with
    // count 3, a label at 1 is erased and one at 5 moves to 2.
    std::erase_if(m_labels, [count](const CChartBalloonLabel& label) { return label.Index() < count; });
    for (CChartBalloonLabel& label : m_labels)
        label.SetIndex(label.Index() - count);
    m_firstUndrawn = m_firstUndrawn > count ? m_firstUndrawn - count : 0;
    Changed();
}

void CChartSerie::ClearSerie()
{
    m_points.Clear();
    m_labels.clear();
    m_firstUndrawn = 0;
    Changed();
}

CChartBalloonLabel* CChartSerie::AttachBalloonLabel(std::size_t index, const std::string& text)
{
    if (index >= m_points.Size())
        return nullptr;
    m_labels.emplace_back(index, text);
    Changed();
    // The pointer leads into the vector and holds only until labels are next added or removed.
    return &m_labels.back();
}

std::pair<std::size_t, std::size_t> CChartSerie::Visible(const CAxisMap& x) const
{
    return m_points.Visible(std::min(x.Min(), x.Max()), std::max(x.Min(), x.Max()));
}

void CChartSerie::Draw(QPainter& painter, const CAxisMap& x, const CAxisMap& y)
{
    // A hidden series returns here, so its new points still count as undrawn.
    if (!m_visible || m_points.Empty())
        return;
    const auto [first, last] = Visible(x);
    if (first < last)
        DrawPoints(painter, x, y, first, last);
    for (const CChartBalloonLabel& label : m_labels) {
        const ChartPoint& point = m_points[label.Index()];
        if (label.Index() >= first && label.Index() < last && CChartPoints::IsFinite(point))
            label.Draw(painter, CChartPainter::Pixel(point, x, y));
    }
    // Points outside the visible range count as drawn too.
    m_firstUndrawn = m_points.Size();
}

void CChartSerie::DrawLegend(QPainter& painter, const QRectF& rect) const
{
    if (m_name.empty())
        return;
    painter.fillRect(rect.adjusted(2, 2, -2, -2), CChartFonts::Colour(m_colour));
}
