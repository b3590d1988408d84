/*
 * Carries out changes to the grid by pairing calls on m_model with calls on the chart kit. A
 * structural change is put to m_model first, and widgets are touched once it agrees. Point and
 * range work flows the other way: m_model calls back through the private overrides, which find a
 * series by id in m_series and a chart by pane in m_charts. These three must therefore agree on
 * which panes and series exist. A cell needs AddChart before it can take axes, series or a link
 * key. The value list works the same way, with m_rows holding the cells and the list's model being
 * told what changed.
 */
#include "CGraph1.h"

#include "CChartAxis.h"
#include "CChartBarSerie.h"
#include "CChartCtrl.h"
#include "CChartFonts.h"
#include "CChartLineSerie.h"
#include "CChartPointsPlusLineSerie.h"
#include "CChartPointsSerie.h"
#include "CChartVerLineSerie.h"
#include "CGraphList.h"
#include "CMouseListenerEx.h"
#include "CSeriesMouseListener.h"
#include "core/CAxisUserData.h"
#include "core/GraphPaneStyle.h"
#include "core/CChartUserData.h"
#include "core/CLog.h"
#include "core/CPointUserData.h"
#include "core/GxCellMessage.h"
#include "core/GxPtMessage.h"

#include <QWidget>

#include <new>

namespace {

const GraphPaneStyle kStyle;

QString Family(const GraphFont& font)
{
    return QString::fromUtf8(font.family);
}

} // namespace

// m_model receives this object while it is still being built: m_charts and m_series are declared
// after it and do not exist yet, so its constructor must not call back into the surface.
CGraph1::CGraph1(QWidget* view, QRect rect)
    : m_view(view), m_rect(rect), m_model(*this), m_axisListener(std::make_unique<CMouseListenerEx>(*this)),
      m_serieListener(std::make_unique<CSeriesMouseListener>(*this))
{
}

CGraph1::~CGraph1()
{
    // Teardown runs in the body, while the model, the row table and the listeners still exist;
    // charts and series hold raw pointers to the listeners. An exception leaving a destructor
    // would end the program, so it is logged instead.
    try {
        DestroyAll();
    } catch (...) {
        ZLOG_WARNING("Exception thrown from ~CGraph1");
    }
}

void CGraph1::DestroyAll()
{
    for (int pane = 0; pane < CGraphGridModel::kPanes; ++pane) {
        const auto [row, column] = CGraphGridModel::PositionOf(pane);
        RemovePane(row, column);
    }
    // The list's model refers to m_rows, so the list has to go before the members are destroyed.
    // QPointer yields null if the widget is already gone, and deleting null does nothing.
    delete m_list.data();
}

// Gives null both for a cell outside the grid and for one without a chart, so callers need a
// single test.
CChartCtrl* CGraph1::Chart(int row, int column) const
{
    const int pane = CGraphGridModel::PaneOf(row, column);
    return pane < 0 ? nullptr : m_charts[pane].data();
}

CGraphList* CGraph1::List() const
{
    return m_list.data();
}

CChartSerie* CGraph1::Serie(int serie) const
{
    const auto found = m_series.find(serie);
    return found == m_series.end() ? nullptr : found->second;
}

// Reverse lookup by a linear walk of the map; -1 means the series is not registered here.
int CGraph1::SerieIdOf(const CChartSerie* serie) const
{
    for (const auto& [id, made] : m_series)
        if (made == serie)
            return id;
    return -1;
}

int CGraph1::LinkKeyOf(const CChartCtrl* chart) const
{
    // A null chart, missing user data and user data of another type all end as kNoKey, which the
    // mouse listener takes as "not linked".
    const auto* data = chart ? dynamic_cast<const CChartUserData*>(chart->GetUserData()) : nullptr;
    return data ? data->linkKey : CGraphGridModel::kNoKey;
}

void CGraph1::StyleChart(CChartCtrl& chart) const
{
    chart.SetBackColor(kStyle.background);
    chart.SetBorderColor(kStyle.border);
    chart.SetTitleFont(Family(kStyle.titleFont), kStyle.titleFont.points, kStyle.titleFont.bold);
    chart.SetTitleColor(kStyle.titleColour);
    chart.SetLegendFont(Family(kStyle.legendFont), kStyle.legendFont.points);
    chart.SetLegendVisible(kStyle.legendVisible);
}

bool CGraph1::AddChart(int row, int column, const std::string& title)
{
    const int pane = CGraphGridModel::PaneOf(row, column);
    // AddPane changes the model, so it stands last: an occupied or invalid cell is refused before
    // anything is recorded.
    if (pane < 0 || m_charts[pane] || !m_model.AddPane(row, column))
        return false;
    auto* chart = new CChartCtrl(m_view);
    // Ids count up from 1002 in order of creation and are not reused after a pane is removed.
    chart->setProperty("controlId", m_nextChartId++);
    chart->setGeometry(m_rect);
    chart->AddTitleLine(title);
    // The cell is stored in the chart itself, because ViewPointOf later gets just the chart and
    // must find its row and column.
    chart->SetUserData(std::make_unique<CChartUserData>(row, column));
    StyleChart(*chart);
    chart->SetMouseListener(m_axisListener.get());
    m_charts[pane] = chart;
    // The new chart becomes the active one and the others lose that state.
    for (const auto& other : m_charts)
        if (other)
            other->SetActive(other == chart);
    chart->show();
    // Layout replaces the provisional m_rect, and resizes the existing charts too, since one more
    // pane changes how the view is divided.
    Layout();
    return true;
}

// The key is kept twice: the model answers PanesOfKey from its copy, while LinkKeyOf reads the one
// in the chart's user data. Both have to be set for linked panning and zooming to work.
bool CGraph1::SetLinkKey(int row, int column)
{
    CChartCtrl* chart = Chart(row, column);
    if (!chart || !m_model.SetLinkKey(row, column))
        return false;
    auto* data = dynamic_cast<CChartUserData*>(chart->GetUserData());
    if (!data) {
        chart->SetUserData(std::make_unique<CChartUserData>(row, column));
        data = static_cast<CChartUserData*>(chart->GetUserData());
    }
    data->linkKey = CGraphGridModel::kLinkKey;
    return true;
}

void CGraph1::RemovePane(int row, int column)
{
    const int pane = CGraphGridModel::PaneOf(row, column);
    if (pane < 0)
        return;
    // Series go first, because RemoveSerie reaches the chart through the series and so needs it
    // alive.
    for (int serie : m_model.SeriesOfPane(pane))
        RemoveSerie(serie);
    m_model.RemovePane(row, column);
    delete m_charts[pane].data();
    m_charts[pane] = nullptr;
}

// Builds and styles one axis without recording it in the model; CreatePaneAxes does that for a
// pair. Returns null when the cell has no chart, the type is unknown or the chart kit makes no
// axis.
CChartAxis* CGraph1::CreateAxis(int row, int column, EAxisPosition position, const AxisConfig& config)
{
    CChartCtrl* chart = Chart(row, column);
    if (!chart || !m_model.IsKnownAxisType(config.type))
        return nullptr;
    CChartAxis* axis = nullptr;
    switch (config.type) {
    case AXIS_STANDARD:
        axis = chart->CreateStandardAxis(position);
        break;
    case AXIS_DATE_TIME:
        axis = chart->CreateDateTimeAxis(position);
        break;
    case AXIS_LOGARITHMIC:
        axis = chart->CreateLogarithmicAxis(position);
        break;
    case AXIS_TIME:
        axis = chart->CreateTimeAxis(position);
        break;
    case AXIS_SYSTEM_TIME:
        axis = chart->CreateSysTimeAxis(position);
        break;
    default:
        return nullptr;
    }
    if (!axis)
        return nullptr;
    // This user data is more than a label: LinkPan passes a pan on to linked charts only from an
    // axis that carries it.
    axis->SetUserData(std::make_unique<CAxisUserData>(row, column, position));
    axis->SetVisible(kStyle.axisVisible);
    axis->SetAxisColor(kStyle.axisColour);
    axis->SetTextColor(kStyle.axisColour);
    axis->SetFont(Family(kStyle.tickFont), kStyle.tickFont.points);
    axis->SetTitleFont(Family(kStyle.axisTitleFont), kStyle.axisTitleFont.points, GraphPaneStyle::VerticalTitle(position));
    axis->SetTitleColor(kStyle.axisColour);
    axis->SetTitle(config.title);
    // The configuration says "hidden" while the axis wants "visible", hence the negation.
    axis->SetGridVisible(!config.gridHidden);
    axis->SetGridStyle(config.gridSetting);
    axis->SetGridColor(config.gridColor);
    const CGraphGridModel::AxisStart start = CGraphGridModel::StartOf(config);
    axis->SetMinMax(start.min, start.max);
    axis->SetZoomLimits(start.minSpan, start.maxSpan);
    return axis;
}

bool CGraph1::CreatePaneAxes(int row, int column, const AxisConfig& x, const AxisConfig& y)
{
    const CGraphGridModel::AxisPair axes{x, y};
    // The pair is checked before any axis is made, so a refusal leaves the chart as it was.
    if (!m_model.CanTakeAxes(row, column, axes))
        return false;
    // x becomes the bottom axis and y the left one; the model records the pair after both exist.
    if (!CreateAxis(row, column, kBottomAxis, x) || !CreateAxis(row, column, kLeftAxis, y))
        return false;
    return m_model.SetPaneAxes(row, column, axes);
}

// Picks the chart kit's factory by type and applies just the parts of the look that this kind of
// series has; colour, name and listener are common and follow in AddSerie. Null means an unknown
// type or a factory that returned nothing.
CChartSerie* CGraph1::MakeSerie(CChartCtrl& chart, const SerieConfig& config) const
{
    const SerieLook look = SerieLook::Of(config);
    switch (config.type) {
    case SERIE_POINTS: {
        auto* serie = chart.CreatePointsSerie();
        if (serie) {
            serie->SetPointType(look.shape);
            serie->SetPointSize(look.markerWidth, look.markerHeight);
        }
        return serie;
    }
    case SERIE_LINE: {
        auto* serie = chart.CreateLineSerie();
        if (serie) {
            serie->SetWidth(look.lineWidth);
            serie->SetSmooth(look.smooth);
        }
        return serie;
    }
    case SERIE_BAR: {
        auto* serie = chart.CreateBarSerie();
        if (serie) {
            serie->SetBarWidth(look.barWidth);
            serie->SetBorderWidth(look.borderWidth);
        }
        return serie;
    }
    case SERIE_POINTS_LINE: {
        auto* serie = chart.CreatePointsPlusLineSerie();
        if (serie) {
            serie->SetPointType(look.shape);
            serie->SetPointSize(look.markerWidth, look.markerHeight);
            serie->SetWidth(look.lineWidth);
            serie->SetSmooth(look.smooth);
        }
        return serie;
    }
    case SERIE_VERTICAL_LINE: {
        auto* serie = chart.CreateVerLineSerie();
        if (serie)
            serie->SetWidth(look.lineWidth);
        return serie;
    }
    default:
        return nullptr;
    }
}

int CGraph1::AddSerie(int number, int row, int column, const SerieConfig& config)
{
    CChartCtrl* chart = Chart(row, column);
    if (!chart)
        return -1;
    // This id is the model's and the key of m_series. It is separate from the chart's own
    // GetSerieId, which RemoveSerie uses when it speaks to the chart.
    const int id = m_model.AddSerie(number, row, column, config);
    if (id < 0)
        return -1;
    CChartSerie* serie = MakeSerie(*chart, config);
    if (!serie) {
        // The model already counts the series, so its entry is taken back when nothing can be
        // drawn for it.
        m_model.RemoveSerie(id);
        return -1;
    }
    serie->SetColor(SerieLook::Of(config).colour);
    serie->SetName(config.title);
    serie->RegisterMouseListener(m_serieListener.get());
    serie->NotifyMouseClickEnabled(true);
    serie->NotifyMouseMoveEnabled(true);
    // Registered before rescaling, because the model's callbacks resolve ids through this map and
    // would find no points otherwise.
    m_series[id] = serie;
    RescaleY(row, column);
    return id;
}

bool CGraph1::RemoveSerie(int serie)
{
    CChartSerie* made = Serie(serie);
    if (!made || !m_model.RemoveSerie(serie))
        return false;
    // The entry is erased before the chart drops the series, so no lookup by id can return it
    // afterwards.
    m_series.erase(serie);
    made->Chart().RemoveSerie(made->GetSerieId());
    return true;
}

bool CGraph1::AddPoints(const CGraphGridModel::PointBatch& batch)
{
    // Refresh is off on the charts for the whole batch, as the model may append, trim and shift
    // ranges many times; switching it on again ends the batch.
    for (const auto& chart : m_charts)
        if (chart)
            chart->EnableRefresh(false);
    m_model.AddPoints(batch);
    for (const auto& chart : m_charts)
        if (chart)
            chart->EnableRefresh(true);
    return true;
}

void CGraph1::RescaleY(int row, int column)
{
    m_model.RescaleY(CGraphGridModel::PaneOf(row, column));
}

// Clears contents, not structure: m_series is left unchanged here, so the ids handed out by
// AddSerie still resolve.
void CGraph1::ClearAll()
{
    m_model.ClearSeries();
    ClearCells();
}

bool CGraph1::CenterPoint(std::uint64_t number)
{
    return m_model.CenterPoint(number);
}

// Must be called after the view is resized. RemovePane does not call it, so the remaining charts
// keep their places until the next call.
void CGraph1::Layout()
{
    if (!m_view)
        return;
    // Once the list exists it takes the full view and the charts' geometry is no longer updated.
    if (m_list) {
        m_list->setGeometry(m_view->rect());
        return;
    }
    const auto rects = GraphArithmetic::LayoutRects(m_view->width(), m_view->height(), m_model.PresentPanes());
    for (int pane = 0; pane < CGraphGridModel::kPanes; ++pane)
        if (m_charts[pane] && rects[pane])
            m_charts[pane]->setGeometry(rects[pane]->x, rects[pane]->y, rects[pane]->width, rects[pane]->height);
}

CChartSerie* CGraph1::SerieOfName(int row, int column, const std::string& name) const
{
    // An id that is not in m_series turns into null, so an unknown name needs no test of its own.
    return Serie(m_model.SerieOfName(row, column, name));
}

std::pair<int, int> CGraph1::ViewPointOf(const CChartCtrl* chart, QPoint point) const
{
    const auto* data = dynamic_cast<const CChartUserData*>(chart->GetUserData());
    if (!data)
        return {point.x(), point.y()};
    // Counts the neighbours that really exist, since an empty cell takes no space. A chart at (1,
    // 1) with one other at (0, 0) gets chartsLeft 0 and rowsAbove 1: the left neighbour must be in
    // its own row, while either chart of row 0 counts as above.
    const int chartsLeft = data->column == 1 && Chart(data->row, 0) ? 1 : 0;
    const int rowsAbove = data->row == 1 && (Chart(0, 0) || Chart(0, 1)) ? 1 : 0;
    return GraphArithmetic::ViewPoint(point.x(), point.y(), chart->width(), chart->height(), chartsLeft, rowsAbove);
}

void CGraph1::ActivateChart(CChartCtrl* chart, int event)
{
    if (!chart)
        return;
    // Other events, such as moves, leave the active chart alone but still lead to the redraw
    // below.
    if (event == kLeftButtonDown || event == kLeftDoubleClick || event == kRightButtonDown ||
        event == kRightDoubleClick) {
        for (const auto& other : m_charts)
            if (other)
                other->SetActive(other == chart);
    }
    chart->RefreshCtrl();
}

// ---- The value list ----------------------------------------------------------------------

void CGraph1::SetListLayout(const ListLayout* layout)
{
    // The list is made on the first call; later calls reshape the same one.
    if (!m_list) {
        m_list = new CGraphList(m_view, m_rows);
        m_list->setGeometry(m_rect);
        m_list->show();
    }
    // The table changes inside the model's reset, so the view never works with old row and column
    // counts. Reshape runs the lambda before it returns, so layout need only stay valid for this
    // call.
    m_list->Model().Reshape([this, layout] { m_rows.SetListLayout(layout); });
    // Widths come after the reset, when the view knows the new columns.
    m_list->ApplyColumns(m_rows);
    ApplyListFont(m_view, &m_list->ListFont());
    Layout();
}

void CGraph1::UpdateCells(const std::vector<std::shared_ptr<GxCellMessage>>& batch)
{
    // Without a list the batch is dropped and m_rows stays as it is, whereas ClearCells and
    // SetRowTimes change the table either way.
    if (!m_list)
        return;
    m_list->Model().Changed(m_rows.UpdateCells(batch));
}

void CGraph1::ClearCells()
{
    m_rows.ClearCells();
    if (m_list)
        m_list->Model().ChangedAll();
}

void CGraph1::SetRowTimes(int rowId, const std::string& ueTime, const std::string& pcTime)
{
    const CCellRowTable::Changed changed = m_rows.SetRowTimes(rowId, ueTime, pcTime);
    if (m_list)
        m_list->Model().Changed(changed);
}

// ---- The points, as the rules reach them -------------------------------------------------

std::size_t CGraph1::PointCount(int serie) const
{
    const CChartSerie* made = Serie(serie);
    return made ? made->GetPointsCount() : 0;
}

std::uint64_t CGraph1::PointNumber(int serie, std::size_t index) const
{
    const CChartSerie* made = Serie(serie);
    // Zero stands for an unknown series, an index past the end and a point without number data
    // alike.
    if (!made || index >= made->GetPointsCount())
        return 0;
    const auto* user = dynamic_cast<const CPointUserData*>(made->Points()[index].user);
    return user ? user->number : 0;
}

double CGraph1::PointX(int serie, std::size_t index) const
{
    const CChartSerie* made = Serie(serie);
    return made && index < made->GetPointsCount() ? made->Points()[index].x : 0.0;
}

// Returns false and leaves x untouched if the series is unknown or has no key range.
bool CGraph1::LargestX(int serie, double& x) const
{
    const CChartSerie* made = Serie(serie);
    ChartRange range;
    if (!made || !made->Points().KeyRange(range))
        return false;
    x = range.max;
    return true;
}

bool CGraph1::AppendPoint(int serie, const GxPtMessage& point, double x)
{
    CChartSerie* made = Serie(serie);
    if (!made)
        return false;
    // The user data is reference-counted. After a successful AddPoint it stays with the point; if
    // memory runs out, the reference is released here and false tells the model that nothing was
    // stored.
    auto* user = new CPointUserData(point.m_msgIndex, point.Tooltip());
    try {
        made->AddPoint(x, point.m_y, static_cast<ChartColor>(point.m_color), user);
    } catch (const std::bad_alloc&) {
        user->Release();
        return false;
    }
    if (!point.Label().empty()) {
        // The highest index is taken to be the point just added, so this must directly follow
        // AddPoint.
        if (CChartBalloonLabel* label = made->AttachBalloonLabel(made->GetPointsCount() - 1, point.Label()))
            label->SetFont(CChartFonts::Font(QStringLiteral("Microsoft Sans Serif"), 8));
    }
    return true;
}

void CGraph1::RemoveFront(int serie, std::size_t count)
{
    if (CChartSerie* made = Serie(serie)) {
        // With 5 points, a count of 5 or 8 clears the series, while 3 leaves the last two.
        if (count >= made->GetPointsCount())
            made->ClearSerie();
        else
            made->RemovePointsFromBegin(count);
    }
}

// On false, min and max keep the caller's values.
bool CGraph1::BottomRange(int pane, double& min, double& max) const
{
    const auto [row, column] = CGraphGridModel::PositionOf(pane);
    const CChartCtrl* chart = Chart(row, column);
    if (!chart || !chart->GetBottomAxis())
        return false;
    chart->GetBottomAxis()->GetMinMax(min, max);
    return true;
}

void CGraph1::SetBottomRange(int pane, double min, double max)
{
    const auto [row, column] = CGraphGridModel::PositionOf(pane);
    // Uses the same zoom call as mouse panning and wheel zooming; the left range below is set with
    // SetMinMax, like an axis's starting range.
    if (CChartCtrl* chart = Chart(row, column); chart && chart->GetBottomAxis())
        chart->GetBottomAxis()->SetZoomMinMax(min, max);
}

void CGraph1::SetLeftRange(int pane, double min, double max)
{
    const auto [row, column] = CGraphGridModel::PositionOf(pane);
    if (CChartCtrl* chart = Chart(row, column); chart && chart->GetLeftAxis())
        chart->GetLeftAxis()->SetMinMax(min, max);
}
