/*
 * Flips a flag per call, so labels follow call order, not time.
 */
#include "CSysTimeLabeler.h"

#include "CTimeLabels.h"

std::string CSysTimeLabeler::Next(double seconds)
{
    const bool label = m_labelNext;
    m_labelNext = !m_labelNext;
    return label ? CTimeLabels::SysTime(seconds) : std::string();
}
