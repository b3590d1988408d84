#pragma once
// What the graph viewer keeps on a chart: its pane (row, column) and its link key (-1, or
// kLinkKey for panes whose x axes pan and zoom together). Owned by the chart.
#include "ChartUserDataHooks.h"

class CChartUserData : public CChartChartUserData {
public:
    static constexpr int kLinkKey = 1122;

    CChartUserData(int row, int column, int linkKey = -1) : row(row), column(column), linkKey(linkKey) {}

    int row;
    int column;
    int linkKey;
};
