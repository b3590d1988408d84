#pragma once
// The look of every chart of the pane grid (fixed values), and the settings a series takes from
// the type block of its definition. Value types.
#include "PlotFeedExchange.h"
#include "core/ChartTypes.h"

struct GraphFont {
    const char* family;
    double points;
    bool bold;
};

struct GraphPaneStyle {
    static constexpr ChartColor kWhite = ChartRgb(255, 255, 255);

    ChartColor background = ChartRgb(26, 31, 38);
    ChartColor border = ChartRgb(200, 200, 200);
    int edge = 9; // the system's bump edge
    ChartColor activeFrame = ChartRgb(59, 68, 83);
    bool titleVisible = true;
    ChartColor titleColour = kWhite;
    GraphFont titleFont{"Calibri", 11, true};
    // Every axis position alike; the titles of the left and right axes run upright.
    bool axisVisible = true;
    ChartColor axisColour = kWhite;
    GraphFont tickFont{"Arial", 10, false};
    GraphFont axisTitleFont{"Arial", 13, false};
    bool legendVisible = false;
    GraphFont legendFont{"Tahoma", 8, false};

    static bool VerticalTitle(int position) { return position == kLeftAxis || position == kRightAxis; }
};

// What a series of each SerieType sets from its definition (the block's leading double is
// not used).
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
