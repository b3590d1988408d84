#pragma once
// The chart pane grid of a graph view without its widgets: up to 2 x 2 panes, their link keys
// and axis definitions, the series shown in each (by the series numbers their points carry),
// and the rules for a batch of points: series trimmed by a fifth of the maximum, the time-stamp
// offset after the device's time went back, halving a series that cannot grow, keeping the
// newest point in view (linked panes together), the left axis range from the definitions and
// centring on a trace message. The points themselves live in the charts, reached through
// IGraphSurface. Bad input (a point of a series number the grid does not hold, an axis type or
// series type it does not know) is logged once per kind in the module's log and dropped.
// Owner's thread only (the user-interface thread).
#include "GraphArithmetic.h"
#include "SerieLook.h"
#include "IGraphSurface.h"
#include "PlotFeedExchange.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class GxPtMessage;

class CGraphGridModel {
public:
    static constexpr int kPanes = 4;
    static constexpr int kNoKey = -1;
    static constexpr int kLinkKey = 1122;
    static constexpr double kNoNewestX = -1.7e308;
    static constexpr double kRemovedNewestX = 2.2250738585072014e-308;
    static constexpr std::uint64_t kDefaultMaxPoints = 1000000;

    struct AxisPair {
        AxisConfig x;
        AxisConfig y;
    };
    struct Serie {
        int number = -1;
        int pane = -1;
        SerieConfig config;
        double xOffset = 0; // carried on after the device's time went back
    };
    using PointBatch = std::vector<std::shared_ptr<GxPtMessage>>;

    explicit CGraphGridModel(IGraphSurface& surface);

    // -1 outside rows and columns 0..1.
    static int PaneOf(int row, int column);
    static std::pair<int, int> PositionOf(int pane) { return {pane / 2, pane % 2}; }

    bool AddPane(int row, int column);
    bool HasPane(int pane) const { return pane >= 0 && pane < kPanes && m_panes[pane].present; }
    std::array<bool, kPanes> PresentPanes() const;
    // Forgets the pane, its axis definitions and its series; returns the series it held.
    std::vector<int> RemovePane(int row, int column);
    bool SetLinkKey(int row, int column);
    int LinkKey(int pane) const { return HasPane(pane) ? m_panes[pane].linkKey : kNoKey; }
    std::vector<std::pair<int, int>> PanesOfKey(int key) const;
    double NewestX(int pane) const { return pane >= 0 && pane < kPanes ? m_panes[pane].newestX : kNoNewestX; }

    // Whether the pane may take axes made from this pair: it exists, has none yet, and both
    // axis types are known (an unknown one is logged once).
    bool CanTakeAxes(int row, int column, const AxisPair& axes);
    bool IsKnownAxisType(int type);
    bool SetPaneAxes(int row, int column, const AxisPair& axes);
    const std::optional<AxisPair>& PaneAxes(int pane) const;
    // The range an axis starts with, and its span limits.
    struct AxisStart {
        double min;
        double max;
        double minSpan;
        double maxSpan;
    };
    static AxisStart StartOf(const AxisConfig& axis);

    // The new series' id, or -1 (no pane there, or a series type the grid does not know).
    int AddSerie(int number, int row, int column, const SerieConfig& config);
    bool RemoveSerie(int serie);
    const Serie* FindSerie(int serie) const;
    std::vector<int> SeriesOfPane(int pane) const;
    std::vector<int> SeriesOfNumber(int number) const;
    int SerieOfName(int row, int column, const std::string& name) const;
    // The names of every pane's series, panes in order.
    std::vector<std::string> SeriesNames() const;

    // Each point to every series of its number; then the panes that got points follow their
    // newest point, with every pane of the same link key. Returns the panes that got points.
    std::set<int> AddPoints(const PointBatch& batch);
    bool AddPoint(int serie, const GxPtMessage& point);
    void FollowLatest(int pane);
    void RescaleY(int pane);
    // Empties every series.
    void ClearSeries();
    // Centres every chart with points on the point nearest the message number.
    bool CenterPoint(std::uint64_t number);

    void SetMaxPoints(std::uint64_t maximum) { m_maxPoints = maximum; }
    std::uint64_t MaxPoints() const { return m_maxPoints; }

private:
    struct Pane {
        bool present = false;
        int linkKey = kNoKey;
        double newestX = kNoNewestX;
        std::optional<AxisPair> axes;
    };

    void RecomputeNewestX(int pane);
    bool PaneHasPoints(int pane) const;
    void LogOnce(bool& logged, const char* text, int value);

    IGraphSurface& m_surface;
    std::array<Pane, kPanes> m_panes;
    std::map<int, Serie> m_series; // by id, ids in order of making
    std::map<int, std::set<int>> m_seriesOfNumber;
    int m_nextSerie = 0;
    std::uint64_t m_maxPoints = kDefaultMaxPoints;
    bool m_loggedNumber = false;
    bool m_loggedAxisType = false;
    bool m_loggedSerieType = false;
};
