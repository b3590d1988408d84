/*
 * Checks ranges, limits their span and scales them; ZoomAbout does not apply the limits itself.
 */
#include "CAxisSpan.h"

#include <cmath>

bool CAxisSpan::SetLimits(double minSpan, double maxSpan)
{
    if (std::isnan(minSpan) || std::isnan(maxSpan) || minSpan < 0 || minSpan > maxSpan)
        return false;
    m_minSpan = minSpan;
    m_maxSpan = maxSpan;
    return true;
}

bool CAxisSpan::IsValidRange(double min, double max)
{
    return std::isfinite(min) && std::isfinite(max) && min <= max;
}

// With a minimal span of 5, the range 10 to 12 becomes 10 to 15.
std::pair<double, double> CAxisSpan::Clamp(double min, double max) const
{
    const double span = max - min;
    if (span < m_minSpan)
        max = min + m_minSpan;
    else if (span > m_maxSpan)
        max = min + m_maxSpan;
    return {min, max};
}

std::pair<double, double> CAxisSpan::ZoomAbout(double min, double max, double value, double factor)
{
    // The value keeps its relative place: 0 to 10 about 2 by 0.5 gives 1 to 6.
    return {value - (value - min) * factor, value + (max - value) * factor};
}
