/*
 * Reduces points to the indices worth drawing, then cuts that list into colour runs. Decimate
 * gathers neighbours in one bucket while column and colour hold, and flushes it when either
 * changes. Runs works on positions in the kept list, not on point indices.
 */
#include "CDecimator.h"

#include <algorithm>
#include <cmath>

namespace {

// The points of one pixel column (and colour) met in a row.
struct ColumnBucket {
    std::size_t first = 0, low = 0, high = 0, last = 0;

    void Start(std::size_t i) { first = low = high = last = i; }
    void Take(const CChartPoints& points, std::size_t i)
    {
        // Strict comparisons keep the earliest of equal lows or highs.
        if (points[i].y < points[low].y)
            low = i;
        if (points[i].y > points[high].y)
            high = i;
        last = i;
    }
    void Flush(std::vector<std::size_t>& kept) const
    {
        std::size_t order[4] = {first, low, high, last};
        // Sorting restores the drawing order and puts equal indices side by side, so each is kept
        // once. For y values 3, 1, 5, 4, 2 at indices 0 to 4, the result is 0, 1, 2, 4.
        std::sort(order, order + 4);
        for (const std::size_t i : order)
            if (kept.empty() || kept.back() != i)
                kept.push_back(i);
    }
};

} // namespace

std::vector<std::size_t> CDecimator::Decimate(const CChartPoints& points, std::size_t first, std::size_t last,
                                              const CAxisMap& x, bool byColour)
{
    std::vector<std::size_t> kept;
    last = std::min(last, points.Size());
    ColumnBucket bucket;
    bool open = false;
    double column = 0;
    ChartColor colour = 0;
    for (std::size_t i = first; i < last; ++i) {
        const ChartPoint& point = points[i];
        // A skipped point does not close the bucket, so its neighbours can still share one.
        if (!CChartPoints::IsFinite(point))
            continue;
        const double pixel = std::floor(x.ToPixel(point.x));
        if (open && pixel == column && (!byColour || point.colour == colour)) {
            bucket.Take(points, i);
            continue;
        }
        if (open)
            bucket.Flush(kept);
        bucket.Start(i);
        open = true;
        column = pixel;
        colour = point.colour;
    }
    // The last bucket has no following point to trigger its flush.
    if (open)
        bucket.Flush(kept);
    return kept;
}

std::vector<ColourRun> CDecimator::Runs(const CChartPoints& points, const std::vector<std::size_t>& kept,
                                        bool perPointColour, ChartColor serieColour)
{
    std::vector<ColourRun> runs;
    if (kept.empty())
        return runs;
    const auto colourOf = [&](std::size_t position) { return perPointColour ? points[kept[position]].colour : serieColour; };
    ColourRun run{0, 1, colourOf(0)};
    for (std::size_t p = 1; p < kept.size(); ++p) {
        const ChartColor colour = colourOf(p);
        if (colour != run.colour) {
            runs.push_back(run);
            // Starts one position back to share the joining point: colours A, A, B give [0, 2) in
            // A and [1, 3) in B.
            run = {p - 1, p + 1, colour};
        } else {
            run.end = p + 1;
        }
    }
    runs.push_back(run);
    return runs;
}
