/*
 * Puts the time first, then value and kind, in both directions.
 */
#include "RWTSPt.h"

#include "platform/CArchive.h"

void RWTSPt::Serialize(CArchive& ar)
{
    CSystemTime::Serialize(ar);
    if (ar.IsStoring())
        ar << m_value << m_kind;
    else
        ar >> m_value >> m_kind;
}
