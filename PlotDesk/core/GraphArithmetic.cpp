/*
 * Computes where ranges, points and panes go and formats the texts of the value list and the
 * tooltips, each result from the arguments alone. The caller keeps the state: the offset
 * TimeOffset returns is passed in again with the series' next point, and FollowShift and PanShift
 * return a distance to add to both ends of a range. ZoomRange leaves the scaling and the limits to
 * CAxisSpan.
 */
#include "GraphArithmetic.h"

#include "core/CAxisSpan.h"
#include "core/CUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace GraphArithmetic {

double FollowShift(double min, double max, double newest)
{
    // For [0, 8] the upper mark is 7 and the landing mark 3. A newest x of 10 shifts by 5 + 2 to
    // [7, 15], and -2 shifts by -5 to [-5, 3]; both land exactly on the mark. Between 7 and 8 the
    // jump is a fixed half span, so 7.5 gives [4, 12] and sits a little past it.
    const double span = max - min;
    double shift = 0;
    if (newest < min)
        shift = -(kFollowLanding * span + (min - newest));
    else if (newest >= max)
        shift = (1.0 - kFollowLanding) * span + (newest - max);
    else if (newest > min + kFollowUpper * span)
        shift = (kFollowUpper - kFollowLanding) * span;
    // Drops shifts too small to matter; NaN fails the comparison and gives 0 too.
    return std::fabs(shift) > kMinShift ? shift : 0.0;
}

bool IsTimeStampTitle(const std::string& title)
{
    return title == "UE Time Stamp" || title == "Time Stamp";
}

OffsetX TimeOffset(bool timeAxis, bool hasPoints, double largestX, double x, double offset)
{
    if (!timeAxis)
        return {x, offset};
    x += offset;
    // Compares the x that already has the offset. With a largest x of 100 and offset 0, a point at
    // 5 is drawn at 100.002 and the offset becomes 95.002, so a following point at 6 lands at
    // 101.002.
    if (hasPoints && x < largestX - 1e-6) {
        offset += largestX - x + kTimeResetGap;
        x = largestX + kTimeResetGap;
    }
    return {x, offset};
}

std::size_t TrimCount(std::size_t count, std::size_t maximum)
{
    // Removing a fifth at once keeps trimming rare: with a maximum of 1000, a series of 1001 loses
    // 200 points and then grows by 200 before the next cut.
    return count > maximum ? maximum / 5 : 0;
}

std::uint64_t Distance(std::uint64_t a, std::uint64_t b)
{
    // Subtracts the smaller from the larger, because an unsigned difference would wrap around.
    return a > b ? a - b : b - a;
}

std::optional<std::size_t> NearestPoint(std::size_t count, const std::function<std::uint64_t(std::size_t)>& numberAt,
                                        std::uint64_t number)
{
    if (count == 0)
        return std::nullopt;
    if (number <= numberAt(0))
        return 0;
    if (number >= numberAt(count - 1))
        return count - 1;
    // At least two points remain here, since with a single one either test above has returned.
    std::size_t low = 0;
    std::size_t high = count - 1; // numberAt(low) < number < numberAt(high)
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        const std::uint64_t at = numberAt(middle);
        if (at == number)
            return middle;
        (at < number ? low : high) = middle;
    }
    // A tie goes to the earlier point: for 15 between 10 and 20 the index of 10 is returned.
    return Distance(numberAt(low), number) <= Distance(numberAt(high), number) ? low : high;
}

std::pair<double, double> ZoomRange(double min, double max, double value, int wheelDelta, double minSpan,
                                    double maxSpan)
{
    // The factors are reciprocal, so one step in and one step out restore the span unless a limit
    // acts. A delta of 0 zooms out.
    const double factor = wheelDelta > 0 ? kZoomIn : 1.0 / kZoomIn;
    const auto [newMin, newMax] = CAxisSpan::ZoomAbout(min, max, value, factor);
    CAxisSpan limits;
    // When the limits are refused, the zoomed range is returned unclamped.
    if (!limits.SetLimits(minSpan, maxSpan))
        return {newMin, newMax};
    return limits.Clamp(newMin, newMax);
}

std::pair<double, double> CenteredRange(double min, double max, double x)
{
    const double half = (max - min) / 2;
    return {x - half, x + half};
}

double PanShift(int pixels, double span, double pixelLength)
{
    // Written as a negation so that a NaN length is caught along with 0. Moving 50 pixels along an
    // axis of 200 pixels and span 10 gives -2.5.
    if (!(std::fabs(pixelLength) > 0))
        return 0;
    return -pixels * span / std::fabs(pixelLength);
}

std::array<std::optional<Rect>, 4> LayoutRects(int width, int height, const std::array<bool, 4>& present)
{
    std::array<std::optional<Rect>, 4> rects;
    const bool rowUsed[2] = {present[0] || present[1], present[2] || present[3]};
    const int rows = rowUsed[0] + rowUsed[1];
    if (rows == 0)
        return rects;
    // Whole-number division, so leftover pixels stay uncovered at the bottom and right. In 800 by
    // 600 with panes 0, 1 and 2, the upper two are 400 by 300 each and pane 2 is 800 by 300 at y
    // 300.
    const int rowHeight = height / rows;
    int y = 0;
    for (int row = 0; row < 2; ++row) {
        if (!rowUsed[row])
            continue;
        // At least 1, because unused rows were skipped, so the division below is defined.
        const int charts = present[row * 2] + present[row * 2 + 1];
        const int chartWidth = width / charts;
        int x = 0;
        for (int column = 0; column < 2; ++column) {
            if (!present[row * 2 + column])
                continue;
            rects[row * 2 + column] = Rect{x, y, chartWidth, rowHeight};
            x += chartWidth;
        }
        y += rowHeight;
    }
    return rects;
}

std::pair<int, int> ViewPoint(int x, int y, int chartWidth, int chartHeight, int chartsLeft, int rowsAbove)
{
    return {x + chartWidth * chartsLeft, y + chartHeight * rowsAbove};
}

std::string UeTimeText(std::uint32_t t)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%04d:%02d:%05d", static_cast<int>((t >> 3) & 0xF),
                  static_cast<int>((t >> 7) & 0x3FF), static_cast<int>((t >> 27) & 0xF),
                  static_cast<int>((t >> 12) & 0x7FE0));
    return text;
}

std::string PcTimeText(double seconds)
{
    SYSTEMTIME time{};
    const double milliseconds = seconds * 1000.0;
    // The cast cuts fractions off, where CSeriesCsvExporter::PointLine rounds: 1.9996 s counts as
    // 1999 ms here. Negative times and NaN become 0.
    CUtil::Int64ToSystemTime(milliseconds > 0 ? static_cast<std::uint64_t>(milliseconds) : 0, time);
    char text[64];
    std::snprintf(text, sizeof text, "%4.4u-%2.2u-%2.2u %2.2u:%2.2u:%2.2u.%3.3u", unsigned{time.wYear},
                  unsigned{time.wMonth}, unsigned{time.wDay}, unsigned{time.wHour}, unsigned{time.wMinute},
                  unsigned{time.wSecond}, unsigned{time.wMilliseconds});
    return text;
}

namespace {

// A hexadecimal text ("0x" allowed); 0 for one that is no number.
unsigned long HexValue(const std::string& text)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // Reading stops at the first character that is no hexadecimal digit and keeps what came
    // before, so "12 x" counts as 18.
    return end == text.c_str() ? 0 : value;
}

} // namespace

std::string RatioText(const std::string& column1, const std::string& column2)
{
    const unsigned long a = HexValue(column1);
    const unsigned long b = HexValue(column2);
    // "A" and "5" are 10 and 5, which gives "0.50".
    const float ratio = a != 0 && b != 0 ? static_cast<float>(b) / static_cast<float>(a) : 0.0f;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ratio));
    return text;
}

std::uint32_t OddRowColour(std::uint32_t background)
{
    return background + background / 3;
}

std::string LongPointTip(std::uint64_t number, const std::string& xText, const std::string& yText,
                         const std::string& tooltip)
{
    return "Index: " + std::to_string(number) + "\nX: " + (xText.empty() ? " " : xText) +
           "\nY: " + (yText.empty() ? " " : yText) + "\n" + tooltip;
}

std::string ShortPointTip(std::uint64_t number, const std::string& tooltip)
{
    return "Index:" + std::to_string(number) + "\n" + tooltip;
}

} // namespace GraphArithmetic
