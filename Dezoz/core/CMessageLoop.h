#pragma once
#include "CThread.h"
#include "platform/CEvent.h"
#include "platform/CReaderWriterLock.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

class CMessage;
class CMessageTransfer;

// The process's IMC hub. Send runs the listeners of a message's id on the caller's
// thread in registration order; Post queues the message for the thread
// "IPC-Message-Loop", which delivers posted messages one at a time in posting order.
class CMessageLoop : public CThread {
public:
    // The one hub of the process; its thread runs from the first call on.
    static CMessageLoop& Instance();

    // A hub of its own (tests); call Create() to start its thread.
    CMessageLoop();
    ~CMessageLoop() override;

    void RegisterReceiver(CMessageTransfer* transfer);
    void UnregisterReceiver(CMessageTransfer* transfer);

    // A listener's exception does not keep the message from the listeners after it;
    // the first one is thrown on to the sender once all have run.
    void SendMessageW(CMessage* message);
    void PostMessageW(CMessage* message);

    void StopThread(bool wait = true) override;

protected:
    void Process() override;
    // Delivers one posted message on the hub's thread.
    virtual void DispatchMessageW(CMessage* message);

private:
    bool GetMessageW(CMessage*& message);
    void ReloadCache();
    void Deliver(CMessage* message);
    void ReleaseQueued(std::deque<CMessage*>& queue);
    static void LogMessageName(const char* where, uint32_t id);

    CEvent m_messageEvent{false, false};
    std::atomic<bool> m_quit{false};      // set only by destruction; wins over waiting messages
    std::deque<CMessage*> m_dispatchQueue; // the hub thread's alone
    std::deque<CMessage*> m_postQueue;     // under m_postMutex
    std::mutex m_postMutex;
    // Entries are never removed; an emptied id keeps an empty list.
    std::map<uint32_t, std::vector<CMessageTransfer*>> m_routes;
    CReaderWriterLock m_routeLock; // shared while delivering, exclusive while (un)registering
};
