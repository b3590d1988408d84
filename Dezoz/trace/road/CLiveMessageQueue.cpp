/*
 * Hands messages from pushing threads to the handling thread through a deque under a mutex, while
 * m_taken keeps a swapped-out batch counted against the bound.
 */
#include "CLiveMessageQueue.h"

#include "trace/message/CZIRKMessage.h"

bool CLiveMessageQueue::Push(Message message)
{
    std::unique_lock lock(m_mutex);
    // The size is read under the lock, so the bound holds however many threads push.
    if (m_queue.size() + m_taken.load(std::memory_order_relaxed) > m_bound) {
        // With a bound of 2, this is reached once 3 messages wait.
        lock.unlock();
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const bool wasEmpty = m_queue.empty();
    m_queue.push_back(std::move(message));
    lock.unlock();
    // The handling thread sleeps only on an empty queue, so later pushes need no notification.
    if (wasEmpty)
        m_arrived.notify_one();
    return true;
}

CLiveMessageQueue::Message CLiveMessageQueue::TakeOne(std::chrono::milliseconds wait, const std::atomic<bool>& stop)
{
    std::unique_lock lock(m_mutex);
    if (m_queue.empty())
        m_arrived.wait_for(lock, wait, [&] { return !m_queue.empty() || stop.load(); });
    // Stop ends only the wait here: a message already queued is still returned, unlike in TakeAll.
    if (m_queue.empty())
        return nullptr;
    Message message = std::move(m_queue.front());
    m_queue.pop_front();
    return message;
}

void CLiveMessageQueue::TakeAll(Batch& batch, std::chrono::milliseconds wait, const std::atomic<bool>& stop)
{
    std::unique_lock lock(m_mutex);
    if (m_queue.empty())
        m_arrived.wait_for(lock, wait, [&] { return !m_queue.empty() || stop.load(); });
    if (stop.load())
        return;
    batch.swap(m_queue);
    // Set under the swap's lock, so no push sees the total dip.
    m_taken = batch.size();
}

void CLiveMessageQueue::InHand()
{
    // A Clear meanwhile has forgotten the batch: nothing is left to lower.
    size_t taken = m_taken.load(std::memory_order_relaxed);
    // A failed exchange reloads taken, so a concurrent Clear ends the loop at 0 instead of letting
    // the count wrap.
    while (taken > 0 && !m_taken.compare_exchange_weak(taken, taken - 1, std::memory_order_relaxed)) {
    }
}

size_t CLiveMessageQueue::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size() + m_taken.load(std::memory_order_relaxed);
}

void CLiveMessageQueue::Clear()
{
    // Declared before the lock, so the messages are released after the mutex.
    Batch dropped;
    std::lock_guard lock(m_mutex);
    m_queue.swap(dropped);
    m_taken = 0;
}
