// A module file the start-up capture driver puts into a scratch program folder for an offline
// start. It waits for the request file that the environment's ZIRK_E2E_OPEN_REQUEST names; the
// driver writes it, holding the path of a log, once the start-up is done. Then the peer does
// what a person does: View > Omnitrace and View > Callflow, and the log dropped on the window
// (the Logger's drop entry, as the main window calls it). It takes the file away, and logs
// "end-to-end peer: rows TraceDeck <n> CallflowDesk <m>" once both viewers list the log's rows
// (or after 60 s with what they list then).
#include "PeerWindow.h"
#include "core/CLog.h"

#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using endtoend::MainWindow;
using endtoend::Trigger;

// The rows of the list in the tab whose title begins with the module's name, once the title
// names the log.
int Rows(QMainWindow& window, const QString& module, const QString& log)
{
    QAbstractItemModel* list = endtoend::TabList(window, module, log);
    return list ? list->rowCount() : 0;
}

class COfflineOpenPeer : public QObject {
public:
    COfflineOpenPeer()
    {
        if (const char* request = std::getenv("ZIRK_E2E_OPEN_REQUEST"))
            m_request = request;
        if (m_request.empty() || !QCoreApplication::instance())
            return;
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        // No timer may outlive the loop: the file may stay loaded past the application.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { m_timer.stop(); });
        m_timer.start(100ms);
    }

private:
    void Poll()
    {
        if (m_log.empty())
            TakeRequest();
        else
            Report();
    }

    void TakeRequest()
    {
        std::ifstream in(m_request);
        std::string log;
        if (!std::getline(in, log) || log.empty())
            return;
        unlink(m_request.c_str());
        QMainWindow* window = MainWindow();
        if (!window)
            return;
        m_log = log;
        m_since = std::chrono::steady_clock::now();
        Trigger(*window, QStringLiteral("&Omnitrace"));
        Trigger(*window, QStringLiteral("&Callflow"));
        using OpenEntry = int (*)(const char*);
        void* logger = dlopen("libLogger.so", RTLD_NOW | RTLD_NOLOAD);
        auto open = logger ? reinterpret_cast<OpenEntry>(dlsym(logger, "OnOpenDragDropFiles")) : nullptr;
        if (open)
            open(m_log.c_str());
        else
            ZLOG_ERROR("end-to-end peer: the Logger's drop entry is not there");
        ZLOG_NOTICE("end-to-end peer: viewers opened, %s dropped", m_log.c_str());
    }

    void Report()
    {
        QMainWindow* window = MainWindow();
        if (!window)
            return;
        const QString name = QString::fromStdString(m_log.substr(m_log.find_last_of('/') + 1));
        const int traceDeck = Rows(*window, QStringLiteral("TraceDeck"), name);
        const int callflow = Rows(*window, QStringLiteral("CallflowDesk"), name);
        const bool late = std::chrono::steady_clock::now() - m_since > 60s;
        if ((traceDeck == 0 || callflow == 0) && !late)
            return;
        ZLOG_NOTICE("end-to-end peer: rows TraceDeck %d CallflowDesk %d", traceDeck, callflow);
        m_timer.stop();
    }

    std::string m_request;
    std::string m_log;
    std::chrono::steady_clock::time_point m_since;
    QTimer m_timer;
};

// Made when the module host loads the file, on the user-interface thread.
COfflineOpenPeer g_peer;

} // namespace
