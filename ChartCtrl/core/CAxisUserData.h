#pragma once
// What the graph viewer keeps on an axis: its pane and its position (0 left, 1 bottom, 2 right,
// 3 top). Owned by the axis.
#include "ChartUserDataHooks.h"

class CAxisUserData : public CChartAxisUserData {
public:
    CAxisUserData(int row, int column, int position) : row(row), column(column), position(position) {}

    int row;
    int column;
    int position;
};
