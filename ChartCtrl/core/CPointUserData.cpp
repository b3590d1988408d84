/*
 * Counts holders; acq_rel lets the deleting thread see the others' writes.
 */
#include "CPointUserData.h"

void CPointUserData::AddRef()
{
    m_references.fetch_add(1, std::memory_order_relaxed);
}

void CPointUserData::Release()
{
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
