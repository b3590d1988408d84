/*
 * Ties one listener to a list of message ids and hands messages on to it. Listen collects ids in
 * the object, Register stores the listener and passes the object to a hub, and HandleMessage asks
 * the listener stored at that moment.
 */
#include "CMessageTransfer.h"

#include "CMessageLoop.h"
#include "ImcListener.h"

CMessageTransfer::CMessageTransfer(const CMessageTransfer& other) : m_listener(other.GetListener()), m_ids(other.m_ids) {}

CMessageTransfer& CMessageTransfer::operator=(const CMessageTransfer& other)
{
    if (this != &other) {
        m_listener.store(other.GetListener(), std::memory_order_release);
        m_ids = other.m_ids;
    }
    return *this;
}

void CMessageTransfer::Listen(uint32_t id)
{
    m_ids.push_back(id);
}

void CMessageTransfer::Register(ImcListener* listener)
{
    Register(listener, CMessageLoop::Instance());
}

void CMessageTransfer::Register(ImcListener* listener, CMessageLoop& hub)
{
    // Stored before the hub sees this endpoint, so a delivery finds the listener.
    m_listener.store(listener, std::memory_order_release);
    hub.RegisterReceiver(this);
}

void CMessageTransfer::Unregister()
{
    Unregister(CMessageLoop::Instance());
}

void CMessageTransfer::Unregister(CMessageLoop& hub)
{
    hub.UnregisterReceiver(this);
}

long CMessageTransfer::HandleMessage(CMessage* message)
{
    ImcListener* listener = GetListener();
    return listener ? listener->OnMsgReceived(message) : -1;
}
