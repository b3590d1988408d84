#pragma once
// The view of one graph tab: the chart pane grid (CGraph1) or, for "APM", the value list. It
// shows and forwards: the main window's show requests (WM_USER+100, +106, +107), the series
// mouse events (+700) and the container's events (+701 to +705, +707, through its hidden
// window) all go to its controller, whose rules drive the grid, the titles and the timer
// through IPlotDeskViewWindow. Its 50 ms timer asks the controller for the tick's batch and
// draws it. "Save as csv" opens the export dialog and, while the controller's exporter runs,
// the wait dialog. User-interface thread only.
#include "Graph/ISerieMouseEvents.h"
#include "core/CPlotDeskViewController.h"
#include "core/IPlotDeskViewWindow.h"
#include "ui/CWindowMessageMap.h"
#include "ui/IGraphViewRequests.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CDlgExportSeriesInfo;
class CDocument;
class CGraph1;
class CWaitDialog;
class PlotDeskManager;

class CPlotDeskView : public QWidget,
                      public IGraphViewRequests,
                      public ISerieMouseEvents,
                      private IPlotDeskViewWindow {
    Q_OBJECT
public:
    static constexpr int kWaitTickMs = 150;
    static constexpr const char* kExportCaption = "Export to ...";

    CPlotDeskView(CDocument& doc, PlotDeskManager& manager);
    ~CPlotDeskView() override;

    LRESULT OnShowSeries(uint32_t layout, const std::string& series) override;
    LRESULT OnShowGroup(uint32_t layout, const std::vector<std::string>& nameAndSeries) override;
    LRESULT OnShowApm(uint32_t layout, const std::string& name) override;
    LRESULT OnSerieMouseEvent(CMessageRef<CSerieMouseEventMessage> message) override;

    void OnCommand(unsigned command);
    bool IsCommandEnabled(unsigned command) const { return m_controller->IsCommandEnabled(command); }
    // Save as csv: the dialog, then the export.
    void OnExport();
    // The dialog OnExport shows modally, for the names the tab offers.
    CDlgExportSeriesInfo* MakeExportDialog();
    // Starts the export and shows the wait dialog until it ends.
    CWaitDialog* RunExport(const std::vector<std::string>& names, const std::string& folder);

    // One tick of the refresh timer.
    void OnRefreshTimer();

    CPlotDeskViewController& Controller() { return *m_controller; }
    CGraph1* Grid() const { return m_grid.get(); }
    const std::string& TabName() const { return m_controller->TabName(); }
    bool IsTimerActive() const { return m_timer.isActive(); }
    int TimerInterval() const { return m_timer.interval(); }
    CDocument& Document() const { return m_doc; }
    QPointer<CWaitDialog> WaitDialog() const { return m_wait; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool HasGrid() const override { return m_grid != nullptr; }
    void CreateGrid(std::uint64_t maxPoints) override;
    const CGraphGridModel* Model() const override;
    void RemovePane(int row, int column) override;
    bool AddChart(int row, int column) override;
    bool SetLinkKey(int row, int column) override;
    bool CreatePaneAxes(int row, int column, const AxisConfig& x, const AxisConfig& y) override;
    int AddSerie(int number, int row, int column, const SerieConfig& config) override;
    void ClearAll() override;
    void CenterPoint(std::uint64_t number) override;
    void SetListLayout(const ListLayout* layout) override;
    void Layout() override;
    void SetTitles(const std::string& name) override;
    void SetTimer(Timer timer) override;

    CDocument& m_doc;
    PlotDeskManager& m_manager;
    CWindowMessageMap m_messages;
    QTimer m_timer;
    std::unique_ptr<CGraph1> m_grid;
    QPointer<CWaitDialog> m_wait;
    // Last: it goes first, unregistering the view and joining its export.
    std::unique_ptr<CPlotDeskViewController> m_controller;
};
