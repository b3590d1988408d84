/*
 * Appends messages to a batch while keeping a running byte total, so that asking for it walks
 * nothing.
 */
#include "CMessageBatch.h"

#include "trace/message/CZIRKMessage.h"

void CMessageBatch::Add(std::shared_ptr<CZIRKMessage> message)
{
    if (!message)
        return;
    // Measured before the move below, which leaves message null.
    m_heldBytes += HeldBytes(*message);
    m_messages.push_back(std::move(message));
}

uint64_t CMessageBatch::HeldBytes(const CZIRKMessage& message)
{
    return sizeof(CZIRKMessage) + message.GetDataLength();
}
