// A module file the long-capture benchmark puts into a scratch program folder. Once the driver
// writes the request file that ZIRK_BENCH_PEER_REQUEST names (it does when the start-up is
// done), the peer does what a person does: View > Omnitrace and View > Callflow. From then on,
// every second, it replaces the file that ZIRK_BENCH_PEER_STATS names with one line:
//   asn1 <payloads> <bytes> nvm <payloads> <bytes> heap <bytes> tracedeck <rows> <last index>
//   callflow <rows> <last index>
// the payload stores as they report themselves, the allocator's bytes in use (mallinfo2), and
// each viewer's list: its row count and the Index text of its last row (which moves while the
// viewer is live). It has no entry points: the module host loads every module file at
// start-up, which makes the peer on the user-interface thread.
#include "PeerWindow.h"
#include "database/CASN1DataBank.h"
#include "database/CNVMDataBank.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using endtoend::MainWindow;
using endtoend::Trigger;

// "<rows> <Index text of the last row>" of the list in the tab whose title begins with the
// module's name; "0 -" when there is none.
std::string ListState(QMainWindow& window, const QString& module)
{
    QAbstractItemModel* list = endtoend::TabList(window, module);
    if (!list)
        return "0 -";
    const int rows = list->rowCount();
    const QString last = list->index(rows - 1, 0).data().toString().simplified();
    return std::to_string(rows) + " " + (last.isEmpty() ? std::string("-") : last.toStdString());
}

class CLongCapturePeer : public QObject {
public:
    CLongCapturePeer()
    {
        const char* request = std::getenv("ZIRK_BENCH_PEER_REQUEST");
        const char* stats = std::getenv("ZIRK_BENCH_PEER_STATS");
        if (!request || !stats || !QCoreApplication::instance())
            return;
        m_request = request;
        m_stats = stats;
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        // No timer may outlive the loop: the file may stay loaded past the application.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { m_timer.stop(); });
        m_timer.start(1s);
    }

private:
    void Poll()
    {
        QMainWindow* window = MainWindow();
        if (!window)
            return;
        if (!m_opened) {
            if (access(m_request.c_str(), F_OK) != 0)
                return;
            unlink(m_request.c_str());
            Trigger(*window, QStringLiteral("&Omnitrace"));
            Trigger(*window, QStringLiteral("&Callflow"));
            m_opened = true;
        }
        WriteStats(*window);
    }

    void WriteStats(QMainWindow& window) const
    {
        const struct mallinfo2 heap = mallinfo2();
        const std::string line =
            "asn1 " + std::to_string(CASN1DataBank::Instance().Count()) + " " +
            std::to_string(CASN1DataBank::Instance().Bytes()) + " nvm " +
            std::to_string(CNVMDataBank::Instance().Count()) + " " + std::to_string(CNVMDataBank::Instance().Bytes()) +
            " heap " + std::to_string(heap.uordblks + heap.hblkhd) + " tracedeck " +
            ListState(window, QStringLiteral("TraceDeck")) + " callflow " +
            ListState(window, QStringLiteral("CallflowDesk")) + "\n";
        const std::string temporary = m_stats + ".new";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << line;
        }
        std::rename(temporary.c_str(), m_stats.c_str());
    }

    std::string m_request;
    std::string m_stats;
    bool m_opened = false;
    QTimer m_timer;
};

// Made when the module host loads the file, on the user-interface thread.
CLongCapturePeer g_peer;

} // namespace
