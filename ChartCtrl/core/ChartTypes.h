#pragma once
// Plain values the chart kit passes around: colours in the COLORREF layout (0x00BBGGRR), the
// mouse events and axis positions as the kit numbers them, and a hit-test result.
#include <cstdint>

using ChartColor = std::uint32_t;

constexpr ChartColor ChartRgb(int r, int g, int b)
{
    return static_cast<ChartColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int ChartRed(ChartColor c) { return static_cast<int>(c & 0xFF); }
constexpr int ChartGreen(ChartColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int ChartBlue(ChartColor c) { return static_cast<int>((c >> 16) & 0xFF); }

// Mouse events as listeners receive them.
enum EChartMouseEvent : int {
    kMouseMove = 0,
    kLeftButtonUp = 1,
    kLeftButtonDown = 2,
    kLeftDoubleClick = 3,
    kRightButtonUp = 4,
    kRightButtonDown = 5,
    kRightDoubleClick = 6,
    kMouseWheel = 7,
    kMouseLeave = 8,
};

enum EAxisPosition : int { kLeftAxis = 0, kBottomAxis = 1, kRightAxis = 2, kTopAxis = 3 };

// The pixel distance within which the pointer touches a point, a segment or a vertical line.
constexpr double kHitTolerance = 5.0;

// A series hit: `hit` when the pointer touches the series; `index` is the point it touches,
// or -1 when it only touches a segment between points.
struct ChartHit {
    bool hit = false;
    long index = -1;
};
