/*
 * Converts between values and pixels, with a factor computed once for linear maps and log10
 * interpolation for logarithmic ones.
 */
#include "CAxisMap.h"

#include <cmath>

CAxisMap::CAxisMap(double min, double max, double startPixel, double endPixel, bool logarithmic)
    : m_min(min), m_max(max), m_start(startPixel), m_end(endPixel), m_log(logarithmic)
{
    const double span = max - min;
    // Otherwise the factor stays 0 and a linear map puts every finite value on the start pixel.
    if (span != 0 && std::isfinite(span))
        m_factor = (endPixel - startPixel) / span;
}

double CAxisMap::Scaled(double value) const
{
    return m_log ? std::log10(value) : value;
}

double CAxisMap::Unscaled(double scaled) const
{
    return m_log ? std::pow(10.0, scaled) : scaled;
}

double CAxisMap::LogPixel(double value) const
{
    const double from = Scaled(m_min);
    const double span = Scaled(m_max) - from;
    if (span == 0 || !std::isfinite(span))
        return m_start;
    // With 1 to 100 over pixels 0 to 200, the value 10 lands on 100.
    return m_start + (Scaled(value) - from) / span * (m_end - m_start);
}

double CAxisMap::ToValue(double pixel) const
{
    const double length = m_end - m_start;
    if (length == 0)
        return m_min;
    const double from = Scaled(m_min);
    return Unscaled(from + (pixel - m_start) / length * (Scaled(m_max) - from));
}
