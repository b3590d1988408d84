/*
 * Joins the kit's axes, series, cursors and listeners to one QCustomPlot. Redraw requests gather
 * into one queued replot, which waits while refreshing is suspended or the chart is hidden.
 * BeforeReplot sets names and automatic ranges, the plot draws the series through CKitPlottable
 * and the frames and cursors through CKitDecor, and AfterReplot places the scroll bars. Mouse
 * input enters through eventFilter, is matched to a title, legend, axis or plot area, and goes on
 * to cursors, series and listeners. A series can be made only once both its axes exist.
 */
#include "CChartCtrl.h"

#include "CChartAxis.h"
#include "CChartBarSerie.h"
#include "CChartCursor.h"
#include "CChartFonts.h"
#include "CChartLineSerie.h"
#include "CChartMouseListener.h"
#include "CChartPointsPlusLineSerie.h"
#include "CChartPointsSerie.h"
#include "CChartSeriesMouseListener.h"
#include "CChartSysTimeAxis.h"
#include "CChartTimeAxis.h"
#include "CChartVerLineSerie.h"
#include "CToolTipWnd.h"

#include <QMouseEvent>
#include <QShowEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <algorithm>
#include <functional>

namespace {

// A kit series as QCustomPlot draws it: the series draws itself against its axes' maps.
class CKitPlottable : public QCPAbstractPlottable {
public:
    // The base constructor registers the plottable with the axes' plot, which then owns it. The
    // series is held by reference, so the plottable must leave the plot before its series is
    // destroyed.
    CKitPlottable(CChartSerie& serie, QCPAxis* key, QCPAxis* value) : QCPAbstractPlottable(key, value), m_serie(serie)
    {
        setAntialiased(false); // exact colours, and a quarter of the time
        setAntialiasedFill(false);
    }

    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; } // the kit hit-tests itself
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override { return Range(found, true); }
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override { return Range(found, false); }

protected:
    void draw(QCPPainter* painter) override
    {
        // The maps are asked for at each draw, so the series is placed by the axes' ranges of that
        // moment, including those BeforeReplot has just set.
        m_serie.Draw(*painter, m_serie.HorizontalAxis()->Map(), m_serie.VerticalAxis()->Map());
    }
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override { m_serie.DrawLegend(*painter, rect); }

private:
    // Serves both range queries. When the series reports no range, found is false and QCustomPlot
    // leaves the returned default range out of account.
    QCPRange Range(bool& found, bool keys) const
    {
        ChartRange range;
        found = keys ? m_serie.KeyRange(range) : m_serie.ValueRange(range);
        return found ? QCPRange(range.min, range.max) : QCPRange();
    }

    CChartSerie& m_serie;
};

// The plotting area's border, the active-chart frame and the cursors' drawing, over the plot.
class CKitDecor : public QCPLayerable {
public:
    // The plot becomes the owner. The layer named here must already exist, which is why the chart
    // adds it first.
    CKitDecor(QCustomPlot* plot, std::function<void(QCPPainter&)> paint)
        : QCPLayerable(plot, QStringLiteral("kitdecor")), m_paint(std::move(paint))
    {
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
    void draw(QCPPainter* painter) override { m_paint(*painter); }
    // The whole viewport rather than the axis rectangle, because the active-chart frame runs along
    // the widget's edge.
    QRect clipRect() const override { return mParentPlot->viewport(); }

private:
    std::function<void(QCPPainter&)> m_paint;
};

QCPAxis::AxisType QcpPosition(EAxisPosition position)
{
    switch (position) {
    case kLeftAxis:
        return QCPAxis::atLeft;
    case kRightAxis:
        return QCPAxis::atRight;
    case kTopAxis:
        return QCPAxis::atTop;
    default:
        return QCPAxis::atBottom;
    }
}

// Wheel and leave do not come through here: eventFilter passes their kit events directly. A move
// is told by its type alone, whatever button is held.
int KitEvent(const QMouseEvent& event, QEvent::Type type)
{
    const bool right = event.button() == Qt::RightButton;
    switch (type) {
    case QEvent::MouseButtonPress:
        return right ? kRightButtonDown : kLeftButtonDown;
    case QEvent::MouseButtonRelease:
        return right ? kRightButtonUp : kLeftButtonUp;
    case QEvent::MouseButtonDblClick:
        return right ? kRightDoubleClick : kLeftDoubleClick;
    default:
        return kMouseMove;
    }
}

} // namespace

CChartCtrl::CChartCtrl(QWidget* parent) : QWidget(parent), m_plot(new QCustomPlot(this)), m_toolTip(new CToolTipWnd(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);
    // Without tracking, Qt sends moves only while a button is held, and hovering over series and
    // axes would go unnoticed.
    m_plot->setMouseTracking(true);
    m_plot->installEventFilter(this);
    m_plot->setInteractions(QCP::Interactions());
    m_plot->axisRect()->setRangeDrag(Qt::Orientations());
    m_plot->axisRect()->setRangeZoom(Qt::Orientations());
    m_plot->setNoAntialiasingOnDrag(true);
    for (QCPAxis* axis : m_plot->axisRect()->axes())
        axis->setVisible(false);
    m_plot->legend->setVisible(false);
    // A new layer goes on top of the existing ones, so borders and cursors are painted over the
    // series.
    m_plot->addLayer(QStringLiteral("kitdecor"));
    new CKitDecor(m_plot, [this](QCPPainter& painter) {
        const QRect plot = PlottingRect();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(CChartFonts::Colour(m_border), 1));
        // A one-pixel outline reaches one pixel past the rectangle's width and height. For a plot
        // 200 wide at x 0, the reduced width of 199 puts the right edge on column 199, the last
        // inside.
        painter.drawRect(plot.adjusted(0, 0, -1, -1));
        for (const auto& cursor : m_cursors)
            cursor->Draw(painter);
        if (m_active) {
            painter.setPen(QPen(CChartFonts::Colour(kActiveFrameColour), 1));
            painter.drawRect(m_plot->viewport().adjusted(0, 0, -1, -1));
        }
    });
    connect(m_plot, &QCustomPlot::beforeReplot, this, [this] { BeforeReplot(); });
    connect(m_plot, &QCustomPlot::afterReplot, this, [this] { AfterReplot(); });
    UpdateBackgrounds();
}

CChartCtrl::~CChartCtrl()
{
    m_plot->removeEventFilter(this);
    // Done while the plot still exists, so that each plottable is taken out before the series it
    // refers to is destroyed.
    RemoveAllSeries();
}

// Returns a pointer the chart keeps owning; it is valid until another axis is made at the same
// position. A position outside left to top gives null.
CChartAxis* CChartCtrl::MakeAxis(EAxisPosition position, int kind)
{
    if (position < kLeftAxis || position > kTopAxis)
        return nullptr;
    if (m_axes[position]) {
        // Series on the axis being replaced hold pointers to it, so they go with it. Series()
        // returns a separate list, so RemoveSerie can erase from m_series during the loop.
        for (CChartSerie* serie : Series())
            if (serie->HorizontalAxis() == m_axes[position].get() || serie->VerticalAxis() == m_axes[position].get())
                RemoveSerie(serie->GetSerieId());
    }
    QCPAxis* axis = m_plot->axisRect()->axis(QcpPosition(position));
    std::unique_ptr<CChartAxis> made;
    switch (static_cast<CChartAxis::Kind>(kind)) {
    case CChartAxis::Kind::Time:
        made = std::make_unique<CChartTimeAxis>(*this, axis, position);
        break;
    case CChartAxis::Kind::SysTime:
        made = std::make_unique<CChartSysTimeAxis>(*this, axis, position);
        break;
    // Standard, date-time and logarithmic axes share the base class, which is told its kind; only
    // the two time axes have classes of their own.
    default:
        made = std::make_unique<CChartAxis>(*this, axis, position, static_cast<CChartAxis::Kind>(kind));
        break;
    }
    m_axes[position] = std::move(made);
    RefreshCtrl();
    return m_axes[position].get();
}

CChartAxis* CChartCtrl::CreateStandardAxis(EAxisPosition position)
{
    return MakeAxis(position, static_cast<int>(CChartAxis::Kind::Standard));
}

CChartAxis* CChartCtrl::CreateDateTimeAxis(EAxisPosition position)
{
    return MakeAxis(position, static_cast<int>(CChartAxis::Kind::DateTime));
}

CChartAxis* CChartCtrl::CreateLogarithmicAxis(EAxisPosition position)
{
    return MakeAxis(position, static_cast<int>(CChartAxis::Kind::Logarithmic));
}

CChartAxis* CChartCtrl::CreateTimeAxis(EAxisPosition position)
{
    return MakeAxis(position, static_cast<int>(CChartAxis::Kind::Time));
}

CChartAxis* CChartCtrl::CreateSysTimeAxis(EAxisPosition position)
{
    return MakeAxis(position, static_cast<int>(CChartAxis::Kind::SysTime));
}

CChartAxis* CChartCtrl::GetAxis(EAxisPosition position) const
{
    return position >= kLeftAxis && position <= kTopAxis ? m_axes[position].get() : nullptr;
}

// Gives null when either axis is missing or lies in the wrong direction, so callers must test the
// result. The chart owns the series and the plot owns its plottable; the two are kept side by side
// in one entry so that RemoveSerie can drop both.
template <typename Serie>
Serie* CChartCtrl::MakeSerie(EAxisPosition horizontal, EAxisPosition vertical)
{
    CChartAxis* h = GetAxis(horizontal);
    CChartAxis* v = GetAxis(vertical);
    if (!h || !v || !h->IsHorizontal() || v->IsHorizontal())
        return nullptr;
    auto serie = std::make_unique<Serie>(*this, m_nextSerieId++, h, v);
    Serie* made = serie.get();
    auto* plottable = new CKitPlottable(*made, h->Axis(), v->Axis());
    m_series.push_back({std::move(serie), plottable});
    RefreshCtrl();
    return made;
}

CChartPointsSerie* CChartCtrl::CreatePointsSerie(EAxisPosition horizontal, EAxisPosition vertical)
{
    return MakeSerie<CChartPointsSerie>(horizontal, vertical);
}

CChartLineSerie* CChartCtrl::CreateLineSerie(EAxisPosition horizontal, EAxisPosition vertical)
{
    return MakeSerie<CChartLineSerie>(horizontal, vertical);
}

CChartBarSerie* CChartCtrl::CreateBarSerie(EAxisPosition horizontal, EAxisPosition vertical)
{
    return MakeSerie<CChartBarSerie>(horizontal, vertical);
}

CChartPointsPlusLineSerie* CChartCtrl::CreatePointsPlusLineSerie(EAxisPosition horizontal, EAxisPosition vertical)
{
    return MakeSerie<CChartPointsPlusLineSerie>(horizontal, vertical);
}

CChartVerLineSerie* CChartCtrl::CreateVerLineSerie(EAxisPosition horizontal, EAxisPosition vertical)
{
    return MakeSerie<CChartVerLineSerie>(horizontal, vertical);
}

bool CChartCtrl::RemoveSerie(unsigned id)
{
    const auto found = std::find_if(m_series.begin(), m_series.end(),
                                    [id](const SerieEntry& entry) { return entry.serie->GetSerieId() == id; });
    if (found == m_series.end())
        return false;
    // The hover pointer does not own the series and would dangle after the erase, so it is cleared
    // first.
    if (m_hoverSerie == found->serie.get())
        m_hoverSerie = nullptr;
    // QCustomPlot deletes the plottable here. It has to go before the erase below, which destroys
    // the series it refers to.
    m_plot->removePlottable(found->plottable);
    m_series.erase(found);
    RefreshCtrl();
    return true;
}

void CChartCtrl::RemoveAllSeries()
{
    while (!m_series.empty())
        RemoveSerie(m_series.back().serie->GetSerieId());
}

CChartSerie* CChartCtrl::GetSerie(unsigned id) const
{
    for (const SerieEntry& entry : m_series)
        if (entry.serie->GetSerieId() == id)
            return entry.serie.get();
    return nullptr;
}

std::vector<CChartSerie*> CChartCtrl::Series() const
{
    std::vector<CChartSerie*> series;
    for (const SerieEntry& entry : m_series)
        series.push_back(entry.serie.get());
    return series;
}

// Calls nest: after two calls with false, the first true only lowers the count to 1 and the second
// brings it to 0 and queues the replot, if one was asked for meanwhile. A true without an earlier
// false changes nothing.
void CChartCtrl::EnableRefresh(bool enable)
{
    if (!enable) {
        ++m_suspended;
        return;
    }
    if (m_suspended > 0 && --m_suspended == 0 && m_pending)
        QueueReplot();
}

// The request is recorded even while suspended, so that EnableRefresh or showEvent can take it up
// later.
void CChartCtrl::RefreshCtrl()
{
    m_pending = true;
    if (m_suspended == 0)
        QueueReplot();
}

void CChartCtrl::QueueReplot()
{
    // Our own queue rather than QCustomPlot's: a replot done in between (ReplotNow) clears the
    // pending mark, and the queued one is then skipped instead of drawing the same again.
    if (m_queued)
        return;
    m_queued = true;
    // A zero timer fires once control is back in the event loop, so ten changes made in one go
    // cost one replot. With the chart as the timer's context, nothing fires after its destruction.
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        // Hidden, it stays pending until shown: the tabs in the background cost nothing.
        if (m_pending && m_suspended == 0 && isVisible())
            m_plot->replot(QCustomPlot::rpRefreshHint);
    });
}

void CChartCtrl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Takes up a request whose queued replot was skipped while the chart was hidden.
    if (m_pending)
        QueueReplot();
}

// Draws before returning, even when refreshing is suspended or the chart is hidden. BeforeReplot
// runs within it and clears the pending mark.
void CChartCtrl::ReplotNow()
{
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
}

void CChartCtrl::BeforeReplot()
{
    // Cleared before the work below, so that a refresh asked for from here on stays marked for
    // another replot.
    m_pending = false;
    // The legend shows the plottables' names, so a renamed series gets its new text at the next
    // replot.
    for (const SerieEntry& entry : m_series)
        entry.plottable->setName(QString::fromStdString(entry.serie->GetName()));
    // Ranges must be settled before the plot lays out ticks and draws the series, since both
    // depend on them.
    for (const auto& axis : m_axes)
        if (axis)
            axis->ApplyAutomaticRange();
}

void CChartCtrl::AfterReplot()
{
    // The replot has updated the layout by now, so the axes' final places are known.
    for (const auto& axis : m_axes)
        if (axis)
            axis->PlaceScrollBar();
}

void CChartCtrl::SetTitle(const std::string& text)
{
    if (!m_title) {
        // The title element is made on first use. The new row 0 moves the axis rectangle down, so
        // a chart without a title gives up no space for one.
        m_plot->plotLayout()->insertRow(0);
        m_title = new QCPTextElement(m_plot, QString(), CChartFonts::Font(QStringLiteral("Calibri"), 11, true));
        m_plot->plotLayout()->addElement(0, 0, m_title);
    }
    m_title->setText(QString::fromStdString(text));
    RefreshCtrl();
}

void CChartCtrl::AddTitleLine(const std::string& text)
{
    const std::string current = Title();
    // The first line goes in alone to avoid a blank line above it: adding "A" and then "B" gives
    // "A", a line break and "B".
    SetTitle(current.empty() ? text : current + "\n" + text);
}

std::string CChartCtrl::Title() const
{
    return m_title ? m_title->text().toStdString() : std::string();
}

void CChartCtrl::SetTitleColor(ChartColor colour)
{
    // An empty title creates the element, so a colour can be set before the text; SetTitle later
    // changes only the text and keeps it.
    if (!m_title)
        SetTitle({});
    m_title->setTextColor(CChartFonts::Colour(colour));
    RefreshCtrl();
}

void CChartCtrl::SetTitleFont(const QString& family, double pointSize, bool bold)
{
    if (!m_title)
        SetTitle({});
    m_title->setFont(CChartFonts::Font(family, pointSize, bold));
    RefreshCtrl();
}

void CChartCtrl::SetBackColor(ChartColor colour)
{
    m_back = colour;
    UpdateBackgrounds();
}

void CChartCtrl::SetBorderColor(ChartColor colour)
{
    m_border = colour;
    RefreshCtrl();
}

void CChartCtrl::SetLegendVisible(bool visible)
{
    m_plot->legend->setVisible(visible);
    RefreshCtrl();
}

void CChartCtrl::SetLegendFont(const QString& family, double pointSize)
{
    m_plot->legend->setFont(CChartFonts::Font(family, pointSize));
    m_plot->legend->setBrush(CChartFonts::Colour(m_back));
    // On the chart's background: light text on a dark one, dark on a light one.
    const bool dark = CChartFonts::Colour(m_back).lightness() < 128;
    m_plot->legend->setTextColor(dark ? Qt::white : Qt::black);
    m_plot->legend->setBorderPen(QPen(dark ? QColor(150, 150, 150) : QColor(60, 60, 60)));
    RefreshCtrl();
}

// Takes ownership and returns the id that RemoveCursor expects, or 0 for a null cursor. Neither
// attaching nor removing asks for a redraw, so the caller sees the change at the next replot.
unsigned CChartCtrl::AttachCustomCursor(std::unique_ptr<CChartCursor> cursor)
{
    if (!cursor)
        return 0;
    cursor->m_id = m_nextCursorId++;
    m_cursors.push_back(std::move(cursor));
    return m_cursors.back()->Id();
}

bool CChartCtrl::RemoveCursor(unsigned id)
{
    return std::erase_if(m_cursors, [id](const auto& cursor) { return cursor->Id() == id; }) > 0;
}

void CChartCtrl::SetActive(bool active)
{
    m_active = active;
    RefreshCtrl();
}

void CChartCtrl::SetHighlight(bool highlight)
{
    m_highlight = highlight;
    UpdateBackgrounds();
}

void CChartCtrl::UpdateBackgrounds()
{
    const QColor back = CChartFonts::Colour(m_back);
    m_plot->setBackground(back);
    // Highlighting fills only the axis rectangle; the margins, with title and axis labels, keep
    // the chart's background.
    m_plot->axisRect()->setBackground(m_highlight ? QBrush(CChartFonts::Colour(kHighlightColour)) : QBrush(back));
    RefreshCtrl();
}

QWidget* CChartCtrl::PlotWidget() const
{
    return m_plot;
}

QRect CChartCtrl::PlottingRect() const
{
    return m_plot->axisRect()->rect();
}

// The first match wins, so the order matters: the legend sits within the axis rectangle by default
// and would be taken for plot area if that were tested first.
CChartCtrl::Element CChartCtrl::ElementAt(QPoint point) const
{
    if (m_title && m_title->visible() && m_title->outerRect().contains(point))
        return {Element::Title};
    if (m_plot->legend->visible() && m_plot->legend->outerRect().contains(point))
        return {Element::Legend};
    for (const auto& axis : m_axes)
        if (axis && axis->IsVisible() && axis->Axis()->selectTest(point, false) >= 0)
            return {Element::Axis, axis.get()};
    if (PlottingRect().contains(point))
        return {Element::Plot};
    return {};
}

void CChartCtrl::Leave(const Element& element, QPoint point)
{
    if (m_hoverSerie && element.kind == Element::Plot) {
        CChartSerie* serie = m_hoverSerie;
        // Cleared before the listener is called, so that a call back into the chart from there
        // finds no series hovered. The index -1 means no point.
        m_hoverSerie = nullptr;
        if (serie->MouseListener())
            serie->MouseListener()->OnMouseEventSerie(this, kMouseLeave, point, serie, -1);
    }
    if (!m_listener)
        return;
    switch (element.kind) {
    case Element::Title:
        m_listener->OnMouseEventTitle(this, kMouseLeave, point);
        break;
    case Element::Legend:
        m_listener->OnMouseEventLegend(this, kMouseLeave, point);
        break;
    case Element::Axis:
        m_listener->OnMouseEventAxis(this, kMouseLeave, point, element.axis);
        break;
    case Element::Plot:
        m_listener->OnMouseEventPlotArea(this, kMouseLeave, point);
        break;
    case Element::None:
        break;
    }
}

void CChartCtrl::ShowScrollBars(const Element& element)
{
    // An automatically hidden bar shows while the pointer is over its axis.
    for (const auto& axis : m_axes)
        if (axis && axis->ScrollBar() && axis->ScrollBarAutoHide())
            axis->ShowScrollBar(element.kind == Element::Axis && element.axis == axis.get());
}

// Only moves and the left button's press and release reach the cursors; right-button events and
// double clicks do not.
void CChartCtrl::ToCursors(int event, QPoint point)
{
    for (const auto& cursor : m_cursors) {
        if (event == kMouseMove)
            cursor->OnMouseMove(point);
        else if (event == kLeftButtonDown)
            cursor->OnMouseButtonDown(point);
        else if (event == kLeftButtonUp)
            cursor->OnMouseButtonUp(point);
    }
}

void CChartCtrl::ToSeries(int event, QPoint point)
{
    CChartSerie* hitSerie = nullptr;
    ChartHit hit;
    // Series made later are drawn over earlier ones, so the search runs backwards and the topmost
    // hit wins. A series that is hidden, has no listener or does not want this kind of event is
    // passed over, which lets one beneath it be hit.
    for (auto it = m_series.rbegin(); it != m_series.rend() && !hitSerie; ++it) {
        CChartSerie* serie = it->serie.get();
        const bool wanted = event == kMouseMove ? serie->NotifiesMoves() : serie->NotifiesClicks();
        if (!serie->IsVisible() || !wanted || !serie->MouseListener())
            continue;
        hit = serie->HitTest(serie->HorizontalAxis()->Map(), serie->VerticalAxis()->Map(), QPointF(point));
        if (hit.hit)
            hitSerie = serie;
    }
    // Moving from series A straight to series B tells A that the pointer left before B gets its
    // move. Clicks leave the hover as it is.
    if (m_hoverSerie && m_hoverSerie != hitSerie && event == kMouseMove) {
        CChartSerie* left = m_hoverSerie;
        m_hoverSerie = nullptr;
        left->MouseListener()->OnMouseEventSerie(this, kMouseLeave, point, left, -1);
    }
    if (!hitSerie) {
        // The plot-area event is sent only when no series was hit; otherwise the series' own
        // listener is told first and then the chart's.
        if (m_listener)
            m_listener->OnMouseEventPlotArea(this, event, point);
        return;
    }
    if (event == kMouseMove)
        m_hoverSerie = hitSerie;
    hitSerie->MouseListener()->OnMouseEventSerie(this, event, point, hitSerie, hit.index);
    if (m_listener)
        m_listener->OnMouseEventSeries(this, event, point, hitSerie, hit.index);
}

void CChartCtrl::MouseEvent(int event, QPoint point, int delta)
{
    // Leaving gives an empty element, which differs from whatever was hovered, so the comparison
    // below also sends the last leave notice.
    const Element element = event == kMouseLeave ? Element{} : ElementAt(point);
    if (!(element == m_hover))
        Leave(m_hover, point);
    // Set after Leave has used the old element and before the dispatch, so that the next event is
    // compared with this one.
    m_hover = element;
    if (event == kMouseLeave)
        return;
    if (event == kMouseMove)
        ShowScrollBars(element);
    switch (element.kind) {
    case Element::Title:
        if (m_listener)
            m_listener->OnMouseEventTitle(this, event, point);
        break;
    case Element::Legend:
        if (m_listener)
            m_listener->OnMouseEventLegend(this, event, point);
        break;
    case Element::Axis:
        if (!m_listener)
            break;
        if (event == kMouseWheel)
            m_listener->OnMouseWheelAxis(this, event, static_cast<short>(delta), point, element.axis);
        else
            m_listener->OnMouseEventAxis(this, event, point, element.axis);
        break;
    case Element::Plot:
        if (event == kMouseWheel) {
            // Over the plot area the wheel acts as if turned over the bottom axis, so one listener
            // method serves both; without a bottom axis it is dropped.
            if (m_listener && GetBottomAxis())
                m_listener->OnMouseWheelAxis(this, event, static_cast<short>(delta), point, GetBottomAxis());
            break;
        }
        ToCursors(event, point);
        ToSeries(event, point);
        break;
    case Element::None:
        break;
    }
}

// The plot fills the chart with no margins, so positions in the plot's coordinates serve as the
// chart's too.
bool CChartCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_plot)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        MouseEvent(KitEvent(*mouse, event->type()), mouse->position().toPoint());
        return true; // QCustomPlot's own dragging, zooming and selecting stay off
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        MouseEvent(kMouseWheel, wheel->position().toPoint(), wheel->angleDelta().y());
        return true;
    }
    case QEvent::Leave:
        // A leave event carries no position, so the cursor's present one is used. Returning false
        // lets the plot handle the event as well.
        MouseEvent(kMouseLeave, mapFromGlobal(QCursor::pos()));
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
