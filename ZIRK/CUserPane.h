#pragma once
#include "ui/CPaneScroller.h"

#include <QDockWidget>
#include <QPointer>

struct PANE_INFO;

// A docking pane of the main window that hosts a module's window. The window stays the
// module's: the pane adopts it as a child, scrolls it when it is larger than the pane, forwards
// the focus to it, and gives it back (parentless) when the pane closes or is destroyed.
class CUserPane : public QDockWidget {
public:
    static constexpr int kContentMargin = 18;

    CUserPane(const QString& caption, int paneId, QWidget* parent);
    ~CUserPane() override;

    // Adopts the record's window.
    void SetHostedWnd(const PANE_INFO& pane);
    QWidget* HostedWnd() const { return m_hosted.data(); }
    // Gives the hosted window back (parentless, hidden) and forgets it.
    QWidget* ReleaseHostedWnd();
    int PaneId() const { return m_paneId; }
    CPaneScroller& Scroller() { return m_scroller; }
    QWidget* Client() const { return m_client; }
    // What closing the pane's window does: the hosted window, if alive, is given back and
    // closed, then the pane closes. The title-bar button only hides the pane.
    void Close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_client;
    QPointer<QWidget> m_hosted;
    CPaneScroller m_scroller;
    int m_paneId;
};
