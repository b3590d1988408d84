#pragma once
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The wave output's ring: 20 buffers of 8192 bytes, allocated once. The writer (the player
// thread) copies bytes into the current buffer and queues it when it is full; while all 20
// are queued it waits, looking again at least every 10 ms. EndRun queues the last partial
// buffer of a run. The reader (the sound sink, on the user-interface thread) takes queued
// bytes in order and frees each buffer as it empties it.
//
// Open starts from an empty ring. Close drops what is queued and releases a waiting Write;
// until the next Open every Write drops its bytes.
//
// Threading: one writer thread, one reader thread, Open and Close from any thread; one mutex
// guards the ring, so Close never races a Write.
class CWaveRing {
public:
    static constexpr int kBuffers = 20;
    static constexpr size_t kBufferBytes = 8192;
    static constexpr int kPollMs = 10;

    CWaveRing();
    CWaveRing(const CWaveRing&) = delete;
    CWaveRing& operator=(const CWaveRing&) = delete;

    void Open();
    void Close();

    // Writer side: copies, queues full buffers, waits while all are queued.
    void Write(const uint8_t* data, size_t length);
    // Writer side: queues the partial current buffer, if it holds anything.
    void EndRun();

    // Reader side: up to max queued bytes into out; how many.
    size_t Read(uint8_t* out, size_t max);
    // Called (on the writer's thread, no lock held) when a buffer is queued after a Read found
    // nothing, so that a starved reader can ask again. Set before the first Write.
    void SetWake(std::function<void()> wake);

    int Queued() const;
    size_t QueuedBytes() const;
    bool IsClosed() const;

private:
    // Under m_mutex: queues the current buffer with what it holds; true when the reader was
    // starved.
    bool QueueCurrent();

    std::array<std::unique_ptr<uint8_t[]>, kBuffers> m_blocks;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    std::array<size_t, kBuffers> m_length{}; // of a queued buffer
    int m_head = 0;      // the oldest queued buffer
    size_t m_headRead = 0; // bytes taken from it
    int m_queued = 0;
    int m_current = 0;   // the buffer being filled
    size_t m_fill = 0;
    bool m_closed = true;
    bool m_starved = false;
    std::function<void()> m_wake;
};
