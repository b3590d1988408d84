#pragma once
// What a series draws of its points at the current scale.
// - Decimate: of the points [first, last), the finite ones worth drawing: consecutive points
//   that fall into one pixel column (and, with per-point colours, have one colour) are reduced to
//   the first, the lowest, the highest and the last of them, in their order, so a million points
//   across 1,920 pixels draw as a few thousand with the same picture.
// - Runs: the kept points cut into runs of one colour; a run starts at the point before the one
//   whose colour differs, so the segment into a point has that point's colour. A run of one
//   point (only the very first can be) draws no line.
// Pure functions.
#include "CAxisMap.h"
#include "CChartPoints.h"

#include <cstddef>
#include <vector>

struct ColourRun {
    std::size_t begin = 0; // positions in the kept list, [begin, end)
    std::size_t end = 0;
    ChartColor colour = 0;
};

class CDecimator {
public:
    static std::vector<std::size_t> Decimate(const CChartPoints& points, std::size_t first, std::size_t last,
                                             const CAxisMap& x, bool byColour);
    static std::vector<ColourRun> Runs(const CChartPoints& points, const std::vector<std::size_t>& kept,
                                       bool perPointColour, ChartColor serieColour);
};
