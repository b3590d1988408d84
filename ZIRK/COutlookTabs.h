#pragma once
#include <QObject>
#include <QPointer>

#include <vector>

class QDockWidget;
class QMainWindow;
class QTabBar;

// Outlook-style tabs for the docking panes registered for them: when such a pane is tabbed
// with others, the tabs of its dock group are large stacked buttons at the bottom of the group
// (the group's tab bar in the South position, styled as a row of buttons); other groups keep
// regular tabs. The main window makes, reuses and drops its groups' tab bars as panes move,
// so the styling is done again after every change of its layout. User-interface thread only.
class COutlookTabs : public QObject {
public:
    explicit COutlookTabs(QMainWindow& frame);
    ~COutlookTabs() override;

    void Add(QDockWidget* pane);
    // The tab bar that the pane's dock group shows; null when the pane is not tabbed.
    QTabBar* GroupTabBar(const QDockWidget* pane) const;
    static bool IsOutlookStyled(const QTabBar* tabs);
    // Styles every tab bar of the window as its group asks; runs on its own after changes.
    void Update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScheduleUpdate();
    bool HoldsOutlookPane(const QTabBar* tabs) const;

    QMainWindow& m_frame;
    std::vector<QPointer<QDockWidget>> m_panes;
    bool m_pending = false;
};
