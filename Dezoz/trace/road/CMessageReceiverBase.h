#pragma once
#include "CMessageBatch.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CMessageDispatcher;
class CZIRKMessage;

// A named receiver of the dispatcher: gets every numbered trace message through Push while
// it is registered. The dispatcher does not look at the enabled flag; each receiver decides
// in its own Push.
//
// Owner's order: construct; SetName; Register (true to receive at once, or false and
// StartReceiver later); StartReceiver/StopReceiver; unregister before destruction.
class CMessageReceiverBase {
public:
    // What waits in a receiver: messages and the memory they hold.
    struct Backlog {
        uint64_t messages = 0;
        uint64_t bytes = 0;
    };

    CMessageReceiverBase() = default;
    virtual ~CMessageReceiverBase() = default;
    CMessageReceiverBase(const CMessageReceiverBase&) = delete;
    CMessageReceiverBase& operator=(const CMessageReceiverBase&) = delete;

    // One message; the base only releases it.
    virtual void Push(std::shared_ptr<CZIRKMessage> message);

    // Sets the enabled flag and registers with the process's dispatcher (or the given one).
    void Register(bool enable);
    void Register(bool enable, CMessageDispatcher& dispatcher);
    // Unregisters from the dispatcher it was registered with, if any.
    void UnregisterBase();
    void StartReceiver();
    // Also reports and resets the dropped counter.
    void StopReceiver();

    void SetName(const std::string& name);
    std::string GetName() const;
    unsigned GetDroppedCount() const { return m_dropped.load(); }
    bool IsEnabled() const { return m_enabled.load(); }
    bool IsRegistered() const { return m_registered.load(); }
    // What waits to be consumed; a receiver without a queue has nothing waiting. Any thread.
    virtual Backlog GetBacklog() const { return {}; }

protected:
    friend class CMessageDispatcher;

    // The dispatcher hands every receiver the same batch of consecutive messages, so that a
    // receiver with a queue takes its lock and wakes its consumer once per batch rather than
    // once per message. The default pushes the messages one by one.
    virtual void PushBatch(const MessageBatchPtr& batch);

    // For subclasses that bound their queues.
    void CountDrop() { m_dropped.fetch_add(1); }
    // The counter's value, reset to 0.
    unsigned TakeDroppedCount() { return m_dropped.exchange(0); }

    std::string m_name;
    mutable std::mutex m_nameMutex;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_registered{false};
    std::atomic<uint32_t> m_dropped{0};
    std::condition_variable m_cond;

private:
    // Written by the dispatcher under its receiver-list mutex.
    std::atomic<CMessageDispatcher*> m_dispatcher{nullptr};
    // When the dispatcher last reported this receiver's backlog (its clock; under its
    // receiver-list mutex).
    bool m_backlogReported = false;
    uint64_t m_backlogReportedMs = 0;
};
