#pragma once
// The rules of one graph view (one graph tab), without its widgets: the registration with the
// graph container, the show requests of the main window (panes, series, the "APM" list, the
// tab name), the play state the container's events set, the refresh tick's batch, the
// double-click request to the other viewers, the commands' enable rules and the CSV export.
//
// The tick hands the window at most kPerTick points and kPerTick cells, each from the view's
// own read position in the FIFOs, and nothing unless the view is running. Offline, a change
// of the series set redraws every series from the start of the FIFOs; online only new points
// reach a new series.
//
// Threading: the owner's thread (the user-interface thread); the container's events arrive
// through the sink made from the services, which runs them on that thread. The destructor
// unregisters the view and stops and joins its export before anything goes.
#include "CCellFIFO.h"
#include "CGraphFIFO.h"
#include "CGraphGridModel.h"
#include "CSeriesCsvExporter.h"
#include "IGraphViewMessages.h"
#include "IPlotDeskViewWindow.h"
#include "PlotDeskViewServices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSerieMouseEventMessage;
struct ListLayout;

class CPlotDeskViewController final : public IGraphViewMessages {
public:
    enum Command : unsigned {
        Play = 32774,
        Pause = 32775,
        Stop = 32776,
        Clear = 32777,
        SaveCsv = 32780,
    };
    enum PlayState : int { running = 0, paused = 1, stopped = 2 };
    static constexpr int kRefreshMs = 50;
    static constexpr int kPerTick = kRefreshMs * 6000 / 1000;
    static constexpr const char* kName = "PlotDesk";
    static constexpr const char* kApm = "APM";
    static constexpr const char* kCellChange = "CELL_CHANGE&CELL_CHANGE";
    static constexpr const char* kMaxPointKey = "PlotDesk\\Options\\General\\MaxPointCount";
    static constexpr int kDefaultMaxPoints = 100000;

    struct Batch {
        CGraphGridModel::PointBatch points;
        std::vector<CCellFIFO::Message> cells;
    };

    CPlotDeskViewController(const PlotDeskViewServices& services, IPlotDeskViewWindow& window);
    ~CPlotDeskViewController();
    CPlotDeskViewController(const CPlotDeskViewController&) = delete;
    CPlotDeskViewController& operator=(const CPlotDeskViewController&) = delete;

    // Registers with the container, makes pane (0, 0) and takes the main window's play state.
    void OnInitialUpdate();
    // Unregisters from the container and stops and joins the export; again, nothing happens.
    void OnDestroy();

    // WM_USER+100: rows << 16 | columns and names joined by "&"; layout 0 restores a saved tab.
    long OnShowSeries(uint32_t layout, const std::string& list);
    // WM_USER+106: (row + 1) << 16 | (column + 1) and [tab name, series...]; 0, or -1 when
    // nothing or not everything was shown.
    long OnShowSeriesInPane(uint32_t position, const std::vector<std::string>& names);
    // WM_USER+107: the value list instead of the charts.
    long OnShowList(const std::string& name);
    // WM_USER+700, a double click on a point: the other viewers are asked to show its trace
    // message when the data stand still (offline, or paused) and the tab is no throughput series.
    void OnSerieMouseEvent(const CSerieMouseEventMessage& message);

    // The tick: the next batch of points and cells for the window to draw.
    Batch TakeBatch();

    bool IsCommandEnabled(unsigned command) const;
    // Play, Pause, Stop and Clear only ask the main window; its answer, through the container,
    // changes the state. Save as csv is the window's (a dialog).
    void OnCommand(unsigned command);

    // The names "Save as csv" offers: the series of the panes, or the list's rows for "APM".
    std::vector<std::string> ExportNames() const;
    // Stops a running export, then exports the names into the folder.
    void StartExport(const std::vector<std::string>& names, const std::string& folder);
    CSeriesCsvExporter& Exporter() { return m_exporter; }

    int GetPlayState() const { return m_playState; }
    int ViewId() const { return m_viewId; }
    const std::string& TabName() const { return m_tabName; }
    bool IsApm() const { return m_tabName == kApm; }
    uint64_t PointPosition() const { return m_pointPosition; }
    uint64_t CellPosition() const { return m_cellPosition; }

    // IGraphViewMessages, from the container.
    void OnClearGraphs() override;
    void OnStartDrawing(int previousState) override;
    void OnPauseDrawing(int previousState) override;
    void OnStopDrawing(int previousState) override;
    void OnShowMessage(uint64_t messageNumber) override;
    void OnPluginsReset() override;

    // Two axis pairs a pane may share: types, grid and colour fields equal, titles equal or
    // one of them " "; ranges are not compared.
    static bool SameAxes(const CGraphGridModel::AxisPair& a, const CGraphGridModel::AxisPair& b);

private:
    void EnsureGrid();
    bool EnsurePane(int row, int column);
    void CreatePanes(int rows, int columns);
    void AssignSeries(const std::string& list, int rows, int columns);
    bool AddSeriesToPane(const std::string& name, int row, int column);
    void RestartAfterChange();
    void RefreshList();
    void SetTabName(const std::string& name);
    int SetPlayState(int state);
    static std::vector<std::string> Split(const std::string& list);

    PlotDeskViewServices m_services;
    IPlotDeskViewWindow& m_window;
    CSeriesCsvExporter m_exporter;
    int m_playState = stopped;
    int m_viewId = 0;
    bool m_registered = false;
    std::string m_tabName;
    uint64_t m_pointPosition = 0;
    uint64_t m_cellPosition = 0;
    // Last: made with this object as its handler, gone before the rest.
    std::unique_ptr<IWorkerEventSink> m_sink;
};
