#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

// Items handed from one thread to another in order. Take waits for an item; once Close is
// called, Push and Take give up (false) and what was not taken goes with the object.
// A pool of a fixed number of items, passed around through two of these, bounds the room.
// A push may leave a waiting taker asleep (wake false): waking costs the pushing thread a
// system call each time, and the taker looks again every kRecheck, so it is at most that late.
//
// Threading: any thread.
template <class T> class CHandOver {
public:
    static constexpr std::chrono::milliseconds kRecheck{1};

    // False once closed: the item is dropped.
    bool Push(T item, bool wake = true)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return false;
            m_items.push_back(std::move(item));
        }
        if (wake)
            m_arrived.notify_one();
        return true;
    }
    // Waits for the next item; false once closed.
    bool Take(T& item)
    {
        std::unique_lock lock(m_mutex);
        while (!m_closed && m_items.empty())
            m_arrived.wait_for(lock, kRecheck);
        return TakeLocked(item);
    }
    // The next item if there is one, without waiting.
    bool TryTake(T& item)
    {
        std::lock_guard lock(m_mutex);
        return TakeLocked(item);
    }
    bool Empty() const
    {
        std::lock_guard lock(m_mutex);
        return m_items.empty();
    }
    void Close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_arrived.notify_all();
    }

private:
    bool TakeLocked(T& item)
    {
        if (m_closed || m_items.empty())
            return false;
        item = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<T> m_items;
    bool m_closed = false;
};
