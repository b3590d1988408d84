/*
 * Lets a test play device messages in at one end of the live road and look at what a consumer gets
 * at the other. TestLink looks up the library's functions by name when it is built and forwards
 * calls to them; Collector registers a looper on the dispatcher the test supplies. The two do not
 * know each other, so a test can use either alone. The looper's callback stores messages under a
 * mutex, and the test thread waits on the same condition variable and reads copies.
 */
#pragma once
// The live road in tests: the test device-link library's controls, a consumer that records
// what its looper hands it, and a plain receiver that records its pushes.
#include "ZirkTestSupport.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CMessageDispatcher.h"
#include "trace/road/CMessageReceiverBase.h"
#include "trace/road/COmnitraceMessageLooper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace liveroad {

using namespace std::chrono_literals;
using MessagePtr = std::shared_ptr<CZIRKMessage>;

// Built from pointer and length, so zero bytes inside the data are kept; a message without raw
// data gives an empty string.
inline std::string MessageBytes(const CZIRKMessage& m)
{
    return m.GetRawData() ? std::string(reinterpret_cast<const char*>(m.GetRawData()), m.GetDataLength()) : "";
}

inline MessagePtr Make(const std::string& data, int device = 0, int protocol = 1)
{
    // The cast only drops const to fit the constructor's pointer type.
    auto bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
    return std::make_shared<CZIRKMessage>(protocol, CZIRKMessage::SOURCE_DEVICE, device, bytes,
                                          static_cast<int>(data.size()), 0, 1, 0);
}

template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = 10s)
{
    return zirktest::Eventually(condition, timeout);
}

// The controls of the test device-link library, bound from the same loaded copy the
// observer uses (a second dlopen of one path gives the same library).
class TestLink {
public:
    explicit TestLink(const std::string& path = ZIRK_TEST_LINK)
    {
        // RTLD_LOCAL keeps the library's symbols out of the global lookup, which is why each one
        // is fetched through the handle.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error(std::string("cannot load the test link: ") + dlerror());
        Bind(Reset, "testlink_Reset");
        Bind(m_emit, "testlink_Emit");
        Bind(MessageUser, "testlink_MessageUser");
        Bind(FireStatus, "testlink_FireStatus");
        Bind(SetSendResult, "testlink_SetSendResult");
        Bind(SetSendHook, "testlink_SetSendHook");
        Bind(CommandCount, "testlink_CommandCount");
        Bind(m_getCommand, "testlink_GetCommand");
        Bind(SetSettings, "testlink_SetSettings");
        Bind(SetConnectionStatus, "testlink_SetConnectionStatus");
        Bind(SetEnableResults, "testlink_SetEnableResults");
        Bind(SetRegStatusResult, "testlink_SetRegStatusResult");
        Bind(m_calls, "testlink_Calls");
        // The loaded copy is shared within the process, so Reset runs before the test's first use
        // as well as at the end.
        Reset();
    }
    ~TestLink()
    {
        // Must come before dlclose: Reset points into the library.
        Reset();
        dlclose(m_handle);
    }
    // A copy would close the same handle a second time.
    TestLink(const TestLink&) = delete;
    TestLink& operator=(const TestLink&) = delete;

    // Plays one received message; false when no callback is registered.
    bool Emit(int device, int protocol, const std::string& data, unsigned timeStamp = 0, unsigned char logSource = 0)
    {
        return m_emit(device, protocol, reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()), timeStamp, logSource) == 0;
    }

    struct Command {
        int device = -1;
        int protocol = -1;
        std::string bytes;
    };
    std::vector<Command> Commands()
    {
        std::vector<Command> all;
        for (int i = 0; i < CommandCount(); ++i) {
            Command c;
            unsigned char buffer[4096];
            const int n = m_getCommand(i, &c.device, &c.protocol, buffer, sizeof buffer);
            // n may exceed the buffer, so the length is capped: n = 5000 yields 4096 bytes, n = 12
            // yields 12.
            c.bytes.assign(reinterpret_cast<char*>(buffer), static_cast<size_t>(std::min(n, 4096)));
            all.push_back(c);
        }
        return all;
    }
    std::string Calls()
    {
        char buffer[1024];
        // The text is read back as a C string, so the library has to end it with a zero byte
        // within the 1024 bytes.
        m_calls(buffer, sizeof buffer);
        return buffer;
    }

    // Called like methods, but they are pointers into the library and valid only while this object
    // lives.
    void (*Reset)() = nullptr;
    void* (*MessageUser)() = nullptr;
    int (*FireStatus)(int, int, int, int) = nullptr;
    void (*SetSendResult)(int) = nullptr;
    void (*SetSendHook)(void (*)(void*), void*) = nullptr;
    int (*CommandCount)() = nullptr;
    void (*SetSettings)(int, const CCommProfile*, int) = nullptr;
    void (*SetConnectionStatus)(int, int) = nullptr;
    void (*SetEnableResults)(int, int) = nullptr;
    void (*SetRegStatusResult)(int) = nullptr;

private:
    template <class Fn>
    void Bind(Fn& fn, const char* name)
    {
        // dlsym knows no types: the member's declared signature must match the library's function,
        // and a mismatch shows neither here nor at compile time.
        fn = reinterpret_cast<Fn>(dlsym(m_handle, name));
        if (!fn)
            throw std::runtime_error(std::string("test link lacks ") + name);
    }

    void* m_handle = nullptr;
    int (*m_emit)(int, int, const unsigned char*, int, unsigned, unsigned char) = nullptr;
    int (*m_getCommand)(int, int*, int*, unsigned char*, int) = nullptr;
    int (*m_calls)(char*, int) = nullptr;
};

// A consumer behind its own looper: records every message it is handed, the thread it ran
// on, and whether two calls ever overlapped.
class Collector {
public:
    explicit Collector(CMessageDispatcher& dispatcher, const std::string& name = "Collector", bool enable = true)
    {
        // The callback and its user pointer are in place before Register, after which messages may
        // arrive. The looper keeps this address, so a Collector cannot be copied.
        m_looper.SetCallback(&Collector::OnMessage, this);
        m_looper.SetName(name);
        m_looper.Register(enable, dispatcher);
    }
    ~Collector()
    {
        // A held callback waits until m_held clears, so it is let go before the looper is
        // unregistered.
        Release();
        if (m_looper.IsRegistered())
            m_looper.Unregister();
    }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Counts from construction, not from the previous wait: after WaitFor(3), two further messages
    // are awaited with WaitFor(5).
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_messages.size() >= count; });
    }
    std::vector<MessagePtr> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<uint64_t> Numbers()
    {
        // Goes through the copy from Messages(), so the mutex is free while the numbers are read.
        std::vector<uint64_t> numbers;
        for (const auto& m : Messages())
            numbers.push_back(m->GetMessageNumber());
        return numbers;
    }
    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }
    // Entry i belongs to message i, as both are stored under one lock; separate calls may still
    // see different lengths while messages arrive.
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    bool Overlapped() const { return m_overlapped.load(); }
    COmnitraceMessageLooper& Looper() { return m_looper; }

    // While held, the consumer waits inside its callback.
    void Hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        // Test threads in WaitFor and a held callback share this condition variable, so all are
        // woken and each checks its own condition.
        m_cond.notify_all();
    }

private:
    static void OnMessage(void* user, MessagePtr message)
    {
        auto* self = static_cast<Collector*>(user);
        // fetch_add returns the count before this call: 0 for a lone call, 1 when another is still
        // inside. It is taken before the mutex, so a second call is noticed even while it waits
        // for the lock. The flag is never cleared.
        if (self->m_inside.fetch_add(1) != 0)
            self->m_overlapped = true;
        {
            std::unique_lock lock(self->m_mutex);
            self->m_messages.push_back(std::move(message));
            self->m_threads.push_back(std::this_thread::get_id());
            self->m_cond.notify_all();
            // The message is stored before this wait, so WaitFor(1) succeeds while the consumer is
            // held. Waiting gives up the mutex, which lets the test read and call Release.
            self->m_cond.wait(lock, [self] { return !self->m_held; });
        }
        self->m_inside.fetch_sub(1);
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<MessagePtr> m_messages;
    std::vector<std::thread::id> m_threads;
    bool m_held = false;
    std::atomic<int> m_inside{0};
    std::atomic<bool> m_overlapped{false};
    COmnitraceMessageLooper m_looper; // last: stopped before the rest goes
};

} // namespace liveroad
