#pragma once
// The series mouse listener of a pane grid (one for all its series): touching a point shows
// its tooltip (the long description with X and Y first, the short one when moving on to
// another point; none for a point without user data), and a double click on a point posts a
// CSerieMouseEventMessage to the graph view (WM_USER+700). User-interface thread; the grid
// owns it.
#include "CChartSeriesMouseListener.h"

class CGraph1;

class CSeriesMouseListener : public CChartSeriesMouseListener {
public:
    explicit CSeriesMouseListener(CGraph1& grid) : m_grid(grid) {}

    void OnMouseEventSerie(CChartCtrl* chart, int event, QPoint point, CChartSerie* serie, long index) override;

    bool TipShown() const { return m_tipShown; }

private:
    void PostDoubleClick(CChartCtrl* chart, QPoint point, CChartSerie* serie, long index);
    void ShowTip(CChartCtrl* chart, CChartSerie* serie, long index);
    void HideTip(CChartCtrl* chart);

    CGraph1& m_grid;
    bool m_tipShown = false;
    CChartSerie* m_tipSerie = nullptr;
    long m_tipIndex = -1;
};
