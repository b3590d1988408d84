/*
 * Serves one TCP client at a time on a single thread. Listen prepares the descriptors and starts
 * the thread; Process accepts a client and stays in Serve, which hands each burst to the receiver,
 * until that client ends. The control mutex orders Listen and Stop, while the client mutex ties
 * the current descriptor to its connection number for Send. StopLocked wakes the thread, joins it
 * and only then closes the listening descriptors.
 */
#include "CTCPServer.h"

#include "core/CLog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

std::string PeerName(const sockaddr_in& peer)
{
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    return std::string(address) + ":" + std::to_string(ntohs(peer.sin_port));
}

} // namespace

CTCPServer::CTCPServer() : CThread("CTCPServer") {}

CTCPServer::~CTCPServer()
{
    Stop();
}

bool CTCPServer::Listen(const std::string& address, int port)
{
    std::lock_guard control(m_controlMutex);
    StopLocked();
    in_addr bindAddress{};
    if (inet_pton(AF_INET, address.c_str(), &bindAddress) != 1) {
        ZLOG_ERROR("Common\\CommandServerAddress '%s' is no IPv4 address: not listening", address.c_str());
        return false;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        ZLOG_ERROR("socket init failed. err:%d", errno);
        return false;
    }
    const int one = 1;
    // Allows binding again while old connections of this port are still in TIME_WAIT, as after a
    // stop and a new Listen.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = bindAddress;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ZLOG_ERROR("Unable to bind to port %d. err:%d", port, errno);
        close(fd);
        return false;
    }
    ZLOG_DEBUG("Bind to port %d succeed.", port);
    if (listen(fd, SOMAXCONN) != 0) {
        ZLOG_ERROR("Failed to listen to port %d. err:%d", port, errno);
        close(fd);
        return false;
    }
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        ZLOG_ERROR("no wake descriptor for the server, err:%d: not listening", errno);
        close(fd);
        return false;
    }
    // Set only after every step has succeeded. A value of 0 or more marks a run that StopLocked
    // must end, so the failure paths above close fd themselves and leave it at -1.
    m_listen = fd;
    m_port = port;
    ZLOG_NOTICE("TCP Server: Listening to %s:%d", address.c_str(), port);
    Create();
    return true;
}

void CTCPServer::Stop()
{
    std::lock_guard control(m_controlMutex);
    StopLocked();
}

void CTCPServer::StopLocked()
{
    if (m_listen < 0)
        return;
    // The flag is set before the wake, so the thread sees it when its poll returns.
    StopThread(false);
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0)
        ZLOG_WARNING("waking the server failed, err:%d", errno);
    {
        // Serve clears m_client under this mutex before closing it, so the shutdown cannot hit a
        // descriptor number already reused.
        std::lock_guard lock(m_clientMutex);
        if (m_client >= 0)
            shutdown(m_client, SHUT_RDWR);
    }
    shutdown(m_listen, SHUT_RDWR);
    StopAndWait();
    // Closed only after the join; until then the thread may still poll both descriptors.
    close(m_listen);
    close(m_wake);
    m_listen = -1;
    m_wake = -1;
    ZLOG_NOTICE("TCP Server: stopped listening to port %d", m_port.load());
}

bool CTCPServer::IsListening() const
{
    std::lock_guard control(m_controlMutex);
    if (m_listen < 0)
        return false;
    int accepting = 0;
    socklen_t size = sizeof accepting;
    // Asks the kernel whether the socket still accepts, as an open descriptor alone does not prove
    // it.
    return getsockopt(m_listen, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 && accepting != 0;
}

bool CTCPServer::WaitReadable(int fd)
{
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            ZLOG_WARNING("TCP server error:%d", errno);
            return false;
        }
        // The wake descriptor is never read, so it stays readable and ends the wait in Serve and
        // then the one in Process. An error or hang-up on fd also counts as readable; the
        // following recv or accept4 reports it.
        return fds[1].revents == 0 && !m_stop;
    }
}

void CTCPServer::Process()
{
    while (!m_stop) {
        if (!WaitReadable(m_listen))
            break;
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int client = accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (client < 0) {
            ZLOG_WARNING("accept failed, err:%d", errno);
            continue;
        }
        Serve(client, PeerName(peer));
    }
}

void CTCPServer::Serve(int client, const std::string& peer)
{
    // Send blocks while holding m_clientMutex. Without this limit, a client that does not read
    // would also hold up StopLocked and the end of Serve.
    const timeval timeout{kSendTimeoutSeconds, 0};
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    uint64_t connection = 0;
    {
        std::lock_guard lock(m_clientMutex);
        m_client = client;
        // Numbers start at 1, which leaves 0 for no connection, and they continue across a new
        // Listen, so a late answer cannot reach a newer client.
        connection = m_connection = ++m_lastConnection;
    }
    ZLOG_NOTICE("connection %llu from %s", static_cast<unsigned long long>(connection), peer.c_str());
    // One byte more than a receive can fill, leaving room for the closing zero at index 65,535.
    std::vector<char> buffer(kReceiveBytes + 1);
    while (WaitReadable(client)) {
        const ssize_t received = recv(client, buffer.data(), kReceiveBytes, 0);
        if (received < 0 && errno == EINTR)
            continue;
        // Zero means that the peer has closed its side; only a negative result is an error worth
        // logging.
        if (received <= 0) {
            if (received < 0)
                ZLOG_WARNING("receive from %s failed, err:%d", peer.c_str(), errno);
            break;
        }
        const size_t size = TakeBurst(client, buffer, static_cast<size_t>(received));
        buffer[size] = '\0';
        const std::string_view chunk(buffer.data(), size);
        if (ITcpReceiver* receiver = m_receiver.load())
            receiver->OnReceive(connection, chunk.substr(0, chunk.find('\0')));
    }
    {
        // Cleared before the close, so Send cannot use a closed descriptor, and released before
        // OnClosed, as the receiver takes locks of its own.
        std::lock_guard lock(m_clientMutex);
        m_client = -1;
        m_connection = 0;
    }
    close(client);
    ZLOG_NOTICE("connection %llu from %s ended", static_cast<unsigned long long>(connection), peer.c_str());
    if (ITcpReceiver* receiver = m_receiver.load())
        receiver->OnClosed(connection);
}

size_t CTCPServer::TakeBurst(int client, std::vector<char>& buffer, size_t size)
{
    // Every piece that arrives starts a new 5 ms wait. After 40,000 bytes, a further 25,535 fill
    // the buffer and end the loop at once; a shorter text ends with the first quiet 5 ms.
    while (size < kReceiveBytes) {
        pollfd fd{client, POLLIN, 0};
        if (poll(&fd, 1, kBurstMs) != 1)
            break;
        const ssize_t more = recv(client, buffer.data() + size, kReceiveBytes - size, MSG_DONTWAIT);
        if (more <= 0)
            break; // the end or the error shows at the next receive
        size += static_cast<size_t>(more);
    }
    return size;
}

bool CTCPServer::Send(uint64_t connection, std::string_view bytes)
{
    std::lock_guard lock(m_clientMutex);
    // Checked under the same lock as the send, so the client cannot be replaced in between.
    // ENOTCONN gives SendResponse a reason to log.
    if (m_client < 0 || connection == 0 || connection != m_connection) {
        errno = ENOTCONN;
        return false;
    }
    // One send, as the tool reads one answer per receive; a partial send is not repeated.
    const ssize_t sent = send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // A partial send counts as failure: 3,000 of 5,000 bytes returns false.
    return sent == static_cast<ssize_t>(bytes.size());
}
