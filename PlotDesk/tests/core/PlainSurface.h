/*
 * Keeps in maps what a chart surface would draw, so that code written against IGraphSurface can
 * run and its results be read back. Appended points go to the end of their series and are trimmed
 * from the front, so a series stays in order of arrival. Readers take an unknown series as empty.
 * The maps are public, so a caller can also fill or inspect them directly.
 */
#pragma once
// The charts as plain vectors, for the grid's rules without widgets.
#include "core/GxPtMessage.h"
#include "core/IGraphSurface.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace plotdesktest {

// The charts as plain vectors: points (x, message number) per series, ranges per pane.
class PlainSurface : public IGraphSurface {
public:
    struct Point {
        double x;
        std::uint64_t number;
    };
    struct Range {
        double min = 0;
        double max = 100;
    };

    std::size_t PointCount(int serie) const override { return Of(serie).size(); }
    // The index is not checked: it must be below PointCount of the same series.
    std::uint64_t PointNumber(int serie, std::size_t index) const override { return Of(serie)[index].number; }
    double PointX(int serie, std::size_t index) const override { return Of(serie)[index].x; }
    bool LargestX(int serie, double& x) const override
    {
        if (Of(serie).empty())
            return false;
        x = Of(serie)[0].x;
        // Every point is compared, since nothing keeps x ascending; the last one need not be the
        // largest.
        for (const Point& p : Of(serie))
            x = std::max(x, p.x);
        return true;
    }
    bool AppendPoint(int serie, const GxPtMessage& point, double x) override
    {
        // Counts down one refusal per call: with failAppends at 2, two appends store nothing and
        // return false, and the third is stored.
        if (failAppends > 0) {
            --failAppends;
            return false;
        }
        points[serie].push_back({x, point.m_msgIndex});
        return true;
    }
    void RemoveFront(int serie, std::size_t count) override
    {
        auto& list = points[serie];
        // The count is capped at the size: removing 5 of 3 points empties the series instead of
        // running past its end.
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(count, list.size())));
    }
    bool BottomRange(int pane, double& min, double& max) const override
    {
        const auto found = bottom.find(pane);
        // A pane without a range leaves min and max untouched.
        if (found == bottom.end())
            return false;
        min = found->second.min;
        max = found->second.max;
        return true;
    }
    void SetBottomRange(int pane, double min, double max) override { bottom[pane] = {min, max}; }
    void SetLeftRange(int pane, double min, double max) override { left[pane] = {min, max}; }

    std::vector<double> Xs(int serie) const
    {
        std::vector<double> xs;
        for (const Point& p : Of(serie))
            xs.push_back(p.x);
        return xs;
    }

    std::map<int, std::vector<Point>> points;
    std::map<int, Range> bottom;
    std::map<int, Range> left;
    int failAppends = 0;

private:
    const std::vector<Point>& Of(int serie) const
    {
        // Static, so the reference returned for an unknown series outlives the call.
        static const std::vector<Point> none;
        const auto found = points.find(serie);
        return found == points.end() ? none : found->second;
    }
};

} // namespace plotdesktest
