/*
 * Scrolls a viewport widget inside a window by means of two overlaid scroll bars, keeping content
 * size, page and position for each direction. SetWindow builds the widgets and has to come first;
 * SetContentSize only stores numbers, which reach the bars at the next OnSize. Bar actions and the
 * wheel both end in Scroll, which shifts the viewport by the difference between the old and the
 * new position. QWidget::scroll moves the children relative to where they are, so the stored
 * position, the bar's value and the viewport's shift have to change together.
 */
#include "CPaneScroller.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kWheelDelta = 120;

int CodeOfAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return CPaneScroller::SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return CPaneScroller::SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return CPaneScroller::SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return CPaneScroller::SB_PAGEDOWN;
    case QAbstractSlider::SliderMove: return CPaneScroller::SB_THUMBTRACK;
    default: return CPaneScroller::SB_ENDSCROLL;
    }
}

} // namespace

CPaneScroller::~CPaneScroller()
{
    // The bars belong to the window and can outlive this object, so the lambdas that captured this
    // are cut off here. Disconnecting a connection that was never made does nothing.
    for (auto& connection : m_connections)
        QObject::disconnect(connection);
}

void CPaneScroller::SetWindow(QWidget* window)
{
    if (window == m_window || !window)
        return;
    for (auto& connection : m_connections)
        QObject::disconnect(connection);
    m_window = window;
    // The window is the Qt parent of the viewport and the bars and deletes them; the pointers kept
    // here do not own them.
    m_viewport = new QWidget(window);
    m_viewport->setObjectName(QStringLiteral("PaneViewport"));
    m_viewport->setGeometry(window->rect());
    m_viewport->show();
    for (Bar bar : {SB_HORZ, SB_VERT}) {
        auto* scrollBar = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, window);
        scrollBar->setObjectName(bar == SB_HORZ ? QStringLiteral("PaneHScroll") : QStringLiteral("PaneVScroll"));
        scrollBar->setSingleStep(kLineStep);
        // The empty range holds until OnSize finds contents larger than the window; OnMouseWheel
        // takes it as nothing to scroll.
        scrollBar->setRange(0, 0);
        scrollBar->hide();
        m_connections[bar] = QObject::connect(scrollBar, &QAbstractSlider::actionTriggered, scrollBar,
                                              [this, bar](int action) { OnBarAction(bar, action); });
        m_bars[bar] = scrollBar;
    }
}

void CPaneScroller::SetContentSize(int width, int height)
{
    m_contentWidth = width;
    m_contentHeight = height;
}

void CPaneScroller::GetAvailableClientRect(const QWidget* window, QRect& rect)
{
    rect = window ? window->rect() : QRect();
}

// Example: content 1000, client 500, coming from page 400 at position 300. The position scales to
// 300 * 500 / 400 = 375, below the limit of 499; with the bar still at 300 the amount is -75, so
// the contents move 75 pixels left or up. When everything fits, page, position and max stay 0 and
// the amount takes back the bar's whole offset.
CPaneScroller::BarSetting CPaneScroller::ComputeBar(int client, int content, int page, int position, int barPosition)
{
    BarSetting setting;
    if (client < content) {
        setting.max = content - 1;
        // Keep the view at the same relative place when the page changes.
        if (page > 0 && position > 0)
            position = static_cast<int>(static_cast<double>(position) * client / page);
        setting.page = client;
        setting.position = std::min(position, content - client - 1);
        setting.amount = barPosition - setting.position;
    } else {
        setting.amount = barPosition;
    }
    return setting;
}

void CPaneScroller::UpdateBar(Bar bar, int client, int content, int& page, int& position, int& amount)
{
    // Read before ApplyBar changes it: the amount is the distance from the old bar value to the
    // new position.
    const int barPosition = m_bars[bar] ? m_bars[bar]->value() : 0;
    const BarSetting setting = ComputeBar(client, content, page, position, barPosition);
    page = setting.page;
    position = setting.position;
    amount = setting.amount;
    ApplyBar(bar, setting);
}

void CPaneScroller::ApplyBar(Bar bar, const BarSetting& setting)
{
    QScrollBar* scrollBar = m_bars[bar];
    if (!scrollBar)
        return;
    // The bar's values run 0 .. content - page; its page step is the page.
    const int top = setting.max > 0 ? std::max(0, setting.max - setting.page + 1) : 0;
    scrollBar->setRange(0, top);
    scrollBar->setPageStep(std::max(1, setting.page));
    scrollBar->setValue(setting.position);
    scrollBar->setVisible(top > 0);
}

void CPaneScroller::OnSize()
{
    if (!m_window)
        return;
    QRect available;
    GetAvailableClientRect(m_window, available);
    m_viewport->setGeometry(m_window->rect());
    int dx = 0;
    int dy = 0;
    UpdateBar(SB_HORZ, available.width(), m_contentWidth, m_pageWidth, m_horzPosition, dx);
    UpdateBar(SB_VERT, available.height(), m_contentHeight, m_pageHeight, m_vertPosition, dy);
    // Comes after both UpdateBar calls, because each bar's length depends on whether the other one
    // is shown.
    LayoutBars();
    if (dx != 0 || dy != 0)
        m_viewport->scroll(dx, dy);
}

void CPaneScroller::LayoutBars()
{
    const QRect area = m_window->rect();
    const int extent = m_window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_window);
    // isVisibleTo gives the right answer even while the window itself is still hidden. With an
    // extent of 16 and a width of 300, the horizontal bar is 284 long when the vertical one is
    // shown, else 300.
    const bool horz = m_bars[SB_HORZ]->isVisibleTo(m_window);
    const bool vert = m_bars[SB_VERT]->isVisibleTo(m_window);
    m_bars[SB_HORZ]->setGeometry(0, area.height() - extent, area.width() - (vert ? extent : 0), extent);
    m_bars[SB_VERT]->setGeometry(area.width() - extent, 0, extent, area.height() - (horz ? extent : 0));
    m_bars[SB_HORZ]->raise();
    m_bars[SB_VERT]->raise();
}

int CPaneScroller::ScrollTarget(int code, int position, int page, int content, int trackPosition)
{
    int step = 0;
    switch (code) {
    case SB_LINEUP: step = -kLineStep; break;
    case SB_LINEDOWN: step = kLineStep; break;
    case SB_PAGEUP: step = -page; break;
    case SB_PAGEDOWN: step = page; break;
    case SB_THUMBPOSITION:
    // A drag names an absolute place; as a step it passes through the same clamp as the other
    // requests.
    case SB_THUMBTRACK: step = trackPosition - position; break;
    default: return position;
    }
    return std::clamp(position + step, 0, std::max(0, content - page));
}

void CPaneScroller::OnHScroll(int code)
{
    Scroll(SB_HORZ, code);
}

void CPaneScroller::OnVScroll(int code)
{
    Scroll(SB_VERT, code);
}

void CPaneScroller::Scroll(Bar bar, int code)
{
    if (!m_window)
        return;
    int& position = bar == SB_HORZ ? m_horzPosition : m_vertPosition;
    const int page = bar == SB_HORZ ? m_pageWidth : m_pageHeight;
    const int content = bar == SB_HORZ ? m_contentWidth : m_contentHeight;
    const int target = ScrollTarget(code, position, page, content, GetTrackPos(bar));
    // Taken after clamping, so the last move is only what is left: at position 580 with a limit of
    // 600, a line down moves 20, not 60.
    const int step = target - position;
    if (step == 0)
        return;
    position = target;
    m_bars[bar]->setValue(target);
    // The contents move against the position: a higher position shifts them left or up.
    if (bar == SB_HORZ)
        m_viewport->scroll(-step, 0);
    else
        m_viewport->scroll(0, -step);
}

// Runs inside the bar's own action, when the slider position already holds the requested place but
// value() does not yet; that is why GetTrackPos reads sliderPosition().
void CPaneScroller::OnBarAction(Bar bar, int action)
{
    const int code = CodeOfAction(action);
    if (code == SB_ENDSCROLL)
        return;
    Scroll(bar, code);
    // The bar applies its slider position when the action ends: make it ours.
    m_bars[bar]->setSliderPosition(bar == SB_HORZ ? m_horzPosition : m_vertPosition);
}

int CPaneScroller::GetTrackPos(Bar bar) const
{
    return m_bars[bar] ? m_bars[bar]->sliderPosition() : 0;
}

CPaneScroller::WheelScroll CPaneScroller::PlanWheel(int wheelLines, int delta)
{
    const bool down = delta <= 0;
    if (wheelLines == -1)
        return {down ? SB_PAGEDOWN : SB_PAGEUP, 1};
    // Only whole notches count. With 3 lines per notch, a delta of 120 gives 3 lines and one
    // request, 240 gives 6 lines and two; less than a notch gives 0 lines but still one request.
    const int lines = wheelLines * (std::abs(delta) / kWheelDelta);
    return {down ? SB_LINEDOWN : SB_LINEUP, lines >= 6 ? lines / 3 : 1};
}

bool CPaneScroller::OnMouseWheel(int delta)
{
    QScrollBar* vert = m_bars[SB_VERT];
    if (!m_window || !vert || vert->minimum() == vert->maximum())
        return false;
    const WheelScroll plan = PlanWheel(QApplication::wheelScrollLines(), delta);
    for (int i = 0; i < plan.count; ++i)
        OnVScroll(plan.code);
    return true;
}
