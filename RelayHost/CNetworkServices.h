#pragma once
#include "CActionProcessor.h"
#include "ITcpEndpoint.h"
#include "IpcCommand.h"
#include "core/CMessageTransfer.h"
#include "core/CThread.h"
#include "core/ImcListener.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class IClock;

// The remote command service: takes the requests the TCP server receives, queues their
// commands (at most kQueueBound wait; more are refused with an answer) and carries them out
// one at a time on its thread "NetworkServices", waiting up to 10 minutes of its clock for
// the 6066 answer of each posted request. Listens to IMC 6066 (answers) and 6067 (server on,
// off or on another port).
//
// Answers go to the connection a command came on; once that connection ends, its queued
// commands are dropped and late answers to it are not sent. A 6066 is taken only while a
// posted command of this service waits for it (each post has its own sequence number, set
// before the post, so an answer that comes before the wait begins still ends it); any other
// is logged and dropped.
//
// Threads: OnReceive/OnClosed on the server's thread, OnMsgReceived on the IMC delivery
// threads, Process on its own. The worker holds no queue lock while it carries out a command
// or waits. Start and Stop on the owner's thread; Stop (and the destructor) unregisters from
// IMC, stops the server and joins the worker between commands.
class CNetworkServices final : public CThread, public ImcListener, public ITcpReceiver {
public:
    struct Settings {
        bool enabled = false;
        std::string address = "127.0.0.1";
        int port = 10565;
    };

    static constexpr size_t kQueueBound = 64;
    static constexpr uint64_t kAnswerWaitMs = 10 * 60 * 1000;

    CNetworkServices(IRelayImcPort& imc, ITcpEndpoint& server, IClock& clock);
    ~CNetworkServices() override;

    // Listens when enabled, registers for 6066 and 6067 and starts the worker.
    void Start(const Settings& settings);
    void Stop();

    // One request text from a connection (the server drops answers to connection 0).
    bool ParserJsonString(const std::string& text, uint64_t connection = 0);

    void OnReceive(uint64_t connection, std::string_view text) override;
    void OnClosed(uint64_t connection) override;
    long OnMsgReceived(CMessage* message) override;

    size_t Queued() const;

protected:
    void Process() override;
    void AfterProcess() override;

private:
    class ConnectionSink;

    bool QueueCommand(IpcCommand command);
    void CarryOut(const IpcCommand& command);
    void PostAndWait(const IpcCommand& command, CMessageRef<CMessage> message);
    bool SendResponse(uint64_t connection, const std::string& answer, const std::string& action);
    void OnActionDone(CMessage* message);
    void OnServerPort(CMessage* message);
    void WakeAll();

    IRelayImcPort& m_imc;
    ITcpEndpoint& m_server;
    IClock& m_clock;
    CActionProcessor m_processor;

    mutable std::mutex m_queueMutex;
    std::deque<IpcCommand> m_queue;
    std::condition_variable m_queueCond;

    CMessageTransfer m_transfer;
    bool m_registered = false;

    // The answer wait: the sequence number of the post that waits (0: none), the last one
    // answered, and the connection its answer goes to.
    std::mutex m_doneMutex;
    std::condition_variable m_doneCond;
    uint64_t m_sequence = 0;
    uint64_t m_waiting = 0;
    uint64_t m_answered = 0;
    uint64_t m_waitingConnection = 0;

    // Port changes (6067) and the worker's end both start or stop the server.
    std::mutex m_serverMutex;
    Settings m_settings;
};
