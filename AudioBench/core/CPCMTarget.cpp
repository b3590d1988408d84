/*
 * Provides the process-wide sample format, built on first use, and the field-by-field comparison
 * that reveals a changed format.
 */
#include "CPCMTarget.h"

CPCMTarget& CPCMTarget::Instance()
{
    static CPCMTarget target;
    return target;
}

bool CPCMTarget::operator==(const CPCMTarget& other) const
{
    return m_sampleRate == other.m_sampleRate && m_channels == other.m_channels && m_bits == other.m_bits &&
           m_byteOrder == other.m_byteOrder;
}
