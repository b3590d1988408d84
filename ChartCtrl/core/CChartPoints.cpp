/*
 * Stores a series' points, holding one reference to each non-null user object, together with a
 * sorted flag and cached ranges. Add extends a valid cache in place, while RemoveFront and
 * assignment mark it stale and the next range query rebuilds it. Visible relies on the sorted flag
 * to choose between binary search and the whole list.
 */
#include "CChartPoints.h"

#include <algorithm>
#include <cmath>

CChartPoints::CChartPoints(const CChartPoints& other)
{
    *this = other;
}

CChartPoints& CChartPoints::operator=(const CChartPoints& other)
{
    if (this == &other)
        return *this;
    // Releases the references held so far. Without the self-assignment check this would empty the
    // source as well.
    Clear();
    m_points = other.m_points;
    // Both containers will release these objects, so each copied pointer needs a reference of its
    // own.
    for (const ChartPoint& point : m_points)
        if (point.user)
            point.user->AddRef();
    m_sorted = other.m_sorted;
    m_lastX = other.m_lastX;
    m_haveLastX = other.m_haveLastX;
    m_rangesValid = false;
    return *this;
}

CChartPoints::~CChartPoints()
{
    Clear();
}

bool CChartPoints::IsFinite(const ChartPoint& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

void CChartPoints::Add(double x, double y, ChartColor colour, SChartPointUserData* user)
{
    m_points.push_back({x, y, colour, user});
    if (!std::isfinite(x)) {
        m_sorted = false; // a NaN key has no place in the order
    } else {
        // Compared with the last finite x; an equal x keeps the order. Once lost, the sorted state
        // returns only through Clear or assignment.
        if (m_haveLastX && x < m_lastX)
            m_sorted = false;
        m_lastX = x;
        m_haveLastX = true;
    }
    // A stale cache needs nothing here, because Recompute will visit this point as well.
    if (m_rangesValid)
        Include(m_points.back());
}

void CChartPoints::SetUserData(std::size_t index, SChartPointUserData* user)
{
    if (index >= m_points.size()) {
        // The caller has already handed over its reference, so it is released even when there is
        // no such point.
        if (user)
            user->Release();
        return;
    }
    if (m_points[index].user)
        m_points[index].user->Release();
    m_points[index].user = user;
}

void CChartPoints::RemoveFront(std::size_t count)
{
    count = std::min(count, m_points.size());
    for (std::size_t i = 0; i < count; ++i)
        if (m_points[i].user)
            m_points[i].user->Release();
    m_points.erase(m_points.begin(), m_points.begin() + static_cast<std::ptrdiff_t>(count));
    m_rangesValid = false;
}

void CChartPoints::Clear()
{
    for (const ChartPoint& point : m_points)
        if (point.user)
            point.user->Release();
    m_points.clear();
    m_sorted = true;
    m_haveLastX = false;
    // The ranges of an empty list count as valid, which lets Add grow them point by point without
    // a full pass.
    m_rangesValid = true;
    m_haveRange = false;
}

void CChartPoints::Include(const ChartPoint& point) const
{
    if (!IsFinite(point))
        return;
    if (!m_haveRange) {
        m_keys = {point.x, point.x};
        m_values = {point.y, point.y};
        m_haveRange = true;
        return;
    }
    m_keys.min = std::min(m_keys.min, point.x);
    m_keys.max = std::max(m_keys.max, point.x);
    m_values.min = std::min(m_values.min, point.y);
    m_values.max = std::max(m_values.max, point.y);
}

void CChartPoints::Recompute() const
{
    m_haveRange = false;
    for (const ChartPoint& point : m_points)
        Include(point);
    m_rangesValid = true;
}

bool CChartPoints::KeyRange(ChartRange& range) const
{
    if (!m_rangesValid)
        Recompute();
    // Without a finite point, the caller's range is left untouched.
    if (m_haveRange)
        range = m_keys;
    return m_haveRange;
}

bool CChartPoints::ValueRange(ChartRange& range) const
{
    if (!m_rangesValid)
        Recompute();
    if (m_haveRange)
        range = m_values;
    return m_haveRange;
}

std::pair<std::size_t, std::size_t> CChartPoints::Visible(double min, double max) const
{
    if (!m_sorted)
        return {0, m_points.size()};
    const auto byX = [](const ChartPoint& point, double x) { return point.x < x; };
    const auto xBy = [](double x, const ChartPoint& point) { return x < point.x; };
    std::size_t first = static_cast<std::size_t>(std::lower_bound(m_points.begin(), m_points.end(), min, byX) - m_points.begin());
    std::size_t last = static_cast<std::size_t>(std::upper_bound(m_points.begin(), m_points.end(), max, xBy) - m_points.begin());
    // Widening keeps the neighbours that segments crossing the edges need. For x values 1 to 5 and
    // a range of 2.5 to 3.5, the search gives [2, 3) and this makes it [1, 4), the points 2, 3 and
    // 4.
    if (first > 0)
        --first;
    if (last < m_points.size())
        ++last;
    return {first, last};
}
