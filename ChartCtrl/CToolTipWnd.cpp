/*
 * Shows a tip window through two single-shot timers. Activate starts the show timer, whose timeout
 * goes through ShowAtPointer to ShowAt, and ShowAt starts the hide timer. Layout measures the
 * texts both for sizing the window and for painting it, so the two agree.
 */
#include "CToolTipWnd.h"

#include "CChartFonts.h"

#include <QCursor>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kTipMargin = 6;
const QColor kTipFill(82, 98, 120);
} // namespace

CToolTipWnd::CToolTipWnd(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), m_owner(owner)
{
    Q_INIT_RESOURCE(ChartCtrl); // the kit is a static library: its resources are not registered by themselves
    // Keeps the window the user is working in active when the tip appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(CChartFonts::Font(QStringLiteral("Segoe UI"), 9));
    SetIconResource(QString::fromLatin1(kDefaultIcon));
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(kInitialDelayMs);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kAutoPopDelayMs);
    connect(&m_showTimer, &QTimer::timeout, this, &CToolTipWnd::ShowAtPointer);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

bool CToolTipWnd::SetIconResource(const QString& path)
{
    QPixmap icon;
    const bool loaded = icon.load(path);
    // A failed load also drops the earlier icon, and Layout then gives its space to the text.
    m_icon = loaded ? icon : QPixmap();
    update();
    return loaded;
}

void CToolTipWnd::SetToolText(const std::string& title)
{
    m_title = QString::fromStdString(title);
    update();
}

void CToolTipWnd::SetDescription(const std::string& description)
{
    m_description = QString::fromStdString(description);
    update();
}

void CToolTipWnd::Activate(bool active)
{
    m_active = active;
    // A timeout left from an earlier showing would otherwise hide the tip too soon. When the hide
    // timer does run out, it only hides the window; m_active stays true.
    m_hideTimer.stop();
    if (active) {
        m_showTimer.start();
    } else {
        m_showTimer.stop();
        hide();
    }
}

void CToolTipWnd::ShowAtPointer()
{
    if (m_active)
        ShowAt(QCursor::pos() + QPoint(12, 18));
}

void CToolTipWnd::ShowAt(QPoint global)
{
    QRect title, description;
    resize(Layout(title, description));
    // The offset ShowAtPointer adds keeps the tip from lying under the cursor.
    move(global);
    show();
    raise();
    m_hideTimer.start();
}

QSize CToolTipWnd::Layout(QRect& title, QRect& description) const
{
    QFont bold = font();
    bold.setBold(true);
    // Text starts at 6 + 32 + 6 = 44 with an icon and at 6 without one.
    const int textLeft = kTipMargin + (m_icon.isNull() ? 0 : kIconSize + kTipMargin);
    title = QFontMetrics(bold).boundingRect(m_title);
    title.moveTo(textLeft, kTipMargin);
    description = QFontMetrics(font()).boundingRect(QRect(0, 0, kMaxDescriptionWidth, 10000), Qt::TextWordWrap, m_description);
    description.moveTo(textLeft, title.bottom() + 4);
    const int right = std::max(title.right(), description.right()) + kTipMargin;
    // The icon counts too, so a short text cannot make the window cut it off.
    const int bottom = std::max(description.bottom(), kTipMargin + (m_icon.isNull() ? 0 : kIconSize)) + kTipMargin;
    // QRect's right() and bottom() are the last pixels inside, hence one more for a size.
    return {right + 1, bottom + 1};
}

void CToolTipWnd::paintEvent(QPaintEvent*)
{
    QRect title, description;
    Layout(title, description);
    QPainter painter(this);
    painter.fillRect(rect(), kTipFill);
    painter.setPen(QColor(200, 200, 200));
    // A one-pixel outline reaches one pixel past the rectangle's size, so it is shrunk to stay
    // inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_icon.isNull())
        painter.drawPixmap(QRect(kTipMargin, kTipMargin, kIconSize, kIconSize), m_icon);
    painter.setPen(Qt::white);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignTop, m_title);
    painter.setFont(font());
    painter.drawText(description, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_description);
}
