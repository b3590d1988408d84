#pragma once

class CMessage;

// Implemented by whatever receives IMC messages through a CMessageTransfer.
// Runs on the sender's thread for sent messages and on the hub's thread for posted ones.
class ImcListener {
public:
    // The hub ignores the result.
    virtual long OnMsgReceived(CMessage* message) = 0;

protected:
    ~ImcListener() = default;
};
