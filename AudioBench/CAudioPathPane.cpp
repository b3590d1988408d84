#include "CAudioPathPane.h"

#include "CAudioPathDlg.h"

#include <QWheelEvent>

CAudioPathPane::CAudioPathPane(CAudioPathController& controller, INotifier& notifier, QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QString::fromUtf8(kTitle));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(59, 68, 83));
    setPalette(palette);
    setAutoFillBackground(true);
    m_scroller.SetWindow(this);
    m_dialog = new CAudioPathDlg(controller, notifier, m_scroller.Viewport());
    m_dialog->SetDark(true);
    m_dialog->move(0, 0);
    m_dialog->show();
    m_scroller.SetContentSize(m_dialog->width(), m_dialog->height());
    m_scroller.OnSize();
}

CAudioPathPane::~CAudioPathPane() = default;

void CAudioPathPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scroller.OnSize();
}

void CAudioPathPane::wheelEvent(QWheelEvent* event)
{
    if (m_scroller.OnMouseWheel(event->angleDelta().y()))
        event->accept();
    else
        QWidget::wheelEvent(event);
}
