/*
 * Hosts a window supplied from outside in a dock pane and scrolls it when it does not fit.
 * SetHostedWnd moves the window into the scroller's viewport, and ReleaseHostedWnd takes it out
 * again, unowned. The event filter on client and viewport passes on resizes, wheel turns and
 * clicks.
 */
#include "CUserPane.h"

#include "ui/IMainWindowHost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPalette>
#include <QWheelEvent>

namespace {

const QColor kBackground(59, 68, 83);

} // namespace

CUserPane::CUserPane(const QString& caption, int paneId, QWidget* parent)
    : QDockWidget(caption, parent), m_client(new QWidget), m_paneId(paneId)
{
    QPalette palette = m_client->palette();
    palette.setColor(QPalette::Window, kBackground);
    m_client->setPalette(palette);
    m_client->setAutoFillBackground(true);
    setWidget(m_client);
    m_scroller.SetWindow(m_client);
    m_client->installEventFilter(this);
    m_scroller.Viewport()->installEventFilter(this);
}

CUserPane::~CUserPane()
{
    // The module's window outlives its pane: it is the module's to destroy.
    ReleaseHostedWnd();
}

void CUserPane::SetHostedWnd(const PANE_INFO& pane)
{
    if (!pane.window)
        return;
    m_hosted = pane.window;
    m_hosted->setParent(m_scroller.Viewport());
    m_hosted->move(0, 0);
    // Changing the parent hides a widget, so it has to be shown again.
    m_hosted->show();
    const QSize outer = m_hosted->frameGeometry().size();
    m_scroller.SetContentSize(outer.width() + kContentMargin, outer.height() + kContentMargin);
    m_client->setFocusProxy(m_hosted);
    m_scroller.OnSize();
}

QWidget* CUserPane::ReleaseHostedWnd()
{
    QWidget* hosted = m_hosted.data();
    m_hosted.clear();
    if (hosted) {
        m_client->setFocusProxy(nullptr);
        hosted->hide();
        // Without a parent the window is no longer deleted along with the pane's children.
        hosted->setParent(nullptr);
    }
    return hosted;
}

void CUserPane::Close()
{
    // Released first, so the window closes as a top-level window of its own, before the pane does.
    if (QWidget* hosted = ReleaseHostedWnd())
        hosted->close();
    close();
}

bool CUserPane::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // The viewport is watched too, but only the client's size drives the scroller.
        if (watched == m_client) {
            if (m_hosted)
                m_hosted->update();
            m_scroller.OnSize();
        }
        break;
    case QEvent::Wheel:
        // A wheel turn the scroller does not use goes on to the base class.
        if (m_scroller.OnMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y()))
            return true;
        break;
    case QEvent::MouseButtonPress:
        if (m_hosted)
            m_hosted->setFocus(Qt::MouseFocusReason);
        break;
    default:
        break;
    }
    return QDockWidget::eventFilter(watched, event);
}
