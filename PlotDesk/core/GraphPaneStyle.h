#pragma once
// The look of every chart of the pane grid: fixed values, with the fonts named by their
// Windows faces (the chart kit falls back to DejaVu Sans). Value type.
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
