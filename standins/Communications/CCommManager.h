#pragma once
#include "CCallbackGate.h"
#include "CSimTransport.h"
#include "core/CTaskThread.h"
#include "core/CThread.h"
#include "trace/road/DeviceLinkCallbacks.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class CDeviceLink;
class CCommProfile;

// The library's state: the three device slots, the callbacks registered by the core and
// the main program, the library-wide settings and the thread "CommThroughput" that takes a
// throughput sample of all links every period. Built on first use; its destruction (at
// process exit, or when the library is unloaded) closes every device and joins every thread.
class CCommManager {
public:
    static constexpr int kDevices = 3;

    // Library-wide settings, the section "Communications" of the configuration.
    struct LibrarySettings {
        bool saveRecvDump = true;      // SaveRecvDump
        int dumpBaudRate = 4000000;    // DumpBaudRate: the line speed of a RAM dump
        int throughputPeriodMs = 1000; // ThroughputPeriodMs
        int frameTimeoutMs = 1000;     // FrameTimeoutMs: quiet time that ends a begun frame
        int sendTimeoutMs = 2000;      // SendTimeoutMs: a device that takes no data
        int reopenIntervalMs = 1000;   // ReopenIntervalMs: retrying a port that went away
        int handshakeTimeoutMs = 1000; // HandshakeTimeoutMs: the device's confirmations
    };

    static CCommManager& Instance();
    CCommManager();
    ~CCommManager();
    CCommManager(const CCommManager&) = delete;
    CCommManager& operator=(const CCommManager&) = delete;

    // Reads the settings and the three slots from the configuration and opens the enabled
    // devices; 0.
    int Init();
    // Closes every device and stops the sampling; 0.
    int Term();

    CDeviceLink* Link(int device) const; // null outside 0..2
    // Opens a slot (COMM_*). Unless its caller gave the slot's settings, it opens as the
    // configuration says now, which may have changed since the library read it at its first
    // use (the receive callback's registration) or at Init.
    int EnableDevice(int device);
    // Settings from the library's caller: used at the slot's openings until Init reads the
    // configuration again.
    int GiveSettings(const CCommProfile& profile);
    LibrarySettings Settings() const;
    // The in-process simulated device's settings for a slot (keys Sim* of the slot's section).
    CSimTransport::Settings SimulatorSettings(int device) const;

    // Callbacks.
    void SetMessageFunc(void* user, CommMessageFunc func) { m_message.Set(user, reinterpret_cast<void*>(func)); }
    void SetStatusFunc(void* user, CommStatusFunc func) { m_status.Set(user, reinterpret_cast<void*>(func)); }
    void AddThroughputFunc(void* user, CommThroughputFunc func);
    bool RemoveThroughputFunc(void* user, CommThroughputFunc func);

    // From the links' threads.
    void Deliver(int device, int protocol, const uint8_t* data, int length, uint32_t stamp, uint8_t logSource);
    void NotifyStatus(int device, int status, int protocolType, int extra);
    void LinkEnabled();

    uint64_t StoredDumpSize() const;
    // The raw dumps of every enabled link end, the next ones are named after the title.
    void SetRecvDumpTitle(const std::string& title);
    // The next raw dump name of the title: "<title>", "<title>_1", ... one per call, none in
    // the folder yet; empty without a title.
    std::string NextRecvDumpName(const std::string& folder);
    void SetDbFormat(int device, int chipType);
    int DbFormat(int device) const;

    // One throughput sample of every link now (the sampling thread calls this each period).
    void SampleThroughput();

    // The thread "CommDialog" where the connection dialog scans the ports and opens and
    // closes the devices; each task brings the poster of the dialog that asked.
    CTaskThread& DialogTasks() { return *m_dialogTasks; }

private:
    class CSampler;
    void LoadSettings();
    void StartSampler();
    void StopSampler();

    mutable std::mutex m_settingsMutex;
    std::string m_dumpTitle; // under m_settingsMutex, with the names given of it
    int m_dumpNames = 0;
    LibrarySettings m_settings;
    std::array<std::unique_ptr<CDeviceLink>, kDevices> m_links;
    std::array<std::atomic<int>, kDevices> m_dbFormat{};
    std::array<std::atomic<bool>, kDevices> m_givenSettings{};
    CCallbackGate m_message;
    CCallbackGate m_status;
    CCallbackGate m_throughput;
    std::mutex m_samplerMutex;
    std::unique_ptr<CSampler> m_sampler;
    std::unique_ptr<CTaskThread> m_dialogTasks = std::make_unique<CTaskThread>("CommDialog", nullptr);
};
