/*
 * Gives the link a simulated device behind a descriptor, as a serial port would have. Open loads
 * the catalog, makes a socket pair, hands one end to a CSimDevice and keeps the other in m_fd.
 */
#include "CSimTransport.h"

#include "CSimCatalog.h"
#include "database/CDatabaseKey.h"
#include "platform/CAppPaths.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

CSimTransport::CSimTransport(Settings settings) : m_settings(std::move(settings)) {}

CSimTransport::~CSimTransport()
{
    Close();
}

bool CSimTransport::Open(std::string& error)
{
    Close();
    std::string database = m_settings.database;
    if (database.empty())
        database = CAppPaths::ProgramDir() + "/DB/reports.txt";
    const std::string keyFile = m_settings.keyFile.empty() ? CDatabaseKey::DefaultPath() : m_settings.keyFile;
    auto catalog = CSimCatalog::Load(database, keyFile, error);
    if (!catalog)
        return false;

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    m_device = std::make_unique<CSimDevice>(m_settings.device, std::move(catalog));
    // Both ends are closed here when Start fails; after a success only fds[0] stays with this
    // object.
    if (!m_device->Start(fds[1], error)) {
        m_device.reset();
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    m_fd = fds[0];
    return true;
}

void CSimTransport::Close()
{
    if (m_fd >= 0) {
        // The device side sees the link go away, as a device on an unplugged cable would.
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_fd = -1;
    }
    // The device goes after the shutdown, so the stream has ended on its side before it is
    // destroyed.
    m_device.reset();
}
