#pragma once
// The device-link library in tests: a data folder of its own with the settings the tests
// want, a recorder of what the receive and status callbacks get, and helpers to point a
// device slot at a port.
#include "CCommManager.h"
#include "CDeviceLink.h"
#include "CommunicationsApi.h"
#include "ZirkTestSupport.h"
#include "core/CXMLAdapter.h"
#include "trace/road/CCommProfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace commtest {

using namespace std::chrono_literals;

// Set up before anything reads the configuration: a data folder with the database key, and
// library settings that keep the tests quick.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_data = std::make_unique<zirktest::DataFolder>(std::string(ZIRK_SOURCE_DIR "/samples/db/dbkey"));
        CXMLAdapter& config = CXMLAdapter::Instance();
        config.SetInt("Communications\\ThroughputPeriodMs", 100);
        config.SetInt("Communications\\ReopenIntervalMs", 50);
        config.SetInt("Communications\\SendTimeoutMs", 1000);
        for (int d = 0; d < 3; ++d) {
            config.SetInt(CCommProfile::Section(d) + "\\Enabled", 0);
            config.SetText(CCommProfile::Section(d) + "\\SimDatabase", std::string(ZIRK_PROGRAM_DIR "/DB/reports.txt"));
        }
        config.Flush();
    }
    void TearDown() override
    {
        CCommManager::Instance().Term();
        m_data.reset();
    }
    static std::string DataDir() { return getenv("ZIRK_DATA_DIR"); }

private:
    std::unique_ptr<zirktest::DataFolder> m_data;
};

struct Received {
    int device;
    int protocol;
    std::string data;
    uint32_t stamp;
    int logSource;
    std::thread::id thread;
};

struct StatusChange {
    int device, status, protocolType, extra;
};

// Registers itself as the library's receive and status callbacks while it lives.
class Recorder {
public:
    Recorder()
    {
        EXPECT_EQ(global_comm_RegMessageFunc(this, &Recorder::OnMessage), 0);
        EXPECT_EQ(global_comm_RegStatusFunc(this, &Recorder::OnStatus), 0);
    }
    ~Recorder()
    {
        global_comm_UnregMessageFunc();
        global_comm_RegStatusFunc(nullptr, nullptr);
    }

    template <class Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 30s)
    {
        std::unique_lock lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return pred(); });
    }
    // The first message of the device whose text data contains the text.
    bool WaitForText(int device, const std::string& text, std::chrono::milliseconds timeout = 20s)
    {
        return WaitFor([&] { return Find(device, text) >= 0; }, timeout);
    }
    int Find(int device, const std::string& text) const
    {
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i].device == device && messages[i].data.find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }
    bool WaitForStatus(int device, int status, std::chrono::milliseconds timeout = 20s)
    {
        return WaitFor(
            [&] {
                for (const auto& s : statuses)
                    if (s.device == device && s.status == status)
                        return true;
                return false;
            },
            timeout);
    }
    std::vector<Received> Messages()
    {
        std::lock_guard lock(m_mutex);
        return messages;
    }
    std::vector<StatusChange> Statuses()
    {
        std::lock_guard lock(m_mutex);
        return statuses;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        messages.clear();
        statuses.clear();
    }

    // Under the recorder's lock, as seen by WaitFor's predicate.
    std::vector<Received> messages;
    std::vector<StatusChange> statuses;

private:
    static void OnMessage(void* user, int device, int protocol, unsigned char* data, int length, unsigned stamp,
                          unsigned char logSource)
    {
        auto* self = static_cast<Recorder*>(user);
        {
            std::lock_guard lock(self->m_mutex);
            self->messages.push_back({device, protocol, std::string(reinterpret_cast<char*>(data), length), stamp,
                                      logSource, std::this_thread::get_id()});
        }
        self->m_cond.notify_all();
    }
    static void OnStatus(void* user, int device, int status, int protocolType, int extra)
    {
        auto* self = static_cast<Recorder*>(user);
        {
            std::lock_guard lock(self->m_mutex);
            self->statuses.push_back({device, status, protocolType, extra});
        }
        self->m_cond.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
};

using zirktest::Eventually;

// Points a slot at a port (a device path or "SIM") with the protocol type given.
inline void UsePort(int device, const std::string& port, int protocolType = CCommProfile::PROTOCOL_RAW,
                    int baud = 3000000)
{
    CCommProfile profile;
    profile.device = device;
    profile.protocolType = protocolType;
    profile.baudRate = baud;
    profile.SetComName(port);
    ASSERT_EQ(global_comm_SetCommSettings(profile), 0);
}

inline CDeviceLink& Link(int device)
{
    return *CCommManager::Instance().Link(device);
}

// What the link counted, for the message of a failed wait.
inline std::string LinkCounters(int device)
{
    const CDeviceLink::Stats s = Link(device).GetStats();
    return "bytes " + std::to_string(s.bytesReceived) + ", messages " + std::to_string(s.messages) + ", frames " +
           std::to_string(s.frames.frames) + ", corrupt " + std::to_string(s.frames.corruptFrames) + ", truncated " +
           std::to_string(s.frames.truncatedFrames) + ", skipped bytes " + std::to_string(s.frames.skippedBytes);
}

} // namespace commtest
