// A small host for the service library, as the main program would be: loads libRelayHost.so
// by absolute path, runs the IMC hub with the main window's double and a stand-in of the
// modules that answer the remote requests (6053, 6054, 6059, 6065, 6068, 6074) after a chosen
// delay, with a chosen text, or never. Driven line by line on standard input; every line is
// acknowledged with "ok" on standard output once done:
//   init | term               InitServices / TermServices
//   answer now|never|<ms> [text]   how the stand-in answers ("now": inside the delivery)
//   unsolicited [text]        a 6066 that no request asked for
//   port <0|1> <port>         IMC 6067, as the options page sends it
//   playstate <0|1|2>
//   quit
// Arguments: <program folder> <configuration file> <log folder>.
#include "FakeMainWindowImc.h"
#include "core/CImcBulidIn.h"
#include "core/CMessageTransfer.h"
#include "core/CXMLAdapter.h"
#include "core/ImcListener.h"
#include "core/ImcMessages.h"
#include "platform/CModuleLibrary.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using ServiceFn = void (*)();

// Answers every remote request with a 6066, on its own thread after the delay.
class ModulesStandIn : public ImcListener {
public:
    ModulesStandIn()
    {
        for (uint32_t id : {IMC_IPC_SAVE_LOG, IMC_IPC_UPDATE_DATABASE, IMC_IPC_OPENLOG_AND_SAVECSV,
                            IMC_SET_SAVING_SIZE_AND_FOLDER, IMC_SAVE_CALLFLOW_TXT, IMC_SAVE_PCAP_IN_CALLFLOWDESK})
            m_transfer.Listen(id);
        m_transfer.Register(this);
        m_thread = std::thread([this] { Run(); });
    }
    ~ModulesStandIn()
    {
        m_transfer.Unregister();
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

    // delay < 0: never; 0: inside the delivery.
    void Set(int delayMs, std::string text)
    {
        std::lock_guard lock(m_mutex);
        m_delayMs = delayMs;
        m_text = std::move(text);
    }

    long OnMsgReceived(CMessage* message) override
    {
        std::unique_lock lock(m_mutex);
        if (m_delayMs < 0)
            return 0;
        const std::string text = m_text;
        const std::string action = "StandIn " + std::to_string(message->GetMsgId());
        if (m_delayMs == 0) {
            lock.unlock();
            Answer(text, action);
            return 0;
        }
        m_due.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(m_delayMs), text, action});
        m_cond.notify_all();
        return 0;
    }

private:
    struct Due {
        std::chrono::steady_clock::time_point at;
        std::string text;
        std::string action;
    };

    static void Answer(const std::string& text, const std::string& action)
    {
        auto* done = new CMsgIpcActionDone;
        done->m_result = text;
        done->m_action = action;
        done->Send();
        done->DecRef();
    }

    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_due.empty()) {
                m_cond.wait(lock);
                continue;
            }
            if (m_cond.wait_until(lock, m_due.front().at) != std::cv_status::timeout)
                continue;
            Due due = m_due.front();
            m_due.pop_front();
            lock.unlock();
            Answer(due.text, due.action);
            lock.lock();
        }
    }

    CMessageTransfer m_transfer;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Due> m_due;
    int m_delayMs = 0;
    std::string m_text;
    bool m_stop = false;
    std::thread m_thread;
};

std::string Rest(std::istringstream& in)
{
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <program folder> <configuration file> <log folder>\n", argv[0]);
        return 2;
    }
    CXMLAdapter::Instance(argv[2]);
    zirktest::FakeMainWindowImc mainWindow;
    mainWindow.SetLoggingPath(argv[3]);
    mainWindow.SetPlayState(CAPTURE_STOP);
    ModulesStandIn modules;

    CModuleLibrary library(std::string(argv[1]) + "/libRelayHost.so");
    auto init = reinterpret_cast<ServiceFn>(library.Export("InitServices"));
    auto term = reinterpret_cast<ServiceFn>(library.Export("TermServices"));
    if (!init || !term) {
        std::fprintf(stderr, "cannot load %s/libRelayHost.so: %s\n", argv[1], library.ErrorText().c_str());
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "init") {
            init();
        } else if (command == "term") {
            term();
        } else if (command == "answer") {
            std::string when;
            in >> when;
            const int delay = when == "never" ? -1 : when == "now" ? 0 : std::stoi(when);
            modules.Set(delay, Rest(in));
        } else if (command == "unsolicited") {
            auto* done = new CMsgIpcActionDone;
            done->m_result = Rest(in);
            done->Send();
            done->DecRef();
        } else if (command == "port") {
            int enable = 0;
            int port = 0;
            in >> enable >> port;
            CImcBulidIn().SetTcpServ(enable != 0, port);
        } else if (command == "playstate") {
            int state = 0;
            in >> state;
            mainWindow.SetPlayState(static_cast<ECaptureAction>(state));
        } else if (command == "quit") {
            break;
        } else {
            std::cout << "unknown " << command << std::endl;
            continue;
        }
        std::cout << "ok " << command << std::endl;
    }
    term();
    return 0;
}
