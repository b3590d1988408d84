/*
 * Gives a docked dialog a dark background and scrolls it inside the pane. Host tells the scroller
 * the dialog's size, and later resizes only make it adjust.
 */
#include "CDarkScrolledPane.h"

#include <QWheelEvent>

CDarkScrolledPane::CDarkScrolledPane(const char* title, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QString::fromUtf8(title));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(59, 68, 83));
    setPalette(palette);
    setAutoFillBackground(true);
    m_scroller.SetWindow(this);
}

void CDarkScrolledPane::Host(QWidget& dialog)
{
    dialog.move(0, 0);
    dialog.show();
    m_scroller.SetContentSize(dialog.width(), dialog.height());
    m_scroller.OnSize();
}

void CDarkScrolledPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scroller.OnSize();
}

void CDarkScrolledPane::wheelEvent(QWheelEvent* event)
{
    // A wheel step the scroller does not use goes to the base class, so a parent may still handle
    // it.
    if (m_scroller.OnMouseWheel(event->angleDelta().y()))
        event->accept();
    else
        QWidget::wheelEvent(event);
}
