#pragma once
// The points of one series: x and y (doubles), a colour and a reference-counted user-data
// object each. Points with a NaN or infinite x or y are kept (their index stays the caller's)
// but count for no range and are never drawn or hit. While the finite x values never go down
// (the usual case, a series growing in time) the visible part is found by binary search;
// otherwise every point is visited.
// Owner's thread only (the chart's user-interface thread).
#include "ChartTypes.h"
#include "ChartUserDataHooks.h"

#include <cstddef>
#include <utility>
#include <vector>

struct ChartPoint {
    double x = 0;
    double y = 0;
    ChartColor colour = 0;
    SChartPointUserData* user = nullptr;
};

struct ChartRange {
    double min = 0;
    double max = 0;
};

class CChartPoints {
public:
    CChartPoints() = default;
    CChartPoints(const CChartPoints& other);
    CChartPoints& operator=(const CChartPoints& other);
    ~CChartPoints();

    std::size_t Size() const { return m_points.size(); }
    bool Empty() const { return m_points.empty(); }
    const ChartPoint& operator[](std::size_t i) const { return m_points[i]; }
    static bool IsFinite(const ChartPoint& point);

    // Takes over the caller's reference to `user` (may be null).
    void Add(double x, double y, ChartColor colour, SChartPointUserData* user = nullptr);
    // Replaces the point's user data (releasing the old one), taking over the caller's reference.
    void SetUserData(std::size_t index, SChartPointUserData* user);
    void RemoveFront(std::size_t count);
    void Clear();

    // Over the finite points; false when there is none.
    bool KeyRange(ChartRange& range) const;
    bool ValueRange(ChartRange& range) const;
    bool IsSorted() const { return m_sorted; }
    // [first, last) of the points between min and max in x, widened by one point on each side
    // where there is one; every point when the x values are not sorted.
    std::pair<std::size_t, std::size_t> Visible(double min, double max) const;

private:
    void Recompute() const;
    void Include(const ChartPoint& point) const;

    std::vector<ChartPoint> m_points;
    bool m_sorted = true;
    double m_lastX = 0;
    bool m_haveLastX = false;
    mutable bool m_rangesValid = true;
    mutable bool m_haveRange = false;
    mutable ChartRange m_keys;
    mutable ChartRange m_values;
};
