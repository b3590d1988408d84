#include "CPlayBackPane.h"

#include "CPlayTrackDlg.h"

#include <QWheelEvent>

CPlayBackPane::CPlayBackPane(CPlayTrackController& controller, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QString::fromUtf8(kTitle));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(59, 68, 83));
    setPalette(palette);
    setAutoFillBackground(true);
    m_scroller.SetWindow(this);
    m_dialog = new CPlayTrackDlg(controller, m_scroller.Viewport());
    m_dialog->SetDarkBrushColor(RGB(59, 68, 83));
    m_dialog->move(0, 0);
    m_dialog->show();
    m_scroller.SetContentSize(m_dialog->width(), m_dialog->height());
    m_scroller.OnSize();
}

CPlayBackPane::~CPlayBackPane() = default;

void CPlayBackPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scroller.OnSize();
}

void CPlayBackPane::wheelEvent(QWheelEvent* event)
{
    if (m_scroller.OnMouseWheel(event->angleDelta().y()))
        event->accept();
    else
        QWidget::wheelEvent(event);
}
