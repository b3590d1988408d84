#pragma once
// The window of one graph tab around its view: the status bar the graph container writes the
// loading progress into, and the module's toolbar 9017 of its own, shown while this frame is
// the active tab and hidden otherwise. Closing it tells the main window which graph closed
// (IMC_CLOSING_GRAPH) when it holds a graph view. Its destructor takes the status bar out of
// the container's list and the toolbar back from the main window before they go.
// User-interface thread only.
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolBar>

class CPersentStatusBar;
class CPlotDeskView;
class PlotDeskManager;

class CPlotDeskFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr unsigned kToolbarId = 9017;

    explicit CPlotDeskFrame(PlotDeskManager& manager);
    ~CPlotDeskFrame() override;

    CPlotDeskView* View() const;
    CPersentStatusBar& StatusBar() const { return *m_status; }
    QToolBar* ToolBar() const { return m_toolbar; }
    bool IsActive() const { return m_active; }
    // Whether this frame's tab is now the active one: its toolbar shows or hides.
    void OnMDIActivate(QMdiSubWindow* active);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnCreate();

    PlotDeskManager& m_manager;
    CPersentStatusBar* m_status;
    QPointer<QToolBar> m_toolbar;
    QPointer<QMdiSubWindow> m_tab;
    bool m_created = false;
    bool m_active = false;
};
