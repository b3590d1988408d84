#pragma once
#include "ui/CPaneScroller.h"

#include <QWidget>

// A docking pane's window of the audio module: a dialog on the pane's dark face (59, 68, 83),
// scrolled when the pane is smaller than the dialog. User-interface thread.
class CDarkScrolledPane : public QWidget {
public:
    CDarkScrolledPane(const char* title, QWidget* parent);

    CPaneScroller& Scroller() { return m_scroller; }

protected:
    // Where the dialog is made; Host then shows it at the top left and sizes the scrolling.
    QWidget* Viewport() { return m_scroller.Viewport(); }
    void Host(QWidget& dialog);

    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    CPaneScroller m_scroller;
};
