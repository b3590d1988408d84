#pragma once
// The chart pane grid's arithmetic, free of state: where the newest point puts the visible x
// range, the time-stamp offset that carries a series on after the device's time went back, how
// many points a full series drops, the point nearest a message number, wheel zoom within the
// span limits, linked panning, the panes' rectangles, and the value list's texts.
// Pure functions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace GraphArithmetic {

// The follow window as fractions of the x span: past the upper mark the range jumps so that
// the newest point lands on the landing mark.
constexpr double kFollowUpper = 0.875;
constexpr double kFollowLanding = 0.375;
constexpr double kMinShift = 1e-6;

// How far the visible x range [min, max] moves to keep the newest x in view (0: it stays).
double FollowShift(double min, double max, double newest);

// The x a point is drawn at and the series' x offset afterwards.
struct OffsetX {
    double x;
    double offset;
    bool operator==(const OffsetX&) const = default;
};
constexpr double kTimeResetGap = 0.002;
bool IsTimeStampTitle(const std::string& title);
// On a time-stamp axis the offset is added, and a point more than 1e-6 left of the series'
// largest x (the device's time went back) is drawn kTimeResetGap after it, growing the offset
// by the same amount; on other axes x stays as it is.
OffsetX TimeOffset(bool timeAxis, bool hasPoints, double largestX, double x, double offset);

// Points removed from the front of a series holding `count` before one more is added.
std::size_t TrimCount(std::size_t count, std::size_t maximum);

// The index of the point whose number is nearest `number`, by binary search over numbers in
// ascending order (numberAt(i), i < count); none for an empty series.
std::optional<std::size_t> NearestPoint(std::size_t count, const std::function<std::uint64_t(std::size_t)>& numberAt,
                                        std::uint64_t number);
std::uint64_t Distance(std::uint64_t a, std::uint64_t b);

// A wheel turn over an axis at value v: zooms in (factor 0.9) for a positive delta, out
// otherwise; the span is then held between the limits, anchored at the new minimum.
constexpr double kZoomIn = 0.9;
std::pair<double, double> ZoomRange(double min, double max, double value, int wheelDelta, double minSpan,
                                    double maxSpan);
// A range centred on x keeping its span.
std::pair<double, double> CenteredRange(double min, double max, double x);

// The value shift of a linked axis when the pointer moved `pixels` across: the content
// follows the pointer, so the range moves the other way.
double PanShift(int pixels, double span, double pixelLength);

// Rectangles of the four panes (row * 2 + column) in a client area: the rows with a chart
// share the height, the charts of a row share its width; a missing pane gets none.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};
std::array<std::optional<Rect>, 4> LayoutRects(int width, int height, const std::array<bool, 4>& present);

// A click in a chart moved into the view's coordinates: the widths of the charts left of it
// in its row and the heights of the earlier rows with a chart are added.
std::pair<int, int> ViewPoint(int x, int y, int chartWidth, int chartHeight, int chartsLeft, int rowsAbove);

// The value list's texts: the device time of a cell message, its PC time, a ratio of
// column 2 to column 1 (both hexadecimal; "0.00" when either is 0 or no number), the
// colour of odd rows.
std::string UeTimeText(std::uint32_t ueTime);
std::string PcTimeText(double seconds);
std::string RatioText(const std::string& column1, const std::string& column2);
std::uint32_t OddRowColour(std::uint32_t background);

// The point tooltips: the long one (on first touching a point) and the short one.
std::string LongPointTip(std::uint64_t number, const std::string& xText, const std::string& yText,
                         const std::string& tooltip);
std::string ShortPointTip(std::uint64_t number, const std::string& tooltip);

} // namespace GraphArithmetic
