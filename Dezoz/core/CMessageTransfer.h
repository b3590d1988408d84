#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

class CMessage;
class CMessageLoop;
class ImcListener;

// An endpoint: the ids one listener wants. Call Listen for every id, then Register;
// Unregister before the endpoint or its listener goes away (destruction does not).
// Copies share nothing with the original and are not registered.
class CMessageTransfer {
public:
    CMessageTransfer() = default;
    CMessageTransfer(const CMessageTransfer& other);
    CMessageTransfer& operator=(const CMessageTransfer& other);

    // Adds an id to this endpoint only; the hub learns it at the next Register.
    void Listen(uint32_t id);
    // With the process's hub, or the given one; Unregister from the same.
    void Register(ImcListener* listener);
    void Register(ImcListener* listener, CMessageLoop& hub);
    void Unregister();
    void Unregister(CMessageLoop& hub);
    // The listener's answer, or -1 without a listener.
    long HandleMessage(CMessage* message);

    ImcListener* GetListener() const { return m_listener.load(std::memory_order_acquire); }
    const std::vector<uint32_t>& GetIds() const { return m_ids; }

private:
    // Atomic: a delivery on another thread may read it while Register stores it.
    std::atomic<ImcListener*> m_listener{nullptr};
    std::vector<uint32_t> m_ids;
};
