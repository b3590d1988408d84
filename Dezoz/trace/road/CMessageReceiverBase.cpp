/*
 * Ties a named receiver to a dispatcher and keeps its enabled flag and drop counter. The
 * dispatcher sets and clears m_dispatcher while it changes its list; the code here only reads it,
 * so unregistering finds the right dispatcher.
 */
#include "CMessageReceiverBase.h"

#include "CMessageDispatcher.h"
#include "core/CLog.h"
#include "trace/message/CZIRKMessage.h"

void CMessageReceiverBase::Push(std::shared_ptr<CZIRKMessage> message)
{
    message.reset();
}

void CMessageReceiverBase::PushBatch(const MessageBatchPtr& batch)
{
    // Goes through the virtual Push, so a subclass that overrides only Push still gets each
    // message of a batch.
    for (const auto& message : *batch)
        Push(message);
}

void CMessageReceiverBase::Register(bool enable)
{
    Register(enable, *CMessageDispatcher::Instance());
}

void CMessageReceiverBase::Register(bool enable, CMessageDispatcher& dispatcher)
{
    // Set first, because pushes can start as soon as the dispatcher has added the receiver.
    m_enabled = enable;
    dispatcher.RegisterReceiver(this);
    m_registered = true;
}

void CMessageReceiverBase::UnregisterBase()
{
    // Null if never registered or if the dispatcher has been destroyed; then only the flag is
    // cleared.
    if (CMessageDispatcher* dispatcher = m_dispatcher.load())
        dispatcher->UnregisterReceiver(this);
    m_registered = false;
}

void CMessageReceiverBase::StartReceiver()
{
    m_enabled = true;
    ZLOG_NOTICE("StartReceiver: %s", GetName().c_str());
}

void CMessageReceiverBase::StopReceiver()
{
    m_enabled = false;
    if (const unsigned dropped = TakeDroppedCount())
        ZLOG_NOTICE("IMRxer_Stop: %s, dropped: %u, Index:%llu", GetName().c_str(), dropped,
                    static_cast<unsigned long long>(CZIRKMessage::PeekCounter()));
}

void CMessageReceiverBase::SetName(const std::string& name)
{
    std::lock_guard lock(m_nameMutex);
    m_name = name;
}

std::string CMessageReceiverBase::GetName() const
{
    std::lock_guard lock(m_nameMutex);
    return m_name;
}
