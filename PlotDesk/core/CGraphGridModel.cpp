/*
 * Keeps the books on panes and series, and moves points and axis ranges on the drawing surface to
 * match. A pane has to be added before it can take axes or series. AddPoints looks up a point's
 * series by number, AddPoint trims, offsets and appends, and FollowLatest then shifts the visible
 * range towards the pane's newestX. m_series and m_seriesOfNumber describe the same series, so
 * AddSerie and RemoveSerie must change both.
 */
#include "CGraphGridModel.h"

#include "GxPtMessage.h"
#include "core/CAxisSpan.h"
#include "core/CLog.h"

#include <algorithm>
#include <cinttypes>

using namespace GraphArithmetic;

// Only a reference is kept, so the surface has to outlive the model.
CGraphGridModel::CGraphGridModel(IGraphSurface& surface) : m_surface(surface) {}

int CGraphGridModel::PaneOf(int row, int column)
{
    // Row 1, column 0 gives pane 2, and PositionOf(2) gives {1, 0} back; the two formulas must
    // stay inverse.
    return row >= 0 && row < 2 && column >= 0 && column < 2 ? row * 2 + column : -1;
}

bool CGraphGridModel::AddPane(int row, int column)
{
    const int pane = PaneOf(row, column);
    if (pane < 0 || m_panes[pane].present)
        return false;
    m_panes[pane] = Pane{};
    m_panes[pane].present = true;
    return true;
}

std::array<bool, CGraphGridModel::kPanes> CGraphGridModel::PresentPanes() const
{
    std::array<bool, kPanes> present{};
    for (int pane = 0; pane < kPanes; ++pane)
        present[pane] = m_panes[pane].present;
    return present;
}

std::vector<int> CGraphGridModel::RemovePane(int row, int column)
{
    const int pane = PaneOf(row, column);
    if (pane < 0)
        return {};
    // A copy of the ids, because RemoveSerie erases from m_series while the loop runs.
    std::vector<int> removed = SeriesOfPane(pane);
    for (int serie : removed)
        RemoveSerie(serie);
    m_panes[pane] = Pane{};
    // Set after the series are gone, since each RemoveSerie recalculates newestX and would
    // overwrite it. The value stays until AddPane puts a fresh Pane here.
    m_panes[pane].newestX = kRemovedNewestX;
    return removed;
}

bool CGraphGridModel::SetLinkKey(int row, int column)
{
    const int pane = PaneOf(row, column);
    if (!HasPane(pane))
        return false;
    // There is a single link key, so all linked panes form one group.
    m_panes[pane].linkKey = kLinkKey;
    return true;
}

std::vector<std::pair<int, int>> CGraphGridModel::PanesOfKey(int key) const
{
    std::vector<std::pair<int, int>> panes;
    // kNoKey is compared like any other key, so asking for it returns the present panes that were
    // never linked.
    for (int pane = 0; pane < kPanes; ++pane)
        if (m_panes[pane].present && m_panes[pane].linkKey == key)
            panes.push_back(PositionOf(pane));
    return panes;
}

// The flag belongs to a kind of bad input, not to a value: after unknown type 7 is logged, unknown
// type 9 stays silent. The text must hold exactly one int conversion, as value is its only
// argument.
void CGraphGridModel::LogOnce(bool& logged, const char* text, int value)
{
    if (logged)
        return;
    logged = true;
    ZLOG_WARNING(text, value);
}

bool CGraphGridModel::IsKnownAxisType(int type)
{
    // Relies on the known axis types being consecutive; a new one outside these two ends would be
    // dropped as unknown.
    if (type >= AXIS_STANDARD && type <= AXIS_SYSTEM_TIME)
        return true;
    LogOnce(m_loggedAxisType, "dropped an axis of the unknown axis type %d (logged once)", type);
    return false;
}

bool CGraphGridModel::CanTakeAxes(int row, int column, const AxisPair& axes)
{
    const int pane = PaneOf(row, column);
    if (!HasPane(pane) || m_panes[pane].axes)
        return false;
    return IsKnownAxisType(axes.x.type) && IsKnownAxisType(axes.y.type);
}

bool CGraphGridModel::SetPaneAxes(int row, int column, const AxisPair& axes)
{
    if (!CanTakeAxes(row, column, axes))
        return false;
    m_panes[PaneOf(row, column)].axes = axes;
    return true;
}

const std::optional<CGraphGridModel::AxisPair>& CGraphGridModel::PaneAxes(int pane) const
{
    // The function returns a reference, so the empty answer for a bad pane index needs an object
    // that outlives the call.
    static const std::optional<AxisPair> none;
    return pane >= 0 && pane < kPanes ? m_panes[pane].axes : none;
}

CGraphGridModel::AxisStart CGraphGridModel::StartOf(const AxisConfig& axis)
{
    // The range first within the kit's default limits; the definition's limits bind later zooms.
    const auto [min, max] = CAxisSpan().Clamp(axis.min, axis.max);
    return {min, max, axis.minSpan, axis.maxSpan};
}

int CGraphGridModel::AddSerie(int number, int row, int column, const SerieConfig& config)
{
    const int pane = PaneOf(row, column);
    if (!HasPane(pane))
        return -1;
    if (!SerieLook::IsKnownType(config.type)) {
        LogOnce(m_loggedSerieType, "dropped a series of the unknown series type %d (logged once)", config.type);
        return -1;
    }
    // Ids count up and are not reused after a removal, so a stale id finds nothing instead of a
    // different series.
    const int id = m_nextSerie++;
    m_series[id] = Serie{number, pane, config, 0.0};
    m_seriesOfNumber[number].insert(id);
    return id;
}

bool CGraphGridModel::RemoveSerie(int serie)
{
    const auto found = m_series.find(serie);
    if (found == m_series.end())
        return false;
    // Copied now because the erase below invalidates found, and the pane is still needed after it.
    const int pane = found->second.pane;
    const auto numbers = m_seriesOfNumber.find(found->second.number);
    if (numbers != m_seriesOfNumber.end()) {
        numbers->second.erase(serie);
        // An empty set left behind would make AddPoints treat the number as shown, and its points
        // would vanish without the log line.
        if (numbers->second.empty())
            m_seriesOfNumber.erase(numbers);
    }
    m_series.erase(found);
    // Has to follow the erase, otherwise the removed series would still count towards the pane's
    // newest x.
    RecomputeNewestX(pane);
    return true;
}

const CGraphGridModel::Serie* CGraphGridModel::FindSerie(int serie) const
{
    const auto found = m_series.find(serie);
    return found == m_series.end() ? nullptr : &found->second;
}

std::vector<int> CGraphGridModel::SeriesOfPane(int pane) const
{
    std::vector<int> series;
    for (const auto& [id, serie] : m_series)
        if (serie.pane == pane)
            series.push_back(id);
    return series;
}

std::vector<int> CGraphGridModel::SeriesOfNumber(int number) const
{
    const auto found = m_seriesOfNumber.find(number);
    return found == m_seriesOfNumber.end() ? std::vector<int>{}
                                           : std::vector<int>(found->second.begin(), found->second.end());
}

int CGraphGridModel::SerieOfName(int row, int column, const std::string& name) const
{
    const int pane = PaneOf(row, column);
    // Ids are walked in ascending order, so of two series with the same title the one added first
    // is found. A position outside the grid gives pane -1, which no series has, and so ends in -1.
    for (const auto& [id, serie] : m_series)
        if (serie.pane == pane && serie.config.title == name)
            return id;
    return -1;
}

std::vector<std::string> CGraphGridModel::SeriesNames() const
{
    std::vector<std::string> names;
    for (int pane = 0; pane < kPanes; ++pane)
        for (int id : SeriesOfPane(pane))
            names.push_back(m_series.at(id).config.title);
    return names;
}

std::set<int> CGraphGridModel::AddPoints(const PointBatch& batch)
{
    std::set<int> touched;
    for (const auto& point : batch) {
        if (!point)
            continue;
        const auto found = m_seriesOfNumber.find(point->m_id);
        if (found == m_seriesOfNumber.end()) {
            LogOnce(m_loggedNumber, "dropped points of series number %d, which no pane shows (logged once)",
                    point->m_id);
            continue;
        }
        // One number may be shown by several series, in the same pane or in different ones, and
        // each gets the point. A pane counts as touched only if a series in it really took the
        // point.
        for (int serie : found->second)
            if (AddPoint(serie, *point))
                touched.insert(m_series.at(serie).pane);
    }
    // Keys are collected in a set so that a linked group is followed once per batch, however many
    // of its panes got points. Following waits until the whole batch is in, so the view moves to
    // the final newest x instead of once per point.
    std::set<int> keys;
    for (int pane : touched)
        keys.insert(m_panes[pane].linkKey);
    for (int key : keys)
        for (const auto& [row, column] : PanesOfKey(key))
            FollowLatest(PaneOf(row, column));
    return touched;
}

bool CGraphGridModel::AddPoint(int id, const GxPtMessage& point)
{
    const auto found = m_series.find(id);
    if (found == m_series.end() || !HasPane(found->second.pane))
        return false;
    Serie& serie = found->second;
    // Trimming comes before the largest x is read, so the offset below is worked out against the
    // points that remain.
    if (const std::size_t trim = TrimCount(m_surface.PointCount(id), m_maxPoints))
        m_surface.RemoveFront(id, trim);

    double largest = 0;
    const bool hasPoints = m_surface.PointCount(id) > 0 && m_surface.LargestX(id, largest);
    // The offset is stored back in the series, so the next point starts from it. Largest x is only
    // meaningful while hasPoints is true; an empty series passes 0 with the flag false.
    const OffsetX placed = TimeOffset(IsTimeStampTitle(serie.config.x.title), hasPoints, largest, point.m_x,
                                      serie.xOffset);
    serie.xOffset = placed.offset;
    if (!m_surface.AppendPoint(id, point, placed.x)) {
        // Out of memory: the older half of the series goes.
        m_surface.RemoveFront(id, m_surface.PointCount(id) / 2);
        // A second failure drops this point, but the removed half stays gone: a series of 1001
        // points is left with 501. The pane's newestX is not touched then.
        if (!m_surface.AppendPoint(id, point, placed.x))
            return false;
    }
    Pane& pane = m_panes[serie.pane];
    // Uses the x after the offset, as that is where the point lies on the chart. The maximum keeps
    // a point that arrives with a smaller x from pulling the view back.
    pane.newestX = std::max(pane.newestX, placed.x);
    return true;
}

bool CGraphGridModel::PaneHasPoints(int pane) const
{
    for (const auto& [id, serie] : m_series)
        if (serie.pane == pane && m_surface.PointCount(id) > 0)
            return true;
    return false;
}

void CGraphGridModel::FollowLatest(int pane)
{
    double min = 0;
    double max = 0;
    // Without points newestX is normally still kNoNewestX, and following that would throw the
    // visible range far off to the left.
    if (!HasPane(pane) || !PaneHasPoints(pane) || !m_surface.BottomRange(pane, min, max))
        return;
    // Both ends move by the same shift, so the zoom width the user sees is kept.
    const double shift = FollowShift(min, max, m_panes[pane].newestX);
    if (shift != 0.0)
        m_surface.SetBottomRange(pane, min + shift, max + shift);
}

void CGraphGridModel::RescaleY(int pane)
{
    // The range comes from the series definitions, not from their points. The flag lets the first
    // series set both ends; starting from 0 instead would turn a lone 20..30 into 0..30. Series of
    // 0..10 and -5..3 give -5..10.
    bool any = false;
    double low = 0;
    double high = 0;
    for (const auto& [id, serie] : m_series) {
        if (serie.pane != pane)
            continue;
        low = any ? std::min(low, serie.config.y.min) : serie.config.y.min;
        high = any ? std::max(high, serie.config.y.max) : serie.config.y.max;
        any = true;
    }
    // Skips a pane without series and a range with no height, leaving the axis as it was.
    if (any && low < high)
        m_surface.SetLeftRange(pane, low, high);
}

void CGraphGridModel::RecomputeNewestX(int pane)
{
    if (pane < 0 || pane >= kPanes)
        return;
    // AddPoint only raises newestX, so lowering it after a series was removed or emptied takes
    // this fresh scan. The start value is hugely negative so that negative x values still win.
    double newest = kNoNewestX;
    for (const auto& [id, serie] : m_series) {
        double x = 0;
        if (serie.pane == pane && m_surface.PointCount(id) > 0 && m_surface.LargestX(id, x))
            newest = std::max(newest, x);
    }
    m_panes[pane].newestX = newest;
}

void CGraphGridModel::ClearSeries()
{
    for (const auto& [id, serie] : m_series)
        m_surface.RemoveFront(id, m_surface.PointCount(id));
    // Absent panes are left out so that a removed pane keeps its kRemovedNewestX.
    for (int pane = 0; pane < kPanes; ++pane)
        if (m_panes[pane].present)
            RecomputeNewestX(pane);
}

bool CGraphGridModel::CenterPoint(std::uint64_t number)
{
    struct Found {
        int serie = -1;
        std::size_t index = 0;
        std::uint64_t distance = 0;
    } best;
    // The break on an exact hit leaves only the inner loop, so the outer condition tests for it
    // again to stop the search.
    for (int pane = 0; pane < kPanes && !(best.serie >= 0 && best.distance == 0); ++pane) {
        for (int id : SeriesOfPane(pane)) {
            const auto index = NearestPoint(
                m_surface.PointCount(id), [this, id](std::size_t i) { return m_surface.PointNumber(id, i); }, number);
            if (!index)
                continue;
            const std::uint64_t distance = Distance(m_surface.PointNumber(id, *index), number);
            // Strictly smaller, so a tie keeps the earlier find: for number 500, a point 498 in
            // pane 0 stays ahead of 502 in pane 1, while 501 would replace it.
            if (best.serie < 0 || distance < best.distance)
                best = {id, *index, distance};
            if (distance == 0)
                break;
        }
    }
    if (best.serie < 0) {
        ZLOG_AS(LL_INFO, "CGraph1::CenterPoint", "ShowMsg:%" PRIu64 " failed, point not found", number);
        return false;
    }
    // One x, taken from the best match alone, serves every pane, so all charts show the same spot
    // even where their own nearest point differs.
    const double x = m_surface.PointX(best.serie, best.index);
    const int found = m_series.at(best.serie).pane;
    for (int pane = 0; pane < kPanes; ++pane) {
        double min = 0;
        double max = 0;
        // Panes without points keep their range, and so does a pane whose bottom range the surface
        // cannot give.
        if ((pane == found || PaneHasPoints(pane)) && m_surface.BottomRange(pane, min, max)) {
            const auto [newMin, newMax] = CenteredRange(min, max, x);
            m_surface.SetBottomRange(pane, newMin, newMax);
        }
    }
    ZLOG_AS(LL_INFO, "CGraph1::CenterPoint", "ShowMsg:%" PRIu64 " success. SerieId:%u, uPointIndex:%u", number,
            static_cast<unsigned>(best.serie), static_cast<unsigned>(best.index));
    return true;
}
