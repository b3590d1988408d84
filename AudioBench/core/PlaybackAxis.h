#pragma once

// The playback chart's time-axis arithmetic, apart from any chart: following the play
// position, the wheel zoom and the I-beam cursor's click rule. Plain functions on values.
namespace PlaybackAxis {

struct Range {
    double min = 0;
    double max = 0;
    bool operator==(const Range&) const = default;
};

// The visible range that keeps the play position t in view: a t left of the range or at or
// past its right end puts t at 48 % of the span; a t past 52 % moves the range on by 4 % of
// its span; otherwise the range stays. A shift of 0.001 or less keeps the range. A new end
// past the timeline end becomes the timeline end and keeps the old start.
Range ScrollToPosition(const Range& visible, double t, double timelineEnd);

// One wheel step over an axis: forward (delta above 0) zooms in by 0.9 around the value
// under the pointer, back zooms out by 1/0.9; the result stays within the full range. The
// pointer lies at pixel p of an axis drawn from pixel start to pixel end.
Range WheelZoom(const Range& visible, const Range& full, int delta, double p, double start, double end);

// The cursor reports a click only at least 3 pixels away from the previous click; the
// previous click moves with every click, reported or not.
constexpr int kClickMinPixels = 3;
bool ClickReports(int previousX, int x);

} // namespace PlaybackAxis
