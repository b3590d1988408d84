/*
 * Bytes pass through a circle of fixed blocks: Write fills the block at m_current, QueueCurrent
 * records its length and moves on, and Read drains from m_head. While the ring is open, m_current
 * equals (m_head + m_queued) % kBuffers, and each method keeps that true under the mutex. Two
 * signals cross between the threads: m_freed tells the writer that a block came free, and m_wake
 * tells a reader that found nothing that data has arrived. The ring starts closed, so Open has to
 * come before Write stores anything.
 */
#include "CWaveRing.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

CWaveRing::CWaveRing()
{
    for (auto& block : m_blocks)
        block = std::make_unique<uint8_t[]>(kBufferBytes);
}

void CWaveRing::Open()
{
    std::lock_guard lock(m_mutex);
    m_head = 0;
    m_headRead = 0;
    m_queued = 0;
    m_current = 0;
    m_fill = 0;
    m_closed = false;
    m_starved = false;
}

void CWaveRing::Close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_queued = 0;
        m_headRead = 0;
        m_fill = 0;
    }
    m_freed.notify_all();
}

bool CWaveRing::QueueCurrent()
{
    m_length[m_current] = m_fill;
    m_current = (m_current + 1) % kBuffers;
    m_fill = 0;
    ++m_queued;
    // Handing the flag over and clearing it together gives one wake per empty Read, however many
    // buffers follow.
    return std::exchange(m_starved, false);
}

void CWaveRing::Write(const uint8_t* data, size_t length)
{
    while (length > 0) {
        bool wake = false;
        {
            std::unique_lock lock(m_mutex);
            // With all blocks queued, m_current has come round to m_head, so copying now would
            // overwrite the oldest unread data.
            while (m_queued == kBuffers && !m_closed)
                m_freed.wait_for(lock, std::chrono::milliseconds(kPollMs));
            if (m_closed)
                return;
            const size_t n = std::min(length, kBufferBytes - m_fill);
            std::memcpy(m_blocks[m_current].get() + m_fill, data, n);
            m_fill += n;
            data += n;
            length -= n;
            if (m_fill == kBufferBytes)
                wake = QueueCurrent();
        }
        // Called after the lock is released, because a callback that calls Read would lock the
        // same non-recursive mutex.
        if (wake && m_wake)
            m_wake();
    }
}

void CWaveRing::EndRun()
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        // A partial buffer is never queued: m_fill > 0 means fewer than 20 are.
        if (m_closed || m_fill == 0)
            return;
        wake = QueueCurrent();
    }
    if (wake && m_wake)
        m_wake();
}

size_t CWaveRing::Read(uint8_t* out, size_t max)
{
    size_t taken = 0;
    bool freed = false;
    {
        std::lock_guard lock(m_mutex);
        while (taken < max && m_queued > 0) {
            // A read of 10000 bytes over two full buffers takes 8192, then 1808, and leaves
            // m_headRead at 1808.
            const size_t n = std::min(max - taken, m_length[m_head] - m_headRead);
            std::memcpy(out + taken, m_blocks[m_head].get() + m_headRead, n);
            taken += n;
            m_headRead += n;
            if (m_headRead == m_length[m_head]) {
                m_head = (m_head + 1) % kBuffers;
                m_headRead = 0;
                --m_queued;
                freed = true;
            }
        }
        // A request for zero bytes does not count as starvation.
        if (taken == 0 && max > 0)
            m_starved = true;
    }
    if (freed)
        m_freed.notify_all();
    return taken;
}

void CWaveRing::SetWake(std::function<void()> wake)
{
    std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
}

int CWaveRing::Queued() const
{
    std::lock_guard lock(m_mutex);
    return m_queued;
}

size_t CWaveRing::QueuedBytes() const
{
    std::lock_guard lock(m_mutex);
    size_t bytes = 0;
    for (int i = 0; i < m_queued; ++i)
        bytes += m_length[(m_head + i) % kBuffers];
    // The sum counts the oldest buffer whole. m_headRead is 0 whenever nothing is queued, so this
    // cannot wrap below zero.
    return bytes - m_headRead;
}

bool CWaveRing::IsClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}
