#pragma once
// What a series of each SerieType sets from the type block of its definition (the block's
// leading double is not used). Value type.
#include "PlotFeedExchange.h"
#include "core/ChartTypes.h"

struct SerieLook {
    int type = SERIE_POINTS;
    int shape = 0;
    int markerWidth = 5;
    int markerHeight = 5;
    ChartColor colour = 0;
    int lineWidth = 1;
    bool smooth = false;
    int barWidth = 10;
    int borderWidth = 1;
    ChartColor borderColour = 0;

    static bool IsKnownType(int type) { return type >= SERIE_POINTS && type <= SERIE_VERTICAL_LINE; }
    static SerieLook Of(const SerieConfig& config);
};
