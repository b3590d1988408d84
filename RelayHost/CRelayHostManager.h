#pragma once
#include <memory>
#include <mutex>

class CNetworkServices;
class CRelayImcPort;
class CTCPServer;

// The service library's composition point: InitServices opens the trace log "RelayHost.log"
// in the run's log folder, reads the settings (Common\CommandServer, Common\port,
// Common\CommandServerAddress) and starts the service; TermServices stops it (server closed,
// worker joined), frees it and closes the log. The only place of the library that looks up
// the process's singletons. Start and Stop on the main program's thread.
class CRelayHostManager {
public:
    static CRelayHostManager& Instance();

    void Start();
    void Stop();

    ~CRelayHostManager();

private:
    CRelayHostManager() = default;

    std::mutex m_mutex;
    std::unique_ptr<CRelayImcPort> m_imc;
    std::unique_ptr<CTCPServer> m_server;
    std::unique_ptr<CNetworkServices> m_services;
    bool m_logOpen = false;
};
