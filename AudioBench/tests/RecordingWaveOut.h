#pragma once
// A wave output double for the player's tests: records what is written, from any thread.
#include "core/CPCMTarget.h"
#include "core/IWaveOutput.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace audiotest {

// Records what the player writes; with a limit, Write blocks once that many bytes are held
// until Close, as a full ring does.
class RecordingWaveOut : public IWaveOutput {
public:
    int Open(uint32_t rate, uint16_t bits, uint16_t channels) override
    {
        std::lock_guard lock(m_mutex);
        m_opened = {static_cast<int>(rate), channels, bits, 0};
        m_open = m_openResult == 0;
        m_bytes.clear();
        return m_openResult;
    }
    int Write(const uint8_t* data, int length) override
    {
        std::unique_lock lock(m_mutex);
        ++m_writes;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_open || m_bytes.size() < m_limit; });
        if (m_open)
            m_bytes.insert(m_bytes.end(), data, data + length);
        return 0;
    }
    void EndOfRun() override
    {
        std::lock_guard lock(m_mutex);
        ++m_ends;
    }
    void Close() override
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
        m_changed.notify_all();
    }
    uint32_t PlayedSamples() override { return m_open ? m_played : kNoPosition; }

    std::vector<uint8_t> Bytes()
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    void WaitForWrites(int writes)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_writes >= writes; });
    }

    int m_openResult = 0;
    size_t m_limit = SIZE_MAX;
    uint32_t m_played = 0;
    CPCMTarget m_opened;
    int m_ends = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_writes = 0;
    std::vector<uint8_t> m_bytes;
};

} // namespace audiotest
