#pragma once
// The content of one graph view: a grid of up to 2 x 2 charts of the chart kit, the series in
// them, and the optional value list, which then covers the whole view. Each operation asks the
// grid's rules (CGraphGridModel, CCellRowTable) what to do and draws it with the chart kit; the
// charts keep the points, which the rules reach through IGraphSurface. Charts and the list are
// children of the view; the grid owns them and its two mouse listeners. Owned by the view.
// User-interface thread only.
#include "core/CCellRowTable.h"
#include "core/CGraphGridModel.h"
#include "core/ChartTypes.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CChartAxis;
class CChartCtrl;
class CChartSerie;
class CGraphList;
class CMouseListenerEx;
class CSeriesMouseListener;
class GxCellMessage;
class QWidget;

class CGraph1 final : private IGraphSurface {
public:
    static constexpr int kFirstChartId = 1002;

    CGraph1(QWidget* view, QRect rect);
    ~CGraph1();
    CGraph1(const CGraph1&) = delete;
    CGraph1& operator=(const CGraph1&) = delete;

    bool AddChart(int row, int column, const std::string& title);
    bool SetLinkKey(int row, int column);
    std::vector<std::pair<int, int>> PanesOfKey(int key) const { return m_model.PanesOfKey(key); }
    void RemovePane(int row, int column);
    bool CreatePaneAxes(int row, int column, const AxisConfig& x, const AxisConfig& y);
    CChartAxis* CreateAxis(int row, int column, EAxisPosition position, const AxisConfig& config);
    int AddSerie(int number, int row, int column, const SerieConfig& config);
    bool RemoveSerie(int serie);
    bool AddPoints(const CGraphGridModel::PointBatch& batch);
    void RescaleY(int row, int column);
    void ClearAll();
    bool CenterPoint(std::uint64_t number);
    void Layout();
    void SetMaxPoints(std::uint64_t maximum) { m_model.SetMaxPoints(maximum); }

    // The value list.
    void SetListLayout(const ListLayout* layout);
    void UpdateCells(const std::vector<std::shared_ptr<GxCellMessage>>& batch);
    void ClearCells();
    void SetRowTimes(int rowId, const std::string& ueTime, const std::string& pcTime);

    std::vector<std::string> SeriesNames() const { return m_model.SeriesNames(); }
    CChartSerie* SerieOfName(int row, int column, const std::string& name) const;

    // For the listeners and the view.
    QWidget* View() const { return m_view; }
    CChartCtrl* Chart(int row, int column) const;
    CChartSerie* Serie(int serie) const;
    int SerieIdOf(const CChartSerie* serie) const;
    int LinkKeyOf(const CChartCtrl* chart) const;
    // A click in a chart in the view's coordinates.
    std::pair<int, int> ViewPointOf(const CChartCtrl* chart, QPoint point) const;
    // Presses and double clicks make the chart the active one; the chart is redrawn.
    void ActivateChart(CChartCtrl* chart, int event);
    CGraphList* List() const;
    const CGraphGridModel& Model() const { return m_model; }
    const CCellRowTable& Rows() const { return m_rows; }
    CMouseListenerEx& AxisListener() const { return *m_axisListener; }
    CSeriesMouseListener& SerieListener() const { return *m_serieListener; }

private:
    std::size_t PointCount(int serie) const override;
    std::uint64_t PointNumber(int serie, std::size_t index) const override;
    double PointX(int serie, std::size_t index) const override;
    bool LargestX(int serie, double& x) const override;
    bool AppendPoint(int serie, const GxPtMessage& point, double x) override;
    void RemoveFront(int serie, std::size_t count) override;
    bool BottomRange(int pane, double& min, double& max) const override;
    void SetBottomRange(int pane, double min, double max) override;
    void SetLeftRange(int pane, double min, double max) override;

    void StyleChart(CChartCtrl& chart) const;
    CChartSerie* MakeSerie(CChartCtrl& chart, const SerieConfig& config) const;
    void DestroyAll();

    QWidget* m_view;
    QRect m_rect;
    CGraphGridModel m_model;
    CCellRowTable m_rows;
    std::array<QPointer<CChartCtrl>, CGraphGridModel::kPanes> m_charts;
    std::map<int, CChartSerie*> m_series;
    int m_nextChartId = kFirstChartId;
    std::unique_ptr<CMouseListenerEx> m_axisListener;
    std::unique_ptr<CSeriesMouseListener> m_serieListener;
    QPointer<CGraphList> m_list;
};
