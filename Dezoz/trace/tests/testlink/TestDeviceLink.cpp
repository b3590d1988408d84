// A device-link library for the tests: exports the functions the core binds by name, and
// testlink_* controls through which a test plays the devices (emits received messages,
// fires status changes) and sets and reads what the library answers and was given.
// Built twice: whole, and with TESTLINK_PARTIAL, which leaves out every export but the
// receive-callback pair, as an old or broken library would.
#include "trace/road/CCommProfile.h"
#include "trace/road/DeviceLinkApi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {

struct Command {
    int device;
    int protocol;
    std::string bytes;
};

struct State {
    std::mutex mutex;
    // Held shared while a receive callback runs, exclusively to change the callback: so no
    // callback runs after global_comm_UnregMessageFunc returns.
    std::shared_mutex callbackLock;
    CommMessageFunc messageFunc = nullptr;
    void* messageUser = nullptr;

    CommStatusFunc statusFunc = nullptr;
    void* statusUser = nullptr;
    int regStatusResult = 0;

    int sendResult = 0;
    // Run inside each send, outside the lock: a device that answers before the call returns.
    void (*sendHook)(void*) = nullptr;
    void* sendHookUser = nullptr;
    std::vector<Command> commands;
    std::map<int, CCommProfile> settings;
    std::map<int, int> settingsResult;
    std::map<int, int> connection;
    int enableResult = 0;
    int disableResult = 0;
    std::string calls;
};

State& S()
{
    static State state;
    return state;
}

[[maybe_unused]] void Called(const std::string& what)
{
    std::lock_guard lock(S().mutex);
    S().calls += what + ";";
}

} // namespace

extern "C" {

// ---- the device-link interface ----

int global_comm_RegMessageFunc(void* user, CommMessageFunc func)
{
    std::unique_lock lock(S().callbackLock);
    S().messageFunc = func;
    S().messageUser = user;
    return 0;
}

int global_comm_UnregMessageFunc()
{
    std::unique_lock lock(S().callbackLock);
    S().messageFunc = nullptr;
    S().messageUser = nullptr;
    return 0;
}

#ifndef TESTLINK_PARTIAL
int global_comm_SendCommand(int device, int protocol, unsigned char* data, int length)
{
    void (*hook)(void*);
    void* user;
    int result;
    {
        std::lock_guard lock(S().mutex);
        S().commands.push_back({device, protocol, std::string(reinterpret_cast<char*>(data), static_cast<size_t>(length))});
        hook = S().sendHook;
        user = S().sendHookUser;
        result = S().sendResult;
    }
    if (hook)
        hook(user);
    return result;
}

int global_comm_GetCommSettings(int device, CCommProfile* profile)
{
    std::lock_guard lock(S().mutex);
    auto result = S().settingsResult.find(device);
    if (result != S().settingsResult.end() && result->second != 0)
        return result->second;
    auto it = S().settings.find(device);
    if (it == S().settings.end())
        return -1;
    *profile = it->second;
    return 0;
}

int global_comm_RegStatusFunc(void* user, CommStatusFunc func)
{
    std::lock_guard lock(S().mutex);
    if (S().regStatusResult != 0)
        return S().regStatusResult;
    S().statusFunc = func;
    S().statusUser = user;
    return 0;
}

int global_comm_GetConnectionStatus(int device)
{
    std::lock_guard lock(S().mutex);
    auto it = S().connection.find(device);
    return it == S().connection.end() ? 0 : it->second;
}

int global_comm_EnableDev(int device)
{
    Called("EnableDev(" + std::to_string(device) + ")");
    std::lock_guard lock(S().mutex);
    return S().enableResult;
}

int global_comm_DisableDev(int device)
{
    Called("DisableDev(" + std::to_string(device) + ")");
    std::lock_guard lock(S().mutex);
    return S().disableResult;
}
#endif

// ---- controls for the tests ----

void testlink_Reset()
{
    {
        std::unique_lock lock(S().callbackLock);
        S().messageFunc = nullptr;
        S().messageUser = nullptr;
    }
    std::lock_guard lock(S().mutex);
    S().statusFunc = nullptr;
    S().statusUser = nullptr;
    S().regStatusResult = 0;
    S().sendResult = 0;
    S().sendHook = nullptr;
    S().sendHookUser = nullptr;
    S().commands.clear();
    S().settings.clear();
    S().settingsResult.clear();
    S().connection.clear();
    S().enableResult = 0;
    S().disableResult = 0;
    S().calls.clear();
}

// Plays one received message; -1 when no callback is registered.
int testlink_Emit(int device, int protocol, const unsigned char* data, int length, unsigned int timeStamp,
                  unsigned char logSource)
{
    std::shared_lock lock(S().callbackLock);
    if (!S().messageFunc)
        return -1;
    // The library's buffer is its own; the callback must copy what it keeps.
    std::vector<unsigned char> buffer(data, data + (length > 0 ? length : 0));
    S().messageFunc(S().messageUser, device, protocol, buffer.data(), length, timeStamp, logSource);
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    return 0;
}

void* testlink_MessageUser()
{
    std::shared_lock lock(S().callbackLock);
    return S().messageFunc ? S().messageUser : nullptr;
}

// Calls the registered status callback; -1 when there is none.
int testlink_FireStatus(int device, int status, int protocolType, int extra)
{
    CommStatusFunc func;
    void* user;
    {
        std::lock_guard lock(S().mutex);
        func = S().statusFunc;
        user = S().statusUser;
    }
    if (!func)
        return -1;
    func(user, device, status, protocolType, extra);
    return 0;
}

void testlink_SetSendResult(int result)
{
    std::lock_guard lock(S().mutex);
    S().sendResult = result;
}

void testlink_SetSendHook(void (*hook)(void*), void* user)
{
    std::lock_guard lock(S().mutex);
    S().sendHook = hook;
    S().sendHookUser = user;
}

int testlink_CommandCount()
{
    std::lock_guard lock(S().mutex);
    return static_cast<int>(S().commands.size());
}

// Copies command `index` into the caller's buffer; its length, or -1 when there is none.
int testlink_GetCommand(int index, int* device, int* protocol, unsigned char* buffer, int capacity)
{
    std::lock_guard lock(S().mutex);
    if (index < 0 || index >= static_cast<int>(S().commands.size()))
        return -1;
    const Command& c = S().commands[static_cast<size_t>(index)];
    *device = c.device;
    *protocol = c.protocol;
    const int n = std::min(capacity, static_cast<int>(c.bytes.size()));
    std::memcpy(buffer, c.bytes.data(), static_cast<size_t>(n));
    return static_cast<int>(c.bytes.size());
}

// The record GetCommSettings fills for the device, and its result (non-zero: not filled).
void testlink_SetSettings(int device, const CCommProfile* profile, int result)
{
    std::lock_guard lock(S().mutex);
    if (profile)
        S().settings[device] = *profile;
    S().settingsResult[device] = result;
}

void testlink_SetConnectionStatus(int device, int status)
{
    std::lock_guard lock(S().mutex);
    S().connection[device] = status;
}

void testlink_SetEnableResults(int enable, int disable)
{
    std::lock_guard lock(S().mutex);
    S().enableResult = enable;
    S().disableResult = disable;
}

void testlink_SetRegStatusResult(int result)
{
    std::lock_guard lock(S().mutex);
    S().regStatusResult = result;
}

// "EnableDev(1);DisableDev(0);" ... into the buffer; the full length.
int testlink_Calls(char* buffer, int capacity)
{
    std::lock_guard lock(S().mutex);
    const std::string& calls = S().calls;
    if (capacity > 0) {
        const size_t n = std::min(static_cast<size_t>(capacity - 1), calls.size());
        std::memcpy(buffer, calls.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(calls.size());
}

} // extern "C"
