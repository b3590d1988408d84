/*
 * Turns the mouse events of a grid's series into a point tooltip and a double-click message for
 * the graph view. One set of tip fields serves every chart: ShowTip and HideTip change them
 * together, and OnMouseEventSerie compares them with the event's series and index so that it acts
 * only on a change. Whatever the event did, the grid is then told which chart it came from.
 */
#include "CSeriesMouseListener.h"

#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "CChartSerie.h"
#include "CGraph1.h"
#include "CToolTipWnd.h"
#include "ISerieMouseEvents.h"
#include "core/CChartUserData.h"
#include "core/CPointUserData.h"
#include "core/GraphArithmetic.h"

namespace {

// Null covers an index outside the series as well as a point whose user data is missing or of
// another type, so callers need a single test. In a series of 5 points, index 4 is looked up and
// index 5 gives null.
const CPointUserData* UserDataOf(const CChartSerie* serie, long index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= serie->GetPointsCount())
        return nullptr;
    return dynamic_cast<const CPointUserData*>(serie->Points()[static_cast<std::size_t>(index)].user);
}

std::string AxisText(const CChartAxis* axis, double value)
{
    return axis ? axis->ValueText(value) : std::string();
}

} // namespace

void CSeriesMouseListener::OnMouseEventSerie(CChartCtrl* chart, int event, QPoint point, CChartSerie* serie,
                                             long index)
{
    if (event == kLeftDoubleClick && index >= 0) {
        PostDoubleClick(chart, point, serie, index);
    } else if (event == kMouseMove && index < 0 && m_tipShown) {
        HideTip(chart);
    } else if (event == kMouseMove && index >= 0 && (!m_tipShown || serie != m_tipSerie || index != m_tipIndex)) {
        // Further moves over the same point change nothing. Going from point 3 to point 4 of one
        // series differs in the index, so ShowTip runs while m_tipShown is still true.
        ShowTip(chart, serie, index);
    } else if (event == kMouseLeave && m_tipShown && serie == m_tipSerie) {
        HideTip(chart);
    }
    m_grid.ActivateChart(chart, event);
}

void CSeriesMouseListener::ShowTip(CChartCtrl* chart, CChartSerie* serie, long index)
{
    const CPointUserData* user = UserDataOf(serie, index);
    if (!user)
        return;
    // Read before m_tipShown is set below, since it chooses the text: long for a first tip, short
    // when one is already up.
    const bool moving = m_tipShown;
    if (moving)
        chart->ToolTip().Activate(false);
    const ChartPoint& at = serie->Points()[static_cast<std::size_t>(index)];
    chart->ToolTip().SetToolText(serie->GetName());
    chart->ToolTip().SetDescription(
        moving ? GraphArithmetic::ShortPointTip(user->number, user->tooltip)
               : GraphArithmetic::LongPointTip(user->number, AxisText(chart->GetBottomAxis(), at.x),
                                               AxisText(chart->GetLeftAxis(), at.y), user->tooltip));
    chart->ToolTip().Activate(true);
    m_tipShown = true;
    m_tipSerie = serie;
    m_tipIndex = index;
}

void CSeriesMouseListener::HideTip(CChartCtrl* chart)
{
    chart->ToolTip().Activate(false);
    m_tipShown = false;
    m_tipSerie = nullptr;
    m_tipIndex = -1;
}

void CSeriesMouseListener::PostDoubleClick(CChartCtrl* chart, QPoint point, CChartSerie* serie, long index)
{
    auto* message = new CSerieMouseEventMessage;
    message->event = kLeftDoubleClick;
    if (const auto* data = dynamic_cast<const CChartUserData*>(chart->GetUserData())) {
        message->row = data->row;
        message->column = data->column;
    }
    const auto [x, y] = m_grid.ViewPointOf(chart, point);
    message->x = x;
    message->y = y;
    message->serie = m_grid.SerieIdOf(serie);
    message->pointIndex = static_cast<int>(index);
    // A point without user data is still posted, with its series and index; number and coordinates
    // then keep the message's initial values.
    if (const CPointUserData* user = UserDataOf(serie, index)) {
        const ChartPoint& at = serie->Points()[static_cast<std::size_t>(index)];
        message->number = user->number;
        message->pointX = at.x;
        message->pointY = at.y;
    }
    ISerieMouseEvents::PostSerieMouseEvent(m_grid.View(), message);
    message->DecRef(); // the posted event holds the view's reference
    chart->RefreshCtrl();
}
