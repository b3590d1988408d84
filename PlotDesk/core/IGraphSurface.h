#pragma once
// What the chart pane grid's rules need of the charts that draw them: the points each series
// holds (the charts keep them), appending and dropping points, and the visible ranges of a
// pane's bottom and left axes. Panes are numbered row * 2 + column; series by the grid's own
// series ids. The window side implements it with the chart kit, tests with plain vectors.
// Called on the owner's thread only.
#include <cstddef>
#include <cstdint>

class GxPtMessage;

class IGraphSurface {
public:
    virtual std::size_t PointCount(int serie) const = 0;
    virtual std::uint64_t PointNumber(int serie, std::size_t index) const = 0;
    virtual double PointX(int serie, std::size_t index) const = 0;
    // The largest finite x of the series; false when it holds none.
    virtual bool LargestX(int serie, double& x) const = 0;
    // Appends the message's point at x with its number, tooltip and label; false, with
    // nothing appended, when the series could not grow (out of memory).
    virtual bool AppendPoint(int serie, const GxPtMessage& point, double x) = 0;
    // Drops the oldest points (and their labels).
    virtual void RemoveFront(int serie, std::size_t count) = 0;
    // The visible range of the pane's bottom axis; false when the pane has none.
    virtual bool BottomRange(int pane, double& min, double& max) const = 0;
    // Sets a visible range; the axis keeps it within its own span limits.
    virtual void SetBottomRange(int pane, double min, double max) = 0;
    virtual void SetLeftRange(int pane, double min, double max) = 0;

protected:
    ~IGraphSurface() = default;
};
