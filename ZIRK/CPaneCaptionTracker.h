#pragma once
#include <QObject>
#include <QPointer>

class QDockWidget;
class QWidget;

// Marks the docking pane that holds the keyboard focus (property paneActive), so that the
// style sheet draws its title as the active one and every other title as inactive. Follows the
// panes below one window; lives on the user-interface thread.
class CPaneCaptionTracker : public QObject {
public:
    explicit CPaneCaptionTracker(QWidget& window);

private:
    void OnFocusChanged(QWidget* now);
    static void Mark(QDockWidget* pane, bool active);

    QWidget& m_window;
    QPointer<QDockWidget> m_active;
};
