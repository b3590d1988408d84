/*
 * Wraps one QCustomPlot axis with the kit's own rules for range, ticks, looks and an optional
 * scroll bar. It keeps a full range and a visible one: SetMinMax and the automatic range set both,
 * while zooming and scrolling move only the visible one. These changes meet in SetVisibleRange,
 * which applies the zoom limits, passes the range to QCustomPlot and brings the scroll bar in
 * line. Pixel mapping and tick steps work from the kit's visible range, not from QCustomPlot's. On
 * axes with the kit's ticker, ComputeStep must run before the labels are made, since they take
 * their decimals from the stored step.
 */
#include "CChartAxis.h"

#include "CChartCtrl.h"
#include "CChartFonts.h"
#include "CChartSerie.h"
#include "core/CLog.h"

#include <QScrollBar>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {

// QScrollBar counts in integers, so the full range is cut into this many units whatever its real
// size.
constexpr int kScrollUnits = 10000;
constexpr int kScrollBarThickness = 12;

// Ticks and labels by the axis' own rules (the kit's standard axis and the time axes).
class CKitAxisTicker : public QCPAxisTicker {
public:
    // Holds a plain reference, so QCustomPlot must not ask for ticks after the CChartAxis is gone.
    explicit CKitAxisTicker(CChartAxis& axis) : m_axis(axis) {}

protected:
    double getTickStep(const QCPRange&) override { return m_axis.ComputeStep().step; }
    int getSubTickCount(double) override { return 0; }
    QVector<double> createTickVector(double step, const QCPRange& range) override
    {
        QVector<double> ticks;
        // Written this way round so that a NaN step also gives no ticks.
        if (!(step > 0))
            return ticks;
        const double first = m_axis.FirstTick(range.lower, step);
        for (const double tick : CTickRule::Ticks(first, range.upper, step))
            ticks.append(tick);
        return ticks;
    }
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale&, QChar, int) override
    {
        // Runs once before the first label of each batch; the labels must then match the ticks in
        // number and order.
        m_axis.StartLabels();
        QVector<QString> labels;
        labels.reserve(ticks.size());
        for (const double tick : ticks)
            labels.append(QString::fromStdString(m_axis.TickLabel(tick)));
        return labels;
    }

private:
    CChartAxis& m_axis;
};

} // namespace

CChartAxis::CChartAxis(CChartCtrl& chart, QCPAxis* axis, EAxisPosition position, Kind kind)
    : m_chart(chart), m_axis(axis), m_position(position), m_kind(kind)
{
    switch (kind) {
    case Kind::DateTime: {
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd\nhh:mm:ss"));
        // UTC keeps the labels the same in every time zone of the computer.
        ticker->setDateTimeSpec(Qt::UTC);
        m_axis->setTicker(ticker);
        break;
    }
    case Kind::Logarithmic:
        m_axis->setScaleType(QCPAxis::stLogarithmic);
        m_axis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        // A logarithmic axis cannot start at 0, so the minimum is raised before SetVisibleRange
        // uses it below.
        m_fullMin = 1;
        break;
    default:
        m_axis->setTicker(QSharedPointer<CKitAxisTicker>::create(*this));
        break;
    }
    m_axis->setSubTicks(kind == Kind::Logarithmic);
    m_axis->grid()->setZeroLinePen(Qt::NoPen); // the kit's grids draw zero like any other line
    m_axis->setVisible(true);
    m_axis->setTickLabels(true);
    SetVisibleRange(m_fullMin, m_fullMax);
}

CChartAxis::~CChartAxis()
{
    // The bar is a child of the chart, but its slot calls this axis, so it must not outlive it.
    delete m_scrollBar;
}

bool CChartAxis::SetMinMax(double min, double max)
{
    // The check comes before any field is set, so a refused range leaves the axis as it was.
    if (!CAxisSpan::IsValidRange(min, max) || (m_kind == Kind::Logarithmic && min <= 0)) {
        ZLOG(LL_WARNING, "refused the range %g to %g of axis %d: not finite, or the minimum above the maximum", min, max,
             static_cast<int>(m_position));
        return false;
    }
    m_fullMin = min;
    m_fullMax = max;
    SetVisibleRange(min, max);
    m_chart.RefreshCtrl();
    return true;
}

bool CChartAxis::SetZoomMinMax(double min, double max)
{
    if (!CAxisSpan::IsValidRange(min, max) || (m_kind == Kind::Logarithmic && min <= 0)) {
        ZLOG(LL_WARNING, "refused the zoom %g to %g of axis %d: not finite, or the minimum above the maximum", min, max,
             static_cast<int>(m_position));
        return false;
    }
    // The full range stays, so the scroll bar can still show which part of it is in view.
    SetVisibleRange(min, max);
    m_chart.RefreshCtrl();
    return true;
}

void CChartAxis::SetVisibleRange(double min, double max)
{
    std::tie(min, max) = m_span.Clamp(min, max);
    // QCustomPlot takes no empty range; the kit's maps keep the range as it is (see Map).
    const double pad = max > min ? 0.0 : std::max(std::fabs(min) * 1e-9, 1e-9);
    // With min and max both 5, the pad is 5e-9 and QCustomPlot gets a tiny range around 5; at 0
    // the pad is 1e-9. The fields below still hold the exact values.
    m_axis->setRange(min - pad, max + pad);
    m_visibleMin = min;
    m_visibleMax = max;
    UpdateScrollBar();
}

// Returns the visible range after clamping, which may differ from what SetMinMax was given.
void CChartAxis::GetMinMax(double& min, double& max) const
{
    min = m_visibleMin;
    max = m_visibleMax;
}

bool CChartAxis::SetZoomLimits(double minSpan, double maxSpan)
{
    if (!m_span.SetLimits(minSpan, maxSpan))
        return false;
    // Applies the new limits to the current view at once, but does not call RefreshCtrl.
    SetVisibleRange(m_visibleMin, m_visibleMax);
    return true;
}

void CChartAxis::SetAutomatic(bool automatic)
{
    m_automatic = automatic;
    m_chart.RefreshCtrl();
}

// Joins the ranges of the series on this axis, keys for a horizontal axis and values for a
// vertical one. It sets the full and the visible range, so on an automatic axis it replaces an
// earlier zoom.
void CChartAxis::ApplyAutomaticRange()
{
    if (!m_automatic)
        return;
    bool found = false;
    ChartRange all;
    for (CChartSerie* serie : m_chart.Series()) {
        const bool mine = IsHorizontal() ? serie->HorizontalAxis() == this : serie->VerticalAxis() == this;
        ChartRange range;
        if (!mine || !(IsHorizontal() ? serie->KeyRange(range) : serie->ValueRange(range)))
            continue;
        // The first range is taken as it is, since there is nothing to join it with; 2 to 5 and
        // then 4 to 9 give 2 to 9.
        all = found ? ChartRange{std::min(all.min, range.min), std::max(all.max, range.max)} : range;
        found = true;
    }
    // Without data, or with values of 0 or less on a logarithmic axis, the former range stays.
    if (found && !(m_kind == Kind::Logarithmic && all.min <= 0)) {
        m_fullMin = all.min;
        m_fullMax = all.max;
        SetVisibleRange(all.min, all.max);
    }
}

void CChartAxis::SetVisible(bool visible)
{
    m_axis->setVisible(visible);
    m_chart.RefreshCtrl();
}

bool CChartAxis::IsVisible() const
{
    return m_axis->visible();
}

void CChartAxis::SetAxisColor(ChartColor colour)
{
    const QColor c = CChartFonts::Colour(colour);
    m_axis->setBasePen(QPen(c));
    m_axis->setTickPen(QPen(c));
    m_axis->setSubTickPen(QPen(c));
    m_chart.RefreshCtrl();
}

void CChartAxis::SetTextColor(ChartColor colour)
{
    m_axis->setTickLabelColor(CChartFonts::Colour(colour));
    m_chart.RefreshCtrl();
}

void CChartAxis::SetFont(const QString& family, double pointSize)
{
    m_axis->setTickLabelFont(CChartFonts::Font(family, pointSize));
    m_chart.RefreshCtrl();
}

void CChartAxis::SetTitle(const std::string& title)
{
    m_axis->setLabel(QString::fromStdString(title));
    m_chart.RefreshCtrl();
}

void CChartAxis::SetTitleFont(const QString& family, double pointSize, bool)
{
    // QCustomPlot writes the titles of the left and right axes upright by itself.
    m_axis->setLabelFont(CChartFonts::Font(family, pointSize));
    m_chart.RefreshCtrl();
}

void CChartAxis::SetTitleColor(ChartColor colour)
{
    m_axis->setLabelColor(CChartFonts::Colour(colour));
    m_chart.RefreshCtrl();
}

void CChartAxis::SetGridVisible(bool visible)
{
    m_axis->grid()->setVisible(visible);
    m_chart.RefreshCtrl();
}

void CChartAxis::SetGridColor(ChartColor colour)
{
    // Changes a copy of the present pen, so that the grid keeps its line style and width.
    QPen pen = m_axis->grid()->pen();
    pen.setColor(CChartFonts::Colour(colour));
    m_axis->grid()->setPen(pen);
    m_chart.RefreshCtrl();
}

void CChartAxis::SetGridStyle(int style)
{
    QPen pen = m_axis->grid()->pen();
    // 0 is solid and 2 dotted; any other number gives dashes.
    pen.setStyle(style == 0 ? Qt::SolidLine : style == 2 ? Qt::DotLine : Qt::DashLine);
    m_axis->grid()->setPen(pen);
    m_chart.RefreshCtrl();
}

void CChartAxis::SetLabelRotation(double degrees)
{
    m_axis->setTickLabelRotation(degrees);
    m_chart.RefreshCtrl();
}

void CChartAxis::EnableScrollBar(bool autoHide)
{
    m_scrollAutoHide = autoHide;
    // A second call reuses the bar and changes only whether it hides.
    if (!m_scrollBar) {
        m_scrollBar = new QScrollBar(IsHorizontal() ? Qt::Horizontal : Qt::Vertical, &m_chart);
        m_scrollBar->setRange(0, 0);
        QObject::connect(m_scrollBar, &QScrollBar::valueChanged, m_scrollBar, [this](int value) { OnScrolled(value); });
    }
    UpdateScrollBar();
    PlaceScrollBar();
    // With autoHide the bar starts hidden and waits for ShowScrollBar.
    m_scrollBar->setVisible(!autoHide);
}

void CChartAxis::ShowScrollBar(bool show)
{
    if (m_scrollBar) {
        m_scrollBar->setVisible(show);
        if (show)
            m_scrollBar->raise();
    }
}

bool CChartAxis::ScrollBarShown() const
{
    // Qt reports a widget as not visible while its window is hidden, so this is false before the
    // chart is shown.
    return m_scrollBar && m_scrollBar->isVisible();
}

void CChartAxis::UpdateScrollBar()
{
    if (!m_scrollBar)
        return;
    const double full = m_fullMax - m_fullMin;
    const double span = m_visibleMax - m_visibleMin;
    // Setting the bar's range or value can emit valueChanged. The flag makes OnScrolled ignore
    // that, or the exact visible range would be replaced by one rounded to scroll units.
    m_updatingScroll = true;
    if (!(full > 0) || span >= full) {
        m_scrollBar->setRange(0, 0);
    } else {
        // With 0 to 100 in full and 25 to 50 visible, the page is 2500 units, the bar runs from 0
        // to 7500 and stands at 2500. A very deep zoom would round to 0, so the page is at least
        // 1.
        const int page = std::max(1, static_cast<int>(std::lround(span / full * kScrollUnits)));
        m_scrollBar->setPageStep(page);
        m_scrollBar->setSingleStep(std::max(1, page / 10));
        m_scrollBar->setRange(0, kScrollUnits - page);
        const int value = static_cast<int>(std::lround((m_visibleMin - m_fullMin) / full * kScrollUnits));
        // A zoom may reach outside the full range, hence the clamp.
        m_scrollBar->setValue(std::clamp(value, 0, kScrollUnits - page));
    }
    m_updatingScroll = false;
}

void CChartAxis::OnScrolled(int value)
{
    if (m_updatingScroll)
        return;
    const double span = m_visibleMax - m_visibleMin;
    // The reverse of UpdateScrollBar: value 7500 on a full range of 0 to 100 gives a minimum of
    // 75, and the span is kept.
    const double min = m_fullMin + (m_fullMax - m_fullMin) * value / kScrollUnits;
    SetVisibleRange(min, min + span);
    m_chart.RefreshCtrl();
}

void CChartAxis::PlaceScrollBar()
{
    if (!m_scrollBar)
        return;
    const QRect plot = m_chart.PlottingRect();
    switch (m_position) {
    case kBottomAxis:
        // QRect::bottom() is the last row inside the plot, so the bar starts one pixel below it;
        // right() needs the same step.
        m_scrollBar->setGeometry(plot.left(), plot.bottom() + 1, plot.width(), kScrollBarThickness);
        break;
    case kTopAxis:
        m_scrollBar->setGeometry(plot.left(), plot.top() - kScrollBarThickness, plot.width(), kScrollBarThickness);
        break;
    case kLeftAxis:
        m_scrollBar->setGeometry(plot.left() - kScrollBarThickness, plot.top(), kScrollBarThickness, plot.height());
        break;
    case kRightAxis:
        m_scrollBar->setGeometry(plot.right() + 1, plot.top(), kScrollBarThickness, plot.height());
        break;
    }
}

CAxisMap CChartAxis::Map() const
{
    const QRect plot = m_chart.PlottingRect();
    const bool log = m_kind == Kind::Logarithmic;
    if (IsHorizontal())
        return CAxisMap(m_visibleMin, m_visibleMax, plot.left(), plot.left() + plot.width(), log);
    // Pixels count downwards, so the minimum belongs to the bottom edge and the maximum to the
    // top.
    return CAxisMap(m_visibleMin, m_visibleMax, plot.top() + plot.height(), plot.top(), log);
}

double CChartAxis::ValueToScreen(double value) const
{
    return Map().ToPixel(value);
}

double CChartAxis::ScreenToValue(double pixel) const
{
    return Map().ToValue(pixel);
}

TickStep CChartAxis::ComputeStep()
{
    if (!m_autoTicks)
        return m_step;
    // From the kit's own range: QCustomPlot's is widened when the kit's is empty.
    const QRect plot = m_chart.PlottingRect();
    // The former step goes in and the new one is stored, as TickLabel and ValueText read its
    // decimals later.
    m_step = CTickRule::Step(m_visibleMin, m_visibleMax, IsHorizontal() ? plot.width() : plot.height(), IsHorizontal(), m_step);
    return m_step;
}

std::string CChartAxis::TickLabel(double value)
{
    return CTickRule::Label(value, m_step.decimals);
}

// Does not work out a step itself; the decimals are those of the step stored last.
std::string CChartAxis::ValueText(double value) const
{
    return CTickRule::Label(value, m_step.decimals);
}
