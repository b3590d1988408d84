#pragma once
// What the graph viewer keeps on a series: the x offset that carries the series on after the
// device's time went back. Owned by the series.
#include "ChartUserDataHooks.h"

class CSerieUserData : public SChartSerieUserData {
public:
    double xOffset = 0.0;
};
