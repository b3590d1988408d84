#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// What the receiving side of the TCP server gets: each received chunk (cut at its first zero
// byte) and the end of each connection. Both run on the server's thread.
class ITcpReceiver {
public:
    virtual void OnReceive(uint64_t connection, std::string_view text) = 0;
    virtual void OnClosed(uint64_t connection) = 0;

protected:
    ~ITcpReceiver() = default;
};

// The listening side as the service drives it: listen on an address and port, stop, and send
// an answer to one connection (dropped when that connection has ended).
class ITcpEndpoint {
public:
    virtual ~ITcpEndpoint() = default;

    virtual void SetReceiver(ITcpReceiver* receiver) = 0;
    // Stops a running server first; true when it listens.
    virtual bool Listen(const std::string& address, int port) = 0;
    // Closes the sockets and joins the server's thread; nothing when it does not run.
    virtual void Stop() = 0;
    virtual bool IsListening() const = 0;
    virtual int Port() const = 0;
    // True when all bytes went out on that connection.
    virtual bool Send(uint64_t connection, std::string_view bytes) = 0;
};
