#include "CMessage.h"

#include "CMessageLoop.h"

int CMessage::AddRef()
{
    return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

void CMessage::DecRef()
{
    // acq_rel: every write made under another reference is seen by the destructor.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CMessage::Send()
{
    CMessageLoop::Instance().SendMessageW(this);
}

void CMessage::Post()
{
    CMessageLoop::Instance().PostMessageW(this);
}
