#pragma once
#include "CFrameDecoder.h"
#include "CTextLineSplitter.h"
#include "ICommTransport.h"
#include "core/CThread.h"
#include "trace/road/CCommProfile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCommManager;
class CRecvDumpWriter;
class CSimDevice;
struct SYSTEMTIME;

// One device slot of the library: its settings, its port and the thread "CommLink<n>" that
// reads the port while the device is enabled. A trace link (protocol type 1) speaks the
// framing of CLinkFrame; an AT link (protocol type 0) plain text, one message per line.
// A port that goes away is reopened until the device is disabled.
//
// Sends come from any thread; the send lock keeps each message whole on the wire and also
// guards opening and closing the port, so a send never writes to a closed descriptor.
class CDeviceLink : public CThread {
public:
    enum Status { STATUS_NOT_CONNECTED = 0, STATUS_CONNECTED = 1 };

    struct Stats {
        CFrameDecoder::Stats frames;
        uint64_t bytesReceived = 0;
        uint64_t messages = 0;   // handed to the receive callback
        uint64_t sends = 0;      // messages sent whole
        uint64_t sendFailures = 0;
        uint64_t reopens = 0;    // the port came back after it went away
    };

    CDeviceLink(int device, CCommManager& manager);
    ~CDeviceLink() override;

    int Device() const { return m_device; }
    void SetSettings(const CCommProfile& profile);
    // The settings, with the enabled flag and, in the reserved fields, the port in use.
    CCommProfile GetSettings() const;

    // Opens the port and starts reading: 0, or the reason it failed (COMM_*). An enabled
    // device stays enabled.
    int Enable();
    // Says goodbye to the device, stops reading and closes the port; 0.
    int Disable();
    bool IsEnabled() const { return m_enabled.load(); }
    bool IsOpen() const;
    int ConnectionStatus() const { return m_status.load(); }
    // The port in use ("/dev/pts/3", "SIM"), empty while closed.
    std::string PortName() const;

    // One message to the device: a frame of the protocol on a trace link, the bytes as they
    // are on an AT link. 0, or COMM_NOT_OPEN, COMM_TIMEOUT, COMM_IO_ERROR, COMM_BAD_ARGUMENT.
    int Send(int protocol, const uint8_t* data, int length);
    // Mode 1 switches the line to the dump speed, 0 back to the settings' speed; true when done.
    bool ChangeBaudrate(int mode, bool usb);

    // Bytes received since the previous call; also ends the dump's sample there.
    uint32_t TakeThroughput(const SYSTEMTIME& time);
    // The next raw dump: named after the title given, else one that waits for its name (the
    // next title, or "UE<n>_<time>" once it must store something).
    std::shared_ptr<CRecvDumpWriter> NewDump(const std::string& folder, const std::string& titled) const;
    // Ends the raw dump of an enabled trace link (its last sample taken) and begins the next
    // under the manager's current dump title; an empty title ends it and the next waits for its
    // name. A dump that waits for its name takes the title instead.
    void RestartDump();
    uint64_t StoredDumpBytes() const;
    Stats GetStats() const;
    // The in-process simulated device's side, while it is the open port (tests).
    CSimDevice* SimulatedDevice() const;

    void StopThread(bool wait = true) override;

protected:
    void Process() override;

private:
    // The settings as given, without looking at the port (no lock but the settings' own).
    CCommProfile StoredSettings() const;
    std::unique_ptr<ICommTransport> MakeTransport(const CCommProfile& profile, std::string& error) const;
    bool OpenPortLocked(std::string& error);
    void ClosePortLocked();
    void OnOpened();
    void OnBytes(const uint8_t* bytes, size_t count);
    void OnFrame(const CLinkFrame& frame);
    void OnLine(const std::string& line);
    void SetStatus(int status);
    int WriteLocked(const std::string& bytes);
    void ReadUntilStop();
    bool ReopenLater();
    bool IsTextLink() const;
    // The port as the settings name it, for the trace log: "name" (COMn, path).
    static std::string SettingsPortText(const CCommProfile& profile);

    const int m_device;
    CCommManager& m_manager;

    mutable std::mutex m_settingsMutex;
    CCommProfile m_settings;

    mutable std::mutex m_sendMutex; // the port: opening, closing, writing
    std::unique_ptr<ICommTransport> m_port;
    bool m_textLink = false;        // as the port was opened
    int m_wakeFd = -1;

    std::mutex m_enableMutex;       // one Enable or Disable at a time
    std::atomic<bool> m_enabled{false};
    std::atomic<int> m_status{STATUS_NOT_CONNECTED};

    CFrameDecoder m_decoder;        // the link thread's alone
    CTextLineSplitter m_lines;

    std::mutex m_baudMutex;
    std::condition_variable m_baudCond;
    uint32_t m_baudAck = 0;

    mutable std::mutex m_dumpMutex;
    std::shared_ptr<CRecvDumpWriter> m_dump;
    uint64_t m_sampledAhead = 0; // bytes of the period already sampled into the dump before
    uint64_t m_dumpStoredBefore = 0;

    std::atomic<uint64_t> m_bytesReceived{0};
    std::atomic<uint64_t> m_throughputMark{0};
    std::atomic<uint64_t> m_messages{0};
    std::atomic<uint64_t> m_sends{0};
    std::atomic<uint64_t> m_sendFailures{0};
    std::atomic<uint64_t> m_reopens{0};
    std::atomic<bool> m_reopenFailing{false}; // the first failed reopen was logged
};
