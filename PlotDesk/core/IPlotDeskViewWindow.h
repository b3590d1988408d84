#pragma once
// What a graph view's controller drives in its window: the chart pane grid (made on first use,
// its panes, axes and series; the rules' model answers the questions), the value list, the
// refresh timer and the titles of the tab. The Qt view implements it over CGraph1, core tests
// over the grid's model alone. Owner's thread only (the user-interface thread).
#include "CGraphGridModel.h"
#include "PlotFeedExchange.h"

#include <cstdint>
#include <string>

struct ListLayout;

class IPlotDeskViewWindow {
public:
    enum class Timer {
        running, // every refresh interval
        paused,  // the longest interval: it never fires in practice
        stopped,
    };

    virtual bool HasGrid() const = 0;
    virtual void CreateGrid(std::uint64_t maxPoints) = 0;
    // The grid's rules; null without a grid.
    virtual const CGraphGridModel* Model() const = 0;
    virtual void RemovePane(int row, int column) = 0;
    virtual bool AddChart(int row, int column) = 0;
    virtual bool SetLinkKey(int row, int column) = 0;
    virtual bool CreatePaneAxes(int row, int column, const AxisConfig& x, const AxisConfig& y) = 0;
    // The grid's series id, or -1.
    virtual int AddSerie(int number, int row, int column, const SerieConfig& config) = 0;
    virtual void ClearAll() = 0;
    virtual void CenterPoint(std::uint64_t number) = 0;
    virtual void SetListLayout(const ListLayout* layout) = 0;
    virtual void Layout() = 0;

    // The tab's name: the frame's caption and the document's title.
    virtual void SetTitles(const std::string& name) = 0;
    virtual void SetTimer(Timer timer) = 0;

protected:
    ~IPlotDeskViewWindow() = default;
};
