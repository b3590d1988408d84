#pragma once
#include "ITcpEndpoint.h"
#include "core/CThread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The remote command service's TCP listener: an IPv4 address and port, one client at a time
// (others wait in the backlog), each receive of at most 65,535 bytes handed to the receiver
// as one request, cut at its first zero byte. A receive takes the whole burst: bytes that
// follow within kBurstMs join it (TCP may cut one send of 65,535 bytes in two segments, and
// a receiver that wakes between them would see two broken requests). Every connection gets a number of its own;
// Send answers only the connection still served under that number, without SIGPIPE and with
// a bounded wait for a client that does not read.
//
// Threads: "CTCPServer" accepts and receives and calls the receiver. Listen, Stop and Send
// from any thread; Stop wakes accept and receive (a wake descriptor in every poll, and a
// shutdown of the sockets) and joins the thread, so Listen never meets an unfinished run.
class CTCPServer final : public CThread, public ITcpEndpoint {
public:
    static constexpr size_t kReceiveBytes = 65535;
    static constexpr int kSendTimeoutSeconds = 5;
    static constexpr int kBurstMs = 5;

    CTCPServer();
    ~CTCPServer() override;

    void SetReceiver(ITcpReceiver* receiver) override { m_receiver.store(receiver); }
    bool Listen(const std::string& address, int port) override;
    void Stop() override;
    bool IsListening() const override;
    int Port() const override { return m_port.load(); }
    bool Send(uint64_t connection, std::string_view bytes) override;

protected:
    void Process() override;

private:
    void StopLocked();
    // Waits until fd can be read; false when woken to stop (or poll failed).
    bool WaitReadable(int fd);
    void Serve(int client, const std::string& peer);
    // Adds to the received bytes what follows within kBurstMs, up to kReceiveBytes; the new size.
    size_t TakeBurst(int client, std::vector<char>& buffer, size_t size);

    std::atomic<ITcpReceiver*> m_receiver{nullptr};
    std::atomic<int> m_port{0};

    // Listen and Stop; the thread reads the two descriptors, which change only while it is not running.
    mutable std::mutex m_controlMutex;
    int m_listen = -1;
    int m_wake = -1;

    std::mutex m_clientMutex;
    int m_client = -1;
    uint64_t m_connection = 0;
    uint64_t m_lastConnection = 0;
};
